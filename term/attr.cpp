// Attribute slots of variables.

#include "term/attr.h"

#include "term/cell.h"

#include <cassert>

namespace term {

// The registry is a function-local static, so it exists at the first registration even during
// static initialisation. A slot number is an index into it and stays valid, because entries are
// only ever appended.
std::vector<AttrModule*>& attr_modules() {
  static std::vector<AttrModule*> mods;
  return mods;
}

int register_attr_module(AttrModule* m) {
  auto& mods = attr_modules();
  // Registering a module that is already present returns its existing slot rather than adding a
  // second entry.
  for (size_t i = 0; i < mods.size(); ++i)
    if (mods[i] == m) return static_cast<int>(i);
  mods.push_back(m);
  return static_cast<int>(mods.size() - 1);
}

Attribute* get_attr(const Term& var, int slot) {
  Cell* c = deref_cell(var.cell());
  if (!c || c->tag != Tag::Var) return nullptr;
  AttrVec* a = as_var(c)->attrs;
  if (!a || slot < 0 || static_cast<size_t>(slot) >= a->slots.size()) return nullptr;
  return a->slots[slot];
}

void put_attr(const Term& var, int slot, Attribute* attr) {
  Cell* c = deref_cell(var.cell());
  assert(c && c->tag == Tag::Var && slot >= 0);
  if (!c || c->tag != Tag::Var || slot < 0) return;
  VarCell* v = as_var(c);
  if (!v->attrs) {
    // Removing an attribute from a variable that has no vector needs no allocation and leaves
    // nothing to trail.
    if (!attr) return;
    v->attrs = new AttrVec();
  }
  auto& slots = v->attrs->slots;
  if (static_cast<size_t>(slot) >= slots.size()) slots.resize(slot + 1, nullptr);
  Attribute* old = slots[slot];
  // Putting the record that is already in the slot returns early, so it is neither retained twice
  // nor trailed.
  if (old == attr) return;
  attr_retain(attr);
  slots[slot] = attr;
  trail_attr(v, slot, old);
}

bool has_attrs(const Term& var) {
  Cell* c = deref_cell(var.cell());
  if (!c || c->tag != Tag::Var || !as_var(c)->attrs) return false;
  for (Attribute* a : as_var(c)->attrs->slots)
    if (a) return true;
  return false;
}

}  // namespace term
