#pragma once
// Sky image files cut down to what the header checks read: a PNG of any
// size whose pixel data is cut off after a few bytes, and a Radiance .hdr
// header without a scanline.
#include <cstdint>
#include <string>
#include <vector>

#include "image_fixtures.h"

namespace testkit {

inline std::vector<uint8_t> bytes_of(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// An RGBA8 PNG header of w x h, then an IDAT that promises 4096 bytes and
// holds 6: intact header, truncated pixels.
inline std::string png_header_only(uint32_t w, uint32_t h) {
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  detail::put_be32(ihdr, w);
  detail::put_be32(ihdr, h);
  ihdr.push_back(8);
  ihdr.push_back(6);  // RGBA
  ihdr.push_back(0);
  ihdr.push_back(0);
  ihdr.push_back(0);
  detail::chunk(png, "IHDR", ihdr);
  detail::put_be32(png, 4096);
  png += "IDAT\x78\x01\x00\x00\x00\x00";
  return png;
}

// A Radiance header of w x h ("#?RADIANCE" or another magic line) and no
// pixels.
inline std::string hdr_header_only(int w, int h, const std::string& magic = "#?RADIANCE") {
  return magic + "\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(h) + " +X " + std::to_string(w) + "\n";
}

}  // namespace testkit
