// lodra: prints the Horn clauses of a rule file. The run is converter::runtime_entry;
// this file turns its outcome into the exit status and reports what nobody caught.

#include "converter/driver.h"
#include "converter/large_stack.h"
#include "term/error.h"
#include "term/printer.h"
#include "utils/halt.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = 0;
  try {
    bool ok = false;
    converter::run_on_large_stack([&] { ok = converter::runtime_entry(args); });
    if (!ok) {
      term::out_stdout().flush();
      std::fputs("! user:runtime_entry(start) - goal failed\n", stderr);
      status = 1;
    }
  } catch (const utils::Halt& h) {
    status = h.status();
  } catch (const term::Error& e) {
    term::out_stdout().flush();
    std::fputs(term::report(e).c_str(), stderr);
    status = 1;
  } catch (const std::bad_alloc&) {
    term::out_stdout().flush();
    std::fputs("! Resource error: insufficient memory\n", stderr);
    status = 1;
  } catch (const std::exception& e) {
    term::out_stdout().flush();
    std::fprintf(stderr, "! %s\n", e.what());
    status = 1;
  }
  term::out_stdout().flush();
  return status;
}
