/*
 * Finds a real file for an asset path, copying the asset out of a pack when a pack is what
 * supplies it. materialize_asset does the lookup and returns a finished hit, an error or the
 * description of a pending copy. AssetMaterializeTask::start takes that result: a pending copy
 * goes through the launcher to thread_main, which calls extract, while the other two outcomes
 * complete the task on the spot. The caller polls done and then reads ok, path and error.
 */
#include "assets/asset_materialize.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>
#include <vector>

#include "assets/asset_paths.h"
#include "assets/asset_resolver.h"
#include "assets/sha256.h"
#include "platform/process.h"

namespace game {

std::atomic<uint64_t> materialize_temp_counter{0};

namespace {

namespace fs = std::filesystem;

bool exists_any(const std::string& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec)) || fs::exists(p, ec);
}

void remove_quietly(const std::string& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

std::string join_native(const std::string& folder, const std::string& name) {
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) return folder + name;
  return folder + "/" + name;
}

}  // namespace

// With digest D, "ui/font.v2.ttf" gives "D.ttf". In "a.d/.cfg" the name starts at 4 and so does
// the last dot, so the result is plain D; "a.b/c" also gives D because its dot belongs to the
// folder.
std::string materialized_file_name(const std::string& sha256, const std::string& entry_path) {
  const size_t slash = entry_path.rfind('/');
  const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = entry_path.rfind('.');
  if (dot == std::string::npos || dot < name_start || dot == name_start) return sha256;
  return sha256 + entry_path.substr(dot);
}

AssetMaterializeResult materialize_asset(const std::string& path, const std::string& cache_folder) {
  AssetResolver& resolver = AssetResolver::instance();
  resolver.refresh();
  AssetMaterializeResult r;
  const std::string rel = normalize_asset_path(path, resolver.override_roots(), resolver.loose_roots());
  if (!rel.empty()) {
    for (const std::string& root : resolver.override_roots()) {
      const std::string file = join_path(root, rel);
      if (exists_any(file)) {
        r.ok = true;
        r.path = file;
        return r;
      }
    }
    for (const AssetResolver::Mount& mount : resolver.mounts()) {
      const PakEntry* entry = mount.pak->find_entry(rel);
      if (!entry) continue;
      // A pack hit without a cache folder ends the search with an error. Going on to the loose
      // roots could hand out different content from what the pack holds.
      if (cache_folder.empty()) {
        r.error = "cache root is empty for pak asset: " + rel;
        return r;
      }
      const std::string file = join_native(cache_folder, materialized_file_name(entry->sha256, rel));
      std::error_code ec;
      // The digest is part of the file name, so a regular file of the right size is taken as an
      // earlier extraction and is not hashed again. Any other size leads to a new copy.
      if (fs::is_regular_file(file, ec) && fs::file_size(file, ec) == entry->size && !ec) {
        r.ok = true;
        r.path = file;
        return r;
      }
      // Both ok and error stay unset here, which is how start and extract recognise a pending
      // copy.
      r.path = file;
      r.pak_path = mount.pak->path();
      r.offset = entry->offset;
      r.size = entry->size;
      r.sha256 = entry->sha256;
      return r;
    }
    for (const std::string& root : resolver.loose_roots()) {
      const std::string file = join_path(root, rel);
      if (exists_any(file)) {
        r.ok = true;
        r.path = file;
        return r;
      }
    }
  }
  // Also reached when a relative path was found nowhere. Only an absolute path outside the known
  // roots may be used directly; one below a root has already had its lookup.
  const std::string slashed = to_forward_slashes(path);
  if ((path.empty() || is_absolute_path(path)) && !is_under_known_root(slashed) && !slashed.empty() &&
      exists_any(slashed)) {
    r.ok = true;
    r.path = slashed;
    return r;
  }
  r.error = "asset is not available from override, pak, or loose roots: " + path;
  return r;
}

bool AssetMaterializeTask::extract(const AssetMaterializeResult& r, std::string& message) {
  message.clear();
  if (!r.error.empty()) {
    message = r.error;
    return false;
  }
  if (r.ok) return true;
  std::error_code ec;
  const fs::path parent = fs::path(r.path).parent_path();
  if (!parent.empty()) {
    fs::create_directories(parent, ec);
    if (ec) {
      message = "failed to create asset cache directory: " + ec.message();
      return false;
    }
  }
  // The process id separates running processes and the counter separates threads within one. The
  // temporary file lies beside its target, so the later rename stays inside one folder.
  const std::string temp = r.path + ".tmp." + std::to_string(platform::process_id()) + "." +
                           std::to_string(++materialize_temp_counter);
  std::ifstream pack(r.pak_path, std::ios::binary);
  if (!pack) {
    message = "failed to open pack for extraction: " + r.pak_path;
    return false;
  }
  pack.seekg(static_cast<std::streamoff>(r.offset));
  if (!pack) {
    message = "failed to seek pack entry: " + r.pak_path;
    return false;
  }
  std::ofstream out(temp, std::ios::binary | std::ios::trunc);
  if (!out) {
    message = "failed to open asset cache file: " + temp;
    return false;
  }
  // Closes the stream before removing the file, because Windows does not delete a file that is
  // open this way. It returns false so that callers can write return fail(...).
  auto fail = [&](std::string text) {
    out.close();
    remove_quietly(temp);
    message = std::move(text);
    return false;
  };
  // Copies in pieces of at most 1 MiB: an entry of 2500000 bytes takes two full pieces and one of
  // 402848. An empty entry gets a one-byte buffer, skips the loop and publishes an empty file.
  std::vector<char> buffer(static_cast<size_t>(std::max<uint64_t>(1, std::min<uint64_t>(r.size, 1048576))));
  Sha256 hash;
  sha256_init(hash);
  uint64_t remaining = r.size;
  while (remaining > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), remaining));
    pack.read(buffer.data(), static_cast<std::streamsize>(n));
    if (static_cast<size_t>(pack.gcount()) < n) return fail("pack entry is truncated: " + r.pak_path);
    sha256_update(hash, buffer.data(), n);
    out.write(buffer.data(), static_cast<std::streamsize>(n));
    if (!out) return fail("failed to write asset cache file: " + temp);
    remaining -= n;
  }
  // Checked before the rename, so mismatching bytes never reach the final name. An entry without a
  // digest skips the check.
  if (!r.sha256.empty() && sha256_final(hash) != r.sha256)
    return fail(
        "pack entry hash mismatch (corrupted pak, or the pak was rebuilt during extraction — retry): " + r.pak_path);
  // Forces buffered bytes out while a write error can still be noticed and the temporary file
  // dropped.
  out.flush();
  if (!out) return fail("failed to write asset cache file: " + temp);
  out.close();
  pack.close();
  fs::rename(temp, r.path, ec);
  if (ec) {
    // A separate error code keeps the rename's own error for the message below.
    std::error_code kind_ec;
    const bool published = fs::is_regular_file(r.path, kind_ec);
    remove_quietly(temp);
    if (published) return true;  // another extraction of the same entry won
    message = "failed to publish asset cache file: " + ec.message();
    return false;
  }
  return true;
}

// Holds its own reference, so the task survives a caller that drops it early. The plain fields
// must be written before done, since the release store is what makes them visible to a reader that
// acquires it.
void AssetMaterializeTask::thread_main(std::shared_ptr<AssetMaterializeTask> task, AssetMaterializeResult result) {
  std::string message;
  const bool ok = extract(result, message);
  task->ok = ok;
  task->path = result.path;
  task->error = std::move(message);
  task->done.store(true, std::memory_order_release);
}

std::shared_ptr<AssetMaterializeTask> AssetMaterializeTask::start(const AssetMaterializeResult& r) {
  return start(r, [](std::function<void()> body) { std::thread(std::move(body)).detach(); });
}

std::shared_ptr<AssetMaterializeTask> AssetMaterializeTask::start(const AssetMaterializeResult& r,
                                                                  const Launcher& launch) {
  auto task = std::make_shared<AssetMaterializeTask>();
  if (!r.ok && r.error.empty()) {
    try {
      // The result is captured by value because the thread may outlive the caller's copy.
      launch([task, r] { thread_main(task, r); });
      return task;
    } catch (const std::system_error& e) {
      // The platform refused a thread: a failed task, not an exception. A
      // consumer polls its task from the frame loop, which catches nothing,
      // so a thrown thread-creation error would end the game; the task's
      // error reaches the consumer's failure report like any other.
      task->ok = false;
      task->path = r.path;
      task->error = std::string("failed to start the asset extraction thread: ") + e.what();
      task->done.store(true, std::memory_order_release);
      return task;
    }
  }
  task->ok = r.error.empty();
  task->path = r.path;
  task->error = r.error;
  task->done.store(true, std::memory_order_release);
  return task;
}

}  // namespace game
