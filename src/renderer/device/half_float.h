#pragma once
// IEEE 754 half-precision conversions for RGBA16F uploads and read-backs.
#include <cstdint>

namespace game {

// Nearest half, ties to even; subnormals kept, too large gives infinity,
// NaN gives 0x7E00 with the sign.
uint16_t float_to_half(float value);
// Exact expansion (infinity, NaN and subnormals included).
float half_to_float(uint16_t half);

}  // namespace game
