#pragma once
// Interpolant arithmetic: turns the entries of a Farkas certificate into linear formulas
// over the caller's variables, adds such formulas, and writes a formula as a term.
//
// A certificate (the proof-carrying solver's answer for an infeasible constraint list) is
// a list of entries (Number - (Terms Rel 0)) - Multiplier; Terms = [K, v(I)*C, ...]
// names variables by their run-wide number I. This module maps v(I) back to the variable,
// scales each entry by its multiplier and sums entries exactly over the rationals.
//
// Sums are over the sparse linear forms of qstore/linear.h (terms ordered by variable age,
// no zero coefficient); the order only fixes the printed order of a formula's terms.
//
// What this module leaves to others: deciding feasibility (clplib/proof/cc.h) and the
// tree walk that decides which entries belong to which node (horn_solve.h).

#include "clplib/qstore/linear.h"
#include "term/term.h"

#include <gmpxx.h>
#include <map>
#include <utility>
#include <vector>

namespace clplib::interpolate {

using term::Term;

enum class Rel { Le, Lt, Eq, Ne };

// form Rel 0.
struct Formula {
  qstore::LinearForm form;
  Rel rel = Rel::Le;
};

// [rat(0,1)] =< 0.
Formula trivial_formula();

// One certificate entry, still over variable numbers.
struct ProofEntry {
  long number = 0;
  mpq_class constant;
  std::vector<std::pair<long, mpq_class>> terms;  // (variable number, coefficient)
  Rel rel = Rel::Le;
  mpq_class multiplier;
};

// Reads a certificate list; throws term::Error (type error) on a malformed entry.
std::vector<ProofEntry> parse_certificate(const Term& lmds);

// Variable number -> variable (lin_comb_lmd_build_cvmap).
using VarMap = std::map<long, Term>;

// Rational of rat(N, D) or an integer term; throws a type error otherwise.
mpq_class rational_of(const Term& t);

// Relation of a sum (first operand, second operand). Throws
// interpolate('Disequality not yet supported') for a disequality on either side.
Rel sum_relation(Rel a, Rel b);

// Sum of two formulas (add_formula).
Formula add_formula(const Formula& a, const Formula& b);

// Multiplier times the entry's form over the mapped variables (vcXk). Throws a type
// error when a variable number is not in the map.
Formula scale_entry(const ProofEntry& e, const VarMap& map);

// The entries whose number is among numbers, in proof order (collect_lmds).
std::vector<const ProofEntry*> collect_lmds(const std::vector<ProofEntry>& proof,
                                            const std::vector<long>& numbers);

// acc plus the sum of the selected entries, each scaled (lin_comb_lmd_cs).
Formula lin_comb_lmd_cs(const std::vector<const ProofEntry*>& selected, const VarMap& map,
                        Formula acc);

// Term form of a formula (form_list2term): e.g. X =< 0, rat(1,2)*X-Y < 0, rat(0,1) =< 0.
Term form_list2term(const Formula& f);

// Operator atom of a relation ("=<", "<", "=", "=\\=").
const char* rel_name(Rel r);

}  // namespace clplib::interpolate
