/*
 * Translates between the in-memory Header and a fixed 128-byte block that the payload follows
 * directly. pack and unpack_header repeat the same offsets by hand, so a change to one needs the
 * same change in the other.
 */
#include "save/envelope.h"

#include <cstring>
#include <stdexcept>

#include "save/little_endian.h"

namespace game::save::envelope {
using namespace le;

size_t pack(const Header& h, const uint8_t* payload, size_t payload_size,
            std::vector<uint8_t>& out) {
  if (payload == nullptr && payload_size != 0) {
    throw std::invalid_argument("envelope::pack: null payload with non-zero size");
  }
  // The zero fill defines bytes 6-7 and 20-23, which no field covers. It also discards the old
  // contents, so `payload` must not point into `out`.
  out.assign(payload_size + kHeaderSize, 0);
  uint8_t* p = out.data();
  // Stored lowest byte first, the magic puts 56 4E 45 54 at the start of the file, "VNET" when
  // read as text.
  put_u32(p + 0, kMagic);
  put_u16(p + 4, h.version);
  put_u32(p + 8, h.feature_flags);
  std::memcpy(p + 12, h.feature_codes.data(), 4);
  put_u32(p + 16, h.preserved_word);
  std::memcpy(p + 24, h.project_id.data(), 16);
  std::memcpy(p + 40, h.schema_hash.data(), 32);
  put_u64(p + 72, h.writer_stamp);
  put_u64(p + 80, h.save_created_at_ms);
  put_u64(p + 88, h.last_saved_at_ms);
  std::memcpy(p + 96, h.writer_id.data(), 16);
  put_u64(p + 112, h.load_count);
  put_u64(p + 120, h.save_count);
  if (payload_size != 0) std::memcpy(p + kHeaderSize, payload, payload_size);
  return out.size();
}

bool unpack_header(const uint8_t* data, size_t size, Header& h) {
  if (data == nullptr || size < kHeaderSize) {
    throw std::invalid_argument("envelope::unpack_header: buffer too small");
  }
  // Both checks come before the first assignment, so a refused buffer leaves `h` as it was.
  if (get_u32(data) != kMagic) throw std::invalid_argument("envelope::unpack_header: bad magic");
  h.version = get_u16(data + 4);
  h.feature_flags = get_u32(data + 8);
  std::memcpy(h.feature_codes.data(), data + 12, 4);
  h.preserved_word = get_u32(data + 16);
  std::memcpy(h.project_id.data(), data + 24, 16);
  std::memcpy(h.schema_hash.data(), data + 40, 32);
  h.writer_stamp = get_u64(data + 72);
  h.save_created_at_ms = get_u64(data + 80);
  h.last_saved_at_ms = get_u64(data + 88);
  std::memcpy(h.writer_id.data(), data + 96, 16);
  h.load_count = get_u64(data + 112);
  h.save_count = get_u64(data + 120);
  // The length is not stored in the header but follows from the buffer: 200 bytes give a payload
  // of 72.
  h.payload_size = size - kHeaderSize;
  return true;
}

bool is_envelope(const uint8_t* data, size_t size) {
  return data != nullptr && size >= kHeaderSize && get_u32(data) == kMagic;
}

}  // namespace game::save::envelope
