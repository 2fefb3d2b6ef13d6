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

// The instructions with every call whose result goes to anything but a variable (through
// a pointer, into a field or an array cell) writing its result to a new temporary of
// `fd` instead, which an assignment right after the call stores where it belongs. A call
// site sets the caller's variables from the callee's final state, so a store that the
// call made itself would be undone where the callee writes the same place; C stores the
// result after the callee's effects.
std::vector<cil::InstrPtr> store_results_after_calls(const std::vector<cil::InstrPtr>& instrs, cil::fundec& fd);

// Rewrites the block's statement list: an instruction statement keeps its first group
// (and its labels); each further group becomes a new statement right after it. With the
// block's function `fd`, results are first stored after their calls (above).
void split_set_call_in_block(cil::block& b, cil::fundec* fd = nullptr);

}  // namespace frontend
