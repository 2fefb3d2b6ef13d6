#pragma once
// Helpers for the tests of the rule-file writer: write the rule file of C text, with or
// without the pass pipeline, and pick lines out of it.

#include "frontend/CilToDRUX.h"
#include "frontend/CilUtils.h"
#include "frontend/DruxExp.h"
#include "frontend/FilterGlobals.h"
#include "frontend/Globals.h"
#include "frontend/Pipeline.h"
#include "frontend/Simplify.h"
#include "frontend/cil/cil.h"

#include <sstream>
#include <string>
#include <vector>

namespace writer_test {

// Sets the writer's options for one test and clears them again.
struct Options {
  Options(bool idupdates, bool instrument) {
    frontend::Globals::idupdates = idupdates;
    frontend::Globals::instrument = instrument;
  }
  ~Options() {
    frontend::Globals::idupdates = false;
    frontend::Globals::instrument = false;
  }
};

struct Written {
  std::string rules;  // the rule file
  std::string notes;  // what the writer printed for the user
};

// The rule file of the C text after the whole pass pipeline, as kavlo writes it; the
// counter of fresh values starts from 0.
inline Written write_piped(const std::string& code, const std::string& file = "x.c") {
  frontend::reset_non_det_counter();
  cil::FilePtr f = cil::Frontc::parseString(code, file);
  frontend::FilterGlobals fg;
  std::ostringstream log, out, notes;
  frontend::preprocess_file(*f, false, fg, log);
  frontend::fprint_file(out, *f, fg, notes);
  return {out.str(), notes.str()};
}

// The rule file of the C text with only the passes the writer relies on (calls in
// statements of their own, one return, control-flow numbering, points-to analysis and
// summaries), so that no assignment is simplified away.
inline Written write_raw(const std::string& code) {
  frontend::reset_non_det_counter();
  cil::FilePtr f = cil::Frontc::parseString(code, "x.c");
  frontend::splitSetCallVisitor split;
  cil::visitCilFileSameGlobals(split, *f);
  for (const cil::FundecPtr& fd : cil::fundecsOf(*f)) {
    cil::Oneret::oneret(*fd);
    cil::prepareCFG(*fd);
    cil::computeCFGInfo(*fd, false);
  }
  cil::Ptranal::analyze_file(*f);
  std::ostringstream log, out, notes;
  cil::Ptranal::compute_results(false, log);
  frontend::FilterGlobals fg;
  fg.init(*f);
  fg.analyze(*f, log);
  frontend::fprint_file(out, *f, fg, notes);
  return {out.str(), notes.str()};
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> r;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) r.push_back(l);
  return r;
}

// The lines that begin with the prefix, in file order.
inline std::vector<std::string> grep(const std::string& text, const std::string& prefix) {
  std::vector<std::string> r;
  for (const std::string& l : lines_of(text))
    if (l.compare(0, prefix.size(), prefix) == 0) r.push_back(l);
  return r;
}

// The constraint of a trans/4 line: the text between ", (" and ")). ".
inline std::string constraint_of(const std::string& line) {
  size_t end = line.rfind(")). %");
  if (end == std::string::npos) end = line.rfind(")).");
  int depth = 0;
  for (size_t k = end; k-- > 0;) {
    if (line[k] == ')') ++depth;
    if (line[k] == '(') {
      if (depth == 0) return line.substr(k + 1, end - k - 1);
      --depth;
    }
  }
  return "";
}

}  // namespace writer_test
