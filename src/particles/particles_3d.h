#pragma once
// A particle effect inside the 3D world. The node names a particles resource
// ("dimension": "3d"); the loader reads it into the node's particle system
// and binds its texture. Each frame it steps the system within the scene
// tree's alive budget and turns its live particles into camera-facing or
// velocity-stretched quads for the renderer's particle batch.
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/aabb.h"
#include "core/math/transform3d.h"
#include "core/math/vec2.h"
#include "renderer/render3d/particles/particle_records_3d.h"
#include "scene/nodes3d/geometry_instance_3d.h"
#include "scene/nodes3d/node3d.h"
#include "particles/particle_system_3d.h"

namespace game {

struct Texture;

// The texture a 3D effect draws with, as the resource loader bound it.
struct ParticleDrawTexture3D {
  const Texture* texture = nullptr;  // pinned by the loader; null: none
  float region[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // x, y, width, height in texels
  uint8_t flags = 0;                          // bit 0: the atlas region is rotated
  Vec2 source_offset{};
  Vec2 source_size{};
};
inline constexpr uint8_t kParticleTextureRotated = 1;

class Particles3D : public Node3D, public RenderLayers3D, public GeometryInstance3D {
 public:
  explicit Particles3D(std::string name = {});
  ~Particles3D() override;

  const GeometryInstance3D* as_geometry_instance() const override { return this; }
  GeometryInstance3D* as_geometry_instance() override { return this; }

  // Arms the system: active only for a 3D resource with a pool.
  void ready() override;
  // Steps the system within the tree's budget and adds the time taken to
  // the tree's Particles3D time of this frame.
  void process(float dt) override;
  void render_3d(Renderer& renderer) override;
  // The bounds of the quads the camera of `context` (none: the identity)
  // would see; false without a drawable texture or live particles.
  bool get_world_aabb(const WorldAabbContext* context, AABB& out) override;
  // Leaving the 3D tree kills the particles and returns their budget.
  void exit_tree_3d() override { clear(); }

  void clear() { system.clear(); }
  void restart();
  void burst(int32_t n);

  // The quads of this frame for a texture of `texture_w` x `texture_h`
  // seen from `camera`: into `out`, their bounds into `box` (minimum, size)
  // and the billboard's normal into `facing`. Returns the quad count.
  int32_t update_emitters(int32_t texture_w, int32_t texture_h, const Transform3D& camera,
                          std::vector<ParticleQuad3D>& out, AABB& box, Vec3d& facing);

  // The resource's state, the generator (PCG32 at its reference state until
  // the resource seeds it) and the emitting flag the system runs with.
  ParticleSystem3D system;
  std::string particles_path;  // empty: no resource named
  ParticleDrawTexture3D draw_texture;
  int32_t render_priority = 0;  // [-128, 127]: higher draws later among blended effects
  bool emitting = true;

 private:
  // Hands the system the node's transform, the tree's wind, time and budget.
  void sync_system();
  const std::vector<int32_t>& build_draw_order(const Vec3d& camera_z, const Transform3D& node);

  std::vector<int32_t> draw_order_;
  std::vector<float> depth_keys_;
  std::vector<ParticleQuad3D> quads_;
};

}  // namespace game
