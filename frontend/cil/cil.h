// The C intermediate language of kavlo (namespace cil).
//
// A parsed C file is a `file` of globals; each function definition (`fundec`) has a body
// of statements; statements hold instructions (Set, Call, Asm) and side-effect free
// expressions. The names follow CIL's so that the front-end's passes read like their
// description: `visitCilFile`, `nopCilVisitor`, `typeOf`, `constFold`, ...
//
// Ownership: IL nodes are held by std::shared_ptr and have stable identity, so passes may
// mutate statements (their kind, their instruction lists) and blocks in place. Expressions,
// lvalues, offsets and types are treated as immutable values that may be shared; visitors
// copy a node when one of its children changes. The info records of aggregate types
// (`compinfo`, `fieldinfo`, `enuminfo`, `typeinfo`) are owned by the `file` and referred to
// by raw pointers, which keeps reference cycles (struct node { struct node *next; }) out of
// the shared pointers. Goto targets, switch cases and succs/preds are raw, non-owning
// pointers to statements of the same function body.
//
// Lowering from C is in lower.cpp (Frontc::parse), the printer in printer.cpp, the
// visitors in visitor.cpp, the library passes in their own files.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace cil {

// Errors of this layer: parse errors, unsupported C, ill-typed IL, sizes of incomplete
// types. The message names the problem and, where known, the source file and line.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file that cannot be opened or read: the message is the file name and the system's
// reason ("prog.c: Input/output error").
class SysError : public Error {
 public:
  using Error::Error;
};

inline constexpr const char* cilVersion = "1.3.7";

struct location {
  int line = -1;
  std::string file;
  int byte = -1;
};
extern const location locUnknown;

// ---------------------------------------------------------------------------------------
// Forward declarations and handles

struct typ;
struct exp;
struct lval;
struct offset;
struct varinfo;
struct instr;
struct stmt;
struct block;
struct fundec;
struct global;
struct init;
struct compinfo;
struct fieldinfo;
struct enuminfo;
struct typeinfo;
struct file;

using TypPtr = std::shared_ptr<typ>;
using ExpPtr = std::shared_ptr<exp>;
using LvalPtr = std::shared_ptr<lval>;
using OffsetPtr = std::shared_ptr<offset>;
using VarinfoPtr = std::shared_ptr<varinfo>;
using InstrPtr = std::shared_ptr<instr>;
using StmtPtr = std::shared_ptr<stmt>;
using BlockPtr = std::shared_ptr<block>;
using FundecPtr = std::shared_ptr<fundec>;
using GlobalPtr = std::shared_ptr<global>;
using InitPtr = std::shared_ptr<init>;
using FilePtr = std::shared_ptr<file>;

// ---------------------------------------------------------------------------------------
// Attributes (kept minimal: a name and the printed text of its arguments)

struct attribute {
  std::string name;
  std::vector<std::string> args;  // C text of each argument
};
using attributes = std::vector<attribute>;

// ---------------------------------------------------------------------------------------
// Types

enum class ikind { IChar, ISChar, IUChar, IBool, IInt, IUInt, IShort, IUShort, ILong, IULong, ILongLong, IULongLong };
enum class fkind { FFloat, FDouble, FLongDouble };

enum class TypKind { TVoid, TInt, TFloat, TPtr, TArray, TFun, TNamed, TComp, TEnum, TBuiltin_va_list };

struct funarg {
  std::string name;  // may be empty
  TypPtr type;
  attributes attrs;
};

struct typ {
  TypKind kind = TypKind::TVoid;
  ikind ik = ikind::IInt;                       // TInt
  fkind fk = fkind::FDouble;                    // TFloat
  TypPtr base;                                  // TPtr: pointee; TArray: element; TFun: result
  ExpPtr length;                                // TArray: length, null when absent
  std::optional<std::vector<funarg>> args;      // TFun: nullopt for an unprototyped function
  bool vararg = false;                          // TFun
  typeinfo* tinfo = nullptr;                    // TNamed
  compinfo* comp = nullptr;                     // TComp
  enuminfo* enm = nullptr;                      // TEnum
  attributes attrs;
};

struct typeinfo {
  std::string tname;
  TypPtr ttype;
  bool treferenced = false;
  // The alignment (bytes) an alignment attribute of the type name gives it
  // (typedef char c8 __attribute__((aligned(8)))); nullopt: that of ttype.
  std::optional<int> talign;
};

// Sizes, alignments and field offsets of structures and unions are those Clang lays out
// for the i386 target (#pragma pack, packed and aligned attributes and bit-fields
// included), recorded by the lowering; they are not computed again.
struct fieldinfo {
  compinfo* fcomp = nullptr;
  std::string fname;
  TypPtr ftype;
  std::optional<int> fbitfield;
  attributes fattr;
  location floc;
  int foffset = 0;  // bits from the start of the structure
};

struct compinfo {
  bool cstruct = true;  // false: union
  std::string cname;
  int ckey = 0;
  std::vector<std::unique_ptr<fieldinfo>> cfields;
  attributes cattr;
  bool cdefined = false;
  bool creferenced = false;
  int csize = 0;   // bits, when defined
  int calign = 1;  // bytes, when defined
};

struct enumitem {
  std::string name;
  ExpPtr value;
  location loc;
};

struct enuminfo {
  std::string ename;
  std::vector<enumitem> eitems;
  attributes eattr;
  bool ereferenced = false;
  ikind ekind = ikind::IInt;
};

// ---------------------------------------------------------------------------------------
// Expressions

enum class ConstKind { CInt64, CStr, CWStr, CChr, CReal, CEnum };

struct constant {
  ConstKind kind = ConstKind::CInt64;
  int64_t i = 0;                        // CInt64 (two's complement bits for unsigned kinds)
  ikind ik = ikind::IInt;               // CInt64
  std::optional<std::string> text;      // CInt64, CReal: the literal as written
  std::string s;                        // CStr; CEnum: item name
  std::vector<int64_t> ws;              // CWStr
  char chr = 0;                         // CChr
  long double r = 0;                    // CReal: the value (exact for every floating kind)
  fkind fk = fkind::FDouble;            // CReal
  ExpPtr enumval;                       // CEnum: the item's value
  enuminfo* enm = nullptr;              // CEnum
};

enum class UnOpKind { Neg, BNot, LNot };
enum class BinOpKind {
  PlusA, PlusPI, IndexPI, MinusA, MinusPI, MinusPP, Mult, Div, Mod, Shiftlt, Shiftrt,
  Lt, Gt, Le, Ge, Eq, Ne, BAnd, BXor, BOr, LAnd, LOr
};

enum class ExpKind { Const, Lval, SizeOf, SizeOfE, SizeOfStr, AlignOf, AlignOfE, UnOp, BinOp, CastE, AddrOf, StartOf };

struct exp {
  ExpKind kind = ExpKind::Const;
  constant cst;           // Const
  LvalPtr lv;             // Lval, AddrOf, StartOf
  TypPtr t;               // SizeOf, AlignOf: the type; CastE: the target; UnOp, BinOp: the result type
  ExpPtr e1, e2;          // SizeOfE, AlignOfE, UnOp, CastE: e1; BinOp: e1 op e2
  UnOpKind uop = UnOpKind::Neg;
  BinOpKind bop = BinOpKind::PlusA;
  std::string str;        // SizeOfStr
};

enum class LhostKind { Var, Mem };
enum class OffsetKind { NoOffset, Field, Index };

struct offset {
  OffsetKind kind = OffsetKind::NoOffset;
  fieldinfo* field = nullptr;  // Field
  ExpPtr index;                // Index
  OffsetPtr next;              // Field, Index: the rest (never null there)
};

struct lval {
  LhostKind host = LhostKind::Var;
  VarinfoPtr var;    // Var
  ExpPtr mem;        // Mem: the address
  OffsetPtr off;     // never null
};

// ---------------------------------------------------------------------------------------
// Variables

enum class storage { NoStorage, Static, Register, Extern };

struct varinfo {
  std::string vname;
  TypPtr vtype;
  attributes vattr;
  storage vstorage = storage::NoStorage;
  bool vglobal = false;
  bool vinline = false;
  location vdecl;
  int vid = 0;
  bool vaddrof = false;
  bool vreferenced = false;
  std::string vdescr;  // for temporaries: what they hold, e.g. "f(x)"
};

// ---------------------------------------------------------------------------------------
// Instructions

enum class InstrKind { Set, Call, Asm };

struct asm_output {
  std::optional<std::string> name;
  std::string constraint;
  LvalPtr lv;
};
struct asm_input {
  std::optional<std::string> name;
  std::string constraint;
  ExpPtr e;
};

struct instr {
  InstrKind kind = InstrKind::Set;
  LvalPtr lv;                   // Set: target; Call: result, null when none
  ExpPtr e;                     // Set: value; Call: the called function
  std::vector<ExpPtr> args;     // Call
  location loc;
  // Asm
  attributes asm_attrs;
  std::vector<std::string> templates;
  std::vector<asm_output> outputs;
  std::vector<asm_input> inputs;
  std::vector<std::string> clobbers;
};

// ---------------------------------------------------------------------------------------
// Statements

enum class LabelKind { Label, Case, Default };

struct label {
  LabelKind kind = LabelKind::Label;
  std::string name;     // Label
  ExpPtr exp;           // Case
  location loc;
  bool userLabel = true;  // Label: false for labels made up by the lowering or CFG preparation
};

struct block {
  attributes battrs;
  std::vector<StmtPtr> bstmts;
};

enum class StmtKind { Instr, Return, Goto, Break, Continue, If, Switch, Loop, Block };

struct stmt {
  std::vector<label> labels;
  StmtKind skind = StmtKind::Instr;
  std::vector<InstrPtr> instrs;  // Instr
  ExpPtr exp;                    // Return: value (null when none); If, Switch: condition
  stmt* target = nullptr;        // Goto
  BlockPtr b1;                   // If: then; Switch, Loop: body; Block: the block
  BlockPtr b2;                   // If: else (never null for If)
  std::vector<stmt*> cases;      // Switch: the statements carrying case/default labels
  location loc;                  // Return, Goto, Break, Continue, If, Switch, Loop
  int sid = -1;
  std::vector<stmt*> succs;
  std::vector<stmt*> preds;
};

// ---------------------------------------------------------------------------------------
// Initialisers, functions, globals, files

enum class InitKind { SingleInit, CompoundInit };

struct init {
  InitKind kind = InitKind::SingleInit;
  ExpPtr e;                                             // SingleInit
  TypPtr t;                                             // CompoundInit: the initialised type
  std::vector<std::pair<OffsetPtr, InitPtr>> inits;     // CompoundInit: (Field or Index offset, init)
};

struct fundec {
  VarinfoPtr svar;
  std::vector<VarinfoPtr> sformals;
  std::vector<VarinfoPtr> slocals;
  int smaxid = 0;
  BlockPtr sbody;
  std::optional<int> smaxstmtid;   // set by computeCFGInfo: one more than the highest sid
  std::vector<StmtPtr> sallstmts;  // set by computeCFGInfo, in numbering order
};

enum class GlobalKind { GType, GCompTag, GCompTagDecl, GEnumTag, GEnumTagDecl, GVarDecl, GVar, GFun, GAsm, GPragma, GText };

struct global {
  GlobalKind kind = GlobalKind::GText;
  typeinfo* tinfo = nullptr;   // GType
  compinfo* comp = nullptr;    // GCompTag, GCompTagDecl
  enuminfo* enm = nullptr;     // GEnumTag, GEnumTagDecl
  VarinfoPtr var;              // GVarDecl, GVar
  InitPtr vinit;               // GVar: the initialiser, null when none
  FundecPtr fd;                // GFun
  std::string text;            // GAsm, GText
  attribute pragma;            // GPragma
  location loc;
};

struct file {
  std::string fileName;
  std::vector<GlobalPtr> globals;
  FundecPtr globinit;          // never set by the lowering; kept for CIL's shape
  bool globinitcalled = false;
  // Owned info records of aggregate types (types and offsets point into them).
  std::vector<std::unique_ptr<compinfo>> compinfos;
  std::vector<std::unique_ptr<enuminfo>> enuminfos;
  std::vector<std::unique_ptr<typeinfo>> typeinfos;
  compinfo* mkCompInfo(bool isstruct, const std::string& name);
  enuminfo* mkEnumInfo(const std::string& name);
  typeinfo* mkTypeInfo(const std::string& name, TypPtr t);
};

// ---------------------------------------------------------------------------------------
// Parsing (lower.cpp): reads a preprocessed C file, lowers it into the IL.

struct Frontc {
  // Throws SysError when the file cannot be opened or read (a directory, a read error:
  // never an empty program), Error when it cannot be parsed or lowered.
  static FilePtr parse(const std::string& fileName);
  // The same on C text held in memory; fileName names it in locations and messages.
  static FilePtr parseString(const std::string& text, const std::string& fileName);

 private:
  static FilePtr parseText(const std::string& text, const std::string& fileName, bool gccFloats);
};

// ---------------------------------------------------------------------------------------
// Constructors (cil.cpp)

TypPtr TVoid(attributes a = {});
TypPtr TInt(ikind k, attributes a = {});
TypPtr TFloat(fkind k, attributes a = {});
TypPtr TPtr(TypPtr t, attributes a = {});
TypPtr TArray(TypPtr t, ExpPtr len, attributes a = {});
TypPtr TFun(TypPtr ret, std::optional<std::vector<funarg>> args, bool vararg, attributes a = {});
TypPtr TNamed(typeinfo* ti, attributes a = {});
TypPtr TComp(compinfo* ci, attributes a = {});
TypPtr TEnum(enuminfo* ei, attributes a = {});
TypPtr TBuiltin_va_list(attributes a = {});

extern const TypPtr voidType, intType, uintType, longType, ulongType, charType, charPtrType,
    charConstPtrType, voidPtrType, doubleType, floatType;

ExpPtr Const(constant c);
ExpPtr Lval(LvalPtr lv);
ExpPtr SizeOf(TypPtr t);
ExpPtr SizeOfE(ExpPtr e);
ExpPtr SizeOfStr(std::string s);
ExpPtr AlignOf(TypPtr t);
ExpPtr AlignOfE(ExpPtr e);
ExpPtr UnOp(UnOpKind op, ExpPtr e, TypPtr t);
ExpPtr BinOp(BinOpKind op, ExpPtr e1, ExpPtr e2, TypPtr t);
ExpPtr CastE(TypPtr t, ExpPtr e);
ExpPtr AddrOf(LvalPtr lv);
ExpPtr StartOf(LvalPtr lv);

ExpPtr integer(int64_t n);                 // int constant
ExpPtr kinteger(ikind k, int64_t n);       // constant of the given kind (truncated to it)
ExpPtr kfloat(fkind k, long double v);     // floating constant of the given kind (rounded to it)
ExpPtr zero();
ExpPtr one();
ExpPtr mone();
ExpPtr mkString(const std::string& s);
// No cast when the types are already the same (type names resolved); an integer
// constant, or numbers combined by operators and conversions, converted to an integer
// type becomes a constant of that type holding the converted value.
ExpPtr mkCast(ExpPtr e, TypPtr t);
ExpPtr mkAddrOf(LvalPtr lv);               // &*e becomes e; sets vaddrof
ExpPtr mkAddrOrStartOf(LvalPtr lv);        // StartOf for arrays

OffsetPtr NoOffset();
OffsetPtr Field(fieldinfo* f, OffsetPtr rest);
OffsetPtr Index(ExpPtr e, OffsetPtr rest);
OffsetPtr addOffset(OffsetPtr toadd, OffsetPtr off);   // appends toadd at the end of off
LvalPtr addOffsetLval(OffsetPtr toadd, LvalPtr lv);
LvalPtr var(VarinfoPtr vi);                            // (Var vi, NoOffset)
LvalPtr mkMem(ExpPtr addr, OffsetPtr off);             // *&lv folds back into lv
ExpPtr evar(VarinfoPtr vi);                            // Lval(var vi)

InstrPtr Set(LvalPtr lv, ExpPtr e, location loc);
InstrPtr Call(LvalPtr result, ExpPtr fn, std::vector<ExpPtr> args, location loc);
InstrPtr Asm(attributes a, std::vector<std::string> templates, std::vector<asm_output> outs,
             std::vector<asm_input> ins, std::vector<std::string> clobbers, location loc);

BlockPtr mkBlock(std::vector<StmtPtr> stmts);
StmtPtr mkStmt(StmtKind k);                            // an empty statement of that kind
StmtPtr mkInstrStmt(std::vector<InstrPtr> is);
StmtPtr mkStmtOneInstr(InstrPtr i);
StmtPtr mkEmptyStmt();
StmtPtr mkReturn(ExpPtr e, location loc);
StmtPtr mkGoto(stmt* target, location loc);
StmtPtr mkBreak(location loc);
StmtPtr mkContinue(location loc);
StmtPtr mkIf(ExpPtr c, BlockPtr t, BlockPtr e, location loc);
StmtPtr mkSwitch(ExpPtr c, BlockPtr body, std::vector<stmt*> cases, location loc);
StmtPtr mkLoop(BlockPtr body, location loc);
StmtPtr mkBlockStmt(BlockPtr b);
StmtPtr mkWhile(ExpPtr guard, std::vector<StmtPtr> body, location loc);  // while(1){if(!g)break; body}

InitPtr SingleInit(ExpPtr e);
InitPtr CompoundInit(TypPtr t, std::vector<std::pair<OffsetPtr, InitPtr>> inits);

// ---------------------------------------------------------------------------------------
// Variables and functions (cil.cpp)

// A fresh variable record (not added to any list). vid numbers are unique per process.
VarinfoPtr makeVarinfo(bool global, const std::string& name, TypPtr t);
VarinfoPtr makeGlobalVar(const std::string& name, TypPtr t);
// A local of fd, named uniquely within fd (name, name___0, name___1, ...), appended to slocals.
VarinfoPtr makeLocalVar(fundec& fd, const std::string& name, TypPtr t, bool insert = true);
// A temporary local: tmp, tmp___0, tmp___1, ... unless a name is given.
VarinfoPtr makeTempVar(fundec& fd, TypPtr t, const std::string& name = "tmp");
// A formal appended to fd's formals (the function type follows).
VarinfoPtr makeFormalVar(fundec& fd, const std::string& name, TypPtr t);
// Replaces fd's formals and rewrites the function's type to match them.
void setFormals(fundec& fd, std::vector<VarinfoPtr> formals);
// Sets the function type of fd's svar and creates formals from its arguments where missing.
void setFunctionType(fundec& fd, TypPtr t);
FundecPtr emptyFunction(const std::string& name);

// A set of names that hands out new ones: base when the set lacks it, else the first
// base___k (k = 0, 1, ...) it lacks; the name given joins the set. Names only join (or the
// whole set is cleared), so the suffixes tried for a base stay taken and the next request
// for that base starts after them: n requests for one base cost n, not n * n.
class NameSet {
 public:
  bool insert(const std::string& n) { return used_.insert(n).second; }
  bool contains(const std::string& n) const { return used_.count(n) > 0; }
  void clear() {
    used_.clear();
    next_.clear();
  }
  std::string fresh(const std::string& base);

 private:
  std::set<std::string> used_;
  std::map<std::string, int> next_;  // per base, the first suffix not yet tried
};

// Names of variables as the rule file meets them. It writes the variable x as _x, its
// versions as _x_1, _x_2, ..., with --instrument a pointer x also as _x_length, _x_idx and
// _x_null, and fresh values as ___non_det1, ___non_det2, ...; the variables of a function,
// of its callers and callees and the globals meet in one rule. A name clashes with the
// names of the set when it reads as such a name derived from one of them (x_1 next to x)
// or as a fresh value (__non_det1), and a made-up name also when one of them derives from
// it (tmp next to tmp_1).
class VarNames {
 public:
  void insert(const std::string& n) { names_.insert(n); }
  bool contains(const std::string& n) const { return names_.count(n) > 0; }
  // n reads as a fresh value or as a name derived from a name of the set.
  bool readsAsDerived(const std::string& n) const;
  // Some name of the set derives from n.
  bool hasDerived(const std::string& n) const;
  // base when `taken` refuses it and it does not clash (`generated`: base is made up),
  // else the first base___k, k counted on from `next`, that `taken` refuses, that the set
  // does not hold and that clashes in neither way. The name given joins the set.
  std::string fresh(const std::string& base, bool generated, int& next, const std::function<bool(const std::string&)>& taken);

 private:
  std::set<std::string> names_;
};

// ---------------------------------------------------------------------------------------
// Types (cil.cpp)

TypPtr unrollType(TypPtr t);                 // resolves TNamed at the outer level
TypPtr unrollTypeDeep(TypPtr t);             // ... and inside pointers, arrays, functions
bool isVoidType(const TypPtr& t);
bool isIntegralType(const TypPtr& t);        // integers and enums
bool isArithmeticType(const TypPtr& t);
bool isPointerType(const TypPtr& t);
bool isArrayType(const TypPtr& t);
bool isFunctionType(const TypPtr& t);
bool isScalarType(const TypPtr& t);
bool isSignedKind(ikind k);
// The integer kind of an integer or enumeration type, type names resolved (an
// enumeration's is the integer type Clang gives it: unsigned int without negative
// constants, wider ones for constants beyond int); nullopt for every other type.
std::optional<ikind> intKindOf(const TypPtr& t);
bool typeEqual(const TypPtr& a, const TypPtr& b);  // structural, attributes ignored
bool sameTypeSig(const TypPtr& a, const TypPtr& b);  // typeEqual with type names resolved at every level
TypPtr typeOf(const ExpPtr& e);
TypPtr typeOfLval(const LvalPtr& lv);
TypPtr typeOffset(TypPtr base, const OffsetPtr& off);
TypPtr typeOfInit(const InitPtr& i);
// Sizes of the 32-bit x86 model: char 1, short 2, int and long 4, long long 8, pointer 4,
// float 4, double 8, long double 12; structures and unions as Clang lays them out. Throws
// Error for an incomplete type.
int bitsSizeOf(const TypPtr& t);
int sizeOf_int(const TypPtr& t);   // bytes
// GNU __alignof__ (bytes): the preferred alignment, 8 for long long and double (4 inside
// structures, where C11 _Alignof's 4 holds); a type name's own alignment where it has one.
int alignOf_int(const TypPtr& t);
int bytesSizeOfInt(ikind k);
// Field offset in bits from the start of its structure.
int bitsOffsetOfField(const fieldinfo& f);
std::string typeSig(const TypPtr& t);  // printable signature, used as a key

// ---------------------------------------------------------------------------------------
// Expressions (constfold.cpp)

// Folds constant sub-expressions; with machdep, sizeof/alignof of complete types too.
ExpPtr constFold(bool machdep, const ExpPtr& e);
ExpPtr constFoldBinOp(bool machdep, BinOpKind op, const ExpPtr& e1, const ExpPtr& e2, const TypPtr& t);
std::optional<int64_t> isInteger(const ExpPtr& e);   // an integer constant (after no folding)
std::optional<int64_t> getInteger(const ExpPtr& e);  // an integer constant after folding
bool isZero(const ExpPtr& e);
bool isConstant(const ExpPtr& e);
int64_t truncateInteger64(ikind k, int64_t v);       // v seen in k's width and signedness

// Structural comparison (variables by identity); 0 when equal.
int compareExp(const ExpPtr& a, const ExpPtr& b);
int compareLval(const LvalPtr& a, const LvalPtr& b);
int compareOffset(const OffsetPtr& a, const OffsetPtr& b);
bool expEqual(const ExpPtr& a, const ExpPtr& b);
bool lvalEqual(const LvalPtr& a, const LvalPtr& b);

// ---------------------------------------------------------------------------------------
// Visitors (visitor.cpp)
//
// A hook returns DoChildren (keep the node, visit its parts), SkipChildren (keep it, do not
// look inside), ChangeTo(x) (replace it by x, do not visit x) or ChangeDoChildrenPost(x, f)
// (replace it by x, visit x's parts, then apply f to the result).

struct DoChildrenT {};
struct SkipChildrenT {};
inline constexpr DoChildrenT DoChildren{};
inline constexpr SkipChildrenT SkipChildren{};

enum class VisitKind { DoChildren, SkipChildren, ChangeTo, ChangeDoChildrenPost };

template <class T>
struct visitAction {
  VisitKind kind = VisitKind::DoChildren;
  T node{};
  std::function<T(T)> post;
  visitAction(DoChildrenT) : kind(VisitKind::DoChildren) {}
  visitAction(SkipChildrenT) : kind(VisitKind::SkipChildren) {}
  visitAction(VisitKind k, T n, std::function<T(T)> p = {}) : kind(k), node(std::move(n)), post(std::move(p)) {}
};

template <class T>
visitAction<T> ChangeTo(T x) {
  return visitAction<T>(VisitKind::ChangeTo, std::move(x));
}
template <class T>
visitAction<T> ChangeDoChildrenPost(T x, std::function<T(T)> post) {
  return visitAction<T>(VisitKind::ChangeDoChildrenPost, std::move(x), std::move(post));
}

using InstrList = std::vector<InstrPtr>;
using GlobalList = std::vector<GlobalPtr>;

class cilVisitor {
 public:
  virtual ~cilVisitor() = default;
  virtual visitAction<VarinfoPtr> vvdec(const VarinfoPtr&) = 0;   // declaration of a variable
  virtual visitAction<VarinfoPtr> vvrbl(const VarinfoPtr&) = 0;   // use of a variable
  virtual visitAction<ExpPtr> vexpr(const ExpPtr&) = 0;
  virtual visitAction<LvalPtr> vlval(const LvalPtr&) = 0;
  virtual visitAction<OffsetPtr> voffs(const OffsetPtr&) = 0;
  virtual visitAction<InstrList> vinst(const InstrPtr&) = 0;
  virtual visitAction<StmtPtr> vstmt(const StmtPtr&) = 0;
  virtual visitAction<BlockPtr> vblock(const BlockPtr&) = 0;
  virtual visitAction<FundecPtr> vfunc(const FundecPtr&) = 0;
  virtual visitAction<GlobalList> vglob(const GlobalPtr&) = 0;
  virtual visitAction<InitPtr> vinit(const InitPtr&) = 0;
  virtual visitAction<TypPtr> vtype(const TypPtr&) = 0;
  // Instructions queued here are inserted before the instruction being visited.
  void queueInstr(InstrList is) { for (auto& i : is) queued_.push_back(std::move(i)); }
  InstrList unqueueInstr() { InstrList r; r.swap(queued_); return r; }

 private:
  InstrList queued_;
};

// Every hook answers DoChildren; derive and override the hooks you need.
class nopCilVisitor : public cilVisitor {
 public:
  visitAction<VarinfoPtr> vvdec(const VarinfoPtr&) override { return DoChildren; }
  visitAction<VarinfoPtr> vvrbl(const VarinfoPtr&) override { return DoChildren; }
  visitAction<ExpPtr> vexpr(const ExpPtr&) override { return DoChildren; }
  visitAction<LvalPtr> vlval(const LvalPtr&) override { return DoChildren; }
  visitAction<OffsetPtr> voffs(const OffsetPtr&) override { return DoChildren; }
  visitAction<InstrList> vinst(const InstrPtr&) override { return DoChildren; }
  visitAction<StmtPtr> vstmt(const StmtPtr&) override { return DoChildren; }
  visitAction<BlockPtr> vblock(const BlockPtr&) override { return DoChildren; }
  visitAction<FundecPtr> vfunc(const FundecPtr&) override { return DoChildren; }
  visitAction<GlobalList> vglob(const GlobalPtr&) override { return DoChildren; }
  visitAction<InitPtr> vinit(const InitPtr&) override { return DoChildren; }
  visitAction<TypPtr> vtype(const TypPtr&) override { return DoChildren; }
};

void visitCilFile(cilVisitor& v, file& f);
void visitCilFileSameGlobals(cilVisitor& v, file& f);
FundecPtr visitCilFunction(cilVisitor& v, FundecPtr fd);
ExpPtr visitCilExpr(cilVisitor& v, ExpPtr e);
LvalPtr visitCilLval(cilVisitor& v, LvalPtr lv);
OffsetPtr visitCilOffset(cilVisitor& v, OffsetPtr o);
InstrList visitCilInstr(cilVisitor& v, InstrPtr i);
StmtPtr visitCilStmt(cilVisitor& v, StmtPtr s);
BlockPtr visitCilBlock(cilVisitor& v, BlockPtr b);
TypPtr visitCilType(cilVisitor& v, TypPtr t);
VarinfoPtr visitCilVarDecl(cilVisitor& v, VarinfoPtr vi);
InitPtr visitCilInit(cilVisitor& v, InitPtr i);

// ---------------------------------------------------------------------------------------
// Printer (printer.cpp): C text without line breaking (CIL's line width 999).

std::string d_exp(const ExpPtr& e);
std::string d_lval(const LvalPtr& lv);
std::string d_offset(const std::string& base, const OffsetPtr& o);
std::string d_instr(const InstrPtr& i);
std::string d_stmt(const StmtPtr& s);
std::string d_block(const BlockPtr& b);
std::string d_type(const TypPtr& t);                       // the type alone, e.g. "int *"
std::string d_decl(const std::string& name, const TypPtr& t);  // a declarator, e.g. "int *p[3]"
std::string d_global(const GlobalPtr& g);
std::string d_init(const InitPtr& i);
std::string d_const(const constant& c);
std::string d_binop(BinOpKind op);
std::string d_unop(UnOpKind op);
std::string d_loc(const location& l);                      // "file:line"

enum class LineDirectiveStyle { LineComment, LinePreprocessorInput, LinePreprocessorOutput };
// nullopt prints no line directives; LinePreprocessorInput prints #line N "file".
extern std::optional<LineDirectiveStyle> lineDirectiveStyle;

class cilPrinter {
 public:
  virtual ~cilPrinter() = default;
  virtual std::string pExp(const ExpPtr& e);
  virtual std::string pLval(const LvalPtr& lv);
  virtual std::string pInstr(const InstrPtr& i);
  virtual std::string pGlobal(const GlobalPtr& g);
};
class defaultCilPrinterClass : public cilPrinter {};
extern defaultCilPrinterClass defaultCilPrinter;

// Prints the whole file as C (a header comment, then each global); fileName names it in
// the header comment.
void dumpFile(cilPrinter& p, std::ostream& out, const std::string& fileName, const file& f);

// ---------------------------------------------------------------------------------------
// Control-flow preparation and numbering (cfg.cpp)

// Turns break, continue and switch into gotos and labels (loops stay loops).
void prepareCFG(fundec& fd);
// Numbers the statements of fd from 0 (a statement before the statements nested in it),
// fills succs and preds, sallstmts and smaxstmtid. With globalNumbering, numbers continue
// across functions.
void computeCFGInfo(fundec& fd, bool globalNumbering);
// Numbers statements of every function and fills their succs and preds.
void computeFileCFG(file& f);

// ---------------------------------------------------------------------------------------
// Library passes

struct Rmtmps {
  // Removes unused temporaries and locals, unreferenced static (and inline) definitions and
  // unused type definitions. Roots: main, non-static definitions, everything with external
  // linkage.
  static void removeUnusedTemps(file& f);
};

struct Oneret {
  // Rewrites fd so that it has exactly one Return statement, at the end of its body;
  // a value is passed through the local __retres.
  static void oneret(fundec& fd);
};

struct Usedef {
  using VarSet = std::set<varinfo*>;
  // Variables used and defined by a statement kind, descending into nested blocks.
  static std::pair<VarSet, VarSet> computeDeepUseDefStmtKind(const stmt& s);
  static std::pair<VarSet, VarSet> computeUseDefInstr(const instr& i);
  static VarSet computeUseExp(const ExpPtr& e);
};

struct Deadcodeelim {
  // Removes assignments to locals whose address is never taken and whose value no path
  // uses. Needs the CFG information of computeCFGInfo; recomputes it afterwards.
  static void dce(file& f);
};

struct Ptranal {
  // Flow-insensitive, field-insensitive points-to analysis over the whole file; the
  // results live until the next analyze_file.
  static void analyze_file(file& f);
  // Drops the results, and with them the IL they refer to.
  static void clear();
  // Solves the constraints; with print, writes the report (a line "Computing points-to
  // sets...", one line per non-empty set, a total line) on out.
  static void compute_results(bool print, std::ostream& out);
  // The function definitions e (a function pointer expression) may point to, in file order.
  static std::vector<FundecPtr> resolve_funptr(const ExpPtr& e);
  // The functions without definition in the file that e (a function pointer expression)
  // may point to: those the file names, and every one the environment knows of once a
  // pointer comes from it.
  static std::vector<VarinfoPtr> resolve_undefined_funptr(const ExpPtr& e);
  // Variables (and functions) the pointer expression may point to.
  static std::vector<VarinfoPtr> resolve_exp(const ExpPtr& e);
  static bool may_alias(const ExpPtr& a, const ExpPtr& b);
  // Whether a function without definition is known to keep to itself: it writes no
  // variable of the program, stores none of its pointers and hands none out (apart from a
  // fresh block): errorFn, assume, __VERIFIER_nondet_* functions, free and the allocation
  // functions.
  static bool keeps_to_itself(const std::string& fn);
  // For the abstract block of an allocating call site (a location that resolve_exp gives
  // for what a call of a function without definition returns): the call and the function
  // it stands in. Null for every other location.
  struct HeapSite {
    const instr* call = nullptr;
    const fundec* fn = nullptr;
  };
  static HeapSite heap_site(const varinfo* v);
};

// ---------------------------------------------------------------------------------------
// Small helpers

std::vector<FundecPtr> fundecsOf(const file& f);  // function definitions, in file order
location get_instrLoc(const instr& i);
location get_stmtLoc(const stmt& s);

}  // namespace cil
