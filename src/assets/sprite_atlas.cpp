/*
 * Fills the sprite registry from packed atlas descriptions on disk. load_sprite_atlases empties
 * the registry, takes atlas names from the index or from a folder scan, and passes the text of
 * each readable atlas.json to parse_sprite_atlas, which parses it and hands the document to
 * read_sprite_atlas_json. That function rejects a whole atlas for bad pages but skips bad sprites
 * one by one. The two registry maps are written together, so an id found in one has its
 * counterpart in the other.
 */
#include "assets/sprite_atlas.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "assets/asset_paths.h"
#include "assets/asset_read.h"
#include "core/json_depth.h"
#include "core/json_line.h"
#include "core/scene3d_diag.h"
#include "platform/log.h"

namespace game {
namespace {

constexpr const char* kParseError = "sprite_atlas.parse.error";
constexpr const char* kUnsafePath = "sprite_atlas.path.unsafe";

// Project data names these paths; one that is absolute or climbs out of the
// project would make the engine read files outside it.

// N numbers (booleans read as 0 and 1), none beyond the float range: a wider
// one has no float. A value of another type raises the library's type error.
template <size_t N>
bool read_numbers(const nlohmann::json& value, std::array<float, N>& out) {
  if (!value.is_array() || value.size() != N) return false;
  for (size_t i = 0; i < N; ++i) {
    // Range is checked in a pass of its own, so an array refused here leaves `out` untouched.
    // Booleans do not count as is_number() and go straight to the conversion below.
    if (value[i].is_number() && beyond_float_range(value[i].get<double>())) return false;
  }
  for (size_t i = 0; i < N; ++i) out[i] = value[i].get<float>();
  return true;
}

// Whether member `key`, when it is the array of `n` numbers that is read, holds
// floats only; an array of another length is not read at all.
bool fits_floats(const nlohmann::json& sprite, const char* key, size_t n) {
  auto it = sprite.find(key);
  // True also means "nothing to object to": an absent member, or one of another length, leaves the
  // entry's defaults in place and must not cost the sprite its registration.
  if (it == sprite.end() || !it->is_array() || it->size() != n) return true;
  for (const nlohmann::json& v : *it) {
    if (v.is_number() && beyond_float_range(v.get<double>())) return false;
  }
  return true;
}

}  // namespace

void log_sprite_atlas_diagnostic(const std::string& code, const std::string& path, const std::string& fix) {
  const std::string line = JsonLine().str("code", code).str("fix", fix).str("path", path).build();
  // The line goes through "%s" because paths and ids may contain percent signs, which must not be
  // read as format directives.
  platform::log(platform::LogCategory::Application, platform::LogPriority::Error, "%s", line.c_str());
}

// An unreadable or corrupt index gives nullopt, which sends load_sprite_atlases to the folder
// scan. A document that parses but has no "atlases" array gives an empty list instead, and then no
// atlas is loaded and no scan is made.
std::optional<std::vector<std::string>> read_sprite_atlas_index() {
  const std::string index_path = std::string(kSpriteAtlasFolder) + "index.json";
  std::string text;
  if (!read_asset_text(index_path, text)) return std::nullopt;
  nlohmann::json doc = parse_project_json<nlohmann::json>(text, false);
  if (doc.is_discarded()) {
    log_sprite_atlas_diagnostic(kParseError, index_path,
                                "atlas index is corrupt; re-run `tools/atlas_pack.py pack-all`");
    return std::nullopt;
  }
  std::vector<std::string> names;
  if (doc.is_object()) {
    auto atlases = doc.find("atlases");
    if (atlases != doc.end() && atlases->is_array())
      for (const nlohmann::json& e : *atlases)
        if (e.is_string()) names.push_back(e.get<std::string>());
  }
  return names;
}

// Errors travel through error_code rather than exceptions: a missing folder gives an empty list,
// and a scan that fails midway returns the names found so far. The order is whatever the file
// system gives, so the caller sorts.
std::vector<std::string> discover_sprite_atlases(const std::string& project_root) {
  std::vector<std::string> names;
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(project_root) / "generated" / "sprite_atlases";
  if (!std::filesystem::is_directory(folder, ec)) return names;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // Kept apart from `ec`, so that one entry whose kind cannot be determined is skipped without
    // ending the scan.
    std::error_code kind_ec;
    if (it->is_directory(kind_ec)) names.push_back(it->path().filename().string());
  }
  return names;
}

// True means the atlas was accepted as a whole, even if some or all of its sprites were skipped
// with a diagnostic. The name, the two containers and every page are checked before the first
// sprite is registered, so a false return leaves the registry as it was.
bool read_sprite_atlas_json(SpriteAtlasRegistry& registry, const nlohmann::json& doc, const std::string& folder,
                            const std::string& json_path) {
  // value() throws when the document is not an object or the name is not a string;
  // parse_sprite_atlas catches that.
  const std::string name = doc.value("atlas", std::string());
  if (name.empty()) {
    log_sprite_atlas_diagnostic(kParseError, json_path, "atlas.json is missing the \"atlas\" name; re-run the packer");
    return false;
  }
  auto pages = doc.find("pages");
  auto sprites = doc.find("sprites");
  if (pages == doc.end() || !pages->is_array() || pages->empty() || sprites == doc.end() || !sprites->is_object()) {
    log_sprite_atlas_diagnostic(kParseError, json_path,
                                "atlas.json needs a non-empty \"pages\" array and a \"sprites\" object; re-run the packer");
    return false;
  }
  // Sprites refer to pages by position, so this list must keep the order of the array. That is why
  // a bad page rejects the atlas: leaving one out would shift the indices after it.
  std::vector<std::string> page_paths;
  for (const nlohmann::json& page : *pages) {
    const std::string file = page.value("file", std::string());
    if (file.empty()) {
      log_sprite_atlas_diagnostic(kParseError, json_path, "a page entry is missing its \"file\"; re-run the packer");
      return false;
    }
    if (!is_project_relative_path(file)) {
      log_sprite_atlas_diagnostic(kUnsafePath, json_path,
                                  "page file \"" + file +
                                      "\" is absolute or leaves the atlas folder; page files must be relative paths "
                                      "inside the project; re-run the packer");
      return false;
    }
    page_paths.push_back(folder + "/" + file);
  }
  const int32_t page_count = static_cast<int32_t>(page_paths.size());
  for (auto it = sprites->begin(); it != sprites->end(); ++it) {
    const std::string& id = it.key();
    const nlohmann::json& sprite = *it;
    // The default of -1 makes a sprite without a page fail the range check below. With two pages,
    // only 0 and 1 pass.
    const int32_t page = sprite.value("page", -1);
    auto region = sprite.find("region");
    // The size test guards the four-number read of the region. Only the region is required; the
    // two optional arrays are examined here solely for numbers too large for a float.
    const bool region_ok = region != sprite.end() && region->is_array() && region->size() == 4 &&
                           fits_floats(sprite, "region", 4) && fits_floats(sprite, "source", 4) &&
                           fits_floats(sprite, "source_origin", 2);
    if (page < 0 || page >= page_count || !region_ok) {
      log_sprite_atlas_diagnostic(kParseError, json_path,
                                  "sprite \"" + id + "\" has an invalid page/region; re-run the packer");
      continue;
    }
    // The first atlas to claim an id keeps it. load_sprite_atlases works in sorted name order, so
    // the winner does not depend on the index order or the file system.
    auto owner = registry.atlas_of_id.find(id);
    if (owner != registry.atlas_of_id.end()) {
      log_sprite_atlas_diagnostic("sprite_atlas.id.duplicate_across_atlases", id,
                                  "the same id exists in atlas '" + owner->second + "' and '" + name +
                                      "'; ids are global-unique, rename one sprite");
      continue;
    }
    SpriteAtlasEntry entry;
    entry.texture_path = page_paths[static_cast<size_t>(page)];
    read_numbers(*region, entry.region);
    entry.rotated = sprite.value("rotated", false);
    if (auto source = sprite.find("source"); source != sprite.end()) read_numbers(*source, entry.source);
    // The flag is set only when two numbers were really read, which lets a missing origin be told
    // apart from a genuine origin of 0, 0.
    if (auto origin = sprite.find("source_origin"); origin != sprite.end())
      entry.has_source_origin = read_numbers(*origin, entry.source_origin);
    if (!entry.has_source_origin) entry.source_origin = {0, 0};
    registry.sprites[id] = std::move(entry);
    registry.atlas_of_id[id] = name;
  }
  return true;
}

bool parse_sprite_atlas(SpriteAtlasRegistry& registry, const std::string& text, const std::string& folder,
                        const std::string& json_path) {
  nlohmann::json doc = parse_project_json<nlohmann::json>(text, false);
  if (doc.is_discarded()) {
    log_sprite_atlas_diagnostic(kParseError, json_path, "atlas.json is not valid JSON; re-run the packer");
    return false;
  }
  // Field reads inside throw on a wrong type, so the catch turns them into a diagnostic and a
  // refusal of this atlas, and loading goes on with the next one.
  try {
    return read_sprite_atlas_json(registry, doc, folder, json_path);
  } catch (const nlohmann::json::exception&) {
    log_sprite_atlas_diagnostic(kParseError, json_path, "atlas.json has a wrong-typed field; re-run the packer");
    return false;
  }
}

int load_sprite_atlases(SpriteAtlasRegistry& registry, const std::string& project_root) {
  registry.sprites.clear();
  registry.atlas_of_id.clear();
  std::optional<std::vector<std::string>> index = read_sprite_atlas_index();
  std::vector<std::string> names = index ? std::move(*index) : discover_sprite_atlases(project_root);
  // std::unique removes only adjacent repeats, so sorting must come first. Without this step, an
  // atlas listed twice would report its own ids as duplicates.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  int loaded = 0;
  for (const std::string& name : names) {
    const std::string folder = std::string(kSpriteAtlasFolder) + name;
    // Names come from project data and become part of a path, so this test must precede the read.
    if (!is_project_relative_path(name)) {
      log_sprite_atlas_diagnostic(kUnsafePath, name,
                                  "atlas names must be folder names inside generated/sprite_atlases/, not absolute "
                                  "or climbing paths; re-run the packer");
      continue;
    }
    const std::string json_path = folder + "/atlas.json";
    std::string text;
    if (!read_asset_text(json_path, text)) continue;
    if (parse_sprite_atlas(registry, text, folder, json_path)) ++loaded;
  }
  return loaded;
}

}  // namespace game
