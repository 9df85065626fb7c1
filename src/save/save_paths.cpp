/*
 * Works out where a save slot's files live and what they are called. resolve_paths chooses the
 * folder, either the override or the one SDL supplies, and resolve_paths_under derives the file
 * names from it. The second step only builds strings and does not touch the disk, so it can be
 * used alone for a known folder.
 */
#include "save/save_paths.h"

#include <SDL.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace game::save {
namespace {

bool ends_with_separator(const std::string& s) {
  // Accepts both separators on every platform, so a Windows path ending in a backslash gets no
  // extra slash.
  return !s.empty() && (s.back() == '/' || s.back() == '\\');
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (ends_with_separator(dir)) return dir + name;
  return dir + "/" + name;
}

}  // namespace

SavePaths resolve_paths_under(const std::string& dir, const std::string& slot) {
  if (slot.empty()) throw std::invalid_argument("save::resolve_paths_under: slot 必須");
  SavePaths p;
  p.dir = dir;
  // The other names extend this one: slot "main" in "/s" gives "/s/main.save" and
  // "/s/main.save.bak".
  p.save = join(dir, slot + ".save");
  p.backup = p.save + ".bak";
  p.temp = p.save + ".tmp";
  p.deleted = p.save + ".deleted";
  p.before_import = p.save + ".before-import";
  return p;
}

SavePaths resolve_paths(const SaveSettings& settings) {
  // Checked before the override is considered, so both names are required even when the override
  // makes them irrelevant to the path.
  if (settings.org_name.empty() || settings.app_name.empty()) {
    throw std::invalid_argument("save::resolve_paths: org_name / app_name 必須");
  }
  if (settings.slot.empty()) throw std::invalid_argument("save::resolve_paths: slot 必須");
  const std::string& override_dir = settings.save_dir_override;
  if (!override_dir.empty()) {
    namespace fs = std::filesystem;
    std::error_code create_error;
    std::error_code probe;
    // Only a missing folder is created: an existing file is reported as unusable, not as EEXIST.
    if (!fs::exists(fs::path(override_dir), probe)) {
      fs::create_directories(fs::path(override_dir), create_error);
    }
    // Without an error code this raises the library's filesystem_error ("status").
    const bool is_dir = fs::is_directory(fs::status(fs::path(override_dir)));
    // A failed creation and a path that is not a folder share one message; the system's reason is
    // appended only for the former.
    if (create_error || !is_dir) {
      std::string msg =
          "save::resolve_paths: save dir override '" + override_dir + "' is not a usable directory";
      if (create_error) msg += " (" + create_error.message() + ")";
      throw std::runtime_error(msg);
    }
    std::string dir = override_dir;
    if (!ends_with_separator(dir)) dir += "/";
    return resolve_paths_under(dir, settings.slot);
  }
  char* pref = SDL_GetPrefPath(settings.org_name.c_str(), settings.app_name.c_str());
  if (pref == nullptr) {
    throw std::runtime_error("save::resolve_paths: SDL_GetPrefPath が NULL を返した");
  }
  // Copied before SDL_free releases the buffer that SDL allocated.
  std::string dir = pref;
  SDL_free(pref);
  return resolve_paths_under(dir, settings.slot);
}

}  // namespace game::save
