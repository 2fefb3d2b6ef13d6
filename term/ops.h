#pragma once
// Operations on terms: unification (no occurs check), standard order, copy with fresh
// variables, and small inspection helpers.

#include "term/term.h"

#include <map>
#include <unordered_set>
#include <vector>

namespace term {

// Unifies a and b. Bindings are trailed. On failure every binding made by this call is
// undone before returning false. Attribute hooks (attr.h) run here.
bool unify(const Term& a, const Term& b);

// Binds an unbound variable to a value (trailed), running attribute hooks.
bool bind(const Term& var, const Term& value);

// Standard order of terms: Var < Number < Atom < Compound. Variables by age; numbers by
// value (an int and a float of equal value: float first); atoms alphabetically by text;
// compounds by arity, then name, then arguments left to right. Returns <0, 0, >0.
int compare(const Term& a, const Term& b);
struct TermLess { bool operator()(const Term& a, const Term& b) const { return compare(a, b) < 0; } };

// == (identical: same structure, same variables).
inline bool identical(const Term& a, const Term& b) { return compare(a, b) == 0; }
// =@= (variant: equal up to renaming of variables).
bool variant(const Term& a, const Term& b);

// Copy with fresh variables; attributes are not copied. Bound variables are followed.
Term copy_term(const Term& t);
// Same, sharing one renaming map across several calls (the map is keyed by var identity).
Term copy_term(const Term& t, std::map<const Cell*, Term>& renaming);

// Fully dereferenced copy that shares unbound variables with t (no renaming); handy to
// store a term whose bindings will be undone.
Term resolve(const Term& t);

// Unbound variables of t, in depth-first left-to-right order of first occurrence.
std::vector<Term> term_variables(const Term& t);
bool is_ground(const Term& t);
// Appends the unbound variables of t to out (duplicates with out are not removed).
void append_variables(const Term& t, std::vector<Term>& out);
// True when some element of v is identical to t as a cell (memberchk with ==, for
// variables and atoms).
bool contains_same(const std::vector<Term>& v, const Term& t);

// A set of terms by cell identity (after dereferencing), for membership tests on long
// variable lists where contains_same's scan would cost time quadratic in their length.
// Holds no references: its members must outlive it.
class VarSet {
public:
  VarSet() = default;
  explicit VarSet(const std::vector<Term>& ts) { for (auto& t : ts) insert(t); }
  void insert(const Term& t) { cells_.insert(t.deref().cell()); }
  // Inserts every unbound variable of t.
  void insert_variables(const Term& t);
  bool contains(const Term& t) const { return cells_.count(t.deref().cell()) > 0; }
  size_t size() const { return cells_.size(); }
private:
  std::unordered_set<const Cell*> cells_;
};

// Sorting helpers (sort/2 and msort/2 semantics).
std::vector<Term> sort_unique(std::vector<Term> v);
void msort(std::vector<Term>& v);

}  // namespace term
