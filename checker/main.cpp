// zelkon: decides whether `false` is derivable from a file of constrained Horn clauses.
// Hands the arguments to the driver, run on a large stack; utils::run_toplevel turns its
// outcome into the exit status. Standard output is written line by line, so that a run
// stopped by a time limit leaves every progress line it completed.

#include "checker/zelkon.h"
#include "utils/large_stack.h"
#include "utils/output_file.h"
#include "utils/toplevel.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  utils::install_output_signal_handlers();
  std::vector<std::string> args(argv + 1, argv + argc);
  return utils::run_toplevel([&] {
    bool ok = false;
    utils::run_on_large_stack([&] { ok = checker::runtime_entry(args); });
    return ok;
  }, stderr);
}
