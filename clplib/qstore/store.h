#pragma once
// The simplex constraint store, written once and parameterised by a proof policy
// (policy.h).
//
// The store holds a conjunction of linear equations, inequalities and disequalities over
// rational variables in an incremental solved form: every store variable is independent
// or defined (basic) by a linear form over independent variables; bounds sit on
// variables; a bounded simplex keeps the bounds of the basic variables that carry bounds
// (the basis list of their class) satisfied at a vertex, where every independent variable
// rests at its active bound (0 when it has none); a strict bound counts as moved inwards
// by an infinitesimal (see eps_value), so that the vertex satisfies it too. Implied equalities found at an optimum
// are solved; in the plain store a variable whose definition becomes a constant is bound
// to rat(N, D).
//
// All data lives in attribute records of the term variables (attr.h); every change goes
// through the trail, so a Trial undoes it. Binding a store variable runs the unification
// hook, which turns the binding into an equation. Variables of one linear form share one
// class; a class keeps its member list and its basis list.
//
// What it leaves to others: the normal form of constraint terms (nf.h), the public entries
// and projection of the plain store (qstore.h, project.h), the certificate bookkeeping of
// the proof copy (clplib/proof).
//
// Invariants: a basic variable never occurs in any linear form; every linear form is
// sorted by the order keys of its variables; the basis list of a class holds exactly its
// basic variables that carry bounds; basic variables' bounds are inactive.

#include "clplib/qstore/arith.h"
#include "clplib/qstore/linear.h"
#include "clplib/qstore/nf.h"
#include "clplib/qstore/policy.h"
#include "term/attr.h"
#include "term/error.h"
#include "term/ops.h"
#include "term/trail.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace clplib::qstore {

// Bounds of a variable. Side 0 is the lower bound, side 1 the upper bound. act names the
// active side (-1: none): an independent variable rests at its active bound.
struct Bnd {
  Bnd() {}
  bool has[2] = {false, false};
  mpq_class b[2];
  int act = -1;
  int strict = 0;  // bit 2: lower bound strict; bit 1: upper bound strict
  bool none() const { return !has[0] && !has[1]; }
};
inline int sbit(int side) { return side == 0 ? 2 : 1; }

enum class Rel { Eq, Le, Lt, Ne };

template <class P>
struct Var;

template <class P>
struct Lin {
  mpq_class I;
  Terms<Var<P>*> H;
};
template <class P>
using LinP = std::shared_ptr<const Lin<P>>;

// A list of pointers that grows and shrinks at both ends in constant time (a vector with
// free room before its first element), so that joining a short list to a long one costs
// the length of the short one. The class lists are of this kind; their changes are
// recorded on the trail as the inverse change (see Store), not as copies of the list.
template <class T>
class DeList {
public:
  DeList() = default;
  DeList(const std::vector<T>& v) : buf_(v) {}
  size_t size() const { return buf_.size() - head_; }
  bool empty() const { return size() == 0; }
  const T* begin() const { return buf_.data() + head_; }
  const T* end() const { return buf_.data() + buf_.size(); }
  const T& operator[](size_t i) const { return buf_[head_ + i]; }
  std::vector<T> vec() const { return std::vector<T>(begin(), end()); }
  // Position of x, or size() when absent.
  size_t find(const T& x) const { return std::find(begin(), end(), x) - begin(); }
  void push_back(const T& x) { buf_.push_back(x); }
  void push_front(const T& x) {
    if (head_ == 0) room(1);
    buf_[--head_] = x;
  }
  // The elements of o in front of this list's.
  void prepend(const DeList& o) {
    if (head_ < o.size()) room(o.size());
    head_ -= o.size();
    std::copy(o.begin(), o.end(), buf_.begin() + head_);
  }
  void append(const DeList& o) { buf_.insert(buf_.end(), o.begin(), o.end()); }
  void drop_front(size_t n) { head_ += n; }
  void drop_back(size_t n) { buf_.resize(buf_.size() - n); }
  void insert(size_t i, const T& x) { buf_.insert(buf_.begin() + head_ + i, x); }
  void erase(size_t i) { buf_.erase(buf_.begin() + head_ + i); }
  void swap(DeList& o) {
    buf_.swap(o.buf_);
    std::swap(head_, o.head_);
  }

private:
  // Makes at least n free places before the first element.
  void room(size_t n) {
    size_t gap = std::max(n, size() + 4);
    std::vector<T> b(gap + size());
    std::copy(begin(), end(), b.begin() + gap);
    buf_.swap(b);
    head_ = gap;
  }
  std::vector<T> buf_;
  size_t head_ = 0;
};

template <class P>
struct Cls {
  std::shared_ptr<Cls> fwd;  // set when merged into an older class
  DeList<Var<P>*> members;
  DeList<Var<P>*> basis;  // most recently added first
  uint64_t age = 0;
};

template <class P>
struct Var : term::Attribute {
  term::Term self;  // the variable itself (the cycle is broken when the trail drops the record)
  uint64_t order = 0;
  LinP<P> lin;  // null: not in the store
  std::shared_ptr<Cls<P>> cls;
  term::Term forward;
  Bnd bnd;
  bool nonzero = false, target = false, keep_indep = false, keep = false;
  typename P::Pair lmds{}, nz{};
  typename P::Pf ulmds{}, llmds{};
  long var_count = 0;
  // When lin and lmds were last recorded on the trail (a pivot rewrites many rows, and a
  // row rewritten again before the next trial needs no second record).
  uint64_t lin_stamp = 0, lmds_stamp = 0;
};

// A constraint waiting until it becomes linear.
template <class P>
struct Delayed {
  bool done = false;
  Rel rel;
  NF form;
  typename P::Pf pf;
};
template <class P>
struct DelayAttr : term::Attribute {
  std::vector<std::shared_ptr<Delayed<P>>> goals;
};

template <class P>
class Store {
public:
  using Pf = typename P::Pf;
  using Pair = typename P::Pair;
  using V = Var<P>;
  using L = Lin<P>;
  using Bindings = std::vector<std::pair<V*, mpq_class>>;

  // ---- attribute slots and records ----
  static int slot() {
    static Hook hook;
    static int s = term::register_attr_module(&hook);
    return s;
  }
  static int delay_slot() {
    static DelayHook hook;
    static int s = term::register_attr_module(&hook);
    return s;
  }
  static void init() {
    slot();
    delay_slot();
    install_rat_portray();
  }

  static V* rec(const term::Term& x) {
    term::Term d = x.deref();
    if (!d.is_var()) return nullptr;
    return static_cast<V*>(term::get_attr(d, slot()));
  }
  static V* ensure(const term::Term& x) {
    term::Term d = x.deref();
    V* v = static_cast<V*>(term::get_attr(d, slot()));
    if (v) return v;
    v = new V();
    v->self = d;
    term::put_attr(d, slot(), v);
    // A record and its variable refer to each other; undoing the attribute breaks that
    // cycle. Records made where nothing will undo them (outside any trial) stay
    // reachable from here, so they are kept, not lost.
    registry().push_back(d);
    term::trail_push_undo([]() { registry().pop_back(); });
    return v;
  }
  static std::vector<term::Term>& registry() {
    static auto* r = new std::vector<term::Term>();
    return *r;
  }
  static V* fresh() { return ensure(term::Term::var()); }

  static uint64_t key(V* v) { return v->order; }
  static constexpr auto kf = [](V* v) { return v->order; };
  static uint64_t next_order() {
    static uint64_t counter = 0;
    return ++counter;
  }

  // ---- posting entries (normal form already built) ----
  static bool submit(Rel rel, const NF& n, const Pf& pf) {
    Bindings bs;
    bool ok;
    switch (rel) {
      case Rel::Eq: ok = submit_eq(n, pf, bs); break;
      case Rel::Le: ok = submit_le(n, false, pf, bs); break;
      case Rel::Lt: ok = submit_le(n, true, pf, bs); break;
      default: ok = submit_ne(n, pf, bs); break;
    }
    return ok && export_bindings(bs);
  }

  // The relation and normal form of a comparison term; false when its normal form fails.
  // with_le_arrow: accept A <= B (posting accepts it, entailment does not).
  static bool relation(const term::Term& c, bool with_le_arrow, Rel& rel, NF& n, const term::Term& culprit) {
    term::Term t = c.deref();
    if (t.is_var()) term::throw_instantiation_error();
    if (!t.is_compound() || t.arity() != 2) term::throw_type_error("constraint", culprit);
    const std::string& f = t.functor().name();
    bool swap = false;
    if (f == "<") rel = Rel::Lt;
    else if (f == ">") { rel = Rel::Lt; swap = true; }
    else if (f == "=<" || (with_le_arrow && f == "<=")) rel = Rel::Le;
    else if (f == ">=") { rel = Rel::Le; swap = true; }
    else if (f == "=:=" || f == "=") rel = Rel::Eq;
    else if (f == "=\\=") rel = Rel::Ne;
    else term::throw_type_error("constraint", culprit);
    NF a, b;
    if (!nf(t.arg(0), a) || !nf(t.arg(1), b)) return false;
    n = swap ? nf_add(b, nf_scale(a, -1)) : nf_add(a, nf_scale(b, -1));
    return true;
  }

  static bool export_bindings(const Bindings& bs) {
    for (const auto& [v, q] : bs) {
      if constexpr (P::kProof) {
        if (v->nonzero && sgn(q) == 0) return P::report_pair(P::padd(v->lmds, v->nz), "check_nonzero");
      } else {
        if (!term::unify(v->self, rat_term(q))) return false;
      }
    }
    return true;
  }

  // ---- small helpers ----
  static const mpq_class& act_value(const V* v) {
    static const mpq_class zero(0);
    return v->bnd.act >= 0 ? v->bnd.b[v->bnd.act] : zero;
  }
  static mpq_class value(const L& l) {
    // Summed in machine words while every part fits, in GMP from the first that does not.
    size_t i = 0, n = l.H.size();
    int64_t sn, sd;
    if (detail::small_q(l.I, sn, sd)) {
      for (; i < n; ++i) {
        const auto& [y, k] = l.H[i];
        if (y->bnd.act < 0) continue;
        int64_t kn, kd, bn, bd, pn, pd;
        if (!detail::small_q(k, kn, kd) || !detail::small_q(y->bnd.b[y->bnd.act], bn, bd) ||
            !detail::mul_small(kn, kd, bn, bd, pn, pd) || !detail::add_small(pn, pd, sn, sd, sn, sd))
          break;
      }
      if (i == n) {
        mpq_class r;
        detail::set_q(r, sn, sd);
        return r;
      }
    }
    mpq_class s;
    if (i == 0) s = l.I;
    else detail::set_q(s, sn, sd);
    for (; i < n; ++i) {
      const auto& [y, k] = l.H[i];
      if (y->bnd.act >= 0) s = addmul_q(k, y->bnd.b[y->bnd.act], s);
    }
    return s;
  }
  // A strict bound is read as a bound moved inwards by a positive infinitesimal e: L < x
  // as L + e =< x, x < U as x =< U - e. An independent variable resting at a strict bound
  // then lies at L + e (U - e), and a row's value is a + b*e, its rational part from value
  // and its e-part from eps_value. Values are compared by their rational parts and, where
  // those are equal, by their e-parts: the vertex is then a solution of the strict
  // inequalities for every small enough e. Compared by the rational parts alone, a row
  // that lies on a strict bound cannot be told from one that violates it, and a step that
  // moves nothing rationally could take such a row out of the basis, to rest at the bound
  // as if it could leave it.
  static int eps_of(const Bnd& b, int side) { return (b.strict & sbit(side)) ? (side == 0 ? 1 : -1) : 0; }
  static mpq_class eps_value(const L& l) {
    mpq_class s;
    for (const auto& [y, k] : l.H) {
      if (y->bnd.act < 0) continue;
      int e = eps_of(y->bnd, y->bnd.act);
      if (e > 0) s += k;
      else if (e < 0) s -= k;
    }
    return s;
  }
  // Where the row x, whose rational value is v, lies against its side-s bound: < 0 beyond
  // it, 0 on it, > 0 inside.
  static int against(const V* x, int s, const mpq_class& v) {
    const Bnd& b = x->bnd;
    int c = s == 0 ? cmp(v, b.b[0]) : cmp(b.b[1], v);
    if (c != 0) return c;
    int e = cmp(eps_value(*x->lin), eps_of(b, s));
    return s == 0 ? e : -e;
  }
  static bool violates(const V* x, int s, const mpq_class& v) { return x->bnd.has[s] && against(x, s, v) < 0; }
  static bool is_indep(const V* v) {
    const L* l = v->lin.get();
    return l && sgn(l->I) == 0 && l->H.size() == 1 && l->H[0].first == v && l->H[0].second == 1;
  }
  static const mpq_class* coeff(const L& l, V* x) { return coeff_of(l.H, x, kf); }
  static L without(const L& l, V* x) {
    L r;
    r.I = l.I;
    r.H.reserve(l.H.size());
    for (const auto& t : l.H)
      if (t.first != x) r.H.push_back(t);
    return r;
  }
  static L lin_add_f1(const L& a, const mpq_class& f, const L& b) {  // a*f + b
    L r;
    r.I = a.I * f + b.I;
    r.H = add_f1(a.H, f, b.H, kf);
    return r;
  }
  static L lin_scale(const L& a, const mpq_class& f) {
    L r;
    r.I = a.I * f;
    r.H = scale(a.H, f);
    return r;
  }
  // row with its k*x term replaced by k*def (one merge; x does not occur in def).
  static L substitute(const L& row, V* x, const mpq_class& k, const L& def) {
    L r;
    addmul_q_to(r.I, def.I, k, row.I);
    const auto& a = row.H;
    const auto& b = def.H;
    r.H.reserve(a.size() + b.size());
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
      if (i < a.size() && a[i].first == x) {
        ++i;
        continue;
      }
      if (j >= b.size() || (i < a.size() && a[i].first->order < b[j].first->order)) {
        r.H.push_back(a[i++]);
      } else if (i >= a.size() || b[j].first->order < a[i].first->order) {
        push_mul(r.H, b[j].first, b[j].second, k);
        ++j;
      } else {
        push_addmul(r.H, a[i].first, b[j].second, k, a[i].second);
        ++i;
        ++j;
      }
    }
    return r;
  }
  static LinP<P> lin_var(V* v) {
    auto l = std::make_shared<L>();
    l->H.emplace_back(v, mpq_class(1));
    return l;
  }
  // Replaces v's form. A replaced form may be freed at once: hold a LinP, not a reference,
  // across anything that may replace it.
  static void set_lin(V* v, L l) { term::trailed_set_once(v->lin, v->lin_stamp, LinP<P>(std::make_shared<L>(std::move(l)))); }
  static void set_bnd(V* v, Bnd b) { term::trailed_set(v->bnd, std::move(b)); }
  static void set_lmds(V* v, Pair p) {
    if constexpr (P::kProof) term::trailed_set_once(v->lmds, v->lmds_stamp, std::move(p));
  }
  static void set_bproof(V* v, int side, Pf p) {
    if constexpr (P::kProof) term::trailed_set(side == 0 ? v->llmds : v->ulmds, std::move(p));
  }
  static const Pf& bproof(const V* v, int side) { return side == 0 ? v->llmds : v->ulmds; }
  static void set_flag(bool V::*f, V* v, bool on) { term::trailed_set(v->*f, on); }

  // ---- classes ----
  static std::shared_ptr<Cls<P>> root(const std::shared_ptr<Cls<P>>& c) {
    const std::shared_ptr<Cls<P>>* r = &c;
    while (*r && (*r)->fwd) r = &(*r)->fwd;
    return *r;
  }
  static std::shared_ptr<Cls<P>> cls_of(const V* v) { return root(v->cls); }
  // The same without taking a reference (for comparisons in loops over long forms).
  static const Cls<P>* cls_raw(const V* v) {
    const Cls<P>* c = v->cls.get();
    while (c && c->fwd) c = c->fwd.get();
    return c;
  }
  static std::shared_ptr<Cls<P>> new_class(const std::vector<V*>& members) {
    static uint64_t ages = 0;
    auto c = std::make_shared<Cls<P>>();
    c->age = ++ages;
    c->members = members;
    for (V* m : members) term::trailed_set(m->cls, c);
    return c;
  }
  // Changes of the class lists, each recorded on the trail as its inverse.
  using ClsList = DeList<V*> Cls<P>::*;
  static void list_push_front(const std::shared_ptr<Cls<P>>& c, ClsList l, V* x) {
    ((*c).*l).push_front(x);
    term::trail_push_undo([c, l]() { ((*c).*l).drop_front(1); });
  }
  static void list_push_back(const std::shared_ptr<Cls<P>>& c, ClsList l, V* x) {
    ((*c).*l).push_back(x);
    term::trail_push_undo([c, l]() { ((*c).*l).drop_back(1); });
  }
  static void list_erase(const std::shared_ptr<Cls<P>>& c, ClsList l, size_t i) {
    V* x = ((*c).*l)[i];
    ((*c).*l).erase(i);
    term::trail_push_undo([c, l, i, x]() { ((*c).*l).insert(i, x); });
  }
  // b's list becomes a's followed by b's; the shorter one is copied.
  static void list_join(const std::shared_ptr<Cls<P>>& a, const std::shared_ptr<Cls<P>>& b, ClsList l) {
    DeList<V*>& la = (*a).*l;
    DeList<V*>& lb = (*b).*l;
    size_t na = la.size(), nb = lb.size();
    if (na == 0) return;
    if (na <= nb) {
      lb.prepend(la);
      term::trail_push_undo([b, l, na]() { ((*b).*l).drop_front(na); });
    } else {
      la.append(lb);
      la.swap(lb);
      term::trail_push_undo([a, b, l, nb]() {
        ((*a).*l).swap((*b).*l);
        ((*a).*l).drop_back(nb);
      });
    }
  }
  // The younger class is merged into the older one; its members come first.
  static void merge(std::shared_ptr<Cls<P>> a, std::shared_ptr<Cls<P>> b) {
    a = root(a);
    b = root(b);
    if (!a || !b || a == b) return;
    if (a->age < b->age) std::swap(a, b);  // a younger
    term::trailed_set(a->fwd, b);
    list_join(a, b, &Cls<P>::members);
    list_join(a, b, &Cls<P>::basis);
  }
  static void get_or_add_class(V* v) {
    if (!cls_of(v)) new_class({v});
  }
  // y joins x's class.
  static void same_class(V* x, V* y) {
    if (auto rx = cls_raw(x); rx && rx == cls_raw(y)) return;
    auto cx = cls_of(x);
    auto cy = cls_of(y);
    if (cx == cy) return;
    if (!cy) {
      list_push_back(cx, &Cls<P>::members, y);
      term::trailed_set(y->cls, cx);
    } else {
      merge(cx, cy);
    }
  }
  static void eq_classes(const std::vector<V*>& classless, const std::vector<std::shared_ptr<Cls<P>>>& met) {
    if (!classless.empty()) {
      auto c = new_class(classless);
      for (auto& m : met) merge(c, m);
    } else {
      for (size_t i = 1; i < met.size(); ++i) merge(met[0], met[i]);
    }
  }
  static void basis_add(V* x) {
    auto c = cls_of(x);
    size_t i = c->basis.find(x);
    if (i == 0 && !c->basis.empty()) return;
    if (i < c->basis.size()) list_erase(c, &Cls<P>::basis, i);
    list_push_front(c, &Cls<P>::basis, x);
  }
  static void list_drop(V* x, ClsList l) {
    auto c = cls_of(x);
    if (!c) return;
    size_t i = ((*c).*l).find(x);
    if (i < ((*c).*l).size()) list_erase(c, l, i);
  }
  static void basis_drop(V* x) { list_drop(x, &Cls<P>::basis); }
  static void members_drop(V* x) { list_drop(x, &Cls<P>::members); }

  // ---- entering the store ----
  // A variable met in a constraint: order key, lin X*1, no bounds, no class yet.
  static LinP<P> deref_var(V* v, Pair& pair) {
    if (!v->lin) {
      term::trailed_set(v->order, next_order());
      term::trailed_set(v->lin, lin_var(v));
      set_bnd(v, Bnd{});
    }
    pair = v->lmds;
    return v->lin;
  }
  static void var_intern(V* v, Bnd b) {
    term::trailed_set(v->order, next_order());
    term::trailed_set(v->lin, lin_var(v));
    set_bnd(v, std::move(b));
    get_or_add_class(v);
  }
  static void var_with_def_intern(V* v, L def, Bnd b) {
    term::trailed_set(v->order, next_order());
    std::vector<V*> vs;
    for (const auto& t : def.H) vs.push_back(t.first);
    set_lin(v, std::move(def));
    set_bnd(v, std::move(b));
    get_or_add_class(v);
    for (V* y : vs) same_class(v, y);
  }

  // Store form of a linear normal form, with the sum of the definition pairs of its
  // variables. Variables met first get their keys in the order of the form.
  static L deref(const NF& n, Pair& d) {
    mpq_class c = 0;
    std::vector<std::pair<LinP<P>, mpq_class>> parts;
    std::vector<Pair> pairs;
    for (const Mono& m : n) {
      if (m.pp.empty()) {
        c = m.k;
        continue;
      }
      Pair pr{};
      LinP<P> l = deref_var(ensure(m.pp[0].base), pr);
      parts.emplace_back(l, m.k);
      pairs.push_back(pr);
    }
    L sum = sum_range(parts, 0, parts.size());
    sum.I += c;
    d = Pair{};
    if constexpr (P::kProof) {
      for (size_t i = 0; i < pairs.size(); ++i) d = P::padd_f1(pairs[i], parts[i].second, d);
    }
    return sum;
  }
  static L sum_range(const std::vector<std::pair<LinP<P>, mpq_class>>& parts, size_t lo, size_t hi) {
    if (hi - lo == 0) return L{};
    if (hi - lo == 1) return lin_scale(*parts[lo].first, parts[lo].second);
    if (hi - lo == 2) {  // one merge when a factor is 1 (the usual x - y, x + y)
      const auto& [a, fa] = parts[lo];
      const auto& [b, fb] = parts[lo + 1];
      if (fb == 1) return lin_add_f1(*a, fa, *b);
      if (fa == 1) return lin_add_f1(*b, fb, *a);
    }
    size_t mid = lo + ((hi - lo) >> 1);
    L a = sum_range(parts, lo, mid), b = sum_range(parts, mid, hi);
    return lin_add_f1(a, mpq_class(1), b);
  }

  // ---- substitution and pivots ----
  // Substitutes def for x in every form of x's class that mentions x; with alone, x is
  // known to occur in its own form only (a variable that had no class).
  static void backsubst(V* x, const L& def, const Pair& xp, Bindings* bs, bool alone = false) {
    std::vector<V*> ms;
    if (auto c = cls_of(x); c && !alone) ms = c->members.vec();
    if (std::find(ms.begin(), ms.end(), x) == ms.end()) ms.push_back(x);
    for (V* m : ms) {
      if (!m->lin) continue;
      const mpq_class* kp = coeff(*m->lin, x);
      if (!kp) continue;
      mpq_class k = *kp;
      ++work().forms;
      work().terms += (long)m->lin->H.size();
      L nl = substitute(*m->lin, x, k, def);
      bool constant = nl.H.empty();
      mpq_class c = nl.I;
      set_lin(m, std::move(nl));
      if constexpr (P::kProof) set_lmds(m, P::padd_f1(xp, k, m->lmds));
      if (bs && constant) bs->emplace_back(m, c);
    }
  }
  // b leaves the basis (taking bound tb), y enters: y = (b - (lin(b) without y)) / k.
  static void pivot(V* b, V* y, const Bnd& tb) {
    ++work().pivots;
    LinP<P> held = b->lin;  // backsubst replaces b's form
    const L& bl = *held;
    mpq_class k = *coeff(bl, y);
    L pb = without(bl, y);
    L ydef;
    ydef.I = -pb.I / k;
    Terms<V*> bt{{b, mpq_class(1) / k}};
    ydef.H = add_f1(pb.H, mpq_class(-1) / k, bt, kf);
    Pair yp = P::pscale(b->lmds, mpq_class(-1) / k);
    set_bnd(b, tb);
    backsubst(y, ydef, yp, nullptr);
  }
  static void pivot_a(V* b, V* y, const Bnd& tb, const Bnd& ty) {
    pivot(b, y, tb);
    basis_drop(b);
    basis_add(y);
    set_bnd(y, ty);
  }
  static void pivot_b(V* n, V* y, const Bnd& tn, const Bnd& ty) {
    if (n == y) set_bnd(y, tn);
    else pivot_a(n, y, tn, ty);
  }
  static Bnd deactivated(Bnd b) {
    b.act = -1;
    return b;
  }
  static Bnd activated(Bnd b, int side) {
    b.act = side;
    return b;
  }
  static void determine_active(V* x, int dir) {
    for (const auto& [y, k] : x->lin->H) {
      const Bnd& b = y->bnd;
      if (b.act >= 0 || b.none()) continue;
      int side;
      if (b.has[0] && !b.has[1]) side = 0;
      else if (b.has[1] && !b.has[0]) side = 1;
      else side = sgn(k) * dir < 0 ? 0 : 1;
      set_bnd(y, activated(b, side));
    }
  }
  static void undet_active(const L& def) {
    for (const auto& [y, k] : def.H) {
      const Bnd& b = y->bnd;
      if (b.act >= 0 || b.none()) continue;
      set_bnd(y, activated(b, b.has[0] ? 0 : 1));
    }
  }

  // ---- ratio test ----
  struct Cand {
    V* b = nullptr;
    mpq_class delta;  // the move's rational part
    Bnd nb;
    std::optional<mpq_class> eps;  // its e-part, found where rational parts tie
  };
  // The e-part of the move of a variable with coefficient k in the row b that brings b
  // onto its side bound.
  static mpq_class eps_move(const V* b, int side, const mpq_class& k) {
    return (eps_of(b->bnd, side) - eps_value(*b->lin)) / k;
  }
  // y moves in direction dir (+1 rises, -1 falls): the basic variable that first reaches a
  // bound, the move that takes, and the active bound it would then rest at. Of equal moves
  // the first in basis order is kept, or with by_key the one with the smallest order key.
  static std::optional<Cand> ratio(V* y, int dir, std::optional<Cand> best = std::nullopt, bool by_key = false) {
    auto c = cls_of(y);
    if (!c) return best;
    for (V* b : c->basis) {
      if (!b->lin) continue;
      const mpq_class* kp = coeff(*b->lin, y);
      if (!kp) continue;
      const mpq_class& k = *kp;
      int side = (dir > 0) == (sgn(k) > 0) ? 1 : 0;
      if (!b->bnd.has[side]) continue;
      mpq_class delta = (b->bnd.b[side] - value(*b->lin)) / k;
      std::optional<mpq_class> eps;
      int sd = sgn(delta);
      if (sd == 0) {  // on the bound rationally: the e-parts tell whether beyond it
        eps = eps_move(b, side, k);
        sd = sgn(*eps);
      }
      // A row beyond its bound already is no limit: the move takes it further away.
      if ((dir > 0 && sd < 0) || (dir < 0 && sd > 0)) continue;
      int closer = best ? cmpabs(delta, best->delta) : -1;
      if (closer == 0) {  // equal rational parts (with the same sign): the e-parts decide
        if (!eps) eps = eps_move(b, side, k);
        if (!best->eps) best->eps = eps_move(best->b, best->nb.act, *coeff(*best->b->lin, y));
        closer = dir > 0 ? cmp(*eps, *best->eps) : cmp(*best->eps, *eps);
      }
      if (closer < 0 || (closer == 0 && by_key && b->order < best->b->order)) best = Cand{b, delta, activated(b->bnd, side), eps};
    }
    return best;
  }

  // ---- simplex step ----
  // Which term of the row enters. A repair takes the first term (ascending order keys) that
  // can move the basic variable; that choice decides which bounds a certificate names and
  // the shape of a projection, and it stays for the first kFirstRule steps of a repair, more
  // than any repair of the checker's and the converter's test systems needs (five at most).
  // On a large system that rule needs many steps, so a longer repair takes the term with the
  // largest coefficient instead; after a step that did not move the vertex it takes the
  // first term again and breaks ties of the ratio test by order key (Bland's rule), so that
  // a run of such steps cannot cycle. Every other step strictly improves the repaired
  // variable, so no state comes back.
  enum class Rule { First, Largest, Bland };
  static constexpr int kFirstRule = 16;
  // Inside a question that only asks whether the store stays consistent (an entailment
  // test, a redundancy test of projection), whose changes are all taken back, no row's
  // shape survives the answer: every repair takes the largest coefficient from its first
  // step. Set by AnswerOnly for its lifetime. The answer is then that of the linear
  // system, which every path of the simplex gives. Not so while the store holds a
  // disequality or a waiting non-linear constraint: those are only checked when a
  // variable gets bound, and which variables the store finds fixed depends on the
  // path; such a store repairs with the rule of posting throughout.
  static int& answer_only() {
    static int depth = 0;
    return depth;
  }
  // Disequalities and waiting non-linear constraints posted (undone with them).
  static long& checked_on_binding() {
    static long n = 0;
    return n;
  }
  static void count_checked_on_binding() { term::trailed_set(checked_on_binding(), checked_on_binding() + 1); }
  // For tests: such questions too repair with the rule of posting.
  static bool& answers_by_posting_rule() {
    static bool on = false;
    return on;
  }
  struct AnswerOnly {
    AnswerOnly() { ++answer_only(); }
    ~AnswerOnly() { --answer_only(); }
    AnswerOnly(const AnswerOnly&) = delete;
    AnswerOnly& operator=(const AnswerOnly&) = delete;
  };
  // Number of repairs that went on past kFirstRule steps (statistics for tests).
  static long& long_repairs() {
    static long n = 0;
    return n;
  }
  // The work of substitution since the start (statistics for benchmarks): pivots, forms
  // rewritten by a substitution, and the terms of those forms before they were rewritten.
  struct Work {
    long pivots = 0, forms = 0, terms = 0;
  };
  static Work& work() {
    static Work w;
    return w;
  }
  enum class Step { Applied, Unlimited, Optimum };
  struct StepResult {
    Step kind;
    V* y = nullptr;
    Bnd t;
    bool degenerate = false;  // applied without moving the vertex
  };
  // Can y (coefficient k in a row moved in direction dir) move that row: 1 by leaving its
  // active bound, 2 having no bounds at all; 0 not.
  static int movable(V* y, const mpq_class& k, int dir) {
    const Bnd& b = y->bnd;
    if (b.none()) return 2;
    if (b.act < 0) return 0;
    int mv = sgn(k) * dir;  // > 0: y rising moves the row in the wanted direction
    return (b.act == 1 && mv < 0) || (b.act == 0 && mv > 0) ? 1 : 0;
  }
  // The term of the row with the largest coefficient among those that can move it, an
  // unbounded one first; -1 when none can.
  static int largest_movable(const Terms<V*>& h, int dir) {
    int bi = -1;
    for (size_t i = 0; i < h.size(); ++i) {
      int m = movable(h[i].first, h[i].second, dir);
      if (m == 2) return (int)i;
      if (m == 1 && (bi < 0 || cmpabs(h[i].second, h[bi].second) > 0)) bi = (int)i;
    }
    return bi;
  }
  static StepResult step(V* x, int dir, Rule rule = Rule::First) {
    LinP<P> held = x->lin;  // a pivot replaces x's form: the loop stops right after one
    const Terms<V*>& h = held->H;
    size_t from = 0, to = h.size();
    if (rule == Rule::Largest) {
      int i = largest_movable(h, dir);
      if (i < 0) return {Step::Optimum, nullptr, Bnd{}};
      from = i;
      to = i + 1;
    }
    bool by_key = rule == Rule::Bland;
    for (size_t i = from; i < to; ++i) {
      V* y = h[i].first;
      int m = movable(y, h[i].second, dir);
      if (m == 0) continue;
      const Bnd& b = y->bnd;
      if (m == 2) return {Step::Unlimited, y, b};
      int ydir = b.act == 0 ? +1 : -1;  // y leaves its active bound
      if (b.has[0] && b.has[1]) {  // a flip to the other bound unless a row is limited first
        Cand first{y, b.b[1 - b.act] - b.b[b.act], activated(b, 1 - b.act), mpq_class(eps_of(b, 1 - b.act) - eps_of(b, b.act))};
        Cand c = *ratio(y, ydir, first, by_key);
        pivot_b(c.b, y, c.nb, deactivated(b));
        return {Step::Applied, nullptr, Bnd{}, sgn(c.delta) == 0};
      }
      auto c = ratio(y, ydir, std::nullopt, by_key);
      if (!c) return {Step::Unlimited, y, deactivated(b)};
      pivot_a(c->b, y, c->nb, deactivated(b));
      return {Step::Applied, nullptr, Bnd{}, sgn(c->delta) == 0};
    }
    return {Step::Optimum, nullptr, Bnd{}};
  }

  // Over the terms Y*K of h: K times Y's upper-bound proof for K > 0, -K times its
  // lower-bound proof for K < 0 (side 1); the mirror for side 0.
  static Pf bound_lmds(const Terms<V*>& h, int side) {
    Pf acc{};
    if constexpr (P::kProof) {
      for (const auto& [y, k] : h) {
        if (sgn(k) > 0) acc = P::add_f1(bproof(y, side), k, acc);
        else acc = P::add_f1(bproof(y, 1 - side), -k, acc);
      }
    }
    return acc;
  }

  enum class Rc { Fail, Done, Solved };
  // Repairs the basic x whose side bound is reached or violated at the vertex.
  static Rc rcbl_side(V* x, int s, Bindings& bs) {
    int dir = s == 0 ? +1 : -1;
    bool answer = answer_only() && !answers_by_posting_rule() && checked_on_binding() == 0;
    int steps = answer ? kFirstRule : 0;
    bool degenerate = false;
    for (;;) {
      Rule rule = steps < kFirstRule ? Rule::First : degenerate ? Rule::Bland : Rule::Largest;
      if (++steps == kFirstRule + 1 && !answer) ++long_repairs();
      StepResult r = step(x, dir, rule);
      degenerate = r.degenerate;
      if (r.kind == Step::Applied) {
        if (against(x, s, value(*x->lin)) > 0) return Rc::Done;
        continue;
      }
      if (r.kind == Step::Unlimited) {
        pivot_a(x, r.y, activated(x->bnd, s), r.t);
        return Rc::Done;
      }
      const mpq_class& bound = x->bnd.b[s];
      // < 0: the best value stays beyond. At an optimum every term rests at the bound that
      // is best for x, so x's e-part is never better than 0 there: a strict bound of x
      // that the rational part meets cannot hold, nor a non-strict one with a strict bound
      // among the terms; where no strict bound takes part, x = bound is implied.
      int c = against(x, s, value(*x->lin));
      Pair pr{};
      if constexpr (P::kProof) {
        if (s == 0) pr = P::make_pair(bound_lmds(x->lin->H, 1), P::add(P::neg(x->lmds), x->llmds));
        else pr = P::make_pair(P::add(P::pos(x->lmds), x->ulmds), bound_lmds(x->lin->H, 0));
      }
      if (c < 0) {
        P::report(P::add(P::pos(pr), P::neg(pr)), "opt");
        return Rc::Fail;
      }
      if (c > 0) return Rc::Done;
      L eq = *x->lin;
      eq.I -= bound;
      if (eq.H.empty()) return Rc::Done;
      return solve5(eq, pr, bs) ? Rc::Solved : Rc::Fail;
    }
  }
  // Repairs the basic x where it lies on or beyond a bound (on it, to find whether the
  // rows fix x there).
  static Rc reconsider(V* x, Bindings& bs) {
    if (!x->lin || is_indep(x)) return Rc::Done;
    const Bnd& b = x->bnd;
    mpq_class v = value(*x->lin);
    if (b.has[0] && against(x, 0, v) <= 0) return rcbl_side(x, 0, bs);
    if (b.has[1] && against(x, 1, v) <= 0) return rcbl_side(x, 1, bs);
    return Rc::Done;
  }
  static Rc reconsider_side(V* x, int s, Bindings& bs) {
    if (against(x, s, value(*x->lin)) <= 0) return rcbl_side(x, s, bs);
    return Rc::Done;
  }
  static bool rcbl(const std::vector<V*>& list, Bindings& bs) {
    for (V* x : list) {
      Rc r = reconsider(x, bs);
      if (r == Rc::Fail) return false;
      if (r == Rc::Solved) return true;
    }
    return list.empty() || repair_violated(list.front(), bs);
  }
  // Solving an equation moves every row of the class at once, and the repair of one row
  // leaves a row that is beyond its bound where it is (the ratio test does not count it).
  // So once a list has been reconsidered, every basic variable of the class that violates
  // a bound (by its e-part too, see eps_value) is repaired (pass after pass while some
  // repair was needed; a repair that solves an implied equation has reconsidered the class
  // itself). A repair keeps every bound that holds, so the second pass finds none to do.
  static bool repair_violated(V* x, Bindings& bs) {
    for (int pass = 0; pass < 8; ++pass) {
      auto c = cls_of(x);
      if (!c) return true;
      bool repaired = false;
      std::vector<V*> basis = c->basis.vec();
      for (V* b : basis) {
        if (!b->lin || is_indep(b)) continue;
        const Bnd& bb = b->bnd;
        if (!bb.has[0] && !bb.has[1]) continue;
        mpq_class v = value(*b->lin);
        int side = violates(b, 0, v) ? 0 : violates(b, 1, v) ? 1 : -1;
        if (side < 0) continue;
        Rc r = rcbl_side(b, side, bs);
        if (r == Rc::Fail) return false;
        if (r == Rc::Solved) return true;
        repaired = true;
      }
      if (!repaired) return true;
    }
    return true;
  }

  // Projection rearranges a class without keeping it at a vertex: a target made
  // independent keeps its inactive bound and sits at 0 as if it had none, a variable
  // pivoted into the basis with bounds is missing from the basis list, and rows may lie
  // beyond their bounds. A simplex step never moves a variable with an inactive bound, so
  // a test on such a class can find an optimum that is none and call a satisfiable
  // system unsatisfiable. This brings x's class back to a vertex: the basis list holds
  // exactly the basic variables with bounds, every independent variable with bounds
  // rests at one of them, and every basic variable that lies beyond a bound is repaired
  // (with strict_too, also one that violates a strict bound by its e-part; without, the
  // strict bounds are read as non-strict). Meant for a trial whose changes are all taken
  // back. Each repair keeps the bounds that hold and makes one more hold, so the repairs
  // end. Unknown when repairs still went on at the limit.
  enum class Vertex { Reached, Unsatisfiable, Unknown };
  static Vertex restore_vertex(V* x, bool strict_too) {
    auto c = cls_of(x);
    if (!c) return Vertex::Reached;
    auto bounded_basic = [](V* v) { return v->lin && v->self.deref().is_var() && !v->bnd.none() && !is_indep(v); };
    for (size_t i = c->basis.size(); i-- > 0;)
      if (!bounded_basic(c->basis[i])) list_erase(c, &Cls<P>::basis, i);
    std::vector<V*> members = c->members.vec();
    for (V* m : members) {
      if (!m->lin || !m->self.deref().is_var() || m->bnd.none()) continue;
      if (!is_indep(m)) {
        if (m->bnd.act >= 0) set_bnd(m, deactivated(m->bnd));
        if (c->basis.find(m) == c->basis.size()) list_push_front(c, &Cls<P>::basis, m);
      } else if (m->bnd.act < 0) {
        set_bnd(m, activated(m->bnd, m->bnd.has[0] ? 0 : 1));
      }
    }
    Bindings bs;
    const size_t limit = 4 * members.size() + 16;
    for (size_t pass = 0;; ++pass) {
      if (pass == limit) return Vertex::Unknown;
      auto cc = cls_of(x);
      if (!cc) break;
      bool repaired = false;
      std::vector<V*> basis = cc->basis.vec();
      for (V* b : basis) {
        if (!bounded_basic(b)) continue;
        const Bnd& bb = b->bnd;
        mpq_class v = value(*b->lin);
        int side = -1;
        if (strict_too) side = violates(b, 0, v) ? 0 : violates(b, 1, v) ? 1 : -1;
        else if (bb.has[0] && v < bb.b[0]) side = 0;
        else if (bb.has[1] && v > bb.b[1]) side = 1;
        if (side < 0) continue;
        if (rcbl_side(b, side, bs) == Rc::Fail) return Vertex::Unsatisfiable;
        repaired = true;
      }
      if (!repaired) break;
    }
    return export_bindings(bs) ? Vertex::Reached : Vertex::Unsatisfiable;
  }
  // Whether x's class has a solution, decided on the class as projection leaves it (in a
  // trial, as restore_vertex). The strict bounds are taken out of the repairs: each
  // becomes non-strict and moved by one fresh E (lin > L as lin - E >= L, lin < U as
  // lin + E =< U), and the class has a solution exactly when these do with E > 0, a single
  // strict bound. Unknown as for restore_vertex.
  static Vertex satisfiable_class(V* x) {
    Vertex r = restore_vertex(x, false);
    if (r != Vertex::Reached) return r;
    auto c = cls_of(x);
    if (!c) return r;
    std::vector<V*> strict;
    for (V* m : c->members)
      if (m->lin && m->self.deref().is_var() && !m->bnd.none() && m->bnd.strict) strict.push_back(m);
    if (strict.empty()) return r;
    term::Term e = term::Term::var();
    if (!post_term(term::mk(">=", {e, rat_term(0)}))) return Vertex::Unknown;
    for (V* m : strict) {
      if (!m->self.deref().is_var()) continue;  // bound meanwhile: the binding checked the bounds
      const Bnd b = m->bnd;
      Bnd nb = b;
      nb.strict = 0;
      set_bnd(m, nb);
      if ((b.strict & 2) && !post_term(term::mk(">=", {term::mk("-", {m->self, e}), rat_term(b.b[0])})))
        return Vertex::Unsatisfiable;
      if ((b.strict & 1) && !post_term(term::mk("=<", {term::mk("+", {m->self, e}), rat_term(b.b[1])})))
        return Vertex::Unsatisfiable;
    }
    r = restore_vertex(x, false);
    if (r != Vertex::Reached) return r;
    if (!post_term(term::mk(">", {e, rat_term(0)}))) return Vertex::Unsatisfiable;
    return restore_vertex(x, true);
  }

  // ---- equations ----
  static bool solve(const L& l, const Pair& pr) {
    Bindings bs;
    return solve5(l, pr, bs) && export_bindings(bs);
  }
  static bool solve5(const L& l, const Pair& pr, Bindings& bs) {
    if (l.H.empty()) {
      if (sgn(l.I) == 0) return true;
      return P::report(sgn(l.I) > 0 ? P::pos(pr) : P::neg(pr), "solve");
    }
    int best = 9;
    size_t bi = 0;
    std::vector<std::shared_ptr<Cls<P>>> met;
    std::vector<V*> classless;
    for (size_t i = 0; i < l.H.size(); ++i) {
      V* y = l.H[i].first;
      auto c = cls_of(y);
      int r = (c ? 2 : 1) + (y->bnd.none() ? 0 : 2);
      if (r <= best) {
        best = r;
        bi = i;
      }
      if (c) {
        if (std::find(met.begin(), met.end(), c) == met.end()) met.push_back(c);
      } else {
        classless.push_back(y);
      }
    }
    V* x = l.H[bi].first;
    mpq_class k = l.H[bi].second;
    mpq_class f = mpq_class(-1) / k;
    L def = lin_scale(without(l, x), f);
    Pair xp = P::pscale(pr, f);
    bool one = met.size() == 1;
    switch (best) {
      case 1:
        if (def.H.empty()) bs.emplace_back(x, def.I);
        set_lin(x, def);
        set_lmds(x, xp);
        eq_classes(classless, met);
        return true;
      case 2:
        backsubst(x, def, xp, one ? &bs : nullptr);
        eq_classes(classless, met);
        return true;
      case 3: {
        if (def.H.empty()) bs.emplace_back(x, def.I);
        set_lin(x, def);
        set_lmds(x, xp);
        set_bnd(x, deactivated(x->bnd));
        eq_classes(classless, met);
        basis_add(x);
        undet_active(def);
        std::vector<V*> list = cls_of(x)->basis.vec();
        return rcbl(list, bs);
      }
      default: {
        backsubst(x, def, xp, one ? &bs : nullptr);
        set_bnd(x, deactivated(x->bnd));
        basis_add(x);
        eq_classes(classless, met);
        undet_active(def);
        std::vector<V*> list = cls_of(x)->basis.vec();
        return rcbl(list, bs);
      }
    }
  }
  // Solves l = 0 for the given independent x (rank 1 and 2 handling).
  static bool solve_x(V* x, const L& l, const Pair& pr, Bindings& bs) {
    std::vector<std::shared_ptr<Cls<P>>> met;
    std::vector<V*> classless;
    for (const auto& [y, k] : l.H) {
      auto c = cls_of(y);
      if (c) {
        if (std::find(met.begin(), met.end(), c) == met.end()) met.push_back(c);
      } else {
        classless.push_back(y);
      }
    }
    mpq_class f = mpq_class(-1) / *coeff(l, x);
    L def = lin_scale(without(l, x), f);
    Pair xp = P::pscale(pr, f);
    if (cls_of(x)) {
      backsubst(x, def, xp, met.size() == 1 ? &bs : nullptr);
    } else {
      if (def.H.empty()) bs.emplace_back(x, def.I);
      set_lin(x, def);
      set_lmds(x, xp);
    }
    eq_classes(classless, met);
    return true;
  }

  // ---- bounds ----
  static const char* loc(bool dep, int s, bool st) {
    if (dep) return s == 0 ? (st ? "udls" : "udl") : (st ? "udus" : "udu");
    return s == 0 ? (st ? "uils" : "uil") : (st ? "uius" : "uiu");
  }
  // v tighter than c on side s.
  static bool better(int s, const mpq_class& v, const mpq_class& c) { return s == 0 ? v > c : v < c; }
  static Bnd with_bound(Bnd b, int s, const mpq_class& v, bool st) {
    b.has[s] = true;
    b.b[s] = v;
    if (st) b.strict |= sbit(s);
    else b.strict &= ~sbit(s);
    return b;
  }
  static Bnd with_strict(Bnd b, int s) {
    b.strict |= sbit(s);
    return b;
  }
  // The equation x = v from meeting bounds; q proves the new side-s bound.
  static bool solve_bound(V* x, int s, const mpq_class& v, const Pf& q, Bindings& bs) {
    L eq = *x->lin;
    eq.I -= v;
    Pair pr{};
    if constexpr (P::kProof) {
      if (s == 0) pr = P::make_pair(P::add(P::pos(x->lmds), x->ulmds), P::add(P::neg(x->lmds), q));
      else pr = P::make_pair(P::add(P::pos(x->lmds), q), P::add(P::neg(x->lmds), x->llmds));
    }
    return solve5(eq, pr, bs);
  }
  // A strict side-s bound equal to the bound x already has. Setting the strictness moves
  // x by its e-part where it rests at that bound, or shows that x's row lies short of it;
  // the rows of the class that this leaves beyond a bound are repaired. Where the rows
  // keep x on the bound (an equality that the store implies but has not solved, such as
  // x =< 0 with a row at its bound that needs x >= 0), that repair fails.
  static bool tighten_to_strict(V* x, int s, const Pf& q, Bindings& bs) {
    set_bnd(x, with_strict(x->bnd, s));
    set_bproof(x, s, q);
    return repair_violated(x, bs);
  }
  // A new side-s bound v on the independent x.
  static bool bound_indep(V* x, int s, const mpq_class& v, bool st, const Pf& q, Bindings& bs) {
    Bnd b = x->bnd;
    int o = 1 - s;
    if (b.none()) {
      Bnd nb;
      nb = with_bound(nb, s, v, st);
      if (in_bounded_row(x)) {  // x moves from 0 to its bound, and those rows with it
        set_bnd(x, activated(nb, s));
        set_bproof(x, s, q);
        return repair_violated(x, bs);
      }
      set_bnd(x, nb);
      set_bproof(x, s, q);
      return true;
    }
    if (b.has[s]) {
      const mpq_class& b0 = b.b[s];
      if (!better(s, v, b0)) {
        if (v == b0 && st) return tighten_to_strict(x, s, q, bs);
        return true;
      }
    }
    if (b.has[o]) {
      const mpq_class& opp = b.b[o];
      bool reaches = v == opp;
      bool beyond = s == 0 ? v > opp : v < opp;
      if (beyond) return P::report(P::add(bproof(x, o), q), loc(false, s, st));
      if (reaches) {
        bool opp_strict = (b.strict & sbit(o)) != 0;
        bool ignore_opp = !b.has[s];  // a bound on one side only: its strictness is not looked at
        if (!st && (ignore_opp || !opp_strict)) return solve_bound(x, s, v, q, bs);
        return P::report(P::add(bproof(x, o), q), loc(false, s, st));
      }
    }
    Bnd nb = with_bound(b, s, v, st);
    set_bproof(x, s, q);
    if (b.act != s) {
      set_bnd(x, nb);
      return true;
    }
    // Move test: the active bound rises (s = 0) or falls (s = 1).
    int dir = s == 0 ? +1 : -1;
    mpq_class b0 = b.b[s];
    auto c = ratio(x, dir);
    if (c && (s == 0 ? b0 + c->delta <= v : b0 + c->delta >= v)) {
      set_bnd(x, nb);
      pivot_a(c->b, x, c->nb, deactivated(nb));
      return reconsider(x, bs) != Rc::Fail;
    }
    set_bnd(x, nb);
    return true;
  }
  // A new side-s bound v on the basic x.
  static bool bound_dep(V* x, int s, const mpq_class& v, bool st, const Pf& q, Bindings& bs) {
    Bnd b = x->bnd;
    int o = 1 - s;
    if (b.none()) {
      Bnd nb;
      set_bnd(x, with_bound(nb, s, v, st));
      set_bproof(x, s, q);
      return first_bound(x, s, bs);
    }
    if (b.has[s] && !better(s, v, b.b[s])) {
      if (v == b.b[s] && st) return tighten_to_strict(x, s, q, bs);
      return true;
    }
    if (b.has[o]) {
      const mpq_class& opp = b.b[o];
      if (s == 0 ? v > opp : v < opp) return P::report(P::add(bproof(x, o), q), loc(true, s, st));
      if (v == opp) {
        bool opp_strict = (b.strict & sbit(o)) != 0;
        bool ignore_opp = !b.has[s];
        if (!st && (ignore_opp || !opp_strict)) return solve_bound(x, s, v, q, bs);
        return P::report(P::add(bproof(x, o), q), loc(true, s, st));
      }
    }
    set_bnd(x, with_bound(b, s, v, st));
    set_bproof(x, s, q);
    return reconsider_side(x, s, bs) != Rc::Fail;
  }
  // Whether the independent y occurs in a basic row with bounds. Posting keeps variables
  // without bounds out of such rows, but projection leaves classes where they are not (a
  // target made independent, say). There y can neither be redefined through a slack that
  // rests at no bound, nor take a bound without moving those rows.
  static bool in_bounded_row(V* y) {
    const Cls<P>* c = cls_raw(y);
    if (!c) return false;
    for (V* b : c->basis)
      if (b != y && b->lin && coeff(*b->lin, y)) return true;
    return false;
  }
  // The unbounded variable of l to redefine instead of adding a row (ranks 1 and 2).
  static int unconstrained(const L& l) {
    int best = 9, bi = -1;
    for (size_t i = 0; i < l.H.size(); ++i) {
      V* y = l.H[i].first;
      if (!y->bnd.none() || (y->cls && in_bounded_row(y))) continue;
      int r = y->cls ? 2 : 1;
      if (r <= best) {
        best = r;
        bi = (int)i;
      }
    }
    return bi;
  }
  static bool first_bound(V* x, int s, Bindings& bs) {
    int yi = unconstrained(*x->lin);
    if (yi >= 0) {
      pivot(x, x->lin->H[yi].first, x->bnd);
      return true;
    }
    basis_add(x);
    determine_active(x, s == 0 ? +1 : -1);
    return reconsider(x, bs) != Rc::Fail;
  }
  // k*x + c < 0 (strict) or =< 0.
  static bool ineq_one(bool st, V* x, const mpq_class& k, const mpq_class& c, const Pf& p, Bindings& bs) {
    int s = sgn(k) > 0 ? 1 : 0;
    mpq_class bound = -c / k;
    Pf ps = P::scale(p, mpq_class(1) / abs(k));
    if (!x->lin) {
      Bnd nb;
      var_intern(x, with_bound(nb, s, bound, st));
      set_bproof(x, s, ps);
      return true;
    }
    const L& l = *x->lin;
    Pf q{};
    if constexpr (P::kProof) q = P::add(ps, s == 1 ? P::pos(x->lmds) : P::neg(x->lmds));
    if (l.H.empty()) {
      int cm = s == 1 ? cmp(l.I, bound) : cmp(bound, l.I);
      if (cm > 0 || (cm == 0 && st)) return P::report(q, "ineq_one");
      return true;
    }
    if (l.H.size() == 1) {
      V* y = l.H[0].first;
      const mpq_class& k1 = l.H[0].second;
      mpq_class b = (bound - l.I) / k1;
      mpq_class k2 = s == 1 ? k1 : mpq_class(-k1);
      return update_indep(st, y, k2, b, q, bs);
    }
    return bound_dep(x, s, bound, st, ps, bs);
  }
  // k*(y - b) < 0 or =< 0 on the independent y.
  static bool update_indep(bool st, V* y, const mpq_class& k, const mpq_class& b, const Pf& q, Bindings& bs) {
    Pf qs = P::scale(q, mpq_class(1) / abs(k));
    return bound_indep(y, sgn(k) < 0 ? 0 : 1, b, st, qs, bs);
  }

  // ---- general inequality and disequality ----
  static bool solve_le(const NF& n, bool st, const Pf& p, Bindings& bs) {
    Pair d{};
    L l = deref(n, d);
    Pf q = P::add(p, P::pos(d));
    if (l.H.empty()) {
      bool ok = st ? sgn(l.I) < 0 : sgn(l.I) <= 0;
      return ok ? true : P::report(q, "ineq");
    }
    if (l.H.size() == 1) {
      V* y = l.H[0].first;
      mpq_class k = l.H[0].second;
      get_or_add_class(y);
      return update_indep(st, y, k, -l.I / k, q, bs);
    }
    int yi = unconstrained(l);
    if (yi >= 0) {
      V* y = l.H[yi].first;
      mpq_class k = l.H[yi].second;
      V* slack = fresh();
      Bnd sb;
      var_intern(slack, with_bound(sb, 0, mpq_class(0), st));
      set_bproof(slack, 0, q);
      // y = -(l without y + slack)/k, made from l in place (the slack goes to its key's place).
      mpq_class f = mpq_class(-1) / k;
      L def = std::move(l);
      def.H.erase(def.H.begin() + yi);
      auto at = std::lower_bound(def.H.begin(), def.H.end(), slack->order,
                                 [](const auto& t, uint64_t o) { return t.first->order < o; });
      def.H.emplace(at, slack, mpq_class(1));
      if (f != 1) {
        def.I *= f;
        scale_in_place(def.H, f);
      }
      bool alone = !cls_of(y);
      get_or_add_class(y);
      for (const auto& t : def.H) same_class(y, t.first);
      if (alone && !P::kProof) {
        // y occurred in no form but its own, y*1: the substitution gives def itself.
        set_lin(y, std::move(def));
      } else {
        backsubst(y, def, Pair{}, nullptr, alone);
      }
      return true;
    }
    V* slack = fresh();
    Bnd sb;
    var_with_def_intern(slack, std::move(l), with_bound(sb, 1, mpq_class(0), st));
    set_bproof(slack, 1, q);
    basis_add(slack);
    determine_active(slack, -1);
    return reconsider(slack, bs) != Rc::Fail;
  }
  static bool solve_ne(const NF& n, const Pf& p, Bindings&) {
    Pair d{};
    L l = deref(n, d);
    Pair nzp = P::padd(P::eq_pair(p), d);
    if (l.H.empty()) {
      if (sgn(l.I) != 0) return true;
      return P::report_pair(nzp, "solve_=\\=");
    }
    V* slack = fresh();
    var_with_def_intern(slack, std::move(l), Bnd{});
    set_flag(&V::nonzero, slack, true);
    count_checked_on_binding();
    if constexpr (P::kProof) term::trailed_set(slack->nz, nzp);
    return true;
  }

  // ---- submission of normal forms ----
  static bool is_var_mono(const Mono& m, int exp) {
    return m.pp.size() == 1 && m.pp[0].exp == exp && m.pp[0].base.deref().is_var();
  }
  static bool bind_value(const term::Term& x, const mpq_class& q) { return term::unify(x, rat_term(q)); }
  static bool submit_eq(const NF& n, const Pf& p, Bindings& bs) {
    if (n.empty()) return true;
    mpq_class c;
    // A non-zero constant: the proof is signed so that the weighted sum is positive, which
    // makes it a contradiction also when read as an inequality.
    if (nf_constant(n, &c)) return P::report(sgn(c) > 0 ? p : P::scale(p, -1), "submit_eq");
    bool lin = nf_linear(n);
    if constexpr (!P::kProof) {
      if (n.size() == 1 && n[0].pp.size() == 1 && n[0].pp[0].exp > 0 && n[0].pp[0].base.deref().is_var())
        return bind_value(n[0].pp[0].base, 0);
      if (n.size() == 2 && n[0].pp.empty() && n[1].pp.size() == 1 && n[1].pp[0].base.deref().is_var()) {
        const mpq_class& c0 = n[0].k;
        const mpq_class& k = n[1].k;
        if (n[1].pp[0].exp == 1) return bind_value(n[1].pp[0].base, -c0 / k);
        if (n[1].pp[0].exp == -1) return bind_value(n[1].pp[0].base, -k / c0);
        return delay(Rel::Eq, n, p);
      }
    }
    if (!lin) {
      // Solving for the argument of sin, cos, tan or exp is no linear consequence of the
      // equation, so the proof copy, whose facts all carry one, leaves it waiting.
      if constexpr (!P::kProof) {
        NF inv;
        if (nf_invert_eq(n, inv)) return submit_eq(inv, p, bs);
      }
      return delay(Rel::Eq, n, p);
    }
    Pair d{};
    L l = deref(n, d);
    Pair pr{};
    if constexpr (P::kProof) pr = P::make_pair(P::add(p, P::pos(d)), P::add(P::scale(p, -1), P::neg(d)));
    return solve5(l, pr, bs);
  }
  static bool submit_le(const NF& n, bool st, const Pf& p, Bindings& bs) {
    if (n.empty()) return st ? P::report(p, "submit_lt") : true;
    mpq_class c;
    if (nf_constant(n, &c)) {
      bool ok = st ? sgn(c) < 0 : sgn(c) <= 0;
      return ok ? true : P::report(p, st ? "submit_lt" : "submit_le");
    }
    if (!nf_linear(n)) return delay(st ? Rel::Lt : Rel::Le, n, p);
    if (n.size() == 1) return ineq_one(st, ensure(n[0].pp[0].base), n[0].k, mpq_class(0), p, bs);
    if (n.size() == 2 && n[0].pp.empty()) return ineq_one(st, ensure(n[1].pp[0].base), n[1].k, n[0].k, p, bs);
    return solve_le(n, st, p, bs);
  }
  static bool submit_ne(const NF& n, const Pf& p, Bindings& bs) {
    mpq_class c;
    if (nf_constant(n, &c)) return sgn(c) != 0 ? true : P::report(p, "submit_ne");
    if (!nf_linear(n)) return delay(Rel::Ne, n, p);
    return solve_ne(n, p, bs);
  }

  // ---- delayed non-linear constraints ----
  static bool delay(Rel rel, const NF& n, const Pf& p) {
    count_checked_on_binding();
    auto g = std::make_shared<Delayed<P>>();
    g->rel = rel;
    g->form = n;
    g->pf = p;
    for (const term::Term& v : term::term_variables(nf_to_term(n))) {
      auto* old = static_cast<DelayAttr<P>*>(term::get_attr(v, delay_slot()));
      auto* a = new DelayAttr<P>();
      a->goals.push_back(g);
      if (old) a->goals.insert(a->goals.end(), old->goals.begin(), old->goals.end());
      term::put_attr(v, delay_slot(), a);
    }
    return true;
  }
  static bool run_delayed(const std::shared_ptr<Delayed<P>>& g) {
    if (g->done) return true;
    term::trailed_set(g->done, true);
    NF n;
    if (!nf(nf_to_term(g->form), n)) return false;
    return submit(g->rel, n, g->pf);
  }
  struct DelayHook : term::AttrModule {
    bool verify(const term::Term& var, const term::Term& value, term::Attribute* attr, std::vector<term::Goal>& after) override {
      auto* a = static_cast<DelayAttr<P>*>(attr);
      std::vector<std::shared_ptr<Delayed<P>>> gs = a->goals;
      term::Term val = value.deref();
      if (val.is_var()) {
        auto* other = static_cast<DelayAttr<P>*>(term::get_attr(val, delay_slot()));
        if (!other) {
          a->refs++;  // keep alive while moving
          term::put_attr(val, delay_slot(), a);
          a->refs--;
          return true;
        }
        gs.insert(gs.end(), other->goals.begin(), other->goals.end());
      }
      (void)var;
      after.push_back([gs]() {
        for (const auto& g : gs)
          if (!run_delayed(g)) return false;
        return true;
      });
      return true;
    }
    const char* name() const override { return P::kProof ? "ins_delay_q" : "delay_q"; }
  };

  // ---- unification hook ----
  // Removes x's bounds and keeps the vertex where it is. An independent x that rests at an
  // active bound takes the place of the basic variable that limits it, found while x is
  // still at that bound: removing the bound first would move x to 0 and every row with it,
  // past bounds that nothing would check again (a binding of x to a value, say, would then
  // be accepted against rows it violates). When no basic variable limits x either way, x
  // may move to 0 without reaching any bound.
  static void detach_bounds(V* x) {
    if (is_indep(x)) {
      auto c = ratio(x, +1);
      if (!c) c = ratio(x, -1);
      if (c) {
        basis_drop(c->b);
        pivot(c->b, x, c->nb);
      }
      set_bnd(x, Bnd{});
    } else {
      set_bnd(x, Bnd{});
      basis_drop(x);
    }
  }
  static bool bound_goals(const Bnd& b, const term::Term& val, std::vector<term::Goal>& after) {
    term::Term d = val.deref();
    if (d.is_var()) {
      if (b.has[0]) {
        term::Term c = term::mk((b.strict & 2) ? "<" : "=<", {rat_term(b.b[0]), d});
        after.push_back([c]() { return post_term(c); });
      }
      if (b.has[1]) {
        term::Term c = term::mk((b.strict & 1) ? "<" : "=<", {d, rat_term(b.b[1])});
        after.push_back([c]() { return post_term(c); });
      }
      return true;
    }
    mpq_class q;
    is_rat_term(d, &q);
    if (b.has[0] && (q < b.b[0] || (q == b.b[0] && (b.strict & 2)))) return false;
    if (b.has[1] && (q > b.b[1] || (q == b.b[1] && (b.strict & 1)))) return false;
    return true;
  }
  // Posts one relation term (used for goals that the hooks leave behind).
  static bool post_term(const term::Term& c) {
    Rel rel;
    NF n;
    if (!relation(c, true, rel, n, c)) return false;
    return submit(rel, n, Pf{});
  }
  struct Hook : term::AttrModule {
    bool verify(const term::Term& var, const term::Term& value, term::Attribute* attr, std::vector<term::Goal>& after) override {
      V* x = static_cast<V*>(attr);
      if (x->forward) {
        term::Term f = x->forward;
        term::Term val = value;
        after.push_back([f, val]() { return term::unify(f, val); });
        return true;
      }
      bool in_store = x->lin || x->nonzero || !x->bnd.none() || x->cls;
      if (!in_store) return true;
      term::Term val = value.deref();
      if (!val.is_var() && !is_rat_term(val)) term::throw_type_error("rational", val);
      if constexpr (P::kProof) {
        // A live proof store is never bound from outside a posting.
        (void)var;
        if (x->nonzero || !x->bnd.none() || cls_of(x)) return false;
        return true;
      } else {
        (void)var;
        term::trailed_set(x->forward, val);
        if (x->nonzero) {
          if (val.is_var()) {
            term::Term c = term::mk("=\\=", {val, rat_term(0)});
            after.push_back([c]() { return post_term(c); });
          } else {
            mpq_class q;
            is_rat_term(val, &q);
            if (sgn(q) == 0) return false;
          }
        }
        Bnd b = x->bnd;
        if (x->lin && cls_of(x)) {
          if (is_indep(x) && !b.none()) detach_bounds(x);
          else if (!b.none()) basis_drop(x);
          set_bnd(x, Bnd{});
          members_drop(x);
          // x - value = 0 over the store.
          NF n;
          n.push_back(Mono{mpq_class(1), {Factor{x->self, 1}}});
          if (val.is_var()) {
            if (val.same(x->self)) return true;
            NF vn{Mono{mpq_class(1), {Factor{val, 1}}}};
            n = nf_add(n, nf_scale(vn, -1));
          } else {
            mpq_class q;
            is_rat_term(val, &q);
            if (sgn(q) != 0) n = nf_add(NF{Mono{-q, {}}}, n);
          }
          if (!bound_goals(b, val, after)) return false;
          Pair d{};
          L l = deref(n, d);
          Bindings bs;
          bool ok;
          if (is_indep(x) && coeff(l, x)) ok = solve_x(x, l, Pair{}, bs);
          else ok = solve5(l, Pair{}, bs);
          if (!ok) return false;
          if (!bs.empty()) after.push_back([bs]() { return export_bindings(bs); });
          return true;
        }
        return bound_goals(b, val, after);
      }
    }
    const char* name() const override { return P::kProof ? "ins_qstore" : "qstore"; }
  };
};

}  // namespace clplib::qstore
