// libFuzzer driver for format directives (built like reader_fuzz.cpp). The first input
// line is the format string, the rest a list of argument terms; every input must give
// text or a term::Error, never a crash or another exception.

#include "term/error.h"
#include "term/printer.h"
#include "term/reader.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t nl = text.find('\n');
  std::string fmt = text.substr(0, nl);
  std::vector<term::Term> args;
  if (nl != std::string::npos) {
    try {
      term::Term list = term::parse_term(text.substr(nl + 1));
      if (!list.list_items(args)) args = {list};
    } catch (const term::Error&) {
    }
  }
  for (int col : {0, 7}) {
    try {
      (void)term::format_to_string(fmt, args, col);
    } catch (const term::Error&) {
    }
  }
  return 0;
}
