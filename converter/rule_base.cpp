/*
 * Loads rule text term by term through term::Reader. Directives go to declaration handling, and
 * clauses go to one FactTable per read relation, chosen by name and arity. Each FactTable keeps
 * its facts in insertion order and indexes their positions by key, with unkeyed positions in a
 * separate list. A keyed lookup merges that key's positions with the unkeyed ones. Every clause
 * head's name and arity, and every declared indicator, enters rb.known, whether or not a table
 * takes it.
 */
#include "converter/rule_base.h"

#include "term/error.h"
#include "term/reader.h"

#include <algorithm>

namespace converter {

using term::mk;

Key atom_key(const Term& t) {
  Term d = t.deref();
  if (d.is_atom()) return d.atom_value().id();
  return std::nullopt;
}

// Functor id in the high 32 bits, first-argument atom id in the low ones: enter(f) packs as
// (id(enter) << 32) | id(f). A compound whose first argument is not an atom gets no key.
Key label_key(const Term& label) {
  Term d = label.deref();
  if (d.is_atom()) return d.atom_value().id();
  if (d.is_compound()) {
    Key first = atom_key(d.arg(0));
    if (first) return (uint64_t{d.functor().id()} << 32) | *first;
  }
  return std::nullopt;
}

void FactTable::add(const Term& fact) {
  auto index = static_cast<uint32_t>(facts_.size());
  facts_.push_back(fact);
  // Positions are appended in increasing order, so both by_key_ lists and unkeyed_ stay ascending.
  if (Key k = key_of_(fact)) by_key_[*k].push_back(index);
  else unkeyed_.push_back(index);
}

void FactTable::candidates(const Key& k, const std::function<bool(const Term&)>& f) const {
  // A lookup without a key cannot use the index and walks every fact in order.
  if (!k) {
    for (const Term& fact : facts_)
      if (!f(fact)) return;
    return;
  }
  // Merge the facts of the key with the unkeyed ones, both ascending, into file order.
  static const std::vector<uint32_t> none;
  auto it = by_key_.find(*k);
  const std::vector<uint32_t>& keyed = it == by_key_.end() ? none : it->second;
  // Example: keyed positions [0, 3] and unkeyed [1] are visited as 0, 1, 3. With no facts for the
  // key, only the unkeyed ones are visited.
  size_t i = 0, j = 0;
  while (i < keyed.size() || j < unkeyed_.size()) {
    uint32_t next;
    if (j == unkeyed_.size() || (i < keyed.size() && keyed[i] < unkeyed_[j])) next = keyed[i++];
    else next = unkeyed_[j++];
    if (!f(facts_[next])) return;
  }
}

namespace {

Key first_arg_key(const Term& fact) { return atom_key(fact.arg(0)); }

// trans_preds(p(F, Tuple), _, _) is keyed by F.
Key trans_preds_key(const Term& fact) {
  // A first argument not shaped p(F, _) leaves the fact unkeyed.
  Term p = fact.arg(0).deref();
  if (p.is("p", 2)) return atom_key(p.arg(0));
  return std::nullopt;
}

Key node_label_key(const Term& fact) { return label_key(fact.arg(1)); }

// The relations that the converter itself declares before loading.
const std::pair<const char*, size_t> kDeclaredByConverter[] = {
    {"program_edge", 2}, {"program_node", 2}, {"trans_preds", 3}, {"trans", 4},
    {"local_trans", 4},  {"var2names", 2},    {"fsm_trans_preds", 3}};

// Where the loader stands, for error terms.
struct Place {
  const std::string& file;
  int line;
  // The error context file(File, Line).
  Term term() const { return mk("file", {Term::atom(file), term::I(line)}); }
};

[[noreturn]] void refuse(const char* action, const char* what, const Term& culprit, const Place& at) {
  term::throw_term(mk("error", {mk("permission_error", {term::A(action), term::A(what), culprit}), at.term()}));
}

// Name/Arity, possibly module-qualified, into rb.known.
void declare_indicator(const Term& spec, RuleBase& rb) {
  Term s = spec.deref();
  if (s.is_var()) term::throw_instantiation_error();
  // The module qualifier is checked to be an atom and then dropped; only Name/Arity is recorded.
  if (s.is(":", 2)) {
    Term m = s.arg(0).deref();
    if (m.is_var()) term::throw_instantiation_error();
    if (!m.is_atom()) term::throw_type_error("atom", m);
    declare_indicator(s.arg(1), rb);
    return;
  }
  if (!s.is("/", 2)) term::throw_type_error("predicate_indicator", s);
  Term name = s.arg(0).deref(), arity = s.arg(1).deref();
  if (name.is_var() || arity.is_var()) term::throw_instantiation_error();
  if (!name.is_atom()) term::throw_type_error("atom", name);
  if (!arity.is_int()) term::throw_type_error("integer", arity);
  // An arity outside 0..255 throws domain_error(arity, Arity).
  if (arity.int_value() < 0 || arity.int_value() > 255)
    term::throw_term(mk("error", {mk("domain_error", {term::A("arity"), arity}), Term::atom("")}));
  rb.known.insert({name.atom_value().name(), arity.int_value().get_ui()});
}

// The argument of a declaration: one indicator, a comma tuple or a list of them.
void declare_all(const Term& specs, RuleBase& rb) {
  // An explicit stack rather than recursion. The right part is pushed before the left, so
  // indicators are declared left to right, and a list's closing [] is skipped.
  std::vector<Term> pending{specs};
  while (!pending.empty()) {
    Term s = pending.back().deref();
    pending.pop_back();
    if (s.is(",", 2)) {
      pending.push_back(s.arg(1));
      pending.push_back(s.arg(0));
    } else if (s.is_cons()) {
      pending.push_back(s.arg(1));
      pending.push_back(s.arg(0));
    } else if (!s.is_nil()) {
      declare_indicator(s, rb);
    }
  }
}

void directive(const Term& goal, const Place& at, RuleBase& rb) {
  Term g = goal.deref();
  if (g.is_var()) term::throw_instantiation_error();
  if (g.is("multifile", 1) || g.is("dynamic", 1) || g.is("discontiguous", 1)) {
    declare_all(g.arg(0), rb);
    return;
  }
  // Any other directive throws permission_error(execute, directive, Goal), carrying the file and
  // line.
  refuse("execute", "directive", g, at);
}

FactTable* table_of(const std::string& name, size_t arity, RuleBase& rb) {
  if (name == "program_node" && arity == 2) return &rb.program_node;
  if (name == "program_edge" && arity == 2) return &rb.program_edge;
  if (name == "proc_of" && arity == 2) return &rb.proc_of;
  if (name == "trans_preds" && arity == 3) return &rb.trans_preds;
  if (name == "trans" && arity == 4) return &rb.trans;
  if (name == "local_trans" && arity == 4) return &rb.local_trans;
  return nullptr;
}

void clause(const Term& t, const Place& at, RuleBase& rb) {
  // For a plain fact, body stays an empty Term, which the `body &&` tests below rely on.
  Term head = t, body;
  if (t.is(":-", 2)) {
    head = t.arg(0).deref();
    body = t.arg(1).deref();
  }
  if (head.is_var()) term::throw_instantiation_error();
  if (!head.is_callable()) term::throw_type_error("callable", head);
  if (body && body.is_var()) term::throw_instantiation_error();
  if (body && !body.is_callable()) term::throw_type_error("callable", body);
  const std::string& name = head.functor().name();
  size_t arity = head.arity();
  // Recorded before the table check, so clauses of relations the converter ignores still become
  // known.
  rb.known.insert({name, arity});
  FactTable* table = table_of(name, arity, rb);
  if (!table) return;  // a relation the converter never asks
  // Head :- true is accepted as a fact; any other body throws permission_error(load, rule,
  // Clause).
  if (body && !body.is_atom("true")) refuse("load", "rule", t, at);
  table->add(head);
  // program_node facts are stored twice, the second copy keyed by label.
  if (table == &rb.program_node) rb.program_node_by_label.add(head);
}

}  // namespace

RuleBase::RuleBase()
    : program_node(first_arg_key),
      program_node_by_label(node_label_key),
      program_edge(first_arg_key),
      proc_of(first_arg_key),
      trans_preds(trans_preds_key),
      trans(first_arg_key),
      local_trans(first_arg_key) {
  // Seeds known with the converter's own relations, so asking them is no existence error even when
  // the file has no facts for them.
  for (auto& [name, arity] : kDeclaredByConverter) known.insert({name, arity});
}

void load_rule_text(const std::string& text, const std::string& file_name, RuleBase& rb) {
  term::Reader reader(text, file_name);
  for (;;) {
    term::ReadResult r = reader.next();
    // No term means the end of the text.
    if (!r.term) return;
    Place at{file_name, r.line};
    Term t = r.term.deref();
    if (t.is_var()) term::throw_instantiation_error();
    if (t.is(":-", 1) || t.is("?-", 1)) directive(t.arg(0), at, rb);
    else clause(t, at, rb);
  }
}

void load_rule_file(const std::string& path, RuleBase& rb) { load_rule_text(term::read_file(path), path, rb); }

}  // namespace converter
