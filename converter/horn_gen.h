#pragma once
// Horn-clause generation: the transition system of a loaded rule file becomes
// constrained Horn clauses with procedure summaries.
//
// Every program point that a clause mentions becomes a predicate h1, h2, ... (in order
// of first use) over its function's values at entry followed by its current values. The
// entry point of the main function gets the start clause; every edge gets one clause per
// satisfiable case of its target's step (casts and comparison values split by
// cast_split.h, each case projected onto the variables it shares with the clause's
// atoms); a call gets a clause for the callee's entry and one for the return site that
// uses the callee's exit predicate; an edge into an error point gets a clause with head
// false.
//
// Clauses are written as they are produced, so whatever was printed before an exception
// stays printed. Variables print as A, B, ..., Z, A1, ... per clause.

#include "converter/rule_base.h"
#include "term/term.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace converter {

struct GenOptions {
  term::Atom main_fn{"main"};  // function whose entry starts the program
  bool explicit_skip = false;  // steps that change nothing as explicit equalities
};

// The options as the command line left them on the blackboard of module user: mainFn
// (default main) and the flag explicit_skip.
GenOptions options_from_blackboard();

// Where the clauses go, one complete line at a time.
using ClauseSink = std::function<void(std::string_view line)>;

// Prints all clauses of rb through out. Returns false, having printed nothing, when the main
// function has no entry point or no state tuple. Throws term::Error with
// wrong-node(Label) for an unknown label, bop(C) for an unsupported comparison value, and
// an existence error for an asked relation that the rule file neither declares nor
// defines.
bool process(const RuleBase& rb, const GenOptions& opts, const ClauseSink& out);

// The text of the clause Head :- Constraints, Atoms (with its full stop and newline),
// variables named A, B, ..., Z, A1, ... in order of first occurrence, head first.
std::string clause_text(const std::vector<Term>& constraints, const std::vector<Term>& atoms, const Term& head);

}  // namespace converter
