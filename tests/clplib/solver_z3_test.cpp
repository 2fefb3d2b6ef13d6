// Differential tests of the rational store against Z3 on random small systems (1 to 8
// variables, small integer and rational coefficients, relations = < =< >= > =\=):
// satisfiability, values of bound variables, entailment, projection (both implications
// of the existential projection), and that no test operation changes the store.
//
// Where the store is knowingly incomplete only soundness is checked: a disequality is only
// checked once its slack becomes a constant (so a system with =\= that the store accepts
// may still be unsatisfiable), and implied equalities are found only where the simplex
// meets them (so an entailed equation may be missed).

#include "clplib/clp_utils.h"
#include "clplib/qstore/arith.h"
#include "clplib/qstore/project.h"
#include "clplib/qstore/qstore.h"
#include "clplib/qstore/store.h"
#include "term/ops.h"
#include "term/printer.h"
#include "term/trail.h"

#include "dense_systems.h"
#include "random_systems.h"
#include "z3_oracle.h"

#include <gtest/gtest.h>
#include <z3++.h>

#include <map>
#include <memory>
#include <random>
#include <string>

namespace {

using term::mk;
using term::Term;

using clplib_test::Oracle;
using clplib_test::ToZ3;

struct Gen : clplib_test::RandomSource {
  using RandomSource::RandomSource;

  Term coeff() {
    int k = uni(-3, 3);
    if (k == 0) k = 1;
    if (uni(0, 5) == 0) {
      int d = uni(2, 3);
      mpq_class q(k, d);
      q.canonicalize();
      return clplib::qstore::rat_term(q);
    }
    return term::I(k);
  }
  // A random linear constraint over vars.
  Term constraint(const std::vector<Term>& vars, bool diseq) {
    int n = uni(1, std::min<int>(3, (int)vars.size()));
    Term lhs = linear_sum(n, vars, [this]() { return coeff(); }, "+");
    Term rhs = term::I(uni(-4, 4));
    if (uni(0, 4) == 0) rhs = mk("+", {rhs, vars[uni(0, (int)vars.size() - 1)]});
    static const char* rels[] = {"=<", ">=", "<", ">", "=", "=<", ">="};
    const char* r = rels[uni(0, 6)];
    if (diseq && uni(0, 5) == 0) r = "=\\=";
    return mk(r, {lhs, rhs});
  }
  Term query(const std::vector<Term>& vars, const char* rel) {
    Term c = constraint(vars, false);
    return mk(rel, {c.arg(0), c.arg(1)});
  }
};

using clplib_test::show;

// Everything the store says about vars, to compare before and after an operation.
std::vector<Term> snapshot(const std::vector<Term>& vars) { return clplib::qstore::project_store(vars); }

void expect_same(const std::vector<Term>& a, const std::vector<Term>& b, const std::string& what) {
  EXPECT_TRUE(term::variant(Term::list(a), Term::list(b))) << what << "\nbefore " << show(a) << "\nafter  " << show(b);
}

// Posts cs in order; false at the first that fails.
bool post_all(const std::vector<Term>& cs) {
  for (const Term& c : cs)
    if (!clplib::qstore::post(c)) return false;
  return true;
}

// Values the store fixed are implied by the system.
void expect_values_implied(Oracle& oracle, ToZ3& z, const z3::expr& sys_e, const std::vector<Term>& vars) {
  for (size_t i = 0; i < vars.size(); ++i) {
    Term d = vars[i].deref();
    if (d.is_var()) continue;
    mpq_class q;
    ASSERT_TRUE(clplib::qstore::is_rat_term(d, &q));
    EXPECT_FALSE(oracle.sat(sys_e && z.vars.at(vars[i].cell()) != z.num(q))) << "bound value not implied, var " << i;
  }
}

// The store's projection onto keep is equivalent to the existential projection of the
// system: it mentions no dropped variable, it is implied, and it implies the system with
// the dropped variables quantified.
void expect_projection_exact(Oracle& oracle, ToZ3& z, const z3::expr& sys_e, const std::vector<Term>& keep,
                             const std::vector<Term>& drop, const std::vector<Term>& proj) {
  for (const Term& c : proj)
    for (const Term& v : term::term_variables(c)) {
      bool is_kept = false;
      for (const Term& k : keep) is_kept |= k.same(v);
      EXPECT_TRUE(is_kept) << "projection mentions a dropped variable: " << show(proj);
    }
  z3::expr pe = z.conj(proj);
  // Kept variables that the store has bound are part of what it says about them.
  for (const Term& k : keep)
    if (!k.deref().is_var()) pe = pe && z.vars.at(k.cell()) == z.expr(k);
  EXPECT_FALSE(oracle.sat(sys_e && !pe)) << "system does not imply projection " << show(proj);
  // Dropped variables that the store determined are replaced by their (implied)
  // values; the others are quantified.
  z3::expr ex = sys_e;
  z3::expr_vector from(z.ctx), to(z.ctx), bound(z.ctx);
  for (const Term& d : drop) {
    if (d.deref().is_var()) {
      bound.push_back(z.vars.at(d.cell()));
    } else {
      from.push_back(z.vars.at(d.cell()));
      to.push_back(z.expr(d));
    }
  }
  if (!from.empty()) ex = ex.substitute(from, to);
  if (!bound.empty()) ex = oracle.qe(z3::exists(bound, ex));
  EXPECT_FALSE(oracle.sat(pe && !ex)) << "projection weaker than the existential " << show(proj);
}

class SolverZ3 : public ::testing::TestWithParam<int> {};

TEST_P(SolverZ3, RandomSystems) {
  const unsigned seed = 20261212u + GetParam();
  Gen g(seed);
  const int kSystems = 500;
  int sat_count = 0, unsat_count = 0;
  Oracle oracle;
  z3::context& ctx = oracle.ctx;
  for (int sys = 0; sys < kSystems; ++sys) {
    ToZ3 z{ctx, {}, {}};
    int nv = g.uni(1, 8), nc = g.uni(1, 8);
    bool with_diseq = g.uni(0, 3) == 0;
    std::vector<Term> vars;
    for (int i = 0; i < nv; ++i) vars.push_back(Term::var());
    for (const Term& v : vars) z.var(v);
    std::vector<Term> cs;
    for (int i = 0; i < nc; ++i) cs.push_back(g.constraint(vars, with_diseq));
    bool has_diseq = false;
    for (const Term& c : cs) has_diseq |= c.is("=\\=", 2);
    z3::expr sys_e = z.conj(cs);
    bool zsat = oracle.sat(sys_e);
    SCOPED_TRACE("seed " + std::to_string(seed) + " system " + std::to_string(sys) + ": " + show(cs));

    term::Trial trial;
    bool ok = post_all(cs);
    if (has_diseq) {
      if (!ok) { EXPECT_FALSE(zsat) << "store rejects a satisfiable system"; }
    } else {
      EXPECT_EQ(ok, zsat);
    }
    if (!ok) {
      ++unsat_count;
      continue;
    }
    ++sat_count;
    expect_values_implied(oracle, z, sys_e, vars);
    if (has_diseq && !zsat) continue;
    std::vector<Term> before = snapshot(vars);

    // Entailment: exact for inequalities and disequalities, sound for equations.
    for (const char* rel : {"=<", "<", ">=", ">", "=\\=", "="}) {
      Term q = g.query(vars, rel);
      bool ent = clplib::qstore::entailed(q);
      bool valid = !oracle.sat(sys_e && !z.formula(q));
      if (std::string(rel) == "=" || has_diseq) {
        if (ent) { EXPECT_TRUE(valid) << "unsound entailment of " << show({q}); }
      } else {
        EXPECT_EQ(ent, valid) << "entailment of " << show({q});
      }
      expect_same(before, snapshot(vars), "entailed/1 changed the store");
    }
    if (has_diseq) continue;

    // Projection onto a random subset, equivalent to the existential projection.
    std::vector<Term> keep, drop;
    for (const Term& v : vars) (g.uni(0, 1) ? keep : drop).push_back(v);
    std::vector<Term> proj = clplib::qstore::project_store(keep);
    expect_same(before, snapshot(vars), "projection changed the store");
    expect_projection_exact(oracle, z, sys_e, keep, drop, proj);
  }
  // The generator must exercise both outcomes.
  EXPECT_GT(sat_count, kSystems / 10);
  EXPECT_GT(unsat_count, kSystems / 20);
}

INSTANTIATE_TEST_SUITE_P(Seeds, SolverZ3, ::testing::Range(0, 6));

// Larger systems, on which repairs go on past the first entering rule into the
// largest-coefficient and Bland rules: satisfiability, bound values, entailment and
// projection still agree with Z3.
TEST(SolverZ3Large, LongRepairsAgree) {
  using Store = clplib::qstore::Store<clplib::qstore::NoProof>;
  const long long_before = Store::long_repairs();
  std::mt19937 rng(9090);
  Gen g(9091);
  Oracle oracle;
  z3::context& ctx = oracle.ctx;
  int sat_count = 0, unsat_count = 0;
  for (int sys = 0; sys < 12; ++sys) {
    clplib_test::DenseSystem ds(rng, 24, 48, sys % 2 ? 6 : 0);
    ToZ3 z{ctx, {}, {}};
    std::vector<Term> vars;
    for (int i = 0; i < ds.nv; ++i) vars.push_back(Term::var());
    for (const Term& v : vars) z.var(v);
    std::vector<Term> cs;
    for (const auto& r : ds.rows) cs.push_back(clplib_test::DenseSystem::term(r, vars));
    z3::expr sys_e = z.conj(cs);
    bool zsat = oracle.sat(sys_e);
    SCOPED_TRACE("system " + std::to_string(sys) + ": " + show(cs));

    term::Trial trial;
    bool ok = post_all(cs);
    ASSERT_EQ(ok, zsat);
    if (!ok) {
      ++unsat_count;
      continue;
    }
    ++sat_count;
    expect_values_implied(oracle, z, sys_e, vars);
    for (int k = 0; k < 4; ++k)
      for (const char* rel : {"=<", "<", ">=", ">"}) {
        Term q = g.query(vars, rel);
        EXPECT_EQ(clplib::qstore::entailed(q), !oracle.sat(sys_e && !z.formula(q))) << "entailment of " << show({q});
      }
    // Two variables dropped.
    std::vector<Term> keep(vars.begin() + 2, vars.end()), drop(vars.begin(), vars.begin() + 2);
    expect_projection_exact(oracle, z, sys_e, keep, drop, clplib::qstore::project_store(keep));
  }
  EXPECT_GT(Store::long_repairs(), long_before);
  EXPECT_GT(sat_count, 2);
  EXPECT_GT(unsat_count, 0);
}

// Redundancy elimination remembers the bounds it found needed and shows many needed
// without a trial, decides the bounds of a list ahead on classes repaired once, and its
// trials repair by the largest coefficient; the projection is the same, term for term,
// as with a trial for every bound repaired by the rule of posting, on small systems with
// strict bounds and on larger dense ones.
TEST(SolverZ3Project, CheaperRedundancyGivesTheSameProjection) {
  using Proj = clplib::qstore::Projector<clplib::qstore::NoProof>;
  using Store = clplib::qstore::Store<clplib::qstore::NoProof>;
  const long shown_before = Proj::shown_without_trial();
  const long replayed_before = Proj::replayed_decisions();
  auto both_ways = [](const std::vector<Term>& keep, const std::string& what) {
    Proj::trials_only() = true;
    Store::answers_by_posting_rule() = true;
    std::string reference = show(clplib::qstore::project_store(keep));
    Proj::trials_only() = false;
    Store::answers_by_posting_rule() = false;
    EXPECT_EQ(show(clplib::qstore::project_store(keep)), reference) << what;
  };
  Gen g(777);
  for (int sys = 0; sys < 400; ++sys) {
    int nv = g.uni(2, 8), nc = g.uni(2, 10);
    std::vector<Term> vars;
    for (int i = 0; i < nv; ++i) vars.push_back(Term::var());
    std::vector<Term> cs;
    for (int i = 0; i < nc; ++i) cs.push_back(g.constraint(vars, false));
    term::Trial trial;
    if (!post_all(cs)) continue;
    std::vector<Term> keep;
    for (const Term& v : vars)
      if (g.uni(0, 2)) keep.push_back(v);
    both_ways(keep, "system " + std::to_string(sys) + ": " + show(cs));
  }
  std::mt19937 rng(4242);
  for (int sys = 0; sys < 6; ++sys) {
    clplib_test::DenseSystem ds(rng, 20, 40, 0);
    std::vector<Term> vars;
    for (int i = 0; i < ds.nv; ++i) vars.push_back(Term::var());
    std::vector<Term> cs;
    for (const auto& r : ds.rows) cs.push_back(clplib_test::DenseSystem::term(r, vars));
    term::Trial trial;
    ASSERT_TRUE(post_all(cs));
    both_ways(std::vector<Term>(vars.begin() + 3, vars.end()), "dense system " + std::to_string(sys));
  }
  EXPECT_GT(Proj::shown_without_trial(), shown_before + 100);
  EXPECT_GT(Proj::replayed_decisions(), replayed_before + 100);
}

// Entailment tests repair by the largest coefficient unless the store holds a disequality;
// every answer is the one that the rule of posting gives, on small systems with and
// without disequalities and on larger dense ones with long repairs.
TEST(SolverZ3Entail, AnswerRuleGivesTheSameAnswers) {
  using Store = clplib::qstore::Store<clplib::qstore::NoProof>;
  auto both_ways = [](const Term& q, const std::string& what) {
    Store::answers_by_posting_rule() = true;
    bool reference = clplib::qstore::entailed(q);
    Store::answers_by_posting_rule() = false;
    EXPECT_EQ(clplib::qstore::entailed(q), reference) << what << " entails " << show({q});
  };
  Gen g(31337);
  int entailed = 0;
  for (int sys = 0; sys < 300; ++sys) {
    int nv = g.uni(2, 6), nc = g.uni(2, 8);
    std::vector<Term> vars;
    for (int i = 0; i < nv; ++i) vars.push_back(Term::var());
    std::vector<Term> cs;
    for (int i = 0; i < nc; ++i) cs.push_back(g.constraint(vars, sys % 2 == 1));
    term::Trial trial;
    if (!post_all(cs)) continue;
    for (const char* rel : {"=<", "<", ">=", ">", "=", "=\\="}) {
      Term q = g.query(vars, rel);
      entailed += clplib::qstore::entailed(q);
      both_ways(q, "system " + std::to_string(sys) + ": " + show(cs));
    }
  }
  EXPECT_GT(entailed, 20);
  std::mt19937 rng(5151);
  for (int sys = 0; sys < 4; ++sys) {
    clplib_test::DenseSystem ds(rng, 24, 48, 0);
    std::vector<Term> vars;
    for (int i = 0; i < ds.nv; ++i) vars.push_back(Term::var());
    std::vector<Term> cs;
    for (const auto& r : ds.rows) cs.push_back(clplib_test::DenseSystem::term(r, vars));
    term::Trial trial;
    if (!post_all(cs)) continue;
    for (int k = 0; k < 6; ++k)
      for (const char* rel : {"=<", ">=", ">"}) both_ways(g.query(vars, rel), "dense system " + std::to_string(sys));
  }
}

// project/3 of the toolkit, on the same kind of systems: the bound readings come first,
// and the whole result is equivalent to the existential projection.
TEST(SolverZ3Toolkit, ProjectMatchesExistential) {
  Gen g(777);
  Oracle oracle;
  z3::context& ctx = oracle.ctx;
  for (int sys = 0; sys < 300; ++sys) {
    ToZ3 z{ctx, {}, {}};
    int nv = g.uni(1, 6), nc = g.uni(1, 7);
    std::vector<Term> vars;
    for (int i = 0; i < nv; ++i) vars.push_back(Term::var());
    for (const Term& v : vars) z.var(v);
    std::vector<Term> cs;
    for (int i = 0; i < nc; ++i) cs.push_back(g.constraint(vars, false));
    SCOPED_TRACE("system " + std::to_string(sys) + ": " + show(cs));
    z3::expr sys_e = z.conj(cs);
    bool zsat = oracle.sat(sys_e);
    std::vector<Term> keep, drop;
    for (const Term& v : vars) (g.uni(0, 1) ? keep : drop).push_back(v);
    std::vector<Term> res;
    bool ok = clplib::project(keep, Term::list(cs), res);
    ASSERT_EQ(ok, zsat);
    for (const Term& v : vars) EXPECT_TRUE(v.deref().is_var()) << "project/3 bound a variable";
    if (!ok) continue;
    z3::expr pe = z.conj(res);
    EXPECT_FALSE(oracle.sat(sys_e && !pe)) << show(res);
    z3::expr ex = sys_e;
    z3::expr_vector bound(ctx);
    for (const Term& d : drop) bound.push_back(z.vars.at(d.cell()));
    if (!bound.empty()) ex = oracle.qe(z3::exists(bound, sys_e));
    EXPECT_FALSE(oracle.sat(pe && !ex)) << show(res);
  }
}

}  // namespace
