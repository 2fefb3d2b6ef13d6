#pragma once
// Argument trimming and needed-argument projection, two steps of the preprocessor.
//
// trim_clause_heads drops every argument position of a symbol that no clause of the
// symbol uses in its body; dataflow_project works backwards from false and the dwf
// symbols, keeps only the argument positions needed to decide them, removes the clauses
// of symbols from which neither is reached and projects every clause onto what is left.
// Both rewrite the heads and queries of one symbol alike.
//
// A position whose argument is not a plain variable of its own (a term such as X+1 or 0,
// or a variable repeated in the same atom) always counts as used, in heads for
// trim_clause_heads and in queries for dataflow_project: dropping it would lose what it
// says and could make the checker report a counterexample the clauses do not have.
//
// query_vars(Symbol, Arity, Needed) records the kept positions of a symbol, in the order
// that the step fixes (not necessarily ascending): an atom's kept arguments are its
// arguments at those positions, in that order. An atom of another arity does not match.
// A query whose symbol has no matching record throws no_query_vars(Symbol).

namespace checker {

bool trim_clause_heads();
bool dataflow_project();

}  // namespace checker
