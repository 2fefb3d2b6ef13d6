// The blackboard: a global key-value store of term copies, not trailed.

#include "term/blackboard.h"

#include "term/ops.h"

#include <map>
#include <string>

namespace term {

namespace {

struct Key {
  std::string module;
  Term key;
};
// Keys order by module name first, then by the standard order of terms, so equal keys under
// different modules are separate entries.
struct KeyLess {
  bool operator()(const Key& a, const Key& b) const {
    if (a.module != b.module) return a.module < b.module;
    return compare(a.key, b.key) < 0;
  }
};
struct Value {
  Term value;
  // ground marks a value with no variables; bb_get returns it without copying, since nothing in it
  // can be bound.
  bool ground;
};

std::map<Key, Value, KeyLess>& board() {
  static std::map<Key, Value, KeyLess> b;
  return b;
}

}  // namespace

void bb_put(std::string_view module, const Term& key, const Term& value) {
  bool g = is_ground(value);
  // A ground value is stored resolved, with its bindings followed, so later undo of those bindings
  // cannot change it. Any other value is copied, so its variables are not the caller's.
  Value v{g ? resolve(value) : copy_term(value), g};
  board()[Key{std::string(module), resolve(key)}] = std::move(v);
}

std::optional<Term> bb_get(std::string_view module, const Term& key) {
  auto& b = board();
  // The key is not resolved here; the comparison dereferences as it walks, so a bound key still
  // finds the stored one.
  auto it = b.find(Key{std::string(module), key});
  if (it == b.end()) return std::nullopt;
  return it->second.ground ? it->second.value : copy_term(it->second.value);
}

void bb_delete(std::string_view module, const Term& key) { board().erase(Key{std::string(module), key}); }

void bb_clear_all() { board().clear(); }

bool bb_flag(std::string_view module, std::string_view key) {
  auto v = bb_get(module, key);
  if (!v) return false;
  Term t = v->deref();
  return t.is_int() && t.int_value() == 1;
}

}  // namespace term
