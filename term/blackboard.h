#pragma once
// The key-value store (blackboard): module-qualified keys, values are terms stored as
// copies (variables of a stored value are fresh each time it is read). Not trailed:
// values survive undo, like the platform's blackboard.

#include "term/term.h"

#include <optional>
#include <string_view>

namespace term {

void bb_put(std::string_view module, const Term& key, const Term& value);
std::optional<Term> bb_get(std::string_view module, const Term& key);
void bb_delete(std::string_view module, const Term& key);
void bb_clear_all();

inline void bb_put(std::string_view module, std::string_view key, const Term& value) { bb_put(module, Term::atom(key), value); }
inline std::optional<Term> bb_get(std::string_view module, std::string_view key) { return bb_get(module, Term::atom(key)); }
inline void bb_delete(std::string_view module, std::string_view key) { bb_delete(module, Term::atom(key)); }

// True when the key holds the integer 1 (the option flags' convention).
bool bb_flag(std::string_view module, std::string_view key);

}  // namespace term
