#include "checker/trim.h"

#include "checker/input.h"
#include "checker/preprocess.h"
#include "term/blackboard.h"
#include "term/error.h"
#include "term/ops.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

namespace checker {

using term::Atom;
using term::mk;

namespace {

struct QueryVars {
  Atom symbol;
  size_t arity;
  std::vector<size_t> needed;  // kept positions, in their fixed order
};

// query_vars/3: at most one record per symbol and arity; seq keeps the order in which the
// records were stored (the -nopredpc union walks them in that order).
struct QueryVarsTable {
  std::map<std::pair<uint32_t, size_t>, std::pair<uint64_t, QueryVars>> records;
  uint64_t seq = 0;

  void clear() { records.clear(); }
  QueryVars* find(Atom symbol, size_t arity) {
    auto it = records.find({symbol.id(), arity});
    return it == records.end() ? nullptr : &it->second.second;
  }
  // The record of the symbol whatever its arity.
  QueryVars* find_any(Atom symbol) {
    auto it = records.lower_bound({symbol.id(), 0});
    return it != records.end() && it->first.first == symbol.id() ? &it->second.second : nullptr;
  }
  void erase(const QueryVars& q) { records.erase({q.symbol.id(), q.arity}); }
  // Stores a record (replacing one of the same symbol and arity) as the newest.
  void put(QueryVars q) {
    auto key = std::make_pair(q.symbol.id(), q.arity);
    records[key] = {++seq, std::move(q)};
  }
  std::vector<QueryVars*> in_order() {
    std::vector<std::pair<uint64_t, QueryVars*>> v;
    for (auto& [k, r] : records) v.emplace_back(r.first, &r.second);
    std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<QueryVars*> out;
    for (auto& [n, q] : v) out.push_back(q);
    return out;
  }
};

QueryVarsTable& query_vars() { static QueryVarsTable q; return q; }

[[noreturn]] void no_query_vars(Atom symbol) { term::throw_term(mk("no_query_vars", {Term::atom(symbol)})); }

std::vector<Term> kept_args(const std::vector<Term>& args, const std::vector<size_t>& needed) {
  std::vector<Term> out;
  for (size_t p : needed) out.push_back(args[p]);
  return out;
}

// An atom rewritten to its symbol's kept arguments.
Term rewrite_query(const Term& q) {
  Atom s = symbol_of(q);
  std::vector<Term> args = args_of(q);
  QueryVars* rec = query_vars().find(s, args.size());
  if (!rec) no_query_vars(s);
  return make_atom(s, kept_args(args, rec->needed));
}


// a followed by the members of b not in a.
std::vector<size_t> union_in_order(const std::vector<size_t>& a, const std::vector<size_t>& b) {
  std::vector<size_t> out = a;
  for (size_t x : b) if (std::find(out.begin(), out.end(), x) == out.end()) out.push_back(x);
  return out;
}

// Argument i of an atom says something of its own about the atom's position i when it is
// not a variable, when it is a variable that occurs in another argument of the atom (a
// repeated variable, or one inside a term), or when it is a variable of others (the rest
// of the clause). Dropping such a position would lose that constraint and let the
// checker report counterexamples that the clauses do not have (p(X+1, X) asked as
// p(Y, Y) or as p(1, 2), or h(A, B, A, B) asked with unequal values).
// The answer for every position at once, in time linear in the atom's size.
std::vector<bool> constraining(const std::vector<Term>& args, const term::VarSet& others) {
  std::unordered_map<const term::Cell*, size_t> in_args;  // per variable, the arguments holding it
  for (const Term& a : args)
    for (const Term& v : term::term_variables(a)) ++in_args[v.cell()];
  std::vector<bool> out(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    Term a = args[i].deref();
    out[i] = !a.is_var() || in_args[a.cell()] > 1 || others.contains(a);
  }
  return out;
}

}  // namespace

bool trim_clause_heads() {
  auto& qv = query_vars();
  qv.clear();
  for (const Clause& c : tc_table().rows()) {
    std::vector<Term> body = c.constraints;
    body.insert(body.end(), c.queries.begin(), c.queries.end());
    term::VarSet body_vars;
    body_vars.insert_variables(Term::list(body));
    std::vector<bool> uses = constraining(c.head_args, body_vars);
    std::vector<size_t> used;
    for (size_t i = c.head_args.size(); i-- > 0;) {
      if (uses[i]) used.push_back(i);
    }
    if (QueryVars* q = qv.find_any(c.symbol)) {
      if (q->arity != c.head_args.size()) no_query_vars(c.symbol);
      std::vector<size_t> needed = union_in_order(q->needed, used);
      qv.put(QueryVars{c.symbol, c.head_args.size(), needed});
    } else {
      qv.put(QueryVars{c.symbol, c.head_args.size(), used});
    }
  }
  tc_table().for_each([&](const Clause& row, const term::Table<Clause>::Handle& h) {
    if (!tc_table().alive(h)) return true;
    QueryVars* q = qv.find(row.symbol, row.head_args.size());
    if (!q) no_query_vars(row.symbol);
    const auto needed = q->needed;
    Clause c = row;
    if (needed.size() != row.head_args.size()) prectr_add();
    c.head_args = kept_args(row.head_args, needed);
    c.queries.clear();
    for (auto& q : row.queries) c.queries.push_back(rewrite_query(q));
    tc_erase(h);
    tc_add(c);
    return true;
  });
  qv.clear();
  return true;
}

bool dataflow_project() {
  auto& qv = query_vars();
  qv.clear();
  std::deque<Atom> worklist;  // prec_worklist
  std::set<Atom> listed;       // the symbols on it
  auto on_worklist = [&](Atom s) { return listed.count(s) > 0; };
  auto push = [&](Atom s) {
    worklist.push_back(s);
    listed.insert(s);
  };
  qv.put(QueryVars{Atom("false"), 0, {}});
  push(Atom("false"));
  for (const Dwf& d : dwf_table().rows()) {
    std::vector<size_t> all;
    for (size_t i = 0; i < d.args.size(); ++i) all.push_back(i);
    qv.put(QueryVars{d.symbol, d.args.size(), all});
    push(d.symbol);
  }

  bool examined = true;
  while (examined) {
    examined = false;
    std::deque<Atom> pass;
    pass.swap(worklist);
    listed.clear();
    for (Atom s : pass) {
      for (const Term& name : clauses_of_symbol(s)) {
        auto clause = find_clause(name);
        if (!clause) continue;
        const Clause& c = *clause;
        // A head of another arity than the symbol's record says nothing about the
        // positions needed (a dwf symbol whose heads lost an unused argument to
        // trim_clause_heads keeps the record of its full arity); unless a query of that
        // arity asks for the clause, the last stage removes it.
        QueryVars* hq = qv.find(s, c.head_args.size());
        if (!hq) continue;
        examined = true;
        // The variables around each query, without a list per query: those of the
        // constraints and the needed head arguments, and per variable the number of
        // queries that hold it (a variable is in another query when it is in more
        // queries than the one at hand).
        term::VarSet fixed;
        fixed.insert_variables(Term::list(c.constraints));
        fixed.insert_variables(Term::list(kept_args(c.head_args, hq->needed)));
        std::vector<std::vector<Term>> query_vars_of;
        std::unordered_map<const term::Cell*, size_t> in_queries;
        for (const Term& q : c.queries) {
          query_vars_of.push_back(term::term_variables(q));
          for (const Term& v : query_vars_of.back()) ++in_queries[v.cell()];
        }
        const term::VarSet no_others;
        for (size_t k = 0; k < c.queries.size(); ++k) {
          Atom qs = symbol_of(c.queries[k]);
          std::vector<Term> b = args_of(c.queries[k]);
          std::vector<Term> old;
          size_t old_positions = 0;
          bool known = false;
          if (QueryVars* q = qv.find(qs, b.size())) {
            old = kept_args(b, q->needed);
            old_positions = q->needed.size();
            qv.erase(*q);
            known = true;
          }
          term::VarSet own(query_vars_of[k]);
          term::VarSet old_vars;
          for (const Term& t : old)
            if (t.deref().is_var()) old_vars.insert(t);
          auto around = [&](const Term& t) {
            Term a = t.deref();
            if (!a.is_var()) return false;
            auto in = in_queries.find(a.cell());
            size_t elsewhere = in == in_queries.end() ? 0 : in->second - (own.contains(a) ? 1 : 0);
            return fixed.contains(a) || elsewhere > 0 || old_vars.contains(a);
          };
          std::vector<bool> constrains = constraining(b, no_others);
          std::vector<size_t> needed;
          for (size_t j = b.size(); j-- > 0;) {
            if (around(b[j]) || constrains[j]) needed.push_back(j);
          }
          qv.put(QueryVars{qs, b.size(), needed});
          // Every old position stays needed (its argument is in old), so the positions
          // grew exactly when there are more of them. The arguments at them may not grow
          // with them: in p(X, X) a second position holds the same X.
          bool grew = needed.size() != old_positions;
          if (!known || (grew && !on_worklist(qs))) push(qs);
        }
      }
    }
  }

  if (term::bb_flag("user", "no_pred_pc_partition")) {
    std::map<size_t, std::vector<size_t>> by_arity;  // prec_vars
    auto records = qv.in_order();
    for (QueryVars* q : records) {
      auto it = by_arity.find(q->arity);
      if (it == by_arity.end()) by_arity[q->arity] = q->needed;
      else it->second = union_in_order(q->needed, it->second);
    }
    for (QueryVars* q : records) q->needed = by_arity[q->arity];
  }

  tc_table().for_each([&](const Clause& row, const term::Table<Clause>::Handle& h) {
    if (!tc_table().alive(h)) return true;
    QueryVars* hq = qv.find(row.symbol, row.head_args.size());
    if (!hq) {
      remove_clause(row.name);
      prectr_add();
      return true;
    }
    Clause c = fresh(row);
    std::vector<Term> nh = kept_args(c.head_args, hq->needed);
    std::vector<Term> qs;
    for (auto& q : c.queries) qs.push_back(rewrite_query(q));
    std::vector<Term> keep = nh;
    keep.insert(keep.end(), qs.begin(), qs.end());
    project_clause(term::term_variables(Term::list(keep)), c.name, c.constraints, qs, nh);
    return true;
  });
  qv.clear();
  return true;
}

}  // namespace checker
