#pragma once
// kavlo's driver: banner, command line, parsing of the one input file, and one of the two
// modes: the pass pipeline and the rule-file writer (default), or the numeric-data C file
// (--to-numptr). Every failure after the command line ends with the output file flushed
// and left behind, "Fatal error: exception ..." on standard error and status 2.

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
