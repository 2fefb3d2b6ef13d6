#include "frontend/Simplify.h"

#include "frontend/SplitSetCallBlock.h"

#include <algorithm>

namespace frontend {

cil::visitAction<cil::InstrList> rmAsmVisitor::vinst(const cil::InstrPtr& i) {
  if (i->kind != cil::InstrKind::Asm) return cil::SkipChildren;
  // What assembly does is unknown: each output gets the result of a call of a function
  // without definition, which is given the inputs and may change what any function
  // without definition may change; so does one call for assembly that has inputs or
  // clobbers memory. Assembly without any of these goes.
  std::vector<cil::ExpPtr> ins;
  for (const cil::asm_input& in : i->inputs) ins.push_back(in.e);
  bool memory = std::find(i->clobbers.begin(), i->clobbers.end(), "memory") != i->clobbers.end();
  cil::InstrList r;
  auto call = [&](const cil::LvalPtr& out) {
    cil::TypPtr t = out ? cil::typeOfLval(out) : cil::voidType;
    cil::VarinfoPtr fn = cil::makeGlobalVar("__inline_asm", cil::TFun(t, std::nullopt, false));
    r.push_back(cil::Call(out, cil::evar(fn), ins, i->loc));
  };
  for (const cil::asm_output& o : i->outputs) call(o.lv);
  if (r.empty() && (!ins.empty() || memory)) call(nullptr);
  return cil::ChangeTo(std::move(r));
}

cil::visitAction<cil::FundecPtr> splitSetCallVisitor::vfunc(const cil::FundecPtr& fd) {
  fd_ = fd.get();
  return cil::DoChildren;
}

cil::visitAction<cil::BlockPtr> splitSetCallVisitor::vblock(const cil::BlockPtr& b) {
  split_set_call_in_block(*b, fd_);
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
