/*
 * Replaces castSU, bop and not terms by plain values, one alternative per outcome, each with its
 * side conditions. rm_castSU picks the first rule that applies. Rules 1 to 3 build fixed lists.
 * Rule 4 runs only when needs_split finds such a term through two-argument nesting, and
 * join_cast_lists then calls rm_castSU on both operands and forms their product. explicate_casts
 * folds merge_cast_lists over the constraint list.
 */
#include "converter/cast_split.h"

#include "term/error.h"

#include <algorithm>

namespace converter {

using term::I;
using term::mk;

namespace {

Term cmp(const char* op, const Term& l, const Term& r) { return Term::compound(op, {l, r}); }

// Rules 1 to 3 apply to t (t dereferenced).
bool is_value_term(const Term& t) {
  // These three tests must match the conditions in rm_castSU exactly, or needs_split and rule 4
  // disagree.
  if (t.is("castSU", 2)) return !t.arg(1).deref().is_var();
  if (t.is("bop", 1)) return !t.arg(0).deref().is_var();
  if (t.is("not", 1)) return t.arg(0).deref().is_var();
  return false;
}

// Whether rule 4's descent through two-argument terms reaches a term of rules 1 to 3.
// Iterative, so that a long cast-free expression costs no recursion.
bool needs_split(const Term& t) {
  // The stack pushes arg(1) before arg(0), so left operands are examined first. Only two-argument
  // compounds are descended, as in rule 4.
  std::vector<Term> pending{t};
  while (!pending.empty()) {
    Term d = pending.back().deref();
    pending.pop_back();
    if (is_value_term(d)) return true;
    if (d.is_compound() && d.arity() == 2) {
      pending.push_back(d.arg(1));
      pending.push_back(d.arg(0));
    }
  }
  return false;
}

// bop(C), C bound.
bool split_bop(const Term& c, std::vector<TermAlt>& out) {
  // A C without two arguments yields false, which makes explicate_casts fail and drops the whole
  // constraint list.
  if (!c.is_compound() || c.arity() != 2) return false;
  Term l = c.arg(0), r = c.arg(1);
  Term one = I(1), zero = I(0);
  const std::string& op = c.functor().name();
  if (op == ">=") {
    // For integers, L >= R fails exactly when L =< R-1; e.g. L=3, R=5 takes the second
    // alternative, value 0.
    out = {{one, {cmp(">=", l, r)}}, {zero, {cmp("=<", l, cmp("-", r, I(1)))}}};
  } else if (op == "=<") {
    out = {{one, {cmp("=<", l, r)}}, {zero, {cmp(">=", l, cmp("+", r, I(1)))}}};
  } else if (op == "=\\=") {
    out = {{zero, {cmp("=", l, r)}},
           {one, {cmp(">=", l, cmp("+", r, I(1)))}},
           {one, {cmp("=<", l, cmp("-", r, I(1)))}}};
  } else if (op == "=") {
    out = {{one, {cmp("=", l, r)}},
           {zero, {cmp(">=", l, cmp("+", r, I(1)))}},
           {zero, {cmp("=<", l, cmp("-", r, I(1)))}}};
  } else {
    // Any other operator, such as "<", is an error rather than a false result.
    term::throw_term(mk("bop", {c}));
  }
  return true;
}

// Rule 4: the product of the operands' alternatives, reversed (join_cast_lists).
bool join_cast_lists(const Term& t, std::vector<TermAlt>& out) {
  std::vector<TermAlt> left, right;
  if (!rm_castSU(t.arg(0), left)) return false;
  if (!rm_castSU(t.arg(1), right)) return false;
  out.clear();
  out.reserve(left.size() * right.size());
  for (const TermAlt& l : left)
    for (const TermAlt& r : right) {
      TermAlt a{Term::compound(t.functor(), {l.value, r.value}), l.sides};
      a.sides.insert(a.sides.end(), r.sides.begin(), r.sides.end());
      out.push_back(std::move(a));
    }
  // For left {a1,a2} and right {b1,b2}, the pairs a1b1, a1b2, a2b1, a2b2 come out as a2b2, a2b1,
  // a1b2, a1b1.
  std::reverse(out.begin(), out.end());
  return true;
}

// One step of explicate_casts (merge_cast_lists).
std::vector<ListAlt> merge_cast_lists(const std::vector<ListAlt>& current, const std::vector<TermAlt>& next) {
  std::vector<ListAlt> out;
  out.reserve(current.size() * next.size());
  for (const ListAlt& c : current)
    for (const TermAlt& n : next) {
      // Starting sides from n.sides and then appending c.sides puts the new constraint's
      // conditions in front.
      ListAlt a{c.values, n.sides};
      a.values.push_back(n.value);
      a.sides.insert(a.sides.end(), c.sides.begin(), c.sides.end());
      out.push_back(std::move(a));
    }
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace

bool rm_castSU(const Term& t0, std::vector<TermAlt>& out) {
  Term t = t0.deref();
  out.clear();
  if (t.is("castSU", 2) && !t.arg(1).deref().is_var()) {
    Term e = t.arg(0), m = t.arg(1);
    // A negative E reads as E + M; e.g. E=-1, M=256 gives 255.
    out = {{e, {cmp(">=", e, I(0))}}, {cmp("+", e, m), {cmp("=<", e, I(-1))}}};
    return true;
  }
  if (t.is("bop", 1) && !t.arg(0).deref().is_var()) return split_bop(t.arg(0).deref(), out);
  if (t.is("not", 1) && t.arg(0).deref().is_var()) {
    Term v = t.arg(0);
    out = {{I(1), {cmp("=", v, I(0))}}, {I(0), {cmp(">=", v, I(1))}}, {I(0), {cmp("=<", v, I(-1))}}};
    return true;
  }
  if (t.is_compound() && t.arity() == 2 && needs_split(t)) return join_cast_lists(t, out);
  // Rule 5 keeps t0 as given, not its dereferenced form.
  out.push_back({t0, {}});
  return true;
}

bool explicate_casts(const std::vector<Term>& q, std::vector<ListAlt>& out) {
  // One empty alternative lets the first merge yield exactly the first constraint's alternatives;
  // an empty q gives one empty ListAlt.
  std::vector<ListAlt> current{ListAlt{}};
  std::vector<TermAlt> alts;
  for (const Term& c : q) {
    if (!rm_castSU(c, alts)) return false;
    current = merge_cast_lists(current, alts);
  }
  out = std::move(current);
  return true;
}

}  // namespace converter
