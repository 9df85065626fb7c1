#pragma once
// The expansion pass of a MultiMeshInstance3D: its explicit instances, then
// every scatter rule in order under the per-node cap, then the chunks. It
// reads one self-contained input and writes one self-contained result, so it
// runs as an AssetLoader job on a worker (the normal case) or inline.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "assets/asset_loader.h"
#include "core/math/aabb.h"
#include "renderer/renderer_records.h"
#include "scene3d/meshes/multimesh_chunks_3d.h"
#include "scene3d/scatter/scatter_expand_3d.h"
#include "scene3d/scatter/scatter_rule_3d.h"

namespace game {

struct ScatterExpandInput3D {
  std::vector<MultiMeshInstanceData3D> instances;  // explicit, in scene order
  std::vector<ScatterRule3D> rules;                // in scene order
  std::vector<ScatterSurface3D> surfaces;          // one per rule; a missing one is no ground
  float chunk_size = 16.0f;
  AABB mesh_bounds;  // the node's mesh box merged with its level meshes
};

struct ScatterExpandResult3D {
  std::vector<MultiMeshInstanceData3D> instances;  // in chunk order
  std::vector<MultiMeshChunk3D> chunks;
  std::vector<ScatterRuleStats3D> rule_stats;  // one per rule; zero for rules that did not run
  bool has_colors = false;  // some colour is not exactly (1, 1, 1, 1)
  bool ok = true;           // false when a rule exceeded the room
  std::string code, detail, fix;
  double elapsed_ms = 0.0;
  bool ran_off_thread = false;  // the pass ran on another thread than the submitter
};

// A failing rule leaves the explicit instances alone in the result, with the
// statistics of the rules that ran.
ScatterExpandResult3D expand_scatter(const ScatterExpandInput3D& input);

// The decode callable of the scatter job: the expansion of `input`, noting
// whether it ran on a thread other than `submitter`. A too-many-instances
// failure travels in the result; `error` is never filled.
std::shared_ptr<void> run_scatter_job(const std::shared_ptr<const ScatterExpandInput3D>& input,
                                      std::thread::id submitter, AssetError& error);

// Fills `spec` for the job: key "scatter:" + tag, kind "scatter", source
// `label`, never resident (each submission has its own tag, so jobs never
// share a load or a cached result). The calling thread is the submitter.
AssetSpec& make_scatter_job_spec(AssetSpec& spec, std::shared_ptr<const ScatterExpandInput3D> input,
                                 const std::string& tag, const std::string& label);

}  // namespace game
