/*
 * Tests for the list helpers. tuple2list flattens comma conjunctions and drops equations like 1=1
 * that already hold. zip pairs lists of equal length or yields nothing. list2constraint wraps a
 * right-nested conjunction in braces. list_items accepts only proper lists, and rev_append
 * reverses its first list onto the second.
 */
#include "utils/list_utils.h"

#include "term/error.h"
#include "term/ops.h"
#include "term/printer.h"

#include <gtest/gtest.h>

namespace {

using term::A;
using term::I;
using term::mk;
using term::Term;
using Terms = std::vector<Term>;

Term conj(Term a, Term b) { return mk(",", {a, b}); }
Term eq(Term a, Term b) { return mk("=", {a, b}); }

::testing::AssertionResult same(const Terms& got, const Terms& want) {
  // Both sides become list terms, so one identical check covers length, order and every element;
  // on failure both sides are printed in writeq form.
  Term g = Term::list(got), w = Term::list(want);
  if (term::identical(g, w)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << term::writeq_to_string(g) << " != " << term::writeq_to_string(w);
}

TEST(Tuple2List, Shapes) {
  Term v = Term::var();
  struct Case { Term in; Terms out; };
  // (a,1=1),b loses its true equation and gives [a,b]. A lone 1=1 gives the empty list, 1=2 stays
  // as an item, and a variable or any other non-conjunction is a one-item list.
  const Case cases[] = {
      {conj(conj(A("a"), eq(I(1), I(1))), A("b")), {A("a"), A("b")}},
      {eq(I(1), I(1)), {}},
      {v, {v}},
      {I(1), {I(1)}},
      {conj(A("a"), conj(A("b"), A("c"))), {A("a"), A("b"), A("c")}},
      {conj(v, A("a")), {v, A("a")}},
      {eq(I(1), I(2)), {eq(I(1), I(2))}},
  };
  for (const auto& c : cases) EXPECT_TRUE(same(utils::tuple2list(c.in), c.out)) << term::writeq_to_string(c.in);
}

TEST(Tuple2List, EquationOfVariablesIsNotTheEmptyConjunction) {
  Term x = Term::var(), y = Term::var();
  // x=y could hold by binding, yet it stays as an item; the next check shows that neither variable
  // is bound.
  EXPECT_TRUE(same(utils::tuple2list(eq(x, y)), {eq(x, y)}));
  EXPECT_TRUE(x.is_var() && y.is_var()) << "nothing gets bound";
}

TEST(Zip, PairsOrFailsOnLengthMismatch) {
  auto z = utils::zip({A("a"), A("b")}, {I(1), I(2)}, term::Atom("-"));
  ASSERT_TRUE(z);
  EXPECT_TRUE(same(*z, {mk("-", {A("a"), I(1)}), mk("-", {A("b"), I(2)})}));
  // Two empty lists zip to a present but empty result, so an absent result means a length
  // mismatch.
  auto empty = utils::zip({}, {}, term::Atom("="));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_FALSE(utils::zip({A("a")}, {}, term::Atom("=")));
  EXPECT_FALSE(utils::zip({}, {A("a")}, term::Atom("=")));
}

TEST(List2Constraint, BracesAroundRightNestedTuple) {
  Term c1 = mk("=<", {A("x"), I(1)}), c2 = mk(">=", {A("y"), I(0)}), c3 = eq(A("z"), I(2));
  EXPECT_TRUE(term::identical(utils::list2constraint({}), A("{}")));
  EXPECT_TRUE(term::identical(utils::list2constraint({c1}), mk("{}", {c1})));
  // No constraints give the atom {}. Three constraints nest to the right as c1,(c2,c3) under a
  // single {}/1.
  EXPECT_TRUE(term::identical(utils::list2constraint({c1, c2, c3}), mk("{}", {conj(c1, conj(c2, c3))})));
}

TEST(ListItems, ProperListsGiveTheirItemsOthersATypeError) {
  Term tail = Term::var();
  Term bound = Term::var();
  // bound is a variable bound to a list, so list_items has to dereference it before walking.
  ASSERT_TRUE(term::unify(bound, Term::list({I(1), A("b")})));
  EXPECT_TRUE(same(utils::list_items(Term::list({})), {}));
  EXPECT_TRUE(same(utils::list_items(bound), {I(1), A("b")}));
  for (const Term& bad : {A("a"), Term::var(), Term::list({I(1)}, tail), mk("f", {I(1)})})
    EXPECT_THROW(utils::list_items(bad), term::Error) << term::writeq_to_string(bad);
}

TEST(RevAppend, ReversesFirstList) {
  // The first list's items come out reversed in front of the second: [1,2] onto [3] gives [2,1,3].
  EXPECT_TRUE(same(utils::rev_append({I(1), I(2)}, {I(3)}), {I(2), I(1), I(3)}));
  EXPECT_TRUE(same(utils::rev_append({}, {I(3)}), {I(3)}));
  EXPECT_TRUE(same(utils::rev_append({I(1)}, {}), {I(1)}));
}

}  // namespace
