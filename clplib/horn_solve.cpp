#include "clplib/horn_solve.h"

#include "clplib/proof/cc.h"
#include "term/error.h"
#include "term/ops.h"
#include "term/trail.h"
#include "utils/list_utils.h"

#include <map>
#include <span>
#include <utility>

namespace clplib {

using interpolate::Formula;
using interpolate::ProofEntry;
using interpolate::VarMap;
using term::Term;

namespace {

// The horn_clause table of one expansion: (Head, Body) copies, indexed by name/arity.
class ClauseStore {
public:
  explicit ClauseStore(const std::vector<Term>& clauses) {
    for (const Term& c0 : clauses) {
      Term c = term::copy_term(c0);
      if (!c.is("clause", 2)) term::throw_type_error("horn_clause", c0);
      Term head = c.arg(1).deref();
      rows_.push_back({head, c.arg(0)});
      if (head.is_callable()) index_[{head.functor().id(), head.arity()}].push_back(rows_.size() - 1);
    }
  }
  // Body of the first clause with head false (the stored copy itself).
  bool root_body(Term& body) const {
    for (const auto& r : rows_)
      if (r.head.is_atom("false")) { body = r.body; return true; }
    return false;
  }
  // A fresh copy of the first clause whose head unifies with elem; elem is then unified
  // with the copy's head. Returns the copy's body.
  bool child_of(const Term& elem, Term& body) const {
    Term e = elem.deref();
    if (!e.is_callable()) return false;
    auto it = index_.find({e.functor().id(), e.arity()});
    if (it == index_.end()) return false;
    for (size_t i : it->second) {
      Term copy = term::copy_term(Term::compound("-", {rows_[i].head, rows_[i].body}));
      if (term::unify(copy.arg(0), e)) { body = copy.arg(1); return true; }
    }
    return false;
  }
private:
  struct Row { Term head, body; };
  std::vector<Row> rows_;
  std::map<std::pair<uint32_t, size_t>, std::vector<size_t>> index_;
};

void expand_clause(const ClauseStore& store, const Term& body, std::vector<Term>& acc,
                   std::vector<Annotation>& anns) {
  std::vector<Term> items = utils::list_items(body);
  for (const Term& el : items) {
    Term child_body;
    if (store.child_of(el, child_body)) {
      Annotation a;
      std::vector<Term> child_cs;
      expand_clause(store, child_body, child_cs, a.children);
      a.start = acc.size();
      a.length = child_cs.size();
      a.atom = el;
      for (auto& c : child_cs) acc.push_back(std::move(c));
      anns.push_back(std::move(a));
    } else {
      acc.push_back(el);
    }
  }
}

struct Walk {
  const std::vector<ProofEntry>& proof;
  const VarMap& map;
  std::vector<Term> solution;  // front = last completed node

  // Numbers of a child starting at p: the list from p on (none when it ends before p).
  static std::span<const long> from(std::span<const long> nums, size_t p) {
    return p < nums.size() ? nums.subspan(p) : std::span<const long>();
  }

  // Walks one node; returns its formula (the root returns the trivial one, unused).
  Formula node(const Term& atom, std::span<const long> nums, const std::vector<Annotation>& anns,
               size_t end, bool root) {
    Formula running = interpolate::trivial_formula();
    std::vector<long> collected;
    size_t p = 0, ai = 0;
    for (;;) {
      if (ai < anns.size() && anns[ai].start == p) {
        const Annotation& a = anns[ai];
        Formula f = node(a.atom, from(nums, p), a.children, a.length, false);
        running = interpolate::add_formula(running, f);
        p += a.length;
        ++ai;
      } else if (ai < anns.size()) {
        if (p < nums.size()) collected.push_back(nums[p]);
        ++p;
      } else {
        if (root) return running;
        std::vector<long> own = collected;
        for (long n : nth_sequence(nums, p, end)) own.push_back(n);
        running = interpolate::lin_comb_lmd_cs(interpolate::collect_lmds(proof, own), map, running);
        Term pair = Term::compound("-", {atom, interpolate::form_list2term(running)});
        solution.push_back(term::copy_term(pair));
        return running;
      }
    }
  }
};

}  // namespace

std::vector<long> nth_sequence(std::span<const long> list, size_t from, size_t to) {
  std::vector<long> out;
  for (size_t i = from; i < to && i < list.size(); ++i) out.push_back(list[i]);
  return out;
}

bool horn_build_cs(const std::vector<Term>& clauses, HornExpansion& out) {
  ClauseStore store(clauses);
  Term root;
  if (!store.root_body(root)) return false;
  out.constraints.clear();
  out.annotations.clear();
  expand_clause(store, root, out.constraints, out.annotations);
  return true;
}

std::vector<Term> horn_build_solution(const HornExpansion& x, const std::vector<long>& numbers,
                                      const std::vector<ProofEntry>& proof, const VarMap& map) {
  Walk w{proof, map, {}};
  w.node(Term::atom("false"), numbers, x.annotations, x.constraints.size(), true);
  // Nodes were completed in post-order; the solution lists them in reverse.
  return std::vector<Term>(w.solution.rbegin(), w.solution.rend());
}

bool horn_solve(const std::vector<Term>& clauses, Term& answer) {
  term::Trial trial;  // expansion bindings live on copies only; drop them at the end
  HornExpansion x;
  if (!horn_build_cs(clauses, x)) return false;
  Term cs = Term::list(x.constraints);

  VarMap map;
  for (auto& [num, var] : proof::count_var_pair(term::term_variables(cs))) map.emplace(num, var);

  std::vector<long> numbers;
  std::vector<ProofEntry> proof;
  {
    term::Trial solving;  // a satisfiable store stays on the variables until this ends
    Term r = proof::cc(cs, numbers).deref();
    if (r.is_atom("true")) {
      answer = Term::atom("true");
      return true;
    }
    if (!r.is("fail", 2)) term::throw_term(Term::atom("horn_solver_failed"));
    proof = interpolate::parse_certificate(r.arg(0));
  }
  answer = Term::list(horn_build_solution(x, numbers, proof, map));
  return true;
}

}  // namespace clplib
