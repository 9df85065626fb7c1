#pragma once
// The 8-byte trailer that cache and baked files end with: the FNV-1a 64 hash
// of every byte before it, little-endian. It catches a file damaged after it
// was written (flipped bytes, a copy cut and padded back to length), which a
// header and layout check alone would load.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace game {

inline constexpr size_t kContentChecksumBytes = 8;

// Appends the checksum of `bytes` to `bytes`.
void append_content_checksum(std::vector<uint8_t>& bytes);

// True when the file holds at least the trailer and its last 8 bytes are the
// checksum of the bytes before them.
bool content_checksum_matches(const uint8_t* bytes, size_t size);

}  // namespace game
