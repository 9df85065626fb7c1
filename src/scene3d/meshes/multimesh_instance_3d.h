#pragma once
// game::MultiMeshInstance3D: one mesh (with the MeshInstance3D material)
// drawn at many instances through one GPU instance set. The instances are
// the scene's explicit list joined with what the scatter rules place; the
// expansion runs as a loader job and may first wait for terrain regions.
// Instances are grouped into square chunks so the renderer band-tests and
// culls whole chunks, and `lods` switch to coarser meshes by distance.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/aabb.h"
#include "core/mesh_spec_3d.h"
#include "renderer/renderer_records.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/meshes/multimesh_chunks_3d.h"
#include "scene3d/scatter/scatter_rule_3d.h"
#include "scene3d/terrain/terrain_heights_3d.h"

namespace game {

class AssetLoader;
struct ScatterExpandInput3D;
struct ScatterExpandResult3D;

enum class ScatterState : uint8_t { not_started = 0, waiting_regions = 1, running = 2, done = 3, failed = 4 };

// One extra distance level, the same kind (glTF or primitive) as the node's mesh.
struct MultiMeshLod3D {
  PrimitiveSpec3D primitive;
  std::shared_ptr<const MeshAsset3D> mesh;  // null for a primitive level
  std::string name;       // the glTF mesh's name, or the primitive kind's
  std::string mesh_path;  // the glTF path; empty for a primitive
  float visibility_range_begin = 0.0f;  // where this level takes over
  float visibility_range_begin_margin = 0.0f;
};

struct PendingTerrainRegion3D {
  std::string terrain_path;  // the rule's surface as written
  TerrainRegionCoord3D coord;
};

class MultiMeshInstance3D : public MeshInstance3D {
 public:
  explicit MultiMeshInstance3D(std::string name = {});
  ~MultiMeshInstance3D() override;

  void render_3d(Renderer& renderer) override;
  bool get_world_aabb(const WorldAabbContext* context, AABB& out) override;
  void exit_tree_3d() override;

  // Destroys the instance set and the level meshes the node owns; the final
  // instances and the scatter state stay, so re-entry rebuilds from them.
  void release_gpu_sets();
  // The node-space box of the own mesh merged with every level mesh.
  AABB mesh_lod_bounds() const;

  // Scatter lifecycle.
  void set_scatter_loader(AssetLoader* loader, std::weak_ptr<const int> token);
  // Advances the state; false exactly once per failure, with the strings filled.
  bool poll_scatter(bool block, std::string& code, std::string& detail, std::string& fix);
  bool start_scatter(std::string& code, std::string& detail, std::string& fix);
  bool prepare_scatter_input(ScatterExpandInput3D& input, std::string& code, std::string& detail, std::string& fix);
  void submit_scatter_job(const std::shared_ptr<ScatterExpandInput3D>& input);
  void apply_scatter_result(ScatterExpandResult3D&& result);
  // "<terrain path> [rx, rz]" per pending region, in order.
  std::vector<std::string> pending_region_names() const;

  // Scene values.
  std::vector<MultiMeshInstanceData3D> instances;
  std::vector<ScatterRule3D> scatter;
  std::vector<MultiMeshLod3D> lods;
  // The per-instance band; these shadow the drawable's whole-node range,
  // which a multimesh leaves unset.
  float visibility_range_begin = 0.0f;
  float visibility_range_begin_margin = 0.0f;
  float visibility_range_end = 0.0f;
  float visibility_range_end_margin = 0.0f;
  bool fade_self = false;
  float chunk_size = 16.0f;

  ScatterState scatter_state = ScatterState::not_started;
  std::vector<PendingTerrainRegion3D> pending_regions;
  uint64_t job_handle = 0;
  std::string failure_code, failure_detail, failure_fix;
  bool failure_reported = false;

  // The expansion's result.
  std::vector<MultiMeshInstanceData3D> final_instances;
  std::vector<MultiMeshChunk3D> chunks;
  bool instances_coloured = false;

  // GPU data.
  int32_t multimesh_id() const { return multimesh_id_; }
  const std::vector<std::vector<uint32_t>>& level_mesh_ids() const { return level_mesh_ids_; }

 private:
  void build_gpu_level(Renderer& renderer, const MeshAsset3D* mesh, const PrimitiveSpec3D& primitive);
  // The explicit instances alone, expanded on this thread.
  void expand_explicit_only();

  AssetLoader* loader_ = nullptr;
  std::weak_ptr<const int> loader_token_;
  bool failure_logged_ = false;
  Renderer* renderer_ = nullptr;
  int32_t multimesh_id_ = 0;
  std::vector<std::vector<uint32_t>> level_mesh_ids_;
  std::vector<bool> level_is_primitive_;
  bool gpu_create_failed_ = false;
};

// The scene-wide scatter reports over `roots` (pre-order): the first start
// of every node not started yet, logging each failure; then the poll of
// every unfinished node (blocking on running jobs when `block`), logging
// failures and, with `report_waiting`, the regions each waiting node needs.
bool report_scatter_failures(const std::vector<Node*>& roots, const std::string& file);
bool report_scatter_waits(const std::vector<Node*>& roots, const std::string& file, bool block, bool report_waiting);

// Hands the navigation bake the node's triangles once per final instance.
void install_multimesh_hooks();

// What the scatter reads of a terrain node; the terrain's own code installs
// the hook (its library sits above this one).
struct ScatterTerrainView3D {
  const TerrainHeights3D* heights = nullptr;
  float vertex_spacing = 1.0f;
  int64_t cells[4] = {0, 0, 0, 0};  // min x, min z, max x, max z in samples
  Vec3d global_origin{};
  const std::vector<TerrainRegionCoord3D>* data_regions = nullptr;
  bool (*region_failed)(const Node& terrain, TerrainRegionCoord3D coord) = nullptr;
};
using ScatterTerrainHook = bool (*)(Node& node, ScatterTerrainView3D& out);
void set_scatter_terrain_hook(ScatterTerrainHook hook);

}  // namespace game
