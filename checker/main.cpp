// zelkon: decides whether `false` is derivable from a file of constrained Horn clauses.
// Hands the arguments to the driver; utils::run_toplevel turns its outcome into the exit
// status.

#include "checker/zelkon.h"
#include "utils/toplevel.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return utils::run_toplevel([&] { return checker::runtime_entry(args); }, stderr);
}
