// Reader and printer: operator syntax, quoting, numbers, spacing, round trips.

#include "term/error.h"
#include "term/ops.h"
#include "term/printer.h"
#include "term/reader.h"
#include "tests/shared_inputs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>

namespace term {
namespace {

// Exercises the term reader and printer by reading text with parse_term or a Reader, then checking
// the printed text, the term structure or the thrown Error. p and q read text and print it back
// with print_to_string and writeq_to_string. Gen builds random terms from a fixed seed, so the
// round-trip tests see the same terms on every run. The RealInput tests read clause files from the
// shared folder through DRUX_SHARED_FILES, plus a fixed multifile directive text.
std::string p(const std::string& text) { return print_to_string(parse_term(text)); }
std::string q(const std::string& text) { return writeq_to_string(parse_term(text)); }

// A Case pairs input text with its expected output. In CheckerOperators, the second field holds
// the expected functor name instead.
struct Case {
  const char* in;
  const char* out;
};

// Expected print output has no blanks around operators, except where a minus and a number, or two
// operator symbols, would otherwise run together, as in "a- -1" and "a=< -1". -(1) keeps its
// parentheses because "-1" reads as the integer.
TEST(Printer, PrintsOperatorsLikeTheClauseOutput) {
  const Case cases[] = {
      {"h2(a,b,c) :- a >= 0, b =< 3", "h2(a,b,c):-a>=0,b=<3"},
      {"X >= Y + 1", "_G>=_G+1"},
      {"a - (-1)", "a- -1"},
      {"1 - (-1)", "1- -1"},
      {"a =< -1", "a=< -1"},
      {"a :- b", "a:-b"},
      {"-(1)", "-(1)"},
      {"- 1", "-(1)"},
      {"-(a)", "-a"},
      {"-(-(a))", "- -a"},
      {"-(-(1))", "- -(1)"},
      {"-(1^2)", "-(1^2)"},
      {"(-1)^2", "-1^2"},
      {"-(1)^2", "-(1)^2"},
      {"1-(2-3)", "1-(2-3)"},
      {"(1-2)-3", "1-2-3"},
      {"a=(b=c)", "a=(b=c)"},
      {"(a,b)", "a,b"},
      {"f((a,b))", "f((a,b))"},
      {"f((a:-b))", "f((a:-b))"},
      {"(a;b)", "a;b"},
      {"(a->b;c)", "a->b;c"},
      {"\\+a", "\\+a"},
      {"\\+ (a,b)", "\\+((a,b))"},
      {"\\+ (a:-b)=c", "\\+ (a:-b)=c"},
      {"{a,b}", "{a,b}"},
      {"'{}'(x)", "{x}"},
      {"[a,b|c]", "[a,b|c]"},
      {"[a,b]", "[a,b]"},
      {"'[|]'(a,[])", "[a]"},
      {"[]", "[]"},
      {"{}", "{}"},
      {"X is Y mod 2", "_G is _G mod 2"},
      {"- a", "-a"},
      {"a- - - b", "a- - -b"},
      {"f(-)", "f(-)"},
      {"- = a", "(-)=a"},
      {"[-]", "[-]"},
      {"f(a, -1)", "f(a,-1)"},
      {"2 * -1", "2* -1"},
      {"a = \\+ b", "a=(\\+b)"},
      {"(\\ a) - b", "(\\a)-b"},
      {"\\ (a - b)", "\\a-b"},
      {"(- a) - b", "-a-b"},
      {"1.0e10", "10000000000.0"},
      {"1.0e22", "1.0e22"},
      {"1.0e-7", "1.0e-7"},
      {"1.5", "1.5"},
      {"-0.25", "-0.25"},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"-123456789012345678901234567890", "-123456789012345678901234567890"},
      {"0'a", "97"},
      {"0x1F", "31"},
      {"\"ab\"", "[97,98]"},
      {"[-nopreprocess,'prog.horn']", "[-nopreprocess,prog.horn]"},
      {"f(x,'A b')", "f(x,A b)"},
      {"a:b:c", "a:b:c"},
      {"(a:-b):-c", "(a:-b):-c"},
      {"a*(b+c)", "a*(b+c)"},
      {"a*b+c", "a*b+c"},
      {"2**3", "2**3"},
      {"1/2", "1/2"},
      {"- (1/2)", "-(1/2)"},
      {"-(-1)", "-(-1)"},
      {"X in 1..2", "_G in 1..2"},
      {"a #<=> b", "a#<=>b"},
  };
  for (const Case& c : cases) {
    std::string got = p(c.in);
    // Variable names are unique per variable; compare with the numbers removed.
    std::string norm;
    // Every run of digits right after "_G" is dropped, so _G12>=_G7+1 compares as _G>=_G+1. Which
    // variable is which is not checked here.
    for (size_t i = 0; i < got.size(); ++i) {
      norm += got[i];
      if (got[i] == 'G' && i > 0 && got[i - 1] == '_')
        while (i + 1 < got.size() && isdigit(static_cast<unsigned char>(got[i + 1]))) ++i;
    }
    EXPECT_EQ(norm, c.out) << "input: " << c.in;
  }
}

TEST(Printer, NumberedVariables) {
  // '$VAR'(N) prints as the letter for N mod 26, followed by N/26 when that is not zero: 25 is Z,
  // 26 is A1 and 53 is B2.
  EXPECT_EQ(print_to_string(parse_term("h1('$VAR'(0),'$VAR'(1),'$VAR'(0),'$VAR'(1)):-1=1")), "h1(A,B,A,B):-1=1");
  EXPECT_EQ(print_to_string(parse_term("f('$VAR'(25),'$VAR'(26),'$VAR'(53))")), "f(Z,A1,B2)");
  // An atom argument of '$VAR' prints as the name itself, while '$VAR' with two arguments prints
  // as an ordinary compound.
  EXPECT_EQ(writeq_to_string(parse_term("'$VAR'('Foo')=<'$VAR'(2)")), "Foo=<C");
  EXPECT_EQ(writeq_to_string(parse_term("'$VAR'(x,y)")), "'$VAR'(x,y)");
}

TEST(Printer, WriteqQuotesWhereNeeded) {
  const Case cases[] = {
      {"'hello world'", "'hello world'"},
      {"abc", "abc"},
      {"'Abc'", "'Abc'"},
      {"'_x'", "'_x'"},
      {"[]", "[]"},
      {"'[]'", "[]"},
      {"'{}'", "{}"},
      {"!", "!"},
      {"';'", ";"},
      {"','", "','"},
      {"'|'", "'|'"},
      {"''", "''"},
      {"'it''s'", "'it\\'s'"},
      {"'a\\nb'", "'a\\nb'"},
      {"'a\\\\b'", "'a\\\\b'"},
      {"'+'", "+"},
      {"'=..'", "=.."},
      {"'.'", "'.'"},
      {"'/*'", "'/*'"},
      {"f('A', b)", "f('A',b)"},
      {"'7-1'", "'7-1'"},
      {"ensure_failed(user:(1=:=0))", "ensure_failed(user:(1=:=0))"},
      {"'hello'(x)", "hello(x)"},
      {"'Hello'(x)", "'Hello'(x)"},
      {"- (1)", "-(1)"},
      {"'\\x1\\'", "'\\x1\\'"},
      {"'é'", "é"},
  };
  for (const Case& c : cases) EXPECT_EQ(q(c.in), c.out) << "input: " << c.in;
}

// A minus touching a digit is a negative literal where an operand is expected, at the start or
// after an infix operator. After an operand, as in "1 -1", it is subtraction. With a blank or
// parentheses, -/1 is built.
TEST(Reader, NegativeNumbersAndMinus) {
  Term t = parse_term("a - -1");
  ASSERT_TRUE(t.is("-", 2));
  EXPECT_TRUE(t.arg(1).is_int());
  EXPECT_EQ(t.arg(1).int_value(), -1);

  t = parse_term("X =< -1");
  ASSERT_TRUE(t.is("=<", 2));
  EXPECT_EQ(t.arg(1).int_value(), -1);

  t = parse_term("-1");
  ASSERT_TRUE(t.is_int());
  EXPECT_EQ(t.int_value(), -1);

  t = parse_term("- 1");
  EXPECT_TRUE(t.is("-", 1));

  t = parse_term("-(1)");
  EXPECT_TRUE(t.is("-", 1));

  t = parse_term("1-1");
  EXPECT_TRUE(t.is("-", 2));

  t = parse_term("1 -1");
  EXPECT_TRUE(t.is("-", 2));

  t = parse_term("-1.5e3");
  ASSERT_TRUE(t.is_float());
  EXPECT_EQ(t.float_value(), -1500.0);

  t = parse_term("-a");
  EXPECT_TRUE(t.is("-", 1));
}

TEST(Reader, NumbersAndCharacters) {
  struct N {
    const char* in;
    const char* value;
  } ints[] = {
      {"0'a", "97"},      {"0' ", "32"},    {"0'\\n", "10"},   {"0'''", "39"},      {"0''", "39"},
      {"0x1F", "31"},     {"0o17", "15"},   {"0b101", "5"},    {"007", "7"},
      {"340282366920938463463374607431768211456", "340282366920938463463374607431768211456"},
  };
  // 0'' reads as 39, like 0''', and leading zeros in 007 are decimal. The last, 39-digit value
  // checks integers beyond 64 bits.
  for (auto& c : ints) {
    Term t = parse_term(c.in);
    ASSERT_TRUE(t.is_int()) << c.in;
    EXPECT_EQ(t.int_value().get_str(), c.value) << c.in;
  }
  EXPECT_EQ(parse_term("1.0e10").float_value(), 1e10);
  EXPECT_EQ(parse_term("1.0E-2").float_value(), 0.01);
  EXPECT_EQ(parse_term("2.5").float_value(), 2.5);
}

TEST(Reader, QuotedEscapesAndStrings) {
  EXPECT_EQ(parse_term("'a\\tb'").atom_value().name(), "a\tb");
  EXPECT_EQ(parse_term("'\\x41\\\\x42\\'").atom_value().name(), "AB");
  EXPECT_EQ(parse_term("'\\101\\'").atom_value().name(), "A");
  EXPECT_EQ(parse_term("'don''t'").atom_value().name(), "don't");
  EXPECT_EQ(parse_term("'a\\\\b'").atom_value().name(), "a\\b");
  // A backslash followed by a newline vanishes from the atom.
  EXPECT_EQ(parse_term("'a\\\nb'").atom_value().name(), "ab");
  std::vector<Term> items;
  // Double-quoted text reads as a list of codes, so "a\"b" gives three items with the quote code
  // in the middle. Backquoted text also gives a code list, and "" reads as [].
  ASSERT_TRUE(parse_term("\"a\\\"b\"").list_items(items));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].int_value(), '"');
  ASSERT_TRUE(parse_term("`xy`").list_items(items));
  EXPECT_EQ(items.size(), 2u);
  EXPECT_TRUE(parse_term("\"\"").is_nil());
}

TEST(Reader, ClausesCommentsAndVariables) {
  Reader r("% comment\nh(X, Y) :- X > 0, /* inline */ Y = X. % tail\n"
           "p(_, _, Z, Z).\n"
           "q :- dynamic foo/1.\n"
           "end.",
           "f.pl");
  // Both comment styles are skipped, and a.line is 2 because the clause begins on the second line.
  ReadResult a = r.next();
  ASSERT_TRUE(a.term);
  EXPECT_EQ(a.line, 2);
  // var_names lists named variables in order of appearance. Each _ is a distinct variable and is
  // left out, so p(_, _, Z, Z) has one name.
  ASSERT_EQ(a.var_names.size(), 2u);
  EXPECT_EQ(a.var_names[0].first, "X");
  EXPECT_TRUE(a.term.is(":-", 2));
  EXPECT_TRUE(a.term.arg(0).arg(0).same(a.var_names[0].second));

  ReadResult b = r.next();
  ASSERT_TRUE(b.term.is("p", 4));
  EXPECT_FALSE(b.term.arg(0).same(b.term.arg(1)));
  EXPECT_TRUE(b.term.arg(2).same(b.term.arg(3)));
  EXPECT_EQ(b.var_names.size(), 1u);

  ReadResult c = r.next();
  // Inside the body, dynamic is read as a prefix operator.
  EXPECT_EQ(print_to_string(c.term), "q:-dynamic foo/1");
  ReadResult d = r.next();
  EXPECT_TRUE(d.term.is_atom("end"));
  // Past the end, next keeps returning an empty term rather than throwing.
  EXPECT_FALSE(r.next().term);
  EXPECT_FALSE(r.next().term);
}

// Second uses come in reverse order, yet names stay in first-appearance order, and each name maps
// to the same variable at both of its uses.
TEST(Reader, ManyNamedVariables) {
  std::string text = "f(";
  for (int i = 0; i < 100; ++i) text += "V" + std::to_string(i) + ",";
  for (int i = 99; i >= 0; --i) text += "V" + std::to_string(i) + (i ? "," : ").");
  Reader r(text);
  ReadResult res = r.next();
  ASSERT_EQ(res.var_names.size(), 100u);
  ASSERT_EQ(res.term.arity(), 200u);
  for (size_t i = 0; i < 100; ++i) {
    EXPECT_EQ(res.var_names[i].first, "V" + std::to_string(i));
    EXPECT_TRUE(res.term.arg(i).same(res.term.arg(199 - i)));
    EXPECT_TRUE(res.term.arg(i).same(res.var_names[i].second));
  }
  EXPECT_EQ(term_variables(res.term).size(), 100u);
}

TEST(Reader, ByteOrderMarkAndLineEnds) {
  // The leading bytes and the \r of each line end must not disturb reading: two clauses, then the
  // end.
  Reader r("\xEF\xBB\xBFh(X) :- X >= 1.\r\nfalse :- h(Y).\r\n");
  ReadResult a = r.next();
  ASSERT_TRUE(a.term.is(":-", 2));
  EXPECT_TRUE(a.term.arg(0).is("h", 1));
  EXPECT_TRUE(r.next().term.arg(0).is_atom("false"));
  EXPECT_FALSE(r.next().term);
}

TEST(Reader, FullStopRules) {
  Reader r("a.b. c.%x\nd.");
  // "a.b" is not ended by the first dot: '.' followed by 'b' is a symbol atom char.
  EXPECT_THROW(r.next(), Error);
  // After the error, the Reader goes on from the next clause. A dot directly before % still ends
  // c.
  EXPECT_TRUE(r.next().term.is_atom("c"));
  EXPECT_TRUE(r.next().term.is_atom("d"));
  EXPECT_FALSE(r.next().term);
}

TEST(Reader, CheckerOperators) {
  const Case cases[] = {
      {"a ---> b", "--->"}, {"a +: b", "+:"},    {"a iff b", "iff"},  {"a #<=> b", "#<=>"},
      {"a #=> b", "#=>"},   {"a #\\/ b", "#\\/"}, {"a #/\\ b", "#/\\"}, {"X #= Y", "#="},
      {"1..2", ".."},       {"a ? b", "?"},      {"a /> b", "/>"},    {"a \\ b", "\\"},
      {"X in_set S", "in_set"},
  };
  for (auto& c : cases) {
    Term t = parse_term(c.in);
    EXPECT_TRUE(t.is(c.out, 2)) << c.in << " gives " << writeq_to_string(t);
  }
  EXPECT_TRUE(parse_term("attribute foo/1").is("attribute", 1));
  EXPECT_TRUE(parse_term("#\\ a").is("#\\", 1));
  // \ as a prefix operator of priority 500.
  Term t = parse_term("\\ a * b");
  EXPECT_TRUE(t.is("\\", 1));
}

TEST(Reader, SyntaxErrorsCarryLineAndColumn) {
  struct E {
    const char* text;
    int line, col;
  } cases[] = {
      {"a :- b c.", 1, 8},
      {"\n\n  f(a,.", 3, 7},
      {"f(a", 1, 4},
      {"f(a).\n g", 2, 3},
      {"'abc", 1, 1},
      {"a /* open", 1, 3},
      {"x = ).", 1, 5},
      {"[a|b|c].", 1, 5},
      {"a :- 0'", 1, 6},
      {"'\\q'.", 1, 1},
      {"f(a b).", 1, 5},
      {"f(,).", 1, 3},
  };
  for (auto& c : cases) {
    try {
      Reader r(c.text, "in.horn");
      // next is called until it returns no term, so an error in any clause is caught, not only in
      // the first.
      while (r.next().term) {
      }
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const Error& e) {
      Term t = e.term();
      ASSERT_TRUE(t.is("error", 2)) << e.what();
      EXPECT_TRUE(t.arg(0).is("syntax_error", 1));
      ASSERT_TRUE(t.arg(1).is("position", 3));
      EXPECT_EQ(t.arg(1).arg(1).int_value(), c.line) << c.text;
      EXPECT_EQ(t.arg(1).arg(2).int_value(), c.col) << c.text;
      EXPECT_NE(report(e).find("! Syntax error"), std::string::npos);
    }
  }
}

// 100000 parentheses or brackets must raise resource_error(term_depth) rather than exhaust the
// stack, while 1000 levels still read.
TEST(Reader, DeepNestingIsAnErrorNotACrash) {
  auto error_of = [](const std::string& text) -> std::string {
    try {
      parse_term(text);
    } catch (const Error& e) {
      return writeq_to_string(e.term().arg(0));
    }
    return "none";
  };
  std::string s(100000, '(');
  EXPECT_EQ(error_of(s + "a" + std::string(100000, ')')), "resource_error(term_depth)");
  EXPECT_EQ(error_of(std::string(100000, '[')), "resource_error(term_depth)");
  EXPECT_EQ(error_of(std::string(1000, '(') + "a" + std::string(1000, ')')), "none");
  try {
    parse_term("f(" + std::string(100000, '{'));
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    // rfind at position 0 tests that the report starts with this prefix, which carries line and
    // column.
    EXPECT_EQ(report(e).rfind("! Resource error in line 1, column ", 0), 0u) << report(e);
  }
}

// 200000 goals make a right-nested ','/2 chain. The loop walks it through arg(1) and counts 200000
// conjuncts, and printing, reading back and copy_term must all handle the same depth.
TEST(Reader, LongConjunctionsReadAndPrintWithoutDeepRecursion) {
  std::string s = "h(X) :- ";
  for (int i = 0; i < 200000; ++i) s += (i ? ", " : "") + std::string(i % 3 ? "X>=1" : "(a;b->c)");
  Term t = parse_term(s);
  ASSERT_TRUE(t.is(":-", 2));
  Term b = t.arg(1);
  int n = 1;
  while (b.is(",", 2)) {
    ++n;
    b = b.arg(1);
  }
  EXPECT_EQ(n, 200000);
  EXPECT_TRUE(variant(parse_term(print_to_string(t)), t));
  EXPECT_TRUE(variant(copy_term(t), t));
}

TEST(Reader, ChainsMixOperatorsAsNested) {
  // Operators of the same priority in a chain nest to the right; lower ones bind tighter.
  EXPECT_EQ(writeq_to_string(parse_term("a:-b,c;d->e;f")), "a:-b,c;d->e;f");
  // The bar reads as another ;, and the chain nests to the right: (a,b) ; ((c,d) ; e).
  Term t = parse_term("(a , b ; c , d | e)");
  ASSERT_TRUE(t.is(";", 2));
  EXPECT_TRUE(t.arg(0).is(",", 2));
  ASSERT_TRUE(t.arg(1).is(";", 2));
  EXPECT_TRUE(t.arg(1).arg(0).is(",", 2));
  EXPECT_TRUE(t.arg(1).arg(1).is_atom("e"));
  t = parse_term("a -> b , c");
  ASSERT_TRUE(t.is("->", 2));
  EXPECT_TRUE(t.arg(1).is(",", 2));
}

TEST(Reader, LongLeftAssociativeChains) {
  // sum(n) builds "X = 1+1+...+1", a left-associative chain n deep whose first 1 is innermost.
  auto sum = [](int n) {
    std::string s = "X = 1";
    for (int i = 0; i < n; ++i) s += "+1";
    return s;
  };
  Term t = parse_term(sum(5000));
  EXPECT_TRUE(variant(parse_term(print_to_string(t)), t));
  // copy_term renames X, so the copy differs under compare and is only a variant.
  EXPECT_EQ(compare(copy_term(t), t) == 0, false);  // fresh X
  EXPECT_TRUE(variant(copy_term(t), t));
  // Parenthesised as kavlo writes them, ((X + 1) + 1) ..., the same chain is read as deep
  // as the stack allows.
  std::string paren = "X";
  // Each added " + 1)" closes one of the 3000 opening parentheses, giving 3000 nested +/2 terms.
  for (int i = 0; i < 3000; ++i) paren = "(" + paren;
  for (int i = 0; i < 3000; ++i) paren += " + 1)";
  t = parse_term(paren);
  EXPECT_TRUE(variant(parse_term(print_to_string(t)), t));
  // Deeper chains than any consumer is meant to walk: a resource error instead.
  try {
    // kMaxTermDepth plus 10 additions exceed the limit, so the reader must refuse the chain even
    // without parentheses.
    parse_term(sum(static_cast<int>(kMaxTermDepth) + 10));
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(writeq_to_string(e.term().arg(0)), "resource_error(term_depth)");
  }
}

TEST(Reader, LongListsAndConjunctions) {
  // The list of 100000 numbers must print back to exactly the input text. Its copy compares equal
  // because the list holds no variables.
  std::string s = "[";
  for (int i = 0; i < 100000; ++i) s += (i ? ",": "") + std::to_string(i);
  s += "]";
  Term t = parse_term(s);
  std::vector<Term> items;
  ASSERT_TRUE(t.list_items(items));
  EXPECT_EQ(items.size(), 100000u);
  EXPECT_EQ(print_to_string(t), s);
  Term c = copy_term(t);
  EXPECT_EQ(compare(c, t), 0);
}

// Operator atoms standing alone as arguments, list items or operands read as plain atoms. writeq
// wraps a prefix operator atom used as an operand, as in (dynamic)=3 and _=(-).
TEST(Reader, OperatorAtomsAsOperands) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"f(dynamic)", "f(dynamic)"},     {"[mode, public]", "[mode,public]"}, {"dynamic = 3", "(dynamic)=3"},
      {"f(- , +)", "f(-,+)"},           {"[-|+]", "[-|+]"},                  {"X = -", "_=(-)"},
      {"- - 1", "- -(1)"},              {"-(-)", "-(-)"},                     {"\\+ \\+ a", "\\+ \\+a"},
      {"f(:-)", "f(:-)"},               {"f(a, :-)", "f(a,:-)"},            {"[:-]", "[:-]"},
      {":-", ":-"},
  };
  for (auto& c : cases) {
    std::string got = writeq_to_string(parse_term(c.in));
    // A leading _G followed by digits is cut down to "_", so the case does not depend on the
    // variable's number.
    if (got.rfind("_G", 0) == 0) got = "_" + got.substr(got.find_first_not_of("_G0123456789"));
    EXPECT_EQ(got, c.out) << c.in;
  }
}

TEST(Reader, SpecialFloats) {
  // Infinities, negative zero, the smallest denormal and long fractions must read back from writeq
  // as the same double. The sign bit is compared separately because -0.0 == 0.0.
  for (double v : {HUGE_VAL, -HUGE_VAL, 0.1, -0.0, 1e300, 5e-324, 123456.789}) {
    Term t = Term::flt(v);
    Term back = parse_term(writeq_to_string(t));
    ASSERT_TRUE(back.is_float()) << writeq_to_string(t);
    EXPECT_EQ(back.float_value(), v) << writeq_to_string(t);
    EXPECT_EQ(std::signbit(back.float_value()), std::signbit(v));
  }
  // NaN never equals itself, so it is checked with isnan.
  Term nan = parse_term(writeq_to_string(Term::flt(std::nan(""))));
  ASSERT_TRUE(nan.is_float());
  EXPECT_TRUE(std::isnan(nan.float_value()));
}

TEST(Reader, ParseNumber) {
  Term t;
  EXPECT_TRUE(parse_number("12", t));
  EXPECT_EQ(t.int_value(), 12);
  EXPECT_TRUE(parse_number("-3", t));
  EXPECT_EQ(t.int_value(), -3);
  EXPECT_TRUE(parse_number("1.5", t));
  EXPECT_TRUE(t.is_float());
  EXPECT_TRUE(parse_number("0x1F", t));
  EXPECT_EQ(t.int_value(), 31);
  // parse_number takes the whole string as one number. Empty input, signs alone or doubled, blanks
  // at either end, trailing text, a dot without digits and a second dot all give false.
  for (const char* bad : {"", "-", "12a", "a", " 1", "1 ", "1.", "--1", "1.5.2"})
    EXPECT_FALSE(parse_number(bad, t)) << bad;
}

TEST(Reader, MissingFileIsExistenceError) {
  try {
    // Reading a missing path throws an existence_error/2, whose report begins with "! Existence
    // error".
    read_file("/nonexistent/file.horn");
    FAIL();
  } catch (const Error& e) {
    EXPECT_TRUE(e.term().arg(0).is("existence_error", 2));
    EXPECT_NE(report(e).find("! Existence error"), std::string::npos);
  }
}

// Random terms over atoms that need quoting, operators, numbers and variables.
struct Gen {
  // A fixed seed makes every run generate the same terms, so a failure can be repeated.
  std::mt19937 rng{12345};
  // Three variables are shared by all generated terms, so one term can hold the same variable
  // several times.
  std::vector<Term> vars{Term::var(), Term::var(), Term::var()};
  // r(n) draws uniformly from 0 to n-1.
  int r(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  Term atom() {
    // The names include solo characters, operators, the empty atom, a newline, a comment start, a
    // lone dot and a non-ASCII name, all of which writeq must render readable.
    static const char* names[] = {"a", "foo", "[]", "{}", "-", "+", ",", "|", "'", "A", "hello world", "",
                                  ":-", "\\+", "=..", "é", ";", "!", "dynamic", "is", "\n", "/*", ".", "$"};
    return Term::atom(names[r(sizeof names / sizeof *names)]);
  }
  Term num() {
    switch (r(5)) {
      case 0: return Term::integer(r(100) - 50);
      case 1: return Term::integer(mpz_class("-98765432109876543210987654321"));
      case 2: return Term::flt((r(2000) - 1000) / 8.0);
      case 3: return Term::flt(1e22);
      default: return Term::flt(-3.0e-7);
    }
  }
  Term term(int depth) {
    // At depth 0 or below, only atoms, numbers and variables are drawn, so recursion stops. Above
    // it, draws 6 to 8 all fall to the default compound.
    int k = depth <= 0 ? r(3) : r(9);
    switch (k) {
      case 0: return atom();
      case 1: return num();
      case 2: return vars[r(3)];
      case 3: case 4: {
        static const char* ops[] = {"-", "+", ",", ";", ":-", "=", "^", "**", "is", "->", "\\+", "\\",
                                    "*", "=<", ":", "dynamic", "?-", "#\\", "|", "f", "{}", "[|]"};
        const char* op = ops[r(sizeof ops / sizeof *ops)];
        // Each functor gets one or two arguments, so every name is tried with both arities.
        int n = 1 + r(2);
        std::vector<Term> args;
        for (int i = 0; i < n; ++i) args.push_back(term(depth - 1));
        return Term::compound(op, args);
      }
      case 5: {
        std::vector<Term> items;
        for (int i = r(4); i > 0; --i) items.push_back(term(depth - 1));
        // One draw in three ends the list with a generated tail term, which may make it improper.
        return Term::list(items, r(3) == 0 ? term(depth - 1) : Term());
      }
      default: {
        std::vector<Term> args;
        for (int i = 1 + r(3); i > 0; --i) args.push_back(term(depth - 1));
        // "Weird name" needs quotes as a functor.
        return Term::compound(r(2) ? "g" : "Weird name", args);
      }
    }
  }
};

// 20000 random terms of depth 4 must each read back from writeq as a variant. Text that cannot be
// read is reported, and the loop goes on.
TEST(RoundTrip, WriteqThenReadGivesAVariant) {
  Gen g;
  for (int i = 0; i < 20000; ++i) {
    Term t = g.term(4);
    std::string text = writeq_to_string(t);
    Term back;
    try {
      back = parse_term(text);
    } catch (const Error& e) {
      ADD_FAILURE() << "cannot read back " << text << ": " << e.what();
      continue;
    }
    EXPECT_TRUE(variant(t, back)) << text << "  read as  " << writeq_to_string(back);
  }
}

TEST(RoundTrip, PrintThenReadForUnquotedAtoms) {
  // print leaves atoms unquoted; for terms whose atoms need no quotes it reads back.
  Gen g;
  for (int i = 0; i < 5000; ++i) {
    Term t = g.term(4);
    // Terms whose print and writeq texts differ hold atoms that need quotes, so they are skipped.
    if (writeq_to_string(t) != print_to_string(t)) continue;
    Term back = parse_term(print_to_string(t));
    EXPECT_TRUE(variant(t, back)) << print_to_string(t);
  }
}

}  // namespace
}  // namespace term

namespace term {
namespace {

// Every clause of each .pl file under bench/chc must read without throwing and print back to text
// that reads as a variant. The counts require at least one file and more clauses than files.
TEST(RealInput, BenchmarkClauseFilesReadAndPrintBack) {
  DRUX_SHARED_FILES(paths, "bench/chc", ".pl");
  int files = 0, clauses = 0;
  for (auto& path : paths) {
    ++files;
    Reader r(read_file(path.string()), path.string());
    for (;;) {
      ReadResult res;
      ASSERT_NO_THROW(res = r.next()) << path;
      if (!res.term) break;
      ++clauses;
      std::string printed = print_to_string(res.term);
      EXPECT_TRUE(variant(parse_term(printed), res.term)) << printed;
    }
  }
  EXPECT_GT(files, 0);
  EXPECT_GT(clauses, files);
}

// The input is a multifile directive spread over lines with tabs, followed by a clause with a
// trailing comment.
TEST(RealInput, RuleFileHeaderDirective) {
  Reader r(":- multifile\n\tvar2names/2, program_node/2, node_location/2,\n\ttrans/4, local_trans/4,\n"
           "\ttrans_preds/3, program_edge/2, proc_of/2, fundec_src_file/2.\n\n"
           "trans(t_main_1, data(X_1, Y_2), data(X_1p, Y_2), (X_1p = X_1 + 1, Y_2 >= -1)). % x = x + 1;\n");
  Term d = r.next().term;
  ASSERT_TRUE(d.is(":-", 1));
  ASSERT_TRUE(d.arg(0).is("multifile", 1));
  // The predicate indicators after multifile read as one comma term, so multifile gets one
  // argument.
  EXPECT_TRUE(d.arg(0).arg(0).is(",", 2));
  Term t = r.next().term;
  ASSERT_TRUE(t.is("trans", 4));
  ASSERT_TRUE(t.arg(3).is(",", 2));
  EXPECT_TRUE(t.arg(3).arg(0).is("=", 2));
  // X_1p in the body is the same variable as in the third argument, so names are shared across the
  // whole clause.
  EXPECT_TRUE(t.arg(3).arg(0).arg(0).same(t.arg(2).arg(0)));
  ASSERT_TRUE(t.arg(3).arg(1).is(">=", 2));
  EXPECT_EQ(t.arg(3).arg(1).arg(1).int_value(), -1);
  EXPECT_FALSE(r.next().term);
}

}  // namespace
}  // namespace term
