#pragma once
// Terms: the data every relational part of zelkon and lodra works on.
//
// A Term is a counted handle to a cell: an atom, an integer of any size, a float, a
// variable or a compound term. Variables are binding cells; a binding is made only
// through bind()/unify(), which record it on the trail (trail.h) so that a trial can undo
// it. Cells are reference counted (single-threaded, non-atomic), so memory that a trial
// allocated is reclaimed as soon as the trial is undone and nothing refers to it any more.
//
// Invariants: an atom cell is shared per name (interned); a compound's arity is >= 1;
// a bound variable never becomes unbound except by undoing the trail.
//
// Standard order, copy, unification live in ops.h; reading and printing in reader.h and
// printer.h.

#include <cstdint>
#include <gmpxx.h>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace term {

struct Cell;
class Term;

// Interned atom. Cheap to copy and compare; id order is creation order, not text order.
class Atom {
public:
  Atom() : id_(0) {}  // the empty atom ''
  explicit Atom(std::string_view name);  // interns
  uint32_t id() const { return id_; }
  const std::string& name() const;
  bool operator==(const Atom& o) const { return id_ == o.id_; }
  bool operator!=(const Atom& o) const { return id_ != o.id_; }
  bool operator<(const Atom& o) const { return id_ < o.id_; }  // by id; text order: compare names
private:
  uint32_t id_;
};

enum class Tag : uint8_t { Var, Atom, Int, Float, Compound };

// Per-module attribute of a variable (attr.h). Owned by the variable, replaced through the
// trail so that undo restores the previous record.
struct Attribute {
  virtual ~Attribute() = default;
  uint32_t refs = 0;
};

class Term {
public:
  Term() : p_(nullptr) {}  // null handle: "no term"; not a valid Prolog term
  Term(const Term& o);
  Term(Term&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  Term& operator=(const Term& o);
  Term& operator=(Term&& o) noexcept;
  ~Term();

  // Constructors.
  static Term atom(Atom a);
  static Term atom(std::string_view name) { return atom(Atom(name)); }
  static Term integer(long v);
  static Term integer(const mpz_class& v);
  static Term flt(double v);
  static Term var();  // fresh, unbound, no attributes
  static Term compound(Atom functor, std::vector<Term> args);  // args.size() >= 1
  static Term compound(std::string_view functor, std::vector<Term> args) {
    return compound(Atom(functor), std::move(args));
  }
  static Term list(const std::vector<Term>& items, Term tail = Term());  // tail null: []
  static Term nil();  // []

  explicit operator bool() const { return p_ != nullptr; }

  // Follow variable bindings to the representative term.
  Term deref() const;

  // Classification, always after dereferencing.
  Tag tag() const;
  bool is_var() const { return tag() == Tag::Var; }
  bool is_atom() const { return tag() == Tag::Atom; }
  bool is_atom(std::string_view name) const;
  bool is_int() const { return tag() == Tag::Int; }
  bool is_float() const { return tag() == Tag::Float; }
  bool is_number() const { auto t = tag(); return t == Tag::Int || t == Tag::Float; }
  bool is_compound() const { return tag() == Tag::Compound; }
  bool is_atomic() const { auto t = tag(); return t != Tag::Var && t != Tag::Compound; }
  bool is_callable() const { auto t = tag(); return t == Tag::Atom || t == Tag::Compound; }
  bool is_nil() const;   // []
  bool is_cons() const;  // '[|]'(H, T) -- printed as [H|T]
  // Compound with this name and arity.
  bool is(std::string_view name, size_t arity) const;

  // Accessors (dereference first; precondition: the matching tag).
  Atom atom_value() const;
  const mpz_class& int_value() const;
  double float_value() const;
  Atom functor() const;          // compound's name, or the atom itself for an atom
  size_t arity() const;          // 0 for atoms
  Term arg(size_t i) const;      // 0-based
  const std::vector<Term>& args() const;
  uint64_t var_id() const;       // creation number of an unbound variable (age order)

  // Lists: elements of a proper list; false for a partial or improper list.
  bool list_items(std::vector<Term>& out) const;

  // Identity of the underlying cell (after deref): same variable, same atom...
  bool same(const Term& o) const { return deref().p_ == o.deref().p_; }
  Cell* cell() const { return p_; }
  explicit Term(Cell* c);  // takes a reference
  // Gives up the handle's reference without releasing it (for the term layer's own use).
  Cell* detach() noexcept { Cell* c = p_; p_ = nullptr; return c; }

private:
  Cell* p_;
};

// Convenience builders.
Term mk(std::string_view functor, std::initializer_list<Term> args);
inline Term A(std::string_view name) { return Term::atom(name); }
inline Term I(long v) { return Term::integer(v); }

// Atom of the list constructor: '[|]'. [] is the atom "[]".
Atom cons_atom();
Atom nil_atom();

// Number of live cells other than atoms (debugging and tests: memory that a trial
// allocated must be gone once the trial is undone and its terms are dropped).
long live_cells();

}  // namespace term
