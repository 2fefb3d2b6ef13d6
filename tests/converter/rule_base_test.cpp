/*
 * Tests for the rule loader, which reads rule text or a rule file into a RuleBase. A RuleBase
 * keeps one fact table per relation the converter reads, plus knows() for relations that are
 * declared or defined. The tests check how many facts are loaded and in what order, keyed lookups,
 * and that each fact gets variables of its own. They also check which declarations are accepted
 * and which directives or clauses are refused, comparing the printed error term by substring. The
 * helpers turn loader results into strings so that expectations stay textual.
 */
#include "converter/rule_base.h"

#include "term/error.h"
#include "term/ops.h"
#include "term/printer.h"
#include "term/reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using converter::RuleBase;
using term::Term;
using testing::HasSubstr;

// The path is built from DRUX_SOURCE_DIR, so the fixtures are found whatever the working directory
// of the test run.
std::string fixture(const std::string& name) {
  return term::read_file(std::string(DRUX_SOURCE_DIR) + "/tests/e2e/fixtures/lodra/" + name);
}

// The error term that loading text raises, printed; "" when it loads.
std::string load_error(const std::string& text) {
  // A fresh RuleBase per call keeps facts from earlier cases out. Only term::Error is caught, so
  // any other exception still fails the test.
  RuleBase rb;
  try {
    converter::load_rule_text(text, "bad.drux", rb);
  } catch (const term::Error& e) {
    return term::print_to_string(e.term());
  }
  return "";
}

std::vector<std::string> all_facts(const converter::FactTable& t) {
  std::vector<std::string> out;
  // With no key, candidates hands over every fact of the table. The callback returns true for each
  // one, and the strings come out in the order they are visited.
  t.candidates(std::nullopt, [&](const Term& f) {
    out.push_back(term::print_to_string(f));
    return true;
  });
  return out;
}

TEST(RuleBase, LoadsTheSixRelationsInFileOrder) {
  RuleBase rb;
  converter::load_rule_text(fixture("call.drux"), "call.drux", rb);
  EXPECT_EQ(rb.program_node.size(), 9u);
  EXPECT_EQ(rb.program_edge.size(), 7u);
  EXPECT_EQ(rb.proc_of.size(), 9u);
  EXPECT_EQ(rb.trans_preds.size(), 2u);
  EXPECT_EQ(rb.trans.size(), 3u);
  EXPECT_EQ(rb.local_trans.size(), 1u);
  std::vector<std::string> edges = all_facts(rb.program_edge);
  // The first and last edges of the fixture show that the table keeps the facts in file order.
  EXPECT_EQ(edges.front(), "program_edge(s_main,main_2)");
  EXPECT_EQ(edges.back(), "program_edge(inc_1,e_inc)");
  // The header declares proc_of/2 and the relations the converter does not read.
  EXPECT_TRUE(rb.knows("proc_of", 2));
  EXPECT_TRUE(rb.knows("fundec_src_file", 2));
  EXPECT_TRUE(rb.knows("node_location", 2));
}

TEST(RuleBase, KeyedLookupKeepsFileOrderWithUnkeyedFacts) {
  RuleBase rb;
  converter::load_rule_text(
      "program_node(a, skip).\nprogram_node(N, error).\nprogram_node(b, skip).\nprogram_node(a, exit(f)).\n",
      "t.drux", rb);
  std::vector<std::string> seen;
  // Looking up the key a also yields program_node(N, error), whose first argument is a variable.
  // It comes between the two facts for a, in its file position, while the fact for b is left out.
  rb.program_node.candidates(converter::atom_key(Term::atom("a")), [&](const Term& f) {
    seen.push_back(term::print_to_string(f.arg(1)));
    return true;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"skip", "error", "exit(f)"}));
  seen.clear();
  // This table is keyed on the label, the second argument, so exit(f) finds only the fact whose
  // node is a.
  rb.program_node_by_label.candidates(converter::label_key(term::mk("exit", {Term::atom("f")})), [&](const Term& f) {
    seen.push_back(term::print_to_string(f.arg(0)));
    return true;
  });
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "a");
}

TEST(RuleBase, EachFactHasVariablesOfItsOwn) {
  RuleBase rb;
  converter::load_rule_text("trans(t, data(_x), data(_x_1), (_x_1 = _x)).\ntrans(u, data(_x), data(_x), (1=1)).\n",
                            "t.drux", rb);
  ASSERT_EQ(rb.trans.size(), 2u);
  Term first = rb.trans.fact(0), second = rb.trans.fact(1);
  // Argument 1 of the first fact is data(_x), and the right side of _x_1 = _x is the same
  // variable. The same name in the second fact is a different variable.
  EXPECT_TRUE(first.arg(1).arg(0).same(first.arg(3).arg(1)));
  EXPECT_FALSE(first.arg(1).arg(0).same(second.arg(1).arg(0)));
  EXPECT_TRUE(second.arg(1).arg(0).same(second.arg(2).arg(0)));
}

TEST(RuleBase, DeclarationsAreAccepted) {
  // The forms cover a single indicator, a comma sequence, a list, a module-qualified indicator and
  // a parenthesised conjunction.
  for (const char* text : {":- multifile proc_of/2.", ":- dynamic proc_of/2, foo/0.", ":- discontiguous [proc_of/2].",
                           ":- multifile user:proc_of/2.", ":- dynamic((proc_of/2, trans/4))."}) {
    RuleBase rb;
    EXPECT_NO_THROW(converter::load_rule_text(text, "t.drux", rb)) << text;
    EXPECT_TRUE(rb.knows("proc_of", 2)) << text;
  }
}

struct BadCase {
  const char* text;
  const char* error_part;  // a piece of the printed error term
};

class RuleBaseBadInput : public testing::TestWithParam<BadCase> {};

TEST_P(RuleBaseBadInput, RaisesAnError) {
  EXPECT_THAT(load_error(GetParam().text), HasSubstr(GetParam().error_part)) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RuleBaseBadInput,
    testing::Values(
        // Syntax errors, also after good facts.
        BadCase{"program_node(a, skip).\nprogram_edge(a, .\n", "syntax_error"},
        BadCase{"program_node(a, skip)", "syntax_error"},
        BadCase{"program_node('a, skip).", "syntax_error"},
        // Directives that are not declarations are refused, never run.
        BadCase{":- initialization(main).", "permission_error(execute,directive"},
        BadCase{":- assertz(program_edge(a, b)).", "permission_error(execute,directive,assertz(program_edge(a,b)))"},
        BadCase{":- halt.", "permission_error(execute,directive,halt)"},
        BadCase{":- op(700, xfx, ===).", "permission_error(execute,directive"},
        BadCase{"?- write(x).", "permission_error(execute,directive,write(x))"},
        BadCase{":- X.", "instantiation_error"},
        // Malformed declarations.
        BadCase{":- multifile foo.", "type_error"},
        BadCase{":- dynamic foo/x.", "type_error"},
        BadCase{":- dynamic F/2.", "instantiation_error"},
        BadCase{":- multifile foo/(-1).", "domain_error"},
        // Clauses that are not callable, rules for the relations the converter reads.
        BadCase{"X.", "instantiation_error"},
        BadCase{"42.", "type_error(callable,42)"},
        BadCase{"program_edge(a, b) :- foo.", "permission_error(load,rule"},
        BadCase{"foo :- 3.", "type_error(callable,3)"}));

TEST(RuleBase, RulesOfOtherRelationsAndTrueBodiesAreAccepted) {
  RuleBase rb;
  // A program_edge clause whose body is true is stored as one fact. A rule of another relation is
  // accepted and only makes foo/1 known.
  EXPECT_NO_THROW(converter::load_rule_text("foo(X) :- bar(X).\nprogram_edge(a, b) :- true.\n", "t.drux", rb));
  EXPECT_EQ(rb.program_edge.size(), 1u);
  EXPECT_TRUE(rb.knows("foo", 1));
}

TEST(RuleBase, OverlyDeepTermsAreRefusedAtLoadTime) {
  // A left-associative chain nests as deep as it is long; the reader refuses what is
  // deeper than kMaxTermDepth. A conjunction nests to the right and loads at any length,
  // as the rule of a block of many statements does.
  auto chain = [](size_t n, const char* op) {
    std::string t = "trans(t, data(_x), data(_x_1), (_x_1 = _x";
    for (size_t i = 0; i < n; ++i) t += op;
    return t + ")).\n";
  };
  // The chain nests a few levels beyond its length because of trans, = and the parentheses. A
  // margin of 10 on each side of kMaxTermDepth keeps both cases clear of the exact limit.
  EXPECT_THAT(load_error(chain(term::kMaxTermDepth + 10, " + 1")), HasSubstr("resource_error(term_depth)"));
  EXPECT_EQ(load_error(chain(term::kMaxTermDepth - 10, " + 1")), "");
  EXPECT_EQ(load_error(chain(term::kMaxTermDepth + 10, ", _x >= 1")), "");
}

TEST(RuleBase, UnreadableFileIsAnError) {
  RuleBase rb;
  try {
    converter::load_rule_file("/nonexistent/x.drux", rb);
    ADD_FAILURE() << "no exception";
  } catch (const term::Error& e) {
    EXPECT_THAT(term::print_to_string(e.term()), HasSubstr("existence_error"));
  }
  // A directory cannot be read as a rule file.
  try {
    // The source directory exists but is a directory, so the open is refused with a permission
    // error instead of an existence error. The same rb is reused after the failed load.
    converter::load_rule_file(DRUX_SOURCE_DIR, rb);
    ADD_FAILURE() << "no exception for a directory";
  } catch (const term::Error& e) {
    EXPECT_THAT(term::print_to_string(e.term()), HasSubstr("permission_error(open,source_sink,"));
  }
}

}  // namespace
