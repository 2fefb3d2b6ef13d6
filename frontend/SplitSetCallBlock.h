#pragma once
// Grouping of a statement's instructions so that every call stands in a statement of its
// own: maximal runs of assignments stay together, each call forms a group alone.

#include "frontend/cil/cil.h"

#include <vector>

namespace frontend {

using InstrGroup = std::vector<cil::InstrPtr>;

// Groups `instrs` after the assignments already pending (normally none). Throws Failure
// on inline assembly, which the pipeline has removed before.
std::vector<InstrGroup> partition_instrs(const std::vector<cil::InstrPtr>& instrs, InstrGroup pending = {});

// Rewrites the block's statement list: an instruction statement keeps its first group
// (and its labels); each further group becomes a new statement right after it.
void split_set_call_in_block(cil::block& b);

}  // namespace frontend
