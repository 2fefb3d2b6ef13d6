#pragma once
// The preprocessor: a fixed sequence of rewriting steps over the clause table, each run to
// its own fixpoint, with one report line per step:
//   "[preprocessor] <step>: <changes>  (<cpu msec> msec)\t[<clauses> clauses]"
//
// Steps, in order: remove_assignments, remove_trivially_false, inline_single_clauses,
// remove_unused_clauses, trim_clause_heads (not with -nopredpc), simple_project,
// dataflow_project, loop_resolution, remove_duplicated_qs, remove_subsumed_clauses,
// houdini (only with -houdini), remove_updates.
//
// The dependency tables (which clause defines and which queries each symbol, and how many
// clauses query a symbol) exist only while preprocess() runs; the steps of trim.cpp use
// them through the functions below.

#include "checker/input.h"
#include "term/term.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace checker {

// The whole preprocessor.
void preprocess();

// Runs one step to its fixpoint and prints its report line. A step returns false when it
// "fails" (found nothing to do); it sets the changed flag when it must run again.
void run_step(const std::string& name, const std::function<bool()>& step);

// The steps (each a pass over the clause table).
bool remove_assignments();
bool remove_trivially_false();
bool inline_single_clauses();
bool remove_unused_clauses();
bool simple_project();
bool loop_resolution();
bool remove_duplicated_qs();
bool remove_subsumed_clauses();
bool houdini();
bool remove_updates();

// Dependency tables. Their size grows with the clauses and their queries: the edges from
// the clauses of a symbol to the clauses that query it are kept once per symbol.
void build_dependency_tables();
void clear_dependency_tables();
// Names of the clauses of a symbol (query_symbol_to_tid order).
std::vector<Term> clauses_of_symbol(term::Atom symbol);
bool symbol_has_clause(term::Atom symbol);
// The name of the symbol's clause when it has exactly one (query_symbol_to_tids = [Name]).
std::optional<Term> single_clause_of(term::Atom symbol);
// graph_edge(Producer, _): the consumers of a clause, and whether it has any.
std::vector<Term> graph_consumers(const Term& producer);
bool has_consumers(const Term& producer);
long query_num_users(term::Atom symbol);

// Removes one clause and keeps the dependency tables up to date; throws
// rm_clauses(cl-not-found, Name) or rm_clauses(bogus-tids, Name, Symbol, List) when the
// tables disagree with the clause table.
void remove_clause(const Term& name);
// Removes a clause and, when its symbol has no clause left, every clause that queries it,
// recursively. False when no clause has this name.
bool drop_subtree(const Term& name);
// Replaces clause Name by one whose constraints are the projection of constraints onto
// keep (and the given queries and head arguments); drops it (drop_subtree) when the
// constraints are unsatisfiable.
void project_clause(const std::vector<Term>& keep, const Term& name, const std::vector<Term>& constraints,
                    const std::vector<Term>& queries, const std::vector<Term>& head_args);

// The change count of the current step (prectr) and the changed flag.
void prectr_add(long n = 1);
long prectr();
void set_changed();

}  // namespace checker
