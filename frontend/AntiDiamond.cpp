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

}  // namespace

void find_pair2(const std::string& cond, const std::vector<cil::StmtPtr>& stmts, size_t from, PairSearch& ps) {
  for (size_t k = from; k < stmts.size(); ++k) {
    const cil::StmtPtr& s = stmts[k];
    if (s->skind == cil::StmtKind::If && cond_text(s) == cond) {
      ps.tail.assign(stmts.begin() + k, stmts.end());
      return;
    }
    ps.between.insert(ps.between.begin(), s);
  }
  throw NotFound();
}

void find_pair1(const std::vector<cil::StmtPtr>& stmts, PairSearch& ps) {
  for (size_t k = 0; k < stmts.size(); ++k) {
    const cil::StmtPtr& s = stmts[k];
    ps.prefix.insert(ps.prefix.begin(), s);
    if (s->skind != cil::StmtKind::If) continue;
    ps.between.clear();
    try {
      find_pair2(cond_text(s), stmts, k + 1, ps);
      return;
    } catch (const NotFound&) {
    }
  }
  throw NotFound();
}

bool chk_commute(const std::vector<cil::StmtPtr>& between, const cil::StmtPtr& s2) {
  StrSet w2 = written_set(s2);
  StrSet o2 = occurring_set(s2);
  StrSet wb, ob;
  for (const cil::StmtPtr& s : between) {
    StrSet w = written_set(s), o = occurring_set(s);
    wb.insert(w.begin(), w.end());
    ob.insert(o.begin(), o.end());
  }
  return !intersects(w2, ob) && !intersects(wb, o2);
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
  try {
    find_pair1(b->bstmts, ps);
  } catch (const NotFound&) {
    return cil::DoChildren;
  }
  const cil::StmtPtr s1 = ps.prefix.front();
  const cil::StmtPtr s2 = ps.tail.front();
  if (!chk_commute(ps.between, s2)) return cil::DoChildren;
  changed = true;
  cil::StmtPtr merged = combine_ite(s1, s2);
  std::vector<cil::StmtPtr> stmts(ps.prefix.rbegin(), ps.prefix.rend() - 1);
  stmts.push_back(merged);
  stmts.insert(stmts.end(), ps.between.rbegin(), ps.between.rend());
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
