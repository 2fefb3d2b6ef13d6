#include "clplib/horn_core.h"

#include "clplib/clp_utils.h"
#include "clplib/qstore/nf.h"
#include "clplib/horn_utils.h"
#include "term/error.h"
#include "term/ops.h"
#include "term/printer.h"
#include "term/trail.h"
#include "utils/list_utils.h"
#include "utils/profiling.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

namespace clplib {

using term::mk;

namespace {

Term clause_arg(const Term& c0, size_t arity, size_t i) {
  Term c = c0.deref();
  if (!c.is("clause", arity)) term::throw_type_error("clause", c);
  return c.arg(i);
}

// Name and arity of an atom: how a head is found for an atom, and how a clause is marked.
using Key = std::pair<uint32_t, size_t>;

std::optional<Key> key_of(const Term& atom) {
  Term a = atom.deref();
  if (!a.is_callable()) return std::nullopt;
  return Key{a.functor().id(), a.arity()};
}

Term watch(const char* name) { return Term::atom(name); }
Term project_watch() { return mk(":", {Term::atom("s_tl"), Term::atom("project")}); }

// Clauses indexed by the name and arity of their head, first stored first. A fetch is a
// fresh copy of the first clause whose head unifies with the atom asked for; the atom is
// then unified with the copy's head.
class HeadIndex {
public:
  // clause is clause(..., Head) with the head as its last argument.
  void add(const Term& clause) {
    rows_.push_back(clause);
    Term c = clause.deref();
    if (auto k = key_of(c.arg(c.arity() - 1))) index_[*k].push_back(rows_.size() - 1);
  }
  const std::vector<Term>& rows() const { return rows_; }
  // The index of the fetched clause, or nullopt when no head unifies with the atom.
  std::optional<size_t> fetch(const Term& atom, Term& copy) const {
    auto k = key_of(atom);
    if (!k) return std::nullopt;
    auto it = index_.find(*k);
    if (it == index_.end()) return std::nullopt;
    for (size_t i : it->second) {
      Term c = term::copy_term(rows_[i]);
      if (term::unify(c.arg(c.arity() - 1), atom)) {
        copy = c;
        return i;
      }
    }
    return std::nullopt;
  }
  // The first clause with a head of this name and arity.
  std::optional<size_t> first(const Key& k) const {
    auto it = index_.find(k);
    if (it == index_.end() || it->second.empty()) return std::nullopt;
    return it->second.front();
  }
private:
  std::vector<Term> rows_;
  std::map<Key, std::vector<size_t>> index_;
};

// cs_tl_store: the two-field clauses with their bodies split, clause(Cs, As, Head).
HeadIndex split_store(const std::vector<Term>& clauses) {
  HeadIndex store;
  for (const Term& c : clauses) {
    std::vector<Term> cs, as;
    body_atoms_queries(utils::list_items(clause_arg(c, 2, 0)), cs, as);
    store.add(mk("clause", {Term::list(cs), Term::list(as), clause_arg(c, 2, 1)}));
  }
  return store;
}

std::vector<Term> copies_of(const std::vector<Term>& clauses) {
  std::vector<Term> out;
  for (const Term& c : clauses) out.push_back(term::copy_term(c));
  return out;
}

std::vector<Term> resolved(const std::vector<Term>& clauses) {
  std::vector<Term> out;
  for (const Term& c : clauses) out.push_back(term::resolve(c));
  return out;
}

// ---- horn_compute_core ----------------------------------------------------------------

// The head atoms from a clause up to the root, shared between the records of a subtree.
struct Path {
  Term head;
  std::shared_ptr<const Path> up;
};
using PathPtr = std::shared_ptr<const Path>;

struct Record {
  Term constraint;
  PathPtr path;
};

bool on_path(const PathPtr& path, const Key& k) {
  for (const Path* p = path.get(); p; p = p->up.get())
    if (key_of(p->head) == k) return true;
  return false;
}

// expand_clause/4: the constraints of the tree in depth-first order, body order, each
// with its path. An atom whose clause is already being expanded above it (a cycle, which
// no unwinding produces) is not expanded again.
std::vector<Record> expand_clause(const HeadIndex& store, const Term& root_head, const Term& root_body) {
  struct Frame {
    std::vector<Term> body;
    size_t next;
    PathPtr path;
  };
  std::vector<Record> records;
  std::vector<Frame> stack;
  stack.push_back(Frame{utils::list_items(root_body), 0, std::make_shared<const Path>(Path{root_head, nullptr})});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.body.size()) {
      stack.pop_back();
      continue;
    }
    Term el = f.body[f.next++];
    PathPtr path = f.path;
    if (linear_arithmetic_predicate(el)) {
      records.push_back(Record{el, path});
      continue;
    }
    auto k = key_of(el);
    if (!k || on_path(path, *k)) continue;
    Term copy;
    if (!store.fetch(el, copy)) continue;  // an atom without clause constrains nothing
    stack.push_back(Frame{utils::list_items(copy.arg(0)), 0, std::make_shared<const Path>(Path{el, path})});
  }
  return records;
}

// ---- core_simplify_tree_like_horn_clauses --------------------------------------------

// The variables that a linear constraint really depends on: those with a non-zero
// coefficient once both sides are brought together (in X - X >= 1 the variable counts
// for nothing). Empty for anything else.
std::vector<Term> linear_vars(const Term& c0) {
  Term c = c0.deref();
  qstore::NF f;
  try {
    if (!linear_arithmetic_predicate(c) || !qstore::nf(mk("-", {c.arg(0), c.arg(1)}), f) || !qstore::nf_linear(f))
      return {};
  } catch (const term::Error&) {
    return {};
  }
  std::vector<Term> out;
  for (const qstore::Mono& m : f)
    if (m.pp.size() == 1 && m.k != 0) out.push_back(m.pp[0].base);
  return out;
}

// myproject/3 and myproject1/4: drops every constraint that depends on a variable
// occurring neither in a constraint kept before it, nor in a later constraint, nor in
// vars (such a variable can always be chosen to satisfy it, whatever the others are),
// then projects the rest onto vars. A variable that occurs but cancels out does not
// count: X - X >= 1 fails for every X and stays. Should the rest be unsatisfiable, it is
// kept whole: the tree stays unsatisfiable and the posting of this node will fail.
std::vector<Term> myproject(const std::vector<Term>& vars, const std::vector<Term>& cs) {
  term::VarSet wanted(vars);
  std::vector<std::vector<Term>> cvars;
  std::unordered_map<const term::Cell*, size_t> last;
  for (size_t i = 0; i < cs.size(); ++i) {
    cvars.push_back(term::term_variables(cs[i]));
    for (const Term& v : cvars.back()) last[v.deref().cell()] = i;
  }
  term::VarSet kept_vars;
  std::vector<Term> rest;
  for (size_t i = 0; i < cs.size(); ++i) {
    bool drop = false;
    for (const Term& v : linear_vars(cs[i])) {
      const term::Cell* cell = v.deref().cell();
      if (!kept_vars.contains(v) && last[cell] <= i && !wanted.contains(v)) { drop = true; break; }
    }
    if (drop) continue;
    rest.push_back(cs[i]);
    for (const Term& v : cvars[i]) kept_vars.insert(v);
  }
  std::vector<Term> p;
  utils::start_watch(project_watch());
  bool ok = project(vars, Term::list(rest), p);
  utils::pause_watch(project_watch());
  return ok ? p : rest;
}

struct Visit {
  std::vector<Term> p;     // projected constraints
  std::vector<Term> atoms;
  Term head;
};

// take_leaves/5: the atoms that are, in order, the heads at the front of needed; each
// match moves needed on.
std::vector<Term> take_leaves(const std::vector<Term>& atoms, std::deque<Term>& needed) {
  std::vector<Term> kept;
  for (const Term& a : atoms) {
    if (needed.empty()) break;
    if (term::identical(a, needed.front())) {
      kept.push_back(a);
      needed.pop_front();
    }
  }
  return kept;
}

Term two_field(const std::vector<Term>& cs, const std::vector<Term>& atoms, const Term& head) {
  std::vector<Term> body = cs;
  body.insert(body.end(), atoms.begin(), atoms.end());
  return mk("clause", {Term::list(body), head});
}

// right_pass/5 and right_pass_unsat/4: list holds the failing node first, then the
// visited nodes from the last visited to the root. The output is built from list, the
// postings are made with one fresh copy of it.
std::vector<Term> right_pass(const Term& root, const std::vector<Visit>& list) {
  std::vector<std::vector<Term>> posted;
  {
    std::map<const term::Cell*, Term> renaming;
    for (const Visit& n : list) posted.push_back(utils::list_items(term::copy_term(Term::list(n.p), renaming)));
  }
  std::deque<Term> needed;
  std::vector<Term> out;  // last emitted first
  bool closing = false;
  for (size_t i = 0; i < list.size(); ++i) {
    const Visit& n = list[i];
    std::vector<Term> kept = take_leaves(n.atoms, needed);
    if (!closing) {
      out.push_back(two_field(n.p, kept, n.head));
      bool ok = assert_constraint_once(Term::list(posted[i]));
      needed.push_front(n.head);
      if (!ok) {
        closing = true;
        utils::start_watch(watch("cs0"));
      }
      continue;
    }
    if (kept.empty()) continue;
    if (needed.empty()) {
      out.push_back(two_field(n.p, kept, root));
      break;
    }
    out.push_back(two_field(n.p, kept, n.head));
    needed.push_front(n.head);
  }
  if (closing) utils::pause_watch(watch("cs0"));
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace

bool horn_compute_core(const std::vector<Term>& clauses, std::vector<Term>& core) {
  HeadIndex store;  // horn_clause/2
  for (const Term& c : clauses) {
    clause_arg(c, 2, 0);  // a two-field clause, or a type error
    store.add(c);
  }
  auto root = store.first(*key_of(Term::atom("false")));
  if (!root) return false;

  term::Trial trial;  // everything below binds and posts copies only
  Term rc = term::copy_term(store.rows()[*root]);
  std::vector<Record> records = expand_clause(store, rc.arg(1), rc.arg(0));

  // The first conflict, on a copy of the records.
  std::optional<size_t> failing;
  {
    std::map<const term::Cell*, Term> renaming;
    for (size_t i = 0; i < records.size(); ++i) {
      if (!assert_constraint_once(term::copy_term(records[i].constraint, renaming))) {
        failing = i;
        break;
      }
    }
  }
  if (!failing) return false;

  // Back from the conflict: compute_rev_prefix/4, compute_suffix/1, assert_needed_path/1.
  std::vector<Key> marked;  // need_clause/1, in order of marking
  std::set<Key> marked_set;
  for (size_t i = *failing + 1; i-- > 0;) {
    for (const Path* p = records[i].path.get(); p; p = p->up.get()) {
      Key k = *key_of(p->head);
      if (!marked_set.insert(k).second) break;
      marked.push_back(k);
    }
    if (!assert_constraint_once(records[i].constraint)) break;
  }

  // filter_body/3.
  core.clear();
  for (const Key& k : marked) {
    auto i = store.first(k);
    if (!i) continue;
    Term c = store.rows()[*i].deref();
    std::vector<Term> body;
    for (const Term& el : utils::list_items(c.arg(0))) {
      if (linear_arithmetic_predicate(el)) {
        body.push_back(el);
      } else if (auto ek = key_of(el); ek && marked_set.count(*ek)) {
        body.push_back(el);
      }
    }
    core.push_back(term::copy_term(mk("clause", {Term::list(body), c.arg(1)})));
  }
  return true;
}

bool core_simplify_tree_like_horn_clauses(const Term& root, const std::vector<Term>& clauses,
                                          std::vector<Term>& result) {
  HeadIndex store = split_store(clauses);
  term::Trial trial;  // bindings of the fetched copies and everything posted go with it

  // cs_tl/4: the forward walk.
  struct Item {
    Term atom;
    std::vector<Term> keep;
  };
  std::vector<Item> agenda{Item{root, term::term_variables(root)}};  // front = back
  std::vector<Term> copies{term::copy_term(root)};
  std::vector<Visit> visited;
  std::optional<Visit> failing;
  while (!agenda.empty()) {
    Item item = std::move(agenda.back());
    agenda.pop_back();
    Term node_copy = copies.back();
    copies.pop_back();
    Term clause;
    if (!store.fetch(item.atom, clause)) continue;  // an atom without clause constrains nothing
    std::vector<Term> cs = utils::list_items(clause.arg(0)), atoms = utils::list_items(clause.arg(1));

    term::VarSet around;
    around.insert_variables(Term::list(atoms));
    for (const Term& v : item.keep) around.insert(v);
    std::vector<Term> vars;
    for (const Term& v : term::term_variables(Term::list(cs)))
      if (around.contains(v)) vars.push_back(v);
    std::vector<Term> p = myproject(vars, cs);

    for (size_t i = atoms.size(); i-- > 0;) {
      std::vector<Term> keep;
      for (const Term& c : p)
        for (const Term& v : term::term_variables(c)) keep.push_back(v);
      keep.insert(keep.end(), item.keep.begin(), item.keep.end());
      for (size_t j = 0; j < atoms.size(); ++j)
        if (j != i)
          for (const Term& v : term::term_variables(atoms[j])) keep.push_back(v);
      agenda.push_back(Item{atoms[i], std::move(keep)});
    }

    Term c = term::copy_term(mk("c", {Term::list(p), Term::list(atoms), item.atom}));
    bool ok = term::unify(c.arg(2), node_copy) && assert_constraint_once(c.arg(0));
    if (!ok) {
      failing = Visit{p, atoms, item.atom};
      break;
    }
    std::vector<Term> copied_atoms = utils::list_items(c.arg(1));
    for (auto it = copied_atoms.rbegin(); it != copied_atoms.rend(); ++it) copies.push_back(*it);
    visited.push_back(Visit{p, atoms, item.atom});
  }
  if (!failing) return false;

  utils::start_watch(watch("cs1"));
  std::vector<Visit> list{*failing};
  list.insert(list.end(), visited.rbegin(), visited.rend());
  std::vector<Term> out = right_pass(root, list);
  utils::pause_watch(watch("cs1"));

  result = repeats_a_head(out) ? copies_of(clauses) : resolved(out);
  term::format("core_simplify_tree_like_horn_clauses: ~p -> ~p~n",
               {Term::integer(static_cast<long>(clauses.size())), Term::integer(static_cast<long>(result.size()))});
  return true;
}

bool class_core_simplify_tree_like_horn_clauses(const Term& root, const std::vector<Term>& clauses,
                                                std::vector<Term>& result) {
  HeadIndex store = split_store(clauses);
  term::Trial trial;

  // ccs_tl/5.
  struct Node {
    Term third;                 // a fresh copy of the clause, for the output
    std::vector<Term> classes;  // one class variable per constraint posted
  };
  std::vector<Term> agenda{root};                    // front = back
  std::vector<Term> class_agenda{term::copy_term(root)};
  std::vector<Node> visited;
  std::optional<Term> failing_class;
  while (!agenda.empty() && !failing_class) {
    Term atom = agenda.back();
    agenda.pop_back();
    Term class_atom = class_agenda.back();
    class_agenda.pop_back();
    Term first;
    auto i = store.fetch(atom, first);
    if (!i) continue;  // an atom without clause constrains nothing
    Term second = term::copy_term(store.rows()[*i]);
    term::unify(second.arg(2), class_atom);
    Node node{term::copy_term(store.rows()[*i]), {}};
    std::vector<Term> cs = utils::list_items(first.arg(0)), class_cs = utils::list_items(second.arg(0));

    // assert_track_classes/4 and add_to_class/2.
    for (size_t k = 0; k < cs.size(); ++k) {
      Term cls = Term::var();
      for (const Term& v : term::term_variables(class_cs[k])) term::unify(v, cls);
      node.classes.push_back(cls);
      if (!assert_constraint_once(cs[k])) {
        failing_class = cls;
        break;
      }
    }
    visited.push_back(std::move(node));
    if (failing_class) break;
    std::vector<Term> atoms = utils::list_items(first.arg(1)), class_atoms = utils::list_items(second.arg(1));
    for (auto it = atoms.rbegin(); it != atoms.rend(); ++it) agenda.push_back(*it);
    for (auto it = class_atoms.rbegin(); it != class_atoms.rend(); ++it) class_agenda.push_back(*it);
  }

  std::vector<Term> out;
  if (!failing_class) {
    for (auto it = visited.rbegin(); it != visited.rend(); ++it) out.push_back(it->third);
  } else {
    // ccs_filter_clauses/5 and ccs_filter_atoms/5.
    std::set<Key> names;
    for (const Node& n : visited)
      if (auto k = key_of(n.third.arg(2))) names.insert(*k);
    for (const Node& n : visited) {
      std::vector<Term> cs = utils::list_items(n.third.arg(0)), atoms = utils::list_items(n.third.arg(1));
      std::vector<Term> body;
      for (size_t k = n.classes.size(); k-- > 0;)
        if (n.classes[k].same(*failing_class)) body.push_back(cs[k]);
      for (const Term& a : atoms)
        if (auto k = key_of(a); k && names.count(*k)) body.push_back(a);
      out.push_back(mk("clause", {Term::list(body), n.third.arg(2)}));
    }
    if (repeats_a_head(out)) out = copies_of(clauses);
  }
  result = resolved(out);
  term::format("class_core_simplify_tree_like_horn_clauses: ~p -> ~p~n",
               {Term::integer(static_cast<long>(clauses.size())), Term::integer(static_cast<long>(result.size()))});
  return failing_class.has_value();
}

}  // namespace clplib
