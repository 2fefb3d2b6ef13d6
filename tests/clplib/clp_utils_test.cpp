// The constraint toolkit: posting once, entailment between sets, project/3, and the
// formula pipeline (tuple removal, negation normal form in integer forms, DNF).

#include "clplib/clp_utils.h"
#include "clplib/qstore/arith.h"
#include "clplib/qstore/qstore.h"
#include "term/blackboard.h"
#include "term/ops.h"
#include "term/printer.h"
#include "term/reader.h"
#include "term/trail.h"

#include "parsed.h"

#include <gtest/gtest.h>

#include <random>

#include <map>
#include <string>

namespace {

using term::Term;

using clplib_test::Parsed;

std::vector<Term> items(const Term& l) {
  std::vector<Term> v;
  EXPECT_TRUE(l.list_items(v));
  return v;
}

// Each case parses f(Vars, Constraints) as one term, so a name in Vars and the same name in the
// constraints are the same variable.
TEST(ClpUtilsProject, Table) {
  struct Case {
    const char* vars;
    const char* cs;
    bool ok;
    const char* result;
  };
  // The first two cases expect the same output for either order of vars. [X+Y=<3, X-Y=<1, Y>=0]
  // projects to X=<2 because adding the first two gives 2X =< 4. In the last case, X =< 0 and X >=
  // 1-Y >= 0 force X=0 and then Y=1. foo and {} are not accepted as constraint sets.
  const Case cases[] = {
      {"[X, Y]", "[X = 3, Y >= X]", true, "[X=3,Y>=3]"},
      {"[Y, X]", "[X = 3, Y >= X]", true, "[X=3,Y>=3]"},
      {"[]", "[X >= 1, Y =< X]", true, "[]"},
      {"[X]", "[X >= 1, X =< 0]", false, ""},
      {"[X]", "foo", false, ""},
      {"[X]", "{}", false, ""},
      {"[X]", "[X + Y =< 3, X - Y =< 1, Y >= 0]", true, "[X=<2]"},
      {"[X]", "{X >= 1, X =< 1}", true, "[X=1]"},
      {"[X, Z]", "(X =< Y, Y =< Z)", true, "[X-Z=<0]"},
      {"[X]", "X > 2", true, "[X>2]"},
      {"[X, Y]", "[X + Y >= 1, X =< 0, Y =< 1]", true, "[X=0,Y=1]"},
  };
  for (const Case& c : cases) {
    Parsed p(std::string("f(") + c.vars + ", " + c.cs + ")");
    std::vector<Term> vars = items(p.t.arg(0)), res;
    bool ok = clplib::project(vars, p.t.arg(1), res);
    EXPECT_EQ(ok, c.ok) << c.cs;
    // A value such as X=3 shows up only as a constraint in the result; the caller's variables stay
    // unbound.
    for (const Term& v : vars) EXPECT_TRUE(v.deref().is_var()) << "project/3 must not bind " << c.cs;
    // The output is compared only when both the call and the case expect success, so a wrong ok is
    // reported once.
    if (ok && c.ok) { EXPECT_EQ(p.show(Term::list(res)), c.result) << c.cs; }
  }
}

// A disjunction anywhere in the constraint set offers its next alternative when a later
// constraint fails, as one braced conjunction does; the first way that holds is projected.
TEST(ClpUtilsProject, DisjunctionsBacktrackAcrossTheSet) {
  struct Case {
    const char* vars;
    const char* cs;
    const char* result;  // nullptr: no way holds
  };
  // For [(X=0;X=1),(Y=0;Y=1),X+Y>=2], the tries run X=0,Y=0; X=0,Y=1; X=1,Y=0; then X=1,Y=1 holds.
  // The case with (X=2, X=<1) has a middle alternative that fails by itself.
  const Case cases[] = {
      {"[X]", "[(X = 1 ; X = 2), X >= 2]", "[X=2]"},
      {"[X]", "{(X = 1 ; X = 2), X >= 2}", "[X=2]"},
      {"[X]", "[(X = 1 ; X = 2), X >= 3]", nullptr},
      {"[X]", "[(X = 1 ; X = 2 ; X = 3), X >= 3]", "[X=3]"},
      {"[X]", "[(X = 1 ; X = 2)]", "[X=1]"},
      {"[X]", "[{X = 1 ; X = 2}, X >= 2]", "[X=2]"},
      {"[X]", "[((X = 1 ; X = 2), X >= 2)]", "[X=2]"},
      {"[X]", "[(X = 1 ; (X = 2, X =< 1) ; X = 3), X >= 2]", "[X=3]"},
      {"[X]", "([(X = 1 ; X = 2)], [X >= 2])", "[X=2]"},
      {"[X]", "(X >= 0, [(X = 1 ; X = 2), X >= 2])", "[X=2]"},
      // Later disjunctions are tried first, then the earlier one's next alternative.
      {"[X, Y]", "[(X = 0 ; X = 1), (Y = 0 ; Y = 1), X + Y >= 2]", "[X=1,Y=1]"},
      {"[X, Y]", "[(X = 1 ; X = 2), (Y = X ; Y = 5), Y >= 2, X =< 1]", "[X=1,Y=5]"},
      {"[X, Y]", "[(X = 1 ; X = 2), (Y = X ; Y = 5), Y >= 2, X >= 2]", "[X=2,Y=2]"},
      {"[X, Y]", "[(X = 1 ; X = 2), Y >= X, (Y =< 0 ; Y >= 5), Y =< 6]", "[X=1,Y>=5,Y=<6]"},
      // A part of a shape the set may not have fails when posting reaches it.
      {"[X]", "([(X = 1 ; X = 2), X >= 2], foo)", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cs);
    Parsed p(std::string("f(") + c.vars + ", " + c.cs + ")");
    std::vector<Term> vars = items(p.t.arg(0)), res;
    bool ok = clplib::project(vars, p.t.arg(1), res);
    // Success is expected exactly when the case names a result.
    EXPECT_EQ(ok, c.result != nullptr);
    for (const Term& v : vars) EXPECT_TRUE(v.deref().is_var());
    if (ok && c.result) EXPECT_EQ(p.show(Term::list(res)), c.result);
  }
}

TEST(ClpUtilsProject, ResultHoldsTheCallersVariables) {
  Parsed p("f([X, Y], [X = 3, Y >= X])");
  std::vector<Term> res;
  // The projection's constraints use the caller's own variable cells, here in the order of vars,
  // and X's value appears as a rat/2 term.
  ASSERT_TRUE(clplib::project(items(p.t.arg(0)), p.t.arg(1), res));
  ASSERT_EQ(res.size(), 2u);
  EXPECT_TRUE(res[0].arg(0).same(p["X"]));
  EXPECT_TRUE(res[1].arg(0).same(p["Y"]));
  EXPECT_TRUE(res[0].arg(1).deref().is("rat", 2));
}

TEST(ClpUtilsEntails, Rules) {
  Parsed p("f(X, Y)");
  Term x = p["X"], y = p["Y"];
  Term empty = term::A("{}");
  auto set = [](Term c) { return term::mk("{}", {c}); };
  using term::mk;
  // An inconsistent premise (X>=1 with X=<0) entails any set, any premise entails {}, and a
  // premise that is not a set, such as foo, entails only {}.
  EXPECT_FALSE(clplib::entails(empty, set(mk(">=", {x, term::I(0)}))));
  EXPECT_TRUE(clplib::entails(set(mk(">=", {x, term::I(1)})), set(mk(">=", {x, term::I(0)}))));
  EXPECT_FALSE(clplib::entails(set(mk(">=", {x, term::I(0)})), set(mk(">=", {x, term::I(1)}))));
  EXPECT_TRUE(clplib::entails(set(mk(",", {mk(">=", {x, term::I(1)}), mk("=<", {x, term::I(0)})})),
                              set(mk("=", {y, term::I(5)}))));
  EXPECT_TRUE(clplib::entails(set(mk(">=", {x, term::I(1)})), empty));
  EXPECT_TRUE(clplib::entails(term::A("foo"), empty));
  EXPECT_FALSE(clplib::entails(term::A("foo"), set(mk(">=", {x, term::I(1)}))));
  // {} and {B}: the caller's store decides
  term::Trial t;
  // X >= 2 goes into the current store; with {} as the premise, entails/2 and
  // entailed_constraint_once judge against it. X > 1 follows from it, X > 2 does not.
  ASSERT_TRUE(clplib::assert_constraint_once(mk(">=", {x, term::I(2)})));
  EXPECT_TRUE(clplib::entails(empty, set(mk(">=", {x, term::I(0)}))));
  EXPECT_TRUE(clplib::entailed_constraint_once(mk(">", {x, term::I(1)})));
  EXPECT_FALSE(clplib::entailed_constraint_once(mk(">", {x, term::I(2)})));
  // nothing posted by entails/2 survives
  EXPECT_TRUE(clplib::entails(set(mk("=<", {x, term::I(2)})), set(mk("=", {x, term::I(2)}))));
  EXPECT_TRUE(x.deref().is_var());
}

TEST(ClpUtilsAssert, Shapes) {
  term::Trial t;
  Parsed p("f(X, Y, Z)");
  EXPECT_TRUE(clplib::assert_constraint_once(Term::nil()));
  Parsed l("[A >= 1, A =< 1]");
  // A list or braced set that pins a variable binds it: A becomes 1, and B+C=2 with B-C=0 gives
  // C=1.
  EXPECT_TRUE(clplib::assert_constraint_once(l.t));
  EXPECT_EQ(l.show(l["A"]), "1");
  Parsed b("{B + C = 2, B - C = 0}");
  EXPECT_TRUE(clplib::assert_constraint_once(b.t));
  EXPECT_EQ(b.show(b["C"]), "1");
  Parsed bad("[D >= 1, D =< 0]");
  // D >= 1 with D =< 0 is inconsistent, so the call returns false and D is not bound.
  EXPECT_FALSE(clplib::assert_constraint_once(bad.t));
  EXPECT_TRUE(bad["D"].deref().is_var());
  // the failed posting left nothing behind: D is free again
  EXPECT_TRUE(clplib::assert_constraint_once(term::mk("=<", {bad["D"], term::I(-5)})));
}

// Only binary comparison operators count. A three-argument =<, a tuple, a list, a bare variable
// and an arithmetic expression do not.
TEST(ClpUtilsFormula, LinearArithmeticPredicate) {
  for (const char* s : {"X > 1", "X < 1", "X >= 1", "X =< 1", "X = 1", "X =:= 1", "X =\\= 1"})
    EXPECT_TRUE(clplib::linear_arithmetic_predicate(Parsed(s).t)) << s;
  for (const char* s : {"h(X)", "foo", "X", "=<(1, 2, 3)", "(X, Y)", "[X]", "X + 1"})
    EXPECT_FALSE(clplib::linear_arithmetic_predicate(Parsed(s).t)) << s;
}

// Strict comparisons become integer forms: X < Y gives X+1 =< Y. A disequality gives the
// disjunction of its two strict sides. Negating a list gives a disjunction of the negated items,
// negating a disjunction gives a list, and an unknown goal under neg stays as it is.
TEST(ClpUtilsFormula, PushNeg) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"[X < Y]", "[X+1=<Y]"},
      {"[X =\\= Y]", "[(X>=Y+1;X+1=<Y)]"},
      {"[neg([X > 0, Y > 0])]", "[(X=<0;Y=<0)]"},
      {"[neg(h(X))]", "[neg(h(X))]"},
      {"[neg(neg(X > 0))]", "[X>=0+1]"},
      {"[neg((X = 1 ; Y >= 2))]", "[[(X>=1+1;X+1=<1),Y+1=<2]]"},
      {"[neg((X = 1 ; (Y = 2 ; Z > 0)))]", "[[(X>=1+1;X+1=<1),(Y>=2+1;Y+1=<2),Z=<0]]"},
      {"[neg([X =\\= 1, Y =< 2, Z >= 3])]", "[(X=1;Y>=2+1;Z+1=<3)]"},
      {"[neg(X > Y)]", "[X=<Y]"},
      {"[neg(X >= Y)]", "[X+1=<Y]"},
      {"[neg(X < Y)]", "[X>=Y]"},
      {"[neg(X =:= Y)]", "[(X>=Y+1;X+1=<Y)]"},
      {"[]", "[]"},
      {"[neg([])]", "[[]]"},
  };
  for (const Case& c : cases) {
    Parsed p(c.in);
    EXPECT_EQ(p.show(clplib::push_neg(p.t)), c.out) << c.in;
  }
  // After push_neg has run, both blackboard flags under clp_utils are expected to be set.
  EXPECT_TRUE(term::bb_flag("clp_utils", "int_num"));
  EXPECT_TRUE(term::bb_flag("clp_utils", "rm_diseq"));
}

TEST(ClpUtilsFormula, DnfAndTuples) {
  Parsed a("[(A ; B), (C ; D)]");
  // A list is a conjunction and ; a disjunction; distributing [(A;B),(C;D)] gives four
  // conjunctions, first alternatives first. dnf returns the same disjuncts as a tree of ; terms.
  EXPECT_EQ(a.show(Term::list(clplib::dnf_list(a.t))), "[[A,C],[A,D],[B,C],[B,D]]");
  EXPECT_EQ(a.show(clplib::dnf(a.t)), "([A,C];[A,D]);[B,C];[B,D]");
  Parsed e("[]");
  // The empty conjunction is one empty disjunct, and a lone comparison comes back as itself.
  EXPECT_EQ(e.show(Term::list(clplib::dnf_list(e.t))), "[[]]");
  Parsed one("X > 0");
  EXPECT_EQ(one.show(Term::list(clplib::dnf_list(one.t))), "[X>0]");
  Parsed tup("(X > 0, (Y > 0, h(Y)))");
  // Comma tuples become lists, nested tuples nested lists, also inside neg; dnf_list then flattens
  // the nested lists. A tuple under = is an argument, not a formula, and stays.
  Term rm = clplib::formula_rm_tuples(tup.t);
  EXPECT_EQ(tup.show(rm), "[X>0,[Y>0,h(Y)]]");
  EXPECT_EQ(tup.show(Term::list(clplib::dnf_list(rm))), "[[X>0,Y>0,h(Y)]]");
  Parsed nest("[X > 0, [(A ; B), C], neg((D, E))]");
  EXPECT_EQ(nest.show(clplib::formula_rm_tuples(nest.t)), "[X>0,[(A;B),C],neg([D,E])]");
  Parsed cmp("(X, Y) = Z");
  EXPECT_EQ(cmp.show(clplib::formula_rm_tuples(cmp.t)), "(X,Y)=Z");
  Parsed three("[(A ; B ; C), D]");
  EXPECT_EQ(three.show(Term::list(clplib::dnf_list(three.t))), "[[A,D],[B,D],[C,D]]");
}

// The disjuncts of dnf_list are the leaves of dnf's tree, in order, on random formulas
// of lists, disjunctions and atoms; and a conjunction far longer than any recursion
// could follow comes back as one disjunct.
void leaves(const Term& t0, std::vector<Term>& out) {
  // Collects the non-; subterms of a ; tree from left to right, the order that dnf_list must
  // reproduce.
  Term t = t0.deref();
  if (t.is(";", 2)) {
    leaves(t.arg(0), out);
    leaves(t.arg(1), out);
  } else {
    out.push_back(t);
  }
}

Term random_formula(std::mt19937& rng, int depth) {
  // Depth 0 always gives an atom from a to e; above it, an atom, a binary ; or a list of zero to
  // three subformulas, so empty conjunctions occur too.
  int kind = depth == 0 ? 0 : static_cast<int>(rng() % 3);
  if (kind == 0) return Term::atom(std::string(1, static_cast<char>('a' + rng() % 5)));
  if (kind == 1) return term::mk(";", {random_formula(rng, depth - 1), random_formula(rng, depth - 1)});
  std::vector<Term> items;
  for (size_t n = rng() % 4; n > 0; --n) items.push_back(random_formula(rng, depth - 1));
  return Term::list(items);
}

TEST(ClpUtilsFormula, DnfListIsTheLeavesOfDnf) {
  // The fixed seed makes the 500 formulas the same on every run.
  std::mt19937 rng(7);
  for (int i = 0; i < 500; ++i) {
    Term f = random_formula(rng, 4);
    std::vector<Term> want;
    leaves(clplib::dnf(f), want);
    EXPECT_EQ(term::print_to_string(Term::list(clplib::dnf_list(f))), term::print_to_string(Term::list(want)))
        << term::print_to_string(f);
  }
  // A million copies of a followed by (b;c) give two disjuncts; the second one holds all 1,000,001
  // items and ends in c, so no item is lost.
  std::vector<Term> long_conj(1000000, Term::atom("a"));
  long_conj.push_back(term::mk(";", {Term::atom("b"), Term::atom("c")}));
  std::vector<Term> d = clplib::dnf_list(Term::list(long_conj));
  ASSERT_EQ(d.size(), 2u);
  std::vector<Term> items;
  ASSERT_TRUE(d[1].list_items(items));
  EXPECT_EQ(items.size(), 1000001u);
  EXPECT_TRUE(items.back().is_atom("c"));
}

}  // namespace
