#pragma once
// If-statement merging: two if-statements of one statement list whose conditions print
// identically become one, when the statements between them can move after the second
// (they write nothing the second mentions, and the second writes nothing they mention).
// The merged if keeps the first condition; its branches hold the first if's statements
// followed by the second's. Passes over the whole file repeat until one merges nothing;
// each pass merges at most one pair per block and tries only the first candidate pair.

#include "frontend/Misc.h"
#include "frontend/cil/cil.h"

#include <vector>

namespace frontend {

void remove_diamonds(cil::file& f);

// The state of one pair search in a statement list.
struct PairSearch {
  std::vector<cil::StmtPtr> prefix;   // up to and including the first if, newest first
  std::vector<cil::StmtPtr> between;  // between the two ifs, newest first
  std::vector<cil::StmtPtr> tail;     // the second if and what follows it
};

// Throw NotFound when the list has no if with a later partner of equal condition text.
void find_pair1(const std::vector<cil::StmtPtr>& stmts, PairSearch& ps);
void find_pair2(const std::string& cond, const std::vector<cil::StmtPtr>& stmts, size_t from, PairSearch& ps);

// The move test for the statements between the ifs (any order) and the second if.
bool chk_commute(const std::vector<cil::StmtPtr>& between, const cil::StmtPtr& s2);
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
  // The merged statements, kept alive until jumps to the old ones are redirected.
  std::vector<cil::StmtPtr> retired;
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
