/*
 * Builds one compile-time table of property rows and answers queries from it. The rows come from
 * including a data file under a macro, with the value kind, conflict group and id of each packed
 * into one integer. Lookups by path or by id scan the table in order and take the first match. The
 * same rows and name arrays are rendered as a JSON document, and the check parses an expected text
 * and compares it with that rendering.
 */
#include "anim/tween_registry.h"

#include <cstring>

#include <nlohmann/json.hpp>

#include "anim/ease.h"

namespace game {
namespace {

// For example group 2, kind 1 and id 5 give 0x02010005. Nothing is masked, so a kind above 255
// would spill into the group bits.
constexpr uint32_t pack(uint16_t id, TweenValueKind kind, TweenPropertyKind group) {
  return static_cast<uint32_t>(group) << 24 | static_cast<uint32_t>(kind) << 16 | id;
}

// The macro ends in a comma and adds the enum scopes itself, so the included rows hold bare
// enumerator names and need no separators.
#define ROW(type, path, id, kind, group, shake)                                                          \
  TweenPropertyRow{static_cast<uint32_t>(TweenTargetType::type), path,                                   \
                   pack(id, TweenValueKind::kind, TweenPropertyKind::group), shake},
constexpr TweenPropertyRow kRows[] = {
#include "anim/tween_properties.inc"
};
#undef ROW

constexpr size_t kRowCount = sizeof(kRows) / sizeof(kRows[0]);
// Adding or removing a row stops the build until this count is changed too.
static_assert(kRowCount == 114);

// Indexed by the numeric target type, so the order must follow the enum. The null entry at 13
// holds the place of an id without a name.
const char* const kTargetNames[] = {"None",       "AudioSource", "Node2D",      "Sprite2D",     "Camera2D",
                                    "Method",     "UINode",      "VectorShape", "RenderPost",   "Node3D",
                                    "Camera3D",   "Environment", "Light3D",     nullptr,        "PositionalLight3D",
                                    "Decal"};
const char* const kValueKindNames[] = {"float", "vec2", "vec4", "point_list", "vec3"};
const char* const kGroupNames[] = {"none",        "volume",        "position",        "rotation",   "scale",
                                   "modulate",    "zoom",          "translate",       "ui_style_transition",
                                   "ui_scale",    "ui_rotation",   "shape_points",    "camera_offset",
                                   "render_post", "environment",   "light3d",         "decal"};
const char* const kKindNames[] = {"tween", "shake", "punch"};

// N is deduced from the array, so the bound follows each table's length: id 3 in kKindNames gives
// "?".
template <size_t N>
const char* name_of(const char* const (&table)[N], uint32_t id) {
  return id < N && table[id] != nullptr ? table[id] : "?";
}

nlohmann::json registry_document() {
  using nlohmann::json;
  json doc = json::object();
  doc["schema_version"] = 1;
  json ease = json::array();
  for (int id = 0; id < kEaseCount; ++id) ease.push_back(ease_name(id));
  doc["ease"] = ease;
  json kinds = json::array();
  for (const char* k : kValueKindNames) kinds.push_back(k);
  doc["value_kinds"] = kinds;
  json groups = json::array();
  // Starts at 1 to leave out "none", so a group's position in this array is its id minus 1.
  for (uint32_t g = 1; g <= static_cast<uint32_t>(TweenPropertyKind::Decal); ++g) groups.push_back(kGroupNames[g]);
  doc["conflict_groups"] = groups;
  json targets = json::object();
  for (const TweenPropertyRow& row : kRows) {
    // Indexing creates the target and its properties object at the first row of that type; later
    // rows add to it.
    json& props = targets[tween_target_type_name(row.target_type)]["properties"];
    props[row.path] = {{"conflict_group", tween_property_kind_name(static_cast<uint32_t>(row.conflict_group()))},
                       {"prop_id", row.property_id()},
                       {"shake", row.shake == 1},
                       {"value_kind", tween_value_kind_name(static_cast<uint32_t>(row.value_kind()))}};
  }
  doc["targets"] = targets;
  return doc;
}

}  // namespace

size_t tween_property_count() { return kRowCount; }

const TweenPropertyRow* tween_property_at(size_t i) { return i < kRowCount ? &kRows[i] : nullptr; }

// When nothing matches, out keeps its old contents.
bool lookup_tween_property(TweenTargetType type, std::string_view path, TweenPropertyInfo& out) {
  for (const TweenPropertyRow& row : kRows) {
    if (row.target_type != static_cast<uint32_t>(type) || path != row.path) continue;
    out.property_id = row.property_id();
    out.value_kind = row.value_kind();
    out.conflict_group = row.conflict_group();
    out.shake = row.shake == 1;
    return true;
  }
  return false;
}

const TweenPropertyRow* find_tween_property(TweenTargetType type, uint16_t property_id) {
  for (const TweenPropertyRow& row : kRows) {
    if (row.target_type == static_cast<uint32_t>(type) && row.property_id() == property_id) return &row;
  }
  return nullptr;
}

const char* tween_target_type_name(uint32_t type) { return name_of(kTargetNames, type); }
const char* tween_value_kind_name(uint32_t kind) { return name_of(kValueKindNames, kind); }
const char* tween_property_kind_name(uint32_t group) { return name_of(kGroupNames, group); }
const char* tween_kind_name(uint32_t kind) { return name_of(kKindNames, kind); }

std::string write_tween_registry_json() { return registry_document().dump(2) + "\n"; }

bool check_tween_registry(const std::string& expected, std::string& error) {
  using nlohmann::json;
  json want;
  try {
    want = json::parse(expected);
  } catch (const json::exception& e) {
    error = std::string("expected JSON parse error: ") + e.what();
    return false;
  }
  json have;
  try {
    // Parsing the written text back compares what a saved file would hold, not the document in
    // memory.
    have = json::parse(write_tween_registry_json());
  } catch (const json::exception& e) {
    error = std::string("registry render error: ") + e.what();
    return false;
  }
  if (want == have) return true;
  // The patch goes from want to have, so its operations show what the expected text must change.
  error = json::diff(want, have).dump(2);
  return false;
}

}  // namespace game
