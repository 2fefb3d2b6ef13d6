// The non-linear corner of the rational store: the floating-point functions of the
// arithmetic, equations over sin, cos, tan and exp solved once the value of the atom is
// known, and disjunctions whose second alternative is offered on backtracking.

#include "clplib/qstore/arith.h"
#include "clplib/qstore/nf.h"
#include "clplib/qstore/qstore.h"
#include "term/ops.h"
#include "term/trail.h"

#include "parsed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using clplib::qstore::post;
using clplib::qstore::rat_float;
using clplib_test::Parsed;
using clplib_test::post_all;
using term::Term;

using Fn = std::optional<mpq_class> (*)(const mpq_class&);

struct FnCase {
  const char* name;
  Fn q;
  double (*f)(double);
};

double f_sin(double x) { return std::sin(x); }
double f_cos(double x) { return std::cos(x); }
double f_tan(double x) { return std::tan(x); }
double f_asin(double x) { return std::asin(x); }
double f_acos(double x) { return std::acos(x); }
double f_atan(double x) { return std::atan(x); }
double f_log(double x) { return std::log(x); }

const FnCase kFns[] = {
    {"sinq", clplib::qstore::sinq, f_sin},    {"cosq", clplib::qstore::cosq, f_cos},
    {"tanq", clplib::qstore::tanq, f_tan},    {"asinq", clplib::qstore::asinq, f_asin},
    {"acosq", clplib::qstore::acosq, f_acos}, {"atanq", clplib::qstore::atanq, f_atan},
    {"logq", clplib::qstore::logq, f_log},
};

const FnCase& fn(const std::string& name) {
  for (const FnCase& f : kFns)
    if (name == f.name) return f;
  throw std::invalid_argument(name);
}

// Inside the domain the value is the floating-point value of the function at the
// argument's float, as a rational that converts back to that float (up to the rounding
// of the conversions of large integers).
TEST(SolverArith, FloatingPointFunctionsRoundTrip) {
  const mpq_class args[] = {mpq_class(0), mpq_class(1, 2), mpq_class(-1, 3), mpq_class(1), mpq_class(-1),
                            mpq_class(7, 10), mpq_class(22, 7)};
  for (const FnCase& f : kFns)
    for (const mpq_class& x : args) {
      double want = f.f(rat_float(x));
      if (!std::isfinite(want)) continue;
      SCOPED_TRACE(std::string(f.name) + "(" + x.get_str() + ")");
      std::optional<mpq_class> got = f.q(x);
      ASSERT_TRUE(got);
      EXPECT_DOUBLE_EQ(rat_float(*got), want);
    }
}

// A float reads as the first continued-fraction convergent whose correctly rounded
// quotient is the float itself: the short fraction a decimal literal stands for, not the
// float's exact binary value.
TEST(SolverArith, FloatsReadAsTheirFirstExactConvergent) {
  struct Case {
    double f;
    const char* want;
  };
  const Case cases[] = {
      {1.1, "11/10"},
      {0.35, "7/20"},
      {2.2, "11/5"},
      {0.5, "1/2"},
      {0.1, "1/10"},
      {-0.35, "-7/20"},
      {-2.5, "-5/2"},
      {3.0, "3"},
      {0.0, "0"},
      {0.001, "1/1000"},
      {123.456, "15432/125"},
      {1.0 / 3.0, "1/3"},
      {2.71828182, "135914091/50000000"},  // the constant #(e)
      // 0.1 + 0.2 is not the float of 3/10; its first exact convergent is long.
      {0.1 + 0.2, "1125899906842624/3752999689475413"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    mpq_class got = clplib::qstore::float_rat(c.f);
    EXPECT_EQ(got.get_str(), c.want);
    EXPECT_EQ(clplib::qstore::quotient_double(got.get_num(), got.get_den()), c.f);
  }
  // Posted as a constraint, the float is the same rational.
  term::Trial trial;
  Parsed p("[X = 1.1, Y = 0.35 + 2.2]");
  ASSERT_TRUE(post_all(p.t));
  mpq_class x, y;
  ASSERT_TRUE(clplib::qstore::is_rat_term(p["X"], &x));
  ASSERT_TRUE(clplib::qstore::is_rat_term(p["Y"], &y));
  EXPECT_EQ(x, mpq_class(11, 10));
  EXPECT_EQ(y, mpq_class(51, 20));
}

// quotient_double(N, D) is the float nearest to N/D (ties to even): no float lies closer,
// checked exactly over rationals; near and below the smallest normal float too.
TEST(SolverArith, QuotientIsTheNearestFloat) {
  using clplib::qstore::quotient_double;
  auto even = [](double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits & 1) == 0;
  };
  auto nearest = [&](const mpz_class& n, const mpz_class& d, double x) {
    mpq_class exact(n, d);
    exact.canonicalize();
    if (std::isinf(x)) return abs(exact) >= mpq_class(std::numeric_limits<double>::max());
    mpq_class err = abs(exact - mpq_class(x));
    for (double y : {std::nextafter(x, -INFINITY), std::nextafter(x, INFINITY)}) {
      if (std::isinf(y)) continue;
      mpq_class other = abs(exact - mpq_class(y));
      if (other < err || (other == err && !even(x))) return false;
    }
    return true;
  };
  auto pow2 = [](unsigned long k) {
    mpz_class r;
    mpz_ui_pow_ui(r.get_mpz_t(), 2, k);
    return r;
  };
  struct Case {
    mpz_class n, d;
    double want;
  };
  const Case cases[] = {
      {mpz_class("2476979795053773"), pow2(51), 1.1},  // 1.1 exactly
      {11, 10, 1.1},
      {-7, 20, -0.35},
      {1, 3, 1.0 / 3.0},
      {pow2(53) + 1, 1, 9007199254740992.0},  // a tie, to even
      {pow2(53) + 3, 1, 9007199254740996.0},  // a tie, to even
      {1, 1, 1.0},
      {0, 5, 0.0},
      // 2^-1074 is the smallest float; half of it is a tie that goes to 0, three quarters
      // of it round up.
      {1, pow2(1074), std::numeric_limits<double>::denorm_min()},
      {1, pow2(1075), 0.0},
      {3, pow2(1076), std::numeric_limits<double>::denorm_min()},
      {pow2(1022) - 1, pow2(2044), std::numeric_limits<double>::min()},  // rounds up to 2^-1022
      {pow2(1024), 1, INFINITY},
      {pow2(1024) - pow2(970), 1, INFINITY},  // halfway past the largest float
      {pow2(1024) - pow2(970) - 1, 1, std::numeric_limits<double>::max()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n.get_str() + "/" + c.d.get_str());
    const mpz_class &n = c.n, &d = c.d;
    EXPECT_EQ(quotient_double(n, d), c.want);
    EXPECT_EQ(quotient_double(-n, d), -c.want);
    EXPECT_EQ(quotient_double(n, -d), -c.want);
  }
  // Random operands of up to 1100 bits, and small ones, where double division is exact
  // rounding of exact operands.
  gmp_randclass rnd(gmp_randinit_default);
  rnd.seed(21);
  for (int i = 0; i < 20000; ++i) {
    mpz_class n = rnd.get_z_bits(1 + mpz_class(rnd.get_z_range(1100)).get_ui());
    mpz_class d = rnd.get_z_bits(1 + mpz_class(rnd.get_z_range(1100)).get_ui()) + 1;
    double x = quotient_double(n, d);
    ASSERT_TRUE(nearest(n, d, x)) << n.get_str() << "/" << d.get_str() << " gave " << x;
    // Around and below the smallest normal float.
    mpz_class m = rnd.get_z_bits(1 + mpz_class(rnd.get_z_range(60)).get_ui()) + 1;
    mpz_class e = (m << (1000 + mpz_class(rnd.get_z_range(90)).get_ui())) + rnd.get_z_bits(40);
    ASSERT_TRUE(nearest(m, e, quotient_double(m, e))) << m.get_str() << "/" << e.get_str();
    mpz_class a = rnd.get_z_bits(53), b = rnd.get_z_bits(53) + 1;
    ASSERT_EQ(quotient_double(a, b), a.get_d() / b.get_d()) << a.get_str() << "/" << b.get_str();
  }
}

// A power of a non-constant form is expanded up to the exponent 4096, and only while no
// exponent of the result passes it; beyond, it stays an exp atom (nested powers multiply
// their exponents, which would pass the range of a factor's exponent). Powers of
// constants are evaluated whatever the exponent.
TEST(SolverNormalForm, PowersAreExpandedUpToTheBound) {
  struct Case {
    const char* term;
    const char* form;
  };
  const Case cases[] = {
      {"(X + 1)^2", "1+2*X+X^2"},
      {"(2*X)^3", "8*X^3"},
      {"X^4096", "X^4096"},
      {"X^(-4096)", "X^ -4096"},
      {"X^4097", "exp(X,4097)"},
      {"X^(-4097)", "exp(X, -4097)"},
      {"(X^64)^64", "X^4096"},
      {"(X^64)^65", "exp(X^64,65)"},
      {"(X^2 + 1)^2049", "exp(1+X^2,2049)"},
      {"((X^4096)^4096)^4096", "exp(X^4096,4096)^4096"},
      {"pow(X, 3) - X^3", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    Parsed p(c.term);
    clplib::qstore::NF f;
    ASSERT_TRUE(clplib::qstore::nf(p.t, f));
    EXPECT_EQ(p.show(clplib::qstore::nf_to_term(f)), c.form);
  }
  Parsed big("2^100000 - 2^99999");
  clplib::qstore::NF f;
  ASSERT_TRUE(clplib::qstore::nf(big.t, f));
  mpq_class k;
  ASSERT_TRUE(clplib::qstore::nf_constant(f, &k));
  mpz_class want;
  mpz_ui_pow_ui(want.get_mpz_t(), 2, 99999);
  EXPECT_EQ(k, mpq_class(want));
}

TEST(SolverArith, FloatingPointFunctionValues) {
  struct Case {
    const char* fn;
    mpq_class x;
    std::optional<double> want;  // nullopt: outside the domain
  };
  const double pi = std::acos(-1.0);
  const Case cases[] = {
      {"sinq", 0, 0.0},
      {"cosq", 0, 1.0},
      {"asinq", 0, 0.0},
      {"asinq", mpq_class(1, 2), pi / 6},
      {"asinq", -1, -pi / 2},
      {"acosq", 1, 0.0},
      {"acosq", mpq_class(1, 2), pi / 3},
      {"acosq", -1, pi},
      {"atanq", 0, 0.0},
      {"atanq", 1, pi / 4},
      {"logq", 1, 0.0},
      {"logq", 8, 3 * std::log(2.0)},
      {"asinq", 2, std::nullopt},
      {"acosq", mpq_class(-3, 2), std::nullopt},
      {"logq", 0, std::nullopt},
      {"logq", -1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fn) + "(" + c.x.get_str() + ")");
    std::optional<mpq_class> got = fn(c.fn).q(c.x);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (!got) continue;
    EXPECT_NEAR(rat_float(*got), *c.want, 1e-15);
    // Exact zeros and ones stay exact.
    if (*c.want == 0.0 || *c.want == 1.0) {
      EXPECT_EQ(*got, mpq_class(*c.want));
    }
  }
  // A negative base with a fractional exponent has no floating-point power.
  EXPECT_FALSE(clplib::qstore::expq(-8, mpq_class(1, 2)));
  EXPECT_EQ(*clplib::qstore::expq(9, mpq_class(1, 2)), 3);
}

// The system is posted; then X is unbound (want empty) or bound to a value within 1e-12
// of want, or exactly want_exact when that is given.
struct InvCase {
  const char* system;
  bool sat;
  std::optional<double> want;
  const char* want_exact;
};

void expect_solution(const InvCase& c) {
  SCOPED_TRACE(c.system);
  term::Trial trial;
  Parsed p(c.system);
  ASSERT_EQ(post_all(p.t), c.sat);
  if (!c.sat) return;
  Term x = p["X"].deref();
  if (!c.want) {
    EXPECT_TRUE(x.is_var()) << p.show(x);
    return;
  }
  mpq_class v;
  ASSERT_TRUE(clplib::qstore::is_rat_term(x, &v)) << p.show(x);
  EXPECT_NEAR(rat_float(v), *c.want, 1e-12);
  if (c.want_exact) {
    EXPECT_EQ(p.show(x), c.want_exact);
  }
}

TEST(SolverInversion, EquationsOverInvertibleAtoms) {
  const double pi = std::acos(-1.0);
  const InvCase cases[] = {
      // The atom's value is 0.
      {"[sin(X) = 0]", true, 0.0, "0"},
      {"[tan(X) = 0]", true, 0.0, "0"},
      {"[sin(X + 1) = 0]", true, -1.0, " -1"},
      {"[sin(sin(X)) = 0]", true, 0.0, "0"},
      // A constant and the atom: value -c/K.
      {"[cos(X) = 1]", true, 0.0, "0"},
      {"[2*sin(X) = 1]", true, pi / 6, nullptr},
      {"[sin(X) + 1 = 0]", true, -pi / 2, nullptr},
      {"[tan(X) = 1]", true, pi / 4, nullptr},
      {"[cos(2*X) = 0]", true, pi / 4, nullptr},
      // The atom to the power -1: value -K/c.
      {"[1/sin(X) = 2]", true, pi / 6, nullptr},
      // exp with a constant base: the exponent; with a constant exponent: the base.
      {"[exp(2, X) = 8]", true, 3.0, "3"},
      {"[2^X = 1/4]", true, -2.0, " -2"},
      {"[exp(X, 1/2) = 3]", true, 9.0, "9"},
      {"[X^(1/3) = 2]", true, 8.0, "8"},
      {"[exp(X, 1/2) = 0]", true, 0.0, "0"},
      // Not invertible: the equation waits.
      {"[exp(1, X) = 1]", true, std::nullopt, nullptr},
      {"[exp(X, -1/2) = 0]", true, std::nullopt, nullptr},
      {"[exp(-2, X) = 4]", true, std::nullopt, nullptr},
      {"[exp(2, X) = -4]", true, std::nullopt, nullptr},
      // A power with a fractional exponent is never negative: 9^(1/2) is 3, not -3.
      {"[exp(X, 1/2) = -3]", true, std::nullopt, nullptr},
      {"[X^(1/3) = -2]", true, std::nullopt, nullptr},
      {"[exp(X, 1/2) = -3, X = 9]", false, std::nullopt, nullptr},
      {"[abs(X) = 1]", true, std::nullopt, nullptr},
      {"[min(X, 3) = 1]", true, std::nullopt, nullptr},
      {"[sin(X) = 2]", true, std::nullopt, nullptr},
      {"[sin(X) + cos(X) = 1]", true, std::nullopt, nullptr},
      // The value becomes known later: the waiting equation is solved then.
      {"[sin(X) = Y, Y = 0]", true, 0.0, "0"},
      {"[exp(B, X) = Y, B = 2, Y = 8]", true, 3.0, "3"},
      {"[exp(B, X) = Y, Y = 8, B = 2]", true, 3.0, "3"},
      // The argument is known: the atom is evaluated.
      {"[sin(X) = Y, X = 0, Y = 0]", true, 0.0, "0"},
      {"[sin(X) = Y, X = 0, Y = 1]", false, std::nullopt, nullptr},
      // Inversion takes the principal value.
      {"[sin(X) = 0, X >= 1]", false, std::nullopt, nullptr},
      {"[X >= 1, sin(X) = 0]", false, std::nullopt, nullptr},
  };
  for (const InvCase& c : cases) expect_solution(c);
}

// An integral power of a non-constant form, expanded up to the exponent 4096 and an exp
// atom beyond, never loses a real root: an equation that leaves the base two values (an
// even power of a non-zero value) or an irrational one waits until the base is known, and
// only a base that the equation fixes to one rational (a power equal to 0, an odd power of
// a rational root) is bound.
TEST(SolverInversion, IntegralPowersKeepEveryRoot) {
  const InvCase cases[] = {
      // Even powers beyond the bound: 1 and -1 are both roots of X^5000 = 1.
      {"[X^5000 = 1]", true, std::nullopt, nullptr},
      {"[X^5000 = 1, X < 0]", true, std::nullopt, nullptr},
      {"[X^5000 = 1, X < 0, X = -1]", true, -1.0, " -1"},
      {"[X^5000 = 1, X = -1]", true, -1.0, " -1"},
      {"[X^5000 = 1, X = 1]", true, 1.0, "1"},
      {"[X = -1, X^5000 = 1]", true, -1.0, " -1"},
      {"[X^5000 = 1, X = 2]", false, std::nullopt, nullptr},
      {"[X^5000 = 1, X = 0]", false, std::nullopt, nullptr},
      {"[2*X^5000 = 2, X = -1]", true, -1.0, " -1"},
      {"[X^5000 = 0]", true, 0.0, "0"},
      {"[X^5000 = -1]", true, std::nullopt, nullptr},  // no real root: waits as X^4 = -1 does
      {"[X^5000 = 2]", true, std::nullopt, nullptr},
      {"[X^5000 = (1/2)^5000]", true, std::nullopt, nullptr},
      {"[X^5000 = (1/2)^5000, X = -1/2]", true, -1.0 / 2, " -1/2"},
      {"[X^(-5000) = 1]", true, std::nullopt, nullptr},
      {"[X^(-5000) = 1, X = -1]", true, -1.0, " -1"},
      {"[(X + 1)^5000 = 1]", true, std::nullopt, nullptr},
      {"[(X + 1)^5000 = 1, X = -2]", true, -2.0, " -2"},
      {"[(X + 1)^5000 = 0]", true, -1.0, " -1"},
      {"[(X^3001)^2 = 1]", true, std::nullopt, nullptr},
      {"[(X^3001)^2 = 1, X = -1]", true, -1.0, " -1"},
      {"[X^5000 = Y, Y = 1]", true, std::nullopt, nullptr},
      {"[X^5000 = Y, Y = 1, X = -1]", true, -1.0, " -1"},
      // Odd powers beyond the bound: the one real root, when it is rational.
      {"[X^5001 = 1]", true, 1.0, "1"},
      {"[X^5001 = -1]", true, -1.0, " -1"},
      {"[X^5001 + 1 = 0]", true, -1.0, " -1"},
      {"[X^5001 = 0]", true, 0.0, "0"},
      {"[X^5001 = -(2/3)^5001]", true, -2.0 / 3, " -2/3"},
      {"[X^5001 = 2]", true, std::nullopt, nullptr},
      {"[X^5001 = 3*2^5001]", true, std::nullopt, nullptr},
      {"[X^5001 = 2, X = 1]", false, std::nullopt, nullptr},
      {"[X^(-5001) = 8^5001]", true, 1.0 / 8, "1/8"},
      {"[X^(-5001) = 0]", true, std::nullopt, nullptr},
      {"[(X + 1)^5001 = -1]", true, -2.0, " -2"},
      {"[X^5001 = Y, Y = -1]", true, -1.0, " -1"},
      {"[X^5001 = -1, X >= 0]", false, std::nullopt, nullptr},
      {"[X^(10^30 + 1) = -1]", true, -1.0, " -1"},
      {"[X^(10^30 + 1) = 2]", true, std::nullopt, nullptr},
      {"[X^(10^30) = 1]", true, std::nullopt, nullptr},
      // Below the bound a power of a variable other than 1 and -1 waits unless it is 0.
      {"[X^4 = 1]", true, std::nullopt, nullptr},
      {"[X^4 = 1, X < 0]", true, std::nullopt, nullptr},
      {"[X^4 = 1, X = -1]", true, -1.0, " -1"},
      {"[X^4 = -1]", true, std::nullopt, nullptr},
      {"[X^4 = 0]", true, 0.0, "0"},
      {"[X^3 = 8]", true, std::nullopt, nullptr},
      {"[X^3 = 8, X = 2]", true, 2.0, "2"},
      {"[X^3 = 0]", true, 0.0, "0"},
  };
  for (const InvCase& c : cases) expect_solution(c);
}

// {(C1 ; C2)} offers C1 first and C2 on backtracking.
TEST(SolverDisjunction, SecondAlternativeOnBacktracking) {
  term::Trial trial;
  Parsed p("f((X = 1 ; X = 2), (Y = 1 ; Y = 2))");
  Term x = p["X"], y = p["Y"];
  std::vector<std::string> seen;
  auto record = [&]() {
    seen.push_back(p.show(x));
    return false;
  };
  EXPECT_FALSE(post(p.t.arg(0), record));
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "2"}));
  EXPECT_TRUE(x.deref().is_var());

  // The first way that makes the continuation succeed stays.
  ASSERT_TRUE(post(p.t.arg(0), [&]() { return post(term::mk(">=", {x, term::I(2)})); }));
  EXPECT_EQ(p.show(x), "2");
}

TEST(SolverDisjunction, NestedAlternativesInOrder) {
  term::Trial trial;
  Parsed p("((X = 1 ; X = 2), (Y = 1 ; Y = 2))");
  std::vector<std::string> seen;
  EXPECT_FALSE(post(p.t, [&]() {
    seen.push_back(p.show(p["X"]) + "," + p.show(p["Y"]));
    return false;
  }));
  EXPECT_EQ(seen, (std::vector<std::string>{"1,1", "1,2", "2,1", "2,2"}));
  // Without a continuation the first way is kept.
  ASSERT_TRUE(post(p.t));
  EXPECT_EQ(p.show(p["X"]) + "," + p.show(p["Y"]), "1,1");
}

TEST(SolverDisjunction, InconsistentAlternativeIsPassedOver) {
  term::Trial trial;
  Parsed p("f(X >= 3, (X = 1 ; X = 4))");
  ASSERT_TRUE(post(p.t.arg(0)));
  std::vector<std::string> seen;
  EXPECT_FALSE(post(p.t.arg(1), [&]() {
    seen.push_back(p.show(p["X"]));
    return false;
  }));
  EXPECT_EQ(seen, std::vector<std::string>{"4"});
}

}  // namespace
