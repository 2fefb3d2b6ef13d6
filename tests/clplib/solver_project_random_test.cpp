// Projection against an exact Fourier-Motzkin projection over the rationals
// (fm_exact.h) on random small systems: project/3 of the toolkit fails exactly on the
// unsatisfiable ones, mentions only the kept variables, is implied by the exact
// projection and implies it. Beside that, the projection with every bound decided by a
// trial (no remembered answers, no cheaper proof) is the same, term for term.
//
// The number of systems is DRUX_PROJECTION_SYSTEMS when set (a long run from the shell),
// else a count that keeps the test short.

#include "clplib/clp_utils.h"
#include "clplib/qstore/arith.h"
#include "clplib/qstore/project.h"
#include "term/ops.h"
#include "term/printer.h"
#include "term/trail.h"

#include "fm_exact.h"
#include "parsed.h"
#include "random_systems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using term::mk;
using term::Term;

using clplib_test::show;

// Small systems of the kind that projection meets: 2 to 6 variables, 2 to 8 constraints
// of 1 to 3 terms with coefficients -3..3 (now and then a fraction), constants -4..4,
// mostly inequalities, strict ones and a few equations among them.
struct Gen : clplib_test::RandomSource {
  using RandomSource::RandomSource;
  Term coeff() {
    int k = uni(-3, 3);
    if (k == 0) k = 1;
    if (uni(0, 7) == 0) {
      mpq_class q(k, uni(2, 3));
      q.canonicalize();
      return clplib::qstore::rat_term(q);
    }
    return term::I(k);
  }
  Term constraint(const std::vector<Term>& vars) {
    int n = uni(1, std::min<int>(3, (int)vars.size()));
    Term lhs = linear_sum(n, vars, [this]() { return coeff(); }, "-");
    static const char* rels[] = {"=<", ">=", "=<", ">=", "<", ">", "="};
    return mk(rels[uni(0, 6)], {lhs, term::I(uni(-4, 4))});
  }
};

struct Counts {
  long systems = 0, unsat = 0, weaker = 0, stronger = 0, foreign = 0, sat_differs = 0, shape = 0;
};

// One system: the checks above, counted; a failure message for the first few faults.
void check_one(Gen& g, Counts& n) {
  using Proj = clplib::qstore::Projector<clplib::qstore::NoProof>;
  int nv = g.uni(2, 6), nc = g.uni(2, 8);
  std::vector<Term> vars;
  for (int i = 0; i < nv; ++i) vars.push_back(Term::var());
  std::vector<Term> cs;
  for (int i = 0; i < nc; ++i) cs.push_back(g.constraint(vars));
  std::vector<Term> keep;
  std::vector<int> keep_idx;
  for (int i = 0; i < nv; ++i)
    if (g.uni(0, 1)) {
      keep.push_back(vars[i]);
      keep_idx.push_back(i);
    }
  ++n.systems;
  fm_exact::Reader rd(vars);
  std::optional<fm_exact::System> exact = fm_exact::project(rd.system(cs), keep_idx);
  std::vector<Term> res;
  bool ok = clplib::project(keep, Term::list(cs), res);
  auto report = [&](const char* what, long count) {
    if (count <= 5) ADD_FAILURE() << what << ": " << show(cs) << " onto " << show(keep) << " gives " << show(res);
  };
  if (ok != exact.has_value()) {
    report("satisfiability differs", ++n.sat_differs);
    return;
  }
  if (!ok) {
    ++n.unsat;
    return;
  }
  fm_exact::System got;
  try {
    got = rd.system(res);
  } catch (const std::runtime_error&) {
    report("mentions a variable that is not kept", ++n.foreign);
    return;
  }
  for (const auto& r : got)
    for (const auto& [v, q] : r.k)
      if (std::find(keep_idx.begin(), keep_idx.end(), v) == keep_idx.end()) {
        report("mentions a variable that is not kept", ++n.foreign);
        return;
      }
  if (!fm_exact::entails(got, *exact)) report("weaker than the exact projection", ++n.weaker);
  if (!fm_exact::entails(*exact, got)) report("stronger than the exact projection", ++n.stronger);
  Proj::trials_only() = true;
  std::vector<Term> by_trials;
  clplib::project(keep, Term::list(cs), by_trials);
  Proj::trials_only() = false;
  if (show(by_trials) != show(res)) {
    if (++n.shape <= 5)
      ADD_FAILURE() << "every bound by a trial gives " << show(by_trials) << "\nfor " << show(cs) << " onto " << show(keep)
                    << "\ninstead of " << show(res);
  }
}

// Systems on which a projection once came out weaker than the input: a redundancy test
// ran on a class in which a target, made independent, kept its bound inactive and so
// never moved, and a needed bound was dropped.
struct Found {
  const char* vars;  // in the order they are made
  const char* system;
  const char* targets;
};
class SolverProjectFound : public ::testing::TestWithParam<Found> {};
TEST_P(SolverProjectFound, EquivalentToExactProjection) {
  using Proj = clplib::qstore::Projector<clplib::qstore::NoProof>;
  term::Trial trial;
  const Found& f = GetParam();
  clplib_test::Parsed p(std::string("f(") + f.vars + ", " + f.system + ", " + f.targets + ")");
  std::vector<Term> cs, keep;
  p.t.arg(1).list_items(cs);
  p.t.arg(2).list_items(keep);
  std::vector<Term> vars = p.var_list();
  std::vector<int> keep_idx;
  for (size_t i = 0; i < vars.size(); ++i)
    for (const Term& k : keep)
      if (k.same(vars[i])) keep_idx.push_back((int)i);
  fm_exact::Reader rd(vars);
  std::optional<fm_exact::System> exact = fm_exact::project(rd.system(cs), keep_idx);
  ASSERT_TRUE(exact.has_value());
  std::vector<Term> res;
  ASSERT_TRUE(clplib::project(keep, Term::list(cs), res));
  fm_exact::System got = rd.system(res);
  EXPECT_TRUE(fm_exact::entails(got, *exact)) << "weaker: " << p.show(Term::list(res));
  EXPECT_TRUE(fm_exact::entails(*exact, got)) << "stronger: " << p.show(Term::list(res));
  Proj::trials_only() = true;
  std::vector<Term> by_trials;
  clplib::project(keep, Term::list(cs), by_trials);
  Proj::trials_only() = false;
  EXPECT_EQ(p.show(Term::list(by_trials)), p.show(Term::list(res)));
}
INSTANTIATE_TEST_SUITE_P(
    Weaker, SolverProjectFound,
    ::testing::Values(
        Found{"[A, B, C]", "[-2*A - 2*B - C =< 2, -3*A - 3*B =< 1, -2*B + C >= -1, 2*B =< 3, -A - C >= -3]", "[B, C]"},
        Found{"[A, B, C, D]",
              "[2*A - B + 3*D >= -4, -3*D >= -4, 2*C + B - 3*D >= 0, B > -3, -3*A >= -4, C =< 3, C + 3*B - 3*D =< -3,"
              " -2*D + 3*C - B =< 3]",
              "[A, C, D]"},
        Found{"[A, B, C]",
              "[-2*C + 1/3*B =< 2, -A < 4, B + C + A =< -1, -3*B > 2, C - 2*B >= -2, -2*A - C < 4, 3*B - 3*A >= 0]",
              "[B, C]"},
        Found{"[A, B, C, D, E]",
              "[-C - 3/2*A + 3*D =< -4, A - C + E >= 4, -C - E > 3, E - 2*C > 3, 3*C - A - 2*B =< -3,"
              " 2*A - 2*C + 2*D < 2, 3*B =< 1, 2*B + 2*C - D =< 1]",
              "[B, C, D]"}));

TEST(SolverProjectRandom, EquivalentToExactProjection) {
  const long total = clplib_test::env_count("DRUX_PROJECTION_SYSTEMS", 20000);
  Gen g(4711);
  Counts n;
  for (long i = 0; i < total; ++i) {
    term::Trial trial;
    check_one(g, n);
  }
  std::cout << "systems " << n.systems << ", unsatisfiable " << n.unsat << ", satisfiability differs " << n.sat_differs
            << ", weaker " << n.weaker << ", stronger " << n.stronger << ", other variables " << n.foreign
            << ", differs from every bound by a trial " << n.shape << "\n";
  EXPECT_EQ(n.sat_differs + n.weaker + n.stronger + n.foreign + n.shape, 0);
  // The generator must exercise both outcomes.
  EXPECT_GT(n.unsat, total / 20);
  EXPECT_GT(n.systems - n.unsat, total / 4);
}

}  // namespace
