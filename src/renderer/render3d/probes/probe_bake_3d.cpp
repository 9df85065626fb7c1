/*
 * Computes the parts of a probe bake that need no GPU. probe_signature folds the frame's probe
 * records into one hash, to be compared with an earlier one to detect a change. probe_batch_size
 * turns the draw count into a number of GI probes, and ortho_view_over_box frames a box with an
 * orthographic camera. The functions keep no state between calls.
 */
#include "renderer/render3d/probes/probe_bake_3d.h"

#include <algorithm>
#include <cstring>

#include "core/fnv1a64.h"
#include "renderer/render3d/effect_records_3d.h"

namespace game {
namespace {

constexpr uint64_t kProbeSignatureStart = 0x14650fb0739d0383ull;

// Numbers go in as four little-endian bytes whatever the host order.
struct SignatureHash {
  uint64_t h = kProbeSignatureStart;
  void u32(uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    // The running hash seeds the next call, so the order of the calls is part of the signature.
    h = fnv1a64(b, 4, h);
  }
  void f32(float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    u32(bits);
  }
  // A change too small to alter the float leaves the signature as it was.
  void d(double v) { f32(static_cast<float>(v)); }
  void vec(const Vec3d& v) {
    d(v.x);
    d(v.y);
    d(v.z);
  }
};

}  // namespace

const char* probe_bake_state_name(ProbeBakeState state) {
  switch (state) {
    case ProbeBakeState::Waiting:
      return "waiting";
    case ProbeBakeState::Baking:
      return "baking";
    case ProbeBakeState::Ready:
      return "ready";
    case ProbeBakeState::Failed:
      return "failed";
    default:
      return "none";
  }
}

uint64_t probe_signature(const std::vector<ProbeGIRecord3D>& volumes,
                         const std::vector<ReflectionProbeRecord3D>& reflections) {
  const size_t count = std::min(reflections.size(), static_cast<size_t>(kMaxReflectionProbes3D));
  SignatureHash s;
  s.u32(static_cast<uint32_t>(volumes.size()));
  // This is the capped count, so adding a 17th reflection probe does not change the signature.
  s.u32(static_cast<uint32_t>(count));
  for (const ProbeGIRecord3D& v : volumes) {
    // The volume's axes stay out because ProbeGrid3D::layout takes only the origin from its
    // transform.
    s.vec(v.transform.origin);
    s.vec(v.size);
    s.f32(v.spacing);
    s.u32(static_cast<uint32_t>(v.bounces));
    s.f32(v.bounce_indirect_energy);
  }
  for (size_t i = 0; i < count; ++i) {
    const ReflectionProbeRecord3D& r = reflections[i];
    s.vec(r.transform.origin);
    s.vec(r.transform.basis.x_axis);
    s.vec(r.transform.basis.y_axis);
    s.vec(r.transform.basis.z_axis);
    s.vec(r.size);
    s.vec(r.origin_offset);
    s.f32(r.max_distance);
  }
  return s.h;
}

int32_t probe_batch_size(uint64_t draws) {
  const uint64_t per_probe = 6 * std::max<uint64_t>(draws, 1);
  // With 500 draws a probe costs 3000, so 8 fit. With 5000 the division gives 0 and the clamp
  // still grants one probe, so the bake advances.
  const uint64_t batch = static_cast<uint64_t>(kProbeBatchDrawBudget) / per_probe;
  return static_cast<int32_t>(std::clamp<uint64_t>(batch, 1, kMaxProbeBatch));
}

RenderView3D ortho_view_over_box(const AABB& box) {
  const Vec3d& p = box.position;
  const Vec3d& s = box.size;
  Transform3D camera;
  camera.origin = {p.x + s.x * 0.5, p.y + s.y * 0.5, p.z + s.z + 0.5};
  const double hx = std::max(s.x * 0.5, 0.01);
  const double hy = std::max(s.y * 0.5, 0.01);
  const double near_plane = 0.5;
  // For a box from z = 0 to 10 the camera sits at 10.5, with the near plane at 10 and the far
  // plane at 0. The 1 cm floor keeps far beyond near for a flat box.
  const double far_plane = 2.0 * std::max(s.z * 0.5, 0.01) + 0.5;
  return RenderView3D(camera, Mat4d::orthographic(-hx, hx, -hy, hy, near_plane, far_plane), true,
                      static_cast<float>(near_plane), static_cast<float>(far_plane));
}

}  // namespace game
