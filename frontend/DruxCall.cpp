// Call sites: the call rule (caller state to callee entry), the return rule (callee exit to
// caller state) and the caller-frame rule (which caller variables the call leaves alone).
#include "frontend/CilToDRUX.h"

#include "frontend/CilUtils.h"
#include "frontend/Misc.h"

#include <algorithm>

namespace frontend {

namespace {

// The variable that an lvalue writes when it is not reached through a pointer.
const cil::varinfo* host_var(const cil::LvalPtr& lv) {
  return lv && lv->host == cil::LhostKind::Var ? lv->var.get() : nullptr;
}

// An array's own state variables (with --instrument its length, offset and null flag)
// describe the array, which a call cannot change; its cells are unknown values anyway.
void mark_unknown(VersionMap& m, const cil::VarinfoPtr& v) {
  if (cil::isArrayType(v->vtype)) return;
  for (const std::string& n : create_list_vars({v})) m[n] = 1;
}

// A call whose effect is unknown: a skip node and a return site whose rule leaves unknown
// every variable that the call may change.
void print_undefined_callee(WriterCtx& ctx, const cil::location& loc, const std::string& fname,
                            const std::vector<cil::VarinfoPtr>& vars, const std::vector<cil::ExpPtr>& args,
                            const cil::LvalPtr& result, const std::string& node, const std::string& ret_node,
                            const std::string& callee) {
  std::ostream& out = ctx.out;
  out << "% undefined callee " << callee << "\n";
  VersionMap m = unknown_after_call(ctx, vars, args, result, {callee});
  std::string qf = q(fname), qn = q(node), qr = q(ret_node);
  print_node(out, loc.line, qn, qf, "skip");
  print_edge(out, qn, qr);
  std::string pre = mk_data(vars);
  std::string post = mk_data(m, suffix_from_map, vars);
  if (post == pre) {
    print_node(out, loc.line, qr, qf, "skip");
    return;
  }
  print_node(out, loc.line, qr, qf, "trans(t_" + ret_node + ")");
  std::vector<std::string> as;
  for (const cil::ExpPtr& a : args) as.push_back(cil::d_exp(a));
  std::string call = (result ? cil::d_lval(result) + " = " : std::string()) + callee + "(" + join(as, ", ") + ")";
  out << "trans(t_" << ret_node << ", " << pre << ", " << post << ", (1=1)). % " << one_line(call) << "\n";
}

}  // namespace

void mark_reached_by_call(VersionMap& m, const std::vector<cil::VarinfoPtr>& vars,
                          const std::vector<cil::ExpPtr>& args, const cil::LvalPtr& result, bool address_taken) {
  std::set<const cil::varinfo*> reached;
  std::vector<cil::VarinfoPtr> work;
  auto reach = [&](const cil::ExpPtr& e) {
    for (const cil::VarinfoPtr& v : cil::Ptranal::resolve_exp(e))
      if (!cil::isFunctionType(v->vtype)) work.push_back(v);
  };
  for (const cil::ExpPtr& a : args) reach(a);
  if (result && result->host == cil::LhostKind::Mem) reach(result->mem);
  while (!work.empty()) {
    cil::VarinfoPtr v = work.back();
    work.pop_back();
    if (reached.insert(v.get()).second) reach(cil::evar(v));
  }
  for (const cil::VarinfoPtr& v : vars)
    if ((address_taken && v->vaddrof) || reached.count(v.get())) mark_unknown(m, v);
}

VersionMap unknown_after_call(const WriterCtx& ctx, const std::vector<cil::VarinfoPtr>& vars,
                              const std::vector<cil::ExpPtr>& args, const cil::LvalPtr& result,
                              const std::vector<std::string>& callees) {
  VersionMap m;
  const cil::varinfo* rv = host_var(result);
  StrSet written;
  if (rv) written.insert(rv->vname);
  bool pure = callees.size() == 1 && cil::Ptranal::keeps_to_itself(callees.front());
  if (!pure)
    for (const std::string& c : callees)
      for (const auto& kv : ctx.summaries.get_fn_vars_str(c).second) written.insert(kv.first);
  for (const cil::VarinfoPtr& v : vars)
    if (written.count(v->vname)) mark_unknown(m, v);
  mark_reached_by_call(m, vars, pure ? std::vector<cil::ExpPtr>{} : args, result, !pure);
  return m;
}

void print_call_site(WriterCtx& ctx, const cil::location& loc, const std::string& fname,
                     const std::vector<cil::VarinfoPtr>& vars, const std::vector<cil::ExpPtr>& args,
                     const cil::LvalPtr& result, const std::string& node, const std::string& ret_node,
                     const std::string& callee) {
  cil::FundecPtr fd = find_fundec(ctx, callee);
  if (!fd) {
    print_undefined_callee(ctx, loc, fname, vars, args, result, node, ret_node, callee);
    return;
  }
  auto [rd, wr] = ctx.summaries.get_fn_vars_list(*fd);

  // Parameter passing: every actual reads the caller's values before the call. The
  // arguments are paired with the formals in order, as gcc passes them whatever the callee
  // names (an old-style definition, a pointer of another function type, a variadic
  // function): an argument beyond the formals is dropped (it is evaluated before the call
  // like every argument; a variadic body reads it with va_arg, an unknown value), and a
  // formal without an argument is left unknown at the entry.
  size_t paired = std::min(fd->sformals.size(), args.size());
  std::vector<cil::LvalPtr> formals;
  for (size_t k = 0; k < paired; ++k) formals.push_back(cil::var(fd->sformals[k]));
  std::vector<cil::InstrPtr> params =
      mk_set_instrs(formals, std::vector<cil::ExpPtr>(args.begin(), args.begin() + paired), loc);
  VersionMap m1;
  std::vector<std::string> t1;
  const VersionMap caller_values;
  std::vector<std::string> cases;
  {
    // The converter passes the call rule's constraint on as it stands, so value terms in
    // the actuals are split here, one call rule per combination of cases.
    CaseSplit split(true);
    for (const cil::InstrPtr& i : params) {
      auto [m, ts] = drux_strings_of_param_instr(m1, *i, &caller_values);
      m1 = std::move(m);
      t1.insert(t1.begin(), ts.begin(), ts.end());
    }
    cases = split.combinations();
  }

  VersionMap m2;
  std::vector<std::string> t2;
  std::vector<cil::InstrPtr> rets;
  std::vector<std::string> ret_cases{""};
  cil::ExpPtr rexp = result ? fundec_return_exp(*fd) : nullptr;
  if (rexp) {
    // The returned value is converted to the type of the variable that receives it, as
    // an assignment converts it (an int result into an unsigned variable is read modulo
    // 2^32).
    rets = mk_set_instrs({result}, {cil::mkCast(rexp, cil::typeOfLval(result))}, loc);
    CaseSplit split(false);
    if (!rets.empty()) std::tie(m2, t2) = drux_strings_of_param_instr(m2, *rets.front());
    ret_cases = split.combinations();
  } else if (host_var(result) && result->off->kind == cil::OffsetKind::NoOffset) {
    // A callee that returns no value (a void function called through a pointer of
    // another type, a body without return statement): the body runs all the same, and
    // the variable that receives the result holds an unknown value.
    mark_unknown(m2, result->var);
  }
  // The caller keeps its variables except the result, the globals the callee writes and
  // what the callee may reach through pointers.
  VersionMap m3 = m2;
  StrSet written;
  for (const cil::VarinfoPtr& g : wr) written.insert(g->vname);
  for (const cil::VarinfoPtr& v : vars)
    if (written.count(v->vname)) mark_unknown(m3, v);
  mark_reached_by_call(m3, vars, args, result, true);
  std::vector<cil::VarinfoPtr> vc = fundec_vars(ctx.summaries, *fd);
  VersionMap m1p = m1;
  for (const cil::VarinfoPtr& l : fd->slocals) m1p = mk_suffix(*l, std::move(m1p));

  std::ostream& out = ctx.out;
  std::string qf = q(fname), qn = q(node), qr = q(ret_node), qg = q(callee);
  print_node(out, loc.line, qn, qf, "call(" + qg + ", c_" + node + ")");
  print_node(out, loc.line, qr, qf, "return(" + qg + ", r_" + ret_node + ")");
  print_edge(out, qn, qr);

  std::vector<std::string> call_comment;
  for (const cil::InstrPtr& i : params) call_comment.push_back(set_instr_to_string(*i));
  std::vector<std::string> ids = mk_implicit_updates(true, m1p, rd);
  for (const std::string& c : cases) {
    std::vector<std::string> call_con = t1;
    call_con.push_back(c);
    call_con.insert(call_con.end(), ids.begin(), ids.end());
    out << "trans(c_" << node << ", " << mk_data(vars) << ", " << mk_data_primed(true, VersionMap{}, vc) << ", ("
        << mk_update_str("1=1", call_con) << ")). % " << join(call_comment, ", ") << "\n";
  }

  std::string ret_comment = rets.empty() ? "" : set_instr_to_string(*rets.front());
  for (const std::string& c : ret_cases) {
    std::vector<std::string> ret_con = t2;
    ret_con.push_back(c);
    for (std::string& s : mk_implicit_updates(true, m2, wr)) ret_con.push_back(std::move(s));
    out << "trans(r_" << ret_node << ", " << mk_data(vc) << ", " << mk_data_primed(true, VersionMap{}, vars) << ", ("
        << mk_update_str("1=1", ret_con) << ")). % " << ret_comment << "\n";
  }

  out << "local_trans(c_" << node << ", " << mk_data(vars) << ", " << mk_data(m3, suffix_from_map, vars) << ", (1=1)).\n";
}

}  // namespace frontend
