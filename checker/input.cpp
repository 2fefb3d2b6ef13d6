#include "checker/input.h"

#include "clplib/clp_utils.h"
#include "clplib/horn_utils.h"
#include "term/blackboard.h"
#include "term/error.h"
#include "term/ops.h"
#include "term/printer.h"
#include "term/reader.h"
#include "term/trail.h"
#include "utils/list_utils.h"
#include "utils/misc.h"

#include <deque>
#include <map>
#include <unordered_map>

namespace checker {

using term::A;
using term::Atom;
using term::I;
using term::mk;

term::Table<Clause>& tc_table() { static term::Table<Clause> t; return t; }
term::Table<RawClause>& tc3_table() { static term::Table<RawClause> t; return t; }
term::Table<Preds>& preds_table() { static term::Table<Preds> t; return t; }
term::Table<Dwf>& dwf_table() { static term::Table<Dwf> t; return t; }

namespace {

std::vector<Term> copy_all(const std::vector<Term>& v, std::map<const term::Cell*, Term>& ren) {
  std::vector<Term> out;
  out.reserve(v.size());
  for (auto& t : v) out.push_back(term::copy_term(t, ren));
  return out;
}

// No compound is reachable from itself (marks: on the current path / done).
bool acyclic(const Term& t0, std::map<const term::Cell*, bool>& seen) {
  Term t = t0.deref();
  if (!t.is_compound()) return true;
  auto [it, fresh] = seen.emplace(t.cell(), true);
  if (!fresh) return !it->second;
  for (const Term& a : t.args())
    if (!acyclic(a, seen)) return false;
  seen[t.cell()] = false;
  return true;
}

}  // namespace

bool unify_acyclic(const Term& a, const Term& b) {
  term::Trial trial;
  if (!term::unify(a, b)) return false;
  std::map<const term::Cell*, bool> seen;
  if (!acyclic(a, seen)) return false;
  trial.commit();
  return true;
}

Clause fresh(const Clause& c) {
  std::map<const term::Cell*, Term> ren;
  Clause out;
  out.name = term::copy_term(c.name, ren);
  out.constraints = copy_all(c.constraints, ren);
  out.queries = copy_all(c.queries, ren);
  out.symbol = c.symbol;
  out.head_args = copy_all(c.head_args, ren);
  return out;
}

Preds fresh(const Preds& p) {
  std::map<const term::Cell*, Term> ren;
  Preds out;
  out.symbol = term::copy_term(p.symbol, ren);
  out.args = copy_all(p.args, ren);
  out.preds = copy_all(p.preds, ren);
  return out;
}

std::string name_key(const Term& name) {
  Term n = name.deref();
  if (n.is_atom()) return "a" + n.atom_value().name();
  if (n.is_int()) return "i" + n.int_value().get_str();
  return "t" + term::writeq_to_string(n);
}

namespace {

// Index of the clause table by name: per name, the handles in table order. Kept up to
// date by tc_add and tc_erase; rebuilt when the table was changed behind its back (its
// size then differs from the count the index keeps).
struct ClauseIndex {
  std::unordered_map<std::string, std::deque<term::Table<Clause>::Handle>> by_name;
  size_t live = 0;
};

ClauseIndex& clause_index() { static ClauseIndex i; return i; }

void reindex() {
  ClauseIndex& ix = clause_index();
  ix.by_name.clear();
  ix.live = 0;
  tc_table().for_each([&](const Clause& c, const term::Table<Clause>::Handle& h) {
    if (!tc_table().alive(h)) return true;
    ix.by_name[name_key(c.name)].push_back(h);
    ++ix.live;
    return true;
  });
}

}  // namespace

term::Table<Clause>::Handle tc_add(const Clause& c) {
  ClauseIndex& ix = clause_index();
  if (ix.live != tc_table().size()) reindex();
  auto h = tc_table().add(stored(c));
  ix.by_name[name_key(c.name)].push_back(h);
  ++ix.live;
  return h;
}

void tc_erase(const term::Table<Clause>::Handle& h) {
  ClauseIndex& ix = clause_index();
  if (ix.live != tc_table().size()) reindex();
  if (!tc_table().alive(h)) return;
  tc_table().erase(h);
  --ix.live;
}

std::optional<term::Table<Clause>::Handle> find_clause_handle(const Term& name) {
  ClauseIndex& ix = clause_index();
  if (ix.live != tc_table().size()) reindex();
  auto it = ix.by_name.find(name_key(name));
  if (it == ix.by_name.end()) return std::nullopt;
  auto& hs = it->second;
  while (!hs.empty() && !tc_table().alive(hs.front())) hs.pop_front();
  if (hs.empty()) {
    ix.by_name.erase(it);
    return std::nullopt;
  }
  return hs.front();
}

std::optional<Clause> find_clause(const Term& name) {
  auto h = find_clause_handle(name);
  if (!h) return std::nullopt;
  return fresh((*h)->row);
}

Atom symbol_of(const Term& atom) {
  Term t = atom.deref();
  if (t.is_var()) term::throw_instantiation_error();
  if (!t.is_callable()) term::throw_type_error("callable", t);
  return t.functor();
}

std::vector<Term> args_of(const Term& atom) {
  Term t = atom.deref();
  if (t.is_compound()) return t.args();
  return {};
}

Term make_atom(Atom symbol, const std::vector<Term>& args) {
  if (args.empty()) return Term::atom(symbol);
  return Term::compound(symbol, args);
}

Term clause_term(const Clause& c) {
  return mk("tc", {c.name, Term::list(c.constraints), Term::list(c.queries), Term::atom(c.symbol),
                   Term::list(c.head_args)});
}

std::optional<std::vector<Term>> lookup_preds(Atom symbol, const std::vector<Term>& args) {
  std::optional<std::vector<Term>> result;
  preds_table().for_each([&](const Preds& p, const term::Table<Preds>::Handle&) {
    Term sym = p.symbol.deref();
    if (sym.is_atom() ? sym.atom_value() != symbol : !sym.is_var()) return true;
    if (p.args.size() != args.size()) return true;
    // The usual entry has distinct variables as arguments: substitute the caller's terms
    // for them while copying.
    std::map<const term::Cell*, Term> subst;
    for (size_t i = 0; i < args.size(); ++i) {
      Term v = p.args[i].deref();
      if (!v.is_var() || !subst.emplace(v.cell(), args[i]).second) break;
    }
    if (subst.size() == args.size()) {
      std::vector<Term> out;
      out.reserve(p.preds.size());
      for (auto& q : p.preds) out.push_back(term::copy_term(q, subst));
      result = std::move(out);
      return false;
    }
    // Otherwise match a fresh copy by unification inside a trial and keep the resolved
    // predicates: the caller's terms end up in place of the stored arguments, and
    // nothing stays bound.
    Preds f = fresh(p);
    term::Trial trial;
    if (!unify_acyclic(Term::list(f.args), Term::list(args))) return true;
    std::vector<Term> out;
    out.reserve(f.preds.size());
    for (auto& q : f.preds) out.push_back(term::resolve(q));
    result = std::move(out);
    return false;
  });
  return result;
}

void clean_input() {
  term::bb_put("user", "input_tc_count", I(0));
  tc_table().clear();
  clause_index() = ClauseIndex();
  tc3_table().clear();
  preds_table().clear();
  dwf_table().clear();
}

bool process_term(const Term& t0) {
  Term t = t0.deref();
  if (t.is(":-", 2)) {
    std::vector<Term> body = utils::tuple2list(t.arg(1));
    Term name;
    for (size_t i = 0; i < body.size(); ++i) {
      if (body[i].deref().is("id", 1)) {
        name = body[i].deref().arg(0).deref();
        body.erase(body.begin() + static_cast<long>(i));
        break;
      }
    }
    if (!name) {
      name = I(utils::bb_inc("user", "input_tc_count"));
    } else if (!name.is_atomic()) {
      term::throw_type_error("atomic", name);
    }
    tc3_table().add(RawClause{name, std::move(body), t.arg(0)});
    return true;
  }
  if (t.is("preds", 3)) {
    preds_table().add(Preds{t.arg(0).deref(), utils::list_items(t.arg(1)), utils::list_items(t.arg(2))});
    return true;
  }
  if (t.is("dwf", 1)) {
    Term r = t.arg(0).deref();
    Atom sym = symbol_of(r);
    std::vector<Term> args = args_of(r);
    utils::ensure("user", mk("=:=", {I(1), I(0)}), [&] { return args.size() % 2 == 0; });
    size_t n = args.size() / 2;
    dwf_table().add(Dwf{sym, args, std::vector<Term>(args.begin(), args.begin() + static_cast<long>(n)),
                        std::vector<Term>(args.begin() + static_cast<long>(n), args.end())});
    return true;
  }
  if (t.is("wf", 3)) return true;
  return false;
}

void process_tcs() {
  tc3_table().for_each([&](const RawClause& rc, const term::Table<RawClause>::Handle& h) {
    tc3_table().erase(h);
    Atom symbol = symbol_of(rc.head);
    std::vector<Term> head_args = args_of(rc.head);
    Term formula = clplib::formula_rm_tuples(Term::list(rc.body));
    formula = clplib::push_neg(formula);
    std::vector<Term> disjuncts = clplib::dnf_list(formula);
    long counter = 0;
    for (auto& d : disjuncts) {
      std::vector<Term> items;
      if (!d.deref().list_items(items)) items = {d};
      Clause c;
      clplib::body_atoms_queries(items, c.constraints, c.queries);
      for (auto& q : c.queries) symbol_of(q);  // a query must be an atom
      c.name = disjuncts.size() == 1
                   ? rc.name
                   : Term::atom(utils::format_atom("~p-~p", {rc.name, I(++counter)}));
      c.symbol = symbol;
      c.head_args = head_args;
      tc_add(c);
    }
    return true;
  });
}

namespace {

std::string short_text(const Term& t) {
  std::string s = term::print_to_string(t);
  if (s.size() > 120) s = s.substr(0, 117) + "...";
  return s;
}

bool process_raw_term(const Term& t0) {
  Term t = t0.deref();
  if (t.is("tc", 5)) {
    Clause c;
    c.name = t.arg(0).deref();
    if (!c.name.is_atomic()) term::throw_type_error("atomic", c.name);
    c.constraints = utils::list_items(t.arg(1));
    c.queries = utils::list_items(t.arg(2));
    for (auto& q : c.queries) symbol_of(q);
    Term sym = t.arg(3).deref();
    if (!sym.is_atom()) term::throw_type_error("atom", sym);
    c.symbol = sym.atom_value();
    c.head_args = utils::list_items(t.arg(4));
    tc_add(c);
  } else if (t.is("preds", 3)) {
    preds_table().add(Preds{t.arg(0).deref(), utils::list_items(t.arg(1)), utils::list_items(t.arg(2))});
  } else if (t.is("dwf", 4)) {
    dwf_table().add(Dwf{symbol_of(t.arg(0)), utils::list_items(t.arg(1)), utils::list_items(t.arg(2)),
                        utils::list_items(t.arg(3))});
  }
  return true;
}

}  // namespace

LoadReport load_input(const std::string& file) { return load_input_text(term::read_file(file), file); }

LoadReport load_input_text(std::string text, const std::string& file) {
  LoadReport report;
  term::Reader reader(std::move(text), file);
  bool raw = term::bb_flag("user", "raw_input");
  for (;;) {
    term::ReadResult r = reader.next();
    if (!r.term) break;
    if (raw) {
      process_raw_term(r.term);
      continue;
    }
    if (!process_term(r.term)) {
      report.stopped_early = file + ":" + std::to_string(r.line) + ": the term " + short_text(r.term) +
                             " is not a clause, preds/3, dwf/1 or wf/3 term; the rest of the file was not read";
      break;
    }
  }
  if (!raw) process_tcs();
  return report;
}

}  // namespace checker
