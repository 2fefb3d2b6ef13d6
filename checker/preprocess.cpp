#include "checker/preprocess.h"

#include "checker/trim.h"
#include "clplib/clp_utils.h"
#include "term/blackboard.h"
#include "term/error.h"
#include "term/ops.h"
#include "term/printer.h"
#include "term/trail.h"
#include "utils/list_utils.h"
#include "utils/profiling.h"

#include <ctime>
#include <map>
#include <set>
#include <unordered_map>

namespace checker {

using term::A;
using term::Atom;
using term::I;
using term::mk;

namespace {

struct Deps {
  std::map<Atom, std::vector<Term>> symbol_to_tid;   // query_symbol_to_tid, per symbol in order
  std::map<Atom, std::vector<Term>> symbol_to_tids;  // query_symbol_to_tids (last clause first)
  std::unordered_map<std::string, std::vector<Term>> edges_out;  // graph_edge(P, C): P -> [C]
  std::unordered_map<std::string, std::vector<Term>> edges_in;   // graph_edge_inv(C, P): C -> [P]
  std::set<std::pair<std::string, std::string>> edge_set;        // graph_edge pairs
  std::map<Atom, long> num_users;                                // query_num_users
};

Deps& deps() { static Deps d; return d; }
long g_prectr = 0;
bool g_changed = false;

void erase_first(std::vector<Term>& v, const Term& name) {
  for (auto it = v.begin(); it != v.end(); ++it)
    if (term::identical(*it, name)) { v.erase(it); return; }
}

bool has_edge(const Term& p, const Term& c) { return deps().edge_set.count({name_key(p), name_key(c)}) > 0; }

void add_edge(const Term& p, const Term& c) {
  Deps& d = deps();
  if (!d.edge_set.insert({name_key(p), name_key(c)}).second) return;
  d.edges_out[name_key(p)].push_back(c);
  d.edges_in[name_key(c)].push_back(p);
}

void remove_edge(const Term& p, const Term& c) {
  Deps& d = deps();
  if (d.edge_set.erase({name_key(p), name_key(c)}) == 0) return;
  auto it = d.edges_out.find(name_key(p));
  if (it != d.edges_out.end()) erase_first(it->second, c);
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
  std::vector<Term> seen;
  for (size_t i = 0; i < args.size(); ++i) {
    Term a = args[i].deref();
    if (a.is_var() && !term::contains_same(seen, a)) {
      term::unify(a, g[i]);
      seen.push_back(a);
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
    d.symbol_to_tid[c.symbol].push_back(c.name);
    auto& l = d.symbol_to_tids[c.symbol];
    l.insert(l.begin(), c.name);
  }
  for (auto& e : rows) {
    for (auto& q : e.queries) {
      auto it = d.symbol_to_tid.find(symbol_of(q));
      if (it == d.symbol_to_tid.end()) continue;
      for (auto& i : it->second) add_edge(i, e.name);
    }
  }
  for (auto& [sym, names] : d.symbol_to_tids) {
    auto it = d.edges_out.find(name_key(names.front()));
    d.num_users[sym] = it == d.edges_out.end() ? 0 : static_cast<long>(it->second.size());
  }
}

std::vector<Term> clauses_of_symbol(Atom symbol) {
  auto& m = deps().symbol_to_tid;
  auto it = m.find(symbol);
  return it == m.end() ? std::vector<Term>{} : it->second;
}

bool symbol_has_clause(Atom symbol) {
  auto& m = deps().symbol_to_tid;
  auto it = m.find(symbol);
  return it != m.end() && !it->second.empty();
}

std::vector<Term> symbol_tids(Atom symbol) {
  auto& m = deps().symbol_to_tids;
  auto it = m.find(symbol);
  return it == m.end() ? std::vector<Term>{} : it->second;
}

std::vector<Term> graph_consumers(const Term& producer) {
  auto& m = deps().edges_out;
  auto it = m.find(name_key(producer));
  return it == m.end() ? std::vector<Term>{} : it->second;
}

long query_num_users(Atom symbol) {
  auto& m = deps().num_users;
  auto it = m.find(symbol);
  return it == m.end() ? 0 : it->second;
}

void remove_clause(const Term& name) {
  Deps& d = deps();
  auto h = find_clause_handle(name);
  if (!h) term::throw_term(mk("rm_clauses", {dash(dash(A("cl"), A("not")), A("found")), name}));
  Atom s = (*h)->row.symbol;
  tc_erase(*h);
  auto tid = d.symbol_to_tid.find(s);
  if (tid != d.symbol_to_tid.end()) {
    erase_first(tid->second, name);
    if (tid->second.empty()) d.symbol_to_tid.erase(tid);
  }
  auto tids = d.symbol_to_tids.find(s);
  std::vector<Term> l = tids == d.symbol_to_tids.end() ? std::vector<Term>{} : tids->second;
  if (l.size() == 1 && term::identical(l[0], name)) {
    d.symbol_to_tids.erase(tids);
  } else {
    size_t before = l.size();
    erase_first(l, name);
    if (l.size() == before)
      term::throw_term(mk("rm_clauses", {dash(A("bogus"), A("tids")), name, Term::atom(s), Term::list(l)}));
    tids->second = l;
  }
  auto in = d.edges_in.find(name_key(name));
  if (in != d.edges_in.end()) {
    std::vector<Term> producers = std::move(in->second);
    d.edges_in.erase(in);
    for (const Term& p : producers) {
      if (!has_edge(p, name)) continue;
      remove_edge(p, name);
      if (auto pc = find_clause_handle(p)) d.num_users[(*pc)->row.symbol] -= 1;
    }
  }
}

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
  for (const Term& v : term::sort_unique(term::term_variables(Term::list(cs))))
    if (term::contains_same(keep, v)) kept.push_back(v);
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

bool remove_trivially_false() {
  std::optional<Term> victim;
  tc_table().for_each([&](const Clause& c, const term::Table<Clause>::Handle& h) {
    if (!tc_table().alive(h)) return true;
    for (auto& q : c.queries)
      if (!symbol_has_clause(symbol_of(q))) { victim = c.name; return false; }
    return true;
  });
  if (!victim) return false;
  drop_subtree(*victim);
  set_changed();
  return true;
}

bool inline_single_clauses() {
  for_each_clause([&](const Clause& row, const term::Table<Clause>::Handle& h) {
    Clause c = fresh(row);
    term::Trial trial;
    std::vector<Term> cons = c.constraints;
    std::vector<Term> kept;  // front first
    std::vector<std::pair<Term, Atom>> inlined_from;  // clause D and its symbol
    for (const Term& q : c.queries) {
      Atom s = symbol_of(q);
      bool inlined = false;
      std::vector<Term> tids = symbol_tids(s);
      if (tids.size() == 1 && query_num_users(s) <= 10) {
        if (auto d = find_clause(tids[0])) {
          bool recursive = false;
          for (auto& dq : d->queries) if (symbol_of(dq) == s) recursive = true;
          if (!recursive && unify_acyclic(Term::list(d->head_args), Term::list(args_of(q)))) {
            std::vector<Term> ncons(d->constraints.rbegin(), d->constraints.rend());
            ncons.insert(ncons.end(), cons.begin(), cons.end());
            cons = std::move(ncons);
            kept = term::sort_unique(std::move(kept));
            for (const Term& dq : d->queries) {
              bool present = false;
              for (auto& k : kept) if (term::identical(k, dq)) present = true;
              if (!present) {
                kept.push_back(dq);
                kept = term::sort_unique(std::move(kept));
              }
              for (const Term& p : clauses_of_symbol(symbol_of(dq))) add_edge(p, c.name);
            }
            inlined_from.emplace_back(d->name, s);
            prectr_add();
            set_changed();
            inlined = true;
          }
        }
      }
      if (!inlined) kept.insert(kept.begin(), q);
    }
    // C no longer depends on an inlined clause D, unless some query of D's symbol was
    // not inlined (its arguments did not unify with D's head: an arithmetic term in the
    // head may still match them by value), in which case D must stay in use.
    for (const auto& [d, s] : inlined_from) {
      bool still_queried = false;
      for (auto& k : kept) if (symbol_of(k) == s) still_queried = true;
      if (!still_queried) remove_edge(d, c.name);
    }
    c.constraints = cons;
    c.queries = kept;
    replace(h, c);
  });
  return true;
}

bool remove_unused_clauses() {
  std::set<Atom> dwf_symbols;
  for (auto& d : dwf_table().rows()) dwf_symbols.insert(d.symbol);
  std::optional<Term> victim;
  tc_table().for_each([&](const Clause& c, const term::Table<Clause>::Handle& h) {
    if (!tc_table().alive(h)) return true;
    if (c.symbol == Atom("false") || dwf_symbols.count(c.symbol)) return true;
    if (!graph_consumers(c.name).empty()) return true;
    victim = c.name;
    return false;
  });
  if (!victim) return false;
  prectr_add();
  set_changed();
  remove_clause(*victim);
  return true;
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
      std::vector<Term> tids = symbol_tids(a.symbol);
      if (tids.size() != 1) continue;
      auto n = find_clause(tids[0]);
      if (!n) continue;
      bool recursive = false;
      for (auto& q : n->queries) if (symbol_of(q) == a.symbol) recursive = true;
      if (recursive) continue;
      term::Trial trial;
      if (!unify_acyclic(Term::list(n->head_args), Term::list(fargs))) continue;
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

bool remove_subsumed_clauses() {
  std::optional<Term> victim;
  tc_table().for_each([&](const Clause& arow, const term::Table<Clause>::Handle& ah) {
    if (!tc_table().alive(ah)) return true;
    for (const Term& jname : clauses_of_symbol(arow.symbol)) {
      if (term::identical(jname, arow.name)) continue;
      auto jh = find_clause_handle(jname);
      if (!jh || (*jh)->row.head_args.size() != arow.head_args.size()) continue;
      term::Trial trial;
      Clause a = fresh(arow), j = fresh((*jh)->row);
      std::vector<Term> g;
      for (size_t i = 0; i < a.head_args.size(); ++i) g.push_back(Term::var());
      undo_head_unification(a.head_args, g, a.constraints);
      undo_head_unification(j.head_args, g, j.constraints);
      std::vector<Term> aq = term::sort_unique(a.queries), jq = term::sort_unique(j.queries);
      bool sub = true;
      for (auto& q : aq) {
        bool found = false;
        for (auto& r : jq) if (term::identical(q, r)) { found = true; break; }
        if (!found) { sub = false; break; }
      }
      if (!sub) continue;
      if (!clplib::entails(utils::list2constraint(j.constraints), utils::list2constraint(a.constraints))) continue;
      victim = jname;
      return false;
    }
    return true;
  });
  if (!victim) return false;
  prectr_add();
  set_changed();
  remove_clause(*victim);
  return true;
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
