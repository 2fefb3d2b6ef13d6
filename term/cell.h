#pragma once
// Private layout of term cells. Only the term layer's own .cpp files include this.
//
// Every cell starts with a reference count and a tag. Atom cells are interned and never
// freed (the atom table keeps one reference). Freeing is iterative (release_cell), so a
// long list or a deep term does not recurse on the C++ stack when it dies.

#include "term/term.h"

#include <cstdint>
#include <vector>

namespace term {

// Cells come from free lists per size (see term.cpp): terms are created and dropped at a
// high rate, and a dropped cell's memory is reused by the next one of its size.
void* cell_alloc(size_t size);
void cell_free(void* p, size_t size);

struct Cell {
  uint32_t refs;
  Tag tag;
  static void* operator new(size_t size) { return cell_alloc(size); }
  static void operator delete(void* p, size_t size) { cell_free(p, size); }
};

struct AtomCell : Cell {
  Atom atom;
};

struct IntCell : Cell {
  mpz_class value;
};

struct FloatCell : Cell {
  double value;
};

// Attributes of a variable, indexed by module slot. Each non-null entry holds one
// reference on its Attribute.
struct AttrVec {
  std::vector<Attribute*> slots;
};

struct VarCell : Cell {
  Cell* ref;        // binding (one counted reference) or nullptr when unbound
  uint64_t id;      // creation number: age order
  AttrVec* attrs;   // nullptr when the variable has no attributes
};

struct CompoundCell : Cell {
  Atom functor;
  std::vector<Term> args;
};

void release_cell(Cell* c);
inline void retain(Cell* c) { if (c) ++c->refs; }
inline void release(Cell* c) { if (c && --c->refs == 0) release_cell(c); }

// Raw dereference without touching counts.
inline Cell* deref_cell(Cell* c) {
  while (c && c->tag == Tag::Var) {
    Cell* r = static_cast<VarCell*>(c)->ref;
    if (!r) break;
    c = r;
  }
  return c;
}

inline AtomCell* as_atom(Cell* c) { return static_cast<AtomCell*>(c); }
inline IntCell* as_int(Cell* c) { return static_cast<IntCell*>(c); }
inline FloatCell* as_float(Cell* c) { return static_cast<FloatCell*>(c); }
inline VarCell* as_var(Cell* c) { return static_cast<VarCell*>(c); }
inline CompoundCell* as_compound(Cell* c) { return static_cast<CompoundCell*>(c); }

// Attribute reference counting.
inline void attr_retain(Attribute* a) { if (a) ++a->refs; }
inline void attr_release(Attribute* a) { if (a && --a->refs == 0) delete a; }

// Trail internals used by unification and attributes.
void trail_binding(VarCell* v);                   // v is about to be bound
void trail_attr(VarCell* v, int slot, Attribute* old);  // old value (a reference is taken)
bool trail_recording();

class AttrModule;
// Registered attribute modules, by slot.
std::vector<AttrModule*>& attr_modules();

// Creation number of the most recently created variable.
uint64_t last_var_id();

// Number of live non-atom cells (debug statistics; see live_cells()).
extern long g_live_cells;

}  // namespace term
