#pragma once
// A particle effect inside the 3D world. The node names a particles resource
// ("dimension": "3d"); the loader reads it into the node's particle system
// and binds its texture. The node's process, bounds and drawing build on
// this record.
#include <cstdint>
#include <string>

#include "core/math/vec2.h"
#include "scene/geometry_instance_3d.h"
#include "scene/node3d.h"
#include "scene3d/particle_system_3d.h"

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

  // The resource's state, the generator (PCG32 at its reference state until
  // the resource seeds it) and the emitting flag the system runs with.
  ParticleSystem3D system;
  std::string particles_path;  // empty: no resource named
  ParticleDrawTexture3D draw_texture;
  int32_t render_priority = 0;  // [-128, 127]: higher draws later among blended effects
  bool emitting = true;
};

}  // namespace game
