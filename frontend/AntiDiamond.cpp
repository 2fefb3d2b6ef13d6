#include "frontend/AntiDiamond.h"

#include "frontend/CilUtils.h"
#include "frontend/Failure.h"

#include <string_view>
#include <unordered_map>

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

// Looks the smaller set's names up in the larger one: a merged if's sets grow with every
// if it takes in, and the test must not cost their size.
bool intersects(const StrSet& a, const StrSet& b) {
  if (a.size() > b.size()) return intersects(b, a);
  for (const std::string& x : a)
    if (b.count(x)) return true;
  return false;
}

std::string cond_text(const cil::StmtPtr& s) { return cil::d_exp(s->exp); }

constexpr size_t npos = static_cast<size_t>(-1);

// For each statement of a list: when it is an if-statement, the position of the next if
// of the list whose condition has the same text; npos otherwise and for an if without one.
template <class Text>
std::vector<size_t> find_partners(const std::vector<cil::StmtPtr>& stmts, Text&& text) {
  std::vector<size_t> partner(stmts.size(), npos);
  std::unordered_map<std::string_view, size_t> last;  // the latest if per condition text
  for (size_t k = 0; k < stmts.size(); ++k) {
    if (stmts[k]->skind != cil::StmtKind::If) continue;
    auto [it, fresh] = last.try_emplace(std::string_view(text(stmts[k])), k);
    if (!fresh) {
      partner[it->second] = k;
      it->second = k;
    }
  }
  return partner;
}

}  // namespace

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

// The move test on the sets of the statements between (united) and of the second if.
bool commute(const StmtSets& between, const StmtSets& second) {
  return !may_interfere(between, second) && !may_interfere(second, between);
}

// The merge test on sets: of the first if, of its condition, of the statements between
// (united; `none_between` when there are none) and of the second if.
bool may_merge(const StmtSets& first, const StmtSets& cond, const StmtSets& between, bool none_between,
               const StmtSets& second) {
  // A jump to a label inside would run part of the merged if without its test, or run
  // its second half where only the first would have run.
  if (first.labelled || second.labelled || between.labelled) return false;
  // The second test must give the first one's answer. The first if's test writes nothing,
  // so what the whole first if may write is what its branches may write.
  if (may_interfere(first, cond) || may_interfere(between, cond)) return false;
  if (none_between) return true;
  if (!commute(between, second)) return false;
  // Moved after the second if, the statements between must still run on every path they
  // ran on: the second body must not leave before them, nor they leave before it; and an
  // error they may reach (through a call or a jump) must not hide behind a second body
  // that blocks.
  if (between.leaves || second.leaves) return false;
  return !((between.calls || between.errs) && second.stalls);
}

}  // namespace

bool chk_commute(const std::vector<cil::StmtPtr>& between, const cil::StmtPtr& s2, const SetsOf& sets) {
  return commute(sets_of(between, sets), sets ? sets(s2) : stmt_sets(s2));
}

bool chk_merge(const cil::StmtPtr& s1, const std::vector<cil::StmtPtr>& between, const cil::StmtPtr& s2,
               const SetsOf& sets) {
  return may_merge(sets ? sets(s1) : stmt_sets(s1), exp_sets(s1->exp), sets_of(between, sets), between.empty(),
                   sets ? sets(s2) : stmt_sets(s2));
}

cil::StmtPtr combine_ite(const std::vector<cil::StmtPtr>& ifs) {
  KAVLO_ASSERT(!ifs.empty());
  for (const cil::StmtPtr& s : ifs) KAVLO_ASSERT(s->skind == cil::StmtKind::If);
  auto join = [&ifs](cil::BlockPtr cil::stmt::*branch) {
    cil::BlockPtr r = cil::mkBlock({});
    for (const cil::StmtPtr& s : ifs) {
      const cil::block& b = *(s.get()->*branch);
      r->bstmts.insert(r->bstmts.end(), b.bstmts.begin(), b.bstmts.end());
      r->battrs.insert(r->battrs.end(), b.battrs.begin(), b.battrs.end());
    }
    return r;
  };
  cil::location loc = ifs.front()->loc;
  loc.line = -1;
  cil::StmtPtr s = cil::mkIf(ifs.front()->exp, join(&cil::stmt::b1), join(&cil::stmt::b2), loc);
  for (const cil::StmtPtr& x : ifs) s->labels.insert(s->labels.end(), x->labels.begin(), x->labels.end());
  return s;
}

cil::StmtPtr combine_ite(const cil::StmtPtr& s1, const cil::StmtPtr& s2) { return combine_ite({s1, s2}); }

const std::string& diamondDetector::text(const cil::StmtPtr& s) {
  auto it = texts_.find(s.get());
  if (it == texts_.end()) it = texts_.emplace(s.get(), cond_text(s)).first;
  return it->second;
}

const StmtSets& diamondDetector::sets(const cil::StmtPtr& s) {
  auto it = sets_.find(s.get());
  if (it == sets_.end()) it = sets_.emplace(s.get(), stmt_sets(s)).first;
  return it->second;
}

// Single merges, repeated until none is left, would each take the earliest if that has a
// partner. The ifs before it have none, and a merge only takes an if out of the list and
// puts the merged one, whose condition prints as before, in the first one's place; so an
// if that had no partner never gets one, and the scan goes once along the list. At each if
// with a partner the statements between grow by those up to the next partner, their sets
// kept united, and the partners that may join are combined at once.
bool diamondDetector::merge_list(std::vector<cil::StmtPtr>& stmts) {
  const size_t n = stmts.size();
  const std::vector<size_t> partner = find_partners(stmts, [this](const cil::StmtPtr& s) -> const std::string& {
    return text(s);
  });
  // The statements still in the list, as a chain of positions.
  std::vector<size_t> next(n);
  for (size_t k = 0; k < n; ++k) next[k] = k + 1;
  bool merged = false;
  for (size_t p = 0; p < n; p = next[p]) {
    if (partner[p] == npos) continue;
    std::vector<cil::StmtPtr> group{stmts[p]};
    StmtSets first = sets(stmts[p]);
    const StmtSets cond = exp_sets(stmts[p]->exp);
    StmtSets between;
    bool none_between = true;
    bool refused = false;
    size_t before = p;  // the statement before the partner in the list
    for (size_t q = partner[p]; q != npos; q = partner[q]) {
      for (size_t x = next[before]; x != q; before = x, x = next[x]) {
        unite(between, sets(stmts[x]));
        none_between = false;
      }
      const StmtSets& second = sets(stmts[q]);
      if (!may_merge(first, cond, between, none_between, second)) {
        refused = true;
        break;
      }
      unite(first, second);
      group.push_back(stmts[q]);
      next[before] = next[q];
    }
    if (group.size() > 1) {
      merged = true;
      cil::StmtPtr m = combine_ite(group);
      std::string t = text(stmts[p]);
      // The ifs merged go with the old block: their entries go too, so that a statement
      // made later at the same address is not taken for them.
      for (const cil::StmtPtr& gone : group) {
        texts_.erase(gone.get());
        sets_.erase(gone.get());
      }
      texts_.emplace(m.get(), std::move(t));
      sets_.emplace(m.get(), std::move(first));
      stmts[p] = std::move(m);
    }
    // A pair that may not merge ends the merging in this list: later pairs are not tried.
    if (refused) break;
  }
  if (!merged) return false;
  std::vector<cil::StmtPtr> kept;
  for (size_t k = 0; k < n; k = next[k]) kept.push_back(std::move(stmts[k]));
  stmts = std::move(kept);
  return true;
}

cil::visitAction<cil::BlockPtr> diamondDetector::vblock(const cil::BlockPtr& b) {
  std::vector<cil::StmtPtr> stmts = b->bstmts;
  if (!merge_list(stmts)) return cil::DoChildren;
  changed = true;
  cil::BlockPtr nb = cil::mkBlock(std::move(stmts));
  nb->battrs.clear();
  // The ifs nested in the statements merge among themselves, each list on its own.
  return cil::ChangeDoChildrenPost<cil::BlockPtr>(nb, {});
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
