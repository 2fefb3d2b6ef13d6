/*
 * Shrinks a file to the data that passes a type test and an expression check. file_havoc_data
 * first filters globals, formals and locals, recording for each function which formals survived.
 * It then runs havocDataVisitor over every body, which deletes or rewrites statements and
 * instructions using the same test and check and the replacement read made by mk_havoc_lval_exp.
 * mk_exp_checker builds the check from three hooks and turns an Exp_unk_visited thrown during the
 * visit into false.
 */
#include "frontend/DataHavoc.h"

#include <algorithm>

namespace frontend {

namespace {

class checkerVisitor : public cil::nopCilVisitor {
 public:
  checkerVisitor(const ConstHook& c, const LvalHook& l, const ExpHook& e) : c_(c), l_(l), e_(e) {}
  cil::visitAction<cil::ExpPtr> vexpr(const cil::ExpPtr& e) override {
    // Constants go to the constant hook with their value; every other expression goes to the
    // expression hook.
    return e->kind == cil::ExpKind::Const ? c_(e->cst) : e_(e);
  }
  cil::visitAction<cil::LvalPtr> vlval(const cil::LvalPtr& lv) override { return l_(lv); }

 private:
  const ConstHook& c_;
  const LvalHook& l_;
  const ExpHook& e_;
};

bool vinfo_filter(const TypeTest& test, const cil::VarinfoPtr& v) { return test(cil::unrollType(v->vtype)); }

// A kept variable is printed without the type definitions: name the type itself.
void resolve_type_name(const cil::VarinfoPtr& v) {
  if (v->vtype->kind == cil::TypKind::TNamed) v->vtype = cil::unrollType(v->vtype);
}

bool is_function_name(const cil::ExpPtr& e) {
  return e->kind == cil::ExpKind::Lval && e->lv->host == cil::LhostKind::Var &&
         e->lv->off->kind == cil::OffsetKind::NoOffset && cil::isFunctionType(e->lv->var->vtype);
}

}  // namespace

ExpCheck mk_exp_checker(ConstHook const_hook, LvalHook lval_hook, ExpHook exp_hook) {
  return [c = std::move(const_hook), l = std::move(lval_hook), e = std::move(exp_hook)](const cil::ExpPtr& x) {
    checkerVisitor v(c, l, e);
    try {
      cil::visitCilExpr(v, x);
      return true;
    } catch (const Exp_unk_visited&) {
      return false;
    }
  };
}

cil::ExpPtr mk_havoc_lval_exp(cil::file& f, const std::string& name, const cil::TypPtr& t) {
  cil::VarinfoPtr v = cil::makeGlobalVar(name, t);
  auto g = std::make_shared<cil::global>();
  g->kind = cil::GlobalKind::GVar;
  g->var = v;
  g->loc.line = -1;
  g->loc.file = f.fileName;
  v->vdecl = g->loc;
  // Inserted at the front so it precedes every use; file_havoc_data keeps it only if it passes the
  // type test like any global variable.
  f.globals.insert(f.globals.begin(), g);
  return cil::evar(v);
}

void file_havoc_data(cil::file& f, const cil::ExpPtr& havoc, const ExpCheck& check, const TypeTest& test) {
  std::vector<cil::GlobalPtr> kept;
  havocDataVisitor::FormalMasks masks;
  for (const cil::GlobalPtr& g : f.globals) {
    if (g->kind == cil::GlobalKind::GVar) {
      if (vinfo_filter(test, g->var)) {
        resolve_type_name(g->var);
        kept.push_back(g);
      }
    } else if (g->kind == cil::GlobalKind::GFun) {
      cil::fundec& fd = *g->fd;
      std::vector<cil::VarinfoPtr> formals;
      // One entry per original formal, true when kept: with a test rejecting structs, (int a,
      // struct s b, int c) gives [true, false, true], and calls use it to choose which arguments
      // to pass.
      std::vector<bool>& mask = masks[fd.svar.get()];
      for (const cil::VarinfoPtr& v : fd.sformals) {
        mask.push_back(vinfo_filter(test, v));
        if (mask.back()) {
          resolve_type_name(v);
          formals.push_back(v);
        }
      }
      cil::setFormals(fd, std::move(formals));
      // Struct, union and enumeration definitions are not printed, so a function that
      // returns one returns an int instead; its returned values fail the type test and
      // become the replacement value anyway.
      cil::TypPtr ft = cil::unrollType(fd.svar->vtype);
      cil::TypPtr ret = cil::unrollTypeDeep(ft->base);
      if (ret->kind == cil::TypKind::TComp || ret->kind == cil::TypKind::TEnum) ret = cil::intType;
      fd.svar->vtype = cil::TFun(ret, ft->args, ft->vararg, ft->attrs);
      std::erase_if(fd.slocals, [&](const cil::VarinfoPtr& v) { return !vinfo_filter(test, v); });
      for (const cil::VarinfoPtr& v : fd.slocals) resolve_type_name(v);
      kept.push_back(g);
    }
  }
  // Any global that is neither a kept GVar nor a GFun is dropped here.
  f.globals = std::move(kept);
  havocDataVisitor v(havoc, check, test, std::move(masks));
  cil::visitCilFileSameGlobals(v, f);
}

cil::visitAction<cil::StmtPtr> havocDataVisitor::vstmt(const cil::StmtPtr& s) {
  bool has_cond = (s->skind == cil::StmtKind::Return && s->exp) || s->skind == cil::StmtKind::If ||
                  s->skind == cil::StmtKind::Switch;
  // A condition or returned value whose type fails the test, or which fails the check, becomes the
  // replacement read; the branches stay, but which one runs is unknown.
  if (has_cond && (!test_(cil::unrollType(cil::typeOf(s->exp))) || !check_(s->exp))) s->exp = havoc_;
  return cil::DoChildren;
}

cil::visitAction<cil::InstrList> havocDataVisitor::vinst(const cil::InstrPtr& i) {
  switch (i->kind) {
    case cil::InstrKind::Asm:
      return cil::ChangeTo(cil::InstrList{});
    case cil::InstrKind::Set:
      // An assignment of a rejected type, or to a target failing the check, vanishes; only one
      // whose value alone fails keeps its target and gets the replacement.
      if (!test_(cil::unrollType(cil::typeOf(i->e)))) return cil::ChangeTo(cil::InstrList{});
      if (!lval_filter(i->lv)) return cil::ChangeTo(cil::InstrList{});
      if (!check_(i->e)) return cil::ChangeTo(cil::InstrList{cil::Set(i->lv, havoc_, i->loc)});
      return cil::SkipChildren;
    case cil::InstrKind::Call: {
      // A call through a pointer that is not kept cannot be printed.
      if (!is_function_name(i->e) && !check_(i->e)) return cil::ChangeTo(cil::InstrList{});
      std::vector<cil::ExpPtr> args;
      auto mask = is_function_name(i->e) ? masks_.find(i->e->lv->var.get()) : masks_.end();
      for (size_t k = 0; k < i->args.size(); ++k) {
        const cil::ExpPtr& a = i->args[k];
        // Arguments beyond the mask (variadic extras), and all arguments to callees without a
        // mask, get the plain check: rejected ones are dropped, not replaced.
        if (mask != masks_.end() && k < mask->second.size()) {
          if (mask->second[k]) args.push_back(check_(a) ? a : havoc_);
        } else if (check_(a)) {
          args.push_back(a);
        }
      }
      cil::LvalPtr result;
      if (i->lv) {
        cil::TypPtr ft = cil::unrollType(cil::typeOf(i->e));
        // The result is kept only if the callee's return type passes the test and the target
        // passes the check; otherwise the call stays and its result is discarded.
        bool keep = ft->kind == cil::TypKind::TFun && test_(cil::unrollType(ft->base)) && lval_filter(i->lv);
        if (keep) result = i->lv;
      }
      return cil::ChangeTo(cil::InstrList{cil::Call(result, i->e, std::move(args), i->loc)});
    }
  }
  return cil::SkipChildren;
}

}  // namespace frontend
