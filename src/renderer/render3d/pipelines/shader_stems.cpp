/*
 * Maps shader stems to 16-bit ids and back, and checks the form of surface shader names. A vector
 * holds the stems in id order and a hash map finds the id of a known one, both in a single table
 * built at first use. Interning does not validate, so a caller that needs a well-formed name runs
 * the check itself.
 */
#include "renderer/render3d/pipelines/shader_stems.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace game {

namespace {

constexpr size_t kMaxStems = 65535;  // entry 0, the empty stem, included: ids 1..65534

// An id is its stem's index in the vector, so a new stem must enter both containers; the empty one
// sits only in the vector.
struct StemTable {
  std::vector<std::string> stems{std::string()};
  std::unordered_map<std::string, uint16_t> ids;
};

StemTable& stem_table() {
  static StemTable table;
  return table;
}

bool stem_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '/' || c == '.';
}

}  // namespace

// An empty path is one empty segment and "a/" ends in one, so both give true.
bool has_unsafe_segment(std::string_view path) {
  size_t start = 0;
  while (true) {
    const size_t end = path.find('/', start);
    const std::string_view segment = path.substr(start, end == std::string_view::npos ? path.npos : end - start);
    if (segment.empty() || segment == "." || segment == "..") return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

uint16_t intern_shader_stem(std::string_view stem) {
  if (stem.empty()) return 0;
  StemTable& t = stem_table();
  const std::string key(stem);
  if (auto it = t.ids.find(key); it != t.ids.end()) return it->second;
  // Known stems were answered above, so a full table refuses only new ones.
  if (t.stems.size() >= kMaxStems) return 0;
  const auto id = static_cast<uint16_t>(t.stems.size());
  t.stems.push_back(key);
  t.ids.emplace(key, id);
  return id;
}

// The reference points into the vector: interning a new stem may invalidate it.
const std::string& shader_stem_by_id(uint16_t id) {
  const StemTable& t = stem_table();
  return id < t.stems.size() ? t.stems[id] : t.stems[0];
}

size_t surface_shader_stem_count() { return stem_table().stems.size() - 1; }

std::string validate_surface_shader_stem(std::string_view stem) {
  const std::string quoted = std::string(stem) + "\"";
  if (stem.size() < 8 || !stem.starts_with("project/")) {
    return "a surface shader is a project shader: \"project/<name>.frag\" (the runtime name of "
           "<project>/shaders/<name>.frag.hlsl), got \"" +
           quoted;
  }
  // "project/../../x.frag" would name a file outside the project's folder.
  if (has_unsafe_segment(stem)) {
    return "a surface shader stem names a file under <project>/shaders/ with no empty, \".\" or \"..\" segment, "
           "got \"" +
           quoted;
  }
  // "project/" and ".frag" take 13 characters, so "project/.frag" is refused.
  if (stem.size() > 13 && stem.ends_with(".frag")) {
    for (char c : stem) {
      if (!stem_char(c)) return "a shader stem uses ASCII letters, digits, '_', '-', '/' and '.', got \"" + quoted;
    }
    return {};
  }
  return "a surface shader stem ends in \".frag\" (<project>/shaders/<name>.frag.hlsl is \"project/<name>.frag\"), "
         "got \"" +
         quoted;
}

}  // namespace game
