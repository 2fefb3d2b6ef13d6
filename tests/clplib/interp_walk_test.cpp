// Expansion of tree-like clauses and the solution walk, fed with hand-made certificates
// (the solver is not involved here).

#include "clplib/horn_solve.h"
#include "term/error.h"
#include "term/ops.h"
#include "term/printer.h"
#include "term/reader.h"
#include "term/trail.h"

#include <gtest/gtest.h>

namespace {

using clplib::Annotation;
using clplib::HornExpansion;
using term::Term;

std::vector<Term> clauses_of(const std::string& text) {
  std::vector<Term> items;
  EXPECT_TRUE(term::parse_term(text).list_items(items));
  return items;
}

// Variables of the expanded list numbered 1, 2, ... in order of first occurrence.
clplib::interpolate::VarMap number_vars(const HornExpansion& x) {
  clplib::interpolate::VarMap map;
  long k = 0;
  for (const Term& v : term::term_variables(Term::list(x.constraints))) map.emplace(++k, v);
  return map;
}

std::string show(const std::vector<Term>& sol) { return term::writeq_to_string(Term::list(sol)); }

TEST(InterpWalk, TwoClauseExampleGivesXAtMostZero) {
  term::Trial trial;
  HornExpansion x;
  ASSERT_TRUE(clplib::horn_build_cs(clauses_of("[clause([X >= 1, q1(X)], false), clause([Y =< 0], q1(Y))]"), x));
  // Y became X: the list is [X >= 1, X =< 0], with one annotation for q1 at 1, length 1.
  EXPECT_TRUE(term::variant(Term::list(x.constraints), term::parse_term("[X >= 1, X =< 0]")));
  ASSERT_EQ(x.annotations.size(), 1u);
  EXPECT_EQ(x.annotations[0].start, 1u);
  EXPECT_EQ(x.annotations[0].length, 1u);
  EXPECT_TRUE(x.annotations[0].children.empty());
  EXPECT_TRUE(x.annotations[0].atom.is("q1", 1));
  EXPECT_TRUE(x.annotations[0].atom.arg(0).same(x.constraints[0].arg(0)));

  auto proof = clplib::interpolate::parse_certificate(term::parse_term(
      "[(41-([rat(1,1), v(1)*rat(-1,1)] =< 0))-rat(1,1), (42-([rat(0,1), v(1)*rat(1,1)] =< 0))-rat(1,1)]"));
  auto sol = clplib::horn_build_solution(x, {41, 42}, proof, number_vars(x));
  ASSERT_EQ(sol.size(), 1u);
  EXPECT_TRUE(term::variant(sol[0], term::parse_term("q1(Z)-(Z =< 0)"))) << show(sol);
  // The pair shares nothing with the clauses.
  EXPECT_FALSE(sol[0].arg(0).arg(0).same(x.constraints[0].arg(0)));
}

// Root: false :- X >= 1, X =< 0, q1(X), q2(X); its own constraints contradict. The solver
// stops at the second constraint, so only two numbers exist.
TEST(InterpWalk, InfeasibleRootGivesEveryNodeTheTrivialFormula) {
  term::Trial trial;
  HornExpansion x;
  ASSERT_TRUE(clplib::horn_build_cs(
      clauses_of("[clause([X >= 1, X =< 0, q1(X), q2(X)], false), clause([Y >= 5], q1(Y)), clause([W = 3], q2(W))]"),
      x));
  ASSERT_EQ(x.constraints.size(), 4u);
  ASSERT_EQ(x.annotations.size(), 2u);
  EXPECT_EQ(x.annotations[1].start, 3u);
  auto proof = clplib::interpolate::parse_certificate(term::parse_term(
      "[(1-([rat(1,1), v(1)*rat(-1,1)] =< 0))-rat(1,1), (2-([rat(0,1), v(1)*rat(1,1)] =< 0))-rat(1,1)]"));
  auto sol = clplib::horn_build_solution(x, {1, 2}, proof, number_vars(x));
  // Post-order is q1, q2; the solution lists them in reverse.
  EXPECT_TRUE(term::variant(Term::list(sol), term::parse_term("[q2(A)-(rat(0,1) =< 0), q1(B)-(rat(0,1) =< 0)]")))
      << show(sol);
}

// false :- X >= 0, q1(X), q3(X).   q1(Y) :- q2(Y).   q2(Z) :- Z >= 1, Z =< 0.   q3(U) :- U = 7.
// The certificate uses only the leaf q2's constraints: q2 and its ancestor q1 get their sum,
// q3 the trivial formula.
TEST(InterpWalk, LeafOnlyProofReachesThePathToTheRoot) {
  term::Trial trial;
  HornExpansion x;
  ASSERT_TRUE(clplib::horn_build_cs(clauses_of("[clause([X >= 0, q1(X), q3(X)], false), clause([q2(Y)], q1(Y)),"
                                               " clause([Z >= 1, Z =< 0], q2(Z)), clause([U = 7], q3(U))]"),
                                    x));
  ASSERT_EQ(x.constraints.size(), 4u);  // X >= 0, Z >= 1, Z =< 0, U = 7
  ASSERT_EQ(x.annotations.size(), 2u);
  EXPECT_EQ(x.annotations[0].start, 1u);
  EXPECT_EQ(x.annotations[0].length, 2u);
  ASSERT_EQ(x.annotations[0].children.size(), 1u);
  EXPECT_EQ(x.annotations[0].children[0].start, 0u);
  EXPECT_EQ(x.annotations[0].children[0].length, 2u);
  EXPECT_EQ(x.annotations[1].start, 3u);
  auto proof = clplib::interpolate::parse_certificate(term::parse_term(
      "[(11-([rat(1,1), v(1)*rat(-1,1)] =< 0))-rat(1,1), (12-([rat(0,1), v(1)*rat(1,1)] =< 0))-rat(1,1)]"));
  auto sol = clplib::horn_build_solution(x, {10, 11, 12}, proof, number_vars(x));
  EXPECT_TRUE(term::variant(Term::list(sol), term::parse_term("[q3(A)-(rat(0,1) =< 0), q1(B)-(rat(1,1) =< 0),"
                                                              " q2(C)-(rat(1,1) =< 0)]")))
      << show(sol);
}

// A clause whose body holds only atoms whose clauses have no constraints: zero-length
// blocks are walked where they stand and get the trivial formula.
TEST(InterpWalk, EmptyBlocksAreWalkedInPlace) {
  term::Trial trial;
  HornExpansion x;
  ASSERT_TRUE(clplib::horn_build_cs(
      clauses_of("[clause([X >= 1, q1(X), q2(X)], false), clause([], q1(Y)), clause([W =< 0], q2(W))]"), x));
  ASSERT_EQ(x.annotations.size(), 2u);
  EXPECT_EQ(x.annotations[0].start, 1u);
  EXPECT_EQ(x.annotations[0].length, 0u);
  EXPECT_EQ(x.annotations[1].start, 1u);
  auto proof = clplib::interpolate::parse_certificate(term::parse_term(
      "[(1-([rat(1,1), v(1)*rat(-1,1)] =< 0))-rat(1,1), (2-([rat(0,1), v(1)*rat(1,1)] =< 0))-rat(1,1)]"));
  auto sol = clplib::horn_build_solution(x, {1, 2}, proof, number_vars(x));
  EXPECT_TRUE(term::variant(Term::list(sol), term::parse_term("[q2(A)-(A =< 0), q1(B)-(rat(0,1) =< 0)]")))
      << show(sol);
}

// DAG form: one clause named by two atoms is expanded twice and yields two entries.
TEST(InterpWalk, SharedClauseIsExpandedPerUse) {
  term::Trial trial;
  HornExpansion x;
  ASSERT_TRUE(clplib::horn_build_cs(
      clauses_of("[clause([X >= Y + 1, q1(X), q1(Y)], false), clause([Z = 4], q1(Z))]"), x));
  ASSERT_EQ(x.constraints.size(), 3u);
  ASSERT_EQ(x.annotations.size(), 2u);
  EXPECT_FALSE(x.constraints[1].arg(0).same(x.constraints[2].arg(0)));
}

TEST(InterpWalk, NoRootMeansNoExpansion) {
  HornExpansion x;
  EXPECT_FALSE(clplib::horn_build_cs(clauses_of("[clause([X >= 1], q1(X))]"), x));
  EXPECT_FALSE(clplib::horn_build_cs({}, x));
}

TEST(InterpWalk, NthSequenceTakesWhatExists) {
  const std::vector<long> l{5, 6, 7};
  EXPECT_EQ(clplib::nth_sequence(l, 1, 3), (std::vector<long>{6, 7}));
  EXPECT_EQ(clplib::nth_sequence(l, 2, 9), (std::vector<long>{7}));
  EXPECT_TRUE(clplib::nth_sequence(l, 3, 5).empty());
  EXPECT_TRUE(clplib::nth_sequence(std::vector<long>{}, 0, 2).empty());
}

}  // namespace
