// zelkon: decides whether `false` is derivable from a file of constrained Horn clauses.
// Hands the arguments to the driver and turns its outcome into the exit status.

#include "checker/zelkon.h"
#include "term/error.h"
#include "term/printer.h"
#include "utils/halt.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

void report(const std::string& text) {
  term::out_stdout().flush();
  std::fputs(text.c_str(), stderr);
  if (text.empty() || text.back() != '\n') std::fputc('\n', stderr);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = 0;
  try {
    if (!checker::runtime_entry(args)) {
      report("! user:runtime_entry(start) - goal failed");
      status = 1;
    }
  } catch (const utils::Halt& h) {
    status = h.status();
  } catch (const term::Error& e) {
    report(term::report(e));
    status = 1;
  } catch (const std::exception& e) {
    report(std::string("! ") + e.what());
    status = 1;
  }
  term::out_stdout().flush();
  return status;
}
