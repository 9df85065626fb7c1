#pragma once
// A loaded mesh: its surfaces (geometry kept on the CPU for the mesh's
// life, one material each), bounds, skeleton and the textures its materials
// point at. Immutable once built and shared by every node that draws it;
// the GPU meshes are created on first draw and freed with the mesh.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/gltf_records.h"
#include "assets/skin_data_3d.h"
#include "core/math/aabb.h"
#include "core/math/transform3d.h"
#include "core/mesh_vertex_3d.h"
#include "scene3d/materials/surface_material_3d.h"

namespace game {

class Renderer;
struct BoneMap3D;
struct Texture;

// Every vertex position through `t` onto `points`, then the triangles with
// the point list's previous size added; a mirroring `t` swaps the second and
// third index so that the winding stays outward.
void append_world_triangles_3d(const std::vector<MeshVertex3D>& vertices, const std::vector<uint32_t>& indices,
                               const Transform3D& t, std::vector<Vec3d>& points, std::vector<uint32_t>& out);
void append_world_triangles_3d(const std::vector<Vec3d>& vertices, const std::vector<uint32_t>& indices,
                               const Transform3D& t, std::vector<Vec3d>& points, std::vector<uint32_t>& out);

struct MeshSurface3D {
  std::vector<MeshVertex3D> vertices;
  std::vector<uint32_t> indices;  // triangle list, front faces clockwise
  AABB bounds;                    // mesh space
  SurfaceMaterial3D material;
  std::vector<SkinInfluence3D> influences;  // empty, or one per vertex
  std::string name;                         // the material name
  SurfaceLods lods;                         // generated levels (empty without them)

  // Appends `part` under `t` (normals by the inverse-transpose, mirrored
  // triangles flipped back), indices offset, bounds grown; its influences
  // follow its vertices.
  void append_transformed(const MeshSurface3D& part, const Transform3D& t);
  // append_world_triangles_3d of this surface.
  void append_world_triangles(const Transform3D& t, std::vector<Vec3d>& points, std::vector<uint32_t>& out) const {
    append_world_triangles_3d(vertices, indices, t, points, out);
  }
};

// The GPU meshes of one mesh, index-aligned with its surfaces.
struct MeshGpuIds {
  Renderer* renderer = nullptr;  // the one last used
  std::vector<uint32_t> static_ids;
  std::vector<uint32_t> skinned_ids;  // a surface without influences shares its static id
  bool static_built = false;
  bool skinned_built = false;
  uint64_t gpu_bytes = 0;

  // Destroys every mesh once (a shared id once) and empties both lists.
  void release();
};

struct MeshAsset3D {
  std::string name;  // a glTF mesh: the file's project path
  std::vector<MeshSurface3D> surfaces;
  AABB bounds;
  std::shared_ptr<const SkinData3D> skin;  // null without bones
  std::shared_ptr<const BoneMap3D> bone_map;
  std::vector<std::shared_ptr<Texture>> textures;
  mutable std::unique_ptr<MeshGpuIds> gpu;  // null until the first draw
  // The files the mesh depends on and their change stamps at load time.
  std::vector<std::string> source_files;
  std::vector<uint64_t> source_stamps;
  // The LOD step's outcome: the import sidecar's meshes.generate_lods, where
  // the levels came from (empty, "cache" or "baked") and the time spent
  // generating them.
  bool generate_lods = false;
  std::string lod_source;
  double lod_bake_ms = 0.0;

  MeshAsset3D() = default;
  ~MeshAsset3D();
  MeshAsset3D(const MeshAsset3D&) = delete;
  MeshAsset3D& operator=(const MeshAsset3D&) = delete;

  // The GPU mesh ids for drawing (0 where the renderer refused a surface).
  // `skinned`: the drawing node animates the skeleton; a mesh without a
  // skin always gets its static ids.
  const std::vector<uint32_t>& gpu_mesh_ids(Renderer& renderer, bool skinned) const;
  // Bytes uploaded so far (0 before the first draw).
  uint64_t gpu_bytes() const { return gpu ? gpu->gpu_bytes : 0; }
};

}  // namespace game
