// Formatted output: directives, column stops, errors; the clause listing; error reports.

#include "term/error.h"
#include "term/ops.h"
#include "term/printer.h"
#include "term/reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace term {
namespace {

// Checks the formatted-output layer by exact text. f wraps format_to_string with an optional
// starting column, and most tests compare its result for directives, column stops and fill points,
// argument and directive errors, the portray hook, clause listing and error reports. The Out test
// instead writes into an open_memstream buffer, to check that the column carries over between
// separate writes. The portray test installs a process-wide hook and must reset it to nullptr
// before it ends.
std::string f(std::string_view fmt, std::vector<Term> args, int col = 0) {
  return format_to_string(fmt, args, col);
}

TEST(Format, BasicDirectives) {
  Term t = parse_term("f('A b', [x], 1-(-1))");
  // ~w and ~p leave 'A b' unquoted and only ~q quotes it. All three print 1-(-1) as "1- -1", so
  // the binary minus and the negative number stay apart.
  EXPECT_EQ(f("~w", {t}), "f(A b,[x],1- -1)");
  EXPECT_EQ(f("~p", {t}), "f(A b,[x],1- -1)");
  EXPECT_EQ(f("~q", {t}), "f('A b',[x],1- -1)");
  EXPECT_EQ(f("~a|~a", {A("it's"), I(12)}), "it's|12");
  EXPECT_EQ(f("~d ~d", {I(42), I(-7)}), "42 -7");
  // With a numeric argument, ~d puts a decimal point that many digits from the right and pads with
  // zeros: 1234 gives 12.34, 5 gives 0.05 and -5 gives -0.05.
  EXPECT_EQ(f("~2d ~2d ~2d", {I(1234), I(5), I(-5)}), "12.34 0.05 -0.05");
  EXPECT_EQ(f("~D", {I(1234567)}), "1,234,567");
  EXPECT_EQ(f("~2f ~2F ~0f", {Term::flt(1.234), I(3), Term::flt(2.5)}), "1.23 3.00 2");
  // ~F also takes a big integer, here 10^23. The expected digits are exact, so the value is not
  // rounded through a double on the way.
  EXPECT_EQ(f("~2F", {Term::integer(mpz_class("100000000000000000000000"))}), "100000000000000000000000.00");
  EXPECT_EQ(f("~e", {Term::flt(1.5)}), "1.500000e+00");
  EXPECT_EQ(f("~3g", {Term::flt(0.5)}), "0.5");
  EXPECT_EQ(f("a~nb~2nc", {}), "a\nb\n\nc");
  EXPECT_EQ(f("~c~3c", {I(65), I(66)}), "ABBB");
  EXPECT_EQ(f("~s!", {parse_term("\"hi\"")}), "hi!");
  // ~i consumes its argument without printing it, so only x appears.
  EXPECT_EQ(f("~i~w", {A("skip"), A("x")}), "x");
  // ~* takes the count from the argument list: 3 becomes the repeat count, and 120, the code of x,
  // is printed three times.
  EXPECT_EQ(f("~*c", {I(3), I(120)}), "xxx");
  EXPECT_EQ(f("100~~", {}), "100~");
  // ~Nr and ~NR write in radix N: 64 in base 8 is 100, and 255 in base 16 is FF.
  EXPECT_EQ(f("~8r ~16R", {I(64), I(255)}), "100 FF");
  EXPECT_EQ(f("~p-~p", {I(7), I(1)}), "7-1");
}

TEST(Format, LinesOfTheProgramsOutput) {
  // v builds '$VAR'(k), which the printer shows as a letter: 0 as A, 1 as B.
  auto v = [](long k) { return mk("$VAR", {I(k)}); };
  // Clause lines: head, " :- ", body elements joined by ", ".
  Term body = parse_term("[X >= Y + 1, (X = Y, Z = W), X =< -1, h1(X, Y)]");
  std::vector<Term> items;
  ASSERT_TRUE(body.list_items(items));
  std::vector<Term> vars = term_variables(body);
  // Each variable of the body is bound to '$VAR'(i) in term_variables order, which names them A,
  // B, C, D by first appearance.
  for (size_t i = 0; i < vars.size(); ++i) ASSERT_TRUE(unify(vars[i], v(static_cast<long>(i))));
  std::string line = print_to_string(mk("h2", {v(0), v(1)})) + " :- ";
  // Items are printed one at a time and joined by ", ". The inner conjunction (X = Y, Z = W)
  // therefore keeps its own comma without a blank, as the expected line shows.
  for (size_t i = 0; i < items.size(); ++i) line += (i ? ", " : "") + print_to_string(items[i]);
  EXPECT_EQ(line, "h2(A,B) :- A>=B+1, A=B,C=D, A=< -1, h1(A,B)");
  EXPECT_EQ(f("~p :- 1=1.~n", {mk("h1", {v(0), v(1), v(0), v(1)})}), "h1(A,B,A,B) :- 1=1.\n");
  EXPECT_EQ(f("~p: from(~p) by trans(~p)~n", {I(5), parse_term("[3,4]"), A("7-1")}),
            "5: from([3,4]) by trans(7-1)\n");
  // ~p does not quote, so 'prog.horn' appears bare.
  EXPECT_EQ(f("~p~n", {parse_term("[-nopreprocess,'prog.horn']")}), "[-nopreprocess,prog.horn]\n");
  EXPECT_EQ(f("~p~n", {Term::nil()}), "[]\n");
  EXPECT_EQ(f("~p", {parse_term("ensure_failed(user:(1=:=0))")}), "ensure_failed(user:(1=:=0))");
  EXPECT_EQ(f("~p", {parse_term("wrong-node(foo)")}), "wrong-node(foo)");
}

TEST(Format, ColumnStops) {
  // The help line layout: text, then blanks up to column 30, then ": ".
  EXPECT_EQ(f(" -raw ~30|: ~p\n", {A("raw input")}), " -raw                         : raw input\n");
  // Already at or past the column: nothing is inserted.
  std::string longopt(35, 'x');
  // The 35-character atom already passes column 30, so ~30| adds nothing and ": z" follows
  // directly.
  EXPECT_EQ(f("~a~30|: z", {A(longopt)}), longopt + ": z");
  // The stopwatch line: up to column 50 counted from the previous stop (line start).
  EXPECT_EQ(f("Time on ~p:~50+~2Fs.\n", {A("total"), Term::flt(1.234)}),
            "Time on total:" + std::string(36, ' ') + "1.23s.\n");
  // Default ~+ is 8 columns past the previous stop.
  EXPECT_EQ(f("ab~+cd~+e", {}), "ab      cd      e");
  // Fill points: right alignment and a custom fill character.
  EXPECT_EQ(f("~t~w~10|", {I(42)}), "        42");
  // A backquote before t sets the fill character. With no text, the whole 30 columns are filled
  // with '-'.
  EXPECT_EQ(f("~`-t~30|", {}), std::string(30, '-'));
  // The stop at column 8 leaves 5 blanks after "[ab". The two fill points split them 2 before and
  // 3 after.
  EXPECT_EQ(f("[~t~w~t~8|]", {A("ab")}), "[  ab   ]");  // the odd blank goes last
  // Columns count from the line start, across newlines and a starting column.
  EXPECT_EQ(f("x\nab~5|c", {}), "x\nab   c");
  // A start column of 2 counts as already written, so "ab" reaches column 4 and only one blank is
  // needed to reach 5.
  EXPECT_EQ(f("ab~5|c", {}, 2), "ab c");
}

TEST(Format, OutTracksTheColumnAcrossWrites) {
  char* buf = nullptr;
  size_t len = 0;
  // open_memstream gives a FILE* backed by a malloc'd buffer, which is read after fclose and then
  // freed.
  std::FILE* mem = open_memstream(&buf, &len);
  ASSERT_NE(mem, nullptr);
  {
    // Out lives in its own block, so it is flushed and destroyed before the stream is closed.
    Out o(mem);
    o.put("abc");
    EXPECT_EQ(o.column(), 3);
    // After "abc" the column is 3, ~10| pads to 10, and x makes it 11. format therefore continues
    // from the Out's column, not from zero.
    format(o, "~10|x", {});
    EXPECT_EQ(o.column(), 11);
    format(o, "\n~a~5|y\n", {A("q")});
    // The final newline resets the column to 0.
    EXPECT_EQ(o.column(), 0);
    o.flush();
  }
  std::fclose(mem);
  EXPECT_EQ(std::string(buf, len), "abc       x\nq    y\n");
  std::free(buf);
}

// Each case must throw Error. The cases are: too few or too many arguments, a non-integer or
// unbound argument to ~d, a lone or unknown directive, a compound for ~a, a repeat count that is
// too large or negative, a negative character code, and radix 1.
TEST(Format, Errors) {
  EXPECT_THROW(f("~w ~w", {A("a")}), Error);
  EXPECT_THROW(f("~w", {A("a"), A("b")}), Error);
  EXPECT_THROW(f("~d", {A("a")}), Error);
  EXPECT_THROW(f("~d", {Term::var()}), Error);
  EXPECT_THROW(f("~", {}), Error);
  EXPECT_THROW(f("~y", {}), Error);
  EXPECT_THROW(f("~a", {mk("f", {A("x")})}), Error);
  EXPECT_THROW(f("~*c", {Term::integer(mpz_class("1000000000000")), I(65)}), Error);
  EXPECT_THROW(f("~*c", {I(-1), I(65)}), Error);
  EXPECT_THROW(f("~c", {I(-5)}), Error);
  EXPECT_THROW(f("~1r", {I(5)}), Error);
}

TEST(PortrayHook, PrintUsesItOnEverySubtermWriteDoesNot) {
  // The hook fills out and returns true only for rat/2 with integer arguments. A negative
  // numerator gets a leading blank, so the text after * reads "* -3".
  set_portray_hook([](const Term& t, std::string& out) {
    if (!t.is("rat", 2)) return false;
    Term n = t.arg(0).deref(), d = t.arg(1).deref();
    if (!n.is_int() || !d.is_int()) return false;
    std::string s = d.int_value() == 1 ? n.int_value().get_str()
                                       : n.int_value().get_str() + "/" + d.int_value().get_str();
    out = (n.int_value() < 0 ? " " : "") + s;
    return true;
  });
  Term t = parse_term("X >= rat(1,2) + Y*rat(-3,1)");
  std::string s = print_to_string(t);
  // print applies the hook to each subterm. Inside the operators, rat(1,2) shows as 1/2, and
  // rat(-3,1), whose denominator is 1, shows as just -3.
  EXPECT_NE(s.find(">=1/2+"), std::string::npos) << s;
  EXPECT_NE(s.find("* -3"), std::string::npos) << s;
  EXPECT_EQ(f("~p", {parse_term("[rat(-1,2)]")}), "[ -1/2]");
  // Neither write nor ~w consults the hook.
  EXPECT_EQ(write_to_string(parse_term("rat(1,2)")), "rat(1,2)");
  EXPECT_EQ(f("~w", {parse_term("rat(1,2)")}), "rat(1,2)");
  // The hook is global, so it is cleared before the test ends. The next check shows print back to
  // plain output.
  set_portray_hook(nullptr);
  EXPECT_EQ(print_to_string(parse_term("rat(1,2)")), "rat(1,2)");
}

TEST(Listing, PortrayClauseLayout) {
  // portray_clause names variables by letter and quotes atoms such as 'Q' where needed. Each body
  // goal goes on its own line, indented four blanks.
  EXPECT_EQ(portray_clause_to_string(parse_term("h(X, Y) :- X >= Y + 1, p(Y, 'Q')")),
            "h(A,B) :-\n    A>=B+1,\n    p(B,'Q').\n");
  EXPECT_EQ(portray_clause_to_string(parse_term("tc(1, [X =< 3], [], h, [X])")),
            "tc(1,[A=<3],[],h,[A]).\n");
  // Disjunction and if-then-else are laid out with the opening parenthesis, ";" and "->" in one
  // column, each padded with blanks up to its goal.
  EXPECT_EQ(portray_clause_to_string(parse_term("a :- (b ; c -> d), e")),
            "a :-\n    (   b\n    ;   c\n    ->  d\n    ),\n    e.\n");
  EXPECT_EQ(portray_clause_to_string(parse_term("x(-)")), "x(-).\n");
  // A bare - atom is written as "- ." rather than "-.". x(-) needs no blank, since the parenthesis
  // follows it.
  EXPECT_EQ(portray_clause_to_string(A("-")), "- .\n");
  // Long conjunctions and disjunctions are laid out without deep recursion.
  std::string body = "a :- (b";
  // 100000 alternating "; d" and ", c" goals build a chain that deep. The expected count is one
  // newline per added goal plus three more.
  for (int i = 0; i < 100000; ++i) body += i % 2 ? ", c" : "; d";
  std::string listed_long = portray_clause_to_string(parse_term(body + ")"));
  EXPECT_EQ(std::count(listed_long.begin(), listed_long.end(), '\n'), 100000 + 3);
  // Many variables: letters, then letters with numbers.
  std::string many = "f(";
  // The 28 variables V0..V27 get the names A..Z, then A1 and B1, so the listing ends ",Z,A1,B1)".
  for (int i = 0; i < 28; ++i) many += (i ? ",V" : "V") + std::to_string(i);
  std::string listed = portray_clause_to_string(parse_term(many + ")"));
  EXPECT_NE(listed.find(",Z,A1,B1)"), std::string::npos) << listed;
}

TEST(Report, Texts) {
  // text runs fn and returns report's text for the Error it throws, or "no error" if nothing is
  // thrown.
  auto text = [](auto fn) {
    try {
      fn();
    } catch (const Error& e) {
      return report(e);
    }
    return std::string("no error");
  };
  EXPECT_EQ(text([] { throw_instantiation_error(); }), "! Instantiation error\n");
  EXPECT_EQ(text([] { throw_type_error("integer", A("abc")); }), "! Type error: expected integer, found abc\n");
  EXPECT_EQ(text([] { throw_existence_error("source_sink", A("x.horn")); }),
            "! Existence error: source_sink 'x.horn' does not exist\n");
  // With a file name the report names it. With an empty name, as in the next case, the "in file"
  // part is left out.
  EXPECT_EQ(text([] { throw_syntax_error("operator expected", "p.horn", 3, 7); }),
            "! Syntax error in file p.horn, line 3, column 7: operator expected\n");
  EXPECT_EQ(text([] { throw_syntax_error("operator expected", "", 3, 7); }),
            "! Syntax error in line 3, column 7: operator expected\n");
  // A thrown term that is not an error/2 is reported as an uncaught exception in writeq style, so
  // 'no-new-preds' keeps its quotes.
  EXPECT_EQ(text([] { throw_term(parse_term("wrong-node(foo)")); }), "! Uncaught exception: wrong-node(foo)\n");
  EXPECT_EQ(text([] { throw_term(parse_term("'no-new-preds'")); }), "! Uncaught exception: 'no-new-preds'\n");
}

}  // namespace
}  // namespace term
