/*
 * Makes every call stand alone in an instruction statement. When given the function,
 * split_set_call_in_block first rewrites calls whose result goes somewhere other than a plain
 * variable. It then cuts the instructions into groups: the first stays in the original statement
 * and the rest become new statements right after it, so x=1; f(); y=2 gives three statements.
 */
#include "frontend/SplitSetCallBlock.h"

#include "frontend/Failure.h"

namespace frontend {

std::vector<InstrGroup> partition_instrs(const std::vector<cil::InstrPtr>& instrs, InstrGroup pending) {
  std::vector<InstrGroup> groups;
  for (const cil::InstrPtr& i : instrs) {
    switch (i->kind) {
      case cil::InstrKind::Set:
        pending.push_back(i);
        break;
      case cil::InstrKind::Call:
        // Clearing after the move leaves pending empty, whatever state the move left it in, so the
        // next run of assignments starts fresh.
        if (!pending.empty()) groups.push_back(std::move(pending));
        pending.clear();
        groups.push_back({i});
        break;
      case cil::InstrKind::Asm:
        throw Failure("partition_instrs: unknown instruction\n" + cil::d_instr(i));
    }
  }
  if (!pending.empty()) groups.push_back(std::move(pending));
  return groups;
}

std::vector<cil::InstrPtr> store_results_after_calls(const std::vector<cil::InstrPtr>& instrs, cil::fundec& fd) {
  std::vector<cil::InstrPtr> out;
  out.reserve(instrs.size());
  for (const cil::InstrPtr& i : instrs) {
    const cil::LvalPtr& lv = i->lv;
    if (i->kind != cil::InstrKind::Call || !lv ||
        (lv->host == cil::LhostKind::Var && lv->off->kind == cil::OffsetKind::NoOffset)) {
      out.push_back(i);
      continue;
    }
    // The temporary has the destination's type, so *p = f(x) becomes tmp = f(x); *p = tmp.
    cil::VarinfoPtr tmp = cil::makeTempVar(fd, cil::typeOfLval(lv));
    out.push_back(cil::Call(cil::var(tmp), i->e, i->args, i->loc));
    out.push_back(cil::Set(lv, cil::evar(tmp), i->loc));
  }
  return out;
}

void split_set_call_in_block(cil::block& b, cil::fundec* fd) {
  std::vector<cil::StmtPtr> out;
  out.reserve(b.bstmts.size());
  for (const cil::StmtPtr& s : b.bstmts) {
    out.push_back(s);
    if (s->skind != cil::StmtKind::Instr || s->instrs.empty()) continue;
    if (fd) s->instrs = store_results_after_calls(s->instrs, *fd);
    std::vector<InstrGroup> groups = partition_instrs(s->instrs);
    // groups is never empty here, because each instruction is a Set or a Call and a non-empty list
    // yields at least one group; the statement keeps its labels.
    s->instrs = std::move(groups[0]);
    for (size_t k = 1; k < groups.size(); ++k) out.push_back(cil::mkInstrStmt(std::move(groups[k])));
  }
  b.bstmts = std::move(out);
}

}  // namespace frontend
