/*
 * Turns the solver's infeasibility certificate into interpolant formulas. parse_certificate reads
 * each entry into a ProofEntry. collect_lmds picks the entries for a set of constraint numbers.
 * lin_comb_lmd_cs scales each picked entry by its multiplier, maps its variable numbers back to
 * terms through the VarMap, and adds it to an accumulator. form_list2term prints the result as a
 * term Sum Rel 0.
 */
#include "clplib/interpolate.h"

#include "clplib/qstore/arith.h"
#include "term/error.h"
#include "utils/list_utils.h"

#include <algorithm>
#include <set>

namespace clplib::interpolate {

using qstore::rat_term;
using term::Term;

Formula trivial_formula() { return Formula{}; }

mpq_class rational_of(const Term& t0) {
  Term t = t0.deref();
  if (t.is_int()) return mpq_class(t.int_value());
  // Example: rat(4,-6) is canonicalized to -2/3. A zero denominator or non-integer parts raise
  // type_error(rational, T).
  if (t.is("rat", 2) && t.arg(0).is_int() && t.arg(1).is_int() && t.arg(1).int_value() != 0) {
    mpq_class q(t.arg(0).int_value(), t.arg(1).int_value());
    q.canonicalize();
    return q;
  }
  term::throw_type_error("rational", t);
}

const char* rel_name(Rel r) {
  switch (r) {
    case Rel::Le: return "=<";
    case Rel::Lt: return "<";
    case Rel::Eq: return "=";
    case Rel::Ne: return "=\\=";
  }
  // Reached only for a value outside the four enumerators.
  return "=<";
}

static Rel parse_rel(const Term& t) {
  // Only the functor's name is checked, not its arity.
  const std::string& n = t.functor().name();
  if (n == "=<") return Rel::Le;
  if (n == "<") return Rel::Lt;
  if (n == "=") return Rel::Eq;
  if (n == "=\\=") return Rel::Ne;
  term::throw_type_error("certificate_entry", t);
}

// (Number - (Terms Rel 0)) - Multiplier
static ProofEntry parse_entry(const Term& t0) {
  Term t = t0.deref();
  if (!t.is("-", 2) || !t.arg(0).is("-", 2)) term::throw_type_error("certificate_entry", t);
  ProofEntry e;
  Term num = t.arg(0).arg(0).deref();
  Term con = t.arg(0).arg(1).deref();
  // Example: (3 - ([2, v(1)*(-1)] =< 0)) - rat(1,2) gives number 3, relation Le, constant 2, terms
  // [(1, -1)] and multiplier 1/2. The right-hand 0 is never inspected.
  if (!num.is_int() || !con.is_compound() || con.arity() != 2) term::throw_type_error("certificate_entry", t);
  e.number = num.int_value().get_si();
  e.rel = parse_rel(con);
  std::vector<Term> items;
  if (!con.arg(0).list_items(items) || items.empty()) term::throw_type_error("certificate_entry", t);
  e.constant = rational_of(items[0]);
  for (size_t i = 1; i < items.size(); ++i) {
    Term m = items[i].deref();
    if (!m.is("*", 2) || !m.arg(0).is("v", 1) || !m.arg(0).arg(0).is_int())
      term::throw_type_error("certificate_entry", t);
    e.terms.emplace_back(m.arg(0).arg(0).int_value().get_si(), rational_of(m.arg(1)));
  }
  e.multiplier = rational_of(t.arg(1));
  return e;
}

std::vector<ProofEntry> parse_certificate(const Term& lmds) {
  std::vector<Term> items = utils::list_items(lmds);
  std::vector<ProofEntry> out;
  out.reserve(items.size());
  for (const Term& it : items) out.push_back(parse_entry(it));
  return out;
}

Rel sum_relation(Rel a, Rel b) {
  if (a == Rel::Ne || b == Rel::Ne)
    term::throw_term(Term::compound("interpolate", {Term::atom("Disequality not yet supported")}));
  // A strict part makes the sum strict, and only two equations stay an equation, so Le plus Eq
  // gives Le.
  if (a == Rel::Lt || b == Rel::Lt) return Rel::Lt;
  if (a == Rel::Eq && b == Rel::Eq) return Rel::Eq;
  return Rel::Le;
}

Formula add_formula(const Formula& a, const Formula& b) {
  Formula r;
  r.rel = sum_relation(a.rel, b.rel);
  r.form.constant = a.form.constant + b.form.constant;
  r.form.terms = qstore::add_11(a.form.terms, b.form.terms, qstore::LinearForm::key);
  return r;
}

Formula scale_entry(const ProofEntry& e, const VarMap& map) {
  Formula f;
  f.rel = e.rel;
  // The constant and every coefficient are multiplied by the multiplier, while the relation is
  // kept as it is.
  f.form.constant = e.constant * e.multiplier;
  for (const auto& [num, coeff] : e.terms) {
    auto it = map.find(num);
    if (it == map.end())
      term::throw_type_error("mapped_variable", Term::compound("v", {Term::integer(num)}));
    f.form.add_term(it->second.deref(), coeff * e.multiplier);
  }
  return f;
}

std::vector<const ProofEntry*> collect_lmds(const std::vector<ProofEntry>& proof,
                                            const std::vector<long>& numbers) {
  // Entries come out in proof order, whatever the order or repeats in numbers. The returned
  // pointers point into proof, which must outlive them.
  std::set<long> wanted(numbers.begin(), numbers.end());
  std::vector<const ProofEntry*> out;
  for (const auto& e : proof)
    if (wanted.count(e.number)) out.push_back(&e);
  return out;
}

Formula lin_comb_lmd_cs(const std::vector<const ProofEntry*>& selected, const VarMap& map,
                        Formula acc) {
  for (const ProofEntry* e : selected) acc = add_formula(acc, scale_entry(*e, map));
  return acc;
}

// A starting term: X, -(X) or A*X.
static Term start_term(const Term& x, const mpq_class& a) {
  if (a == 1) return x;
  if (a == -1) return Term::compound("-", {x});
  return Term::compound("*", {rat_term(a), x});
}

Term form_list2term(const Formula& f) {
  const qstore::LinearForm& lf = f.form;
  Term sum;
  size_t i = 0;
  // Example: constant 0 with terms (x,1),(y,-2) and Lt gives x-2*y<0. Constant 3 with (x,-1) and
  // Le gives 3-x=<0. No terms gives the constant alone.
  if (lf.terms.empty()) {
    sum = rat_term(lf.constant);
  } else if (lf.constant == 0) {
    sum = start_term(lf.terms[0].first, lf.terms[0].second);
    i = 1;
  } else {
    sum = rat_term(lf.constant);
  }
  for (; i < lf.terms.size(); ++i) {
    const auto& [x, a] = lf.terms[i];
    if (a == 1) sum = Term::compound("+", {sum, x});
    else if (a == -1) sum = Term::compound("-", {sum, x});
    else if (a > 0) sum = Term::compound("+", {sum, Term::compound("*", {rat_term(a), x})});
    else sum = Term::compound("-", {sum, Term::compound("*", {rat_term(-a), x})});
  }
  return Term::compound(rel_name(f.rel), {sum, Term::integer(0)});
}

}  // namespace clplib::interpolate
