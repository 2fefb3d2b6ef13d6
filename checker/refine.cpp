/*
 * Turns an abstract counterexample, given as reach(Id), into Horn clauses and uses their solution
 * to add predicates. mk_tree or mk_dag walk the derivation records from state Id through
 * derivation(), giving each reached node a fresh name from mk_treefied_query, which records in
 * g_query_store the symbol that name stands for. refine() flattens these clauses, may simplify
 * them, solves them, maps each answer back through g_query_store and hands its formula to
 * insert_pred. insert_pred filters the formula with drop_pred and rewrites the symbol's preds/3
 * entry. The store is cleared at the start of refine() and again after the answers are read.
 */
#include "checker/refine.h"

#include "checker/input.h"
#include "clplib/clp_utils.h"
#include "clplib/horn_core.h"
#include "clplib/horn_solve.h"
#include "clplib/horn_utils.h"
#include "term/blackboard.h"
#include "term/error.h"
#include "term/ops.h"
#include "term/trail.h"
#include "utils/list_utils.h"
#include "utils/misc.h"
#include "utils/profiling.h"

#include <deque>
#include <map>
#include <string>
#include <utility>

namespace checker {

namespace {

// Pairs of node name and the symbol of the query it replaced, in the order the names were given
// out; the only state shared between mk_treefied_query and refine().
std::vector<std::pair<term::Atom, term::Atom>> g_query_store;

// Head of a node: name(head_args), or nullopt when the clause's head has a different
// number of arguments than the query that asked for it (the two would not unify).
std::optional<Term> node_head(term::Atom name, size_t arity, const Clause& c) {
  if (c.head_args.size() != arity) return std::nullopt;
  return make_atom(name, c.head_args);
}

Term clause3(const Clause& c, const std::vector<Term>& body_atoms, const Term& head) {
  return Term::compound("clause", {Term::list(c.constraints), Term::list(body_atoms), head});
}

bool trivial(const Term& formula) {
  // Answers whose formula is term-identical to this fixed term are skipped in refine(); the
  // comparison is structural, so a formula written differently is not caught here.
  static const Term t = Term::compound("=<", {Term::compound("rat", {Term::integer(0), Term::integer(1)}),
                                              Term::integer(0)});
  return term::identical(formula, t);
}

// Wraps a constraint as {C}, the form passed to clplib::entails on both sides in find_equiv.
Term store_form(const Term& c) { return Term::compound("{}", {c}); }

}  // namespace

std::optional<term::Atom> query_store_symbol(term::Atom node_name) {
  // Linear scan returning the first entry for the name; nullopt for names never given out, such as
  // the root's false.
  for (const auto& [n, s] : g_query_store)
    if (n == node_name) return s;
  return std::nullopt;
}

void clear_query_store() { g_query_store.clear(); }

Term mk_treefied_query(const Term& query) {
  // refine() resets this counter, so each refinement's node names start over; the name gets its
  // store entry before the renamed atom is returned.
  long n = utils::bb_inc("user", "tree_query_count");
  term::Atom name("q" + std::to_string(n));
  g_query_store.emplace_back(name, symbol_of(query));
  return make_atom(name, args_of(query));
}

namespace {

// A node of the unwinding: the abstract state it stands for, and the name and arity its
// head gets (those of the query that reached it; false/0 at the root).
struct Node {
  long state;
  term::Atom name;
  size_t arity;
};

// How a node was derived: its clause, the states of the clause's queries in query order,
// and the node's head.
struct Derivation {
  Clause clause;
  // Points into the record returned by abstract_parent, not a copy, and is read only within the
  // same loop iteration.
  const std::vector<long>* parents;
  Term head;
};

// nullopt when the recorded derivation does not fit the clause table (no record, no
// clause, a different number of queries, or a head of another arity).
std::optional<Derivation> derivation(const Node& n) {
  const AbstractParent* rec = abstract_parent(n.state);
  if (!rec) return std::nullopt;
  std::optional<Clause> c = find_clause(rec->clause_name);
  // Without this check, the parents index in mk_tree and mk_dag would run past the end of one of
  // the two lists.
  if (!c || c->queries.size() != rec->parents.size()) return std::nullopt;
  std::optional<Term> head = node_head(n.name, n.arity, *c);
  if (!head) return std::nullopt;
  return Derivation{std::move(*c), &rec->parents, *head};
}

}  // namespace

std::optional<std::vector<Term>> mk_tree(long id) {
  // The root node is the state asked for, with head false/0. Children are pushed at the front in
  // query order, so the last query of a clause is unwound next (depth-first). A state reached
  // along two paths is unwound twice under new names. For example, root queries p and r get q1 and
  // q2, and q2's subtree is emitted before q1's.
  std::deque<Node> agenda{{id, term::Atom("false"), 0}};
  std::vector<Term> out;  // built back to front
  while (!agenda.empty()) {
    Node n = agenda.front();
    agenda.pop_front();
    std::optional<Derivation> d = derivation(n);
    if (!d) return std::nullopt;
    const Clause& c = d->clause;
    std::vector<Term> body_atoms;
    for (size_t i = 0; i < c.queries.size(); ++i) {
      Term atom = mk_treefied_query(c.queries[i]);
      body_atoms.push_back(atom);
      agenda.push_front(Node{(*d->parents)[i], symbol_of(atom), args_of(atom).size()});
    }
    out.push_back(clause3(c, body_atoms, d->head));
  }
  // Reversed so that the root clause, emitted first, comes last and each clause follows the
  // clauses of its body atoms.
  return std::vector<Term>(out.rbegin(), out.rend());
}

std::optional<std::vector<Term>> mk_dag(long id) {
  // Breadth-first (push_back), so there is one clause per distinct state, in the order the states
  // are first reached, root first. The root's own state is never entered in id_to_h, so a query
  // that reaches it again gets a fresh name and a clause of its own.
  std::deque<Node> worklist{{id, term::Atom("false"), 0}};
  std::map<long, term::Atom> id_to_h;
  std::vector<Term> out;
  while (!worklist.empty()) {
    Node n = worklist.front();
    worklist.pop_front();
    std::optional<Derivation> d = derivation(n);
    if (!d) return std::nullopt;
    const Clause& c = d->clause;
    std::vector<Term> body_atoms;
    for (size_t i = 0; i < c.queries.size(); ++i) {
      long parent = (*d->parents)[i];
      auto known = id_to_h.find(parent);
      if (known != id_to_h.end()) {
        // A state that already has a name is reused with this query's own arguments; no node is
        // queued, so it keeps the single clause made for it.
        body_atoms.push_back(make_atom(known->second, args_of(c.queries[i])));
      } else {
        Term atom = mk_treefied_query(c.queries[i]);
        body_atoms.push_back(atom);
        id_to_h.emplace(parent, symbol_of(atom));
        worklist.push_back(Node{parent, symbol_of(atom), args_of(atom).size()});
      }
    }
    out.push_back(clause3(c, body_atoms, d->head));
  }
  return out;
}

// Example: clause([a,b],[p(X)],H) becomes clause([b,a,p(X)],H). Any term other than clause/3
// raises a type error.
Term flatten_clause_body(const Term& clause3) {
  Term c = clause3.deref();
  if (!c.is("clause", 3)) term::throw_type_error("clause", c);
  std::vector<Term> cs = utils::list_items(c.arg(0)), as = utils::list_items(c.arg(1));
  std::vector<Term> body(cs.rbegin(), cs.rend());
  body.insert(body.end(), as.begin(), as.end());
  return Term::compound("clause", {Term::list(body), c.arg(2)});
}

bool find_equiv(const std::vector<Term>& preds, const Term& formula) {
  // Equivalence here means entailment both ways; an empty preds gives false.
  for (const Term& p : preds)
    if (clplib::entails(store_form(p), store_form(formula)) && clplib::entails(store_form(formula), store_form(p)))
      return true;
  return false;
}

bool drop_pred(const std::vector<Term>& preds, const Term& formula) {
  // Checks run in order: a ground formula is dropped outright; one entailed with nothing posted
  // always holds; one that cannot be posted never holds. Each solver check has its own Trial
  // scope, closed before the next check starts.
  if (term::is_ground(formula)) return true;
  {
    term::Trial trial;
    if (clplib::entailed_constraint_once(formula)) return true;
  }
  {
    term::Trial trial;
    if (!clplib::assert_constraint_once(formula)) return true;
  }
  return find_equiv(preds, formula);
}

void insert_pred(term::Atom symbol, const std::vector<Term>& args, const Term& formula) {
  term::Trial trial;  // the matching binds the entry's argument variables; stored rows are copies
  std::vector<Term> old;
  std::optional<term::Table<Preds>::Handle> found;
  for_each_preds_of(symbol, [&](const Preds& row, const term::Table<Preds>::Handle& h) {
    // Returning true moves on to the next row and returning false ends the walk, so only the first
    // row whose arguments unify is used.
    if (row.args.size() != args.size()) return true;
    Preds p = fresh(row);
    term::Mark m = term::trail_mark();
    if (!term::unify(Term::list(p.args), Term::list(args))) {
      // A failed unification is undone to the mark, so the next row is tried against unbound
      // arguments.
      term::undo_to(m);
      return true;
    }
    old = p.preds;
    found = h;
    return false;
  });
  // The matched row is erased and re-added below even when formula is dropped, so it moves to the
  // end of the table.
  if (found) preds_erase(*found);
  std::vector<Term> updated = old;
  if (!drop_pred(old, formula)) {
    updated.push_back(formula);
    term::bb_put("user", "new_preds", Term::atom("yes"));
  }
  // Empty only when no row matched and formula was dropped; then nothing is stored.
  if (updated.empty()) return;
  Term sym = term::bb_flag("user", "no_pred_pc_partition") ? Term::var() : Term::atom(symbol);
  preds_add(fresh(Preds{sym, args, updated}));
}

bool refine(const Term& reach) {
  utils::start_watch("refine");
  term::bb_put("user", "tree_query_count", Term::integer(0));
  Term r = reach.deref();
  if (!r.is("reach", 1) || !r.arg(0).is_int()) term::throw_type_error("reach", r);
  long id = r.arg(0).int_value().get_si();

  term::Trial trial;  // bindings made while simplifying live on the unwound copies only
  // Also drops entries left by an earlier refinement that returned before its final clear.
  clear_query_store();
  std::optional<std::vector<Term>> unwound = term::bb_flag("user", "dag_cex") ? mk_dag(id) : mk_tree(id);
  // nullopt means the derivation records do not fit the clause table; no refinement is made.
  if (!unwound) return false;
  std::vector<Term> clauses;
  for (const Term& c : clplib::horn_explicate_updates(*unwound)) clauses.push_back(flatten_clause_body(c));

  // The core and the core simplifiers return false when the clauses are satisfiable.
  if (term::bb_flag("user", "compute_core")) {
    std::vector<Term> core;
    if (!clplib::horn_compute_core(clauses, core)) return false;
    clauses = std::move(core);
  }

  std::vector<Term> simplified;
  // Only the first simplifier flag that is set, in this order, is applied.
  if (term::bb_flag("user", "horn_simplify")) {
    if (!clplib::simplify_tree_like_horn_clauses(Term::atom("false"), clauses, simplified)) return false;
    clauses = std::move(simplified);
  } else if (term::bb_flag("user", "horn_core_simplify")) {
    if (!clplib::core_simplify_tree_like_horn_clauses(Term::atom("false"), clauses, simplified)) return false;
    clauses = std::move(simplified);
  } else if (term::bb_flag("user", "horn_class_core_simplify")) {
    if (!clplib::class_core_simplify_tree_like_horn_clauses(Term::atom("false"), clauses, simplified)) return false;
    clauses = std::move(simplified);
  }

  // -inc-horn is rejected with an existence error for inc_horn_solve/2 before any solving.
  if (term::bb_flag("user", "inc_horn_solve"))
    term::throw_existence_error("procedure", Term::compound("/", {Term::atom("inc_horn_solve"), Term::integer(2)}));

  Term answer;
  if (!clplib::horn_solve(clauses, answer)) return false;
  // An answer of true gives false, as unsolvable clauses do, and no predicate is added.
  if (answer.is_atom("true")) return false;

  term::bb_put("user", "new_preds", Term::atom("no"));
  for (const Term& pair : utils::list_items(answer)) {
    // Each answer item is NodeAtom-Formula; atoms with no store entry, such as the root false, and
    // trivial formulas are passed over.
    Term atom = pair.deref().arg(0), formula = pair.deref().arg(1);
    std::optional<term::Atom> symbol = query_store_symbol(symbol_of(atom));
    if (!symbol || trivial(formula)) continue;
    insert_pred(*symbol, args_of(atom), formula);
  }
  clear_query_store();
  std::optional<Term> np = term::bb_get("user", "new_preds");
  // new_preds was set to no above, so yes here means at least one insert_pred kept its formula.
  if (np && np->is_atom("yes")) {
    utils::pause_watch("refine");
    return true;
  }
  // Clauses that were solved but added nothing throw the term no-new-preds instead of returning.
  term::throw_term(Term::compound("-", {Term::compound("-", {Term::atom("no"), Term::atom("new")}), Term::atom("preds")}));
}

}  // namespace checker
