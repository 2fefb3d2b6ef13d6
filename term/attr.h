#pragma once
// Attributed variables: a variable may carry one attribute record per module. Binding an
// attributed variable (by unification, or binding it to another variable) first calls the
// hook of every module that has an attribute on it, in module registration order. A hook
// sees the variable, the value it is about to be bound to (dereferenced; possibly another
// variable, attributed or not) and its attribute; it may fail (the unification fails and
// nothing stays bound) or return goals to run after the binding is made. The goals run in
// order once the whole unification is done; the first failing goal fails the unification.
//
// Attribute changes go through the trail.

#include "term/term.h"

#include <functional>
#include <memory>
#include <vector>

namespace term {

using Goal = std::function<bool()>;

class AttrModule {
public:
  virtual ~AttrModule() = default;
  // verify_attributes: called before var is bound to value. Push goals to run after.
  virtual bool verify(const Term& var, const Term& value, Attribute* attr, std::vector<Goal>& after) = 0;
  virtual const char* name() const = 0;
};

// Registers a module; the returned slot number addresses its attributes.
int register_attr_module(AttrModule* m);

// The attribute of a module on an unbound variable, or nullptr.
Attribute* get_attr(const Term& var, int slot);
// Sets (trailed) the attribute; nullptr removes it.
void put_attr(const Term& var, int slot, Attribute* attr);
// Attribute records are reference counted through Attribute::refs; put_attr takes one.
bool has_attrs(const Term& var);

}  // namespace term
