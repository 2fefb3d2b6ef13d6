#include "frontend/Simplify.h"

#include "frontend/SplitSetCallBlock.h"

#include <algorithm>

namespace frontend {

cil::visitAction<cil::InstrList> rmAsmVisitor::vinst(const cil::InstrPtr& i) {
  if (i->kind == cil::InstrKind::Asm) return cil::ChangeTo(cil::InstrList{});
  return cil::SkipChildren;
}

cil::visitAction<cil::BlockPtr> splitSetCallVisitor::vblock(const cil::BlockPtr& b) {
  split_set_call_in_block(*b);
  return cil::DoChildren;
}

cil::visitAction<cil::BlockPtr> rmEmptyStmts::vblock(const cil::BlockPtr& b) {
  std::erase_if(b->bstmts, [](const cil::StmtPtr& s) {
    return s->skind == cil::StmtKind::Instr && s->instrs.empty() && s->labels.empty();
  });
  return cil::DoChildren;
}

std::pair<cil::Usedef::VarSet, cil::Usedef::VarSet> computeUseDefStmtList(const std::vector<cil::StmtPtr>& stmts) {
  std::pair<cil::Usedef::VarSet, cil::Usedef::VarSet> acc;
  for (const cil::StmtPtr& s : stmts) {
    auto [u, d] = cil::Usedef::computeDeepUseDefStmtKind(*s);
    acc.first.insert(u.begin(), u.end());
    acc.second.insert(d.begin(), d.end());
  }
  return acc;
}

void filter_locals(cil::fundec& fd) {
  auto [used, defined] = computeUseDefStmtList(fd.sbody->bstmts);
  std::erase_if(fd.slocals, [&](const cil::VarinfoPtr& v) {
    return !used.count(v.get()) && !defined.count(v.get());
  });
}

}  // namespace frontend
