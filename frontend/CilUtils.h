#pragma once
// Small queries over the intermediate language shared by the front-end's passes and the
// rule-file writer: the function and variable definitions of a file and the type test
// for globals that can carry a state variable.

#include "frontend/cil/cil.h"

#include <vector>

namespace frontend {

// The function definitions of the file, in reverse file order.
std::vector<cil::FundecPtr> fundecs_of_file(const cil::file& f);
// The global variable definitions of the file (not extern declarations), in reverse file order.
std::vector<cil::VarinfoPtr> vars_of_file(const cil::file& f);
// After resolving type names: an integer, floating-point, pointer or enumeration type.
bool is_scalar_or_ptr(const cil::TypPtr& t);
// Whether a call of the function, when the file does not define it, never returns: it is
// declared noreturn (`__attribute__((noreturn))`, `_Noreturn`) or it is abort, exit, _Exit
// or __assert_fail.
bool is_noreturn(const cil::varinfo& fn);
// Whether the program may call main itself: main is named anywhere but in its own
// definition (a call, its address taken, in a function body or a global's initialiser).
bool main_is_named(const cil::file& f);
// Whether a goto to the statement is an error location: its first label is named ERROR.
bool is_error_label(const cil::stmt* target);

}  // namespace frontend
