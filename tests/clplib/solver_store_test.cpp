// The rational store: posting, bindings of determined variables, failures, entailment,
// errors, delayed non-linear constraints, unification with store variables, projection.

#include "clplib/clp_utils.h"
#include "clplib/qstore/arith.h"
#include "clplib/qstore/qstore.h"
#include "term/error.h"
#include "term/ops.h"
#include "term/printer.h"
#include "term/reader.h"
#include "term/trail.h"

#include "parsed.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

namespace {

using clplib::qstore::entailed;
using clplib::qstore::post;
using term::Term;

using clplib_test::Parsed;
using clplib_test::post_all;

std::string show(const Term& t) {
  clplib::qstore::install_rat_portray();
  return term::print_to_string(t);
}

TEST(SolverPrint, RatForms) {
  using clplib::qstore::rat_term;
  EXPECT_EQ(show(rat_term(3)), "3");
  EXPECT_EQ(show(rat_term(-3)), " -3");
  EXPECT_EQ(show(rat_term(mpq_class(1, 2))), "1/2");
  EXPECT_EQ(show(rat_term(mpq_class(-1, 2))), " -1/2");
}

TEST(SolverArith, ReadingNumbers) {
  using clplib::qstore::getq;
  EXPECT_EQ(*getq(term::I(5)), 5);
  EXPECT_EQ(*getq(Term::flt(0.5)), mpq_class(1, 2));
  EXPECT_EQ(*getq(Term::flt(0.1)), mpq_class(1, 10));
  EXPECT_FALSE(getq(term::mk("rat", {term::I(2), term::I(4)})));
  EXPECT_FALSE(getq(term::mk("rat", {term::I(0), term::I(5)})));
  EXPECT_FALSE(getq(term::A("foo")));
  EXPECT_THROW(getq(Term::var()), term::Error);
  EXPECT_EQ(*clplib::qstore::expq(mpq_class(2, 3), -2), mpq_class(9, 4));
  EXPECT_FALSE(clplib::qstore::expq(0, -1));
}

// Table of systems: constraints posted in order, then either failure or the printed
// values of the named variables (a name maps to "_" when it must stay unbound).
struct Case {
  const char* system;
  bool sat;
  std::vector<std::pair<const char*, const char*>> values;
};

class SolverPostTable : public ::testing::TestWithParam<Case> {};

// A system whose last inequality leaves a row resting on its bound at the vertex.
// The first four constraints of systems in which a strict bound meets a row that an
// equation on X brings onto its bound.
#define kStrictAgainstRow "[Y + Z > 1, Y + Z + X =< 1, X + Y >= -1, Z - Y =< -1"

#define kRestingRows \
  "[A - B >= -1, B >= -2, D =< -4, C =< 0, C =< A, D - C =< -4, A - B =< 2, A - B >= 2, B - C =< -2"

TEST_P(SolverPostTable, Posting) {
  const Case& c = GetParam();
  term::Trial trial;
  Parsed p(c.system);
  bool ok = post_all(p.t);
  ASSERT_EQ(ok, c.sat) << c.system;
  if (!ok) return;
  for (auto& [name, val] : c.values) {
    Term v = p[name].deref();
    if (std::string(val) == "_") EXPECT_TRUE(v.is_var()) << c.system << " " << name << " = " << show(v);
    else EXPECT_EQ(show(v), val) << c.system << " " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Edge, SolverPostTable,
    ::testing::Values(
        Case{"[X = 3]", true, {{"X", "3"}}},
        Case{"[2*X = 3]", true, {{"X", "3/2"}}},
        Case{"[0 = 1]", false, {}},
        Case{"[1 =< 0]", false, {}},
        Case{"[0 < 0]", false, {}},
        Case{"[0 =< 0]", true, {}},
        Case{"[X/0 = 1]", false, {}},
        Case{"[X = rat(2, 4)]", false, {}},
        Case{"[X >= 1, X =< 1]", true, {{"X", "1"}}},
        Case{"[X > 1, X =< 1]", false, {}},
        Case{"[X >= 1, X < 1]", false, {}},
        Case{"[X < 1, X >= 1]", false, {}},
        Case{"[X + Y >= 2, X =< 0, Y =< 1]", false, {}},
        Case{"[X + Y >= 1, X =< 0, Y =< 1]", true, {{"X", "0"}, {"Y", "1"}}},
        Case{"[X =\\= 0, X = 0]", false, {}},
        Case{"[X =\\= Y, X = Y]", false, {}},
        Case{"[X - Y = 0, X >= 2, Y =< 2]", true, {{"X", "2"}, {"Y", "2"}}},
        Case{"[X + Y = 10, X - Y = 4]", true, {{"X", "7"}, {"Y", "3"}}},
        Case{"[X >= 0, Y >= 0, Z >= 0, X + Y + Z =< 0]", true, {{"X", "0"}, {"Y", "0"}, {"Z", "0"}}},
        Case{"[X >= Y, Y >= Z, Z >= X + 1]", false, {}},
        Case{"[X >= Y, Y >= Z, Z > X]", false, {}},
        Case{"[X >= Y, Y >= X, X >= 0]", true, {}},
        Case{"[X + 2*Y =< 4, 3*X - Y >= 5, X - Y =< -1]", false, {}},
        Case{"[X + 2*Y =< 4, 3*X - Y >= 5]", true, {{"X", "_"}, {"Y", "_"}}},
        Case{"[X*Y = 6, X = 2]", true, {{"X", "2"}, {"Y", "3"}}},
        Case{"[X*Y = 6, X = 0]", false, {}},
        Case{"[X*X = 4, X = 2]", true, {{"X", "2"}}},
        Case{"[X*X =< 4, X = 3]", false, {}},
        Case{"[((X = 1 ; X = 2), X >= 2)]", true, {{"X", "2"}}},
        Case{"[(X = 1 ; X = 2), X >= 2]", false, {}},
        Case{"[(X = 1 ; X = 2)]", true, {{"X", "1"}}},
        Case{"[X =\\= 1, X >= 1, X =< 1]", false, {}},
        Case{"[min(3, 4) + X = 5]", true, {{"X", "2"}}},
        Case{"[abs(-2) * X = 1]", true, {{"X", "1/2"}}},
        Case{"[X = 2^3]", true, {{"X", "8"}}},
        // B >= -2, B =< C - 2 and C =< 0 make C = 0 and B = -2 without the store solving
        // that equation (a row rests on its bound); a strict bound at the same value
        // then cannot hold.
        Case{kRestingRows ", C < 0]", false, {}},
        Case{kRestingRows ", B < -2]", false, {}},
        Case{kRestingRows ", A < 0]", false, {}},
        Case{kRestingRows ", C =< 0, B >= -2, A >= 0]", true, {}},
        Case{kRestingRows ", D < -4]", true, {}},
        // Y rests at its active bound 1 when it is bound to 0; the rows must be checked at
        // the new value: X =< 2*Y - 3 = -3 and X > -1/3 - Y = -1/3 cannot both hold.
        Case{"[-2*Y >= -2, -3*X - 3*Y < 1, X - 2*Y =< -3, 2*Y = 0]", false, {}},
        Case{"[-2*Y >= -2, -3*X - 3*Y < 1, X - 2*Y =< -3, Y = 1]", true, {{"Y", "1"}, {"X", "_"}}},
        // The last equation makes A = -2/3 the only value left to A, where A - C > -4 no
        // longer holds; the repair after it ends with a step that brings the slack of that
        // strict inequality into the basis exactly on its bound.
        Case{"[A > -4 + C, -2*A + 2*D + 3*B =< 1, 2*D + 3*C = 2, -3*D + 3*C + 2*B < -4, -3*A >= 2, "
             "A + 2*C + D = 2]",
             false, {}},
        Case{"[A >= -4 + C, -2*A + 2*D + 3*B =< 1, 2*D + 3*C = 2, -3*D + 3*C + 2*B < -4, -3*A >= 2, "
             "A + 2*C + D = 2]",
             true, {}},
        // X = 0 leaves Y + Z > 1 and Y + Z =< 1.
        Case{kStrictAgainstRow ", X = 0]", false, {}},
        Case{kStrictAgainstRow ", X =< 0, X >= 0]", false, {}},
        Case{kStrictAgainstRow ", X >= 0, X =< 0]", false, {}},
        Case{kStrictAgainstRow ", X = 0, Y >= 0]", false, {}},
        Case{"[Y + Z >= 2, Y + Z + X =< 1, X + Y >= -1, Z - Y =< -1, X = 0]", false, {}},
        Case{"[Y + Z > 1, Y + Z + X =< 1, X + Y >= -1, Z - Y =< -1, X =< 0]", true, {}},
        Case{"[Y + Z > 1, Y + Z + X =< 1, X + Y >= -1, X = 0]", false, {}},
        Case{"[Y + Z > 1, X + Y >= -1, Z - Y =< -1, X = 0]", true, {{"X", "0"}}},
        // C = 1 leaves rows on strict bounds that a step without a rational move must not
        // trade for each other: the last bound contradicts A < -2 (from the first).
        Case{"[A + C < -1, C = 1, -C - B =< 0, -2*B - C + A < -1, A + C - 1/2*B =< 1, C - A < 1]", false, {}},
        Case{"[A + C < -1, C = 1, -C - B =< 0, -2*B - C + A < -1, A + C - 1/2*B =< 1, C - A < 4]", true, {}},
        // C =< -1 lies below its bound by strict bounds' parts only, where B > 1 needs it;
        // moving C up onto its bound would push B below B > 1.
        Case{"[2*C + 2*B < 0, B > 1, -C >= 1, B + 2*C =< 1, -A - B + 2*C >= 3, 2*A - B - C > 0]", false, {}},
        Case{"[2*C + 2*B < 0, B > 1, -C >= 1, B + 2*C =< 1, -A - B + 2*C >= 3, 2*A - B - C > -20]", true, {}}));

// Fixing X in the first four constraints leaves Y + Z > 1 and Y + Z =< 1. Solving the
// equation puts a strict row on its bound; the repair of another row must not take it
// out of the basis there. Posting, projection (onto nothing and onto Y, Z) and
// entailment all see the contradiction, whichever way X is fixed.
TEST(SolverPost, StrictRowThatAnEquationPutsOnItsBound) {
  for (const char* fix : {"X = 0", "X =< 0, X >= 0", "X >= 0, X =< 0", "0 = X", "2*X = 0"}) {
    std::string text = std::string(kStrictAgainstRow ", ") + fix + "]";
    term::Trial trial;
    Parsed p(text);
    std::vector<Term> cs, res;
    p.t.list_items(cs);
    {
      term::Trial t;
      EXPECT_FALSE(post_all(p.t)) << text;
    }
    EXPECT_FALSE(clplib::project({}, p.t, res)) << text << " gives " << show(Term::list(res));
    EXPECT_FALSE(clplib::project({p["Y"], p["Z"]}, p.t, res)) << text << " gives " << show(Term::list(res));
    std::vector<Term> first4(cs.begin(), cs.begin() + 4);
    ASSERT_TRUE(post_all(Term::list(first4)));
    EXPECT_TRUE(entailed(term::mk("=\\=", {p["X"], term::I(0)}))) << text;
    EXPECT_TRUE(entailed(term::mk("<", {p["X"], term::I(0)}))) << text;
  }
}

TEST(SolverPost, FailureLeavesStoreUnchanged) {
  term::Trial trial;
  Parsed p("[X >= 1, X + Y =< 3, X + Y >= 5]");
  std::vector<Term> cs;
  p.t.list_items(cs);
  ASSERT_TRUE(post(cs[0]));
  ASSERT_TRUE(post(cs[1]));
  auto before = clplib::qstore::project_store({p["X"], p["Y"]});
  EXPECT_FALSE(post(cs[2]));
  auto after = clplib::qstore::project_store({p["X"], p["Y"]});
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(show(before[i]), show(after[i]));
}

TEST(SolverPost, Errors) {
  term::Trial trial;
  Parsed p("f(X, foo(X))");
  EXPECT_THROW(post(term::mk("=", {p["X"], term::A("foo")})), term::Error);
  EXPECT_THROW(post(p.t.arg(1)), term::Error);
  EXPECT_THROW(post(Term::var()), term::Error);
  try {
    post(p.t.arg(1));
  } catch (const term::Error& e) {
    EXPECT_NE(show(e.term()).find("constraint"), std::string::npos);
  }
  try {
    post(term::mk("=", {p["X"], term::A("foo")}));
  } catch (const term::Error& e) {
    EXPECT_NE(show(e.term()).find("expression"), std::string::npos);
  }
  EXPECT_THROW(entailed(term::mk("<=", {p["X"], term::I(1)})), term::Error);
}

TEST(SolverEntailment, Basic) {
  term::Trial trial;
  Parsed p("[X >= 1, Y = 2*X]");
  ASSERT_TRUE(post_all(p.t));
  Term x = p["X"], y = p["Y"];
  EXPECT_TRUE(entailed(term::mk(">=", {x, term::I(0)})));
  EXPECT_FALSE(entailed(term::mk(">=", {x, term::I(2)})));
  EXPECT_TRUE(entailed(term::mk(">=", {y, term::I(2)})));
  EXPECT_TRUE(entailed(term::mk("=", {y, term::mk("*", {term::I(2), x})})));
  EXPECT_TRUE(entailed(term::mk("=\\=", {x, term::I(0)})));
  EXPECT_FALSE(entailed(term::mk("=\\=", {x, term::I(1)})));
  EXPECT_TRUE(entailed(term::mk(",", {term::mk(">", {x, term::I(0)}), term::mk(">", {y, x})})));
  EXPECT_TRUE(entailed(term::mk(";", {term::mk("<", {x, term::I(0)}), term::mk(">", {y, term::I(1)})})));
  // the store is unchanged: X is still free above 1
  EXPECT_TRUE(post(term::mk("=", {x, term::I(5)})));
  EXPECT_EQ(show(y), "10");
}

TEST(SolverEntailment, EqualityThatTheStoreHasNotSolved) {
  term::Trial trial;
  Parsed p(kRestingRows "]");
  ASSERT_TRUE(post_all(p.t));
  EXPECT_TRUE(entailed(term::mk(">=", {p["B"], term::I(-2)})));
  EXPECT_TRUE(entailed(term::mk("=<", {p["B"], term::I(-2)})));
  EXPECT_TRUE(entailed(term::mk(">=", {p["C"], term::I(0)})));
  EXPECT_FALSE(entailed(term::mk(">=", {p["D"], term::I(-4)})));
  // the answers took nothing back: C is still free to be 0
  EXPECT_TRUE(post(term::mk("=", {p["C"], term::I(0)})));
  EXPECT_EQ(show(p["B"]), " -2");
}

TEST(SolverUnify, StoreVariables) {
  {
    term::Trial trial;
    Parsed p("[X >= 2]");
    ASSERT_TRUE(post_all(p.t));
    EXPECT_FALSE(term::unify(p["X"], clplib::qstore::rat_term(1)));
    EXPECT_TRUE(p["X"].deref().is_var());
    EXPECT_THROW(term::unify(p["X"], term::I(1)), term::Error);
    Term z = Term::var();
    ASSERT_TRUE(term::unify(p["X"], z));
    EXPECT_TRUE(entailed(term::mk(">=", {z, term::I(2)})));
    EXPECT_FALSE(post(term::mk("<", {z, term::I(2)})));
  }
  {
    term::Trial trial;
    Parsed p("[X + Y =< 4, X >= 1, Y >= 1, Z = X - Y]");
    ASSERT_TRUE(post_all(p.t));
    ASSERT_TRUE(term::unify(p["X"], p["Y"]));  // an equation X = Y
    EXPECT_TRUE(entailed(term::mk("=", {p["Z"], term::I(0)})));
    EXPECT_TRUE(entailed(term::mk("=<", {p["X"], term::I(2)})));
    EXPECT_FALSE(term::unify(p["X"], clplib::qstore::rat_term(3)));
    EXPECT_TRUE(term::unify(p["X"], clplib::qstore::rat_term(2)));
    EXPECT_EQ(show(p["Z"]), "0");
  }
}

// Projection: the printed constraints.
struct ProjCase {
  const char* system;
  const char* targets;
  const char* expected;  // the printed list
};

class SolverProjectTable : public ::testing::TestWithParam<ProjCase> {};

TEST_P(SolverProjectTable, Dump) {
  const ProjCase& c = GetParam();
  term::Trial trial;
  Parsed p(std::string("f(") + c.system + ", " + c.targets + ")");
  ASSERT_TRUE(post_all(p.t.arg(0)));
  std::vector<Term> targets;
  p.t.arg(1).list_items(targets);
  std::vector<Term> out = clplib::qstore::project_store(targets);
  // name the variables for printing
  std::string text = show(Term::list(out));
  for (auto& [n, v] : p.vars) {
    std::string vn = show(v);
    for (size_t pos; (pos = text.find(vn)) != std::string::npos;) text.replace(pos, vn.size(), n);
  }
  text = std::regex_replace(text, std::regex("_G[0-9]+"), "_");
  EXPECT_EQ(text, c.expected) << c.system;
  // the store is unchanged: the same projection again
  std::vector<Term> again = clplib::qstore::project_store(targets);
  EXPECT_TRUE(term::variant(Term::list(out), Term::list(again)));
}

INSTANTIATE_TEST_SUITE_P(
    Edge, SolverProjectTable,
    ::testing::Values(
        ProjCase{"[X + Y =< 3, X - Y =< 1, Y >= 0]", "[X]", "[X=<2]"},
        ProjCase{"[X >= 2]", "[X]", "[X>=2]"},
        ProjCase{"[X >= 2]", "[Y]", "[]"},
        ProjCase{"[X >= 1, X >= 2]", "[X]", "[X>=2]"},
        ProjCase{"[X > 0]", "[X]", "[X>0]"},
        ProjCase{"[X = Y + 1]", "[X, Y]", "[X=1+Y]"},
        ProjCase{"[X >= 1]", "[]", "[]"},
        ProjCase{"[X >= Y, Y >= 3]", "[X]", "[X>=3]"},
        ProjCase{"[X =< Y, Y =< Z]", "[X, Z]", "[X-Z=<0]"},
        ProjCase{"[X*Y = Z, Z >= 1]", "[X, Y]", "[Y*X-_=0]"},
        ProjCase{"[X*Y = Z, Z >= 1]", "[X, Y, Z]", "[Z>=1,Y*X-Z=0]"},
        // B is made independent keeping its bound B =< 3/2; the elimination of A gives
        // B - 1/2*C >= -4, which nothing else implies.
        ProjCase{"[-2*A - 2*B - C =< 2, -3*A - 3*B =< 1, -2*B + C >= -1, 2*B =< 3, -A - C >= -3]", "[B, C]",
                 "[B-1/2*C>= -4,B-C>= -10/3,B-1/2*C=<1/2,B=<3/2]"}));

}  // namespace

namespace {

// Everything a trial allocated in the store is reclaimed when the trial is undone (the
// records refer to their own variables; undoing the attribute breaks that cycle).
TEST(SolverMemory, TrialReclaimsTheStore) {
  clplib::qstore::install_rat_portray();
  {
    term::Trial warm;
    Parsed p("[X >= 1]");
    post_all(p.t);
  }
  long before = term::live_cells();
  for (int round = 0; round < 3; ++round) {
    term::Trial trial;
    Parsed p("[X + Y =< 3, X - Y =< 1, Y >= 0, Z =\\= X, X*Y = W, X >= 1]");
    ASSERT_TRUE(post_all(p.t));
    std::vector<Term> out = clplib::qstore::project_store({p["X"]});
    EXPECT_FALSE(out.empty());
    EXPECT_TRUE(entailed(term::mk("=<", {p["X"], term::I(2)})));
  }
  EXPECT_EQ(term::live_cells(), before);
}

}  // namespace

namespace {

TEST(SolverDump, CopiesAndEmptyTargets) {
  term::Trial trial;
  Parsed p("[X + Y =< 3, Y >= 1, X - Y = Z]");
  ASSERT_TRUE(post_all(p.t));
  std::vector<Term> copies, cs;
  clplib::qstore::dump({p["X"]}, copies, cs);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(copies[0].deref().is_var());
  EXPECT_FALSE(copies[0].same(p["X"]));
  ASSERT_EQ(cs.size(), 1u);
  EXPECT_EQ(show(cs[0]), show(term::mk("=<", {copies[0], clplib::qstore::rat_term(2)})));
  clplib::qstore::dump({}, copies, cs);
  EXPECT_TRUE(copies.empty());
  EXPECT_TRUE(cs.empty());
  // the later variable of an equation between two new ones is the defined one
  Parsed q("[A - B = 0]");
  ASSERT_TRUE(post_all(q.t));
  EXPECT_TRUE(entailed(term::mk("=", {q["A"], q["B"]})));
  std::vector<Term> out = clplib::qstore::project_store({q["A"], q["B"]});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out[0].arg(0).same(q["A"]));
  EXPECT_TRUE(out[0].arg(1).same(q["B"]));
}

}  // namespace
