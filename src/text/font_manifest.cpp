/*
 * Turns the text of the font manifest into registered faces, a fallback list and a default face
 * inside a FontLibrary. read_fonts_manifest walks the families and passes each object to
 * read_family, which parses the face keys, loads the files through the caller's reader and calls
 * add_face. A bad entry is left out and the rest goes on; the whole read fails only on an unusable
 * root or families object, or when no face loads. Fallback and default family come last, because
 * the default is looked up among the families registered by then.
 */
#include "text/font_manifest.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

#include "assets/asset_paths.h"
#include "core/json_depth.h"
#include "core/json_line.h"
#include "platform/log.h"
#include "text/font_library.h"

namespace game {
namespace {

using nlohmann::json;

// A number or a boolean (0 or 1) clamped to [lo, hi]; any other type keeps
// the default rather than rejecting the family.
int sdf_value(const json& sdf, const char* key, int fallback, int lo, int hi) {
  auto it = sdf.find(key);
  double v = fallback;
  if (it != sdf.end()) {
    if (it->is_boolean()) {
      v = it->get<bool>() ? 1.0 : 0.0;
    } else if (it->is_number()) {
      v = it->get<double>();
    }
  }
  // Clamping comes before the cast because converting a double outside int's range is undefined.
  // For source_size_px, 1e12 becomes 256, 48.9 is cut to 48, and true counts as 1 and is raised to
  // 8.
  v = std::clamp(v, static_cast<double>(lo), static_cast<double>(hi));
  return static_cast<int>(v);
}

// A member that is absent or not an array gives an empty list, and elements that are not strings
// are skipped without a message.
std::vector<std::string> string_elements(const json& obj, const char* key) {
  std::vector<std::string> out;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_array()) return out;
  for (const json& e : *it) {
    if (e.is_string()) out.push_back(e.get<std::string>());
  }
  return out;
}

// A face that did not load, as a diagnostic of its file (the plain line above
// it says the same for a reader of the log).
void report_face_failure(const std::string& path, const std::string& family, const std::string& key,
                         const char* message, const char* fix) {
  platform::log_error("%s", JsonLine()
                                .str("code", "font.face.load_failed")
                                .str("file", path)
                                .str("family", family)
                                .str("face", key)
                                .str("message", message)
                                .str("fix", fix)
                                .build()
                                .c_str());
}

// Returns how many faces were registered, which the caller sums to decide whether the manifest was
// usable. The distance-field parameters and the prebake list are read once and shared by the
// family's faces.
int read_family(FontLibrary& library, const std::string& family, const json& def, const FontFileReader& reader) {
  SdfParams params;
  if (auto sdf = def.find("sdf"); sdf != def.end() && sdf->is_object()) {
    params.source_size_px = sdf_value(*sdf, "source_size_px", 48, 8, 256);
    params.pixel_range = sdf_value(*sdf, "pixel_range", 16, 2, 64);
  }
  const std::vector<std::string> prebake = string_elements(def, "prebake");
  auto faces = def.find("faces");
  if (faces == def.end() || !faces->is_object()) {
    platform::log_error("[font] fonts.json: family '%s' has no \"faces\"", family.c_str());
    return 0;
  }
  int count = 0;
  for (const auto& [key, value] : faces->items()) {
    int weight = 400;
    bool italic = false;
    if (!parse_face_key(key, weight, italic)) {
      platform::log_error("[font] fonts.json: bad face key '%s' in family '%s' (want \"400\" / \"700\" / \"400italic\")",
                          key.c_str(), family.c_str());
      continue;
    }
    // Unlike a bad key, a value that is not a string is passed over without a log line.
    if (!value.is_string()) continue;
    const std::string file = value.get<std::string>();
    const std::string path = "assets/fonts/" + file;
    std::vector<uint8_t> bytes;
    // A file outside the project is never opened.
    if (!is_project_relative_path(file) || !reader(path, bytes)) {
      platform::log_error("[font] fonts.json: cannot read '%s' (family '%s' %s)", path.c_str(), family.c_str(),
                          key.c_str());
      report_face_failure(path, family, key, "the font file cannot be read",
                          "put the font file under assets/fonts/ or correct its name in fonts.json");
      continue;
    }
    const int index = library.add_face(family, weight, italic, std::move(bytes), params);
    if (index < 0) {
      report_face_failure(path, family, key, "the font file is not a TrueType font the engine can read",
                          "replace it with a TrueType (.ttf) font file");
      continue;
    }
    // add_face knows nothing of these two fields, so they are filled in afterwards through the
    // index it returned.
    library.faces[index].prebake = prebake;
    library.faces[index].file = path;
    ++count;
  }
  return count;
}

// An undeclared name, or a family whose faces all failed to load, leaves default_face as add_face
// set it: the first face registered.
void apply_default_family(FontLibrary& library, const std::string& name) {
  auto it = library.families.find(name);
  if (it == library.families.end() || it->second.empty()) {
    platform::log_error("[font] fonts.json: default_family '%s' is not a declared family", name.c_str());
    return;
  }
  // The family's first face stands in unless an upright 400 exists. With the keys "400italic" and
  // "700", the italic one sorts first and becomes the default.
  library.default_face = it->second.front();
  for (int f : it->second) {
    if (library.faces[f].weight == 400 && !library.faces[f].italic) {
      library.default_face = f;
      break;
    }
  }
}

}  // namespace

// Reads leading digits as the weight and the rest as the style. The outputs are written only on
// success, so a refused key leaves the caller's values as they were.
bool parse_face_key(const std::string& key, int& weight, bool& italic) {
  size_t digits = 0;
  int w = 0;
  while (digits < key.size() && std::isdigit(static_cast<unsigned char>(key[digits]))) {
    w = std::min(w * 10 + (key[digits] - '0'), 10000);  // saturates: anything above 900 is refused alike
    ++digits;
  }
  // "50" and "1000" are out of range, and "italic" has no digits; all three are refused. Leading
  // zeros do no harm: "0400" is 400.
  if (digits == 0 || w < 100 || w > 900) return false;
  const std::string rest = key.substr(digits);
  if (rest.empty()) {
    // The suffix is compared exactly, so "400Italic" is refused.
    italic = false;
  } else if (rest == "italic" || rest == "i") {
    italic = true;
  } else {
    return false;
  }
  weight = w;
  return true;
}

bool read_fonts_manifest(FontLibrary& library, const std::string& text, const FontFileReader& reader) {
  const json root = parse_project_json<json>(text, false);
  if (root.is_discarded() || !root.is_object()) {
    platform::log_error("[font] fonts.json: malformed JSON");
    return false;
  }
  auto families = root.find("families");
  if (families == root.end() || !families->is_object() || families->empty()) {
    platform::log_error("[font] fonts.json: missing/empty \"families\" object");
    return false;
  }
  int count = 0;
  for (const auto& [family, def] : families->items()) {
    if (!def.is_object()) continue;
    count += read_family(library, family, def, reader);
  }
  // Returning here leaves the fallback list and the default family of the manifest unapplied.
  if (count == 0) {
    platform::log_error("[font] fonts.json: no loadable face");
    return false;
  }
  // Names are appended in manifest order, which is the order resolve_face tries them in. They are
  // not checked against the declared families here.
  for (std::string& name : string_elements(root, "fallback")) library.fallback.push_back(std::move(name));
  if (auto def = root.find("default_family"); def != root.end() && def->is_string()) {
    apply_default_family(library, def->get<std::string>());
  }
  return true;
}

}  // namespace game
