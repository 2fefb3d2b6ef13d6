#pragma once
// The rule-file writer: the transition system of the simplified program, written as
// Prolog facts (file header, then one block per function).

#include "frontend/FilterGlobals.h"
#include "frontend/cil/cil.h"

#include <ostream>

namespace frontend {

// Writes the whole rule file for the file after the pipeline; the summaries give each
// function's globals.
void fprint_file(std::ostream& out, cil::file& f, const FilterGlobals& summaries);

}  // namespace frontend
