#pragma once
// The abstract fixpoint engine and the abstraction-refinement loop around it.
//
// An abstract state of a head symbol is a cube: the strictly ascending positions (from 1)
// of the symbol's abstraction predicates (preds/3) that hold. Clauses are applied forward
// from the clauses without queries; worklist entries (Clause, TriggerSymbol, TriggerId)
// say which clause to apply with which new state. Deriving a state of false ends the
// iteration with the exception counterexample(reach(Id)), which refine() turns into new
// predicates (next iteration) or a real counterexample (the file "counterexample").
//
// Tables follow the logical update view (term::Table): a pass sees the worklist as it was
// when the pass began; entries removed by subsumption during the pass are still visited.
//
// Applying a clause for a worklist entry tries every combination of states for its
// queries in which at least one query of the triggering symbol takes the triggering
// state (the others of that symbol range over all its states), so that a clause asking
// twice for one symbol combines a new state with the older ones.
//
// Refinement (refine.cpp) reads tc_table() (input.h), abstract_parent() below, and extends
// preds_table(); it provides refine() and print_cex() declared at the end.

#include "checker/input.h"
#include "term/printer.h"
#include "term/term.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace checker {

using Cube = std::vector<int>;

// abstract_query(Symbol, Cube, Id).
struct AbstractState {
  term::Atom symbol;
  Cube cube;
  long id;
};

// abstract_parent(Id, from(ParentIds), trans(Name)): how state Id was derived.
struct AbstractParent {
  long id;
  std::vector<long> parents;  // one per query of the clause, in query order
  Term clause_name;
};

// worklist(Name, Symbol, Id); seeds are (Name, dummy, 0).
struct WorkItem {
  Term name;
  term::Atom trigger_symbol;
  long trigger_id;
};

// Builds schedule/2 and seed_schedule/1 from the clause table.
void init_schedule();
// Consumers of clause Name (schedule entries (Name, Consumer)), in table order.
const std::vector<Term>& schedule_consumers(const Term& name);
const std::vector<Term>& seed_schedule();

// Iterations N, N+1, ...: true when one reaches its fixpoint without deriving false; false
// when a counterexample is real (the file "counterexample" has then been written, whole,
// or, when the system refused it, the failure is kept for take_counterexample_error()).
// Exceptions of the refinement pass through.
bool abstract_check_refine(long n);
// The failure to write the file "counterexample" of the last real counterexample, once:
// the verdict stands, and the driver reports the failure after it. Null when there is none.
std::exception_ptr take_counterexample_error();

// Empties the states, derivation records and worklist; the id counter back to 0.
void clean_algorithm();
// Passes k, k+1, ... of one iteration until a pass finds nothing. Throws
// counterexample(reach(Id)) as a term::Error when a state of false is stored.
void abstract_check(long k);

// The derivation record of state id (nullptr if there is none).
const AbstractParent* abstract_parent(long id);
// The reached states, per symbol, in insertion order (live ones).
std::vector<AbstractState> abstract_states(term::Atom symbol);
// The worklist, live entries in order.
std::vector<WorkItem> worklist_items();

// Cube of a head under the constraints posted so far: the positions of the entailed
// predicates of the symbol's list instantiated at args ([] when the symbol has none).
Cube abstract_head(term::Atom symbol, const std::vector<Term>& args);
// The predicates of preds at the positions of cube.
std::vector<Term> concretize_cube(const Cube& cube, const std::vector<Term>& preds);
// Subsumption test and insertion; throws counterexample(reach(Id)) for a state of false.
void assert_abstract_query(term::Atom symbol, const Cube& cube, const std::vector<long>& parents,
                           const Term& name);

// Provided by refinement. refine(reach(Id)): true after adding at least one predicate;
// false when the counterexample is real; throws no-new-preds (and the solver's
// exceptions) otherwise.
bool refine(const Term& reach);
// The derivation of every id in ids, depth first: "~p: from(~p) by trans(~p)\n" per state.
std::string print_cex(const std::vector<long>& ids);

}  // namespace checker
