#include "renderer/render3d/sky_panorama.h"

#include <stb/stb_image.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "assets/sky_file_checks.h"

namespace game {
namespace {

constexpr float kHalfMax = 65504.0f;

std::string cut_off(int64_t row) { return "the pixel data is cut off in row " + std::to_string(row); }

// Offset of the first pixel byte: after the header's empty line and the
// resolution line. npos when either is missing.
size_t pixel_data_start(const uint8_t* bytes, size_t size) {
  size_t at = 0;
  bool previous_empty = false;
  while (at < size) {
    const void* nl = std::memchr(bytes + at, '\n', size - at);
    if (nl == nullptr) return std::string::npos;
    const size_t end = static_cast<size_t>(static_cast<const uint8_t*>(nl) - bytes);
    const bool empty = end == at;
    at = end + 1;
    if (previous_empty) return at;  // this was the resolution line
    previous_empty = empty;
  }
  return std::string::npos;
}

}  // namespace

float clamp_panorama_value(float value) {
  if (!(value >= 0.0f)) return 0.0f;  // negative and NaN
  return value > kHalfMax ? kHalfMax : value;
}

std::string check_hdr_pixel_stream(const uint8_t* bytes, size_t size, int32_t width, int32_t height) {
  const size_t start = pixel_data_start(bytes, size);
  if (start == std::string::npos) return "the header has no resolution line";
  const uint8_t* p = bytes + start;
  const uint8_t* end = bytes + size;
  const int64_t w = width, h = height;
  auto flat_needs = [&](int64_t pixels, int64_t row) -> std::string {
    if (end - p < pixels * 4) return cut_off(row + (end - p) / 4 / (w > 0 ? w : 1));
    return {};
  };
  if (w < 8 || w >= 32768) return flat_needs(w * h, 0);
  for (int64_t j = 0; j < h; ++j) {
    if (end - p < 4) return cut_off(j);
    const uint8_t c1 = p[0], c2 = p[1], l = p[2];
    if (c1 != 2 || c2 != 2 || (l & 0x80) != 0) {
      // Not run-length encoded: the decoder reads the whole image flat from
      // here, these four bytes being its first pixel.
      return flat_needs(w * h, j);
    }
    const int64_t len = (static_cast<int64_t>(l) << 8) | p[3];
    p += 4;
    if (len != w) return "a scanline is " + std::to_string(len) + " pixels long in a " + std::to_string(w) + " wide image";
    for (int k = 0; k < 4; ++k) {
      int64_t i = 0;
      while (i < w) {
        if (p >= end) return cut_off(j);
        int64_t count = *p++;
        if (count > 128) {
          count -= 128;
          if (p >= end) return cut_off(j);
          ++p;
        } else {
          if (count == 0) return "an empty run in row " + std::to_string(j);
          if (end - p < count) return cut_off(j);
          p += count;
        }
        if (count > w - i) return "a run passes the end of row " + std::to_string(j);
        i += count;
      }
    }
  }
  return {};
}

bool decode_hdr_panorama(const uint8_t* bytes, size_t size, RgbFloatImage& image, std::string& message) {
  image = {};
  int32_t width = 0, height = 0;
  if (!read_hdr_header(bytes, size, width, height, message)) return false;
  message = check_panorama_size(width, height);
  if (!message.empty()) return false;
  // stb_image reads past a cut-off stream as zeros (or spins on an empty
  // run), so the stream is walked first.
  const std::string stream = check_hdr_pixel_stream(bytes, size, width, height);
  if (!stream.empty()) {
    message = "the .hdr pixels could not be decoded (" + stream + ")";
    return false;
  }
  int w = 0, h = 0, channels = 0;
  float* data = stbi_loadf_from_memory(bytes, static_cast<int>(size), &w, &h, &channels, 3);
  if (data == nullptr) {
    const char* reason = stbi_failure_reason();
    message = std::string("the .hdr pixels could not be decoded (") + (reason ? reason : "unknown reason") + ")";
    return false;
  }
  if (w != width || h != height) {
    stbi_image_free(data);
    message = "the .hdr pixels could not be decoded (the size differs from the header)";
    return false;
  }
  image.width = w;
  image.height = h;
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h) * 3u;
  image.texels.assign(data, data + n);
  stbi_image_free(data);
  for (float& v : image.texels) v = clamp_panorama_value(v);
  return true;
}

}  // namespace game
