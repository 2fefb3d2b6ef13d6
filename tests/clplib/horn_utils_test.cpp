// Tree-like Horn clauses: body split, explication of atom arguments, and the simplifier.

#include "clplib/horn_utils.h"

#include "clplib/horn_solve.h"
#include "term/ops.h"
#include "term/printer.h"
#include "term/reader.h"
#include "term/trail.h"
#include "utils/profiling.h"

#include <gtest/gtest.h>

namespace {

using term::Term;

std::string canon(const Term& t) {
  term::Trial trial;
  int i = 0;
  for (auto& v : term::term_variables(t)) term::unify(v, Term::atom(std::string(1, static_cast<char>('A' + i++))));
  return term::print_to_string(t);
}

std::vector<Term> items(const Term& list) {
  std::vector<Term> v;
  list.list_items(v);
  return v;
}

TEST(HornUtils, BodySplitKeepsOrder) {
  Term body = term::parse_term("[X >= 0, p(X), X = 1, q, X =\\= 2]");
  std::vector<Term> cs, as;
  clplib::body_atoms_queries(items(body), cs, as);
  EXPECT_EQ(canon(Term::list({Term::list(cs), Term::list(as)})), "[[A>=0,A=1,A=\\=2],[p(A),q]]");
}

TEST(HornUtils, ExplicateUpdates) {
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"[clause([], [], h(X, X))]", "[clause([A=B],[],h(B,A))]"},
      {"[clause([Y >= 1], [], h(0, Y))]", "[clause([A=0,B>=1],[],h(A,B))]"},
      {"[clause([], [p(X), q(X)], false)]", "[clause([A=B],[q(A),p(B)],false)]"},
      {"[clause([X >= 0], [p(X)], h(X))]", "[clause([A>=0],[p(A)],h(A))]"},
      // Two clauses come out in reverse order.
      {"[clause([], [], a(1)), clause([], [], b(2))]", "[clause([A=2],[],b(A)),clause([B=1],[],a(B))]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto out = clplib::horn_explicate_updates(items(term::parse_term(c.in)));
    EXPECT_EQ(canon(Term::list(out)), c.out);
  }
}

class HornSimplify : public testing::Test {
protected:
  void SetUp() override {
    utils::flush_watch();
    clplib::install_horn_utils_watches();
  }
};

TEST_F(HornSimplify, InstallsFifteenWatches) {
  term::Out out(std::tmpfile());
  utils::print_watch(out);
  std::rewind(out.file());
  int lines = 0;
  for (int ch; (ch = std::fgetc(out.file())) != EOF;) lines += ch == '\n';
  EXPECT_EQ(lines, 15);
  std::fclose(out.file());
}

TEST_F(HornSimplify, ProjectsOntoSharedVariables) {
  // Root: false :- q1(X), X >= 5, Z = 3 (Z local: projected away).
  // q1(Y) :- q2(W), Y = W + 1, V >= 0 (V local), with the parent needing Y.
  // q2(U) :- U = 0 (a leaf; its argument is used by the parent).
  Term clauses = term::parse_term(
      "[clause([q1(X), X >= 5, Z = 3], false),"
      " clause([q2(W), Y = W + 1, V >= 0], q1(Y)),"
      " clause([U = 0], q2(U))]");
  std::vector<Term> out;
  ASSERT_TRUE(clplib::simplify_tree_like_horn_clauses(Term::atom("false"), items(clauses), out));
  ASSERT_EQ(out.size(), 3u);
  // The root first, then depth first.
  EXPECT_TRUE(out[0].arg(1).is_atom("false"));
  EXPECT_TRUE(out[1].arg(1).is("q1", 1));
  EXPECT_TRUE(out[2].arg(1).is("q2", 1));
  // The root keeps one constraint over X and its atom; Z is gone.
  auto root = items(out[0].arg(0));
  ASSERT_EQ(root.size(), 2u);
  EXPECT_EQ(term::term_variables(root[0]).size(), 1u);
  EXPECT_TRUE(root[1].is("q1", 1));
  // Children share the parent's atom arguments.
  EXPECT_TRUE(out[1].arg(1).arg(0).same(root[1].arg(0)));
  // q1 loses V >= 0.
  for (auto& t : items(out[1].arg(0)))
    for (auto& v : term::term_variables(t)) {
      bool shared = v.same(out[1].arg(1).arg(0)) || v.same(items(out[1].arg(0)).back().arg(0));
      EXPECT_TRUE(shared) << canon(out[1]);
    }
}

TEST_F(HornSimplify, LeafWhoseArgumentIsUnusedLosesItsConstraints) {
  Term clauses = term::parse_term("[clause([q1(X)], false), clause([Y = 0], q1(Y))]");
  std::vector<Term> out;
  ASSERT_TRUE(clplib::simplify_tree_like_horn_clauses(Term::atom("false"), items(clauses), out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(items(out[1].arg(0)).empty()) << canon(out[1]);
}

// A DAG: the root asks twice for one node, once with an argument that the rest of the
// root uses (Y) and once with one that nothing else uses (X). Projected per use, the
// first use would lose X = 5 and the solver would take that clause for both atoms.
TEST_F(HornSimplify, SharedNodeKeepsTheClausesWhole) {
  const char* const text =
      "[clause([Y =< 0, q1(X), q1(Y)], false),"
      " clause([A = 5], q1(A))]";
  std::vector<Term> in = items(term::parse_term(text)), out;
  ASSERT_TRUE(clplib::simplify_tree_like_horn_clauses(Term::atom("false"), in, out));
  EXPECT_EQ(canon(Term::list(out)), canon(Term::list(in)));
  term::Trial trial;
  Term answer;
  ASSERT_TRUE(clplib::horn_solve(out, answer));
  EXPECT_FALSE(answer.is_atom("true")) << canon(Term::list(out));
}

TEST(HornUtils, RepeatsAHead) {
  struct Case { const char* clauses; bool repeats; };
  const Case cases[] = {
      {"[clause([q1(X)], false), clause([], q1(Y))]", false},
      {"[clause([q1(X), q1(Y)], false), clause([], q1(A)), clause([B = 1], q1(B))]", true},
      // Heads of one name and different arities are different nodes.
      {"[clause([], q1(A)), clause([], q1(B, C))]", false},
      {"[clause([], false), clause([], false)]", true},
      {"[clause([], [], q2(A)), clause([A >= 1], [], q2(B))]", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clauses);
    EXPECT_EQ(clplib::repeats_a_head(items(term::parse_term(c.clauses))), c.repeats);
  }
}

TEST_F(HornSimplify, MissingClauseFails) {
  Term clauses = term::parse_term("[clause([q1(X)], false)]");
  std::vector<Term> out;
  EXPECT_FALSE(clplib::simplify_tree_like_horn_clauses(Term::atom("false"), items(clauses), out));
}

}  // namespace
