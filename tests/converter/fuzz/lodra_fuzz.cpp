// libFuzzer driver: a rule file's text through the loader and the clause generation.
// Any input must end in clauses or a term::Error (bad input); never a crash, a hang or
// a sanitizer report. Build with -DLODRA_FUZZ=ON and clang (see run.sh).

#include "converter/horn_gen.h"
#include "utils/large_stack.h"
#include "converter/rule_base.h"
#include "term/error.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // As in lodra itself, the work runs on a large stack.
  utils::run_on_large_stack([&] {
    converter::RuleBase rb;
    try {
      converter::load_rule_text(text, "fuzz.drux", rb);
    } catch (const term::Error&) {
      return;
    }
    // Repeated facts multiply the clauses of an edge (every combination of solutions is
    // printed); the harness stops a run after enough of them to keep each input short.
    struct Enough {};
    converter::GenOptions opts;
    size_t printed = 0;
    try {
      converter::process(rb, opts, [&](std::string_view) {
        if (++printed > 500) throw Enough{};
      });
    } catch (const term::Error&) {
    } catch (const Enough&) {
    }
  });
  return 0;
}
