/*
 * Decimal arithmetic, parsing and formatting on an 18-digit mantissa and a power-of-ten exponent.
 * Integers and parsed text enter through normalize, and doubles are first printed as text and
 * parsed; multiplication and division restore the normal form themselves with one digit shift.
 * Comparison and formatting assume that form, so a value whose fields were set by hand must be
 * normalized first. Digits that do not fit are cut off, not rounded. The display notation is one
 * shared setting, read only when text for display is made.
 */
#include "core/math/big_integer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace game {
namespace {

using u128 = unsigned __int128;

constexpr uint64_t kMinMantissa = 100000000000000000ULL;   // 10^17
constexpr uint64_t kMaxMantissa = 999999999999999999ULL;   // 10^18 - 1
constexpr int kDigits = 18;
// Below the 32-bit maximum, and small enough that the 64-bit accumulator cannot overflow before
// the check after each digit.
constexpr int64_t kMaxParsedExponent = 2000000000;

// Scripts run on the main thread only, which alone reads and sets this.
int g_notation = BigInteger::Scientific;

// The empty suffix at threshold 0 serves exponents 0 to 2, so small values print as plain numbers.
constexpr BigInteger::SuffixRow kEnShort[] = {
    {0, ""},   {3, "K"},   {6, "M"},   {9, "B"},   {12, "T"},  {15, "Qa"},
    {18, "Qi"}, {21, "Sx"}, {24, "Sp"}, {27, "Oc"}, {30, "No"}, {33, "Dc"},
};
constexpr BigInteger::SuffixRow kJa[] = {
    {0, ""},     {4, "万"},   {8, "億"},   {12, "兆"},  {16, "京"},  {20, "垓"},
    {24, "秭"},  {28, "穣"},  {32, "溝"},  {36, "澗"},  {40, "正"},  {44, "載"},
};

// Fits 64 bits for n up to 19; the callers here pass 0 to 17.
uint64_t pow10u(int n) {
  uint64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// |m| without overflow for the most negative 64-bit value.
uint64_t magnitude(int64_t m) { return m < 0 ? 0 - static_cast<uint64_t>(m) : static_cast<uint64_t>(m); }

// Pins an exponent at the nearest 32-bit limit instead of letting it wrap round to the other sign.
int32_t saturate_exponent(int64_t e) {
  if (e > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (e < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(e);
}

// `v` is already an 18-digit magnitude.
BigInteger with_sign(uint64_t v, bool negative, int64_t exponent) {
  // The cast keeps the value, since 18 digits fit a signed 64-bit integer. A shorter `v` is padded
  // by normalize.
  const int64_t m = static_cast<int64_t>(v);
  return BigInteger::normalize(negative ? -m : m, exponent);
}

[[noreturn]] void parse_error(const char* reason) {
  throw std::runtime_error(std::string("BigInteger::from_string: ") + reason);
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

// Each digit shift moves the exponent the other way, so the value is kept apart from digits cut by
// the division. A zero mantissa drops its exponent, which keeps the defaulted equality correct for
// zero.
BigInteger BigInteger::normalize(int64_t m, int64_t e) {
  if (m == 0) return {};
  uint64_t v = magnitude(m);
  while (v > kMaxMantissa) {
    v /= 10;
    ++e;
  }
  while (v < kMinMantissa) {
    v *= 10;
    --e;
  }
  const int64_t sv = static_cast<int64_t>(v);
  return make(m < 0 ? -sv : sv, saturate_exponent(e));
}

// The value is m * 10^(e - 17), so e = 17 means the plain integer. For 1500, fourteen
// multiplications by 10 give 1.5e17 and exponent 3.
BigInteger BigInteger::from_int(int64_t n) { return n == 0 ? BigInteger{} : normalize(n, 17); }

BigInteger BigInteger::from_double(double d) {
  if (!std::isfinite(d)) throw std::runtime_error("BigInteger::from_double: non-finite input");
  // Also catches negative zero, so no sign survives.
  if (d == 0.0) return {};
  // 18 significant digits as "%.17e" prints them, but independent of the
  // process locale's decimal separator.
  char buf[64];
  // The longest output is 25 characters, well within the buffer. 0.1 becomes
  // 1.00000000000000006e-01, so the mantissa shows the binary value and not the shortest decimal.
  const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific, 17);
  return from_string(std::string_view(buf, static_cast<size_t>(res.ptr - buf)));
}

// Reads blanks, an optional sign, digits with at most one '.', and an optional exponent, then
// combines them into one normalize call. Anything else throws.
BigInteger BigInteger::from_string(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && is_blank(text[begin])) ++begin;
  while (end > begin && is_blank(text[end - 1])) --end;
  if (begin == end) parse_error("empty string");
  std::string_view s = text.substr(begin, end - begin);

  size_t i = 0;
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    ++i;
    if (i == s.size()) parse_error("sign without digits");
  }

  uint64_t v = 0;
  int taken = 0;
  int64_t scale = 0;  // taken digits after the '.', minus dropped digits before it
  bool seen_dot = false, seen_digit = false;
  for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
    const char c = s[i];
    if (c == '.') {
      if (seen_dot) parse_error("multiple '.'");
      seen_dot = true;
      continue;
    }
    if (c < '0' || c > '9') parse_error("bad mantissa character");
    seen_digit = true;
    if (taken < kDigits) {
      v = v * 10 + static_cast<uint64_t>(c - '0');
      ++taken;
      if (seen_dot) ++scale;
    } else if (!seen_dot) {
      // A digit dropped before the '.' still multiplies the value by ten; one dropped after it
      // changes only precision and needs no adjustment.
      --scale;
    }
  }
  // "5." and ".5" pass, while "." and "e5" stop here.
  if (!seen_digit) parse_error("no digits in mantissa");

  int64_t x = 0;
  if (i < s.size()) {
    ++i;  // the 'e'
    if (i == s.size()) parse_error("empty exponent");
    bool exp_negative = false;
    if (s[i] == '+' || s[i] == '-') {
      exp_negative = s[i] == '-';
      ++i;
      if (i == s.size() || s[i] < '0' || s[i] > '9') parse_error("exponent sign without digits");
    }
    for (; i < s.size(); ++i) {
      if (s[i] < '0' || s[i] > '9') parse_error("bad exponent digit");
      x = x * 10 + (s[i] - '0');
      // Checked inside the loop, so a long run of digits throws before it can overflow.
      if (x > kMaxParsedExponent) parse_error("exponent overflow");
    }
    if (exp_negative) x = -x;
  }

  if (v == 0) return {};
  // For "1.5", v is 15 and scale is 1, so the exponent passed is 16; padding 15 to 18 digits takes
  // 16 steps and ends at exponent 0.
  return with_sign(v, negative, x - scale + 17);
}

BigInteger BigInteger::operator+(const BigInteger& b) const {
  if (is_zero()) return b;
  if (b.is_zero()) return *this;
  const BigInteger& hi = exponent >= b.exponent ? *this : b;
  const BigInteger& lo = exponent >= b.exponent ? b : *this;
  // Computed in 64 bits because the gap between two 32-bit exponents can exceed 32 bits.
  const int64_t k = static_cast<int64_t>(hi.exponent) - lo.exponent;
  if (k > 17) return hi;  // lo cannot reach any of hi's 18 digits
  // Both magnitudes are below 10^18, so the sum stays well inside 64 bits.
  const int64_t sum = hi.mantissa + lo.mantissa / static_cast<int64_t>(pow10u(static_cast<int>(k)));
  // For 1500 + 1, k is 3, so 1e17 shrinks to 1e14 and the sum is 1.501e17 with exponent 3.
  // Normalizing handles a carry into a 19th digit, lost leading digits after cancellation, and an
  // exact zero.
  return normalize(sum, hi.exponent);
}

BigInteger BigInteger::operator-(const BigInteger& b) const { return *this + b.negate(); }

// Zero stays in normal form, and no 18-digit mantissa overflows when negated.
BigInteger BigInteger::negate() const { return make(-mantissa, exponent); }

BigInteger BigInteger::operator*(const BigInteger& b) const {
  if (is_zero() || b.is_zero()) return {};
  const bool negative = (mantissa < 0) != (b.mantissa < 0);
  // [10^17, 10^19): needs unsigned 64 bits after the 128-bit product.
  const uint64_t p = static_cast<uint64_t>(static_cast<u128>(magnitude(mantissa)) * magnitude(b.mantissa) /
                                           kMinMantissa);
  int64_t e = static_cast<int64_t>(exponent) + b.exponent;
  uint64_t v = p;
  // One shift is enough: 5 * 4 gives p = 2e18, which becomes 2e17 with the exponent raised by 1,
  // that is 20.
  if (p > kMaxMantissa) {
    v = p / 10;
    ++e;
  }
  const int64_t sv = static_cast<int64_t>(v);
  return make(negative ? -sv : sv, saturate_exponent(e));
}

BigInteger BigInteger::operator/(const BigInteger& b) const {
  if (b.is_zero()) throw std::runtime_error("BigInteger::operator/: divide by zero");
  if (is_zero()) return {};
  const bool negative = (mantissa < 0) != (b.mantissa < 0);
  // Multiplying first keeps the digits. The quotient lies between 10^16 and 10^18, so it is at
  // most one digit short: 1 / 4 gives 2.5e16, then 2.5e17 with exponent -1.
  const uint64_t q = static_cast<uint64_t>(static_cast<u128>(magnitude(mantissa)) * kMinMantissa /
                                           magnitude(b.mantissa));
  int64_t e = static_cast<int64_t>(exponent) - b.exponent;
  uint64_t v = q;
  if (q < kMinMantissa) {
    v = q * 10;  // the 18th digit is then 0
    --e;
  }
  const int64_t sv = static_cast<int64_t>(v);
  return make(negative ? -sv : sv, saturate_exponent(e));
}

bool BigInteger::operator<(const BigInteger& b) const {
  // Zero has exponent 0, which says nothing about its size, so it must be settled before exponents
  // are compared; otherwise 0 and 0.5 would be ordered by 0 against -1.
  if (is_zero()) return b.mantissa > 0;
  if (b.is_zero()) return mantissa < 0;
  if (mantissa < 0 && b.mantissa > 0) return true;
  if (mantissa > 0 && b.mantissa < 0) return false;
  if (mantissa > 0) return exponent != b.exponent ? exponent < b.exponent : mantissa < b.mantissa;
  // Among negatives the larger magnitude is the smaller value: -2000 < -5 because 3 > 0.
  return exponent != b.exponent ? exponent > b.exponent : magnitude(mantissa) > magnitude(b.mantissa);
}

double BigInteger::to_double() const {
  if (is_zero()) return 0.0;
  // Dividing first brings the mantissa to between 1 and 10, so the power of ten alone sets the
  // range.
  return static_cast<double>(mantissa) / 1e17 * std::pow(10.0, static_cast<double>(exponent));
}

int BigInteger::notation() { return g_notation; }

// Any number is stored as given; to_display_string handles unknown ones.
void BigInteger::set_notation(int notation) { g_notation = notation; }

std::string BigInteger::to_display_string() const {
  switch (g_notation) {
    case EnShort:
      return format_suffixed(en_short_suffixes());
    case JaShort:
    case JaFull:
      return format_suffixed(ja_suffixes());
    default:
      return format_scientific();
  }
}

std::string BigInteger::format_scientific() const {
  if (is_zero()) return "0";
  const uint64_t v = magnitude(mantissa);
  const uint64_t lead = v / kMinMantissa, frac = v % kMinMantissa;
  const char* sign = mantissa < 0 ? "-" : "";
  char buf[64];
  if (frac != 0) {
    char digits[32];
    // Padding to 17 digits keeps zeros right after the point: 1.05 gives "05000000000000000",
    // trimmed to "05". As frac is not zero, trimming always leaves a digit.
    std::snprintf(digits, sizeof digits, "%017llu", static_cast<unsigned long long>(frac));
    int len = 17;
    while (len > 0 && digits[len - 1] == '0') --len;
    digits[len] = '\0';
    std::snprintf(buf, sizeof buf, "%s%llu.%se%d", sign, static_cast<unsigned long long>(lead), digits,
                  exponent);
  } else {
    std::snprintf(buf, sizeof buf, "%s%llue%d", sign, static_cast<unsigned long long>(lead), exponent);
  }
  return buf;
}

std::string BigInteger::format_suffixed(std::span<const SuffixRow> table) const {
  if (is_zero()) return "0";
  if (exponent < 0 || table.empty()) return format_scientific();
  const SuffixRow* row = nullptr;
  for (const SuffixRow& r : table) {
    // Takes the highest threshold not above the exponent, so rows may come in any order.
    if (r.threshold <= exponent && (row == nullptr || r.threshold > row->threshold)) row = &r;
  }
  if (row == nullptr) return format_scientific();
  const int64_t r = static_cast<int64_t>(exponent) - row->threshold;
  // r is one less than the number of digits before the point. The last short-scale row starts at
  // 33 and so serves exponents up to 51.
  if (r > 18) return format_scientific();
  const uint64_t v = magnitude(mantissa);
  const char* sign = mantissa < 0 ? "-" : "";
  char buf[96];
  // All 18 digits and one more zero are whole here, and 17 - r would be negative below. The
  // product stays under 10^19, within unsigned 64 bits.
  if (r == 18) {
    std::snprintf(buf, sizeof buf, "%s%llu%s", sign, static_cast<unsigned long long>(v * 10), row->suffix);
    return buf;
  }
  // d is one suffix unit in mantissa steps. For 12340, r is 1 and d is 10^16, so whole is 12,
  // cents is 34 and the text is "12.34K".
  const uint64_t d = pow10u(17 - static_cast<int>(r));
  const uint64_t whole = v / d;
  // (v mod d) * 100 reaches 10^19 for an 18-digit mantissa at r = 0, beyond a
  // signed 64-bit value but inside an unsigned one.
  const uint64_t cents = (v % d) * 100 / d;
  const auto w = static_cast<unsigned long long>(whole);
  // Trailing zeros are dropped: cents of 50 print as ".5", while 5 needs the two-digit form to
  // print as ".05".
  if (cents == 0) {
    std::snprintf(buf, sizeof buf, "%s%llu%s", sign, w, row->suffix);
  } else if (cents % 10 == 0) {
    std::snprintf(buf, sizeof buf, "%s%llu.%llu%s", sign, w, static_cast<unsigned long long>(cents / 10),
                  row->suffix);
  } else {
    std::snprintf(buf, sizeof buf, "%s%llu.%02llu%s", sign, w, static_cast<unsigned long long>(cents),
                  row->suffix);
  }
  return buf;
}

std::span<const BigInteger::SuffixRow> BigInteger::en_short_suffixes() { return kEnShort; }

std::span<const BigInteger::SuffixRow> BigInteger::ja_suffixes() { return kJa; }

}  // namespace game
