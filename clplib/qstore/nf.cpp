#include "clplib/qstore/nf.h"

#include "clplib/qstore/arith.h"
#include "term/error.h"
#include "term/ops.h"

#include <cmath>
#include <cstdlib>
#include <optional>

namespace clplib::qstore {

namespace {

int cmp_pp(const std::vector<Factor>& a, const std::vector<Factor>& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int c = term::compare(a[i].base, b[i].base);
    if (c != 0) return c;
    if (a[i].exp != b[i].exp) return a[i].exp < b[i].exp ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

NF constant(const mpq_class& c) {
  if (sgn(c) == 0) return {};
  return {Mono{c, {}}};
}

std::vector<Factor> pp_mul(const std::vector<Factor>& a, const std::vector<Factor>& b) {
  std::vector<Factor> out;
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    int c = term::compare(a[i].base, b[j].base);
    if (c < 0) out.push_back(a[i++]);
    else if (c > 0) out.push_back(b[j++]);
    else {
      int e = a[i].exp + b[j].exp;
      if (e != 0) out.push_back(Factor{a[i].base, e});
      ++i;
      ++j;
    }
  }
  for (; i < a.size(); ++i) out.push_back(a[i]);
  for (; j < b.size(); ++j) out.push_back(b[j]);
  return out;
}

NF nf_mul(const NF& a, const NF& b) {
  NF acc;
  for (const Mono& ma : a) {
    NF part;
    for (const Mono& mb : b) part.push_back(Mono{ma.k * mb.k, pp_mul(ma.pp, mb.pp)});
    // The products of one monomial with a sorted form are not necessarily sorted.
    std::sort(part.begin(), part.end(), [](const Mono& x, const Mono& y) { return cmp_pp(x.pp, y.pp) < 0; });
    NF merged;
    for (Mono& m : part) {
      if (!merged.empty() && cmp_pp(merged.back().pp, m.pp) == 0) {
        merged.back().k += m.k;
        if (sgn(merged.back().k) == 0) merged.pop_back();
      } else {
        merged.push_back(std::move(m));
      }
    }
    acc = nf_add(acc, merged);
  }
  return acc;
}

Term atom_base(const char* f, std::initializer_list<NF> args) {
  std::vector<Term> ts;
  for (const NF& a : args) ts.push_back(nf_to_term(a));
  return Term::compound(f, ts);
}

NF single_atom(Term base) { return {Mono{mpq_class(1), {Factor{std::move(base), 1}}}}; }

// 1 / f (rule of division with a numerator 1).
bool nf_inverse(const NF& f, NF& out) {
  if (f.empty()) return false;
  if (f.size() == 1) {
    Mono m{1 / f[0].k, {}};
    for (const Factor& x : f[0].pp) m.pp.push_back(Factor{x.base, -x.exp});
    out = {m};
    return true;
  }
  out = single_atom(term::mk("/", {nf_to_term(constant(1)), nf_to_term(f)}));
  return true;
}

bool nf_power(const NF& f, long n, NF& out) {
  if (n == 0) {
    out = constant(1);
    return true;
  }
  if (n < 0) {
    NF p;
    if (!nf_power(f, -n, p)) return false;
    return nf_inverse(p, out);
  }
  if (f.size() == 1) {
    Mono m{f[0].k, {}};
    mpz_pow_ui(m.k.get_num_mpz_t(), f[0].k.get_num_mpz_t(), n);
    mpz_pow_ui(m.k.get_den_mpz_t(), f[0].k.get_den_mpz_t(), n);
    for (const Factor& x : f[0].pp) m.pp.push_back(Factor{x.base, (int)(x.exp * n)});
    out = {m};
    return true;
  }
  NF acc = constant(1), base = f;
  while (n > 0) {
    if (n & 1) acc = nf_mul(acc, base);
    n >>= 1;
    if (n) base = nf_mul(base, base);
  }
  out = acc;
  return true;
}

// The largest exponent to which a power of a non-constant form is expanded, and the
// largest exponent that such an expansion may give a factor. Expanding a sum takes time
// that grows with about the 2.5th power of the exponent ((X+1)^1024 takes 0.8 s, ^2048
// 3.6 s, ^4096 17 s, ^8192 108 s; (X+Y+1)^128 already 10 s), so one constraint such as
// (X+1)^100000 = Y would run for days. Exponents of factors multiply in nested powers, and
// ((X^4096)^4096)^4096 would pass the range of a factor's exponent. Beyond the bound the
// power stays an exp atom, which the store keeps waiting like any non-linear term. A power
// of a constant is evaluated whatever the exponent (2^100000000 takes 0.9 s and 39 MB).
constexpr long kMaxExpandedExponent = 4096;

// f^e is expanded: e is an integer of at most kMaxExpandedExponent in absolute value, and
// so is every exponent of the result.
bool expandable_power(const NF& f, const mpq_class& e) {
  if (e.get_den() != 1 || abs(e.get_num()) > kMaxExpandedExponent) return false;
  long n = std::labs(e.get_num().get_si());
  for (const Mono& m : f)
    for (const Factor& x : m.pp)
      if (std::labs(static_cast<long>(x.exp)) * n > kMaxExpandedExponent) return false;
  return true;
}

// abs, sin, cos or tan of a constant; false when the value is not a number.
bool eval_fn(const std::string& name, const mpq_class& a, mpq_class& r) {
  if (name == "abs") { r = abs(a); return true; }
  std::optional<mpq_class> y = name == "sin" ? sinq(a) : name == "cos" ? cosq(a) : tanq(a);
  if (!y) return false;
  r = *y;
  return true;
}

// The base F of F^n = v (n a non-zero integer) when the equation fixes it to one rational:
// F = 0 for v = 0, the rational root of v (of 1/v for a negative n) for an odd n. None for
// an even n and v =/= 0 (two roots, -1 and 1 for v = 1, or none for v < 0), nor for a root
// that is not rational (F^5001 = 2): such an equation waits, as F^4 = 1 and F^3 = 2 below
// the expansion bound do.
std::optional<mpq_class> integral_power_base(const mpq_class& v, const mpz_class& n) {
  if (sgn(v) == 0) return mpq_class(0);
  if (mpz_even_p(n.get_mpz_t())) return std::nullopt;
  return odd_root(sgn(n) > 0 ? v : mpq_class(1 / v), abs(n));
}

// nl_invertible: the equation that gives atom the value v, as F - w (the form of the
// atom's argument F minus its value w).
bool nl_invertible(const Term& atom, const mpq_class& v, NF& out) {
  Term a = atom.deref();
  std::optional<mpq_class> w;
  NF f;
  if (a.is("sin", 1) || a.is("cos", 1) || a.is("tan", 1)) {
    if (!nf(a.arg(0), f)) return false;
    w = a.is("sin", 1) ? asinq(v) : a.is("cos", 1) ? acosq(v) : atanq(v);
  } else if (a.is("exp", 2)) {
    NF f1, f2;
    if (!nf(a.arg(0), f1) || !nf(a.arg(1), f2)) return false;
    mpq_class b, e;
    if (nf_constant(f1, &b) && sgn(v) > 0 && sgn(b) > 0 && b != 1) {
      double x = std::log(rat_float(v)) / std::log(rat_float(b));
      if (std::isfinite(x)) w = float_rat(x);
      f = f2;
    } else if (nf_constant(f2, &e) && sgn(e) != 0 && !(sgn(v) == 0 && sgn(e) < 0) &&
               !(e.get_den() != 1 && sgn(v) < 0)) {  // a fractional power is never negative
      w = e.get_den() == 1 ? integral_power_base(v, e.get_num()) : expq(v, 1 / e);
      f = f1;
    }
  }
  if (!w) return false;
  out = nf_add(f, constant(-*w));
  return true;
}

}  // namespace

NF nf_add(const NF& a, const NF& b) {
  NF out;
  out.reserve(a.size() + b.size());
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    int c = cmp_pp(a[i].pp, b[j].pp);
    if (c < 0) out.push_back(a[i++]);
    else if (c > 0) out.push_back(b[j++]);
    else {
      mpq_class s = a[i].k + b[j].k;
      if (sgn(s) != 0) out.push_back(Mono{s, a[i].pp});
      ++i;
      ++j;
    }
  }
  for (; i < a.size(); ++i) out.push_back(a[i]);
  for (; j < b.size(); ++j) out.push_back(b[j]);
  return out;
}

NF nf_scale(const NF& a, const mpq_class& k) {
  if (sgn(k) == 0) return {};
  NF out = a;
  for (Mono& m : out) m.k *= k;
  return out;
}

bool nf(const Term& t0, NF& out) {
  Term t = t0.deref();
  switch (t.tag()) {
    case term::Tag::Var:
      out = {Mono{mpq_class(1), {Factor{t, 1}}}};
      return true;
    case term::Tag::Int:
      out = constant(mpq_class(t.int_value()));
      return true;
    case term::Tag::Float:
      out = constant(float_rat(t.float_value()));
      return true;
    case term::Tag::Atom:
      term::throw_type_error("expression", t);
    default:
      break;
  }
  const std::string& f = t.functor().name();
  size_t n = t.arity();
  if (f == "rat" && n == 2) {
    mpq_class q;
    if (!is_rat_term(t, &q)) return false;
    out = constant(q);
    return true;
  }
  if (f == "#" && n == 1) {
    Term a = t.arg(0).deref();
    if (a.is_atom("p") || a.is_atom("pi")) { out = constant(float_rat(M_PI)); return true; }
    if (a.is_atom("e")) { out = constant(float_rat(2.71828182)); return true; }
    if (a.is_atom("zero")) { out = {}; return true; }
    term::throw_type_error("expression", t);
  }
  if (n == 1 && (f == "-" || f == "+")) {
    NF a;
    if (!nf(t.arg(0), a)) return false;
    out = f == "-" ? nf_scale(a, -1) : a;
    return true;
  }
  if (n == 2 && (f == "+" || f == "-" || f == "*" || f == "/")) {
    NF a, b;
    if (!nf(t.arg(0), a) || !nf(t.arg(1), b)) return false;
    if (f == "+") out = nf_add(a, b);
    else if (f == "-") out = nf_add(a, nf_scale(b, -1));
    else if (f == "*") out = nf_mul(a, b);
    else {
      if (b.empty()) return false;
      if (b.size() == 1) {
        NF inv;
        nf_inverse(b, inv);
        out = nf_mul(a, inv);
      } else {
        out = single_atom(term::mk("/", {nf_to_term(a), nf_to_term(b)}));
      }
    }
    return true;
  }
  if (n == 1 && (f == "abs" || f == "sin" || f == "cos" || f == "tan")) {
    NF a;
    if (!nf(t.arg(0), a)) return false;
    mpq_class c, r;
    if (nf_constant(a, &c)) {
      if (!eval_fn(f, c, r)) return false;
      out = constant(r);
    } else {
      out = single_atom(atom_base(f.c_str(), {a}));
    }
    return true;
  }
  if (n == 2 && (f == "min" || f == "max" || f == "exp" || f == "pow" || f == "^")) {
    NF a, b;
    if (!nf(t.arg(0), a) || !nf(t.arg(1), b)) return false;
    mpq_class ca, cb;
    bool ka = nf_constant(a, &ca), kb = nf_constant(b, &cb);
    std::string name = (f == "min" || f == "max") ? f : std::string("exp");
    if (ka && kb) {
      if (name == "min") out = constant(ca <= cb ? ca : cb);
      else if (name == "max") out = constant(ca < cb ? cb : ca);
      else {
        auto r = expq(ca, cb);
        if (!r) return false;
        out = constant(*r);
      }
      return true;
    }
    if (name == "exp" && kb && expandable_power(a, cb)) return nf_power(a, cb.get_num().get_si(), out);
    out = single_atom(atom_base(name.c_str(), {a, b}));
    return true;
  }
  term::throw_type_error("expression", t);
}

bool nf_invert_eq(const NF& n, NF& out) {
  // The atom's monomial is the last: the constant monomial sorts first.
  if (n.empty() || n.size() > 2 || n.back().pp.size() != 1) return false;
  const Mono& m = n.back();
  const Factor& x = m.pp[0];
  if (!x.base.deref().is_compound()) return false;
  mpq_class v;
  if (n.size() == 1) {
    if (x.exp != 1) return false;
    v = 0;
  } else {
    if (!n[0].pp.empty() || (x.exp != 1 && x.exp != -1)) return false;
    v = x.exp == 1 ? mpq_class(-n[0].k / m.k) : mpq_class(-m.k / n[0].k);
  }
  return nl_invertible(x.base, v, out);
}

bool nf_linear(const NF& f) {
  for (const Mono& m : f) {
    if (m.pp.empty()) continue;
    if (m.pp.size() != 1 || m.pp[0].exp != 1 || !m.pp[0].base.deref().is_var()) return false;
  }
  return true;
}

mpq_class nf_const(const NF& f) {
  if (!f.empty() && f[0].pp.empty()) return f[0].k;
  return 0;
}

bool nf_constant(const NF& f, mpq_class* c) {
  if (f.empty()) {
    *c = 0;
    return true;
  }
  if (f.size() == 1 && f[0].pp.empty()) {
    *c = f[0].k;
    return true;
  }
  return false;
}

namespace {

Term factor_term(const Factor& x) {
  if (x.exp == 1) return x.base;
  if (x.exp == -1) return term::mk("/", {rat_term(1), x.base});
  return term::mk("^", {x.base, Term::integer((long)x.exp)});
}

Term pp_term(const std::vector<Factor>& pp) {
  Term acc = factor_term(pp.back());
  for (size_t i = pp.size() - 1; i-- > 0;) acc = term::mk("*", {acc, factor_term(pp[i])});
  return acc;
}

}  // namespace

Term nf_to_term(const NF& f) {
  if (f.empty()) return rat_term(0);
  Term acc;
  const Mono& m0 = f[0];
  if (m0.pp.empty()) acc = rat_term(m0.k);
  else if (m0.k == 1) acc = pp_term(m0.pp);
  else if (m0.k == -1) acc = term::mk("-", {pp_term(m0.pp)});
  else acc = term::mk("*", {rat_term(m0.k), pp_term(m0.pp)});
  for (size_t i = 1; i < f.size(); ++i) {
    const Mono& m = f[i];
    Term p = pp_term(m.pp);
    if (m.k == 1) acc = term::mk("+", {acc, p});
    else if (m.k == -1) acc = term::mk("-", {acc, p});
    else if (sgn(m.k) < 0) acc = term::mk("-", {acc, term::mk("*", {rat_term(-m.k), p})});
    else acc = term::mk("+", {acc, term::mk("*", {rat_term(m.k), p})});
  }
  return acc;
}

}  // namespace clplib::qstore
