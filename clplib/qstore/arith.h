#pragma once
// Exact rationals at the boundary of the constraint solver. Inside the solver every number
// is an mpq_class (always canonical); outside it is the term rat(N, D) with D > 0 and
// gcd(N, D) = 1. This module converts between the two, reads the numbers that come from
// outside (integers, floats, rat terms), evaluates the few functions the normal form can
// meet with constant arguments, and provides the print form of rat terms.

#include "term/term.h"

#include <gmpxx.h>
#include <optional>
#include <string>

namespace clplib::qstore {

using term::Term;

// rat(N, D) of a canonical rational.
Term rat_term(const mpq_class& q);

// Reads a number term: an integer k gives k, a float its continued-fraction rational, a
// normalised rat(N, D) gives N/D. Anything else (also rat(2, 4)) gives nullopt. An
// unbound argument raises the instantiation error.
std::optional<mpq_class> getq(const Term& t);

// True for a normalised rat(N, D) term (what the store accepts as a value).
bool is_rat_term(const Term& t, mpq_class* value = nullptr);

// N / D as the nearest float (ties to even), as a floating-point division of exact
// operands rounds; 0 for N = 0, an infinity beyond the float range. D must not be 0.
double quotient_double(const mpz_class& n, const mpz_class& d);

// Float to rational by continued fractions (at most 100 partial quotients); rational to
// float after shortening both parts to about 1023 bits.
mpq_class float_rat(double f);
double rat_float(const mpq_class& q);

// base^exp. Integral exponents are exact; others go through floating point. nullopt for
// zero raised to a negative power (a division by zero) and for a floating-point power that
// is not a finite number (a negative base with a fractional exponent).
std::optional<mpq_class> expq(const mpq_class& base, const mpq_class& exp);

// The rational r with r^n = v, n an odd positive integer: exact, and the only real n-th
// root of v. nullopt when v has no rational n-th root (2 for n = 3).
std::optional<mpq_class> odd_root(const mpq_class& v, const mpz_class& n);

// The trigonometric functions, their inverses and the natural logarithm: the argument as
// a float (rat_float), the function in floating point, the value back as a rational
// (float_rat), so the results are rational approximations. nullopt when the value is not
// a finite number: an argument outside the function's domain (asin and acos beyond
// [-1, 1], log of zero or of a negative number).
std::optional<mpq_class> sinq(const mpq_class& x);
std::optional<mpq_class> cosq(const mpq_class& x);
std::optional<mpq_class> tanq(const mpq_class& x);
std::optional<mpq_class> asinq(const mpq_class& x);
std::optional<mpq_class> acosq(const mpq_class& x);
std::optional<mpq_class> atanq(const mpq_class& x);
std::optional<mpq_class> logq(const mpq_class& x);

// The printed form of rat(N, D): "3", " -3", "1/2", " -1/2".
std::string portray_rat(const mpz_class& n, const mpz_class& d);

// Installs the print hook that writes rat(N, D) terms in that form (idempotent).
void install_rat_portray();

}  // namespace clplib::qstore
