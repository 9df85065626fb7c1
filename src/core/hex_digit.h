#pragma once
// The value of one hexadecimal digit, either case; -1 for any other character.
// Percent escapes of URIs and hex-written keys both read digits this way.

namespace game {

constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace game
