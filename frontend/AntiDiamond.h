#pragma once
// If-statement merging: two if-statements of one statement list whose conditions print
// identically become one, when the statements between them can move after the second
// (they write nothing the second mentions, and the second writes nothing they mention).
// The merged if keeps the first condition; its branches hold the first if's statements
// followed by the second's. Passes over the whole file repeat until one merges nothing;
// each pass merges at most one pair per block and tries only the first candidate pair.

#include "frontend/Misc.h"
#include "frontend/cil/cil.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace frontend {

void remove_diamonds(cil::file& f);

// The result of one pair search in a statement list, each part in list order.
struct PairSearch {
  std::vector<cil::StmtPtr> prefix;   // up to and including the first if
  std::vector<cil::StmtPtr> between;  // between the two ifs
  std::vector<cil::StmtPtr> tail;     // the second if and what follows it
};

// The earliest if that has a later partner with the same condition text, and the
// earliest such partner. Throws NotFound when there is none.
// `text` gives an if-statement's condition text (by default it prints the condition).
using CondText = std::function<const std::string&(const cil::StmtPtr&)>;
void find_pair1(const std::vector<cil::StmtPtr>& stmts, PairSearch& ps, const CondText& text = {});
// The partner of the if at position `first`, whose condition text is `cond`; throws
// NotFound when no later if of the list has that text.
void find_pair2(const std::string& cond, const std::vector<cil::StmtPtr>& stmts, size_t first, PairSearch& ps);

// The written and occurring sets of a statement.
struct StmtSets {
  StrSet written, occurring;
};
using SetsOf = std::function<const StmtSets&(const cil::StmtPtr&)>;

// The move test for the statements between the ifs (any order) and the second if. `sets`
// gives a statement's sets (by default they are collected from the statement).
bool chk_commute(const std::vector<cil::StmtPtr>& between, const cil::StmtPtr& s2, const SetsOf& sets = {});
// The merged if-statement of two if-statements.
cil::StmtPtr combine_ite(const cil::StmtPtr& s1, const cil::StmtPtr& s2);

// Names of the variables occurring in a statement; target texts of its assignments.
StrSet occurring_set(const cil::StmtPtr& s);
StrSet written_set(const cil::StmtPtr& s);

class diamondDetector : public cil::nopCilVisitor {
 public:
  cil::visitAction<cil::BlockPtr> vblock(const cil::BlockPtr& b) override;
  bool changed = false;
  // Statements replaced by a merged if, with their replacement.
  std::vector<std::pair<cil::stmt*, cil::stmt*>> replaced;
  // The merged statements, kept alive until jumps to the old ones are redirected (which
  // also keeps the keys of the text cache unique).
  std::vector<cil::StmtPtr> retired;

 private:
  // Condition texts by statement: a condition never changes during the pass, and every
  // repetition would print it again.
  std::unordered_map<const cil::stmt*, std::string> texts_;
  // The sets by statement. Merging inside a statement keeps its sets: every assignment
  // stays, and the condition that goes prints as the one that stays.
  std::unordered_map<const cil::stmt*, StmtSets> sets_;
};

class occurVar : public cil::nopCilVisitor {
 public:
  explicit occurVar(std::vector<std::string>& out) : out_(out) {}
  cil::visitAction<cil::VarinfoPtr> vvrbl(const cil::VarinfoPtr& v) override;

 private:
  std::vector<std::string>& out_;
};

class writeVar : public cil::nopCilVisitor {
 public:
  explicit writeVar(std::vector<std::string>& out) : out_(out) {}
  cil::visitAction<cil::InstrList> vinst(const cil::InstrPtr& i) override;

 private:
  std::vector<std::string>& out_;
};

}  // namespace frontend
