// The pieces of the bake-inputs key: the word hash against values worked by
// hand, the platform stamp, the source-list and project-shader rules and
// texture references through the file memo.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "assets/texture.h"
#include "renderer/render3d/probes/probe_key_3d.h"

namespace {

using namespace game;

TEST(ProbeKey3D, WordHashAgainstHandWorkedValues) {
  uint64_t empty = kHash64Start;
  // Null with length 0 is valid input and still runs the tail step.
  hash64_append(empty, nullptr, 0);
  EXPECT_EQ(empty, 0xdf442d22110c749bull) << "t = 0: (0 ^ S) x S folded by its upper half";
  const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint64_t word = kHash64Start;
  hash64_append(word, eight, 8);
  EXPECT_EQ(word, 0x900b0e4d5f511506ull) << "one word step, then the tail step with t = 8";
  uint64_t tail = kHash64Start;
  hash64_append(tail, "abc", 3);
  EXPECT_EQ(tail, 0x89a2e635e3c4419bull);
  // The derived forms are the byte forms.
  uint64_t a = kHash64Start, b = kHash64Start;
  // The integer holds the bytes 1 to 8 with the lowest first, so it must hash like the array
  // above.
  hash64_u64(a, 0x0807060504030201ull);
  EXPECT_EQ(a, word);
  // A string hashes its length as a 64-bit word and then its bytes, as the three calls on b spell
  // out. The length keeps neighbouring strings apart: "ab", "c" and "a", "bc" feed different
  // input.
  hash64_string(a, "abc");
  hash64_u64(b, 0x0807060504030201ull);
  hash64_u64(b, 3);
  hash64_append(b, "abc", 3);
  EXPECT_EQ(a, b);
}

// The stamp is format * 256 + 2, so .dxil gives 3 * 256 + 2 = 770. The extension must match
// exactly, dot and case included; otherwise the format is 0 and the stamp 2.
TEST(ProbeKey3D, PlatformStampsAndShaderFormats) {
  const struct {
    const char* extension;
    int32_t format;
    uint32_t stamp;
  } cases[] = {{".msl", 1, 258},  {".spv", 2, 514},           {".dxil", 3, 770}, {".dxbc", 4, 1026},
               {".glsl300es.json", 5, 1282}, {".SPV", 0, 2}, {"spv", 0, 2},     {"", 0, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(shader_format_from_extension(c.extension), c.format) << c.extension;
    EXPECT_EQ(probe_bake_platform_stamp(shader_format_from_extension(c.extension)), c.stamp) << c.extension;
  }
}

TEST(ProbeKey3D, SourceListsAndProjectShaderPaths) {
  const struct {
    const char* source;
    std::vector<std::string> parts;
  } lists[] = {{"a.png", {"a.png"}},
               {"a.png|b.png#x", {"a.png", "b.png"}},
               {"|a.png||#frag|b.png", {"a.png", "b.png"}},
               {"", {}}};
  // Each part is cut at its '#' and empty parts are dropped, so "#frag" leaves nothing behind.
  for (const auto& l : lists) EXPECT_EQ(split_source_list(l.source), l.parts) << l.source;
  // Only the prefix "project/" with its slash marks a project shader; other names give an empty
  // path. A stage suffix such as .frag stays in front of .hlsl.
  EXPECT_EQ(project_shader_source_path("project/water"), "shaders/water.hlsl");
  EXPECT_EQ(project_shader_source_path("project/water.frag"), "shaders/water.frag.hlsl");
  EXPECT_EQ(project_shader_source_path("mesh3d.frag"), "");
  EXPECT_EQ(project_shader_source_path("projects/x"), "");
  // Pins the number of listed shaders, so adding or removing one must be matched here.
  EXPECT_EQ(probe_bake_shader_list().size(), 10u);
}

TEST(ProbeKey3D, TexturesCountByShapeNameAndFileContents) {
  std::map<std::string, std::string> files = {{"a.png", "AAA"}, {"b.png", "BBB"}};
  std::vector<std::string> reads;
  ProbeFileHashes memo;
  // Stands in for the disk and records each path asked for, which lets the test tell a memo hit
  // from a read.
  memo.read_file = [&](const std::string& path, std::string& out) {
    reads.push_back(path);
    const auto it = files.find(path);
    if (it == files.end()) return false;
    out = it->second;
    return true;
  };
  // Each key starts from a fresh hash, but all of them share the one memo.
  const auto key_of = [&](const Texture* t) {
    uint64_t h = kHash64Start;
    hash_texture_ref(h, t, memo);
    return h;
  };
  Texture fragment, plain;
  fragment.width = plain.width = 4;
  fragment.height = plain.height = 4;
  fragment.source = "a.png|b.png#x";
  plain.source = "a.png|b.png";
  const uint64_t with_fragment = key_of(&fragment);
  EXPECT_EQ(reads, (std::vector<std::string>{"a.png", "b.png"}));
  EXPECT_NE(key_of(&plain), with_fragment) << "the same two files, another source name";
  EXPECT_EQ(reads.size(), 2u) << "the memo serves the second texture";
  EXPECT_NE(key_of(nullptr), with_fragment);
  // A rewritten file keeps its first hash until the memo is emptied.
  files["b.png"] = "CCC";
  // The new contents go unseen because the memo does not read b.png again.
  EXPECT_EQ(key_of(&fragment), with_fragment);
  memo.clear();
  EXPECT_NE(key_of(&fragment), with_fragment);
  // A missing file hashes as 0, remembered: the same key as it stays missing.
  const size_t before = reads.size();
  Texture missing;
  missing.source = "gone.png";
  const uint64_t gone = key_of(&missing);
  EXPECT_EQ(key_of(&missing), gone);
  // Two keys but one read: a failed read is remembered as well.
  EXPECT_EQ(reads.size(), before + 1);
  EXPECT_EQ(memo.file("gone.png"), 0u);
  // Shape: the same name at another size is another texture.
  Texture bigger;
  bigger.width = 8;
  bigger.height = 4;
  bigger.source = "a.png|b.png";
  // Both keys use the same source and the same remembered file hashes, so only the width, 8
  // against 4, can separate them.
  EXPECT_NE(key_of(&bigger), key_of(&plain));
}

}  // namespace
