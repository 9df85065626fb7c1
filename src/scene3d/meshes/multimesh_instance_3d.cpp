/*
 * Draws the expanded instances and gives up their GPU data again. render_3d polls the scatter
 * until it ends, creates the instance set and the level meshes on the first draw that has
 * instances, then submits one draw per level, surface and chunk. Level 0 is the node's own mesh
 * and level n is lods[n - 1]; level_mesh_ids_ and level_is_primitive_ follow that order, so lods
 * must keep its length and order while the GPU data lives. release_gpu_sets drops that data but
 * leaves final_instances and chunks, from which a later render_3d rebuilds.
 */
#include "scene3d/meshes/multimesh_instance_3d.h"

#include <algorithm>

#include "assets/asset_loader.h"
#include "core/json_line.h"
#include "platform/log.h"
#include "renderer/render3d/multimesh/multimesh_3d.h"
#include "renderer/renderer.h"
#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/navigation/navmesh_source.h"
#include "scene3d/meshes/primitive_mesh_3d.h"
#include "scene3d/scatter/scatter_job_3d.h"

namespace game {

namespace {

// The far corners are compared, not the sizes: on one axis, a box at 0 of size 2 and one at 5 of
// size 1 give position 0 and size 6.
AABB merge_boxes(const AABB& a, const AABB& b) {
  const Vec3d lo{std::min(a.position.x, b.position.x), std::min(a.position.y, b.position.y),
                 std::min(a.position.z, b.position.z)};
  const Vec3d ha = a.position + a.size, hb = b.position + b.size;
  const Vec3d hi{std::max(ha.x, hb.x), std::max(ha.y, hb.y), std::max(ha.z, hb.z)};
  return AABB{lo, hi - lo};
}

UvTransform3D uv_scale_transform(const Vec2& scale) {
  UvTransform3D uv;
  uv.row0[0] = scale.x;
  uv.row1[1] = scale.y;
  return uv;
}

// Columns 0 to 2 of the rows are the basis and column 3 is the origin.
Transform3D instance_transform(const MultiMeshInstanceData3D& d) {
  const auto& r = d.rows;
  return Transform3D{Basis::from_rows(r[0][0], r[0][1], r[0][2], r[1][0], r[1][1], r[1][2], r[2][0], r[2][1], r[2][2]),
                     Vec3d{r[0][3], r[1][3], r[2][3]}};
}

// A navigation bake takes the node's mesh once per placed instance.
bool add_multimesh_source(Node& node, NavmeshSourceWalk& walk) {
  auto* mm = dynamic_cast<MultiMeshInstance3D*>(&node);
  if (mm == nullptr) return false;
  // Composed once for the node: an instance then goes from its own space through the node's and
  // the world's to the region's.
  const Transform3D to_region = walk.region_inverse * mm->get_global_transform();
  for (const MultiMeshInstanceData3D& d : mm->final_instances) {
    const Transform3D t = to_region * instance_transform(d);
    if (mm->mesh()) {
      append_mesh_asset(*mm->mesh(), t, walk.source);
    } else {
      append_primitive_mesh(mm->primitive(), t, walk.source);
    }
  }
  return true;
}

}  // namespace

void install_multimesh_hooks() { set_navmesh_source_hook(NavmeshSourceSeam::MultiMesh, add_multimesh_source); }

MultiMeshInstance3D::MultiMeshInstance3D(std::string name) : MeshInstance3D(std::move(name)) {}

MultiMeshInstance3D::~MultiMeshInstance3D() {
  release_gpu_sets();
  // loader_ is a bare pointer; the job goes back through it only while the token handed over with
  // it is unexpired.
  if (job_handle != 0 && loader_ != nullptr && !loader_token_.expired()) loader_->release(job_handle);
  job_handle = 0;
}

void MultiMeshInstance3D::exit_tree_3d() {
  release_gpu_sets();
  MeshInstance3D::exit_tree_3d();
}

// A second call, such as the destructor's after exit_tree_3d, finds renderer_ null and destroys
// nothing. Clearing gpu_create_failed_ lets the next render_3d try again.
void MultiMeshInstance3D::release_gpu_sets() {
  if (renderer_ != nullptr) {
    if (multimesh_id_ != 0) renderer_->destroy_multimesh_3d(multimesh_id_);
    for (size_t level = 0; level < level_mesh_ids_.size(); ++level) {
      // A glTF level's meshes belong to its asset.
      if (level < level_is_primitive_.size() && !level_is_primitive_[level]) continue;
      for (uint32_t id : level_mesh_ids_[level]) {
        if (id != 0) renderer_->destroy_mesh_3d(static_cast<int>(id));
      }
    }
  }
  multimesh_id_ = 0;
  level_mesh_ids_.clear();
  level_is_primitive_.clear();
  renderer_ = nullptr;
  gpu_create_failed_ = false;
}

AABB MultiMeshInstance3D::mesh_lod_bounds() const {
  // A primitive is built in full just to read its box, so a call costs one mesh build per
  // primitive level.
  AABB box = mesh() ? mesh()->bounds : build_primitive_mesh(primitive()).bounds;
  for (const MultiMeshLod3D& lod : lods) {
    box = merge_boxes(box, lod.mesh ? lod.mesh->bounds : build_primitive_mesh(lod.primitive).bounds);
  }
  return box;
}

void MultiMeshInstance3D::build_gpu_level(Renderer& renderer, const MeshAsset3D* mesh,
                                          const PrimitiveSpec3D& primitive) {
  level_is_primitive_.push_back(mesh == nullptr);
  if (mesh != nullptr) {
    level_mesh_ids_.push_back(mesh->gpu_mesh_ids(renderer, false));
    return;
  }
  const MeshData3D data = build_primitive_mesh(primitive);
  const int id = renderer.create_mesh_3d(data.vertices.data(), static_cast<uint32_t>(data.vertices.size()),
                                         data.indices.data(), static_cast<int>(data.indices.size()));
  // A failed creation is kept as id 0 so the level keeps its slot; render_3d and release_gpu_sets
  // pass over it.
  level_mesh_ids_.push_back({id > 0 ? static_cast<uint32_t>(id) : 0u});
}

void MultiMeshInstance3D::render_3d(Renderer& renderer) {
  if (scatter_state != ScatterState::done && scatter_state != ScatterState::failed) {
    std::string code, detail, fix;
    if (!poll_scatter(false, code, detail, fix) && !failure_logged_) {
      failure_logged_ = true;
      JsonLine line;
      line.str("code", code).str("detail", detail).str("fix", fix).str("key", "scatter").str("node", name());
      platform::log_error("%s", line.build().c_str());
    }
  }
  // Once creating the set has failed, drawing stops until release_gpu_sets clears the flag, rather
  // than retrying on each frame.
  if (final_instances.empty() || gpu_create_failed_) return;
  if (multimesh_id_ == 0) {
    renderer_ = &renderer;
    multimesh_id_ = renderer.create_multimesh_3d(final_instances.data(), static_cast<int>(final_instances.size()));
    if (multimesh_id_ == 0) {
      gpu_create_failed_ = true;
      return;
    }
    build_gpu_level(renderer, mesh().get(), primitive());
    for (const MultiMeshLod3D& lod : lods) build_gpu_level(renderer, lod.mesh.get(), lod.primitive);
  }

  const Transform3D world = get_global_transform();
  const UvTransform3D uv = uv_scale_transform(material.uv_scale);
  const uint64_t id = node_id();
  for (size_t level = 0; level < level_mesh_ids_.size(); ++level) {
    MultiMeshDrawArgs3D args;
    args.multimesh_id = multimesh_id_;
    args.fade_self = fade_self;
    args.instances_coloured = instances_coloured;
    if (level == 0) {
      args.begin = visibility_range_begin;
      args.begin_margin = visibility_range_begin_margin;
    } else {
      args.begin = lods[level - 1].visibility_range_begin;
      args.begin_margin = lods[level - 1].visibility_range_begin_margin;
    }
    // A level ends where the next begins and borrows that level's margin, so both fade over the
    // same span. With lods beginning at 30 and 80 and a node range of 0 to 200, the bands are
    // 0-30, 30-80 and 80-200.
    if (level < lods.size()) {
      args.end = lods[level].visibility_range_begin;
      args.end_margin = lods[level].visibility_range_begin_margin;
    } else {
      args.end = visibility_range_end;
      args.end_margin = visibility_range_end_margin;
    }
    const MeshAsset3D* asset = level == 0 ? mesh().get() : lods[level - 1].mesh.get();
    const std::vector<uint32_t>& ids = level_mesh_ids_[level];
    for (size_t surface = 0; surface < ids.size(); ++surface) {
      if (ids[surface] == 0) continue;
      const DrawParams3D params = asset ? asset_surface_draw_params(*asset, surface) : base_draw_params();
      // Node id 5, level 1, surface 2 gives 5 * 256 + 18 = 1298; the chunks of a surface share
      // that key.
      const uint64_t key = id == 0 ? 0 : (id << 8) | ((level * 16 + surface) & 0xFF);
      for (const MultiMeshChunk3D& chunk : chunks) {
        args.first = static_cast<uint32_t>(chunk.first);
        args.count = static_cast<uint32_t>(chunk.count);
        args.bounds = chunk.bounds;
        args.origins = chunk.origins;
        renderer.draw_multimesh_3d(world, ids[surface], params, uv, args, key);
      }
    }
  }
}

bool MultiMeshInstance3D::get_world_aabb(const WorldAabbContext* /*context*/, AABB& out) {
  if (chunks.empty()) return false;
  AABB box = chunks[0].bounds;
  for (size_t i = 1; i < chunks.size(); ++i) box = merge_boxes(box, chunks[i].bounds);
  const Transform3D world = get_global_transform();
  const Vec3d lo = box.position, hi = box.position + box.size;
  Vec3d corners[8];
  for (int k = 0; k < 8; ++k) {
    // The bits of k pick the corner: k = 5 takes hi.x, lo.y, hi.z. All eight are needed because a
    // rotation can make any of them the extreme one.
    corners[k] = world.xform(Vec3d{(k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z});
  }
  out = AABB::from_points(corners, 8);
  return true;
}

}  // namespace game
