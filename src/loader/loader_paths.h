#pragma once
// Path rules of the loader: the key form of an asset path, and the check
// that keeps paths named in scene data inside the project.
#include <string>

namespace game {

// The normalised asset path of `path`, or `path` unchanged when it names no
// asset root (the key of a texture, without "tex:" and variant suffixes).
std::string asset_key_path(const std::string& path);
// False, with one diagnostic line, for a path that is absolute or climbs
// out of the project; such a path is never read.
bool report_unsafe_asset_path(const std::string& path);
// A resolved path (a spawn's prefab) that, once "." and ".." are folded,
// lies below an override or loose root; a safe relative path passes too.
bool is_resolved_path_inside_project(const std::string& path);

}  // namespace game
