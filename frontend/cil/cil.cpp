// Constructors, variable records, type queries and sizes of the IL.
#include "frontend/cil/cil.h"

#include <algorithm>
#include <cstdlib>

namespace cil {

// The location with line and byte set to -1. get_stmtLoc returns it when nothing carries a
// position, and a location counts as known only when its line is >= 0.
const location locUnknown{};

// The file keeps ownership through the unique_ptr in compinfos. The returned raw pointer stays
// valid while the file lives, because a growing vector moves the unique_ptrs but not the records
// they point to. ckey is the 1-based position: the first record gets key 1, the third gets 3.
compinfo* file::mkCompInfo(bool isstruct, const std::string& name) {
  auto c = std::make_unique<compinfo>();
  c->cstruct = isstruct;
  c->cname = name;
  c->ckey = static_cast<int>(compinfos.size()) + 1;
  compinfos.push_back(std::move(c));
  return compinfos.back().get();
}

// The record is owned by the file like compinfos. eitems starts empty and ekind starts as IInt
// until the caller fills them.
enuminfo* file::mkEnumInfo(const std::string& name) {
  auto e = std::make_unique<enuminfo>();
  e->ename = name;
  enuminfos.push_back(std::move(e));
  return enuminfos.back().get();
}

// talign is left nullopt, so alignOf_int takes the alignment from ttype until a caller sets it.
typeinfo* file::mkTypeInfo(const std::string& name, TypPtr t) {
  auto ti = std::make_unique<typeinfo>();
  ti->tname = name;
  ti->ttype = std::move(t);
  typeinfos.push_back(std::move(ti));
  return typeinfos.back().get();
}

// ---------------------------------------------------------------------------------------
// Types

static TypPtr mkTyp(TypKind k, attributes a) {
  // Every type constructor starts here with a fresh node. Two calls with the same arguments give
  // distinct pointers, which only typeEqual treats as equal.
  auto t = std::make_shared<typ>();
  t->kind = k;
  t->attrs = std::move(a);
  return t;
}

TypPtr TVoid(attributes a) { return mkTyp(TypKind::TVoid, std::move(a)); }
TypPtr TInt(ikind k, attributes a) {
  auto t = mkTyp(TypKind::TInt, std::move(a));
  t->ik = k;
  return t;
}
TypPtr TFloat(fkind k, attributes a) {
  auto t = mkTyp(TypKind::TFloat, std::move(a));
  t->fk = k;
  return t;
}
TypPtr TPtr(TypPtr b, attributes a) {
  auto t = mkTyp(TypKind::TPtr, std::move(a));
  t->base = std::move(b);
  return t;
}
// len may be null for an array written without a length. typeEqual and bitsSizeOf handle that case
// separately.
TypPtr TArray(TypPtr b, ExpPtr len, attributes a) {
  auto t = mkTyp(TypKind::TArray, std::move(a));
  t->base = std::move(b);
  t->length = std::move(len);
  return t;
}
// args as nullopt marks an unprototyped function, while an empty vector is a prototype with no
// arguments. typeEqual keeps the two apart.
TypPtr TFun(TypPtr ret, std::optional<std::vector<funarg>> args, bool vararg, attributes a) {
  auto t = mkTyp(TypKind::TFun, std::move(a));
  t->base = std::move(ret);
  t->args = std::move(args);
  t->vararg = vararg;
  return t;
}
// Only the raw typeinfo pointer is kept. typeEqual compares TNamed nodes by that pointer, so a
// name and its underlying type differ until unrollType is applied.
TypPtr TNamed(typeinfo* ti, attributes a) {
  auto t = mkTyp(TypKind::TNamed, std::move(a));
  t->tinfo = ti;
  return t;
}
TypPtr TComp(compinfo* ci, attributes a) {
  auto t = mkTyp(TypKind::TComp, std::move(a));
  t->comp = ci;
  return t;
}
TypPtr TEnum(enuminfo* ei, attributes a) {
  auto t = mkTyp(TypKind::TEnum, std::move(a));
  t->enm = ei;
  return t;
}
TypPtr TBuiltin_va_list(attributes a) { return mkTyp(TypKind::TBuiltin_va_list, std::move(a)); }

// These nodes are shared by every user of the constant, so changing one of them in place would
// change it everywhere.
const TypPtr voidType = TVoid();
const TypPtr intType = TInt(ikind::IInt);
const TypPtr uintType = TInt(ikind::IUInt);
const TypPtr longType = TInt(ikind::ILong);
const TypPtr ulongType = TInt(ikind::IULong);
const TypPtr charType = TInt(ikind::IChar);
const TypPtr charPtrType = TPtr(TInt(ikind::IChar));
// The const attribute sits on the pointee, giving const char *. typeEqual ignores attributes, so
// this type equals charPtrType there.
const TypPtr charConstPtrType = TPtr(TInt(ikind::IChar, {attribute{"const", {}}}));
const TypPtr voidPtrType = TPtr(TVoid());
const TypPtr doubleType = TFloat(fkind::FDouble);
const TypPtr floatType = TFloat(fkind::FFloat);

// ---------------------------------------------------------------------------------------
// Expressions

static ExpPtr mkExp(ExpKind k) {
  // A fresh node of the given kind; every field other than kind keeps its default until the caller
  // sets it.
  auto e = std::make_shared<exp>();
  e->kind = k;
  return e;
}

ExpPtr Const(constant c) {
  auto e = mkExp(ExpKind::Const);
  e->cst = std::move(c);
  return e;
}
ExpPtr Lval(LvalPtr lv) {
  auto e = mkExp(ExpKind::Lval);
  e->lv = std::move(lv);
  return e;
}
ExpPtr SizeOf(TypPtr t) {
  auto e = mkExp(ExpKind::SizeOf);
  e->t = std::move(t);
  return e;
}
ExpPtr SizeOfE(ExpPtr x) {
  auto e = mkExp(ExpKind::SizeOfE);
  e->e1 = std::move(x);
  return e;
}
ExpPtr SizeOfStr(std::string s) {
  auto e = mkExp(ExpKind::SizeOfStr);
  e->str = std::move(s);
  return e;
}
ExpPtr AlignOf(TypPtr t) {
  auto e = mkExp(ExpKind::AlignOf);
  e->t = std::move(t);
  return e;
}
ExpPtr AlignOfE(ExpPtr x) {
  auto e = mkExp(ExpKind::AlignOfE);
  e->e1 = std::move(x);
  return e;
}
// t is the result type; typeOf returns it as stored and never recomputes it from the operand.
ExpPtr UnOp(UnOpKind op, ExpPtr x, TypPtr t) {
  auto e = mkExp(ExpKind::UnOp);
  e->uop = op;
  e->e1 = std::move(x);
  e->t = std::move(t);
  return e;
}
ExpPtr BinOp(BinOpKind op, ExpPtr a, ExpPtr b, TypPtr t) {
  auto e = mkExp(ExpKind::BinOp);
  e->bop = op;
  e->e1 = std::move(a);
  e->e2 = std::move(b);
  e->t = std::move(t);
  return e;
}
// A plain cast node with no simplification; mkCast is the variant that drops or folds casts.
ExpPtr CastE(TypPtr t, ExpPtr x) {
  auto e = mkExp(ExpKind::CastE);
  e->t = std::move(t);
  e->e1 = std::move(x);
  return e;
}
ExpPtr AddrOf(LvalPtr lv) {
  auto e = mkExp(ExpKind::AddrOf);
  e->lv = std::move(lv);
  return e;
}
ExpPtr StartOf(LvalPtr lv) {
  auto e = mkExp(ExpKind::StartOf);
  e->lv = std::move(lv);
  return e;
}

// The value is cut to k's width and signedness before it is stored. For example, kinteger(IUChar,
// 300) holds 44 (300 - 256).
ExpPtr kinteger(ikind k, int64_t n) {
  constant c;
  c.kind = ConstKind::CInt64;
  c.ik = k;
  c.i = truncateInteger64(k, n);
  return Const(std::move(c));
}
// The cast to float or double rounds v to the kind, so r holds exactly the value the constant has
// in that kind. For example, FFloat with 0.1L stores the float nearest 0.1; a long double value is
// kept as given.
ExpPtr kfloat(fkind k, long double v) {
  constant c;
  c.kind = ConstKind::CReal;
  c.fk = k;
  c.r = k == fkind::FFloat ? static_cast<float>(v) : k == fkind::FDouble ? static_cast<double>(v) : v;
  return Const(std::move(c));
}
// zero, one and mone build a new int constant node on every call.
ExpPtr integer(int64_t n) { return kinteger(ikind::IInt, n); }
ExpPtr zero() { return integer(0); }
ExpPtr one() { return integer(1); }
ExpPtr mone() { return integer(-1); }
// typeOf gives such a constant the type char *.
ExpPtr mkString(const std::string& s) {
  constant c;
  c.kind = ConstKind::CStr;
  c.s = s;
  return Const(std::move(c));
}

// Numbers combined by operators and conversions only: no variable, address, size or
// enumeration constant.
static bool numberExpression(const ExpPtr& e) {
  // Recursive. Strings, wide strings and enumeration constants are excluded, and so are Lval,
  // sizeof, alignof and address nodes through the default branch. For example, (short)-1 is CastE
  // over UnOp over a CInt64 constant, so it counts as a number.
  switch (e->kind) {
    case ExpKind::Const:
      return e->cst.kind == ConstKind::CInt64 || e->cst.kind == ConstKind::CChr || e->cst.kind == ConstKind::CReal;
    case ExpKind::UnOp:
    case ExpKind::CastE: return numberExpression(e->e1);
    case ExpKind::BinOp: return numberExpression(e->e1) && numberExpression(e->e2);
    default: return false;
  }
}

ExpPtr mkCast(ExpPtr e, TypPtr t) {
  // Types equal after resolving type names return e unchanged, even when e is a constant of a
  // differently named kind.
  if (sameTypeSig(typeOf(e), t)) return e;
  // Unrolled so that a cast to a typedef of an integer type still folds, using the ikind behind
  // the name.
  TypPtr u = unrollType(t);
  if (u->kind == TypKind::TInt && e->kind == ExpKind::Const) {
    // A character constant holds a value of char already.
    if (e->cst.kind == ConstKind::CChr && (u->ik == ikind::IChar || u->ik == ikind::ISChar)) return e;
    // isInteger reads the constant without folding, and kinteger then truncates it. For example,
    // integer(256) cast to unsigned char becomes the constant 0 of kind IUChar.
    if (auto v = isInteger(e)) return kinteger(u->ik, *v);
  }
  if (u->kind == TypKind::TInt && numberExpression(e)) {
    // -1, 100 + 200 or (short)-1 converted: the converted value, when it has one (not
    // after a division by zero or for a floating value beyond the type's range).
    ExpPtr f = constFold(true, CastE(t, e));
    // Only an integer constant result replaces the cast; any other folding result falls through to
    // a plain CastE.
    if (f->kind == ExpKind::Const && f->cst.kind == ConstKind::CInt64) return f;
  }
  return CastE(std::move(t), std::move(e));
}

ExpPtr mkAddrOf(LvalPtr lv) {
  // vaddrof is set even when the result folds to the address expression itself. The dead-code pass
  // relies on this flag to keep assignments to locals whose address is taken.
  if (lv->host == LhostKind::Var) lv->var->vaddrof = true;
  // &*e with no offset gives e itself; a Mem lvalue that has an offset keeps the AddrOf.
  if (lv->host == LhostKind::Mem && lv->off->kind == OffsetKind::NoOffset) return lv->mem;
  return AddrOf(std::move(lv));
}

ExpPtr mkAddrOrStartOf(LvalPtr lv) {
  // An array lvalue decays: StartOf has type pointer to the element (int a[3] gives int *). AddrOf
  // would give pointer to the whole array. This path does not touch vaddrof.
  if (isArrayType(typeOfLval(lv))) return StartOf(std::move(lv));
  return mkAddrOf(std::move(lv));
}

OffsetPtr NoOffset() {
  // Every call returns this same node, so offsets can be compared against it and no caller may
  // modify it.
  static const OffsetPtr none = std::make_shared<offset>();
  return none;
}
OffsetPtr Field(fieldinfo* f, OffsetPtr rest) {
  auto o = std::make_shared<offset>();
  o->kind = OffsetKind::Field;
  o->field = f;
  // A null rest becomes NoOffset, which keeps the rule that next is never null on Field and Index
  // nodes.
  o->next = rest ? std::move(rest) : NoOffset();
  return o;
}
OffsetPtr Index(ExpPtr e, OffsetPtr rest) {
  auto o = std::make_shared<offset>();
  o->kind = OffsetKind::Index;
  o->index = std::move(e);
  o->next = rest ? std::move(rest) : NoOffset();
  return o;
}
// Copies each node of off down the chain and hangs toadd at its end, leaving off itself unchanged.
// For example, .f plus [0] gives .f[0]. A null or empty off returns toadd itself.
OffsetPtr addOffset(OffsetPtr toadd, OffsetPtr off) {
  if (!off || off->kind == OffsetKind::NoOffset) return toadd;
  auto o = std::make_shared<offset>(*off);
  o->next = addOffset(std::move(toadd), off->next);
  return o;
}
LvalPtr addOffsetLval(OffsetPtr toadd, LvalPtr lv) {
  // A shallow copy, so the lvalue passed in, which others may share, keeps its old offset.
  auto r = std::make_shared<lval>(*lv);
  r->off = addOffset(std::move(toadd), lv->off);
  return r;
}
LvalPtr var(VarinfoPtr vi) {
  auto lv = std::make_shared<lval>();
  lv->host = LhostKind::Var;
  lv->var = std::move(vi);
  lv->off = NoOffset();
  return lv;
}
LvalPtr mkMem(ExpPtr addr, OffsetPtr off) {
  // A null offset is replaced so that off is never null.
  if (!off) off = NoOffset();
  // *&lv with an offset folds into lv followed by that offset; for example, (&s)->f becomes s.f.
  if (addr->kind == ExpKind::AddrOf) return addOffsetLval(off, addr->lv);
  // Dereferencing the start of an array becomes element 0 of it, but only when no offset follows.
  // Otherwise the Mem form is kept.
  if (addr->kind == ExpKind::StartOf && off->kind == OffsetKind::NoOffset)
    return addOffsetLval(Index(zero(), NoOffset()), addr->lv);
  auto lv = std::make_shared<lval>();
  lv->host = LhostKind::Mem;
  lv->mem = std::move(addr);
  lv->off = std::move(off);
  return lv;
}
ExpPtr evar(VarinfoPtr vi) { return Lval(var(std::move(vi))); }

// ---------------------------------------------------------------------------------------
// Instructions and statements

InstrPtr Set(LvalPtr lv, ExpPtr e, location loc) {
  auto i = std::make_shared<instr>();
  i->kind = InstrKind::Set;
  i->lv = std::move(lv);
  i->e = std::move(e);
  i->loc = std::move(loc);
  return i;
}
// result is null when the returned value is discarded. e is the called expression, which may be a
// function pointer.
InstrPtr Call(LvalPtr result, ExpPtr fn, std::vector<ExpPtr> args, location loc) {
  auto i = std::make_shared<instr>();
  i->kind = InstrKind::Call;
  i->lv = std::move(result);
  i->e = std::move(fn);
  i->args = std::move(args);
  i->loc = std::move(loc);
  return i;
}
InstrPtr Asm(attributes a, std::vector<std::string> templates, std::vector<asm_output> outs,
             std::vector<asm_input> ins, std::vector<std::string> clobbers, location loc) {
  auto i = std::make_shared<instr>();
  i->kind = InstrKind::Asm;
  i->asm_attrs = std::move(a);
  i->templates = std::move(templates);
  i->outputs = std::move(outs);
  i->inputs = std::move(ins);
  i->clobbers = std::move(clobbers);
  i->loc = std::move(loc);
  return i;
}

BlockPtr mkBlock(std::vector<StmtPtr> stmts) {
  auto b = std::make_shared<block>();
  b->bstmts = std::move(stmts);
  return b;
}
// If gets two empty blocks, and Switch, Loop and Block get one. b1 (and b2 for If) is therefore
// never null for those kinds, while other kinds leave both null.
StmtPtr mkStmt(StmtKind k) {
  auto s = std::make_shared<stmt>();
  s->skind = k;
  if (k == StmtKind::If) {
    s->b1 = mkBlock({});
    s->b2 = mkBlock({});
  } else if (k == StmtKind::Switch || k == StmtKind::Loop || k == StmtKind::Block) {
    s->b1 = mkBlock({});
  }
  return s;
}
StmtPtr mkInstrStmt(std::vector<InstrPtr> is) {
  auto s = mkStmt(StmtKind::Instr);
  s->instrs = std::move(is);
  return s;
}
StmtPtr mkStmtOneInstr(InstrPtr i) { return mkInstrStmt({std::move(i)}); }
// An Instr statement with no instructions; get_stmtLoc gives locUnknown for it.
StmtPtr mkEmptyStmt() { return mkStmt(StmtKind::Instr); }
StmtPtr mkReturn(ExpPtr e, location loc) {
  auto s = mkStmt(StmtKind::Return);
  s->exp = std::move(e);
  s->loc = std::move(loc);
  return s;
}
// target is non-owning and must point at a statement of the same function body.
StmtPtr mkGoto(stmt* target, location loc) {
  auto s = mkStmt(StmtKind::Goto);
  s->target = target;
  s->loc = std::move(loc);
  return s;
}
StmtPtr mkBreak(location loc) {
  auto s = mkStmt(StmtKind::Break);
  s->loc = std::move(loc);
  return s;
}
StmtPtr mkContinue(location loc) {
  auto s = mkStmt(StmtKind::Continue);
  s->loc = std::move(loc);
  return s;
}
StmtPtr mkIf(ExpPtr c, BlockPtr t, BlockPtr e, location loc) {
  auto s = mkStmt(StmtKind::If);
  s->exp = std::move(c);
  // Null branches are replaced by empty blocks, so an If always has both b1 and b2.
  s->b1 = t ? std::move(t) : mkBlock({});
  s->b2 = e ? std::move(e) : mkBlock({});
  s->loc = std::move(loc);
  return s;
}
// cases are non-owning pointers to statements inside body that carry case or default labels.
StmtPtr mkSwitch(ExpPtr c, BlockPtr body, std::vector<stmt*> cases, location loc) {
  auto s = mkStmt(StmtKind::Switch);
  s->exp = std::move(c);
  s->b1 = body ? std::move(body) : mkBlock({});
  s->cases = std::move(cases);
  s->loc = std::move(loc);
  return s;
}
StmtPtr mkLoop(BlockPtr body, location loc) {
  auto s = mkStmt(StmtKind::Loop);
  s->b1 = body ? std::move(body) : mkBlock({});
  s->loc = std::move(loc);
  return s;
}
StmtPtr mkBlockStmt(BlockPtr b) {
  auto s = mkStmt(StmtKind::Block);
  s->b1 = b ? std::move(b) : mkBlock({});
  return s;
}
// The guard is tested first in every iteration. For example, while (i < n) s becomes a loop of {
// if (!(i < n)) break; s }, with the negation typed int.
StmtPtr mkWhile(ExpPtr guard, std::vector<StmtPtr> body, location loc) {
  std::vector<StmtPtr> all;
  auto brk = mkBlock({mkBreak(loc)});
  all.push_back(mkIf(UnOp(UnOpKind::LNot, std::move(guard), intType), brk, mkBlock({}), loc));
  for (auto& s : body) all.push_back(std::move(s));
  // loc has already been copied into the break and the if, so moving it here must remain the last
  // use.
  return mkLoop(mkBlock(std::move(all)), std::move(loc));
}

InitPtr SingleInit(ExpPtr e) {
  auto i = std::make_shared<init>();
  i->kind = InitKind::SingleInit;
  i->e = std::move(e);
  return i;
}
// Each pair is a Field or Index offset into t with the initialiser for that part.
InitPtr CompoundInit(TypPtr t, std::vector<std::pair<OffsetPtr, InitPtr>> inits) {
  auto i = std::make_shared<init>();
  i->kind = InitKind::CompoundInit;
  i->t = std::move(t);
  i->inits = std::move(inits);
  return i;
}

// ---------------------------------------------------------------------------------------
// Variables and functions

static int nextVid = 0;

// vid comes from a process-wide counter that is never reset: the first record gets 1, and ids stay
// distinct across files parsed in the same process. The name is taken as given, not made unique.
VarinfoPtr makeVarinfo(bool global, const std::string& name, TypPtr t) {
  auto v = std::make_shared<varinfo>();
  v->vname = name;
  v->vtype = std::move(t);
  v->vglobal = global;
  v->vid = ++nextVid;
  return v;
}

VarinfoPtr makeGlobalVar(const std::string& name, TypPtr t) { return makeVarinfo(true, name, std::move(t)); }

// Tries base, then base___0, base___1 and so on, scanning formals and locals again for each
// candidate. For example, with tmp and tmp___0 taken, the result is tmp___1.
static std::string freshLocalName(const fundec& fd, const std::string& base) {
  auto taken = [&](const std::string& n) {
    for (auto& v : fd.sformals)
      if (v->vname == n) return true;
    for (auto& v : fd.slocals)
      if (v->vname == n) return true;
    return false;
  };
  if (!taken(base)) return base;
  for (int k = 0;; ++k) {
    std::string n = base + "___" + std::to_string(k);
    if (!taken(n)) return n;
  }
}

namespace {

// After "_": a version number, or an instrumentation name with or without its version.
bool isDerivedSuffix(std::string_view s) {
  // True only for a non-empty run of decimal digits.
  auto digits = [](std::string_view x) { return !x.empty() && x.find_first_not_of("0123456789") == std::string_view::npos; };
  // A plain version number such as "1" or "12".
  if (digits(s)) return true;
  // An instrumentation word alone, or followed by "_" and digits. For example, "idx_2" and "null"
  // match, while "idxa" and "null_" do not.
  for (std::string_view w : {"length", "idx", "null"})
    if (s.substr(0, w.size()) == w && (s.size() == w.size() || (s[w.size()] == '_' && digits(s.substr(w.size() + 1)))))
      return true;
  return false;
}

}  // namespace

bool VarNames::readsAsDerived(const std::string& n) const {
  // Names starting with __non_det read as fresh values, which the rule file writes with its extra
  // leading underscore.
  if (n.compare(0, 9, "__non_det") == 0) return true;
  // Every underscore after the first character is tried as the split point. For example, with
  // {a_b} in the set, "a_b_3" fails at "a" but matches at "a_b" with suffix "3".
  for (size_t k = n.find('_', 1); k != std::string::npos; k = n.find('_', k + 1))
    if (names_.count(n.substr(0, k)) && isDerivedSuffix(std::string_view(n).substr(k + 1))) return true;
  return false;
}

bool VarNames::hasDerived(const std::string& n) const {
  // The set is sorted, so lower_bound on n + "_" reaches the names with that prefix and the loop
  // stops at the first one without it. For example, with {tmp_1}, hasDerived("tmp") finds suffix
  // "1" and returns true.
  std::string p = n + "_";
  for (auto it = names_.lower_bound(p); it != names_.end() && it->compare(0, p.size(), p) == 0; ++it)
    if (isDerivedSuffix(std::string_view(*it).substr(p.size()))) return true;
  return false;
}

std::string NameSet::fresh(const std::string& base) {
  if (insert(base)) return base;
  // The reference creates the counter at 0 on first use and keeps it across calls. For example,
  // with t taken, the first call returns t___0 and leaves the counter at 1, so the next call
  // starts with t___1.
  for (int& k = next_[base];; ++k) {
    std::string n = base + "___" + std::to_string(k);
    if (insert(n)) {
      ++k;
      return n;
    }
  }
}

std::string VarNames::fresh(const std::string& base, bool generated, int& next,
                            const std::function<bool(const std::string&)>& taken) {
  // A base that passes these checks leaves next untouched. A made-up base such as "tmp" is also
  // refused when the set holds "tmp_1".
  if (!taken(base) && !readsAsDerived(base) && !(generated && hasDerived(base))) {
    names_.insert(base);
    return base;
  }
  for (;; ++next) {
    std::string n = base + "___" + std::to_string(next);
    // Suffixed candidates are checked against the set directly, since taken may not consult it.
    // They are always checked with hasDerived, whether generated or not. For example, with {tmp_1}
    // in the set, tmp___0 passes and next becomes 1.
    if (!taken(n) && !names_.count(n) && !readsAsDerived(n) && !hasDerived(n)) {
      ++next;
      names_.insert(n);
      return n;
    }
  }
}

VarinfoPtr makeLocalVar(fundec& fd, const std::string& name, TypPtr t, bool insert) {
  auto v = makeVarinfo(false, freshLocalName(fd, name), std::move(t));
  // With insert false, the name is unique only at this moment: it is not recorded in slocals, so a
  // later call may hand out the same name.
  if (insert) fd.slocals.push_back(v);
  return v;
}

// Type comes before name here, unlike makeLocalVar; the name defaults to "tmp".
VarinfoPtr makeTempVar(fundec& fd, TypPtr t, const std::string& name) { return makeLocalVar(fd, name, std::move(t)); }

// Rebuilds svar's type from the formals, keeping the current return type, vararg flag and type
// attributes. A type that is not a function gives int and no varargs. Argument attributes are
// dropped, and the result is always prototyped.
static void syncFunType(fundec& fd) {
  TypPtr ft = unrollType(fd.svar->vtype);
  TypPtr ret = ft->kind == TypKind::TFun ? ft->base : intType;
  bool va = ft->kind == TypKind::TFun && ft->vararg;
  std::vector<funarg> args;
  for (auto& f : fd.sformals) args.push_back(funarg{f->vname, f->vtype, {}});
  fd.svar->vtype = TFun(ret, std::move(args), va, ft->attrs);
}

VarinfoPtr makeFormalVar(fundec& fd, const std::string& name, TypPtr t) {
  auto v = makeVarinfo(false, freshLocalName(fd, name), std::move(t));
  fd.sformals.push_back(v);
  // Must follow the push, because syncFunType reads sformals to build the argument list.
  syncFunType(fd);
  return v;
}

void setFormals(fundec& fd, std::vector<VarinfoPtr> formals) {
  fd.sformals = std::move(formals);
  syncFunType(fd);
}

// Here the type drives the formals. Existing formals are reused by position and retyped but keep
// their names. Missing ones are created, named after the argument or __arg plus its index, and not
// passed through freshLocalName. Formals beyond the argument count are dropped. For example,
// formal a with type (int x, char *y) gives a:int and a new y. An unprototyped or non-function
// type leaves the formals alone.
void setFunctionType(fundec& fd, TypPtr t) {
  fd.svar->vtype = t;
  TypPtr ft = unrollType(t);
  if (ft->kind != TypKind::TFun || !ft->args) return;
  std::vector<VarinfoPtr> formals;
  for (size_t k = 0; k < ft->args->size(); ++k) {
    const funarg& a = (*ft->args)[k];
    if (k < fd.sformals.size()) {
      fd.sformals[k]->vtype = a.type;
      formals.push_back(fd.sformals[k]);
    } else {
      formals.push_back(makeVarinfo(false, a.name.empty() ? "__arg" + std::to_string(k) : a.name, a.type));
    }
  }
  fd.sformals = std::move(formals);
}

// A prototyped void function with no arguments and an empty body. Its record is not added to any
// file's globals.
FundecPtr emptyFunction(const std::string& name) {
  auto fd = std::make_shared<fundec>();
  fd->svar = makeGlobalVar(name, TFun(voidType, std::vector<funarg>{}, false));
  fd->sbody = mkBlock({});
  return fd;
}

// ---------------------------------------------------------------------------------------
// Type queries

TypPtr unrollType(TypPtr t) {
  // Follows the typedef chain and stops after 999 steps. A null input returns null, and the
  // attributes of the TNamed nodes passed through are not carried onto the result.
  int guard = 0;
  while (t && t->kind == TypKind::TNamed && ++guard < 1000) t = t->tinfo->ttype;
  return t;
}

// Pointer, array and function nodes are rebuilt even when nothing inside is named. Struct, union
// and enum types are not descended into, and array length expressions are shared.
TypPtr unrollTypeDeep(TypPtr t) {
  t = unrollType(t);
  if (!t) return t;
  switch (t->kind) {
    case TypKind::TPtr: return TPtr(unrollTypeDeep(t->base), t->attrs);
    case TypKind::TArray: return TArray(unrollTypeDeep(t->base), t->length, t->attrs);
    case TypKind::TFun: {
      std::optional<std::vector<funarg>> args;
      if (t->args) {
        args.emplace();
        for (auto& a : *t->args) args->push_back(funarg{a.name, unrollTypeDeep(a.type), a.attrs});
      }
      return TFun(unrollTypeDeep(t->base), std::move(args), t->vararg, t->attrs);
    }
    default: return t;
  }
}

// The cheap comparison comes first, and deep unrolling happens only when it fails. For example,
// with typedef int T, T * and int * differ under typeEqual but match once both are unrolled.
bool sameTypeSig(const TypPtr& a, const TypPtr& b) { return typeEqual(a, b) || typeEqual(unrollTypeDeep(a), unrollTypeDeep(b)); }

// These queries dereference the unrolled type, so they need a non-null type.
bool isVoidType(const TypPtr& t) { return unrollType(t)->kind == TypKind::TVoid; }
bool isIntegralType(const TypPtr& t) {
  auto k = unrollType(t)->kind;
  return k == TypKind::TInt || k == TypKind::TEnum;
}
bool isArithmeticType(const TypPtr& t) {
  auto k = unrollType(t)->kind;
  return k == TypKind::TInt || k == TypKind::TEnum || k == TypKind::TFloat;
}
bool isPointerType(const TypPtr& t) { return unrollType(t)->kind == TypKind::TPtr; }
bool isArrayType(const TypPtr& t) { return unrollType(t)->kind == TypKind::TArray; }
bool isFunctionType(const TypPtr& t) { return unrollType(t)->kind == TypKind::TFun; }
// Arrays, functions, structures and unions are not scalar.
bool isScalarType(const TypPtr& t) { return isArithmeticType(t) || isPointerType(t); }

std::optional<ikind> intKindOf(const TypPtr& t0) {
  TypPtr t = unrollType(t0);
  if (t->kind == TypKind::TInt) return t->ik;
  if (t->kind == TypKind::TEnum) return t->enm->ekind;
  return std::nullopt;
}

// IBool and every unsigned kind fall to the default and count as unsigned.
bool isSignedKind(ikind k) {
  switch (k) {
    case ikind::IChar:  // char is signed on i386
    case ikind::ISChar:
    case ikind::IInt:
    case ikind::IShort:
    case ikind::ILong:
    case ikind::ILongLong: return true;
    default: return false;
  }
}

bool typeEqual(const TypPtr& a0, const TypPtr& b0) {
  // Pointer identity is a shortcut. Attributes are never compared, so const int equals int.
  if (a0 == b0) return true;
  if (!a0 || !b0) return false;
  if (a0->kind != b0->kind) return false;
  switch (a0->kind) {
    case TypKind::TVoid:
    case TypKind::TBuiltin_va_list: return true;
    case TypKind::TInt: return a0->ik == b0->ik;
    case TypKind::TFloat: return a0->fk == b0->fk;
    case TypKind::TPtr: return typeEqual(a0->base, b0->base);
    case TypKind::TArray: {
      if (!typeEqual(a0->base, b0->base)) return false;
      // Two arrays without a length are equal; an array with a length never equals one without.
      if (!a0->length || !b0->length) return !a0->length && !b0->length;
      // Lengths are compared by folded value when both fold, so 4 and 2+2 are equal; otherwise
      // they are compared structurally.
      auto la = getInteger(a0->length), lb = getInteger(b0->length);
      return la && lb ? *la == *lb : expEqual(a0->length, b0->length);
    }
    case TypKind::TFun: {
      if (!typeEqual(a0->base, b0->base) || a0->vararg != b0->vararg) return false;
      // A prototyped and an unprototyped function differ. Argument names and attributes are
      // ignored.
      if (a0->args.has_value() != b0->args.has_value()) return false;
      if (!a0->args) return true;
      if (a0->args->size() != b0->args->size()) return false;
      for (size_t k = 0; k < a0->args->size(); ++k)
        if (!typeEqual((*a0->args)[k].type, (*b0->args)[k].type)) return false;
      return true;
    }
    case TypKind::TNamed: return a0->tinfo == b0->tinfo;
    case TypKind::TComp: return a0->comp == b0->comp;
    case TypKind::TEnum: return a0->enm == b0->enm;
  }
  return false;
}

// Walks the offset chain. Index needs an array after unrolling, while Field takes the field's type
// without checking the base.
TypPtr typeOffset(TypPtr base, const OffsetPtr& off) {
  if (!off || off->kind == OffsetKind::NoOffset) return base;
  if (off->kind == OffsetKind::Index) {
    TypPtr b = unrollType(base);
    if (b->kind != TypKind::TArray) throw Error("typeOffset: Index on a non-array");
    return typeOffset(b->base, off->next);
  }
  return typeOffset(off->field->ftype, off->next);
}

TypPtr typeOfLval(const LvalPtr& lv) {
  if (!lv) throw Error("typeOfLval: missing lvalue");
  if (lv->host == LhostKind::Var) return typeOffset(lv->var->vtype, lv->off);
  // The address of a Mem host must have pointer type; the lvalue's type is the pointee's type,
  // followed through the offset.
  TypPtr pt = unrollType(typeOf(lv->mem));
  if (pt->kind != TypKind::TPtr) throw Error("typeOfLval: Mem on a non-pointer (" + d_exp(lv->mem) + ")");
  return typeOffset(pt->base, lv->off);
}

// Character constants are typed int, as in C. Wide strings are pointer to long, and every sizeof
// and alignof form is unsigned int. UnOp, BinOp and CastE return their stored type.
TypPtr typeOf(const ExpPtr& e) {
  if (!e) throw Error("typeOf: missing expression");
  switch (e->kind) {
    case ExpKind::Const:
      switch (e->cst.kind) {
        case ConstKind::CInt64: return TInt(e->cst.ik);
        case ConstKind::CStr: return charPtrType;
        case ConstKind::CWStr: return TPtr(TInt(ikind::ILong));
        case ConstKind::CChr: return intType;
        case ConstKind::CReal: return TFloat(e->cst.fk);
        case ConstKind::CEnum: return e->cst.enm ? TEnum(e->cst.enm) : intType;
      }
      return intType;
    case ExpKind::Lval: return typeOfLval(e->lv);
    case ExpKind::SizeOf:
    case ExpKind::SizeOfE:
    case ExpKind::SizeOfStr:
    case ExpKind::AlignOf:
    case ExpKind::AlignOfE: return uintType;
    case ExpKind::UnOp:
    case ExpKind::BinOp:
    case ExpKind::CastE: return e->t;
    // Each call builds a new pointer node around the lvalue's type.
    case ExpKind::AddrOf: return TPtr(typeOfLval(e->lv));
    case ExpKind::StartOf: {
      // For example, for int a[3] the result is int *.
      TypPtr t = unrollType(typeOfLval(e->lv));
      if (t->kind != TypKind::TArray) throw Error("typeOf: StartOf on a non-array");
      return TPtr(t->base);
    }
  }
  return intType;
}

// A compound initialiser reports its stored type, while a single one asks typeOf of its
// expression.
TypPtr typeOfInit(const InitPtr& i) { return i->kind == InitKind::SingleInit ? typeOf(i->e) : i->t; }

// ---------------------------------------------------------------------------------------
// Sizes (i386 System V: long long and double are 4-aligned inside structures)

int bytesSizeOfInt(ikind k) {
  switch (k) {
    case ikind::IChar:
    case ikind::ISChar:
    case ikind::IUChar:
    case ikind::IBool: return 1;
    case ikind::IShort:
    case ikind::IUShort: return 2;
    case ikind::IInt:
    case ikind::IUInt:
    case ikind::ILong:
    case ikind::IULong: return 4;
    case ikind::ILongLong:
    case ikind::IULongLong: return 8;
  }
  return 4;
}

// Type names are checked before any unrolling, so the outermost name that has its own talign
// decides. double and long long give 8, their preferred alignment outside structures, while long
// double gives 4. Structures and unions use calign as recorded by the lowering and throw when
// undefined.
int alignOf_int(const TypPtr& t) {
  switch (t->kind) {
    case TypKind::TNamed: return t->tinfo->talign ? *t->tinfo->talign : alignOf_int(t->tinfo->ttype);
    case TypKind::TInt:
    case TypKind::TEnum: return bytesSizeOfInt(*intKindOf(t));
    case TypKind::TFloat: return t->fk == fkind::FDouble ? 8 : 4;
    case TypKind::TPtr:
    case TypKind::TBuiltin_va_list: return 4;
    case TypKind::TVoid:
    case TypKind::TFun: return 1;
    case TypKind::TArray: return alignOf_int(t->base);
    case TypKind::TComp:
      if (!t->comp->cdefined) throw Error("alignOf: incomplete type struct " + t->comp->cname);
      return t->comp->calign;
  }
  return 1;
}

// long double is 96 bits. void and function types are given 8 bits, so sizeof of them is 1.
int bitsSizeOf(const TypPtr& t0) {
  TypPtr t = unrollType(t0);
  switch (t->kind) {
    case TypKind::TInt:
    case TypKind::TEnum: return 8 * bytesSizeOfInt(*intKindOf(t));
    case TypKind::TFloat: return t->fk == fkind::FFloat ? 32 : t->fk == fkind::FDouble ? 64 : 96;
    case TypKind::TPtr:
    case TypKind::TBuiltin_va_list: return 32;
    case TypKind::TVoid: return 8;
    case TypKind::TFun: return 8;
    case TypKind::TArray: {
      if (!t->length) throw Error("bitsSizeOf: array without a length");
      // The length is folded with machdep, so lengths built from sizeof still give a size. For
      // example, int a[sizeof(int)] gives 4 * 32 = 128 bits.
      auto n = getInteger(constFold(true, t->length));
      if (!n) throw Error("bitsSizeOf: array length is not a constant");
      return static_cast<int>(*n * bitsSizeOf(t->base));
    }
    case TypKind::TComp:
      if (!t->comp->cdefined)
        throw Error(std::string("bitsSizeOf: incomplete type ") + (t->comp->cstruct ? "struct " : "union ") + t->comp->cname);
      // csize is already in bits, as recorded by the lowering.
      return t->comp->csize;
    case TypKind::TNamed: break;
  }
  return 8;
}

// Integer division of the bit size.
int sizeOf_int(const TypPtr& t) { return bitsSizeOf(t) / 8; }

int bitsOffsetOfField(const fieldinfo& f) { return f.foffset; }

// Deep unrolling first makes typedef'd and plain spellings give the same key; for example, T * and
// int * both give "int *".
std::string typeSig(const TypPtr& t) { return d_type(unrollTypeDeep(t)); }

// ---------------------------------------------------------------------------------------

std::vector<FundecPtr> fundecsOf(const file& f) {
  std::vector<FundecPtr> r;
  // Only GFun globals count; function declarations do not.
  for (auto& g : f.globals)
    if (g->kind == GlobalKind::GFun) r.push_back(g->fd);
  return r;
}

location get_instrLoc(const instr& i) { return i.loc; }

location get_stmtLoc(const stmt& s) {
  switch (s.skind) {
    // An instruction statement takes its first instruction's location; an empty one has none.
    case StmtKind::Instr: return s.instrs.empty() ? locUnknown : s.instrs.front()->loc;
    case StmtKind::Block:
      // Searches the nested statements in order, descending into nested blocks, and returns the
      // first location with a known line.
      for (auto& c : s.b1->bstmts) {
        location l = get_stmtLoc(*c);
        if (l.line >= 0) return l;
      }
      return locUnknown;
    // If, Switch and Loop use their own stored location, not that of their blocks.
    default: return s.loc;
  }
}

}  // namespace cil
