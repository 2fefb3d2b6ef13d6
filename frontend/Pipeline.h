#pragma once
// The pass pipeline of rule-file mode, in its fixed order: asm removal, if merging, call
// splitting, removal of unused temporaries, one return per function, empty-statement
// removal, control-flow numbering, field flattening (only under the malloc rule),
// dead-code removal, unused-local removal, points-to analysis (its report goes to out),
// and the global summaries (their tables go to out unless keep_all_globals).

#include "frontend/FilterGlobals.h"
#include "frontend/cil/cil.h"

#include <ostream>

namespace frontend {

void preprocess_file(cil::file& f, bool keep_all_globals, FilterGlobals& summaries, std::ostream& out);

}  // namespace frontend
