#pragma once
// Sparse linear forms: sums k1*x1 + ... + kn*xn with exact rational coefficients, kept as
// vectors of (x, k) sorted ascending by a key of x, each x at most once, no zero k.
//
// The merge functions are generic in the element type X and take the key as a function,
// because the store reads a variable's order key from its record (projection re-keys
// variables, and the forms are then re-sorted, never rewritten). LinearForm is the plain
// form over term variables (keyed by variable age) for code outside the store, e.g. to add
// up the entries of a certificate over the caller's variables.
//
// Invariant of every Terms value handed to these functions: sorted by key, keys distinct,
// coefficients non-zero. Every function returns a value with the same invariant.

#include "term/term.h"

#include <cstdint>
#include <gmpxx.h>
#include <utility>
#include <vector>

namespace clplib::clpq {

template <class X>
using Terms = std::vector<std::pair<X, mpq_class>>;

// r = a*f, r = a*f + b: integer operands (the common case) skip the canonicalising gcds.
inline bool is_integral(const mpq_class& q) { return mpz_cmp_ui(q.get_den_mpz_t(), 1) == 0; }
inline mpq_class mul_q(const mpq_class& a, const mpq_class& f) {
  mpq_class r;
  if (is_integral(a) && is_integral(f)) mpz_mul(r.get_num_mpz_t(), a.get_num_mpz_t(), f.get_num_mpz_t());
  else mpq_mul(r.get_mpq_t(), a.get_mpq_t(), f.get_mpq_t());
  return r;
}
inline mpq_class addmul_q(const mpq_class& a, const mpq_class& f, const mpq_class& b) {
  mpq_class r;
  if (is_integral(a) && is_integral(f) && is_integral(b)) {
    mpz_mul(r.get_num_mpz_t(), a.get_num_mpz_t(), f.get_num_mpz_t());
    mpz_add(r.get_num_mpz_t(), r.get_num_mpz_t(), b.get_num_mpz_t());
  } else {
    mpq_mul(r.get_mpq_t(), a.get_mpq_t(), f.get_mpq_t());
    mpq_add(r.get_mpq_t(), r.get_mpq_t(), b.get_mpq_t());
  }
  return r;
}

// out = a*fa + b*fb (fa, fb non-zero). Merge of two sorted lists: equal keys add their
// scaled coefficients and vanish when the sum is zero.
template <class X, class KeyOf>
Terms<X> add_ff(const Terms<X>& a, const mpq_class& fa, const Terms<X>& b, const mpq_class& fb, KeyOf key) {
  Terms<X> out;
  out.reserve(a.size() + b.size());
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    auto ka = key(a[i].first), kb = key(b[j].first);
    if (ka < kb) {
      out.emplace_back(a[i].first, a[i].second * fa);
      ++i;
    } else if (kb < ka) {
      out.emplace_back(b[j].first, b[j].second * fb);
      ++j;
    } else {
      mpq_class s = a[i].second * fa + b[j].second * fb;
      if (sgn(s) != 0) out.emplace_back(a[i].first, std::move(s));
      ++i;
      ++j;
    }
  }
  for (; i < a.size(); ++i) out.emplace_back(a[i].first, a[i].second * fa);
  for (; j < b.size(); ++j) out.emplace_back(b[j].first, b[j].second * fb);
  return out;
}

// a*f + b
template <class X, class KeyOf>
Terms<X> add_f1(const Terms<X>& a, const mpq_class& f, const Terms<X>& b, KeyOf key) {
  Terms<X> out;
  out.reserve(a.size() + b.size());
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    auto ka = key(a[i].first), kb = key(b[j].first);
    if (ka < kb) {
      out.emplace_back(a[i].first, mul_q(a[i].second, f));
      ++i;
    } else if (kb < ka) {
      out.push_back(b[j]);
      ++j;
    } else {
      mpq_class s = addmul_q(a[i].second, f, b[j].second);
      if (sgn(s) != 0) out.emplace_back(a[i].first, std::move(s));
      ++i;
      ++j;
    }
  }
  for (; i < a.size(); ++i) out.emplace_back(a[i].first, mul_q(a[i].second, f));
  for (; j < b.size(); ++j) out.push_back(b[j]);
  return out;
}

// a + b
template <class X, class KeyOf>
Terms<X> add_11(const Terms<X>& a, const Terms<X>& b, KeyOf key) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return add_f1(a, mpq_class(1), b, key);
}

// a*f (f non-zero)
template <class X>
Terms<X> scale(const Terms<X>& a, const mpq_class& f) {
  if (f == 1) return a;
  Terms<X> out;
  out.reserve(a.size());
  for (const auto& [x, k] : a) out.emplace_back(x, mul_q(k, f));
  return out;
}

// The coefficient of x (found by key), or nullptr.
template <class X, class KeyOf>
const mpq_class* coeff_of(const Terms<X>& a, const X& x, KeyOf key) {
  auto kx = key(x);
  for (const auto& [y, k] : a) {
    auto ky = key(y);
    if (ky == kx) return &k;
    if (kx < ky) break;
  }
  return nullptr;
}

// Re-sorts by the current keys (after re-keying).
template <class X, class KeyOf>
void resort(Terms<X>& a, KeyOf key);

// A linear form over unbound term variables: constant + sum of k*x, x sorted by age.
struct LinearForm {
  mpq_class constant;
  Terms<term::Term> terms;

  static uint64_t key(const term::Term& v) { return v.var_id(); }

  LinearForm& add(const LinearForm& o, const mpq_class& f = 1) {  // this += o*f
    if (sgn(f) == 0) return *this;
    constant += o.constant * f;
    terms = add_f1(o.terms, f, terms, key);
    return *this;
  }
  LinearForm& add_term(const term::Term& v, const mpq_class& k) {  // this += k*v
    if (sgn(k) == 0) return *this;
    Terms<term::Term> one{{v, k}};
    terms = add_11(terms, one, key);
    return *this;
  }
  LinearForm& mul(const mpq_class& f) {
    constant *= f;
    if (sgn(f) == 0) terms.clear(); else terms = scale(terms, f);
    return *this;
  }
  bool is_constant() const { return terms.empty(); }
};

}  // namespace clplib::clpq

#include <algorithm>

namespace clplib::clpq {
template <class X, class KeyOf>
void resort(Terms<X>& a, KeyOf key) {
  std::sort(a.begin(), a.end(), [&](const auto& p, const auto& q) { return key(p.first) < key(q.first); });
}
}  // namespace clplib::clpq
