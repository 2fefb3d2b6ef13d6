#include "checker/houdini.h"

#include "checker/fixpoint.h"
#include "checker/input.h"
#include "checker/preprocess.h"
#include "clplib/clp_utils.h"
#include "term/blackboard.h"
#include "term/ops.h"
#include "term/printer.h"
#include "term/table.h"
#include "term/trail.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace checker {

using term::Atom;
using term::I;
using term::mk;

namespace {

// The derived states: one cube per symbol (the abstract_query entries with id 0), and
// the worklist of clause names.
struct Houdini {
  std::map<Atom, Cube> states;
  term::Table<Term> worklist;
  std::set<std::string> on_worklist;
};

Houdini& houdini_state() {
  static Houdini h;
  return h;
}

void add_work(const Term& name) {
  Houdini& h = houdini_state();
  if (h.on_worklist.insert(name_key(name)).second) h.worklist.add(name);
}

// The conjunction of the surviving candidates of every query's symbol, instantiated at
// the query's arguments; nullopt when some query's symbol has no state yet.
std::optional<std::vector<Term>> concretize_queries(const std::vector<Term>& queries) {
  std::vector<Term> acc;
  for (const Term& q : queries) {
    Atom s = symbol_of(q);
    auto st = houdini_state().states.find(s);
    if (st == houdini_state().states.end()) return std::nullopt;
    if (auto preds = lookup_preds(s, args_of(q)))
      for (Term& p : concretize_cube(st->second, *preds)) acc.push_back(std::move(p));
  }
  return acc;
}

// houdini_step: one application of clause name with the current states. True when the
// clause could be applied; everything it posts is undone when it returns.
bool houdini_step(const Term& name) {
  std::optional<Clause> c = find_clause(name);
  if (!c) return false;
  Houdini& h = houdini_state();
  term::Trial trial;
  if (!clplib::assert_constraint_once(Term::list(c->constraints))) return false;
  std::optional<std::vector<Term>> assumed = concretize_queries(c->queries);
  if (!assumed || !clplib::assert_constraint_once(Term::list(*assumed))) return false;
  Cube derived = abstract_head(c->symbol, c->head_args);
  bool changed = true;
  auto st = h.states.find(c->symbol);
  if (st != h.states.end()) {
    Cube both;
    std::set_intersection(st->second.begin(), st->second.end(), derived.begin(), derived.end(),
                          std::back_inserter(both));
    changed = both != st->second;
    st->second = std::move(both);
  } else {
    h.states.emplace(c->symbol, std::move(derived));
  }
  if (changed)
    for (const Term& consumer : graph_consumers(name)) add_work(consumer);
  return true;
}

// houdini_fixpoint: passes N, N+1, ... over the worklist entries present when each pass
// begins, until a pass in which no step succeeds.
void houdini_fixpoint(long n) {
  Houdini& h = houdini_state();
  for (;; ++n) {
    term::format("~p ", {I(n)});
    bool applied = false;
    h.worklist.for_each([&](const Term& name, const term::Table<Term>::Handle& entry) {
      h.worklist.erase(entry);
      h.on_worklist.erase(name_key(name));
      if (houdini_step(name)) applied = true;
      return true;
    });
    if (!applied) break;
  }
  term::format("~n");
}

// houdini_pick_preds: every clause gets the survivors of its queries' symbols and is
// projected onto its head and queries; a clause with unsatisfiable constraints is
// dropped with what depends on it.
void houdini_pick_preds() {
  tc_table().for_each([&](const Clause& row, const term::Table<Clause>::Handle& entry) {
    if (!tc_table().alive(entry)) return true;
    Clause c = fresh(row);
    std::optional<std::vector<Term>> cs = concretize_queries(c.queries);
    if (!cs) return true;
    cs->insert(cs->end(), c.constraints.begin(), c.constraints.end());
    std::vector<Term> around = c.head_args;
    around.insert(around.end(), c.queries.begin(), c.queries.end());
    project_clause(term::term_variables(Term::list(around)), c.name, *cs, c.queries, c.head_args);
    return true;
  });
}

void clear_states() {
  Houdini& h = houdini_state();
  h.states.clear();
  h.worklist.clear();
  h.on_worklist.clear();
}

}  // namespace

std::vector<Term> houdini_candidates(const std::vector<Term>& xs) {
  std::vector<Term> c;
  auto in_front = [&c](std::vector<Term> group) { c.insert(c.begin(), group.begin(), group.end()); };
  for (size_t i = 0; i < xs.size(); ++i) {
    const Term& x = xs[i];
    in_front({mk(">=", {x, I(0)}), mk("=<", {x, I(0)}), mk(">=", {x, I(1)}), mk("=<", {x, I(-1)})});
    for (size_t j = i + 1; j < xs.size(); ++j) {
      Term d = mk("-", {x, xs[j]});
      in_front({mk(">=", {d, I(0)}), mk("=<", {d, I(0)}), mk(">=", {d, I(1)}), mk(">=", {mk("-", {xs[j], x}), I(1)})});
    }
  }
  return c;
}

void houdini_mk_preds() {
  bool per_arity = term::bb_flag("user", "no_pred_pc_partition");
  tc_table().for_each([&](const Clause& row, const term::Table<Clause>::Handle&) {
    Clause c = fresh(row);
    if (lookup_preds(c.symbol, c.head_args)) return true;
    std::vector<Term> xs;
    for (size_t i = 0; i < c.head_args.size(); ++i) xs.push_back(Term::var());
    Term symbol = per_arity ? Term::var() : Term::atom(c.symbol);
    preds_add(fresh(Preds{symbol, xs, houdini_candidates(xs)}));
    return true;
  });
}

bool houdini() {
  term::format("Running houdini... ");
  clear_states();
  houdini_mk_preds();
  tc_table().for_each([&](const Clause& c, const term::Table<Clause>::Handle&) {
    if (c.queries.empty()) add_work(c.name);
    return true;
  });
  houdini_fixpoint(0);
  houdini_pick_preds();
  clear_states();
  preds_table().clear();
  return true;
}

}  // namespace checker
