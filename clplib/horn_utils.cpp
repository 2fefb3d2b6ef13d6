/*
 * Rewrites tree-like Horn clause terms without solving them. horn_explicate_updates gives every
 * head, and the body atoms of each clause taken together, distinct variable arguments, turning the
 * replaced arguments into equations. simplify_tree_like_horn_clauses walks the tree depth first
 * with an explicit agenda. At each atom it copies the clause that atom asks for, projects its
 * constraints onto the variables the rest of the tree still uses, and hands each child the
 * variables it must keep. Its phases are timed on the stopwatches registered here.
 */
#include "clplib/horn_utils.h"

#include "clplib/clp_utils.h"
#include "term/ops.h"
#include "term/trail.h"
#include "utils/profiling.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace clplib {

using term::Atom;
using term::mk;

namespace {

Term project_watch() { return mk(":", {term::A("s_tl"), term::A("project")}); }
Term s_tl(int i) { return term::A("s_tl" + std::to_string(i)); }

// A stretch timed by a stopwatch: started on construction, paused on destruction.
class Timed {
public:
  explicit Timed(Term name) : name_(std::move(name)) { utils::start_watch(name_); }
  ~Timed() { utils::pause_watch(name_); }
  // Copying is deleted so that each start of a watch is matched by exactly one pause.
  Timed(const Timed&) = delete;
  Timed& operator=(const Timed&) = delete;
private:
  Term name_;
};

std::vector<Term> items_of(const Term& list) {
  std::vector<Term> v;
  list.deref().list_items(v);
  return v;
}

// Rewrites the arguments of one atom: a variable met for the first time stays, anything
// else is replaced by a fresh variable V and the equation V = T goes in front of eqs.
Term explicate_atom(const Term& atom, std::set<const term::Cell*>& met, std::vector<Term>& eqs) {
  Term a = atom.deref();
  if (!a.is_compound()) return a;
  std::vector<Term> args;
  for (const Term& arg0 : a.args()) {
    Term arg = arg0.deref();
    // met.insert succeeds only for a variable's first occurrence, so p(X, X, 3) becomes p(X, V1,
    // V2) with V1 = X and V2 = 3 added to eqs.
    if (arg.is_var() && met.insert(arg.cell()).second) {
      args.push_back(arg);
    } else {
      Term v = Term::var();
      eqs.push_back(mk("=", {v, arg}));
      args.push_back(v);
    }
  }
  return Term::compound(a.functor(), std::move(args));
}


}  // namespace

void body_atoms_queries(const std::vector<Term>& list, std::vector<Term>& constraints,
                        std::vector<Term>& atoms) {
  for (const Term& t : list) {
    if (linear_arithmetic_predicate(t)) constraints.push_back(t);
    else atoms.push_back(t);
  }
}

std::vector<Term> horn_explicate_updates(const std::vector<Term>& clauses) {
  std::vector<Term> out;
  for (const Term& c0 : clauses) {
    Term c = c0.deref();
    std::vector<Term> eqs;  // in order of making; the list puts the last made first
    std::set<const term::Cell*> met;
    Term head = explicate_atom(c.arg(2), met, eqs);
    // Clearing met lets body atoms reuse head variables: a head variable repeated in one body atom
    // stays shared, while a variable repeated across two body atoms is split off by an equation.
    met.clear();
    std::vector<Term> atoms;
    for (const Term& a : items_of(c.arg(1))) atoms.push_back(explicate_atom(a, met, eqs));
    // Body atoms are listed in reverse of their body order, and the clause list itself is reversed
    // after the loop.
    std::reverse(atoms.begin(), atoms.end());
    std::vector<Term> cs(eqs.rbegin(), eqs.rend());
    for (const Term& x : items_of(c.arg(0))) cs.push_back(x);
    out.push_back(mk("clause", {Term::list(cs), Term::list(atoms), head}));
  }
  std::reverse(out.begin(), out.end());
  return out;
}

bool simplify_tree_like_horn_clauses(const Term& root, const std::vector<Term>& clauses,
                                     std::vector<Term>& result) {
  // s_tl_store: the clauses by the name of their head, first stored first.
  std::map<Atom, std::vector<Term>> store;
  for (const Term& c : clauses) {
    Term h = c.deref().arg(1).deref();
    // A head that is not callable fails the whole call. Clauses are grouped by head name only, and
    // only the first clause of a group is used below.
    if (!h.is_callable()) return false;
    store[h.functor()].push_back(c);
  }
  struct Item { Term atom; std::vector<Term> keep; };
  std::vector<Item> agenda;  // the front of the agenda is its back
  agenda.push_back(Item{root, term::term_variables(root)});
  std::vector<Term> out;
  term::Trial trial;  // the head unifications below bind only fresh copies
  while (!agenda.empty()) {
    Item item = std::move(agenda.back());
    agenda.pop_back();
    Term clause;
    {
      Timed w(s_tl(0));
      Term a = item.atom.deref();
      if (!a.is_callable()) return false;
      auto it = store.find(a.functor());
      if (it == store.end()) return false;
      // The clause is a fresh copy, so a node reached twice unifies with its own instance. A
      // failed unification returns false, and the trial undoes the bindings made so far.
      clause = term::copy_term(it->second.front());
      if (!term::unify(clause.arg(1), a)) return false;
    }
    std::vector<Term> cs, atoms;
    {
      Timed w(s_tl(1));
      body_atoms_queries(items_of(clause.arg(0)), cs, atoms);
    }
    std::vector<Term> cvars, others;
    {
      Timed w(s_tl(2));
      cvars = term::term_variables(Term::list(cs));
      others = term::term_variables(Term::list(atoms));
      for (auto& v : item.keep) others.push_back(v);
    }
    {
      Timed w(s_tl(3));
      cvars = term::sort_unique(std::move(cvars));
      others = term::sort_unique(std::move(others));
    }
    std::vector<Term> keep_vars;
    {
      Timed w(s_tl(4));
      // Example: constraints X>0, Y=X+1, Z<Y with atom q(Y) and keep [Z] give cvars X,Y,Z and
      // others Y,Z, so X is projected away.
      for (auto& v : cvars) if (term::contains_same(others, v)) keep_vars.push_back(v);
    }
    std::vector<Term> projected;
    {
      Timed w(project_watch());
      // The constraints of one clause of a derivation were satisfiable when the clause was
      // applied; should they not be, keeping them whole keeps the tree unsatisfiable.
      if (!project(keep_vars, Term::list(cs), projected)) projected = cs;
    }
    utils::start_watch(s_tl(5));
    std::vector<Item> children;
    // Child i must keep the variables of the projected constraints, its parent's kept variables
    // and those of its sibling atoms, since these link its subtree to the rest of the tree.
    for (size_t i = 0; i < atoms.size(); ++i) {
      Timed w(s_tl(6));
      std::vector<Term> keep;
      for (auto& p : projected) term::append_variables(p, keep);
      for (auto& v : item.keep) keep.push_back(v);
      for (size_t j = 0; j < atoms.size(); ++j) if (j != i) term::append_variables(atoms[j], keep);
      children.push_back(Item{atoms[i], std::move(keep)});
    }
    {
      Timed w(s_tl(6));
      // Pushing the children in reverse leaves the first atom at the back, so it is expanded next:
      // depth first, first child first.
      for (auto it = children.rbegin(); it != children.rend(); ++it) agenda.push_back(std::move(*it));
    }
    std::vector<Term> body;
    {
      Timed w(s_tl(6));
      body = projected;
      for (auto& a : atoms) body.push_back(a);
    }
    utils::pause_watch(s_tl(5));
    out.push_back(mk("clause", {Term::list(body), item.atom}));
  }
  {
    Timed w(s_tl(8));
    result.clear();
    // The head unifications of the walk are still bound here, since the trial ends only on return.
    // On a repeated head the input clauses are returned instead.
    if (repeats_a_head(out)) {
      result = clauses;
    } else {
      for (auto& c : out) result.push_back(term::resolve(c));
    }
  }
  return true;
}

bool repeats_a_head(const std::vector<Term>& clauses) {
  std::set<std::pair<Atom, size_t>> seen;
  for (const Term& c0 : clauses) {
    Term c = c0.deref();
    // The head is the last argument, so two- and three-field clauses both work. Heads that are not
    // callable are skipped, and heads match by name and arity.
    Term h = c.arg(c.arity() - 1).deref();
    if (h.is_callable() && !seen.insert({h.functor(), h.arity()}).second) return true;
  }
  return false;
}

void install_horn_utils_watches() {
  std::vector<std::pair<Term, std::string>> w;
  w.emplace_back(project_watch(), "s_tl:project");
  for (int i = 0; i <= 8; ++i) w.emplace_back(s_tl(i), "s_tl" + std::to_string(i));
  for (int i = 0; i <= 4; ++i) w.emplace_back(term::A("cs" + std::to_string(i)), "cs" + std::to_string(i));
  utils::install_watches(w);
}

}  // namespace clplib
