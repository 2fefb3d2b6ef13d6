#pragma once
// Reduction of a program to its numeric data: global variables, formals and locals that
// fail a type test disappear, and so do the file's other globals except functions;
// assignments whose value or target cannot be kept are deleted or get the replacement
// value (a read of an unknown-number global); conditions and returned values that fail
// the checks are replaced by it; call arguments that fail the expression check are
// dropped. The checks themselves are the caller's (NumPtr.h).

#include "frontend/cil/cil.h"

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace frontend {

using ExpCheck = std::function<bool(const cil::ExpPtr&)>;
using TypeTest = std::function<bool(const cil::TypPtr&)>;

// Raised by a checker hook to reject the expression under examination.
class Exp_unk_visited : public std::runtime_error {
 public:
  Exp_unk_visited() : std::runtime_error("Exp_unk_visited") {}
};

using ConstHook = std::function<cil::visitAction<cil::ExpPtr>(const cil::constant&)>;
using LvalHook = std::function<cil::visitAction<cil::LvalPtr>(const cil::LvalPtr&)>;
using ExpHook = std::function<cil::visitAction<cil::ExpPtr>(const cil::ExpPtr&)>;

// An expression check that visits the expression with the three hooks (constants to the
// first, other expressions to the third, lvalues to the second): true unless a hook
// raises Exp_unk_visited.
ExpCheck mk_exp_checker(ConstHook const_hook, LvalHook lval_hook, ExpHook exp_hook);

// Creates the global variable, puts its definition first in the file, returns its read.
cil::ExpPtr mk_havoc_lval_exp(cil::file& f, const std::string& name, const cil::TypPtr& t);

// Filters the globals, formals and locals, then rewrites every function body. Kept
// variables declared with a type name get the type it names, since type definitions are
// not printed, and a function returning a struct, union or enumeration returns int. A direct call of a function defined in the file passes one argument per
// kept formal (the replacement value where the argument is rejected), so that the
// printed call matches the printed definition.
void file_havoc_data(cil::file& f, const cil::ExpPtr& havoc, const ExpCheck& check, const TypeTest& test);

class havocDataVisitor : public cil::nopCilVisitor {
 public:
  // For each function defined in the file, which of its original formals are kept.
  using FormalMasks = std::map<const cil::varinfo*, std::vector<bool>>;
  havocDataVisitor(cil::ExpPtr havoc, ExpCheck check, TypeTest test, FormalMasks masks = {})
      : havoc_(std::move(havoc)), check_(std::move(check)), test_(std::move(test)), masks_(std::move(masks)) {}
  cil::visitAction<cil::StmtPtr> vstmt(const cil::StmtPtr& s) override;
  cil::visitAction<cil::InstrList> vinst(const cil::InstrPtr& i) override;

 private:
  bool lval_filter(const cil::LvalPtr& lv) const { return check_(cil::Lval(lv)); }
  cil::ExpPtr havoc_;
  ExpCheck check_;
  TypeTest test_;
  FormalMasks masks_;
};

}  // namespace frontend
