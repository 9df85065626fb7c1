#pragma once
// The whole-number test behind the mask keys of the scene readers and the
// integer checks of the script bindings.
#include <cstdint>

namespace game {

// A whole, non-negative value no greater than `max` (NaN refused).
inline bool is_whole_number_in_range(double value, double max) {
  // The upper guard keeps the integer conversion defined for any `max`.
  if (!(value >= 0.0) || value > max || value >= 18446744073709551616.0) return false;
  return static_cast<double>(static_cast<uint64_t>(value)) == value;
}

}  // namespace game
