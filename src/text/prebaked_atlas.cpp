/*
 * Loads font atlases made ahead of time into the font library, so that their glyphs are found in
 * its cache. The index text lists faces; for each one load_entry finds the matching library face,
 * reads its atlas.json through the caller's reader and compares it with the face's hash and sizes.
 * load_pages then uploads the page images, and build_glyphs turns glyph rows into records that
 * point at those pages. Glyphs reach the shared cache only after the whole atlas has been read. A
 * failing entry is skipped and the others still load.
 */
#include "text/prebaked_atlas.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <unordered_map>

#include "assets/asset_paths.h"
#include "core/json_depth.h"
#include "platform/log.h"
#include "text/font_library.h"

namespace game {
namespace {

using nlohmann::json;

const char* italic_suffix(bool italic) { return italic ? " italic" : ""; }

// A JSON number as an int, clamped into range first (a cast of a float out of
// range is undefined); any other type goes through the JSON library, which
// reports a type error for the entry's guard.
int to_int(const json& v) {
  if (v.is_number_float()) {
    return static_cast<int>(std::clamp(v.get<double>(), -2147483648.0, 2147483647.0));
  }
  // Unsigned values are tested first because the JSON library also counts them as integers; read
  // as int64_t, one above 2^63 - 1 would turn negative instead of being clamped to the top.
  if (v.is_number_unsigned()) return static_cast<int>(std::min<uint64_t>(v.get<uint64_t>(), 2147483647u));
  if (v.is_number_integer()) {
    return static_cast<int>(std::clamp<int64_t>(v.get<int64_t>(), -2147483648ll, 2147483647ll));
  }
  return v.get<int>();
}

int int_field(const json& obj, const char* key, int fallback) {
  auto it = obj.find(key);
  return it == obj.end() ? fallback : to_int(*it);
}

// The entry's face weight. A number beyond the int range names no face the
// library can hold: the entry's malformed field, not a silent miss.
int weight_field(const json& entry) {
  auto it = entry.find("weight");
  if (it == entry.end()) return 400;
  // Clamping as to_int does would quietly turn 5000000000 into 2147483647, so this throws instead,
  // and load_prebaked_font_atlases catches it and logs the entry.
  if (it->is_number() && !(it->get<double>() >= -2147483648.0 && it->get<double>() <= 2147483647.0)) {
    throw json::out_of_range::create(406, "weight " + it->dump() + " does not fit an integer", &*it);
  }
  return to_int(*it);
}

struct IndexEntry {
  std::string family;
  int weight = 400;
  bool italic = false;
  std::string dir;
};

// Family, weight and slant must all match exactly; no nearest weight is tried. Gives the index
// into library.faces, or -1.
int find_face(const FontLibrary& library, const IndexEntry& e) {
  auto it = library.families.find(e.family);
  if (it == library.families.end()) return -1;
  for (int f : it->second) {
    if (library.faces[f].weight == e.weight && library.faces[f].italic == e.italic) return f;
  }
  return -1;
}

// The atlas stores its hash as 16 lower-case hex digits with leading zeros, so the face's hash is
// printed the same way and compared as text. Missing fields count against the atlas: no
// schema_version reads as 1, which is not 2, and no hash reads as an empty string.
bool is_stale(const json& atlas, const FontFace& face) {
  char hash[32];
  std::snprintf(hash, sizeof hash, "%016" PRIx64, face.ttf_fnv1a64);
  return int_field(atlas, "schema_version", 1) != 2 || atlas.value("ttf_fnv1a64", std::string()) != hash ||
         int_field(atlas, "source_size_px", -1) != face.source_size_px ||
         int_field(atlas, "pixel_range", -1) != face.pixel_range;
}

// The library pages made for the atlas's pages, in order; false at the first
// unusable page.
bool load_pages(FontLibrary& library, const json& atlas, const std::string& folder, const FontFileReader& reader,
                std::vector<int>& made) {
  auto pages = atlas.find("pages");
  if (pages == atlas.end()) return true;
  // get_ref throws a type error when "pages" is not an array, which ends this entry only.
  for (const json& p : pages->get_ref<const json::array_t&>()) {
    if (!p.is_object()) (void)p.at("w");  // a type error for the guard
    const int w = int_field(p, "w", 0);
    const int h = int_field(p, "h", 0);
    const std::string file = p.value("file", std::string());
    if (w < 1 || h < 1 || !is_project_relative_path(file)) return false;
    std::vector<uint8_t> bytes;
    // A page file is raw data with one byte per pixel and no header, so its size must be exactly w
    // * h. The product is taken in 64 bits because two large int sides would overflow: 65536 *
    // 65536 is already 2^32.
    if (!reader(folder + file, bytes) || bytes.size() != static_cast<uint64_t>(w) * static_cast<uint64_t>(h)) {
      return false;
    }
    const int index = library.create_page(w, h);
    if (index < 0) return false;
    library.upload_region(index, 0, 0, w, h, bytes.data());
    // The run-time packer never adds glyphs to a prebaked page.
    library.pages[index].cursor_y = h;
    library.pages[index].row_height = 0;
    // The position in `made` is the atlas's own page number, which build_glyphs uses to translate
    // to the library's index; pages must therefore be appended in file order.
    made.push_back(index);
  }
  return true;
}

// False when a visible glyph names a page the atlas does not have.
bool build_glyphs(const json& atlas, int face, const std::vector<int>& made,
                  std::unordered_map<uint64_t, GlyphRecord>& built, std::vector<uint64_t>& order) {
  auto glyphs = atlas.find("glyphs");
  if (glyphs == atlas.end()) return true;
  for (const json& g : glyphs->get_ref<const json::array_t&>()) {
    // A row is code point, page, x, y, width, height, x offset, y offset, advance. Rows of any
    // other shape are skipped without failing the atlas.
    if (!g.is_array() || g.size() != 9) continue;
    const auto cp = static_cast<uint32_t>(to_int(g[0]));
    const int page = to_int(g[1]);
    GlyphRecord r;
    const float x = g[2].get<float>(), y = g[3].get<float>(), w = g[4].get<float>(), h = g[5].get<float>();
    const bool in_range = page >= 0 && page < static_cast<int>(made.size());
    // A glyph without area, such as a space, may name no valid page: it gets page -1 and still
    // keeps its advance. One with area needs a real page, or the atlas is refused.
    if (!in_range && w > 0.0f && h > 0.0f) return false;
    r.page = in_range ? made[page] : -1;
    r.x0 = x;
    r.y0 = y;
    r.x1 = x + w;
    r.y1 = y + h;
    r.width = w;
    r.height = h;
    r.x_offset = g[6].get<float>();
    r.y_offset = g[7].get<float>();
    r.advance = g[8].get<float>();
    const uint64_t key = glyph_key(face, cp);
    // When a code point is repeated the first row wins, and `order` gets each key once, in file
    // order, which the unordered map would not preserve.
    if (built.emplace(key, r).second) order.push_back(key);
  }
  return true;
}

// One index entry; true when its atlas was loaded. JSON type errors escape
// to the caller's guard.
bool load_entry(FontLibrary& library, const json& entry, const FontFileReader& reader) {
  IndexEntry e;
  e.family = entry.value("family", std::string());
  e.weight = weight_field(entry);
  if (auto it = entry.find("italic"); it != entry.end()) e.italic = it->get<bool>();
  e.dir = entry.value("dir", std::string());
  // The cheap checks come first, so no file is read for an entry that lacks a family or folder or
  // that matches no face in the library.
  if (e.family.empty() || e.dir.empty()) return false;
  const int face = find_face(library, e);
  if (face < 0) return false;
  // A folder outside the project is never opened.
  if (!is_project_relative_path(e.dir)) return false;
  const std::string folder = "generated/fonts/" + e.dir + "/";
  const std::string atlas_path = folder + "atlas.json";
  std::vector<uint8_t> atlas_bytes;
  if (!reader(atlas_path, atlas_bytes)) return false;
  // Only a view of the bytes, so atlas_bytes has to stay alive and unchanged until parsing is
  // done.
  const std::string_view atlas_text(reinterpret_cast<const char*>(atlas_bytes.data()), atlas_bytes.size());
  const json atlas = parse_project_json<json>(atlas_text, false);
  if (atlas.is_discarded() || !atlas.is_object()) {
    platform::log_warning("[font] %s: malformed atlas.json", atlas_path.c_str());
    return false;
  }
  const FontFace& f = library.faces[face];
  // This has to precede load_pages, so that a stale atlas creates no pages in the library.
  if (is_stale(atlas, f)) {
    platform::log_warning(
        "[font] prebaked atlas for '%s' %d%s is stale (schema/hash/params mismatch) — re-run font_baker; falling "
        "back to dynamic bake",
        e.family.c_str(), e.weight, italic_suffix(e.italic));
    return false;
  }
  std::vector<int> made;
  if (!load_pages(library, atlas, folder, reader, made)) {
    platform::log_warning("[font] prebaked pages unreadable for '%s' — falling back to dynamic bake", e.family.c_str());
    return false;
  }
  std::unordered_map<uint64_t, GlyphRecord> built;
  std::vector<uint64_t> order;
  if (!build_glyphs(atlas, face, made, built, order)) {
    platform::log_warning(
        "[font] prebaked atlas for '%s' %d%s references a missing page — skipping face, falling back to dynamic "
        "bake (re-run font_baker)",
        e.family.c_str(), e.weight, italic_suffix(e.italic));
    return false;
  }
  for (uint64_t key : order) library.glyph_cache.emplace(key, built[key]);
  platform::log_info("[font] prebaked atlas loaded: '%s' weight %d%s — %d glyphs, %d page(s)", e.family.c_str(),
                     e.weight, italic_suffix(e.italic), static_cast<int>(order.size()), static_cast<int>(made.size()));
  return true;
}

}  // namespace

// Returns how many entries were loaded. An index that is not a JSON object gives 0 with a warning;
// one without a "faces" array gives 0 silently.
int load_prebaked_font_atlases(FontLibrary& library, const std::string& text, const FontFileReader& reader) {
  const json root = parse_project_json<json>(text, false);
  if (root.is_discarded() || !root.is_object()) {
    platform::log_warning("[font] font_index.json: malformed JSON — skipping prebaked atlases");
    return 0;
  }
  auto faces = root.find("faces");
  if (faces == root.end() || !faces->is_array()) return 0;
  int count = 0;
  for (const json& entry : *faces) {
    if (!entry.is_object()) continue;
    // The guard sits inside the loop, so a wrongly typed field in one entry costs only that face
    // and the next entry is still tried.
    try {
      if (load_entry(library, entry, reader)) ++count;
    } catch (const json::exception& err) {
      platform::log_warning(
          "[font] prebaked index/atlas entry has malformed field types (%s) — skipping face, falling back to "
          "dynamic bake",
          err.what());
    }
  }
  return count;
}

}  // namespace game
