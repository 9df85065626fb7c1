#pragma once
// The 128-byte envelope header around a save file's section container. All
// integers are little-endian on disk and are written and read byte by byte.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace game::save::envelope {

inline constexpr size_t kHeaderSize = 128;
// "TENV" read as one u32 with T in the most significant byte.
inline constexpr uint32_t kMagic = 0x54454E56u;
inline constexpr uint16_t kVersion = 1;

struct Header {
  uint16_t version = kVersion;
  uint32_t feature_flags = 0;
  std::array<uint8_t, 4> feature_codes{};
  uint32_t preserved_word = 0;  // kept as read, written back unchanged
  std::array<uint8_t, 16> project_id{};
  std::array<uint8_t, 32> schema_hash{};
  uint64_t writer_stamp = 0;
  uint64_t save_created_at_ms = 0;
  uint64_t last_saved_at_ms = 0;
  std::array<uint8_t, 16> writer_id{};
  uint64_t load_count = 0;
  uint64_t save_count = 0;
  uint64_t payload_size = 0;  // in memory only: the container length
};

// Writes the header and `payload_size` bytes of `payload` into `out` (resized
// to payload_size + 128); returns that size. Raises std::invalid_argument for
// a null payload with a non-zero size.
size_t pack(const Header& header, const uint8_t* payload, size_t payload_size,
            std::vector<uint8_t>& out);

// Reads every field; checks only the size and the magic (raises
// std::invalid_argument "buffer too small" / "bad magic"). Returns true.
bool unpack_header(const uint8_t* data, size_t size, Header& out);

// At least 128 bytes that start with the magic.
bool is_envelope(const uint8_t* data, size_t size);

}  // namespace game::save::envelope
