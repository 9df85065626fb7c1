#pragma once
// CPU-built mip chains of RGBA8 images. Level 0 is a copy of the input; each
// next level halves both sides (never below 1) from four taps of the one
// before, until a 1 x 1 level ends the chain. The GPU never builds mips.
#include <cstdint>
#include <vector>

namespace game {

// One image level: RGBA8, rows packed (width x 4 bytes), top row first.
struct MipLevel {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
};

// Plain byte average of all four channels (normal maps, masks).
std::vector<MipLevel> generate_mip_chain(const uint8_t* pixels, int32_t width, int32_t height);
// Colour averaged in linear light weighted by alpha (straight-alpha colour).
std::vector<MipLevel> generate_mip_chain_srgb(const uint8_t* pixels, int32_t width, int32_t height);
// Colour averaged in linear light without weights, alpha averaged as data
// (colour whose alpha channel carries data, such as a height).
std::vector<MipLevel> generate_mip_chain_srgb_data_alpha(const uint8_t* pixels, int32_t width, int32_t height);

// Entry i: the sRGB value i / 255 decoded to linear light.
void build_srgb_to_linear_table(float out[256]);
// The process-wide table of build_srgb_to_linear_table, built on first use.
const float* srgb_to_linear_table();

// Entry i: the linear value i / 255 encoded to an sRGB byte, so that the
// sampler's sRGB decoding of the byte gives back about i / 255 (data stored
// in an sRGB texture).
void build_linear_to_srgb_table(uint8_t out[256]);
// The process-wide table of build_linear_to_srgb_table, built on first use.
const uint8_t* linear_to_srgb_table();

// A linear value encoded to an sRGB byte: the standard encoding of the
// value clamped to [0, 1], x 255 + 0.5, truncated.
uint8_t encode_srgb_byte(float linear);

// One texel of a level below from its four taps (any order): colour
// averaged in linear light weighted by alpha (the plain mean when all four
// are clear), alpha the mean of the four.
void average_srgb_texel(uint8_t dst[4], const uint8_t* const taps[4]);
// The whole level below a width x height level by average_srgb_texel; `dst`
// holds max(width / 2, 1) x max(height / 2, 1) texels.
void halve_srgb(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst);

}  // namespace game
