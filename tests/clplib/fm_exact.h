#pragma once
// Exact reference for linear systems over the rationals, independent of the store: a
// system is a list of rows Sum + c REL 0 (REL =<, < or =) over numbered variables;
// variables are eliminated by Gaussian substitution (through an equation) or by
// Fourier-Motzkin steps, which gives the existential projection exactly; satisfiability
// is the elimination of every variable; entailment is the unsatisfiability of the system
// with the negated row. Rows with the same direction keep only the tightest, so small
// systems stay small.

#include "clplib/qstore/arith.h"
#include "term/term.h"

#include <gmpxx.h>

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fm_exact {

enum class Rel { Le, Lt, Eq };

struct Row {
  std::map<int, mpq_class> k;  // variable -> non-zero coefficient
  mpq_class c;
  Rel rel = Rel::Le;
};
using System = std::vector<Row>;

inline void add_scaled(Row& r, const Row& o, const mpq_class& f) {
  for (const auto& [v, q] : o.k) {
    mpq_class s = r.k[v] + f * q;
    if (sgn(s) == 0) r.k.erase(v);
    else r.k[v] = s;
  }
  r.c += f * o.c;
}

// A row over no variable: true or false.
inline bool holds(const Row& r) {
  switch (r.rel) {
    case Rel::Le: return sgn(r.c) <= 0;
    case Rel::Lt: return sgn(r.c) < 0;
    default: return sgn(r.c) == 0;
  }
}

// Rows scaled so that the first coefficient is 1 in absolute value (equations: 1), with
// duplicates of one direction reduced to the tightest; false when a constant row fails.
inline bool tidy(System& s) {
  System out;
  std::map<std::pair<std::map<int, mpq_class>, int>, size_t> seen;
  for (Row r : s) {
    if (r.k.empty()) {
      if (!holds(r)) return false;
      continue;
    }
    mpq_class f = 1 / abs(r.k.begin()->second);
    if (r.rel == Rel::Eq && sgn(r.k.begin()->second) < 0) f = -f;
    for (auto& [v, q] : r.k) q *= f;
    r.c *= f;
    auto key = std::make_pair(r.k, r.rel == Rel::Eq ? 1 : 0);
    auto it = seen.find(key);
    if (it == seen.end()) {
      seen.emplace(key, out.size());
      out.push_back(r);
      continue;
    }
    Row& o = out[it->second];
    if (r.rel == Rel::Eq) {
      if (o.c != r.c) return false;
      continue;
    }
    // Sum + c REL 0: the larger c is the tighter; on equal c the strict one.
    if (r.c > o.c || (r.c == o.c && r.rel == Rel::Lt)) o = r;
  }
  s = std::move(out);
  return true;
}

// Eliminates x; false when the system became unsatisfiable on the way.
inline bool eliminate(System& s, int x) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i].rel != Rel::Eq || !s[i].k.count(x)) continue;
    Row e = s[i];
    s.erase(s.begin() + i);
    mpq_class kx = e.k.at(x);
    for (Row& r : s) {
      auto it = r.k.find(x);
      if (it == r.k.end()) continue;
      mpq_class f = -it->second / kx;
      add_scaled(r, e, f);
    }
    return tidy(s);
  }
  System pos, neg, out;
  for (Row& r : s) {
    auto it = r.k.find(x);
    if (it == r.k.end()) out.push_back(std::move(r));
    else (sgn(it->second) > 0 ? pos : neg).push_back(std::move(r));
  }
  for (const Row& p : pos)
    for (const Row& n : neg) {
      Row r = p;
      r.rel = p.rel == Rel::Lt || n.rel == Rel::Lt ? Rel::Lt : Rel::Le;
      add_scaled(r, n, p.k.at(x) / -n.k.at(x));
      r.k.erase(x);
      out.push_back(std::move(r));
    }
  s = std::move(out);
  return tidy(s);
}

inline std::vector<int> variables(const System& s) {
  std::vector<int> vs;
  for (const Row& r : s)
    for (const auto& [v, q] : r.k)
      if (std::find(vs.begin(), vs.end(), v) == vs.end()) vs.push_back(v);
  std::sort(vs.begin(), vs.end());
  return vs;
}

// Eliminates every variable not in keep, the cheapest first; nullopt when unsatisfiable.
// (An equation of the variable goes first: substitution makes no new rows.)
inline std::optional<System> project(System s, const std::vector<int>& keep) {
  if (!tidy(s)) return std::nullopt;
  for (;;) {
    int best = -1;
    long best_cost = 0;
    for (int v : variables(s)) {
      if (std::find(keep.begin(), keep.end(), v) != keep.end()) continue;
      long p = 0, n = 0, eq = 0;
      for (const Row& r : s) {
        auto it = r.k.find(v);
        if (it == r.k.end()) continue;
        if (r.rel == Rel::Eq) ++eq;
        else (sgn(it->second) > 0 ? p : n)++;
      }
      long cost = eq ? -1000 : p * n - p - n;
      if (best < 0 || cost < best_cost) {
        best = v;
        best_cost = cost;
      }
    }
    if (best < 0) {
      if (!keep.empty() && !project(s, {})) return std::nullopt;  // unsatisfiable over the kept ones
      return s;
    }
    if (!eliminate(s, best)) return std::nullopt;
  }
}

inline bool satisfiable(const System& s) { return project(s, {}).has_value(); }

// The rows whose disjunction is the negation of r.
inline std::vector<Row> negation(const Row& r) {
  Row m;
  for (const auto& [v, q] : r.k) m.k[v] = -q;
  m.c = -r.c;
  m.rel = r.rel == Rel::Lt ? Rel::Le : Rel::Lt;  // not(e =< 0): -e < 0; not(e < 0): -e =< 0
  if (r.rel != Rel::Eq) return {m};
  Row lt = r;
  lt.rel = Rel::Lt;
  m.rel = Rel::Lt;
  return {lt, m};
}

inline bool entails(const System& s, const Row& r) {
  for (const Row& n : negation(r)) {
    System t = s;
    t.push_back(n);
    if (satisfiable(t)) return false;
  }
  return true;
}
inline bool entails(const System& s, const System& t) {
  for (const Row& r : t)
    if (!entails(s, r)) return false;
  return true;
}

// Reading constraint terms: variables are numbered by the caller's table (by cell).
class Reader {
public:
  explicit Reader(const std::vector<term::Term>& vars) {
    for (size_t i = 0; i < vars.size(); ++i) num_[vars[i].deref().cell()] = (int)i;
  }
  Row row(const term::Term& t0) const {
    term::Term t = t0.deref();
    if (!t.is_compound() || t.arity() != 2) throw std::runtime_error("not a constraint");
    const std::string& f = t.functor().name();
    Row a = expr(t.arg(0)), b = expr(t.arg(1));
    bool swap = f == ">" || f == ">=";
    Row r = swap ? b : a;
    add_scaled(r, swap ? a : b, -1);
    if (f == "<" || f == ">") r.rel = Rel::Lt;
    else if (f == "=<" || f == ">=") r.rel = Rel::Le;
    else if (f == "=" || f == "=:=") r.rel = Rel::Eq;
    else throw std::runtime_error("unexpected relation " + f);
    return r;
  }
  System system(const std::vector<term::Term>& cs) const {
    System s;
    for (const term::Term& c : cs) s.push_back(row(c));
    return s;
  }

private:
  Row expr(const term::Term& t0) const {
    term::Term t = t0.deref();
    Row r;
    if (t.is_var()) {
      auto it = num_.find(t.cell());
      if (it == num_.end()) throw std::runtime_error("unknown variable");
      r.k[it->second] = 1;
      return r;
    }
    if (t.is_int()) {
      r.c = mpq_class(t.int_value());
      return r;
    }
    mpq_class q;
    if (clplib::qstore::is_rat_term(t, &q)) {
      r.c = q;
      return r;
    }
    const std::string& f = t.functor().name();
    if (t.arity() == 1 && f == "-") {
      Row a = expr(t.arg(0));
      Row z;
      add_scaled(z, a, -1);
      return z;
    }
    if (t.arity() == 2 && (f == "+" || f == "-")) {
      Row a = expr(t.arg(0));
      add_scaled(a, expr(t.arg(1)), f == "+" ? 1 : -1);
      return a;
    }
    if (t.arity() == 2 && f == "*") {
      Row a = expr(t.arg(0)), b = expr(t.arg(1));
      if (!a.k.empty() && !b.k.empty()) throw std::runtime_error("non-linear product");
      if (a.k.empty()) std::swap(a, b);
      Row z;
      add_scaled(z, a, b.c);
      return z;
    }
    if (t.arity() == 2 && f == "/") {
      Row a = expr(t.arg(0)), b = expr(t.arg(1));
      if (!b.k.empty() || sgn(b.c) == 0) throw std::runtime_error("not a constant divisor");
      Row z;
      add_scaled(z, a, 1 / b.c);
      return z;
    }
    throw std::runtime_error("unexpected term " + f);
  }
  std::map<const term::Cell*, int> num_;
};

}  // namespace fm_exact
