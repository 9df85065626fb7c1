#pragma once
// The values of the probe bake that need no GPU: its state names, the
// change signature of the frame's probe records, the per-frame work plan and
// batch size, the scene draws kept for a capture and the capture's camera.
#include <cstdint>
#include <vector>

#include "core/math/aabb.h"
#include "core/math/transform3d.h"
#include "renderer/render3d/draw_record_3d.h"
#include "renderer/render3d/render_view_3d.h"

namespace game {

struct ProbeGIRecord3D;
struct ReflectionProbeRecord3D;

enum class ProbeBakeState : uint8_t { None = 0, Waiting = 1, Baking = 2, Ready = 3, Failed = 4 };
// "none", "waiting", "baking", "ready", "failed"; any other value "none".
const char* probe_bake_state_name(ProbeBakeState state);

// The reflection probes one scene bakes; the ones after them reflect nothing.
inline constexpr int32_t kMaxReflectionProbes3D = 16;
// One GI batch stays under this many draw submissions.
inline constexpr int32_t kProbeBatchDrawBudget = 24000;
// The GI capture target holds one probe a 16-texel row.
inline constexpr int32_t kMaxProbeBatch = 64;

// 64-bit FNV-1a over what changes a bake's result: the record counts, each
// volume's place, size, spacing, bounces and bounce energy, and each of the
// first 16 reflection probes' place, axes, size, offset and far plane.
// Doubles go in as floats, every number as four little-endian bytes. What
// only acts when the probes are read (energy, bias, intensity, blend
// distance, box projection) is left out, so changing it never rebakes.
uint64_t probe_signature(const std::vector<ProbeGIRecord3D>& volumes,
                         const std::vector<ReflectionProbeRecord3D>& reflections);

// GI probes a frame: 24000 / (6 x draws), clamped to [1, 64].
int32_t probe_batch_size(uint64_t draws);

// This frame's unit of bake work.
struct ProbeFramePlan {
  bool shadow_pending = false;
  bool gi_batch = false;
  int32_t first_probe = 0;
  int32_t probe_count = 0;
  int32_t bounce = 0;
  bool reflection_capture = false;
  int32_t reflection_index = 0;
};

// One opaque or alpha-tested mesh draw of the frame, kept for the capture.
struct ProbeCaptureDraw {
  uint8_t kind = 0;  // 0 a mesh by id
  uint32_t mesh_id = 0;
  Transform3D transform{};
  AABB local_bounds{};
  DrawParams3D params{};
  UvTransform3D uv{};
  uint8_t vertex_colored = 0;
};

// An orthographic camera looking down -Z onto the box from 0.5 m beyond its
// +Z face, its half widths the box's half extents (at least 1 cm), reaching
// 0.5 m past the -Z face.
RenderView3D ortho_view_over_box(const AABB& box);

}  // namespace game
