// Envelope and section container: exact bytes, and every format check.
#include <gtest/gtest.h>

#include <stdexcept>

#include "save/envelope.h"
#include "save/section_container.h"
#include "save_test_support.h"

using namespace game::save;
using savetest::hex;

namespace {

// Gives each field its own byte pattern, so that a field written at the wrong place or in the
// wrong byte order changes the golden bytes. Version and payload size are not set here.
envelope::Header sample_header() {
  envelope::Header h;
  // Four different bytes make the byte order visible: stored with the low byte first, this reads
  // D4 C3 B2 A1.
  h.preserved_word = 0xA1B2C3D4u;
  for (int i = 0; i < 16; ++i) h.project_id[i] = static_cast<uint8_t>(0x10 + i);
  for (int i = 0; i < 32; ++i) h.schema_hash[i] = static_cast<uint8_t>(0x20 + i);
  h.writer_stamp = 0x0102030405060708ull;
  h.save_created_at_ms = 0x1122334455667788ull;
  h.last_saved_at_ms = 0x99;
  for (int i = 0; i < 16; ++i) h.writer_id[i] = static_cast<uint8_t>(0x40 + i);
  h.load_count = 3;
  // Needs a second byte, so a counter written in one byte would be caught: the image holds 00 01
  // and then zeros.
  h.save_count = 0x100;
  return h;
}

// The header takes 128 bytes and the payload "AB" follows. The preserved word is at byte 16, the
// project id at 24, the schema hash at 40, the stamp and the two times from 72, the writer id at
// 96 and the two counters at 112 and 120. Changing this text means changing the file format.
const char* kGoldenEnvelope =
    "564E4554 0100 0000 00000000 00000000 D4C3B2A1 00000000"
    "101112131415161718191A1B1C1D1E1F"
    "202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F"
    "0807060504030201 8877665544332211 9900000000000000"
    "404142434445464748494A4B4C4D4E4F"
    "0300000000000000 0001000000000000"
    "4142";

}  // namespace

TEST(SaveEnvelope, PacksTheGoldenBytesAndReadsThemBack) {
  const std::vector<uint8_t> payload = {'A', 'B'};
  std::vector<uint8_t> out;
  // 128 header bytes plus 2 of payload.
  EXPECT_EQ(envelope::pack(sample_header(), payload.data(), payload.size(), out), 130u);
  EXPECT_EQ(out, hex(kGoldenEnvelope));

  envelope::Header back;
  ASSERT_TRUE(envelope::unpack_header(out.data(), out.size(), back));
  const envelope::Header want = sample_header();
  EXPECT_EQ(back.version, 1);
  EXPECT_EQ(back.preserved_word, want.preserved_word);
  EXPECT_EQ(back.project_id, want.project_id);
  EXPECT_EQ(back.schema_hash, want.schema_hash);
  EXPECT_EQ(back.writer_stamp, want.writer_stamp);
  EXPECT_EQ(back.save_created_at_ms, want.save_created_at_ms);
  EXPECT_EQ(back.last_saved_at_ms, want.last_saved_at_ms);
  EXPECT_EQ(back.writer_id, want.writer_id);
  EXPECT_EQ(back.load_count, 3u);
  EXPECT_EQ(back.save_count, 0x100u);
  // sample_header() never set this: the reader gets it from the buffer length, 130 - 128 = 2.
  EXPECT_EQ(back.payload_size, 2u);
}

TEST(SaveEnvelope, ReservedBytesAreIgnoredOnReadAndZeroOnWrite) {
  std::vector<uint8_t> image = hex(kGoldenEnvelope);
  // Fills just the reserved bytes with noise. Reading and packing again must give the golden
  // image, so the noise is neither refused nor carried over.
  for (int i : {6, 7, 20, 21, 22, 23}) image[i] = 0xEE;
  envelope::Header h;
  envelope::unpack_header(image.data(), image.size(), h);
  std::vector<uint8_t> again;
  envelope::pack(h, image.data() + 128, 2, again);
  EXPECT_EQ(again, hex(kGoldenEnvelope));
}

TEST(SaveEnvelope, SizeAndMagicChecks) {
  std::vector<uint8_t> out;
  // A null payload is allowed as long as its size is 0; the last check of this test shows the
  // refusal for size 5.
  EXPECT_EQ(envelope::pack({}, nullptr, 0, out), 128u);
  EXPECT_TRUE(envelope::is_envelope(out.data(), out.size()));
  // The buffer still holds 128 bytes; what counts is the length passed in.
  EXPECT_FALSE(envelope::is_envelope(out.data(), 127));
  envelope::Header h;
  try {
    envelope::unpack_header(out.data(), 127, h);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "envelope::unpack_header: buffer too small");
  }
  // Flips one bit of the magic and leaves the length alone. is_envelope answers false for this,
  // whereas unpack_header throws.
  out[0] ^= 1;
  EXPECT_FALSE(envelope::is_envelope(out.data(), out.size()));
  try {
    envelope::unpack_header(out.data(), out.size(), h);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "envelope::unpack_header: bad magic");
  }
  try {
    envelope::pack({}, nullptr, 5, out);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "envelope::pack: null payload with non-zero size");
  }
}

TEST(SaveContainer, PacksTheGoldenBytes) {
  std::vector<SectionEntry> entries(2);
  // The test sets index, version and flags only; pack works out offset and size from the payloads.
  entries[0].section_index = 2;
  entries[0].version = 3;
  entries[1].section_index = 5;
  entries[1].version = 1;
  entries[1].flags = kSectionFlagSkip;
  entries[1].reserved = 0xFFFFFFFF;  // never written
  std::vector<std::vector<uint8_t>> payloads = {{'{', '}'}, {}};
  std::vector<uint8_t> out;
  // 8 bytes of header, two table entries of 32 bytes and 2 bytes of payload: 8 + 64 + 2 = 74.
  EXPECT_EQ(pack(1, entries, payloads, out), 74u);
  // Offsets count from the start of the container. The first payload begins after the table at 72
  // (hex 48), the second at 72 + 2 = 74 (hex 4A) with size 0.
  EXPECT_EQ(out, hex("52564154 0100 0200"
                     "02000000 03000000 00000000 00000000 4800000000000000 0200000000000000"
                     "05000000 01000000 02000000 00000000 4A00000000000000 0000000000000000"
                     "7B7D"));

  ContainerHeader back;
  ASSERT_TRUE(unpack_header(out.data(), out.size(), back));
  EXPECT_EQ(back.version, 1);
  ASSERT_EQ(back.entries.size(), 2u);
  EXPECT_EQ(back.entries[0].offset, 72u);
  EXPECT_EQ(back.entries[0].size, 2u);
  EXPECT_EQ(back.entries[1].flags, kSectionFlagSkip);
  // An empty last section has an offset equal to the total size, and the reader must accept that.
  EXPECT_EQ(back.entries[1].offset, 74u);
}

TEST(SaveContainer, EmptyContainerIsEightBytesAndItsEnvelope136) {
  std::vector<uint8_t> c;
  EXPECT_EQ(pack(1, {}, {}, c), 8u);
  ContainerHeader h;
  EXPECT_TRUE(unpack_header(c.data(), c.size(), h));
  EXPECT_TRUE(h.entries.empty());
  std::vector<uint8_t> file;
  // 128 bytes of envelope header and 8 of container.
  EXPECT_EQ(envelope::pack({}, c.data(), c.size(), file), 136u);
}

TEST(SaveContainer, SectionCountLimits) {
  std::vector<uint8_t> out;
  // The count is stored in two bytes, so 65535 is the largest that fits. One more would wrap to 0,
  // which is why pack has to refuse it.
  std::vector<SectionEntry> entries(65535);
  std::vector<std::vector<uint8_t>> payloads(65535);
  EXPECT_NO_THROW(pack(1, entries, payloads, out));
  ContainerHeader h;
  ASSERT_NO_THROW(unpack_header(out.data(), out.size(), h));
  EXPECT_EQ(h.entries.size(), 65535u);

  entries.resize(65536);
  payloads.resize(65536);
  try {
    pack(1, entries, payloads, out);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "save::pack: too many sections (>65535)");
  }
  payloads.resize(3);  // the length check comes first
  try {
    pack(1, entries, payloads, out);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "save::pack: entries.size() != payloads.size()");
  }
}

TEST(SaveContainer, ReaderChecks) {
  std::vector<uint8_t> one;
  pack(1, std::vector<SectionEntry>(1), {{'x', 'y', 'z'}}, one);  // 8 + 32 + 3 bytes
  // Returns a copy of the valid container with offset and size of its entry replaced. The entry
  // starts at byte 8, with the offset 16 bytes into it and the size 24, both low byte first.
  auto with_entry = [&](uint64_t offset, uint64_t size) {
    std::vector<uint8_t> b = one;
    for (int i = 0; i < 8; ++i) {
      b[8 + 16 + i] = static_cast<uint8_t>(offset >> (8 * i));
      b[8 + 24 + i] = static_cast<uint8_t>(size >> (8 * i));
    }
    return b;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* error;  // null: accepted
  };
  std::vector<uint8_t> empty_ok = hex("52564154 0100 0000");
  // The buffer has 43 bytes and its payload starts at 40, so size 3 just fits and 4 does not. The
  // wrapping rows test the sum: 2^64 - 2 plus 8 wraps to 6, and 40 plus 2^64 - 1 wraps to 39, both
  // of which would look like valid ends. An offset inside the table is accepted, since only the
  // end of the payload is bounded.
  const std::vector<Case> cases = {
      {"seven bytes", hex("52564154 0100 00"), "save::unpack_header: buffer too small"},
      {"eight bytes, count 0", empty_ok, nullptr},
      {"bad magic", hex("52564155 0100 0000"), "save::unpack_header: bad magic"},
      {"table cut", std::vector<uint8_t>(one.begin(), one.begin() + 39),
       "save::unpack_header: buffer truncated (table)"},
      {"payload ends at the end", with_entry(40, 3), nullptr},
      {"payload one byte past", with_entry(40, 4), "save::unpack_header: section payload OOB"},
      {"offset wraps", with_entry(~uint64_t{0} - 1, 8), "save::unpack_header: section payload OOB"},
      {"size wraps", with_entry(40, ~uint64_t{0}), "save::unpack_header: section payload OOB"},
      {"entry pointing into the table", with_entry(8, 3), nullptr},
  };
  for (const Case& c : cases) {
    ContainerHeader h;
    if (c.error == nullptr) {
      EXPECT_NO_THROW(unpack_header(c.bytes.data(), c.bytes.size(), h)) << c.name;
      continue;
    }
    try {
      unpack_header(c.bytes.data(), c.bytes.size(), h);
      // Records the failure and goes on, so the remaining rows still run; FAIL() would leave the
      // test here.
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.error) << c.name;
    }
  }
  // Bytes 12-15 of an entry may hold anything and read as zero.
  std::vector<uint8_t> dirty = one;
  dirty[8 + 12] = 0x55;
  ContainerHeader h;
  unpack_header(dirty.data(), dirty.size(), h);
  EXPECT_EQ(h.entries[0].reserved, 0u);
}

TEST(SaveContainer, HighIndicesReadBackAsNegative) {
  std::vector<SectionEntry> entries(1);
  // The smallest index with the top bit set. Neither pack nor the reader checks the range of an
  // index, so the value passes through both unchanged.
  entries[0].section_index = 0x80000000u;
  std::vector<uint8_t> out;
  pack(1, entries, {{}}, out);
  // The index is the first field of the entry, low byte first, so its top byte is the fourth one.
  EXPECT_EQ(out[8 + 3], 0x80);
  ContainerHeader h;
  unpack_header(out.data(), out.size(), h);
  // Code that keeps the index in a signed 32-bit number sees it as negative, so a range check
  // there needs a lower bound as well as an upper one.
  EXPECT_LT(static_cast<int32_t>(h.entries[0].section_index), 0);
}
