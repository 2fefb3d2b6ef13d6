#include "utils/toplevel.h"

#include "term/error.h"
#include "term/printer.h"
#include "utils/halt.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>

namespace utils {

namespace {

void report(std::FILE* err, const std::string& text) {
  term::out_stdout().flush();
  std::fputs(text.c_str(), err);
  if (text.empty() || text.back() != '\n') std::fputc('\n', err);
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
    status = 1;
  } catch (const std::bad_alloc&) {
    report(err, "! Resource error: insufficient memory");
    status = 1;
  } catch (const std::exception& e) {
    report(err, std::string("! ") + e.what());
    status = 1;
  }
  term::out_stdout().flush();
  return status;
}

}  // namespace utils
