#pragma once
// Option flags of kavlo. Each starts false and is set once by its command-line switch;
// nothing clears them during a run. The driver sets them; the translation of
// expressions and calls reads them where its output depends on them.

namespace frontend {

struct Globals {
  static inline bool idupdates = false;   // --idupdates: explicit identity updates
  static inline bool instrument = false;  // --instrument: pointer and array instrumentation
  static inline bool keepdiseq = false;   // --keepdiseq: accepted, changes no output
  static inline bool to_numptr = false;   // --to-numptr: numeric-data C output mode
};

}  // namespace frontend
