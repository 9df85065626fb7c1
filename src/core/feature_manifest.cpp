/*
 * Builds the JSON manifest of this engine build from fixed tables and checks a project's wanted
 * features against it. The manifest text is assembled on first use and then shared, and the check
 * parses that same text back, so what is reported and what is enforced agree. Two further tables
 * link node types to features and features to build options; the option names feed the hint logged
 * for an absent feature. Problems go to the log as JSON lines, and the caller gets only pass or
 * fail.
 */
#include "core/feature_manifest.h"

#include <array>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json_line.h"
#include "platform/log.h"
#include "core/json_depth.h"

#ifndef TAVRIC_ENGINE_VERSION
// Fallback for a build that does not define it; a definition must expand to a string literal,
// because it is passed on as text.
#define TAVRIC_ENGINE_VERSION "00000000"
#endif
#ifndef TAVRIC_CMAKE_CACHE_HASH
#define TAVRIC_CMAKE_CACHE_HASH "0000000000000000000000000000000000000000000000000000000000000000"
#endif

namespace game {
namespace {

// One manifest row. An empty list is written as an empty JSON array, not left out.
struct Feature {
  const char* id;
  std::initializer_list<const char*> lua_modules;
  std::initializer_list<const char*> node_types;
};

// Sorted by id: the manifest lists them in this order.
const std::array<Feature, 8>& enabled_features() {
  static const std::array<Feature, 8> features{{
      {"asset-resolver", {}, {}},
      {"audio", {}, {"AudioPlayer", "AudioPlayer2D", "InteractiveMusic"}},
      {"input", {}, {}},
      {"physics-2d", {}, {"Area2D", "CharacterBody2D", "CollisionShape2D", "RigidBody2D", "StaticBody2D"}},
      {"save", {"Save"}, {}},
      {"scripting", {}, {}},
      {"tween", {"Tween"}, {}},
      {"ui", {}, {"UIRoot", "WorldUI"}},
  }};
  return features;
}

// Kept by hand beside the node_types lists above, so a new node type needs an entry in both. Spine
// is listed here although no spine row exists above: a lookup can name a feature that the manifest
// does not contain.
constexpr std::array<std::pair<const char*, const char*>, 11> kNodeFeatures{{
    {"Area2D", "physics-2d"},
    {"AudioPlayer", "audio"},
    {"AudioPlayer2D", "audio"},
    {"CharacterBody2D", "physics-2d"},
    {"CollisionShape2D", "physics-2d"},
    {"InteractiveMusic", "audio"},
    {"RigidBody2D", "physics-2d"},
    {"Spine", "spine"},
    {"StaticBody2D", "physics-2d"},
    {"UIRoot", "ui"},
    {"WorldUI", "ui"},
}};

// Only features with a row here get the "rebuild engine" hint in check_required_features.
constexpr std::array<std::pair<const char*, const char*>, 3> kBuildOptions{{
    {"agent-attach", "GAME_ENGINE_ENABLE_AGENT_ATTACH"},
    {"hot-reload", "GAME_ENGINE_ENABLE_HOT_RELOAD"},
    {"spine", "GAME_ENGINE_ENABLE_SPINE"},
}};

// Linear search by exact, case-sensitive text. The result points at a string literal, so callers
// may keep it and must not free it.
template <size_t N>
const char* find_row(const std::array<std::pair<const char*, const char*>, N>& rows, const char* key) {
  if (key == nullptr) return nullptr;
  for (const auto& [k, v] : rows) {
    if (std::strcmp(k, key) == 0) return v;
  }
  return nullptr;
}

// Yields finished JSON, so callers must add it with raw(); str() would turn the array into a
// quoted string. No items give "[]".
std::string string_array(std::initializer_list<const char*> items) {
  std::string out = "[";
  bool first = true;
  for (const char* item : items) {
    if (!first) out += ',';
    first = false;
    out += json_quote(item);
  }
  return out + "]";
}

std::string build_manifest() {
  std::string features = "[";
  bool first = true;
  for (const Feature& f : enabled_features()) {
    if (!first) features += ',';
    first = false;
    features += JsonLine()
                    .raw("cmake_option", "null")
                    .str("distribution_kind", "runtime")
                    .str("id", f.id)
                    .str("license_class", "engine_internal")
                    .raw("license_file", "null")
                    .str("license_name", "MIT (engine internal)")
                    .raw("lua_modules", string_array(f.lua_modules))
                    .raw("node_types", string_array(f.node_types))
                    .boolean("notice_required", true)
                    .str("spdx_id", "MIT")
                    .raw("url", "null")
                    .build();
  }
  features += "]";
  const std::string object = JsonLine()
                                 .str("$schema", "../schemas/feature-manifest.json")
                                 .str("cmake_cache_hash", TAVRIC_CMAKE_CACHE_HASH)
                                 .raw("enabled_features", features)
                                 .str("engine_version", TAVRIC_ENGINE_VERSION)
                                 .build();
  // The line breaks around the object belong to the promised text; the JSON parser in
  // check_required_features skips them as whitespace.
  return "\n" + object + "\n";
}

// The line goes through "%s" because paths and parser messages may contain percent signs, which
// must not be read as format directives.
void print(const JsonLine& line) { platform::log_error("%s", line.build().c_str()); }

}  // namespace

const std::string& feature_manifest_json() {
  // Built once, on the first call; the returned reference stays valid until the statics are
  // destroyed at exit.
  static const std::string text = build_manifest();
  return text;
}

const char* feature_for_node_type(const char* node_type) { return find_row(kNodeFeatures, node_type); }
const char* feature_build_option(const char* feature) { return find_row(kBuildOptions, feature); }

bool check_required_features(const std::string* text, const std::string& file, const std::string& project) {
  using nlohmann::json;
  if (text == nullptr) {
    print(JsonLine()
              .str("code", "project.manifest.missing")
              .str("file", file)
              .str("fix", "Create project.json in the selected project root, or pass --project <dir>."));
    return false;
  }
  json root;
  try {
    root = parse_project_json<json>(*text);
  } catch (const json::exception& e) {
    print(JsonLine().str("code", "project.manifest.invalid_json").str("error", e.what()).str("file", file));
    return false;
  }
  if (!root.is_object()) {
    print(JsonLine()
              .str("code", "project.manifest.invalid")
              .str("file", file)
              .str("fix", "project.json must be a JSON object."));
    return false;
  }
  auto required = root.find("required_features");
  // A project without the key needs nothing. A key that is present but null is not an array and
  // fails below.
  if (required == root.end()) return true;
  if (!required->is_array()) {
    print(JsonLine()
              .str("code", "project.required_features.invalid")
              .str("file", file)
              .str("fix", "Set required_features to an array of feature id strings.")
              .str("key", "required_features"));
    return false;
  }
  std::set<std::string, std::less<>> available;
  try {
    // Reading the ids back from the manifest text, not from the table, ties the check to exactly
    // what the build reports.
    const json manifest = json::parse(feature_manifest_json());
    const json features = manifest.value("enabled_features", json::array());
    for (const json& f : features) {
      if (f.is_object() && f.contains("id") && f.at("id").is_string()) available.insert(f.at("id").get<std::string>());
    }
  } catch (const json::exception& e) {
    print(JsonLine().str("code", "engine.feature_manifest.invalid").str("error", e.what()));
    return false;
  }
  // From here on a failure only clears the flag, so one run reports every bad entry; an id listed
  // twice and absent is reported twice.
  bool ok = true;
  for (const json& item : *required) {
    if (!item.is_string()) {
      print(JsonLine()
                .str("code", "project.required_features.invalid_item")
                .str("file", file)
                .str("fix", "Every required_features entry must be a feature id string.")
                .str("key", "required_features"));
      ok = false;
      continue;
    }
    const std::string& id = item.get_ref<const std::string&>();
    if (available.count(id) != 0) continue;
    // For "spine", which is not in the manifest, this finds GAME_ENGINE_ENABLE_SPINE and the hint
    // says to rebuild with -DGAME_ENGINE_ENABLE_SPINE=ON. An unknown id such as "foo" gives null
    // and gets the catalog hint.
    const char* option = feature_build_option(id.c_str());
    const std::string fix =
        option != nullptr
            ? "rebuild engine with -D" + std::string(option) +
                  "=ON, OR remove this feature from project.json required_features"
            : std::string("remove this feature from project.json required_features, or add it to the engine "
                          "feature catalog");
    print(JsonLine()
              .str("code", "engine.feature.missing")
              .str("feature", id)
              .str("file", file)
              .str("fix", fix)
              .str("key", "required_features")
              .str("project", project));
    ok = false;
  }
  return ok;
}

}  // namespace game
