// lodra: prints the Horn clauses of a rule file. The run is converter::runtime_entry on a
// large stack; utils::run_toplevel turns its outcome into the exit status and reports
// what nobody caught.

#include "converter/driver.h"
#include "utils/large_stack.h"
#include "utils/output_file.h"
#include "utils/toplevel.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  utils::install_output_signal_handlers();
  std::vector<std::string> args(argv + 1, argv + argc);
  return utils::run_toplevel([&] {
    bool ok = false;
    utils::run_on_large_stack([&] { ok = converter::runtime_entry(args); });
    return ok;
  }, stderr);
}
