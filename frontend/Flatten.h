#pragma once
// Field flattening: in programs that allocate in at most one place (the malloc rule), a
// scalar or pointer field of a struct object becomes a variable of the field's type, named
// after the object it lives in and the field path: the fields of a global struct g are
// globals g_f (starting as g's initialiser says, or 0), those of a local or formal struct s
// are locals s_f of its function, and those of the block an allocating call returns are
// globals named after the call and its line (malloc_12_f), whose first values are unknown.
// An access that reaches an object through a pointer names that object's variable, so two
// pointers to one block read and write the same field.
//
// An object is flattened only where one variable per field keeps the program's meaning:
// every access to one of its fields reaches that object alone (by the points-to analysis)
// through fields of one struct type; nothing writes it as a whole or through a path that
// is not flattened (pointer arithmetic, an address, a cast to another struct type, a union);
// no function without a definition may reach it; a block comes from a call that runs at
// most once (in main, outside every loop, main called by no one); a local struct is
// reached by no other function, no call and no global. Other accesses keep their shape.

#include "frontend/cil/cil.h"

#include <string>

namespace frontend {

// Adds 1 to the counter for every lvalue whose host is the variable named malloc.
class countMallocCalls : public cil::nopCilVisitor {
 public:
  explicit countMallocCalls(int& counter) : counter_(counter) {}
  cil::visitAction<cil::LvalPtr> vlval(const cil::LvalPtr& lv) override;

 private:
  int& counter_;
};

// "_f_g" for the offset .f.g; throws NotFound for an offset with an index.
std::string flatten_offset(const cil::OffsetPtr& off);

// Flattens the fields of the file's objects as described above. Runs the points-to
// analysis of the file as it stands; needs the control-flow information of every function.
void flatten_fields(cil::file& f);

// The pipeline's rule: flatten when the file mentions malloc exactly once, or exactly
// twice with both mentions inside one function definition.
bool should_flatten(cil::file& f);

}  // namespace frontend
