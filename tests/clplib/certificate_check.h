/*
 * check_certificate reads each entry of a fail/2 result in turn and finds the atom posted under
 * the entry's number. eval turns that atom into a Form, a map from variable number to coefficient
 * with the constant under key -1, and compares it with the form the entry states. The stated form,
 * scaled by the entry's multiplier, is added into a running sum. clean drops zero coefficients so
 * that map equality ignores them. Variables are numbered once, through count_var_pair, and both
 * forms use those numbers.
 */
#pragma once
// Test oracle for certificates of the proof-carrying solver: every entry restates the
// posted atom of its number, inequality multipliers are positive, and the weighted sum is
// a constant contradiction. Independent of the solver's own arithmetic on forms.

#include "clplib/proof/cc.h"
#include "clplib/qstore/arith.h"
#include "term/ops.h"
#include "term/printer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace clplib_test {

using term::Term;

// When t is not a rational term, the expectation fails but the check goes on with q at mpq_class's
// default of zero.
inline mpq_class rat_of(const Term& t) {
  mpq_class q;
  EXPECT_TRUE(clplib::qstore::is_rat_term(t, &q)) << term::writeq_to_string(t);
  return q;
}

// A linear term evaluated as a form over variable numbers (the oracle's own evaluator).
using Form = std::map<long, mpq_class>;  // key -1: constant
// Adds f times the value of t into out, recursing through +, binary and unary - and * with f
// negated or scaled. For 3*X-2 with f=1, X's number gets 3 and key -1 gets -2. num.at throws for a
// variable that was not numbered.
inline void eval(const Term& t0, const mpq_class& f, const std::map<const term::Cell*, long>& num, Form& out) {
  Term t = t0.deref();
  if (t.is_var()) {
    out[num.at(t.cell())] += f;
    return;
  }
  if (t.is_int()) {
    out[-1] += f * mpq_class(t.int_value());
    return;
  }
  mpq_class q;
  if (clplib::qstore::is_rat_term(t, &q)) {
    out[-1] += f * q;
    return;
  }
  const std::string& n = t.functor().name();
  if (n == "-" && t.arity() == 1) return eval(t.arg(0), -f, num, out);
  if (n == "+") {
    eval(t.arg(0), f, num, out);
    eval(t.arg(1), f, num, out);
    return;
  }
  if (n == "-") {
    eval(t.arg(0), f, num, out);
    eval(t.arg(1), -f, num, out);
    return;
  }
  // Only a numeric left factor is handled; the right factor is evaluated with f scaled by it.
  if (n == "*") {
    Term a = t.arg(0).deref();
    mpq_class k = a.is_int() ? mpq_class(a.int_value()) : rat_of(a);
    return eval(t.arg(1), f * k, num, out);
  }
  ADD_FAILURE() << "unexpected " << term::writeq_to_string(t);
}
// Cancellation such as X - X leaves zero entries; erasing them lets two forms compare equal
// whichever keys they touched.
inline void clean(Form& f) {
  for (auto it = f.begin(); it != f.end();) it = sgn(it->second) == 0 ? f.erase(it) : std::next(it);
}

// Checks a certificate against the posted atoms; returns the location.
inline std::string check_certificate(const Term& result, const std::vector<Term>& atoms, const std::vector<long>& numbers,
                              const std::vector<Term>& vars) {
  std::map<const term::Cell*, long> num;
  // Keys are dereferenced cells, matching the deref that eval performs before looking a variable
  // up.
  for (auto& [i, v] : clplib::proof::count_var_pair(vars)) num[v.deref().cell()] = i;
  EXPECT_TRUE(result.is("fail", 2)) << term::writeq_to_string(result);
  std::vector<Term> entries;
  EXPECT_TRUE(result.arg(0).list_items(entries));
  EXPECT_FALSE(entries.empty());
  Form sum;
  bool strict = false, all_eq = true;
  // With last starting at 0, entry numbers must be positive and strictly ascending, so a repeated
  // number fails.
  long last = 0;
  for (const Term& e : entries) {
    EXPECT_TRUE(e.is("-", 2) && e.arg(0).is("-", 2));
    // An entry has the shape (N-Con)-M: the atom number, the stated constraint and its multiplier.
    long n = e.arg(0).arg(0).deref().int_value().get_si();
    EXPECT_GT(n, last) << "entries ascending by number";
    last = n;
    Term con = e.arg(0).arg(1).deref();
    mpq_class m = rat_of(e.arg(1).deref());
    EXPECT_NE(sgn(m), 0);
    std::string rel = con.functor().name();
    if (rel == "<" || rel == "=<") { EXPECT_GT(sgn(m), 0) << "inequality with a non-positive multiplier"; }
    if (rel == "<") strict = true;
    if (rel != "=") all_eq = false;
    // The entry restates the atom posted under this number.
    auto it = std::find(numbers.begin(), numbers.end(), n);
    EXPECT_NE(it, numbers.end());
    if (it == numbers.end()) continue;
    Term atom = atoms[it - numbers.begin()].deref();
    std::string op = atom.functor().name();
    // A posted atom is normalised to Lhs - Rhs Rel 0, where > and >= swap the sides. For example,
    // X >= 2 becomes 2 - X =< 0 with relation =<.
    bool swap = op == ">" || op == ">=";
    std::string want = (op == "<" || op == ">") ? "<" : (op == "=" || op == "=:=") ? "=" : "=<";
    EXPECT_EQ(rel, want);
    Form posted;
    eval(atom.arg(swap ? 1 : 0), 1, num, posted);
    eval(atom.arg(swap ? 0 : 1), -1, num, posted);
    clean(posted);
    std::vector<Term> ts;
    EXPECT_TRUE(con.arg(0).list_items(ts));
    Form stated;
    // The stated list holds the constant first, then one item per variable: its first argument
    // wraps the variable number and its second argument is the coefficient.
    stated[-1] += rat_of(ts[0].deref());
    for (size_t i = 1; i < ts.size(); ++i) {
      Term vt = ts[i].deref();
      stated[vt.arg(0).deref().arg(0).deref().int_value().get_si()] += rat_of(vt.arg(1).deref());
    }
    clean(stated);
    EXPECT_EQ(posted, stated) << "entry " << n << " does not restate " << term::writeq_to_string(atom);
    for (auto& [k, c] : stated) sum[k] += m * c;
  }
  clean(sum);
  mpq_class c = sum.count(-1) ? sum[-1] : mpq_class(0);
  sum.erase(-1);
  EXPECT_TRUE(sum.empty()) << "weighted sum keeps variables";
  // The weighted sum reads c Rel 0 with no variables left. c > 0 refutes it, c = 0 does too if any
  // entry was strict, and with equations only any nonzero c does. For example, X =< 0 and X >= 1
  // (1 - X =< 0), each with multiplier 1, sum to c = 1.
  bool contradiction = sgn(c) > 0 || (strict && sgn(c) >= 0) || (all_eq && sgn(c) != 0);
  EXPECT_TRUE(contradiction) << "weighted sum " << c << " is no contradiction";
  // The second argument of fail/2 must be an atom; its name is returned.
  return result.arg(1).deref().atom_value().name();
}

}  // namespace clplib_test
