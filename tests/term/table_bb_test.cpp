// Clause tables (logical update view) and the blackboard.

#include "term/blackboard.h"
#include "term/ops.h"
#include "term/reader.h"
#include "term/table.h"
#include "term/trail.h"

#include <gtest/gtest.h>

namespace term {
namespace {

// Gathers the rows a fresh enumeration yields, in order; the callback always returns true, so the
// result is the table's whole current view.
std::vector<int> visit(Table<int>& t) {
  std::vector<int> seen;
  t.for_each([&](const int& r, const Table<int>::Handle&) {
    seen.push_back(r);
    return true;
  });
  return seen;
}

TEST(Table, EnumerationSeesTheTableAsItWasWhenItStarted) {
  Table<int> t;
  for (int i = 1; i <= 3; ++i) t.add(i);
  std::vector<int> seen;
  std::vector<std::vector<int>> inner_views;
  // Trace for r == 1: the outer walk keeps its starting view 1, 2, 3, while the nested walk
  // already sees 0, 1, 2, 4, because row 2 is only erased later, at r == 2.
  t.for_each([&](const int& r, const Table<int>::Handle& h) {
    seen.push_back(r);
    if (r == 1) {
      t.add(4);       // added later: not visited by this enumeration
      t.add_front(0); // nor this one
      t.erase_if([](int x) { return x == 3; });  // removed later: still visited
      inner_views.push_back(visit(t));  // a nested enumeration sees the new state
    }
    // Erasing the visited row through its own handle doesn't disturb the walk, which still reaches
    // 3.
    if (r == 2) t.erase(h);
    return true;
  });
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  ASSERT_EQ(inner_views.size(), 1u);
  EXPECT_EQ(inner_views[0], (std::vector<int>{0, 1, 2, 4}));
  EXPECT_EQ(visit(t), (std::vector<int>{0, 1, 4}));
  EXPECT_EQ(t.size(), 3u);
  EXPECT_EQ(t.rows(), (std::vector<int>{0, 1, 4}));
}

TEST(Table, StopEarlyEraseAndCompaction) {
  Table<int> t;
  std::vector<Table<int>::Handle> hs;
  for (int i = 0; i < 100; ++i) hs.push_back(t.add(i));
  int count = 0;
  // The walk stops at the first false: calls 1 to 4 return true and the fifth returns false, so
  // count ends at 5.
  t.for_each([&](const int&, const Table<int>::Handle&) { return ++count < 5; });
  EXPECT_EQ(count, 5);
  // Erasing the 50 even rows leaves 1, 3, ..., 99.
  for (int i = 0; i < 100; i += 2) t.erase(hs[i]);
  t.erase(hs[0]);  // twice: no effect
  EXPECT_EQ(t.size(), 50u);
  EXPECT_FALSE(t.alive(hs[0]));
  EXPECT_TRUE(t.alive(hs[1]));
  auto rows = t.rows();
  ASSERT_EQ(rows.size(), 50u);
  EXPECT_EQ(rows.front(), 1);
  t.clear();
  EXPECT_TRUE(t.empty());
  EXPECT_TRUE(visit(t).empty());
}

TEST(Table, RowsOfTermsSurviveTrials) {
  Table<Term> t;
  Term x = Term::var();
  {
    Trial tr;
    ASSERT_TRUE(unify(x, parse_term("f(Y, a)")));
    // The stored row is a copy, so it still reads f(_, a) after the trial undoes x's binding.
    t.add(copy_term(x));
  }
  auto rows = t.rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].is("f", 2));
  EXPECT_TRUE(x.deref().is_var());
}

TEST(Blackboard, StoresCopiesThatSurviveUndo) {
  bb_clear_all();
  EXPECT_FALSE(bb_get("user", "k"));
  Term v = parse_term("f(X, X, Y)");
  bb_put("user", "k", v);
  // Each read builds a new copy: variables shared inside the stored term stay shared within one
  // read but never across reads.
  Term a = *bb_get("user", "k");
  Term b = *bb_get("user", "k");
  EXPECT_TRUE(variant(a, v));
  EXPECT_FALSE(a.arg(0).same(b.arg(0)));  // fresh variables on every read
  EXPECT_TRUE(a.arg(0).same(a.arg(1)));
  {
    Trial t;
    bb_put("user", "k", I(7));
  }
  EXPECT_EQ(bb_get("user", "k")->int_value(), 7);  // not trailed
  EXPECT_FALSE(bb_get("other", "k"));              // keys are per module
  bb_put("user", "flag", I(1));
  bb_put("user", "noflag", I(0));
  EXPECT_TRUE(bb_flag("user", "flag"));
  EXPECT_FALSE(bb_flag("user", "noflag"));
  EXPECT_FALSE(bb_flag("user", "missing"));
  // Keys may be compound terms; key(2) doesn't find the entry stored under key(1).
  bb_put("user", parse_term("key(1)"), A("x"));
  EXPECT_TRUE(bb_get("user", parse_term("key(1)"))->is_atom("x"));
  EXPECT_FALSE(bb_get("user", parse_term("key(2)")));
  bb_delete("user", "k");
  EXPECT_FALSE(bb_get("user", "k"));
  bb_clear_all();
  EXPECT_FALSE(bb_get("user", "flag"));
}

}  // namespace
}  // namespace term
