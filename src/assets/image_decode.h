#pragma once
// Image decoders of the loader's workers: encoded bytes (PNG, JPEG) to RGBA8,
// SVG rasterised to RGBA8, the KTX2 entry that refuses its input, and 16-bit
// greyscale PNG height maps. Every decoder works on its own buffers, may run
// on several threads at once, reports a reason text and never throws.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/asset_error.h"
#include "assets/mip_chain.h"
#include "assets/texture_content.h"

namespace game {

struct AssetReadSnapshot;

// A texture decoded on a worker, waiting for its GPU upload.
struct DecodedTexture {
  bool ktx2_payload = false;  // set only by refuse_ktx2; never uploaded
  TextureContent content = TextureContent::Color;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<MipLevel> levels;  // level 0 first
  std::vector<uint8_t> raw_payload;  // undecoded KTX2 bytes of a KTX2 payload
};

// RGBA8 pixels of a "pixels:" request.
struct DecodedImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
};

// Samples of a height or density map, row-major, the file's first row first.
struct HeightmapImage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bit_depth = 0;  // of the file: 16 or 8
  int32_t channels = 0;   // of the file: 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA
  std::vector<float> normalized;  // grey / 65535
  std::vector<uint16_t> samples;  // grey at 16 bits (colour files: their luminance)
  std::vector<uint16_t> alpha;    // when the file has 2 or 4 channels, else empty

  // Metres per pixel: samples x (hi - lo) / 65535 + lo. With alpha, `holes`
  // marks every pixel of alpha 0 (and, with `nan_holes`, its height becomes
  // NaN); without alpha `holes` is left empty.
  void to_heights(float lo, float hi, bool nan_holes, std::vector<float>& heights, std::vector<uint8_t>& holes) const;
  // One or two channels in the file (grey, or grey and alpha).
  bool is_greyscale() const { return channels == 1 || channels == 2; }
};

// Size limits every decoder checks against the file's header before it
// allocates pixels: a few bytes may claim 32768 x 32768. Process-wide; the
// newest live loader sets the byte limit from its memory budget (0 = no byte
// limit).
struct ImageDecodeLimits {
  int32_t max_dimension = 16384;
  uint64_t max_bytes = 512ull << 20;
};
void set_image_decode_limits(const ImageDecodeLimits& limits);
ImageDecodeLimits image_decode_limits();

// PNG or JPEG bytes to RGBA8 (bytes R, G, B, A), rows packed.
bool decode_image_rgba8(const uint8_t* bytes, size_t size, int32_t& width, int32_t& height,
                        std::vector<uint8_t>& pixels, std::string& reason);
// Decodes and, for Color or Data content with `mips`, builds the chain.
bool decode_image_bytes(const uint8_t* bytes, size_t size, TextureContent content, bool mips, DecodedTexture& out,
                        std::string& reason);
// Rasterises at `scale` times the SVG's intrinsic size; always Color, one level.
bool rasterize_svg(const std::string& svg, float scale, DecodedTexture& out, std::string& reason);
// KTX2 payloads are not decoded in this build: marks `out` and fails.
bool refuse_ktx2(const uint8_t* bytes, size_t size, TextureContent content, DecodedTexture& out, std::string& reason);
// Reads `path` through the snapshot and decodes it ("texture.file.missing",
// "texture.decode.failed").
bool decode_texture_bytes(const AssetReadSnapshot& snapshot, const std::string& path, TextureContent content, bool mips,
                          DecodedTexture& out, AssetError& error);
// A greyscale PNG at 16 bits (8-bit files widened) through stb_image.
bool decode_heightmap_png(const uint8_t* bytes, size_t size, HeightmapImage& out, std::string& reason);

// Bytes the upload of a decoded texture moves: the raw payload of a KTX2
// payload, else the sum of its levels.
uint64_t decoded_texture_size(const DecodedTexture& texture);

}  // namespace game
