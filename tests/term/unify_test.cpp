// Unification, the trail, attributed variables, standard order and copying.

#include "term/attr.h"
#include "term/ops.h"
#include "term/printer.h"
#include "term/reader.h"
#include "term/trail.h"

#include <gtest/gtest.h>

#include <random>

namespace term {
namespace {

TEST(Unify, BindsAndUndoes) {
  Term x = Term::var(), y = Term::var();
  Term a = mk("f", {x, A("b"), y});
  Term b = mk("f", {A("a"), y, x});
  {
    Trial t;
    // Trace: x binds to a, then y binds to b, then y (now b) meets x (now a) and fails; the test
    // expects both earlier bindings to be gone.
    ASSERT_FALSE(unify(a, b));  // x=a, y=b, then y=x fails
    EXPECT_TRUE(x.deref().is_var());  // nothing stays bound after a failed unification
    EXPECT_TRUE(y.deref().is_var());
    // Trace: x binds to a, then the second x (now a) meets y, so y binds to a.
    ASSERT_TRUE(unify(mk("g", {x, x}), mk("g", {A("a"), y})));
    EXPECT_TRUE(y.deref().is_atom("a"));
  }
  EXPECT_TRUE(x.deref().is_var());
  EXPECT_TRUE(y.deref().is_var());
}

TEST(Unify, NumbersAreNotConverted) {
  Trial t;
  // An integer and a float of equal value don't unify; big integers unify by value, and both a
  // differing arity and a differing name fail.
  EXPECT_FALSE(unify(I(1), Term::flt(1.0)));
  EXPECT_TRUE(unify(Term::integer(mpz_class("123456789012345678901234567890")),
                    parse_term("123456789012345678901234567890")));
  EXPECT_FALSE(unify(mk("f", {A("a")}), mk("f", {A("a"), A("a")})));
  EXPECT_FALSE(unify(mk("f", {A("a")}), mk("g", {A("a")})));
}

TEST(Unify, YoungerVariableIsBoundToOlder) {
  // Age follows creation order, so old is the older variable.
  Term old = Term::var(), young = Term::var();
  Trial t;
  ASSERT_TRUE(unify(old, young));
  EXPECT_TRUE(old.deref().same(old));  // old is still the representative
  EXPECT_TRUE(young.deref().same(old));
  ASSERT_TRUE(unify(young, A("z")));
  EXPECT_TRUE(old.deref().is_atom("z"));
}

TEST(Trail, CommitKeepsBindingsForTheEnclosingTrial) {
  Term x = Term::var();
  {
    Trial outer;
    {
      Trial inner;
      // After commit the binding stays in place until the outer trial ends, and the outer trial's
      // undo then removes it.
      ASSERT_TRUE(unify(x, I(3)));
      inner.commit();
    }
    EXPECT_TRUE(x.deref().is_int());
  }
  EXPECT_TRUE(x.deref().is_var());
}

TEST(Trail, TrailedSetAndUndoClosures) {
  int slot = 1;
  std::vector<int> order;
  {
    Trial t;
    // Value restores and undo closures share one trail and are undone newest first: closure 2 runs
    // before closure 1, and slot returns to 1.
    trailed_set(slot, 2);
    trail_push_undo([&] { order.push_back(1); });
    trailed_set(slot, 3);
    trail_push_undo([&] { order.push_back(2); });
    EXPECT_EQ(slot, 3);
  }
  EXPECT_EQ(slot, 1);
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

// trailed_set_once records a slot once per stretch of the trail (between trial starts and
// ends); every undo still restores the value the slot had where the undone trial began.
TEST(Trail, TrailedSetOnceRecordsOncePerStretch) {
  int slot = 1;
  // The stamp travels with the slot so that trailed_set_once can tell whether the slot was already
  // recorded in the current stretch; after every trial is undone the test expects it back at 0.
  uint64_t stamp = 0;
  {
    Trial outer;
    size_t t0 = trail_size();
    // Three sets in one stretch add a single trail entry, which holds the value 1 to restore.
    trailed_set_once(slot, stamp, 2);
    trailed_set_once(slot, stamp, 3);
    trailed_set_once(slot, stamp, 4);
    EXPECT_EQ(slot, 4);
    EXPECT_EQ(trail_size(), t0 + 1);
    {
      Trial undone;
      // A nested trial starts a new stretch, so the slot is recorded again (t0 + 2), and undoing
      // it restores 4.
      trailed_set_once(slot, stamp, 5);
      trailed_set_once(slot, stamp, 6);
      EXPECT_EQ(trail_size(), t0 + 2);
    }
    EXPECT_EQ(slot, 4);
    {
      Trial kept;
      // The committed trial's entry stays on the trail (t0 + 2), and its end starts a new stretch,
      // so setting 8 records once more (t0 + 3).
      trailed_set_once(slot, stamp, 7);
      kept.commit();
    }
    EXPECT_EQ(slot, 7);
    trailed_set_once(slot, stamp, 8);  // a new stretch since the committed trial ended
    trailed_set_once(slot, stamp, 9);
    EXPECT_EQ(trail_size(), t0 + 3);
    {
      Trial again;
      trailed_set_once(slot, stamp, 10);
      // undo may be called more than once on the same trial; each call returns the slot to 9, and
      // each undo starts a stretch of its own.
      again.undo();
      EXPECT_EQ(slot, 9);
      trailed_set_once(slot, stamp, 11);  // recorded anew after the undo
      again.undo();
      EXPECT_EQ(slot, 9);
    }
    EXPECT_EQ(slot, 9);
  }
  EXPECT_EQ(slot, 1);
  EXPECT_EQ(stamp, 0u);
}

TEST(Trail, NothingRecordedOutsideTrials) {
  size_t before = trail_size();
  Term x = Term::var();
  // With no trial open the binding is made but nothing is pushed on the trail, so nothing can undo
  // it.
  ASSERT_TRUE(unify(x, A("a")));
  EXPECT_TRUE(x.deref().is_atom("a"));
  EXPECT_EQ(trail_size(), before);
}

TEST(Trail, UndoReclaimsMemory) {
  // live_cells counts allocated cells; once the trial is undone and keep goes out of scope, every
  // cell allocated here must have been reclaimed.
  long before = live_cells();
  {
    Term keep = Term::var();
    {
      Trial t;
      for (int i = 0; i < 1000; ++i) {
        Term big = parse_term("f(X, [1000000000000000000000, Y, 2.5 | Z], g(X, Y))");
        Term v = Term::var();
        ASSERT_TRUE(unify(v, big));
        // The result is ignored; the call only adds bindings and trail entries for the undo to
        // reclaim.
        ASSERT_TRUE(unify(keep, Term::var()) || true);
      }
      ASSERT_TRUE(unify(keep, parse_term("h(A, B, [A, B])")));
    }
    EXPECT_TRUE(keep.deref().is_var());
  }
  EXPECT_EQ(live_cells(), before);
}

TEST(Terms, LongListsDieWithoutRecursion) {
  long before = live_cells();
  {
    std::vector<Term> items;
    // Freeing a list one cell at a time by recursion could exhaust the stack at a million
    // elements; the test expects every cell to be freed when l leaves the scope.
    for (int i = 0; i < 1000000; ++i) items.push_back(Term::var());
    Term l = Term::list(items);
    items.clear();
  }
  EXPECT_EQ(live_cells(), before);
}

// A test module: the attribute holds a list of allowed atoms.
struct Domain : Attribute {
  // Names of the atoms the constrained variable may take.
  std::vector<std::string> allowed;
};

struct DomainModule : AttrModule {
  // The module registers itself when it is constructed; slot is the index passed to get_attr and
  // put_attr.
  int slot = register_attr_module(this);
  int calls = 0;
  std::vector<std::string> log;
  const char* name() const override { return "domain"; }
  // Called while a variable carrying this attribute is being unified with value. Returning false
  // rejects the whole unification, and goals pushed onto after run once it has finished. Two
  // variables: {a, b, c} against {b, c, d} leaves {b, c} on the other variable, an empty
  // intersection fails, and a value variable without a domain takes every allowed name.
  bool verify(const Term& var, const Term& value, Attribute* attr, std::vector<Goal>& after) override {
    ++calls;
    auto* d = static_cast<Domain*>(attr);
    EXPECT_TRUE(var.deref().is_var());  // still unbound while the hook runs
    Term v = value.deref();
    if (v.is_var()) {
      // Two constrained variables: intersect into the other one.
      auto* other = static_cast<Domain*>(get_attr(v, slot));
      auto* merged = new Domain();
      for (auto& a : d->allowed)
        if (!other || std::find(other->allowed.begin(), other->allowed.end(), a) != other->allowed.end())
          merged->allowed.push_back(a);
      if (merged->allowed.empty()) {
        delete merged;
        return false;
      }
      put_attr(v, slot, merged);
      return true;
    }
    if (!v.is_atom()) return false;
    std::string s = v.atom_value().name();
    if (std::find(d->allowed.begin(), d->allowed.end(), s) == d->allowed.end()) return false;
    // The deferred goal logs the atom and fails for "veto", so an atom can pass verify and still
    // fail the unification afterwards.
    after.push_back([this, s] {
      log.push_back(s);
      return s != "veto";
    });
    return true;
  }
};

DomainModule& dom() {
  // A function-local static registers the module once, on first use.
  static DomainModule m;
  return m;
}

Term constrained(std::vector<std::string> allowed) {
  Term v = Term::var();
  auto* d = new Domain();
  d->allowed = std::move(allowed);
  put_attr(v, dom().slot, d);
  return v;
}

TEST(Attributes, HookCanRejectAndUndoesTheWholeUnification) {
  Trial t;
  Term x = constrained({"a", "b"});
  Term y = Term::var();
  // y binds to q before x's hook rejects c, which is not in {a, b}.
  EXPECT_FALSE(unify(mk("f", {y, x}), mk("f", {A("q"), A("c")})));
  EXPECT_TRUE(y.deref().is_var());  // the binding of y made before the hook failed is undone
  EXPECT_TRUE(x.deref().is_var());
  EXPECT_TRUE(unify(mk("f", {y, x}), mk("f", {A("q"), A("b")})));
  EXPECT_TRUE(x.deref().is_atom("b"));
}

TEST(Attributes, DeferredGoalsRunAfterTheUnificationAndCanFail) {
  Trial t;
  dom().log.clear();
  Term x = constrained({"a", "veto"});
  Term z = constrained({"a", "veto"});
  // Each constrained variable queues its own goal, so the log holds a twice.
  ASSERT_TRUE(unify(mk("p", {x, z}), mk("p", {A("a"), A("a")})));
  EXPECT_EQ(dom().log, (std::vector<std::string>{"a", "a"}));
  Term u = constrained({"a", "veto"});
  Term w = Term::var();
  // veto passes verify, but its deferred goal fails, which also undoes w = k.
  EXPECT_FALSE(unify(mk("p", {u, w}), mk("p", {A("veto"), A("k")})));
  EXPECT_TRUE(u.deref().is_var());
  EXPECT_TRUE(w.deref().is_var());  // bound before the goal ran; undone with it
}

TEST(Attributes, TwoAttributedVariables) {
  Trial t;
  Term x = constrained({"a", "b", "c"});
  Term y = constrained({"b", "c", "d"});
  // y was created later, so it is the one bound, and its hook writes {a, b, c} ∩ {b, c, d} = {b,
  // c} onto x.
  ASSERT_TRUE(unify(y, x));
  // The younger (y) was bound to the older (x); x now carries the intersection.
  EXPECT_TRUE(y.deref().same(x));
  auto* d = static_cast<Domain*>(get_attr(x, dom().slot));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->allowed, (std::vector<std::string>{"b", "c"}));
  EXPECT_FALSE(unify(x, A("a")));
  EXPECT_TRUE(unify(x, A("c")));
}

TEST(Attributes, PlainVariableTakesTheAttributedOneWithoutHook) {
  Trial t;
  Term y = Term::var();  // older than x
  Term x = constrained({"a"});
  int calls = dom().calls;
  // Although y is older, it comes to refer to the attributed x, and no hook runs (calls is
  // unchanged); x's domain {a} then rejects b.
  ASSERT_TRUE(unify(y, x));
  EXPECT_EQ(dom().calls, calls);
  EXPECT_TRUE(y.deref().same(x));
  EXPECT_FALSE(unify(y, A("b")));
}

TEST(Attributes, UndoRestoresAttributesAndFreesThem) {
  long before = live_cells();
  {
    Term x = Term::var();
    {
      Trial t;
      auto* d = new Domain();
      d->allowed = {"a"};
      put_attr(x, dom().slot, d);
      EXPECT_TRUE(has_attrs(x));
      {
        Trial inner;
        auto* e = new Domain();
        e->allowed = {"b"};
        // The inner trial's undo puts d back in place of e, and the outer one removes the
        // attribute entirely; live_cells returning to its start shows both were freed.
        put_attr(x, dom().slot, e);
        EXPECT_EQ(static_cast<Domain*>(get_attr(x, dom().slot))->allowed[0], "b");
      }
      EXPECT_EQ(get_attr(x, dom().slot), d);
    }
    EXPECT_FALSE(has_attrs(x));
    EXPECT_EQ(get_attr(x, dom().slot), nullptr);
  }
  EXPECT_EQ(live_cells(), before);
}

TEST(Order, StandardOrderOfTerms) {
  Term v1 = Term::var(), v2 = Term::var();
  // The list is in strictly ascending standard order: variables by age, then numbers by value with
  // a float before an equal integer, then atoms, then compounds by arity, then name, then
  // arguments left to right.
  std::vector<Term> sorted = {v1,
                              v2,
                              Term::flt(-1.5),
                              I(-1),
                              Term::flt(1.0),
                              I(1),
                              Term::integer(mpz_class("100000000000000000000")),
                              A("[]"),
                              A("a"),
                              A("b"),
                              mk("z", {A("a")}),
                              mk("a", {A("a"), A("b")}),
                              mk("a", {A("b"), A("a")}),
                              mk("b", {A("a"), A("a")}),
                              mk("a", {A("a"), A("a"), A("a")})};
  for (size_t i = 0; i < sorted.size(); ++i)
    for (size_t j = 0; j < sorted.size(); ++j) {
      int c = compare(sorted[i], sorted[j]);
      EXPECT_EQ(c < 0, i < j) << i << " " << j;
      EXPECT_EQ(c == 0, i == j) << i << " " << j;
    }
  // Trace: indices {5, 1, 9, 5, 0, 14, 9} become five unique terms v1, v2, 1, b, a(a,a,a), while
  // msort keeps all seven, with the second I(1) at index 3.
  std::vector<Term> mixed = {sorted[5], sorted[1], sorted[9], sorted[5], sorted[0], sorted[14], sorted[9]};
  std::vector<Term> u = sort_unique(mixed);
  ASSERT_EQ(u.size(), 5u);
  EXPECT_TRUE(identical(u[0], v1));
  EXPECT_TRUE(identical(u[4], sorted[14]));
  msort(mixed);
  EXPECT_EQ(mixed.size(), 7u);
  EXPECT_TRUE(identical(mixed[3], sorted[5]));
}

TEST(Copy, FreshVariablesNoAttributesSharing) {
  Term x = constrained({"a"});
  Term y = Term::var();
  Term t = mk("f", {x, y, x, mk("g", {y})});
  // The copy keeps the sharing pattern (x at arguments 0 and 2, y at 1 and inside g) but uses
  // fresh variables and drops x's attribute.
  Term c = copy_term(t);
  EXPECT_TRUE(variant(t, c));
  EXPECT_FALSE(c.arg(0).same(x));
  EXPECT_TRUE(c.arg(0).same(c.arg(2)));
  EXPECT_TRUE(c.arg(1).same(c.arg(3).arg(0)));
  EXPECT_FALSE(has_attrs(c.arg(0)));

  // A renaming map shared between calls makes x map to the same fresh variable in both copies; its
  // keys are the original cells.
  std::map<const Cell*, Term> ren;
  Term c1 = copy_term(x, ren);
  Term c2 = copy_term(mk("h", {x}), ren);
  EXPECT_TRUE(c2.arg(0).same(c1));
}

TEST(Copy, ResolveFollowsBindingsAndKeepsFreeVariables) {
  Term x = Term::var(), y = Term::var();
  Term t = mk("f", {x, y});
  Term r;
  {
    Trial tr;
    ASSERT_TRUE(unify(x, mk("g", {A("a")})));
    // resolve builds a term with the current bindings written in, so r keeps g(a) after the undo,
    // while the free y stays the very same variable.
    r = resolve(t);
  }
  EXPECT_TRUE(r.arg(0).is("g", 1));
  EXPECT_TRUE(r.arg(1).same(y));
  EXPECT_TRUE(t.arg(0).deref().is_var());
}

TEST(Inspect, ManyVariables) {
  std::vector<Term> vs;
  for (int i = 0; i < 100; ++i) vs.push_back(Term::var());
  std::vector<Term> items;
  for (int rep = 0; rep < 3; ++rep)
    for (auto& v : vs) items.push_back(mk("f", {v, v}));
  Term t = Term::list(items);
  // 300 items mention the 100 variables; each variable is reported once, in order of first
  // appearance.
  auto found = term_variables(t);
  ASSERT_EQ(found.size(), 100u);
  for (size_t i = 0; i < 100; ++i) EXPECT_TRUE(found[i].same(vs[i]));
  Term c = copy_term(t);
  EXPECT_TRUE(variant(c, t));
  auto copied = term_variables(c);
  ASSERT_EQ(copied.size(), 100u);
  for (auto& v : vs) EXPECT_TRUE(v.deref().is_var());  // originals untouched by the copy
  EXPECT_FALSE(copied[0].same(vs[0]));
}

TEST(Inspect, VariablesGroundVariant) {
  Term t = parse_term("f(X, g(Y, X), [Z|Y])");
  // Order is first appearance, depth first: X, then Y inside g, then Z.
  auto vs = term_variables(t);
  ASSERT_EQ(vs.size(), 3u);
  EXPECT_TRUE(vs[0].same(t.arg(0)));
  EXPECT_TRUE(vs[1].same(t.arg(1).arg(0)));
  EXPECT_FALSE(is_ground(t));
  EXPECT_TRUE(is_ground(parse_term("f(a, [1, 2.0])")));
  // A variant needs the same sharing pattern both ways, so merging or splitting variables in
  // either direction fails.
  EXPECT_TRUE(variant(parse_term("f(X, Y, X)"), parse_term("f(A, B, A)")));
  EXPECT_FALSE(variant(parse_term("f(X, Y, X)"), parse_term("f(A, B, B)")));
  EXPECT_FALSE(variant(parse_term("f(X, X)"), parse_term("f(A, B)")));
  EXPECT_FALSE(variant(parse_term("f(X, Y)"), parse_term("f(A, A)")));
}

}  // namespace
}  // namespace term

namespace term {
namespace {

// Random terms over few atoms and shared variables, so that unifications often succeed.
struct SmallGen {
  // The fixed seed makes every run generate the same terms.
  std::mt19937 rng{777};
  std::vector<Term> vars;
  // A uniform value in [0, n - 1]; n must be at least 1, so vars must be filled before term is
  // called.
  int r(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  Term term(int depth) {
    // At depth 0 only cases 0 to 2 (leaves) can occur; otherwise r(6) gives a compound of one or
    // two arguments half the time.
    switch (depth <= 0 ? r(3) : r(6)) {
      case 0: return A(r(2) ? "a" : "b");
      // The floats 0.0, 1.0 and 2.0 equal some of the integers in value, which exercises the rule
      // that numbers are not converted.
      case 1: return r(2) ? I(r(3)) : Term::flt(r(3));
      case 2: return vars[r(static_cast<int>(vars.size()))];
      default: {
        std::vector<Term> args;
        for (int i = 1 + r(2); i > 0; --i) args.push_back(term(depth - 1));
        return Term::compound(r(2) ? "f" : "g", args);
      }
    }
  }
};

TEST(Properties, UnifyCopyOrderAndUndo) {
  SmallGen g;
  for (int round = 0; round < 3000; ++round) {
    g.vars.clear();
    for (int i = 0; i < 4; ++i) g.vars.push_back(Term::var());
    Term a = g.term(3), b = g.term(3);
    // The printed forms taken before any unification let the test check that each undo leaves both
    // terms as they were.
    std::string before_a = writeq_to_string(a), before_b = writeq_to_string(b);
    {
      Trial t;
      if (unify(a, b)) {
        EXPECT_TRUE(identical(a, b)) << before_a << " = " << before_b;
      } else {
        // A failed unification leaves nothing bound.
        EXPECT_EQ(writeq_to_string(a), before_a);
        EXPECT_EQ(writeq_to_string(b), before_b);
      }
    }
    EXPECT_EQ(writeq_to_string(a), before_a);
    EXPECT_EQ(writeq_to_string(b), before_b);
    // A copy is a variant, unifies with the original, and shares no variable with it.
    Term c = copy_term(a);
    EXPECT_TRUE(variant(a, c));
    for (auto& v : term_variables(c)) {
      for (auto& w : term_variables(a)) {
        EXPECT_FALSE(v.same(w));
      }
    }
    {
      Trial t;
      EXPECT_TRUE(unify(a, c));
    }
    // Standard order: antisymmetric and consistent with identity.
    int ab = compare(a, b), ba = compare(b, a);
    EXPECT_EQ(ab, -ba);
    EXPECT_EQ(ab == 0, identical(a, b));
  }
  // sort/2 gives a strictly ascending list; msort keeps duplicates in order.
  std::vector<Term> many;
  // These terms reuse the four variables from the last round.
  for (int i = 0; i < 500; ++i) many.push_back(g.term(2));
  std::vector<Term> s = sort_unique(many);
  for (size_t i = 1; i < s.size(); ++i) EXPECT_LT(compare(s[i - 1], s[i]), 0);
  std::vector<Term> m = many;
  msort(m);
  EXPECT_EQ(m.size(), many.size());
  for (size_t i = 1; i < m.size(); ++i) EXPECT_LE(compare(m[i - 1], m[i]), 0);
  // Transitivity on a sample.
  for (int i = 0; i < 2000; ++i) {
    const Term& x = many[g.r(500)];
    const Term& y = many[g.r(500)];
    const Term& z = many[g.r(500)];
    if (compare(x, y) <= 0 && compare(y, z) <= 0) {
      EXPECT_LE(compare(x, z), 0);
    }
  }
}

}  // namespace
}  // namespace term
