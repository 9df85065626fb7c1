/*
 * Exercises asset reading against real files: an override folder, a project folder and packs, all
 * laid out below root_ and put in force by use_roots. Reads go either through the free functions,
 * which use the current state, or through a snapshot, which keeps the roots and packs it was made
 * with. asset_file_path turns a name into a plain path or a pack entry path, and open_asset_stream
 * accepts both. An entry path records the pack's size and write stamp, so a pack rewritten
 * afterwards is refused instead of being read at stale offsets. The last test covers the one write
 * route, which is closed while a pack is mounted.
 */
#include "assets/asset_read.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "assets/asset_stream.h"
#include "resolver_fixture.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

namespace fs = std::filesystem;

std::string bytes_text(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class AssetReadTest : public testkit::ResolverTest {};

TEST_F(AssetReadTest, TextReads) {
  write("project/empty.txt", "");
  // The length is passed because the text holds a zero byte, where a plain C string would end: 3
  // marker bytes, "line", CR, LF, the zero and "x" make 11.
  write("project/crlf.txt", std::string("\xEF\xBB\xBFline\r\n\0x", 11));
  use_roots({});
  std::string out = "old";
  EXPECT_TRUE(read_asset_text("empty.txt", out));
  EXPECT_EQ(out, "");
  EXPECT_TRUE(read_asset_text("crlf.txt", out));
  EXPECT_EQ(out, std::string("\xEF\xBB\xBFline\r\n\0x", 11));  // the bytes, unchanged
  // Filled again so that the next check proves a failed read empties the output and does not leave
  // the old text in it.
  out = "old";
  EXPECT_FALSE(read_asset_text("missing.txt", out));
  EXPECT_EQ(out, "");
  std::vector<uint8_t> bytes{1, 2};
  EXPECT_FALSE(read_asset_bytes("missing.txt", bytes));
  EXPECT_TRUE(bytes.empty());
}

// The search order is override, pack, project. A candidate that cannot be loaded must not end the
// search, so the pack's copy is expected.
TEST_F(AssetReadTest, UnreadableOverrideIsPassedOver) {
  // A folder where the override file would be cannot be loaded.
  fs::create_directories(root_ / "over/ui/logo.png");
  write_pak(pak(), {{"ui/logo.png", "from the pack"}});
  use_roots({pak()});
  std::string out;
  EXPECT_TRUE(read_asset_text("ui/logo.png", out));
  EXPECT_EQ(out, "from the pack");
  // A folder never counts as a file path either.
  EXPECT_TRUE(is_pak_entry_path(asset_file_path("ui/logo.png")));
}

TEST_F(AssetReadTest, FilePathsAndPackEntryStreams) {
  write("over/o.txt", "override");
  write("project/l.txt", "loose");
  write("outside.txt", "outside");
  // The ten bytes of first.bin come ahead of the second entry, so a stream that ignored its base
  // could not return "RIFFdata".
  write_pak(pak(), {{"first.bin", "0123456789"}, {"sounds/hit.wav", "RIFFdata"}});
  use_roots({pak()});
  EXPECT_EQ(asset_file_path("o.txt"), over() + "o.txt");
  EXPECT_EQ(asset_file_path("l.txt"), project() + "l.txt");
  // A file under none of the roots keeps its absolute path as it is.
  EXPECT_EQ(asset_file_path((root_ / "outside.txt").string()), (root_ / "outside.txt").string());
  EXPECT_EQ(asset_file_path("missing.txt"), "");

  const std::string entry = asset_file_path("sounds/hit.wav");
  ASSERT_FALSE(entry.empty());
  // The leading control byte is what tells an entry path from an ordinary file path.
  EXPECT_EQ(entry[0], '\x01');
  EXPECT_TRUE(is_pak_entry_path(entry));
  PakEntryRef ref;
  ASSERT_TRUE(parse_pak_entry_path(entry, ref));
  EXPECT_EQ(ref.pak_path, pak());
  EXPECT_EQ(ref.offset, 50u);
  EXPECT_EQ(ref.size, 8u);
  // Size and stamp describe the pack at the moment the path was made; opening a stream compares
  // them with the file on disk.
  EXPECT_EQ(ref.pack_size, fs::file_size(pak()));
  EXPECT_EQ(ref.stamp, file_write_stamp(pak()));

  AssetStreamPtr stream = open_asset_stream(entry);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->base, 50u);
  EXPECT_EQ(stream->size, 8u);
  // The buffer is larger than the 8-byte entry on purpose, so the read has to stop at the entry's
  // end and not at the buffer's.
  char buf[32] = {};
  EXPECT_EQ(stream->read(buf, sizeof buf), 8u);  // never past the entry's window
  EXPECT_EQ(std::string(buf, 8), "RIFFdata");
  EXPECT_EQ(stream->pos, 8);
}

TEST_F(AssetReadTest, StreamsRefuseARewrittenPack) {
  write_pak(pak(), {{"a.ogg", "abcdef"}});
  use_roots({pak()});
  const std::string entry = asset_file_path("a.ogg");
  ASSERT_NE(open_asset_stream(entry), nullptr);

  // The length stays the same here, so the stamp alone must give the change away.
  testkit::shift_write_time(pak(), 4);  // same bytes, new write time
  EXPECT_EQ(open_asset_stream(entry), nullptr);

  write_pak(pak(), {{"a.ogg", "abcdefgh"}});  // new length
  EXPECT_EQ(open_asset_stream(entry), nullptr);
  // The entry path made now opens again.
  EXPECT_NE(open_asset_stream(asset_file_path("a.ogg")), nullptr);
}

// Needs no fixture, since the entry paths are built by hand. The stamp is the largest 64-bit
// value, to show that it survives the trip through decimal text.
TEST(PakEntryPath, RoundTripAndMalformedForms) {
  const PakEntryRef ref{"/games/x/game.pak", 40, 0, 18446744073709551615ull, 123};
  const std::string s = make_pak_entry_path(ref, std::string(64, 'e'));
  // The literals are split after each \x01 because a hex escape takes in every hex digit that
  // follows: "\x0140" would be read as one escape.
  EXPECT_EQ(s, "\x01pak\x01" "40\x01" "0\x01" "18446744073709551615\x01" "123\x01" + std::string(64, 'e') +
                   "\x01/games/x/game.pak");
  PakEntryRef back;
  ASSERT_TRUE(parse_pak_entry_path(s, back));
  EXPECT_EQ(back.pak_path, ref.pak_path);
  EXPECT_EQ(back.offset, 40u);
  EXPECT_EQ(back.size, 0u);
  EXPECT_EQ(back.stamp, ref.stamp);
  EXPECT_EQ(back.pack_size, 123u);

  const std::string p = "\x01pak\x01";
  const char* d = "\x01";
  struct Case {
    const char* name;
    std::string text;
  };
  // Each row breaks one rule of the form: marker, offset, size, stamp, pack size, digest, pack
  // path. The value 2^64 has 20 digits, as many as the largest valid number, so counting digits is
  // not enough to catch it.
  const Case bad[] = {
      {"no prefix", "pak\x01" "1\x01" "2\x01" "3\x01" "4\x01" "d\x01" "f"},
      {"empty offset", p + d + "2\x01" "3\x01" "4\x01" "d\x01" "f"},
      {"letter in size", p + "1\x01" "2a\x01" "3\x01" "4\x01" "d\x01" "f"},
      {"sign", p + "+1\x01" "2\x01" "3\x01" "4\x01" "d\x01" "f"},
      {"21 digits", p + "1\x01" "2\x01" "100000000000000000000\x01" "4\x01" "d\x01" "f"},
      {"above 2^64-1", p + "18446744073709551616\x01" "2\x01" "3\x01" "4\x01" "d\x01" "f"},
      {"missing field", p + "1\x01" "2\x01" "3\x01"},
      {"no digest terminator", p + "1\x01" "2\x01" "3\x01" "4\x01" "digest"},
      {"nothing after the digest", p + "1\x01" "2\x01" "3\x01" "4\x01" "d\x01"},
  };
  for (const Case& c : bad) {
    PakEntryRef out;
    EXPECT_FALSE(parse_pak_entry_path(c.text, out)) << c.name;
    EXPECT_EQ(open_asset_stream(c.text), nullptr) << c.name;
  }
  EXPECT_TRUE(parse_pak_entry_path(p + "1\x01" "2\x01" "3\x01" "4\x01\x01" "f", back));  // the digest is not examined
  // The marker counts only at the very start of the path.
  EXPECT_FALSE(is_pak_entry_path("x\x01pak\x01"));
}

TEST_F(AssetReadTest, PlainStreamSeekAndRead) {
  const std::string path = write("plain.bin", "0123456789");
  AssetStreamPtr s = open_asset_stream(path);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->base, 0u);
  EXPECT_EQ(s->size, 10u);
  EXPECT_EQ(s->pos, 0);

  char buf[16] = {};
  // Seeking past the end is allowed: 10 bytes plus 10 gives position 20, and a read there returns
  // nothing.
  EXPECT_TRUE(s->seek(10, AssetStream::Origin::End));
  EXPECT_EQ(s->pos, 20);
  EXPECT_EQ(s->read(buf, 4), 0u);
  // A seek to before the start fails and leaves the position where it was, at 20.
  EXPECT_FALSE(s->seek(-1, AssetStream::Origin::Start));
  EXPECT_EQ(s->pos, 20);
  // 10 - 3 puts the position at 7, so a request for 10 bytes yields the last 3 and stops at 10.
  EXPECT_TRUE(s->seek(-3, AssetStream::Origin::End));
  EXPECT_EQ(s->read(buf, 10), 3u);
  EXPECT_EQ(std::string(buf, 3), "789");
  EXPECT_EQ(s->pos, 10);
  // Relative to the current position: 10 - 8 = 2, hence "23".
  EXPECT_TRUE(s->seek(-8, AssetStream::Origin::Current));
  EXPECT_EQ(s->read(buf, 2), 2u);
  EXPECT_EQ(std::string(buf, 2), "23");
  // Position 0 is a position like any other, whichever way it is reached.
  EXPECT_TRUE(s->seek(-10, AssetStream::Origin::End));
  EXPECT_EQ(s->pos, 0);
  EXPECT_TRUE(s->seek(5, AssetStream::Origin::Start));
  EXPECT_TRUE(s->seek(-5, AssetStream::Origin::Current));
  EXPECT_EQ(s->pos, 0);
  EXPECT_EQ(s->read(buf, 2), 2u);
  EXPECT_EQ(std::string(buf, 2), "01");
  EXPECT_TRUE(s->seek(0, AssetStream::Origin::Start));
  EXPECT_EQ(s->pos, 0);
  // A null buffer or a zero count reads nothing.
  EXPECT_EQ(s->read(nullptr, 2), 0u);
  EXPECT_EQ(s->read(buf, 0), 0u);
  // A closed stream can still be asked to read; it returns 0 bytes.
  s->close();
  EXPECT_EQ(s->read(buf, 2), 0u);

  EXPECT_EQ(open_asset_stream(""), nullptr);
  EXPECT_EQ(open_asset_stream(path + ".missing"), nullptr);
  EXPECT_EQ(open_asset_stream(root_.string()), nullptr);  // a folder
}

TEST_F(AssetReadTest, SnapshotsAreReadFromOtherThreads) {
  std::vector<testkit::PakItem> items;
  // Every entry has its own length and letter, from 100 times "a" up to 119 times "t", so a read
  // that mixed up offsets or buffers between threads cannot match by chance.
  for (int i = 0; i < 20; ++i) items.push_back({"data/" + std::to_string(i) + ".bin", std::string(100 + i, char('a' + i))});
  write_pak(pak(), items);
  write("over/data/3.bin", "override 3");
  write("project/loose.txt", "loose");
  use_roots({pak()});
  std::shared_ptr<const AssetReadSnapshot> snapshot = current_asset_snapshot();

  // Workers count mismatches here, and the main thread checks the total once they are done.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop changes t while earlier threads are
    // still running.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        for (int k = 0; k < 20; ++k) {
          // Thread 1 starts at entry 5 and reaches entry 3, the overridden one, at k = 18.
          const int i = (k + t * 5) % 20;  // each thread in its own order
          std::vector<uint8_t> out;
          const std::string expected = i == 3 ? "override 3" : std::string(100 + i, char('a' + i));
          if (!snapshot->read_bytes("data/" + std::to_string(i) + ".bin", out) ||
              bytes_text(out) != expected) {
            ++wrong;
          }
        }
        std::vector<uint8_t> out;
        if (!snapshot->read_bytes(project() + "loose.txt", out) || bytes_text(out) != "loose") ++wrong;
      }
    });
  }
  // The main thread keeps querying meanwhile; nothing changes, so the
  // resolver keeps its snapshot.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(current_asset_snapshot(), snapshot);
  // Joining comes before the total is read, and a std::thread destroyed while still joinable would
  // end the program.
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(AssetReadTest, SnapshotKeepsItsPackAcrossARebuild) {
  write_pak(pak(), {{"a.txt", "old"}});
  write("project/a.txt", "loose");
  use_roots({pak()});
  auto before = current_asset_snapshot();
  ASSERT_EQ(before->paks.size(), 1u);
  // Holding this pointer keeps the old pack alive, so the new pack cannot reuse its address and
  // make the comparison below misleading.
  std::shared_ptr<GamePak> old_pak = before->paks[0].pak;

  write_pak(pak(), {{"b.txt", "bbb"}, {"a.txt", "new"}});
  // Moving the time by hand keeps the test independent of how finely the file system records two
  // quick writes.
  testkit::shift_write_time(pak(), 6);
  auto after = current_asset_snapshot();
  ASSERT_NE(after, before);
  EXPECT_NE(after->paks[0].pak, old_pak);
  std::vector<uint8_t> out;
  EXPECT_TRUE(after->read_bytes("a.txt", out));
  EXPECT_EQ(bytes_text(out), "new");

  // The old snapshot still holds the old pack and its entry table, but the
  // table no longer describes the file: its entry reads are refused rather
  // than returning bytes from the wrong offsets, and the search goes on.
  EXPECT_EQ(before->paks[0].pak, old_pak);
  EXPECT_TRUE(old_pak->find("a.txt"));
  EXPECT_FALSE(old_pak->find("b.txt"));
  testkit::LogCapture log;
  // Two reads but one warning expected: the message is not repeated for each refused read.
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(before->read_bytes("a.txt", out));
    EXPECT_EQ(bytes_text(out), "loose");
  }
  EXPECT_EQ(log.count("Asset resolver: " + pak() + " changed on disk since it was mounted"), 1);
}

// A read that went through a pack says so in its failure messages; a read
// answered by a loose or override file names no pack.
TEST_F(AssetReadTest, TheOriginNoteNamesThePackThatWasAsked) {
  const std::string second = pak("second.pak");
  write_pak(pak(), {{"in_pack.txt", "packed"}});
  write_pak(second, {{"other.txt", "x"}});
  write("project/loose.txt", "loose");
  write("over/over.txt", "over");
  use_roots({pak(), second});
  auto snapshot = current_asset_snapshot();
  std::vector<uint8_t> out;
  // Shared by all the reads below, so each read has to replace what the one before it recorded.
  AssetReadOrigin origin;
  struct Case {
    const char* path;
    bool found;
    std::string note;
  };
  const std::vector<Case> cases = {
      {"loose.txt", true, ""},
      {"over.txt", true, ""},
      {"in_pack.txt", true, " (entry of pack '" + pak() + "')"},
      {"none.txt", false, " (not in packs '" + pak() + "', '" + second + "', nor in the loose folders)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(snapshot->read_bytes(c.path, out, &origin), c.found) << c.path;
    EXPECT_EQ(asset_origin_note(origin, &out), c.note) << c.path;
  }
  // Bytes that do not match the manifest's digest (damage the reader does not
  // hash) are named as a damaged pack.
  ASSERT_TRUE(snapshot->read_bytes("in_pack.txt", out, &origin));
  // Changes the bytes in memory, not the pack: the note hashes the bytes it is handed, which is
  // why they are passed along with the origin.
  out[0] ^= 1;
  EXPECT_EQ(asset_origin_note(origin, &out),
            " (its entry in pack '" + pak() + "' does not match the pack's digest: the pack is damaged; build it again)");
  // One pack only: singular.
  use_roots({pak()});
  EXPECT_FALSE(current_asset_snapshot()->read_bytes("none.txt", out, &origin));
  EXPECT_EQ(asset_origin_note(origin), " (not in pack '" + pak() + "', nor in the loose folders)");
  // The pack was rewritten under an old snapshot: its entry cannot be read.
  auto old = current_asset_snapshot();
  write_pak(pak(), {{"in_pack.txt", "rewritten, longer"}});
  testkit::shift_write_time(pak(), 9);
  // No loose copy exists here, so the refused entry makes the whole read fail.
  EXPECT_FALSE(old->read_bytes("in_pack.txt", out, &origin));
  EXPECT_EQ(asset_origin_note(origin),
            " (its entry in pack '" + pak() + "' could not be read: " + std::string(kPakChangedOnDisk) + ")");
  // No pack mounted: nothing to say.
  use_roots({});
  EXPECT_FALSE(current_asset_snapshot()->read_bytes("none.txt", out, &origin));
  EXPECT_EQ(asset_origin_note(origin), "");
}

TEST_F(AssetReadTest, SnapshotDirectReads) {
  write("outside.txt", "outside");
  write("project/x.txt", "x");
  use_roots({});
  auto snap = current_asset_snapshot();
  std::vector<uint8_t> out;
  EXPECT_TRUE(snap->read_bytes((root_ / "outside.txt").string(), out));
  EXPECT_EQ(bytes_text(out), "outside");
  // Stripping the root leaves an empty name, which is refused and not read as a folder.
  EXPECT_FALSE(snap->read_bytes(project(), out));  // under a root, nothing left
  EXPECT_FALSE(snap->read_bytes("", out));
}

// Only regular files are read: a named pipe would block and a device could
// be endless.
TEST_F(AssetReadTest, PipesAndDevicesAreNoAssets) {
  const std::string fifo = (root_ / "project/pipe.txt").string();
  // Asserted, because without the pipe the refusals below would pass merely for a missing file.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  use_roots({});
  std::vector<uint8_t> out;
  EXPECT_FALSE(read_asset_bytes("pipe.txt", out));
  EXPECT_EQ(open_asset_stream(fifo), nullptr);
  EXPECT_FALSE(read_asset_bytes("/dev/zero", out));
  EXPECT_EQ(open_asset_stream("/dev/zero"), nullptr);
}

}  // namespace
}  // namespace game

namespace game {
namespace {

// Missing parent folders are created on the way. The second write is shorter than the first, so
// leftovers of "one" would show after the "2".
TEST_F(AssetReadTest, ProjectFilesAreReplacedWholeAndNeverUnderAPak) {
  use_roots({});
  auto snapshot = current_asset_snapshot();
  EXPECT_EQ(snapshot->project_root, project());
  const std::vector<uint8_t> one = {'o', 'n', 'e'};
  ASSERT_TRUE(snapshot->write_project_file("generated/lods/a/b.lods", one));
  ASSERT_TRUE(snapshot->write_project_file("generated/lods/a/b.lods", {'2'}));
  EXPECT_EQ(testkit::read_file(project() + "generated/lods/a/b.lods"), "2");

  // A target that cannot be replaced (a folder) fails and leaves no
  // temporary file behind.
  fs::create_directories(project() + "generated/busy.lods");
  std::string reason;
  EXPECT_FALSE(snapshot->write_project_file("generated/busy.lods", one, &reason));
  EXPECT_EQ(reason, "Is a directory (rename temp\u2192target)");
  // Searches the whole generated folder, since a failed rename could leave its temporary file
  // beside the target.
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(project() + "generated"))
    EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();

  // Works on a copy, so the shared snapshot keeps its project root for the next check.
  AssetReadSnapshot rootless = *snapshot;
  rootless.project_root.clear();
  EXPECT_FALSE(rootless.write_project_file("generated/c.lods", one));
  EXPECT_FALSE(snapshot->write_project_file("../escape.lods", one));
  // This is where "../escape.lods" would have landed, one level above the project folder.
  EXPECT_FALSE(fs::exists(root_ / "escape.lods"));

  // Mounting a pack is enough to close the write route, even though the project folder is still
  // there and writable.
  write_pak(pak(), {{"a.txt", "packed"}});
  use_roots({pak()});
  EXPECT_FALSE(current_asset_snapshot()->write_project_file("generated/c.lods", one, &reason));
  EXPECT_EQ(reason, "the game runs from a pak");
  EXPECT_FALSE(fs::exists(project() + "generated/c.lods"));
}

}  // namespace
}  // namespace game
