// The proof-carrying solver's entry (cc.h): the simplex store instantiated with the Farkas
// policy, run-wide constraint and variable numbering, and the record of the first
// contradiction of a call turned into a certificate.

#include "clplib/proof/cc.h"

#include "clplib/qstore/arith.h"
#include "clplib/qstore/store.h"
#include "clplib/proof/farkas.h"
#include "term/error.h"
#include "term/ops.h"
#include "term/trail.h"

#include <functional>
#include <map>
#include <optional>

namespace clplib::proof {

namespace {

using S = qstore::Store<Farkas>;
using qstore::NF;
using qstore::Rel;
using qstore::rat_term;

// Run-wide counters: the next constraint number and the next variable number.
long g_next_constraint = 1;
long g_next_variable = 1;

struct Con {
  NF form;
  Rel rel;
};

// Per-call state.
struct Call {
  bool placeholder = false;
  std::optional<Term> record;  // fail(Lmds, Location)
  std::map<long, Con> cons;
  std::vector<long>* numbers = nullptr;
};
Call g_call;

long var_number(S::V* v) {
  if (v->var_count == 0) term::trailed_set(v->var_count, g_next_variable++);
  return v->var_count;
}

const char* rel_name(Rel r) {
  switch (r) {
    case Rel::Eq: return "=";
    case Rel::Le: return "=<";
    case Rel::Lt: return "<";
    default: return "=\\=";
  }
}

// (Number - (Terms Rel 0)) - Multiplier for every entry of the proof.
Term certificate(const Farkas::Pf& proof) {
  std::vector<Term> entries;
  for (const auto& [n, m] : proof) {
    const Con& c = g_call.cons.at(n);
    std::vector<Term> terms{rat_term(qstore::nf_const(c.form))};
    for (const qstore::Mono& mono : c.form) {
      if (mono.pp.empty()) continue;
      S::V* v = S::ensure(mono.pp[0].base);
      terms.push_back(term::mk("*", {term::mk("v", {term::I(var_number(v))}), rat_term(mono.k)}));
    }
    Term con = term::mk(rel_name(c.rel), {Term::list(terms), term::I(0)});
    entries.push_back(term::mk("-", {term::mk("-", {term::I(n), con}), rat_term(m)}));
  }
  return Term::list(entries);
}

using K = std::function<bool()>;

bool push_atom(const Term& a, const K& k) {
  long n = g_next_constraint++;
  g_call.numbers->push_back(n);
  Term culprit = term::mk("{}", {a});
  Rel rel;
  NF form;
  if (!S::relation(a, true, rel, form, culprit)) return false;
  g_call.cons[n] = Con{form, rel};
  Farkas::Pf p{{n, mpq_class(1)}};
  return S::submit(rel, form, p) && k();
}

bool push_cs(const Term& cs0, const K& k) {
  Term cs = cs0.deref();
  if (cs.is_var()) term::throw_instantiation_error();
  if (cs.is_nil() || cs.is_atom("{}")) return k();
  if (cs.is_cons() || cs.is(",", 2)) {
    Term b = cs.arg(1);
    return push_cs(cs.arg(0), [&]() { return push_cs(b, k); });
  }
  if (cs.is(";", 2)) {
    size_t mark = g_call.numbers->size();
    {
      term::Trial t;
      if (push_cs(cs.arg(0), k)) {
        t.commit();
        return true;
      }
    }
    // The right alternative is tried also after the left one recorded a contradiction:
    // if it succeeds the answer is true; otherwise the first record stands.
    g_call.numbers->resize(mark);
    return push_cs(cs.arg(1), k);
  }
  if (cs.is("{}", 1)) return push_cs(cs.arg(0), k);
  return push_atom(cs, k);
}

}  // namespace

bool Farkas::report(const Pf& proof, const char* location) {
  if (!g_call.placeholder) return false;
  g_call.placeholder = false;
  g_call.record = term::mk("fail", {certificate(proof), term::A(location)});
  return false;
}

bool Farkas::report_pair(const Pair&, const char*) {
  // A disequality that became zero: no Farkas certificate exists for it. The call then
  // answers plain fail (the caller treats that as a solver failure).
  return false;
}

Term cc(const Term& cs, std::vector<long>& numbers) {
  S::init();
  numbers.clear();
  g_call = Call{};
  g_call.placeholder = true;
  g_call.numbers = &numbers;
  bool ok;
  {
    term::Trial t;
    try {
      ok = push_cs(cs, []() { return true; });
    } catch (...) {
      g_call = Call{};
      throw;
    }
    if (ok) t.commit();
  }
  Call done = std::move(g_call);
  g_call = Call{};
  if (ok) return term::A("true");
  if (done.record) return *done.record;
  numbers.clear();
  return term::A("fail");
}

std::vector<std::pair<long, Term>> count_var_pair(const std::vector<Term>& vars) {
  S::init();
  std::vector<std::pair<long, Term>> out;
  for (const Term& v : vars) {
    S::V* r = S::ensure(v);
    out.emplace_back(var_number(r), v);
  }
  return out;
}

}  // namespace clplib::proof
