// Both stores against Z3 on many random small systems that mix strict and non-strict
// inequalities, equations (among them equations and pairs of bounds that fix one
// variable) and disequalities, with small coefficients and constants so that rows often
// meet their bounds exactly: satisfiability, entailment, and every certificate of the
// proof-carrying store checked on its own.
//
// Where the stores are knowingly incomplete only soundness is checked: a disequality is
// only checked once its slack becomes a constant, so a system with =\= may be accepted
// although it is unsatisfiable (but never when its other constraints are), and an
// entailed equation is proved by posting a disequality.
//
// The number of systems is DRUX_STORE_SYSTEMS when set (a long run from the shell), else
// a count that keeps the test short; DRUX_STORE_SEED picks the random sequence, so that a
// long run can be split over several processes.

#include "clplib/proof/cc.h"
#include "clplib/qstore/arith.h"
#include "clplib/qstore/qstore.h"
#include "term/ops.h"
#include "term/printer.h"
#include "term/trail.h"

#include "certificate_check.h"
#include "random_systems.h"
#include "z3_oracle.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

using term::mk;
using term::Term;

using clplib_test::show;

struct Gen : clplib_test::RandomSource {
  using RandomSource::RandomSource;
  Term coeff() {
    static const int ks[] = {-2, -1, -1, -1, 1, 1, 1, 2};
    int k = ks[uni(0, 7)];
    if (uni(0, 9) == 0) {
      mpq_class q(k, 2);
      q.canonicalize();
      return clplib::qstore::rat_term(q);
    }
    return term::I(k);
  }
  Term sum(const std::vector<Term>& vars) {
    int n = uni(1, std::min<int>(3, (int)vars.size()));
    Term lhs = linear_sum(n, vars, [this]() { return coeff(); }, "+");
    return lhs;
  }
  // Appends one or two constraints to cs.
  void constraint(const std::vector<Term>& vars, bool diseq, std::vector<Term>& cs) {
    Term c = term::I(uni(0, 3) ? uni(-1, 1) : uni(-3, 3));
    int kind = uni(0, 9);
    if (kind == 0) {  // fix one variable by an equation
      cs.push_back(mk("=", {vars[uni(0, (int)vars.size() - 1)], c}));
    } else if (kind == 1) {  // or by two bounds, in either order
      Term x = vars[uni(0, (int)vars.size() - 1)];
      bool le_first = uni(0, 1);
      cs.push_back(mk(le_first ? "=<" : ">=", {x, c}));
      cs.push_back(mk(le_first ? ">=" : "=<", {x, c}));
    } else {
      static const char* rels[] = {"=<", ">=", "<", ">", "=", "=<", ">=", "<", ">"};
      const char* r = rels[uni(0, 8)];
      if (diseq && uni(0, 5) == 0) r = "=\\=";
      cs.push_back(mk(r, {sum(vars), c}));
    }
  }
  Term query(const std::vector<Term>& vars) {
    static const char* rels[] = {"=<", "<", ">=", ">", "=\\=", "="};
    return mk(rels[uni(0, 5)], {sum(vars), term::I(uni(-2, 2))});
  }
};

Term negation(const Term& q) {
  static const std::map<std::string, const char*> neg{{"=<", ">"}, {"<", ">="}, {">=", "<"},
                                                      {">", "=<"}, {"=", "=\\="}, {"=\\=", "="}};
  return mk(neg.at(q.functor().name()), {q.arg(0), q.arg(1)});
}

struct Counts {
  long systems = 0, unsat = 0, with_diseq = 0, queries = 0, entailed = 0;
  long plain_sat = 0, plain_entail = 0, cc_sat = 0, cc_entail = 0, certificates = 0;
  long faults() const { return plain_sat + plain_entail + cc_sat + cc_entail + certificates; }
};

bool post_all(const std::vector<Term>& cs) {
  for (const Term& c : cs)
    if (!clplib::qstore::post(c)) return false;
  return true;
}

// cc/3 on atoms in a trial. Accepted: the answer is true. A failure with a certificate is
// checked (a fault in it counts once).
bool cc_accepts(const std::vector<Term>& atoms, const std::vector<Term>& vars, Counts& n, const std::string& what) {
  term::Trial trial;
  clplib::proof::count_var_pair(vars);
  std::vector<long> numbers;
  Term r = clplib::proof::cc(Term::list(atoms), numbers);
  if (r.is_atom("true")) return true;
  if (r.is("fail", 2)) {
    ::testing::TestPartResultArray failures;
    {
      ::testing::ScopedFakeTestPartResultReporter reporter(::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                                                           &failures);
      clplib_test::check_certificate(r, atoms, numbers, vars);
    }
    if (failures.size() > 0 && ++n.certificates <= 5)
      ADD_FAILURE() << "certificate does not check: " << what << " " << show(atoms) << " gives " << term::writeq_to_string(r)
                    << "\n" << failures.GetTestPartResult(0).message();
  }
  return false;
}

void check_one(Gen& g, clplib_test::Oracle& oracle, Counts& n) {
  int nv = g.uni(3, 6), nc = g.uni(4, 8);
  bool diseq = g.uni(0, 3) == 0;
  std::vector<Term> vars;
  for (int i = 0; i < nv; ++i) vars.push_back(Term::var());
  std::vector<Term> cs;
  while ((int)cs.size() < nc) g.constraint(vars, diseq, cs);
  std::vector<Term> queries;
  for (int i = 0; i < 3; ++i) queries.push_back(g.query(vars));
  bool has_diseq = false;
  std::vector<Term> lin;
  for (const Term& c : cs) {
    if (c.is("=\\=", 2)) has_diseq = true;
    else lin.push_back(c);
  }
  ++n.systems;
  n.with_diseq += has_diseq;
  clplib_test::ToZ3 z{oracle.ctx, {}, {}};
  for (const Term& v : vars) z.var(v);
  z3::expr sys = z.conj(cs);
  bool zsat = oracle.sat(sys);
  bool zlin = has_diseq ? oracle.sat(z.conj(lin)) : zsat;
  n.unsat += !zsat;
  // An answer is wrong when it accepts a system whose linear part is unsatisfiable,
  // rejects a satisfiable one, or (without disequalities) accepts an unsatisfiable one.
  auto wrong = [&](bool accepted) { return accepted ? !zlin || (!has_diseq && !zsat) : zsat; };
  const std::string text = show(cs);  // before posting binds fixed variables
  auto report = [&](long count, const std::string& what) {
    if (count <= 5) ADD_FAILURE() << what << ": " << text;
  };

  std::vector<bool> valid;
  for (const Term& q : queries) valid.push_back(zsat ? !oracle.sat(sys && !z.formula(q)) : true);
  // Entailment is exact for a query other than an equation, on a store without
  // disequalities; otherwise an entailed query must be valid.
  auto exact = [&](const Term& q) { return !has_diseq && !q.is("=", 2); };

  {
    term::Trial trial;
    bool ok = post_all(cs);
    if (wrong(ok)) report(++n.plain_sat, ok ? "store accepts" : "store rejects");
    if (ok) {
      for (size_t i = 0; i < queries.size(); ++i) {
        bool ent = clplib::qstore::entailed(queries[i]);
        ++n.queries;
        n.entailed += ent;
        if (exact(queries[i]) ? ent != valid[i] : ent && !valid[i])
          report(++n.plain_entail, std::string("store ") + (ent ? "entails " : "does not entail ") + show({queries[i]}));
      }
    }
  }

  bool ok = cc_accepts(cs, vars, n, "system");
  if (wrong(ok)) report(++n.cc_sat, ok ? "cc/3 accepts" : "cc/3 rejects");
  if (!ok) return;
  for (size_t i = 0; i < queries.size(); ++i) {
    std::vector<Term> with_neg = cs;
    with_neg.push_back(negation(queries[i]));
    bool ent = !cc_accepts(with_neg, vars, n, "entailment");
    if (exact(queries[i]) ? ent != valid[i] : ent && !valid[i])
      report(++n.cc_entail, std::string("cc/3 ") + (ent ? "entails " : "does not entail ") + show({queries[i]}));
  }
}

TEST(SolverStrictRandom, BothStoresAgreeWithZ3) {
  const long total = clplib_test::env_count("DRUX_STORE_SYSTEMS", 5000);
  const unsigned seed = (unsigned)clplib_test::env_count("DRUX_STORE_SEED", 8128);
  Gen g(seed);
  clplib_test::Oracle oracle;
  Counts n;
  for (long i = 0; i < total; ++i) {
    term::Trial trial;
    check_one(g, oracle, n);
  }
  std::cout << "seed " << seed << ": systems " << n.systems << ", unsatisfiable " << n.unsat << ", with =\\= "
            << n.with_diseq << ", queries " << n.queries << ", entailed " << n.entailed << "; wrong answers: store "
            << n.plain_sat << ", store entailment " << n.plain_entail << ", cc/3 " << n.cc_sat << ", cc/3 entailment "
            << n.cc_entail << ", certificates " << n.certificates << "\n";
  EXPECT_EQ(n.faults(), 0);
  // The generator must exercise every outcome.
  EXPECT_GT(n.unsat, total / 10);
  EXPECT_GT(n.systems - n.unsat, total / 4);
  EXPECT_GT(n.entailed, n.queries / 20);
  EXPECT_GT(n.with_diseq, total / 16);
}

}  // namespace
