#include "clplib/clp_utils.h"

#include "clplib/qstore/qstore.h"
#include "term/blackboard.h"
#include "term/ops.h"
#include "term/trail.h"

#include <functional>
#include <map>
#include <string>

namespace clplib {

namespace {

using term::mk;

const char* const kComparisons[] = {">", "<", ">=", "=<", "=", "=:=", "=\\="};

bool is_comparison_name(const std::string& n) {
  for (const char* c : kComparisons)
    if (n == c) return true;
  return false;
}

bool is_braced(const Term& t) { return t.is("{}", 1); }

// {C} or the atom {}.
bool is_empty_set(const Term& t) { return t.is_atom("{}"); }

Term plus1(const Term& a) { return mk("+", {a, term::I(1)}); }

// A disequality of a and b as the disjunction (A >= B+1 ; A+1 =< B).
Term diseq_clean(const Term& a, const Term& b) { return mk(";", {mk(">=", {a, plus1(b)}), mk("=<", {plus1(a), b})}); }

Term negate(const Term& f, bool keep);

Term negate_list(const std::vector<Term>& items, size_t from, bool keep) {
  if (keep) {
    std::vector<Term> out;
    for (size_t i = from; i < items.size(); ++i) out.push_back(negate(items[i], true));
    return Term::list(out);
  }
  size_t n = items.size() - from;
  if (n == 0) return Term::nil();
  if (n == 1) return negate(items[from], false);
  return mk(";", {negate(items[from], false), negate_list(items, from + 1, false)});
}

Term negate(const Term& f0, bool keep) {
  Term f = f0.deref();
  if (f.is(";", 2)) {
    Term a = f.arg(0), b = f.arg(1);
    if (keep) return mk(";", {negate(a, true), negate(b, true)});
    Term na = negate(a, false), nb = negate(b, false);
    if (b.deref().is(";", 2)) {
      std::vector<Term> rest;
      if (nb.list_items(rest)) {
        rest.insert(rest.begin(), na);
        return Term::list(rest);
      }
    }
    return Term::list({na, nb});
  }
  std::vector<Term> items;
  if (f.is_nil()) return Term::nil();
  if (f.is_cons() && f.list_items(items)) return negate_list(items, 0, keep);
  if (f.is("neg", 1)) return negate(f.arg(0), !keep);
  if (f.is_compound() && f.arity() == 2) {
    const std::string& n = f.functor().name();
    Term a = f.arg(0), b = f.arg(1);
    if (n == "=" || n == "=:=") return keep ? f : diseq_clean(a, b);
    if (n == "=\\=") return keep ? diseq_clean(a, b) : mk("=", {a, b});
    if (n == "=<") return keep ? f : mk(">=", {a, plus1(b)});
    if (n == "<") return keep ? mk("=<", {plus1(a), b}) : mk(">=", {a, b});
    if (n == ">=") return keep ? f : mk("=<", {plus1(a), b});
    if (n == ">") return keep ? mk(">=", {a, plus1(b)}) : mk("=<", {a, b});
  }
  return keep ? f : mk("neg", {f});
}

Term wrap_list(const Term& t0) {
  Term t = t0.deref();
  if (t.is(";", 2)) return mk(";", {wrap_list(t.arg(0)), wrap_list(t.arg(1))});
  if (t.is_nil() || t.is_cons()) return t;
  return Term::list({t});
}

Term dnf_product(const Term& x0, const Term& y0) {
  Term x = x0.deref(), y = y0.deref();
  if (x.is(";", 2)) return mk(";", {dnf_product(x.arg(0), y), dnf_product(x.arg(1), y)});
  if (y.is(";", 2)) return mk(";", {dnf_product(x, y.arg(0)), dnf_product(x, y.arg(1))});
  std::vector<Term> a, b;
  x.list_items(a);
  y.list_items(b);
  a.insert(a.end(), b.begin(), b.end());
  return Term::list(a);
}

// The leaves of dnf(f), in order, without its tree: the product of a list is built
// conjunct by conjunct (the alternatives of earlier conjuncts outermost, as dnf_product
// orders them), so that a long conjunction costs linear time and memory and no recursion
// per conjunct, nor does a long chain of disjunctions.
void dnf_leaves(const Term& f0, std::vector<Term>& out) {
  Term f = f0.deref();
  while (f.is(";", 2)) {
    dnf_leaves(f.arg(0), out);
    f = f.arg(1).deref();
  }
  std::vector<Term> items;
  if (!f.is_cons() || !f.list_items(items)) {
    out.push_back(f);
    return;
  }
  std::vector<std::vector<Term>> product{{}};
  std::vector<Term> leaves;
  for (const Term& x : items) {
    leaves.clear();
    dnf_leaves(x, leaves);
    // Each alternative of the conjunct as a list of items (wrap_list).
    std::vector<std::vector<Term>> alternatives;
    for (const Term& leaf : leaves) {
      std::vector<Term> its;
      Term l = leaf.deref();
      if (!((l.is_nil() || l.is_cons()) && l.list_items(its))) its = {l};
      alternatives.push_back(std::move(its));
    }
    if (alternatives.size() == 1) {
      for (auto& p : product) p.insert(p.end(), alternatives[0].begin(), alternatives[0].end());
      continue;
    }
    std::vector<std::vector<Term>> next;
    next.reserve(product.size() * alternatives.size());
    for (const auto& p : product)
      for (const auto& a : alternatives) {
        next.push_back(p);
        next.back().insert(next.back().end(), a.begin(), a.end());
      }
    product = std::move(next);
  }
  for (const auto& p : product) out.push_back(Term::list(p));
}

}  // namespace

bool linear_arithmetic_predicate(const Term& t0) {
  Term t = t0.deref();
  return t.is_compound() && t.arity() == 2 && is_comparison_name(t.functor().name());
}

namespace {

// The constraints of a constraint set in posting order, each as the store posts it: the
// elements of a list ({C} as C), the parts of a comma tuple, the C of {C}, a comparison.
// A part of a shape the set may not have becomes a null term, where posting fails.
void constraints_of(const Term& cs0, std::vector<Term>& out) {
  Term cs = cs0.deref();
  while (cs.is(",", 2)) {
    constraints_of(cs.arg(0), out);
    cs = cs.arg(1).deref();
  }
  std::vector<Term> items;
  if (is_braced(cs)) out.push_back(cs.arg(0));
  else if (cs.is_nil()) return;
  else if (cs.is_cons() && cs.list_items(items))
    for (const Term& e : items) out.push_back(is_braced(e.deref()) ? e.deref().arg(0) : e);
  else if (linear_arithmetic_predicate(cs)) out.push_back(cs);
  else out.push_back(Term());
}

bool has_disjunction(const Term& c0) {
  Term c = c0.deref();
  if (c.is(";", 2)) return true;
  return c.is(",", 2) && (has_disjunction(c.arg(0)) || has_disjunction(c.arg(1)));
}

// Posts cs[i..] and runs k, backtracking into every disjunction among them: when a later
// constraint or k fails, the disjunction's next alternative is posted instead. A
// constraint without a disjunction leaves no choice, so it is posted in place; only a
// disjunction nests the rest inside its continuation.
bool post_from(const std::vector<Term>& cs, size_t i, const std::function<bool()>& k) {
  for (; i < cs.size(); ++i) {
    if (!cs[i]) return false;
    if (has_disjunction(cs[i])) return qstore::post(cs[i], [&cs, i, &k]() { return post_from(cs, i + 1, k); });
    if (!qstore::post(cs[i])) return false;
  }
  return k();
}

}  // namespace

bool inject_constraints(const Term& cs) {
  std::vector<Term> constraints;
  constraints_of(cs, constraints);
  return post_from(constraints, 0, []() { return true; });
}

bool assert_constraint_once(const Term& cs0) {
  Term cs = cs0.deref();
  if (cs.is_nil()) return true;
  term::Trial t;
  bool ok;
  if (cs.is_cons()) {
    std::vector<Term> items;
    if (!cs.list_items(items)) return false;
    Term conj = items.back();
    for (size_t i = items.size() - 1; i-- > 0;) conj = mk(",", {items[i], conj});
    ok = qstore::post(conj);
  } else if (is_braced(cs)) {
    ok = qstore::post(cs.arg(0));
  } else {
    ok = qstore::post(cs);
  }
  if (ok) t.commit();
  return ok;
}

bool entailed_constraint_once(const Term& c) { return qstore::entailed(c); }

bool entails(const Term& a0, const Term& b0) {
  Term a = a0.deref(), b = b0.deref();
  if (is_empty_set(b)) return true;
  if (!is_braced(b)) return false;
  if (is_braced(a)) {
    term::Trial t;
    if (!qstore::post(a.arg(0))) return true;
    return qstore::entailed(b.arg(0));
  }
  if (is_empty_set(a)) return qstore::entailed(b.arg(0));
  return false;
}

bool project(const std::vector<Term>& vars, const Term& cs, std::vector<Term>& result) {
  // One trial: post cs once, read which of vars the store determines, then project the
  // store (which a projection leaves as it was) onto the others. Posting cs a second time
  // in a trial of its own would rebuild the very same store, so it is posted once.
  std::vector<Term> eqs, dump;
  {
    term::Trial t;
    if (!inject_constraints(cs)) return false;
    std::vector<Term> free;
    for (const Term& v : vars) {
      Term d = v.deref();
      if (d.is_var()) free.push_back(v);
      else eqs.push_back(mk("=", {v, term::resolve(d)}));
    }
    dump = qstore::project_store(free);
  }
  result = eqs;
  result.insert(result.end(), dump.begin(), dump.end());
  return true;
}

Term formula_rm_tuples(const Term& f0) {
  Term f = f0.deref();
  if (f.is_compound() && is_comparison_name(f.functor().name())) return f;
  if (f.is(",", 2)) return Term::list({formula_rm_tuples(f.arg(0)), formula_rm_tuples(f.arg(1))});
  if (f.is_nil()) return f;
  std::vector<Term> items;
  if (f.is_cons() && f.list_items(items)) {
    for (Term& e : items) e = formula_rm_tuples(e);
    return Term::list(items);
  }
  if (f.is(";", 2)) return mk(";", {formula_rm_tuples(f.arg(0)), formula_rm_tuples(f.arg(1))});
  if (f.is("neg", 1)) return mk("neg", {formula_rm_tuples(f.arg(0))});
  return f;
}

Term push_neg(const Term& f) {
  term::bb_put("clp_utils", "rm_diseq", term::I(1));
  term::bb_put("clp_utils", "int_num", term::I(1));
  return negate(f, true);
}

Term dnf(const Term& f0) {
  Term f = f0.deref();
  if (f.is(";", 2)) return mk(";", {dnf(f.arg(0)), dnf(f.arg(1))});
  std::vector<Term> items;
  if (f.is_cons() && f.list_items(items)) {
    if (items.size() == 1) return wrap_list(dnf(items[0]));
    std::vector<Term> rest(items.begin() + 1, items.end());
    return dnf_product(dnf(Term::list({items[0]})), dnf(Term::list(rest)));
  }
  return f;
}

std::vector<Term> dnf_list(const Term& f) {
  std::vector<Term> out;
  dnf_leaves(f, out);
  return out;
}

}  // namespace clplib
