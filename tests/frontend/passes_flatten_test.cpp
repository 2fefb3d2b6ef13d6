// Field flattening: which objects' fields become variables, their names and kinds, and the
// malloc rule that switches flattening on.
#include "frontend/Failure.h"
#include "frontend/Flatten.h"
#include "passes_util.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace frontend;
using namespace passes_test;

namespace {

// flatten_offset turns a field path into a name suffix, s.a.b giving "_a_b". An array index in the
// path, as in s.a.arr[i], throws NotFound.
TEST(FlattenName, FieldPathsAndIndexes) {
  auto f = parse("struct A { int b; int arr[2]; }; struct T { struct A a; } s; int i;\n"
                 "int main(void) { s.a.b = 0; s.a.arr[i] = 0; return 0; }\n");
  auto ins = all_instrs(find_fun(*f, "main")->sbody);
  ASSERT_GE(ins.size(), 2u);
  EXPECT_EQ(flatten_offset(ins[0]->lv->off), "_a_b");
  EXPECT_THROW(flatten_offset(ins[1]->lv->off), NotFound);
}

// The file after flattening, with the CFG information the pass needs.
cil::FilePtr flattened(const std::string& code) {
  // prepareCFG and computeCFGInfo run on every function before flatten_fields, which relies on the
  // CFG information they add.
  auto f = parse(code);
  for (auto& fd : cil::fundecsOf(*f)) {
    cil::prepareCFG(*fd);
    cil::computeCFGInfo(*fd, false);
  }
  flatten_fields(*f);
  return f;
}

std::string instrs_of(const cil::file& f, const std::string& fn) {
  std::string r;
  // Concatenates the squashed text of every instruction in fn's body, including those inside
  // loops, so each case compares one string.
  for (auto& i : all_instrs(find_fun(f, fn)->sbody)) r += squash(cil::d_instr(i));
  return r;
}

const char* kHead =
    "void *malloc(unsigned int);\nvoid ext(void *);\nint c, x;\n"
    "struct N { int v; struct N *next; } gs;\nstruct M { int v; }; struct B { unsigned on : 1; int v; } gb;\n";

TEST(FlattenFields, WhatBecomesAVariable) {
  struct Case {
    const char* name;
    std::string main_body;  // main's body, on line 7 of the file
    std::string want;       // main's instructions after the pass
  };
  const std::vector<Case> cases = {
      {"two pointers to one block name one variable",
       "struct N *p = malloc(8u); struct N *q = p; p->v = 1; q->v = 2; x = p->v;",
       "p=(structN*)malloc(8U);q=p;malloc_7_v=1;malloc_7_v=2;x=malloc_7_v;"},
      {"a pointer field keeps its type, and a path through it names the object reached",
       "struct N *p = malloc(8u); p->next = p; p->next->v = 1; x = p->v;",
       "p=(structN*)malloc(8U);malloc_7_next=p;malloc_7_v=1;x=malloc_7_v;"},
      {"a local struct reached through its address",
       "struct N s; struct N *p = &s; p->v = 3; x = s.v; malloc(1u);", "p=&s;s_v=3;x=s_v;malloc(1U);"},
      {"a global struct is named after it", "struct N *p = &gs; p->v = 3; x = gs.v; malloc(1u);",
       "p=&gs;gs_v=3;x=gs_v;malloc(1U);"},
      {"a struct written as a whole keeps its fields", "struct N s, t; s.v = 1; t.v = 2; s = t; x = s.v; malloc(1u);",
       "s.v=1;t_v=2;s=t;x=s.v;malloc(1U);"},
      {"a pointer that may reach two structs", "struct N s, t; struct N *p = &s; if (c) p = &t; p->v = 1; x = s.v; malloc(1u);",
       "p=&s;p=&t;p->v=1;x=s.v;malloc(1U);"},
      {"a block allocated in a loop stands for many", "struct N *p; while (c) { p = malloc(8u); p->v = 1; x = p->v; }",
       "p=(structN*)malloc(8U);p->v=1;x=p->v;"},
      {"pointer arithmetic reaches other parts of a block", "struct N *p = malloc(16u); (p + 1)->v = 1; x = p->v;",
       "p=(structN*)malloc(16U);(p+1)->v=1;x=p->v;"},
      {"a function without definition may write what it is given",
       "struct N *p = malloc(8u); p->v = 1; ext(p); x = p->v;", "p=(structN*)malloc(8U);p->v=1;ext((void*)p);x=p->v;"},
      {"a write through another struct type", "struct N *p = malloc(8u); ((struct M *)p)->v = 1; x = p->v;",
       "p=(structN*)malloc(8U);((structM*)p)->v=1;x=p->v;"},
      {"a write through a pointer to a field", "struct N *p = malloc(8u); int *ip = &p->v; *ip = 1; x = p->v;",
       "p=(structN*)malloc(8U);ip=&p->v;*ip=1;x=p->v;"},
      {"a bit-field is not flattened, and writing it leaves the other fields flattened",
       "struct B *p = malloc(8u); p->v = 1; p->on = 1; x = p->on + p->v; gb.on = 1; gb.v = gb.on;",
       "p=(structB*)malloc(8U);malloc_7_v=1;p->on=1U;x=(int)p->on+malloc_7_v;gb.on=1U;gb_v=(int)gb.on;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = flattened(std::string(kHead) + "int main(void) {\n" + c.main_body + "\nreturn 0; }\n");
    EXPECT_EQ(instrs_of(*f, "main"), c.want);
  }
}

TEST(FlattenFields, NamesReadAsNoOtherVariablesVersions) {
  // A rule writes the variable v as _v, its versions as _v_1, ..., and with --instrument a
  // pointer v also as _v_length, _v_idx and _v_null: a field's variable takes a name
  // that neither reads so beside a variable of the file nor has one read so beside it.
  struct Case {
    const char* name;
    std::string before_main;  // after kHead
    std::string main_body;    // main's body, on its own line
    std::string want;         // main's instructions after the pass
  };
  // A clash gets the suffix ___0, as gs_v___0 beside a global gs_v. A field whose name clashes
  // with nothing, such as d_f_1, keeps its plain name.
  const std::vector<Case> cases = {
      {"a global of that name", "int gs_v;\n", "gs.v = 1; x = gs.v + gs_v; malloc(1u);", "gs_v___0=1;x=gs_v___0+gs_v;malloc(1U);"},
      {"a local named as its version", "", "int gs_v_1 = 2; gs.v = 1; x = gs.v + gs_v_1; malloc(1u);",
       "gs_v_1=2;gs_v___0=1;x=gs_v___0+gs_v_1;malloc(1U);"},
      {"a formal of another function named as its version", "int h(int gs_v_12) { return gs_v_12; }\n",
       "gs.v = 1; x = gs.v; malloc(1u);", "gs_v___0=1;x=gs_v___0;malloc(1U);"},
      {"a pointer of another function whose instrumentation it would name",
       "struct I { int idx; } gi;\nint h(void) { int *gi = 0; return gi != 0; }\n", "gi.idx = 1; x = gi.idx; malloc(1u);",
       "gi_idx___0=1;x=gi_idx___0;malloc(1U);"},
      {"a variable named as its instrumentation", "int h(void) { int gs_next_length = 0; return gs_next_length; }\n",
       "gs.next = &gs; malloc(1u);", "gs_next___0=&gs;malloc(1U);"},
      {"fields whose names read as versions of each other", "struct D { int f; int f_1; } d;\n",
       "d.f_1 = 2; d.f = 1; x = d.f + d.f_1; malloc(1u);", "d_f_1=2;d_f___0=1;x=d_f___0+d_f_1;malloc(1U);"},
      {"a block's field beside a variable named as its version", "",
       "int malloc_8_v_1 = 0; struct N *p = malloc(8u); p->v = 1; x = p->v + malloc_8_v_1;",
       "malloc_8_v_1=0;p=(structN*)malloc(8U);malloc_8_v___0=1;x=malloc_8_v___0+malloc_8_v_1;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string code = std::string(kHead) + c.before_main;
    // main's body on line 8, so that a block is named after that line
    while (std::count(code.begin(), code.end(), '\n') < 6) code += "\n";
    auto f = flattened(code + "int main(void) {\n" + c.main_body + "\nreturn 0; }\n");
    EXPECT_EQ(instrs_of(*f, "main"), c.want);
  }
}

TEST(FlattenFields, VariablesLiveWhereTheirObjectDoes) {
  // g and main each have a local s, and each flattens into a local of its own function. gi's
  // fields become globals initialised from gi's initialiser {5, 0}.
  auto f = flattened(std::string(kHead) + "struct N gi = {5, 0};\n" +
                     "void g(void) { struct N s; s.v = 1; }\n"
                     "int main(void) { struct N s; s.v = 0; g(); x = s.v + gi.v; gi.next = &gi; malloc(1u); return 0; }\n");
  EXPECT_EQ(instrs_of(*f, "g"), "s_v=1;");
  EXPECT_EQ(instrs_of(*f, "main"), "s_v=0;g();x=s_v+gi_v;gi_next=&gi;malloc(1U);");
  // Each function's own local: the same name, two records.
  cil::VarinfoPtr in_g, in_main;
  for (auto& v : find_fun(*f, "g")->slocals) if (v->vname == "s_v") in_g = v;
  for (auto& v : find_fun(*f, "main")->slocals) if (v->vname == "s_v") in_main = v;
  ASSERT_TRUE(in_g && in_main);
  EXPECT_NE(in_g, in_main);
  EXPECT_FALSE(in_g->vglobal);
  // A global struct's fields are globals defined after it, starting as it does.
  std::vector<std::string> after;
  bool seen = false;
  // Collects the variable globals right after gi and stops at the first other kind of global, so
  // only gi's new field variables are expected there.
  for (auto& g : f->globals) {
    if (g->kind == cil::GlobalKind::GVar && g->var->vname == "gi") seen = true;
    else if (seen && g->kind == cil::GlobalKind::GVar) after.push_back(cil::d_global(g));
    else if (seen) break;
  }
  ASSERT_EQ(after.size(), 2u);
  // In field order, gi_v takes 5 and gi_next takes the null pointer from gi's initialiser.
  EXPECT_NE(squash(after[0]).find("intgi_v=5;"), std::string::npos) << after[0];
  EXPECT_NE(squash(after[1]).find("structN*gi_next=(structN*)0;"), std::string::npos) << after[1];
}

TEST(FlattenFields, LocalsThatOtherActivationsMayReachKeepTheirFields) {
  // Through a call (recursion would reach the caller's struct) and through a global.
  auto f = flattened(std::string(kHead) +
                     "struct N *gp;\n"
                     "void set(struct N *p) { p->v = 2; }\n"
                     "int main(void) { struct N s, t; s.v = 1; set(&s); t.v = 1; gp = &t; x = s.v + t.v; malloc(1u); return 0; }\n");
  // Neither s nor t is flattened in main, and set's write through p is unchanged.
  EXPECT_EQ(instrs_of(*f, "main"), "s.v=1;set(&s);t.v=1;gp=&t;x=s.v+t.v;malloc(1U);");
  EXPECT_EQ(instrs_of(*f, "set"), "p->v=2;");
}

// Flattening switches on when malloc is mentioned exactly once, or twice within one function. No
// mention, one mention in each of two functions, or three in one function leave it off. Taking
// malloc's address counts as a mention, while calling through fp does not, so the last case has
// one mention and flattens.
TEST(MallocRule, FlattenOnlyForOneMentionOrTwoInOneFunction) {
  const std::string pre = "void *malloc(unsigned int n);\nstruct T { int f; };\n";
  struct Case {
    std::string body;
    bool flatten;
  };
  const std::vector<Case> cases = {
      {"int main(void) { return 0; }", false},
      {"int main(void) { struct T *p = malloc(4u); return p->f; }", true},
      {"void *h(void) { return malloc(4u); } int main(void) { void *p = malloc(4u); return 0; }", false},
      {"int main(void) { void *p = malloc(4u); void *q = malloc(8u); return 0; }", true},
      {"int main(void) { void *p = malloc(4u); p = malloc(4u); p = malloc(4u); return 0; }", false},
      {"void *(*fp)(unsigned int) = &malloc; int main(void) { return 0; }", true},
      {"int main(void) { void *(*fp)(unsigned int) = malloc; void *p = fp(4); return 0; }", true},
  };
  for (const Case& c : cases) {
    auto f = parse(pre + c.body + "\n");
    EXPECT_EQ(should_flatten(*f), c.flatten) << c.body;
  }
}

TEST(MallocRule, CountsEveryLvalueNamingMalloc) {
  auto f = parse("void *malloc(unsigned int n);\nvoid *(*g)(unsigned int) = malloc;\n"
                 "int main(void) { void *p = malloc(1u); void *(*h)(unsigned int) = &malloc; return 0; }\n");
  int n = 0;
  countMallocCalls v(n);
  cil::visitCilFile(v, *f);
  // g's initialiser, the call malloc(1u) and &malloc each name malloc, giving 3; the visitor adds
  // to the n it was built with.
  EXPECT_EQ(n, 3);
}

}  // namespace
