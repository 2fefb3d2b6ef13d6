/*
 * Takes one file through the passes in place, each working on what the previous one left.
 * Control-flow numbering must come before field flattening, which needs it, and the points-to
 * report is produced only after dead code and unused locals are gone.
 */
#include "frontend/Pipeline.h"

#include "frontend/AntiDiamond.h"
#include "frontend/Flatten.h"
#include "frontend/Simplify.h"

namespace frontend {

void preprocess_file(cil::file& f, bool keep_all_globals, FilterGlobals& summaries, std::ostream& out) {
  {
    rmAsmVisitor v;
    cil::visitCilFileSameGlobals(v, f);
  }
  remove_diamonds(f);
  {
    splitSetCallVisitor v;
    cil::visitCilFileSameGlobals(v, f);
  }
  cil::Rmtmps::removeUnusedTemps(f);
  for (const cil::FundecPtr& fd : cil::fundecsOf(f)) cil::Oneret::oneret(*fd);
  {
    rmEmptyStmts v;
    cil::visitCilFileSameGlobals(v, f);
  }
  for (const cil::FundecPtr& fd : cil::fundecsOf(f)) {
    // prepareCFG turns break, continue and switch into gotos and labels before computeCFGInfo
    // numbers the statements and links them.
    cil::prepareCFG(*fd);
    cil::computeCFGInfo(*fd, false);
  }
  if (should_flatten(f)) flatten_fields(f);
  cil::Deadcodeelim::dce(f);
  for (const cil::FundecPtr& fd : cil::fundecsOf(f)) filter_locals(*fd);
  cil::Ptranal::analyze_file(f);
  cil::Ptranal::compute_results(true, out);
  summaries.init(f);
  if (!keep_all_globals) summaries.analyze(f, out);
}

}  // namespace frontend
