/*
 * Checks how GamePak opens a pack, validates its header and manifest, looks up entries and reads
 * their bytes. Each test builds a pack with make_pak, using PakOptions to bend single fields, puts
 * it in a temporary folder and opens it from disk. A failed open must leave the object empty apart
 * from its error text. After a successful open, reads still go to the file, so they depend on it
 * staying unchanged.
 */
#include "assets/pack_reader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "assets/test_pack_writer.h"
#include "testkit/temp_dir.h"

namespace game {
namespace {

using testkit::make_pak;
using testkit::PakItem;
using testkit::PakOptions;
using nlohmann::json;

// Building from iterators keeps embedded zero bytes, so binary entries compare in full.
std::string bytes_text(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

class PackReader : public ::testing::Test {
 protected:
  // Returns the full path for open(). Tests that need several packs side by side pass their own
  // names, while the failure table reuses the default one for each case.
  std::string write(const std::string& bytes, const std::string& name = "game.pak") {
    std::filesystem::path p = dir_.path() / name;
    testkit::write_bytes(p, bytes);
    return p.string();
  }
  testkit::TempDir dir_;
};

// The explicit length 7 keeps the zero byte inside the logo data, where a plain literal would
// stop. The items are not in alphabetical order, so a sorted listing can be told apart from this
// order.
const std::vector<PakItem> kItems = {
    {"scenes/main.json", "{\"nodes\":[]}"},
    {"ui/logo.png", std::string("\x89PNG\0\x01\x02", 7)},
    {"empty.txt", ""},
};

TEST_F(PackReader, OpensResolvesAndReadsEntries) {
  std::string path = write(make_pak(kItems, PakOptions().with_app(json{{"version", "1.2"}}).with_trailing("tail bytes")));
  GamePak pak;
  ASSERT_TRUE(pak.open(path)) << pak.error();
  EXPECT_EQ(pak.path(), path);
  EXPECT_EQ(pak.error(), "");
  // The size is that of the whole file, including the trailing bytes added above.
  EXPECT_EQ(pak.pack_size(), std::filesystem::file_size(path));
  EXPECT_EQ(pak.list_paths(), (std::vector<std::string>{"empty.txt", "scenes/main.json", "ui/logo.png"}));

  for (const PakItem& item : kItems) {
    // The old contents show that a read replaces the vector instead of appending; for empty.txt it
    // must end up empty.
    std::vector<uint8_t> out{1, 2, 3};
    ASSERT_TRUE(pak.read_entry(item.path, out)) << item.path;
    EXPECT_EQ(bytes_text(out), item.data) << item.path;
    const PakEntry* e = pak.find_entry(item.path);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->size, item.data.size());
    EXPECT_EQ(e->sha256, sha256_hex(item.data.data(), item.data.size()));
  }
  // Lookups normalise, but never fold case.
  EXPECT_TRUE(pak.find("./ui\\x/../logo.png"));
  EXPECT_FALSE(pak.find("UI/logo.png"));
  // A path that climbs above the root is refused, not clipped to ui/logo.png.
  EXPECT_FALSE(pak.find("../ui/logo.png"));
  // A failed read also clears the output, so a caller cannot mistake old bytes for the entry.
  std::vector<uint8_t> out{1};
  EXPECT_FALSE(pak.read_entry("missing.txt", out));
  EXPECT_TRUE(out.empty());

  ASSERT_TRUE(pak.app_info().has_value());
  EXPECT_EQ(pak.app_info()->version, "1.2");
  // Fields absent from the "app" object read as empty strings.
  EXPECT_EQ(pak.app_info()->profile, "");
  EXPECT_EQ(pak.app_info()->workflow, "");
}

// Each check of the open, in the order they run, with a pack that fails it.
TEST_F(PackReader, EachCheckHasItsFailure) {
  // Turns a lambda into a std::function that takes the manifest, the form in which the table rows
  // pass their edits.
  auto edit = [](std::function<void(json&)> f) { return f; };
  // Replaces the first manifest entry as a whole, so a row can leave out a field or give it
  // another type.
  auto entry = [](json value) {
    return [value](json& m) { m["files"][0] = value; };
  };
  // A well-formed digest, so that the rows using it fail on the field they are about.
  const std::string sha(64, 'a');
  // The header takes 40 bytes, so a manifest at offset 39 would overlap it.
  std::string one_item_offset_error = make_pak({{"a.txt", "abc"}}, PakOptions().with_manifest_offset(39));
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  };
  // Rows with two faults pin the order of the checks: a wrong magic with version 7 must report the
  // magic. In the overflow row, UINT64_MAX - 4 plus 10 wraps round to 5, so a bounds check on the
  // bare sum would let it through. In "entry into manifest", the one data byte sits at 40 and the
  // manifest starts at 41, so a size of 2 reaches into it.
  const std::vector<Case> cases = {
      {"truncated header", std::string(39, 'G'), "pack header is truncated"},
      {"magic", make_pak(kItems, PakOptions().with_magic("GEPK0002")), "pack magic mismatch"},
      {"magic before version", make_pak(kItems, PakOptions().with_magic("XXXX0001").with_version(7)), "pack magic mismatch"},
      {"version 2", make_pak(kItems, PakOptions().with_version(2)), "unsupported pack version"},
      {"header size 48", make_pak(kItems, PakOptions().with_header_size(48)), "unsupported pack version"},
      {"manifest offset 39", one_item_offset_error, "pack manifest bounds are invalid"},
      {"manifest past the end", make_pak(kItems, PakOptions().with_manifest_size(100000)), "pack manifest bounds are invalid"},
      {"manifest bounds overflow", make_pak(kItems, PakOptions().with_manifest_offset(UINT64_MAX - 4).with_manifest_size(10)),
       "pack manifest bounds are invalid"},
      {"bounds before size", make_pak(kItems, PakOptions().with_manifest_size(kPakMaxManifestSize + 1)),
       "pack manifest bounds are invalid"},
      {"json error", make_pak(kItems, PakOptions().with_manifest_text("{\"files\": [}")), "pack manifest JSON error: "},
      {"json comment", make_pak({}, PakOptions().with_manifest_text("{\"files\": []} // c")), "pack manifest JSON error: "},
      {"nested too deep", make_pak(kItems, PakOptions().with_edit(edit([](json& m) {
                                  // The loop wraps the first array 299 times, giving 300 nested
                                  // arrays inside the root object. The expected error comes from
                                  // the parser, so the depth is refused before any manifest field
                                  // is looked at.
                                  m["x"] = json::array();
                                  for (int i = 1; i < 300; ++i) m["x"] = json::array({m["x"]});
                                }))),
       "pack manifest JSON error: [json.exception.parse_error.101]"},
      {"root not object", make_pak({}, PakOptions().with_manifest_text("[]")), "pack manifest missing files array"},
      {"no files", make_pak({}, PakOptions().with_manifest_text("{\"app\": {}}")), "pack manifest missing files array"},
      {"files not array", make_pak({}, PakOptions().with_manifest_text("{\"files\": {}}")), "pack manifest missing files array"},
      {"count", make_pak(kItems, PakOptions().with_file_count(2)), "pack manifest file count mismatch"},
      {"entry not object", make_pak({{"a", "x"}}, PakOptions().with_edit(entry(json::array()))),
       "pack manifest file entry is not an object"},
      {"path missing", make_pak({{"a", "x"}}, PakOptions().with_edit(entry({{"offset", 40}, {"size", 1}, {"sha256", sha}}))),
       "pack manifest file entry is malformed"},
      {"path number", make_pak({{"a", "x"}}, PakOptions().with_edit(entry({{"path", 1}, {"offset", 40}, {"size", 1}, {"sha256", sha}}))),
       "pack manifest file entry is malformed"},
      {"offset 40.0", make_pak({{"a", "x"}}, PakOptions().with_edit(entry({{"path", "a"}, {"offset", 40.0}, {"size", 1}, {"sha256", sha}}))),
       "pack manifest file entry is malformed"},
      {"offset string", make_pak({{"a", "x"}}, PakOptions().with_edit(entry({{"path", "a"}, {"offset", "40"}, {"size", 1}, {"sha256", sha}}))),
       "pack manifest file entry is malformed"},
      {"size -1", make_pak({{"a", "x"}}, PakOptions().with_edit(entry({{"path", "a"}, {"offset", 40}, {"size", -1}, {"sha256", sha}}))),
       "pack manifest file entry is malformed"},
      {"sha256 missing", make_pak({{"a", "x"}}, PakOptions().with_edit(entry({{"path", "a"}, {"offset", 40}, {"size", 1}}))),
       "pack manifest file entry is malformed"},
      {"path absolute", make_pak({{"/a", "x"}}), "pack manifest contains an invalid path"},
      {"path backslash", make_pak({{"\\a", "x"}}), "pack manifest contains an invalid path"},
      {"path climbs", make_pak({{"../a", "x"}}), "pack manifest contains an invalid path"},
      {"path vanishes", make_pak({{"a/..", "x"}}), "pack manifest contains an invalid path"},
      {"entry offset 39", make_pak({{"a", "x"}}, PakOptions().with_edit(edit([](json& m) { m["files"][0]["offset"] = 39; }))),
       "pack file entry bounds are invalid"},
      {"entry into manifest", make_pak({{"a", "x"}}, PakOptions().with_edit(edit([](json& m) { m["files"][0]["size"] = 2; }))),
       "pack file entry bounds are invalid"},
      {"entry overflow", make_pak({{"a", "x"}}, PakOptions().with_edit(edit([](json& m) { m["files"][0]["size"] = UINT64_MAX; }))),
       "pack file entry bounds are invalid"},
      {"bounds before digest", make_pak({{"a", "x"}}, PakOptions().with_edit(edit([](json& m) {
                                          // Both fields are bad; the bounds error must win because
                                          // it is checked before the digest.
                                          m["files"][0]["offset"] = 39;
                                          m["files"][0]["sha256"] = "bad";
                                        }))),
       "pack file entry bounds are invalid"},
      {"sha256 63", make_pak({{"a", "x"}}, PakOptions().with_edit(edit([](json& m) { m["files"][0]["sha256"] = std::string(63, 'a'); }))),
       "pack file entry sha256 is malformed"},
      {"sha256 65", make_pak({{"a", "x"}}, PakOptions().with_edit(edit([](json& m) { m["files"][0]["sha256"] = std::string(65, 'a'); }))),
       "pack file entry sha256 is malformed"},
      {"sha256 g", make_pak({{"a", "x"}}, PakOptions().with_edit(edit([](json& m) { m["files"][0]["sha256"] = std::string(63, 'a') + "g"; }))),
       "pack file entry sha256 is malformed"},
  };
  for (const Case& c : cases) {
    GamePak pak;
    EXPECT_FALSE(pak.open(write(c.bytes))) << c.name;
    // rfind with position 0 matches only at the start, so this is a prefix test. JSON errors go on
    // with parser details that the table does not spell out.
    EXPECT_EQ(pak.error().rfind(c.error, 0), 0u) << c.name << ": " << pak.error();
    EXPECT_EQ(pak.path(), "") << c.name;
    EXPECT_TRUE(pak.entries().empty()) << c.name;
  }
  GamePak missing;
  EXPECT_FALSE(missing.open((dir_.path() / "nope.pak").string()));
  EXPECT_EQ(missing.error(), "cannot open pack");
  // A folder exists but is no readable pack, and gives the same error as a missing file.
  GamePak folder;
  EXPECT_FALSE(folder.open(dir_.path().string()));
  EXPECT_EQ(folder.error(), "cannot open pack");
}

// Reusing one object must not mix two packs: after the second open fails, nothing of the first may
// remain, neither its entries nor its app info.
TEST_F(PackReader, FailedOpenResetsAnEarlierOne) {
  GamePak pak;
  ASSERT_TRUE(pak.open(write(make_pak(kItems, PakOptions().with_app(json::object())), "good.pak")));
  EXPECT_FALSE(pak.open(write(make_pak(kItems, PakOptions().with_version(3)), "bad.pak")));
  EXPECT_EQ(pak.path(), "");
  EXPECT_TRUE(pak.entries().empty());
  EXPECT_FALSE(pak.app_info().has_value());
  EXPECT_EQ(pak.pack_size(), 0u);
}

TEST_F(PackReader, AcceptedEdges) {
  // No entries at all.
  GamePak empty;
  ASSERT_TRUE(empty.open(write(make_pak({}), "empty.pak"))) << empty.error();
  EXPECT_TRUE(empty.entries().empty());
  EXPECT_FALSE(empty.app_info().has_value());

  // An entry ending right before the manifest, a zero-size entry at the
  // manifest offset, an upper-case digest, duplicates (the later wins), and
  // paths that normalise to one name.
  const std::string upper(64, 'A');
  GamePak pak;
  // The item list holds one entry and the edit adds three, so the header count is set to 4 to
  // agree with the manifest. "abcd" fills offsets 40 to 43 and the manifest follows at 44.
  std::string bytes = make_pak({{"a.bin", "abcd"}}, PakOptions().with_file_count(4).with_edit([&](json& m) {
                                  // Offset 44 plus size 0 ends exactly at the manifest, which is
                                  // still within bounds.
                                  m["files"].push_back({{"path", "zero"}, {"offset", 44}, {"size", 0}, {"sha256", upper}});
                                  // This normalises to ui/logo.png and would read "a"; the next
                                  // entry has the same name, replaces it and reads "bc".
                                  m["files"].push_back({{"path", "./sprites/../ui/./logo.png"}, {"offset", 40}, {"size", 1}, {"sha256", upper}});
                                  m["files"].push_back({{"path", "ui\\logo.png"}, {"offset", 41}, {"size", 2}, {"sha256", upper}});
                                }));
  ASSERT_TRUE(pak.open(write(bytes, "edges.pak"))) << pak.error();
  // Four manifest entries, but two share a name, so three remain.
  EXPECT_EQ(pak.entries().size(), 3u);
  const PakEntry* logo = pak.find_entry("ui/logo.png");
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->offset, 41u);
  EXPECT_EQ(logo->size, 2u);
  // Digests are stored in lower case. These made-up ones need only be well formed, as the reads
  // below succeed without matching them.
  EXPECT_EQ(logo->sha256, std::string(64, 'a'));
  std::vector<uint8_t> out;
  EXPECT_TRUE(pak.read_entry("ui/logo.png", out));
  EXPECT_EQ(bytes_text(out), "bc");
  EXPECT_TRUE(pak.read_entry("a.bin", out));
  EXPECT_EQ(bytes_text(out), "abcd");
  out = {9};
  EXPECT_TRUE(pak.read_entry("zero", out));
  EXPECT_TRUE(out.empty());

  // An "app" that is no object is ignored without error.
  GamePak app_string;
  ASSERT_TRUE(app_string.open(write(make_pak(kItems, PakOptions().with_app(json("v1"))), "app.pak")));
  EXPECT_FALSE(app_string.app_info().has_value());
}

TEST_F(PackReader, ManifestSizeLimit) {
  const std::string head = "{\"files\":[]}";
  // Trailing spaces are legal JSON whitespace, so the manifest grows to an exact size while its
  // content stays the same. The size must not be below that of head, or the unsigned subtraction
  // wraps.
  auto padded = [&](uint64_t size) { return head + std::string(size - head.size(), ' '); };
  GamePak at_limit;
  EXPECT_TRUE(at_limit.open(write(make_pak({}, PakOptions().with_manifest_text(padded(kPakMaxManifestSize))), "limit.pak")))
      << at_limit.error();
  GamePak above;
  // The manifest really is this long, so the bounds check passes and the size limit is what fails,
  // unlike the "bounds before size" row.
  EXPECT_FALSE(above.open(write(make_pak({}, PakOptions().with_manifest_text(padded(kPakMaxManifestSize + 1))), "above.pak")));
  EXPECT_EQ(above.error(), "pack manifest is too large");
}

TEST_F(PackReader, EntryReadFailsWhenThePackChangesOnDisk) {
  const std::string path = write(make_pak(kItems));
  GamePak pak;
  ASSERT_TRUE(pak.open(path));

  // Cut short: the read fails and leaves nothing behind.
  std::filesystem::resize_file(path, 44);
  std::vector<uint8_t> out{1};
  std::string error;
  EXPECT_FALSE(pak.read_entry("scenes/main.json", out, &error));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(error, kPakChangedOnDisk);

  // Rewritten with the same length but other contents (its entries moved):
  // the old offsets would return the wrong bytes, so the read is refused.
  GamePak same_size;
  ASSERT_TRUE(same_size.open(write(make_pak({{"a", "0123"}, {"b", "4567"}}), "swap.pak")));
  // Swapping the items puts "4567" where "a" used to be, so a read at the remembered offset would
  // succeed with the wrong data.
  testkit::write_pak(dir_.path() / "swap.pak", {{"b", "4567"}, {"a", "0123"}});
  // Two writes in quick succession can carry the same timestamp, so the time is moved explicitly
  // to make the change visible.
  testkit::shift_write_time(dir_.path() / "swap.pak", 5);
  // Guards the setup: with equal sizes, the size alone cannot reveal the rewrite.
  ASSERT_EQ(std::filesystem::file_size(dir_.path() / "swap.pak"), same_size.pack_size());
  EXPECT_FALSE(same_size.read_entry("a", out, &error));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(error, kPakChangedOnDisk);

  // A freshly opened pack reads the new layout.
  GamePak reopened;
  ASSERT_TRUE(reopened.open((dir_.path() / "swap.pak").string()));
  EXPECT_TRUE(reopened.read_entry("a", out));
  EXPECT_EQ(bytes_text(out), "0123");
}

}  // namespace
}  // namespace game
