// Dead-assignment elimination by liveness over the statement graph. Only assignments
// (Set) to whole local variables are removed, and only when the variable's address is
// never taken, it is not volatile, and no path from the assignment reads it before it is
// written again. Calls stay (their effects are unknown).
#include <algorithm>
#include <deque>
#include <set>
#include <vector>

#include "frontend/cil/cil.h"

namespace cil {

namespace {

using VarSet = std::set<varinfo*>;

bool candidate(const varinfo& v, const std::set<varinfo*>& locals) {
  if (v.vglobal || v.vaddrof) return false;
  for (auto& a : v.vtype->attrs)
    if (a.name == "volatile") return false;
  for (auto& a : unrollType(v.vtype)->attrs)
    if (a.name == "volatile") return false;
  return locals.count(const_cast<varinfo*>(&v)) > 0;
}

// Uses of a statement itself (its condition, returned value), not of nested blocks.
VarSet ownUses(const stmt& s) {
  switch (s.skind) {
    case StmtKind::Return:
    case StmtKind::If:
    case StmtKind::Switch: return s.exp ? Usedef::computeUseExp(s.exp) : VarSet{};
    default: return {};
  }
}

// Only a whole-variable assignment kills; a partial write (field, element) keeps the
// rest of the variable live.
bool kills(const instr& i, varinfo*& v) {
  if ((i.kind == InstrKind::Set || (i.kind == InstrKind::Call && i.lv)) && i.lv->host == LhostKind::Var &&
      i.lv->off->kind == OffsetKind::NoOffset) {
    v = i.lv->var.get();
    return true;
  }
  return false;
}

VarSet transferInstr(const instr& i, VarSet live) {
  varinfo* k = nullptr;
  if (kills(i, k)) live.erase(k);
  auto [u, d] = Usedef::computeUseDefInstr(i);
  (void)d;
  // An assignment to a variable reads its other parts when it writes one part only.
  live.insert(u.begin(), u.end());
  if (i.lv && i.lv->host == LhostKind::Var && i.lv->off->kind != OffsetKind::NoOffset) live.insert(i.lv->var.get());
  for (auto& o : i.outputs)
    if (o.lv->host == LhostKind::Var) live.insert(o.lv->var.get());
  return live;
}

bool dceFunction(fundec& fd) {
  std::set<varinfo*> locals;
  for (auto& v : fd.slocals) locals.insert(v.get());
  for (auto& v : fd.sformals) locals.insert(v.get());
  computeCFGInfo(fd, false);
  // The variables live at entry of each statement, by its number (computeCFGInfo numbers
  // a function's statements by their place in sallstmts).
  const size_t n = fd.sallstmts.size();
  std::vector<VarSet> liveIn(n);
  auto liveOut = [&](stmt* s) {
    VarSet out;
    for (stmt* x : s->succs) {
      const VarSet& li = liveIn[static_cast<size_t>(x->sid)];
      out.insert(li.begin(), li.end());
    }
    return out;
  };
  // Liveness by a work list: a statement is looked at again only when the set of one of
  // its successors has grown. Sets only grow, so each statement is taken again at most
  // once per variable a successor gains; a round over all statements per change would
  // cost one round per loop level a variable has to travel through (nested loops).
  std::deque<size_t> work;
  std::vector<char> queued(n, 1);
  for (size_t k = n; k-- > 0;) work.push_back(k);
  while (!work.empty()) {
    size_t k = work.front();
    work.pop_front();
    queued[k] = 0;
    stmt* s = fd.sallstmts[k].get();
    VarSet live = liveOut(s);
    if (s->skind == StmtKind::Instr)
      for (auto i = s->instrs.rbegin(); i != s->instrs.rend(); ++i) live = transferInstr(**i, std::move(live));
    VarSet u = ownUses(*s);
    live.insert(u.begin(), u.end());
    if (live == liveIn[k]) continue;
    liveIn[k] = std::move(live);
    for (stmt* p : s->preds) {
      size_t j = static_cast<size_t>(p->sid);
      if (!queued[j]) {
        queued[j] = 1;
        work.push_back(j);
      }
    }
  }
  // Removal, successors before predecessors: a statement's variables live at entry are
  // recomputed once its dead assignments are gone, so that the assignments they alone
  // read die in the same sweep (a chain x = x + 1; ... costs one sweep, not one per
  // link). Removing a dead assignment only shrinks liveness, so the sets used stay
  // supersets of the exact ones and every removal is of a dead assignment; the caller
  // repeats until a sweep over exact sets removes nothing, and since removals of dead
  // assignments never revive one another, the result is the same whatever their order.
  bool removed = false;
  for (auto it = fd.sallstmts.rbegin(); it != fd.sallstmts.rend(); ++it) {
    stmt* s = it->get();
    VarSet live = liveOut(s);
    if (s->skind == StmtKind::Instr) {
      std::vector<InstrPtr> keep;
      for (auto i = s->instrs.rbegin(); i != s->instrs.rend(); ++i) {
        const instr& in = **i;
        varinfo* v = nullptr;
        if (in.kind == InstrKind::Set && kills(in, v) && candidate(*v, locals) && !live.count(v)) {
          removed = true;
          continue;
        }
        live = transferInstr(in, std::move(live));
        keep.push_back(*i);
      }
      std::reverse(keep.begin(), keep.end());
      s->instrs = std::move(keep);
    }
    VarSet u = ownUses(*s);
    live.insert(u.begin(), u.end());
    liveIn[static_cast<size_t>(s->sid)] = std::move(live);
  }
  return removed;
}

}  // namespace

void Deadcodeelim::dce(file& f) {
  for (auto& fd : fundecsOf(f)) {
    while (dceFunction(*fd)) {
    }
  }
}

}  // namespace cil
