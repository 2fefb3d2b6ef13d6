#pragma once
// Numeric-data mode: the checks that decide what of a program is numeric data (integers,
// floating-point values and pointers to them, read through plain variables and single
// dereferences) and the reduction of a parsed file to it, printed back as C.

#include "frontend/DataHavoc.h"
#include "frontend/cil/cil.h"

#include <ostream>

namespace frontend {

// Integer and floating-point types, and pointers straight to them (no type name between).
bool type_filter(const cil::TypPtr& t);
// Constants other than strings and enumeration items, x and *x for variables x, and
// operators over those.
bool exp_checker(const cil::ExpPtr& e);

// Adds NONDET as the first global and reduces the file.
void to_numptr_file(cil::file& f);

// Prints the reduced file as C without line directives.
void print_numptr_file(std::ostream& out, const cil::file& f);

}  // namespace frontend
