// Lowering of Clang's AST of a C file into the IL (Frontc::parse).
//
// The C file is parsed by Clang for i386-pc-linux-gnu in GNU C mode with warnings off; line
// markers of preprocessed input give the locations. The lowering follows CIL's shapes:
// expressions lose their side effects (assignments, increments, calls, conditionals,
// logical operators with side effects in their right operand, comma expressions) into
// instructions and statements through temporaries named tmp, tmp___0, ...; implicit
// conversions become casts; loops become while (1) with a leading "if (! c) break;";
// initialised local declarations become assignments; all locals of a function are lifted
// to its list of locals, renamed name___N when their name is taken; static locals become
// globals named after their function; local type definitions become globals.
// Consecutive instructions that no label separates share one instruction statement.
// Input preprocessed by GCC parses too: GCC's extended floating types are mapped onto
// Clang's, and when an attribute stops the parse the attributes that do not shape types
// or say when a function runs are blanked out (lines kept) and the parse is retried.
// Constructors (__attribute__((constructor))) are called at the start of main's body; the
// cleanup function of a variable (__attribute__((cleanup(f)))) is called, f(&v), wherever
// the variable's scope is left.
#include <clang/AST/ASTContext.h>
#include <clang/AST/Attr.h>
#include <clang/AST/Decl.h>
#include <clang/AST/Expr.h>
#include <clang/AST/RecordLayout.h>
#include <clang/AST/Stmt.h>
#include <clang/Basic/Diagnostic.h>
#include <clang/Basic/DiagnosticSema.h>
#include <clang/Basic/SourceManager.h>
#include <clang/Frontend/ASTUnit.h>
#include <clang/Tooling/Tooling.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "frontend/cil/cil.h"
#include "term/reader.h"
#include "utils/large_stack.h"

namespace cil {
namespace {

class DiagCollector : public clang::DiagnosticConsumer {
 public:
  std::string first;
  unsigned tolerated = 0;
  // Clang's errors on main's parameters, which gcc accepts (int main(int a, int b), four
  // parameters), let the parse through: main's parameters are unknown values whatever
  // their types.
  static bool mainShape(unsigned id) {
    return id == clang::diag::err_main_arg_wrong || id == clang::diag::err_main_surplus_args;
  }
  // Whether every error was one of those.
  bool errorsTolerated() const { return getNumErrors() == tolerated; }
  void HandleDiagnostic(clang::DiagnosticsEngine::Level level, const clang::Diagnostic& info) override {
    clang::DiagnosticConsumer::HandleDiagnostic(level, info);
    if (level == clang::DiagnosticsEngine::Error && mainShape(info.getID())) {
      ++tolerated;
      return;
    }
    if (level < clang::DiagnosticsEngine::Error || !first.empty()) return;
    llvm::SmallString<256> msg;
    info.FormatDiagnostic(msg);
    std::string where;
    if (info.hasSourceManager() && info.getLocation().isValid()) {
      clang::PresumedLoc p = info.getSourceManager().getPresumedLoc(info.getLocation());
      if (p.isValid()) where = std::string(p.getFilename()) + ":" + std::to_string(p.getLine()) + ": ";
    }
    first = where + std::string(msg.str());
  }
};

// What the value of an expression is needed for.
enum class Ctx { Value, Discard };

class Lowerer {
 public:
  Lowerer(clang::ASTContext& ctx, file& f) : ctx_(ctx), sm_(ctx.getSourceManager()), file_(f) {}

  void run() {
    for (const char* n : kLaterLocals) varNames_.insert(n);
    for (clang::Decl* d : ctx_.getTranslationUnitDecl()->decls()) {
      if (auto* nd = llvm::dyn_cast<clang::NamedDecl>(d)) topNames_.insert(nd->getName().str());
      collectVarNames(d);
      if (auto* fn = llvm::dyn_cast<clang::FunctionDecl>(d); fn && fn->doesThisDeclarationHaveABody())
        assumeDefined_ |= *linkName(fn) == "assume";
    }
    collectConstructors();
    for (clang::Decl* d : ctx_.getTranslationUnitDecl()->decls()) lowerTopDecl(d);
    flushPending();
  }

 private:
  clang::ASTContext& ctx_;
  clang::SourceManager& sm_;
  file& file_;

  // Globals produced while lowering something else (types, static locals) go before it.
  std::vector<GlobalPtr> pending_;
  std::unordered_map<const clang::Decl*, VarinfoPtr> vars_;            // canonical decl -> var
  std::map<std::string, VarinfoPtr> linked_;                            // link name -> var (linkName)
  std::set<const varinfo*> globalDeclared_, globalDefined_;
  std::set<std::string> globalNames_;
  std::set<std::string> topNames_;  // every file-scope name, also those declared later
  VarNames varNames_;  // every variable name of the file, as written and as given
  std::map<std::string, int> globalAlpha_;  // prefix -> next suffix, for renamed globals
  std::unordered_map<const clang::RecordDecl*, compinfo*> comps_;
  std::set<const compinfo*> compDeclared_, compDefined_, compDefining_;
  NameSet compNames_;
  std::unordered_map<const clang::FieldDecl*, fieldinfo*> fields_;
  std::unordered_map<const clang::EnumDecl*, enuminfo*> enums_;
  std::unordered_map<const clang::TypedefNameDecl*, typeinfo*> typedefs_;
  NameSet typeNames_;
  std::set<std::string> enumItemNames_;
  int anonCounter_ = 0;
  // Definitions in system headers left out because the IL has no type for something in
  // them; a use of one stops the run.
  std::set<const clang::Decl*> unsupportedDefs_;
  std::unordered_set<const clang::Type*> lowerable_;  // accepted by lowerable(), with all they reach

  // The functions that run before main (__attribute__((constructor))), in the order in
  // which they run.
  std::vector<const clang::FunctionDecl*> constructors_;

  // Per function
  FundecPtr fd_;
  std::map<std::string, int> alpha_;  // prefix -> next suffix
  std::set<std::string> localNames_;
  std::vector<StmtPtr>* out_ = nullptr;
  bool open_ = false;
  location loc_;
  std::unordered_map<const clang::LabelDecl*, stmt*> labels_;
  // A goto, its label, and the variables with a cleanup function in scope where it stands
  // (cleanupTop_ there) with the block before it that calls those its label is outside of.
  struct PendingGoto {
    stmt* jump;
    const clang::LabelDecl* label;
    int cleanupTop;
    BlockPtr cleanups;  // null when no such variable is in scope
  };
  std::vector<PendingGoto> gotos_;
  std::unordered_map<const clang::LabelDecl*, int> labelCleanupTops_;
  // Variables declared with __attribute__((cleanup(f))) that are in scope: a tree of the
  // declarations of the function, each node naming the one in scope before it, and the
  // innermost one in scope now (-1: none). Leaving a scope calls f(&v) for each variable
  // from the innermost outwards, as gcc does.
  struct CleanupVar {
    int outer;
    VarinfoPtr var;
    VarinfoPtr fn;
  };
  std::vector<CleanupVar> cleanupVars_;
  int cleanupTop_ = -1;
  NameSet labelNames_;
  struct SwitchCtx {
    std::vector<stmt*> cases;
    int cleanupTop = -1;  // the variables with a cleanup function in scope at the switch
  };
  std::vector<SwitchCtx*> switches_;
  // Innermost breakable/continuable construct: for "for" and "do" loops continue jumps to
  // a label before the increment or the condition (made on first use).
  struct LoopCtx {
    bool isSwitch = false;
    bool contNeedsGoto = false;
    StmtPtr contTarget;  // the empty labelled statement before the increment
    int cleanupTop = -1;  // the variables with a cleanup function in scope outside its body
  };
  std::vector<LoopCtx*> loops_;

  [[noreturn]] void fail(const std::string& msg, clang::SourceLocation l) {
    throw Error(where(l) + msg);
  }
  std::string where(clang::SourceLocation l) { return where(locOf(l)); }
  static std::string where(const location& l) { return l.line < 0 ? "" : l.file + ":" + std::to_string(l.line) + ": "; }
  location locOf(clang::SourceLocation l) {
    location r;
    if (l.isInvalid()) return r;
    clang::PresumedLoc p = sm_.getPresumedLoc(sm_.getExpansionLoc(l));
    if (p.isInvalid()) return r;
    r.file = p.getFilename();
    r.line = static_cast<int>(p.getLine());
    r.byte = static_cast<int>(sm_.getFileOffset(sm_.getExpansionLoc(l)));
    return r;
  }

  void flushPending() {
    for (auto& g : pending_) file_.globals.push_back(g);
    pending_.clear();
  }
  void addGlobal(GlobalPtr g) { pending_.push_back(std::move(g)); }
  GlobalPtr mkGlobal(GlobalKind k, location l) {
    auto g = std::make_shared<global>();
    g->kind = k;
    g->loc = std::move(l);
    return g;
  }

  // -------------------------------------------------------------------------------------
  // Types

  static bool isVaListTypedef(const clang::TypedefNameDecl* td) {
    return td->getName() == "__builtin_va_list" || td->getName() == "__gnuc_va_list" ||
           (td->getName() == "va_list" && td->getUnderlyingType()->isPointerType() && false);
  }

  attributes qualAttrs(clang::QualType q) {
    attributes a;
    if (q.isVolatileQualified()) a.push_back(attribute{"volatile", {}});
    return a;
  }

  TypPtr withAttrs(TypPtr t, attributes a) {
    if (a.empty()) return t;
    auto c = std::make_shared<typ>(*t);
    for (auto& x : a) c->attrs.push_back(x);
    return c;
  }

  TypPtr lowerType(clang::QualType q, clang::SourceLocation l, bool byValue = true) {
    attributes qa = qualAttrs(q);
    const clang::Type* t = q.getTypePtr();
    if (auto* td = llvm::dyn_cast<clang::TypedefType>(t)) {
      const clang::TypedefNameDecl* d = td->getDecl();
      if (d->getName() == "__builtin_va_list" && d->isImplicit()) return withAttrs(TBuiltin_va_list(), qa);
      return withAttrs(TNamed(typedefInfo(d, l), {}), qa);
    }
    if (auto* bt = llvm::dyn_cast<clang::BuiltinType>(t)) return withAttrs(lowerBuiltin(bt, l), qa);
    if (auto* pt = llvm::dyn_cast<clang::PointerType>(t)) return TPtr(lowerType(pt->getPointeeType(), l, false), qa);
    if (auto* at = llvm::dyn_cast<clang::ConstantArrayType>(t)) {
      auto n = static_cast<int64_t>(at->getSize().getZExtValue());
      return TArray(lowerType(at->getElementType(), l, byValue), integer(n), qa);
    }
    if (auto* at = llvm::dyn_cast<clang::IncompleteArrayType>(t))
      return TArray(lowerType(at->getElementType(), l, byValue), nullptr, qa);
    if (llvm::isa<clang::VariableArrayType>(t)) fail("variable-length arrays are not supported", l);
    if (auto* ft = llvm::dyn_cast<clang::FunctionProtoType>(t)) {
      std::vector<funarg> args;
      for (clang::QualType p : ft->param_types()) args.push_back(funarg{"", lowerType(p, l, false), {}});
      return TFun(lowerType(ft->getReturnType(), l, false), std::move(args), ft->isVariadic(), qa);
    }
    if (auto* ft = llvm::dyn_cast<clang::FunctionNoProtoType>(t))
      return TFun(lowerType(ft->getReturnType(), l, false), std::nullopt, false, qa);
    if (auto* rt = llvm::dyn_cast<clang::RecordType>(t)) {
      compinfo* ci = compOf(rt->getDecl(), l, byValue);
      return TComp(ci, qa);
    }
    if (auto* et = llvm::dyn_cast<clang::EnumType>(t)) return TEnum(enumOf(et->getDecl(), l), qa);
    if (llvm::isa<clang::ComplexType>(t)) fail("complex types are not supported", l);
    if (llvm::isa<clang::VectorType>(t)) fail("vector types are not supported", l);
    if (llvm::isa<clang::AtomicType>(t)) fail("atomic types are not supported", l);
    if (auto* dt = llvm::dyn_cast<clang::DecayedType>(t)) return withAttrs(lowerType(dt->getDecayedType(), l, byValue), qa);
    if (auto* at = llvm::dyn_cast<clang::AttributedType>(t)) return withAttrs(lowerType(at->getModifiedType(), l, byValue), qa);
    if (auto* et = llvm::dyn_cast<clang::ElaboratedType>(t)) return withAttrs(lowerType(et->getNamedType(), l, byValue), qa);
    if (auto* pt = llvm::dyn_cast<clang::ParenType>(t)) return withAttrs(lowerType(pt->getInnerType(), l, byValue), qa);
    if (auto* tt = llvm::dyn_cast<clang::TypeOfExprType>(t)) return withAttrs(lowerType(tt->getUnderlyingExpr()->getType(), l, byValue), qa);
    if (auto* tt = llvm::dyn_cast<clang::TypeOfType>(t)) return withAttrs(lowerType(tt->getUnmodifiedType(), l, byValue), qa);
    if (auto* mt = llvm::dyn_cast<clang::MacroQualifiedType>(t)) return withAttrs(lowerType(mt->getUnderlyingType(), l, byValue), qa);
    if (auto* at = llvm::dyn_cast<clang::AdjustedType>(t)) return withAttrs(lowerType(at->getAdjustedType(), l, byValue), qa);
    {
      clang::QualType d = q.getSingleStepDesugaredType(ctx_);
      if (d != q) return withAttrs(lowerType(d, l, byValue), qa);
    }
    fail(std::string("unsupported type ") + q.getAsString(), l);
  }

  TypPtr lowerBuiltin(const clang::BuiltinType* bt, clang::SourceLocation l) {
    using K = clang::BuiltinType::Kind;
    switch (bt->getKind()) {
      case K::Void: return TVoid();
      case K::Bool: return TInt(ikind::IBool);
      case K::Char_S: return TInt(ikind::IChar);
      case K::Char_U: return TInt(ikind::IChar);
      case K::SChar: return TInt(ikind::ISChar);
      case K::UChar: return TInt(ikind::IUChar);
      case K::Short: return TInt(ikind::IShort);
      case K::UShort: return TInt(ikind::IUShort);
      case K::Int: return TInt(ikind::IInt);
      case K::UInt: return TInt(ikind::IUInt);
      case K::Long: return TInt(ikind::ILong);
      case K::ULong: return TInt(ikind::IULong);
      case K::LongLong: return TInt(ikind::ILongLong);
      case K::ULongLong: return TInt(ikind::IULongLong);
      case K::WChar_S: return TInt(ikind::ILong);
      case K::WChar_U: return TInt(ikind::IULong);
      case K::Float: return TFloat(fkind::FFloat);
      case K::Double: return TFloat(fkind::FDouble);
      case K::LongDouble: return TFloat(fkind::FLongDouble);
      // GCC's extended floating types keep their names (GCC knows them); the IL sees them
      // as long double.
      case K::Float128: return TNamed(builtinTypeName("_Float128", TFloat(fkind::FLongDouble)));
      case K::Float16: return TNamed(builtinTypeName("_Float16", TFloat(fkind::FFloat)));
      default: break;
    }
    fail(std::string("unsupported type ") + bt->getName(ctx_.getPrintingPolicy()).str(), l);
  }

  // Whether lowerType can take q: false where it meets a complex, vector, atomic or other
  // type the IL lacks, also inside pointers, arrays, functions, typedefs and the fields of
  // structures. The types met on a walk that ends well are all lowerable, each with all it
  // reaches: later walks stop at them (structures that point to one another are not walked
  // again for each declaration).
  bool lowerable(clang::QualType q) {
    std::vector<clang::QualType> work{q};
    std::set<const clang::Type*> seen;
    while (!work.empty()) {
      clang::QualType x = work.back();
      work.pop_back();
      const clang::Type* t = x.getTypePtrOrNull();
      if (!t || lowerable_.count(t) || !seen.insert(t).second) continue;
      if (auto* bt = llvm::dyn_cast<clang::BuiltinType>(t)) {
        try {
          lowerBuiltin(bt, {});
        } catch (const Error&) {
          return false;
        }
      } else if (llvm::isa<clang::ComplexType>(t) || llvm::isa<clang::VectorType>(t) || llvm::isa<clang::AtomicType>(t) ||
                 llvm::isa<clang::VariableArrayType>(t)) {
        return false;
      } else if (auto* pt = llvm::dyn_cast<clang::PointerType>(t)) {
        work.push_back(pt->getPointeeType());
      } else if (auto* at = llvm::dyn_cast<clang::ArrayType>(t)) {
        work.push_back(at->getElementType());
      } else if (auto* ft = llvm::dyn_cast<clang::FunctionType>(t)) {
        work.push_back(ft->getReturnType());
        if (auto* fp = llvm::dyn_cast<clang::FunctionProtoType>(t))
          for (clang::QualType a : fp->param_types()) work.push_back(a);
      } else if (auto* tt = llvm::dyn_cast<clang::TypedefType>(t)) {
        work.push_back(tt->getDecl()->getUnderlyingType());
      } else if (auto* rt = llvm::dyn_cast<clang::RecordType>(t)) {
        if (const clang::RecordDecl* def = rt->getDecl()->getDefinition())
          for (const clang::FieldDecl* f : def->fields()) work.push_back(f->getType());
      } else if (!llvm::isa<clang::EnumType>(t)) {
        clang::QualType d = x.getSingleStepDesugaredType(ctx_);
        if (d == x) return false;
        work.push_back(d);
      }
    }
    lowerable_.insert(seen.begin(), seen.end());
    return true;
  }

  // Whether every type in a function definition (its own, its locals', its expressions')
  // is lowerable.
  bool lowerableDefinition(const clang::FunctionDecl* fn) {
    if (!lowerable(fn->getType())) return false;
    std::vector<const clang::Stmt*> work{fn->getBody()};
    while (!work.empty()) {
      const clang::Stmt* st = work.back();
      work.pop_back();
      if (!st) continue;
      if (auto* e = llvm::dyn_cast<clang::Expr>(st); e && !lowerable(e->getType())) return false;
      if (auto* ds = llvm::dyn_cast<clang::DeclStmt>(st))
        for (const clang::Decl* d : ds->decls())
          if (auto* vd = llvm::dyn_cast<clang::ValueDecl>(d); vd && !lowerable(vd->getType())) return false;
      for (const clang::Stmt* c : st->children()) work.push_back(c);
    }
    return true;
  }

  // A declaration the program can do without when the IL cannot take it: a declaration
  // that defines nothing (a prototype, an extern variable, a typedef, a structure tag) is
  // lowered again where something uses it, and refused there; a function definition of a
  // system header is remembered, and a use of it is refused.
  bool leftOut(const clang::Decl* d) {
    if (auto* fn = llvm::dyn_cast<clang::FunctionDecl>(d)) {
      if (!fn->doesThisDeclarationHaveABody()) return !lowerable(fn->getType());
      if (!sm_.isInSystemHeader(sm_.getExpansionLoc(fn->getLocation())) || lowerableDefinition(fn)) return false;
      unsupportedDefs_.insert(fn->getCanonicalDecl());
      return true;
    }
    if (auto* vd = llvm::dyn_cast<clang::VarDecl>(d)) return !vd->isThisDeclarationADefinition() && !lowerable(vd->getType());
    if (auto* td = llvm::dyn_cast<clang::TypedefNameDecl>(d)) return !lowerable(td->getUnderlyingType());
    if (auto* rd = llvm::dyn_cast<clang::RecordDecl>(d))
      return !lowerable(clang::QualType(ctx_.getRecordType(rd).getTypePtr(), 0));
    return false;
  }

  std::map<std::string, typeinfo*> builtinTypes_;
  typeinfo* builtinTypeName(const std::string& name, TypPtr t) {
    auto it = builtinTypes_.find(name);
    if (it != builtinTypes_.end()) return it->second;
    typeinfo* ti = file_.mkTypeInfo(name, std::move(t));
    builtinTypes_[name] = ti;
    return ti;
  }

  typeinfo* typedefInfo(const clang::TypedefNameDecl* d, clang::SourceLocation l) {
    d = llvm::cast<clang::TypedefNameDecl>(d->getCanonicalDecl());
    auto it = typedefs_.find(d);
    if (it != typedefs_.end()) return it->second;
    typeinfo* ti = file_.mkTypeInfo(typeNames_.fresh(d->getName().str()), nullptr);
    typedefs_[d] = ti;
    // typedef struct S T; needs no complete struct S (its fields may use T).
    bool byValue = !d->getUnderlyingType()->isRecordType();
    ti->ttype = lowerType(d->getUnderlyingType(), l.isValid() ? l : d->getLocation(), byValue);
    if (d->hasAttr<clang::AlignedAttr>())
      ti->talign = static_cast<int>(ctx_.getTypeAlignInChars(ctx_.getTypedefType(d)).getQuantity());
    auto g = mkGlobal(GlobalKind::GType, locOf(d->getLocation()));
    g->tinfo = ti;
    addGlobal(g);
    return ti;
  }

  std::string anonName(const clang::TagDecl* d, const char* what) {
    std::string base = std::string("__anon") + what;
    if (auto* td = d->getTypedefNameForAnonDecl()) base += "_" + td->getName().str();
    return base + "_" + std::to_string(++anonCounter_);
  }

  compinfo* compOf(const clang::RecordDecl* d0, clang::SourceLocation l, bool needDef) {
    const clang::RecordDecl* d = llvm::cast<clang::RecordDecl>(d0->getCanonicalDecl());
    compinfo* ci;
    auto it = comps_.find(d);
    if (it == comps_.end()) {
      if (d->isUnion() == false && !d->isStruct()) fail("unsupported record kind", l);
      std::string name = d->getName().empty() ? anonName(d, d->isUnion() ? "union" : "struct") : d->getName().str();
      ci = file_.mkCompInfo(!d->isUnion(), compNames_.fresh(name));
      comps_[d] = ci;
    } else {
      ci = it->second;
    }
    const clang::RecordDecl* def = d->getDefinition();
    if (def && !compDefined_.count(ci) && !compDefining_.count(ci) && (needDef || !d->getName().empty() ? needDef : true)) {
      defineComp(ci, def);
    } else if (!compDefined_.count(ci) && !compDeclared_.count(ci) && !compDefining_.count(ci)) {
      if (def && d->getName().empty()) {
        defineComp(ci, def);
      } else {
        compDeclared_.insert(ci);
        auto g = mkGlobal(GlobalKind::GCompTagDecl, locOf(d->getLocation()));
        g->comp = ci;
        addGlobal(g);
      }
    }
    return ci;
  }

  void defineComp(compinfo* ci, const clang::RecordDecl* def) {
    compDefining_.insert(ci);
    // Clang's layout for the target: #pragma pack, attributes and bit-fields included.
    const clang::ASTRecordLayout& layout = ctx_.getASTRecordLayout(def);
    if (def->hasAttr<clang::PackedAttr>()) ci->cattr.push_back(attribute{"packed", {}});
    if (unsigned a = def->getMaxAlignment()) ci->cattr.push_back(attribute{"aligned", {std::to_string(a / 8)}});
    int anon = 0;
    for (const clang::FieldDecl* fdl : def->fields()) {
      auto fi = std::make_unique<fieldinfo>();
      fi->fcomp = ci;
      fi->fname = fdl->getName().str();
      if (fi->fname.empty() && !fdl->isBitField()) fi->fname = "__annonCompField" + std::to_string(++anon);
      fi->ftype = lowerType(fdl->getType(), fdl->getLocation(), true);
      if (fdl->isBitField()) fi->fbitfield = static_cast<int>(fdl->getBitWidthValue(ctx_));
      if (fdl->hasAttr<clang::PackedAttr>()) fi->fattr.push_back(attribute{"packed", {}});
      if (unsigned a = fdl->getMaxAlignment()) fi->fattr.push_back(attribute{"aligned", {std::to_string(a / 8)}});
      fi->floc = locOf(fdl->getLocation());
      fi->foffset = static_cast<int>(layout.getFieldOffset(fdl->getFieldIndex()));
      fields_[fdl] = fi.get();
      ci->cfields.push_back(std::move(fi));
    }
    ci->csize = static_cast<int>(ctx_.toBits(layout.getSize()));
    ci->calign = static_cast<int>(layout.getAlignment().getQuantity());
    ci->cdefined = true;
    compDefining_.erase(ci);
    compDefined_.insert(ci);
    auto g = mkGlobal(GlobalKind::GCompTag, locOf(def->getLocation()));
    g->comp = ci;
    addGlobal(g);
  }

  fieldinfo* fieldOf(const clang::FieldDecl* f, clang::SourceLocation l) {
    auto it = fields_.find(f);
    if (it != fields_.end()) return it->second;
    compOf(f->getParent(), l, true);
    it = fields_.find(f);
    if (it == fields_.end()) fail("unknown field " + f->getName().str(), l);
    return it->second;
  }

  enuminfo* enumOf(const clang::EnumDecl* d0, clang::SourceLocation l) {
    const clang::EnumDecl* d = llvm::cast<clang::EnumDecl>(d0->getCanonicalDecl());
    auto it = enums_.find(d);
    if (it != enums_.end()) return it->second;
    std::string name = d->getName().empty() ? anonName(d, "enum") : d->getName().str();
    enuminfo* ei = file_.mkEnumInfo(compNames_.fresh("enum " + name).substr(5));
    enums_[d] = ei;
    const clang::EnumDecl* def = d->getDefinition();
    if (!def) {
      auto g = mkGlobal(GlobalKind::GEnumTagDecl, locOf(d->getLocation()));
      g->enm = ei;
      addGlobal(g);
      return ei;
    }
    // The integer type Clang gives the enumeration, as gcc does: unsigned int when no
    // constant is negative, a wider type for constants beyond int.
    if (!def->getIntegerType().isNull()) ei->ekind = ikOf(lowerType(def->getIntegerType(), def->getLocation()));
    for (const clang::EnumConstantDecl* c : def->enumerators()) {
      ei->eitems.push_back(enumitem{c->getName().str(), enumValue(c), locOf(c->getLocation())});
      enumItemNames_.insert(c->getName().str());
    }
    auto g = mkGlobal(GlobalKind::GEnumTag, locOf(def->getLocation()));
    g->enm = ei;
    addGlobal(g);
    (void)l;
    return ei;
  }

  // The value of an enumeration constant, in the kind of its type (int where the value
  // fits, the enumeration's integer type beyond).
  ExpPtr enumValue(const clang::EnumConstantDecl* c) {
    const llvm::APSInt& v = c->getInitVal();
    int64_t n = v.isSigned() ? v.getSExtValue() : static_cast<int64_t>(v.getZExtValue());
    return kinteger(ikOf(lowerType(c->getType(), c->getLocation())), n);
  }

  // -------------------------------------------------------------------------------------
  // Global declarations

  storage storageOf(clang::StorageClass sc) {
    switch (sc) {
      case clang::SC_Static: return storage::Static;
      case clang::SC_Extern: return storage::Extern;
      case clang::SC_Register: return storage::Register;
      default: return storage::NoStorage;
    }
  }

  VarinfoPtr globalVar(const clang::DeclaratorDecl* d) {
    const clang::Decl* c = d->getCanonicalDecl();
    if (unsupportedDefs_.count(c))
      fail("use of " + d->getName().str() + ", whose definition has a type that is not supported", d->getLocation());
    auto it = vars_.find(c);
    if (it != vars_.end()) return it->second;
    // Declarations that link to one name are one variable or function.
    std::optional<std::string> link = linkName(d);
    if (link) {
      auto l = linked_.find(*link);
      if (l != linked_.end()) {
        if ((unrollType(l->second->vtype)->kind == TypKind::TFun) != llvm::isa<clang::FunctionDecl>(d))
          fail("the name " + *link + " links to a function and to a variable", d->getLocation());
        // A call never returns when every declaration it may be made through says so.
        if (auto* fn = llvm::dyn_cast<clang::FunctionDecl>(d); fn && !noReturn(fn))
          std::erase_if(l->second->vattr, [](const attribute& a) { return a.name == "noreturn"; });
        vars_[c] = l->second;
        return l->second;
      }
    }
    std::string name = d->getName().str();
    if (llvm::isa<clang::FunctionDecl>(d)) name = *link;
    globalNames_.insert(name);
    if (llvm::isa<clang::VarDecl>(d)) {
      // File-scope names are distinct already; a renamed global avoids all of them.
      const std::string written = name;
      name = varName(written, false, globalAlpha_[written],
                     [&](const std::string& n) { return n != written && (topNames_.count(n) || globalNames_.count(n)); });
      globalNames_.insert(name);
    }
    TypPtr t;
    if (auto* fn = llvm::dyn_cast<clang::FunctionDecl>(d)) {
      // Prefer a prototype among the declarations.
      const clang::FunctionDecl* best = nullptr;
      for (auto* r : fn->redecls())
        if (r->getType()->isFunctionProtoType() && r->hasWrittenPrototype()) best = r;
      if (fn->getBuiltinID() && fn->isImplicit()) {
        // Builtins may take references and other types the IL lacks: unprototyped.
        TypPtr ret;
        try {
          ret = lowerType(fn->getReturnType(), d->getLocation(), false);
        } catch (const Error&) {
          ret = TVoid();
        }
        t = TFun(ret, std::nullopt, false);
      } else if (!best) {
        // Old-style definitions and declarations without prototype: calls are not checked.
        t = TFun(lowerType(fn->getReturnType(), d->getLocation(), false), std::nullopt, false);
      } else {
        t = lowerType(best->getType(), d->getLocation(), false);
      }
    } else {
      const clang::VarDecl* vd = llvm::cast<clang::VarDecl>(d);
      const clang::VarDecl* best = vd;
      for (auto* r : vd->redecls())
        if (!r->getType()->isIncompleteArrayType()) best = r;
      t = lowerType(best->getType(), d->getLocation(), false);
    }
    auto vi = makeVarinfo(true, name, t);
    vi->vdecl = locOf(d->getLocation());
    if (auto* fn = llvm::dyn_cast<clang::FunctionDecl>(d)) {
      vi->vstorage = storageOf(fn->getStorageClass());
      vi->vinline = fn->isInlineSpecified();
      if (noReturn(fn)) vi->vattr.push_back(attribute{"noreturn", {}});
    } else {
      vi->vstorage = storageOf(llvm::cast<clang::VarDecl>(d)->getStorageClass());
      if (llvm::cast<clang::VarDecl>(d)->getTLSKind() != clang::VarDecl::TLS_None) vi->vattr.push_back(attribute{"thread", {}});
    }
    vars_[c] = vi;
    if (link) linked_[*link] = vi;
    return vi;
  }

  // The name under which a function or a variable with linkage links: its assembler name
  // (`void fail(void) __asm__("errorFn");`) when one of its declarations gives one, else
  // the name it is declared with. A function is named by it in the IL, so that whatever
  // the writer and the passes know of a function by its name (errorFn, assume, abort,
  // malloc, __VERIFIER_nondet_int, a definition in the file) follows what gcc links;
  // a variable keeps the name it is declared with. Nothing for a variable without linkage.
  std::optional<std::string> linkName(const clang::DeclaratorDecl* d) {
    if (auto* vd = llvm::dyn_cast<clang::VarDecl>(d); vd && !vd->hasLinkage()) return std::nullopt;
    for (const clang::Decl* r : d->redecls())
      if (auto* a = r->getAttr<clang::AsmLabelAttr>()) {
        std::string label = a->getLabel().str();
        bool identifier = !label.empty() && !std::isdigit(static_cast<unsigned char>(label[0]));
        for (char ch : label) identifier = identifier && (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '$');
        if (!identifier) fail("the assembler name \"" + label + "\" of " + d->getName().str() + " is not a C identifier", a->getLocation());
        return label;
      }
    return d->getName().str();
  }

  static bool noReturn(const clang::FunctionDecl* fn) {
    for (const clang::FunctionDecl* r : fn->redecls())
      if (r->isNoReturn()) return true;
    return false;
  }

  // Whether the file defines the function that links to assume (then an ordinary call).
  bool assumeDefined_ = false;

  void declareGlobal(const VarinfoPtr& vi, location l) {
    if (globalDeclared_.count(vi.get()) || globalDefined_.count(vi.get())) return;
    globalDeclared_.insert(vi.get());
    auto g = mkGlobal(GlobalKind::GVarDecl, std::move(l));
    g->var = vi;
    addGlobal(g);
  }

  void lowerTopDecl(clang::Decl* d) {
    if (d->isImplicit() || leftOut(d)) return;
    if (auto* fn = llvm::dyn_cast<clang::FunctionDecl>(d)) {
      if (fn->doesThisDeclarationHaveABody()) {
        lowerFunction(fn);
      } else {
        auto vi = globalVar(fn);
        declareGlobal(vi, locOf(fn->getLocation()));
      }
    } else if (auto* vd = llvm::dyn_cast<clang::VarDecl>(d)) {
      lowerGlobalVar(vd);
    } else if (auto* td = llvm::dyn_cast<clang::TypedefNameDecl>(d)) {
      typedefInfo(td, td->getLocation());
    } else if (auto* rd = llvm::dyn_cast<clang::RecordDecl>(d)) {
      compOf(rd, rd->getLocation(), rd->isThisDeclarationADefinition());
    } else if (auto* ed = llvm::dyn_cast<clang::EnumDecl>(d)) {
      enumOf(ed, ed->getLocation());
    } else if (auto* ad = llvm::dyn_cast<clang::FileScopeAsmDecl>(d)) {
      auto g = mkGlobal(GlobalKind::GAsm, locOf(ad->getLocation()));
      g->text = ad->getAsmString()->getString().str();
      addGlobal(g);
    } else if (llvm::isa<clang::StaticAssertDecl>(d) || llvm::isa<clang::EmptyDecl>(d) ||
               llvm::isa<clang::PragmaCommentDecl>(d) || llvm::isa<clang::PragmaDetectMismatchDecl>(d)) {
      // nothing to keep
    } else {
      fail(std::string("unsupported declaration ") + d->getDeclKindName(), d->getLocation());
    }
    flushPending();
  }

  void lowerGlobalVar(const clang::VarDecl* vd) {
    auto vi = globalVar(vd);
    const clang::VarDecl* def = vd->getDefinition();
    if (!def) def = vd->getActingDefinition();
    if (def != vd) {
      declareGlobal(vi, locOf(vd->getLocation()));
      return;
    }
    if (globalDefined_.count(vi.get())) return;
    globalDefined_.insert(vi.get());
    // The definition's complete type (int a[] = {1,2} has length 2) and storage (an
    // earlier declaration may have said extern).
    vi->vtype = lowerType(vd->getType(), vd->getLocation(), true);
    vi->vstorage = storageOf(vd->getStorageClass());
    vi->vdecl = locOf(vd->getLocation());
    auto g = mkGlobal(GlobalKind::GVar, locOf(vd->getLocation()));
    g->var = vi;
    if (const clang::Expr* ie = vd->getInit()) g->vinit = globalInit(ie, vd->getType(), vd->getLocation());
    addGlobal(g);
  }

  // A global initialiser: side-effect free expressions only.
  InitPtr globalInit(const clang::Expr* e, clang::QualType t, clang::SourceLocation l) {
    e = e->IgnoreParens();
    if (auto* il = llvm::dyn_cast<clang::InitListExpr>(e)) {
      if (!il->isSemanticForm() && il->getSemanticForm()) il = il->getSemanticForm();
      if (!t->isArrayType() && !t->isRecordType()) {
        if (il->getNumInits() == 0) return SingleInit(mkCast(zero(), lowerType(t, l)));
        return globalInit(il->getInit(0), t, l);
      }
      TypPtr ct = lowerType(t, l);
      std::vector<std::pair<OffsetPtr, InitPtr>> inits;
      if (const clang::ArrayType* at = ctx_.getAsArrayType(t)) {
        if (il->getNumInits() == 1 && llvm::isa<clang::StringLiteral>(il->getInit(0)->IgnoreParens()))
          return globalInit(il->getInit(0), t, l);
        for (unsigned k = 0; k < il->getNumInits(); ++k) {
          const clang::Expr* x = il->getInit(k);
          if (llvm::isa<clang::ImplicitValueInitExpr>(x)) continue;
          inits.emplace_back(Index(integer(k), NoOffset()), globalInit(x, at->getElementType(), l));
        }
      } else {
        const clang::RecordDecl* rd = t->getAsRecordDecl()->getDefinition();
        if (rd->isUnion()) {
          if (const clang::FieldDecl* f = il->getInitializedFieldInUnion()) {
            if (il->getNumInits() > 0 && !llvm::isa<clang::ImplicitValueInitExpr>(il->getInit(0)))
              inits.emplace_back(Field(fieldOf(f, l), NoOffset()), globalInit(il->getInit(0), f->getType(), l));
          }
        } else {
          unsigned k = 0;
          for (const clang::FieldDecl* f : rd->fields()) {
            if (k >= il->getNumInits()) break;
            const clang::Expr* x = il->getInit(k++);
            if (f->isUnnamedBitField() || llvm::isa<clang::ImplicitValueInitExpr>(x)) continue;
            inits.emplace_back(Field(fieldOf(f, l), NoOffset()), globalInit(x, f->getType(), l));
          }
        }
      }
      return CompoundInit(ct, std::move(inits));
    }
    if (auto* sl = llvm::dyn_cast<clang::StringLiteral>(e)) {
      if (t->isArrayType()) {
        // char s[N] = "..." : the characters as a compound initialiser.
        const clang::ArrayType* at = ctx_.getAsArrayType(t);
        TypPtr et = lowerType(at->getElementType(), l);
        std::vector<std::pair<OffsetPtr, InitPtr>> inits;
        uint64_t n = sl->getLength() + 1;
        if (auto* cat = llvm::dyn_cast<clang::ConstantArrayType>(at)) n = std::min<uint64_t>(n, cat->getSize().getZExtValue());
        for (uint64_t k = 0; k < n; ++k) {
          int64_t c = k < sl->getLength() ? static_cast<int64_t>(sl->getCodeUnit(k)) : 0;
          inits.emplace_back(Index(integer(static_cast<int64_t>(k)), NoOffset()), SingleInit(mkCast(integer(c), et)));
        }
        return CompoundInit(lowerType(t, l), std::move(inits));
      }
    }
    // A scalar: lowered in a scratch sink that must stay empty.
    std::vector<StmtPtr> scratch;
    auto* saveOut = out_;
    bool saveOpen = open_;
    FundecPtr saveFd = fd_;
    auto dummy = emptyFunction("__globinit");
    if (!fd_) fd_ = dummy;
    out_ = &scratch;
    open_ = false;
    ExpPtr v;
    try {
      v = rv(e);
    } catch (...) {
      out_ = saveOut;
      open_ = saveOpen;
      fd_ = saveFd;
      throw;
    }
    out_ = saveOut;
    open_ = saveOpen;
    fd_ = saveFd;
    if (!scratch.empty()) {
      clang::Expr::EvalResult r;
      if (e->getType()->isIntegerType() && e->EvaluateAsInt(r, ctx_))
        return SingleInit(kinteger(unrollType(lowerType(e->getType(), l))->kind == TypKind::TInt
                                       ? unrollType(lowerType(e->getType(), l))->ik
                                       : ikind::IInt,
                                   r.Val.getInt().getExtValue()));
      fail("initialiser of a global is not a constant", e->getBeginLoc());
    }
    return SingleInit(v);
  }

  // -------------------------------------------------------------------------------------
  // Functions

  // A local of the function being lowered: named base unless that is taken, else
  // base___0, base___1, ... Ordinary identifiers share one name space: globals (also those
  // declared further down), typedef names and enumeration constants of the file count too
  // (a lifted local must not hide them in the whole body). `generated` for names the
  // lowering makes up (temporaries).
  std::string newAlphaName(const std::string& base, bool generated = false) {
    keepForTrials();
    std::string n = varName(base, generated, alpha_[base], [&](const std::string& x) {
      return localNames_.count(x) || globalNames_.count(x) || topNames_.count(x) || typeNames_.contains(x) || enumItemNames_.count(x);
    });
    localNames_.insert(n);
    return n;
  }

  // Names of variables (VarNames): a variable whose name reads as a name derived from
  // another variable's (x_1 next to x) or as a fresh value (__non_det1) is renamed as a
  // clash would be, and so is a made-up name from which a variable's name derives (tmp
  // next to tmp_1). __retres is the result variable that the one-return pass adds later.
  static constexpr const char* kLaterLocals[] = {"__retres"};

  void collectVarNames(const clang::Decl* d) {
    if (auto* vd = llvm::dyn_cast<clang::VarDecl>(d)) varNames_.insert(vd->getName().str());
    if (auto* fn = llvm::dyn_cast<clang::FunctionDecl>(d); fn && fn->doesThisDeclarationHaveABody()) {
      for (const clang::ParmVarDecl* p : fn->parameters()) varNames_.insert(p->getName().str());
      collectVarNames(fn->getBody());
    }
  }
  void collectVarNames(const clang::Stmt* s) {
    if (!s) return;
    if (auto* ds = llvm::dyn_cast<clang::DeclStmt>(s))
      for (const clang::Decl* d : ds->decls()) collectVarNames(d);
    for (const clang::Stmt* c : s->children()) collectVarNames(c);
  }

  // base when it is neither taken nor a clash, else the first free base___k, counting k
  // on from `next`. Records the name given.
  std::string varName(std::string base, bool generated, int& next, const std::function<bool(const std::string&)>& taken) {
    if (base.compare(0, 9, "__non_det") == 0) base.erase(0, 1);
    bool lateLocal = !generated && std::find(std::begin(kLaterLocals), std::end(kLaterLocals), base) != std::end(kLaterLocals);
    return varNames_.fresh(base, generated, next, [&](const std::string& n) { return (lateLocal && n == base) || taken(n); });
  }

  VarinfoPtr newTemp(TypPtr t, const std::string& descr = "") {
    // Temporaries never carry qualifiers.
    if (!t->attrs.empty()) {
      t = std::make_shared<typ>(*t);
      t->attrs.clear();
    }
    auto v = makeVarinfo(false, newAlphaName("tmp", true), t);
    v->vdescr = descr;
    v->vdecl = loc_;
    fd_->slocals.push_back(v);
    return v;
  }

  // Constructors run before main in the order gcc gives them: by priority (65535 when none
  // is given), those of one priority in the order of their definitions; one that the file
  // only declares comes last (what it does is unknown). Destructors, which run after main
  // returns and also when exit is called, are refused.
  void collectConstructors() {
    struct Ctor {
      int priority;
      size_t place;
      const clang::FunctionDecl* fn;
    };
    std::vector<Ctor> found;
    std::set<const clang::Decl*> seen;
    size_t place = 0, declaredOnly = SIZE_MAX / 2;
    for (clang::Decl* d : ctx_.getTranslationUnitDecl()->decls()) {
      auto* fn = llvm::dyn_cast<clang::FunctionDecl>(d);
      if (!fn || fn->isImplicit()) continue;
      ++place;
      const clang::ConstructorAttr* ca = nullptr;
      for (const clang::FunctionDecl* r : fn->redecls()) {
        if (auto* da = r->getAttr<clang::DestructorAttr>())
          fail("functions that run after main returns (__attribute__((destructor))) are not supported", da->getLocation());
        if (!ca) ca = r->getAttr<clang::ConstructorAttr>();
      }
      if (!ca) continue;
      const clang::FunctionDecl* def = fn->getDefinition();
      if (def ? fn != def : !seen.insert(fn->getCanonicalDecl()).second) continue;
      if (fn->isMain()) fail("main cannot be a constructor (__attribute__((constructor)))", ca->getLocation());
      if (fn->getNumParams() != 0)
        fail("a constructor (__attribute__((constructor))) with parameters is not supported", fn->getLocation());
      found.push_back({ca->getPriority(), def ? place : declaredOnly++, def ? def : fn});
    }
    std::sort(found.begin(), found.end(),
              [](const Ctor& a, const Ctor& b) { return std::tie(a.priority, a.place) < std::tie(b.priority, b.place); });
    for (const Ctor& c : found) constructors_.push_back(c.fn);
  }

  // At the start of main's body: a call of every constructor, in order. An entry of main
  // that the program makes itself would run them again, so such a program is refused.
  void callConstructors(const clang::FunctionDecl* main) {
    if (constructors_.empty()) return;
    if (main->isReferenced())
      fail("constructors (__attribute__((constructor))) in a program that calls main itself are not supported", main->getLocation());
    for (const clang::FunctionDecl* c : constructors_) {
      VarinfoPtr v = globalVar(c);
      declareGlobal(v, locOf(c->getLocation()));
      emitInstr(Call(nullptr, Lval(var(v)), {}, loc_));
    }
  }

  void lowerFunction(const clang::FunctionDecl* fn) {
    auto vi = globalVar(fn);
    if (globalDefined_.count(vi.get())) fail("redefinition of " + fn->getName().str(), fn->getLocation());
    globalDefined_.insert(vi.get());
    vi->vstorage = storageOf(fn->getStorageClass());
    vi->vinline = fn->isInlineSpecified();
    if (fn->hasWrittenPrototype()) vi->vtype = lowerType(fn->getType(), fn->getLocation(), false);
    vi->vdecl = locOf(fn->getLocation());  // the definition's place
    auto fd = std::make_shared<fundec>();
    fd->svar = vi;
    fd_ = fd;
    alpha_.clear();
    localNames_.clear();
    labels_.clear();
    gotos_.clear();
    labelCleanupTops_.clear();
    cleanupVars_.clear();
    cleanupTop_ = -1;
    labelNames_.clear();
    for (const clang::ParmVarDecl* p : fn->parameters()) {
      std::string name = p->getName().empty() ? "__cil_formal" : p->getName().str();
      auto v = makeVarinfo(false, newAlphaName(name), lowerType(p->getType(), p->getLocation(), true));
      v->vdecl = locOf(p->getLocation());
      vars_[p] = v;
      fd->sformals.push_back(v);
    }
    // The function type names its formals.
    TypPtr ft = unrollType(vi->vtype);
    if (ft->kind == TypKind::TFun && ft->args && ft->args->size() == fd->sformals.size()) {
      auto nt = std::make_shared<typ>(*ft);
      for (size_t k = 0; k < fd->sformals.size(); ++k) (*nt->args)[k].name = fd->sformals[k]->vname;
      vi->vtype = nt;
    }
    // (A definition without prototype keeps its unprototyped type: calls are not checked.)
    fd->sbody = mkBlock({});
    out_ = &fd->sbody->bstmts;
    open_ = false;
    loc_ = locOf(fn->getLocation());
    const clang::CompoundStmt* body = llvm::cast<clang::CompoundStmt>(fn->getBody());
    if (fn->isMain()) callConstructors(fn);
    inScope(body->getRBracLoc(), [&] {
      for (const clang::Stmt* s : body->body()) lowerStmt(s);
    });
    for (PendingGoto& pg : gotos_) {
      const clang::LabelDecl* ld = pg.label;
      auto it = labels_.find(ld);
      if (it == labels_.end()) fail("label " + ld->getName().str() + " used but not defined", ld->getLocation());
      pg.jump->target = it->second;
      cleanupsOfGoto(pg);
    }
    fd->smaxid = static_cast<int>(fd->slocals.size() + fd->sformals.size());
    out_ = nullptr;
    fd_ = nullptr;
    flushPending();
    auto g = mkGlobal(GlobalKind::GFun, locOf(fn->getLocation()));
    g->fd = fd;
    file_.globals.push_back(g);
  }

  // -------------------------------------------------------------------------------------
  // The statement sink

  void emitInstr(InstrPtr i) {
    if (open_ && !out_->empty() && out_->back()->skind == StmtKind::Instr) {
      out_->back()->instrs.push_back(std::move(i));
    } else {
      out_->push_back(mkStmtOneInstr(std::move(i)));
      open_ = true;
    }
  }
  void emitStmt(StmtPtr s) {
    out_->push_back(std::move(s));
    open_ = false;
  }

  // Lowers into a fresh block.
  template <class F>
  BlockPtr inBlock(F&& f) {
    auto b = mkBlock({});
    auto* save = out_;
    bool saveOpen = open_;
    out_ = &b->bstmts;
    open_ = false;
    f();
    out_ = save;
    open_ = saveOpen;
    return b;
  }

  // -------------------------------------------------------------------------------------
  // Statements

  void lowerStmt(const clang::Stmt* s) {
    if (!s) return;
    if (auto* e = llvm::dyn_cast<clang::Expr>(s)) {
      loc_ = locOf(s->getBeginLoc());
      discard(e);
      return;
    }
    switch (s->getStmtClass()) {
      case clang::Stmt::CompoundStmtClass: {
        auto* cs = llvm::cast<clang::CompoundStmt>(s);
        auto b = inBlock([&] {
          inScope(cs->getRBracLoc(), [&] {
            for (const clang::Stmt* c : cs->body()) lowerStmt(c);
          });
        });
        emitStmt(mkBlockStmt(b));
        return;
      }
      case clang::Stmt::DeclStmtClass: {
        for (const clang::Decl* d : llvm::cast<clang::DeclStmt>(s)->decls()) lowerLocalDecl(d);
        return;
      }
      case clang::Stmt::NullStmtClass: return;
      case clang::Stmt::IfStmtClass: {
        auto* is = llvm::cast<clang::IfStmt>(s);
        if (is->getInit() || is->getConditionVariable()) fail("unsupported if statement", s->getBeginLoc());
        loc_ = locOf(s->getBeginLoc());
        location l = loc_;
        ExpPtr c = cond(is->getCond());
        auto tb = inBlock([&] { lowerStmtFlat(is->getThen()); });
        auto eb = inBlock([&] { lowerStmtFlat(is->getElse()); });
        emitStmt(mkIf(c, tb, eb, l));
        return;
      }
      case clang::Stmt::WhileStmtClass: {
        auto* ws = llvm::cast<clang::WhileStmt>(s);
        if (ws->getConditionVariable()) fail("unsupported while statement", s->getBeginLoc());
        lowerLoop(ws->getCond(), ws->getBody(), nullptr, false, s);
        return;
      }
      case clang::Stmt::DoStmtClass: {
        auto* ds = llvm::cast<clang::DoStmt>(s);
        lowerLoop(ds->getCond(), ds->getBody(), nullptr, true, s);
        return;
      }
      case clang::Stmt::ForStmtClass: {
        auto* fs = llvm::cast<clang::ForStmt>(s);
        if (fs->getConditionVariable()) fail("unsupported for statement", s->getBeginLoc());
        // A variable declared in the init lives until the loop is left.
        inScope(s->getEndLoc(), [&] {
          if (fs->getInit()) lowerStmt(fs->getInit());
          lowerLoop(fs->getCond(), fs->getBody(), fs->getInc(), false, s);
        });
        return;
      }
      case clang::Stmt::BreakStmtClass:
        if (loops_.empty()) fail("break outside of a loop or switch", s->getBeginLoc());
        emitCleanups(loops_.back()->cleanupTop, locOf(s->getBeginLoc()));
        emitStmt(mkBreak(locOf(s->getBeginLoc())));
        return;
      case clang::Stmt::ContinueStmtClass: {
        LoopCtx* lc = nullptr;
        for (auto it = loops_.rbegin(); it != loops_.rend(); ++it)
          if (!(*it)->isSwitch) {
            lc = *it;
            break;
          }
        if (!lc) fail("continue outside of a loop", s->getBeginLoc());
        emitCleanups(lc->cleanupTop, locOf(s->getBeginLoc()));
        if (lc->contNeedsGoto) {
          if (!lc->contTarget) {
            lc->contTarget = mkEmptyStmt();
            lc->contTarget->labels.push_back(label{LabelKind::Label, newLabelName("__Cont"), nullptr, locOf(s->getBeginLoc()), false});
          }
          emitStmt(mkGoto(lc->contTarget.get(), locOf(s->getBeginLoc())));
        } else {
          emitStmt(mkContinue(locOf(s->getBeginLoc())));
        }
        return;
      }
      case clang::Stmt::ReturnStmtClass: {
        auto* rs = llvm::cast<clang::ReturnStmt>(s);
        loc_ = locOf(s->getBeginLoc());
        location l = loc_;
        ExpPtr v;
        if (rs->getRetValue()) {
          if (rs->getRetValue()->getType()->isVoidType()) {
            discard(rs->getRetValue());
          } else {
            v = rv(rs->getRetValue());
            TypPtr rt = unrollType(fd_->svar->vtype);
            if (rt->kind == TypKind::TFun && !isVoidType(rt->base)) v = castTo(v, rt->base);
          }
        }
        // The value is taken before the cleanup functions run (they may change it).
        if (cleanupTop_ >= 0) {
          if (v && !fixedValue(v)) v = viaTemp(v);
          emitCleanups(-1, l);
        }
        emitStmt(mkReturn(v, l));
        return;
      }
      case clang::Stmt::GotoStmtClass: {
        auto* gs = llvm::cast<clang::GotoStmt>(s);
        auto g = mkGoto(nullptr, locOf(s->getBeginLoc()));
        BlockPtr cleanups;
        if (cleanupTop_ >= 0) {
          // Filled once the label's place is known (cleanupsOfGoto).
          cleanups = mkBlock({});
          emitStmt(mkBlockStmt(cleanups));
        }
        gotos_.push_back(PendingGoto{g.get(), gs->getLabel(), cleanupTop_, cleanups});
        emitStmt(g);
        return;
      }
      case clang::Stmt::LabelStmtClass: {
        auto* ls = llvm::cast<clang::LabelStmt>(s);
        stmt* first = labelNext(ls->getSubStmt(), label{LabelKind::Label, newLabelName(ls->getName()), nullptr, locOf(s->getBeginLoc()), true});
        keepForTrials();
        labels_[ls->getDecl()] = first;
        labelCleanupTops_[ls->getDecl()] = cleanupTop_;
        return;
      }
      case clang::Stmt::SwitchStmtClass: {
        auto* ss = llvm::cast<clang::SwitchStmt>(s);
        if (ss->getInit() || ss->getConditionVariable()) fail("unsupported switch statement", s->getBeginLoc());
        loc_ = locOf(s->getBeginLoc());
        location l = loc_;
        ExpPtr c = rv(ss->getCond());
        SwitchCtx sc;
        sc.cleanupTop = cleanupTop_;
        LoopCtx lc;
        lc.isSwitch = true;
        lc.cleanupTop = cleanupTop_;
        switches_.push_back(&sc);
        loops_.push_back(&lc);
        auto body = inBlock([&] { lowerStmtFlat(ss->getBody()); });
        switches_.pop_back();
        loops_.pop_back();
        emitStmt(mkSwitch(c, body, sc.cases, l));
        return;
      }
      case clang::Stmt::CaseStmtClass: {
        auto* cs = llvm::cast<clang::CaseStmt>(s);
        if (switches_.empty()) fail("case outside of a switch", s->getBeginLoc());
        checkCaseScope(s);
        std::vector<label> ls;
        int64_t lo = evalInt(cs->getLHS());
        int64_t hi = cs->getRHS() ? evalInt(cs->getRHS()) : lo;
        if (hi - lo > 10000) fail("case range too large", s->getBeginLoc());
        // Case values are kept in the type of the switched expression.
        for (int64_t v = lo; v <= hi; ++v) ls.push_back(label{LabelKind::Case, "", caseConst(cs->getLHS(), v), locOf(s->getBeginLoc()), true});
        stmt* first = labelNextMany(cs->getSubStmt(), std::move(ls));
        switches_.back()->cases.push_back(first);
        return;
      }
      case clang::Stmt::DefaultStmtClass: {
        auto* ds = llvm::cast<clang::DefaultStmt>(s);
        if (switches_.empty()) fail("default outside of a switch", s->getBeginLoc());
        checkCaseScope(s);
        stmt* first = labelNext(ds->getSubStmt(), label{LabelKind::Default, "", nullptr, locOf(s->getBeginLoc()), true});
        switches_.back()->cases.push_back(first);
        return;
      }
      case clang::Stmt::AttributedStmtClass: lowerStmt(llvm::cast<clang::AttributedStmt>(s)->getSubStmt()); return;
      case clang::Stmt::GCCAsmStmtClass: lowerAsm(llvm::cast<clang::GCCAsmStmt>(s)); return;
      default: break;
    }
    fail(std::string("unsupported statement ") + s->getStmtClassName(), s->getBeginLoc());
  }

  // A compound statement as the body of if/loop/switch does not make an extra Block.
  void lowerStmtFlat(const clang::Stmt* s) {
    if (!s) return;
    if (auto* cs = llvm::dyn_cast<clang::CompoundStmt>(s)) {
      inScope(cs->getRBracLoc(), [&] {
        for (const clang::Stmt* c : cs->body()) lowerStmt(c);
      });
      return;
    }
    lowerStmt(s);
  }

  // -------------------------------------------------------------------------------------
  // Variables with a cleanup function (__attribute__((cleanup(f))))

  // Lowers a scope: the variables with a cleanup function declared in it get their calls
  // where it ends (end: the closing brace), in reverse order of their declarations.
  template <class F>
  void inScope(clang::SourceLocation end, F&& f) {
    int outer = cleanupTop_;
    f();
    emitCleanups(outer, locOf(end));
    cleanupTop_ = outer;
  }

  // The calls f(&v) that leave the variables in scope now for the scope where `outer` is
  // the innermost one: innermost first.
  std::vector<InstrPtr> cleanupCalls(int from, int outer, const location& l) {
    std::vector<InstrPtr> calls;
    int k = from;
    for (; k != outer && k >= 0; k = cleanupVars_[k].outer) {
      const CleanupVar& cv = cleanupVars_[k];
      ExpPtr arg = mkAddrOf(var(cv.var));
      TypPtr ft = unrollType(cv.fn->vtype);
      if (ft->kind == TypKind::TFun && ft->args && !ft->args->empty()) arg = castTo(arg, (*ft->args)[0].type);
      calls.push_back(Call(nullptr, evar(cv.fn), {arg}, l));
    }
    if (k != outer) throw Error(where(l) + "a jump into the scope of a variable with a cleanup function (__attribute__((cleanup))) is not supported");
    return calls;
  }
  void emitCleanups(int outer, const location& l) {
    for (InstrPtr& c : cleanupCalls(cleanupTop_, outer, l)) emitInstr(std::move(c));
  }

  // A goto leaves the scopes that its label is outside of: their variables' cleanup
  // functions run before the jump (a jump backwards before a declaration included).
  void cleanupsOfGoto(const PendingGoto& pg) {
    int labelTop = labelCleanupTops_.count(pg.label) ? labelCleanupTops_.at(pg.label) : -1;
    std::vector<InstrPtr> calls = cleanupCalls(pg.cleanupTop, labelTop, pg.jump->loc);
    if (!calls.empty()) pg.cleanups->bstmts.push_back(mkInstrStmt(std::move(calls)));
  }

  // A case label must not be inside the scope of a variable with a cleanup function
  // declared in the switch's body: the jump to it would pass the declaration.
  void checkCaseScope(const clang::Stmt* s) {
    if (cleanupTop_ != switches_.back()->cleanupTop)
      fail("a case label in the scope of a variable with a cleanup function (__attribute__((cleanup))) is not supported", s->getBeginLoc());
  }

  // Brings v into scope with its cleanup function, once its initialiser has run.
  void declareCleanup(const clang::VarDecl* vd, const VarinfoPtr& v) {
    const clang::CleanupAttr* ca = vd->getAttr<clang::CleanupAttr>();
    if (!ca) return;
    const clang::FunctionDecl* fn = ca->getFunctionDecl();
    if (!fn) fail("cleanup function of " + vd->getName().str() + " is not a function", ca->getLocation());
    VarinfoPtr fv = globalVar(fn);
    declareGlobal(fv, locOf(fn->getLocation()));
    cleanupVars_.push_back(CleanupVar{cleanupTop_, v, fv});
    cleanupTop_ = static_cast<int>(cleanupVars_.size()) - 1;
  }

  std::string newLabelName(llvm::StringRef base) {
    keepForTrials();
    return labelNames_.fresh(base.str());
  }

  stmt* labelNext(const clang::Stmt* sub, label lb) { return labelNextMany(sub, {std::move(lb)}); }

  stmt* labelNextMany(const clang::Stmt* sub, std::vector<label> lbs) {
    open_ = false;
    size_t idx = out_->size();
    lowerStmt(sub);
    if (out_->size() == idx) emitStmt(mkEmptyStmt());
    stmt* first = (*out_)[idx].get();
    first->labels.insert(first->labels.begin(), lbs.begin(), lbs.end());
    return first;
  }

  int64_t evalInt(const clang::Expr* e) {
    clang::Expr::EvalResult r;
    if (!e->EvaluateAsInt(r, ctx_)) fail("case label is not an integer constant", e->getBeginLoc());
    return r.Val.getInt().getExtValue();
  }

  ExpPtr caseConst(const clang::Expr* e, int64_t v) {
    TypPtr t = unrollType(lowerType(e->getType(), e->getBeginLoc()));
    return kinteger(t->kind == TypKind::TInt ? t->ik : ikind::IInt, v);
  }

  void lowerLoop(const clang::Expr* c, const clang::Stmt* body, const clang::Expr* inc, bool isDo, const clang::Stmt* s) {
    loc_ = locOf(s->getBeginLoc());
    location l = loc_;
    LoopCtx lc;
    lc.contNeedsGoto = isDo || inc != nullptr;
    lc.cleanupTop = cleanupTop_;
    loops_.push_back(&lc);
    std::optional<int64_t> cv;
    if (c) {
      clang::Expr::EvalResult r;
      if (c->getType()->isIntegerType() && !c->HasSideEffects(ctx_) && c->EvaluateAsInt(r, ctx_)) cv = r.Val.getInt().getExtValue();
    } else {
      cv = 1;
    }
    auto guard = [&] {
      if (cv) {
        if (*cv == 0) emitStmt(mkBreak(l));
        return;
      }
      loc_ = locOf(c->getBeginLoc());
      ExpPtr ce = cond(c);
      emitStmt(mkIf(UnOp(UnOpKind::LNot, ce, intType), mkBlock({mkBreak(l)}), mkBlock({}), l));
    };
    auto b = inBlock([&] {
      if (!isDo) guard();
      lowerStmtFlat(body);
      if (lc.contTarget) emitStmt(lc.contTarget);
      if (inc) {
        loc_ = locOf(inc->getBeginLoc());
        discard(inc);
      }
      if (isDo) guard();
    });
    loops_.pop_back();
    emitStmt(mkLoop(b, l));
  }

  void lowerAsm(const clang::GCCAsmStmt* as) {
    loc_ = locOf(as->getBeginLoc());
    attributes a;
    if (as->isVolatile()) a.push_back(attribute{"volatile", {}});
    std::vector<asm_output> outs;
    for (unsigned k = 0; k < as->getNumOutputs(); ++k) {
      std::optional<std::string> name;
      if (!as->getOutputName(k).empty()) name = as->getOutputName(k).str();
      outs.push_back(asm_output{name, as->getOutputConstraint(k).str(), lv(as->getOutputExpr(k))});
    }
    std::vector<asm_input> ins;
    for (unsigned k = 0; k < as->getNumInputs(); ++k) {
      std::optional<std::string> name;
      if (!as->getInputName(k).empty()) name = as->getInputName(k).str();
      ins.push_back(asm_input{name, as->getInputConstraint(k).str(), rv(as->getInputExpr(k))});
    }
    std::vector<std::string> clob;
    for (unsigned k = 0; k < as->getNumClobbers(); ++k) clob.push_back(as->getClobber(k).str());
    emitInstr(Asm(a, {as->getAsmString()->getString().str()}, outs, ins, clob, loc_));
  }

  void lowerLocalDecl(const clang::Decl* d) {
    if (auto* vd = llvm::dyn_cast<clang::VarDecl>(d)) {
      loc_ = locOf(vd->getLocation());
      if (vd->isStaticLocal()) {
        // A static local becomes a global named after its function.
        std::string base = fd_->svar->vname + "_" + vd->getName().str();
        std::string name = varName(base, true, globalAlpha_[base], [&](const std::string& n) { return topNames_.count(n) || globalNames_.count(n); });
        globalNames_.insert(name);
        auto vi = makeVarinfo(true, name, lowerType(vd->getType(), vd->getLocation()));
        vi->vstorage = storage::Static;
        vi->vdecl = loc_;
        vars_[vd->getCanonicalDecl()] = vi;
        globalDefined_.insert(vi.get());
        auto g = mkGlobal(GlobalKind::GVar, loc_);
        g->var = vi;
        if (vd->getInit()) g->vinit = globalInit(vd->getInit(), vd->getType(), vd->getLocation());
        addGlobal(g);
        return;
      }
      if (vd->hasExternalStorage()) {
        auto vi = globalVar(vd);
        declareGlobal(vi, loc_);
        return;
      }
      if (const clang::VariableArrayType* vat = ctx_.getAsVariableArrayType(vd->getType())) {
        if (vd->hasAttr<clang::CleanupAttr>())
          fail("a variable-length array with a cleanup function (__attribute__((cleanup))) is not supported", vd->getLocation());
        lowerVariableArray(vd, vat);
        return;
      }
      auto vi = makeVarinfo(false, newAlphaName(vd->getName().str()), lowerType(vd->getType(), vd->getLocation()));
      vi->vdecl = loc_;
      if (vd->getStorageClass() == clang::SC_Register) vi->vstorage = storage::Register;
      vars_[vd] = vi;
      fd_->slocals.push_back(vi);
      if (const clang::Expr* ie = vd->getInit()) {
        initBudget_ = kInitBudget;
        localInit(var(vi), ie, vd->getType());
      }
      declareCleanup(vd, vi);
      return;
    }
    if (auto* fn = llvm::dyn_cast<clang::FunctionDecl>(d)) {
      auto vi = globalVar(fn);
      declareGlobal(vi, locOf(fn->getLocation()));
      return;
    }
    if (auto* td = llvm::dyn_cast<clang::TypedefNameDecl>(d)) {
      typedefInfo(td, td->getLocation());
      return;
    }
    if (auto* rd = llvm::dyn_cast<clang::RecordDecl>(d)) {
      compOf(rd, rd->getLocation(), rd->isThisDeclarationADefinition());
      return;
    }
    if (auto* ed = llvm::dyn_cast<clang::EnumDecl>(d)) {
      enumOf(ed, ed->getLocation());
      return;
    }
    if (llvm::isa<clang::StaticAssertDecl>(d) || llvm::isa<clang::EmptyDecl>(d)) return;
    fail(std::string("unsupported local declaration ") + d->getDeclKindName(), d->getLocation());
  }

  // A variable-length array T a[n] is, as in CIL, a pointer to its first cell, allocated on
  // the stack when the declaration is reached (where n is evaluated):
  //   tmp = (unsigned int) n * sizeof(T); a = (T *)__builtin_alloca(tmp);
  // sizeof a reads tmp. One variable dimension, the outermost, is supported.
  std::unordered_map<const clang::VarDecl*, ExpPtr> variableArraySizes_;
  VarinfoPtr alloca_;

  void lowerVariableArray(const clang::VarDecl* vd, const clang::VariableArrayType* vat) {
    clang::SourceLocation l = vd->getLocation();
    if (vat->getElementType()->isVariablyModifiedType()) fail("variable-length arrays of more than one variable dimension are not supported", l);
    if (vd->getInit()) fail("initialiser of a variable-length array", l);
    TypPtr elem = lowerType(vat->getElementType(), l);
    ExpPtr n = rv(vat->getSizeExpr());
    auto size = newTemp(uintType);
    emitInstr(Set(var(size), BinOp(BinOpKind::Mult, castTo(n, uintType), SizeOf(elem), uintType), loc_));
    auto vi = makeVarinfo(false, newAlphaName(vd->getName().str()), TPtr(elem));
    vi->vdecl = loc_;
    vars_[vd] = vi;
    fd_->slocals.push_back(vi);
    if (!alloca_) alloca_ = makeGlobalVar("__builtin_alloca", TFun(voidPtrType, std::vector<funarg>{{"", uintType, {}}}, false));
    emitInstr(Call(var(vi), evar(alloca_), {evar(size)}, loc_));
    variableArraySizes_[vd] = evar(size);
  }

  // The lowered variable of a variable-length array that e names, or null.
  const clang::VarDecl* variableArray(const clang::Expr* e) {
    auto* dr = llvm::dyn_cast<clang::DeclRefExpr>(e->IgnoreParens());
    auto* vd = dr ? llvm::dyn_cast<clang::VarDecl>(dr->getDecl()) : nullptr;
    return vd && variableArraySizes_.count(vd) ? vd : nullptr;
  }

  // Assignments that initialise lv from e (of type t); aggregates element by element,
  // with zeros where the initialiser leaves elements out.
  void localInit(LvalPtr target, const clang::Expr* e, clang::QualType t) {
    e = e->IgnoreParens();
    if (auto* il = llvm::dyn_cast<clang::InitListExpr>(e)) {
      if (!il->isSemanticForm() && il->getSemanticForm()) il = il->getSemanticForm();
      if (const clang::ArrayType* at = ctx_.getAsArrayType(t)) {
        if (il->getNumInits() == 1 && llvm::isa<clang::StringLiteral>(il->getInit(0)->IgnoreParens())) {
          localInit(target, il->getInit(0), t);
          return;
        }
        auto* cat = llvm::dyn_cast<clang::ConstantArrayType>(at);
        if (!cat) fail("initialiser of an array without length", e->getBeginLoc());
        uint64_t n = cat->getSize().getZExtValue();
        if (n > 100000) fail("array initialiser too large", e->getBeginLoc());
        for (uint64_t k = 0; k < n; ++k) {
          LvalPtr el = addOffsetLval(Index(integer(static_cast<int64_t>(k)), NoOffset()), target);
          const clang::Expr* x = k < il->getNumInits() ? il->getInit(k) : il->getArrayFiller();
          if (!x || llvm::isa<clang::ImplicitValueInitExpr>(x)) zeroInit(el, at->getElementType(), e->getBeginLoc());
          else localInit(el, x, at->getElementType());
        }
        return;
      }
      if (t->isRecordType()) {
        const clang::RecordDecl* rd = t->getAsRecordDecl()->getDefinition();
        if (rd->isUnion()) {
          const clang::FieldDecl* f = il->getInitializedFieldInUnion();
          if (!f) {
            if (!rd->field_empty()) f = *rd->field_begin();
            if (!f) return;
            zeroInit(addOffsetLval(Field(fieldOf(f, e->getBeginLoc()), NoOffset()), target), f->getType(), e->getBeginLoc());
            return;
          }
          LvalPtr fl = addOffsetLval(Field(fieldOf(f, e->getBeginLoc()), NoOffset()), target);
          if (il->getNumInits() == 0 || llvm::isa<clang::ImplicitValueInitExpr>(il->getInit(0))) zeroInit(fl, f->getType(), e->getBeginLoc());
          else localInit(fl, il->getInit(0), f->getType());
          return;
        }
        unsigned k = 0;
        for (const clang::FieldDecl* f : rd->fields()) {
          const clang::Expr* x = k < il->getNumInits() ? il->getInit(k) : nullptr;
          ++k;
          if (f->isUnnamedBitField()) continue;
          LvalPtr fl = addOffsetLval(Field(fieldOf(f, e->getBeginLoc()), NoOffset()), target);
          if (!x || llvm::isa<clang::ImplicitValueInitExpr>(x)) zeroInit(fl, f->getType(), e->getBeginLoc());
          else localInit(fl, x, f->getType());
        }
        return;
      }
      // A scalar in braces.
      if (il->getNumInits() == 0) {
        zeroInit(target, t, e->getBeginLoc());
        return;
      }
      localInit(target, il->getInit(0), t);
      return;
    }
    if (auto* sl = llvm::dyn_cast<clang::StringLiteral>(e)) {
      if (const clang::ArrayType* at = ctx_.getAsArrayType(t)) {
        auto* cat = llvm::dyn_cast<clang::ConstantArrayType>(at);
        uint64_t n = cat ? cat->getSize().getZExtValue() : sl->getLength() + 1;
        TypPtr et = lowerType(at->getElementType(), e->getBeginLoc());
        for (uint64_t k = 0; k < n; ++k) {
          int64_t c = k < sl->getLength() ? static_cast<int64_t>(sl->getCodeUnit(k)) : 0;
          if (unrollType(et)->kind == TypKind::TInt) c = truncateInteger64(unrollType(et)->ik, c);
          spendInit(e->getBeginLoc());
          emitInstr(Set(addOffsetLval(Index(integer(static_cast<int64_t>(k)), NoOffset()), target), mkCast(integer(c), et), loc_));
        }
        return;
      }
    }
    if (llvm::isa<clang::ImplicitValueInitExpr>(e)) {
      zeroInit(target, t, e->getBeginLoc());
      return;
    }
    assignTo(target, e);
  }

  // Local initialisers become one assignment per scalar: bounded.
  static constexpr long kInitBudget = 1000000;
  long initBudget_ = kInitBudget;
  void spendInit(clang::SourceLocation l) {
    if (--initBudget_ < 0) fail("initialiser too large", l);
  }

  void zeroInit(LvalPtr target, clang::QualType t, clang::SourceLocation l) {
    if (const clang::ArrayType* at = ctx_.getAsArrayType(t)) {
      auto* cat = llvm::dyn_cast<clang::ConstantArrayType>(at);
      if (!cat) return;
      uint64_t n = cat->getSize().getZExtValue();
      if (n > 100000) fail("array initialiser too large", l);
      for (uint64_t k = 0; k < n; ++k)
        zeroInit(addOffsetLval(Index(integer(static_cast<int64_t>(k)), NoOffset()), target), at->getElementType(), l);
      return;
    }
    if (t->isRecordType()) {
      const clang::RecordDecl* rd = t->getAsRecordDecl()->getDefinition();
      for (const clang::FieldDecl* f : rd->fields()) {
        if (f->isUnnamedBitField()) continue;
        zeroInit(addOffsetLval(Field(fieldOf(f, l), NoOffset()), target), f->getType(), l);
        if (rd->isUnion()) break;
      }
      return;
    }
    spendInit(l);
    emitInstr(Set(target, mkCast(zero(), lowerType(t, l)), loc_));
  }

  // -------------------------------------------------------------------------------------
  // Expressions

  // Clang finds where an operation begins by asking its left operand, recursively, so
  // asking at every level of a long operator chain would cost the chain's length each
  // time; the places found along such chains are kept.
  std::unordered_map<const clang::Expr*, clang::SourceLocation> begins_;
  static const clang::Expr* leftOperand(const clang::Expr* e) {
    if (auto* bo = llvm::dyn_cast<clang::BinaryOperator>(e)) return bo->getLHS();
    if (auto* ic = llvm::dyn_cast<clang::ImplicitCastExpr>(e)) return ic->getSubExpr();
    return nullptr;
  }
  clang::SourceLocation beginLoc(const clang::Expr* e) {
    // A short chain is asked directly.
    const clang::Expr* x = e;
    for (int k = 0; k < 32; ++k) {
      const clang::Expr* left = leftOperand(x);
      if (!left) return x->getBeginLoc();
      x = left;
    }
    std::vector<const clang::Expr*> path;
    clang::SourceLocation l;
    for (;;) {
      auto it = begins_.find(e);
      if (it != begins_.end()) {
        l = it->second;
        break;
      }
      const clang::Expr* left = leftOperand(e);
      if (!left) {
        l = e->getBeginLoc();
        break;
      }
      path.push_back(e);
      e = left;
    }
    for (const clang::Expr* p : path) begins_.emplace(p, l);
    return l;
  }

  TypPtr typeOfExpr(const clang::Expr* e) { return lowerType(e->getType(), beginLoc(e)); }

  // Lowers e for its side effects only.
  void discard(const clang::Expr* e) { lowerExp(e, Ctx::Discard); }

  // Lowers e to a side-effect free expression; its side effects go to the sink.
  ExpPtr rv(const clang::Expr* e) {
    ExpPtr r = lowerExp(e, Ctx::Value);
    if (!r) fail("expression has no value", e->getBeginLoc());
    return r;
  }

  // A condition (of if, of a loop, of ?:): the logical operators and negations at its top
  // stay as written, since the writer splits them into disjuncts; below them the operands
  // are values. A right operand of && or || that needs statements makes the operator a
  // value (logicalValue), so that they run only when the left operand asks for them.
  ExpPtr cond(const clang::Expr* e) {
    const clang::Expr* x = e->IgnoreParens();
    if (auto* uo = llvm::dyn_cast<clang::UnaryOperator>(x); uo && uo->getOpcode() == clang::UO_LNot)
      return UnOp(UnOpKind::LNot, cond(uo->getSubExpr()), typeOfExpr(uo));
    if (auto* bo = llvm::dyn_cast<clang::BinaryOperator>(x); bo && (bo->getOpcode() == clang::BO_LAnd || bo->getOpcode() == clang::BO_LOr)) {
      bool isAnd = bo->getOpcode() == clang::BO_LAnd;
      location lc = loc_;
      auto [a, right, b] = logicalOperands(bo);
      if (right.empty()) return BinOp(isAnd ? BinOpKind::LAnd : BinOpKind::LOr, a, b, intType);
      return logicalValue(isAnd, a, std::move(right), b, lc);
    }
    return rv(e);
  }

  // The operands of a && or ||, each as a condition: the left one with its statements in
  // the sink, the right one with its statements apart.
  struct LogicalOperands {
    ExpPtr left;
    std::vector<StmtPtr> rightStmts;
    ExpPtr right;
  };
  LogicalOperands logicalOperands(const clang::BinaryOperator* bo) {
    LogicalOperands r;
    r.left = cond(bo->getLHS());
    auto* save = out_;
    bool saveOpen = open_;
    out_ = &r.rightStmts;
    open_ = false;
    r.right = cond(bo->getRHS());
    out_ = save;
    open_ = saveOpen;
    return r;
  }

  // The value 1 or 0 of a && b (a || b) in a temporary, CIL's shape:
  // if (a) { rightStmts; if (b) tmp = 1; else tmp = 0; } else tmp = 0;
  ExpPtr logicalValue(bool isAnd, const ExpPtr& a, std::vector<StmtPtr> rightStmts, const ExpPtr& b, const location& lc) {
    auto tmp = newTemp(intType);
    auto set = [&](int v) { return inBlock([&] { emitInstr(Set(var(tmp), integer(v), lc)); }); };
    rightStmts.push_back(mkIf(b, set(1), set(0), lc));
    auto evalRight = mkBlock(std::move(rightStmts));
    emitStmt(isAnd ? mkIf(a, evalRight, set(0), lc) : mkIf(a, set(1), evalRight, lc));
    return evar(tmp);
  }

  // The names and labels of the function as a trial lowering found them, copied when it
  // (or a trial inside it) first changes them: most operands of sizeof make no local and
  // no label, and a copy per operand would cost the function's size each time.
  struct TrialNames {
    TrialNames* outer = nullptr;
    bool kept = false;
    std::map<std::string, int> alpha;
    std::set<std::string> localNames;
    std::unordered_map<const clang::LabelDecl*, stmt*> labels;
    NameSet labelNames;
  };
  TrialNames* trial_ = nullptr;  // the innermost trial lowering under way

  // Before a change of the names or labels: every trial under way that has not kept them
  // yet has seen no change so far, so they are as it found them.
  void keepForTrials() {
    for (TrialNames* t = trial_; t && !t->kept; t = t->outer) {
      t->kept = true;
      t->alpha = alpha_;
      t->localNames = localNames_;
      t->labels = labels_;
      t->labelNames = labelNames_;
    }
  }

  // Lowers e into a scratch sink and forgets everything the lowering produced (locals,
  // names, labels, gotos, cases); returns whether it emitted anything (or failed).
  bool trialLower(const clang::Expr* e, ExpPtr* value = nullptr) {
    std::vector<StmtPtr> scratch;
    auto* save = out_;
    bool saveOpen = open_;
    size_t nl = fd_ ? fd_->slocals.size() : 0;
    TrialNames names;
    names.outer = trial_;
    trial_ = &names;
    size_t ng = gotos_.size();
    size_t ncleanups = cleanupVars_.size();
    int cleanupTop = cleanupTop_;
    std::vector<size_t> ncases;
    for (auto* sc : switches_) ncases.push_back(sc->cases.size());
    out_ = &scratch;
    open_ = false;
    bool r;
    try {
      ExpPtr v = lowerExp(e, Ctx::Value);
      if (value) *value = v;
      r = !scratch.empty();
    } catch (const Error&) {
      if (value) {
        out_ = save;
        open_ = saveOpen;
        trial_ = names.outer;
        throw;
      }
      r = true;
    }
    out_ = save;
    open_ = saveOpen;
    trial_ = names.outer;
    if (fd_) fd_->slocals.resize(nl);
    if (names.kept) {
      alpha_ = std::move(names.alpha);
      localNames_ = std::move(names.localNames);
      labels_ = std::move(names.labels);
      labelNames_ = std::move(names.labelNames);
    }
    gotos_.resize(ng);
    cleanupVars_.resize(ncleanups);
    cleanupTop_ = cleanupTop;
    for (size_t k = 0; k < switches_.size() && k < ncases.size(); ++k) switches_[k]->cases.resize(ncases[k]);
    return r;
  }

  LvalPtr lv(const clang::Expr* e) {
    e = e->IgnoreParens();
    if (auto* dr = llvm::dyn_cast<clang::DeclRefExpr>(e)) {
      const clang::ValueDecl* d = dr->getDecl();
      if (auto* vd = llvm::dyn_cast<clang::VarDecl>(d)) {
        auto it = vars_.find(vd->isLocalVarDeclOrParm() && !vd->isStaticLocal() && !vd->hasExternalStorage() ? static_cast<const clang::Decl*>(vd) : vd->getCanonicalDecl());
        if (it == vars_.end()) it = vars_.find(vd);
        if (it == vars_.end()) {
          if (vd->isLocalVarDeclOrParm() && !vd->hasExternalStorage() && !vd->isStaticLocal())
            fail("variable " + vd->getName().str() + " used outside of its function", e->getBeginLoc());
          auto vi = globalVar(vd);
          declareGlobal(vi, locOf(vd->getLocation()));
          return var(vi);
        }
        return var(it->second);
      }
      if (auto* fn = llvm::dyn_cast<clang::FunctionDecl>(d)) {
        auto vi = globalVar(fn);
        if (!fn->getBuiltinID() || !fn->isImplicit()) {
          if (!globalDefined_.count(vi.get()) && !globalDeclared_.count(vi.get()) && !fn->isImplicit())
            declareGlobal(vi, locOf(fn->getLocation()));
        }
        return var(vi);
      }
      fail("unsupported reference to " + d->getName().str(), e->getBeginLoc());
    }
    if (auto* me = llvm::dyn_cast<clang::MemberExpr>(e)) {
      auto* f = llvm::dyn_cast<clang::FieldDecl>(me->getMemberDecl());
      if (!f) fail("unsupported member access", e->getBeginLoc());
      OffsetPtr fo = Field(fieldOf(f, beginLoc(e)), NoOffset());
      if (me->isArrow()) return mkMem(rv(me->getBase()), fo);
      return addOffsetLval(fo, lv(me->getBase()));
    }
    if (auto* ae = llvm::dyn_cast<clang::ArraySubscriptExpr>(e)) {
      const clang::Expr* base = ae->getBase()->IgnoreParens();
      const clang::Expr* idx = ae->getIdx();
      if (auto* ic = llvm::dyn_cast<clang::ImplicitCastExpr>(base)) {
        if (ic->getCastKind() == clang::CK_ArrayToPointerDecay && !llvm::isa<clang::StringLiteral>(ic->getSubExpr()->IgnoreParens())) {
          LvalPtr arr = lv(ic->getSubExpr());
          ExpPtr i = operand(rv(idx));
          if (isPointerType(typeOfLval(arr)))  // a variable-length array
            return mkMem(BinOp(BinOpKind::IndexPI, Lval(arr), i, typeOfLval(arr)), NoOffset());
          return addOffsetLval(Index(i, NoOffset()), arr);
        }
      }
      ExpPtr p = rv(base);
      ExpPtr i = operand(rv(idx));
      return mkMem(BinOp(BinOpKind::IndexPI, p, i, typeOf(p)), NoOffset());
    }
    if (auto* uo = llvm::dyn_cast<clang::UnaryOperator>(e)) {
      if (uo->getOpcode() == clang::UO_Deref) {
        ExpPtr p = rv(uo->getSubExpr());
        if (!isPointerType(typeOf(p))) fail("dereference of a non-pointer", e->getBeginLoc());
        return mkMem(p, NoOffset());
      }
      if (uo->getOpcode() == clang::UO_Extension) return lv(uo->getSubExpr());
    }
    if (auto* ce = llvm::dyn_cast<clang::CompoundLiteralExpr>(e)) {
      auto v = newTemp(lowerType(ce->getType(), beginLoc(e)));
      initBudget_ = kInitBudget;
      localInit(var(v), ce->getInitializer(), ce->getType());
      return var(v);
    }
    if (auto* ic = llvm::dyn_cast<clang::ImplicitCastExpr>(e)) {
      if (ic->getCastKind() == clang::CK_NoOp || ic->getCastKind() == clang::CK_LValueBitCast) return lv(ic->getSubExpr());
    }
    if (auto* pe = llvm::dyn_cast<clang::PseudoObjectExpr>(e)) return lv(pe->getResultExpr());
    if (auto* ce = llvm::dyn_cast<clang::ChooseExpr>(e)) return lv(ce->getChosenSubExpr());
    if (auto* ge = llvm::dyn_cast<clang::GenericSelectionExpr>(e)) return lv(ge->getResultExpr());
    // An rvalue used where an lvalue is needed (a struct returned by a call, a statement
    // expression): through a temporary.
    if (e->isPRValue() || llvm::isa<clang::StmtExpr>(e) || llvm::isa<clang::CallExpr>(e) || llvm::isa<clang::ConditionalOperator>(e) ||
        llvm::isa<clang::BinaryOperator>(e)) {
      ExpPtr v = rv(e);
      if (v->kind == ExpKind::Lval) return v->lv;
      auto t = newTemp(typeOf(v));
      emitInstr(Set(var(t), v, loc_));
      return var(t);
    }
    fail(std::string("unsupported lvalue ") + e->getStmtClassName(), e->getBeginLoc());
  }

  static ikind ikOf(const TypPtr& t) { return intKindOf(t).value_or(ikind::IInt); }

  // The conversion of e to t. One to _Bool gives 1 for every value other than 0: it is
  // the comparison e != 0, typed _Bool (a comparison or negation is one already).
  ExpPtr castTo(ExpPtr e, const TypPtr& t) {
    TypPtr u = unrollType(t);
    if (u->kind != TypKind::TInt || u->ik != ikind::IBool || isConstant(e)) return mkCast(std::move(e), t);
    TypPtr et = unrollType(typeOf(e));
    if (et->kind == TypKind::TInt && et->ik == ikind::IBool) return e;
    if (e->kind == ExpKind::BinOp && (e->bop == BinOpKind::Lt || e->bop == BinOpKind::Gt || e->bop == BinOpKind::Le ||
                                      e->bop == BinOpKind::Ge || e->bop == BinOpKind::Eq || e->bop == BinOpKind::Ne))
      return BinOp(e->bop, e->e1, e->e2, t);
    if (e->kind == ExpKind::UnOp && e->uop == UnOpKind::LNot) return UnOp(UnOpKind::LNot, e->e1, t);
    return BinOp(BinOpKind::Ne, e, et->kind == TypKind::TFloat ? kfloat(et->fk, 0) : mkCast(zero(), et), t);
  }

  // A comparison or a negation: a value 1 or 0 that the writer reads exactly only as the
  // whole right-hand side of an assignment (a negation only of a variable).
  static bool isTruthValue(const ExpPtr& e) {
    if (e->kind == ExpKind::UnOp) return e->uop == UnOpKind::LNot;
    if (e->kind != ExpKind::BinOp) return false;
    switch (e->bop) {
      case BinOpKind::Lt: case BinOpKind::Gt: case BinOpKind::Le: case BinOpKind::Ge: case BinOpKind::Eq: case BinOpKind::Ne:
        return true;
      default:
        return false;
    }
  }

  // e as the operand of an operator, an index or a conversion: a truth value that is not a
  // constant goes through a temporary, assigned just before, so that it stays exact.
  ExpPtr operand(ExpPtr e) {
    if (!isTruthValue(e) || isConstant(constFold(true, e))) return e;
    return viaTemp(e);
  }

  // A temporary assigned e just before, as an expression.
  ExpPtr viaTemp(const ExpPtr& e) {
    auto tmp = newTemp(typeOf(e));
    emitInstr(Set(var(tmp), e, loc_));
    return evar(tmp);
  }

  static BinOpKind arith(clang::BinaryOperatorKind op, bool ptrLeft, bool ptrRight) {
    switch (op) {
      case clang::BO_Mul:
      case clang::BO_MulAssign: return BinOpKind::Mult;
      case clang::BO_Div:
      case clang::BO_DivAssign: return BinOpKind::Div;
      case clang::BO_Rem:
      case clang::BO_RemAssign: return BinOpKind::Mod;
      case clang::BO_Add:
      case clang::BO_AddAssign: return ptrLeft || ptrRight ? BinOpKind::PlusPI : BinOpKind::PlusA;
      case clang::BO_Sub:
      case clang::BO_SubAssign: return ptrLeft && ptrRight ? BinOpKind::MinusPP : ptrLeft ? BinOpKind::MinusPI : BinOpKind::MinusA;
      case clang::BO_Shl:
      case clang::BO_ShlAssign: return BinOpKind::Shiftlt;
      case clang::BO_Shr:
      case clang::BO_ShrAssign: return BinOpKind::Shiftrt;
      case clang::BO_LT: return BinOpKind::Lt;
      case clang::BO_GT: return BinOpKind::Gt;
      case clang::BO_LE: return BinOpKind::Le;
      case clang::BO_GE: return BinOpKind::Ge;
      case clang::BO_EQ: return BinOpKind::Eq;
      case clang::BO_NE: return BinOpKind::Ne;
      case clang::BO_And:
      case clang::BO_AndAssign: return BinOpKind::BAnd;
      case clang::BO_Xor:
      case clang::BO_XorAssign: return BinOpKind::BXor;
      case clang::BO_Or:
      case clang::BO_OrAssign: return BinOpKind::BOr;
      case clang::BO_LAnd: return BinOpKind::LAnd;
      case clang::BO_LOr: return BinOpKind::LOr;
      default: return BinOpKind::PlusA;
    }
  }

  // x + 1 / x - 1 in the type of x, CIL-style (small integers through int).
  ExpPtr step(ExpPtr x, bool inc, const TypPtr& t, clang::SourceLocation l) {
    TypPtr u = unrollType(t);
    if (u->kind == TypKind::TPtr) return BinOp(inc ? BinOpKind::PlusPI : BinOpKind::MinusPI, x, one(), t);
    if (u->kind == TypKind::TFloat) return BinOp(inc ? BinOpKind::PlusA : BinOpKind::MinusA, x, kfloat(u->fk, 1), t);
    if (u->kind == TypKind::TInt || u->kind == TypKind::TEnum) {
      ikind k = ikOf(u);
      if (u->kind == TypKind::TEnum || bytesSizeOfInt(k) < 4 || k == ikind::IBool)
        return castTo(BinOp(inc ? BinOpKind::PlusA : BinOpKind::MinusA, CastE(intType, x), one(), intType), t);
      return BinOp(inc ? BinOpKind::PlusA : BinOpKind::MinusA, x, kinteger(k, 1), t);
    }
    fail("increment of a non-scalar", l);
  }

  // x = e where e may be a call (then the call writes x directly).
  void assignTo(LvalPtr target, const clang::Expr* e) {
    const clang::Expr* x = e->IgnoreParens();
    // Look through a conversion of a call result: x = (T) f(...)
    const clang::Expr* inner = x;
    if (auto* ic = llvm::dyn_cast<clang::ImplicitCastExpr>(inner)) {
      auto k = ic->getCastKind();
      if (k == clang::CK_IntegralCast || k == clang::CK_BitCast || k == clang::CK_NoOp || k == clang::CK_IntegralToPointer ||
          k == clang::CK_PointerToIntegral)
        inner = ic->getSubExpr()->IgnoreParens();
    }
    if (auto* ce = llvm::dyn_cast<clang::CallExpr>(inner)) {
      if (!ce->getType()->isVoidType() && !ce->getType()->isRecordType()) {
        if (lowerCall(ce, target)) return;
      }
    }
    ExpPtr v = rv(e);
    emitInstr(Set(target, castTo(v, typeOfLval(target)), loc_));
  }

  // Lowers a call; with result, the call writes it. Returns false when the callee is a
  // builtin that was lowered to something else (nothing written).
  bool lowerCall(const clang::CallExpr* ce, LvalPtr result) {
    const clang::Expr* callee = ce->getCallee()->IgnoreParens();
    ExpPtr fn;
    if (auto* ic = llvm::dyn_cast<clang::ImplicitCastExpr>(callee)) {
      if (ic->getCastKind() == clang::CK_FunctionToPointerDecay || ic->getCastKind() == clang::CK_BuiltinFnToFnPtr) {
        const clang::Expr* sub = ic->getSubExpr()->IgnoreParens();
        if (auto* dr = llvm::dyn_cast<clang::DeclRefExpr>(sub)) {
          if (auto* f = llvm::dyn_cast<clang::FunctionDecl>(dr->getDecl())) {
            unsigned bid = f->getBuiltinID();
            if (bid == clang::Builtin::BI__builtin_expect && ce->getNumArgs() == 2) {
              // __builtin_expect(e, c) is e.
              ExpPtr v = rv(ce->getArg(0));
              discard(ce->getArg(1));
              if (result) emitInstr(Set(result, castTo(v, typeOfLval(result)), loc_));
              return true;
            }
          }
        }
        fn = Lval(lv(sub));
      }
    }
    if (!fn) {
      ExpPtr p = rv(callee);
      TypPtr pt = unrollType(typeOf(p));
      if (pt->kind == TypKind::TPtr) fn = Lval(mkMem(p, NoOffset()));
      else if (pt->kind == TypKind::TFun) fn = p;
      else fail("call of a non-function", ce->getBeginLoc());
    }
    // The writer reads the one argument of assume (without definition in the file) as a
    // condition, split into its disjuncts: there the logical operators stay.
    bool isAssume = fn->kind == ExpKind::Lval && fn->lv->host == LhostKind::Var && fn->lv->var->vname == "assume" &&
                    fn->lv->off->kind == OffsetKind::NoOffset && ce->getNumArgs() == 1 && !assumeDefined_;
    emitInstr(Call(result, fn, lowerArgs(ce, isAssume), loc_));
    return true;
  }

  // A call's arguments, evaluated right to left as gcc -m32 does, each argument's value
  // taken when it is evaluated: one that an argument to its left could change (one with
  // side effects, evaluated later) is read into a temporary at once. In h(f(), x) where f
  // writes x, h receives the old x. With asCond the arguments are conditions.
  std::vector<ExpPtr> lowerArgs(const clang::CallExpr* ce, bool asCond) {
    unsigned n = ce->getNumArgs();
    std::vector<bool> effectsLeft(n, false);
    for (unsigned k = 1; k < n; ++k) effectsLeft[k] = effectsLeft[k - 1] || ce->getArg(k - 1)->HasSideEffects(ctx_, true);
    std::vector<ExpPtr> args(n);
    for (unsigned k = n; k-- > 0;) {
      ExpPtr v = asCond ? cond(ce->getArg(k)) : rv(ce->getArg(k));
      if (effectsLeft[k] && !fixedValue(v)) v = viaTemp(v);
      args[k] = std::move(v);
    }
    return args;
  }

  // Does e have one value whatever the program does meanwhile (a constant, the address of
  // a variable or of a field of one)? isConstant, but with the address of any variable,
  // a local's too, as long as its indices are fixed.
  static bool fixedValue(const ExpPtr& e) {
    switch (e->kind) {
      case ExpKind::UnOp:
      case ExpKind::CastE: return fixedValue(e->e1);
      case ExpKind::BinOp: return fixedValue(e->e1) && fixedValue(e->e2);
      case ExpKind::AddrOf:
      case ExpKind::StartOf: {
        if (e->lv->host != LhostKind::Var) return false;
        for (const offset* o = e->lv->off.get(); o && o->kind != OffsetKind::NoOffset; o = o->next.get())
          if (o->kind == OffsetKind::Index && !fixedValue(o->index)) return false;
        return true;
      }
      default: return isConstant(e);
    }
  }

  // sizeof or alignof of a type or an expression of constant size, e its IL form: e where
  // the IL's types give it the value Clang computes for the target, else that value. So
  // C11 _Alignof (4 for double, where GNU __alignof__, e's meaning, gives 8), the
  // alignment of a member (__alignof__ of a double field is 4) and the size of a wide
  // string (an array of 4- or 2-byte units, which the IL reads as a pointer) are Clang's.
  ExpPtr clangsValue(ExpPtr e, const clang::UnaryExprOrTypeTraitExpr* ue) {
    uint64_t v = ue->EvaluateKnownConstInt(ctx_).getZExtValue();
    std::optional<int64_t> il;
    try {
      il = getInteger(e);
    } catch (const Error&) {
    }
    if (il && static_cast<uint64_t>(*il) == v) return e;
    return kinteger(ikOf(typeOfExpr(ue)), static_cast<int64_t>(v));
  }

  ExpPtr lowerExp(const clang::Expr* e, Ctx ctx) {
    clang::SourceLocation l = beginLoc(e);
    switch (e->getStmtClass()) {
      case clang::Stmt::ParenExprClass: return lowerExp(llvm::cast<clang::ParenExpr>(e)->getSubExpr(), ctx);
      case clang::Stmt::ConstantExprClass: return lowerExp(llvm::cast<clang::ConstantExpr>(e)->getSubExpr(), ctx);
      case clang::Stmt::IntegerLiteralClass: {
        auto* il = llvm::cast<clang::IntegerLiteral>(e);
        TypPtr t = typeOfExpr(e);
        return kinteger(ikOf(t), static_cast<int64_t>(il->getValue().getZExtValue()));
      }
      case clang::Stmt::CharacterLiteralClass: {
        auto* cl = llvm::cast<clang::CharacterLiteral>(e);
        if ((cl->getKind() != clang::CharacterLiteralKind::Ascii && cl->getKind() != clang::CharacterLiteralKind::UTF8) ||
            static_cast<int32_t>(cl->getValue()) > 255 || static_cast<int32_t>(cl->getValue()) < -128)  // wide and multi-character constants are plain integers
          return kinteger(ikOf(typeOfExpr(e)), static_cast<int32_t>(cl->getValue()));
        constant c;
        c.kind = ConstKind::CChr;
        c.chr = static_cast<char>(cl->getValue());
        return Const(c);
      }
      case clang::Stmt::FloatingLiteralClass: {
        auto* fl = llvm::cast<clang::FloatingLiteral>(e);
        constant c;
        c.kind = ConstKind::CReal;
        // The exact value: its hexadecimal spelling read back as long double, which holds
        // every value of the target's floating kinds.
        char hex[64];
        fl->getValue().convertToHexString(hex, 0, false, llvm::APFloat::rmNearestTiesToEven);
        c.r = std::strtold(hex, nullptr);
        TypPtr t = unrollType(typeOfExpr(e));
        c.fk = t->kind == TypKind::TFloat ? t->fk : fkind::FDouble;
        llvm::SmallString<32> s;
        fl->getValue().toString(s);
        std::string txt(s.str());
        if (txt.find_first_of(".eEnN") == std::string::npos) txt += ".0";
        if (c.fk == fkind::FFloat) txt += "F";
        if (c.fk == fkind::FLongDouble) txt += "L";
        if (fl->getValue().isFinite()) c.text = txt;  // infinities and NaNs: the printer's spelling
        return Const(c);
      }
      case clang::Stmt::StringLiteralClass: {
        auto* sl = llvm::cast<clang::StringLiteral>(e);
        constant c;
        if (sl->getCharByteWidth() == 1) {
          c.kind = ConstKind::CStr;
          c.s = sl->getString().str();
        } else {
          c.kind = ConstKind::CWStr;
          for (unsigned k = 0; k < sl->getLength(); ++k) c.ws.push_back(sl->getCodeUnit(k));
        }
        return Const(c);
      }
      case clang::Stmt::PredefinedExprClass: {
        auto* pe = llvm::cast<clang::PredefinedExpr>(e);
        if (!pe->getFunctionName()) fail("unsupported predefined name", l);
        return mkString(pe->getFunctionName()->getString().str());
      }
      case clang::Stmt::DeclRefExprClass: {
        auto* dr = llvm::cast<clang::DeclRefExpr>(e);
        if (auto* ec = llvm::dyn_cast<clang::EnumConstantDecl>(dr->getDecl())) {
          constant c;
          c.kind = ConstKind::CEnum;
          c.s = ec->getName().str();
          if (auto* ed = llvm::dyn_cast<clang::EnumDecl>(ec->getDeclContext())) c.enm = enumOf(ed, l);
          c.enumval = enumValue(ec);
          return Const(c);
        }
        return Lval(lv(e));
      }
      case clang::Stmt::MemberExprClass:
      case clang::Stmt::ArraySubscriptExprClass:
      case clang::Stmt::CompoundLiteralExprClass: return Lval(lv(e));
      case clang::Stmt::ImplicitCastExprClass:
      case clang::Stmt::CStyleCastExprClass: return lowerCast(llvm::cast<clang::CastExpr>(e), ctx);
      case clang::Stmt::UnaryOperatorClass: return lowerUnary(llvm::cast<clang::UnaryOperator>(e), ctx);
      case clang::Stmt::BinaryOperatorClass:
      case clang::Stmt::CompoundAssignOperatorClass: return lowerBinary(llvm::cast<clang::BinaryOperator>(e), ctx);
      case clang::Stmt::CallExprClass: {
        auto* ce = llvm::cast<clang::CallExpr>(e);
        if (ctx == Ctx::Discard || ce->getType()->isVoidType()) {
          lowerCall(ce, nullptr);
          return nullptr;
        }
        auto t = newTemp(typeOfExpr(e));
        lowerCall(ce, var(t));
        return evar(t);
      }
      case clang::Stmt::ConditionalOperatorClass: {
        auto* co = llvm::cast<clang::ConditionalOperator>(e);
        location lc = loc_;
        ExpPtr c = cond(co->getCond());
        if (ctx == Ctx::Discard || e->getType()->isVoidType()) {
          auto tb = inBlock([&] { discard(co->getTrueExpr()); });
          auto eb = inBlock([&] { discard(co->getFalseExpr()); });
          emitStmt(mkIf(c, tb, eb, lc));
          return nullptr;
        }
        TypPtr t = typeOfExpr(e);
        auto tmp = newTemp(t);
        auto tb = inBlock([&] { assignTo(var(tmp), co->getTrueExpr()); });
        auto eb = inBlock([&] { assignTo(var(tmp), co->getFalseExpr()); });
        emitStmt(mkIf(c, tb, eb, lc));
        return evar(tmp);
      }
      case clang::Stmt::BinaryConditionalOperatorClass: {
        auto* bc = llvm::cast<clang::BinaryConditionalOperator>(e);
        location lc = loc_;
        ExpPtr c = rv(bc->getCommon());
        auto ct = newTemp(typeOf(c));
        emitInstr(Set(var(ct), c, loc_));
        if (ctx == Ctx::Discard) {
          auto eb = inBlock([&] { discard(bc->getFalseExpr()); });
          emitStmt(mkIf(evar(ct), mkBlock({}), eb, lc));
          return nullptr;
        }
        TypPtr t = typeOfExpr(e);
        auto tmp = newTemp(t);
        auto tb = inBlock([&] { emitInstr(Set(var(tmp), castTo(evar(ct), t), loc_)); });
        auto eb = inBlock([&] { assignTo(var(tmp), bc->getFalseExpr()); });
        emitStmt(mkIf(evar(ct), tb, eb, lc));
        return evar(tmp);
      }
      case clang::Stmt::UnaryExprOrTypeTraitExprClass: {
        auto* ue = llvm::cast<clang::UnaryExprOrTypeTraitExpr>(e);
        bool isSize = ue->getKind() == clang::UETT_SizeOf;
        bool isAlign = ue->getKind() == clang::UETT_AlignOf || ue->getKind() == clang::UETT_PreferredAlignOf;
        if (!isSize && !isAlign) fail("unsupported type trait", l);
        if (ue->isArgumentType()) {
          if (ue->getArgumentType()->isVariableArrayType()) fail("sizeof of a variable-length array", l);
          TypPtr t = lowerType(ue->getArgumentType(), l);
          return clangsValue(isSize ? SizeOf(t) : AlignOf(t), ue);
        }
        const clang::Expr* a = ue->getArgumentExpr()->IgnoreParens();
        if (auto* pe = llvm::dyn_cast<clang::PredefinedExpr>(a)) a = pe->getFunctionName();
        if (auto* sl = llvm::dyn_cast_or_null<clang::StringLiteral>(a); sl && isSize && sl->getCharByteWidth() == 1)
          return SizeOfStr(sl->getString().str());
        if (!a) fail("unsupported sizeof operand", l);
        if (a->getType()->isVariableArrayType()) {
          const clang::VarDecl* vla = variableArray(a);
          if (!vla) fail("sizeof of a variable-length array", l);
          if (isSize) return variableArraySizes_[vla];
          return AlignOf(lowerType(ctx_.getAsVariableArrayType(a->getType())->getElementType(), l));
        }
        // The operand is not evaluated: its side effects are dropped.
        ExpPtr x;
        trialLower(a, &x);
        if (!x) fail("sizeof of an expression without value", l);
        return clangsValue(isSize ? SizeOfE(x) : AlignOfE(x), ue);
      }
      case clang::Stmt::OffsetOfExprClass: {
        clang::Expr::EvalResult r;
        if (!e->EvaluateAsInt(r, ctx_)) fail("offsetof is not a constant", l);
        return kinteger(ikind::IUInt, r.Val.getInt().getExtValue());
      }
      case clang::Stmt::StmtExprClass: {
        auto* se = llvm::cast<clang::StmtExpr>(e);
        const clang::CompoundStmt* cs = se->getSubStmt();
        if (cs->body_empty()) return nullptr;
        ExpPtr last;
        // The value is taken before the cleanup functions of the block run.
        auto b = inBlock([&] {
          inScope(cs->getRBracLoc(), [&] {
            auto it = cs->body_begin();
            auto end = cs->body_end();
            for (; it + 1 != end; ++it) lowerStmt(*it);
            const clang::Stmt* ls = *it;
            if (auto* le = llvm::dyn_cast<clang::Expr>(ls); le && ctx == Ctx::Value && !le->getType()->isVoidType()) {
              last = viaTemp(rv(le));
            } else {
              lowerStmt(ls);
            }
          });
        });
        emitStmt(mkBlockStmt(b));
        return last;
      }
      case clang::Stmt::ChooseExprClass: return lowerExp(llvm::cast<clang::ChooseExpr>(e)->getChosenSubExpr(), ctx);
      case clang::Stmt::GenericSelectionExprClass: return lowerExp(llvm::cast<clang::GenericSelectionExpr>(e)->getResultExpr(), ctx);
      case clang::Stmt::ImplicitValueInitExprClass: return mkCast(zero(), typeOfExpr(e));
      case clang::Stmt::InitListExprClass: {
        auto* il = llvm::cast<clang::InitListExpr>(e);
        if (e->getType()->isScalarType()) {
          if (il->getNumInits() == 0) return mkCast(zero(), typeOfExpr(e));
          return lowerExp(il->getInit(0), ctx);
        }
        auto tmp = newTemp(typeOfExpr(e));
        initBudget_ = kInitBudget;
        localInit(var(tmp), e, e->getType());
        return evar(tmp);
      }
      case clang::Stmt::PseudoObjectExprClass: return lowerExp(llvm::cast<clang::PseudoObjectExpr>(e)->getResultExpr(), ctx);
      case clang::Stmt::VAArgExprClass: {
        // CIL's shape: __builtin_va_arg(ap, sizeof(T), &dest), printed as dest = __builtin_va_arg(ap, T).
        auto* va = llvm::cast<clang::VAArgExpr>(e);
        ExpPtr ap = rv(va->getSubExpr());
        TypPtr t = typeOfExpr(e);
        auto tmp = newTemp(t);
        auto fn = makeGlobalVar("__builtin_va_arg", TFun(voidType, std::nullopt, false));
        emitInstr(Call(nullptr, evar(fn), {ap, SizeOf(t), mkAddrOf(var(tmp))}, loc_));
        return evar(tmp);
      }
      default: break;
    }
    // Other integer constant expressions (type traits and the like) by their value.
    clang::Expr::EvalResult r;
    if (e->getType()->isIntegerType() && !e->HasSideEffects(ctx_) && e->EvaluateAsInt(r, ctx_))
      return kinteger(ikOf(typeOfExpr(e)), r.Val.getInt().getExtValue());
    fail(std::string("unsupported expression ") + e->getStmtClassName(), l);
  }

  ExpPtr lowerCast(const clang::CastExpr* ce, Ctx ctx) {
    const clang::Expr* sub = ce->getSubExpr();
    clang::SourceLocation l = beginLoc(ce);
    switch (ce->getCastKind()) {
      case clang::CK_LValueToRValue: {
        if (ctx == Ctx::Discard && !sub->HasSideEffects(ctx_)) {
          lv(sub);
          return nullptr;
        }
        return Lval(lv(sub));
      }
      case clang::CK_NoOp:
      case clang::CK_LValueToRValueBitCast: return lowerExp(sub, ctx);
      case clang::CK_ArrayToPointerDecay: {
        const clang::Expr* s = sub->IgnoreParens();
        if (llvm::isa<clang::StringLiteral>(s) || llvm::isa<clang::PredefinedExpr>(s)) return lowerExp(s, ctx);
        LvalPtr a = lv(sub);
        if (isPointerType(typeOfLval(a))) return Lval(a);  // a variable-length array
        // The array's elements can now be reached through a pointer.
        if (a->host == LhostKind::Var) a->var->vaddrof = true;
        return StartOf(a);
      }
      case clang::CK_FunctionToPointerDecay:
      case clang::CK_BuiltinFnToFnPtr: return mkAddrOf(lv(sub));
      case clang::CK_ToVoid: {
        if (ctx == Ctx::Discard || true) {
          lowerExp(sub, Ctx::Discard);
          return nullptr;
        }
      }
      case clang::CK_IntegralCast:
      case clang::CK_IntegralToBoolean:
      case clang::CK_IntegralToFloating:
      case clang::CK_FloatingToIntegral:
      case clang::CK_FloatingCast:
      case clang::CK_FloatingToBoolean:
      case clang::CK_PointerToIntegral:
      case clang::CK_PointerToBoolean:
      case clang::CK_IntegralToPointer:
      case clang::CK_BitCast:
      case clang::CK_NullToPointer:
      case clang::CK_BooleanToSignedIntegral: {
        ExpPtr v = lowerExp(sub, Ctx::Value);
        if (!v) fail("cast of an expression without value", l);
        TypPtr t = typeOfExpr(ce);
        if (ctx == Ctx::Discard) return nullptr;
        ExpPtr c = castTo(v, t);
        return c->kind == ExpKind::CastE && c->e1 == v ? castTo(operand(v), t) : c;
      }
      case clang::CK_ToUnion: fail("cast to a union type is not supported", l);
      default: break;
    }
    fail(std::string("unsupported conversion ") + ce->getCastKindName(), l);
  }

  ExpPtr lowerUnary(const clang::UnaryOperator* uo, Ctx ctx) {
    const clang::Expr* sub = uo->getSubExpr();
    clang::SourceLocation l = beginLoc(uo);
    switch (uo->getOpcode()) {
      case clang::UO_PostInc:
      case clang::UO_PostDec:
      case clang::UO_PreInc:
      case clang::UO_PreDec: {
        bool inc = uo->getOpcode() == clang::UO_PostInc || uo->getOpcode() == clang::UO_PreInc;
        bool post = uo->getOpcode() == clang::UO_PostInc || uo->getOpcode() == clang::UO_PostDec;
        LvalPtr x = lv(sub);
        TypPtr t = typeOfLval(x);
        if (ctx == Ctx::Discard) {
          emitInstr(Set(x, step(Lval(x), inc, t, l), loc_));
          return nullptr;
        }
        if (post) {
          auto tmp = newTemp(t);
          emitInstr(Set(var(tmp), Lval(x), loc_));
          emitInstr(Set(x, step(Lval(x), inc, t, l), loc_));
          return evar(tmp);
        }
        emitInstr(Set(x, step(Lval(x), inc, t, l), loc_));
        return Lval(x);
      }
      case clang::UO_AddrOf: {
        const clang::Expr* s = sub->IgnoreParens();
        if (s->getType()->isVariableArrayType()) fail("address of a variable-length array", l);
        if (auto* dr = llvm::dyn_cast<clang::DeclRefExpr>(s); dr && llvm::isa<clang::FunctionDecl>(dr->getDecl()))
          return mkAddrOf(lv(s));
        LvalPtr x = lv(sub);
        return mkAddrOf(x);
      }
      case clang::UO_Deref: {
        LvalPtr x = lv(uo);
        if (ctx == Ctx::Discard) return nullptr;
        if (isFunctionType(typeOfLval(x))) return mkAddrOf(x);
        return Lval(x);
      }
      case clang::UO_Plus: return lowerExp(sub, ctx);
      case clang::UO_Minus:
      case clang::UO_Not:
      case clang::UO_LNot: {
        ExpPtr v = rv(sub);
        if (ctx == Ctx::Discard) return nullptr;
        UnOpKind k = uo->getOpcode() == clang::UO_Minus ? UnOpKind::Neg : uo->getOpcode() == clang::UO_Not ? UnOpKind::BNot : UnOpKind::LNot;
        // A negation as a value is exact of a variable only: any other operand that is not
        // a constant goes through a temporary.
        bool plainVar = v->kind == ExpKind::Lval && v->lv->host == LhostKind::Var && v->lv->off->kind == OffsetKind::NoOffset;
        if (k == UnOpKind::LNot && !plainVar && !isConstant(constFold(true, v))) return UnOp(k, viaTemp(v), typeOfExpr(uo));
        return UnOp(k, operand(v), typeOfExpr(uo));
      }
      case clang::UO_Extension: return lowerExp(sub, ctx);
      default: break;
    }
    fail(std::string("unsupported operator ") + clang::UnaryOperator::getOpcodeStr(uo->getOpcode()).str(), l);
  }

  ExpPtr lowerBinary(const clang::BinaryOperator* bo, Ctx ctx) {
    clang::SourceLocation l = beginLoc(bo);
    auto op = bo->getOpcode();
    if (op == clang::BO_Comma) {
      discard(bo->getLHS());
      return lowerExp(bo->getRHS(), ctx);
    }
    if (op == clang::BO_Assign) {
      LvalPtr x = lv(bo->getLHS());
      assignTo(x, bo->getRHS());
      return ctx == Ctx::Discard ? nullptr : Lval(x);
    }
    if (bo->isCompoundAssignmentOp()) {
      auto* ca = llvm::cast<clang::CompoundAssignOperator>(bo);
      LvalPtr x = lv(bo->getLHS());
      ExpPtr r = operand(rv(bo->getRHS()));
      TypPtr xt = typeOfLval(x);
      TypPtr lt = lowerType(ca->getComputationLHSType(), l);
      TypPtr rt = lowerType(ca->getComputationResultType(), l);
      bool ptr = isPointerType(xt);
      BinOpKind k = arith(op, ptr, false);
      ExpPtr res = BinOp(k, ptr ? Lval(x) : castTo(Lval(x), lt), r, ptr ? xt : rt);
      emitInstr(Set(x, castTo(res, xt), loc_));
      return ctx == Ctx::Discard ? nullptr : Lval(x);
    }
    if (op == clang::BO_LAnd || op == clang::BO_LOr) {
      // As a value (and for its side effects), control flow that runs the right operand
      // only when the left one asks for it; within a condition, cond keeps the operator.
      auto [a, right, b] = logicalOperands(bo);
      location lc = loc_;
      bool isAnd = op == clang::BO_LAnd;
      if (ctx == Ctx::Discard) {
        if (right.empty()) return nullptr;
        auto evalRight = mkBlock(std::move(right));
        emitStmt(isAnd ? mkIf(a, evalRight, mkBlock({}), lc) : mkIf(a, mkBlock({}), evalRight, lc));
        return nullptr;
      }
      return logicalValue(isAnd, a, std::move(right), b, lc);
    }
    ExpPtr a = rv(bo->getLHS());
    ExpPtr b = rv(bo->getRHS());
    if (ctx == Ctx::Discard) return nullptr;
    a = operand(a);
    b = operand(b);
    bool pa = isPointerType(typeOf(a)) || isArrayType(typeOf(a));
    bool pb = isPointerType(typeOf(b)) || isArrayType(typeOf(b));
    TypPtr t = typeOfExpr(bo);
    BinOpKind k = arith(op, pa, pb);
    if (k == BinOpKind::PlusPI && pb && !pa) std::swap(a, b);
    switch (op) {
      case clang::BO_Mul: case clang::BO_Div: case clang::BO_Rem: case clang::BO_Add: case clang::BO_Sub:
      case clang::BO_Shl: case clang::BO_Shr: case clang::BO_LT: case clang::BO_GT: case clang::BO_LE:
      case clang::BO_GE: case clang::BO_EQ: case clang::BO_NE: case clang::BO_And: case clang::BO_Xor:
      case clang::BO_Or: return BinOp(k, a, b, t);
      default: break;
    }
    fail(std::string("unsupported operator ") + bo->getOpcodeStr().str(), l);
  }
};

}  // namespace

namespace {

// GCC's headers carry attributes Clang rejects (__malloc__ with arguments, ...). When a
// parse fails on an attribute, the attribute specifiers are blanked out (newlines kept, so
// lines stay) except those that shape types and layouts or make a function run before or
// after main or when a variable's scope ends, and the parse is retried.
std::string blankAttributes(const std::string& text) {
  std::string r = text;
  auto isIdent = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  size_t i = 0, n = r.size();
  while (i < n) {
    char c = r[i];
    if (c == '"' || c == '\'') {
      // skip a literal
      size_t j = i + 1;
      while (j < n && r[j] != c && r[j] != '\n') j += r[j] == '\\' ? 2 : 1;
      i = j + 1;
      continue;
    }
    if (c == '/' && i + 1 < n && r[i + 1] == '*') {
      size_t j = r.find("*/", i + 2);
      i = j == std::string::npos ? n : j + 2;
      continue;
    }
    if (c == '/' && i + 1 < n && r[i + 1] == '/') {
      size_t j = r.find('\n', i);
      i = j == std::string::npos ? n : j;
      continue;
    }
    if (c == '_' && (i == 0 || !isIdent(r[i - 1])) && r.compare(i, 11, "__attribute") == 0) {
      size_t j = i;
      while (j < n && isIdent(r[j])) ++j;
      std::string word = r.substr(i, j - i);
      if (word != "__attribute__" && word != "__attribute") {
        i = j;
        continue;
      }
      size_t k = j;
      while (k < n && std::isspace(static_cast<unsigned char>(r[k]))) ++k;
      if (k >= n || r[k] != '(') {
        i = j;
        continue;
      }
      int depth = 0;
      size_t e = k;
      for (; e < n; ++e) {
        if (r[e] == '(') ++depth;
        else if (r[e] == ')' && --depth == 0) break;
      }
      if (e >= n) break;
      std::string body = r.substr(k, e - k);
      static const char* keep[] = {"packed", "aligned", "mode", "vector_size", "transparent_union", "noreturn", "constructor", "destructor",
                                   "cleanup"};
      bool kept = false;
      for (const char* w : keep) kept |= body.find(w) != std::string::npos;
      if (!kept)
        for (size_t x = i; x <= e; ++x)
          if (r[x] != '\n') r[x] = ' ';
      i = e + 1;
      continue;
    }
    ++i;
  }
  return r;
}

// How deep parentheses, brackets and braces may nest: GCC sets no bound, Clang's parser
// spends up to about 12 KB of stack on a level of parentheses, so the bound follows the
// stack of the thread that parses.
int bracketDepth() {
  constexpr size_t kStackPerLevel = 16 * 1024;
  constexpr int kLeast = 256;  // Clang's own bound
  void* lowest = nullptr;
  size_t size = 0;
  if (!utils::current_stack(lowest, size)) size = 0;
  return std::max(kLeast, static_cast<int>(std::min<size_t>(size / kStackPerLevel, 1 << 24)));
}

}  // namespace

FilePtr Frontc::parseString(const std::string& text, const std::string& fileName) {
  // The first attempt parses as the compiler driver would; a parse that stops on what
  // GCC's preprocessed headers hold is retried with the matching remedy.
  bool gccFloats = false;
  std::optional<std::string> blanked;
  for (;;) {
    try {
      return parseText(blanked ? *blanked : text, fileName, gccFloats);
    } catch (const Error& e) {
      std::string msg = e.what();
      if (!gccFloats && msg.find("_Float") != std::string::npos) {
        gccFloats = true;
      } else if (!blanked && msg.find("attribute") != std::string::npos) {
        blanked = blankAttributes(text);
      } else {
        throw;
      }
    }
  }
}

FilePtr Frontc::parseText(const std::string& text, const std::string& fileName, bool gccFloats) {
  // The language options and predefined macros are those of the compiler driver for
  // i386-pc-linux-gnu (as with -m32): its default GNU C dialect, its header search paths.
  // Warnings are off and the errors that GNU C compilers only warn about are let through.
  // The parse stops soon after the first error; the error limit leaves room for the
  // errors on main's parameters that are let through (DiagCollector), one per parameter
  // at most.
  std::vector<std::string> args = {"-xc",
                                   "-target",
                                   "i386-pc-linux-gnu",
                                   "-w",
                                   "-ferror-limit=6",
                                   "-fno-spell-checking",
                                   "-fno-caret-diagnostics",
                                   "-Wno-implicit-function-declaration",
                                   "-Wno-implicit-int",
                                   "-Wno-int-conversion",
                                   "-Wno-incompatible-pointer-types",
                                   "-Wno-return-type",
                                   "-Wno-error"};
  args.push_back("-fbracket-depth=" + std::to_string(bracketDepth()));
  if (gccFloats) {
    // C text preprocessed by GCC names GCC's extended floating types, which Clang lacks
    // for i386; headers read by Clang itself declare them as typedefs instead.
    for (const char* d : {"-D_Float32=float", "-D_Float64=double", "-D_Float32x=double", "-D_Float64x=long double",
                          "-D_Float128=__float128", "-D_Float16=float"})
      args.push_back(d);
  }
  DiagCollector diags;
  std::unique_ptr<clang::ASTUnit> ast = clang::tooling::buildASTFromCodeWithArgs(
      text, args, fileName, "kavlo", std::make_shared<clang::PCHContainerOperations>(), clang::tooling::getClangStripDependencyFileAdjuster(),
      clang::tooling::FileContentMappings(), &diags);
  if (!diags.first.empty()) throw Error("Frontc.ParseError: " + diags.first);
  if (!ast) throw Error("Frontc.ParseError: " + fileName + ": cannot parse");
  if (ast->getDiagnostics().hasErrorOccurred() && !diags.errorsTolerated()) throw Error("Frontc.ParseError: " + fileName + ": parse error");
  auto f = std::make_shared<file>();
  f->fileName = fileName;
  Lowerer lw(ast->getASTContext(), *f);
  lw.run();
  return f;
}

FilePtr Frontc::parse(const std::string& fileName) {
  auto fail = [&] { throw SysError(fileName + ": " + std::strerror(errno)); };
  int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail();
  std::string text;
  struct stat sb;
  if (::fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode) && sb.st_size > 0) text.reserve(static_cast<size_t>(sb.st_size));
  int err = term::read_rest(fd, text);
  ::close(fd);
  if (err != 0) {
    errno = err;
    fail();
  }
  return parseString(text, fileName);
}

}  // namespace cil
