/*
 * Turns a double into text by dealing with NaN, infinities, the sign and zero first, then finding
 * the shortest digits that read back equal and laying them out in fixed or scientific form. The
 * digit search also reports where the decimal point falls, and that position alone picks the
 * layout. The text goes into a buffer the caller provides, and the string version wraps this with
 * a buffer on the stack.
 */
#include "luau/runtime/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace game::luau {
namespace {

// The shortest significand (as decimal digits) and its exponent: value =
// 0.d1d2d3... * 10^dot. printf's %e rounds correctly, so the first precision
// whose digits read back as `n` gives the shortest round-trip form.
int shortest_digits(double n, char* digits, int* dot) {
  char tmp[64];
  // Precision 16 means 17 significant digits, enough for every double, so the last round needs no
  // read-back.
  for (int precision = 0; precision <= 16; ++precision) {
    std::snprintf(tmp, sizeof tmp, "%.*e", precision, n);
    if (precision == 16 || std::strtod(tmp, nullptr) == n) break;
  }
  // tmp is d[.ddd]e[+-]xx
  int len = 0;
  const char* p = tmp;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits[len++] = *p;
  int exp10 = std::atoi(p + 1);
  while (len > 1 && digits[len - 1] == '0') --len;
  digits[len] = 0;
  *dot = exp10 + 1;
  return len;
}

}  // namespace

int format_number(char* buf, double n) {
  char* out = buf;
  if (std::isnan(n)) {
    std::memcpy(buf, "nan", 4);
    return 3;
  }
  if (std::isinf(n)) {
    const char* s = n < 0 ? "-inf" : "inf";
    std::strcpy(buf, s);
    return static_cast<int>(std::strlen(s));
  }
  // signbit also catches negative zero, which n < 0 would miss, so -0.0 becomes "-0".
  if (std::signbit(n)) {
    *out++ = '-';
    n = -n;
  }
  if (n == 0) {
    *out++ = '0';
    *out = 0;
    return static_cast<int>(out - buf);
  }
  char digits[32];
  int dot = 0;
  int len = shortest_digits(n, digits, &dot);
  // 0.000001 has the digit "1" and dot -5, so it stays fixed; 1e21 has dot 22 and goes scientific.
  if (dot >= -5 && dot <= 21) {
    if (dot <= 0) {
      *out++ = '0';
      *out++ = '.';
      for (int i = 0; i < -dot; ++i) *out++ = '0';
      std::memcpy(out, digits, len);
      out += len;
    } else if (dot >= len) {
      std::memcpy(out, digits, len);
      out += len;
      for (int i = len; i < dot; ++i) *out++ = '0';
    } else {
      std::memcpy(out, digits, dot);
      out += dot;
      *out++ = '.';
      std::memcpy(out, digits + dot, len - dot);
      out += len - dot;
    }
  } else {
    *out++ = digits[0];
    if (len > 1) {
      *out++ = '.';
      std::memcpy(out, digits + 1, len - 1);
      out += len - 1;
    }
    // dot counts from before the first digit, while scientific form puts one digit ahead of the
    // point, hence the 1 less.
    int e = dot - 1;
    out += std::snprintf(out, 8, "e%c%02d", e < 0 ? '-' : '+', e < 0 ? -e : e);
  }
  *out = 0;
  return static_cast<int>(out - buf);
}

std::string number_to_text(double n) {
  char buf[kNumberTextMax];
  int len = format_number(buf, n);
  return std::string(buf, len);
}

}  // namespace game::luau
