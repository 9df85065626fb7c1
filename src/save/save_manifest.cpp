/*
 * Turns the project's JSON documents into the typed settings, section lists and migrator lists
 * that the save code works with. The caller reads text through a SaveFileReader, parses it with
 * parse_json_text and passes the document to one of the read_ functions. Those check as they copy:
 * absent optional keys keep a default, while wrong types and unusable entries raise, so no partial
 * list is returned. Section and migrator numbers go through integer_member, which is stricter than
 * the JSON library's own conversion.
 */
#include "save/save_manifest.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "core/json_depth.h"
#include "save/save_manifest_json.h"

namespace game::save {

std::string ensure_trailing_slash(const std::string& root) {
  // An empty root stays empty so that paths built from it remain relative; adding "/" would point
  // them at the filesystem root.
  if (root.empty() || root.back() == '/') return root;
  return root + "/";
}

SaveFileReader plain_file_reader() {
  SaveFileReader r;
  r.exists = [](const std::string& path) {
    // With an error code the query does not throw; a path that cannot be examined counts as
    // absent.
    std::error_code ec;
    return std::filesystem::exists(path, ec);
  };
  r.read_text = [](const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    // Only a real read error on `in` fails here. An empty file sets the fail bit on `ss` instead,
    // so it succeeds with empty text. `text` is not touched until the read has succeeded.
    if (in.bad()) return false;
    text = ss.str();
    return true;
  };
  return r;
}

nlohmann::json parse_json_text(const std::string& text) { return parse_project_json<nlohmann::json>(text); }

namespace {

// A section index or version as the generator writes it. The library would
// turn 1.5 into 1 and true into 1 (another section, another version), so a
// value that is not a whole number fitting 32 bits raises its type error, as
// a string does.
int32_t integer_member(const nlohmann::json& v) {
  if (v.is_boolean()) throw nlohmann::json::type_error::create(302, "type must be number, but is boolean", &v);
  if (!v.is_number()) return v.get<int32_t>();  // the library's own error
  // A double holds each 32-bit integer exactly, so the test below loses nothing: 2.0 is accepted
  // as 2, and 3000000000 is refused because it exceeds INT32_MAX.
  const double d = v.get<double>();
  if (!(d == std::floor(d) && d >= INT32_MIN && d <= INT32_MAX)) {
    throw nlohmann::json::type_error::create(302, "type must be an integer, but is " + v.dump(), &v);
  }
  return static_cast<int32_t>(d);
}

// The fallback covers an absent key only. A key that is present but null still goes to
// integer_member and raises.
int32_t integer_member_or(const nlohmann::json& object, const char* key, int32_t fallback) {
  const auto it = object.find(key);
  return it == object.end() ? fallback : integer_member(*it);
}

}  // namespace

SaveSettings read_save_config(const nlohmann::json& project) {
  if (!project.is_object() || !project.contains("save") || !project["save"].is_object()) {
    throw std::runtime_error("project.json missing 'save' block");
  }
  const nlohmann::json& s = project["save"];
  // Starts from the defaults in SaveSettings; each key found below overwrites one field, and an
  // absent key leaves its default.
  SaveSettings out;
  if (s.contains("org_name")) out.org_name = s["org_name"].get<std::string>();
  if (s.contains("app_name")) out.app_name = s["app_name"].get<std::string>();
  if (s.contains("slot")) out.slot = s["slot"].get<std::string>();
  if (s.contains("auto_save_mode")) {
    const std::string mode = s["auto_save_mode"].get<std::string>();
    // Any other string, including a misspelt one, selects Interval; no error is raised for it.
    // ios_storage below works the same way, with ApplicationSupport as the fallback.
    out.auto_save_mode = mode == "manual" ? AutoSaveMode::Manual
                         : mode == "off"  ? AutoSaveMode::Off
                                          : AutoSaveMode::Interval;
  }
  // A value of another type raises the library's type error, as for every other
  // key; so does a number beyond the float range (its conversion is undefined).
  auto number = [&s](const char* key) {
    const nlohmann::json& v = s[key];
    const double d = v.get<double>();
    // Checked as a double before narrowing: 1e39 raises here, since the largest float is about
    // 3.4e38.
    if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) {
      throw nlohmann::json::type_error::create(
          302, std::string("'") + key + "' must be a number within the float range, but is " + v.dump(), &v);
    }
    return static_cast<float>(d);
  };
  if (s.contains("auto_save_interval_min")) out.auto_save_interval_min = number("auto_save_interval_min");
  if (s.contains("auto_save_interval_max")) out.auto_save_interval_max = number("auto_save_interval_max");
  if (s.contains("ios_storage")) {
    const std::string st = s["ios_storage"].get<std::string>();
    out.ios_storage = st == "documents" ? IosStorage::Documents
                      : st == "caches"  ? IosStorage::Caches
                                        : IosStorage::ApplicationSupport;
  }
  if (s.contains("ios_excluded_from_backup")) {
    out.ios_excluded_from_backup = s["ios_excluded_from_backup"].get<bool>();
  }
  if (s.contains("project_id_uuid")) out.project_id_uuid = s["project_id_uuid"].get<std::string>();
  // Tested on the result rather than on the keys, so an absent name with an empty default and a
  // name given as "" are refused alike.
  if (out.org_name.empty() || out.app_name.empty()) {
    throw std::runtime_error("project.json save.{org_name, app_name} are required");
  }
  return out;
}

std::vector<ManifestSection> read_manifest_sections(const nlohmann::json& manifest) {
  if (!manifest.is_object() || !manifest.contains("sections") || !manifest["sections"].is_array()) {
    throw std::runtime_error("save_manifest.json missing 'sections'");
  }
  std::vector<ManifestSection> out;
  for (const nlohmann::json& e : manifest["sections"]) {
    if (!e.is_object()) {
      // The library's type error names what was expected.
      (void)e.at("name");
    }
    ManifestSection s;
    s.name = e.at("name").get<std::string>();
    // The index is required and at() raises without it, while a missing version means 1.
    s.index = integer_member(e.at("index"));
    s.version = integer_member_or(e, "version", 1);
    if (s.name.empty() || s.index < 0) {
      throw std::runtime_error("save_manifest.sections[]: invalid name/index");
    }
    // References are optional: a value that is not an array is ignored and leaves the list empty.
    if (e.contains("master_refs") && e["master_refs"].is_array()) {
      for (const nlohmann::json& r : e["master_refs"]) {
        MasterRefSpec spec;
        spec.field_path = r.value("field_path", std::string());
        spec.target_table = r.value("target_table", std::string());
        spec.kind = r.value("kind", std::string("single"));
        // A reference lacking its field path or its table is dropped without an error, unlike a
        // section with a bad name or index, which rejects the whole manifest.
        if (!spec.field_path.empty() && !spec.target_table.empty()) s.master_refs.push_back(spec);
      }
    }
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<MigratorEntry> read_manifest_migrators(const nlohmann::json& manifest) {
  std::vector<MigratorEntry> out;
  if (!manifest.is_object() || !manifest.contains("migrators") ||
      !manifest["migrators"].is_array()) {
    return out;
  }
  for (const nlohmann::json& e : manifest["migrators"]) {
    if (!e.is_object()) (void)e.at("name");
    MigratorEntry m;
    m.name = e.value("name", std::string());
    // The fallbacks -1 and 0 are chosen to fail the check below, so a missing index or
    // from_version is reported as an invalid entry. The lowest version a migrator can start from
    // is 1.
    m.index = integer_member_or(e, "index", -1);
    m.from_version = integer_member_or(e, "from_version", 0);
    m.path = e.value("path", std::string());
    if (m.name.empty() || m.path.empty() || m.index < 0 || m.from_version < 1) {
      throw std::runtime_error(
          "save_manifest.migrators[]: invalid entry (re-run gen_save_data.py)");
    }
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace game::save
