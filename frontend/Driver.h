#pragma once
// kavlo's driver: banner, command line, parsing of the one input file, and one of the two
// modes: the pass pipeline and the rule-file writer (default), or the numeric-data C file
// (--to-numptr). The output file appears only complete: it is written under a temporary
// name and renamed into place at the end. Every failure after the command line ends with
// no file at the output path (neither a partial one nor an earlier run's), "Fatal error:
// exception ..." on standard error and status 2; so does a write to the output file or to
// standard output that fails ("No space left on device").

#include <iosfwd>
#include <string>
#include <vector>

namespace frontend {

// The banner: the intermediate language's version line, then the parser notice and an
// empty line.
std::string banner();

// Runs kavlo; args[0] is the program path. Returns the exit status.
int kavlo_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace frontend
