/*
 * Reads the lead byte to learn the sequence length, then folds in six bits for each continuation
 * byte.
 */
#include "text/utf8.h"

namespace game {

size_t decode_utf8(const char* text, size_t size, size_t pos, uint32_t& cp) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    cp = lead;
    return 1;
  }
  size_t extra = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    cp = kReplacementCodePoint;
    return 1;
  }
  for (size_t i = 1; i <= extra; ++i) {
    const size_t at = pos + i;
    // Past the end the byte reads as 0, so E2 82 at the end of the text takes the exit below and
    // returns 2.
    const unsigned char c = at < size ? static_cast<unsigned char>(text[at]) : 0;
    if ((c & 0xC0) != 0x80) {
      cp = kReplacementCodePoint;
      return i;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  return extra + 1;
}

}  // namespace game
