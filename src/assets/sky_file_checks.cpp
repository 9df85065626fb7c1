/*
 * Vets a sky panorama and a cloud map by signature and header, without decoding pixels. Both
 * readers zero their outputs, refuse empty input, test the format's signature and then let
 * stb_image parse the header. The cloud map reader finishes with its own size rule, whereas a
 * panorama's caller hands the resulting size to check_panorama_size itself.
 */
#include "assets/sky_file_checks.h"

#include <stb/stb_image.h>

#include <cstring>

namespace game {
namespace {

constexpr int32_t kPanoramaMaxWidth = 4096;
constexpr int32_t kCloudMapMaxWidth = 8192;

// stb_image takes an int length: a larger input cannot be handed to it, and
// is reported like a missing one.
bool empty_input(const uint8_t* bytes, size_t size) { return bytes == nullptr || size == 0 || size > 2147483647u; }

std::string stb_reason() {
  const char* r = stbi_failure_reason();
  return r ? r : "unknown reason";
}

}  // namespace

bool read_hdr_header(const uint8_t* bytes, size_t size, int32_t& width, int32_t& height, std::string& reason) {
  width = 0;
  height = 0;
  if (empty_input(bytes, size)) {
    reason = "the file is empty";
    return false;
  }
  const int len = static_cast<int>(size);
  // Tested first because stbi_info_from_memory accepts other formats too: a valid PNG would
  // otherwise pass as a panorama.
  if (!stbi_is_hdr_from_memory(bytes, len)) {
    reason = "not a Radiance .hdr file (the panorama is an RGBE .hdr: \"#?RADIANCE\" / \"#?RGBE\")";
    return false;
  }
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(bytes, len, &w, &h, &channels)) {
    reason = "the .hdr header could not be read (" + stb_reason() + ")";
    return false;
  }
  width = w;
  height = h;
  return true;
}

std::string check_panorama_size(int32_t width, int32_t height) {
  if (width < 1 || height < 1) return "the image is empty";
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  // Compared in 64 bits, since doubling a large int32 height would overflow. 4096 x 2048 passes;
  // 4096 x 2047 is refused for its shape before the width limit is considered.
  if (static_cast<int64_t>(width) != 2 * static_cast<int64_t>(height)) {
    return "a panorama is an equirect image twice as wide as it is tall (got " + size + ")";
  }
  if (width <= kPanoramaMaxWidth) return {};
  return "the image is " + size + ", above the " + std::to_string(kPanoramaMaxWidth) + " x " +
         std::to_string(kPanoramaMaxWidth / 2) + " limit";
}

// Subtracting 2 folds both width bounds into one comparison: width 8192 gives 8190 and passes,
// while width 1 wraps round to 4294967295 and fails.
bool check_cloud_map_size(int32_t width, int32_t height, std::string& message) {
  // Unsigned, so that a negative width fails as well.
  if (static_cast<uint32_t>(width) - 2u <= static_cast<uint32_t>(kCloudMapMaxWidth - 2) && height >= 2) return true;
  message = "the map is " + std::to_string(width) + " x " + std::to_string(height) + ": it must be 2 to " +
            std::to_string(kCloudMapMaxWidth) + " wide and at least 2 rows";
  return false;
}

bool read_cloud_map_header(const uint8_t* bytes, size_t size, int32_t& width, int32_t& height,
                           std::string& message) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  width = 0;
  height = 0;
  if (empty_input(bytes, size)) {
    message = "the file is empty";
    return false;
  }
  if (size < 8 || std::memcmp(bytes, kSignature, 8) != 0) {
    message = "not a PNG file (a cloud map is a PNG: grey on black, or white with alpha)";
    return false;
  }
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(bytes, static_cast<int>(size), &w, &h, &channels)) {
    message = "the PNG header could not be read (" + stb_reason() + ")";
    return false;
  }
  width = w;
  height = h;
  // A size refusal still leaves the width and height that were read in the outputs; the earlier
  // failures leave them 0.
  return check_cloud_map_size(width, height, message);
}

}  // namespace game
