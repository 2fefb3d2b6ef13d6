#pragma once
// Projection of the store onto target variables: what the store says about them, as
// constraint terms. Runs on the live store inside a trial that is undone afterwards.
//
// Steps: all targets into one class; waiting non-linear constraints taken out; redundant
// bounds removed (a bound is redundant when the store without it still implies it);
// targets made independent by pivoting non-targets in; unbounded dependent non-targets
// forgotten; the remaining non-targets that occur in bounded rows eliminated one by one
// by Fourier-Motzkin steps (cheapest first), with redundancy elimination after each; the
// result re-keyed so that targets are expressed in target order; then every variable's
// row written out.

#include "clplib/qstore/store.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

namespace clplib::qstore {

template <class P>
class Projector {
public:
  using S = Store<P>;
  using V = Var<P>;
  using L = Lin<P>;
  using Term = term::Term;
  static constexpr uint64_t kProjBase = uint64_t(1) << 62;

  // Output terms over the store's own variables; the store is unchanged afterwards.
  std::vector<Term> run(const std::vector<Term>& targets) {
    term::Trial trial;
    for (const Term& t : targets) {
      Term d = t.deref();
      if (!d.is_var()) continue;
      V* v = S::ensure(d);
      if (std::find(tv_.begin(), tv_.end(), v) != tv_.end()) continue;
      if (!v->lin) S::var_intern(v, Bnd{});
      else S::get_or_add_class(v);
      tv_.push_back(v);
    }
    for (size_t i = 1; i < tv_.size(); ++i) S::merge(S::cls_of(tv_[0]), S::cls_of(tv_[i]));
    std::vector<V*> rel = related();
    std::vector<Term> nonlin = nonlin_crux(rel);
    std::vector<Term> out;
    if (!tv_.empty()) {
      for (V* t : tv_) S::set_flag(&V::target, t, true);
      std::vector<V*> vs = by_age(rel), ts = by_age(tv_);
      redundancy_vars(vs);
      make_target_indep(ts);
      drop_dep(vs);
      fm_elim(vs, ts);
      impose_ordering(vs);
      for (V* v : related()) dump_var(v, out);
    }
    out.insert(out.end(), nonlin.begin(), nonlin.end());
    return out;
  }

  // For tests: every bound goes through a trial (no remembered, cheaper or earlier
  // answers), and the number of bounds shown needed without a trial.
  static bool& trials_only() {
    static bool on = false;
    return on;
  }
  static long& shown_without_trial() {
    static long n = 0;
    return n;
  }
  // The number of decisions made ahead and replayed.
  static long& replayed_decisions() {
    static long n = 0;
    return n;
  }

private:
  std::vector<V*> tv_;
  std::vector<std::pair<V*, V*>> pivots_;

  static bool live(V* v) { return v->lin && v->self.deref().is_var(); }

  static std::vector<V*> by_age(std::vector<V*> vs) {
    std::stable_sort(vs.begin(), vs.end(), [](V* a, V* b) { return a->self.var_id() < b->self.var_id(); });
    return vs;
  }

  std::vector<V*> related() {
    std::vector<std::shared_ptr<Cls<P>>> cs;
    for (V* t : tv_) {
      auto c = S::cls_of(t);
      if (c && std::find(cs.begin(), cs.end(), c) == cs.end()) cs.push_back(c);
    }
    std::sort(cs.begin(), cs.end(), [](const auto& a, const auto& b) { return a->age < b->age; });
    std::vector<V*> out;
    for (auto& c : cs)
      for (V* m : c->members)
        if (m->self.deref().is_var() && std::find(out.begin(), out.end(), m) == out.end()) out.push_back(m);
    return out;
  }

  std::vector<Term> nonlin_crux(const std::vector<V*>& vs) {
    std::vector<Term> out;
    std::vector<Delayed<P>*> seen;
    for (V* v : vs) {
      auto* a = static_cast<DelayAttr<P>*>(term::get_attr(v->self.deref(), S::delay_slot()));
      if (!a) continue;
      for (const auto& g : a->goals) {
        if (g->done) continue;
        term::trailed_set(g->done, true);
        NF n;
        if (!nf(nf_to_term(g->form), n)) continue;
        const char* op = g->rel == Rel::Eq ? "=" : g->rel == Rel::Lt ? "<" : g->rel == Rel::Le ? "=<" : "=\\=";
        out.push_back(term::mk(op, {nf_to_term(n), rat_term(0)}));
      }
    }
    return out;
  }

  // ---- redundancy ----
  // A bound that the rest of the store does not imply stays needed for the whole
  // projection: later steps only drop implied bounds and replace the rows of an eliminated
  // variable by their combinations, and a point that satisfies the rest and violates the
  // bound still does so without the eliminated variable. So each bound found needed is
  // remembered (by variable and side) and not tried again.
  std::unordered_set<uint64_t> needed_;
  static uint64_t bound_key(V* v, int side) { return (v->self.var_id() << 1) | (uint64_t)side; }
  bool known_needed(V* v, int side) const { return !trials_only() && needed_.count(bound_key(v, side)) != 0; }
  using Vx = typename S::Vertex;
  // The negation of v's side bound posted in a trial: true when it is consistent, so the
  // bound is needed; nullopt when no answer is reached. at_vertex: the class has just been
  // brought to a vertex.
  static std::optional<bool> consistent_beyond(V* v, int side, const mpq_class& b, bool strict, bool at_vertex) {
    term::Trial t;
    typename S::AnswerOnly answer;
    // The steps of projection leave the class off a vertex (targets made independent
    // with their bounds inactive, say), and the test needs one to answer as the system
    // would; after the posting, the class is decided once more as a whole.
    if (!at_vertex && S::restore_vertex(v, false) != Vx::Reached) return std::nullopt;
    const char* op;
    if (side == 0) op = strict ? "=<" : "<";
    else op = strict ? ">=" : ">";
    if (!S::post_term(term::mk(op, {v->self, rat_term(b)}))) return false;
    Vx r = S::satisfiable_class(v);
    if (r == Vx::Unknown) return std::nullopt;
    return r == Vx::Reached;
  }
  // Whether v's side bound is needed, by a trial. Where no answer is reached the bound is
  // kept, which is never wrong. Ahead, the class is repaired outside the trial, so that
  // a bound found implied leaves it at a vertex.
  bool needed(V* v, int side, const mpq_class& b, bool strict) {
    std::optional<bool> c;
    if (!ahead_ || S::restore_vertex(v, false) == Vx::Reached) c = consistent_beyond(v, side, b, strict, ahead_);
    if (ahead_ && !c) ahead_stopped_ = true;
    if (c && !*c) return false;
    needed_.insert(bound_key(v, side));
    return true;
  }
  // A cheaper proof that v's side bound is needed, tried before the trial: a point that
  // satisfies every other constraint of the store and lies beyond the bound, found on one
  // edge out of the current vertex. It needs a vertex that satisfies all bounded rows with
  // every variable of such a row resting at an active bound or free, and no strict bound
  // met: then the edge along which v (if independent) or one variable of v's row (if
  // basic) moves away from its bound, as far as the other rows and its own other bound
  // allow, is inside the store. The trial's simplex would find such a point too, so the
  // answer is the same; when the proof is not found the trial decides.
  static bool reaches_beyond(V* v, int side) {
    auto c = S::cls_of(v);
    if (!c) return false;
    // The bounded rows: the basic members with bounds (after the pivots of projection
    // the basis list need not hold exactly these).
    std::vector<V*> rows;
    for (V* m : c->members)
      if (m->lin && m->self.deref().is_var() && !m->bnd.none() && !S::is_indep(m)) rows.push_back(m);
    // A basic v that keeps no bound and whose row holds a free variable that no other
    // bounded row holds takes the new bound by redefining that variable.
    if (!S::is_indep(v) && v->lin->H.size() >= 2 && !(v->bnd.has[0] && v->bnd.has[1]))
      for (const auto& [y, k] : v->lin->H) {
        if (!y->bnd.none()) continue;
        bool elsewhere = false;
        for (V* b : rows) elsewhere |= b != v && S::coeff(*b->lin, y);
        if (!elsewhere) return true;
      }
    if (v->bnd.strict) return false;
    const Bnd& vb = v->bnd;
    const mpq_class& bound = vb.b[side];
    std::vector<mpq_class> vals;
    vals.reserve(rows.size());
    for (V* b : rows) {
      vals.emplace_back();
      if (b->bnd.strict) return false;
      for (const auto& [y, k] : b->lin->H)
        if (!y->bnd.none() && (y->bnd.act < 0 || y->bnd.strict)) return false;
      const mpq_class& x = vals.back() = S::value(*b->lin);
      if ((b->bnd.has[0] && x < b->bnd.b[0]) || (b->bnd.has[1] && x > b->bnd.b[1])) return false;
    }
    // How far y may move in direction dir (+1, -1) before a bounded row other than skip,
    // or y's own other bound, stops it; nullopt: unlimited.
    auto room = [&](V* y, int dir, V* skip) {
      std::optional<mpq_class> best;
      const Bnd& yb = y->bnd;
      if (yb.has[0] && yb.has[1]) best = yb.b[1] - yb.b[0];
      for (size_t i = 0; i < rows.size(); ++i) {
        V* b = rows[i];
        if (b == skip) continue;
        const mpq_class* k = S::coeff(*b->lin, y);
        if (!k) continue;
        int up = sgn(*k) * dir;  // the row rises (> 0) or falls
        int bs = up > 0 ? 1 : 0;
        if (!b->bnd.has[bs]) continue;
        mpq_class t = (b->bnd.b[bs] - vals[i]) / *k;
        if (sgn(t) < 0) t = -t;
        if (!best || t < *best) best = std::move(t);
      }
      return best;
    };
    int want = side == 0 ? -1 : +1;  // the direction that leaves the bound
    if (S::is_indep(v)) {
      if (vb.act < 0) return true;  // in no bounded row (checked above): free to move
      mpq_class need = S::act_value(v) - bound;
      if (sgn(need) < 0) need = -need;
      auto r = room(v, want, nullptr);
      return !r || *r > need;
    }
    mpq_class val = S::value(*v->lin);
    for (const auto& [y, k] : v->lin->H) {
      int dir = sgn(k) * want;
      const Bnd& yb = y->bnd;
      if (!yb.none() && !((yb.act == 0 && dir > 0) || (yb.act == 1 && dir < 0))) continue;
      mpq_class need = (val - bound) / k;
      if (sgn(need) < 0) need = -need;
      auto r = room(y, dir, v);
      if (!r || *r > need) return true;
    }
    return false;
  }
  // Needed by the cheaper proof (remembered like a trial's answer).
  bool shown_needed(V* v, int side) {
    if (trials_only() || !reaches_beyond(v, side)) return false;
    ++shown_without_trial();
    needed_.insert(bound_key(v, side));
    return true;
  }
  static Bnd only(const Bnd& b, int side, bool active) {
    Bnd r;
    r.has[side] = true;
    r.b[side] = b.b[side];
    r.strict = b.strict & sbit(side);
    r.act = active ? side : -1;
    return r;
  }
  // Removes the whole bound (one side only) when redundant.
  void try_detach(V* v) {
    const Bnd b = v->bnd;
    int side = b.has[0] ? 0 : 1;
    drop_if_redundant(v, side, b, [&] {
      // An active bound of an independent v: the vertex moves back first (v rests at 0),
      // then the bound goes.
      if (S::is_indep(v) && b.act >= 0) S::set_bnd(v, Bnd{});
      S::detach_bounds(v);
    });
  }
  // Replaces v's bounds by nb (dropping one side); keeps that when the dropped side is redundant.
  bool try_replace(V* v, const Bnd& nb, int side, const Bnd& b) {
    return drop_if_redundant(v, side, b, [&] { S::set_bnd(v, nb); });
  }
  // Drops v's side bound (b) by `drop` when it is redundant; true when dropped.
  template <class F>
  bool drop_if_redundant(V* v, int side, const Bnd& b, F drop) {
    std::optional<bool> known = decided_ahead(v, side);
    if (known && *known) needed_.insert(bound_key(v, side));
    if (known ? *known : known_needed(v, side) || shown_needed(v, side)) {
      record(v, side, true);
      return false;
    }
    term::Trial o;
    drop();
    bool need = known ? false : needed(v, side, b.b[side], b.strict & sbit(side));
    record(v, side, need);
    if (need) return false;
    o.commit();
    // Ahead, the class stays at the vertex that the trial started from; v, basic now
    // and without bounds, is forgotten.
    if (ahead_) forget_if_free(v);
    return true;
  }
  void redundant(V* v) {
    if (!v->lin) return;
    const Bnd b = v->bnd;
    if (b.none()) return;
    if (!(b.has[0] && b.has[1])) {
      try_detach(v);
      return;
    }
    if (b.act < 0 || b.act == 0) {
      // lower first: t_lu keeps the upper inactive, t_Lu moves back to t_u.
      if (try_replace(v, only(b, 1, false), 0, b)) {
        try_detach(v);
      } else {
        try_replace(v, only(b, 0, b.act == 0), 1, b);
      }
    } else {
      if (try_replace(v, only(b, 1, true), 0, b)) {
        try_detach(v);
      } else {
        try_replace(v, only(b, 0, false), 1, b);
      }
    }
  }

  // Deciding ahead. Each trial brings the class back to a vertex first, and the class as
  // projection leaves it is far from one: the same repairs, undone after every trial, took
  // most of the time of a projection. So the bounds of a list are first decided inside
  // one trial that is undone afterwards, on the classes repaired once: every bound in
  // turn, with the same steps as below (an implied bound dropped, a needed one kept), the
  // repairs of a trial kept with a dropped bound, so that the class stays at a vertex.
  // The answer of a trial is that of the linear system, which does not depend on the
  // vertex the simplex starts from nor on its path (as with the answers of entailment).
  // The decisions are then replayed on the classes as projection left them, in the same
  // order, so the steps taken and the rows they leave are those of a trial for every
  // bound. A decision is used only for the same variable and side at the same place in
  // the sequence; from the first bound for which no answer was reached ahead (no vertex,
  // repairs at their limit), or from the first that does not match, trials decide. Not
  // done while the store holds constraints checked only on binding, whose answers depend
  // on the path.
  struct Decision {
    V* v;
    int side;
    bool needed;
  };
  std::vector<Decision> decisions_;
  size_t replayed_ = 0;
  bool ahead_ = false, ahead_stopped_ = false;
  // A basic variable without bounds is a definition that no answer depends on (nothing
  // is checked when it gets bound while deciding ahead): its row is forgotten, so that
  // no pivot rewrites it.
  static void forget_if_free(V* v) {
    if (live(v) && v->bnd.none() && !v->nonzero && !S::is_indep(v)) term::trailed_set(v->lin, LinP<P>());
  }
  void record(V* v, int side, bool need) {
    if (ahead_ && !ahead_stopped_) decisions_.push_back({v, side, need});
  }
  // The decision made ahead for v's side bound, when it is the next one.
  std::optional<bool> decided_ahead(V* v, int side) {
    if (ahead_ || replayed_ >= decisions_.size()) return std::nullopt;
    const Decision& d = decisions_[replayed_];
    if (d.v != v || d.side != side) {
      replayed_ = decisions_.size();
      return std::nullopt;
    }
    ++replayed_;
    ++replayed_decisions();
    return d.needed;
  }
  void decide_ahead(const std::vector<V*>& vs) {
    // The bounds found needed ahead are remembered when their decisions are replayed.
    std::unordered_set<uint64_t> known = needed_;
    term::Trial all;
    typename S::AnswerOnly answer;
    ahead_ = true;
    ahead_stopped_ = false;
    for (V* v : vs) forget_if_free(v);
    // Each class is brought to a vertex once; every trial starts from there, and a bound
    // found implied is dropped with the repairs of its trial kept, so the class stays at
    // a vertex.
    std::vector<const Cls<P>*> repaired;
    for (V* v : vs) {
      if (ahead_stopped_) break;
      if (!live(v) || v->bnd.none()) continue;
      const Cls<P>* c = S::cls_raw(v);
      if (std::find(repaired.begin(), repaired.end(), c) == repaired.end()) {
        if (S::restore_vertex(v, false) != Vx::Reached) break;
        repaired.push_back(c);
      }
      redundant(v);
    }
    ahead_ = false;
    needed_.swap(known);
  }
  void redundancy_vars(const std::vector<V*>& vs) {
    decisions_.clear();
    replayed_ = 0;
    if (!trials_only() && S::checked_on_binding() == 0) decide_ahead(vs);
    for (V* v : vs)
      if (live(v)) redundant(v);
    decisions_.clear();
  }

  // ---- targets independent, dependents forgotten ----
  void make_target_indep(const std::vector<V*>& ts) {
    for (V* t : ts) {
      if (!live(t)) continue;
      V* n = nullptr;
      for (const auto& [y, k] : t->lin->H)
        if (!y->target && !y->keep_indep) {
          n = y;
          break;
        }
      if (!n) continue;
      S::set_flag(&V::keep, n, true);
      pivots_.emplace_back(t, n);
      S::pivot(t, n, t->bnd);
    }
  }
  static bool droppable(V* v) {
    return v->lin && !v->target && !v->keep && !v->nonzero && v->bnd.none() && !S::is_indep(v);
  }
  static void drop(V* v) {
    term::trailed_set(v->order, uint64_t(0));
    term::trailed_set(v->lin, LinP<P>());
    S::set_bnd(v, Bnd{});
    term::trailed_set(v->cls, std::shared_ptr<Cls<P>>());
  }
  static void drop_dep(const std::vector<V*>& vs) {
    for (V* v : vs)
      if (droppable(v)) drop(v);
  }

  // ---- Fourier-Motzkin ----
  using Occ = std::vector<std::pair<V*, mpq_class>>;
  static Occ occurrences(V* x) {
    Occ occ;
    auto c = S::cls_of(x);
    if (!c) return occ;
    for (V* r : c->members) {
      if (!r->lin || r->bnd.none()) continue;
      if (const mpq_class* k = S::coeff(*r->lin, x)) occ.emplace_back(r, *k);
    }
    return occ;
  }
  static long new_count(const Occ& occ) {
    long n = 0;
    for (size_t i = 0; i < occ.size(); ++i)
      for (size_t j = i + 1; j < occ.size(); ++j) {
        mpq_class m = -occ[j].second / occ[i].second;
        const Bnd &b1 = occ[i].first->bnd, &b2 = occ[j].first->bnd;
        bool lo1 = sgn(m) > 0 ? b1.has[0] : b1.has[1];
        bool hi1 = sgn(m) > 0 ? b1.has[1] : b1.has[0];
        n += (lo1 && b2.has[0]) + (hi1 && b2.has[1]);
      }
    return n;
  }
  void fm_elim(const std::vector<V*>& vs, const std::vector<V*>& ts) {
    std::vector<V*> cands;
    for (V* v : vs) {
      if (!live(v) || v->target) continue;
      bool occurs = false;
      if (auto c = S::cls_of(v))
        for (V* r : c->members)
          if (r->lin && !r->bnd.none() && S::coeff(*r->lin, v)) {
            occurs = true;
            break;
          }
      if (!occurs) continue;
      S::set_flag(&V::keep_indep, v, true);
      cands.push_back(v);
    }
    for (;;) {
      long best_cost = 0;
      int bi = -1;
      Occ best_occ;
      for (size_t i = 0; i < cands.size(); ++i) {
        V* c = cands[i];
        if (!live(c) || c->target || !S::is_indep(c)) continue;
        Occ occ = occurrences(c);
        if (occ.empty()) continue;
        long cost = new_count(occ) - (long)occ.size();
        if (bi < 0 || cost < best_cost) {
          bi = (int)i;
          best_cost = cost;
          best_occ = std::move(occ);
        }
      }
      if (bi < 0) break;
      V* x = cands[bi];
      cands.erase(cands.begin() + bi);
      elim(x, best_occ, ts);
    }
    for (auto& [t, n] : pivots_) {
      S::set_flag(&V::keep, n, false);
      if (droppable(n)) drop(n);
    }
    pivots_.clear();
  }
  void elim(V* x, const Occ& occ, const std::vector<V*>& ts) {
    struct Lez {
      int strict;
      L lin;
    };
    std::vector<Lez> lez;
    for (size_t i = 0; i < occ.size(); ++i)
      for (size_t j = i + 1; j < occ.size(); ++j) {
        V* r1 = occ[i].first;
        V* r2 = occ[j].first;
        mpq_class m = -occ[j].second / occ[i].second;
        L y = S::lin_add_f1(*r1->lin, m, *r2->lin);
        const Bnd &b1 = r1->bnd, &b2 = r2->bnd;
        bool pos = sgn(m) > 0;
        bool lo1 = pos ? b1.has[0] : b1.has[1];
        bool hi1 = pos ? b1.has[1] : b1.has[0];
        const mpq_class& l1 = pos ? b1.b[0] : b1.b[1];
        const mpq_class& u1 = pos ? b1.b[1] : b1.b[0];
        int s1 = pos ? b1.strict : (((b1.strict & 1) << 1) | ((b1.strict & 2) >> 1));
        int s = s1 | b2.strict;
        if (lo1 && b2.has[0]) {
          L l = S::lin_scale(y, mpq_class(-1));
          l.I += m * l1 + b2.b[0];
          lez.push_back({(s & 2) ? 1 : 0, std::move(l)});
        }
        if (hi1 && b2.has[1]) {
          L l = y;
          l.I -= m * u1 + b2.b[1];
          lez.push_back({(s & 1) ? 1 : 0, std::move(l)});
        }
      }
    for (Lez& z : lez) {
      if (z.lin.H.empty()) continue;
      V* sv = S::fresh();
      Bnd b;
      b.has[1] = true;
      b.b[1] = 0;
      b.strict = z.strict ? 1 : 0;
      S::var_with_def_intern(sv, std::move(z.lin), b);
      S::basis_add(sv);
    }
    for (auto& [t, n] : pivots_) {
      S::set_flag(&V::keep, n, false);
      if (n->lin && S::coeff(*n->lin, t)) S::pivot(n, t, n->bnd);
    }
    pivots_.clear();
    for (const auto& [r, k] : occ)
      if (r->lin) S::detach_bounds(r);
    std::vector<V*> members;
    if (auto c = S::cls_of(x)) members = c->members.vec();
    redundancy_vars(members);
    make_target_indep(ts);
    drop_dep(members);
  }

  // ---- ordering ----
  void impose_ordering(const std::vector<V*>& vs) {
    std::vector<std::shared_ptr<Cls<P>>> cs;
    for (V* v : vs) {
      auto c = S::cls_of(v);
      if (c && std::find(cs.begin(), cs.end(), c) == cs.end()) cs.push_back(c);
    }
    std::reverse(cs.begin(), cs.end());
    for (auto& c : cs) {
      std::vector<V*> arr;
      for (V* t : tv_)
        if (live(t) && S::cls_of(t) == c) arr.push_back(t);
      if (arr.empty()) continue;
      uint64_t n = 0;
      for (V* a : arr)
        if (a->order < kProjBase) term::trailed_set(a->order, kProjBase + ++n);
      std::vector<V*> members = c->members.vec();
      for (V* m : members)
        if (m->lin && m->order < kProjBase) term::trailed_set(m->order, kProjBase + ++n);
      for (V* m : members) {
        if (!m->lin) continue;
        L l = *m->lin;
        Terms<V*> h;
        for (auto& t : l.H) {
          Term d = t.first->self.deref();
          mpq_class q;
          if (!d.is_var() && is_rat_term(d, &q)) l.I += t.second * q;
          else h.push_back(t);
        }
        resort(h, S::kf);
        l.H = std::move(h);
        S::set_lin(m, std::move(l));
      }
      for (V* a : members) {
        if (!a->lin || !a->bnd.none() || a->lin->H.empty()) continue;
        V* g = a->lin->H[0].first;
        if (g->order < a->order) S::pivot(a, g, Bnd{});
      }
    }
  }

  // ---- output ----
  static Term sum(const Terms<V*>& h, const mpq_class& i) {
    Term acc;
    size_t start = 0;
    if (sgn(i) == 0) {
      if (h.empty()) return rat_term(0);
      const auto& [x, k] = h[0];
      if (k == 1) acc = x->self;
      else if (k == -1) acc = term::mk("-", {x->self});
      else acc = term::mk("*", {rat_term(k), x->self});
      start = 1;
    } else {
      acc = rat_term(i);
    }
    for (size_t j = start; j < h.size(); ++j) {
      const auto& [x, k] = h[j];
      if (k == 1) acc = term::mk("+", {acc, x->self});
      else if (k == -1) acc = term::mk("-", {acc, x->self});
      else if (sgn(k) < 0) acc = term::mk("-", {acc, term::mk("*", {rat_term(-k), x->self})});
      else acc = term::mk("+", {acc, term::mk("*", {rat_term(k), x->self})});
    }
    return acc;
  }
  static void dump_var(V* v, std::vector<Term>& out) {
    if (!v->lin) return;
    const L& l = *v->lin;
    const Bnd& b = v->bnd;
    bool dep = !S::is_indep(v);
    if (v->target && dep) out.push_back(term::mk("=", {v->self, sum(l.H, l.I)}));
    if (l.H.empty()) return;
    const mpq_class k1 = l.H[0].second;
    Term sn = sum(scale(l.H, mpq_class(1) / k1), mpq_class(0));
    bool pos = sgn(k1) > 0;
    if (b.has[0]) {
      mpq_class bb = (b.b[0] - l.I) / k1;
      bool st = b.strict & 2;
      const char* op = pos ? (st ? ">" : ">=") : (st ? "<" : "=<");
      out.push_back(term::mk(op, {sn, rat_term(bb)}));
    }
    if (b.has[1]) {
      mpq_class bb = (b.b[1] - l.I) / k1;
      bool st = b.strict & 1;
      const char* op = pos ? (st ? "<" : "=<") : (st ? ">" : ">=");
      out.push_back(term::mk(op, {sn, rat_term(bb)}));
    }
    if (v->nonzero) out.push_back(term::mk("=\\=", {sn, rat_term(-l.I / k1)}));
  }
};

}  // namespace clplib::qstore
