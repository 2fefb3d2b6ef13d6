#pragma once
// Field flattening: in programs that allocate in at most one place, an access path made of
// variables, dereferences and fields (p->q->r, s.a.b, (*pp)->f) is replaced by a global
// int variable named after the path (p_q_r, s_a_b, pp_f). The variables are not declared
// in the file; two occurrences of one path get two records with the same name.
// Paths with an index, an array-typed result or anything but an lvalue under a
// dereference keep their shape.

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

// Replaces each lvalue whose offset starts with a field by its flattened variable.
class flattenCompoundExpVisitor : public cil::nopCilVisitor {
 public:
  cil::visitAction<cil::LvalPtr> vlval(const cil::LvalPtr& lv) override;
};

// The flattened name of an access path; each throws NotFound for a path that has none.
std::string flatten_lval(const cil::LvalPtr& lv);
std::string flatten_lhost(const cil::LvalPtr& lv);
std::string flatten_offset(const cil::OffsetPtr& off);
[[noreturn]] std::string flatten_exp(const cil::ExpPtr& e);

// The pipeline's rule: flatten when the file mentions malloc exactly once, or exactly
// twice with both mentions inside one function definition.
bool should_flatten(cil::file& f);

}  // namespace frontend
