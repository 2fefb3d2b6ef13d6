// horn_solve against the proof-carrying solver, every answer checked with Z3.

#include "clplib/horn_solve.h"
#include "interp_z3_oracle.h"
#include "term/error.h"
#include "term/ops.h"
#include "term/printer.h"
#include "term/reader.h"

#include <gtest/gtest.h>
#include <random>

namespace {

using term::Term;

// EXPECT_TRUE records a failure when the text is not a proper list, yet the items read so far are
// still returned.
std::vector<Term> clauses_of(const std::string& text) {
  std::vector<Term> items;
  EXPECT_TRUE(term::parse_term(text).list_items(items));
  return items;
}

TEST(InterpSolve, TwoClauseExample) {
  Term answer;
  ASSERT_TRUE(clplib::horn_solve(clauses_of("[clause([X >= 1, q1(X)], false), clause([Y =< 0], q1(Y))]"), answer));
  // The answer is a list of Atom-Interpolant pairs; Z =< 0 for q1 is enough to refute the root's X
  // >= 1.
  EXPECT_TRUE(term::variant(answer, term::parse_term("[q1(Z)-(Z =< 0)]"))) << term::writeq_to_string(answer);
}

TEST(InterpSolve, SatisfiableTreeAnswersTrue) {
  Term answer;
  // Y =< 5 admits X in 1..5, so no refutation exists and the answer is the atom true.
  ASSERT_TRUE(clplib::horn_solve(clauses_of("[clause([X >= 1, q1(X)], false), clause([Y =< 5], q1(Y))]"), answer));
  EXPECT_TRUE(answer.is_atom("true"));
}

TEST(InterpSolve, NoRootFails) {
  Term answer;
  // No clause has the head false, and horn_solve reports that by returning false, not by throwing.
  EXPECT_FALSE(clplib::horn_solve(clauses_of("[clause([Y =< 5], q1(Y))]"), answer));
}

// Returns the term of a thrown term::Error, or an empty Term when solving returns normally, so the
// callers' ASSERT_TRUE(e) catches the case where nothing was thrown.
Term thrown_by_solve(const char* text) {
  Term answer;
  try {
    clplib::horn_solve(clauses_of(text), answer);
  } catch (const term::Error& e) {
    return e.term();
  }
  return Term();
}

// A division by zero makes the posting fail without a certificate.
TEST(InterpSolve, InfeasibleWithoutCertificateRaisesHornSolverFailed) {
  Term e = thrown_by_solve("[clause([q1(X)], false), clause([X / 0 =< 1], q1(X))]");
  ASSERT_TRUE(e);
  EXPECT_TRUE(e.is_atom("horn_solver_failed")) << term::writeq_to_string(e);
}

// 0 =\= 0 is refuted with a disequality entry, which a node's sum cannot take.
TEST(InterpSolve, DisequalityInANodeIsRejected) {
  Term e = thrown_by_solve("[clause([q1(X)], false), clause([X - X =\\= 0], q1(X))]");
  ASSERT_TRUE(e);
  EXPECT_TRUE(term::identical(e, term::parse_term("interpolate('Disequality not yet supported')")))
      << term::writeq_to_string(e);
}

TEST(InterpSolve, CallerVariablesStayUnbound) {
  std::vector<Term> cs = clauses_of("[clause([X >= 1, q1(X)], false), clause([Y =< 0], q1(Y))]");
  Term before = Term::list(cs);
  std::vector<Term> vars = term::term_variables(before);
  Term answer;
  ASSERT_TRUE(clplib::horn_solve(cs, answer));
  // Each caller variable must still be unbound and the list still a variant of the parsed text, so
  // solving leaves the input clauses as they were.
  for (const Term& v : vars) EXPECT_TRUE(v.deref().is_var());
  EXPECT_TRUE(term::variant(before, term::parse_term("[clause([X >= 1, q1(X)], false), clause([Y =< 0], q1(Y))]")));
}

TEST(InterpSolve, HandWrittenTreesAgreeWithZ3) {
  const char* trees[] = {
      // a chain of three updates
      "[clause([X >= 10, q1(X)], false), clause([A = B + 1, q2(B)], q1(A)), clause([C = D + 2, q3(D)], q2(C)),"
      " clause([E =< 5], q3(E))]",
      // two children that only together contradict the root
      "[clause([X + Y >= 3, q1(X), q2(Y)], false), clause([A =< 1], q1(A)), clause([B < 2], q2(B))]",
      // strict inequalities and rational coefficients
      "[clause([2*X > 3, q1(X)], false), clause([A/2 + 1/4 =< 1/2], q1(A))]",
      // equalities with negative multipliers
      "[clause([X = 2, q1(X, Y)], false), clause([A = B, B = 3], q1(A, B))]",
      // a satisfiable one
      "[clause([X >= 1, q1(X, Y)], false), clause([A = B + 1, B >= 0], q1(A, B))]",
  };
  for (const char* t : trees) {
    std::vector<Term> cs = clauses_of(t);
    Term answer;
    ASSERT_TRUE(clplib::horn_solve(cs, answer)) << t;
    term::Trial trial;
    clplib::HornExpansion x;
    ASSERT_TRUE(clplib::horn_build_cs(cs, x));
    z3::context c;
    interp_oracle::ToZ3 z(c);
    // Z3 decides the conjunction of every constraint that horn_build_cs collects; the answer must
    // be true exactly when that conjunction is satisfiable, and otherwise its interpolants are
    // checked against the clauses.
    bool z3sat = interp_oracle::sat(c, z.conj(x.constraints));
    EXPECT_EQ(answer.is_atom("true"), z3sat) << t;
    if (!answer.is_atom("true")) interp_oracle::check_tree_interpolants(c, cs, answer);
  }
}

// Random explicated trees: every node's head has distinct argument variables, every body
// atom fresh ones, and the constraints link them.
class RandomTree {
public:
  explicit RandomTree(unsigned seed) : rng_(seed) {}

  std::vector<Term> make() {
    clauses_.clear();
    // Resetting the clause list and the name counter lets one generator produce trees repeatedly;
    // the root is false with no arguments at depth 0.
    next_ = 0;
    node(Term::atom("false"), {}, 0);
    return clauses_;
  }

private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  // Worked: a constant in -3..3 plus one or two k*V terms with k in -2..2 and 0 turned into 1,
  // such as (2 + -1*A) + 1*B; the same variable may be picked twice.
  Term lin(const std::vector<Term>& vars) {
    Term e = Term::integer(pick(-3, 3));
    int n = pick(1, 2);
    for (int i = 0; i < n; ++i) {
      int k = pick(-2, 2);
      if (k == 0) k = 1;
      e = Term::compound("+", {e, Term::compound("*", {Term::integer(k), vars[size_t(pick(0, int(vars.size()) - 1))]})});
    }
    return e;
  }

  void node(const Term& head, const std::vector<Term>& head_args, int depth) {
    std::vector<Term> local = head_args;
    std::vector<std::pair<Term, std::vector<Term>>> kids;
    // The root gets up to two children, deeper nodes up to one, and depth 3 none, which bounds the
    // tree at four levels.
    int nkids = depth >= 3 ? 0 : pick(0, depth == 0 ? 2 : 1);
    for (int i = 0; i < nkids; ++i) {
      std::vector<Term> args;
      int k = pick(1, 2);
      for (int j = 0; j < k; ++j) args.push_back(Term::var());
      Term atom = Term::compound("q" + std::to_string(++next_), args);
      for (auto& a : args) local.push_back(a);
      kids.emplace_back(atom, args);
    }
    // A root without children has no variables at all, so one fresh local gives lin something to
    // pick from.
    if (local.empty()) local.push_back(Term::var());
    std::vector<Term> body;
    static const char* rels[] = {"=<", ">=", "=", "<"};
    int ncs = pick(1, 3);
    for (int i = 0; i < ncs; ++i) body.push_back(Term::compound(rels[pick(0, 3)], {lin(local), Term::integer(0)}));
    for (auto& [atom, args] : kids) body.push_back(atom);
    // The clause is pushed before its children recurse, so the clauses come out root first, then
    // depth first, and names q1, q2, … follow creation order.
    clauses_.push_back(Term::compound("clause", {Term::list(body), head}));
    for (auto& [atom, args] : kids) node(atom, args, depth + 1);
  }

  std::mt19937 rng_;
  std::vector<Term> clauses_;
  int next_ = 0;
};

TEST(InterpSolve, RandomTreesAgreeWithZ3) {
  int unsat = 0;
  // ASSERT stops at the first disagreement, and its message carries the seed and clauses so the
  // case can be replayed.
  z3::context c;  // one context; every tree maps its variables afresh
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::vector<Term> cs = RandomTree(seed).make();
    Term answer;
    ASSERT_TRUE(clplib::horn_solve(cs, answer)) << seed;
    term::Trial trial;
    clplib::HornExpansion x;
    ASSERT_TRUE(clplib::horn_build_cs(cs, x));
    interp_oracle::ToZ3 z(c);
    bool z3sat = interp_oracle::sat(c, z.conj(x.constraints));
    ASSERT_EQ(answer.is_atom("true"), z3sat) << "seed " << seed << ": " << term::writeq_to_string(Term::list(cs));
    if (!z3sat) {
      ++unsat;
      SCOPED_TRACE("seed " + std::to_string(seed) + ": " + term::writeq_to_string(Term::list(cs)));
      interp_oracle::check_tree_interpolants(c, cs, answer);
    }
  }
  // At least 21 of the 300 seeds must be infeasible so that the interpolant check runs often
  // enough to mean something.
  EXPECT_GT(unsat, 20) << "the generator should produce enough infeasible trees";
}

}  // namespace
