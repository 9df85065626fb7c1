// URI text of glTF files: percent escapes and base64 data payloads.
#include "assets/gltf/gltf_decode.h"

#include "core/hex_digit.h"

namespace game {

namespace {

// Padding '=' and white space give -1 like any other foreign character.
int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

// "a%20b" becomes "a b". An incomplete or non-hex escape is copied as it stands.
std::string gltf_decode_uri(const std::string& uri) {
  std::string out;
  out.reserve(uri.size());
  for (size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] == '%' && i + 2 < uri.size()) {
      const int hi = hex_digit_value(uri[i + 1]), lo = hex_digit_value(uri[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(uri[i]);
  }
  return out;
}

// Decodes exactly out_size bytes and ignores the text after them, so padding is not reached. False
// means the text ended early or held a foreign character.
bool gltf_decode_base64(const char* text, size_t length, size_t out_size, std::vector<uint8_t>& out) {
  out.assign(out_size, 0);
  uint32_t buffer = 0;
  int bits = 0;
  size_t at = 0;
  for (size_t i = 0; i < out_size; ++i) {
    while (bits < 8) {
      if (at >= length) return false;
      const int v = base64_value(text[at++]);
      if (v < 0) return false;
      buffer = (buffer << 6) | static_cast<uint32_t>(v);
      bits += 6;
    }
    // "TQ" gives 19 and 16: buffer 1232 with 12 bits, and 1232 >> 4 is 77, 'M'.
    out[i] = static_cast<uint8_t>(buffer >> (bits - 8));
    bits -= 8;
  }
  return true;
}

}  // namespace game
