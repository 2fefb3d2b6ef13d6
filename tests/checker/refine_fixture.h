#pragma once
// Shared set-up of the refinement tests: an empty clause table and engine, the stopwatches
// the engine and refinement use, no option flags; helpers to load clauses from text and to
// record derivations through the engine's own insertion.

#include "checker/fixpoint.h"
#include "checker/input.h"
#include "checker/refine.h"
#include "clplib/horn_utils.h"
#include "term/blackboard.h"
#include "term/error.h"
#include "term/ops.h"
#include "term/printer.h"
#include "term/reader.h"
#include "utils/profiling.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace refine_test {

using term::Term;

inline const char* const kFlags[] = {"dag_cex", "compute_core", "horn_simplify", "horn_core_simplify",
                                     "horn_class_core_simplify", "inc_horn_solve", "no_pred_pc_partition"};

class RefineFixture : public ::testing::Test {
protected:
  void SetUp() override {
    checker::clean_input();
    checker::clean_algorithm();
    for (const char* f : kFlags) term::bb_delete("user", f);
    utils::flush_watch();
    utils::install_watches({{Term::atom("abstract"), "abstract_head"},
                            {Term::atom("concretize"), "concretize_queries"},
                            {Term::atom("assert_abstract"), "assert_abstract_query"},
                            {Term::atom("refine"), "refinement"}});
    clplib::install_horn_utils_watches();
  }
  void TearDown() override {
    for (const char* f : kFlags) term::bb_delete("user", f);
  }

  // Loads clause and preds terms, each ended by a full stop, into the tables and builds
  // the schedule.
  static void load(const std::string& text) {
    term::Reader r(text);
    for (term::ReadResult t = r.next(); t.term; t = r.next()) ASSERT_TRUE(checker::process_term(t.term));
    checker::process_tcs();
    checker::init_schedule();
  }

  // Stores a state through the engine; returns its id (the id of a false state is the
  // one its counterexample exception carries).
  static long state(const char* symbol, const checker::Cube& cube, const std::vector<long>& parents,
                    const char* clause) {
    try {
      checker::assert_abstract_query(term::Atom(symbol), cube, parents, Term::atom(clause));
    } catch (const term::Error& e) {
      Term t = e.term().deref();
      if (t.is("counterexample", 1)) return t.arg(0).arg(0).int_value().get_si();
      throw;
    }
    long last = 0;
    for (const auto& s : checker::abstract_states(term::Atom(symbol))) last = std::max(last, s.id);
    return last;
  }

  static Term reach(long id) { return Term::compound("reach", {Term::integer(id)}); }

  // The predicate list stored for symbol, read over fresh argument variables.
  static std::vector<Term> preds_of(const char* symbol, size_t arity, std::vector<Term>& args) {
    args.clear();
    for (size_t i = 0; i < arity; ++i) args.push_back(Term::var());
    auto p = checker::lookup_preds(term::Atom(symbol), args);
    return p ? *p : std::vector<Term>{};
  }

  static std::string show(const std::vector<Term>& v) { return term::writeq_to_string(Term::list(v)); }
};

// p(X) :- X = 0.   r(Y) :- p(X), Y = X + 1.   false :- r(X), X >= Bound.
inline std::string chain(int bound) {
  return "p(X) :- X = 0, id(c1).\n"
         "r(Y) :- p(X), Y = X + 1, id(c2).\n"
         "false :- r(X), X >= " + std::to_string(bound) + ", id(c3).\n";
}

}  // namespace refine_test
