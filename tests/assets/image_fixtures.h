#pragma once
// Small images made by the tests themselves: PNG and JPEG written by
// SDL2_image from RGBA8 pixels, a 16-bit greyscale PNG written here (SDL
// writes only 8 bits), and SVG text.
#include <SDL.h>
#include <SDL_image.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

// A deterministic RGBA8 pattern: every texel differs, alpha varies.
inline std::vector<uint8_t> pattern_rgba(int w, int h, uint32_t seed = 1, bool opaque = false) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  uint32_t s = seed * 2654435761u + 12345u;
  for (size_t i = 0; i < px.size(); ++i) {
    s = s * 1103515245u + 12345u;
    px[i] = static_cast<uint8_t>(s >> 16);
    if (i % 4 == 3) px[i] = opaque ? 255 : static_cast<uint8_t>(64 + (px[i] % 192));
  }
  return px;
}

// Smooth colours, which JPEG keeps close.
inline std::vector<uint8_t> gradient_rgba(int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(x * 255 / (w > 1 ? w - 1 : 1));
      p[1] = static_cast<uint8_t>(y * 255 / (h > 1 ? h - 1 : 1));
      p[2] = 96;
      p[3] = 255;
    }
  return px;
}

enum class ImageFormat { Png, Jpeg };

// Encodes RGBA8 pixels (bytes R, G, B, A) as PNG or JPEG (quality 95).
inline std::string encode_image(const std::vector<uint8_t>& rgba, int w, int h, ImageFormat format = ImageFormat::Png) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba.data()), w, h, 32, w * 4,
                                                            SDL_PIXELFORMAT_ABGR8888);
  if (!surface) return {};
  std::vector<char> buffer(static_cast<size_t>(w) * h * 8 + 65536);
  SDL_RWops* out = SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size()));
  const int rc = format == ImageFormat::Png ? IMG_SavePNG_RW(surface, out, 0) : IMG_SaveJPG_RW(surface, out, 0, 95);
  const Sint64 size = SDL_RWtell(out);
  SDL_RWclose(out);
  SDL_FreeSurface(surface);
  if (rc != 0 || size <= 0) return {};
  return std::string(buffer.data(), static_cast<size_t>(size));
}

namespace detail {
inline uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc = 0xffffffffu) {
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return crc;
}
inline void put_be32(std::string& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
inline void chunk(std::string& out, const char* type, const std::string& data) {
  put_be32(out, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  put_be32(out, crc32(reinterpret_cast<const uint8_t*>(body.data()), body.size()) ^ 0xffffffffu);
}
}  // namespace detail

// A PNG of `channels` 1 (grey), 2 (grey + alpha), 3 (RGB) or 4 (RGBA) at
// `bit_depth` 8 or 16, samples row-major and interleaved; stored
// (uncompressed) deflate.
inline std::string encode_png_samples(const std::vector<uint16_t>& samples, int w, int h, int channels, int bit_depth) {
  std::string raw;
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < w * channels; ++x) {
      const uint16_t v = samples[static_cast<size_t>(y) * w * channels + x];
      if (bit_depth == 16) raw.push_back(static_cast<char>(v >> 8));
      raw.push_back(static_cast<char>(v & 0xff));
    }
  }
  std::string z = "\x78\x01";
  for (size_t pos = 0; pos < raw.size() || pos == 0; pos += 65535) {
    const size_t n = std::min<size_t>(65535, raw.size() - pos);
    const bool last = pos + n >= raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<char>(n & 0xff));
    z.push_back(static_cast<char>(n >> 8));
    z.push_back(static_cast<char>(~n & 0xff));
    z.push_back(static_cast<char>((~n >> 8) & 0xff));
    z += raw.substr(pos, n);
    if (last) break;
  }
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  detail::put_be32(z, (b << 16) | a);
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  detail::put_be32(ihdr, static_cast<uint32_t>(w));
  detail::put_be32(ihdr, static_cast<uint32_t>(h));
  ihdr.push_back(static_cast<char>(bit_depth));
  constexpr char kColourType[] = {0, 0, 4, 2, 6};  // by channel count
  ihdr.push_back(kColourType[channels]);
  ihdr.push_back(0);
  ihdr.push_back(0);
  ihdr.push_back(0);
  detail::chunk(png, "IHDR", ihdr);
  detail::chunk(png, "IDAT", z);
  detail::chunk(png, "IEND", "");
  return png;
}

// A 16-bit PNG of `channels` 1 (grey) or 2 (grey + alpha).
inline std::string encode_png16(const std::vector<uint16_t>& samples, int w, int h, int channels = 1) {
  return encode_png_samples(samples, w, h, channels, 16);
}

// An SVG of w x h user units: a red left half and a blue right half.
inline std::string two_colour_svg(int w, int h) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) + "\" height=\"" +
         std::to_string(h) + "\"><rect x=\"0\" y=\"0\" width=\"" + std::to_string(w / 2) + "\" height=\"" +
         std::to_string(h) + "\" fill=\"#ff0000\"/><rect x=\"" + std::to_string(w / 2) + "\" y=\"0\" width=\"" +
         std::to_string(w - w / 2) + "\" height=\"" + std::to_string(h) + "\" fill=\"#0000ff\"/></svg>";
}

}  // namespace testkit
