// Formatted output: the ~ directives and column stops.

#include "term/error.h"
#include "term/printer.h"

#include <cmath>
#include <cstdio>

namespace term {

namespace {

// The formal format(Message) with an open context is what report() prints as a Format error.
[[noreturn]] void format_error(const std::string& msg) {
  throw_term(mk("error", {mk("format", {Term::atom(msg)}), Term::var()}));
}

// Collects the output text and handles column stops. start_col is the column where the output
// begins. seg_start and seg_col are the offset in out and the column where the current segment
// begins. fills holds the offsets and fill characters that ~t recorded in that segment.
struct Formatter {
  std::string out;
  int start_col;
  // The current column segment: text since the last column stop.
  size_t seg_start = 0;
  int seg_col;
  std::vector<std::pair<size_t, char>> fills;

  explicit Formatter(int c0) : start_col(c0), seg_col(c0) {}

  int column() const { return column_after(out, start_col); }

  // A newline inside the segment starts a new one at column 0.
  void rebase() {
    size_t nl = out.rfind('\n');
    // Only a newline inside the current segment matters. Fill points before it belong to an
    // earlier line, where padding could not move the text that follows the line break, so they are
    // dropped.
    if (nl != std::string::npos && nl + 1 > seg_start) {
      seg_start = nl + 1;
      seg_col = 0;
      std::vector<std::pair<size_t, char>> keep;
      for (auto& f : fills)
        if (f.first >= seg_start) keep.push_back(f);
      fills.swap(keep);
    }
  }

  void column_stop(int target) {
    rebase();
    int cur = column();
    if (cur < target) {
      // When the text already reaches or passes the target, nothing is padded.
      int pad = target - cur;
      if (fills.empty()) {
        out.append(static_cast<size_t>(pad), ' ');
      } else {
        // Distribute the padding over the fill points, the remainder to the last ones.
        size_t n = fills.size();
        // Each fill point gets pad / n, and the remainder goes one each to the last ones. E.g. pad
        // 7 over 3 fills gives 2, 2, 3.
        std::vector<int> share(n, pad / static_cast<int>(n));
        for (int r = pad % static_cast<int>(n), i = static_cast<int>(n) - 1; r > 0; --r, --i) ++share[i];
        // Inserting from the last fill point back to the first keeps the earlier offsets valid.
        for (size_t i = n; i-- > 0;) out.insert(fills[i].first, static_cast<size_t>(share[i]), fills[i].second);
      }
    }
    seg_start = out.size();
    // If the text already ran past the target, the next segment starts at the actual column, not
    // at the target.
    seg_col = std::max(cur, target);
    fills.clear();
  }
};

const Term& next_arg(const std::vector<Term>& args, size_t& ai) {
  // Every argument-taking directive advances ai through here, so too few arguments is reported at
  // the first directive that lacks one.
  if (ai >= args.size()) format_error("not enough arguments");
  return args[ai++];
}

mpz_class int_arg(const Term& t) {
  Term d = t.deref();
  if (d.is_var()) throw_instantiation_error();
  if (!d.is_int()) throw_type_error("integer", d);
  return d.int_value();
}

double num_arg(const Term& t) {
  Term d = t.deref();
  if (d.is_var()) throw_instantiation_error();
  if (d.is_int()) return d.int_value().get_d();
  if (d.is_float()) return d.float_value();
  throw_type_error("number", d);
}

std::string text_of_codes(const Term& t) {
  Term d = t.deref();
  // An atomic term that is not a number gives its atom name. Anything else must be a proper list
  // of codes, each written as UTF-8.
  if (d.is_atomic() && !d.is_number()) return d.atom_value().name();
  std::vector<Term> items;
  if (!d.list_items(items)) throw_type_error("codes", d);
  std::string s;
  for (auto& c : items) {
    Term x = c.deref();
    // A code must be an integer that fits an unsigned long before it is encoded.
    if (!x.is_int() || !x.int_value().fits_ulong_p()) throw_type_error("character_code", x);
    append_utf8(s, x.int_value().get_ui());
  }
  return s;
}

std::string atomic_text(const Term& t) {
  Term d = t.deref();
  if (d.is_var()) throw_instantiation_error();
  if (d.is_compound()) throw_type_error("atomic", d);
  return d.is_atom() ? d.atom_value().name() : write_to_string(d);
}

// A comma goes before each digit where a multiple of group digits remains. E.g. "1234567" with 3
// puts commas before i=1 and i=4, giving "1,234,567".
std::string group_digits(const std::string& digits, int group) {
  std::string r;
  int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % group == 0) r += ',';
    r += digits[i];
  }
  return r;
}

}  // namespace

// The format string is scanned once, left to right. Literal characters are copied, and each ~
// directive consumes its arguments in order. The column stops of the Formatter count from
// start_column.
std::string format_to_string(std::string_view fmt, const std::vector<Term>& args, int start_column) {
  Formatter F(start_column);
  size_t ai = 0;
  for (size_t i = 0; i < fmt.size(); ++i) {
    char ch = fmt[i];
    if (ch != '~') {
      F.out += ch;
      continue;
    }
    // A ~ at the very end of fmt is an error.
    if (++i >= fmt.size()) format_error("truncated directive");
    // Numeric argument: digits, `c (a character), or * (taken from the arguments).
    long num = -1;
    if (fmt[i] == '*') {
      mpz_class v = int_arg(next_arg(args, ai));
      if (v < 0 || v > 100000) format_error("bad * argument");
      num = v.get_si();
      ++i;
    } else if (fmt[i] == '`') {
      if (i + 1 >= fmt.size()) format_error("truncated directive");
      // `c takes the byte value of the next character as the number; e.g. ~`-t records '-' as the
      // fill character.
      num = static_cast<unsigned char>(fmt[i + 1]);
      i += 2;
    } else {
      while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
        // num is -1 while no digit has been read, so the first digit starts the number from 0. The
        // cap bounds the repeat counts and columns that num can ask for.
        num = (num < 0 ? 0 : num) * 10 + (fmt[i] - '0');
        if (num > 100000) format_error("numeric argument too large");
        ++i;
      }
    }
    if (i >= fmt.size()) format_error("truncated directive");
    char d = fmt[i];
    switch (d) {
      case 'w': F.out += write_to_string(next_arg(args, ai)); break;
      case 'p': F.out += print_to_string(next_arg(args, ai)); break;
      case 'q': F.out += writeq_to_string(next_arg(args, ai)); break;
      case 'a': F.out += atomic_text(next_arg(args, ai)); break;
      case 'd':
      case 'D': {
        mpz_class v = int_arg(next_arg(args, ai));
        bool neg = v < 0;
        std::string digits = neg ? mpz_class(-v).get_str() : v.get_str();
        std::string frac;
        // A positive num puts that many digits after a point. E.g. ~2d of 5 pads "5" to "005",
        // which splits into "0" and "05", giving "0.05".
        if (num > 0) {
          if (digits.size() <= static_cast<size_t>(num))
            digits.insert(0, static_cast<size_t>(num) + 1 - digits.size(), '0');
          frac = digits.substr(digits.size() - num);
          digits.erase(digits.size() - num);
        }
        // ~D groups only the integer part, after the fraction is split off.
        if (d == 'D') digits = group_digits(digits, 3);
        F.out += (neg ? "-" : "") + digits + (frac.empty() ? "" : "." + frac);
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'g':
      case 'E':
      case 'G': {
        const Term& a = next_arg(args, ai);
        int prec = num < 0 ? 6 : static_cast<int>(num);
        Term x = a.deref();
        // An integer that does not fit a long is printed exactly, with prec zeros after the point,
        // rather than through a double.
        if ((d == 'f' || d == 'F') && x.is_int() && !x.int_value().fits_slong_p()) {
          // Exact for big integers.
          F.out += x.int_value().get_str();
          if (prec > 0) F.out += "." + std::string(static_cast<size_t>(prec), '0');
          break;
        }
        double v = num_arg(a);
        // This builds "%.*X" with X the directive letter, where ~F uses 'f'. The first snprintf
        // only measures the length, and the second fills a buffer of that length plus the
        // terminator.
        char spec[8] = {'%', '.', '*', static_cast<char>(d == 'F' ? 'f' : d), 0};
        int n = std::snprintf(nullptr, 0, spec, prec, v);
        std::string buf(static_cast<size_t>(n) + 1, '\0');
        std::snprintf(buf.data(), buf.size(), spec, prec, v);
        buf.resize(static_cast<size_t>(n));
        F.out += buf;
        break;
      }
      case 'n':
        F.out.append(num < 0 ? 1 : static_cast<size_t>(num), '\n');
        break;
      case 'c': {
        mpz_class v = int_arg(next_arg(args, ai));
        if (v < 0 || v > 0x10FFFF) format_error("bad character code");
        // num is a repeat count; e.g. ~3c of 120 writes "xxx".
        for (long k = 0; k < (num < 0 ? 1 : num); ++k) append_utf8(F.out, v.get_ui());
        break;
      }
      case 'r':
      case 'R': {
        mpz_class v = int_arg(next_arg(args, ai));
        if (num < 2 || num > 36) format_error("bad radix");
        // A negative base makes GMP write the digits above 9 in upper case, which is how ~R
        // differs from ~r.
        std::string s = v.get_str(static_cast<int>(d == 'R' ? -num : num));
        F.out += s;
        break;
      }
      case 's': F.out += text_of_codes(next_arg(args, ai)); break;
      case 'i': next_arg(args, ai); break;
      case '~': F.out += '~'; break;
      // ~t records a fill point at the current end of the output, with a space as the default fill
      // character.
      case 't': F.fills.emplace_back(F.out.size(), num < 0 ? ' ' : static_cast<char>(num)); break;
      case '|': {
        F.rebase();
        // ~| without a number sets a column stop at the current column, which ends the segment
        // without padding.
        int target = num < 0 ? F.column() : static_cast<int>(num);
        F.column_stop(target);
        break;
      }
      case '+': {
        F.rebase();
        // ~+ counts from the column where the segment starts, 8 columns by default.
        int target = F.seg_col + (num < 0 ? 8 : static_cast<int>(num));
        F.column_stop(target);
        break;
      }
      default:
        format_error(std::string("unknown directive ~") + d);
    }
  }
  // Arguments left over after the whole format string is read are an error.
  if (ai < args.size()) format_error("too many arguments");
  return F.out;
}

void format(Out& out, std::string_view fmt, const std::vector<Term>& args) {
  // Formatting starts at the current column of out, so column stops line up with text already
  // written.
  out.put(format_to_string(fmt, args, out.column()));
}

}  // namespace term
