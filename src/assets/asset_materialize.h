#pragma once
// Real files for consumers that can only open a file by name. An override,
// loose or direct hit is a file already; a pack entry is copied out, on a
// thread of its own, into a cache folder under its SHA-256 digest (plus the
// entry's extension), verified and published by an atomic rename. Equal
// content shares one cache file, across pack rebuilds and runs.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace game {

// Exactly one holds: ok; error non-empty; or neither, and the pending
// extraction (pak_path, offset, size, sha256) describes what to copy to path.
struct AssetMaterializeResult {
  bool ok = false;
  std::string path;
  std::string error;
  std::string pak_path;
  uint64_t offset = 0;
  uint64_t size = 0;
  std::string sha256;
};

// Main thread only (refreshes the resolver). Only existence and size checks.
AssetMaterializeResult materialize_asset(const std::string& path, const std::string& cache_folder);

// Every extraction takes the next value (the first is 1) for its temporary name.
extern std::atomic<uint64_t> materialize_temp_counter;

class AssetMaterializeTask {
 public:
  // Set once, last (release ordering); read the rest only after seeing true.
  std::atomic<bool> done{false};
  bool ok = false;
  std::string path;
  std::string error;

  // A pending extraction runs on a detached thread; anything else finishes
  // the task at once. A thread the platform refuses finishes it with an
  // error instead of throwing.
  static std::shared_ptr<AssetMaterializeTask> start(const AssetMaterializeResult& result);
  // The same with the thread launch handed to `launch` (which runs its
  // argument on a new detached thread, or throws std::system_error).
  using Launcher = std::function<void(std::function<void()>)>;
  static std::shared_ptr<AssetMaterializeTask> start(const AssetMaterializeResult& result, const Launcher& launch);
  // Copies, hashes and publishes the entry; false with `message` on failure.
  static bool extract(const AssetMaterializeResult& result, std::string& message);
  static void thread_main(std::shared_ptr<AssetMaterializeTask> task, AssetMaterializeResult result);
};

// The cache file name of an entry: digest + the extension of `entry_path`
// (from the last "." of the file name, unless it is the name's first byte).
std::string materialized_file_name(const std::string& sha256, const std::string& entry_path);

}  // namespace game
