#pragma once
// Clause input and the run's clause table.
//
// load_input() reads a file of constrained Horn clauses into the tables below: every
// clause body is flattened, negations are pushed inward in integer form, the body is put
// into disjunctive normal form and every disjunct becomes one clause entry whose body is
// split into linear constraints and queries (predicate atoms). preds/3 (abstraction
// predicates) and dwf/4 (relations asked for well-foundedness) are filled from the file.
//
// Invariant: every stored entry has variables of its own; nothing outside the entry
// shares them. Read an entry through fresh() before unifying or binding anything in it;
// store through stored() (both copy with fresh variables).
//
// This module reads and fills the tables; the preprocessor rewrites the clause table, the
// fixpoint engine and refinement read it, refinement extends preds/3.

#include "term/table.h"
#include "term/term.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace checker {

using term::Term;

// tc(Name, Constraints, Queries, HeadSymbol, HeadArgs).
struct Clause {
  Term name;                     // an integer (numbered clause) or the term of id(Name), ground
  std::vector<Term> constraints; // comparisons
  std::vector<Term> queries;     // predicate atoms, in body order
  term::Atom symbol;             // head functor name (false for the error clause)
  std::vector<Term> head_args;
};

// preds(Symbol, Args, Predicates). Symbol is an atom, or an unbound variable for an entry
// that serves every symbol whose atoms have as many arguments (option -nopredpc).
struct Preds {
  Term symbol;
  std::vector<Term> args;
  std::vector<Term> preds;
};

// dwf(Symbol, Args, FirstHalf, SecondHalf).
struct Dwf {
  term::Atom symbol;
  std::vector<Term> args, first, second;
};

// tc(Name, Body, Head): a clause as read, before translation, with the place where it
// stands in the file (file(File, Line), for messages; null when it came from no file).
struct RawClause {
  Term name;
  std::vector<Term> body;
  Term head;
  Term place;
};

term::Table<Clause>& tc_table();
term::Table<RawClause>& tc3_table();
term::Table<Preds>& preds_table();
term::Table<Dwf>& dwf_table();

// Copy of an entry with fresh variables (one renaming for all its fields).
Clause fresh(const Clause& c);
// The same copy; named for the direction "about to be stored".
inline Clause stored(const Clause& c) { return fresh(c); }
Preds fresh(const Preds& p);

// Hashable key of a clause name.
std::string name_key(const Term& name);

// Adding and removing clause entries: through these two, which keep the index by name
// up to date (tc_add stores a copy with variables of its own).
term::Table<Clause>::Handle tc_add(const Clause& c);
void tc_erase(const term::Table<Clause>::Handle& h);

// The first clause of the table with this name, as a fresh copy.
std::optional<Clause> find_clause(const Term& name);
// A fresh copy of c with its head arguments unified with args (unify_acyclic; bindings
// belong to the caller's trial); nullopt when they do not unify. Head arguments that are
// distinct variables are replaced by args while copying, so what the unification would
// replace is not copied first.
std::optional<Clause> fresh_matching(const Clause& c, const std::vector<Term>& args);
// Its handle, for removal.
std::optional<term::Table<Clause>::Handle> find_clause_handle(const Term& name);

// The symbol of a query or head: its functor name. Throws a type error for a term that
// is not callable (a variable or a number).
term::Atom symbol_of(const Term& atom);
// The arguments of an atom (empty for an atom without arguments).
std::vector<Term> args_of(const Term& atom);
// symbol(args...), or the bare symbol when args is empty.
Term make_atom(term::Atom symbol, const std::vector<Term>& args);
// Unification that fails instead of building a cyclic term (the occurs check): clause
// heads may hold arithmetic terms, and matching them against atoms must not loop.
bool unify_acyclic(const Term& a, const Term& b);

// Adding and removing preds/3 entries: through these two, which keep an index by symbol
// up to date (so that finding a symbol's entry does not walk every symbol's).
term::Table<Preds>::Handle preds_add(const Preds& p);
void preds_erase(const term::Table<Preds>::Handle& h);
// Calls f for the live preds/3 entries that can match atoms of symbol (those of that
// symbol and those whose symbol is left open), in table order, until f returns false.
// f must not add or remove entries.
void for_each_preds_of(term::Atom symbol,
                       const std::function<bool(const Preds&, const term::Table<Preds>::Handle&)>& f);

// The clause as a term tc(Name, Cs, Qs, Sym, Args) (for listings).
Term clause_term(const Clause& c);

// The predicate list of the first preds/3 entry that matches the symbol and the argument
// terms, instantiated over those terms. nullopt when no entry matches.
std::optional<std::vector<Term>> lookup_preds(term::Atom symbol, const std::vector<Term>& args);

// Empties the input tables and sets the counter input_tc_count to 0.
void clean_input();

// Reads the whole file into the tables (with the flag raw_input: the facts of tc/5,
// preds/3 and dwf/4, and declarations, which are skipped). The term end_of_file ends the
// reading like the end of the file. Throws term::Error, and nothing is decided on a file
// read in part: when the file cannot be opened or read, on a syntax error, and on input
// errors, which name the file and the line of the term at fault: a term of another shape,
// a dwf term of odd arity, a clause that is not a Horn clause of atoms (a head or query
// that is a variable or a number), a constraint that is no arithmetic, two clauses of the
// same name, and a predicate symbol used with different numbers of arguments.
void load_input(const std::string& file);
// The same on the text of a file; file_name is used in messages only.
void load_input_text(std::string text, const std::string& file_name);

// Treatment of one term that stands at place (file(File, Line), or null): false when the
// term is of none of the shapes of a clause file.
bool process_term(const Term& t, const Term& place = Term());
// Translation of tc/3 into tc/5. Throws the input errors of a clause (with its place).
void process_tcs();

}  // namespace checker
