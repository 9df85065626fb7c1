#pragma once
// The section container: a table of 32-byte entries followed by the section
// payloads. Little-endian, written and read byte by byte.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace game::save {

// "TAVR" read as one u32 with T in the most significant byte.
inline constexpr uint32_t kContainerMagic = 0x54415652u;
inline constexpr uint16_t kContainerVersion = 1;
inline constexpr size_t kContainerHeaderSize = 8;
inline constexpr size_t kSectionEntrySize = 32;
// Flag bit of an entry that a reader skips.
inline constexpr uint32_t kSectionFlagSkip = 2;

struct SectionEntry {
  uint32_t section_index = 0;  // read as signed: 2^31 and up match no section
  uint32_t version = 0;
  uint32_t flags = 0;
  uint32_t reserved = 0;
  uint64_t offset = 0;  // from the start of the container
  uint64_t size = 0;
};

struct ContainerHeader {
  uint16_t version = 0;
  std::vector<SectionEntry> entries;
};

// Packs the entries (only index, version and flags are used) with their
// payloads placed behind the table in order; returns the output size.
// Raises std::invalid_argument for lists of different length or more than
// 65535 entries.
size_t pack(uint16_t version, const std::vector<SectionEntry>& entries,
            const std::vector<std::vector<uint8_t>>& payloads, std::vector<uint8_t>& out);

// Reads the table and checks that every payload lies inside the buffer;
// raises std::invalid_argument otherwise. Payloads are not copied.
bool unpack_header(const uint8_t* data, size_t size, ContainerHeader& out);

}  // namespace game::save
