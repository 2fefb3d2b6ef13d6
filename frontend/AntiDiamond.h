#pragma once
// If-statement merging: two if-statements of one statement list whose conditions print
// identically become one, when that keeps the program's meaning: the condition reads
// nothing that the first if or the statements between may write, so the second test
// would give the first one's answer; the statements between can move after the second if
// (neither writes what the other reads or writes, and the move cannot make the second
// if's body run where the statements between would have left, nor hide an error those
// statements reach behind a second body that blocks); and no label lets a jump enter
// any of them. The merged if keeps the first condition; its branches hold the first if's
// statements followed by the second's.
// In each list the earliest if that has a partner (the next if with the same condition
// text) is merged with it, then with its next partner, and so on; the statements between
// stay in their order after the merged if. The first pair that may not merge ends the
// merging in that list. A list is merged before the lists nested in its statements. The
// result is that of merging one pair at a time, each time the earliest, until none is
// left, but one walk along each list makes it. Passes over the whole file repeat until
// one merges nothing, which is the second.

#include "frontend/Misc.h"
#include "frontend/cil/cil.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace frontend {

void remove_diamonds(cil::file& f);

// What a statement (nested statements included) or an expression may read and write.
// Variables are named; what is reached through pointers and what calls do is summarised
// by flags, since a call may read and write every global and whatever pointers reach.
struct StmtSets {
  StrSet written;           // variables it assigns, wholly or in part (call results included)
  StrSet occurring;         // variables it mentions (called functions included)
  bool mem_write = false;   // may write through a pointer or assign an address-taken variable
  bool mem_any = false;     // reads or writes through a pointer or mentions an address-taken variable
  bool glob_write = false;  // assigns a global
  bool glob_any = false;    // mentions a global
  bool calls = false;       // holds a call
  bool labelled = false;    // it or a statement inside carries a label: a jump may enter it
  bool leaves = false;      // may leave other than at its end: return, goto, or break/continue outward
  bool errs = false;        // may jump to an error location
  bool stalls = false;      // may not reach its end: a call may block or never return, a loop never end
};
using SetsOf = std::function<const StmtSets&(const cil::StmtPtr&)>;

StmtSets stmt_sets(const cil::StmtPtr& s);
StmtSets exp_sets(const cil::ExpPtr& e);
// Whether what `w` may write can change what `r` reads or writes.
bool may_interfere(const StmtSets& w, const StmtSets& r);

// The move test for the statements between the ifs (any order) and the second if: neither
// may change what the other reads or writes. `sets` gives a statement's sets (by default
// they are collected from the statement).
bool chk_commute(const std::vector<cil::StmtPtr>& between, const cil::StmtPtr& s2, const SetsOf& sets = {});
// The whole merge test for the if-statements s1 and s2 with the statements between.
bool chk_merge(const cil::StmtPtr& s1, const std::vector<cil::StmtPtr>& between, const cil::StmtPtr& s2,
               const SetsOf& sets = {});
// The merged if-statement of two if-statements; of several, as merging them one after
// the other would give it.
cil::StmtPtr combine_ite(const cil::StmtPtr& s1, const cil::StmtPtr& s2);
cil::StmtPtr combine_ite(const std::vector<cil::StmtPtr>& ifs);

// Names of the variables occurring in a statement; of the variables its assignments and
// call results write (the host variable of a field or an element).
StrSet occurring_set(const cil::StmtPtr& s);
StrSet written_set(const cil::StmtPtr& s);

class diamondDetector : public cil::nopCilVisitor {
 public:
  cil::visitAction<cil::BlockPtr> vblock(const cil::BlockPtr& b) override;
  bool changed = false;

 private:
  // Merges the ifs of one statement list in place; whether it merged any.
  bool merge_list(std::vector<cil::StmtPtr>& stmts);
  const std::string& text(const cil::StmtPtr& s);
  const StmtSets& sets(const cil::StmtPtr& s);
  // Condition texts by statement: a condition never changes during the pass, and every
  // repetition would print it again.
  std::unordered_map<const cil::stmt*, std::string> texts_;
  // The sets by statement. Merging inside a statement keeps its sets: every assignment
  // stays, and the condition that goes prints as the one that stays.
  std::unordered_map<const cil::stmt*, StmtSets> sets_;
};

// Collects the variables a statement or expression mentions and writes, and the flags of
// StmtSets that its expressions and instructions decide.
class occurVar : public cil::nopCilVisitor {
 public:
  explicit occurVar(StmtSets& out) : out_(out) {}
  cil::visitAction<cil::VarinfoPtr> vvrbl(const cil::VarinfoPtr& v) override;
  cil::visitAction<cil::LvalPtr> vlval(const cil::LvalPtr& lv) override;
  cil::visitAction<cil::InstrList> vinst(const cil::InstrPtr& i) override;

 private:
  void write(const cil::LvalPtr& lv);
  StmtSets& out_;
};

}  // namespace frontend
