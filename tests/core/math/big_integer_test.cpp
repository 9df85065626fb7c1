/*
 * Pins down a decimal number type that keeps 18 significant digits and a separate power of ten, so
 * that its value is mantissa / 10^17 * 10^exponent. Nonzero results are brought to a mantissa of
 * exactly 18 digits, and zero to 0 with exponent 0, which lets the tests compare fields directly.
 * Expected values come either from the parser or from a helper that sets the raw fields. The
 * display notation is shared state of the class, so the helper that changes it puts it back.
 */
#include "core/math/big_integer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace game {

// GoogleTest finds this by argument-dependent lookup, so it has to sit in the type's own namespace
// and not in the unnamed one below. Printing the raw fields shows a difference in form that a
// formatted number could hide.
void PrintTo(const BigInteger& v, std::ostream* os) { *os << v.mantissa << "@" << v.exponent; }

namespace {

// The smallest normal mantissa, which stands for 1; the constant after it is the largest, just
// under 10.
constexpr int64_t k17 = 100000000000000000LL;  // 10^17
constexpr int64_t kMaxMantissa = 999999999999999999LL;

// Sets the fields without normalising, so the caller must pass a value already in normal form. It
// can also build exponents that the parser refuses.
BigInteger big(int64_t m, int32_t e) {
  BigInteger v;
  v.mantissa = m;
  v.exponent = e;
  return v;
}

BigInteger parse(const char* s) { return BigInteger::from_string(s); }

// Formats under one notation and then restores the previous one, because the setting outlives the
// call and would change what later tests print.
std::string in_notation(const BigInteger& v, int notation) {
  const int saved = BigInteger::notation();
  BigInteger::set_notation(notation);
  std::string s = v.to_display_string();
  BigInteger::set_notation(saved);
  return s;
}

std::string error_of(const char* text) {
  try {
    BigInteger::from_string(text);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  // Returned when the parse succeeds, so that a missing error shows up as a mismatch with the
  // expected message.
  return "(no error)";
}

TEST(BigInteger, NormalFormAndConstructors) {
  EXPECT_EQ(BigInteger::one(), big(k17, 0));
  EXPECT_EQ(BigInteger::from_int(0), big(0, 0));
  // 1500 is 1.5 * 10^3: mantissa 150000000000000000 and exponent 3.
  EXPECT_EQ(BigInteger::from_int(1500), big(15 * k17 / 10, 3));
  EXPECT_EQ(BigInteger::from_int(-2), big(-2 * k17, 0));
  // Zero drops whatever exponent it is given. Otherwise two zeros could compare unequal.
  EXPECT_EQ(BigInteger::normalize(0, 55), big(0, 0));
  // The input has 19 digits, so the final 9 is dropped and the exponent rises from 17 to 18.
  EXPECT_EQ(BigInteger::normalize(12345678901234567890ULL / 10, 17), big(123456789012345678LL, 17 + 1));
  // The most negative 64-bit value normalises and terminates.
  const BigInteger min = BigInteger::from_int(std::numeric_limits<int64_t>::min());
  // The magnitude, 9223372036854775808, does not fit in a signed 64-bit integer, so it cannot be
  // found by plain negation. Cutting it to 18 digits drops the 8, which gives the same digits as
  // the maximum below.
  EXPECT_EQ(min, big(-922337203685477580LL, 18));
  EXPECT_EQ(BigInteger::from_int(std::numeric_limits<int64_t>::max()), big(922337203685477580LL, 18));
}

TEST(BigInteger, ParsesTheSameValueFromEveryForm) {
  // Surrounding whitespace, a plus sign, trailing zeros, either case of e and a shifted point must
  // all lead to the same fields.
  for (const char* text : {"1500", "1.5e3", "0.0015e6", "  +1500\t\n", "1500.000", "15E2", "150000e-2"}) {
    EXPECT_EQ(parse(text), big(15 * k17 / 10, 3)) << text;
  }
  EXPECT_EQ(parse("-0"), BigInteger{});
  EXPECT_EQ(parse("0.000"), BigInteger{});
  EXPECT_EQ(parse("-2"), big(-2 * k17, 0));
  EXPECT_EQ(parse("0.1"), big(k17, -1));
  EXPECT_EQ(parse(".5"), big(5 * k17, -1));
  EXPECT_EQ(parse("5."), big(5 * k17, 0));
}

TEST(BigInteger, LongMantissasKeepEighteenDigits) {
  // 22 digits: the first 18 are kept and the exponent is 21.
  EXPECT_EQ(parse("1234567890123456789012"), big(123456789012345678LL, 21));
  // 20 digits stand before the point, so the exponent is 19. The dropped digits, including those
  // after the point, still count for the size but not for the mantissa.
  EXPECT_EQ(parse("12345678901234567890.12"), big(123456789012345678LL, 19));
  // Leading zeros count among the 18 taken digits.
  EXPECT_EQ(parse("000000000000000000001"), BigInteger{});
  EXPECT_EQ(parse("0.0000000000000000001"), BigInteger{});
  // 19 digits: the "2" is the 19th and is dropped.
  EXPECT_EQ(parse("0.000000000000000012"), big(k17, -17));
  // With one zero fewer than above, the 2 is the 18th digit and is kept.
  EXPECT_EQ(parse("0.00000000000000012"), big(12 * k17 / 10, -16));
}

TEST(BigInteger, ParseErrors) {
  struct Case {
    const char* text;
    const char* reason;
  };
  // Similar inputs have separate reasons: "1e" has nothing after the e, while "1e+" has a sign but
  // no digits. Text made only of whitespace counts as empty.
  const Case cases[] = {
      {"1e", "empty exponent"},
      {"1e+", "exponent sign without digits"},
      {"1e-x", "exponent sign without digits"},
      {"1.2.3", "multiple '.'"},
      {"1x", "bad mantissa character"},
      {"+", "sign without digits"},
      {"e5", "no digits in mantissa"},
      {".", "no digits in mantissa"},
      {"-.e1", "no digits in mantissa"},
      {" \t\r\n\v\f", "empty string"},
      {"", "empty string"},
      {"1e5x", "bad exponent digit"},
      {"1 2", "bad mantissa character"},
      {"1e2000000001", "exponent overflow"},
      {"1e99999999999999999999", "exponent overflow"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(c.text), std::string("BigInteger::from_string: ") + c.reason) << c.text;
  }
  // The limit of 2000000000 is inclusive for both signs, and it lies inside the 32-bit range of
  // the exponent field.
  EXPECT_EQ(parse("1e2000000000"), big(k17, 2000000000));
  EXPECT_EQ(parse("1e-2000000000"), big(k17, -2000000000));
}

TEST(BigInteger, FromDouble) {
  EXPECT_EQ(BigInteger::from_double(0.0), BigInteger{});
  EXPECT_EQ(BigInteger::from_double(-0.0), BigInteger{});
  EXPECT_EQ(BigInteger::from_double(1500.0), big(15 * k17 / 10, 3));
  // 0.1 as a double is not 0.1 exactly, unlike the parsed text.
  EXPECT_EQ(BigInteger::from_double(0.1), big(k17 + 6, -1));
  EXPECT_NE(BigInteger::from_double(0.1), parse("0.1"));
  EXPECT_EQ(BigInteger::from_double(-2.5e300).exponent, 300);
  // This value is exact in binary and has only 12 digits, so here the double and the text agree.
  EXPECT_EQ(BigInteger::from_double(123456789.125), parse("123456789.125"));
  EXPECT_EQ(BigInteger::from_double(5e-324).exponent, -324);
  for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
    // The inner handler checks the message and rethrows, so that EXPECT_THROW can still check the
    // type.
    EXPECT_THROW(
        {
          try {
            BigInteger::from_double(bad);
          } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "BigInteger::from_double: non-finite input");
            throw;
          }
        },
        std::runtime_error);
  }
}

TEST(BigInteger, FromDoubleIgnoresTheDecimalSeparatorOfTheLocale) {
  const char* saved = std::setlocale(LC_NUMERIC, nullptr);
  // Copied to a string because a later setlocale call may overwrite the text the pointer refers
  // to.
  const std::string restore = saved ? saved : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no comma locale installed";
  const BigInteger v = BigInteger::from_double(1.5);
  // The locale belongs to the whole process, so it is restored before the check and before any
  // other test runs.
  std::setlocale(LC_NUMERIC, restore.c_str());
  EXPECT_EQ(v, parse("1.5"));
}

TEST(BigInteger, Addition) {
  struct Case {
    BigInteger a, b, sum;
  };
  // The operand with the smaller exponent loses one digit for each power of ten between them. At
  // 17 apart, 10^17 shrinks to 1 and still counts; at 18 it is gone. In the last row the sum
  // 1999999999999999998 has 19 digits, so its last digit is dropped and the exponent becomes 1.
  const Case cases[] = {
      {parse("1e18"), parse("1"), parse("1e18")},                   // exponents 18 apart
      {parse("1e17"), parse("1"), big(k17 + 1, 17)},                // 17 apart: still reaches
      {parse("1500"), parse("-1500"), BigInteger{}},                // cancels to zero
      {parse("999"), parse("1"), parse("1000")},                    // carries into a new digit
      {parse("0"), parse("-7"), parse("-7")},
      {parse("7"), parse("0"), parse("7")},
      {parse("1000"), parse("-1"), parse("999")},
      {parse("-2.5"), parse("1"), parse("-1.5")},
      {big(kMaxMantissa, 0), big(kMaxMantissa, 0), big(199999999999999999LL, 1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a + c.b, c.sum) << c.a.format_scientific() << " + " << c.b.format_scientific();
    EXPECT_EQ(c.b + c.a, c.sum);
  }
  const BigInteger a = parse("123.456");
  EXPECT_EQ(a - a, BigInteger{});
  // Equal operands must leave no trace of their exponent, 2 here.
  EXPECT_EQ((a - a).exponent, 0);
  EXPECT_EQ(parse("5") - parse("7"), parse("-2"));
  EXPECT_EQ(BigInteger{}.negate(), BigInteger{});
  EXPECT_EQ(parse("4").negate(), parse("-4"));
}

TEST(BigInteger, MultiplicationAndDivision) {
  EXPECT_EQ(parse("2") * parse("3"), parse("6"));
  EXPECT_EQ(parse("5") * parse("5"), parse("25"));           // crosses into a new digit
  EXPECT_EQ(parse("-4") * parse("2.5"), parse("-10"));
  EXPECT_EQ(parse("-4") * parse("-2.5"), parse("10"));
  EXPECT_EQ(parse("0") * parse("9"), BigInteger{});
  // The raw product has 36 digits and needs more than 64 bits. Dividing by 10^17 leaves
  // 9999999999999999980, which loses its last digit and moves the exponent to 1.
  EXPECT_EQ(big(kMaxMantissa, 0) * big(kMaxMantissa, 0), big(999999999999999998LL, 1));
  EXPECT_EQ(parse("1e300") * parse("1e300"), parse("1e600"));
  // A product of exactly 10^18 - 1 keeps its 18 digits; 10^18 is the first
  // that moves the exponent. Signs and exponents follow either way.
  EXPECT_EQ(big(kMaxMantissa, 4) * BigInteger::one(), big(kMaxMantissa, 4));
  EXPECT_EQ(big(-kMaxMantissa, 2) * big(k17, -7), big(-kMaxMantissa, -5));
  // 2 * 5 = 10 carries once, so the exponent is 3 + 1 + 1 = 5.
  EXPECT_EQ(big(2 * k17, 3) * big(5 * k17, 1), big(k17, 5));
  EXPECT_EQ(big(2 * k17, 0) * big(-5 * k17, 0), big(-k17, 1));

  // The quotient has 17 digits, 33333333333333333, and is multiplied by ten to fill the mantissa.
  // That is why the last digit is 0 and not 3.
  EXPECT_EQ(parse("1") / parse("3"), big(333333333333333330LL, -1));
  EXPECT_EQ(parse("2") / parse("2"), BigInteger::one());
  // A quotient of exactly 10^17 keeps its exponent; just below, it shifts.
  EXPECT_EQ(big(3 * k17, 5) / big(3 * k17, 2), big(k17, 3));
  // The same shift at the edge: 99999999999999999 becomes 999999999999999990 with exponent -1.
  EXPECT_EQ(big(k17, 0) / big(k17 + 1, 0), big(999999999999999990LL, -1));
  EXPECT_EQ(parse("-9") / parse("3"), parse("-3"));
  EXPECT_EQ(parse("0") / parse("3"), BigInteger{});
  EXPECT_EQ(parse("1e-300") / parse("1e300"), parse("1e-600"));
  try {
    (void)(parse("1") / BigInteger{});
    FAIL() << "no throw";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "BigInteger::operator/: divide by zero");
  }
}

TEST(BigInteger, ExponentsSaturateInsteadOfWrapping) {
  // Built from raw fields because the parser stops at 2000000000. Adding two such exponents would
  // wrap in 32 bits.
  const BigInteger huge = big(k17, std::numeric_limits<int32_t>::max());
  EXPECT_EQ((huge * huge).exponent, std::numeric_limits<int32_t>::max());
  const BigInteger tiny = big(k17, std::numeric_limits<int32_t>::min());
  EXPECT_EQ((tiny / huge).exponent, std::numeric_limits<int32_t>::min());
  // The gap between these exponents is 2^32 - 1, itself too large for a 32-bit integer, yet the
  // larger operand must come back unchanged.
  EXPECT_EQ((huge + tiny), huge);
  EXPECT_TRUE(std::isinf(huge.to_double()));
  EXPECT_EQ(tiny.to_double(), 0.0);
}

TEST(BigInteger, Ordering) {
  struct Case {
    const char *a, *b;
  };
  // Comparing exponents alone is not enough. A larger exponent makes a negative number smaller,
  // and zero, stored with exponent 0, must still sort below 1e-100.
  const Case less[] = {{"-1e10", "-1e9"}, {"-5", "3"}, {"0", "1e-100"}, {"-1e-100", "0"},
                       {"2", "3"},        {"9", "10"}, {"-3", "-2"},    {"1e5", "1.5e5"}};
  for (const Case& c : less) {
    EXPECT_TRUE(parse(c.a) < parse(c.b)) << c.a << " < " << c.b;
    EXPECT_FALSE(parse(c.b) < parse(c.a)) << c.b << " < " << c.a;
    EXPECT_TRUE(parse(c.a) <= parse(c.b));
    EXPECT_FALSE(parse(c.b) <= parse(c.a));
  }
  EXPECT_FALSE(parse("0") < parse("0"));
  EXPECT_TRUE(parse("0") <= parse("0"));
  EXPECT_TRUE(parse("4") <= parse("4"));
}

TEST(BigInteger, ToDouble) {
  EXPECT_EQ(BigInteger{}.to_double(), 0.0);
  EXPECT_DOUBLE_EQ(parse("1500").to_double(), 1500.0);
  EXPECT_DOUBLE_EQ(parse("-2.5e-3").to_double(), -0.0025);
  // Beyond the range of a double the result is infinity or, on the small side, zero; neither case
  // throws.
  EXPECT_TRUE(std::isinf(parse("1e400").to_double()));
  EXPECT_EQ(parse("1e-400").to_double(), 0.0);
}

TEST(BigInteger, Scientific) {
  struct Case {
    const char* text;
    const char* out;
  };
  // Trailing zeros of the mantissa are trimmed, and the exponent is printed even when it is 0,
  // except for zero itself.
  const Case cases[] = {{"1500", "1.5e3"},      {"-2", "-2e0"},
                        {"0.001", "1e-3"},      {"0", "0"},
                        {"123456789012345678", "1.23456789012345678e17"},
                        {"1.00000000000000001", "1.00000000000000001e0"},
                        {"-1e-2000000000", "-1e-2000000000"}};
  for (const Case& c : cases) EXPECT_EQ(parse(c.text).format_scientific(), c.out) << c.text;
}

TEST(BigInteger, EveryNotation) {
  struct Case {
    const char* text;
    const char *scientific, *en_short, *ja;
  };
  // Decimals are cut, not rounded: 12345 gives 12.34K. Values below 1 fall back to scientific. The
  // last suffix keeps absorbing digits up to 10^18 of its unit: Dc is 10^33, so 1e51 still uses it
  // and 1e52 does not; 載 is 10^44, so its last power is 1e62.
  const Case cases[] = {
      {"1500", "1.5e3", "1.5K", "1500"},
      {"12345", "1.2345e4", "12.34K", "1.23万"},
      {"1050", "1.05e3", "1.05K", "1050"},
      {"-1500", "-1.5e3", "-1.5K", "-1500"},
      {"999.999", "9.99999e2", "999.99", "999.99"},
      {"0.5", "5e-1", "5e-1", "5e-1"},
      {"0", "0", "0", "0"},
      {"1e8", "1e8", "100M", "1億"},
      {"2.5e12", "2.5e12", "2.5T", "2.5兆"},
      {"1e51", "1e51", "1000000000000000000Dc", "10000000載"},
      {"1e52", "1e52", "1e52", "100000000載"},
      {"1e62", "1e62", "1e62", "1000000000000000000載"},
      {"1e63", "1e63", "1e63", "1e63"},
  };
  for (const Case& c : cases) {
    const BigInteger v = parse(c.text);
    EXPECT_EQ(in_notation(v, BigInteger::Scientific), c.scientific) << c.text;
    EXPECT_EQ(in_notation(v, BigInteger::EnShort), c.en_short) << c.text;
    EXPECT_EQ(in_notation(v, BigInteger::JaShort), c.ja) << c.text;
    EXPECT_EQ(in_notation(v, BigInteger::JaFull), c.ja) << c.text;
    EXPECT_EQ(in_notation(v, 17), c.scientific) << c.text;  // unknown notation
  }
  // Confirms that the helper left the shared notation at its starting value.
  EXPECT_EQ(BigInteger::notation(), 0);
}

TEST(BigInteger, LargestMantissaPrintsTheRightDigits) {
  // (v mod D) * 100 for an 18-digit mantissa at the start of a suffix row
  // exceeds a signed 64-bit value; the two decimals must still be 99.
  struct Case {
    int64_t mantissa;
    int32_t exponent;
    const char *en_short, *ja;
  };
  // At exponent 51 the count of Dc is 9999999999999999990, above the signed 64-bit maximum of
  // 9223372036854775807. The same mantissa at exponent 33 gives 9.99 in one system and 99.99 in
  // the other because 溝 is 10^32. In the last row 1.009 is cut to 1.00, and the zeros are then
  // trimmed.
  const Case cases[] = {
      {kMaxMantissa, 0, "9.99", "9.99"},
      {kMaxMantissa, 3, "9.99K", "9999.99"},
      {kMaxMantissa, 4, "99.99K", "9.99万"},
      {-kMaxMantissa, 33, "-9.99Dc", "-99.99溝"},
      {kMaxMantissa, 51, "9999999999999999990Dc", "99999999.99載"},
      {k17 + 9 * (k17 / 1000), 0, "1", "1"},  // 1.009: the third decimal is truncated
  };
  for (const Case& c : cases) {
    const BigInteger v = big(c.mantissa, c.exponent);
    EXPECT_EQ(in_notation(v, BigInteger::EnShort), c.en_short) << c.exponent;
    EXPECT_EQ(in_notation(v, BigInteger::JaShort), c.ja) << c.exponent;
  }
}

}  // namespace
}  // namespace game
