#pragma once
// The scene keys of a MultiMeshInstance3D: its explicit instances, scatter
// rules, distance levels, per-instance visibility range and chunk size, read
// into one record the loader's builder copies into the node. Also the check
// every other 3D node runs so those keys are not silently ignored there.
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/mesh_spec_3d.h"
#include "core/scene3d_diag.h"
#include "renderer/renderer_records.h"
#include "scene3d/scatter/scatter_rule_3d.h"

namespace game {

// One "lods" entry as written.
struct MultiMeshLodSpec3D {
  MeshSpec3D mesh;
  float visibility_range_begin = 0.0f;
  float visibility_range_begin_margin = 0.0f;
};

struct MultiMeshSpec3D {
  std::vector<MultiMeshInstanceData3D> instances;
  std::vector<ScatterRule3D> scatter;
  std::vector<MultiMeshLodSpec3D> lods;
  float visibility_range_begin = 0.0f;  // metres; 0 = no limit on that side
  float visibility_range_begin_margin = 0.0f;
  float visibility_range_end = 0.0f;
  float visibility_range_end_margin = 0.0f;
  bool fade_self = false;
  float chunk_size = 16.0f;
};

// Reads the node object's multimesh keys into `spec` (reset first). False on
// the first problem, with `diag` naming the innermost key.
bool parse_multimesh_keys(const nlohmann::json& node, MultiMeshSpec3D& spec, Scene3DDiag& diag);
// Element `index` of "instances" into `out`, which starts as the default instance.
bool read_multimesh_instance(const nlohmann::json& value, size_t index, MultiMeshInstanceData3D& out,
                             Scene3DDiag& diag);
// Element `index` of "lods".
bool read_multimesh_lod(const nlohmann::json& value, size_t index, MultiMeshLodSpec3D& out, Scene3DDiag& diag);
// The diagnostic of one bad instance key; always false.
bool instance_key_invalid(const std::string& label, const char* key, const char* expected, Scene3DDiag& diag);
Scene3DDiag make_scene3d_diag_copy(const std::string& code, const std::string& key, const std::string& detail,
                                   const std::string& fix);
// "instances", "scatter", "lods" and "chunk_size" are refused on every 3D
// node type but MultiMeshInstance3D; the visibility range keys stay valid on
// the other drawables.
bool reject_multimesh_keys_on_mesh(const nlohmann::json& node, const std::string& type_name, Scene3DDiag& diag);

}  // namespace game
