#include "checker/fixpoint.h"

#include "clplib/clp_utils.h"
#include "term/error.h"
#include "term/ops.h"
#include "term/printer.h"
#include "term/table.h"
#include "term/trail.h"
#include "utils/output_file.h"
#include "utils/profiling.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <unordered_map>

namespace checker {

using term::A;
using term::Atom;
using term::I;
using term::mk;

namespace {

using WorkKey = std::tuple<std::string, uint32_t, long>;

struct Engine {
  // schedule/2, kept per symbol: the clauses that query a symbol, in table order, are the
  // consumers of each of its clauses (a name that heads clauses of several symbols has
  // its own list, the consumers of all of them).
  std::map<Atom, std::vector<Term>> symbol_consumers;
  std::unordered_map<std::string, Atom> producer_symbol;              // by name_key
  std::unordered_map<std::string, std::vector<Term>> shared_name_consumers;
  std::vector<Term> seeds;
  // The first clause of each name, as the schedule was built (the clause table does not
  // change during abstraction refinement).
  std::unordered_map<std::string, Clause> clauses;
  term::Table<WorkItem> worklist;
  std::set<WorkKey> work_present;  // keys of the live worklist entries
  std::map<Atom, term::Table<AbstractState>> states;
  std::vector<AbstractParent> parents;  // the record of id k at k - 1; ids count from 1
};

Engine& engine() { static Engine e; return e; }

const std::vector<Term> kNoConsumers;

std::optional<Clause> clause_named(const Term& name) {
  auto& m = engine().clauses;
  auto it = m.find(name_key(name));
  if (it != m.end()) return fresh(it->second);
  return find_clause(name);
}

WorkKey work_key(const WorkItem& w) { return {name_key(w.name), w.trigger_symbol.id(), w.trigger_id}; }

void add_work(const WorkItem& w) {
  Engine& e = engine();
  if (e.work_present.insert(work_key(w)).second) e.worklist.add(w);
}

// a is a subset of b; both strictly ascending.
bool subset(const Cube& a, const Cube& b) { return std::includes(b.begin(), b.end(), a.begin(), a.end()); }

Cube cube_of(const std::optional<std::vector<Term>>& preds) {
  Cube cube;
  if (!preds) return cube;
  for (size_t i = 0; i < preds->size(); ++i)
    if (clplib::entailed_constraint_once((*preds)[i])) cube.push_back(static_cast<int>(i + 1));
  return cube;
}

struct Step {
  const Clause& clause;
  const WorkItem& item;
  std::vector<std::optional<std::vector<Term>>> query_preds;
  std::optional<std::vector<Term>> head_preds;
  // For query i: how many queries after it have the triggering symbol.
  std::vector<size_t> trigger_queries_after;
};

// Chooses a state for queries i.. (the last query varies fastest) and calls apply for
// every whole combination. A query of the triggering symbol ranges over all states of it,
// but every combination binds at least one such query to the triggering state: the
// combinations without it were tried when their own newest state was scheduled. (Binding
// every query of that symbol to the triggering state would never combine a new state
// with an older one, so a clause asking twice for one symbol would miss derivations and
// the engine could report "correct" for clauses that derive false.)
void concretize(Step& s, size_t i, bool bound, std::vector<Term>& acc, std::vector<long>& ids,
                const std::function<void()>& apply) {
  if (i == s.clause.queries.size()) { apply(); return; }
  Engine& e = engine();
  Atom sym = symbol_of(s.clause.queries[i]);
  auto& table = e.states[sym];
  bool triggered = sym == s.item.trigger_symbol;
  // The last query of the triggering symbol must take the triggering state if no earlier
  // one did.
  bool last_chance = triggered && !bound && s.trigger_queries_after[i] == 0;
  table.for_each([&](const AbstractState& st, const term::Table<AbstractState>::Handle&) {
    bool is_trigger = triggered && st.id == s.item.trigger_id;
    if (last_chance && !is_trigger) return true;
    size_t before = acc.size();
    if (s.query_preds[i]) {
      for (Term& p : concretize_cube(st.cube, *s.query_preds[i])) acc.push_back(std::move(p));
    }
    ids.push_back(st.id);
    concretize(s, i + 1, bound || is_trigger, acc, ids, apply);
    ids.pop_back();
    acc.resize(before);
    return true;
  });
}

}  // namespace

void init_schedule() {
  Engine& e = engine();
  e.symbol_consumers.clear();
  e.producer_symbol.clear();
  e.shared_name_consumers.clear();
  e.seeds.clear();
  e.clauses.clear();
  auto rows = tc_table().rows();
  std::map<std::string, std::set<Atom>> shared;  // names that head clauses of several symbols
  for (auto& c : rows) {
    std::string key = name_key(c.name);
    e.clauses.emplace(key, c);
    auto [it, first] = e.producer_symbol.emplace(key, c.symbol);
    if (!first && it->second != c.symbol) {
      shared[key].insert(it->second);
      shared[key].insert(c.symbol);
    }
  }
  std::set<Atom> heads;  // map_symbol_to_tid/2
  for (auto& c : rows) heads.insert(c.symbol);
  std::map<Atom, std::set<std::string>> listed;
  for (auto& c : rows) {
    std::string key = name_key(c.name);
    for (auto& q : c.queries) {
      Atom s = symbol_of(q);
      if (heads.count(s) && listed[s].insert(key).second) e.symbol_consumers[s].push_back(c.name);
    }
  }
  for (auto& [key, symbols] : shared) {
    std::vector<Term>& list = e.shared_name_consumers[key];
    std::set<std::string> once;
    for (auto& c : rows)
      for (auto& q : c.queries)
        if (symbols.count(symbol_of(q)) && once.insert(name_key(c.name)).second) list.push_back(c.name);
  }
  for (auto& c : rows) if (c.queries.empty()) e.seeds.push_back(c.name);
}

const std::vector<Term>& schedule_consumers(const Term& name) {
  Engine& e = engine();
  std::string key = name_key(name);
  auto shared = e.shared_name_consumers.find(key);
  if (shared != e.shared_name_consumers.end()) return shared->second;
  auto p = e.producer_symbol.find(key);
  if (p == e.producer_symbol.end()) return kNoConsumers;
  auto it = e.symbol_consumers.find(p->second);
  return it == e.symbol_consumers.end() ? kNoConsumers : it->second;
}

const std::vector<Term>& seed_schedule() { return engine().seeds; }

void clean_algorithm() {
  Engine& e = engine();
  e.states.clear();
  e.parents.clear();
  e.worklist.clear();
  e.work_present.clear();
}

const AbstractParent* abstract_parent(long id) {
  auto& p = engine().parents;
  if (id < 1 || id > static_cast<long>(p.size())) return nullptr;
  return &p[static_cast<size_t>(id - 1)];
}

std::vector<AbstractState> abstract_states(Atom symbol) {
  auto& s = engine().states;
  auto it = s.find(symbol);
  if (it == s.end()) return {};
  return it->second.rows();
}

std::vector<WorkItem> worklist_items() { return engine().worklist.rows(); }

std::vector<Term> concretize_cube(const Cube& cube, const std::vector<Term>& preds) {
  std::vector<Term> out;
  for (int pos : cube)
    if (pos >= 1 && static_cast<size_t>(pos) <= preds.size()) out.push_back(preds[static_cast<size_t>(pos - 1)]);
  return out;
}

Cube abstract_head(Atom symbol, const std::vector<Term>& args) { return cube_of(lookup_preds(symbol, args)); }

void assert_abstract_query(Atom symbol, const Cube& cube, const std::vector<long>& parents, const Term& name) {
  Engine& e = engine();
  auto& table = e.states[symbol];
  bool covered = false;
  table.for_each([&](const AbstractState& st, const term::Table<AbstractState>::Handle& h) {
    if (st.cube != cube && subset(cube, st.cube)) {
      table.erase(h);
      long dead = st.id;
      e.worklist.erase_if([&](const WorkItem& w) {
        if (w.trigger_symbol != symbol || w.trigger_id != dead) return false;
        e.work_present.erase(work_key(w));
        return true;
      });
    }
    if (subset(st.cube, cube)) { covered = true; return false; }
    return true;
  });
  if (covered) return;
  long id = static_cast<long>(e.parents.size()) + 1;
  table.add(AbstractState{symbol, cube, id});
  e.parents.push_back(AbstractParent{id, parents, name});
  if (symbol == Atom("false")) {
    utils::pause_watch("assert_abstract");
    term::throw_term(mk("counterexample", {mk("reach", {I(id)})}));
  }
  for (const Term& consumer : schedule_consumers(name)) add_work(WorkItem{consumer, symbol, id});
}

void abstract_check(long k) {
  Engine& e = engine();
  for (;; ++k) {
    term::format("~p ", {I(k)});
    bool productive = false;
    e.worklist.for_each([&](const WorkItem& item, const term::Table<WorkItem>::Handle& h) {
      // Entries removed by subsumption since the pass began are still applied.
      if (e.worklist.alive(h)) {
        e.worklist.erase(h);
        e.work_present.erase(work_key(item));
      }
      auto clause = clause_named(item.name);
      if (!clause) return true;
      Step s{*clause, item, {}, {}, std::vector<size_t>(clause->queries.size(), 0)};
      // Instantiate the predicate lists before anything is posted on the clause's variables.
      for (auto& q : clause->queries) s.query_preds.push_back(lookup_preds(symbol_of(q), args_of(q)));
      for (size_t i = clause->queries.size(); i-- > 1;)
        s.trigger_queries_after[i - 1] =
            s.trigger_queries_after[i] + (symbol_of(clause->queries[i]) == item.trigger_symbol ? 1 : 0);
      s.head_preds = lookup_preds(clause->symbol, clause->head_args);
      term::Trial trial;
      if (!clplib::assert_constraint_once(Term::list(clause->constraints))) return true;
      std::vector<Term> acc;
      std::vector<long> ids;
      utils::start_watch("concretize");
      concretize(s, 0, false, acc, ids, [&] {
        utils::pause_watch("concretize");
        term::Trial combination;
        if (!clplib::assert_constraint_once(Term::list(acc))) return;
        productive = true;
        utils::start_watch("abstract");
        Cube cube = cube_of(s.head_preds);
        utils::pause_watch("abstract");
        utils::start_watch("assert_abstract");
        assert_abstract_query(clause->symbol, cube, ids, clause->name);
        utils::pause_watch("assert_abstract");
      });
      utils::pause_watch("concretize");
      return true;
    });
    if (!productive) {
      term::format("~n");
      return;
    }
  }
}

namespace {

std::exception_ptr& counterexample_error() {
  static std::exception_ptr e;
  return e;
}

}  // namespace

bool abstract_check_refine(long n) {
  Engine& e = engine();
  for (;; ++n) {
    clean_algorithm();
    term::format("~nabstraction refinement iteration: ~p~n", {I(n)});
    term::format("~p", {A("lfp iteration: ")});
    for (const Term& seed : e.seeds) add_work(WorkItem{seed, Atom("dummy"), 0});
    Term cex;
    try {
      abstract_check(0);
      return true;
    } catch (const term::Error& err) {
      if (!err.term().deref().is("counterexample", 1)) throw;
      cex = err.term().deref().arg(0);
    }
    term::format("~n");
    if (refine(cex)) continue;
    try {
      utils::OutputFile file("counterexample");
      file.write(print_cex({cex.deref().arg(0).int_value().get_si()}));
      file.commit();
    } catch (const utils::OutputError&) {
      counterexample_error() = std::current_exception();
    }
    return false;
  }
}

std::exception_ptr take_counterexample_error() { return std::exchange(counterexample_error(), nullptr); }

}  // namespace checker
