/*
 * Writes and reads a container made of an 8-byte header, a table of 32-byte entries and the
 * payloads. pack computes each offset from the payload sizes, while unpack_header checks magic,
 * table length and payload bounds in that order. Offsets count from the container's first byte, so
 * a reader can slice the same buffer without copying.
 */
#include "save/section_container.h"

#include <cstring>
#include <stdexcept>

#include "save/little_endian.h"

namespace game::save {
using namespace le;

size_t pack(uint16_t version, const std::vector<SectionEntry>& entries,
            const std::vector<std::vector<uint8_t>>& payloads, std::vector<uint8_t>& out) {
  if (entries.size() != payloads.size()) {
    throw std::invalid_argument("save::pack: entries.size() != payloads.size()");
  }
  const size_t count = entries.size();
  // 65535 * 32 = 2097120 passes and 65536 * 32 = 2097152 does not, so count fits the 16-bit header
  // field.
  if (!(count * kSectionEntrySize < (size_t{2} << 20))) {
    throw std::invalid_argument("save::pack: too many sections (>65535)");
  }
  const size_t table_end = kContainerHeaderSize + kSectionEntrySize * count;
  size_t total = table_end;
  for (const auto& p : payloads) total += p.size();
  out.clear();
  out.reserve(total);
  out.resize(table_end, 0);
  uint8_t* base = out.data();
  put_u32(base, kContainerMagic);
  put_u16(base + 4, version);
  put_u16(base + 6, static_cast<uint16_t>(count));
  // With payloads of 10 and 20 bytes the table ends at 8 + 64 = 72, giving offsets 72 and 82.
  uint64_t offset = table_end;
  for (size_t i = 0; i < count; ++i) {
    uint8_t* e = base + kContainerHeaderSize + kSectionEntrySize * i;
    const uint64_t size = payloads[i].size();
    put_u32(e + 0, entries[i].section_index);
    put_u32(e + 4, entries[i].version);
    put_u32(e + 8, entries[i].flags);
    put_u32(e + 12, 0);
    put_u64(e + 16, offset);
    put_u64(e + 24, size);
    offset += size;
  }
  // Payloads go behind the table in entry order, each copied once.
  for (const auto& p : payloads) out.insert(out.end(), p.begin(), p.end());
  return out.size();
}

bool unpack_header(const uint8_t* data, size_t size, ContainerHeader& out) {
  if (data == nullptr || size < kContainerHeaderSize) {
    throw std::invalid_argument("save::unpack_header: buffer too small");
  }
  if (get_u32(data) != kContainerMagic)
    throw std::invalid_argument("save::unpack_header: bad magic");
  const uint16_t count = get_u16(data + 6);
  // Checked before the loop, since the entry reads below have no bounds check of their own.
  if (size < kContainerHeaderSize + kSectionEntrySize * size_t{count}) {
    throw std::invalid_argument("save::unpack_header: buffer truncated (table)");
  }
  out.version = get_u16(data + 4);
  // From here on out is modified: a bad payload range throws with the entries before it already
  // stored.
  out.entries.clear();
  out.entries.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = data + kContainerHeaderSize + kSectionEntrySize * i;
    SectionEntry entry;
    entry.section_index = get_u32(e + 0);
    entry.version = get_u32(e + 4);
    entry.flags = get_u32(e + 8);
    entry.reserved = 0;
    entry.offset = get_u64(e + 16);
    entry.size = get_u64(e + 24);
    // Written so that the sum cannot wrap: offset + size <= size of the buffer.
    if (entry.offset > size || entry.size > size - entry.offset) {
      throw std::invalid_argument("save::unpack_header: section payload OOB");
    }
    out.entries.push_back(entry);
  }
  return true;
}

}  // namespace game::save
