#include "clplib/qstore/arith.h"

#include "term/error.h"
#include "term/printer.h"

#include <algorithm>
#include <cmath>

namespace clplib::qstore {

Term rat_term(const mpq_class& q) {
  return term::mk("rat", {Term::integer(q.get_num()), Term::integer(q.get_den())});
}

bool is_rat_term(const Term& t0, mpq_class* value) {
  Term t = t0.deref();
  if (!t.is("rat", 2)) return false;
  Term n = t.arg(0).deref(), d = t.arg(1).deref();
  if (!n.is_int() || !d.is_int()) return false;
  const mpz_class& dn = d.int_value();
  if (sgn(dn) <= 0) return false;
  mpz_class g;
  mpz_gcd(g.get_mpz_t(), n.int_value().get_mpz_t(), dn.get_mpz_t());
  if (g != 1) return false;
  if (value) {
    *value = mpq_class(n.int_value(), dn);
  }
  return true;
}

std::optional<mpq_class> getq(const Term& t0) {
  Term t = t0.deref();
  switch (t.tag()) {
    case term::Tag::Var:
      term::throw_instantiation_error();
    case term::Tag::Int:
      return mpq_class(t.int_value());
    case term::Tag::Float:
      return float_rat(t.float_value());
    default: {
      mpq_class q;
      if (is_rat_term(t, &q)) return q;
      return std::nullopt;
    }
  }
}

double quotient_double(const mpz_class& n, const mpz_class& d) {
  if (n == 0) return 0.0;
  bool negative = (sgn(n) < 0) != (sgn(d) < 0);
  mpz_class a = abs(n), b = abs(d);
  // q = floor(a * 2^k / b) with k chosen so that q has 54 or 55 bits: the 53 bits of the
  // significand, a rounding bit and more; the remainder is the sticky part.
  long k = 54 - ((long)mpz_sizeinbase(a.get_mpz_t(), 2) - (long)mpz_sizeinbase(b.get_mpz_t(), 2));
  if (k > 0) a <<= k;
  else if (k < 0) b <<= -k;
  mpz_class q, r;
  mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
  long bits = (long)mpz_sizeinbase(q.get_mpz_t(), 2);
  // Drop the bits below the significand; below the normal range the last kept bit is
  // worth 2^-1074 (a subnormal).
  long drop = std::max(bits - 53, -1074 + k);
  double value;
  if (drop > bits) {
    value = 0.0;  // less than half the smallest subnormal
  } else {
    bool round_bit = mpz_tstbit(q.get_mpz_t(), drop - 1);
    bool sticky = r != 0 || (drop >= 2 && mpz_scan1(q.get_mpz_t(), 0) < (mp_bitcnt_t)(drop - 1));
    q >>= drop;
    if (round_bit && (sticky || mpz_odd_p(q.get_mpz_t()))) ++q;  // to nearest, ties to even
    value = std::ldexp(q.get_d(), (int)std::min<long>(std::max<long>(drop - k, -100000), 100000));
  }
  return negative ? -value : value;
}

mpq_class float_rat(double f) {
  if (!std::isfinite(f)) return mpq_class(0);
  // Convergents p/q: p(-1) = 1, p(-2) = 0, q(-1) = 0, q(-2) = 1.
  mpz_class p1 = 1, p2 = 0, q1 = 0, q2 = 1;
  double x = f;
  for (int step = 0;; ++step) {
    if (step >= 100) break;
    // The convergent is the answer once its float, the correctly rounded quotient, is F.
    if (q1 != 0 && std::fabs(f - quotient_double(p1, q1)) == 0.0) break;
    double a = std::round(x);
    mpz_class az(a);
    mpz_class p = p1 * az + p2, q = q1 * az + q2;
    p2 = p1; q2 = q1; p1 = p; q1 = q;
    if (a == x) break;
    x = 1.0 / (x - a);
    if (!std::isfinite(x)) break;
  }
  if (q1 == 0) return mpq_class(0);
  if (q1 < 0) { p1 = -p1; q1 = -q1; }
  mpq_class res(p1, q1);
  res.canonicalize();
  return res;
}

double rat_float(const mpq_class& q) {
  mpz_class n = q.get_num(), d = q.get_den();
  if (n != 0) {
    mpz_class an = abs(n);
    long mn = (long)mpz_sizeinbase(an.get_mpz_t(), 2) - 1;
    long md = (long)mpz_sizeinbase(d.get_mpz_t(), 2) - 1;
    long s = std::min(std::max(mn, md) - 1023, std::min(mn, md));
    if (s > 0) {
      mpz_fdiv_q_2exp(n.get_mpz_t(), n.get_mpz_t(), s);
      mpz_fdiv_q_2exp(d.get_mpz_t(), d.get_mpz_t(), s);
      if (d == 0) d = 1;
      mpz_class g;
      mpz_gcd(g.get_mpz_t(), n.get_mpz_t(), d.get_mpz_t());
      if (g != 0 && g != 1) { n /= g; d /= g; }
    }
  }
  return quotient_double(n, d);
}

std::optional<mpq_class> expq(const mpq_class& base, const mpq_class& e) {
  if (e.get_den() == 1 && e.get_num().fits_slong_p()) {
    long n = e.get_num().get_si();
    bool neg = n < 0;
    unsigned long k = neg ? -(unsigned long)n : (unsigned long)n;
    mpz_class num, den;
    mpz_pow_ui(num.get_mpz_t(), base.get_num_mpz_t(), k);
    mpz_pow_ui(den.get_mpz_t(), base.get_den_mpz_t(), k);
    if (neg) {
      if (num == 0) return std::nullopt;
      std::swap(num, den);
      if (den < 0) { num = -num; den = -den; }
    }
    mpq_class r(num, den);
    r.canonicalize();
    return r;
  }
  double r = std::pow(rat_float(base), rat_float(e));
  if (!std::isfinite(r)) return std::nullopt;
  return float_rat(r);
}

namespace {

// The integer r with r^n = z, n odd and positive; nullopt when z is no n-th power.
std::optional<mpz_class> odd_root_z(const mpz_class& z, const mpz_class& n) {
  if (abs(z) <= 1) return z;
  // |r| >= 2 needs |z| >= 2^n: a larger n (one beyond an unsigned long included) has no
  // integral root to find.
  if (n >= mpz_class(mpz_sizeinbase(z.get_mpz_t(), 2))) return std::nullopt;
  mpz_class r;
  if (!mpz_root(r.get_mpz_t(), z.get_mpz_t(), n.get_ui())) return std::nullopt;
  return r;
}

}  // namespace

std::optional<mpq_class> odd_root(const mpq_class& v, const mpz_class& n) {
  std::optional<mpz_class> num = odd_root_z(v.get_num(), n);
  if (!num) return std::nullopt;
  std::optional<mpz_class> den = odd_root_z(v.get_den(), n);
  if (!den) return std::nullopt;
  // The roots of coprime integers are coprime, and the root of a positive denominator
  // positive: the quotient is already canonical.
  return mpq_class(*num, *den);
}

namespace {

// float_rat turns a NaN or an infinity into 0, which would be a value the function does
// not have.
template <class Fn>
std::optional<mpq_class> in_floats(Fn fn, const mpq_class& x) {
  double y = fn(rat_float(x));
  if (!std::isfinite(y)) return std::nullopt;
  return float_rat(y);
}

}  // namespace

std::optional<mpq_class> sinq(const mpq_class& x) { return in_floats([](double v) { return std::sin(v); }, x); }
std::optional<mpq_class> cosq(const mpq_class& x) { return in_floats([](double v) { return std::cos(v); }, x); }
std::optional<mpq_class> tanq(const mpq_class& x) { return in_floats([](double v) { return std::tan(v); }, x); }
std::optional<mpq_class> asinq(const mpq_class& x) { return in_floats([](double v) { return std::asin(v); }, x); }
std::optional<mpq_class> acosq(const mpq_class& x) { return in_floats([](double v) { return std::acos(v); }, x); }
std::optional<mpq_class> atanq(const mpq_class& x) { return in_floats([](double v) { return std::atan(v); }, x); }
std::optional<mpq_class> logq(const mpq_class& x) { return in_floats([](double v) { return std::log(v); }, x); }

std::string portray_rat(const mpz_class& n, const mpz_class& d) {
  std::string s = n.get_str();
  if (d != 1) s.append("/").append(d.get_str());
  if (sgn(n) < 0) s.insert(s.begin(), ' ');
  return s;
}

void install_rat_portray() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  term::set_portray_hook([](const Term& t0, std::string& out) {
    Term t = t0.deref();
    if (!t.is("rat", 2)) return false;
    Term n = t.arg(0).deref(), d = t.arg(1).deref();
    if (!n.is_int() || !d.is_int()) return false;
    out += portray_rat(n.int_value(), d.int_value());
    return true;
  });
}

}  // namespace clplib::qstore
