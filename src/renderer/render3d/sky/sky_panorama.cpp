#include "renderer/render3d/sky/sky_panorama.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "assets/sky_file_checks.h"
#include "renderer/render3d/parallel_for.h"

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

HdrStreamLayout walk_hdr_pixel_stream(const uint8_t* bytes, size_t size, int32_t width, int32_t height) {
  HdrStreamLayout out;
  const size_t start = pixel_data_start(bytes, size);
  if (start == std::string::npos) {
    out.error = "the header has no resolution line";
    return out;
  }
  const uint8_t* p = bytes + start;
  const uint8_t* end = bytes + size;
  const int64_t w = width, h = height;
  auto flat_needs = [&](int64_t pixels, int64_t row) {
    if (end - p < pixels * 4) out.error = cut_off(row + (end - p) / 4 / (w > 0 ? w : 1));
    out.row_offsets.clear();
    return out;
  };
  if (w < 8 || w >= 32768) return flat_needs(w * h, 0);
  out.row_offsets.reserve(static_cast<size_t>(h) + 1);
  for (int64_t j = 0; j < h; ++j) {
    if (end - p < 4) {
      out.error = cut_off(j);
      return out;
    }
    const uint8_t c1 = p[0], c2 = p[1], l = p[2];
    if (c1 != 2 || c2 != 2 || (l & 0x80) != 0) {
      // Not run-length encoded: the decoder reads the whole image flat from
      // here, these four bytes being its first pixel.
      return flat_needs(w * h, j);
    }
    out.row_offsets.push_back(static_cast<size_t>(p - bytes));
    const int64_t len = (static_cast<int64_t>(l) << 8) | p[3];
    p += 4;
    // A scanline of the wrong length, or a run past a row's end, is a fault
    // the decoder finds itself before it could read past the data or spin:
    // the whole file goes to it and its own reason is reported.
    if (len != w) {
      out.row_offsets.clear();
      return out;
    }
    for (int k = 0; k < 4; ++k) {
      int64_t i = 0;
      while (i < w) {
        if (p >= end) {
          out.error = cut_off(j);
          return out;
        }
        int64_t count = *p++;
        if (count > 128) {
          count -= 128;
          if (p >= end) {
            out.error = cut_off(j);
            return out;
          }
          ++p;
        } else {
          if (count == 0) {
            out.error = "an empty run in row " + std::to_string(j);
            return out;
          }
          if (end - p < count) {
            out.error = cut_off(j);
            return out;
          }
          p += count;
        }
        if (count > w - i) {
          out.row_offsets.clear();
          return out;
        }
        i += count;
      }
    }
  }
  out.row_offsets.push_back(static_cast<size_t>(p - bytes));
  out.run_length = true;
  return out;
}

namespace {

std::string stb_decode_failure() {
  const char* reason = stbi_failure_reason();
  return std::string("the .hdr pixels could not be decoded (") + (reason ? reason : "unknown reason") + ")";
}

// Bands of run-length scanlines are independent images: each is handed to
// the decoder under a header of its own, the bands in parallel.
bool decode_bands(const uint8_t* bytes, const HdrStreamLayout& layout, RgbFloatImage& image, std::string& message) {
  constexpr int32_t kBandRows = 32;
  const int32_t bands = (image.height + kBandRows - 1) / kBandRows;
  std::vector<std::string> failures(static_cast<size_t>(bands));
  const size_t row_floats = static_cast<size_t>(image.width) * 3u;
  parallel_for(bands, [&](int32_t band) {
    const int32_t j0 = band * kBandRows;
    const int32_t j1 = std::min(image.height, j0 + kBandRows);
    const size_t from = layout.row_offsets[static_cast<size_t>(j0)];
    const size_t to = layout.row_offsets[static_cast<size_t>(j1)];
    std::string file = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(j1 - j0) + " +X " +
                       std::to_string(image.width) + "\n";
    file.append(reinterpret_cast<const char*>(bytes + from), to - from);
    int w = 0, h = 0, channels = 0;
    float* data = stbi_loadf_from_memory(reinterpret_cast<const stbi_uc*>(file.data()), static_cast<int>(file.size()),
                                         &w, &h, &channels, 3);
    if (data == nullptr || w != image.width || h != j1 - j0) {
      failures[static_cast<size_t>(band)] = data == nullptr ? stb_decode_failure()
                                                            : "the .hdr pixels could not be decoded (a band's size differs)";
      if (data != nullptr) stbi_image_free(data);
      return;
    }
    float* dst = &image.texels[static_cast<size_t>(j0) * row_floats];
    const size_t n = static_cast<size_t>(j1 - j0) * row_floats;
    for (size_t i = 0; i < n; ++i) dst[i] = clamp_panorama_value(data[i]);
    stbi_image_free(data);
  });
  for (const std::string& f : failures) {
    if (!f.empty()) {
      message = f;
      return false;
    }
  }
  return true;
}

}  // namespace

bool decode_hdr_panorama(const uint8_t* bytes, size_t size, RgbFloatImage& image, std::string& message) {
  image = {};
  int32_t width = 0, height = 0;
  if (!read_hdr_header(bytes, size, width, height, message)) return false;
  message = check_panorama_size(width, height);
  if (!message.empty()) return false;
  // stb_image fills the pixels of a cut-off flat stream from unset memory
  // and spins on an empty run (a cut-off run-length stream reads as empty
  // runs), so the stream is walked first.
  const HdrStreamLayout layout = walk_hdr_pixel_stream(bytes, size, width, height);
  if (!layout.error.empty()) {
    message = "the .hdr pixels could not be decoded (" + layout.error + ")";
    return false;
  }
  if (layout.run_length) {
    image.width = width;
    image.height = height;
    image.texels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3u);
    if (!decode_bands(bytes, layout, image, message)) {
      image = {};
      return false;
    }
    return true;
  }
  int w = 0, h = 0, channels = 0;
  float* data = stbi_loadf_from_memory(bytes, static_cast<int>(size), &w, &h, &channels, 3);
  if (data == nullptr) {
    message = stb_decode_failure();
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
  image.texels.resize(n);
  for (size_t i = 0; i < n; ++i) image.texels[i] = clamp_panorama_value(data[i]);
  stbi_image_free(data);
  return true;
}

}  // namespace game
