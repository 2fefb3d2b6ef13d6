#include "utils/toplevel.h"

#include "term/error.h"
#include "term/printer.h"
#include "utils/cmd_line_parsing.h"
#include "utils/halt.h"
#include "utils/output_file.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

namespace utils {

namespace {

void report(std::FILE* err, const std::string& text) {
  term::out_stdout().flush();
  std::fputs(text.c_str(), err);
  if (text.empty() || text.back() != '\n') std::fputc('\n', err);
  std::fflush(err);
}

}  // namespace

int run_toplevel(const std::function<bool()>& entry, std::FILE* err) {
  int status = 0;
  try {
    if (!entry()) {
      report(err, "! user:runtime_entry(start) - goal failed");
      status = 1;
    }
  } catch (const Halt& h) {
    status = h.status();
  } catch (const term::Error& e) {
    report(err, term::report(e));
    // A command line whose option parameters do not match is a usage error.
    status = e.term().deref().is_atom(kCmdLineParseError) ? 2 : 1;
  } catch (const std::bad_alloc&) {
    report(err, "! Resource error: insufficient memory");
    status = 1;
  } catch (const OutputError& e) {
    report(err, "! I/O error: cannot write " + e.target() + ": " + e.reason());
    status = 1;
  } catch (const std::exception& e) {
    report(err, std::string("! ") + e.what());
    status = 1;
  }
  // Output that did not reach standard output (a full disk, a closed pipe) fails the run.
  term::Out& out = term::out_stdout();
  out.flush();
  if (out.error()) {
    report(err, std::string("! I/O error: cannot write standard output: ") + std::strerror(out.error()));
    if (status == 0) status = 1;
  }
  return status;
}

}  // namespace utils
