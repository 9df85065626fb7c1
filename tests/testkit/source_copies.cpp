/*
 * Hands tests paths inside temporary copies of the source tree's sample folders. Shared requests
 * go through one process-wide table, filled under a lock the first time a top folder is asked for,
 * and later calls reuse that copy. Filesystem errors during the copying are not reported, so a
 * missing source still gives a path.
 */
#include "testkit/source_copies.h"

#include <filesystem>
#include <map>
#include <mutex>

#include "testkit/temp_dir.h"

namespace testkit {
namespace {

namespace fs = std::filesystem;

struct Copies {
  std::mutex mutex;
  TempDir root;
  std::map<std::string, fs::path> made;
};

// Built on first use and destroyed at normal exit, which removes the root folder and the copies in
// it.
Copies& copies() {
  static Copies c;
  return c;
}

bool skipped(const fs::path& relative, bool example) {
  if (!example) return false;
  const std::string r = relative.generic_string();
  // The trailing slash keeps a sibling such as generated/luau2 from matching.
  return r == "generated/luau" || r.rfind("generated/luau/", 0) == 0 || r == "generated/script_spec.json";
}

// `source` copied to `target` (a file as a file), leaving out what skipped() names.
void copy_tree(const fs::path& source, const fs::path& target, bool example) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (!fs::is_directory(source, ec)) {
    if (fs::exists(source, ec)) fs::copy_file(source, target, ec);
    return;
  }
  fs::create_directories(target, ec);
  for (auto it = fs::recursive_directory_iterator(source, ec); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path relative = fs::relative(it->path(), source, ec);
    if (skipped(relative, example)) {
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory(ec)) {
      fs::create_directories(target / relative, ec);
    } else {
      fs::copy(it->path(), target / relative, fs::copy_options::copy_symlinks, ec);
    }
  }
}

std::string copy_of(const char* folder, const std::string& name, bool example) {
  const fs::path relative(name);
  if (relative.empty()) return (fs::path(TAVRIC_SOURCE_DIR) / folder).string();
  const fs::path top = *relative.begin();
  Copies& c = copies();
  // Held through the copying, so a second thread waits for the finished tree.
  std::lock_guard<std::mutex> lock(c.mutex);
  const std::string key = std::string(folder) + "/" + top.string();
  auto it = c.made.find(key);
  if (it == c.made.end()) {
    const fs::path target = c.root.path() / folder / top;
    copy_tree(fs::path(TAVRIC_SOURCE_DIR) / folder / top, target, example);
    it = c.made.emplace(key, target).first;
  }
  // For "layering_specs/clean.json" the table holds the copied layering_specs folder; its parent
  // plus the full name gives the file.
  return (it->second.parent_path() / relative).string();
}

}  // namespace

std::string fixture_copy(const std::string& name) { return copy_of("tests/fixtures", name, false); }

std::string example_copy(const std::string& name) { return copy_of("examples", name, true); }

OwnFixtureCopy::OwnFixtureCopy(const std::string& name) {
  copy_tree(fs::path(TAVRIC_SOURCE_DIR) / "tests/fixtures" / name, dir_.path(), false);
}

}  // namespace testkit
