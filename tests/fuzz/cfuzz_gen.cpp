// cfuzz_gen: writes a small random C program for differential testing of the chain
// kavlo -> lodra -> zelkon against gcc runs (tests/e2e/chain_fuzz.sh).
//
//     cfuzz_gen SEED [SIZE] [--values]
//
// The program goes to standard output; the same seed always gives the same program.
// SIZE (default 3) scales the number of functions and statements. The program calls
// errorFn under random conditions along the way. With --values it calls it at one place
// only, at the end of main, when a few variables hold exact values: the program holds
// the tokens CHECK_V0, CHECK_V1, ... for these values and, compiled with GCC_WORLD,
// prints a line "CHECK v0 v1 ..." with the values the run reached there, which the
// harness writes in place of the tokens. The error of the result is reachable (by the
// run that printed the values), and the chain must find it through exact arithmetic.
//
// Every program is written so that a gcc run that reaches errorFn also reaches it when
// integers are mathematical: values stay small, and each operation whose machine result
// may differ from the mathematical one goes through a macro that, compiled with
// GCC_WORLD, ends the run with status 98 ("out of model", the run proves nothing) when
// the machine result would differ, and that is the plain C operation otherwise. The
// macros guard unsigned +, - and * (wrap-around), the conversion of an unsigned value to
// int (above INT_MAX) and of any value to char (truncation). Signed overflow, division by
// zero and bad shifts are left to gcc's -fsanitize=undefined with trapping, which the
// harness turns on. All locals are declared at the top of their function with an
// initialiser, so no goto skips an initialisation and no value is indeterminate. Calls
// stand alone as statements (v = f(...);, *r0 = f(...);, gs.a = f(...);: the callee may
// write what the result is stored to, and C stores the result after the call's effects).
//
// Besides integers of the usual types the programs hold, each in some programs only:
// enums (one with a negative constant, unsigned ones, one beyond 32 bits); double and
// float variables whose values stay multiples of 1/64 below 2^16 in magnitude (a guard
// ends the run otherwise, so no rounding happens), with float-to-int casts in
// conditions and loops; bit-fields, stored without a guard (their truncation is C's);
// sizeof, alignof and offsetof of the types they declare (packed and over-aligned
// structs, wide strings); pointers that pass through integers (-, ~, + 0, casts to
// other pointer types, functions without definition in the file that hand the value
// back) and pointers cast between element types (char and short views of an int);
// arguments with side effects (v++, v = e on a variable that no other argument reads)
// and nested calls beside arguments that read what the nested call writes: C leaves
// that order open, and the verdict is checked against gcc -m32's, right to left;
// variables with a cleanup function (__attribute__((cleanup(f)))) in blocks left at
// their end and by break, continue, return and gotos forward and backward, in loop
// bodies, in a for's init and in statement expressions; the cleanup functions change a
// global in an order-sensitive way (and, without --values, may call errorFn).
// Functions without definition in the file are defined under GCC_WORLD. Some programs
// declare functions under other C names with assembler names (__asm__("errorFn")):
// the error function, assume, __VERIFIER_nondet_int and functions of the file, each
// called (and taken into function pointers) by either name.
//
// Some programs define functions without a prototype (old-style C, int formals only) and
// call functions with another number of arguments than they name formals, as gcc -m32
// runs such calls: old-style ones directly, any through a pointer of another function
// type, and through a pointer without prototype or a table of such pointers that may
// hold functions of several arities. Arguments beyond the formals may have side effects;
// a formal without an argument holds whatever the stack holds (never the int * formal,
// which is always passed). The arguments that a callee names have its own types, or
// promote to them unchanged (int or unsigned, passed as such), so no conversion differs
// between the caller's view and the callee's.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// TEnumS: enum ES, which has a negative constant (int underneath); TEnumU and TEnumB:
// enum EU and enum EB, which have none (unsigned int underneath; EB_BIG is beyond int).
enum Ty { TInt, TUns, TChar, TBool, TShort, TUChar, TEnumS, TEnumU, TEnumB };
constexpr int kTypes = 6;  // the types that are not enums

const char* ty_name(Ty t) {
  switch (t) {
    case TInt: return "int";
    case TUns: return "unsigned";
    case TChar: return "char";
    case TBool: return "_Bool";
    case TShort: return "short";
    case TUChar: return "unsigned char";
    case TEnumS: return "enum ES";
    case TEnumU: return "enum EU";
    case TEnumB: return "enum EB";
  }
  return "int";
}

// Types whose values, promoted, are unsigned int.
bool is_unsigned(Ty t) { return t == TUns || t == TEnumU || t == TEnumB; }

// A floating variable: double, or float.
struct FVar {
  std::string name;
  bool is_float;
};

struct Var {
  std::string name;
  Ty ty;
};

struct Fun {
  std::string name;
  Ty ret;
  std::vector<Ty> params;
  bool ptr_param = false;  // first parameter is int *
  bool recursive = false;  // first parameter counts the depth down
  bool old_style = false;  // defined without a prototype: R f(p0, p1) int p0; int p1; {
};

struct Ctx {
  std::vector<Var> vars;      // readable and writable scalars in scope
  std::vector<FVar> fvars;    // floating variables in scope
  std::vector<std::string> wvars;  // variables of the enum beyond 32 bits (enum EW)
  std::vector<std::string> longs;  // long locals that hold the address of some int
  std::vector<std::string> ptrs;  // int * locals, each pointing to some int
  std::vector<std::string> int_targets;  // int variables whose address may be taken
  std::vector<std::string> counters;  // free loop counters of this function
  int fun_index = 0;          // functions with a smaller index may be called
  Ty ret = TInt;
  bool is_main = false;
  bool in_loop = false;
  bool in_switch = false;
  bool in_call_arg = false;   // writing the arguments of a call that is itself an argument
  std::string self;           // recursive function being written
  std::vector<int>* labels = nullptr;
};

class Gen {
 public:
  Gen(unsigned seed, int size, bool values) : rng_(seed), size_(size), values_(values) {}

  std::string program(unsigned seed);

 private:
  std::mt19937 rng_;
  int size_;
  bool values_;
  std::string out_;
  std::vector<Fun> funs_;
  std::vector<Var> globals_;
  bool use_array_ = false, use_struct_ = false, use_malloc_ = false;
  bool use_enum_ = false;     // enum ES, EU, EB and EW
  bool use_float_ = false;    // double and float variables
  bool use_bits_ = false;     // struct B of bit-fields: global gb, in main lb and pb
  bool use_layout_ = false;   // packed and over-aligned structs, for sizeof and offsetof
  bool use_ptrint_ = false;   // pointers through integers and other element types
  bool use_argfx_ = false;    // arguments with side effects, nested calls beside others
  bool use_cleanup_ = false;  // variables with a cleanup function, global gcl
  int next_cleanup_ = 0;      // cleanup variables are cl0, cl1, ...
  std::map<std::string, std::string> linked_;  // function -> another C name that links to it
  bool use_arity_ = false;    // old-style definitions, calls with other argument counts
  int next_label_ = 0;
  bool error_label_ = false;  // main ends with the label ERROR

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool chance(int percent) { return pick(100) < percent; }
  int small_const() { return chance(70) ? pick(7) - 3 : pick(41) - 20; }
  Ty random_type() {
    if (use_enum_ && chance(15)) return static_cast<Ty>(TEnumS + pick(3));
    return static_cast<Ty>(chance(50) ? TInt : pick(kTypes));
  }
  // A constant of the type's range, as text.
  std::string init_const(Ty t) {
    static const char* es[] = {"ES_M", "ES_Z", "ES_P"};
    static const char* eu[] = {"EU_A", "EU_B", "EU_C"};
    if (t == TBool) return std::to_string(pick(2));
    if (t == TEnumS) return chance(70) ? es[pick(3)] : std::to_string(small_const());
    if (t == TEnumU) return chance(70) ? eu[pick(3)] : std::to_string(pick(6));
    if (t == TEnumB) return chance(70) ? (chance(50) ? "EB_A" : "EB_BIG") : std::to_string(pick(6));
    if (t == TUns || t == TUChar) return std::to_string(pick(6)) + (t == TUns ? "u" : "");
    return std::to_string(small_const());
  }
  // A floating constant, a multiple of 1/4 between -3 and 3.
  static std::string fconst(int q, bool is_float) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f%s", q / 4.0, is_float ? "f" : "");
    return q < 0 ? std::string("(") + buf + ")" : buf;
  }
  std::string fconst(bool is_float) { return fconst(pick(25) - 12, is_float); }

  static std::string ind(int d) { return std::string(2 * d, ' '); }
  void line(int d, const std::string& s) { out_ += ind(d) + s + "\n"; }

  // Converts an expression of type `from` to type `to` as an assignment would.
  static std::string convert(const std::string& e, Ty from, Ty to) {
    bool narrow = from == TBool || from == TChar || from == TUChar;
    if (to == TChar && from != TBool && from != TChar) return "TCHAR(" + e + ")";
    if (to == TUChar && from != TBool && from != TUChar) return "TUCHAR(" + e + ")";
    if (to == TShort && !narrow && from != TShort) return "TSHORT(" + e + ")";
    if ((to == TInt || to == TEnumS) && is_unsigned(from)) return "TINT(" + e + ")";
    return e;
  }
  static Ty promote(Ty t) { return is_unsigned(t) ? TUns : TInt; }

  std::string leaf(Ctx& c, Ty& t);
  // A leaf of the constructs some programs use (floats, bit-fields, sizeof, pointer
  // views, enum constants); a constant when the program uses none of them.
  std::string extra_leaf(Ctx& c, Ty& t);
  // A condition on a floating variable, through a cast to int or directly.
  std::string float_cond(Ctx& c);
  // An assignment of those constructs; false when the program uses none of them.
  bool extra_assign(Ctx& c, int d);
  // A loop that a floating variable counts down (or up) to zero through a cast.
  void float_loop(Ctx& c, int d);
  // An int * expression that points to the int variable `target`, maybe through an
  // integer or a function without definition.
  std::string pointer_to(Ctx& c, const std::string& target);
  // A bit-field lvalue in scope.
  std::string bit_field(Ctx& c);
  // `lhs = ` for a call's result of type `ret`, with the conversion of `call`; or just
  // the call.
  std::string store_result(Ctx& c, Ty ret, const std::string& call);
  std::string expr(Ctx& c, int depth, Ty& t);
  std::string cond(Ctx& c, int depth);
  std::string expr_as(Ctx& c, int depth, Ty to) {
    Ty t;
    std::string e = expr(c, depth, t);
    return convert(e, t, to);
  }

  // Where the result of a call goes: a scalar variable in scope, or now and then a place
  // that the callee may also write, an int through a pointer or a field of a struct (C
  // stores the result after the callee's effects).
  void block(Ctx& c, int d, int n);
  void stmt(Ctx& c, int d);
  void assign(Ctx& c, int d);
  void call(Ctx& c, int d);
  void check(Ctx& c, int d);
  // Declares n scalar locals (prefix0, ...; nondet_percent of them with an unknown
  // initial value), loop counters i0, ... and the local array and structs in use.
  void locals(Ctx& c, const char* prefix, int n, int nondet_percent, int counters);
  // Maybe a local int *r0 pointing to an int in scope.
  void pointer_local(Ctx& c);
  void function(size_t i);
  std::string call_args(Ctx& c, const Fun& f);
  // An argument of type `to` for a call of f: an expression, or a call of an earlier function.
  std::string nested_call_or_expr(Ctx& c, const Fun& f, Ty to, bool& nested);
  // A condition that calls a function, maybe behind && or ||.
  std::string cond_with_call(Ctx& c);
  void main_function();
  // The global gcl and the cleanup functions that change it.
  void cleanup_functions();
  // A statement with variables that have a cleanup function: a block left at its end or
  // by a jump, a loop whose body or init declares one, or a statement expression.
  void cleanup_stmt(Ctx& c, int d);
  // Declares a cleanup variable at depth d and brings it into scope.
  std::string cleanup_var(Ctx& c, int d, const std::string& init);
  // Assembler names: the declarations, and the name a call uses.
  void asm_names();
  std::string linked(const std::string& name);

  // Calls whose arguments do not match the callee's formals.
  // Makes some functions old-style definitions (int formals only).
  void old_style_functions();
  // The head of an old-style definition of f, its formals in scope in c.
  std::string old_style_head(const Fun& f, Ctx& c);
  // A call of one of the callees with another number of arguments than it names formals:
  // directly (old-style), through a pointer of another prototype, or through a pointer
  // without prototype or a table that may hold several functions; false when no callee
  // suits.
  bool arity_call(Ctx& c, int d, const std::vector<int>& callees);
  // n arguments for the candidates (the int * first when they take one), one of those
  // beyond every candidate's formals maybe with a side effect. `exact`: the argument
  // has the formal's own type (a prototyped pointer or call); otherwise it is passed
  // as its promoted type, int or unsigned.
  std::string arity_args(Ctx& c, const std::vector<const Fun*>& cands, size_t n, bool exact);
};

std::string Gen::leaf(Ctx& c, Ty& t) {
  int k = pick(11);
  if (k == 10) return extra_leaf(c, t);
  if (k < 6 && !c.vars.empty()) {
    const Var& v = c.vars[pick(static_cast<int>(c.vars.size()))];
    t = v.ty;
    return v.name;
  }
  if (k == 6 && !c.ptrs.empty()) {
    t = TInt;
    return "*" + c.ptrs[pick(static_cast<int>(c.ptrs.size()))];
  }
  if (k == 7 && use_array_) {
    t = TInt;
    return std::string(chance(50) ? "ga" : "la") + "[" + std::to_string(pick(4)) + "]";
  }
  if (k == 8 && use_struct_) {
    t = chance(50) ? TInt : TUns;
    const char* f = t == TInt ? "a" : "u";
    int w = pick(use_malloc_ && c.is_main ? 4 : 3);
    if (w == 0) return std::string("gs.") + f;
    if (w == 1) return std::string("ls.") + f;
    if (w == 2) return std::string("ps->") + f;
    return std::string("ms->") + f;
  }
  int v = small_const();
  if (chance(15) && v >= 0) {
    t = TUns;
    return std::to_string(v) + "u";
  }
  t = TInt;
  return v < 0 ? "(" + std::to_string(v) + ")" : std::to_string(v);
}

std::string Gen::extra_leaf(Ctx& c, Ty& t) {
  std::vector<int> kinds = {2};  // sizeof
  if (!c.fvars.empty()) kinds.insert(kinds.end(), {0, 0});
  if (use_bits_) kinds.push_back(1);
  if (use_ptrint_ && !c.ptrs.empty()) kinds.insert(kinds.end(), {3, 3});
  if (use_ptrint_ && use_array_) kinds.push_back(4);
  if (use_enum_) kinds.push_back(5);
  if (!c.wvars.empty()) kinds.push_back(6);
  t = TInt;
  switch (kinds[pick(static_cast<int>(kinds.size()))]) {
    case 0: {  // a floating value cast to int (it stays within 2^16)
      const FVar& f = c.fvars[pick(static_cast<int>(c.fvars.size()))];
      switch (pick(5)) {
        case 0: return "((int)" + f.name + ")";
        case 1: return "((int)-" + f.name + ")";
        case 2: return "((int)(" + f.name + " * 2))";
        case 3: return "((int)(" + f.name + " + " + fconst(pick(13), f.is_float) + "))";
        default: return "(" + f.name + " < " + fconst(f.is_float) + ")";
      }
    }
    case 1: return bit_field(c);
    case 2: {
      std::vector<std::string> types = {"int", "short", "double", "long long"};
      std::vector<std::string> sizes = {"sizeof(L\"ab\")", "sizeof(u\"ab\")", "sizeof(U\"ab\")",
                                        "__alignof__(double)", "_Alignof(double)",
                                        "__alignof__(long long)", "_Alignof(long long)"};
      if (use_struct_) types.push_back("struct S");
      if (use_bits_) types.push_back("struct B");
      if (use_enum_) types.insert(types.end(), {"enum ES", "enum EU", "enum EB", "enum EW"});
      if (use_layout_) {
        types.insert(types.end(), {"struct PP", "struct PK", "struct A8"});
        sizes.insert(sizes.end(), {"__builtin_offsetof(struct PK, i)", "__builtin_offsetof(struct PK, h)",
                                   "__builtin_offsetof(struct A8, d)", "_Alignof(struct A8)",
                                   "__alignof__(struct PP)"});
      }
      if (use_array_) sizes.insert(sizes.end(), {"sizeof(ga)", "sizeof ga / sizeof ga[0]"});
      if (chance(60)) return "((int)sizeof(" + types[pick(static_cast<int>(types.size()))] + "))";
      return "((int)(" + sizes[pick(static_cast<int>(sizes.size()))] + "))";
    }
    case 3: {  // views of an int through other element types
      const std::string& r = c.ptrs[pick(static_cast<int>(c.ptrs.size()))];
      switch (pick(8)) {
        case 0: return "((int)((char *)(" + r + " + 1) - (char *)" + r + "))";
        case 1: return "((int)((long)(" + r + " + 1) - (long)" + r + "))";
        case 2: return "((int)((short *)(" + r + " + 1) - (short *)" + r + "))";
        case 3: return "((int *)((char *)" + r + " + 4) == " + r + " + 1)";
        case 4: return "((int)((unsigned long)(" + r + " + 1) - (unsigned long)" + r + "))";
        case 5: t = TUChar; return "(*(unsigned char *)" + r + ")";
        case 6: t = TChar; return "(((signed char *)" + r + ")[1])";
        default: return "((long)" + r + " % 4)";
      }
    }
    case 4: {  // cells of the arrays through char pointers
      int i = pick(4), j = pick(4);
      const char* a = chance(50) ? "ga" : "la";
      switch (pick(3)) {
        case 0: return std::string("(*(int *)((char *)") + a + " + " + std::to_string(4 * i) + "))";
        case 1: return std::string("((int)((char *)&") + a + "[" + std::to_string(i) + "] - (char *)&" + a +
                       "[" + std::to_string(j) + "]))";
        default: return std::string("((int)(&") + a + "[" + std::to_string(i) + "] - " + a + "))";
      }
    }
    case 5: {
      static const char* consts[] = {"ES_M", "ES_Z", "ES_P", "EU_A", "EU_B", "EU_C", "EB_A"};
      if (chance(20)) { t = TUns; return "EB_BIG"; }
      return consts[pick(7)];
    }
    default: {  // comparisons of the enum beyond 32 bits
      static const char* ops[] = {" == ", " != ", " < ", " > ", " >= "};
      static const char* rhs[] = {"EW_A", "EW_B", "EW_C", "4294967296LL", "0u", "4294967295u"};
      return "(" + c.wvars[pick(static_cast<int>(c.wvars.size()))] + ops[pick(5)] + rhs[pick(6)] + ")";
    }
  }
}

std::string Gen::bit_field(Ctx& c) {
  static const char* fields[] = {"b1", "b3", "b5", "b9"};
  std::string base = "gb.";
  if (c.is_main && chance(60)) base = chance(50) ? "lb." : "pb->";
  return base + fields[pick(4)];
}

std::string Gen::float_cond(Ctx& c) {
  const FVar& f = c.fvars[pick(static_cast<int>(c.fvars.size()))];
  static const char* ops[] = {"<", "<=", ">", ">=", "==", "!="};
  Ty t;
  switch (pick(7)) {
    case 0: return "(int)" + f.name;
    case 1: return "!(int)" + f.name;
    case 2: return "(int)" + f.name + " " + ops[pick(6)] + " " + leaf(c, t);
    case 3: return f.name + " " + ops[pick(6)] + " " + fconst(f.is_float);
    case 4: return f.name;
    case 5: return "(int)(" + f.name + " * 2) " + ops[pick(6)] + " " + leaf(c, t);
    default: {
      const FVar& g = c.fvars[pick(static_cast<int>(c.fvars.size()))];
      return "(int)" + f.name + " " + ops[pick(6)] + " (int)" + g.name;
    }
  }
}

std::string Gen::expr(Ctx& c, int depth, Ty& t) {
  if (depth <= 0 || chance(30)) return leaf(c, t);
  int k = pick(16);
  Ty a, b;
  if (k < 5) {  // + - *
    std::string l = expr(c, depth - 1, a);
    std::string r;
    int op = pick(3);
    if (op == 2) {  // product with a small constant keeps the value linear and small
      int m = pick(5) - 2;
      b = TInt;
      r = m < 0 ? "(" + std::to_string(m) + ")" : std::to_string(m);
      if (chance(50)) {
        std::swap(l, r);
        std::swap(a, b);
      }
    } else {
      r = expr(c, depth - 1, b);
    }
    if (promote(a) == TUns || promote(b) == TUns) {
      t = TUns;
      return std::string(op == 0 ? "UADD(" : op == 1 ? "USUB(" : "UMUL(") + l + ", " + r + ")";
    }
    t = TInt;
    return "(" + l + (op == 0 ? " + " : op == 1 ? " - " : " * ") + r + ")";
  }
  if (k < 7) {  // / and % by a constant or, rarely, by a value
    std::string l = expr(c, depth - 1, a);
    bool mod = chance(35);
    std::string r;
    if (chance(85)) {
      int d = 1 + pick(5);
      if (promote(a) != TUns && chance(30)) d = -d;
      r = d < 0 ? "(" + std::to_string(d) + ")" : std::to_string(d);
      b = TInt;
    } else {
      r = leaf(c, b);
      if (promote(a) == TUns || promote(b) == TUns) {  // a negative divisor would wrap
        r = std::to_string(1 + pick(5));
        b = TInt;
      }
    }
    t = promote(a) == TUns || promote(b) == TUns ? TUns : TInt;
    return "(" + l + (mod ? " % " : " / ") + r + ")";
  }
  if (k < 10) {  // comparisons as values
    static const char* ops[] = {"<", "<=", ">", ">=", "==", "!="};
    std::string l = expr(c, depth - 1, a), r = expr(c, depth - 1, b);
    t = TInt;
    return "(" + l + " " + ops[pick(6)] + " " + r + ")";
  }
  if (k == 10) {  // && || !
    t = TInt;
    int op = pick(3);
    if (op == 2) return "(!" + expr(c, depth - 1, a) + ")";
    return "(" + expr(c, depth - 1, a) + (op == 0 ? " && " : " || ") + expr(c, depth - 1, b) + ")";
  }
  if (k == 11) {  // ?:
    std::string q = cond(c, depth - 1);
    std::string l = expr(c, depth - 1, a), r = expr(c, depth - 1, b);
    t = promote(a) == TUns || promote(b) == TUns ? TUns : TInt;
    return "(" + q + " ? " + l + " : " + r + ")";
  }
  if (k == 12) {  // casts
    std::string e = expr(c, depth - 1, a);
    if (use_enum_ && chance(25)) {
      if (chance(50)) { t = TEnumU; return "((enum EU)" + e + ")"; }
      t = TEnumS;
      return "((enum ES)" + convert(e, a, TEnumS) + ")";
    }
    switch (pick(6)) {
      case 0: t = TInt; return "((int)" + convert(e, a, TInt) + ")";
      case 1: t = TUns; return "((unsigned)" + e + ")";
      case 2: t = TChar; return "((char)" + convert(e, a, TChar) + ")";
      case 3: t = TShort; return "((short)" + convert(e, a, TShort) + ")";
      case 4: t = TUChar; return "((unsigned char)" + convert(e, a, TUChar) + ")";
      default: t = TBool; return "((_Bool)" + e + ")";
    }
  }
  if (k == 13) {  // negation, only of signed values
    std::string e = expr(c, depth - 1, a);
    if (promote(a) == TUns) { t = TUns; return e; }
    t = TInt;
    return "(-" + e + ")";
  }
  if (k == 14) {  // bitwise operations and shifts by small constants
    std::string l = expr(c, depth - 1, a);
    int op = pick(4);
    if (op == 3) {
      if (promote(a) == TUns) {
        t = TUns;
        return "(" + l + " >> " + std::to_string(pick(3)) + ")";
      }
      t = TInt;
      return "(" + l + (chance(50) ? " >> " : " & ") + std::to_string(pick(4)) + ")";
    }
    std::string r = expr(c, depth - 1, b);
    t = promote(a) == TUns || promote(b) == TUns ? TUns : TInt;
    return "(" + l + (op == 0 ? " & " : op == 1 ? " | " : " ^ ") + r + ")";
  }
  return leaf(c, t);
}

std::string Gen::cond(Ctx& c, int depth) {
  Ty a, b;
  static const char* ops[] = {"<", "<=", ">", ">=", "==", "!="};
  int k = pick(10);
  if (k < 6) {
    std::string l = expr(c, depth, a);
    std::string r = chance(60) ? leaf(c, b) : expr(c, depth, b);
    return l + " " + ops[pick(6)] + " " + r;
  }
  if (k < 8) {
    std::string l = cond(c, depth - 1 < 0 ? 0 : depth - 1);
    std::string r = cond(c, depth - 1 < 0 ? 0 : depth - 1);
    return "(" + l + (chance(50) ? ") && (" : ") || (") + r + ")";
  }
  if (k == 8) return "!(" + cond(c, depth - 1 < 0 ? 0 : depth - 1) + ")";
  if (!c.fvars.empty() && chance(40)) return float_cond(c);
  return expr(c, depth, a);
}

void Gen::assign(Ctx& c, int d) {
  int k = pick(12);
  if (k >= 10 && extra_assign(c, d)) return;
  if (k >= 10) k = pick(10);
  if (k == 0 && !c.ptrs.empty()) {
    line(d, "*" + c.ptrs[pick(static_cast<int>(c.ptrs.size()))] + " = " + expr_as(c, 2, TInt) + ";");
    return;
  }
  if (k == 1 && !c.ptrs.empty() && !c.int_targets.empty()) {
    line(d, c.ptrs[pick(static_cast<int>(c.ptrs.size()))] + " = " +
                pointer_to(c, c.int_targets[pick(static_cast<int>(c.int_targets.size()))]) + ";");
    return;
  }
  if (k == 2 && use_array_) {
    line(d, std::string(chance(50) ? "ga" : "la") + "[" + std::to_string(pick(4)) + "] = " +
                expr_as(c, 2, TInt) + ";");
    return;
  }
  if (k == 3 && use_struct_) {
    Ty t = chance(50) ? TInt : TUns;
    int w = pick(use_malloc_ && c.is_main ? 4 : 3);
    std::string base = w == 0 ? "gs." : w == 1 ? "ls." : w == 2 ? "ps->" : "ms->";
    line(d, base + (t == TInt ? "a" : "u") + " = " + expr_as(c, 2, t) + ";");
    return;
  }
  if (c.vars.empty()) return;
  const Var& v = c.vars[pick(static_cast<int>(c.vars.size()))];
  if (k == 4 && v.ty == TInt) {
    line(d, v.name + (chance(50) ? "++;" : "--;"));
    return;
  }
  if (k == 5 && v.ty == TInt) {
    line(d, v.name + (chance(50) ? " += " : " -= ") + expr_as(c, 1, TInt) + ";");
    return;
  }
  if (k == 6 && v.ty == TInt) {
    static const char* ops[] = {" *= ", " /= ", " %= "};
    int op = pick(3);
    int m = op == 0 ? pick(5) - 2 : 1 + pick(4);
    line(d, v.name + ops[op] + (m < 0 ? "(" + std::to_string(m) + ")" : std::to_string(m)) + ";");
    return;
  }
  if (k == 7 && v.ty == TInt) {
    const Var& w = c.vars[pick(static_cast<int>(c.vars.size()))];
    if (w.name != v.name) {
      static const char* forms[] = {"++", "--"};
      const char* op = forms[pick(2)];
      std::string e = chance(50) ? v.name + op : std::string(op) + v.name;
      line(d, w.name + " = " + convert(e, TInt, w.ty) + ";");
      return;
    }
  }
  line(d, v.name + " = " + expr_as(c, 2, v.ty) + ";");
}

bool Gen::extra_assign(Ctx& c, int d) {
  std::vector<int> kinds;
  if (!c.fvars.empty()) kinds.insert(kinds.end(), {0, 0, 0, 1});
  if (use_bits_) kinds.insert(kinds.end(), {2, 2});
  if (use_ptrint_ && !c.ptrs.empty()) kinds.insert(kinds.end(), {3, 4});
  if (use_ptrint_ && use_array_) kinds.push_back(5);
  if (!c.wvars.empty()) kinds.push_back(6);
  if (kinds.empty()) return false;
  switch (kinds[pick(static_cast<int>(kinds.size()))]) {
    case 0: {  // floating arithmetic, exact while the guard holds
      const FVar& f = c.fvars[pick(static_cast<int>(c.fvars.size()))];
      std::string e;
      Ty t;
      switch (pick(f.is_float ? 6 : 8)) {
        case 0: e = f.name + " + " + fconst(f.is_float); break;
        case 1: e = f.name + " - " + fconst(f.is_float); break;
        case 2: e = f.name + " * " + std::to_string(pick(4) - 1); break;
        case 3: e = "-" + f.name; break;
        case 4: e = f.name + " / 2"; break;
        case 5: {
          const FVar& g = c.fvars[pick(static_cast<int>(c.fvars.size()))];
          e = g.name + " + " + f.name;
          break;
        }
        case 6: e = f.name + " + " + leaf(c, t); break;
        default: e = leaf(c, t); break;
      }
      line(d, f.name + " = DCHK(" + e + ");");
      return true;
    }
    case 1: {  // a floating value into an integer variable: truncated toward zero
      const FVar& f = c.fvars[pick(static_cast<int>(c.fvars.size()))];
      if (c.vars.empty()) return false;
      const Var& v = c.vars[pick(static_cast<int>(c.vars.size()))];
      std::string e = chance(50) ? "(int)" + f.name : "(int)(" + f.name + " * " + std::to_string(pick(3) + 1) + ")";
      line(d, v.name + " = " + convert(e, TInt, v.ty) + ";");
      return true;
    }
    case 2: {  // bit-fields truncate what they are given
      std::string b = bit_field(c);
      switch (pick(4)) {
        case 0: line(d, b + " = " + b + " + 1;"); break;
        case 1: line(d, b + (chance(50) ? "++;" : "--;")); break;
        default: line(d, b + " = " + expr_as(c, 2, TInt) + ";"); break;
      }
      return true;
    }
    case 3: {  // a store through another element type
      const std::string& r = c.ptrs[pick(static_cast<int>(c.ptrs.size()))];
      switch (pick(4)) {
        case 0: line(d, "*(unsigned char *)" + r + " = " + std::to_string(pick(256)) + ";"); break;
        case 1: line(d, "((char *)" + r + ")[" + std::to_string(pick(4)) + "] = " + std::to_string(small_const()) + ";"); break;
        case 2: line(d, "*(unsigned *)" + r + " = " + std::to_string(pick(6)) + "u;"); break;
        default: line(d, "*(int *)((char *)" + r + " + 0) = " + expr_as(c, 1, TInt) + ";"); break;
      }
      return true;
    }
    case 4: {  // a pointer made again from its value as an integer, then a store
      if (c.int_targets.empty()) return false;
      const std::string& r = c.ptrs[pick(static_cast<int>(c.ptrs.size()))];
      line(d, r + " = " + pointer_to(c, c.int_targets[pick(static_cast<int>(c.int_targets.size()))]) + ";");
      line(d, "*" + r + " = " + expr_as(c, 1, TInt) + ";");
      return true;
    }
    case 5: {  // array cells through char pointers
      const char* a = chance(50) ? "ga" : "la";
      int i = pick(4);
      if (chance(50))
        line(d, std::string("*(int *)((char *)") + a + " + " + std::to_string(4 * i) + ") = " + expr_as(c, 2, TInt) + ";");
      else
        line(d, std::string("*(int *)((char *)&") + a + "[" + std::to_string(i) + "] - " + std::to_string(4 * i) +
                    ") = " + expr_as(c, 2, TInt) + ";");
      return true;
    }
    default: {  // the enum beyond 32 bits
      static const char* consts[] = {"EW_A", "EW_B", "EW_C"};
      const std::string& w = c.wvars[pick(static_cast<int>(c.wvars.size()))];
      if (chance(50)) line(d, w + " = " + consts[pick(3)] + ";");
      else line(d, w + " = " + expr_as(c, 1, TInt) + ";");
      return true;
    }
  }
}

std::string Gen::pointer_to(Ctx& c, const std::string& target) {
  std::string a = "(long)&" + target;
  switch (pick(use_ptrint_ ? 12 : 1)) {
    case 0: return "&" + target;
    case 1: return "(int *)(-(-" + a + "))";
    case 2: return "(int *)~~" + a;
    case 3: return "(int *)(" + a + " + 0)";
    case 4: return "(int *)(unsigned long)&" + target;
    case 5: return "(int *)(void *)(char *)&" + target;
    case 6: return "(int *)xlong(" + a + ")";
    case 7: return "xptr(&" + target + ")";
    case 8: return "xwrap(&" + target + ").p";
    case 9: return "(int *)((char *)&" + target + " + 0)";
    case 10: return "(int *)(" + a + " * 1)";
    default:
      if (c.longs.empty()) return "(int *)(long)(" + a + ")";
      {
        const std::string& l = c.longs[pick(static_cast<int>(c.longs.size()))];
        switch (pick(3)) {
          case 0: return "(int *)(-(-" + l + "))";
          case 1: return "(int *)~~" + l;
          default: return "(int *)" + l;
        }
      }
  }
}

std::string Gen::store_result(Ctx& c, Ty ret, const std::string& call) {
  int k = pick(10);
  if (k == 0 && !c.ptrs.empty())
    return "*" + c.ptrs[pick(static_cast<int>(c.ptrs.size()))] + " = " + convert(call, ret, TInt);
  if (k == 1 && use_struct_) {
    Ty t = chance(50) ? TInt : TUns;
    int w = pick(use_malloc_ && c.is_main ? 4 : 3);
    std::string base = w == 0 ? "gs." : w == 1 ? "ls." : w == 2 ? "ps->" : "ms->";
    return base + (t == TInt ? "a" : "u") + " = " + convert(call, ret, t);
  }
  if (k == 2 && use_array_)
    return std::string(chance(50) ? "ga" : "la") + "[" + std::to_string(pick(4)) + "] = " + convert(call, ret, TInt);
  if (k == 3 && use_bits_) return bit_field(c) + " = " + call;
  if (c.vars.empty() || chance(20)) return call;
  const Var& v = c.vars[pick(static_cast<int>(c.vars.size()))];
  return v.name + " = " + convert(call, ret, v.ty);
}

void Gen::call(Ctx& c, int d) {
  std::vector<int> callees;
  for (int i = 0; i < c.fun_index; ++i) callees.push_back(i);
  if (callees.empty() && c.self.empty()) { assign(c, d); return; }
  if (use_arity_ && chance(35) && arity_call(c, d, callees)) return;
  if (!c.self.empty() && (callees.empty() || chance(30))) {
    // The recursive call of a recursive function: the depth goes down by one.
    const Fun* f = nullptr;
    for (const Fun& g : funs_) if (g.name == c.self) f = &g;
    std::string args = "n - 1";
    for (size_t i = 1; i < f->params.size(); ++i) args += ", " + expr_as(c, 1, f->params[i]);
    std::string call = f->name + "(" + args + ")";
    line(d, (f->ret == TBool ? call : store_result(c, f->ret, call)) + ";");
    return;
  }
  const Fun& f = funs_[callees[pick(static_cast<int>(callees.size()))]];
  std::string callee = linked(f.name);
  // A call through a pointer that may hold one of several functions of the same type.
  std::vector<std::string> same;
  for (int i : callees) {
    const Fun& g = funs_[i];
    if (g.ret == f.ret && g.params == f.params && g.ptr_param == f.ptr_param && !g.recursive)
      same.push_back(g.name);
  }
  bool via_ptr = !f.recursive && chance(25);
  std::string args = call_args(c, f);
  if (via_ptr) {
    std::string sig = std::string(ty_name(f.ret)) + " (*fp)(";
    for (size_t i = 0; i < f.params.size(); ++i) {
      if (i) sig += ", ";
      sig += i == 0 && f.ptr_param ? "int *" : ty_name(f.params[i]);
    }
    if (f.params.empty()) sig += "void";
    sig += ")";
    line(d, "{");
    line(d + 1, sig + " = " + linked(same[pick(static_cast<int>(same.size()))]) + ";");
    if (same.size() > 1 && chance(70) && !c.vars.empty())
      line(d + 1, "if (" + cond(c, 1) + ") fp = " + linked(same[pick(static_cast<int>(same.size()))]) + ";");
    callee = "fp";
    std::string call = callee + "(" + args + ")";
    line(d + 1, (f.ret == TBool ? call : store_result(c, f.ret, call)) + ";");
    line(d, "}");
    return;
  }
  line(d, store_result(c, f.ret, callee + "(" + args + ")") + ";");
}

std::string Gen::call_args(Ctx& c, const Fun& f) {
  std::string args;
  bool nested = false;
  size_t first_value = f.ptr_param || f.recursive ? 1 : 0;
  // Maybe one argument that writes an int variable (v++, v = e, ...): no other argument
  // reads or writes it, except a nested call's body, whose order with the argument C
  // leaves open (gcc -m32 goes right to left).
  size_t fx = f.params.size();
  std::string fx_var;
  Ctx others = c;
  if (use_argfx_ && f.params.size() > first_value && chance(35)) {
    std::vector<std::string> ints;
    for (const Var& v : c.vars) if (v.ty == TInt) ints.push_back(v.name);
    if (!ints.empty()) {
      fx = first_value + pick(static_cast<int>(f.params.size() - first_value));
      fx_var = ints[pick(static_cast<int>(ints.size()))];
      others.vars.erase(std::remove_if(others.vars.begin(), others.vars.end(),
                                       [&](const Var& v) { return v.name == fx_var; }),
                        others.vars.end());
      others.ptrs.clear();  // *r0 may read the variable
    }
  }
  for (size_t i = 0; i < f.params.size(); ++i) {
    if (!args.empty()) args += ", ";
    if (i == 0 && f.ptr_param) {
      args += c.int_targets.empty() ? "&gi0" : "&" + c.int_targets[pick(static_cast<int>(c.int_targets.size()))];
    } else if (i == 0 && f.recursive) {
      args += std::to_string(pick(4));
    } else if (i == fx) {
      std::string e;
      switch (pick(6)) {
        case 0: e = fx_var + "++"; break;
        case 1: e = fx_var + "--"; break;
        case 2: e = "++" + fx_var; break;
        case 3: e = "--" + fx_var; break;
        case 4: e = "(" + fx_var + " = " + expr_as(others, 1, TInt) + ")"; break;
        default: e = "(" + fx_var + " += " + std::to_string(small_const()) + ")"; break;
      }
      args += convert(e, TInt, f.params[i]);
    } else {
      others.in_call_arg = c.in_call_arg;
      args += nested_call_or_expr(others, f, f.params[i], nested);
    }
  }
  return args;
}

std::string Gen::nested_call_or_expr(Ctx& c, const Fun& f, Ty to, bool& nested) {
  // A call of a function written before f, one level deep: as the only argument that
  // is an expression, so that no other part of the call reads what it writes, or, in
  // programs that test the order of arguments, beside others.
  int before = 0;
  while (before < static_cast<int>(funs_.size()) && funs_[before].name != f.name) ++before;
  before = std::min(before, c.fun_index);
  size_t values = f.params.size() - (f.ptr_param || f.recursive ? 1 : 0);
  if (before > 0 && (values == 1 || use_argfx_) && !c.in_call_arg && !nested && chance(25)) {
    nested = true;
    const Fun& g = funs_[pick(before)];
    c.in_call_arg = true;
    std::string call = g.name + "(" + call_args(c, g) + ")";
    c.in_call_arg = false;
    return convert(call, g.ret, to);
  }
  return expr_as(c, 1, to);
}

std::string Gen::cond_with_call(Ctx& c) {
  if (c.fun_index == 0) return cond(c, 1);
  const Fun& f = funs_[pick(c.fun_index)];
  // Compared with a constant: a variable beside the call could be read before or after
  // the call writes it.
  int k = small_const();
  std::string call = f.name + "(" + call_args(c, f) + ") " + (chance(50) ? "> " : "== ") +
                     (k < 0 ? "(" + std::to_string(k) + ")" : std::to_string(k));
  // The call runs only when the left side leaves it to run.
  switch (pick(3)) {
    case 0: return call;
    case 1: return "(" + cond(c, 0) + ") && " + call;
    default: return "(" + cond(c, 0) + ") || " + call;
  }
}

void Gen::check(Ctx& c, int d) {
  if (values_) {
    assign(c, d);
    return;
  }
  if (c.is_main && chance(25)) {
    error_label_ = true;
    line(d, "if (" + cond(c, 1) + ") goto ERROR;");
    return;
  }
  line(d, "if (" + cond(c, 1) + ") " + linked("errorFn") + "();");
}

void Gen::block(Ctx& c, int d, int n) {
  for (int i = 0; i < n; ++i) stmt(c, d);
}

void Gen::stmt(Ctx& c, int d) {
  if (use_cleanup_ && d <= 5 && chance(8)) {
    cleanup_stmt(c, d);
    return;
  }
  int k = pick(100);
  if (d > 5) k = k % 40;  // deep enough: straight-line code only
  if (k < 30) { assign(c, d); return; }
  if (k < 36) { check(c, d); return; }
  if (k < 40) {
    if (c.vars.empty()) {
      line(d, linked("__VERIFIER_nondet_int") + "();");
      return;
    }
    const Var& v = c.vars[pick(static_cast<int>(c.vars.size()))];
    line(d, v.name + " = " + convert(linked("__VERIFIER_nondet_int") + "()", TInt, v.ty) + ";");
    return;
  }
  if (k < 52) { call(c, d); return; }
  if (k < 64) {
    line(d, "if (" + (chance(20) ? cond_with_call(c) : cond(c, 1)) + ") {");
    block(c, d + 1, 1 + pick(3));
    if (chance(50)) {
      line(d, "} else {");
      block(c, d + 1, 1 + pick(2));
    }
    line(d, "}");
    return;
  }
  if (k < 74 && !c.fvars.empty() && chance(30)) {
    float_loop(c, d);
    return;
  }
  if (k < 74 && !c.counters.empty()) {  // a loop with a small constant bound
    std::string i = c.counters.back();
    c.counters.pop_back();
    int bound = 1 + pick(4);
    bool do_while = chance(20);
    if (do_while) {
      line(d, i + " = 0;");
      line(d, "do {");
      line(d + 1, i + "++;");
    } else if (chance(60)) {
      line(d, "for (" + i + " = 0; " + i + " < " + std::to_string(bound) + "; " + i + "++) {");
    } else {
      line(d, i + " = 0;");
      line(d, "while (" + i + " < " + std::to_string(bound) + ") {");
      line(d + 1, i + "++;");
    }
    bool was = c.in_loop;
    c.in_loop = true;
    block(c, d + 1, 1 + pick(3));
    c.in_loop = was;
    line(d, do_while ? "} while (" + i + " < " + std::to_string(bound) + ");" : "}");
    c.counters.push_back(i);
    return;
  }
  if (k < 78 && c.in_loop) {
    line(d, "if (" + cond(c, 1) + ") " + (chance(50) ? "break;" : "continue;"));
    return;
  }
  if (k < 84) {  // switch
    line(d, "switch (" + expr_as(c, 1, TInt) + ") {");
    int cases = 1 + pick(3);
    bool was = c.in_switch;
    c.in_switch = true;
    std::vector<int> used;
    for (int i = 0; i < cases; ++i) {
      int v = pick(7) - 3;
      bool dup = false;
      for (int u : used) dup |= u == v;
      if (dup) continue;
      used.push_back(v);
      line(d + 1, "case " + std::to_string(v) + ":");
      block(c, d + 2, 1 + pick(2));
      if (chance(70)) line(d + 2, "break;");
    }
    if (chance(60)) {
      line(d + 1, "default:");
      block(c, d + 2, 1);
    }
    c.in_switch = was;
    line(d, "}");
    return;
  }
  if (k < 90) {  // a forward goto over some statements
    int l = next_label_++;
    line(d, "if (" + cond(c, 1) + ") goto L" + std::to_string(l) + ";");
    block(c, d, 1 + pick(2));
    line(d, "L" + std::to_string(l) + ":;");
    return;
  }
  if (k < 93 && !c.counters.empty()) {  // a backward goto taken a few times
    std::string i = c.counters.back();
    c.counters.pop_back();
    int l = next_label_++;
    line(d, i + " = 0;");
    line(d, "L" + std::to_string(l) + ":;");
    block(c, d, 1 + pick(2));
    line(d, "if (" + i + " < " + std::to_string(1 + pick(3)) + ") { " + i + "++; goto L" +
                std::to_string(l) + "; }");
    c.counters.push_back(i);
    return;
  }
  if (k < 97 && c.is_main && chance(30)) {
    line(d, linked("assume") + "(" + cond(c, 1) + ");");
    return;
  }
  if (k < 97 && c.ret != TBool && !c.is_main && chance(30)) {
    line(d, "if (" + cond(c, 1) + ") return " + expr_as(c, 1, c.ret) + ";");
    return;
  }
  assign(c, d);
}

void Gen::float_loop(Ctx& c, int d) {
  // The variable goes from start toward 0 by step and the cast to int ends the loop
  // when it is within 1 of 0: at most 12 rounds. The body does not write it.
  size_t fi = pick(static_cast<int>(c.fvars.size()));
  FVar f = c.fvars[fi];
  int start = 2 + pick(11), step = 1 + pick(4);  // quarters
  bool down = chance(60);
  std::string s0 = fconst(down ? start : -start, f.is_float);
  std::string st = fconst(step, f.is_float);
  std::string next = f.name + (down ? " - " : " + ") + st;
  c.fvars.erase(c.fvars.begin() + static_cast<long>(fi));
  bool was = c.in_loop;
  c.in_loop = true;
  switch (pick(3)) {
    case 0:
      line(d, f.name + " = " + s0 + ";");
      line(d, "while (" + std::string(chance(50) ? "(int)" + f.name : "(int)" + f.name + " != 0") + ") {");
      line(d + 1, f.name + " = " + next + ";");
      block(c, d + 1, 1 + pick(2));
      line(d, "}");
      break;
    case 1:
      line(d, "for (" + f.name + " = " + s0 + "; " + (down ? "(int)" + f.name + " > 0" : "(int)" + f.name + " < 0") +
                  "; " + f.name + " = " + next + ") {");
      block(c, d + 1, 1 + pick(2));
      line(d, "}");
      break;
    default:
      line(d, f.name + " = " + s0 + ";");
      line(d, "do {");
      line(d + 1, f.name + " = " + next + ";");
      block(c, d + 1, 1 + pick(2));
      line(d, "} while (" + std::string(chance(50) ? "(int)" + f.name : "!!(int)" + f.name) + ");");
      break;
  }
  c.in_loop = was;
  c.fvars.insert(c.fvars.begin() + static_cast<long>(fi), f);
}

void Gen::function(size_t idx) {
  const Fun& f = funs_[idx];
  std::string head = std::string(ty_name(f.ret)) + " " + f.name + "(";
  Ctx c;
  c.fun_index = static_cast<int>(idx);
  c.ret = f.ret;
  for (const Var& g : globals_) c.vars.push_back(g);
  for (const Var& g : globals_) if (g.ty == TInt) c.int_targets.push_back(g.name);
  if (use_enum_) c.wvars.push_back("gw");
  for (size_t i = 0; i < f.params.size() && !f.old_style; ++i) {
    if (i) head += ", ";
    if (i == 0 && f.ptr_param) {
      head += "int *q";
      c.ptrs.push_back("q");
    } else if (i == 0 && f.recursive) {
      head += "int n";
    } else {
      std::string p = "p" + std::to_string(i);
      head += std::string(ty_name(f.params[i])) + " " + p;
      c.vars.push_back({p, f.params[i]});
    }
  }
  if (f.old_style) head = old_style_head(f, c);
  else if (f.params.empty()) head += "void";
  line(0, head + (f.old_style ? " {" : ") {"));
  locals(c, "v", 1 + pick(3), 0, 2);
  if (chance(30)) {
    line(1, "static int s0 = " + std::to_string(small_const()) + ";");
    c.vars.push_back({"s0", TInt});
  }
  pointer_local(c);
  if (f.recursive) {
    c.self = f.name;
    std::string base = "if (n <= 0) return " + expr_as(c, 1, f.ret) + ";";
    line(1, base);
  }
  block(c, 1, 2 + pick(2 + size_));
  if (c.fun_index > 0 && chance(20)) {
    // The result of a call plus a constant (no variable, which the call might write) as
    // the result.
    const Fun& g = funs_[pick(c.fun_index)];
    std::string call = g.name + "(" + call_args(c, g) + ")";
    int k = pick(7);
    if (promote(g.ret) == TUns) {
      line(1, "return " + convert("UADD(" + call + ", " + std::to_string(k) + "u)", TUns, f.ret) + ";");
    } else {
      line(1, "return " + convert("(" + call + " + " + std::to_string(k) + ")", TInt, f.ret) + ";");
    }
  } else {
    line(1, "return " + expr_as(c, 2, f.ret) + ";");
  }
  line(0, "}");
}

void Gen::locals(Ctx& c, const char* prefix, int n, int nondet_percent, int counters) {
  for (int i = 0; i < n; ++i) {
    Ty t = random_type();
    std::string v = prefix + std::to_string(i);
    std::string init = nondet_percent && chance(nondet_percent) ? convert("__VERIFIER_nondet_int()", TInt, t) : init_const(t);
    line(1, std::string(ty_name(t)) + " " + v + " = " + init + ";");
    c.vars.push_back({v, t});
    if (t == TInt) c.int_targets.push_back(v);
  }
  for (int i = 0; i < counters; ++i) {
    std::string k = "i" + std::to_string(i);
    line(1, "int " + k + " = 0;");
    c.counters.push_back(k);
  }
  if (use_array_) line(1, "int la[4] = {" + std::to_string(small_const()) + ", 0, 1, 2};");
  if (use_struct_) {
    line(1, "struct S ls = {" + std::to_string(small_const()) + ", 1u};");
    line(1, "struct S *ps = " + std::string(chance(50) ? "&ls" : "&gs") + ";");
  }
  if (use_float_) {
    int nf = 1 + pick(2);
    for (int i = 0; i < nf; ++i) {
      bool is_float = chance(40);
      std::string v = std::string(is_float ? "ff" : "fd") + std::to_string(i);
      line(1, std::string(is_float ? "float " : "double ") + v + " = " + fconst(is_float) + ";");
      c.fvars.push_back({v, is_float});
    }
  }
  if (use_enum_ && chance(50)) {
    static const char* consts[] = {"EW_A", "EW_B", "EW_C"};
    line(1, std::string("enum EW w0 = ") + consts[pick(3)] + ";");
    c.wvars.push_back("w0");
  }
}

void Gen::pointer_local(Ctx& c) {
  if (c.int_targets.empty()) return;
  auto target = [&] { return c.int_targets[pick(static_cast<int>(c.int_targets.size()))]; };
  if (use_ptrint_ && chance(50)) {
    line(1, "long a0 = (long)&" + target() + ";");
    c.longs.push_back("a0");
  }
  if (chance(50)) {
    line(1, "int *r0 = &" + target() + ";");
    c.ptrs.push_back("r0");
  }
  if (use_ptrint_ && chance(60)) {
    line(1, "int *r1 = " + pointer_to(c, target()) + ";");
    c.ptrs.push_back("r1");
  }
}

void Gen::main_function() {
  Ctx c;
  c.is_main = true;
  c.fun_index = static_cast<int>(funs_.size());
  c.ret = TInt;
  for (const Var& g : globals_) c.vars.push_back(g);
  for (const Var& g : globals_) if (g.ty == TInt) c.int_targets.push_back(g.name);
  if (use_enum_) c.wvars.push_back("gw");
  line(0, "int main(void) {");
  locals(c, "x", 2 + pick(3), 60, 3);
  if (use_bits_) {
    line(1, "struct B lb = {" + std::to_string(pick(2)) + ", " + std::to_string(pick(8) - 4) + ", " +
                std::to_string(pick(32)) + ", " + std::to_string(pick(512) - 256) + "};");
    line(1, "struct B *pb = " + std::string(chance(50) ? "&lb" : "&gb") + ";");
  }
  if (use_malloc_) {
    line(1, "struct S *ms = malloc(sizeof(struct S));");
    line(1, "if (!ms) return 0;");
    line(1, "ms->a = " + std::to_string(small_const()) + ";");
    line(1, "ms->u = 0u;");
  }
  pointer_local(c);
  block(c, 1, 3 + pick(3 + 2 * size_));
  if (values_) {
    // One exact check of up to three variables, with the values of a gcc run.
    std::vector<Var> all = c.vars;
    std::vector<Var> chosen;
    int n = 1 + pick(3);
    for (int i = 0; i < n && !all.empty(); ++i) {
      int j = pick(static_cast<int>(all.size()));
      chosen.push_back(all[j]);
      all.erase(all.begin() + j);
    }
    std::string fmt, args, test;
    for (size_t i = 0; i < chosen.size(); ++i) {
      fmt += is_unsigned(chosen[i].ty) ? " %u" : " %d";
      args += ", " + chosen[i].name;
      test += std::string(i ? " && " : "") + chosen[i].name + " == CHECK_V" + std::to_string(i);
    }
    out_ += "#ifdef GCC_WORLD\n";
    line(1, "printf(\"CHECK" + fmt + "\\n\"" + args + ");");
    out_ += "#endif\n";
    line(1, "if (" + test + ") " + linked("errorFn") + "();");
  } else {
    check(c, 1);
  }
  line(1, "return 0;");
  if (error_label_) {
    line(0, "ERROR:");
    line(1, "errorFn();");
    line(1, "return 1;");
  }
  line(0, "}");
}

// In some programs, other C names that link to the error function, assume,
// __VERIFIER_nondet_int and some functions of the file: void fail0(void)
// __asm__("errorFn"); int f1_a(int) __asm__("f1"); (declared before the functions).
void Gen::asm_names() {
  if (!chance(25)) return;
  line(0, "void fail0(void) __asm__(\"errorFn\");");
  linked_["errorFn"] = "fail0";
  if (chance(50)) {
    line(0, "void assume0(int) __asm__(\"assume\");");
    linked_["assume"] = "assume0";
  }
  if (chance(50)) {
    line(0, "int nondet0(void) __asm__(\"__VERIFIER_nondet_int\");");
    linked_["__VERIFIER_nondet_int"] = "nondet0";
  }
  for (const Fun& f : funs_) {
    if (!chance(50)) continue;
    std::string alias = f.name + "_a";
    std::string params;
    for (size_t i = 0; i < f.params.size(); ++i)
      params += std::string(i ? ", " : "") + (i == 0 && f.ptr_param ? "int *" : ty_name(f.params[i]));
    line(0, std::string(ty_name(f.ret)) + " " + alias + "(" + (params.empty() ? "void" : params) + ") __asm__(\"" +
                f.name + "\");");
    linked_[f.name] = alias;
  }
}

// The name under which a call (or a function pointer) reaches the function `name`: now
// and then the other C name it links from.
std::string Gen::linked(const std::string& name) {
  auto it = linked_.find(name);
  return it != linked_.end() && chance(50) ? it->second : name;
}

void Gen::old_style_functions() {
  for (Fun& f : funs_) {
    if (f.recursive || f.ptr_param || !chance(40)) continue;
    f.old_style = true;
    for (Ty& t : f.params) t = TInt;  // promoted types only: a caller passes them unchanged
  }
}

std::string Gen::old_style_head(const Fun& f, Ctx& c) {
  std::string names, decls;
  for (size_t i = 0; i < f.params.size(); ++i) {
    std::string p = "p" + std::to_string(i);
    names += (i ? ", " : "") + p;
    decls += " int " + p + ";";
    c.vars.push_back({p, TInt});
  }
  return std::string(ty_name(f.ret)) + " " + f.name + "(" + names + ")" + decls;
}

std::string Gen::arity_args(Ctx& c, const std::vector<const Fun*>& cands, size_t n, bool exact) {
  bool ptr = cands.front()->ptr_param;
  // Maybe one argument beyond every candidate's formals writes an int variable that no
  // other argument reads.
  size_t widest = 0;
  for (const Fun* f : cands) widest = std::max(widest, f->params.size());
  std::string fx_var;
  Ctx others = c;
  if (n > widest && chance(50)) {
    std::vector<std::string> ints;
    for (const Var& v : c.vars) if (v.ty == TInt) ints.push_back(v.name);
    if (!ints.empty()) {
      fx_var = ints[pick(static_cast<int>(ints.size()))];
      others.vars.erase(std::remove_if(others.vars.begin(), others.vars.end(),
                                       [&](const Var& v) { return v.name == fx_var; }),
                        others.vars.end());
      others.ptrs.clear();  // *r0 may read the variable
    }
  }
  size_t fx = fx_var.empty() ? n : widest + pick(static_cast<int>(n - widest));
  std::string args;
  for (size_t i = 0; i < n; ++i) {
    if (i) args += ", ";
    if (i == 0 && ptr) {
      args += c.int_targets.empty() ? "&gi0" : "&" + c.int_targets[pick(static_cast<int>(c.int_targets.size()))];
      continue;
    }
    if (i == fx) {
      args += chance(50) ? fx_var + "++" : "(" + fx_var + " = " + expr_as(others, 1, TInt) + ")";
      continue;
    }
    std::vector<Ty> types;  // of the candidates' formals at i
    for (const Fun* f : cands)
      if (i < f->params.size()) types.push_back(f->params[i]);
    if (types.empty()) {  // beyond every candidate's formals: evaluated and dropped
      args += expr_as(others, 1, TInt);
    } else if (std::any_of(types.begin(), types.end(), [&](Ty t) { return promote(t) != promote(types[0]); })) {
      args += std::to_string(pick(4));  // a value of every one of the types
    } else if (exact) {
      args += expr_as(others, 1, types[0]);
    } else if (promote(types[0]) == TUns) {
      args += "(unsigned)(" + expr_as(others, 1, TUns) + ")";
    } else {
      args += expr_as(others, 1, TInt);
    }
  }
  return args;
}

bool Gen::arity_call(Ctx& c, int d, const std::vector<int>& callees) {
  std::vector<const Fun*> fs;
  for (int i : callees)
    if (!funs_[i].recursive) fs.push_back(&funs_[i]);
  if (fs.empty()) return false;
  const Fun& f = *fs[pick(static_cast<int>(fs.size()))];
  size_t np = f.params.size(), least = f.ptr_param ? 1 : 0;
  // Another number of arguments: more, or fewer when a formal may go without one.
  auto other_count = [&](size_t formals) {
    if (formals > least && chance(40)) return least + pick(static_cast<int>(formals - least));
    return formals + 1 + pick(2);
  };
  auto result = [&](const std::string& call) { return f.ret == TBool ? call : store_result(c, f.ret, call); };
  int how = pick(3);
  if (how == 0 && f.old_style) {
    line(d, result(f.name + "(" + arity_args(c, {&f}, other_count(np), true) + ")") + ";");
    return true;
  }
  std::string ret = ty_name(f.ret);
  if (how <= 1) {
    // A pointer of another prototype: the formals it shares with f have f's types.
    size_t n = other_count(np);
    std::string types;
    for (size_t i = 0; i < n; ++i)
      types += std::string(i ? ", " : "") + (i == 0 && f.ptr_param ? "int *" : i < np ? ty_name(f.params[i]) : "int");
    if (n == 0) types = "void";
    line(d, "{");
    line(d + 1, ret + " (*fp)(" + types + ") = (" + ret + " (*)(" + types + "))" + f.name + ";");
    line(d + 1, result("fp(" + arity_args(c, {&f}, n, true) + ")") + ";");
    line(d, "}");
    return true;
  }
  // A pointer without prototype, or a table of them, that may hold f and functions of
  // other arities with the same result type. Every formal that an argument reaches has
  // a promoted type (int or unsigned), which the argument is passed as.
  size_t n = other_count(np);
  auto passable = [&](const Fun& g) {
    if (g.recursive || g.ret != f.ret || g.ptr_param != f.ptr_param) return false;
    for (size_t i = g.ptr_param ? 1 : 0; i < std::min(n, g.params.size()); ++i)
      if (g.params[i] != TInt && g.params[i] != TUns && g.params[i] != TEnumS && g.params[i] != TEnumU &&
          g.params[i] != TEnumB)
        return false;
    return true;
  };
  if (!passable(f)) return false;
  std::vector<const Fun*> cands = {&f};
  for (const Fun* g : fs)
    if (g != &f && passable(*g) && cands.size() < 3 && chance(60)) cands.push_back(g);
  std::string fn_ty = ret + " (*)()";
  std::string args = arity_args(c, cands, n, false);
  line(d, "{");
  if (cands.size() > 1 && chance(50)) {
    std::string inits;
    for (size_t i = 0; i < cands.size(); ++i) inits += std::string(i ? ", " : "") + "(" + fn_ty + ")" + cands[i]->name;
    line(d + 1, ret + " (*tab[" + std::to_string(cands.size()) + "])() = {" + inits + "};");
    std::string at = std::to_string(pick(static_cast<int>(cands.size())));
    line(d + 1, result("tab[(" + cond(c, 1) + ") ? " + at + " : 0](" + args + ")") + ";");
  } else {
    line(d + 1, ret + " (*fp)() = (" + fn_ty + ")" + f.name + ";");
    for (size_t i = 1; i < cands.size(); ++i)
      line(d + 1, "if (" + cond(c, 1) + ") fp = (" + fn_ty + ")" + cands[i]->name + ";");
    line(d + 1, result("fp(" + args + ")") + ";");
  }
  line(d, "}");
  return true;
}

std::string Gen::program(unsigned seed) {
  line(0, "// cfuzz_gen " + std::to_string(seed) + " " + std::to_string(size_) + (values_ ? " --values" : ""));
  line(0, "void errorFn(void);");
  line(0, "extern int __VERIFIER_nondet_int(void);");
  line(0, "void assume(int);");
  use_array_ = chance(30);
  use_struct_ = chance(30);
  use_malloc_ = use_struct_ && chance(40);
  use_enum_ = chance(30);
  use_float_ = chance(30);
  use_bits_ = chance(25);
  use_layout_ = chance(15);
  use_ptrint_ = chance(35);
  use_argfx_ = chance(30);
  use_cleanup_ = chance(30);
  use_arity_ = chance(30);
  if (use_malloc_) line(0, "void *malloc(unsigned int);");
  out_ +=
      "#ifdef GCC_WORLD\n"
      "void exit(int);\n"
      "int printf(const char*, ...);\n"
      "static unsigned UADD(unsigned a, unsigned b) { if (a + b < a) exit(98); return a + b; }\n"
      "static unsigned USUB(unsigned a, unsigned b) { if (a < b) exit(98); return a - b; }\n"
      "static unsigned UMUL(unsigned a, unsigned b) {\n"
      "  if ((unsigned long long)a * b > 0xffffffffull) exit(98);\n"
      "  return a * b;\n"
      "}\n"
      "static int TINT(long long v) { if (v > 2147483647) exit(98); return (int)v; }\n"
      "static char TCHAR(long long v) { if (v < -128 || v > 127) exit(98); return (char)v; }\n"
      "static unsigned char TUCHAR(long long v) { if (v < 0 || v > 255) exit(98); return v; }\n"
      "static short TSHORT(long long v) { if (v < -32768 || v > 32767) exit(98); return v; }\n"
      "static double DCHK(double v) {\n"
      "  if (v > 65536 || v < -65536 || v * 64 != (double)(long long)(v * 64)) exit(98);\n"
      "  return v;\n"
      "}\n"
      "#else\n"
      "#define UADD(a, b) ((a) + (b))\n"
      "#define USUB(a, b) ((a) - (b))\n"
      "#define UMUL(a, b) ((a) * (b))\n"
      "#define TINT(v) ((int)(v))\n"
      "#define TCHAR(v) ((char)(v))\n"
      "#define TUCHAR(v) ((unsigned char)(v))\n"
      "#define TSHORT(v) ((short)(v))\n"
      "#define DCHK(v) (v)\n"
      "#endif\n";
  if (use_struct_) line(0, "struct S { int a; unsigned u; };");
  if (use_enum_) {
    line(0, "enum ES { ES_M = -2, ES_Z, ES_P = 3 };");
    line(0, "enum EU { EU_A, EU_B, EU_C = 7 };");
    line(0, "enum EB { EB_A = 1, EB_BIG = 3000000000u };");
    line(0, "enum EW { EW_A = 1, EW_B = 0x100000000LL, EW_C = 0x100000002LL };");
    line(0, std::string("enum EW gw = ") + (chance(50) ? "EW_C" : "EW_A") + ";");
  }
  if (use_bits_) {
    line(0, "struct B { unsigned b1 : 1; int b3 : 3; unsigned b5 : 5; int b9 : 9; };");
    line(0, "struct B gb = {" + std::to_string(pick(2)) + ", " + std::to_string(pick(8) - 4) + ", " +
                std::to_string(pick(32)) + ", " + std::to_string(pick(512) - 256) + "};");
  }
  if (use_layout_) {
    line(0, "struct __attribute__((packed)) PP { char c; int i; };");
    line(0, "#pragma pack(push, 1)");
    line(0, "struct PK { char c; short h; int i; };");
    line(0, "#pragma pack(pop)");
    line(0, "typedef char c8 __attribute__((aligned(8)));");
    line(0, "struct A8 { char c; c8 d; };");
  }
  if (use_ptrint_) {
    // Functions without definition in the file that give back what they are handed.
    line(0, "long xlong(long);");
    line(0, "int *xptr(int *);");
    line(0, "struct XW { int *p; };");
    line(0, "struct XW xwrap(int *);");
    out_ +=
        "#ifdef GCC_WORLD\n"
        "long xlong(long a) { return a; }\n"
        "int *xptr(int *p) { return p; }\n"
        "struct XW xwrap(int *p) { struct XW w; w.p = p; return w; }\n"
        "#endif\n";
  }
  int nglob = 1 + pick(3);
  for (int i = 0; i < nglob; ++i) {
    Ty t = i == 0 ? TInt : use_enum_ && chance(30) ? static_cast<Ty>(TEnumS + pick(3))
                                                    : static_cast<Ty>(pick(kTypes));
    std::string g = "g" + std::string(t == TInt ? "i" : "x") + std::to_string(i);
    if (chance(70))
      line(0, std::string(ty_name(t)) + " " + g + " = " + init_const(t) + ";");
    else
      line(0, std::string(ty_name(t)) + " " + g + ";");
    globals_.push_back({g, t});
  }
  if (use_cleanup_) cleanup_functions();
  if (use_array_) line(0, "int ga[4] = {1, " + std::to_string(small_const()) + ", 3};");
  if (use_struct_) line(0, "struct S gs = {" + std::to_string(small_const()) + ", 2u};");
  int nfun = pick(2 + size_ / 2 + 1);
  for (int i = 0; i < nfun; ++i) {
    Fun f;
    f.name = "f" + std::to_string(i);
    f.ret = random_type();
    f.recursive = chance(20);
    f.ptr_param = !f.recursive && chance(20);
    int np = (f.recursive || f.ptr_param ? 1 : 0) + pick(3);
    for (int j = 0; j < np; ++j)
      f.params.push_back(j == 0 && (f.recursive || f.ptr_param) ? TInt : random_type());
    funs_.push_back(f);
  }
  // Two functions of the same type give calls through pointers something to choose.
  if (nfun >= 1 && chance(50)) {
    Fun f = funs_[pick(nfun)];
    if (!f.recursive) {
      f.name = "f" + std::to_string(funs_.size());
      funs_.push_back(f);
    }
  }
  if (use_arity_) old_style_functions();
  asm_names();
  for (size_t i = 0; i < funs_.size(); ++i) function(i);
  main_function();
  return out_;
}

void Gen::cleanup_functions() {
  line(0, "int gcl = " + std::to_string(small_const()) + ";");
  globals_.push_back({"gcl", TInt});
  line(0, "void cl_inc(int *p) { gcl = gcl + 1; }");
  line(0, "void cl_dbl(int *p) { if (gcl > 30 || gcl < -30) gcl = 0; else gcl = gcl * 2; }");
  line(0, "void cl_val(int *p) { gcl = gcl + (*p > 0); *p = 7; }");
  if (!values_) line(0, "void cl_err(int *p) { if (gcl == " + std::to_string(pick(7) - 1) + ") errorFn(); }");
}

std::string Gen::cleanup_var(Ctx& c, int d, const std::string& init) {
  static const char* fns[] = {"cl_inc", "cl_dbl", "cl_val", "cl_err"};
  std::string v = "cl" + std::to_string(next_cleanup_++);
  line(d, "int " + v + " __attribute__((cleanup(" + fns[pick(values_ ? 3 : 4)] + "))) = " + init + ";");
  c.vars.push_back({v, TInt});
  return v;
}

void Gen::cleanup_stmt(Ctx& c, int d) {
  size_t nvars = c.vars.size();
  int kind = pick(10);
  if (kind < 2 && !c.counters.empty()) {  // a loop whose init or body declares one
    std::string i = c.counters.back();
    c.counters.pop_back();
    std::string bound = std::to_string(1 + pick(3));
    bool was = c.in_loop;
    c.in_loop = true;
    if (kind == 0) {
      std::string v = "cl" + std::to_string(next_cleanup_);
      line(d, "for (int " + v + " __attribute__((cleanup(" + (chance(50) ? "cl_inc" : "cl_dbl") + "))) = 0; " + v +
                  " < " + bound + "; " + v + "++) {");
      ++next_cleanup_;
    } else {
      line(d, i + " = 0;");
      line(d, "while (" + i + " < " + bound + ") {");
      line(d + 1, i + "++;");
    }
    cleanup_var(c, d + 1, expr_as(c, 1, TInt));
    block(c, d + 1, 1 + pick(3));
    c.vars.resize(nvars);
    line(d, "}");
    c.in_loop = was;
    c.counters.push_back(i);
    return;
  }
  if (kind == 2 && !c.vars.empty()) {  // a statement expression, whose value is taken first
    const Var target = c.vars[pick(static_cast<int>(c.vars.size()))];
    line(d, target.name + " = ({");
    std::string v = cleanup_var(c, d + 1, expr_as(c, 1, TInt));
    block(c, d + 1, pick(2));
    line(d + 1, convert("(" + v + " + gcl)", TInt, target.ty) + ";");
    c.vars.resize(nvars);
    line(d, "});");
    return;
  }
  // A block left at its end or by a jump.
  int exit = pick(6);
  std::string i;
  int label = -1;
  if (exit == 0 && !c.counters.empty()) {  // backward, to before the block
    i = c.counters.back();
    c.counters.pop_back();
    label = next_label_++;
    line(d, i + " = 0;");
    line(d, "L" + std::to_string(label) + ":;");
  }
  line(d, "{");
  int n = 1 + pick(2);
  for (int k = 0; k < n; ++k) cleanup_var(c, d + 1, expr_as(c, 1, TInt));
  block(c, d + 1, 1 + pick(3));
  if (label >= 0) {
    line(d + 1, "if (" + i + " < " + std::to_string(1 + pick(3)) + ") { " + i + "++; goto L" + std::to_string(label) + "; }");
    c.counters.push_back(i);
  } else if (exit == 1) {  // forward, past the block
    label = next_label_++;
    line(d + 1, "if (" + cond(c, 1) + ") goto L" + std::to_string(label) + ";");
  } else if (exit == 2 && c.in_loop) {
    line(d + 1, "if (" + cond(c, 1) + ") " + (chance(50) ? "break;" : "continue;"));
  } else if (exit == 3 && c.ret != TBool) {
    line(d + 1, "if (" + cond(c, 1) + ") return " + (c.is_main ? "0" : expr_as(c, 1, c.ret)) + ";");
  }
  block(c, d + 1, pick(2));
  c.vars.resize(nvars);
  line(d, "}");
  if (exit == 1) line(d, "L" + std::to_string(label) + ":;");
}

}  // namespace

int main(int argc, char** argv) {
  bool values = false;
  if (argc > 1 && std::string(argv[argc - 1]) == "--values") {
    values = true;
    --argc;
  }
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: cfuzz_gen SEED [SIZE] [--values]\n");
    return 2;
  }
  char* end = nullptr;
  unsigned long seed = std::strtoul(argv[1], &end, 10);
  if (*argv[1] == '\0' || *end != '\0') {
    std::fprintf(stderr, "cfuzz_gen: the seed is not a number: %s\n", argv[1]);
    return 2;
  }
  int size = 3;
  if (argc == 3) {
    size = std::atoi(argv[2]);
    if (size < 1 || size > 20) {
      std::fprintf(stderr, "cfuzz_gen: the size must be between 1 and 20: %s\n", argv[2]);
      return 2;
    }
  }
  Gen g(static_cast<unsigned>(seed), size, values);
  std::fputs(g.program(static_cast<unsigned>(seed)).c_str(), stdout);
  return 0;
}
