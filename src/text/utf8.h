#pragma once
// The one UTF-8 decoding rule of the engine's text: measuring, breaking and
// drawing all step through a string with it, so they agree on every byte.
#include <cstddef>
#include <cstdint>

namespace game {

inline constexpr uint32_t kReplacementCodePoint = 0xFFFD;

// Decodes the code point starting at text[pos] (pos < size) and returns how
// many bytes it used (at least one). A stray continuation byte or a lead byte
// 0xF8..0xFF is U+FFFD of one byte; a sequence cut short by a byte that is
// not 10xxxxxx (or by the end of the text) is U+FFFD of the bytes read so
// far, leaving the offending byte to start the next code point. Overlong
// forms, surrogates and values above U+10FFFF decode as they are.
size_t decode_utf8(const char* text, size_t size, size_t pos, uint32_t& cp);

}  // namespace game
