#include "converter/horn_gen.h"
#include "utils/large_stack.h"
#include "converter/rule_base.h"

#include "clplib/clp_utils.h"
#include "term/error.h"
#include "term/ops.h"
#include "term/printer.h"
#include "term/reader.h"
#include "term/trail.h"
#include "utils/halt.h"
#include "utils/list_utils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using converter::GenOptions;
using converter::RuleBase;
using term::Term;
using testing::ElementsAre;
using testing::HasSubstr;

const std::string kHeader =
    ":- multifile\n\tvar2names/2, program_node/2, node_location/2,\n\ttrans/4, local_trans/4,\n"
    "\ttrans_preds/3, program_edge/2, proc_of/2, fundec_src_file/2.\n\n";

std::string fixture(const std::string& name) {
  return term::read_file(std::string(DRUX_SOURCE_DIR) + "/tests/e2e/fixtures/lodra/" + name);
}

struct Output {
  bool ok = false;
  std::vector<std::string> lines;
};

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Loads the rule text and converts it; clauses printed before an exception are kept in
// `printed`.
Output convert(const std::string& text, GenOptions opts = {}, std::string* printed = nullptr) {
  RuleBase rb;
  converter::load_rule_text(text, "test.drux", rb);
  std::string out;
  Output r;
  try {
    r.ok = converter::process(rb, opts, [&](std::string_view line) { out += line; });
  } catch (...) {
    if (printed) *printed = out;
    throw;
  }
  r.lines = split_lines(out);
  return r;
}

// A main function with the state tuple `tuple`, its entry s_main and the given facts.
std::string main_with(const std::string& tuple, const std::string& facts) {
  return kHeader + "trans_preds(p('main', " + tuple + "), p('main', " + tuple + "), []).\n" +
         "program_node(s_main, enter('main')).\nproc_of(s_main, 'main').\n" + facts;
}

// A node of main: its label and its proc_of fact.
std::string node(const std::string& n, const std::string& label) {
  return "program_node(" + n + ", " + label + ").\nproc_of(" + n + ", 'main').\n";
}
std::string edge(const std::string& a, const std::string& b) { return "program_edge(" + a + ", " + b + ").\n"; }

// The clause of a printed line split into head, constraints and atoms.
struct Parsed {
  Term head;
  std::vector<Term> constraints, atoms;
};

Parsed parse_clause(const std::string& line) {
  Term t = term::parse_term(line);
  EXPECT_TRUE(t.is(":-", 2)) << line;
  Parsed p{t.arg(0), {}, {}};
  for (const Term& b : utils::tuple2list(t.arg(1)))
    (clplib::linear_arithmetic_predicate(b) ? p.constraints : p.atoms).push_back(b);
  return p;
}

// Whether a printed clause equals the expected one up to an equivalent constraint set:
// heads and atoms must be the same terms (after renaming) and the constraints must
// entail each other.
bool same_clause(const std::string& actual, const std::string& expected) {
  Parsed a = parse_clause(actual), e = parse_clause(expected);
  term::Trial trial;
  if (a.atoms.size() != e.atoms.size() || !term::unify(a.head, e.head)) return false;
  for (size_t i = 0; i < a.atoms.size(); ++i)
    if (!term::unify(a.atoms[i], e.atoms[i])) return false;
  Term ca = utils::list2constraint(a.constraints), ce = utils::list2constraint(e.constraints);
  return clplib::entails(ca, ce) && clplib::entails(ce, ca);
}

TEST(HornGen, WorkedExamplePrintsFourLines) {
  Output r = convert(fixture("worked.drux"));
  EXPECT_TRUE(r.ok);
  EXPECT_THAT(r.lines, ElementsAre("h1(A,A) :- 1=1.", "h2(A,B) :- h1(A,B).", "false :- h2(A,B).",
                                   "h3(A,B) :- h2(A,B)."));
}

TEST(HornGen, CallPrintsCalleeEntryThenReturnSite) {
  Output r = convert(fixture("call.drux"));
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.lines.size(), 8u);
  EXPECT_EQ(r.lines[0], "h1(A,B,A,B) :- 1=1.");
  // Callee entry: the call constraint as the fact holds it, unsplit and unprojected.
  EXPECT_EQ(r.lines[1], "h2(A,B,A,B) :- B=2,A=C, h1(D,E,C,F).");
  // Return site: caller before the call, callee summary from entry to exit, caller after.
  EXPECT_TRUE(same_clause(r.lines[2], "h4(A,B,C,D) :- H=2, G=E, C=I, D=I, h1(A,B,E,F), h3(G,H,I,J).")) << r.lines[2];
  EXPECT_THAT(r.lines[2], testing::StartsWith("h4(A,B,C,D) :- E=2, "));
  // The call node is named (h5) on the edge to its return site, which prints nothing.
  EXPECT_EQ(r.lines[3], "h6(A,B,C,D) :- h4(A,B,C,D).");
  EXPECT_EQ(r.lines[4], "h7(A,B,C,D) :- h6(A,B,C,D).");
  EXPECT_TRUE(same_clause(r.lines[5], "h8(A,B,C,D) :- C=E+D, h2(A,B,E,D).")) << r.lines[5];
  EXPECT_EQ(r.lines[6], "h9(A,B,C,D) :- h8(A,B,C,D).");
  EXPECT_EQ(r.lines[7], "h3(A,B,C,D) :- h9(A,B,C,D).");
}

TEST(HornGen, EntryWithoutEdgesPrintsOnlyTheStartClause) {
  Output r = convert(main_with("data(_x, _y)", ""));
  EXPECT_TRUE(r.ok);
  EXPECT_THAT(r.lines, ElementsAre("h1(A,B,A,B) :- 1=1."));
  // A function without state variables has heads of arity 2.
  EXPECT_THAT(convert(main_with("data(_)", "")).lines, ElementsAre("h1(A,A) :- 1=1."));
}

TEST(HornGen, TransConstantsZeroAndOne) {
  std::string facts = edge("s_main", "'main_0'") + node("'main_0'", "trans(t_0)") +
                      "trans(t_0, data(_x), data(_x_1), (0)).\n" + edge("s_main", "'main_1'") +
                      node("'main_1'", "trans(t_1)") + "trans(t_1, data(_x), data(_x), (1)).\n" +
                      edge("s_main", "'main_2'") + node("'main_2'", "trans(t_2)") +
                      "trans(t_2, data(_x), data(_x_1), (1=1)).\n";
  Output r = convert(main_with("data(_x)", facts));
  // The constraint 0 yields no clause and leaves main_0 unnamed; 1 and 1=1 give clauses
  // without constraints (the post-state of t_2 is unrelated to the pre-state).
  EXPECT_THAT(r.lines, ElementsAre("h1(A,A) :- 1=1.", "h2(A,B) :- h1(A,B).", "h3(A,B) :- h1(A,C)."));
}

TEST(HornGen, TwoTransFactsInFactOrderEachWithItsOwnSplit) {
  std::string facts = edge("s_main", "'main_0'") + node("'main_0'", "trans(t_0)") +
                      "trans(t_0, data(_x), data(_x_1), (_x_1 = 5)).\n" +
                      "trans(t_0, data(_x), data(_x_1), (_x_1 = castSU(_x, 16))).\n";
  Output r = convert(main_with("data(_x)", facts));
  ASSERT_EQ(r.lines.size(), 4u);
  EXPECT_EQ(r.lines[1], "h2(A,B) :- B=5, h1(A,C).");
  // The cast: first the case x >= 0, then x =< -1.
  EXPECT_TRUE(same_clause(r.lines[2], "h2(A,B) :- C>=0, B=C, h1(A,C).")) << r.lines[2];
  EXPECT_TRUE(same_clause(r.lines[3], "h2(A,B) :- C=< -1, B=C+16, h1(A,C).")) << r.lines[3];
}

TEST(HornGen, UnsatisfiableAlternativesPrintNothing) {
  std::string facts = edge("s_main", "'main_0'") + node("'main_0'", "trans(t_0)") +
                      "trans(t_0, data(_x), data(_x), (_x >= 1, _x =< 0)).\n" +
                      // Only the case x >= 0 of the cast survives x >= 3.
                      edge("s_main", "'main_1'") + node("'main_1'", "trans(t_1)") +
                      "trans(t_1, data(_x), data(_x_1), (_x >= 3, _x_1 = castSU(_x, 16))).\n";
  Output r = convert(main_with("data(_x)", facts));
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_TRUE(same_clause(r.lines[1], "h3(A,B) :- C>=3, B=C, h1(A,C).")) << r.lines[1];
}

TEST(HornGen, ComparisonValueSplitsIntoCases) {
  std::string facts = edge("s_main", "'main_0'") + node("'main_0'", "trans(t_0)") +
                      "trans(t_0, data(_x, _b), data(_x, _b_1), (_b_1 = bop(_x >= 10))).\n";
  Output r = convert(main_with("data(_x, _b)", facts));
  ASSERT_EQ(r.lines.size(), 3u);
  EXPECT_TRUE(same_clause(r.lines[1], "h2(A,B,C,D) :- C>=10, D=1, h1(A,B,C,E).")) << r.lines[1];
  EXPECT_TRUE(same_clause(r.lines[2], "h2(A,B,C,D) :- C=<9, D=0, h1(A,B,C,E).")) << r.lines[2];
}

TEST(HornGen, ExplicitSkipPrintsEqualities) {
  std::string facts = edge("s_main", "'main_1'") + node("'main_1'", "skip");
  GenOptions opts;
  opts.explicit_skip = true;
  Output r = convert(main_with("data(_x, _y)", facts), opts);
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_TRUE(same_clause(r.lines[1], "h2(A,B,C,D) :- C=E, D=F, h1(A,B,E,F).")) << r.lines[1];
  // Without the option the head repeats the source's variables.
  EXPECT_EQ(convert(main_with("data(_x, _y)", facts)).lines.at(1), "h2(A,B,C,D) :- h1(A,B,C,D).");
}

TEST(HornGen, OtherMainChangesOnlyTheStart) {
  std::string facts = edge("s_main", "'main_1'") + node("'main_1'", "skip") +
                      "trans_preds(p('f', data(_z)), p('f', data(_z_1)), []).\n" +
                      "program_node(s_f, enter('f')).\nproc_of(s_f, 'f').\n";
  GenOptions opts;
  opts.main_fn = term::Atom("f");
  EXPECT_THAT(convert(main_with("data(_x)", facts), opts).lines,
              ElementsAre("h1(A,A) :- 1=1.", "h3(A,B) :- h2(A,B)."));
  EXPECT_THAT(convert(main_with("data(_x)", facts)).lines, ElementsAre("h1(A,A) :- 1=1.", "h2(A,B) :- h1(A,B)."));
}

TEST(HornGen, MissingEntryOrTupleFailsWithoutOutput) {
  GenOptions opts;
  opts.main_fn = term::Atom("nosuch");
  Output r = convert(main_with("data(_x)", edge("s_main", "'main_1'") + node("'main_1'", "skip")), opts);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.lines.empty());
  // Entry point but no state tuple.
  Output t = convert(kHeader + "program_node(s_main, enter('main')).\n");
  EXPECT_FALSE(t.ok);
  EXPECT_TRUE(t.lines.empty());
  EXPECT_FALSE(convert("").ok);
  EXPECT_FALSE(convert(kHeader).ok);
}

TEST(HornGen, UnknownLabelThrowsAfterEarlierClauses) {
  for (const char* label : {"enter('main')", "foo", "return", "call(g)", "trans(a, b)", "L"}) {
    std::string facts = edge("s_main", "'main_1'") + node("'main_1'", "skip") + edge("'main_1'", "'main_2'") +
                        node("'main_2'", label);
    std::string printed;
    try {
      convert(main_with("data(_x)", facts), {}, &printed);
      ADD_FAILURE() << label << ": no exception";
    } catch (const term::Error& e) {
      EXPECT_TRUE(e.term().is("-", 2)) << label;
      EXPECT_EQ(term::print_to_string(e.term().arg(0)), "wrong") << label;
      EXPECT_TRUE(e.term().arg(1).is("node", 1)) << label;
      EXPECT_EQ(printed, "h1(A,A) :- 1=1.\nh2(A,B) :- h1(A,B).\n") << label;
    }
  }
}

TEST(HornGen, UnsupportedComparisonValueThrows) {
  std::string facts = edge("s_main", "'main_0'") + node("'main_0'", "trans(t_0)") +
                      "trans(t_0, data(_x, _b), data(_x, _b_1), (_b_1 = bop(_x > 3))).\n";
  try {
    convert(main_with("data(_x, _b)", facts));
    ADD_FAILURE() << "no exception";
  } catch (const term::Error& e) {
    EXPECT_TRUE(e.term().is("bop", 1));
    EXPECT_TRUE(e.term().arg(0).is(">", 2));
  }
}

TEST(HornGen, CallOfAFunctionWithoutStateVariables) {
  // void g(void) called for its effect: the callee's heads have arity 2, the caller's
  // values pass the call unchanged through the frame rule.
  std::string facts = edge("s_main", "'main_1'") + node("'main_1'", "call('g', c_main_1)") +
                      node("'main_1_ret'", "return('g', r_main_1_ret)") + edge("'main_1'", "'main_1_ret'") +
                      "trans(c_main_1, data(_x), data(_), (1=1)).\n"
                      "trans(r_main_1_ret, data(_), data(_x_1), (1=1)).\n"
                      "local_trans(c_main_1, data(_x), data(_x), (1=1)).\n"
                      "trans_preds(p('g', data(_)), p('g', data(_)), []).\n"
                      "program_node(s_g, enter('g')).\nproc_of(s_g, 'g').\n"
                      "program_node(e_g, exit('g')).\nproc_of(e_g, 'g').\n";
  EXPECT_THAT(convert(main_with("data(_x)", facts)).lines,
              ElementsAre("h1(A,A) :- 1=1.", "h2(A,A) :- 1=1, h1(B,C).", "h4(A,B) :- h1(A,B), h3(C,D)."));
}

TEST(HornGen, CallWithoutCalleeEntryYieldsNothing) {
  std::string facts = edge("s_main", "'main_2'") + node("'main_2'", "call('g', c_main_2)") +
                      node("'main_2_ret'", "return('g', r_main_2_ret)") + edge("'main_2'", "'main_2_ret'") +
                      "trans(c_main_2, data(_x), data(_y_1), (_y_1 = _x)).\n"
                      "trans(r_main_2_ret, data(_y), data(_x_1), (_x_1 = _y)).\n"
                      "local_trans(c_main_2, data(_x), data(_x_1), (1=1)).\n";
  // The call node main_2 is named h2 by its edge to the return site.
  EXPECT_THAT(convert(main_with("data(_x)", facts)).lines, ElementsAre("h1(A,A) :- 1=1."));
}

TEST(HornGen, MissingFactsOnTheWayYieldNothing) {
  // No program_node for the target, no proc_of for it, no trans for the id.
  std::string facts = edge("s_main", "'main_1'") + edge("s_main", "'main_2'") +
                      "program_node('main_2', skip).\n" + edge("s_main", "'main_3'") +
                      node("'main_3'", "trans(t_none)");
  EXPECT_THAT(convert(main_with("data(_x)", facts)).lines, ElementsAre("h1(A,A) :- 1=1."));
}

TEST(HornGen, WithoutProcOfRelationIsAnExistenceError) {
  std::string text =
      "trans_preds(p('main', data(_x)), p('main', data(_x_1)), []).\n"
      "program_node(s_main, enter('main')).\nprogram_node('main_1', skip).\n"
      "program_edge(s_main, 'main_1').\n";
  std::string printed;
  try {
    convert(text, {}, &printed);
    ADD_FAILURE() << "no exception";
  } catch (const term::Error& e) {
    EXPECT_THAT(term::print_to_string(e.term()), HasSubstr("existence_error"));
    EXPECT_THAT(term::print_to_string(e.term()), HasSubstr("proc_of/2"));
  }
  EXPECT_EQ(printed, "h1(A,A) :- 1=1.\n");
  // A declaration alone makes the relation exist: asking it then simply fails.
  EXPECT_THAT(convert(":- dynamic proc_of/2.\n" + text).lines, ElementsAre("h1(A,A) :- 1=1."));
}

TEST(HornGen, FactsNeedNotStandTogetherAndKeepTheirOwnVariables) {
  // The edge comes before the nodes, the trans fact before its node; the same variable
  // names in two facts are unrelated.
  std::string text = kHeader + edge("s_main", "'main_1'") + "trans(t_1, data(_x), data(_x_1), (_x_1 = _x + 1)).\n" +
                     "program_node('main_1', trans(t_1)).\n" +
                     "trans_preds(p('main', data(_x)), p('main', data(_x_1)), [_x_1 = _x]).\n" +
                     "proc_of('main_1', 'main').\nprogram_node(s_main, enter('main')).\nproc_of(s_main, 'main').\n";
  Output r = convert(text);
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0], "h1(A,A) :- 1=1.");
  EXPECT_TRUE(same_clause(r.lines[1], "h2(A,B) :- B=C+1, h1(A,C).")) << r.lines[1];
}

TEST(HornGen, LongChainsConvert) {
  // Long chains go through the split, the projection and the printer: a sum as deep as
  // kavlo writes for a long C expression, and a conjunction as long as the rule of a
  // block of many statements.
  std::string sum = "_x", conj = "_x_1 = _x";
  for (size_t i = 0; i < 200000; ++i) sum += " + 1";
  for (size_t i = 0; i < 20000; ++i) conj += ", _x_1 >= 1";
  for (const std::string& c : {"_x_1 = " + sum, conj}) {
    std::string facts = edge("s_main", "'main_0'") + node("'main_0'", "trans(t_0)") +
                        "trans(t_0, data(_x), data(_x_1), (" + c + ")).\n";
    Output r;
    utils::run_on_large_stack([&] { r = convert(main_with("data(_x)", facts)); });
    ASSERT_EQ(r.lines.size(), 2u);
  }
}

TEST(HornGen, VariableNamesBeyondTheAlphabet) {
  std::string tuple = "data(";
  for (int i = 0; i < 15; ++i) tuple += std::string(i ? ", " : "") + "_v" + std::to_string(i);
  tuple += ")";
  Output r = convert(main_with(tuple, ""));
  EXPECT_THAT(r.lines, ElementsAre("h1(A,B,C,D,E,F,G,H,I,J,K,L,M,N,O,A,B,C,D,E,F,G,H,I,J,K,L,M,N,O) :- 1=1."));
  std::string line = converter::clause_text({}, {}, term::parse_term("h(" + [] {
    std::string args;
    for (int i = 0; i < 30; ++i) args += std::string(i ? "," : "") + "X" + std::to_string(i);
    return args;
  }() + ")"));
  EXPECT_EQ(line, "h(A,B,C,D,E,F,G,H,I,J,K,L,M,N,O,P,Q,R,S,T,U,V,W,X,Y,Z,A1,B1,C1,D1) :- 1=1.\n");
}

TEST(HornGen, ClauseTextPrintsRationalsAndNegativeNumbers) {
  Term x = Term::var(), y = Term::var();
  std::string line = converter::clause_text(
      {term::mk("=", {x, term::mk("rat", {term::I(-3), term::I(1)})}),
       term::mk(">=", {y, term::mk("rat", {term::I(1), term::I(2)})})},
      {term::mk("p", {y})}, term::mk("q", {x, y}));
  EXPECT_EQ(line, "q(A,B) :- A= -3, B>=1/2, p(B).\n");
}

TEST(HornGen, AtomsThatNeedQuotesStayReadable) {
  // Atoms that print would show as a variable or as several tokens are quoted, so the
  // line still reads back as the clause; rationals keep their printed form.
  Term x = Term::var();
  std::string line = converter::clause_text(
      {term::mk("=", {x, Term::atom("B")}), term::mk(">=", {x, term::mk("rat", {term::I(-3), term::I(1)})}),
       term::mk("=<", {x, term::mk("rat", {term::I(1), term::I(2)})})},
      {term::mk("p", {Term::atom("a b")})}, term::mk("q", {x}));
  EXPECT_EQ(line, "q(A) :- A='B', A>= -3, A=<1/2, p('a b').\n");
  Term back = term::parse_term(line);
  EXPECT_TRUE(back.arg(1).arg(0).arg(1).is_atom("B"));
}

TEST(HornGen, LooseOperatorsInTheBodyKeepTheirScope) {
  // A call constraint holding a disjunction is one body element; a comma tuple stays bare.
  std::string facts = edge("s_main", "'main_2'") + node("'main_2'", "call('g', c_main_2)") +
                      "trans(c_main_2, data(_x), data(_y_1), (_y_1 = _x ; _y_1 = 0)).\n" +
                      "trans_preds(p('g', data(_y)), p('g', data(_y_1)), []).\n" +
                      "program_node(s_g, enter('g')).\nproc_of(s_g, 'g').\n";
  Output r = convert(main_with("data(_x)", facts));
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[1], "h2(A,A) :- (A=B;A=0), h1(C,B).");
  Term back = term::parse_term(r.lines[1]);
  EXPECT_TRUE(back.arg(1).is(",", 2));
  EXPECT_TRUE(back.arg(1).arg(0).is(";", 2));
}

// Everything that lodra prints reads back as clauses Head :- Body.
TEST(HornGen, OutputReadsBackAsClauses) {
  for (const char* name : {"worked.drux", "call.drux", "casts.drux"}) {
    Output r = convert(fixture(name));
    ASSERT_TRUE(r.ok) << name;
    std::string text;
    for (const auto& l : r.lines) text += l + "\n";
    term::Reader reader(text, name);
    size_t n = 0;
    for (term::ReadResult res = reader.next(); res.term; res = reader.next(), ++n) {
      ASSERT_TRUE(res.term.is(":-", 2)) << r.lines[n];
      Term head = res.term.arg(0).deref();
      EXPECT_TRUE(head.is_callable()) << r.lines[n];
      for (const Term& b : utils::tuple2list(res.term.arg(1)))
        EXPECT_TRUE(clplib::linear_arithmetic_predicate(b) || b.deref().is_callable()) << r.lines[n];
    }
    EXPECT_EQ(n, r.lines.size()) << name;
  }
}

}  // namespace
