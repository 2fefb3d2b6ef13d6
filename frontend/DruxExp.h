#pragma once
// Constraint text of the rule file: state-variable names and their versions, state
// tuples data(...), the translation of expressions, lvalues and assignments into linear
// constraints over state variables, and fresh variables (___non_detN) for values that have
// no arithmetic meaning.
//
// Versions: within one block of assignments a C variable x is _x before the block and
// _x_1, _x_2, ... after its first, second, ... assignment. A version map records the
// latest version of each variable assigned so far.
//
// The counter of fresh variables runs for the whole process and is never reset by the
// writer (tests reset it through `reset_non_det_counter`).

#include "frontend/Misc.h"
#include "frontend/cil/cil.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace frontend {

using VersionMap = StrMap<int>;
using SuffixFn = std::string (*)(const std::string& name, const VersionMap& m);

// --- names, versions and tuples ---------------------------------------------------------

std::string q(const std::string& text);  // 'text', with quote and backslash escaped
std::string mk_return_id(const std::string& node);
// A condition that folded to an integer as a constraint among others: 0=1 for zero, 1=1
// otherwise; any other text unchanged.
std::string as_constraint(const std::string& text);

std::string suffix_from_map(const std::string& name, const VersionMap& m);
// As suffix_from_map; an absent name has version 1 with --idupdates.
std::string suffix_from_map_primed(const std::string& name, const VersionMap& m);
// The state-variable names of a variable list, in list order.
std::vector<std::string> create_list_vars(const std::vector<cil::VarinfoPtr>& vars);
// A C name as it stands in a state variable or an unquoted atom: unchanged, except that a
// name with `$` (which the rule file's reader does not take there) becomes "0" followed by
// the name with `_` written `__` and `$` written `_S` (a$b gives 0a_Sb).
std::string prolog_name(const std::string& name);
std::string mk_data_var(const std::optional<std::string>& suffix, const std::string& name);
std::string mk_data_str(const std::string& joined);
std::string mk_data(const VersionMap& m, SuffixFn suffix, const std::vector<cil::VarinfoPtr>& vars);
std::string mk_data(const std::vector<cil::VarinfoPtr>& vars);
std::string mk_data_primed(bool force, const VersionMap& m, const std::vector<cil::VarinfoPtr>& vars);
// _n_1=_n for every state variable n not assigned in m, last name first; empty unless
// forced or --idupdates.
std::vector<std::string> mk_implicit_updates(bool force, const VersionMap& m, const std::vector<cil::VarinfoPtr>& vars);
std::string mk_update_str(const std::string& dflt, const std::vector<std::string>& texts);
VersionMap mk_suffix(const cil::varinfo& v, VersionMap m);

std::string mk_non_det();
bool is_non_det(std::string_view text);
void reset_non_det_counter();

bool is_bool_exp(const cil::ExpPtr& e);
// A cast of a floating value to an integer type other than _Bool, which truncates toward
// zero (a cast to _Bool compares with zero).
bool is_truncating_cast(const cil::ExpPtr& e);
int size_of_pointee(const cil::varinfo& v);

// While a CaseSplit lives, an integer quotient by a positive constant becomes a fresh
// variable defined by cases, and so does, with `all_terms`, every value term (a signed
// value read as unsigned, a comparison used as a value, a logical negation); the converter
// passes the constraint of a call rule on unsplit, so call rules need that. `combinations`
// gives one constraint text per combination of the cases (one empty text when there was
// none), and the fact is written once per combination. Beyond a bound on the number of
// combinations, further such values are unknown.
class CaseSplit {
 public:
  static constexpr size_t kMaxCombinations = 64;
  explicit CaseSplit(bool all_terms);
  ~CaseSplit();
  CaseSplit(const CaseSplit&) = delete;
  CaseSplit& operator=(const CaseSplit&) = delete;
  // Multiplies the combinations by the cases; false (and nothing changes) beyond the bound.
  bool add(std::vector<std::string> cases);
  const std::vector<std::string>& combinations() const { return combos_; }
  bool all_terms() const { return all_terms_; }

 private:
  CaseSplit* outer_;
  bool all_terms_;
  std::vector<std::string> combos_{""};
};

// --- translators ------------------------------------------------------------------------

std::string drux_string_of_const(const cil::constant& c);
std::string drux_string_of_lval(const VersionMap& m, const cil::LvalPtr& lv);
std::string drux_string_of_unop(cil::UnOpKind op);
std::pair<std::string, bool> drux_string_of_binop(cil::BinOpKind op);
std::string drux_string_of_exp(const VersionMap& m, const cil::ExpPtr& e);
// The text of an expression used as a value on its own (an assignment's right-hand
// side): a comparison becomes bop(...), a conjunction or disjunction a fresh variable.
std::string drux_string_of_value(const VersionMap& m, const cil::ExpPtr& e);
// One assignment: the map after it and its constraint (empty when it constrains nothing).
// The right-hand side reads the versions of `rhs_map` when given, else those of m.
std::pair<VersionMap, std::string> drux_string_of_set_instr(const VersionMap& m, const cil::instr& i,
                                                           const VersionMap* rhs_map = nullptr);
// With --instrument, a variable of pointer or array type stands in the state as its three
// instrumentation variables x_length, x_idx and x_null. At a call site an assignment to
// such a formal or result variable x becomes three assignments, to x_length, x_idx and
// x_null in that order: from the same three of a pointer or array variable that the value
// names (casts aside), else unknown values. The texts are last assignment first, as in a
// run; `rhs_map` as for drux_string_of_set_instr. Other assignments are translated by it.
std::pair<VersionMap, std::vector<std::string>> drux_strings_of_param_instr(const VersionMap& m, const cil::instr& i,
                                                                           const VersionMap* rhs_map = nullptr);
// A run of assignments: the final map and the texts, last instruction first.
std::pair<VersionMap, std::vector<std::string>> drux_of_set_instrs(const std::vector<cil::InstrPtr>& is);

// C text of an assignment: target and value joined by " = ".
std::string set_instr_to_string(const cil::instr& i);
// Assignments target := value for two lists of equal length; targets reached through a
// pointer get none.
std::vector<cil::InstrPtr> mk_set_instrs(const std::vector<cil::LvalPtr>& lvs, const std::vector<cil::ExpPtr>& es,
                                         const cil::location& loc);

// C text for a comment of the rule file: on one line whatever it holds.
std::string one_line(const std::string& text);

}  // namespace frontend
