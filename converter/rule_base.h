#pragma once
// The loaded rule file: the facts of the six relations that the converter reads, in file
// order, each with variables of its own.
//
// Loading is declarative: a fact is stored, a ":- multifile", ":- dynamic" or
// ":- discontiguous" directive declares relations, and nothing of the file is ever run.
// Every other directive, and a rule (Head :- Body with a body other than true) for one of
// the relations the converter reads, is refused with a term::Error. Facts and rules of
// other relations are accepted and ignored, since the converter never asks them.
//
// Lookup is by a key of the first argument (the node, the id, the function), falling back
// to every fact whose key is not an atom, so that unification still decides what matches
// and the fact order is kept.

#include "term/term.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace converter {

using term::Term;

// Key of a fact or of a lookup pattern: an atom id, or a pair of atom ids packed into
// one number. nullopt when the argument is not keyed (a variable, a number...).
using Key = std::optional<uint64_t>;

// Atom id of t when t is an atom.
Key atom_key(const Term& t);
// Key of a node label: the functor and the first argument, when both are atoms
// (enter('f'), exit('f')); the bare atom for an atom label.
Key label_key(const Term& label);

// One relation's facts, in file order, indexed by one key.
class FactTable {
public:
  using KeyOf = std::function<Key(const Term& fact)>;
  explicit FactTable(KeyOf key_of) : key_of_(std::move(key_of)) {}

  void add(const Term& fact);
  size_t size() const { return facts_.size(); }
  const Term& fact(size_t i) const { return facts_[i]; }

  // Calls f(fact) for every stored fact that may match a lookup with key k, in file
  // order; f returns false to stop. An unkeyed lookup visits every fact.
  void candidates(const Key& k, const std::function<bool(const Term&)>& f) const;

private:
  KeyOf key_of_;
  std::vector<Term> facts_;
  std::unordered_map<uint64_t, std::vector<uint32_t>> by_key_;
  std::vector<uint32_t> unkeyed_;
};

struct RuleBase {
  RuleBase();

  FactTable program_node;           // program_node(Node, Label), keyed by Node
  FactTable program_node_by_label;  // the same facts, keyed by Label
  FactTable program_edge;           // program_edge(From, To), keyed by From
  FactTable proc_of;                // proc_of(Node, Function), keyed by Node
  FactTable trans_preds;            // trans_preds(p(F, Tuple), _, _), keyed by F
  FactTable trans;                  // trans(Id, Pre, Post, Constraint), keyed by Id
  FactTable local_trans;            // local_trans(CallId, Pre, Post, Constraint), keyed by CallId

  // Relations that exist for the converter: declared by itself, declared by a directive
  // of the file, or holding a fact or rule in the file. Asking another one is an
  // existence error.
  std::set<std::pair<std::string, size_t>> known;
  bool knows(const std::string& name, size_t arity) const { return known.count({name, arity}) > 0; }
};

// Loads the text of a rule file into rb. file_name is used in error terms only. Throws
// term::Error on any failure: a syntax error, a refused directive, a malformed
// declaration, a clause that is not callable, a term deeper than the reader reads
// (term::kMaxTermDepth).
void load_rule_text(const std::string& text, const std::string& file_name, RuleBase& rb);

// Reads the file and loads it; a file that cannot be opened or read (a missing file, a
// directory, a read error) throws the reader's error (term::read_file).
void load_rule_file(const std::string& path, RuleBase& rb);

}  // namespace converter
