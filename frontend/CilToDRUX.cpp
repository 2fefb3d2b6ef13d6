#include "frontend/CilToDRUX.h"

#include "frontend/Failure.h"

namespace frontend {

// The writer is not part of this build yet: fail clearly rather than leave a rule file
// that looks complete.
void fprint_file(std::ostream&, cil::file&, const FilterGlobals&) {
  throw Failure("fprint_file: rule-file writer not available");
}

}  // namespace frontend
