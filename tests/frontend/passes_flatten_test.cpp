// Field flattening: flattened names, what stays, and the malloc rule that switches it on.
#include "frontend/Failure.h"
#include "frontend/Flatten.h"
#include "passes_util.h"

#include <gtest/gtest.h>

using namespace frontend;
using namespace passes_test;

namespace {

const char* kDecls =
    "struct T { int f; int arr[4]; struct T *q; struct T *r; struct S2 { int b; } a; };\n"
    "struct T s; struct T *p; struct T **pp; struct T as[3]; int i; int x; int *ip; char *cp;\n";

// The target of the first assignment of main, whose body is `stmt`.
cil::LvalPtr target_of(const cil::file& f) {
  for (auto& ins : all_instrs(find_fun(f, "main")->sbody))
    if (ins->kind == cil::InstrKind::Set) return ins->lv;
  return nullptr;
}

TEST(FlattenName, AccessPathsAndTheirNames) {
  struct Case {
    std::string lhs;
    std::string name;  // empty: no flattened name
  };
  const std::vector<Case> cases = {
      {"p->f", "p_f"},
      {"s.a.b", "s_a_b"},
      {"p->q->r->f", "p_q_r_f"},
      {"(*pp)->f", "pp_f"},
      {"s.q->f", "s_q_f"},
      {"s.f", "s_f"},
      {"s.arr[i]", ""},
      {"as[i].f", ""},
      {"((struct T *)cp)->f", ""},
      {"(p + 1)->f", ""},
      {"*ip", "ip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lhs);
    auto f = parse(std::string(kDecls) + "int main(void) { " + c.lhs + " = 0; return 0; }\n");
    auto lv = target_of(*f);
    ASSERT_TRUE(lv);
    if (c.name.empty()) {
      EXPECT_THROW(flatten_lval(lv), NotFound);
    } else {
      EXPECT_EQ(flatten_lval(lv), c.name);
    }
  }
}

TEST(FlattenName, ArrayValuedPathsHaveNone) {
  auto f = parse(std::string(kDecls) + "int main(void) { ip = p->arr; return 0; }\n");
  auto ins = all_instrs(find_fun(*f, "main")->sbody);
  ASSERT_FALSE(ins.empty());
  // p->arr decays to a pointer: the value is StartOf(p->arr).
  auto e = ins[0]->e;
  while (e->kind == cil::ExpKind::CastE) e = e->e1;
  ASSERT_EQ(e->kind, cil::ExpKind::StartOf);
  EXPECT_THROW(flatten_lval(e->lv), NotFound);
}

std::string flattened_body(const std::string& body) {
  auto f = parse(std::string(kDecls) + "int main(void) { " + body + " return 0; }\n");
  flattenCompoundExpVisitor v;
  cil::visitCilFile(v, *f);
  std::string r;
  for (auto& i : all_instrs(find_fun(*f, "main")->sbody)) r += squash(cil::d_instr(i));
  return r;
}

TEST(FlattenVisitor, ReplacesFieldAccessesWhereverTheyStand) {
  struct Case {
    std::string body, want;
  };
  const std::vector<Case> cases = {
      {"p->f = x;", "p_f=x;"},
      {"x = p->q->r->f + 1;", "x=p_q_r_f+1;"},
      {"ip = &p->f;", "ip=&p_f;"},
      {"s.arr[i] = 1;", "s.arr[i]=1;"},
      {"x = as[i].f;", "x=as[i].f;"},
      // The dereference has no offset: it and what is inside it stay.
      {"x = *(ip + p->f);", "x=*(ip+p->f);"},
  };
  for (const Case& c : cases) EXPECT_EQ(flattened_body(c.body), c.want) << c.body;
}

TEST(FlattenVisitor, EveryOccurrenceGetsItsOwnGlobalIntRecord) {
  auto f = parse(std::string(kDecls) + "int main(void) { p->f = 1; x = p->f; return 0; }\n");
  flattenCompoundExpVisitor v;
  cil::visitCilFile(v, *f);
  auto ins = all_instrs(find_fun(*f, "main")->sbody);
  ASSERT_GE(ins.size(), 2u);
  auto w = ins[0]->lv->var;
  auto r = ins[1]->e->lv->var;
  EXPECT_EQ(w->vname, "p_f");
  EXPECT_EQ(r->vname, "p_f");
  EXPECT_NE(w, r);
  EXPECT_TRUE(w->vglobal);
  EXPECT_EQ(cil::unrollType(w->vtype)->kind, cil::TypKind::TInt);
  // Not declared in the file.
  for (auto& g : f->globals) {
    if (g->var) {
      EXPECT_NE(g->var->vname, "p_f");
    }
  }
}

TEST(MallocRule, FlattenOnlyForOneMentionOrTwoInOneFunction) {
  const std::string pre = "void *malloc(unsigned int n);\nstruct T { int f; };\n";
  struct Case {
    std::string body;
    bool flatten;
  };
  const std::vector<Case> cases = {
      {"int main(void) { return 0; }", false},
      {"int main(void) { struct T *p = malloc(4); return p->f; }", true},
      {"void *h(void) { return malloc(4); } int main(void) { void *p = malloc(4); return 0; }", false},
      {"int main(void) { void *p = malloc(4); void *q = malloc(8); return 0; }", true},
      {"int main(void) { void *p = malloc(4); p = malloc(4); p = malloc(4); return 0; }", false},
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
                 "int main(void) { void *p = malloc(1); void *(*h)(unsigned int) = &malloc; return 0; }\n");
  int n = 0;
  countMallocCalls v(n);
  cil::visitCilFile(v, *f);
  EXPECT_EQ(n, 3);
}

}  // namespace
