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

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <gmpxx.h>
#include <utility>
#include <vector>

namespace clplib::qstore {

template <class X>
using Terms = std::vector<std::pair<X, mpq_class>>;

// r = a*f, r = a*f + b. These two carry the substitution work of the store, where nearly
// every number is a small fraction: operands whose parts fit in a machine word are
// combined in 128-bit arithmetic (reducing as the library's own rational operations do,
// so the canonical result is the same), others go through GMP. Integer operands skip the
// canonicalising gcds.
namespace detail {
using i128 = __int128;
constexpr int64_t kSmall = int64_t(1) << 62;
// q's parts as words when both are below 2^62 in magnitude.
inline bool small_q(const mpq_class& q, int64_t& n, int64_t& d) {
  const __mpz_struct* qn = q.get_num_mpz_t();
  const __mpz_struct* qd = q.get_den_mpz_t();
  if (qd->_mp_size != 1 || qn->_mp_size > 1 || qn->_mp_size < -1) return false;
  mp_limb_t dl = qd->_mp_d[0];
  mp_limb_t nl = qn->_mp_size == 0 ? 0 : qn->_mp_d[0];
  if (dl >= (mp_limb_t)kSmall || nl >= (mp_limb_t)kSmall) return false;
  d = (int64_t)dl;
  n = qn->_mp_size < 0 ? -(int64_t)nl : (int64_t)nl;
  return true;
}
// Binary gcd of operands below 2^63; the shift of the next round comes from the signed
// difference, so the rounds do not wait on each other.
inline uint64_t gcd_u(uint64_t a, uint64_t b) {
  if (a == 0) return b;
  if (b == 0) return a;
  if (a == 1 || b == 1) return 1;
  int az = __builtin_ctzll(a), bz = __builtin_ctzll(b);
  int s = az < bz ? az : bz;
  b >>= bz;
  while (a != 0) {
    a >>= az;
    int64_t diff = (int64_t)(b - a);
    az = __builtin_ctzll((uint64_t)diff | (uint64_t(1) << 63));
    b = a < b ? a : b;
    a = diff < 0 ? -(uint64_t)diff : (uint64_t)diff;
  }
  return b << s;
}
inline uint64_t abs_u(int64_t x) { return x < 0 ? -(uint64_t)x : (uint64_t)x; }
inline bool fits(i128 x) { return x < kSmall && x > -kSmall; }
// n/d (d > 0, canonical) into r.
inline void set_q(mpq_class& r, int64_t n, int64_t d) {
  mpz_set_si(r.get_num_mpz_t(), n);
  mpz_set_si(r.get_den_mpz_t(), d);
}
// an/ad * fn/fd as pn/pd (canonical); false when a part leaves the word range.
inline bool mul_small(int64_t an, int64_t ad, int64_t fn, int64_t fd, int64_t& pn, int64_t& pd) {
  if (an == 0 || fn == 0) {
    pn = 0;
    pd = 1;
    return true;
  }
  int64_t g1 = (int64_t)gcd_u(abs_u(an), (uint64_t)fd);
  int64_t g2 = (int64_t)gcd_u(abs_u(fn), (uint64_t)ad);
  i128 n = (i128)(an / g1) * (fn / g2);
  i128 d = (i128)(ad / g2) * (fd / g1);
  if (!fits(n) || !fits(d)) return false;
  pn = (int64_t)n;
  pd = (int64_t)d;
  return true;
}
// pn/pd + bn/bd as rn/rd (canonical); false when a part leaves the word range.
inline bool add_small(int64_t pn, int64_t pd, int64_t bn, int64_t bd, int64_t& rn, int64_t& rd) {
  uint64_t g = gcd_u((uint64_t)pd, (uint64_t)bd);
  i128 n, d;
  if (g == 1) {
    n = (i128)pn * bd + (i128)bn * pd;
    d = (i128)pd * bd;
  } else {
    int64_t gs = (int64_t)g;
    i128 t = (i128)pn * (bd / gs) + (i128)bn * (pd / gs);
    if (t == 0) {
      rn = 0;
      rd = 1;
      return true;
    }
    i128 tm = t % gs;
    int64_t g2 = (int64_t)gcd_u(abs_u((int64_t)tm), g);
    n = t / g2;
    d = (i128)(pd / gs) * (bd / g2);
  }
  if (n == 0) {
    rn = 0;
    rd = 1;
    return true;
  }
  if (!fits(n) || !fits(d)) return false;
  rn = (int64_t)n;
  rd = (int64_t)d;
  return true;
}
}  // namespace detail

// Compares |a| with |b|: -1, 0 or 1; in machine words when both fit.
inline int cmpabs(const mpq_class& a, const mpq_class& b) {
  int64_t an, ad, bn, bd;
  if (detail::small_q(a, an, ad) && detail::small_q(b, bn, bd)) {
    detail::i128 l = (detail::i128)detail::abs_u(an) * bd, r = (detail::i128)detail::abs_u(bn) * ad;
    return l < r ? -1 : l > r ? 1 : 0;
  }
  mpz_class l, r;
  mpz_mul(l.get_mpz_t(), a.get_num_mpz_t(), b.get_den_mpz_t());
  mpz_mul(r.get_mpz_t(), b.get_num_mpz_t(), a.get_den_mpz_t());
  int c = mpz_cmpabs(l.get_mpz_t(), r.get_mpz_t());
  return (c > 0) - (c < 0);
}
inline bool is_integral(const mpq_class& q) { return mpz_cmp_ui(q.get_den_mpz_t(), 1) == 0; }
// r = a*f and r = a*f + b written into r, which may be a fresh element of a vector (a
// returned mpq_class would cost a move, and gmpxx's move allocates for the source). r must
// not be an operand.
inline void mul_q_to(mpq_class& r, const mpq_class& a, const mpq_class& f) {
  int64_t an, ad, fn, fd, pn, pd;
  if (detail::small_q(a, an, ad) && detail::small_q(f, fn, fd) && detail::mul_small(an, ad, fn, fd, pn, pd)) {
    detail::set_q(r, pn, pd);
    return;
  }
  if (is_integral(a) && is_integral(f)) {
    mpz_mul(r.get_num_mpz_t(), a.get_num_mpz_t(), f.get_num_mpz_t());
    mpz_set_ui(r.get_den_mpz_t(), 1);
  } else {
    mpq_mul(r.get_mpq_t(), a.get_mpq_t(), f.get_mpq_t());
  }
}
inline void addmul_q_to(mpq_class& r, const mpq_class& a, const mpq_class& f, const mpq_class& b) {
  int64_t an, ad, fn, fd, bn, bd, pn, pd, rn, rd;
  if (detail::small_q(a, an, ad) && detail::small_q(f, fn, fd) && detail::small_q(b, bn, bd) &&
      detail::mul_small(an, ad, fn, fd, pn, pd) && detail::add_small(pn, pd, bn, bd, rn, rd)) {
    detail::set_q(r, rn, rd);
    return;
  }
  if (is_integral(a) && is_integral(f) && is_integral(b)) {
    mpz_mul(r.get_num_mpz_t(), a.get_num_mpz_t(), f.get_num_mpz_t());
    mpz_add(r.get_num_mpz_t(), r.get_num_mpz_t(), b.get_num_mpz_t());
    mpz_set_ui(r.get_den_mpz_t(), 1);
  } else {
    mpq_mul(r.get_mpq_t(), a.get_mpq_t(), f.get_mpq_t());
    mpq_add(r.get_mpq_t(), r.get_mpq_t(), b.get_mpq_t());
  }
}
inline mpq_class mul_q(const mpq_class& a, const mpq_class& f) {
  mpq_class r;
  mul_q_to(r, a, f);
  return r;
}
inline mpq_class addmul_q(const mpq_class& a, const mpq_class& f, const mpq_class& b) {
  mpq_class r;
  addmul_q_to(r, a, f, b);
  return r;
}
// Appends (x, a*f) and (x, a*f + b) (dropped when zero) to out.
template <class X>
void push_mul(std::vector<std::pair<X, mpq_class>>& out, const X& x, const mpq_class& a, const mpq_class& f) {
  out.emplace_back(std::piecewise_construct, std::forward_as_tuple(x), std::forward_as_tuple());
  mul_q_to(out.back().second, a, f);
}
template <class X>
void push_addmul(std::vector<std::pair<X, mpq_class>>& out, const X& x, const mpq_class& a, const mpq_class& f,
                 const mpq_class& b) {
  out.emplace_back(std::piecewise_construct, std::forward_as_tuple(x), std::forward_as_tuple());
  addmul_q_to(out.back().second, a, f, b);
  if (sgn(out.back().second) == 0) out.pop_back();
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
      push_mul(out, a[i].first, a[i].second, f);
      ++i;
    } else if (kb < ka) {
      out.push_back(b[j]);
      ++j;
    } else {
      push_addmul(out, a[i].first, a[i].second, f, b[j].second);
      ++i;
      ++j;
    }
  }
  for (; i < a.size(); ++i) push_mul(out, a[i].first, a[i].second, f);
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
  for (const auto& [x, k] : a) push_mul(out, x, k, f);
  return out;
}

// a *= f (f non-zero).
template <class X>
void scale_in_place(Terms<X>& a, const mpq_class& f) {
  int64_t fn = 0, fd = 1, kn, kd, pn, pd;
  bool fs = detail::small_q(f, fn, fd);
  for (auto& t : a) {
    if (fs && detail::small_q(t.second, kn, kd) && detail::mul_small(kn, kd, fn, fd, pn, pd)) detail::set_q(t.second, pn, pd);
    else t.second *= f;
  }
}

// The coefficient of x (found by key), or nullptr. A key outside the form's range is
// answered at once, a short form is scanned, a long one searched by halves.
template <class X, class KeyOf>
const mpq_class* coeff_of(const Terms<X>& a, const X& x, KeyOf key) {
  if (a.empty()) return nullptr;
  auto kx = key(x);
  if (kx < key(a.front().first) || key(a.back().first) < kx) return nullptr;
  if (a.size() <= 16) {
    for (const auto& [y, k] : a) {
      auto ky = key(y);
      if (ky == kx) return &k;
      if (kx < ky) break;
    }
    return nullptr;
  }
  auto it = std::lower_bound(a.begin(), a.end(), kx, [&](const auto& p, const auto& k) { return key(p.first) < k; });
  if (it != a.end() && key(it->first) == kx) return &it->second;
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

}  // namespace clplib::qstore

#include <algorithm>

namespace clplib::qstore {
template <class X, class KeyOf>
void resort(Terms<X>& a, KeyOf key) {
  std::sort(a.begin(), a.end(), [&](const auto& p, const auto& q) { return key(p.first) < key(q.first); });
}
}  // namespace clplib::qstore
