#include "checker/preprocess.h"

#include "checker/trim.h"
#include "clplib/clp_utils.h"
#include "clplib/qstore/arith.h"
#include "term/blackboard.h"
#include "term/error.h"
#include "term/ops.h"
#include "term/printer.h"
#include "term/trail.h"
#include "utils/list_utils.h"
#include "utils/profiling.h"

#include <algorithm>
#include <ctime>
#include <deque>
#include <map>
#include <queue>
#include <set>
#include <unordered_map>

namespace checker {

using term::A;
using term::Atom;
using term::I;
using term::mk;

namespace {

// An ordered list of clause ids in which a given id is found and removed in constant
// time: removed places are marked and compacted away once they outnumber the live ones.
// A list may hold an id more than once (two clauses of one name).
class IdList {
public:
  void push_back(int id) {
    at_[id].push_back(items_.size());
    items_.push_back(id);
    ++live_;
  }
  bool contains(int id) const { return at_.count(id) > 0; }
  // Removes the first occurrence of id; false when there is none.
  bool erase_first(int id) {
    auto it = at_.find(id);
    if (it == at_.end()) return false;
    items_[it->second.front()] = kGone;
    it->second.erase(it->second.begin());
    if (it->second.empty()) at_.erase(it);
    --live_;
    if (items_.size() > 2 * live_ + 16) compact();
    return true;
  }
  size_t size() const { return live_; }
  size_t distinct() const { return at_.size(); }
  std::vector<int> ids() const {
    std::vector<int> out;
    out.reserve(live_);
    for (int id : items_) if (id != kGone) out.push_back(id);
    return out;
  }

private:
  static constexpr int kGone = -1;
  void compact() {
    std::vector<int> keep;
    keep.reserve(live_);
    for (int id : items_) {
      if (id == kGone) continue;
      keep.push_back(id);
    }
    items_.swap(keep);
    at_.clear();
    for (size_t i = 0; i < items_.size(); ++i) at_[items_[i]].push_back(i);
  }
  std::vector<int> items_;
  std::unordered_map<int, std::vector<size_t>> at_;  // the places of each id, ascending
  size_t live_ = 0;
};

// The dependency tables, kept per symbol so that their size grows with the clauses and
// their queries, not with the pairs of clauses:
// - clause names are numbered (ids);
// - `clauses` is query_symbol_to_tid (table order); query_symbol_to_tids is the same list
//   read backwards;
// - graph_edge(P, C) holds for a clause P of symbol S exactly when C is in `users` of S
//   and the pair was not cut on its own: building the tables makes every clause that
//   queries S a user of S, i.e. a consumer of each of S's clauses, and inlining adds users.
//   A clause's edges out thus stay when it is removed, and the edges into a removed
//   clause go with it (it leaves every users list). Only inlining removes a single edge
//   (P, C); it does so when P is the one clause of its symbol, which then never gains a
//   clause again, so the cut pairs need no order of their own;
// - `num_users` is query_num_users.
struct Deps {
  std::unordered_map<std::string, int> id_of;  // by name_key
  std::vector<Term> names;                     // id -> clause name
  std::vector<std::vector<Atom>> symbols;      // id -> head symbols of the clauses of that name
  std::vector<std::vector<Atom>> queried;      // id -> the symbols whose users hold it
  std::map<Atom, IdList> clauses;
  std::map<Atom, IdList> users;
  std::unordered_map<int, std::vector<int>> cut_into;  // consumer -> producers of its cut edges
  std::unordered_map<int, long> cut_live;              // producer -> its cut edges into users
  std::map<Atom, long> num_users;
  std::vector<Atom> emptied;  // symbols that lost their last clause, in order
};

Deps& deps() { static Deps d; return d; }
long g_prectr = 0;
bool g_changed = false;

int clause_id(const Term& name) {
  Deps& d = deps();
  auto [it, fresh_id] = d.id_of.emplace(name_key(name), static_cast<int>(d.names.size()));
  if (fresh_id) {
    d.names.push_back(name);
    d.symbols.emplace_back();
    d.queried.emplace_back();
  }
  return it->second;
}

// The id of a name the tables have seen; -1 otherwise.
int known_id(const Term& name) {
  auto& m = deps().id_of;
  auto it = m.find(name_key(name));
  return it == m.end() ? -1 : it->second;
}

const IdList* clause_list(Atom symbol) {
  auto& m = deps().clauses;
  auto it = m.find(symbol);
  return it == m.end() ? nullptr : &it->second;
}

bool is_cut(int producer, int consumer) {
  auto& m = deps().cut_into;
  auto it = m.find(consumer);
  return it != m.end() && std::find(it->second.begin(), it->second.end(), producer) != it->second.end();
}

// graph_edge(P, C) for every clause P of symbol (that has none yet): C becomes a user.
void add_user(Atom symbol, int consumer) {
  Deps& d = deps();
  const IdList* producers = clause_list(symbol);
  if (!producers || producers->size() == 0) return;
  IdList& u = d.users[symbol];
  if (!u.contains(consumer)) {
    u.push_back(consumer);
    auto& q = d.queried[static_cast<size_t>(consumer)];
    if (std::find(q.begin(), q.end(), symbol) == q.end()) q.push_back(symbol);
    return;
  }
  // Already a user: restore the edges that inlining cut (the edge comes back at the end
  // of its producer's consumers).
  auto it = d.cut_into.find(consumer);
  if (it == d.cut_into.end()) return;
  bool restored = false;
  auto& cut = it->second;
  for (size_t i = 0; i < cut.size();) {
    if (!producers->contains(cut[i])) { ++i; continue; }
    d.cut_live[cut[i]] -= 1;
    cut.erase(cut.begin() + static_cast<long>(i));
    restored = true;
  }
  if (cut.empty()) d.cut_into.erase(it);
  if (restored) {
    u.erase_first(consumer);
    u.push_back(consumer);
  }
}

// Removes graph_edge(P, C) alone.
void cut_edge(int producer, int consumer) {
  Deps& d = deps();
  if (is_cut(producer, consumer)) return;
  bool edge = false;
  for (Atom s : d.symbols[static_cast<size_t>(producer)]) {
    auto u = d.users.find(s);
    if (u != d.users.end() && u->second.contains(consumer)) edge = true;
  }
  if (!edge) return;
  d.cut_into[consumer].push_back(producer);
  d.cut_live[producer] += 1;
}

// Removes every edge into a removed clause; each live producer of the symbol lowers the
// symbol's user count by one. Returns the symbols whose users lost the clause.
std::vector<Atom> remove_edges_into(int consumer) {
  Deps& d = deps();
  std::vector<Atom> touched;
  std::vector<int> cut;
  if (auto it = d.cut_into.find(consumer); it != d.cut_into.end()) {
    cut = std::move(it->second);
    d.cut_into.erase(it);
  }
  for (Atom s : d.queried[static_cast<size_t>(consumer)]) {
    auto u = d.users.find(s);
    if (u == d.users.end() || !u->second.erase_first(consumer)) continue;
    touched.push_back(s);
    const IdList* producers = clause_list(s);
    long live = producers ? static_cast<long>(producers->distinct()) : 0;
    for (int p : cut)
      if (producers && producers->contains(p)) --live;
    d.num_users[s] -= live;
  }
  for (int p : cut) d.cut_live[p] -= 1;
  d.queried[static_cast<size_t>(consumer)].clear();
  return touched;
}

// The consumers of a clause, in the order their edges were made.
std::vector<int> consumers_of(int producer) {
  Deps& d = deps();
  std::vector<int> out;
  auto live = d.cut_live.find(producer);
  bool cuts = live != d.cut_live.end() && live->second > 0;
  for (Atom s : d.symbols[static_cast<size_t>(producer)]) {
    auto u = d.users.find(s);
    if (u == d.users.end()) continue;
    for (int c : u->second.ids())
      if (!cuts || !is_cut(producer, c)) out.push_back(c);
  }
  if (d.symbols[static_cast<size_t>(producer)].size() > 1) {  // one name, several symbols
    std::vector<int> once;
    for (int c : out)
      if (std::find(once.begin(), once.end(), c) == once.end()) once.push_back(c);
    out.swap(once);
  }
  return out;
}

bool has_consumers(int producer) {
  Deps& d = deps();
  // A cut is recorded per consumer, not per symbol: with one name over several symbols a
  // count could not tell a consumer reached twice from two consumers.
  if (d.symbols[static_cast<size_t>(producer)].size() > 1) return !consumers_of(producer).empty();
  long n = 0;
  for (Atom s : d.symbols[static_cast<size_t>(producer)]) {
    auto u = d.users.find(s);
    if (u != d.users.end()) n += static_cast<long>(u->second.size());
  }
  auto c = d.cut_live.find(producer);
  return n > (c == d.cut_live.end() ? 0 : c->second);
}

std::vector<Term> names_of(const std::vector<int>& ids) {
  std::vector<Term> out;
  out.reserve(ids.size());
  for (int id : ids) out.push_back(deps().names[static_cast<size_t>(id)]);
  return out;
}

Term dash(Term a, Term b) { return mk("-", {std::move(a), std::move(b)}); }

// Replaces the table entry h by clause c (appended at the end).
void replace(const term::Table<Clause>::Handle& h, const Clause& c) {
  tc_erase(h);
  tc_add(c);
}

// Visits the live entries of the table as it was when the pass began.
void for_each_clause(const std::function<void(const Clause&, const term::Table<Clause>::Handle&)>& f) {
  tc_table().for_each([&](const Clause& c, const term::Table<Clause>::Handle& h) {
    if (tc_table().alive(h)) f(c, h);
    return true;
  });
}

std::vector<Term> vars_of(const std::vector<Term>& a, const std::vector<Term>& b = {}) {
  std::vector<Term> all = a;
  all.insert(all.end(), b.begin(), b.end());
  return term::term_variables(Term::list(all));
}

bool args_identical(const std::vector<Term>& a, const std::vector<Term>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) if (!term::identical(a[i], b[i])) return false;
  return true;
}

long cpu_msec() { return static_cast<long>(std::clock() / (CLOCKS_PER_SEC / 1000)); }

// Steps 1 and 12: removes equations written with = whose sides the test accepts by
// unifying the sides; the constraints that stay come out in reverse order.
bool remove_equations(bool both_sides_variables) {
  for_each_clause([&](const Clause& row, const term::Table<Clause>::Handle& h) {
    Clause c = fresh(row);
    term::Trial trial;
    std::vector<Term> kept;
    for (const Term& k : c.constraints) {
      Term e = k.deref();
      if (e.is("=", 2)) {
        Term l = e.arg(0).deref(), r = e.arg(1).deref();
        bool ok = both_sides_variables ? (l.is_var() && r.is_var()) : (l.is_var() || r.is_var());
        if (ok && !both_sides_variables) {
          // A variable equal to a term that contains it is no definition of it.
          Term v = l.is_var() ? l : r, other = l.is_var() ? r : l;
          if (!other.is_var() && term::contains_same(term::term_variables(other), v)) ok = false;
        }
        if (ok && term::unify(l, r)) { prectr_add(); continue; }
      }
      kept.push_back(k);
    }
    c.constraints.assign(kept.rbegin(), kept.rend());
    replace(h, c);
  });
  return true;
}

// Brings a head onto the variables g: the first occurrence of each head variable is
// identified with the g variable of its position; any other argument T adds g_i = T.
void undo_head_unification(const std::vector<Term>& args, const std::vector<Term>& g, std::vector<Term>& cs) {
  term::VarSet seen;
  for (size_t i = 0; i < args.size(); ++i) {
    Term a = args[i].deref();
    if (a.is_var() && !seen.contains(a)) {
      term::unify(a, g[i]);
      seen.insert(a);  // the variable both now stand for
    } else {
      cs.push_back(mk("=", {g[i], a}));
    }
  }
}

}  // namespace

void prectr_add(long n) { g_prectr += n; }
long prectr() { return g_prectr; }
void set_changed() { g_changed = true; }

void clear_dependency_tables() { deps() = Deps(); }

void build_dependency_tables() {
  Deps& d = deps();
  auto rows = tc_table().rows();
  for (auto& c : rows) {
    int id = clause_id(c.name);
    d.clauses[c.symbol].push_back(id);
    auto& syms = d.symbols[static_cast<size_t>(id)];
    if (std::find(syms.begin(), syms.end(), c.symbol) == syms.end()) syms.push_back(c.symbol);
  }
  for (auto& e : rows) {
    int id = clause_id(e.name);
    for (auto& q : e.queries) add_user(symbol_of(q), id);
  }
  for (auto& [sym, list] : d.clauses) {
    // The count of the symbol's last clause (the front of query_symbol_to_tids).
    std::vector<int> ids = list.ids();
    d.num_users[sym] = static_cast<long>(consumers_of(ids.back()).size());
  }
}

std::vector<Term> clauses_of_symbol(Atom symbol) {
  const IdList* l = clause_list(symbol);
  return l ? names_of(l->ids()) : std::vector<Term>{};
}

bool symbol_has_clause(Atom symbol) {
  const IdList* l = clause_list(symbol);
  return l && l->size() > 0;
}

std::optional<Term> single_clause_of(Atom symbol) {
  const IdList* l = clause_list(symbol);
  if (!l || l->size() != 1) return std::nullopt;
  return deps().names[static_cast<size_t>(l->ids().front())];
}

std::vector<Term> graph_consumers(const Term& producer) {
  int id = known_id(producer);
  return id < 0 ? std::vector<Term>{} : names_of(consumers_of(id));
}

bool has_consumers(const Term& producer) {
  int id = known_id(producer);
  return id >= 0 && has_consumers(id);
}

long query_num_users(Atom symbol) {
  auto& m = deps().num_users;
  auto it = m.find(symbol);
  return it == m.end() ? 0 : it->second;
}

namespace {

// remove_clause; returns the symbols whose users lost the clause.
std::vector<Atom> remove_clause_touching(const Term& name) {
  Deps& d = deps();
  auto h = find_clause_handle(name);
  if (!h) term::throw_term(mk("rm_clauses", {dash(dash(A("cl"), A("not")), A("found")), name}));
  Atom s = (*h)->row.symbol;
  tc_erase(*h);
  int id = known_id(name);
  auto list = d.clauses.find(s);
  if (id < 0 || list == d.clauses.end() || !list->second.erase_first(id)) {
    std::vector<int> ids = list == d.clauses.end() ? std::vector<int>{} : list->second.ids();
    std::reverse(ids.begin(), ids.end());
    term::throw_term(mk("rm_clauses", {dash(A("bogus"), A("tids")), name, Term::atom(s), Term::list(names_of(ids))}));
  }
  if (list->second.size() == 0) {
    d.clauses.erase(list);
    d.emptied.push_back(s);
  }
  return remove_edges_into(id);
}

}  // namespace

void remove_clause(const Term& name) { remove_clause_touching(name); }

bool drop_subtree(const Term& name) {
  if (!find_clause_handle(name)) return false;
  // Depth first, consumers in order, with an explicit stack: a long chain of symbols that
  // empty one another must not exhaust the C++ stack.
  std::vector<Term> stack{name};
  while (!stack.empty()) {
    Term n = stack.back();
    stack.pop_back();
    auto h = find_clause_handle(n);
    if (!h) continue;  // a consumer already gone
    Atom s = (*h)->row.symbol;
    remove_clause(n);
    prectr_add();
    if (symbol_has_clause(s)) continue;
    std::vector<Term> consumers = graph_consumers(n);
    for (auto it = consumers.rbegin(); it != consumers.rend(); ++it) stack.push_back(*it);
  }
  return true;
}

void project_clause(const std::vector<Term>& keep, const Term& name, const std::vector<Term>& constraints,
                    const std::vector<Term>& queries, const std::vector<Term>& head_args) {
  std::vector<Term> cs = term::sort_unique(constraints);
  std::vector<Term> kept;
  term::VarSet wanted(keep);
  for (const Term& v : term::sort_unique(term::term_variables(Term::list(cs))))
    if (wanted.contains(v)) kept.push_back(v);
  std::vector<Term> projected;
  if (!clplib::project(kept, Term::list(cs), projected)) {
    drop_subtree(name);
    return;
  }
  if (projected.size() != constraints.size()) prectr_add();
  auto h = find_clause_handle(name);
  if (!h) return;
  Atom s = (*h)->row.symbol;
  tc_erase(*h);
  tc_add(Clause{name, projected, queries, s, head_args});
}

bool remove_assignments() { return remove_equations(true); }
bool remove_updates() { return remove_equations(false); }

namespace {

// The live clauses in table order (the order the one-change steps search in).
struct TableOrder {
  std::vector<Term> names;
  std::vector<term::Table<Clause>::Handle> handles;
  template <class F> TableOrder(F&& on_clause) {
    tc_table().for_each([&](const Clause& c, const term::Table<Clause>::Handle& h) {
      if (!tc_table().alive(h)) return true;
      on_clause(c, names.size());
      names.push_back(c.name);
      handles.push_back(h);
      return true;
    });
  }
};

using MinHeap = std::priority_queue<size_t, std::vector<size_t>, std::greater<size_t>>;

}  // namespace

// One pass of this step finds the first clause in table order that queries a symbol without
// clauses, drops it with what depends on it, and starts over. Dropping only removes
// clauses, so a clause that qualifies stays qualified: taking the qualifying clauses from
// a heap by table place, and adding those that query a symbol when it loses its last
// clause, drops the same clauses in the same order in one pass.
bool remove_trivially_false() {
  std::map<Atom, std::vector<size_t>> askers;  // per symbol, the places of its queriers
  TableOrder order([&](const Clause& c, size_t place) {
    for (auto& q : c.queries) askers[symbol_of(q)].push_back(place);
  });
  MinHeap victims;
  for (auto& [s, places] : askers)
    if (!symbol_has_clause(s))
      for (size_t p : places) victims.push(p);
  deps().emptied.clear();
  bool dropped = false;
  while (!victims.empty()) {
    size_t p = victims.top();
    victims.pop();
    if (!tc_table().alive(order.handles[p])) continue;
    drop_subtree(order.names[p]);
    dropped = true;
    if (tc_table().alive(order.handles[p])) victims.push(p);  // another clause of that name went
    for (Atom s : deps().emptied) {
      auto it = askers.find(s);
      if (it != askers.end())
        for (size_t q : it->second) victims.push(q);
    }
    deps().emptied.clear();
  }
  if (dropped) set_changed();
  return dropped;
}

bool inline_single_clauses() {
  for_each_clause([&](const Clause& row, const term::Table<Clause>::Handle& h) {
    Clause c = fresh(row);
    term::Trial trial;
    int cid = clause_id(c.name);
    // The constraints gained by inlining, each inlined clause's in reverse order, last
    // inlined last: the new constraints are these read backwards, then C's own.
    std::vector<Term> gained;
    // The queries kept, front first. After an inlining they form a sorted set; a query put
    // in front afterwards may break that order (then the next inlining sorts again).
    std::deque<Term> kept;
    bool kept_sorted = true;
    std::vector<std::pair<Term, Atom>> inlined_from;  // clause D and its symbol
    for (const Term& q : c.queries) {
      Atom s = symbol_of(q);
      std::optional<Term> only = single_clause_of(s);
      std::optional<term::Table<Clause>::Handle> dh;
      if (only && query_num_users(s) <= 10) dh = find_clause_handle(*only);
      bool recursive = false;
      if (dh)
        for (auto& dq : (*dh)->row.queries) if (symbol_of(dq) == s) recursive = true;
      std::optional<Clause> d;
      if (dh && !recursive) d = fresh_matching((*dh)->row, args_of(q));
      if (d) {
        gained.insert(gained.end(), d->constraints.begin(), d->constraints.end());
        if (!kept_sorted) {
          std::vector<Term> set = term::sort_unique(std::vector<Term>(kept.begin(), kept.end()));
          kept.assign(set.begin(), set.end());
          kept_sorted = true;
        }
        for (const Term& dq : d->queries) {
          auto at = std::lower_bound(kept.begin(), kept.end(), dq, term::TermLess());
          if (at == kept.end() || !term::identical(*at, dq)) kept.insert(at, dq);
          add_user(symbol_of(dq), cid);
        }
        inlined_from.emplace_back(d->name, s);
        prectr_add();
        set_changed();
      } else {
        if (!kept.empty() && term::compare(q, kept.front()) >= 0) kept_sorted = false;
        kept.push_front(q);
      }
    }
    // C no longer depends on an inlined clause D, unless some query of D's symbol was
    // not inlined (its arguments did not unify with D's head: an arithmetic term in the
    // head may still match them by value), in which case D must stay in use.
    if (!inlined_from.empty()) {
      std::set<Atom> still_queried;
      for (auto& k : kept) still_queried.insert(symbol_of(k));
      for (const auto& [d, s] : inlined_from)
        if (!still_queried.count(s)) cut_edge(clause_id(d), cid);
    }
    if (!gained.empty()) c.constraints.insert(c.constraints.begin(), gained.rbegin(), gained.rend());
    c.queries.assign(kept.begin(), kept.end());
    replace(h, c);
  });
  return true;
}

// As remove_trivially_false: one pass of this step removes the first unused clause in
// table order and starts over; removing a clause only removes edges, so an unused clause
// stays unused, and a producer can become unused only when a consumer of its symbol goes.
bool remove_unused_clauses() {
  std::set<Atom> dwf_symbols;
  for (auto& d : dwf_table().rows()) dwf_symbols.insert(d.symbol);
  std::unordered_map<int, std::vector<size_t>> places;  // clause id -> its places
  MinHeap victims;
  TableOrder order([&](const Clause& c, size_t place) {
    if (c.symbol == Atom("false") || dwf_symbols.count(c.symbol)) return;
    places[known_id(c.name)].push_back(place);
    if (!has_consumers(c.name)) victims.push(place);
  });
  auto consider = [&](int id) {
    auto it = places.find(id);
    if (it != places.end())
      for (size_t p : it->second) victims.push(p);
  };
  bool removed = false;
  while (!victims.empty()) {
    size_t p = victims.top();
    victims.pop();
    if (!tc_table().alive(order.handles[p]) || has_consumers(order.names[p])) continue;
    prectr_add();
    set_changed();
    removed = true;
    std::vector<Atom> touched = remove_clause_touching(order.names[p]);
    if (tc_table().alive(order.handles[p])) victims.push(p);  // another clause of that name went
    for (Atom s : touched) {
      const IdList* producers = clause_list(s);
      if (!producers) continue;
      auto u = deps().users.find(s);
      if (u == deps().users.end() || u->second.size() == 0 || producers->size() == 1)
        for (int id : producers->ids()) consider(id);
    }
  }
  return removed;
}

bool simple_project() {
  for_each_clause([&](const Clause& row, const term::Table<Clause>::Handle&) {
    Clause c = fresh(row);
    project_clause(vars_of(c.queries, c.head_args), c.name, c.constraints, c.queries, c.head_args);
  });
  return true;
}

bool loop_resolution() {
  for_each_clause([&](const Clause& row, const term::Table<Clause>::Handle&) {
    Clause a = fresh(row);
    for (const Term& f : a.queries) {
      if (symbol_of(f) != a.symbol) continue;
      std::vector<Term> fargs = args_of(f);
      if (args_identical(fargs, a.head_args)) {
        drop_subtree(a.name);
        continue;
      }
      std::optional<Term> only = single_clause_of(a.symbol);
      if (!only) continue;
      auto nh = find_clause_handle(*only);
      if (!nh) continue;
      bool recursive = false;
      for (auto& q : (*nh)->row.queries) if (symbol_of(q) == a.symbol) recursive = true;
      if (recursive) continue;
      term::Trial trial;
      auto n = fresh_matching((*nh)->row, fargs);
      if (!n) continue;
      std::vector<Term> cs = n->constraints;
      cs.insert(cs.end(), a.constraints.begin(), a.constraints.end());
      project_clause(vars_of(a.head_args, a.queries), a.name, cs, a.queries, a.head_args);
    }
  });
  return true;
}

bool remove_duplicated_qs() {
  for_each_clause([&](const Clause& row, const term::Table<Clause>::Handle& h) {
    std::vector<Term> set = term::sort_unique(row.queries);
    if (set.size() == row.queries.size()) return;
    Clause c = row;
    c.queries = set;
    prectr_add();
    replace(h, c);
  });
  return true;
}

namespace {

// Clause a subsumes clause j: with both heads brought onto common variables, a's queries
// are among j's and j's constraints entail a's, so j derives only what a derives.
bool subsumes(const Clause& arow, const Clause& jrow) {
  if (jrow.head_args.size() != arow.head_args.size()) return false;
  term::Trial trial;
  Clause a = fresh(arow), j = fresh(jrow);
  std::vector<Term> g;
  for (size_t i = 0; i < a.head_args.size(); ++i) g.push_back(Term::var());
  undo_head_unification(a.head_args, g, a.constraints);
  undo_head_unification(j.head_args, g, j.constraints);
  std::vector<Term> aq = term::sort_unique(a.queries), jq = term::sort_unique(j.queries);
  if (!std::includes(jq.begin(), jq.end(), aq.begin(), aq.end(), term::TermLess())) return false;
  return clplib::entails(utils::list2constraint(j.constraints), utils::list2constraint(a.constraints));
}

// What the subsumption step knows of a clause before it tests a pair, beyond the test
// itself:
// - the forms in which its queries can meet another clause's: each query with every head
//   variable replaced by the place of its first occurrence in the head. Once two heads
//   are brought onto common variables, a query of one is identical to a query of the
//   other only if their forms are equal; a query with a variable that is not a head
//   argument of its clause is identical to no query of another clause (it has no form);
// - the head places whose value it states outright: a number as the head argument, or
//   an equation between a number and the first occurrence of a head variable. When a
//   states value v at a place where j states w != v, j's constraints entail a's only if
//   they are unsatisfiable.
struct ClauseFacts {
  std::vector<std::string> forms;  // of the queries that have one, sorted, without repeats
  bool all_forms = true;           // every query has a form
  std::map<size_t, std::string> stated;  // place -> value (canonical rational text)
  int satisfiable = -1;            // unknown until asked
};

std::optional<std::string> number_text(const Term& t0) {
  Term t = t0.deref();
  if (!t.is_int() && !(t.is("rat", 2) && term::is_ground(t))) return std::nullopt;
  std::optional<mpq_class> q = clplib::qstore::getq(t);
  if (!q) return std::nullopt;
  return q->get_str();
}

ClauseFacts clause_facts(const Clause& c) {
  ClauseFacts f;
  std::map<const term::Cell*, Term> place;
  std::unordered_map<const term::Cell*, size_t> first;
  for (size_t i = 0; i < c.head_args.size(); ++i) {
    Term a = c.head_args[i].deref();
    if (a.is_var()) {
      place.emplace(a.cell(), mk("$head_arg", {I(static_cast<long>(i))}));
      first.emplace(a.cell(), i);
    } else if (auto v = number_text(a)) {
      f.stated.emplace(i, *v);
    }
  }
  for (const Term& k0 : c.constraints) {
    Term k = k0.deref();
    if (!k.is("=", 2) && !k.is("=:=", 2)) continue;
    for (int side = 0; side < 2; ++side) {
      Term v = k.arg(side).deref();
      auto at = v.is_var() ? first.find(v.cell()) : first.end();
      if (at == first.end()) continue;
      if (auto n = number_text(k.arg(1 - side))) f.stated.emplace(at->second, *n);
    }
  }
  for (const Term& q : c.queries) {
    bool own = true;
    for (const Term& v : term::term_variables(q))
      if (!place.count(v.cell())) own = false;
    if (!own) {
      f.all_forms = false;
      continue;
    }
    // Every variable of q has its place already: the copy adds nothing to the map.
    f.forms.push_back(term::writeq_to_string(term::copy_term(q, place)));
  }
  std::sort(f.forms.begin(), f.forms.end());
  f.forms.erase(std::unique(f.forms.begin(), f.forms.end()), f.forms.end());
  return f;
}

// The candidates j of one symbol for a clause a, in the symbol's clause order, found
// through indexes built once per step: per query form, the clauses that have it; per
// set of places, the clauses that state a value at every one of them, by those values.
class SubsumptionIndex {
public:
  SubsumptionIndex() {
    for (auto& [symbol, list] : deps().clauses) {
      std::vector<int>& ids = symbols_[symbol].ids;
      ids = list.ids();
      for (size_t at = 0; at < ids.size(); ++at) {
        order_[ids[at]] = at;
        auto h = find_clause_handle(name(ids[at]));
        if (!h) continue;
        ClauseFacts& f = facts_[ids[at]];
        f = clause_facts((*h)->row);
        for (auto& form : f.forms) symbols_[symbol].having[form].push_back(ids[at]);
      }
    }
  }

  const ClauseFacts* facts(int id) const {
    auto it = facts_.find(id);
    return it == facts_.end() ? nullptr : &it->second;
  }

  // The candidates for a (whose facts are af); empty when a can subsume no clause.
  std::vector<int> candidates(Atom symbol, const ClauseFacts& af) {
    auto s = symbols_.find(symbol);
    if (s == symbols_.end() || !af.all_forms) return {};
    PerSymbol& ps = s->second;
    const std::vector<int>* by_form = nullptr;  // the clauses that have a's rarest form
    for (auto& form : af.forms) {
      auto it = ps.having.find(form);
      if (it == ps.having.end()) return {};  // no clause has this form
      if (!by_form || it->second.size() < by_form->size()) by_form = &it->second;
    }
    if (af.stated.empty()) return by_form ? *by_form : ps.ids;
    // The clauses that state a's values at a's places, and those that do not state a
    // value at each of them or are unsatisfiable (tried as they stand); or the clauses of
    // a's rarest form when they are fewer.
    std::vector<size_t> places;
    std::string values;
    for (auto& [p, v] : af.stated) {
      places.push_back(p);
      values += v + ",";
    }
    ByPlaces& bp = by_places(ps, places);
    auto it = bp.stating.find(values);
    const std::vector<int>& same = it == bp.stating.end() ? none_ : it->second;
    if (by_form && by_form->size() <= same.size() + bp.others.size()) return *by_form;
    std::vector<int> out;
    std::merge(same.begin(), same.end(), bp.others.begin(), bp.others.end(), std::back_inserter(out),
               [&](int x, int y) { return order_.at(x) < order_.at(y); });
    return out;
  }

  // a states a value at a place where j states another, and j is satisfiable.
  bool values_disagree(const ClauseFacts& af, int j) {
    ClauseFacts* jf = mutable_facts(j);
    if (!jf) return false;
    for (auto& [p, v] : af.stated) {
      auto w = jf->stated.find(p);
      if (w != jf->stated.end() && w->second != v) return satisfiable(j);
    }
    return false;
  }

private:
  struct ByPlaces {
    std::unordered_map<std::string, std::vector<int>> stating;  // values -> clauses
    std::vector<int> others;
  };
  struct PerSymbol {
    std::vector<int> ids;
    std::unordered_map<std::string, std::vector<int>> having;
    std::map<std::vector<size_t>, ByPlaces> by_places;
  };

  static const Term& name(int id) { return deps().names[static_cast<size_t>(id)]; }
  ClauseFacts* mutable_facts(int id) {
    auto it = facts_.find(id);
    return it == facts_.end() ? nullptr : &it->second;
  }

  bool satisfiable(int id) {
    ClauseFacts* f = mutable_facts(id);
    if (f->satisfiable < 0) {
      auto h = find_clause_handle(name(id));
      term::Trial trial;
      f->satisfiable = !h || clplib::assert_constraint_once(Term::list(fresh((*h)->row).constraints)) ? 1 : 0;
    }
    return f->satisfiable == 1;
  }

  ByPlaces& by_places(PerSymbol& ps, const std::vector<size_t>& places) {
    auto [it, fresh_entry] = ps.by_places.try_emplace(places);
    ByPlaces& bp = it->second;
    if (!fresh_entry) return bp;
    for (int id : ps.ids) {
      ClauseFacts* f = mutable_facts(id);
      std::string values;
      bool all = f != nullptr;
      for (size_t p : places) {
        if (!all) break;
        auto v = f->stated.find(p);
        if (v == f->stated.end()) all = false;
        else values += v->second + ",";
      }
      if (all && satisfiable(id)) bp.stating[values].push_back(id);
      else bp.others.push_back(id);
    }
    return bp;
  }

  std::map<Atom, PerSymbol> symbols_;
  std::unordered_map<int, ClauseFacts> facts_;
  std::unordered_map<int, size_t> order_;  // place in the symbol's clause list
  const std::vector<int> none_;
};

}  // namespace

// One pass of this step finds the first pair (a in table order, j among the clauses of a's
// symbol in their order) in which a subsumes j, removes j and starts over. Whether a
// subsumes j depends on the two clauses alone, and removal changes no clause, so the
// pairs before the one found fail again: one pass that goes on after each removal
// removes the same clauses in the same order. Only the pairs that can pass are tested
// (see ClauseFacts and SubsumptionIndex).
// With two clauses of one name the clause that a name stands for changes when one of
// them goes; then every pair is tried and the pass starts over after each removal.
bool remove_subsumed_clauses() {
  std::unordered_map<std::string, size_t> entries;  // per name, its clause entries
  bool shared_names = false;
  tc_table().for_each([&](const Clause& c, const term::Table<Clause>::Handle& h) {
    if (tc_table().alive(h) && ++entries[name_key(c.name)] > 1) shared_names = true;
    return true;
  });
  std::optional<SubsumptionIndex> index;
  if (!shared_names) index.emplace();
  bool removed = false;
  tc_table().for_each([&](const Clause& arow, const term::Table<Clause>::Handle& ah) {
    if (!tc_table().alive(ah)) return true;
    std::vector<int> candidates;
    const ClauseFacts* af = nullptr;
    if (shared_names) {
      if (const IdList* l = clause_list(arow.symbol)) candidates = l->ids();
    } else {
      af = index->facts(known_id(arow.name));
      if (!af) return true;
      candidates = index->candidates(arow.symbol, *af);
    }
    for (int jid : candidates) {
      const Term& jname = deps().names[static_cast<size_t>(jid)];
      if (term::identical(jname, arow.name)) continue;
      auto jh = find_clause_handle(jname);
      if (!jh || (af && index->values_disagree(*af, jid)) || !subsumes(arow, (*jh)->row)) continue;
      prectr_add();
      remove_clause(jname);
      removed = true;
      if (shared_names) {
        set_changed();
        return false;
      }
    }
    return true;
  });
  return removed;
}

void run_step(const std::string& name, const std::function<bool()>& step) {
  g_prectr = 0;
  long t0 = cpu_msec();
  for (;;) {
    g_changed = false;
    step();
    if (!g_changed) break;
  }
  long ms = cpu_msec() - t0;
  term::format("[preprocessor] ~p: ~d  (~p msec)\t[~d clauses]~n",
               {A(name), I(g_prectr), I(ms), I(static_cast<long>(tc_table().size()))});
}

void preprocess() {
  term::format("~n");
  clear_dependency_tables();
  utils::start_watch("preprocess");
  build_dependency_tables();
  run_step("remove_assignments", remove_assignments);
  run_step("remove_trivially_false", remove_trivially_false);
  run_step("inline_single_clauses", inline_single_clauses);
  run_step("remove_unused_clauses", remove_unused_clauses);
  if (!term::bb_flag("user", "no_pred_pc_partition")) run_step("trim_clause_heads", trim_clause_heads);
  run_step("simple_project", simple_project);
  run_step("dataflow_project", dataflow_project);
  run_step("loop_resolution", loop_resolution);
  run_step("remove_duplicated_qs", remove_duplicated_qs);
  run_step("remove_subsumed_clauses", remove_subsumed_clauses);
  if (term::bb_flag("user", "houdini")) run_step("houdini", houdini);
  run_step("remove_updates", remove_updates);
  clear_dependency_tables();
  utils::pause_watch("preprocess");
}

}  // namespace checker
