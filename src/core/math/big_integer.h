#pragma once
// Decimal floating value for idle and incremental games: 18 significant
// digits and a 32-bit decimal exponent, printed in scientific, short-scale or
// Japanese myriad notation. The value is mantissa * 10^(exponent - 17).
//
// Normal form: zero is mantissa 0 and exponent 0 (its only representation);
// any other value has exactly 18 mantissa digits, so the exponent is the power
// of ten of the leading digit (1500 is 1.5e17 with exponent 3).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace game {

class BigInteger {
 public:
  // Display notations, as scripts choose them by number.
  enum Notation : int { Scientific = 0, EnShort = 1, JaShort = 2, JaFull = 3 };

  struct SuffixRow {
    int32_t threshold;   // exponent from which the suffix applies
    const char* suffix;  // UTF-8
  };

  constexpr BigInteger() = default;

  int64_t mantissa = 0;
  int32_t exponent = 0;

  // Brings (m, e) to normal form. Exponents that leave the 32-bit range saturate.
  static BigInteger normalize(int64_t mantissa, int64_t exponent);
  static BigInteger from_int(int64_t n);
  // Throws std::runtime_error "BigInteger::from_double: non-finite input".
  static BigInteger from_double(double d);
  // Throws std::runtime_error "BigInteger::from_string: <reason>".
  static BigInteger from_string(std::string_view text);
  // The same parse for a text given by pointer and length.
  static BigInteger try_parse(const char* text, size_t length) { return from_string({text, length}); }
  static BigInteger one() { return make(100000000000000000LL, 0); }
  static BigInteger zero() { return {}; }

  bool is_zero() const { return mantissa == 0; }

  BigInteger operator+(const BigInteger& b) const;
  BigInteger operator-(const BigInteger& b) const;
  BigInteger operator*(const BigInteger& b) const;
  // Throws std::runtime_error "BigInteger::operator/: divide by zero".
  BigInteger operator/(const BigInteger& b) const;
  BigInteger negate() const;

  bool operator==(const BigInteger& b) const = default;
  bool operator<(const BigInteger& b) const;
  bool operator<=(const BigInteger& b) const { return *this < b || *this == b; }

  // Infinite or 0 beyond the double's range.
  double to_double() const;

  // The process-wide display notation (main thread only); 0 at start.
  static int notation();
  static void set_notation(int notation);

  // Text in the current notation; unknown notations print scientific.
  std::string to_display_string() const;
  // "1.5e3", "-2e0", "1e-3"; zero is "0".
  std::string format_scientific() const;
  // "1.5K", "12.34K", "1.23万"; falls back to scientific below 1 and beyond the table.
  std::string format_suffixed(std::span<const SuffixRow> table) const;

  static std::span<const SuffixRow> en_short_suffixes();
  static std::span<const SuffixRow> ja_suffixes();

 private:
  static constexpr BigInteger make(int64_t m, int32_t e) {
    BigInteger v;
    v.mantissa = m;
    v.exponent = e;
    return v;
  }
};

}  // namespace game
