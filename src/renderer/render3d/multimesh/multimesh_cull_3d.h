#pragma once
// The GPU culling of multimesh instances: the records the cull shader
// reads (entries, indirect commands, per-dispatch uniforms), the per-
// instance rule it applies (also evaluated on the CPU by the verification),
// the buffer growth rule and the renderer's culling state.
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/math/aabb.h"
#include "core/math/plane.h"
#include "core/math/transform3d.h"
#include "gpu/types.h"
#include "renderer/render3d/multimesh/multimesh_3d.h"

namespace game {

// One (set, chunk, band) of the frame, storage binding 1 of the cull shader.
struct MultiMeshCullEntry3D {
  uint32_t first = 0;
  uint32_t count = 0;
  int32_t camera_base = -1;
  int32_t shadow_base = -1;
  int32_t camera_commands[4] = {-1, -1, -1, -1};
  int32_t shadow_commands[4] = {-1, -1, -1, -1};
  float begin_row[4] = {0, 0, 0, 0};  // low, high, on, fade
  float end_row[4] = {0, 0, 0, 0};
  float centre[3] = {0, 0, 0};
  float radius = 0.0f;
  float sway_reach = 0.0f;
  float pad[3] = {0, 0, 0};
};
static_assert(sizeof(MultiMeshCullEntry3D) == 112, "a cull entry is 112 bytes");

// Compute uniform slot 0 of one dispatch.
struct MultiMeshCullUniforms3D {
  float rows[3][4] = {};  // the node transform relative to the render origin
  float camera[4] = {};   // xyz; w 0
  float planes[6][4] = {};
  uint32_t first_entry = 0;
  uint32_t entry_count = 0;
  uint32_t pad[2] = {0, 0};
};
static_assert(sizeof(MultiMeshCullUniforms3D) == 176, "the cull uniforms are 176 bytes");

inline constexpr uint32_t kCullEntryBytes3D = 112;
inline constexpr uint32_t kCullCommandBytes3D = 20;
inline constexpr uint32_t kCullCommandWords3D = 5;
// Workgroups a dimension every device takes; a longer job is dispatched in pieces.
inline constexpr uint32_t kCullMaxGroups3D = 65535;
// The storage range every device promises (lavapipe's); a bigger storage
// buffer cannot be bound whole.
inline constexpr uint64_t kCullStorageRange3D = uint64_t{128} << 20;

struct MultiMeshCullJob3D {
  int32_t multimesh_id = 0;
  gpu::Buffer instances{};
  MultiMeshCullUniforms3D uniforms{};
};

struct CullEntryKey3D {
  int32_t id = 0;
  uint32_t first = 0;
  float begin = 0.0f;
  float end = 0.0f;
  bool operator==(const CullEntryKey3D&) const = default;
};
struct CullEntryKeyHash3D {
  size_t operator()(const CullEntryKey3D& k) const;
};

// One frame's entries, commands (five words each) and jobs.
struct MultiMeshCullLists3D {
  std::vector<MultiMeshCullEntry3D> entries;
  std::vector<uint32_t> commands;
  std::vector<MultiMeshCullJob3D> jobs;
  uint32_t output_total = 0;
  size_t command_count() const { return commands.size() / kCullCommandWords3D; }
};

struct MultiMeshCullStats3D {
  uint64_t entries = 0, dispatches = 0, commands = 0, out_slots = 0;
  uint64_t camera_draws = 0, shadow_draws = 0, plain_draws = 0;
  double ms = 0.0;
};

struct MultiMeshCullState3D {
  bool wanted = true;
  bool active = false;
  bool dispatched = false;
  bool failed = false;
  std::string status;  // "", "off", "tier" or "unavailable"
  gpu::ComputePipeline pipeline{};
  gpu::Buffer entry_buffer{}, command_buffer{}, output_buffer{};
  gpu::TransferBuffer upload{};
  uint32_t entry_capacity = 0, command_capacity = 0, output_capacity = 0, upload_capacity = 0;
  MultiMeshCullLists3D frame, kept;
  std::unordered_map<CullEntryKey3D, int32_t, CullEntryKeyHash3D> entry_map;
  std::array<double, 12> job_transform{};
  MultiMeshCullStats3D stats{};
};

// The band key of a chunk's begin or end: the value when above 0, else -1.
float cull_band_key(float value);

// The twelve doubles of a transform (basis columns, origin), for job reuse.
std::array<double, 12> transform_doubles(const Transform3D& t);

MultiMeshCullEntry3D make_cull_entry(uint32_t first, uint32_t count, const MultiMeshDrawArgs3D& band,
                                     const AABB& mesh_bounds, double sway_reach);
// The radius of `entry` grown so its sphere also holds `mesh_bounds`.
void grow_cull_entry(MultiMeshCullEntry3D& entry, const AABB& mesh_bounds);

MultiMeshCullUniforms3D make_cull_uniforms(const Transform3D& transform, const Vec3d& camera,
                                           const std::array<Plane, 6>& planes, const Vec3d& origin,
                                           uint32_t first_entry);

struct CullFlags3D {
  bool camera = false;
  bool shadow = false;
  bool ambiguous = false;
};

// The shader's rule for one instance (distance scale 1, tolerance 0 on the GPU).
CullFlags3D cull_instance(const MultiMeshGpuInstance3D& g, const MultiMeshCullEntry3D& e,
                          const MultiMeshCullUniforms3D& u, float distance_scale, float tolerance);
// The rule, then four runs with the distance and the reach nudged: an
// instance whose flags move is ambiguous (it lies on a boundary).
CullFlags3D cull_instance_checked(const MultiMeshGpuInstance3D& g, const MultiMeshCullEntry3D& e,
                                  const MultiMeshCullUniforms3D& u);

// What the verification read back: the commands, the culled output and one
// set's instance stream.
struct CullReadBack3D {
  const uint8_t* commands = nullptr;
  size_t command_count = 0;
  const uint8_t* output = nullptr;
  uint64_t output_count = 0;  // records
  const uint8_t* stream = nullptr;
  uint32_t stream_count = 0;
  const uint8_t* instance(uint32_t i) const {
    return i < stream_count ? stream + uint64_t{i} * sizeof(MultiMeshGpuInstance3D) : nullptr;
  }
};

struct CullSideTotals3D {
  uint64_t gpu = 0, cpu = 0, ambiguous = 0;
};

struct CullMismatch3D {
  uint64_t ambiguous = 0, count = 0, cpu = 0, first = 0, gpu = 0;
  int32_t entry = 0;
  const char* side = "";
};

struct CullReport3D {
  uint64_t checked_entries = 0, instances_tested = 0, mismatched_entries = 0, order_checked = 0,
           order_mismatches = 0, skipped_entries = 0;
  std::vector<CullMismatch3D> mismatches;  // the first eight
};

// One side of one entry: the GPU count of the side's first command against
// the CPU's visible instances (off by at most the entry's ambiguous count),
// every other command of the side the same, and, with nothing ambiguous,
// the output records exactly the CPU's instances in order.
void compare_cull_side(const char* name, const int32_t slots[4], int32_t base, const std::vector<uint32_t>& cpu,
                       uint64_t ambiguous, const MultiMeshCullEntry3D& entry, int32_t entry_index,
                       const CullReadBack3D& back, CullSideTotals3D& totals, CullReport3D& report);

// The capacity a buffer grows to: at least `minimum`, by half plus 256
// bytes until it holds `needed`; unchanged when it already does.
uint64_t grown_capacity(uint64_t capacity, uint64_t needed, uint64_t minimum);

}  // namespace game
