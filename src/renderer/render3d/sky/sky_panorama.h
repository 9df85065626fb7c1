#pragma once
// Decoding the sky's Radiance .hdr panorama into an equirect float image.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "renderer/render3d/sky/sky_image.h"

namespace game {

// The header is read and its size checked before any pixel is decoded, so
// an oversized file never allocates its image. Texels are RGB; negative and
// NaN values become 0, values above 65504 become 65504. False with
// `message` set when the file is no usable panorama.
bool decode_hdr_panorama(const uint8_t* bytes, size_t size, RgbFloatImage& image, std::string& message);

// A decoded value as the sky keeps it: negative and NaN give 0, values above
// 65504 (the largest half) give 65504.
float clamp_panorama_value(float value);

// Where the pixel stream's scanlines start: for a run-length stream every
// row's offset and one past the last; empty for a flat stream. `error` says
// why the stream cannot be decoded (cut off, a run-length fault).
struct HdrStreamLayout {
  std::string error;
  bool run_length = false;
  std::vector<size_t> row_offsets;
};
HdrStreamLayout walk_hdr_pixel_stream(const uint8_t* bytes, size_t size, int32_t width, int32_t height);

}  // namespace game
