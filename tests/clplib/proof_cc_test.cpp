// The proof-carrying solver: results, constraint numbers, detection locations and
// certificates. Every certificate is checked independently: each entry restates the
// posted atom of its number, inequality multipliers are positive, and the weighted sum is
// a constant contradiction.

#include "clplib/qstore/arith.h"
#include "clplib/qstore/linear.h"
#include "clplib/proof/cc.h"
#include "clplib/proof/farkas.h"
#include "clplib/qstore/store.h"
#include "term/error.h"
#include "term/ops.h"
#include "term/printer.h"
#include "term/reader.h"
#include "term/trail.h"

#include "certificate_check.h"
#include "dense_systems.h"
#include "parsed.h"

#include <gtest/gtest.h>
#include <z3++.h>

#include <map>
#include <random>
#include <string>

namespace {

using clplib::proof::cc;
using term::mk;
using term::Term;

using clplib_test::check_certificate;
using clplib_test::Parsed;
using clplib_test::rat_of;

struct CcRun {
  Term result;
  std::vector<long> numbers;
  std::vector<Term> atoms;
  Parsed p;
  explicit CcRun(const std::string& text) : p(text) {
    clplib::proof::count_var_pair(p.var_list());
    p.t.list_items(atoms);
    result = cc(p.t, numbers);
  }
  std::vector<std::string> multipliers() const {
    std::vector<std::string> out;
    std::vector<Term> entries;
    result.arg(0).list_items(entries);
    for (const Term& e : entries) {
      long n = e.arg(0).arg(0).deref().int_value().get_si();
      long idx = std::find(numbers.begin(), numbers.end(), n) - numbers.begin();
      out.push_back(std::to_string(idx) + ":" + rat_of(e.arg(1).deref()).get_str());
    }
    return out;
  }
};

TEST(ProofCc, EmptyList) {
  std::vector<long> ns{7};
  EXPECT_TRUE(cc(Term::nil(), ns).is_atom("true"));
  EXPECT_TRUE(ns.empty());
}

TEST(ProofCc, ExactCertificateOfTwoBounds) {
  Parsed p("[X =< 1, X >= 2]");
  long i = clplib::proof::count_var_pair({p["X"]})[0].first;
  std::vector<long> ns;
  Term r = cc(p.t, ns);
  ASSERT_EQ(ns.size(), 2u);
  EXPECT_EQ(ns[1], ns[0] + 1);
  std::string v = "v(" + std::to_string(i) + ")";
  std::string want = "fail([" + std::to_string(ns[0]) + "-([rat(-1,1)," + v + "*rat(1,1)]=<0)-rat(1,1)," +
                     std::to_string(ns[1]) + "-([rat(2,1)," + v + "*rat(-1,1)]=<0)-rat(1,1)],uil)";
  EXPECT_EQ(term::writeq_to_string(r), want);
  EXPECT_TRUE(p["X"].deref().is_var());
}

TEST(ProofCc, LocationsAndMultipliers) {
  struct Case {
    const char* list;
    const char* location;
    std::vector<std::string> mult;  // atom index : multiplier
  };
  const Case cases[] = {
      {"[X = 1, X = 2]", "solve", {"0:1", "1:-1"}},
      {"[2*X =< 4, X >= 3]", "uil", {"0:1/2", "1:1"}},
      {"[1 =< 0]", "submit_le", {"0:1"}},
      {"[0 < 0]", "submit_lt", {"0:1"}},
      {"[1 = 0]", "submit_eq", {"0:1"}},
      {"[X >= 1, X =< 1, X >= 2]", "ineq_one", {"1:1", "2:1"}},
      {"[X + Y >= 2, X =< 0, Y =< 1]", "opt", {"0:1", "1:1", "2:1"}},
      {"[X >= 0, Y >= 5, Y =< 4]", "uiu", {"1:1", "2:1"}},
      {"[X >= 1, X < 1]", "uius", {"0:1", "1:1"}},
      {"[X < 1, X >= 1]", "opt", {"0:1", "1:1"}},
  };
  for (const Case& c : cases) {
    CcRun run(c.list);
    ASSERT_TRUE(run.result.is("fail", 2)) << c.list << " " << term::writeq_to_string(run.result);
    EXPECT_EQ(check_certificate(run.result, run.atoms, run.numbers, run.p.var_list()), c.location) << c.list;
    EXPECT_EQ(run.multipliers(), c.mult) << c.list << " " << term::writeq_to_string(run.result);
  }
}

TEST(ProofCc, EquationWithNegativeMultiplier) {
  CcRun run("[X = Y, X >= 1, Y =< 0]");
  ASSERT_TRUE(run.result.is("fail", 2));
  EXPECT_EQ(check_certificate(run.result, run.atoms, run.numbers, run.p.var_list()), "uiu");
  EXPECT_EQ(run.multipliers().size(), 3u);
}

// C = 0 follows from rows the store has not solved (one rests on its bound); a strict
// bound at that value is refuted with a certificate.
TEST(ProofCc, StrictBoundOnAnUnsolvedEquality) {
  const char* rows = "[A - B >= -1, B >= -2, D =< -4, C =< 0, C =< A, D - C =< -4, A - B =< 2, A - B >= 2, B - C =< -2";
  for (const char* last : {", C < 0]", ", B < -2]", ", A < 0]"}) {
    std::string text = std::string(rows) + last;
    CcRun run(text);
    ASSERT_TRUE(run.result.is("fail", 2)) << text << " " << term::writeq_to_string(run.result);
    EXPECT_EQ(check_certificate(run.result, run.atoms, run.numbers, run.p.var_list()), "opt") << text;
  }
  CcRun sat(std::string(rows) + ", D < -4]");
  EXPECT_TRUE(sat.result.is_atom("true")) << term::writeq_to_string(sat.result);
}

// Systems whose rows lie on strict bounds rationally and are told apart only by the
// strict bounds' parts (one in which a step without a rational move trades two such rows,
// one in which a row inside its bound by those parts alone must not be moved onto it).
TEST(ProofCc, RowsOnStrictBoundsRefutedWithCertificate) {
  for (const char* text : {"[A + C < -1, C = 1, -C - B =< 0, -2*B - C + A < -1, A + C - 1/2*B =< 1, C - A < 1]",
                           "[2*C + 2*B < 0, B > 1, -C >= 1, B + 2*C =< 1, -A - B + 2*C >= 3, 2*A - B - C > 0]"}) {
    CcRun run(text);
    ASSERT_TRUE(run.result.is("fail", 2)) << text << " " << term::writeq_to_string(run.result);
    check_certificate(run.result, run.atoms, run.numbers, run.p.var_list());
  }
}

// Fixing X leaves Y + Z > 1 and Y + Z =< 1; the equation puts a strict row on its bound.
// Refuted with a certificate, whichever way X is fixed.
TEST(ProofCc, StrictRowThatAnEquationPutsOnItsBound) {
  for (const char* fix : {"X = 0]", "X =< 0, X >= 0]", "X >= 0, X =< 0]"}) {
    std::string text = std::string("[Y + Z > 1, Y + Z + X =< 1, X + Y >= -1, Z - Y =< -1, ") + fix;
    CcRun run(text);
    ASSERT_TRUE(run.result.is("fail", 2)) << text << " " << term::writeq_to_string(run.result);
    check_certificate(run.result, run.atoms, run.numbers, run.p.var_list());
    // Without the strict bound, the bound on Y + Z + X or X >= 0 the system is
    // satisfiable, so every certificate names them.
    std::vector<int> used;
    for (const std::string& m : run.multipliers()) used.push_back(std::stoi(m.substr(0, m.find(':'))));
    std::string shown = term::writeq_to_string(run.result);
    EXPECT_TRUE(std::count(used.begin(), used.end(), 0) && std::count(used.begin(), used.end(), 1)) << text << " " << shown;
    EXPECT_TRUE(std::any_of(used.begin(), used.end(), [](int i) { return i >= 4; })) << text << " " << shown;
  }
}

TEST(ProofCc, NumbersAndStore) {
  CcRun a("[X >= 0, X =< 5, X >= 6, X = 1]");
  ASSERT_TRUE(a.result.is("fail", 2));
  EXPECT_EQ(a.numbers.size(), 3u);  // later atoms get no number
  EXPECT_TRUE(a.p["X"].deref().is_var());
  CcRun b("[Y >= 0]");
  EXPECT_TRUE(b.result.is_atom("true"));
  ASSERT_EQ(b.numbers.size(), 1u);
  EXPECT_GT(b.numbers[0], a.numbers.back());
  {
    term::Trial t;
    CcRun c("[X + Y >= 1, X =< 0, Y =< 1]");
    EXPECT_TRUE(c.result.is_atom("true"));
    EXPECT_TRUE(c.p["X"].deref().is_var());  // determined, but never bound
    EXPECT_TRUE(c.p["Y"].deref().is_var());
    EXPECT_EQ(c.numbers.size(), 3u);
  }
}

TEST(ProofCc, Errors) {
  std::vector<long> ns;
  Parsed p("[X >= 0, foo(X)]");
  EXPECT_THROW(cc(p.t, ns), term::Error);
  EXPECT_THROW(cc(Term::list({Term::var()}), ns), term::Error);
  // a failed call leaves nothing recorded for the next one
  Parsed q("[X >= 0]");
  EXPECT_TRUE(cc(q.t, ns).is_atom("true"));
}

TEST(ProofCc, DisequalityWithoutCertificate) {
  std::vector<long> ns;
  Parsed p("[X =\\= 1, X >= 1, X =< 1]");
  Term r = cc(p.t, ns);
  EXPECT_TRUE(r.is_atom("fail") || r.is("fail", 2));
  Parsed q("[0 =\\= 0]");
  Term r2 = cc(q.t, ns);
  ASSERT_TRUE(r2.is("fail", 2));
  EXPECT_TRUE(r2.arg(1).deref().is_atom("submit_ne"));
}

// Posts atoms with cc/3 in a trial: the result agrees with Z3's answer zsat, and an
// infeasible system comes with a certificate that checks. True when infeasible.
bool cc_agrees(const std::vector<Term>& atoms, const std::vector<Term>& vars, bool zsat, const std::string& what) {
  clplib::proof::count_var_pair(vars);
  std::vector<long> ns;
  term::Trial t;
  Term r = cc(Term::list(atoms), ns);
  SCOPED_TRACE(what + ": " + term::writeq_to_string(Term::list(atoms)));
  EXPECT_EQ(r.is_atom("true"), zsat) << term::writeq_to_string(r);
  if (zsat) return false;
  EXPECT_TRUE(r.is("fail", 2)) << term::writeq_to_string(r);
  if (!r.is("fail", 2)) return true;
  check_certificate(r, atoms, ns, vars);
  EXPECT_FALSE(ns.empty());
  for (const Term& v : vars) EXPECT_TRUE(v.deref().is_var());
  return true;
}

// Random systems: the result agrees with Z3, and every certificate checks.
TEST(ProofCc, RandomSystemsAgainstZ3) {
  std::mt19937 rng(4242);
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  z3::context ctx;
  z3::solver s(ctx);
  int infeasible = 0;
  for (int sys = 0; sys < 1500; ++sys) {
    int nv = uni(1, 6), nc = uni(1, 8);
    std::vector<Term> vars;
    std::vector<z3::expr> zv;
    for (int i = 0; i < nv; ++i) {
      vars.push_back(Term::var());
      zv.push_back(ctx.real_const(("y" + std::to_string(sys) + "_" + std::to_string(i)).c_str()));
    }
    std::vector<Term> atoms;
    s.push();
    for (int c = 0; c < nc; ++c) {
      Term lhs;
      z3::expr zl = ctx.real_val(0);
      int n = uni(1, std::min(3, nv));
      for (int j = 0; j < n; ++j) {
        int v = uni(0, nv - 1), k = uni(-3, 3);
        if (k == 0) k = 2;
        Term t = mk("*", {term::I(k), vars[v]});
        lhs = lhs ? mk("+", {lhs, t}) : t;
        zl = zl + ctx.real_val(k) * zv[v];
      }
      int b = uni(-4, 4);
      static const char* rels[] = {"=<", ">=", "<", ">", "=", "=<", ">="};
      const char* r = rels[uni(0, 6)];
      atoms.push_back(mk(r, {lhs, term::I(b)}));
      z3::expr zb = ctx.real_val(b);
      std::string rs = r;
      s.add(rs == "=<" ? zl <= zb : rs == ">=" ? zl >= zb : rs == "<" ? zl < zb : rs == ">" ? zl > zb : zl == zb);
    }
    bool zsat = s.check() == z3::sat;
    s.pop();
    infeasible += cc_agrees(atoms, vars, zsat, "system " + std::to_string(sys));
  }
  EXPECT_GT(infeasible, 200);
}

// Larger systems, on which repairs go on past the first entering rule: the result agrees
// with Z3 and every certificate checks.
TEST(ProofCc, LongRepairsCertify) {
  using Store = clplib::qstore::Store<clplib::proof::Farkas>;
  const long long_before = Store::long_repairs();
  std::mt19937 rng(5151);
  z3::context ctx;
  z3::solver s(ctx);
  int infeasible = 0;
  for (int sys = 0; sys < 16; ++sys) {
    clplib_test::DenseSystem ds(rng, 24, 48, sys % 4 == 0 ? 0 : 6);
    std::vector<Term> vars, atoms;
    std::vector<z3::expr> zv;
    for (int i = 0; i < ds.nv; ++i) {
      vars.push_back(Term::var());
      zv.push_back(ctx.real_const(("d" + std::to_string(sys) + "_" + std::to_string(i)).c_str()));
    }
    s.push();
    for (const auto& r : ds.rows) {
      atoms.push_back(clplib_test::DenseSystem::term(r, vars));
      s.add(clplib_test::DenseSystem::z3_expr(ctx, r, zv));
    }
    bool zsat = s.check() == z3::sat;
    s.pop();
    infeasible += cc_agrees(atoms, vars, zsat, "system " + std::to_string(sys));
  }
  EXPECT_GT(Store::long_repairs(), long_before);
  EXPECT_GT(infeasible, 2);
  EXPECT_LT(infeasible, 16);
}

}  // namespace

namespace {

TEST(ProofCc, Disjunctions) {
  {
    Parsed p("[X >= 2, (X =< 1 ; X =< 3)]");
    std::vector<long> ns;
    term::Trial t;
    EXPECT_TRUE(cc(p.t, ns).is_atom("true"));
    EXPECT_EQ(ns.size(), 2u);
  }
  {
    Parsed p("[X >= 2, (X =< 1 ; X =< 0)]");
    std::vector<long> ns;
    Term r = cc(p.t, ns);
    ASSERT_TRUE(r.is("fail", 2));
    EXPECT_TRUE(p["X"].deref().is_var());
  }
}

}  // namespace
