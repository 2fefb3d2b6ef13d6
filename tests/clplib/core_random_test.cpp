// The cores and the plain simplifier against Z3 on random trees and DAGs of clauses: each
// core operation reports satisfiable clauses exactly when the whole tree is satisfiable,
// and whatever it keeps is still unsatisfiable, solvable, and gives valid tree
// interpolants; the plain simplifier's output is satisfiable exactly when its input is.

#include "clplib/horn_core.h"

#include "clplib/horn_solve.h"
#include "clplib/horn_utils.h"
#include "interp_z3_oracle.h"
#include "term/ops.h"
#include "term/printer.h"
#include "term/trail.h"
#include "utils/profiling.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using term::Term;

// Random clauses as the refinement hands them over: the root false, every head with
// distinct argument variables, every body atom with fresh ones, constraints over the
// head's and the atoms' arguments and sometimes over a variable of their own. With
// shared set, an atom may name a clause made earlier (not an ancestor): the DAG form.
class RandomClauses {
public:
  RandomClauses(unsigned seed, bool shared) : rng_(seed), shared_(shared) {}

  std::vector<Term> make() {
    node(Term::atom("false"), 0);
    return clauses_;
  }

private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  Term lin(const std::vector<Term>& vars) {
    Term e = Term::integer(pick(-3, 3));
    for (int i = pick(1, 2); i > 0; --i) {
      int k = pick(-2, 2);
      e = Term::compound("+", {e, Term::compound("*", {Term::integer(k == 0 ? 1 : k), vars[size_t(pick(0, int(vars.size()) - 1))]})});
    }
    return e;
  }

  Term fresh_atom(const std::string& name, size_t arity) {
    std::vector<Term> args;
    for (size_t j = 0; j < arity; ++j) args.push_back(Term::var());
    return Term::compound(name, args);
  }

  void node(const Term& head, int depth) {
    std::vector<Term> local = head.deref().is_compound() ? head.deref().args() : std::vector<Term>{};
    std::vector<Term> atoms, to_make;
    int nkids = depth >= 3 ? 0 : pick(depth == 0 ? 1 : 0, 2);
    for (int i = 0; i < nkids; ++i) {
      Term atom;
      if (shared_ && !done_.empty() && pick(0, 2) == 0) {
        const auto& [name, arity] = done_[size_t(pick(0, int(done_.size()) - 1))];
        atom = fresh_atom(name, arity);
      } else {
        atom = fresh_atom("q" + std::to_string(++next_), size_t(pick(1, 2)));
        to_make.push_back(atom);
      }
      for (auto& a : atom.args()) local.push_back(a);
      atoms.push_back(atom);
    }
    if (local.empty() || pick(0, 3) == 0) local.push_back(Term::var());
    std::vector<Term> body;
    static const char* rels[] = {"=<", ">=", "=", "<"};
    for (int i = pick(1, 3); i > 0; --i) body.push_back(Term::compound(rels[pick(0, 3)], {lin(local), Term::integer(0)}));
    body.insert(body.end(), atoms.begin(), atoms.end());
    clauses_.push_back(Term::compound("clause", {Term::list(body), head}));
    for (auto& atom : to_make) {
      node(term::copy_term(atom), depth + 1);
      done_.emplace_back(atom.functor().name(), atom.arity());
    }
  }

  std::mt19937 rng_;
  bool shared_;
  std::vector<Term> clauses_;
  std::vector<std::pair<std::string, size_t>> done_;
  int next_ = 0;
};

bool z3_sat(z3::context& c, const std::vector<Term>& clauses) {
  term::Trial trial;
  clplib::HornExpansion x;
  if (!clplib::horn_build_cs(clauses, x)) return true;  // no root: nothing to refute
  interp_oracle::ToZ3 z(c);
  return interp_oracle::sat(c, z.conj(x.constraints));
}

using Operation = std::function<bool(const std::vector<Term>&, std::vector<Term>&)>;

struct Named {
  const char* name;
  Operation run;
};

const Named kOperations[] = {
    {"horn_compute_core", [](const std::vector<Term>& in, std::vector<Term>& out) {
       return clplib::horn_compute_core(in, out);
     }},
    {"core_simplify", [](const std::vector<Term>& in, std::vector<Term>& out) {
       return clplib::core_simplify_tree_like_horn_clauses(Term::atom("false"), in, out);
     }},
    {"class_core_simplify", [](const std::vector<Term>& in, std::vector<Term>& out) {
       return clplib::class_core_simplify_tree_like_horn_clauses(Term::atom("false"), in, out);
     }},
    {"core then core_simplify", [](const std::vector<Term>& in, std::vector<Term>& out) {
       std::vector<Term> core;
       return clplib::horn_compute_core(in, core) &&
              clplib::core_simplify_tree_like_horn_clauses(Term::atom("false"), core, out);
     }},
};

void check(bool shared) {
  utils::flush_watch();
  clplib::install_horn_utils_watches();
  z3::context c;
  int unsat = 0;
  for (unsigned seed = 1; seed <= 250; ++seed) {
    std::vector<Term> in = RandomClauses(seed, shared).make();
    std::string text = "seed " + std::to_string(seed) + ": " + term::writeq_to_string(Term::list(in));
    SCOPED_TRACE(text);
    bool sat = z3_sat(c, in);
    unsat += !sat;
    for (const Named& op : kOperations) {
      SCOPED_TRACE(op.name);
      std::vector<Term> out;
      testing::internal::CaptureStdout();
      bool conflict = op.run(in, out);
      term::out_stdout().flush();
      std::fflush(stdout);
      testing::internal::GetCapturedStdout();
      ASSERT_EQ(conflict, !sat);
      if (!conflict) continue;
      EXPECT_LE(out.size(), in.size());
      ASSERT_FALSE(z3_sat(c, out)) << term::writeq_to_string(Term::list(out));
      Term answer;
      ASSERT_TRUE(clplib::horn_solve(out, answer));
      ASSERT_FALSE(answer.is_atom("true"));
      if (!shared) interp_oracle::check_tree_interpolants(c, out, answer);
    }
  }
  EXPECT_GT(unsat, 40) << "the generator should produce enough unsatisfiable clause sets";
  EXPECT_LT(unsat, 230) << "and enough satisfiable ones";
}

TEST(CoreRandom, TreesAgreeWithZ3) { check(false); }

TEST(CoreRandom, DagsAgreeWithZ3) { check(true); }

// The simplifier alone is cheap: more seeds, so that DAGs whose shared node is projected
// differently for its uses turn up.
void check_simplify(bool shared) {
  utils::flush_watch();
  clplib::install_horn_utils_watches();
  z3::context c;
  for (unsigned seed = 1; seed <= 1000; ++seed) {
    std::vector<Term> in = RandomClauses(seed, shared).make();
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + term::writeq_to_string(Term::list(in)));
    std::vector<Term> out;
    ASSERT_TRUE(clplib::simplify_tree_like_horn_clauses(Term::atom("false"), in, out));
    ASSERT_EQ(z3_sat(c, out), z3_sat(c, in)) << term::writeq_to_string(Term::list(out));
  }
}

TEST(CoreRandom, SimplifiedTreesKeepTheirSatisfiability) { check_simplify(false); }

TEST(CoreRandom, SimplifiedDagsKeepTheirSatisfiability) { check_simplify(true); }

}  // namespace
