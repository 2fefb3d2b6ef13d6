// Unwinding derivations into tree-like clauses (tree and DAG form), flattening, and the
// counterexample file's lines.

#include "refine_fixture.h"

#include <cstdio>

namespace {

using refine_test::RefineFixture;
using term::Term;

class RefineUnwind : public RefineFixture {};

// States are recorded leaf first, so the ids are 1 for p, 2 for r and 3 for false; the unwinding
// starts from the false state.
TEST_F(RefineUnwind, ChainGivesOneClausePerNodeRootLast) {
  load(refine_test::chain(5));
  long s1 = state("p", {}, {}, "c1");
  long s2 = state("r", {}, {s1}, "c2");
  long s3 = state("false", {}, {s2}, "c3");
  // Resets the query counter and store so that the names checked below begin at q1.
  term::bb_put("user", "tree_query_count", Term::integer(0));
  checker::clear_query_store();
  auto tree = checker::mk_tree(s3);
  ASSERT_TRUE(tree);
  Term expected = term::parse_term(
      "[clause([A = 0], [], q2(A)), clause([B = C + 1], [q2(C)], q1(B)), clause([D >= 5], [q1(D)], false)]");
  EXPECT_TRUE(term::variant(Term::list(*tree), expected)) << show(*tree);
  // Names are handed out from the root down (r gets q1, p gets q2), while the clause list puts the
  // leaves first and the root last.
  EXPECT_EQ(checker::query_store_symbol(term::Atom("q1")), term::Atom("r"));
  EXPECT_EQ(checker::query_store_symbol(term::Atom("q2")), term::Atom("p"));
  EXPECT_FALSE(checker::query_store_symbol(term::Atom("q3")));
}

// One state feeds two queries: two subtrees with their own names and variables in tree
// form, one shared clause in DAG form.
TEST_F(RefineUnwind, SharedStateTreeVersusDag) {
  load("p(X) :- X = 0, id(c1).\nfalse :- p(X), p(Y), X + Y >= 1, id(c4).\n");
  long s1 = state("p", {}, {}, "c1");
  // The false state lists s1 twice as its parent, once for each p query.
  long s2 = state("false", {}, {s1, s1}, "c4");

  term::bb_put("user", "tree_query_count", Term::integer(0));
  checker::clear_query_store();
  auto tree = checker::mk_tree(s2);
  ASSERT_TRUE(tree);
  EXPECT_TRUE(term::variant(Term::list(*tree),
                            term::parse_term("[clause([A = 0], [], q1(A)), clause([B = 0], [], q2(B)),"
                                             " clause([X + Y >= 1], [q1(X), q2(Y)], false)]")))
      << show(*tree);

  // The counter and store are reset again, so the DAG form's names also begin at q1.
  term::bb_put("user", "tree_query_count", Term::integer(0));
  checker::clear_query_store();
  auto dag = checker::mk_dag(s2);
  ASSERT_TRUE(dag);
  EXPECT_TRUE(term::variant(Term::list(*dag), term::parse_term("[clause([X + Y >= 1], [q1(X), q1(Y)], false),"
                                                               " clause([A = 0], [], q1(A))]")))
      << show(*dag);
  // In DAG form the shared state gets one name and one clause, so q2 stays unnamed, and the root
  // clause comes first.
  EXPECT_EQ(checker::query_store_symbol(term::Atom("q1")), term::Atom("p"));
  EXPECT_FALSE(checker::query_store_symbol(term::Atom("q2")));
}

TEST_F(RefineUnwind, MissingRecordOrClauseGivesNothing) {
  load(refine_test::chain(5));
  // No state has id 42, so both unwindings return an empty result instead of throwing.
  EXPECT_FALSE(checker::mk_tree(42));
  EXPECT_FALSE(checker::mk_dag(42));
  // The state names a clause that is not in the loaded table, so no tree can be built.
  long s1 = state("p", {}, {}, "nosuchclause");
  EXPECT_FALSE(checker::mk_tree(s1));
}

// The constraints come out in reverse order, followed by the queries in their own order.
TEST_F(RefineUnwind, FlattenReversesConstraintsBeforeAtoms) {
  Term c = term::parse_term("clause([X >= 0, Y = X + 1], [q1(X), q2(Y)], q0(Y))");
  EXPECT_TRUE(term::variant(checker::flatten_clause_body(c),
                            term::parse_term("clause([Y = X + 1, X >= 0, q1(X), q2(Y)], q0(Y))")));
}

std::string cex_text(const std::vector<long>& ids) { return checker::print_cex(ids); }

TEST_F(RefineUnwind, CounterexampleLinesAreDepthFirst) {
  load(refine_test::chain(5));
  long s1 = state("p", {}, {}, "c1");
  long s2 = state("r", {}, {s1}, "c2");
  long s3 = state("false", {}, {s2}, "c3");
  // Each line gives a state id, its parent ids and the clause that produced it, printed
  // depth-first from the root.
  EXPECT_EQ(cex_text({s3}), "3: from([2]) by trans(c3)\n2: from([1]) by trans(c2)\n1: from([]) by trans(c1)\n");
}

TEST_F(RefineUnwind, CounterexampleRepeatsASharedState) {
  load("p(X) :- X = 0, id(c1).\nfalse :- p(X), p(Y), X + Y >= 0, id(c4).\n");
  long s1 = state("p", {}, {}, "c1");
  long s2 = state("false", {}, {s1, s1}, "c4");
  // The shared state is printed once per parent occurrence, not once overall.
  EXPECT_EQ(cex_text({s2}), "2: from([1,1]) by trans(c4)\n1: from([]) by trans(c1)\n1: from([]) by trans(c1)\n");
}

}  // namespace
