// Variables used and defined by instructions and statements. An assignment defines the
// variable it writes when its target is a variable (with any offset) and uses every
// variable read on either side, address computations of the target included.
#include "frontend/cil/cil.h"

namespace cil {

namespace {

// Collects the variables an instruction or statement reads and writes. UseCollector adds every
// variable it meets while walking an expression or offset. computeUseDefInstr splits each
// instruction into uses and defs, with defLval deciding how an assignment target counts. deepStmt
// and deepBlock recurse into nested statements and merge every instruction's sets.
class UseCollector : public nopCilVisitor {
 public:
  explicit UseCollector(Usedef::VarSet& s) : s_(s) {}
  visitAction<VarinfoPtr> vvrbl(const VarinfoPtr& v) override {
    s_.insert(v.get());
    return SkipChildren;
  }
  // Variables mentioned only inside a type, such as an array length in a cast, are therefore not
  // counted as uses.
  visitAction<TypPtr> vtype(const TypPtr&) override { return SkipChildren; }

 private:
  Usedef::VarSet& s_;
};

// A null expression, such as a return without a value, adds nothing.
void useExp(const ExpPtr& e, Usedef::VarSet& uses) {
  if (!e) return;
  UseCollector c(uses);
  visitCilExpr(c, e);
}

// Example: for a[i] = x, a is defined and i is used; for *p = x, only p is used and nothing is
// defined.
void defLval(const LvalPtr& lv, Usedef::VarSet& uses, Usedef::VarSet& defs) {
  UseCollector c(uses);
  if (lv->host == LhostKind::Var) defs.insert(lv->var.get());
  else visitCilExpr(c, lv->mem);
  visitCilOffset(c, lv->off);
}

void deepBlock(const BlockPtr& b, Usedef::VarSet& uses, Usedef::VarSet& defs);

void deepStmt(const stmt& s, Usedef::VarSet& uses, Usedef::VarSet& defs) {
  switch (s.skind) {
    case StmtKind::Instr:
      for (auto& i : s.instrs) {
        // Sets are merged without regard to order, so a variable written and later read appears in
        // both.
        auto [u, d] = Usedef::computeUseDefInstr(*i);
        uses.insert(u.begin(), u.end());
        defs.insert(d.begin(), d.end());
      }
      break;
    case StmtKind::Return: useExp(s.exp, uses); break;
    // Both branches are merged, whichever one runs.
    case StmtKind::If:
      useExp(s.exp, uses);
      deepBlock(s.b1, uses, defs);
      deepBlock(s.b2, uses, defs);
      break;
    case StmtKind::Switch:
      useExp(s.exp, uses);
      deepBlock(s.b1, uses, defs);
      break;
    case StmtKind::Loop:
    case StmtKind::Block: deepBlock(s.b1, uses, defs); break;
    default: break;
  }
}

void deepBlock(const BlockPtr& b, Usedef::VarSet& uses, Usedef::VarSet& defs) {
  if (!b) return;
  for (auto& s : b->bstmts) deepStmt(*s, uses, defs);
}

}  // namespace

Usedef::VarSet Usedef::computeUseExp(const ExpPtr& e) {
  VarSet s;
  useExp(e, s);
  return s;
}

std::pair<Usedef::VarSet, Usedef::VarSet> Usedef::computeUseDefInstr(const instr& i) {
  VarSet uses, defs;
  switch (i.kind) {
    case InstrKind::Set:
      useExp(i.e, uses);
      defLval(i.lv, uses, defs);
      break;
    case InstrKind::Call:
      useExp(i.e, uses);
      for (auto& a : i.args) useExp(a, uses);
      // A call without a result defines nothing; the callee expression still counts as a use.
      if (i.lv) defLval(i.lv, uses, defs);
      break;
    case InstrKind::Asm:
      for (auto& in : i.inputs) useExp(in.e, uses);
      for (auto& o : i.outputs) defLval(o.lv, uses, defs);
      break;
  }
  return {uses, defs};
}

std::pair<Usedef::VarSet, Usedef::VarSet> Usedef::computeDeepUseDefStmtKind(const stmt& s) {
  VarSet uses, defs;
  deepStmt(s, uses, defs);
  return {uses, defs};
}

}  // namespace cil
