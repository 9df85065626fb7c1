#pragma once
// Text rules for asset and folder paths. Every comparison is byte-exact: no
// case folding, no Unicode normalisation.
#include <string>
#include <string_view>
#include <vector>

namespace game {

// Appends '/' unless `s` is empty or already ends in '/' or '\'.
std::string ensure_trailing_slash(std::string s);
// `rel` when `dir` is empty, else ensure_trailing_slash(dir) + rel.
std::string join_path(std::string dir, const std::string& rel);
// Every backslash becomes a slash.
std::string to_forward_slashes(std::string s);
// The form roots are stored in: forward slashes and one trailing slash.
std::string normalize_root(std::string s);
// Begins with '/' or '\', or with a drive letter, ':' and a separator.
bool is_absolute_path(std::string_view s);
// False for null, empty, a leading separator, or any ".." segment.
bool is_safe_relative_path(const char* p);
inline bool is_safe_relative_path(const std::string& p) { return is_safe_relative_path(p.c_str()); }
// A path from a project file that may be opened below the project folder:
// relative and without a ".." segment.
inline bool is_project_relative_path(const std::string& p) { return is_safe_relative_path(p) && !is_absolute_path(p); }

// A project-relative path in its canonical form: forward slashes, leading
// "./" pairs, empty and "." segments dropped, ".." removing the previous
// segment. Empty means invalid (absolute, climbing above its start, or no
// segment left).
std::string normalize_pak_path(std::string_view path);

// The project-path normaliser of every loader: splits at '/' and '\\', drops
// empty and "." parts, ".." removes the last part kept. False, `output`
// untouched, when nothing is left or a ".." climbs above the start; a
// leading separator is simply dropped ("/a/b" is "a/b").
bool normalize_relative_path(std::string_view input, std::string& output);

// `path` without the part from its last '.' on, when that '.' lies in the
// last part ("a.b/c" stays "a.b/c"; "x.glb" gives "x").
std::string path_without_extension(const std::string& path);

// The files a model may have beside it: its bone map and its import
// options, the model's extension replaced ("a/hero.glb" gives
// "a/hero.bonemap.json" and "a/hero.import.json").
std::string bone_map_path(const std::string& model_path);
std::string mesh_import_sidecar_path(const std::string& model_path);

// The rest of `path` after the first root (in list order) that prefixes it,
// normalised; empty when no root prefixes it.
std::string strip_root_prefix(const std::string& path, const std::vector<std::string>& roots);

// The relative asset path that `path` names against these roots; empty when
// it names none (see the resolver for how absolute paths are then tried).
std::string normalize_asset_path(const std::string& path, const std::vector<std::string>& override_roots,
                                 const std::vector<std::string>& loose_roots);

}  // namespace game
