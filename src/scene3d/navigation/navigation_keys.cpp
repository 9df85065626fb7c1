/*
 * Turns the JSON keys of the two navigation node types into node state, stopping at the first
 * problem with a diagnostic. read_navigation_keys picks the reader by the node's class. For a
 * region it applies the enabled flag, then the navigation_mesh block (file path and bake
 * settings), and last loads the file that the block names, since the path must be known first. For
 * an agent it reads the distances, then the target, then refuses the avoidance keys. An absent key
 * leaves the node's current value alone, so the defaults come from the node classes.
 */
#include "scene3d/navigation/navigation_keys.h"

#include <array>

#include <nlohmann/json.hpp>

#include "assets/asset_paths.h"
#include "core/scene3d_block_keys.h"
#include "physics/navigation/navmesh_3d.h"
#include "physics/navigation/navmesh_file.h"
#include "scene3d/navigation/navigation_agent_3d.h"
#include "scene3d/navigation/navigation_region_3d.h"

namespace game {
namespace {

using Json = nlohmann::json;

// Process-wide switch read by read_region_keys: when on, a file that can't be read or parsed is
// passed over, because the bake is what will write it.
bool g_bake_mode = false;

// Every key the block accepts. A key with a reader below but no entry here is refused as unknown
// before its reader runs, and an entry without a reader would be accepted and silently ignored, so
// change both together.
constexpr std::array<std::string_view, 21> kMeshKeys = {
    "file",
    "cell_size",
    "cell_height",
    "border_size",
    "agent_height",
    "agent_radius",
    "agent_max_climb",
    "agent_max_slope",
    "region_min_size",
    "region_merge_size",
    "edge_max_length",
    "edge_max_error",
    "vertices_per_polygon",
    "detail_sample_distance",
    "detail_sample_max_error",
    "sample_partition_type",
    "geometry_parsed_geometry_type",
    "geometry_collision_mask",
    "filter_low_hanging_obstacles",
    "filter_ledge_spans",
    "filter_walkable_low_height_spans",
};

constexpr const char* kFileForm = "a project-relative path ending in .navmesh (the bake CLI writes it)";
constexpr const char* kPartitionForm = "\"watershed\" (default) | \"monotone\" | \"layers\"";
constexpr const char* kParsedTypeForm = "\"both\" (default) | \"mesh_instances\" | \"static_colliders\"";
constexpr const char* kMaskForm =
    "an integer bit mask in [0, 4294967295] (the StaticBody3D layers that count; default every bit)";
constexpr const char* kFilterForm = "true or false (godot false)";

// The invalid-value diagnostic of a key inside the block.
bool mesh_key_diag(Scene3DDiag& diag, const Json& block, const char* key, const std::string& expected) {
  // The code and key are set after the shared helper so that they name the place inside the block:
  // cell_size gives "scene3d.navigation_mesh.cell_size.invalid" and "navigation_mesh.cell_size".
  // The false result lets callers return this call directly.
  make_invalid_value_diag(diag, block, key, expected);
  diag.code = std::string("scene3d.navigation_mesh.") + key + ".invalid";
  diag.key = std::string("navigation_mesh.") + key;
  return false;
}

// One numeric setting: its key, the member it is written to, the accepted range and the text shown
// when the value is refused.
struct FloatKey {
  const char* key;
  float NavmeshBakeSettings::*field;
  float min;
  float max;
  const char* expected;
};
// A bound of "> 0" is kept by a minimum of 0.001, so 0 is refused for the cell sizes but allowed
// where the minimum is 0. A new float setting needs a row here and its name in kMeshKeys.
constexpr FloatKey kFloatKeys[] = {
    {"cell_size", &NavmeshBakeSettings::cell_size, 0.001f, 1000.0f, "metres > 0 (godot 0.25)"},
    {"cell_height", &NavmeshBakeSettings::cell_height, 0.001f, 1000.0f, "metres > 0 (godot 0.25)"},
    {"border_size", &NavmeshBakeSettings::border_size, 0.0f, 1000.0f, "metres >= 0 (godot 0)"},
    {"agent_height", &NavmeshBakeSettings::agent_height, 0.0f, 1000.0f, "metres >= 0 (godot 1.5)"},
    {"agent_radius", &NavmeshBakeSettings::agent_radius, 0.0f, 1000.0f, "metres >= 0 (godot 0.5)"},
    {"agent_max_climb", &NavmeshBakeSettings::agent_max_climb, 0.0f, 1000.0f, "metres >= 0 (godot 0.25)"},
    {"agent_max_slope", &NavmeshBakeSettings::agent_max_slope, 0.0f, 90.0f, "degrees in [0, 90] (godot 45)"},
    {"region_min_size", &NavmeshBakeSettings::region_min_size, 0.0f, 10000.0f, "cells >= 0 (godot 2)"},
    {"region_merge_size", &NavmeshBakeSettings::region_merge_size, 0.0f, 10000.0f, "cells >= 0 (godot 20)"},
    {"edge_max_length", &NavmeshBakeSettings::edge_max_length, 0.0f, 10000.0f,
     "metres >= 0, 0 = no limit (godot 0)"},
    {"edge_max_error", &NavmeshBakeSettings::edge_max_error, 0.0f, 1000.0f, "cells >= 0 (godot 1.3)"},
    {"vertices_per_polygon", &NavmeshBakeSettings::vertices_per_polygon, 3.0f, 6.0f,
     "a number in [3, 6] (godot 6; Detour holds at most 6 per polygon)"},
    {"detail_sample_distance", &NavmeshBakeSettings::detail_sample_distance, 0.1f, 10000.0f,
     "cells >= 0.1 (godot 6)"},
    {"detail_sample_max_error", &NavmeshBakeSettings::detail_sample_max_error, 0.0f, 10000.0f,
     "cell heights >= 0 (godot 1)"},
};

// A missing key is fine and leaves the path as it was. The string test comes first because get_ref
// throws on any other JSON type. The result goes to a local, so a refused path never reaches the
// region.
bool read_file_key(const Json& block, NavigationRegion3D& region, Scene3DDiag& diag) {
  const auto it = block.find("file");
  if (it == block.end()) return true;
  static constexpr std::string_view kSuffix = ".navmesh";
  std::string normalised;
  // A leading separator is an empty segment the normalisation drops: the
  // file is still looked for (and baked) inside the project.
  const bool ok = it->is_string() && it->get_ref<const std::string&>().size() >= 8 &&
                  it->get_ref<const std::string&>().ends_with(kSuffix) &&
                  normalize_relative_path(it->get_ref<const std::string&>(), normalised);
  if (!ok) return mesh_key_diag(diag, block, "file", kFileForm);
  region.navmesh_file = normalised;
  return true;
}

// Stores the position of the matched name in `names`, so the order of that list is part of the
// meaning: "layers" in {watershed, monotone, layers} stores 2. An absent key keeps the field. The
// lists must stay within 256 names for the cast to uint8_t to hold.
bool read_enum_key(const Json& block, const char* key, const std::vector<std::string>& names, const char* form,
                   uint8_t& field, Scene3DDiag& diag) {
  int32_t index = 0;
  switch (json_read_enum(block, key, names, &index)) {
    case kJsonRead: field = static_cast<uint8_t>(index); return true;
    case kJsonInvalid: return mesh_key_diag(diag, block, key, form);
    default: return true;
  }
}

// The verb opens the sentence: "bake it" for a file that can't be read, "rebake it" for one that
// doesn't parse.
std::string project_bake_fix(const char* verb, const NavigationReadContext& c) {
  return std::string(verb) + ": ./scripts/tavric navmesh bake --project " + c.project + " --scene " + c.scene;
}

bool read_region_keys(const Json& d, NavigationRegion3D& region, const NavigationReadContext& context,
                      Scene3DDiag& diag) {
  // Starts from the current state, and set_enabled ignores an equal value, so writing the default
  // in a scene changes nothing.
  bool enabled = region.enabled();
  switch (json_read_bool(d, "enabled", &enabled)) {
    case kJsonRead: region.set_enabled(enabled); break;
    case kJsonInvalid: make_invalid_value_diag(diag, d, "enabled", "true or false (godot true)"); return false;
    default: break;
  }
  // A `d` that isn't an object is treated like one without the block.
  const auto block = d.is_object() ? d.find("navigation_mesh") : d.end();
  if (block != d.end() && !read_navigation_mesh_block(*block, region, diag)) return false;
  // A region that names no file is valid: it loads with its settings and no mesh.
  if (region.navmesh_file.empty()) return true;

  const std::string& file = region.navmesh_file;
  std::vector<uint8_t> bytes;
  // A context without a reader counts as an unreadable file. In bake mode the region then passes
  // without a mesh; otherwise the load fails with the command that creates the file.
  if (!context.read_bytes || !context.read_bytes(file, bytes)) {
    if (g_bake_mode) return true;
    make_scene3d_diag(diag, "navmesh.file.missing", "navigation_mesh.file",
                      "'" + file + "' could not be read (not baked yet?)",
                      project_bake_fix("bake it", context) +
                          " (writes navigation_mesh.file from the region's children)");
    return false;
  }
  NavmeshFileHeader header;
  std::string reason;
  std::unique_ptr<NavMesh3D> mesh;
  // Two stages can fail, parsing the file and then building the mesh from its tile. Both leave
  // `mesh` null and share `reason`, so the one check below covers them.
  if (read_navmesh_file(bytes.data(), bytes.size(), header, reason)) mesh = add_navmesh_tile(header.tile, reason);
  if (!mesh) {
    if (g_bake_mode) return true;
    make_scene3d_diag(diag, "navmesh.file.invalid", "navigation_mesh.file", "'" + file + "': " + reason,
                      project_bake_fix("rebake it", context));
    return false;
  }
  // The header values travel with the mesh, so the region keeps the source hash and triangle count
  // that the file was written with.
  region.set_navmesh(std::move(mesh), header.source_hash, header.source_triangles, header.header_word);
  return true;
}

bool read_agent_keys(const Json& d, NavigationAgent3D& agent, Scene3DDiag& diag) {
  struct DistanceKey {
    const char* key;
    float NavigationAgent3D::*field;
    float min;
    const char* expected;
  };
  // Only the height offset may be negative; the three distances must be at least 0.001. All four
  // share the upper limit of 1000000 used in the loop.
  static constexpr DistanceKey kDistances[] = {
      {"path_desired_distance", &NavigationAgent3D::path_desired_distance, 0.001f, "metres > 0 (godot 1)"},
      {"target_desired_distance", &NavigationAgent3D::target_desired_distance, 0.001f, "metres > 0 (godot 1)"},
      {"path_max_distance", &NavigationAgent3D::path_max_distance, 0.001f, "metres > 0 (godot 5)"},
      {"path_height_offset", &NavigationAgent3D::path_height_offset, -1000000.0f, "metres (godot 0)"},
  };
  for (const DistanceKey& k : kDistances) {
    // Writes straight into the agent, so distances read before a bad one keep their new values.
    if (json_read_float_in_range(d, k.key, &(agent.*k.field), k.min, 1000000.0f) == kJsonInvalid) {
      make_invalid_value_diag(diag, d, k.key, k.expected);
      return false;
    }
  }
  Vec3d target;
  switch (json_read_vec3(d, "target_position", &target)) {
    // Goes through the setter, so a target in the scene starts navigation: the first refreshing
    // query inside the tree plans toward it.
    case kJsonRead: agent.set_target_position(target); break;
    case kJsonInvalid: make_invalid_value_diag(diag, d, "target_position", "[x, y, z] numbers (world metres)"); return false;
    default: break;
  }
  // Presence alone is refused, whatever the value: "avoidance_enabled": false fails too. The code
  // is built from the key, as in "scene3d.velocity.unsupported". These come last, so a bad
  // distance or target is reported first.
  for (const char* key : {"avoidance_enabled", "velocity", "radius", "max_speed"}) {
    if (!d.is_object() || !d.contains(key)) continue;
    const std::string k = key;
    const std::string code = "scene3d." + k + ".unsupported";
    make_scene3d_diag(diag, code.c_str(), k,
                      "'" + k + "' is godot's avoidance (RVO), which Tavric's NavigationAgent3D does not have",
                      "move the body yourself toward get_next_path_position() (velocity + move_and_slide); the "
                      "agent's size is the navmesh's agent_radius");
    return false;
  }
  return true;
}

}  // namespace

// Must list the same names as create_navigation_node, or a type accepted here would come back as
// null there.
bool is_navigation_node_type(std::string_view type) {
  return type == "NavigationRegion3D" || type == "NavigationAgent3D";
}

std::unique_ptr<Node3D> create_navigation_node(std::string_view type, const std::string& name) {
  if (type == "NavigationRegion3D") return std::make_unique<NavigationRegion3D>(name);
  if (type == "NavigationAgent3D") return std::make_unique<NavigationAgent3D>(name);
  return nullptr;
}

// Checks the shape and the key names before writing anything, then reads file, numbers, enums,
// mask and filters in that order. A failure part way leaves the earlier values in the region.
bool read_navigation_mesh_block(const Json& block, NavigationRegion3D& region, Scene3DDiag& diag) {
  if (!block.is_object()) {
    make_scene3d_diag(diag, "scene3d.navigation_mesh.invalid", "navigation_mesh",
                      "'navigation_mesh' must be an object, got " + diag_value_text(block),
                      "write {\"file\": \"assets/navmesh/<name>.navmesh\", \"agent_radius\": 0.5, ...} (godot "
                      "NavigationMesh's keys)");
    return false;
  }
  // Runs before the readers because they look up only the keys they know; a misspelt "agent_radus"
  // would otherwise pass unnoticed and leave the default radius in force.
  const std::string unknown = find_unknown_key(block, kMeshKeys);
  if (!unknown.empty()) {
    make_scene3d_diag(diag, "scene3d.navigation_mesh.unknown_key", "navigation_mesh." + unknown,
                      "'" + unknown + "' is not a navigation_mesh key",
                      "use godot NavigationMesh's names: file, cell_size, cell_height, border_size, agent_height, "
                      "agent_radius, agent_max_climb, agent_max_slope, region_min_size, region_merge_size, "
                      "edge_max_length, edge_max_error, vertices_per_polygon, detail_sample_distance, "
                      "detail_sample_max_error, sample_partition_type, geometry_parsed_geometry_type, "
                      "geometry_collision_mask, filter_* (docs/3d-general.md \u300cNAV\u300d)");
    return false;
  }
  if (!read_file_key(block, region, diag)) return false;
  NavmeshBakeSettings& s = region.settings;
  for (const FloatKey& k : kFloatKeys) {
    if (json_read_float_in_range(block, k.key, &(s.*k.field), k.min, k.max) == kJsonInvalid) {
      return mesh_key_diag(diag, block, k.key, k.expected);
    }
  }
  // The stored numbers follow from these orders: watershed 0, monotone 1, layers 2, and
  // mesh_instances 0, static_colliders 1, both 2. The message texts list the names in another
  // order, so don't reorder these to match.
  static const std::vector<std::string> kPartitions = {"watershed", "monotone", "layers"};
  static const std::vector<std::string> kParsedTypes = {"mesh_instances", "static_colliders", "both"};
  if (!read_enum_key(block, "sample_partition_type", kPartitions, kPartitionForm, s.sample_partition_type, diag) ||
      !read_enum_key(block, "geometry_parsed_geometry_type", kParsedTypes, kParsedTypeForm,
                     s.geometry_parsed_geometry_type, diag)) {
    return false;
  }
  if (json_read_u32(block, "geometry_collision_mask", &s.geometry_collision_mask) == kJsonInvalid) {
    return mesh_key_diag(diag, block, "geometry_collision_mask", kMaskForm);
  }
  // Each pair holds a pointer to the setting, so the copy made by the loop still writes into the
  // region. The literals decay to const char*, which gives the pairs one common type, as the
  // braced list requires.
  for (auto [key, field] : {std::pair{"filter_low_hanging_obstacles", &s.filter_low_hanging_obstacles},
                            std::pair{"filter_ledge_spans", &s.filter_ledge_spans},
                            std::pair{"filter_walkable_low_height_spans", &s.filter_walkable_low_height_spans}}) {
    if (json_read_bool(block, key, field) == kJsonInvalid) return mesh_key_diag(diag, block, key, kFilterForm);
  }
  return true;
}

// Only the region reader needs the context, since an agent has no file to load.
bool read_navigation_keys(const Json& d, Node& node, const NavigationReadContext& context, Scene3DDiag& diag) {
  if (auto* region = dynamic_cast<NavigationRegion3D*>(&node)) return read_region_keys(d, *region, context, diag);
  if (auto* agent = dynamic_cast<NavigationAgent3D*>(&node)) return read_agent_keys(d, *agent, diag);
  return true;
}

// Stays in force for every later region load until it is set again.
void set_navmesh_bake_mode(bool on) { g_bake_mode = on; }

}  // namespace game
