#pragma once
// Incremental SHA-256 (FIPS 180-4), used to verify pack entries.
#include <cstddef>
#include <cstdint>
#include <string>

namespace game {

struct Sha256 {
  uint32_t state[8];
  uint64_t count;  // bytes absorbed so far
  uint8_t buffer[64];
  uint32_t buffered;  // bytes waiting in `buffer`
};

void sha256_init(Sha256& s);
void sha256_update(Sha256& s, const void* data, size_t len);
// Pads and finishes; the digest as 64 lower-case hexadecimal digits. The
// state must be initialised again before another use.
std::string sha256_final(Sha256& s);

// The digest of one buffer.
std::string sha256_hex(const void* data, size_t len);

}  // namespace game
