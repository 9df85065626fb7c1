#pragma once
// Luau's text form of a number: the shortest digits that read back to the same
// double, fixed notation while the decimal point lies within 21 places of the
// first digit (down to 0.000001), scientific otherwise ("1e+21", "1e-07").
#include <string>

namespace game::luau {

// Enough for any double in this form, with the terminating zero.
constexpr int kNumberTextMax = 48;

// Writes the text of `n` into `buf` (at least kNumberTextMax bytes), zero-terminated;
// returns the length.
int format_number(char* buf, double n);

std::string number_to_text(double n);

}  // namespace game::luau
