// If-statement merging.
#include "frontend/AntiDiamond.h"
#include "passes_util.h"

#include <gtest/gtest.h>

using namespace frontend;
using namespace passes_test;

namespace {

const char* kDecls = "int x, y, z, a, b, c, d, e; int f(void);\n";

// main's body after the pass, as squashed C text of its top-level statements, one per entry.
std::vector<std::string> merged(const std::string& body, cil::FilePtr* keep = nullptr) {
  auto f = parse(std::string(kDecls) + "void main(void) { " + body + " }\n");
  remove_diamonds(*f);
  cil::lineDirectiveStyle = std::nullopt;
  std::vector<std::string> r;
  for (auto& s : find_fun(*f, "main")->sbody->bstmts) r.push_back(squash(cil::d_stmt(s)));
  if (keep) *keep = f;
  return r;
}

int top_ifs(const std::vector<std::string>& stmts) {
  int n = 0;
  for (auto& s : stmts) n += s.rfind("if(", 0) == 0;
  return n;
}

std::string joined(const std::vector<std::string>& v) {
  std::string r;
  for (auto& s : v) r += s + "|";
  return r;
}

TEST(AntiDiamond, MergeCases) {
  struct Case {
    std::string name, body;
    int ifs;                  // if-statements left at the top level
    std::vector<std::string> in_order;  // texts that must appear in this order
  };
  const std::vector<Case> cases = {
      {"adjacent", "if (x > 0) a = 1; if (x > 0) b = 2;", 1, {"if(x>0)", "a=1;", "b=2;"}},
      {"else branches join too", "if (x > 0) a = 1; else c = 1; if (x > 0) b = 2; else d = 2;", 1,
       {"a=1;", "b=2;", "else", "c=1;", "d=2;"}},
      {"movable statement goes after", "if (x > 0) a = 1; y = 1; if (x > 0) b = 2;", 1, {"a=1;", "b=2;", "y=1;"}},
      {"between reads what the second writes", "if (x > 0) a = 1; z = x; if (x > 0) x = 2;", 2, {}},
      {"second reads what between writes", "if (x > 0) a = 1; y = 1; if (x > 0) b = y;", 2, {}},
      {"second's condition reads what between writes", "if (x > 0) a = 1; x = 3; if (x > 0) b = 1;", 2, {}},
      {"call result is not a write", "if (x > 0) a = 1; x = f(); if (x > 0) b = 2;", 1, {"a=1;", "b=2;", "x=f();"}},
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
    auto stmts = merged(c.body);
    EXPECT_EQ(top_ifs(stmts), c.ifs) << joined(stmts);
    std::string all = joined(stmts);
    size_t at = 0;
    for (auto& t : c.in_order) {
      size_t k = all.find(t, at);
      EXPECT_NE(k, std::string::npos) << t << " in " << all;
      if (k != std::string::npos) at = k + t.size();
    }
  }
}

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
  for (auto& s : outer->b1->bstmts) inner += s->skind == cil::StmtKind::If;
  EXPECT_EQ(inner, 1);
}

TEST(AntiDiamond, MergedIfHasNoLineAndBothLabelSets) {
  cil::FilePtr f;
  merged("if (x > 0) a = 1;\n L: if (x > 0) b = 2;\n if (y) goto L;", &f);
  auto body = find_fun(*f, "main")->sbody;
  cil::StmtPtr m;
  for (auto& s : body->bstmts)
    if (s->skind == cil::StmtKind::If && squash(cil::d_exp(s->exp)) == "x>0") m = s;
  ASSERT_TRUE(m);
  EXPECT_EQ(m->loc.line, -1);
  EXPECT_EQ(m->loc.file, "t.c");
  bool has_L = false;
  for (auto& l : m->labels) has_L |= l.kind == cil::LabelKind::Label && l.name == "L";
  EXPECT_TRUE(has_L);
  // The jump to L reaches the merged statement, which stands in the body.
  int gotos = 0;
  walk(body, [&](const cil::StmtPtr& s) {
    if (s->skind == cil::StmtKind::Goto) {
      ++gotos;
      EXPECT_EQ(s->target, m.get());
    }
  });
  EXPECT_EQ(gotos, 1);
}

TEST(AntiDiamond, CommuteTestUsesTargetTextsAndVariableNames) {
  auto f = parse(std::string(kDecls) + "int *p; void main(void) { *p = 1; if (x > 0) y = *p; }\n");
  auto& stmts = find_fun(*f, "main")->sbody->bstmts;
  cil::StmtPtr setp, ite;
  for (auto& s : stmts) {
    if (s->skind == cil::StmtKind::Instr && !setp) setp = s;
    if (s->skind == cil::StmtKind::If) ite = s;
  }
  ASSERT_TRUE(setp && ite);
  EXPECT_EQ(written_set(setp), StrSet({"*p"}));
  EXPECT_EQ(occurring_set(ite), StrSet({"p", "x", "y"}));
  // *p is written between; the second if mentions p, x and y, but not the text *p.
  EXPECT_TRUE(chk_commute({setp}, ite));
}

TEST(AntiDiamond, CombineRejectsNonIfs) {
  auto s = cil::mkInstrStmt({});
  auto i = cil::mkIf(cil::one(), cil::mkBlock({}), cil::mkBlock({}), cil::locUnknown);
  EXPECT_ANY_THROW(combine_ite(s, i));
}

}  // namespace
