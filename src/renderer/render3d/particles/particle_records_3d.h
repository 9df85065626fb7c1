#pragma once
// What a 3D particle emitter and a trail hand the renderer each frame: the
// emitter's quads with their per-emitter record, and a ribbon's vertices
// with its record. Positions are world positions in double precision; the
// particle batch makes them camera-relative.
#include <cstdint>

#include "core/math/aabb.h"
#include "core/math/vec3d.h"

namespace game {

struct Texture;

// One particle quad. Its corners are centre - a + b, centre + a + b,
// centre + a - b, centre - a - b.
struct ParticleQuad3D {
  Vec3d centre{};
  Vec3d axis_a{};  // half extent along the width
  Vec3d axis_b{};  // half extent along the height
  float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};  // u_min, v_min, u_max, v_max
  float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// The scene's shared alive budget of 3D particles as the statistics print
// it: the alive total and its limit, the spawns refused this frame and in
// all, and the milliseconds the emitters took this frame.
struct ParticleBudget3D {
  int32_t alive = 0;
  int32_t limit = 0;
  int32_t dropped = 0;
  uint64_t dropped_total = 0;
  double process_ms = 0.0;
};

struct ParticleBatchParams3D {
  const Texture* texture = nullptr;
  int32_t blend = 0;  // 0 normal, 1 additive, 2 multiply, 3 screen
  bool uv_rotated = false;  // the atlas region lies turned: the batch rotates the UV corners
  bool flat_shading = false;
  Vec3d facing_normal{0.0, 0.0, 1.0};
  uint32_t layers = 1;
  bool disable_fog = false;
  bool linear_filter = false;
  Vec3d origin{};  // where a flat-shaded emitter is lit
  int32_t render_priority = 0;
  AABB world_box{};
  int32_t alive = 0;
  double build_ms = 0.0;
};

// One ribbon vertex: world position, UV, colour (rgb may pass 1, a in [0, 1]).
struct TrailRibbonVertex3D {
  double x = 0.0, y = 0.0, z = 0.0;
  float u = 0.0f, v = 0.0f;
  float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
};

struct TrailRibbonParams3D {
  const Texture* texture = nullptr;  // none: a solid band
  float light_emission = 0.0f;
  float brightness = 1.0f;
  Vec3d centre{};  // of the bounds, for depth ordering
  AABB bounds{};
  double build_ms = 0.0;
};

// The steady clock in nanoseconds, and the milliseconds since such a
// reading: the build and upload times the records and the batch report.
int64_t steady_now_ns();
double elapsed_ms_since(int64_t start_ns);

// The vertex the batch writes for both: camera-relative position, UV, colour.
struct ParticleVertex3D {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float u = 0.0f, v = 0.0f;
  float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
};
static_assert(sizeof(ParticleVertex3D) == 36, "a particle vertex is 36 bytes");

}  // namespace game
