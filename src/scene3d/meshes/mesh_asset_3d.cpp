/*
 * Turns a loaded mesh's CPU surfaces into GPU meshes on demand, and appends geometry under a
 * transform. The GPU ids sit in a cache owned by the mesh, with a static and a skinned list, built
 * separately when first asked for. Both lists keep one entry per surface, 0 for a refused one, so
 * that a surface index works in either. The skinned list borrows static ids, which is why release
 * has to tell shared ids from its own.
 */
#include "scene3d/meshes/mesh_asset_3d.h"

#include "core/mesh_append_3d.h"
#include "renderer/render3d/meshes/mesh_lod_3d.h"
#include "renderer/renderer.h"

namespace game {

namespace {

// The renderer's ids are signed; 0 and negative values both become 0, which the rest of the code
// takes as no mesh.
uint32_t as_id(int id) { return id > 0 ? static_cast<uint32_t>(id) : 0u; }

// Counts 36 bytes per vertex, 4 per index of the surface and its levels, and 20 more per vertex
// when skinned. Four vertices and six indices without levels give 144 + 24 = 168, or 248 skinned.
// The sizes are written by hand and must follow a change of the vertex or influence layout.
uint64_t surface_bytes(const MeshSurface3D& s, bool skinned) {
  uint64_t bytes = s.vertices.size() * uint64_t{36} + s.indices.size() * uint64_t{4} + s.lods.indices.size() * uint64_t{4};
  if (skinned) bytes += s.vertices.size() * uint64_t{20};
  return bytes;
}

// The surface's generated levels go with its new GPU mesh, so its draws
// can pick a coarser level.
void hand_lods(Renderer& renderer, uint32_t id, const MeshSurface3D& s) {
  if (id == 0 || s.lods.levels.empty()) return;
  renderer.set_mesh_lods(static_cast<int>(id), MeshLodSet3D{s.lods.indices, s.lods.levels});
}

void build_static(const MeshAsset3D& mesh, MeshGpuIds& gpu, Renderer& renderer) {
  gpu.static_ids.clear();
  for (const MeshSurface3D& s : mesh.surfaces) {
    const uint32_t id = as_id(renderer.create_mesh_3d(s.vertices.data(), static_cast<uint32_t>(s.vertices.size()),
                                                      s.indices.data(), static_cast<int>(s.indices.size())));
    hand_lods(renderer, id, s);
    // A refused surface still gets its 0, or later ids would slip onto the wrong surfaces. The
    // list counts as built all the same, so a refusal is not tried again on the next draw.
    gpu.static_ids.push_back(id);
    if (id) gpu.gpu_bytes += surface_bytes(s, false);
  }
  gpu.static_built = true;
}

}  // namespace

// Influences are appended as they are, so they stay one per vertex only when both surfaces have
// them or neither does.
void MeshSurface3D::append_transformed(const MeshSurface3D& part, const Transform3D& t) {
  append_transformed_3d({vertices, indices, bounds}, part.vertices.data(), part.vertices.size(), part.indices.data(),
                        part.indices.size(), t);
  influences.insert(influences.end(), part.influences.begin(), part.influences.end());
}

namespace {

template <typename Vertex, typename Position>
void append_world_triangles(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices,
                            const Transform3D& t, std::vector<Vec3d>& points, std::vector<uint32_t>& out,
                            Position position) {
  // Taken before any point is added: with 8 points already there, index 2 of this mesh becomes 10.
  const uint32_t offset = static_cast<uint32_t>(points.size());
  points.reserve(points.size() + vertices.size());
  out.reserve(out.size() + indices.size());
  for (const Vertex& v : vertices) points.push_back(t.xform(position(v)));
  // A negative determinant means the transform mirrors; triangle 0, 1, 2 is then written 0, 2, 1.
  const bool mirrored = t.basis.determinant() < 0.0;
  // Written as i + 2 < size so that an empty list does not wrap below zero and a trailing
  // incomplete triangle is dropped.
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    out.push_back(indices[i] + offset);
    out.push_back(indices[i + (mirrored ? 2 : 1)] + offset);
    out.push_back(indices[i + (mirrored ? 1 : 2)] + offset);
  }
}

}  // namespace

void append_world_triangles_3d(const std::vector<MeshVertex3D>& vertices, const std::vector<uint32_t>& indices,
                               const Transform3D& t, std::vector<Vec3d>& points, std::vector<uint32_t>& out) {
  append_world_triangles(vertices, indices, t, points, out,
                         [](const MeshVertex3D& v) { return Vec3d{v.position[0], v.position[1], v.position[2]}; });
}

void append_world_triangles_3d(const std::vector<Vec3d>& vertices, const std::vector<uint32_t>& indices,
                               const Transform3D& t, std::vector<Vec3d>& points, std::vector<uint32_t>& out) {
  append_world_triangles(vertices, indices, t, points, out, [](const Vec3d& v) { return v; });
}

void MeshGpuIds::release() {
  // The pointer is not owned: the renderer last passed to gpu_mesh_ids must still be alive here.
  // Without one there is nothing to destroy and only the lists are emptied.
  if (renderer) {
    for (uint32_t id : static_ids)
      if (id) renderer->destroy_mesh_3d(static_cast<int>(id));
    for (size_t i = 0; i < skinned_ids.size(); ++i) {
      const uint32_t id = skinned_ids[i];
      // An id equal to the static one at the same index was destroyed by the loop above. The size
      // test covers a mesh whose static list was not built.
      if (id && (i >= static_ids.size() || static_ids[i] != id)) renderer->destroy_mesh_3d(static_cast<int>(id));
    }
  }
  static_ids.clear();
  skinned_ids.clear();
  static_built = skinned_built = false;
}

MeshAsset3D::~MeshAsset3D() {
  if (gpu) gpu->release();
}

const std::vector<uint32_t>& MeshAsset3D::gpu_mesh_ids(Renderer& renderer, bool skinned) const {
  // The cache is mutable, so a const mesh shared by many nodes can still build it on the first
  // request.
  if (!gpu) gpu = std::make_unique<MeshGpuIds>();
  gpu->renderer = &renderer;
  if (!skinned || !skin) {
    if (!gpu->static_built) build_static(*this, *gpu, renderer);
    return gpu->static_ids;
  }
  if (gpu->skinned_built) return gpu->skinned_ids;
  bool any_static = false;
  // One surface without influences is enough to need the static list, which is then built for the
  // whole mesh, skinned surfaces included. It must exist before the loop below reads
  // static_ids[i].
  for (const MeshSurface3D& s : surfaces) any_static = any_static || s.influences.empty();
  if (any_static && !gpu->static_built) build_static(*this, *gpu, renderer);
  gpu->skinned_ids.clear();
  for (size_t i = 0; i < surfaces.size(); ++i) {
    const MeshSurface3D& s = surfaces[i];
    if (s.influences.empty()) {
      gpu->skinned_ids.push_back(gpu->static_ids[i]);
      continue;
    }
    const uint32_t id = as_id(renderer.create_skinned_mesh_3d(s.vertices.data(), s.influences.data(),
                                                              static_cast<uint32_t>(s.vertices.size()), s.indices.data(),
                                                              static_cast<int>(s.indices.size())));
    hand_lods(renderer, id, s);
    gpu->skinned_ids.push_back(id);
    if (id) gpu->gpu_bytes += surface_bytes(s, true);
  }
  gpu->skinned_built = true;
  return gpu->skinned_ids;
}

}  // namespace game
