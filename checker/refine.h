#pragma once
// Refinement of abstract counterexamples.
//
// refine() (declared in fixpoint.h, which calls it) unwinds the derivation of a state of
// false into tree-like Horn clauses, one clause per derivation node with a fresh node name
// q1, q2, ... (tree form; with -dag-cex one clause per state), makes atom arguments
// distinct variables, optionally simplifies, and solves the clauses (clplib/horn_solve.h).
// Satisfiable clauses mean a real counterexample; otherwise every node's interpolant that
// is new for the symbol the node stands for is appended to that symbol's predicate list.
//
// The node-name counter (blackboard user:tree_query_count) and query_store() restart in
// every refinement. The engine's tables are read, never written; preds/3 is extended.
// print_cex() (counterexample.cpp) writes a real counterexample's derivation.

#include "checker/fixpoint.h"
#include "term/term.h"

#include <optional>
#include <vector>

namespace checker {

// Node name -> the symbol it stands for, for the names given out in this refinement.
std::optional<term::Atom> query_store_symbol(term::Atom node_name);
void clear_query_store();

// The next node name qN (tree_query_count advanced), its query_store entry, and the query
// with its symbol replaced by that name.
Term mk_treefied_query(const Term& query);

// Tree unwinding of the derivation of state id: three-field clauses
// clause(Constraints, BodyAtoms, Head), the root clause (head false) last. nullopt when a
// derivation record or a clause is missing, or a clause's head does not fit its atom.
std::optional<std::vector<Term>> mk_tree(long id);

// DAG unwinding (-dag-cex): one clause per state, root first.
std::optional<std::vector<Term>> mk_dag(long id);

// clause(Cs, As, H) -> clause(reverse(Cs) ++ As, H).
Term flatten_clause_body(const Term& clause3);

// True when formula adds nothing to preds: it has no variables, it always holds, it can
// never hold, or it is equivalent to some predicate of preds.
bool drop_pred(const std::vector<Term>& preds, const Term& formula);
bool find_equiv(const std::vector<Term>& preds, const Term& formula);

// Moves the first preds/3 entry matching symbol and args to the end of the table, with
// formula appended unless drop_pred holds (then blackboard user:new_preds becomes yes).
// With -nopredpc the entry is stored under an open symbol.
void insert_pred(term::Atom symbol, const std::vector<Term>& args, const Term& formula);

}  // namespace checker
