#include "checker/input.h"

#include "clplib/clp_utils.h"
#include "clplib/horn_utils.h"
#include "clplib/qstore/nf.h"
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

namespace {

// A copy of c under the renaming ren (extended with a fresh variable for each variable it
// does not map yet), its fields copied in order.
Clause copy_clause(const Clause& c, std::map<const term::Cell*, Term>& ren) {
  Clause out;
  out.name = term::copy_term(c.name, ren);
  out.constraints = copy_all(c.constraints, ren);
  out.queries = copy_all(c.queries, ren);
  out.symbol = c.symbol;
  out.head_args = copy_all(c.head_args, ren);
  return out;
}

}  // namespace

Clause fresh(const Clause& c) {
  std::map<const term::Cell*, Term> ren;
  return copy_clause(c, ren);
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

std::optional<Clause> fresh_matching(const Clause& c, const std::vector<Term>& args) {
  if (c.head_args.size() != args.size()) return std::nullopt;
  std::map<const term::Cell*, Term> ren;
  for (size_t i = 0; i < args.size(); ++i) {
    Term h = c.head_args[i].deref();
    if (!h.is_var() || !ren.emplace(h.cell(), args[i]).second) {
      Clause out = fresh(c);
      if (!unify_acyclic(Term::list(out.head_args), Term::list(args))) return std::nullopt;
      return out;
    }
  }
  return copy_clause(c, ren);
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

namespace {

// Index of preds/3 by symbol: per symbol its entries, and the entries whose symbol is
// open, each with its place in the table. Kept up to date by preds_add and preds_erase;
// rebuilt when the table was changed behind its back (its size then differs from the
// count the index keeps) or when removed entries pile up in it.
struct PredsIndex {
  using Handle = term::Table<Preds>::Handle;
  std::unordered_map<uint32_t, std::vector<std::pair<uint64_t, Handle>>> by_symbol;
  std::vector<std::pair<uint64_t, Handle>> open;
  uint64_t next = 0;
  size_t live = 0, removed = 0;

  void put(const Handle& h) {
    Term sym = h->row.symbol.deref();
    if (sym.is_atom()) by_symbol[sym.atom_value().id()].emplace_back(next, h);
    else if (sym.is_var()) open.emplace_back(next, h);
    ++next;
    ++live;
  }
};

PredsIndex& preds_index() { static PredsIndex i; return i; }

PredsIndex& current_preds_index() {
  PredsIndex& ix = preds_index();
  if (ix.live != preds_table().size() || ix.removed > ix.live + 16) {
    ix = PredsIndex();
    preds_table().for_each([&](const Preds&, const term::Table<Preds>::Handle& h) {
      if (preds_table().alive(h)) ix.put(h);
      return true;
    });
  }
  return ix;
}

}  // namespace

term::Table<Preds>::Handle preds_add(const Preds& p) {
  PredsIndex& ix = current_preds_index();
  auto h = preds_table().add(p);
  ix.put(h);
  return h;
}

void preds_erase(const term::Table<Preds>::Handle& h) {
  PredsIndex& ix = current_preds_index();
  if (!preds_table().alive(h)) return;
  preds_table().erase(h);
  --ix.live;
  ++ix.removed;
}

void for_each_preds_of(Atom symbol,
                       const std::function<bool(const Preds&, const term::Table<Preds>::Handle&)>& f) {
  PredsIndex& ix = current_preds_index();
  static const std::vector<std::pair<uint64_t, term::Table<Preds>::Handle>> none;
  auto it = ix.by_symbol.find(symbol.id());
  const auto& own = it == ix.by_symbol.end() ? none : it->second;
  const auto& open = ix.open;
  size_t i = 0, j = 0;
  while (i < own.size() || j < open.size()) {
    bool mine = j == open.size() || (i < own.size() && own[i].first < open[j].first);
    const auto& h = mine ? own[i++].second : open[j++].second;
    if (preds_table().alive(h) && !f(h->row, h)) return;
  }
}

std::optional<std::vector<Term>> lookup_preds(Atom symbol, const std::vector<Term>& args) {
  std::optional<std::vector<Term>> result;
  for_each_preds_of(symbol, [&](const Preds& p, const term::Table<Preds>::Handle&) {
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
  preds_index() = PredsIndex();
  dwf_table().clear();
}

namespace {

// A clause name as stored: any term, as a copy of its own with its variables numbered
// '$VAR'(0), '$VAR'(1), ... in order of first appearance (printed A, B, ...). The name
// then stays the same term in every copy of the clause and whatever the clause's
// variables become, so it keeps finding its clause.
Term clause_name(const Term& name) {
  std::map<const term::Cell*, Term> numbering;
  std::vector<Term> vars = term::term_variables(name);
  for (size_t i = 0; i < vars.size(); ++i)
    numbering[vars[i].deref().cell()] = mk("$VAR", {I(static_cast<long>(i))});
  return term::copy_term(name, numbering);
}

}  // namespace

bool process_term(const Term& t0, const Term& place) {
  Term t = t0.deref();
  if (t.is(":-", 2)) {
    std::vector<Term> body = utils::tuple2list(t.arg(1));
    Term name;
    for (size_t i = 0; i < body.size(); ++i) {
      if (body[i].deref().is("id", 1)) {
        name = clause_name(body[i].deref().arg(0));
        body.erase(body.begin() + static_cast<long>(i));
        break;
      }
    }
    if (!name) name = I(utils::bb_inc("user", "input_tc_count"));
    tc3_table().add(RawClause{name, std::move(body), t.arg(0), place});
    return true;
  }
  if (t.is("preds", 3)) {
    preds_add(Preds{t.arg(0).deref(), utils::list_items(t.arg(1)), utils::list_items(t.arg(2))});
    return true;
  }
  if (t.is("dwf", 1)) {
    Term r = t.arg(0).deref();
    Atom sym = symbol_of(r);
    std::vector<Term> args = args_of(r);
    if (args.size() % 2 != 0)
      term::throw_input_error("dwf/1 asks for a relation with an even number of arguments, and " + sym.name() +
                              " has " + std::to_string(args.size()));
    size_t n = args.size() / 2;
    dwf_table().add(Dwf{sym, args, std::vector<Term>(args.begin(), args.begin() + static_cast<long>(n)),
                        std::vector<Term>(args.begin() + static_cast<long>(n), args.end())});
    return true;
  }
  if (t.is("wf", 3)) return true;
  return false;
}

namespace {

// " at line L" for the place file(File, Line); empty for no place.
std::string at_line(const Term& place) {
  if (!place || !place.deref().is("file", 2)) return "";
  return " at line " + term::print_to_string(place.deref().arg(1));
}

// What the clauses of one input must keep: every clause a name of its own (refinement
// finds a clause by its name; a second clause of that name would be lost), and every
// predicate symbol one number of arguments (symbols are told apart by name alone, so a
// query of another arity would match states it does not mean).
class InputChecks {
public:
  void clause(const Clause& c, const Term& place) {
    auto [it, fresh] = names_.emplace(name_key(c.name), place);
    if (!fresh)
      term::throw_input_error("the clause name " + term::print_shortened(c.name) + " is already the name of the clause" +
                              at_line(it->second) + "; every clause needs a name of its own");
    arity(c.symbol, c.head_args.size(), place);
    for (const Term& q : c.queries) arity(symbol_of(q), args_of(q).size(), place);
    // A constraint must be arithmetic that the store can read; better to say so here, at
    // its clause, than in the middle of the run.
    for (const Term& k : c.constraints) {
      Term d = k.deref();
      clplib::qstore::NF f;
      if (d.is_compound() && d.arity() == 2) clplib::qstore::nf(mk("-", {d.arg(0), d.arg(1)}), f);
    }
  }

private:
  void arity(Atom symbol, size_t n, const Term& place) {
    auto [it, fresh] = arities_.emplace(symbol.id(), std::make_pair(n, place));
    if (fresh || it->second.first == n) return;
    auto args = [](size_t k) { return std::to_string(k) + (k == 1 ? " argument" : " arguments"); };
    term::throw_input_error("the predicate " + symbol.name() + " has " + args(n) + " here but " +
                            args(it->second.first) + at_line(it->second.second) +
                            "; a predicate symbol needs one number of arguments");
  }

  std::unordered_map<std::string, Term> names_;
  std::unordered_map<uint32_t, std::pair<size_t, Term>> arities_;
};

}  // namespace

void process_tcs() {
  InputChecks checks;
  tc3_table().for_each([&](const RawClause& rc, const term::Table<RawClause>::Handle& h) {
    tc3_table().erase(h);
    try {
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
        checks.clause(c, rc.place);
        tc_add(c);
      }
    } catch (const term::Error& e) {
      if (rc.place) term::rethrow_at(e, rc.place);
      throw;
    }
    return true;
  });
}

namespace {

// A directive that declares tables (as a file meant for -raw may carry for its loader).
bool declaration(const Term& t) {
  if (!t.is(":-", 1)) return false;
  Term d = t.arg(0).deref();
  return d.is("dynamic", 1) || d.is("multifile", 1) || d.is("discontiguous", 1);
}

// One term of a file read with -raw: false when it is neither a fact of tc/5, preds/3 or
// dwf/4 nor a declaration.
bool process_raw_term(const Term& t0, const Term& place, InputChecks& checks) {
  Term t = t0.deref();
  if (t.is("tc", 5)) {
    Clause c;
    c.name = clause_name(t.arg(0));
    c.constraints = utils::list_items(t.arg(1));
    c.queries = utils::list_items(t.arg(2));
    for (auto& q : c.queries) symbol_of(q);
    Term sym = t.arg(3).deref();
    if (!sym.is_atom()) term::throw_type_error("atom", sym);
    c.symbol = sym.atom_value();
    c.head_args = utils::list_items(t.arg(4));
    checks.clause(c, place);
    tc_add(c);
  } else if (t.is("preds", 3)) {
    preds_add(Preds{t.arg(0).deref(), utils::list_items(t.arg(1)), utils::list_items(t.arg(2))});
  } else if (t.is("dwf", 4)) {
    dwf_table().add(Dwf{symbol_of(t.arg(0)), utils::list_items(t.arg(1)), utils::list_items(t.arg(2)),
                        utils::list_items(t.arg(3))});
  } else if (!declaration(t)) {
    return false;
  }
  return true;
}

// The term printed with the names its variables have in the file.
std::string as_written(const term::ReadResult& r) {
  term::Trial trial;
  for (const auto& [name, var] : r.var_names) term::unify(var, mk("$VAR", {Term::atom(name)}));
  return term::print_shortened(r.term);
}

}  // namespace

void load_input(const std::string& file) { load_input_text(term::read_file(file), file); }

void load_input_text(std::string text, const std::string& file) {
  term::Reader reader(std::move(text), file);
  bool raw = term::bb_flag("user", "raw_input");
  InputChecks raw_checks;
  for (;;) {
    term::ReadResult r = reader.next();
    if (!r.term || r.term.deref().is_atom("end_of_file")) break;
    Term place = term::file_place(file, r.line);
    bool known;
    try {
      known = raw ? process_raw_term(r.term, place, raw_checks) : process_term(r.term, place);
    } catch (const term::Error& e) {
      term::rethrow_at(e, place);
    }
    // A term the checker does not read is a fault of the file: deciding the clauses before
    // it alone could call a program correct that is not.
    if (!known)
      term::throw_input_error("the term " + as_written(r) +
                                  (raw ? " is not a fact of tc/5, preds/3 or dwf/4 (option -raw)"
                                       : " is not a clause, preds/3, dwf/1 or wf/3 term"),
                              file, r.line);
  }
  if (!raw) process_tcs();
}

}  // namespace checker
