// kavlo: the C front-end. Reads one preprocessed C file and writes its rule file (or,
// with --to-numptr, its numeric-data C file); see frontend/Driver.h.
#include "frontend/Driver.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv, argv + argc);
  return frontend::kavlo_main(args, std::cout, std::cerr);
}
