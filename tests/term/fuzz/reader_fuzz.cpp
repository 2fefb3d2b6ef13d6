// libFuzzer driver for the term reader and printer. Not part of the default build:
//   clang++-19 -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. \
//     tests/term/fuzz/reader_fuzz.cpp term/*.cpp -lgmpxx -lgmp -o reader_fuzz
// Every input must either read (and then print and read back to a variant) or raise a
// syntax error or a depth resource error; anything else (a crash, another exception, a hang) is a finding.

#include "term/error.h"
#include "term/ops.h"
#include "term/printer.h"
#include "term/reader.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  term::Reader r(text, "fuzz");
  for (int n = 0; n < 1000; ++n) {
    term::ReadResult res;
    try {
      res = r.next();
    } catch (const term::Error& e) {
      const term::Term& t = e.term();
      if (!t.is("error", 2) || !(t.arg(0).is("syntax_error", 1) || t.arg(0).is("resource_error", 1))) std::abort();
      continue;
    }
    if (!res.term) break;
    std::string q = term::writeq_to_string(res.term);
    term::Term back;
    try {
      back = term::parse_term(q);
    } catch (const term::Error&) {
      std::abort();  // writeq output must read back
    }
    if (!term::variant(back, res.term)) std::abort();
    (void)term::print_to_string(res.term);
    (void)term::portray_clause_to_string(res.term);
  }
  return 0;
}
