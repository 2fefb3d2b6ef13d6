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
// stand alone as statements (v = f(...);), so the order of evaluation inside an
// expression never meets a side effect. Variables, formals and results may have
// enumeration types: enum EU (no negative constant: unsigned int, as gcc gives it) and
// enum ES (a negative constant: int); a wide enumeration and sizeof and alignof of the
// types in use appear as constants.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

enum Ty { TInt, TUns, TChar, TBool, TShort, TUChar, TEnumU, TEnumS };
constexpr int kTypes = 8;

const char* ty_name(Ty t) {
  switch (t) {
    case TInt: return "int";
    case TUns: return "unsigned";
    case TChar: return "char";
    case TBool: return "_Bool";
    case TShort: return "short";
    case TUChar: return "unsigned char";
    case TEnumU: return "enum EU";
    case TEnumS: return "enum ES";
  }
  return "int";
}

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
};

struct Ctx {
  std::vector<Var> vars;      // readable and writable scalars in scope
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
  int next_label_ = 0;
  bool error_label_ = false;  // main ends with the label ERROR

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool chance(int percent) { return pick(100) < percent; }
  int small_const() { return chance(70) ? pick(7) - 3 : pick(41) - 20; }
  Ty random_type() { return static_cast<Ty>(chance(50) ? TInt : pick(kTypes)); }
  // A constant of the type's range, as text.
  std::string init_const(Ty t) {
    if (t == TBool) return std::to_string(pick(2));
    if (t == TUns || t == TUChar || t == TEnumU) return std::to_string(pick(6)) + (t == TUns ? "u" : "");
    return std::to_string(small_const());
  }

  static std::string ind(int d) { return std::string(2 * d, ' '); }
  void line(int d, const std::string& s) { out_ += ind(d) + s + "\n"; }

  // Converts an expression of type `from` to type `to` as an assignment would. An
  // enumeration converts as its integer type.
  static std::string convert(const std::string& e, Ty from0, Ty to0) {
    Ty from = integer_type(from0), to = integer_type(to0);
    if (to == TChar && from != TBool && from != TChar) return "TCHAR(" + e + ")";
    if (to == TUChar && from != TBool && from != TUChar) return "TUCHAR(" + e + ")";
    if (to == TShort && (from == TInt || from == TUns)) return "TSHORT(" + e + ")";
    if (to == TInt && from == TUns) return "TINT(" + e + ")";
    return e;
  }
  static Ty integer_type(Ty t) { return t == TEnumU ? TUns : t == TEnumS ? TInt : t; }
  static Ty promote(Ty t) { return integer_type(t) == TUns ? TUns : TInt; }

  std::string leaf(Ctx& c, Ty& t);
  std::string expr(Ctx& c, int depth, Ty& t);
  std::string cond(Ctx& c, int depth);
  std::string expr_as(Ctx& c, int depth, Ty to) {
    Ty t;
    std::string e = expr(c, depth, t);
    return convert(e, t, to);
  }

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
};

std::string Gen::leaf(Ctx& c, Ty& t) {
  int k = pick(10);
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
  if (chance(8)) {  // constants of enumerations, sizes and alignments
    static const char* consts[] = {"EU2", "ES0", "ES1", "(int)(EW1 - EW0)", "(int)sizeof(enum EU)",
                                   "(int)sizeof(enum EW)", "(int)sizeof(short)", "(int)sizeof(L\"ab\")",
                                   "(int)sizeof(u\"ab\")", "(int)__alignof__(double)", "(int)_Alignof(long long)",
                                   "(int)sizeof(struct P)", "(int)__builtin_offsetof(struct P, i)"};
    t = TInt;
    return consts[pick(static_cast<int>(std::size(consts)))];
  }
  int v = small_const();
  if (chance(15) && v >= 0) {
    t = TUns;
    return std::to_string(v) + "u";
  }
  t = TInt;
  return v < 0 ? "(" + std::to_string(v) + ")" : std::to_string(v);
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
  return expr(c, depth, a);
}

void Gen::assign(Ctx& c, int d) {
  int k = pick(10);
  if (k == 0 && !c.ptrs.empty()) {
    line(d, "*" + c.ptrs[pick(static_cast<int>(c.ptrs.size()))] + " = " + expr_as(c, 2, TInt) + ";");
    return;
  }
  if (k == 1 && !c.ptrs.empty() && !c.int_targets.empty()) {
    line(d, c.ptrs[pick(static_cast<int>(c.ptrs.size()))] + " = &" +
                c.int_targets[pick(static_cast<int>(c.int_targets.size()))] + ";");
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

void Gen::call(Ctx& c, int d) {
  std::vector<int> callees;
  for (int i = 0; i < c.fun_index; ++i) callees.push_back(i);
  if (callees.empty() && c.self.empty()) { assign(c, d); return; }
  if (!c.self.empty() && (callees.empty() || chance(30))) {
    // The recursive call of a recursive function: the depth goes down by one.
    const Fun* f = nullptr;
    for (const Fun& g : funs_) if (g.name == c.self) f = &g;
    std::string args = "n - 1";
    for (size_t i = 1; i < f->params.size(); ++i) args += ", " + expr_as(c, 1, f->params[i]);
    std::string call = f->name + "(" + args + ")";
    if (f->ret == TBool || c.vars.empty() || chance(20)) { line(d, call + ";"); return; }
    const Var& v = c.vars[pick(static_cast<int>(c.vars.size()))];
    line(d, v.name + " = " + convert(call, f->ret, v.ty) + ";");
    return;
  }
  const Fun& f = funs_[callees[pick(static_cast<int>(callees.size()))]];
  std::string callee = f.name;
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
    line(d + 1, sig + " = " + same[pick(static_cast<int>(same.size()))] + ";");
    if (same.size() > 1 && chance(70) && !c.vars.empty())
      line(d + 1, "if (" + cond(c, 1) + ") fp = " + same[pick(static_cast<int>(same.size()))] + ";");
    callee = "fp";
    std::string call = callee + "(" + args + ")";
    if (f.ret == TBool || c.vars.empty() || chance(20)) line(d + 1, call + ";");
    else {
      const Var& v = c.vars[pick(static_cast<int>(c.vars.size()))];
      line(d + 1, v.name + " = " + convert(call, f.ret, v.ty) + ";");
    }
    line(d, "}");
    return;
  }
  std::string call = callee + "(" + args + ")";
  if (c.vars.empty() || chance(20)) { line(d, call + ";"); return; }
  const Var& v = c.vars[pick(static_cast<int>(c.vars.size()))];
  line(d, v.name + " = " + convert(call, f.ret, v.ty) + ";");
}

std::string Gen::call_args(Ctx& c, const Fun& f) {
  std::string args;
  bool nested = false;
  for (size_t i = 0; i < f.params.size(); ++i) {
    if (!args.empty()) args += ", ";
    if (i == 0 && f.ptr_param) {
      args += c.int_targets.empty() ? "&gi0" : "&" + c.int_targets[pick(static_cast<int>(c.int_targets.size()))];
    } else if (i == 0 && f.recursive) {
      args += std::to_string(pick(4));
    } else {
      args += nested_call_or_expr(c, f, f.params[i], nested);
    }
  }
  return args;
}

std::string Gen::nested_call_or_expr(Ctx& c, const Fun& f, Ty to, bool& nested) {
  // A call of a function written before f as the only argument that is an expression:
  // one level deep, so that no other part of the call reads what it writes.
  int before = 0;
  while (before < static_cast<int>(funs_.size()) && funs_[before].name != f.name) ++before;
  before = std::min(before, c.fun_index);
  size_t values = f.params.size() - (f.ptr_param || f.recursive ? 1 : 0);
  if (before > 0 && values == 1 && !c.in_call_arg && !nested && chance(25)) {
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
  line(d, "if (" + cond(c, 1) + ") errorFn();");
}

void Gen::block(Ctx& c, int d, int n) {
  for (int i = 0; i < n; ++i) stmt(c, d);
}

void Gen::stmt(Ctx& c, int d) {
  int k = pick(100);
  if (d > 5) k = k % 40;  // deep enough: straight-line code only
  if (k < 30) { assign(c, d); return; }
  if (k < 36) { check(c, d); return; }
  if (k < 40) {
    if (c.vars.empty()) {
      line(d, "__VERIFIER_nondet_int();");
      return;
    }
    const Var& v = c.vars[pick(static_cast<int>(c.vars.size()))];
    line(d, v.name + " = " + convert("__VERIFIER_nondet_int()", TInt, v.ty) + ";");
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
    line(d, "assume(" + cond(c, 1) + ");");
    return;
  }
  if (k < 97 && c.ret != TBool && !c.is_main && chance(30)) {
    line(d, "if (" + cond(c, 1) + ") return " + expr_as(c, 1, c.ret) + ";");
    return;
  }
  assign(c, d);
}

void Gen::function(size_t idx) {
  const Fun& f = funs_[idx];
  std::string head = std::string(ty_name(f.ret)) + " " + f.name + "(";
  Ctx c;
  c.fun_index = static_cast<int>(idx);
  c.ret = f.ret;
  for (const Var& g : globals_) c.vars.push_back(g);
  for (const Var& g : globals_) if (g.ty == TInt) c.int_targets.push_back(g.name);
  for (size_t i = 0; i < f.params.size(); ++i) {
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
  if (f.params.empty()) head += "void";
  line(0, head + ") {");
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
}

void Gen::pointer_local(Ctx& c) {
  if (!c.int_targets.empty() && chance(50)) {
    line(1, "int *r0 = &" + c.int_targets[pick(static_cast<int>(c.int_targets.size()))] + ";");
    c.ptrs.push_back("r0");
  }
}

void Gen::main_function() {
  Ctx c;
  c.is_main = true;
  c.fun_index = static_cast<int>(funs_.size());
  c.ret = TInt;
  for (const Var& g : globals_) c.vars.push_back(g);
  for (const Var& g : globals_) if (g.ty == TInt) c.int_targets.push_back(g.name);
  line(0, "int main(void) {");
  locals(c, "x", 2 + pick(3), 60, 3);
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
      fmt += promote(chosen[i].ty) == TUns ? " %u" : " %d";
      args += ", " + chosen[i].name;
      test += std::string(i ? " && " : "") + chosen[i].name + " == CHECK_V" + std::to_string(i);
    }
    out_ += "#ifdef GCC_WORLD\n";
    line(1, "printf(\"CHECK" + fmt + "\\n\"" + args + ");");
    out_ += "#endif\n";
    line(1, "if (" + test + ") errorFn();");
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

std::string Gen::program(unsigned seed) {
  line(0, "// cfuzz_gen " + std::to_string(seed) + " " + std::to_string(size_) + (values_ ? " --values" : ""));
  line(0, "void errorFn(void);");
  line(0, "extern int __VERIFIER_nondet_int(void);");
  line(0, "void assume(int);");
  use_array_ = chance(30);
  use_struct_ = chance(30);
  use_malloc_ = use_struct_ && chance(40);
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
      "#else\n"
      "#define UADD(a, b) ((a) + (b))\n"
      "#define USUB(a, b) ((a) - (b))\n"
      "#define UMUL(a, b) ((a) * (b))\n"
      "#define TINT(v) ((int)(v))\n"
      "#define TCHAR(v) ((char)(v))\n"
      "#define TUCHAR(v) ((unsigned char)(v))\n"
      "#define TSHORT(v) ((short)(v))\n"
      "#endif\n";
  if (use_struct_) line(0, "struct S { int a; unsigned u; };");
  line(0, "enum EU { EU0, EU1, EU2 = 5 };");
  line(0, "enum ES { ES0 = -2, ES1 = 3 };");
  line(0, "enum EW { EW0 = 0x100000000LL, EW1 };");
  line(0, "#pragma pack(1)");
  line(0, "struct P { char c; int i; };");
  line(0, "#pragma pack()");
  int nglob = 1 + pick(3);
  for (int i = 0; i < nglob; ++i) {
    Ty t = i == 0 ? TInt : static_cast<Ty>(pick(kTypes));
    std::string g = "g" + std::string(t == TInt ? "i" : "x") + std::to_string(i);
    if (chance(70))
      line(0, std::string(ty_name(t)) + " " + g + " = " + init_const(t) + ";");
    else
      line(0, std::string(ty_name(t)) + " " + g + ";");
    globals_.push_back({g, t});
  }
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
  for (size_t i = 0; i < funs_.size(); ++i) function(i);
  main_function();
  return out_;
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
