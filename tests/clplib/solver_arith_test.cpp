// The word-sized fast paths of the linear-form arithmetic (mul_q, addmul_q, cmpabs and the
// word gcd under them) against GMP's own operations: same canonical value for small
// operands, for operands at the edge of the word range, and for operands that need the
// GMP path.

#include "clplib/qstore/linear.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

namespace {

using clplib::qstore::addmul_q;
using clplib::qstore::cmpabs;
using clplib::qstore::addmul_q_to;
using clplib::qstore::mul_q;
using clplib::qstore::mul_q_to;

mpq_class q(const char* s) {
  mpq_class r(s);
  r.canonicalize();
  return r;
}

void expect_same(const mpq_class& got, const mpq_class& want) {
  EXPECT_EQ(got, want);
  // Canonical: reduced, positive denominator (operator== of mpq assumes canonical forms).
  mpz_class g;
  mpz_gcd(g.get_mpz_t(), got.get_num_mpz_t(), got.get_den_mpz_t());
  EXPECT_EQ(g, 1) << got.get_str();
  EXPECT_GT(sgn(got.get_den()), 0) << got.get_str();
}

TEST(SolverArith, EdgeOperandsMatchGmp) {
  std::vector<mpq_class> vals = {
      q("0"), q("1"), q("-1"), q("2/3"), q("-2/3"), q("7/12"), q("-5/18"), q("1/4611686018427387903"),
      q("4611686018427387903"), q("-4611686018427387903"), q("4611686018427387904"),  // 2^62: GMP path
      q("4611686018427387903/2"), q("3/4611686018427387902"), q("9223372036854775807"),
      q("18446744073709551617/3"), q("-123456789012345678901234567890/7"), q("3037000499/3037000493"),
      q("-3037000499/6"), q("6/3037000493")};
  for (const auto& a : vals)
    for (const auto& f : vals) {
      expect_same(mul_q(a, f), mpq_class(a * f));
      for (const auto& b : vals) {
        expect_same(addmul_q(a, f, b), mpq_class(a * f + b));
        // Into a target that holds an earlier value (a fraction): nothing of it remains.
        mpq_class r("-7/9"), s("5/11");
        mul_q_to(r, a, f);
        addmul_q_to(s, a, f, b);
        expect_same(r, mpq_class(a * f));
        expect_same(s, mpq_class(a * f + b));
      }
    }
}

TEST(SolverArith, CmpabsMatchesGmp) {
  std::vector<mpq_class> vals = {q("0"), q("1"), q("-1"), q("2/3"), q("-2/3"), q("3/2"), q("-4611686018427387903"),
                                 q("4611686018427387904"), q("-4611686018427387904"), q("1/4611686018427387904"),
                                 q("-123456789012345678901234567890/7"), q("123456789012345678901234567891/7")};
  for (const auto& a : vals)
    for (const auto& b : vals) {
      int want = cmp(mpq_class(abs(a)), mpq_class(abs(b)));
      EXPECT_EQ(cmpabs(a, b), (want > 0) - (want < 0)) << a.get_str() << " " << b.get_str();
    }
}

TEST(SolverArith, WordGcdMatchesStd) {
  using clplib::qstore::detail::gcd_u;
  for (uint64_t a = 0; a < 64; ++a)
    for (uint64_t b = 0; b < 64; ++b) EXPECT_EQ(gcd_u(a, b), std::gcd(a, b)) << a << " " << b;
  std::mt19937_64 rng(11);
  for (int i = 0; i < 200000; ++i) {
    // Operands below 2^63, with common factors of two and three now and then.
    uint64_t a = rng() >> (1 + rng() % 63), b = rng() >> (1 + rng() % 63);
    if (i % 5 == 0) {
      a = (a >> 2) * 3 << (i % 3);
      b = (b >> 2) * 3;
    }
    a >>= 1;
    b >>= 1;
    ASSERT_EQ(gcd_u(a, b), std::gcd(a, b)) << a << " " << b;
  }
}

TEST(SolverArith, RandomSmallFractionsMatchGmp) {
  std::mt19937_64 rng(7);
  auto pick = [&](int bits) {
    int64_t lim = int64_t(1) << bits;
    int64_t n = (int64_t)(rng() % (uint64_t)(2 * lim)) - lim;
    int64_t d = (int64_t)(rng() % (uint64_t)lim) + 1;
    mpq_class r(mpz_class((long)n), mpz_class((long)d));
    r.canonicalize();
    return r;
  };
  for (int bits : {3, 8, 20, 31, 40, 61}) {
    for (int i = 0; i < 3000; ++i) {
      mpq_class a = pick(bits), f = pick(bits), b = pick(bits);
      expect_same(mul_q(a, f), mpq_class(a * f));
      expect_same(addmul_q(a, f, b), mpq_class(a * f + b));
      // Cancelling sums: a*f + (-a*f) is zero.
      expect_same(addmul_q(a, f, mpq_class(-(a * f))), mpq_class(0));
    }
  }
}

}  // namespace
