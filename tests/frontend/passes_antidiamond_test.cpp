// If-statement merging.
#include "frontend/AntiDiamond.h"
#include "passes_util.h"

#include <gtest/gtest.h>

#include <random>

using namespace frontend;
using namespace passes_test;

namespace {

// Globals shared by every test body. f is only declared, and the cases below expect a call to it
// to count as possibly writing any global.
const char* kDecls = "int x, y, z, a, b, c, d, e; int f(void);\n";

// main's body after the pass, as squashed C text of its top-level statements, one per entry.
std::vector<std::string> merged(const std::string& body, cil::FilePtr* keep = nullptr) {
  // The body is pasted inside main, so declarations in it, such as int u, become main's locals,
  // and only main's top-level list is inspected afterwards.
  auto f = parse(std::string(kDecls) + "void main(void) { " + body + " }\n");
  remove_diamonds(*f);
  // Line directives are switched off before printing, so the squashed text holds only the
  // statements and can be compared with literals such as "if(x>0){a=1;b=2;}".
  cil::lineDirectiveStyle = std::nullopt;
  std::vector<std::string> r;
  // Only top-level statements get an entry; a nested if is part of its parent's text.
  for (auto& s : find_fun(*f, "main")->sbody->bstmts) r.push_back(squash(cil::d_stmt(s)));
  // The caller may keep the transformed file to look at nested statements that the flattened texts
  // hide.
  if (keep) *keep = f;
  return r;
}

// rfind with position 0 is a prefix test, so an entry counts only when it starts with "if(".
// Nested ifs are not counted, and neither is an entry that begins with anything else, such as a
// label.
int top_ifs(const std::vector<std::string>& stmts) {
  int n = 0;
  for (auto& s : stmts) n += s.rfind("if(", 0) == 0;
  return n;
}

// Each entry is followed by "|", the last one too, so {"a=1;", "b=2;"} gives "a=1;|b=2;|". Two
// lists therefore compare equal only with the same entries in the same order.
std::string joined(const std::vector<std::string>& v) {
  std::string r;
  for (auto& s : v) r += s + "|";
  return r;
}

TEST(AntiDiamond, MergeCases) {
  struct Case {
    std::string name, body;
    int ifs;                  // if-statements left in main, nested ones included
    std::vector<std::string> in_order;  // texts that must appear in this order
  };
  // A count of 2 with no texts means the pair must stay apart. Where merging happens, the ordered
  // texts show where moved statements end up. In "movable statement goes after", y=1; must come
  // after both a=1; and b=2;, so the statements between the pair follow the merged if.
  const std::vector<Case> cases = {
      {"adjacent", "if (x > 0) a = 1; if (x > 0) b = 2;", 1, {"if(x>0)", "a=1;", "b=2;"}},
      {"else branches join too", "if (x > 0) a = 1; else c = 1; if (x > 0) b = 2; else d = 2;", 1,
       {"a=1;", "b=2;", "else", "c=1;", "d=2;"}},
      {"movable statement goes after", "if (x > 0) a = 1; y = 1; if (x > 0) b = 2;", 1, {"a=1;", "b=2;", "y=1;"}},
      {"between reads what the second writes", "if (x > 0) a = 1; z = x; if (x > 0) x = 2;", 2, {}},
      {"second reads what between writes", "if (x > 0) a = 1; y = 1; if (x > 0) b = y;", 2, {}},
      {"second's condition reads what between writes", "if (x > 0) a = 1; x = 3; if (x > 0) b = 1;", 2, {}},
      {"call result is a write", "if (x > 0) a = 1; x = f(); if (x > 0) b = 2;", 2, {}},
      {"a call may write any global", "if (x > 0) a = 1; f(); if (x > 0) b = 2;", 2, {}},
      {"a call leaves locals alone and moves after a second if that cannot block",
       "int u = x, v = 0, w = 0; if (u > 0) v = 1; w = f(); if (u > 0) v = 2;", 1, {"if(u>0)", "v=1;", "v=2;", "w=f();"}},
      {"a call does not move after a second if that may block",
       "int u = x, v = 0, w = 0; if (u > 0) v = 1; w = f(); if (u > 0) f();", 2, {}},
      {"first then-branch writes the condition", "if (x > 0) x = 0; if (x > 0) b = 2;", 2, {}},
      {"first else-branch writes the condition", "if (x > 0) a = 1; else x = 1; if (x > 0) b = 2;", 2, {}},
      {"first branch writes what the condition reads through a pointer", "int *p = &y; if (x > *p) y = 1; if (x > *p) b = 2;", 2, {}},
      {"first branch writes what the condition does not read", "int *p = &y; if (x > *p) z = 1; if (x > *p) b = 2;", 1, {}},
      {"write through a pointer between, condition on an address-taken variable",
       "int u = 0, v = 0; int *p = &u; if (u == 0) v = 1; *p = 1; if (u == 0) v = 2;", 2, {}},
      {"write through a pointer in the first branch", "int u = 0, v = 0; int *p = &u; if (u == 0) *p = 1; if (u == 0) v = 2;", 2, {}},
      {"write through a pointer, condition on variables it cannot reach",
       "int u = 0, v = 0, w = 0; int *p = &w; if (u == 0) v = 1; if (u == 0) v = 2; *p = 1;", 1, {"v=1;", "v=2;"}},
      {"between writes an element the second reads", "int u = x, v = 0, arr[2]; if (u > 0) v = 1; arr[0] = 1; if (u > 0) v = arr[0];",
       2, {}},
      {"labelled second if", "if (x > 0) a = 1; L: if (x > 0) b = 2; if (y) goto L;", 3, {}},
      {"labelled first if", "L: if (x > 0) a = 1; if (x > 0) b = 2; if (y) goto L;", 3, {}},
      {"label inside the second if", "if (x > 0) a = 1; if (x > 0) { L: b = 2; } if (y) goto L;", 3, {}},
      {"second body leaves before the statements between",
       "int u = x, v = 0; while (1) { if (u > 0) v = 1; v = 2; if (u > 0) break; u = 1; }", 2, {}},
      {"a jump to an error location ends the path wherever it stands",
       "if (x > 0) a = 1; b = 2; if (x > 0) { if (c) goto ERROR; } ERROR: d = 1;", 2, {"a=1;", "gotoERROR;", "b=2;"}},
      {"a jump to an error location between does not move after a second if that may block",
       "if (x > 0) a = 1; if (c) goto ERROR; if (x > 0) { while (1) { } } ERROR: d = 1;", 3, {}},
      {"nor after one that calls", "if (x > 0) a = 1; if (c) goto ERROR; if (x > 0) f(); ERROR: d = 1;", 3, {}},
      {"a jump elsewhere leaves before the statements between",
       "if (x > 0) a = 1; b = 2; if (x > 0) { if (c) goto L; } L: d = 1;", 3, {}},
      {"a break inside a loop of the second body does not leave it",
       "int u = x, v = 0, w = 0; if (u > 0) v = 1; w = 2; if (u > 0) { while (1) break; }", 1, {}},
      {"three in a row", "if (x > 0) a = 1; if (x > 0) b = 2; if (x > 0) c = 3;", 1, {"a=1;", "b=2;", "c=3;"}},
      {"first pair blocks later pairs", "if (x > 0) a = 1; z = x; if (x > 0) x = 2; if (y > 0) b = 1; if (y > 0) c = 1;",
       4, {}},
      {"earliest if with a partner goes first, its partner's neighbours follow later",
       "if (x > 0) a = 1; if (y > 0) b = 1; if (y > 0) c = 1; if (x > 0) d = 1;", 2,
       {"if(x>0)", "a=1;", "d=1;", "if(y>0)", "b=1;", "c=1;"}},
      {"layout does not matter", "if (x>0) a = 1; if ((x) > (0)) b = 2;", 1, {"a=1;", "b=2;"}},
      {"commuted condition differs", "if (x > 0) a = 1; if (0 < x) b = 2;", 2, {}},
      {"different conditions", "if (x > 0) a = 1; if (x > 1) b = 2;", 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cil::FilePtr f;
    auto stmts = merged(c.body, &f);
    // count_kind walks the whole body, so unlike top_ifs it also counts ifs nested in other
    // statements; the joined list is printed on failure.
    EXPECT_EQ(count_kind(find_fun(*f, "main")->sbody, cil::StmtKind::If), c.ifs) << joined(stmts);
    std::string all = joined(stmts);
    // at marks the end of the last found text, so each text must start after the previous one
    // ends. For "adjacent", "if(x>0)" ends at 7, and "a=1;" is then searched from there.
    size_t at = 0;
    for (auto& t : c.in_order) {
      size_t k = all.find(t, at);
      EXPECT_NE(k, std::string::npos) << t << " in " << all;
      // On a miss at stays put, so the remaining texts are still checked from the last text found.
      if (k != std::string::npos) at = k + t.size();
    }
  }
}

// Sequences of merges in one list whose outcome depends on their order: each merge takes
// the earliest if that has a partner and its next partner, the statements between move
// after the merged if, and the first pair that may not merge ends the merging in that list.
TEST(AntiDiamond, MergeSequences) {
  struct Case {
    std::string name, body;
    std::vector<std::string> stmts;  // main's top-level statements afterwards, squashed
  };
  // In "a blocking pair in the middle", a=1 and b=2 merge first. Then z = x stands between and the
  // next if writes x, so that pair is rejected, and the last if(x>0) stays apart although it could
  // merge.
  const std::vector<Case> cases = {
      {"three in a row", "if (x > 0) a = 1; if (x > 0) b = 2; if (x > 0) c = 3;", {"if(x>0){a=1;b=2;c=3;}"}},
      {"four in a row", "if (x > 0) a = 1; if (x > 0) b = 2; if (x > 0) c = 3; if (x > 0) d = 4;",
       {"if(x>0){a=1;b=2;c=3;d=4;}"}},
      {"three with statements between, which keep their order",
       "if (x > 0) a = 1; y = 1; if (x > 0) b = 2; z = 1; if (x > 0) c = 3;",
       {"if(x>0){a=1;b=2;c=3;}", "y=1;", "z=1;"}},
      {"four with statements between, else branches too",
       "if (x > 0) a = 1; else e = 1; y = 1; if (x > 0) b = 2; z = 1; if (x > 0) c = 3; else e = 3; y = 2; if (x > 0) d = 4;",
       {"if(x>0){a=1;b=2;c=3;d=4;}else{e=1;e=3;}", "y=1;", "z=1;", "y=2;"}},
      {"a blocking pair in the middle stops the list, even for a pair that could merge alone",
       "if (x > 0) a = 1; if (x > 0) b = 2; z = x; if (x > 0) x = 3; if (x > 0) d = 4;",
       {"if(x>0){a=1;b=2;}", "z=x;", "if(x>0){x=3;}", "if(x>0){d=4;}"}},
      {"what moved after an earlier merge still stands between: y = 1 blocks the third",
       "if (x > 0) a = 1; y = 1; if (x > 0) b = 2; z = 2; if (x > 0) c = y;",
       {"if(x>0){a=1;b=2;}", "y=1;", "z=2;", "if(x>0){c=y;}"}},
      {"a branch taken in writes the condition: the next partner may not join",
       "if (x > 0) a = 1; if (x > 0) x = 0; if (x > 0) c = 1;", {"if(x>0){a=1;x=0;}", "if(x>0){c=1;}"}},
      {"interleaved conditions: the first merges around the second, which then merges alone",
       "if (x > 0) a = 1; if (y > 0) b = 1; if (x > 0) c = 1; if (y > 0) d = 1; if (x > 0) e = 1;",
       {"if(x>0){a=1;c=1;e=1;}", "if(y>0){b=1;d=1;}"}},
      {"a merged group before a blocked one stays merged",
       "if (x > 0) a = 1; if (x > 0) b = 1; if (y > 0) c = 1; z = y; if (y > 0) y = 2; if (x > 0) d = 1;",
       {"if(x>0){a=1;b=1;d=1;}", "if(y>0){c=1;}", "z=y;", "if(y>0){y=2;}"}},
      {"a blocked first pair keeps a later group apart",
       "if (x > 0) a = 1; z = x; if (x > 0) x = 2; if (y > 0) b = 1; if (y > 0) c = 1;",
       {"if(x>0){a=1;}", "z=x;", "if(x>0){x=2;}", "if(y>0){b=1;}", "if(y>0){c=1;}"}},
      {"the branches joined merge their own ifs afterwards",
       "if (x > 0) { if (y > 0) a = 1; } b = 1; if (x > 0) { if (y > 0) c = 1; if (y > 0) d = 1; }",
       {"if(x>0){if(y>0){a=1;c=1;d=1;}}", "b=1;"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing the joined strings checks the number, order and text of the top-level statements
    // at once.
    EXPECT_EQ(joined(merged(c.body)), joined(c.stmts));
  }
}

// Merging one pair at a time, as a pass over the file that tries in each block only the
// earliest if with a partner and does not look into a block it changed, repeated until a
// pass merges nothing. Sets are collected afresh for every test.
class OnePairAtATime : public cil::nopCilVisitor {
 public:
  // Set whenever a block is replaced; the driving loop clears it before each pass and stops after
  // a pass that leaves it false.
  bool changed = false;
  // For each if in order it looks for the next later if whose printed condition is the same. The
  // first if that has such a partner decides the whole block, whether its pair merges or not.
  cil::visitAction<cil::BlockPtr> vblock(const cil::BlockPtr& b) override {
    const auto& ss = b->bstmts;
    for (size_t i = 0; i < ss.size(); ++i) {
      if (ss[i]->skind != cil::StmtKind::If) continue;
      for (size_t j = i + 1; j < ss.size(); ++j) {
        // Conditions match by printed text, so "(x) > (0)" pairs with "x > 0" while "0 < x" does
        // not.
        if (ss[j]->skind != cil::StmtKind::If || cil::d_exp(ss[j]->exp) != cil::d_exp(ss[i]->exp)) continue;
        // Copied before the list is rebuilt, since the new list puts these statements after the
        // merged if.
        std::vector<cil::StmtPtr> between(ss.begin() + i + 1, ss.begin() + j);
        // A rejected pair ends the work on this block without trying any later if; DoChildren
        // still lets nested blocks be visited.
        if (!chk_merge(ss[i], between, ss[j])) return cil::DoChildren;
        // The new list is the statements before i, the merged if, the statements between, then
        // everything after j.
        std::vector<cil::StmtPtr> r(ss.begin(), ss.begin() + i);
        r.push_back(combine_ite(ss[i], ss[j]));
        r.insert(r.end(), between.begin(), between.end());
        r.insert(r.end(), ss.begin() + j + 1, ss.end());
        changed = true;
        // ChangeTo replaces the block without visiting the new one, so at most one merge happens
        // per block in each pass.
        return cil::ChangeTo(cil::mkBlock(std::move(r)));
      }
    }
    return cil::DoChildren;
  }
};

// Random lists of ifs over few conditions, with assignments, calls, jumps, loops and
// nested lists between: the pass gives what one merge at a time gives.
TEST(AntiDiamond, SameAsOneMergeAtATime) {
  // Only three conditions, so random lists repeat them often enough to form pairs.
  const std::vector<std::string> conds = {"x > 0", "y == 1", "x > 0 && y"};
  // These statements write x and y, which the conditions read, call f and jump to ERROR, so many
  // generated pairs are blocked.
  const std::vector<std::string> simple = {"a = 1;", "c = a;", "d = x;", "z = c;", "a = d;", "c = 2;",
                                           "x = 2;", "b = c;", "f();",   "y = 1;", "if (c) goto ERROR;"};
  // A fixed seed builds the same 400 programs on every run, so a failure can be reproduced from
  // the traced body.
  std::mt19937 rng(20240607);
  // Uniform in 0 to n - 1; every call here passes an n of at least 1.
  auto pick = [&rng](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  // A list has 1 to 12 statements at the top and 1 to 3 below. Six draws in ten give an if while
  // depth is under 3, with an else one time in four. One draw in ten gives a while loop while
  // depth is under 2, sometimes ending in break. Otherwise the entry is a simple statement, so at
  // depth 3 every entry is simple.
  std::function<std::string(int)> list = [&](int depth) {
    std::string r;
    for (size_t k = 0, n = 1 + pick(depth ? 3 : 12); k < n; ++k) {
      size_t what = pick(10);
      if (what < 6 && depth < 3) {
        r += "if (" + conds[pick(conds.size())] + ") { " + list(depth + 1) + " }";
        if (pick(4) == 0) r += " else { " + list(depth + 1) + " }";
      } else if (what == 6 && depth < 2) {
        r += "while (c < 3) { c = c + 1; " + list(depth + 1) + (pick(2) ? " break;" : "") + " }";
      } else {
        r += simple[pick(simple.size())];
      }
      r += "\n";
    }
    return r;
  };
  int merges = 0, most = 0;
  for (int round = 0; round < 400; ++round) {
    // The label is appended so every generated goto ERROR has a target.
    const std::string body = list(0) + "ERROR: d = 1;";
    SCOPED_TRACE(body);
    // Both passes change the file they are given, so the same body is parsed twice.
    auto fast = parse(std::string(kDecls) + "void main(void) { " + body + " }\n");
    auto slow = parse(std::string(kDecls) + "void main(void) { " + body + " }\n");
    const int before = count_kind(find_fun(*fast, "main")->sbody, cil::StmtKind::If);
    remove_diamonds(*fast);
    OnePairAtATime ref;
    // Passes repeat until one merges nothing.
    do {
      ref.changed = false;
      cil::visitCilFileSameGlobals(ref, *slow);
    } while (ref.changed);
    cil::lineDirectiveStyle = std::nullopt;
    const auto fast_body = find_fun(*fast, "main")->sbody, slow_body = find_fun(*slow, "main")->sbody;
    // ASSERT stops this test at the first program that differs, with its body in the trace.
    ASSERT_EQ(cil::d_block(fast_body), cil::d_block(slow_body));
    // Each merge turns two ifs into one, so the drop in the if count is the number of merges in
    // this program.
    const int now = before - count_kind(fast_body, cil::StmtKind::If);
    merges += now;
    most = std::max(most, now);
  }
  // The programs must exercise the pass: many merges, and programs with several.
  EXPECT_GT(merges, 300);
  // Requires one program with at least four merges, so long chains are covered and not only single
  // pairs.
  EXPECT_GE(most, 4);
}

// An inner pair merges inside if (c)'s then-branch, but neither joins the top-level if (x > 0),
// since only ifs of the same list are paired. So main keeps two top-level ifs, and if (c) keeps
// one inner if.
TEST(AntiDiamond, NestedIfsMergeWithinTheirOwnBlock) {
  cil::FilePtr f;
  auto stmts = merged("if (c) { if (x > 0) a = 1; if (x > 0) b = 1; } if (x > 0) d = 1;", &f);
  EXPECT_EQ(top_ifs(stmts), 2);
  auto body = find_fun(*f, "main")->sbody;
  cil::StmtPtr outer;
  for (auto& s : body->bstmts)
    if (s->skind == cil::StmtKind::If && squash(cil::d_exp(s->exp)) == "c") outer = s;
  ASSERT_TRUE(outer);
  int inner = 0;
  // Only statements directly in the then-branch are counted.
  for (auto& s : outer->b1->bstmts) inner += s->skind == cil::StmtKind::If;
  EXPECT_EQ(inner, 1);
}

TEST(AntiDiamond, MergedIfHasNoLineAndBothLabelSets) {
  cil::FilePtr f;
  // The newline puts the two ifs on different lines; the merged if is expected to carry line -1
  // while keeping the file name t.c.
  merged("if (x > 0) a = 1;\n if (x > 0) b = 2;", &f);
  auto body = find_fun(*f, "main")->sbody;
  cil::StmtPtr m;
  for (auto& s : body->bstmts)
    if (s->skind == cil::StmtKind::If && squash(cil::d_exp(s->exp)) == "x>0") m = s;
  ASSERT_TRUE(m);
  EXPECT_EQ(m->loc.line, -1);
  EXPECT_EQ(m->loc.file, "t.c");
  // The pass never merges an if with a label; combining two keeps both label lists.
  auto s1 = cil::mkIf(cil::one(), cil::mkBlock({}), cil::mkBlock({}), cil::locUnknown);
  auto s2 = cil::mkIf(cil::one(), cil::mkBlock({}), cil::mkBlock({}), cil::locUnknown);
  s1->labels.push_back(cil::label{cil::LabelKind::Label, "A", nullptr, cil::locUnknown, true});
  s2->labels.push_back(cil::label{cil::LabelKind::Label, "B", nullptr, cil::locUnknown, true});
  auto c = combine_ite(s1, s2);
  ASSERT_EQ(c->labels.size(), 2u);
  EXPECT_EQ(c->labels[0].name, "A");
  EXPECT_EQ(c->labels[1].name, "B");
}

// stmt_sets summarises a statement by the variable names it writes and mentions, plus flags for
// memory access, globals and calls; chk_commute and may_interfere work on these summaries.
TEST(AntiDiamond, SetsNameVariablesAndSummarisePointersAndCalls) {
  // The parser puts the local initialiser u = 0 in the same statement as *p = 1, which is why
  // instrs[0] writes u.
  auto f = parse(std::string(kDecls) + "int *p; void main(void) { int u = 0, v; *p = 1; if (x > 0) y = *p; u = f(); v = u; }\n");
  auto& stmts = find_fun(*f, "main")->sbody->bstmts;
  std::vector<cil::StmtPtr> instrs;
  cil::StmtPtr ite;
  for (auto& s : stmts) {
    if (s->skind == cil::StmtKind::Instr) instrs.push_back(s);
    if (s->skind == cil::StmtKind::If) ite = s;
  }
  ASSERT_TRUE(instrs.size() >= 2 && ite);
  StmtSets setp = stmt_sets(instrs[0]);
  EXPECT_TRUE(setp.written.count("u"));  // u = 0 shares the statement
  // A write through *p does not name p as written; it only sets mem_write.
  EXPECT_FALSE(setp.written.count("p"));
  EXPECT_TRUE(setp.mem_write);
  EXPECT_FALSE(setp.calls);
  StmtSets second = stmt_sets(ite);
  // occurring lists every name in the if, including the pointer p it reads through.
  EXPECT_EQ(second.occurring, StrSet({"p", "x", "y"}));
  EXPECT_TRUE(second.mem_any);
  EXPECT_TRUE(second.glob_any);
  // *p is written between and the second if reads *p: they do not commute.
  EXPECT_FALSE(chk_commute({instrs[0]}, ite));
  StmtSets call = stmt_sets(instrs[1]);
  // A call sets both calls and stalls, and the variable receiving its result counts as written.
  EXPECT_TRUE(call.calls && call.stalls && call.written.count("u"));
  // The call may write globals and the if reads them, so the two summaries interfere.
  EXPECT_TRUE(may_interfere(call, second));
}

TEST(AntiDiamond, CombineRejectsNonIfs) {
  auto s = cil::mkInstrStmt({});
  auto i = cil::mkIf(cil::one(), cil::mkBlock({}), cil::mkBlock({}), cil::locUnknown);
  // combine_ite throws when its first argument is not an if.
  EXPECT_ANY_THROW(combine_ite(s, i));
}

}  // namespace
