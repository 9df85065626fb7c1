#pragma once
// Multimesh instance sets: the 96-byte GPU instance record, the per-chunk
// draw arguments, the frame's chunk draws and the 128-byte vertex block of
// instanced draws, with the pure functions that fill them.
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/math/aabb.h"
#include "core/math/mat4.h"
#include "core/math/transform3d.h"
#include "gpu/types.h"
#include "renderer/render3d/frame_environment_3d.h"
#include "renderer/render3d/meshes/mesh_lod_3d.h"
#include "renderer/render3d/uniform_block_3d.h"
#include "renderer/renderer_records.h"

namespace game {

// One instance in a set's buffer, read at the per-instance rate as six
// vec4 (locations 4 to 9): three transform rows, colour, custom, angle.
struct MultiMeshGpuInstance3D {
  float rows[3][4];
  float color[4];  // rgb in shader space, alpha in [0, 1]
  float custom[4];
  float angle = 0.0f;  // [0, 2 pi) from the ground position: the sway phase
  float pad[3] = {0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(MultiMeshGpuInstance3D) == 96, "a GPU instance is 96 bytes");

// One chunk of a multimesh draw: its instance range in the set, its boxes
// in node space and the band that keeps it.
struct MultiMeshDrawArgs3D {
  int32_t multimesh_id = 0;
  uint32_t first = 0;
  uint32_t count = 0;
  AABB bounds{};   // the chunk's instances with the mesh extents
  AABB origins{};  // the chunk's instance origins
  float begin = 0.0f;
  float begin_margin = 0.0f;
  float end = 0.0f;
  float end_margin = 0.0f;
  bool fade_self = false;
  bool instances_coloured = false;
};

// The vertex block of instanced draws (vertex uniform slot 2).
struct InstancedVertexBlock3D {
  std::array<float, 32> f{};
};
static_assert(sizeof(InstancedVertexBlock3D) == 128, "the instanced vertex block is 128 bytes");

// One chunk draw of the frame that passed its band test.
struct MultiMeshDraw3D {
  gpu::Buffer instance_buffer{};  // borrowed from the set
  uint32_t first = 0;
  uint32_t count = 0;
  InstancedVertexBlock3D block{};
  int32_t cull_entry = -1;
  int32_t camera_command = -1;
  int32_t shadow_command = -1;
};

struct MultiMeshSet3D {
  gpu::Buffer buffer{};
  uint32_t count = 0;
  bool cull_capable = false;
};

// What the frame's chunk draws did; cleared at every begin of frame.
struct MultiMeshCounters3D {
  uint64_t chunk_draws = 0;
  uint64_t band_culled = 0;
  uint64_t frustum_culled = 0;
  uint64_t draws = 0;
  uint64_t instances_drawn = 0;
  uint64_t shadow_draws = 0;
  uint64_t shadow_instances = 0;
  double ms = 0.0;
};

// The renderer's instance sets, the frame's chunk draws, the instanced
// shaders and pipelines.
struct MultiMeshStore3D {
  std::unordered_map<int, MultiMeshSet3D> sets;
  int next_id = 1;  // never reused, not even after teardown
  std::vector<MultiMeshDraw3D> draws;
  std::unordered_map<uint64_t, UniformBlock3D<96>> motion_cache;
  gpu::Shader mesh_vs{}, motion_vs{}, shadow_vs{};
  bool shaders_failed = false;
  // [pbr][clustered][index]; the prepass and shadow slots as the static ones
  std::array<std::array<std::array<gpu::GraphicsPipeline, 15>, 2>, 2> mesh_pipelines{};
  std::array<gpu::GraphicsPipeline, 18> prepass_pipelines{};
  std::array<gpu::GraphicsPipeline, 3> shadow_pipelines{};
  double time = 0.0, previous_time = 0.0;
  bool time_valid = false;
  bool range_reported = false;  // for the renderer's life
  MultiMeshCounters3D counters{};
  uint64_t uploads = 0;
  double upload_ms = 0.0, upload_max_ms = 0.0;
};

// The vertex input of every instanced pipeline: the mesh vertex at binding
// 0, the instance at binding 1 (per instance, locations 4 to 9).
const gpu::VertexInputState& instanced_vertex_input();

// The GPU record of one input instance; without a converter the colour
// goes through as it is.
MultiMeshGpuInstance3D build_gpu_instance(const MultiMeshInstanceData3D& in, const ColorConverter3D& convert);

// The band of a chunk as a visibility range ("self" when it fades).
VisibilityRange3D chunk_band(const MultiMeshDrawArgs3D& args);

// Nearest and farthest distance from a point to a box.
std::array<float, 2> aabb_distance_range(const AABB& box, const Vec3d& point);

// The chunk's origins box through the node transform, and its distance
// range from the camera.
std::array<float, 2> chunk_origin_distances(const Transform3D& transform, const AABB& origins, const Vec3d& camera);

// 2 pi frac(frequency t), in double.
double sway_phase(double frequency, double t);

// One band row of a chunk's begin or end: low, high, on, fade.
void chunk_band_row(float value, float margin, bool fade_self, float out[4]);

// The model matrix relative to `origin`, the camera, the band rows and the
// two sway phases.
InstancedVertexBlock3D instanced_vertex_block(const Transform3D& transform, const Vec3d& camera,
                                              const MultiMeshDrawArgs3D& args, double time, double previous_time,
                                              double frequency, const Vec3d& origin);

// Lowest y, 1 / height, and the sway kind's factor pair.
std::array<float, 4> sway_weighting(uint8_t kind, const AABB& mesh_bounds);

}  // namespace game
