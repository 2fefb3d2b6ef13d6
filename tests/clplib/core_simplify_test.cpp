// Unsatisfiable cores of tree-like Horn clauses: the core of -compute-core, the core
// simplifier and the class-based core simplifier. Every result that claims a conflict is
// checked with the Horn solver: it must still be unsatisfiable.

#include "clplib/horn_core.h"

#include "clplib/horn_solve.h"
#include "clplib/horn_utils.h"
#include "term/ops.h"
#include "term/printer.h"
#include "term/reader.h"
#include "term/trail.h"
#include "utils/profiling.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using term::Term;

std::vector<Term> items(const Term& list) {
  std::vector<Term> v;
  list.deref().list_items(v);
  return v;
}

std::vector<Term> clauses_of(const char* text) { return items(term::parse_term(text)); }

// Variables named A, B, ... in order of first occurrence, over the whole list.
std::string canon(const std::vector<Term>& v) {
  term::Trial trial;
  Term t = Term::list(v);
  int i = 0;
  for (auto& x : term::term_variables(t)) term::unify(x, Term::atom(std::string(1, static_cast<char>('A' + i++))));
  return term::print_to_string(t);
}

// The head names of the clauses, in order.
std::string heads(const std::vector<Term>& v) {
  std::string s;
  for (const Term& c : v) {
    Term h = c.deref().arg(c.deref().arity() - 1).deref();
    s += (s.empty() ? "" : " ") + h.functor().name();
  }
  return s;
}

// The Horn solver finds the clauses unsatisfiable (it answers with interpolants).
bool unsat(const std::vector<Term>& clauses) {
  term::Trial trial;
  Term answer;
  return clplib::horn_solve(clauses, answer) && !answer.is_atom("true");
}

class CoreTest : public testing::Test {
protected:
  void SetUp() override {
    utils::flush_watch();
    clplib::install_horn_utils_watches();
  }
  // The simplifiers with standard output captured into printed.
  bool simplify(const std::vector<Term>& in, std::vector<Term>& out) {
    return captured([&] { return clplib::core_simplify_tree_like_horn_clauses(Term::atom("false"), in, out); });
  }
  bool by_class(const std::vector<Term>& in, std::vector<Term>& out) {
    return captured([&] { return clplib::class_core_simplify_tree_like_horn_clauses(Term::atom("false"), in, out); });
  }
  template <class F>
  bool captured(F f) {
    testing::internal::CaptureStdout();
    bool ok = false;
    try {
      ok = f();
    } catch (...) {
      release();
      throw;
    }
    release();
    return ok;
  }
  void release() {
    term::out_stdout().flush();
    std::fflush(stdout);
    printed = testing::internal::GetCapturedStdout();
  }
  std::string printed;
};

// R (false) has atoms q1 (q) and q2 (r); q1 has atom q3 (a); q3 has atom q4 (a1); q3 and
// q4 conflict, and the conflict shows when q4 is posted.
const char* const kFive =
    "[clause([q1(A), q2(B)], false),"
    " clause([q3(C)], q1(A0)),"
    " clause([D >= 1, q4(D)], q3(C0)),"
    " clause([E =< 0], q4(E)),"
    " clause([F >= 0], q2(F))]";

TEST_F(CoreTest, CoreSimplifyClosesAtTheCommonAncestor) {
  std::vector<Term> out;
  ASSERT_TRUE(simplify(clauses_of(kFive), out));
  EXPECT_EQ(printed, "core_simplify_tree_like_horn_clauses: 5 -> 3\n");
  // q takes the place of the root; R and r are gone.
  EXPECT_EQ(canon(out), "[clause([q3(A)],false),clause([B>=1,q4(B)],q3(A)),clause([B=<0],q4(B))]");
  EXPECT_TRUE(unsat(out));
}

TEST_F(CoreTest, SatisfiableClausesFailWithoutALine) {
  // The leaf's bound does not contradict the root.
  const char* sat = "[clause([A >= 0, q1(A)], false), clause([B =< 5], q1(B))]";
  std::vector<Term> out;
  EXPECT_FALSE(simplify(clauses_of(sat), out));
  EXPECT_EQ(printed, "");

  std::vector<Term> core;
  EXPECT_FALSE(clplib::horn_compute_core(clauses_of(sat), core));

  EXPECT_FALSE(by_class(clauses_of(sat), out));
  EXPECT_EQ(printed, "class_core_simplify_tree_like_horn_clauses: 2 -> 2\n");
  // The visited clauses in three-field form, last visited first: no solver takes them.
  EXPECT_EQ(canon(out), "[clause([A=<5],[],q1(A)),clause([B>=0],[q1(B)],false)]");
}

TEST_F(CoreTest, CoreSimplifyOfAConflictInsideOneClause) {
  // The first clause visited is unsatisfiable by itself: it is the whole result.
  const char* text = "[clause([A >= 1, A =< 0, q1(B)], false), clause([C >= 0], q1(C))]";
  std::vector<Term> out;
  ASSERT_TRUE(simplify(clauses_of(text), out));
  EXPECT_EQ(printed, "core_simplify_tree_like_horn_clauses: 2 -> 1\n");
  EXPECT_EQ(heads(out), "false");
  EXPECT_TRUE(unsat(out));
}

TEST_F(CoreTest, CoreSimplifyKeepsSiblingsThatConflict) {
  // The two children of the root conflict through the root's constraint: the root takes
  // both back in closing mode.
  const char* text =
      "[clause([A + B >= 3, q1(A), q2(B)], false),"
      " clause([X =< 1, W >= 7], q1(X)),"
      " clause([Y =< 1], q2(Y))]";
  std::vector<Term> out;
  ASSERT_TRUE(simplify(clauses_of(text), out));
  EXPECT_EQ(printed, "core_simplify_tree_like_horn_clauses: 3 -> 3\n");
  // W >= 7 has a variable of its own: it is dropped before the projection.
  EXPECT_EQ(canon(out), "[clause([A+B>=3,q1(A),q2(B)],false),clause([A=<1],q1(A)),clause([B=<1],q2(B))]");
  EXPECT_TRUE(unsat(out));
}

TEST_F(CoreTest, AVariableThatCancelsOutDoesNotLetAConstraintGo) {
  // Z occurs nowhere else, but Z - Z >= 1 holds for no Z: the constraint stays, and so
  // does the conflict. Y + W >= 0 with W of its own can go: some W satisfies it.
  const char* text = "[clause([Z - Z >= 1, q1(Y)], false), clause([Y1 + W >= 0], q1(Y1))]";
  std::vector<Term> out;
  ASSERT_TRUE(simplify(clauses_of(text), out));
  EXPECT_EQ(printed, "core_simplify_tree_like_horn_clauses: 2 -> 1\n");
  EXPECT_TRUE(unsat(out));

  const char* sat = "[clause([Y >= 3, q1(Y)], false), clause([Y1 + W =< 0], q1(Y1))]";
  EXPECT_FALSE(simplify(clauses_of(sat), out));
}

TEST_F(CoreTest, ComputeCoreConflictWithTheFirstChild) {
  // q1's X >= 5 conflicts with its first child q3; q4 (q1's other child) and q2 (the
  // root's other child) are dropped; q1 keeps all its constraints.
  const char* text =
      "[clause([q1(A), q2(B)], false),"
      " clause([X >= 5, Y >= 0, q3(X), q4(Y)], q1(X)),"
      " clause([Z =< 2], q3(Z)),"
      " clause([W >= 1], q4(W)),"
      " clause([V >= 0], q2(V))]";
  std::vector<Term> core;
  ASSERT_TRUE(clplib::horn_compute_core(clauses_of(text), core));
  EXPECT_EQ(canon(core), "[clause([A=<2],q3(A)),clause([B>=5,C>=0,q3(B)],q1(B)),clause([q1(D)],false)]");
  EXPECT_TRUE(unsat(core));
}

TEST_F(CoreTest, ComputeCoreWindowSpanningTheWalk) {
  // The root's first constraint and the last leaf conflict: every clause stays.
  const char* text =
      "[clause([X >= 10, q1(Z), q2(X)], false),"
      " clause([Z1 >= 0], q1(Z1)),"
      " clause([q3(X2)], q2(X2)),"
      " clause([X3 =< 5], q3(X3))]";
  std::vector<Term> core;
  ASSERT_TRUE(clplib::horn_compute_core(clauses_of(text), core));
  EXPECT_EQ(heads(core), "q3 q2 false q1");
  EXPECT_EQ(canon(core),
            "[clause([A=<5],q3(A)),clause([q3(B)],q2(B)),clause([C>=10,q1(D),q2(C)],false),clause([E>=0],q1(E))]");
  EXPECT_TRUE(unsat(core));
}

TEST_F(CoreTest, ComputeCoreWindowStartsAtTheLatestNeededConstraint) {
  // Constraints in walk order: A >= 0, C1 >= 100, B >= 3, D =< 2. The window from the
  // conflict back is D =< 2, B >= 3; q2 holds nothing of it and lies on no path of it,
  // so q2 and the atom naming it go; the root stays whole, A >= 0 included.
  const char* text =
      "[clause([A >= 0, q2(C), q1(A)], false),"
      " clause([C1 >= 100], q2(C1)),"
      " clause([B >= 3, q3(B)], q1(B)),"
      " clause([D =< 2], q3(D))]";
  std::vector<Term> core;
  ASSERT_TRUE(clplib::horn_compute_core(clauses_of(text), core));
  EXPECT_EQ(canon(core), "[clause([A=<2],q3(A)),clause([B>=3,q3(B)],q1(B)),clause([C>=0,q1(C)],false)]");
  EXPECT_TRUE(unsat(core));
}

TEST_F(CoreTest, ComputeCoreThenCoreSimplify) {
  std::vector<Term> core, out;
  ASSERT_TRUE(clplib::horn_compute_core(clauses_of(kFive), core));
  EXPECT_EQ(heads(core), "q4 q3 q1 false");
  ASSERT_TRUE(simplify(core, out));
  EXPECT_EQ(printed, "core_simplify_tree_like_horn_clauses: 4 -> 3\n");
  EXPECT_TRUE(unsat(out));
}

TEST_F(CoreTest, ClassCoreKeepsTheFailingClassOnly) {
  // B >= 7 and q1's Y =< 3 conflict; A and X form another class; q2 comes after the
  // conflict in the walk and is left out, and so is the atom that names it.
  const char* text =
      "[clause([A >= 0, B >= 7, q1(A, B), q2(C)], false),"
      " clause([X >= 1, Y =< 3], q1(X, Y)),"
      " clause([Z >= 0], q2(Z))]";
  std::vector<Term> out;
  ASSERT_TRUE(by_class(clauses_of(text), out));
  EXPECT_EQ(printed, "class_core_simplify_tree_like_horn_clauses: 3 -> 2\n");
  EXPECT_EQ(canon(out), "[clause([A>=7,q1(B,A)],false),clause([C=<3],q1(D,C))]");
  EXPECT_TRUE(unsat(out));
}

TEST_F(CoreTest, ClassCoreJoinsClassesThroughConstraintsAndAtoms) {
  // Y is linked to X by q1's first constraint and X to the root's A through the atom, so
  // all three constraints share the failing class; the constraints of the failing clause
  // come out in reverse order.
  const char* text =
      "[clause([A >= 5, C >= 0, q1(A, C)], false),"
      " clause([Y = X + 1, Y =< 2, Z >= 0], q1(X, Z))]";
  std::vector<Term> out;
  ASSERT_TRUE(by_class(clauses_of(text), out));
  EXPECT_EQ(printed, "class_core_simplify_tree_like_horn_clauses: 2 -> 2\n");
  EXPECT_EQ(canon(out), "[clause([A>=5,q1(A,B)],false),clause([C=<2,C=D+1],q1(D,E))]");
  EXPECT_TRUE(unsat(out));
}

// A DAG: the root asks twice for one node. Walked as a tree, its two visits are projected
// (or filtered) differently; the solver would use the first clause for both atoms.
const char* const kShared =
    "[clause([A + D >= 3, q1(A, B), q1(C, D)], false),"
    " clause([X =< 1, Y =< 1], q1(X, Y))]";

TEST_F(CoreTest, SharedNodeKeepsTheClausesWhole) {
  std::vector<Term> out;
  ASSERT_TRUE(simplify(clauses_of(kShared), out));
  EXPECT_EQ(printed, "core_simplify_tree_like_horn_clauses: 2 -> 2\n");
  EXPECT_TRUE(unsat(out)) << canon(out);

  ASSERT_TRUE(by_class(clauses_of(kShared), out));
  EXPECT_EQ(printed, "class_core_simplify_tree_like_horn_clauses: 2 -> 2\n");
  EXPECT_TRUE(unsat(out)) << canon(out);

  std::vector<Term> core;
  ASSERT_TRUE(clplib::horn_compute_core(clauses_of(kShared), core));
  EXPECT_TRUE(unsat(core)) << canon(core);
}

TEST_F(CoreTest, AtomWithoutClauseConstrainsNothing) {
  const char* text = "[clause([A >= 1, q9(A), q1(A)], false), clause([B =< 0], q1(B))]";
  std::vector<Term> out, core;
  ASSERT_TRUE(clplib::horn_compute_core(clauses_of(text), core));
  EXPECT_EQ(canon(core), "[clause([A=<0],q1(A)),clause([B>=1,q1(B)],false)]");
  ASSERT_TRUE(simplify(clauses_of(text), out));
  EXPECT_TRUE(unsat(out));
}

TEST_F(CoreTest, NoRootMeansNothingToRefute) {
  const char* text = "[clause([B =< 0, B >= 1], q1(B))]";
  std::vector<Term> out;
  EXPECT_FALSE(clplib::horn_compute_core(clauses_of(text), out));
  EXPECT_FALSE(simplify(clauses_of(text), out));
  EXPECT_EQ(printed, "");
}

TEST_F(CoreTest, TheStopwatchesRun) {
  utils::set_watch_clock([] {
    static long t = 0;
    return t += 1;
  });
  std::vector<Term> out;
  ASSERT_TRUE(simplify(clauses_of(kFive), out));
  utils::set_watch_clock({});
  EXPECT_GT(utils::read_watch("cs0"), 0);
  EXPECT_GT(utils::read_watch("cs1"), 0);
  EXPECT_GT(utils::read_watch(term::mk(":", {Term::atom("s_tl"), Term::atom("project")})), 0);
}

TEST_F(CoreTest, InputAndStoreAreLeftAsTheyWere) {
  std::vector<Term> in = clauses_of(kFive);
  std::string before = canon(in);
  std::vector<Term> out;
  ASSERT_TRUE(simplify(in, out));
  ASSERT_TRUE(by_class(in, out));
  ASSERT_TRUE(clplib::horn_compute_core(in, out));
  EXPECT_EQ(canon(in), before);
  // The input's variables carry no constraint: any value fits.
  Term d = items(in[2].arg(0))[0].arg(0);
  term::Trial trial;
  EXPECT_TRUE(term::unify(d, Term::integer(-100)));
}

}  // namespace
