#pragma once
// Small Radiance .hdr files built in memory for the sky tests: flat RGBE
// pixels for images under 8 wide, run-length scanlines otherwise.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace game::skytest {

// One RGBE texel for a value that has an exact encoding (mantissa byte m,
// value m x 2^(e - 136)).
inline std::array<uint8_t, 4> rgbe(uint8_t r, uint8_t g, uint8_t b, uint8_t e) { return {r, g, b, e}; }

inline std::string hdr_file(int32_t width, int32_t height, const std::array<uint8_t, 4>& texel,
                            const char* magic = "#?RADIANCE") {
  std::string out = std::string(magic) + "\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " +
                    std::to_string(width) + "\n";
  for (int32_t y = 0; y < height; ++y) {
    if (width < 8 || width >= 32768) {
      for (int32_t x = 0; x < width; ++x) out.append(reinterpret_cast<const char*>(texel.data()), 4);
      continue;
    }
    out += static_cast<char>(2);
    out += static_cast<char>(2);
    out += static_cast<char>(width >> 8);
    out += static_cast<char>(width & 0xFF);
    for (int k = 0; k < 4; ++k) {
      for (int32_t x = 0; x < width;) {
        const int32_t n = std::min(128, width - x);
        out += static_cast<char>(n);
        out.append(static_cast<size_t>(n), static_cast<char>(texel[static_cast<size_t>(k)]));
        x += n;
      }
    }
  }
  return out;
}

}  // namespace game::skytest
