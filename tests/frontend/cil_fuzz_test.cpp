// Robustness: mutated C programs either lower (and then survive the library passes and
// the printer) or fail with the layer's error; never a crash or another exception.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <random>
#include <sstream>

#include "tests/frontend/cil_util.h"

namespace {

// Collects every .c file under the bench/c directory when it exists, plus one built-in program, so
// the list is never empty. Paths are sorted because directory order is unspecified, and the random
// choice of a seed by index must pick the same program on every run.
std::vector<std::string> seeds() {
  std::vector<std::string> r;
  std::filesystem::path dir = std::filesystem::path(DRUX_SHARED_DIR) / "bench" / "c";
  if (std::filesystem::exists(dir)) {
    std::vector<std::filesystem::path> ps;
    for (auto& e : std::filesystem::directory_iterator(dir))
      if (e.path().extension() == ".c") ps.push_back(e.path());
    std::sort(ps.begin(), ps.end());
    for (auto& p : ps) {
      std::ifstream in(p);
      r.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  r.push_back(
      "struct N { int v; struct N *next; }; int g(int);\n"
      "int f(struct N *p, int a[4], int n) {\n"
      "  int s = 0;\n"
      "  for (int i = 0; i < n; i++) { switch (a[i]) { case 0: s++; break; default: s += g(i) ? 1 : 2; } }\n"
      "  while (p && p->v > 0) { p = p->next; if (s > 10) goto out; }\n"
      "  do { s--; } while (s > 100);\n"
      "out:\n"
      "  return s + (p ? p->v : 0);\n"
      "}\n"
      "int main(void) { struct N n = {1, 0}; int a[4] = {1, 2}; return f(&n, a, 4); }\n");
  return r;
}

// Fragments inserted at random positions, including GNU extensions, a line directive, bare labels
// and control keywords without bodies.
const char* kTokens[] = {";", "{", "}", "(", ")", "*", "&", "++", "--", "goto out;", "break;", "continue;", "case 1:", "default:",
                         "int", "return", "sizeof", "[0]", "->v", ".v", "?", ":", ",", "0", "\"s\"", "__asm__(\"nop\");", "x",
                         "struct N", "static", "=", "+=", "&&", "||", "!", "(void)", "({ 1; })", "-2147483648", "1.5", "'c'",
                         "__builtin_expect(1, 0)", "typeof(n)", "register", "volatile", "unsigned", "char", "long long",
                         "\n# 3 \"other.c\"\n", "L:", "switch (0) {", "if (1)", "while (0)", "for (;;)", "{ int y = 1; }"};

// Applies 1 to 3 edits: delete up to 12 characters, insert a token padded with spaces, copy up to
// 40 characters from elsewhere (substr stops at the end), or swap two characters. The loop stops
// once the string is empty, since every edit takes rng() % s.size().
std::string mutate(const std::string& src, std::mt19937& rng) {
  std::string s = src;
  int edits = 1 + static_cast<int>(rng() % 3);
  for (int k = 0; k < edits && !s.empty(); ++k) {
    size_t pos = rng() % s.size();
    switch (rng() % 4) {
      case 0: s.erase(pos, 1 + rng() % 12); break;
      case 1: s.insert(pos, std::string(" ") + kTokens[rng() % (sizeof kTokens / sizeof *kTokens)] + " "); break;
      case 2: {
        size_t len = 1 + rng() % 40;
        size_t from = rng() % s.size();
        s.insert(pos, s.substr(from, len));
        break;
      }
      default: {
        size_t other = rng() % s.size();
        std::swap(s[pos], s[other]);
        break;
      }
    }
  }
  return s;
}

// Runs cleanUp, then use-def computation on each top-level statement of every function, then
// points-to analysis and its results, then the printer. The results go to a stream that is
// dropped, because only exceptions count here.
void runPipeline(cil::file& f) {
  cil_test::cleanUp(f);
  for (auto& fd : cil::fundecsOf(f))
    for (auto& s : fd->sbody->bstmts) cil::Usedef::computeDeepUseDefStmtKind(*s);
  cil::Ptranal::analyze_file(f);
  std::ostringstream os;
  cil::Ptranal::compute_results(true, os);
  cil_test::print(f);
}

TEST(CilFuzz, MutatedProgramsLowerOrFailWithTheLayersError) {
  // The built-in seed program keeps this from failing when the bench directory is absent.
  auto base = seeds();
  ASSERT_FALSE(base.empty());
  // CIL_FUZZ_ITERS and CIL_FUZZ_SEED let a longer fuzzing session run the same test.
  const char* it = std::getenv("CIL_FUZZ_ITERS");
  const char* sd = std::getenv("CIL_FUZZ_SEED");
  int iters = it ? std::atoi(it) : 600;
  // A fixed default seed replays the same mutations on every run unless CIL_FUZZ_SEED is set.
  std::mt19937 rng(sd ? static_cast<unsigned>(std::atoi(sd)) : 20261212u);
  int accepted = 0, rejected = 0, gccChecked = 0;
  // An empty diagnostic means GCC accepted the probe, so the GCC check is used only when GCC is
  // available.
  bool gcc = cil_test::gccCheck("int main(void) { return 0; }\n", "probe").empty();
  for (int iter = 0; iter < iters; ++iter) {
    std::string src = mutate(base[rng() % base.size()], rng);
    cil::FilePtr f;
    try {
      f = cil_test::parse(src, "fuzz.c");
    } catch (const cil::Error& e) {
      ++rejected;
      // The layer's error must also carry a message.
      EXPECT_NE(std::string(e.what()), "") << src;
      continue;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "foreign exception " << e.what() << " on:\n" << src;
      continue;
    }
    ++accepted;
    // What Clang accepts and we lower, GCC accepts back.
    if (gcc && gccChecked < std::max(40, iters / 15)) {
      ++gccChecked;
      std::string text = cil_test::print(*f);
      std::string diag = cil_test::gccCheck(text, "fuzz");
      EXPECT_EQ(diag, "") << "input:\n" << src << "\noutput:\n" << text;
    }
    try {
      runPipeline(*f);
    } catch (const cil::Error&) {
      // a pass may reject a shape it cannot handle; that is the layer's error
    } catch (const std::exception& e) {
      ADD_FAILURE() << "foreign exception " << e.what() << " in the passes on:\n" << src;
    }
  }
  // Both counts must be non-zero, which shows the mutations produce programs that lower as well as
  // programs that are rejected.
  EXPECT_GT(accepted, 0);
  EXPECT_GT(rejected, 0);
}

}  // namespace
