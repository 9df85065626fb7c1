#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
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

}  // namespace
}  // namespace game::platform
