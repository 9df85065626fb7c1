/*
 * Checks how an asset path becomes a real file on disk, in two steps. materialize_asset() looks
 * the path up and either gives a usable file, gives an error, or, with ok false and an empty
 * error, describes a pack entry that must first be copied into the cache folder.
 * AssetMaterializeTask takes that result and does the copy, or finishes at once when there is
 * nothing to copy. Each test writes its files or packs, then calls use_roots(), then looks the
 * asset up.
 */
#include "assets/asset_materialize.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#include "assets/sha256.h"
#include "resolver_fixture.h"

namespace game {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so this cannot tell a missing file from
// an empty one.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string digest(const std::string& s) { return sha256_hex(s.data(), s.size()); }

class MaterializeTest : public testkit::ResolverTest {
 protected:
  std::string cache() const { return (root_ / "cache").string(); }
  // Polls the task as a consumer does, with a generous bound.
  static void finish(const std::shared_ptr<AssetMaterializeTask>& task) {
    // Gives up after 20000 sleeps of 1 ms, at least 20 seconds. The task's other fields are read
    // only after done has been seen as true.
    for (int i = 0; i < 20000 && !task->done.load(std::memory_order_acquire); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(task->done.load(std::memory_order_acquire));
  }
  // Leftover temporary files in the cache folder.
  int temp_files() const {
    int n = 0;
    std::error_code ec;
    // With the error code given, a missing cache folder yields an empty range instead of an
    // exception, so the count is 0.
    for (const auto& e : fs::directory_iterator(cache(), ec))
      if (e.path().filename().string().find(".tmp.") != std::string::npos) ++n;
    return n;
  }
};

// The name is the digest plus the extension of the entry's last path part. Only the last dot
// counts ("x.tar.gz" gives ".gz"), a leading dot starts no extension, dots in folder names are
// ignored, and a trailing dot is kept.
TEST_F(MaterializeTest, CacheFileNames) {
  const std::string d(64, 'a');
  struct Case {
    const char* entry;
    std::string name;
  };
  for (const Case& c : {Case{"videos/intro.mp4", d + ".mp4"}, Case{"README", d}, Case{"dir/.hidden", d},
                        Case{"a.b/c", d}, Case{"x.tar.gz", d + ".gz"}, Case{"trailing.", d + "."}}) {
    EXPECT_EQ(materialized_file_name(d, c.entry), c.name) << c.entry;
  }
}

TEST_F(MaterializeTest, FilesAreReturnedAsTheyAre) {
  write("over/o.txt", "override");
  write("project/l.txt", "loose");
  const std::string outside = write("outside.txt", "outside");
  use_roots({});
  struct Case {
    std::string path, want;
  };
  for (const Case& c : {Case{"o.txt", over() + "o.txt"}, Case{"l.txt", project() + "l.txt"}, Case{outside, outside}}) {
    // The empty cache folder does no harm here, because a file already on disk needs no copy.
    const AssetMaterializeResult r = materialize_asset(c.path, "");
    EXPECT_TRUE(r.ok) << c.path;
    EXPECT_EQ(r.path, c.want);
    EXPECT_TRUE(r.error.empty());
    auto task = AssetMaterializeTask::start(r);
    EXPECT_TRUE(task->done.load());  // finished on the spot, no thread
    EXPECT_TRUE(task->ok);
    EXPECT_EQ(task->path, c.want);
  }
  // A cache folder is passed so that the error can come only from the lookup.
  const AssetMaterializeResult missing = materialize_asset("nowhere/x.bin", cache());
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, "asset is not available from override, pak, or loose roots: nowhere/x.bin");
  auto task = AssetMaterializeTask::start(missing);
  EXPECT_TRUE(task->done.load());
  EXPECT_FALSE(task->ok);
  EXPECT_EQ(task->error, missing.error);
}

TEST_F(MaterializeTest, PackEntriesAreExtractedOnceAndReusedBySize) {
  const std::string video = "not really a video, but bytes all the same";
  write_pak(pak(), {{"videos/intro.mp4", video}, {"empty.bin", ""}});
  use_roots({pak()});
  // The path is cleaned up before the lookup: "./videos//intro.mp4" finds the entry
  // "videos/intro.mp4".
  const AssetMaterializeResult r = materialize_asset("./videos//intro.mp4", cache());
  // Neither ok nor an error means that a copy is still to be made. The path already names the file
  // the task will create.
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error.empty());
  EXPECT_EQ(r.path, cache() + "/" + digest(video) + ".mp4");
  EXPECT_EQ(r.pak_path, pak());
  EXPECT_EQ(r.size, video.size());
  EXPECT_EQ(r.sha256, digest(video));
  auto task = AssetMaterializeTask::start(r);
  finish(task);
  EXPECT_TRUE(task->ok) << task->error;
  EXPECT_EQ(task->path, r.path);
  EXPECT_EQ(read_all(r.path), video);
  // Extraction goes through a temporary file, and none may remain once the task is done.
  EXPECT_EQ(temp_files(), 0);
  // Second time: the cache file is used at once.
  AssetMaterializeResult again = materialize_asset("videos/intro.mp4", cache());
  EXPECT_TRUE(again.ok);
  EXPECT_EQ(again.path, r.path);
  // Same size, other content: trusted by size, not copied again.
  testkit::write_bytes(r.path, std::string(video.size(), 'x'));
  again = materialize_asset("videos/intro.mp4", cache());
  EXPECT_TRUE(again.ok);
  EXPECT_EQ(read_all(r.path), std::string(video.size(), 'x'));
  // A file of another size under the digest's name is no cache file: the
  // entry is copied out again over it.
  for (const size_t wrong : {video.size() - 1, video.size() + 1, size_t{0}}) {
    testkit::write_bytes(r.path, std::string(wrong, 'y'));
    const AssetMaterializeResult stale = materialize_asset("videos/intro.mp4", cache());
    EXPECT_FALSE(stale.ok) << wrong;
    EXPECT_TRUE(stale.error.empty()) << wrong;
    EXPECT_EQ(stale.path, r.path);
    EXPECT_EQ(stale.size, video.size());
    auto redo = AssetMaterializeTask::start(stale);
    finish(redo);
    EXPECT_TRUE(redo->ok) << redo->error;
    EXPECT_EQ(read_all(r.path), video) << wrong;
  }
  // A folder under the digest's name is no cache file either.
  fs::remove(r.path);
  fs::create_directory(r.path);
  // Only the lookup is checked here; nothing is extracted over the folder.
  EXPECT_FALSE(materialize_asset("videos/intro.mp4", cache()).ok);
  fs::remove(r.path);
  // A zero-length entry gives an empty file, then reuses it.
  const AssetMaterializeResult empty = materialize_asset("empty.bin", cache());
  // The entry's size is 0, but the missing cache file must not pass for a file of size 0.
  ASSERT_FALSE(empty.ok);
  auto empty_task = AssetMaterializeTask::start(empty);
  finish(empty_task);
  EXPECT_TRUE(empty_task->ok) << empty_task->error;
  // Uses file_size(), which throws for a missing file, where read_all() would give the same empty
  // string as for an empty one.
  EXPECT_EQ(fs::file_size(empty.path), 0u);
  EXPECT_TRUE(materialize_asset("empty.bin", cache()).ok);
}

// The cache folder is needed only for pack entries, and the error names the cleaned-up path,
// "a/b.bin" for "a//b.bin".
TEST_F(MaterializeTest, AnEmptyCacheFolderIsAnError) {
  write_pak(pak(), {{"a/b.bin", "x"}});
  use_roots({pak()});
  const AssetMaterializeResult r = materialize_asset("a//b.bin", "");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "cache root is empty for pak asset: a/b.bin");
}

TEST_F(MaterializeTest, BrokenPacksLeaveNoCacheFile) {
  const std::string data(3 * 1048576 + 17, 'q');  // more than one chunk
  struct Case {
    const char* name;
    // Damages the pack after the lookup, so the result still holds the offset, size and digest of
    // the intact pack.
    std::function<void(AssetMaterializeResult&)> bend;
    std::string message_prefix;
  };
  // The entry holds 3145745 bytes. The first case cuts the pack at 1572912 bytes, about halfway
  // through, so reading starts well and then runs out.
  const std::vector<Case> cases = {
      {"cut short", [&](AssetMaterializeResult& r) { fs::resize_file(r.pak_path, 40 + data.size() / 2); },
       "pack entry is truncated: "},
      {"bytes altered", [&](AssetMaterializeResult& r) {
         // Opened for both reading and writing so that the rest of the pack is kept; opening for
         // output alone would empty it.
         std::fstream f(r.pak_path, std::ios::in | std::ios::out | std::ios::binary);
         // Changes one byte 2 MiB into the entry. The length stays right, so only the digest can
         // reveal it.
         f.seekp(static_cast<std::streamoff>(r.offset + 2 * 1048576));
         f.put('Z');
       }, "pack entry hash mismatch (corrupted pak, or the pak was rebuilt during extraction — retry): "},
      {"pack gone", [&](AssetMaterializeResult& r) { fs::remove(r.pak_path); }, "failed to open pack for extraction: "},
  };
  for (const Case& c : cases) {
    // Written afresh for each case, because the one before has cut, altered or removed the pack.
    write_pak(pak(), {{"big.dat", data}});
    use_roots({pak()});
    AssetMaterializeResult r = materialize_asset("big.dat", cache());
    ASSERT_FALSE(r.ok) << c.name;
    ASSERT_TRUE(r.error.empty()) << c.name;
    c.bend(r);
    std::string message;
    // Called directly on the test thread, so the message is there on return without polling a
    // task.
    EXPECT_FALSE(AssetMaterializeTask::extract(r, message)) << c.name;
    EXPECT_EQ(message, c.message_prefix + r.pak_path) << c.name;
    // A file left here with the right size would be accepted by the next lookup, which compares
    // only sizes, so a bad copy must never get this name.
    EXPECT_FALSE(fs::exists(r.path)) << c.name;
    EXPECT_EQ(temp_files(), 0) << c.name;
  }
}

// Both tasks start from one result and aim at the same final path. Whichever ends second may find
// the file already there and must still succeed.
TEST_F(MaterializeTest, TwoTasksForOneEntryBothSucceed) {
  const std::string data(2 * 1048576, 'w');
  write_pak(pak(), {{"music/theme.ogg", data}});
  use_roots({pak()});
  const AssetMaterializeResult r = materialize_asset("music/theme.ogg", cache());
  ASSERT_FALSE(r.ok);
  auto a = AssetMaterializeTask::start(r);
  auto b = AssetMaterializeTask::start(r);
  finish(a);
  finish(b);
  EXPECT_TRUE(a->ok) << a->error;
  EXPECT_TRUE(b->ok) << b->error;
  EXPECT_EQ(a->path, b->path);
  EXPECT_EQ(read_all(a->path), data);
  EXPECT_EQ(temp_files(), 0);
}

// The second argument of start() replaces the way the thread is launched. This one throws
// std::system_error, as std::thread does when no thread can be created.
TEST_F(MaterializeTest, AThreadThePlatformRefusesIsAFailedTaskNotAnException) {
  write_pak(pak(), {{"x.bin", "abc"}});
  use_roots({pak()});
  const AssetMaterializeResult r = materialize_asset("x.bin", cache());
  ASSERT_FALSE(r.ok);
  std::shared_ptr<AssetMaterializeTask> task;
  EXPECT_NO_THROW(task = AssetMaterializeTask::start(r, [](std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }));
  ASSERT_TRUE(task);
  // The task must be marked done although its job never ran, or a consumer polling it would wait
  // forever.
  EXPECT_TRUE(task->done.load());
  EXPECT_FALSE(task->ok);
  // Only the beginning is compared, since the rest of the text depends on the platform.
  EXPECT_EQ(task->error.rfind("failed to start the asset extraction thread: ", 0), 0u) << task->error;
  EXPECT_FALSE(fs::exists(r.path));
}

}  // namespace
}  // namespace game
