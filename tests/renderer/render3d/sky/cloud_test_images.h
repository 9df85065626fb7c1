#pragma once
// Cloud map files made by the tests: RGBA8 pixels written as PNG or JPEG
// with stb_image_write, and a few pixel patterns.
#include <stb/stb_image_write.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace game::cloud_test {

inline void append_bytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

inline std::string png_of(const std::vector<uint8_t>& rgba, int w, int h) {
  std::string out;
  stbi_write_png_to_func(append_bytes, &out, w, h, 4, rgba.data(), w * 4);
  return out;
}

inline std::string jpeg_of(const std::vector<uint8_t>& rgba, int w, int h) {
  std::string out;
  stbi_write_jpg_to_func(append_bytes, &out, w, h, 4, rgba.data(), 90);
  return out;
}

inline std::vector<uint8_t> uniform_rgba(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = r;
    px[i + 1] = g;
    px[i + 2] = b;
    px[i + 3] = a;
  }
  return px;
}

// Black with a white disc of `radius` rows around the zenith (row 0): in a
// map of the upper hemisphere that is a round cloud straight overhead.
inline std::vector<uint8_t> zenith_disc_rgba(int w, int h, int radius) {
  std::vector<uint8_t> px = uniform_rgba(w, h, 0, 0, 0, 255);
  for (int y = 0; y < radius && y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = p[1] = p[2] = 255;
    }
  }
  return px;
}

}  // namespace game::cloud_test
