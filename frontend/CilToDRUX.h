#pragma once
// The rule-file writer: the transition system of the simplified program, written as
// Prolog facts. The file begins with a multifile directive, a globals line and an init
// line, then holds one block per function definition, the last defined first: the
// function's state tuple, its entry node (with main's initialisation of globals), and for
// each statement its nodes, transition rules and control-flow edges. Calls are written
// as procedure summaries: a call rule into the callee's entry, a return rule from its
// exit and a caller-frame rule for the caller's variables that survive the call.
//
// Node names: 'f_N' for statement N of f, 'f_K' (K above every statement number) for the
// assume node of one disjunct of a condition and for the join node between two conjuncts
// of a condition written as a chain, 'f_N_ret' for a call's return site, s_f and e_f for
// the entry and the exit, d_main for main's initialisation of globals.

#include "frontend/DruxExp.h"
#include "frontend/FilterGlobals.h"
#include "frontend/cil/cil.h"

#include <optional>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

namespace frontend {

// Writes the whole rule file for the file after the pipeline; the summaries give each
// function's globals. Notes for the user (a call through a pointer with no candidate) go
// to `notes`; the three-argument form sends them to standard output.
void fprint_file(std::ostream& out, cil::file& f, const FilterGlobals& summaries, std::ostream& notes);
void fprint_file(std::ostream& out, cil::file& f, const FilterGlobals& summaries);

// What the writer of one function needs to know.
struct WriterCtx {
  std::ostream& out;
  std::ostream& notes;
  const FilterGlobals& summaries;
  std::vector<cil::FundecPtr> fundecs;  // all definitions of the file, last defined first
  bool main_named = false;              // the program may call main itself
  // find_fundec's index of `fundecs` by name, made on its first use.
  mutable std::unordered_map<std::string, cil::FundecPtr> by_name = {};
};

std::string loc_to_string(const std::string& fname, int n);
// The first definition of the function named `name`, or null when the file has none.
cil::FundecPtr find_fundec(const WriterCtx& ctx, const std::string& name);
// The init text: _g_1 = value for every global with a single-expression initialiser, and
// _g_1 = 0 for every scalar or pointer global defined without one; last defined first.
std::string mk_init_globals(const cil::file& f);
// The variable list of a function: its globals (ascending by name), formals, locals.
std::vector<cil::VarinfoPtr> fundec_vars(const FilterGlobals& summaries, const cil::fundec& fd);
// The value of the first return statement that carries one.
cil::ExpPtr fundec_return_exp(const cil::fundec& fd);

void print_node(std::ostream& out, std::optional<int> line, const std::string& node, const std::string& qfun,
                const std::string& label);
void print_edge(std::ostream& out, const std::string& from, const std::string& to);

void print_fundec(WriterCtx& ctx, const std::string& init_text, const cil::fundec& fd);
void print_enter_site(WriterCtx& ctx, const cil::fundec& fd, const std::string& pre,
                      const std::vector<cil::VarinfoPtr>& vars, const std::string& init_text);
void print_stmt(WriterCtx& ctx, const std::vector<cil::VarinfoPtr>& vars, const std::string& fname,
                const std::string& pre, const cil::stmt& s);
// One call site: call node N and return site R of the caller F, callee g. The arguments
// go to g's formals in order, whatever their numbers, so a call through a pointer reaches
// every function that points-to gives for it (Ptranal::resolve_funptr).
void print_call_site(WriterCtx& ctx, const cil::location& loc, const std::string& fname,
                     const std::vector<cil::VarinfoPtr>& vars, const std::vector<cil::ExpPtr>& args,
                     const cil::LvalPtr& result, const std::string& node, const std::string& ret_node,
                     const std::string& callee);

// Versions that make unknown, for a call, every variable of `vars` (the caller's) that the
// callee may reach through pointers: what the arguments point to, and what that points
// to, and so on; where a result stored through a pointer may go; and, with
// `address_taken`, every variable whose address is taken.
void mark_reached_by_call(VersionMap& m, const std::vector<cil::VarinfoPtr>& vars,
                          const std::vector<cil::ExpPtr>& args, const cil::LvalPtr& result, bool address_taken);
// The versions after a call that is not followed into a callee (`callees`: the functions it
// may call): version 1 for every caller variable the call may change, that is the result,
// every global a callee may write (every global for a function without definition) and
// whatever it may reach through pointers. A function known to keep to itself
// (`Ptranal::keeps_to_itself`) changes only where its result goes.
VersionMap unknown_after_call(const WriterCtx& ctx, const std::vector<cil::VarinfoPtr>& vars,
                              const std::vector<cil::ExpPtr>& args, const cil::LvalPtr& result,
                              const std::vector<std::string>& callees);

// The assume-node counter of the function being written (tests set it directly).
void set_assume_counter(int k);

}  // namespace frontend
