#include "frontend/AntiDiamond.h"

#include "frontend/Failure.h"

#include <algorithm>
#include <map>

namespace frontend {

cil::visitAction<cil::VarinfoPtr> occurVar::vvrbl(const cil::VarinfoPtr& v) {
  out_.push_back(v->vname);
  return cil::SkipChildren;
}

cil::visitAction<cil::InstrList> writeVar::vinst(const cil::InstrPtr& i) {
  if (i->kind == cil::InstrKind::Set) out_.push_back(cil::d_lval(i->lv));
  return cil::SkipChildren;
}

StrSet occurring_set(const cil::StmtPtr& s) {
  std::vector<std::string> names;
  occurVar v(names);
  cil::visitCilStmt(v, s);
  return list_to_strset(names);
}

StrSet written_set(const cil::StmtPtr& s) {
  std::vector<std::string> targets;
  writeVar v(targets);
  cil::visitCilStmt(v, s);
  return list_to_strset(targets);
}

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

// Redirects jumps and switch cases that point at replaced statements.
class retargetVisitor : public cil::nopCilVisitor {
 public:
  explicit retargetVisitor(const std::map<cil::stmt*, cil::stmt*>& m) : m_(m) {}
  cil::visitAction<cil::StmtPtr> vstmt(const cil::StmtPtr& s) override {
    if (s->skind == cil::StmtKind::Goto) s->target = resolve(s->target);
    if (s->skind == cil::StmtKind::Switch)
      for (cil::stmt*& c : s->cases) c = resolve(c);
    return cil::DoChildren;
  }

 private:
  cil::stmt* resolve(cil::stmt* s) const {
    for (auto it = m_.find(s); it != m_.end(); it = m_.find(s)) s = it->second;
    return s;
  }
  const std::map<cil::stmt*, cil::stmt*>& m_;
};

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

bool chk_commute(const std::vector<cil::StmtPtr>& between, const cil::StmtPtr& s2, const SetsOf& sets) {
  StmtSets own;
  auto get = [&](const cil::StmtPtr& s) -> const StmtSets& {
    if (sets) return sets(s);
    own = StmtSets{written_set(s), occurring_set(s)};
    return own;
  };
  StmtSets second = get(s2);
  StrSet wb, ob;
  for (const cil::StmtPtr& s : between) {
    const StmtSets& x = get(s);
    wb.insert(x.written.begin(), x.written.end());
    ob.insert(x.occurring.begin(), x.occurring.end());
  }
  return !intersects(second.written, ob) && !intersects(wb, second.occurring);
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
    if (it == sets_.end()) it = sets_.emplace(s.get(), StmtSets{written_set(s), occurring_set(s)}).first;
    return it->second;
  };
  if (!chk_commute(ps.between, s2, sets)) return cil::DoChildren;
  changed = true;
  cil::StmtPtr merged = combine_ite(s1, s2);
  {
    StmtSets m = sets(s1);
    const StmtSets& x = sets(s2);
    m.written.insert(x.written.begin(), x.written.end());
    m.occurring.insert(x.occurring.begin(), x.occurring.end());
    sets_.emplace(merged.get(), std::move(m));
  }
  std::vector<cil::StmtPtr> stmts(ps.prefix.begin(), ps.prefix.end() - 1);
  stmts.push_back(merged);
  stmts.insert(stmts.end(), ps.between.begin(), ps.between.end());
  stmts.insert(stmts.end(), ps.tail.begin() + 1, ps.tail.end());
  replaced.emplace_back(s1.get(), merged.get());
  replaced.emplace_back(s2.get(), merged.get());
  retired.push_back(s1);
  retired.push_back(s2);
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
  // A goto or switch case that named one of the merged ifs now names the merged one,
  // which carries that if's labels.
  if (d.replaced.empty()) return;
  std::map<cil::stmt*, cil::stmt*> m(d.replaced.begin(), d.replaced.end());
  retargetVisitor rv(m);
  cil::visitCilFileSameGlobals(rv, f);
}

}  // namespace frontend
