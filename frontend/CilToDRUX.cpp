#include "frontend/CilToDRUX.h"

#include "frontend/CilUtils.h"
#include "frontend/DruxCond.h"
#include "frontend/Failure.h"
#include "frontend/Misc.h"
#include "frontend/Globals.h"

#include <algorithm>
#include <functional>
#include <iostream>

namespace frontend {

namespace {

int assume_counter = 0;

std::vector<std::string> names_of(const std::vector<cil::VarinfoPtr>& vs) {
  std::vector<std::string> r;
  for (const cil::VarinfoPtr& v : vs) r.push_back(v->vname);
  return r;
}

bool is_direct_call(const cil::instr& i) {
  const cil::ExpPtr& fn = i.e;
  return fn->kind == cil::ExpKind::Lval && fn->lv->host == cil::LhostKind::Var &&
         fn->lv->off->kind == cil::OffsetKind::NoOffset;
}

// The writer of one statement: the context of its function and the statement itself.
class StmtWriter {
 public:
  StmtWriter(WriterCtx& ctx, const std::vector<cil::VarinfoPtr>& vars, const std::string& fname, const std::string& pre,
             const cil::stmt& s)
      : ctx_(ctx), out_(ctx.out), vars_(vars), f_(fname), qf_(q(fname)), pre_(pre), s_(s),
        node_(loc_to_string(fname, s.sid)), qnode_(q(node_)) {}

  void run();

 private:
  std::string qstmt(const cil::stmt* t) const { return q(loc_to_string(f_, t->sid)); }
  void succ_edges(const std::string& from) const {
    for (const cil::stmt* t : s_.succs) print_edge(out_, from, qstmt(t));
  }
  void instr_stmt();
  void assignments();
  void lone_call(const cil::instr& call);
  void if_stmt();
  // One assume node for disjunct d, entered from `from`; gives its quoted name.
  std::string assume_node(const std::string& from, const cil::ExpPtr& d, const cil::location& loc);
  // Edges from `from` to the target, or to every successor of the statement when it is null.
  void target_edges(const std::string& from, const cil::stmt* target) const;
  // The pushed condition e from the statement's node to `target` (null for an assume call).
  // A condition of at most kMaxDisjuncts disjuncts gets an assume node per disjunct. A
  // larger disjunction is written as its two sides, each from the same node; a larger
  // conjunction as its conjuncts one after another, the assume nodes of each going to a
  // join node (a skip node) from which the next conjunct starts. Either way the paths are
  // those of the disjunctive normal form, and their number grows with the size of the
  // condition, not with its disjuncts.
  void assume_flow(const cil::stmt* target, const cil::ExpPtr& e, const cil::location& loc);
  // The assume nodes of e entered from `from`; `exit` is called on each node whose
  // successor is what follows the condition, right after the node is written.
  void assume_chain(const std::string& from, const cil::ExpPtr& e, const cil::location& loc,
                    const std::function<void(const std::string&)>& exit, DisjunctCounts& counts);

  WriterCtx& ctx_;
  std::ostream& out_;
  const std::vector<cil::VarinfoPtr>& vars_;
  std::string f_, qf_, pre_;
  const cil::stmt& s_;
  std::string node_, qnode_;
};

void StmtWriter::run() {
  out_ << "\n% print_stmt: " << node_ << "\n";
  switch (s_.skind) {
    case cil::StmtKind::Instr:
      instr_stmt();
      return;
    case cil::StmtKind::Return:
      print_node(out_, s_.loc.line, qnode_, qf_, "return(" + qf_ + ")");
      print_node(out_, s_.loc.line, "e_" + prolog_name(f_), qf_, "exit(" + qf_ + ")");
      print_edge(out_, qnode_, "e_" + prolog_name(f_));
      return;
    case cil::StmtKind::Goto:
      if (is_error_label(s_.target)) {
        print_node(out_, s_.loc.line, qnode_, qf_, "error");
        return;
      }
      print_node(out_, s_.loc.line, qnode_, qf_, "skip");
      succ_edges(qnode_);
      return;
    case cil::StmtKind::If:
      if_stmt();
      return;
    case cil::StmtKind::Loop:
      print_node(out_, s_.loc.line, qnode_, qf_, "skip");
      succ_edges(qnode_);
      return;
    case cil::StmtKind::Block:
      print_node(out_, std::nullopt, qnode_, qf_, "skip");
      succ_edges(qnode_);
      return;
    default:
      throw Failure("print_stmt: unknown skind\n" + cil::d_stmt(std::make_shared<cil::stmt>(s_)));
  }
}

void StmtWriter::instr_stmt() {
  if (s_.instrs.empty()) {
    print_node(out_, std::nullopt, qnode_, qf_, "skip");
    succ_edges(qnode_);
    return;
  }
  if (s_.instrs.size() == 1 && s_.instrs[0]->kind == cil::InstrKind::Call) {
    lone_call(*s_.instrs[0]);
    return;
  }
  assignments();
}

void StmtWriter::assignments() {
  print_node(out_, s_.instrs.front()->loc.line, qnode_, qf_, "trans(t_" + node_ + ")");
  CaseSplit split(false);
  auto [m, texts] = drux_of_set_instrs(s_.instrs);
  std::string post = mk_data(m, suffix_from_map_primed, vars_);
  std::vector<std::string> ids = mk_implicit_updates(false, m, vars_);
  std::vector<std::string> comments;
  for (const cil::InstrPtr& i : s_.instrs) comments.push_back(set_instr_to_string(*i));
  for (const std::string& c : split.combinations()) {
    std::vector<std::string> con = texts;
    con.push_back(c);
    con.insert(con.end(), ids.begin(), ids.end());
    out_ << "trans(t_" << node_ << ", " << pre_ << ", " << post << ", (" << mk_update_str("1=1", con) << ")). % "
         << join(comments, "; ") << "\n";
  }
  succ_edges(qnode_);
}

void StmtWriter::lone_call(const cil::instr& call) {
  const cil::ExpPtr& fn = call.e;
  std::string ret = q(mk_return_id(node_));
  if (is_direct_call(call)) {
    const std::string& g = fn->lv->var->vname;
    // errorFn marks the error wherever it is defined. assume and event_set without
    // definition are idioms of the encoding; a definition in the file says what they do.
    bool defined = find_fundec(ctx_, g) != nullptr;
    if (g == "errorFn") {
      print_node(out_, call.loc.line, qnode_, qf_, "error");
      return;
    }
    if (g == "assume" && !defined) {
      if (call.args.size() != 1) throw Failure("bad assume");
      print_node(out_, call.loc.line, qnode_, qf_, "skip");
      assume_flow(nullptr, push_negation(false, call.args[0]), call.loc);
      return;
    }
    if (g == "event_set" && !defined) {
      const cil::ExpPtr* a = call.args.size() >= 4 ? &call.args[3] : nullptr;
      bool ok = a && (*a)->kind == cil::ExpKind::AddrOf && (*a)->lv->host == cil::LhostKind::Var &&
                (*a)->lv->off->kind == cil::OffsetKind::NoOffset;
      if (!ok) throw Failure("print_stmt: unknown event_set call " + cil::d_exp(fn));
    }
    if (!defined && is_noreturn(*fn->lv->var)) {
      // The call does not come back: the path ends here.
      print_node(out_, call.loc.line, qnode_, qf_, "skip");
      return;
    }
    print_call_site(ctx_, call.loc, f_, vars_, call.args, call.lv, node_, mk_return_id(node_), g);
    succ_edges(ret);
    return;
  }
  if (fn->kind == cil::ExpKind::Lval && fn->lv->host == cil::LhostKind::Mem &&
      fn->lv->off->kind == cil::OffsetKind::NoOffset) {
    std::vector<cil::FundecPtr> cands = cil::Ptranal::resolve_funptr(fn->lv->mem);
    std::vector<cil::VarinfoPtr> undefined = cil::Ptranal::resolve_undefined_funptr(fn->lv->mem);
    // A pointer that may hold errorFn may call the error: an error point of its own, reached
    // from the call's point (a skip or transition point in both encodings below).
    auto error_branch = [&] {
      for (const cil::VarinfoPtr& v : undefined)
        if (v->vname == "errorFn") {
          std::string k = q(loc_to_string(f_, assume_counter++));
          print_node(out_, call.loc.line, k, qf_, "error");
          print_edge(out_, qnode_, k);
          return;
        }
    };
    if (cands.size() >= 2 || (!cands.empty() && !undefined.empty())) {
      // Several possible callees, or one beside functions without definition: any of them
      // may be the one called. The statement's point is a skip point with a branch per
      // defined callee, a call site at a point of its own (numbered on from the
      // function's statements), and, for the functions without definition, one branch
      // after which their result, the globals they write and what they may reach
      // through pointers are unknown.
      print_node(out_, std::nullopt, qnode_, qf_, "skip");
      for (const cil::FundecPtr& fd : cands) {
        std::string k = loc_to_string(f_, assume_counter++);
        print_call_site(ctx_, call.loc, f_, vars_, call.args, call.lv, k, mk_return_id(k), fd->svar->vname);
        print_edge(out_, qnode_, q(k));
        succ_edges(q(mk_return_id(k)));
      }
      std::vector<std::string> names;
      for (const cil::VarinfoPtr& v : undefined)
        if (v->vname != "errorFn") names.push_back(v->vname);
      if (!names.empty()) {
        std::string k = loc_to_string(f_, assume_counter++);
        VersionMap m = unknown_after_call(ctx_, vars_, call.args, call.lv, names);
        std::string post = mk_data(m, suffix_from_map, vars_);
        if (post == pre_) {
          print_node(out_, std::nullopt, q(k), qf_, "skip");
        } else {
          print_node(out_, std::nullopt, q(k), qf_, "trans(t_" + k + ")");
          out_ << "trans(t_" << k << ", " << pre_ << ", " << post << ", (1=1)). % "
               << one_line(cil::d_instr(s_.instrs[0])) << "\n";
        }
        print_edge(out_, qnode_, q(k));
        succ_edges(q(k));
      }
      error_branch();
      return;
    }
    std::string g;
    if (cands.empty()) {
      g = "*" + cil::d_exp(fn->lv->mem);
      std::string text = cil::d_stmt(std::make_shared<cil::stmt>(s_));
      while (!text.empty() && text.back() == '\n') text.pop_back();
      ctx_.notes << "print_stmt: empty function points-to set " << g << " in " << f_ << "\n" << text << "\n";
    } else {
      g = cands.front()->svar->vname;
    }
    print_call_site(ctx_, call.loc, f_, vars_, call.args, call.lv, node_, mk_return_id(node_), g);
    error_branch();
    succ_edges(ret);
    return;
  }
  throw Failure("print_stmt: unknown call " + cil::d_exp(fn));
}

std::string StmtWriter::assume_node(const std::string& from, const cil::ExpPtr& d, const cil::location& loc) {
  std::string k = loc_to_string(f_, assume_counter++);
  std::string qk = q(k);
  print_node(out_, loc.line, qk, qf_, "trans(a_" + k + ")");
  CaseSplit split(false);
  std::string text = drux_string_of_exp(VersionMap{}, d);
  std::string post = mk_data_primed(false, VersionMap{}, vars_);
  for (const std::string& c : split.combinations()) {
    std::string con = c.empty() ? text : as_constraint(text) + ", " + c;
    if (Globals::idupdates)
      con = as_constraint(con) + "," + mk_update_str("1=1", mk_implicit_updates(false, VersionMap{}, vars_));
    out_ << "trans(a_" << k << ", " << pre_ << ", " << post << ", (" << con << ")). % " << one_line(cil::d_exp(d)) << "\n";
  }
  print_edge(out_, from, qk);
  return qk;
}

void StmtWriter::target_edges(const std::string& from, const cil::stmt* target) const {
  if (target) print_edge(out_, from, qstmt(target));
  else
    succ_edges(from);
}

void StmtWriter::assume_chain(const std::string& from, const cil::ExpPtr& e, const cil::location& loc,
                              const std::function<void(const std::string&)>& exit, DisjunctCounts& counts) {
  if (count_disjuncts(e, kMaxDisjuncts, &counts) <= kMaxDisjuncts) {
    for (const cil::ExpPtr& d : distribute_conjunction(e)) exit(assume_node(from, d, loc));
    return;
  }
  if (e->kind == cil::ExpKind::BinOp && e->bop == cil::BinOpKind::LOr) {
    assume_chain(from, e->e1, loc, exit, counts);
    assume_chain(from, e->e2, loc, exit, counts);
    return;
  }
  std::vector<cil::ExpPtr> conjuncts = conjuncts_of(e);
  std::string at = from;
  for (size_t i = 0; i + 1 < conjuncts.size(); ++i) {
    std::vector<std::string> ks;
    assume_chain(at, conjuncts[i], loc, [&ks](const std::string& k) { ks.push_back(k); }, counts);
    std::string join = q(loc_to_string(f_, assume_counter++));
    print_node(out_, loc.line, join, qf_, "skip");
    for (const std::string& k : ks) print_edge(out_, k, join);
    at = join;
  }
  assume_chain(at, conjuncts.back(), loc, exit, counts);
}

void StmtWriter::assume_flow(const cil::stmt* target, const cil::ExpPtr& e, const cil::location& loc) {
  DisjunctCounts counts;
  assume_chain(qnode_, e, loc, [&](const std::string& k) { target_edges(k, target); }, counts);
}

void StmtWriter::if_stmt() {
  print_node(out_, s_.loc.line, qnode_, qf_, "skip");
  cil::ExpPtr t = push_negation(false, s_.exp);
  cil::ExpPtr f = push_negation(true, s_.exp);
  const cil::stmt* then_head = s_.b1 && !s_.b1->bstmts.empty() ? s_.b1->bstmts.front().get() : nullptr;
  const cil::stmt* else_head = s_.b2 && !s_.b2->bstmts.empty() ? s_.b2->bstmts.front().get() : nullptr;
  if (then_head && else_head) {
    assume_flow(then_head, t, s_.loc);
    assume_flow(else_head, f, s_.loc);
  } else if (then_head) {
    assume_flow(then_head, t, s_.loc);
    for (const cil::stmt* x : s_.succs)
      if (x != then_head) assume_flow(x, f, s_.loc);
  } else if (else_head) {
    for (const cil::stmt* x : s_.succs)
      if (x != else_head) assume_flow(x, t, s_.loc);
    assume_flow(else_head, f, s_.loc);
  } else {
    succ_edges(qnode_);
  }
}

}  // namespace

void set_assume_counter(int k) { assume_counter = k; }

cil::FundecPtr find_fundec(const WriterCtx& ctx, const std::string& name) {
  if (ctx.by_name.empty())
    for (const cil::FundecPtr& d : ctx.fundecs) ctx.by_name.emplace(d->svar->vname, d);  // the first one stays
  auto it = ctx.by_name.find(name);
  return it == ctx.by_name.end() ? nullptr : it->second;
}

std::string loc_to_string(const std::string& fname, int n) { return prolog_name(fname) + "_" + std::to_string(n); }

void print_node(std::ostream& out, std::optional<int> line, const std::string& node, const std::string& qfun,
                const std::string& label) {
  out << "program_node(" << node << ", " << label << ").\n";
  out << "proc_of(" << node << ", " << qfun << ").\n";
  if (line) out << "node_location(" << node << ", " << *line << ").\n";
}

void print_edge(std::ostream& out, const std::string& from, const std::string& to) {
  out << "program_edge(" << from << ", " << to << ").\n";
}

std::string mk_init_globals(const cil::file& f) {
  // A scalar or pointer global defined without initialiser starts as 0, as C says for
  // every object of static storage.
  StrSet initialised, zeroed;
  for (const cil::GlobalPtr& g : f.globals)
    if (g->kind == cil::GlobalKind::GVar && g->vinit) initialised.insert(g->var->vname);
  std::vector<std::string> texts;
  for (const cil::GlobalPtr& g : f.globals) {
    if (g->kind != cil::GlobalKind::GVar) continue;
    const std::string& n = g->var->vname;
    if (g->vinit && g->vinit->kind == cil::InitKind::SingleInit)
      texts.push_back(mk_data_var("1", n) + " = " + drux_string_of_exp(VersionMap{}, g->vinit->e));
    else if (!g->vinit && !initialised.count(n) && g->var->vstorage != cil::storage::Extern &&
             is_scalar_or_ptr(g->var->vtype) && zeroed.insert(n).second)
      texts.push_back(mk_data_var("1", n) + " = 0");
  }
  std::reverse(texts.begin(), texts.end());
  return join(texts, ", ");
}

std::vector<cil::VarinfoPtr> fundec_vars(const FilterGlobals& summaries, const cil::fundec& fd) {
  std::vector<cil::VarinfoPtr> vs = summaries.get_all_vars(fd);
  vs.insert(vs.end(), fd.sformals.begin(), fd.sformals.end());
  vs.insert(vs.end(), fd.slocals.begin(), fd.slocals.end());
  return vs;
}

cil::ExpPtr fundec_return_exp(const cil::fundec& fd) {
  for (const cil::StmtPtr& s : fd.sallstmts)
    if (s->skind == cil::StmtKind::Return) return s->exp;
  return nullptr;
}

void print_enter_site(WriterCtx& ctx, const cil::fundec& fd, const std::string& pre,
                      const std::vector<cil::VarinfoPtr>& vars, const std::string& init_text) {
  const std::string& f = fd.svar->vname;
  if (!fd.sbody || fd.sbody->bstmts.empty()) throw Failure("print_enter_site: empty fundec " + f);
  std::string first = q(loc_to_string(f, fd.sbody->bstmts.front()->sid));
  std::string entry = "s_" + prolog_name(f);
  int line = fd.svar->vdecl.line;
  print_node(ctx.out, line, entry, q(f), "enter(" + q(f) + ")");
  if (f == "main" && !init_text.empty()) {
    print_edge(ctx.out, entry, "d_main");
    print_node(ctx.out, line, "d_main", q(f), "trans(t_main)");
    ctx.out << "trans(t_" << f << ", " << pre << ", " << mk_data_primed(true, VersionMap{}, vars) << ", (" << init_text
            << ")).\n";
    // A call of main from the program finds the globals as they are: the initialisation
    // runs at the start only, which the entry cannot tell apart.
    if (ctx.main_named)
      ctx.out << "trans(t_" << f << ", " << pre << ", " << mk_data_primed(true, VersionMap{}, vars) << ", ("
              << mk_update_str("1=1", mk_implicit_updates(true, VersionMap{}, vars)) << ")).\n";
    print_edge(ctx.out, "d_main", first);
    return;
  }
  print_edge(ctx.out, entry, first);
}

void print_fundec(WriterCtx& ctx, const std::string& init_text, const cil::fundec& fd) {
  std::ostream& out = ctx.out;
  const std::string& f = fd.svar->vname;
  std::string qf = q(f);
  std::vector<cil::VarinfoPtr> vars = fundec_vars(ctx.summaries, fd);
  std::string pre = mk_data(vars);
  std::string post = mk_data_primed(true, VersionMap{}, vars);
  std::vector<cil::VarinfoPtr> idvars = ctx.summaries.get_fn_vars_list(fd).first;
  idvars.insert(idvars.end(), fd.sformals.begin(), fd.sformals.end());
  std::string ident = mk_update_str("", mk_implicit_updates(true, VersionMap{}, idvars));

  out << "\n%\n% function " << f << "\n";
  out << "% locals: " << join(names_of(fd.slocals), ", ") << "\n";
  out << "% formals: " << join(names_of(fd.sformals), ", ") << "\n";
  out << "fundec_src_file(" << qf << ", " << q(fd.svar->vdecl.file) << ").\n";
  std::vector<std::string> pairs;
  for (const std::string& n : create_list_vars(vars)) pairs.push_back("(" + mk_data_var(std::nullopt, n) + ", " + q(n) + ")");
  out << "var2names(p(" << qf << ", " << pre << "), [" << join(pairs, ", ") << "]).\n";
  out << "trans_preds(p(" << qf << ", " << pre << "), p(" << qf << ", " << post << "), [" << ident << "]).\n";

  if (!fd.smaxstmtid) throw Failure("print_intra_graph: missing smaxstmtid");
  assume_counter = *fd.smaxstmtid + 1;
  print_enter_site(ctx, fd, pre, vars, init_text);
  for (const cil::StmtPtr& s : fd.sallstmts) print_stmt(ctx, vars, f, pre, *s);
}

void print_stmt(WriterCtx& ctx, const std::vector<cil::VarinfoPtr>& vars, const std::string& fname,
                const std::string& pre, const cil::stmt& s) {
  StmtWriter(ctx, vars, fname, pre, s).run();
}

void fprint_file(std::ostream& out, cil::file& f, const FilterGlobals& summaries, std::ostream& notes) {
  WriterCtx ctx{out, notes, summaries, fundecs_of_file(f), main_is_named(f)};
  std::vector<cil::VarinfoPtr> globals = vars_of_file(f);
  std::string init_text = mk_init_globals(f);
  out << ":- multifile\n"
      << "\tvar2names/2, program_node/2, node_location/2,\n"
      << "\ttrans/4, local_trans/4,\n"
      << "\ttrans_preds/3, program_edge/2, proc_of/2, fundec_src_file/2.\n\n";
  out << "% globals: " << join(names_of(globals), ", ") << "\n";
  out << "% init: " << init_text << "\n";
  for (const cil::FundecPtr& fd : ctx.fundecs) print_fundec(ctx, init_text, *fd);
}

void fprint_file(std::ostream& out, cil::file& f, const FilterGlobals& summaries) {
  fprint_file(out, f, summaries, std::cout);
}

}  // namespace frontend
