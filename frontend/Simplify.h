#pragma once
// kavlo's statement-shaping passes over the intermediate language, run by the pipeline
// (Pipeline.h) between the library's passes: inline-assembly removal, call splitting,
// empty-statement removal and the removal of unused locals. Each visitor changes the
// file in place.

#include "frontend/cil/cil.h"

#include <utility>
#include <vector>

namespace frontend {

// Replaces every inline-assembly instruction by calls of a function without definition
// (__inline_asm), one per output, whose result it is, or one for assembly with inputs or
// a memory clobber, or by nothing; the statement holding it stays.
class rmAsmVisitor : public cil::nopCilVisitor {
 public:
  cil::visitAction<cil::InstrList> vinst(const cil::InstrPtr& i) override;
};

// Splits every block's instruction statements so that each call has a statement of its
// own, a call's result stored after it where it does not go to a variable.
class splitSetCallVisitor : public cil::nopCilVisitor {
 public:
  cil::visitAction<cil::FundecPtr> vfunc(const cil::FundecPtr& fd) override;
  cil::visitAction<cil::BlockPtr> vblock(const cil::BlockPtr& b) override;

 private:
  cil::fundec* fd_ = nullptr;
};

// Deletes the unlabelled instruction statements that hold no instruction.
class rmEmptyStmts : public cil::nopCilVisitor {
 public:
  cil::visitAction<cil::BlockPtr> vblock(const cil::BlockPtr& b) override;
};

// (used, defined): the union of the library's deep use/def sets of the statements.
std::pair<cil::Usedef::VarSet, cil::Usedef::VarSet> computeUseDefStmtList(const std::vector<cil::StmtPtr>& stmts);

// Keeps only the locals that the body uses or defines, in their order. Formals stay.
void filter_locals(cil::fundec& fd);

}  // namespace frontend
