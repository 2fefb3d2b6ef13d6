/*
 * Implements the public entries over the plain store. Posting walks conjunctions and disjunctions
 * with continuations, submitting each relation to the simplex store before the continuation runs.
 * Entailment posts the negation in a trial that is never committed, so the store ends unchanged.
 * Projection and dump both run the projector and then rename variables with copy_term.
 */
#include "clplib/qstore/qstore.h"

#include "clplib/qstore/project.h"
#include "clplib/qstore/store.h"
#include "term/error.h"
#include "term/ops.h"
#include "term/trail.h"

#include <functional>
#include <map>

namespace clplib::qstore {

namespace {

using S = Store<NoProof>;
using K = std::function<bool()>;

bool post_k(const Term& c0, const Term& culprit, const K& k) {
  Term c = c0.deref();
  if (c.is_var()) term::throw_instantiation_error();
  if (c.is(",", 2)) {
    Term b = c.arg(1);
    // The continuation of the first conjunct posts the second, so k runs only after both are in
    // the store.
    return post_k(c.arg(0), culprit, [&]() { return post_k(b, culprit, k); });
  }
  if (c.is(";", 2)) {
    {
      // Uncommitted, this trial undoes the first alternative, so the second starts from the store
      // as it was.
      term::Trial t;
      if (post_k(c.arg(0), culprit, k)) {
        t.commit();
        return true;
      }
    }
    return post_k(c.arg(1), culprit, k);
  }
  Rel rel;
  NF n;
  if (!S::relation(c, true, rel, n, culprit)) return false;
  if (!S::submit(rel, n, NoProof::Pf{})) return false;
  return k();
}

Term negation(const Term& c0, const Term& culprit) {
  Term c = c0.deref();
  if (c.is_var()) term::throw_instantiation_error();
  // De Morgan: negating (A, B) gives (not A ; not B), and the reverse for a disjunction.
  if (c.is(",", 2)) return term::mk(";", {negation(c.arg(0), culprit), negation(c.arg(1), culprit)});
  if (c.is(";", 2)) return term::mk(",", {negation(c.arg(0), culprit), negation(c.arg(1), culprit)});
  if (c.is_compound() && c.arity() == 2) {
    const std::string& f = c.functor().name();
    const char* g = nullptr;
    if (f == "<") g = ">=";
    else if (f == ">") g = "=<";
    else if (f == "=<") g = ">";
    else if (f == ">=") g = "<";
    else if (f == "=:=" || f == "=") g = "=\\=";
    else if (f == "=\\=") g = "=:=";
    if (g) return term::mk(g, {c.arg(0), c.arg(1)});
  }
  term::throw_type_error("constraint", culprit);
}

}  // namespace

bool post(const Term& c) {
  return post(c, []() { return true; });
}

bool post(const Term& c, const std::function<bool()>& k) {
  S::init();
  Term culprit = term::mk("{}", {c});
  // A failure leaves this trial uncommitted, which takes back every partial change.
  term::Trial t;
  if (!post_k(c, culprit, k)) return false;
  t.commit();
  return true;
}

bool entailed(const Term& c) {
  S::init();
  Term culprit = term::mk("entailed", {c});
  Term neg = negation(c, culprit);
  // Example: with X >= 2 stored, entailed(X > 1) posts X =< 1, which fails, so the answer is true;
  // this trial then undoes the test's changes.
  term::Trial t;
  S::AnswerOnly answer;
  return !post_k(neg, culprit, []() { return true; });
}

std::vector<Term> project_store(const std::vector<Term>& targets) {
  S::init();
  std::vector<Term> raw = Projector<NoProof>().run(targets);
  // Non-targets that remain get fresh variables; the targets stay themselves.
  std::map<const term::Cell*, Term> renaming;
  for (const Term& t : targets) {
    Term d = t.deref();
    // Mapping a target's cell to itself makes copy_term keep it rather than copy it.
    if (d.is_var()) renaming[d.cell()] = d;
  }
  std::vector<Term> out;
  for (const Term& r : raw) out.push_back(term::copy_term(r, renaming));
  return out;
}

void dump(const std::vector<Term>& targets, std::vector<Term>& copies, std::vector<Term>& constraints) {
  S::init();
  std::vector<Term> raw = Projector<NoProof>().run(targets);
  std::map<const term::Cell*, Term> renaming;
  copies.clear();
  // Targets are copied first, so the constraints below reuse their copies through the shared map.
  for (const Term& t : targets) copies.push_back(term::copy_term(t, renaming));
  constraints.clear();
  for (const Term& r : raw) constraints.push_back(term::copy_term(r, renaming));
}

}  // namespace clplib::qstore
