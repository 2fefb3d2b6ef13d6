#include "frontend/AntiDiamond.h"

#include "frontend/CilUtils.h"
#include "frontend/Failure.h"

#include <algorithm>
#include <map>

namespace frontend {

cil::visitAction<cil::VarinfoPtr> occurVar::vvrbl(const cil::VarinfoPtr& v) {
  out_.occurring.insert(v->vname);
  if (v->vglobal && !cil::isFunctionType(v->vtype)) out_.glob_any = true;
  if (v->vaddrof) out_.mem_any = true;
  return cil::SkipChildren;
}

cil::visitAction<cil::LvalPtr> occurVar::vlval(const cil::LvalPtr& lv) {
  if (lv->host == cil::LhostKind::Mem) out_.mem_any = true;
  return cil::DoChildren;
}

void occurVar::write(const cil::LvalPtr& lv) {
  if (lv->host == cil::LhostKind::Mem) {
    out_.mem_write = true;
    return;
  }
  out_.written.insert(lv->var->vname);
  if (lv->var->vglobal) out_.glob_write = true;
  if (lv->var->vaddrof) out_.mem_write = true;
}

cil::visitAction<cil::InstrList> occurVar::vinst(const cil::InstrPtr& i) {
  if (i->kind != cil::InstrKind::Set) {
    // The callee (or assembly) may read and write every global and whatever pointers reach.
    out_.calls = out_.stalls = true;
    out_.mem_write = out_.mem_any = out_.glob_write = out_.glob_any = true;
  }
  if (i->lv) write(i->lv);
  for (const cil::asm_output& o : i->outputs) write(o.lv);
  return cil::DoChildren;
}

namespace {

// The control flags of a statement: `depth` counts the loops and switches around it
// inside the statement being examined, which a break or continue does not leave.
void control_sets(const cil::StmtPtr& s, int depth, StmtSets& out) {
  if (!s->labels.empty()) out.labelled = true;
  switch (s->skind) {
    case cil::StmtKind::Goto:
      // A jump to an error location ends the path there, wherever it stands.
      if (is_error_label(s->target)) out.errs = true;
      else out.leaves = true;
      return;
    case cil::StmtKind::Return:
      out.leaves = true;
      return;
    case cil::StmtKind::Break:
    case cil::StmtKind::Continue:
      if (depth == 0) out.leaves = true;
      return;
    case cil::StmtKind::Loop:
      out.stalls = true;
      [[fallthrough]];
    case cil::StmtKind::Switch:
      ++depth;
      break;
    default:
      break;
  }
  for (const cil::BlockPtr& b : {s->b1, s->b2})
    if (b)
      for (const cil::StmtPtr& x : b->bstmts) control_sets(x, depth, out);
}

void unite(StmtSets& acc, const StmtSets& x) {
  acc.written.insert(x.written.begin(), x.written.end());
  acc.occurring.insert(x.occurring.begin(), x.occurring.end());
  acc.mem_write |= x.mem_write;
  acc.mem_any |= x.mem_any;
  acc.glob_write |= x.glob_write;
  acc.glob_any |= x.glob_any;
  acc.calls |= x.calls;
  acc.labelled |= x.labelled;
  acc.leaves |= x.leaves;
  acc.errs |= x.errs;
  acc.stalls |= x.stalls;
}

}  // namespace

StmtSets stmt_sets(const cil::StmtPtr& s) {
  StmtSets r;
  occurVar v(r);
  cil::visitCilStmt(v, s);
  control_sets(s, 0, r);
  return r;
}

StmtSets exp_sets(const cil::ExpPtr& e) {
  StmtSets r;
  occurVar v(r);
  cil::visitCilExpr(v, e);
  return r;
}

StrSet occurring_set(const cil::StmtPtr& s) { return stmt_sets(s).occurring; }
StrSet written_set(const cil::StmtPtr& s) { return stmt_sets(s).written; }

namespace {

bool intersects(const StrSet& a, const StrSet& b) {
  for (const std::string& x : a)
    if (b.count(x)) return true;
  return false;
}

std::string cond_text(const cil::StmtPtr& s) { return cil::d_exp(s->exp); }

cil::BlockPtr join_blocks(const cil::BlockPtr& a, const cil::BlockPtr& b) {
  cil::BlockPtr r = cil::mkBlock(a->bstmts);
  r->bstmts.insert(r->bstmts.end(), b->bstmts.begin(), b->bstmts.end());
  r->battrs = a->battrs;
  r->battrs.insert(r->battrs.end(), b->battrs.begin(), b->battrs.end());
  return r;
}

void fill_pair(const std::vector<cil::StmtPtr>& stmts, size_t i, size_t j, PairSearch& ps) {
  ps.prefix.assign(stmts.begin(), stmts.begin() + i + 1);
  ps.between.assign(stmts.begin() + i + 1, stmts.begin() + j);
  ps.tail.assign(stmts.begin() + j, stmts.end());
}

}  // namespace

void find_pair2(const std::string& cond, const std::vector<cil::StmtPtr>& stmts, size_t first, PairSearch& ps) {
  for (size_t j = first + 1; j < stmts.size(); ++j) {
    if (stmts[j]->skind == cil::StmtKind::If && cond_text(stmts[j]) == cond) {
      fill_pair(stmts, first, j, ps);
      return;
    }
  }
  throw NotFound();
}

void find_pair1(const std::vector<cil::StmtPtr>& stmts, PairSearch& ps, const CondText& text) {
  // Each condition is printed once; the positions of the ifs per condition text, in order.
  std::map<std::string, std::vector<size_t>> at;
  std::vector<const std::vector<size_t>*> group(stmts.size(), nullptr);
  std::vector<size_t> ifs;
  for (size_t k = 0; k < stmts.size(); ++k)
    if (stmts[k]->skind == cil::StmtKind::If) {
      auto& v = at[text ? text(stmts[k]) : cond_text(stmts[k])];
      v.push_back(k);
      ifs.push_back(k);
    }
  for (auto& [text, positions] : at)
    for (size_t k : positions) group[k] = &positions;
  for (size_t i : ifs) {
    const std::vector<size_t>& same = *group[i];
    auto next = std::upper_bound(same.begin(), same.end(), i);
    if (next != same.end()) {
      fill_pair(stmts, i, *next, ps);
      return;
    }
  }
  throw NotFound();
}

bool may_interfere(const StmtSets& w, const StmtSets& r) {
  if (intersects(w.written, r.occurring)) return true;
  // A callee may read and write every global and whatever pointers reach.
  if (w.mem_write && (r.mem_any || r.calls)) return true;
  if (w.glob_write && r.calls) return true;
  return w.calls && (r.glob_any || r.mem_any || r.calls);
}

namespace {

// The sets of the statements, united; `sets` as for chk_commute.
StmtSets sets_of(const std::vector<cil::StmtPtr>& stmts, const SetsOf& sets) {
  StmtSets r;
  for (const cil::StmtPtr& s : stmts) unite(r, sets ? sets(s) : stmt_sets(s));
  return r;
}

}  // namespace

bool chk_commute(const std::vector<cil::StmtPtr>& between, const cil::StmtPtr& s2, const SetsOf& sets) {
  StmtSets b = sets_of(between, sets);
  StmtSets second = sets ? sets(s2) : stmt_sets(s2);
  return !may_interfere(b, second) && !may_interfere(second, b);
}

bool chk_merge(const cil::StmtPtr& s1, const std::vector<cil::StmtPtr>& between, const cil::StmtPtr& s2,
               const SetsOf& sets) {
  StmtSets first = sets ? sets(s1) : stmt_sets(s1);
  StmtSets second = sets ? sets(s2) : stmt_sets(s2);
  StmtSets b = sets_of(between, sets);
  // A jump to a label inside would run part of the merged if without its test, or run
  // its second half where only the first would have run.
  if (first.labelled || second.labelled || b.labelled) return false;
  // The second test must give the first one's answer. The first if's test writes nothing,
  // so what the whole first if may write is what its branches may write.
  StmtSets cond = exp_sets(s1->exp);
  if (may_interfere(first, cond) || may_interfere(b, cond)) return false;
  if (between.empty()) return true;
  if (!chk_commute(between, s2, sets)) return false;
  // Moved after the second if, the statements between must still run on every path they
  // ran on: the second body must not leave before them, nor they leave before it; and an
  // error they may reach (through a call or a jump) must not hide behind a second body
  // that blocks.
  if (b.leaves || second.leaves) return false;
  return !((b.calls || b.errs) && second.stalls);
}

cil::StmtPtr combine_ite(const cil::StmtPtr& s1, const cil::StmtPtr& s2) {
  KAVLO_ASSERT(s1->skind == cil::StmtKind::If && s2->skind == cil::StmtKind::If);
  cil::location loc = s1->loc;
  loc.line = -1;
  cil::StmtPtr s = cil::mkIf(s1->exp, join_blocks(s1->b1, s2->b1), join_blocks(s1->b2, s2->b2), loc);
  s->labels = s1->labels;
  s->labels.insert(s->labels.end(), s2->labels.begin(), s2->labels.end());
  return s;
}

cil::visitAction<cil::BlockPtr> diamondDetector::vblock(const cil::BlockPtr& b) {
  PairSearch ps;
  auto text = [this](const cil::StmtPtr& s) -> const std::string& {
    auto it = texts_.find(s.get());
    if (it == texts_.end()) it = texts_.emplace(s.get(), cond_text(s)).first;
    return it->second;
  };
  try {
    find_pair1(b->bstmts, ps, text);
  } catch (const NotFound&) {
    return cil::DoChildren;
  }
  const cil::StmtPtr s1 = ps.prefix.back();
  const cil::StmtPtr s2 = ps.tail.front();
  auto sets = [this](const cil::StmtPtr& s) -> const StmtSets& {
    auto it = sets_.find(s.get());
    if (it == sets_.end()) it = sets_.emplace(s.get(), stmt_sets(s)).first;
    return it->second;
  };
  if (!chk_merge(s1, ps.between, s2, sets)) return cil::DoChildren;
  changed = true;
  cil::StmtPtr merged = combine_ite(s1, s2);
  {
    StmtSets m = sets(s1);
    unite(m, sets(s2));
    sets_.emplace(merged.get(), std::move(m));
  }
  std::vector<cil::StmtPtr> stmts(ps.prefix.begin(), ps.prefix.end() - 1);
  stmts.push_back(merged);
  stmts.insert(stmts.end(), ps.between.begin(), ps.between.end());
  stmts.insert(stmts.end(), ps.tail.begin() + 1, ps.tail.end());
  // The two ifs go with the old block: their entries go too, so that a statement made
  // later at the same address is not taken for them.
  for (const cil::stmt* gone : {s1.get(), s2.get()}) {
    texts_.erase(gone);
    sets_.erase(gone);
  }
  cil::BlockPtr nb = cil::mkBlock(std::move(stmts));
  nb->battrs.clear();
  return cil::ChangeTo(nb);
}

void remove_diamonds(cil::file& f) {
  diamondDetector d;
  d.changed = true;
  while (d.changed) {
    d.changed = false;
    cil::visitCilFileSameGlobals(d, f);
  }
}

}  // namespace frontend
