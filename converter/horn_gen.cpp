#include "converter/horn_gen.h"

#include "clplib/clp_utils.h"
#include "converter/cast_split.h"
#include "term/blackboard.h"
#include "term/error.h"
#include "term/ops.h"
#include "term/printer.h"
#include "term/reader.h"
#include "term/trail.h"
#include "utils/list_utils.h"
#include "utils/misc.h"

#include <functional>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace converter {

using term::Atom;
using term::mk;

GenOptions options_from_blackboard() {
  GenOptions o;
  if (auto m = term::bb_get("user", "mainFn"); m && m->deref().is_atom()) o.main_fn = m->deref().atom_value();
  o.explicit_skip = term::bb_flag("user", "explicit_skip");
  return o;
}

namespace {

// Whether print shows every atom of t the way the reader reads it back (an atom such as
// 'A' or 'a b' would print as a variable or as two tokens). Iterative.
bool prints_readably(const Term& t) {
  static std::unordered_map<uint32_t, bool> plain;  // per atom: needs no quotes
  std::vector<Term> pending{t};
  while (!pending.empty()) {
    Term d = pending.back().deref();
    pending.pop_back();
    if (d.is_atom()) {
      Atom a = d.atom_value();
      auto it = plain.find(a.id());
      if (it == plain.end()) it = plain.emplace(a.id(), term::writeq_to_string(d) == a.name()).first;
      if (!it->second) return false;
    } else if (d.is_compound()) {
      for (const Term& arg : d.args()) pending.push_back(arg);
    }
  }
  return true;
}

// t with every rational rat(N, D) written as the number N or the term N/D, for the quoted
// printer, which knows nothing of rationals.
Term plain_numbers(const Term& t) {
  Term d = t.deref();
  if (!d.is_compound()) return d;
  if (d.is("rat", 2) && d.arg(0).deref().is_int() && d.arg(1).deref().is_int()) {
    Term n = d.arg(0).deref(), q = d.arg(1).deref();
    return q.int_value() == 1 ? n : Term::compound("/", {n, q});
  }
  std::vector<Term> args;
  args.reserve(d.arity());
  for (const Term& a : d.args()) args.push_back(plain_numbers(a));
  return Term::compound(d.functor(), std::move(args));
}

// Whether t is an operator term that binds more loosely than the ", " between body
// elements (a disjunction, say), so that it must stand in parentheses to be read back as
// one element. A comma tuple needs none: conjunction is associative.
bool binds_looser_than_comma(const Term& t) {
  Term d = t.deref();
  if (!d.is_compound() || d.arity() > 2 || d.is(",", 2)) return false;
  term::OpDef op;
  bool is_op = d.arity() == 2 ? term::infix_op(d.functor(), op) : term::prefix_op(d.functor(), op);
  return is_op && op.priority >= 1000;
}

}  // namespace

std::string clause_text(const std::vector<Term>& constraints, const std::vector<Term>& atoms, const Term& head) {
  std::vector<Term> items;
  items.reserve(1 + constraints.size() + atoms.size());
  items.push_back(head);
  items.insert(items.end(), constraints.begin(), constraints.end());
  items.insert(items.end(), atoms.begin(), atoms.end());
  Term copy = term::copy_term(Term::list(items));
  // Clauses print through print/1. Only a rule file with atoms that need quotes (never
  // written by the front-end) takes the quoted printer, so that the text still reads back
  // as the clause instead of silently meaning something else.
  bool quoted = !prints_readably(copy);
  term::Trial naming;
  static std::vector<Term> names;  // '$VAR'(k) prints as the k-th name: A, B, ..., Z, A1, ...
  std::vector<Term> vars = term::term_variables(copy);
  while (names.size() < vars.size()) names.push_back(term::mk("$VAR", {term::I(static_cast<long>(names.size()))}));
  for (size_t k = 0; k < vars.size(); ++k) term::bind(vars[k], names[k]);
  copy.list_items(items);
  auto text = [quoted](const Term& t) {
    std::string s = quoted ? term::writeq_to_string(plain_numbers(t)) : term::print_to_string(t);
    return binds_looser_than_comma(t) ? "(" + s + ")" : s;
  };
  std::string line = text(items[0]);
  line += " :- ";
  if (items.size() == 1) line += "1=1";
  for (size_t i = 1; i < items.size(); ++i) {
    if (i > 1) line += ", ";
    line += text(items[i]);
  }
  line += ".\n";
  return line;
}

namespace {

// Arguments of a state tuple data(V1, ..., Vn); an atom tuple has none.
std::vector<Term> tuple_args(const Term& tuple) {
  Term t = tuple.deref();
  if (t.is_var()) term::throw_instantiation_error();
  if (t.is_compound()) return t.args();
  return {};
}

Term fresh() { return Term::var(); }

class Generator {
public:
  Generator(const RuleBase& rb, const GenOptions& opts, const ClauseSink& out) : rb_(rb), opts_(opts), out_(out) {}

  bool run() {
    term::bb_delete("user", "pc_head");
    term::Trial start;
    Term main_fn = Term::atom(opts_.main_fn), enter = mk("enter", {main_fn});
    Term entry = fresh(), tuple = fresh();
    if (!first(rb_.program_node_by_label, label_key(enter), mk("program_node", {entry, enter}))) return false;
    if (!first(rb_.trans_preds, atom_key(main_fn), mk("trans_preds", {mk("p", {main_fn, tuple}), fresh(), fresh()})))
      return false;
    std::vector<Term> v = tuple_args(tuple);
    emit({}, {}, mk_head(entry, v, v));
    start.undo();

    Term from = fresh(), to = fresh();
    solve(rb_.program_edge, std::nullopt, mk("program_edge", {from, to}), [&] { edge(from, to); });
    return true;
  }

private:
  // Every fact of table that unifies with pattern (a fresh copy of the fact each time):
  // f runs with the bindings made, which are undone afterwards.
  void solve(const FactTable& table, const Key& key, const Term& pattern, const std::function<void()>& f) {
    table.candidates(key, [&](const Term& fact) {
      term::Trial trial;
      if (term::unify(term::copy_term(fact), pattern)) f();
      return true;
    });
  }

  // The first fact that unifies with pattern; its bindings stay (the caller's trial
  // undoes them).
  bool first(const FactTable& table, const Key& key, const Term& pattern) {
    bool found = false;
    table.candidates(key, [&](const Term& fact) {
      found = term::unify(term::copy_term(fact), pattern);
      return !found;
    });
    return found;
  }

  void proc_of(const Term& node, const Term& fn, const std::function<void()>& f) {
    if (!rb_.knows("proc_of", 2))
      term::throw_existence_error("procedure", mk("/", {Term::atom("proc_of"), term::I(2)}));
    solve(rb_.proc_of, atom_key(node), mk("proc_of", {node, fn}), f);
  }

  // Every state tuple of the function fn, each a fresh copy.
  void tuple_of(const Term& fn, const Term& tuple, const std::function<void()>& f) {
    solve(rb_.trans_preds, atom_key(fn), mk("trans_preds", {mk("p", {fn, tuple}), fresh(), fresh()}), f);
  }

  // The head atom of point over entry followed by current values; names the point on
  // its first use.
  Term mk_head(const Term& point, const std::vector<Term>& entry, const std::vector<Term>& current) {
    Atom name = head_name(point);
    std::vector<Term> args = entry;
    args.insert(args.end(), current.begin(), current.end());
    if (args.empty()) return Term::atom(name);
    return Term::compound(name, std::move(args));
  }

  Atom head_name(const Term& point) {
    Term p = point.deref();
    // Points are atoms in every rule file the front-end writes; any other term is named by
    // its written form, so that later bindings cannot disturb the table.
    std::string text;
    Atom* slot;
    if (p.is_atom()) {
      slot = &by_atom_[p.atom_value().id()];
    } else {
      text = term::writeq_to_string(p);
      slot = &by_text_[text];
    }
    if (*slot == Atom()) *slot = Atom("h" + std::to_string(utils::bb_inc("user", "pc_head")));
    return *slot;
  }

  void emit(const std::vector<Term>& constraints, const std::vector<Term>& atoms, const Term& head) {
    out_(clause_text(constraints, atoms, head));
  }

  void edge(const Term& from, const Term& to) {
    Term label = fresh();
    solve(rb_.program_node, atom_key(to), mk("program_node", {to, label}), [&] {
      Term fn_from = fresh(), tuple_e = fresh();
      proc_of(from, fn_from, [&] {
        tuple_of(fn_from, tuple_e, [&] {
          std::vector<Term> e = tuple_args(tuple_e);
          Term fn_to = fresh(), tuple_x = fresh();
          proc_of(to, fn_to, [&] {
            tuple_of(fn_to, tuple_x, [&] {
              std::vector<Term> x = tuple_args(tuple_x);
              Term s = mk_head(from, e, x);
              step(label.deref(), to, e, tuple_x, x, s);
            });
          });
        });
      });
    });
  }

  // The clauses of one edge into `to`, by its label.
  void step(const Term& label, const Term& to, const std::vector<Term>& e, const Term& tuple_x,
            const std::vector<Term>& x, const Term& s) {
    if (label.is_atom("skip") || label.is("return", 1) || label.is("exit", 1)) {
      if (!opts_.explicit_skip) {
        finish({}, e, x, s, {}, to);
        return;
      }
      std::vector<Term> x1, q;
      for (const Term& xi : x) {
        x1.push_back(fresh());
        q.push_back(mk("=", {x1.back(), xi}));
      }
      finish(q, e, x1, s, {}, to);
    } else if (label.is("trans", 1)) {
      Term id = label.arg(0), post = fresh(), con = fresh();
      solve(rb_.trans, atom_key(id), mk("trans", {id, tuple_x, post, con}), [&] {
        Term c = con.deref();
        if (c.is_int() && c.int_value() == 0) return;
        std::vector<Term> q;
        if (!(c.is_int() && c.int_value() == 1)) q = utils::tuple2list(c);
        finish(q, e, tuple_args(post), s, {}, to);
      });
    } else if (label.is("call", 2)) {
      call(label.arg(0), label.arg(1), to, e, tuple_x, s);
    } else if (label.is("return", 2)) {
      // The return site is covered by the call.
    } else if (label.is_atom("error")) {
      emit({}, {s}, Term::atom("false"));
    } else {
      term::throw_term(mk("-", {Term::atom("wrong"), mk("node", {label})}));
    }
  }

  void call(const Term& callee, const Term& call_id, const Term& to, const std::vector<Term>& e,
            const Term& tuple_x, const Term& s) {
    Term y = fresh(), z = fresh(), call_c = fresh();
    Term enter = mk("enter", {callee});
    solve(rb_.program_node_by_label, label_key(enter), mk("program_node", {y, enter}), [&] {
      solve(rb_.trans, atom_key(call_id), mk("trans", {call_id, tuple_x, z, call_c}), [&] {
        std::vector<Term> b = tuple_args(z);
        emit({call_c}, {s}, mk_head(y, b, b));
        Term d = fresh(), ret_id = fresh();
        solve(rb_.program_edge, atom_key(to), mk("program_edge", {to, d}), [&] {
          solve(rb_.program_node, atom_key(d), mk("program_node", {d, mk("return", {callee, ret_id})}), [&] {
            Term p = fresh(), x1 = fresh(), ret_c = fresh();
            solve(rb_.trans, atom_key(ret_id), mk("trans", {ret_id, p, x1, ret_c}), [&] {
              Term frame_c = fresh();
              solve(rb_.local_trans, atom_key(call_id), mk("local_trans", {call_id, tuple_x, x1, frame_c}), [&] {
                Term i = fresh(), exit = mk("exit", {callee});
                solve(rb_.program_node_by_label, label_key(exit), mk("program_node", {i, exit}), [&] {
                  Term summary = mk_head(i, b, tuple_args(p));
                  finish({call_c, ret_c, frame_c}, e, tuple_args(x1), s, {summary}, d);
                });
              });
            });
          });
        });
      });
    });
  }

  // Steps 6 to 9 of an edge: the head of point h over e and x1, the case split of q and
  // one projected clause per satisfiable alternative.
  void finish(const std::vector<Term>& q, const std::vector<Term>& e, const std::vector<Term>& x1, const Term& s,
              const std::vector<Term>& extra, const Term& h) {
    Term head = mk_head(h, e, x1);
    std::vector<Term> atoms{s};
    atoms.insert(atoms.end(), extra.begin(), extra.end());

    std::vector<Term> keep = shared_variables(q, atoms, head);
    std::vector<ListAlt> alts;
    if (!explicate_casts(q, alts)) return;
    for (const ListAlt& alt : alts) {
      std::vector<Term> c = alt.sides;
      c.insert(c.end(), alt.values.begin(), alt.values.end());
      std::vector<Term> projected;
      if (!clplib::project(keep, Term::list(c), projected)) continue;
      emit(projected, atoms, head);
    }
  }

  // Variables of the atoms (in order of first occurrence: source, extra atoms, head) that
  // also occur in q.
  static std::vector<Term> shared_variables(const std::vector<Term>& q, const std::vector<Term>& atoms,
                                            const Term& head) {
    std::unordered_set<const term::Cell*> in_q;
    for (const Term& v : term::term_variables(Term::list(q))) in_q.insert(v.deref().cell());
    std::vector<Term> all = atoms;
    all.push_back(head);
    std::vector<Term> keep;
    for (const Term& v : term::term_variables(Term::list(all)))
      if (in_q.count(v.deref().cell())) keep.push_back(v);
    return keep;
  }

  const RuleBase& rb_;
  const GenOptions& opts_;
  const ClauseSink& out_;
  std::unordered_map<uint32_t, Atom> by_atom_;
  std::map<std::string, Atom> by_text_;
};

}  // namespace

bool process(const RuleBase& rb, const GenOptions& opts, const ClauseSink& out) {
  return Generator(rb, opts, out).run();
}

}  // namespace converter
