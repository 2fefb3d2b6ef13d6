// libFuzzer driver for the clause input and the preprocessor. Not part of the default
// build:
//   clang++-19 -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. \
//     tests/checker/fuzz/input_fuzz.cpp term/*.cpp utils/*.cpp clplib/*.cpp clplib/*/*.cpp \
//     $(ls checker/*.cpp | grep -v main.cpp) -lgmpxx -lgmp -o input_fuzz
// Every input must either load (and then preprocess) or raise the checker's exception
// (term::Error): a crash, another exception or a hang is a finding.

#include "checker/input.h"
#include "checker/preprocess.h"
#include "clplib/horn_utils.h"
#include "term/error.h"
#include "term/printer.h"
#include "utils/profiling.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The preprocessor's report lines are of no interest here.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  utils::flush_watch();
  utils::install_watch(term::Term::atom("preprocess"), "preprocess");
  checker::clean_input();
  try {
    checker::load_input_text(text, "fuzz");
  } catch (const term::Error&) {
    return 0;
  }
  try {
    checker::preprocess();
  } catch (const term::Error&) {
  }
  checker::clear_dependency_tables();
  return 0;
}

#ifdef INPUT_FUZZ_STANDALONE
// Without libFuzzer's runtime: a small mutation loop over seed files, built with
// AddressSanitizer and UndefinedBehaviorSanitizer by g++:
//   g++ -std=c++20 -g -O1 -fsanitize=address,undefined -DINPUT_FUZZ_STANDALONE -I. \
//     tests/checker/fuzz/input_fuzz.cpp <the checker, clplib, utils, term libraries> ...
//   input_fuzz ITERATIONS SEED FILE...
// Each input gets 10 seconds (a hang ends the run with SIGALRM); an input that fails is
// written to input_fuzz_crash.pl before it runs.
#include <csignal>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: input_fuzz ITERATIONS SEED FILE...\n";
    return 2;
  }
  long iterations = std::atol(argv[1]);
  std::mt19937 rng(static_cast<unsigned>(std::atol(argv[2])));
  std::vector<std::string> seeds;
  for (int i = 3; i < argc; ++i) {
    std::ifstream f(argv[i]);
    std::stringstream ss;
    ss << f.rdbuf();
    seeds.push_back(ss.str());
  }
  const std::vector<std::string> tokens = {
      "(", ")", "[", "]", ",", ";", ":-", ".", " ", "\n", "neg(", "id(", "X", "Y", "_", "0", "1", "-1",
      "3/2", "rat(1,2)", "=", "=:=", "=\\=", "<", ">", "=<", ">=", "+", "-", "*", "/", "false", "p(X)",
      "q(X,Y)", "p(X+1)", "p(1)", "dwf(r(A,B))", "dwf(r(A))", "preds(p,[X],[X>=0])", "wf(a,b,c)", "true",
      "1=1", "%", "'", "0'c", "{", "}", "|"};
  LLVMFuzzerInitialize(nullptr, nullptr);
  for (long it = 0; it < iterations; ++it) {
    std::string text = seeds[rng() % seeds.size()];
    int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
      size_t pos = text.empty() ? 0 : rng() % (text.size() + 1);
      switch (rng() % 4) {
        case 0: text.insert(pos, tokens[rng() % tokens.size()]); break;
        case 1: if (pos < text.size()) text.erase(pos, 1 + rng() % 12); break;
        case 2: if (pos < text.size()) text[pos] = static_cast<char>(32 + rng() % 95); break;
        case 3: {
          const std::string& other = seeds[rng() % seeds.size()];
          size_t from = other.empty() ? 0 : rng() % other.size();
          text.insert(pos, other.substr(from, rng() % 80));
          break;
        }
      }
    }
    std::ofstream("input_fuzz_crash.pl") << text;
    alarm(10);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    alarm(0);
    if (it % 1000 == 0) std::cerr << "iteration " << it << "\n";
  }
  std::remove("input_fuzz_crash.pl");
  return 0;
}
#endif
