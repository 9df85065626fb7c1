/*
 * Pure text functions on paths; none of them touches the disk. Separators are unified first, then
 * paths are split into segments and rebuilt, and an empty string or false reports a path that
 * cannot be used. normalize_asset_path ties them together: it passes relative paths to
 * normalize_pak_path and cuts a root off absolute ones through strip_root_prefix.
 */
#include "assets/asset_paths.h"

namespace game {

std::string ensure_trailing_slash(std::string s) {
  if (!s.empty() && s.back() != '/' && s.back() != '\\') s.push_back('/');
  return s;
}

std::string join_path(std::string dir, const std::string& rel) {
  if (dir.empty()) return rel;
  return ensure_trailing_slash(std::move(dir)) + rel;
}

std::string to_forward_slashes(std::string s) {
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  return s;
}

std::string normalize_root(std::string s) { return ensure_trailing_slash(to_forward_slashes(std::move(s))); }

bool is_absolute_path(std::string_view s) {
  if (s.empty()) return false;
  if (s[0] == '/' || s[0] == '\\') return true;
  bool letter = (s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z');
  // The separator after the colon is required: "C:/a" is absolute, while "C:" and "C:a" are not.
  return s.size() >= 3 && letter && s[1] == ':' && (s[2] == '/' || s[2] == '\\');
}

bool is_safe_relative_path(const char* p) {
  if (p == nullptr || *p == '\0' || *p == '/' || *p == '\\') return false;
  std::string_view text(p);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = text.size();
    // Whole segments are compared, so "a..b/c" passes and "a/../b" does not, even though it would
    // stay inside its start.
    if (text.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

// "./a//b/../c.png" becomes "a/c.png": the ".." takes back "b". The "./" pairs go before the check
// for a leading slash, so ".//a" is left as "/a" and refused.
std::string normalize_pak_path(std::string_view path) {
  std::string text = to_forward_slashes(std::string(path));
  size_t skip = 0;
  while (text.size() - skip >= 2 && text[skip] == '.' && text[skip + 1] == '/') skip += 2;
  text.erase(0, skip);
  if (text.empty() || text[0] == '/') return {};
  // The segments are views into text, which must stay unchanged until out is built.
  std::vector<std::string_view> segments;
  std::string_view view(text);
  size_t start = 0;
  while (start <= view.size()) {
    size_t end = view.find('/', start);
    if (end == std::string_view::npos) end = view.size();
    std::string_view seg = view.substr(start, end - start);
    start = end + 1;
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      if (segments.empty()) return {};
      segments.pop_back();
      continue;
    }
    segments.push_back(seg);
  }
  std::string out;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(segments[i]);
  }
  return out;
}

bool normalize_relative_path(std::string_view input, std::string& output) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view part = input.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  if (parts.empty()) return false;
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(parts[i]);
  }
  // Assigned last, so a failure leaves the caller's string alone and input may even be a view of
  // output.
  output = std::move(out);
  return true;
}

std::string path_without_extension(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

namespace {

std::string replace_extension(const std::string& path, const char* suffix) {
  return path_without_extension(path) + suffix;
}

}  // namespace

std::string bone_map_path(const std::string& model_path) { return replace_extension(model_path, ".bonemap.json"); }
std::string mesh_import_sidecar_path(const std::string& model_path) {
  return replace_extension(model_path, ".import.json");
}

// The first match decides: with "/g/" listed before "/g/mods/", "/g/mods/a.png" gives
// "mods/a.png". Roots need their trailing slash, or "/g" would also match "/game/a.png".
std::string strip_root_prefix(const std::string& path, const std::vector<std::string>& roots) {
  for (const std::string& root : roots) {
    if (root.empty() || path.compare(0, root.size(), root) != 0) continue;
    // Extra slashes after the root are skipped because normalize_pak_path would refuse the rest as
    // absolute.
    size_t rest = root.size();
    while (rest < path.size() && path[rest] == '/') ++rest;
    return normalize_pak_path(std::string_view(path).substr(rest));
  }
  return {};
}

std::string normalize_asset_path(const std::string& path, const std::vector<std::string>& override_roots,
                                 const std::vector<std::string>& loose_roots) {
  std::string p = to_forward_slashes(path);
  if (p.empty()) return {};
  if (!is_absolute_path(p)) return normalize_pak_path(p);
  // An empty answer covers both no matching root and an unusable rest; either way the loose roots
  // are tried next.
  std::string rel = strip_root_prefix(p, override_roots);
  if (!rel.empty()) return rel;
  return strip_root_prefix(p, loose_roots);
}

}  // namespace game
