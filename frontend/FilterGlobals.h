#pragma once
// Per-function summaries of the globals a function reads and writes, its callees
// included: the least fixpoint over all function definitions of the file, computed by
// sweeps over every function until nothing changes. A function the file does not define
// (a library function, a declared-only one) touches every scalar and pointer global the
// file defines or declares `extern` (another file defines those, and its functions may
// change them). Without `analyze` every function is taken to touch every scalar and
// pointer global the file defines.
//
// Sets are keyed by variable name: two records with one name count as one. The read set
// of a function always contains its write set.

#include "frontend/Misc.h"
#include "frontend/cil/cil.h"

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace frontend {

class FilterGlobals {
 public:
  using GlobalSet = std::map<std::string, cil::VarinfoPtr>;

  // Fills the all-globals set from the file's variable definitions of scalar or pointer
  // type, and the environment's set from those and the scalar or pointer globals that the
  // file only declares.
  void init(const cil::file& f);
  // Computes the read and write summaries of every function definition and prints the
  // Read and Write tables on out. Throws Failure for a call it cannot resolve.
  void analyze(const cil::file& f, std::ostream& out);

  // (read set, write set) of a function name, by the lookup rule.
  std::pair<const GlobalSet&, const GlobalSet&> get_fn_vars_str(const std::string& name) const;
  std::pair<const GlobalSet&, const GlobalSet&> get_fn_vars(const cil::fundec& fd) const;
  // Reads and writes together, ascending by name.
  std::vector<cil::VarinfoPtr> get_all_vars(const cil::fundec& fd) const;
  // (reads, writes), each ascending by name.
  std::pair<std::vector<cil::VarinfoPtr>, std::vector<cil::VarinfoPtr>> get_fn_vars_list(const cil::fundec& fd) const;

  const GlobalSet& all_globals() const { return all_; }

 private:
  struct RW {
    GlobalSet reads, writes;
  };
  const GlobalSet& lookup(const StrMap<GlobalSet>& m, const std::string& name) const;
  void iter_exp(const cil::ExpPtr& e, GlobalSet& acc) const;
  void handle_lval(const cil::LvalPtr& lv, GlobalSet& acc) const;
  void iter_instr(const cil::instr& i, RW& acc) const;
  void iter_stmt(const cil::stmt& s, RW& acc) const;
  void iter_block(const cil::BlockPtr& b, RW& acc) const;
  void iter_fn(const cil::fundec& fd);
  void print_table(std::ostream& out, const std::string& title, const StrMap<GlobalSet>& m) const;

  GlobalSet all_;
  GlobalSet env_;  // what a function without definition may touch (with `analyze`)
  StrMap<GlobalSet> read_, write_;
  bool analyzed_ = false;
  bool changed_ = true;
};

}  // namespace frontend
