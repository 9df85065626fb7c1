#include "assets/mip_chain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace game {
namespace {

// Number of levels down to 1 x 1: floor(log2(max side)) + 1.
size_t level_count(int32_t width, int32_t height) {
  size_t n = 1;
  for (int32_t side = std::max(width, height); side > 1; side >>= 1) ++n;
  return n;
}

float encode_srgb(float v) {
  return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 0.41666666f) - 0.055f;
}

uint8_t to_byte(float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  float t = v * 255.0f + 0.5f;
  if (t >= 255.0f) t = 255.0f;
  return static_cast<uint8_t>(t);
}

// For each byte b, the smallest float in [0, 1] that to_byte(encode_srgb())
// takes to b or above, found by bisection over the float bit patterns; and
// per bucket of 1 / 4096 the byte of its lower end. A bucket spans at most
// two bytes (the encoding's steepest slope is 12.92 x 255 per unit), so a
// bucket look-up and one comparison give exactly the formula's bytes
// without a pow or an unpredictable branch.
struct EncodeTable {
  static constexpr int kBuckets = 4096;
  float at[257];
  uint8_t bucket[kBuckets + 1];
  EncodeTable() {
    const auto as_float = [](uint32_t bits) {
      float f;
      std::memcpy(&f, &bits, 4);
      return f;
    };
    constexpr uint32_t kOneBits = 0x3F800000u;
    at[0] = 0.0f;
    for (int b = 1; b < 256; ++b) {
      uint32_t lo = 0, hi = kOneBits;  // byte(lo) < b <= byte(hi)
      while (hi - lo > 1) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (to_byte(encode_srgb(as_float(mid))) >= b) {
          hi = mid;
        } else {
          lo = mid;
        }
      }
      at[b] = as_float(hi);
    }
    at[256] = 2.0f;  // above every clamped value
    for (int i = 0; i <= kBuckets; ++i) {
      const float v = static_cast<float>(i) / kBuckets;
      int b = 0;
      while (b < 255 && at[b + 1] <= v) ++b;
      bucket[i] = static_cast<uint8_t>(b);
    }
  }
};

// Calls `texel(dst, taps)` for every texel of the level below the w x h
// level at `src`, with the four source texel addresses in tap order.
template <typename TexelFn>
void halve_into(const uint8_t* src, int32_t w, int32_t h, uint8_t* dst, TexelFn texel) {
  const int32_t dw = std::max(1, w / 2), dh = std::max(1, h / 2);
  for (int32_t y = 0; y < dh; ++y) {
    const int32_t y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
    const uint8_t* row0 = src + static_cast<size_t>(y0) * w * 4;
    const uint8_t* row1 = src + static_cast<size_t>(y1) * w * 4;
    uint8_t* out = dst + static_cast<size_t>(y) * dw * 4;
    for (int32_t x = 0; x < dw; ++x, out += 4) {
      const int32_t x0 = std::min(2 * x, w - 1) * 4, x1 = std::min(2 * x + 1, w - 1) * 4;
      const uint8_t* taps[4] = {row0 + x0, row0 + x1, row1 + x0, row1 + x1};
      texel(out, taps);
    }
  }
}

template <typename TexelFn>
MipLevel halve(const MipLevel& src, TexelFn texel) {
  MipLevel dst;
  dst.width = std::max(1, src.width / 2);
  dst.height = std::max(1, src.height / 2);
  dst.pixels.resize(static_cast<size_t>(dst.width) * dst.height * 4);
  halve_into(src.pixels.data(), src.width, src.height, dst.pixels.data(), texel);
  return dst;
}

const EncodeTable& encode_table() {
  static const EncodeTable table;
  return table;
}

uint8_t encode_with(const EncodeTable& table, float linear) {
  const float v = std::clamp(linear, 0.0f, 1.0f);
  uint32_t b = table.bucket[static_cast<uint32_t>(v * EncodeTable::kBuckets)];
  b += table.at[b + 1] <= v ? 1u : 0u;
  return static_cast<uint8_t>(b);
}

// Colour averaged in linear light weighted by alpha; the tables are looked
// up once per level, not per texel.
struct SrgbAverage {
  const float* to_linear = srgb_to_linear_table();
  const EncodeTable& encode = encode_table();

  void operator()(uint8_t* dst, const uint8_t* const taps[4]) const {
    uint32_t bits[4];
    for (int t = 0; t < 4; ++t) std::memcpy(&bits[t], taps[t], 4);
    if ((bits[0] | bits[1] | bits[2] | bits[3]) == 0) {
      // Four transparent black taps average to transparent black.
      std::memset(dst, 0, 4);
      return;
    }
    float weighted[3] = {0, 0, 0}, plain[3] = {0, 0, 0}, alpha = 0;
    for (int t = 0; t < 4; ++t) {
      const float a = taps[t][3] / 255.0f;
      for (int c = 0; c < 3; ++c) {
        const float v = to_linear[taps[t][c]];
        weighted[c] += v * a;
        plain[c] += v;
      }
      alpha += a;
    }
    for (int c = 0; c < 3; ++c) {
      // Four fully transparent taps still keep their colour, unweighted.
      const float v = alpha > 0 ? weighted[c] / alpha : plain[c] * 0.25f;
      dst[c] = encode_with(encode, v);
    }
    dst[3] = to_byte(alpha * 0.25f);
  }
};

template <typename TexelFn>
std::vector<MipLevel> build_chain(const uint8_t* pixels, int32_t width, int32_t height, TexelFn texel) {
  std::vector<MipLevel> chain;
  if (!pixels || width <= 0 || height <= 0) return chain;
  chain.reserve(level_count(width, height));
  MipLevel first;
  first.width = width;
  first.height = height;
  first.pixels.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
  chain.push_back(std::move(first));
  while (chain.back().width > 1 || chain.back().height > 1) {
    MipLevel next = halve(chain.back(), texel);
    chain.push_back(std::move(next));
  }
  return chain;
}

void average_bytes(uint8_t* dst, const uint8_t* const taps[4]) {
  for (int c = 0; c < 4; ++c) {
    const int sum = taps[0][c] + taps[1][c] + taps[2][c] + taps[3][c];
    dst[c] = static_cast<uint8_t>((sum + 2) >> 2);
  }
}

}  // namespace

void average_srgb_texel(uint8_t dst[4], const uint8_t* const taps[4]) { SrgbAverage{}(dst, taps); }

void halve_srgb(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst) {
  if (src == nullptr || dst == nullptr || width <= 0 || height <= 0) return;
  halve_into(src, width, height, dst, SrgbAverage{});
}

uint8_t encode_srgb_byte(float linear) { return encode_with(encode_table(), linear); }

const float* srgb_to_linear_table() {
  static const struct Table {
    float v[256];
    Table() { build_srgb_to_linear_table(v); }
  } table;
  return table.v;
}

void build_linear_to_srgb_table(uint8_t out[256]) {
  for (int i = 0; i < 256; ++i) {
    const double a = i / 255.0;
    const double s = a <= 0.0031308 ? a * 12.92 : 1.055 * std::pow(a, 1.0 / 2.4) - 0.055;
    out[i] = static_cast<uint8_t>(std::min(std::clamp(s, 0.0, 1.0) * 255.0 + 0.5, 255.0));
  }
}

const uint8_t* linear_to_srgb_table() {
  static const struct Table {
    uint8_t v[256];
    Table() { build_linear_to_srgb_table(v); }
  } table;
  return table.v;
}

void build_srgb_to_linear_table(float out[256]) {
  for (int i = 0; i < 256; ++i) {
    const float c = static_cast<float>(i) / 255.0f;
    out[i] = c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
  }
}

std::vector<MipLevel> generate_mip_chain(const uint8_t* pixels, int32_t width, int32_t height) {
  return build_chain(pixels, width, height, average_bytes);
}

std::vector<MipLevel> generate_mip_chain_srgb(const uint8_t* pixels, int32_t width, int32_t height) {
  return build_chain(pixels, width, height, SrgbAverage{});
}

std::vector<MipLevel> generate_mip_chain_srgb_data_alpha(const uint8_t* pixels, int32_t width, int32_t height) {
  if (!pixels || width <= 0 || height <= 0) return {};
  std::vector<uint8_t> opaque(pixels, pixels + static_cast<size_t>(width) * height * 4);
  for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
  std::vector<MipLevel> colour = generate_mip_chain_srgb(opaque.data(), width, height);
  const std::vector<MipLevel> data = generate_mip_chain(pixels, width, height);
  for (size_t level = 0; level < colour.size() && level < data.size(); ++level) {
    std::vector<uint8_t>& dst = colour[level].pixels;
    const std::vector<uint8_t>& src = data[level].pixels;
    for (size_t i = 3; i < dst.size() && i < src.size(); i += 4) dst[i] = src[i];
  }
  return colour;
}

}  // namespace game
