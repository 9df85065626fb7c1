/*
 * Appends and verifies a hash trailer.
 */
#include "core/content_checksum.h"

#include "core/fnv1a64.h"

namespace game {

void append_content_checksum(std::vector<uint8_t>& bytes) {
  const uint64_t sum = fnv1a64(bytes.data(), bytes.size());
  // Lowest byte first by shifting, so the file is the same on any host byte order.
  for (size_t i = 0; i < kContentChecksumBytes; ++i) bytes.push_back(static_cast<uint8_t>(sum >> (8 * i)));
}

bool content_checksum_matches(const uint8_t* bytes, size_t size) {
  // The size test keeps the subtraction below from wrapping around.
  if (bytes == nullptr || size < kContentChecksumBytes) return false;
  const size_t body = size - kContentChecksumBytes;
  uint64_t stored = 0;
  for (size_t i = 0; i < kContentChecksumBytes; ++i) stored |= static_cast<uint64_t>(bytes[body + i]) << (8 * i);
  return fnv1a64(bytes, body) == stored;
}

}  // namespace game
