#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "testkit/temp_dir.h"

namespace game::platform {
namespace {

namespace fs = std::filesystem;

// A one-shot signal between the two writers; a wait gives up after a while
// so a broken writer fails the test instead of hanging it.
struct Signal {
  std::promise<void> promise;
  std::shared_future<void> future = promise.get_future().share();
  void raise() { promise.set_value(); }
  void wait() const { future.wait_for(std::chrono::seconds(20)); }
};

// Real calls with a hook before the first write and before each rename.
class HookedOps : public FileOps {
 public:
  std::function<void()> before_write;
  std::function<void()> before_rename;
  bool fail_write = false;

  bool write_all(int fd, const uint8_t* data, size_t size) override {
    if (before_write) std::exchange(before_write, nullptr)();
    if (fail_write) {
      FileOps::write_all(fd, data, size / 2);
      errno = ENOSPC;
      return false;
    }
    return FileOps::write_all(fd, data, size);
  }
  bool rename_replace(const std::string& from, const std::string& to) override {
    if (before_rename) std::exchange(before_rename, nullptr)();
    return FileOps::rename_replace(from, to);
  }
};

std::string file_text(const fs::path& path) {
  std::vector<uint8_t> bytes;
  if (!read_whole_file(path.string(), bytes)) return "<unreadable>";
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  return out;
}

// The first writer has its whole temporary file written and is about to
// rename it when the second writer opens its own and writes (or fails).
// Whatever the second one does, each reported success leaves a target that
// is exactly one writer's image, and no temporary file stays behind.
TEST(WriteFileAtomically, TwoWritersOfOneTargetNeverShareATemporaryFile) {
  struct Case {
    const char* name;
    bool second_fails;
  };
  for (const Case& c : {Case{"second writer succeeds", false}, Case{"second writer fails", true}}) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    const fs::path target = dir.path() / "level.navmesh";
    const std::string first_image(256 * 1024, 'a');
    const std::string second_image(100 * 1024, 'b');
    Signal first_written, second_opened, first_done;

    HookedOps first_ops;
    first_ops.before_rename = [&] {
      first_written.raise();
      second_opened.wait();
    };
    HookedOps second_ops;
    second_ops.fail_write = c.second_fails;
    second_ops.before_write = [&] {
      second_opened.raise();
      first_done.wait();
    };

    AtomicWriteResult first_result;
    std::string after_first;
    std::thread first([&] {
      first_result = write_file_atomically(target.string(), reinterpret_cast<const uint8_t*>(first_image.data()),
                                           first_image.size(), first_ops);
      after_first = file_text(target);
      first_done.raise();
    });
    first_written.wait();
    const AtomicWriteResult second_result = write_file_atomically(
        target.string(), reinterpret_cast<const uint8_t*>(second_image.data()), second_image.size(), second_ops);
    first.join();

    ASSERT_TRUE(first_result.ok()) << atomic_step_name(first_result.failed_step);
    EXPECT_TRUE(after_first == first_image) << "the first success left " << after_first.size() << " bytes";
    EXPECT_NE(first_result.temp, second_result.temp);
    if (c.second_fails) {
      EXPECT_EQ(second_result.failed_step, AtomicStep::WriteTemp);
      EXPECT_TRUE(file_text(target) == first_image);
    } else {
      ASSERT_TRUE(second_result.ok()) << atomic_step_name(second_result.failed_step);
      EXPECT_TRUE(file_text(target) == second_image);
    }
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"level.navmesh"});
  }
}

// Many writers at once, all succeeding: the target ends as one whole image.
TEST(WriteFileAtomically, ConcurrentWritersLeaveOneWholeImage) {
  testkit::TempDir dir;
  const fs::path target = dir.path() / "cache.probes";
  std::vector<std::string> images;
  for (int i = 0; i < 8; ++i) images.emplace_back(static_cast<size_t>(4096 * (i + 1)), static_cast<char>('a' + i));
  std::vector<std::thread> writers;
  std::vector<int> ok(images.size(), 0);
  for (size_t i = 0; i < images.size(); ++i) {
    writers.emplace_back([&, i] {
      for (int round = 0; round < 20; ++round) {
        const std::string& image = images[i];
        ok[i] += write_file_atomically(target.string(), reinterpret_cast<const uint8_t*>(image.data()), image.size())
                     .ok();
      }
    });
  }
  for (std::thread& t : writers) t.join();
  for (int n : ok) EXPECT_EQ(n, 20);
  const std::string now = file_text(target);
  bool whole = false;
  for (const std::string& image : images) whole = whole || now == image;
  EXPECT_TRUE(whole) << now.size() << " bytes";
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"cache.probes"});
}

// Every name the file system takes as a target can be written, up to the
// folder's name limit, though "<target>.<pid>.<n>.tmp" would not fit.
TEST(WriteFileAtomically, TargetNamesUpToTheNameLimitWrite) {
  testkit::TempDir dir;
  for (size_t length : {size_t{1}, size_t{200}, size_t{230}, size_t{248}, size_t{255}}) {
    SCOPED_TRACE(length);
    const fs::path target = dir.path() / std::string(length, 'n');
    const std::string image = "image of " + std::to_string(length);
    const AtomicWriteResult r =
        write_file_atomically(target.string(), reinterpret_cast<const uint8_t*>(image.data()), image.size());
    ASSERT_TRUE(r.ok()) << atomic_step_name(r.failed_step) << ": " << atomic_write_reason(r);
    EXPECT_LE(fs::path(r.temp).filename().string().size(), size_t{255}) << r.temp;
    EXPECT_EQ(file_text(target), image);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{target.filename().string()});
    fs::remove(target);
  }
}

// A killed writer leaves its temporary file. The next writer of the target
// removes such leftovers (their lock is free), even hundreds of one pid (a
// container's engine is always pid 1), and writes; a live writer's file,
// another target's leftovers and other files stay.
TEST(WriteFileAtomically, DeadWritersLeftoversAreRemovedAndBlockNothing) {
  for (size_t length : {size_t{12}, size_t{248}}) {
    SCOPED_TRACE(length);
    testkit::TempDir dir;
    const std::string base = std::string(length - 8, 'l') + ".navmesh";
    const fs::path target = dir.path() / base;
    std::ofstream(target) << "old";
    // Leftovers under this process's own pid, every counter value the
    // writer will try, and under another pid. (Names too long for the
    // folder are not made: the long target's writers use the short form.)
    const std::string pid = std::to_string(static_cast<long long>(::getpid()));
    for (int n = 0; n < 1000; ++n) std::ofstream(dir.path() / (base + "." + pid + "." + std::to_string(n) + ".tmp"));
    std::ofstream(dir.path() / (base + ".1.0.tmp")) << "half a file";
    const std::string image = "new image";
    AtomicWriteResult r =
        write_file_atomically(target.string(), reinterpret_cast<const uint8_t*>(image.data()), image.size());
    ASSERT_TRUE(r.ok()) << atomic_step_name(r.failed_step) << ": " << atomic_write_reason(r);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{base});
    // The stem this target's temporary names start with.
    std::string stem = base + ".";
    if (length > 200) {
      stem = fs::path(r.temp).filename().string().substr(0, 18);
      ASSERT_EQ(stem[0], '.') << r.temp;
      ASSERT_EQ(stem[17], '.') << r.temp;
      std::ofstream(dir.path() / (stem + "1.7.tmp")) << "left by a killed writer";
    }

    // A writer still at work holds its lock: its file is not touched.
    const fs::path live = dir.path() / (stem + "77.0.tmp");
    std::ofstream(live) << "being written";
    const int live_fd = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live_fd, 0);
    ASSERT_EQ(::flock(live_fd, LOCK_EX | LOCK_NB), 0);
    std::ofstream(dir.path() / "other.navmesh.1.0.tmp");
    std::ofstream(dir.path() / (stem + "backup.tmp"));

    r = write_file_atomically(target.string(), reinterpret_cast<const uint8_t*>(image.data()), image.size());
    ASSERT_TRUE(r.ok()) << atomic_step_name(r.failed_step) << ": " << atomic_write_reason(r);
    EXPECT_EQ(file_text(target), image);
    std::vector<std::string> names = names_in(dir.path());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {base, stem + "77.0.tmp", stem + "backup.tmp", "other.navmesh.1.0.tmp"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    ::close(live_fd);
  }
}

// A failed write says why in the system's words, with the step.
TEST(WriteFileAtomically, AFailedWriteGivesTheSystemsReason) {
  testkit::TempDir dir;
  HookedOps full;
  full.fail_write = true;
  const std::string image(4096, 'x');
  const AtomicWriteResult r = write_file_atomically((dir.path() / "cache.lods").string(),
                                                    reinterpret_cast<const uint8_t*>(image.data()), image.size(), full);
  EXPECT_EQ(r.failed_step, AtomicStep::WriteTemp);
  EXPECT_EQ(atomic_write_reason(r), "No space left on device (write temp)");
  EXPECT_EQ(atomic_write_reason(AtomicWriteResult{}), "");
  EXPECT_TRUE(names_in(dir.path()).empty());
}

}  // namespace
}  // namespace game::platform
