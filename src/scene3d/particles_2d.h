#pragma once
// A 2D particle emitter node. The loader fills its resource, texture binding,
// material and sub-emitter link; simulation and drawing arrive later, so for
// now the node holds its configuration and draws nothing.
#include <cstdint>
#include <string>

#include "core/math/vec2.h"
#include "renderer/render_types.h"
#include "scene/node2d.h"
#include "scene3d/particles_resource.h"

namespace game {

struct Texture;
struct Material;

// The starting values of a particles record: those a document without any
// key gives (the record the document reader starts from).
void init_particle_system_state(ParticlesResource& resource);

// PCG reference initial state: a node that never restarts still draws a
// well-mixed sequence.
inline constexpr uint64_t kParticlesPcgInitialState = 0x853c49e6748fea9bULL;

class Particles2D : public Node2D {
 public:
  explicit Particles2D(std::string name = {});

  ParticlesResource resource;
  // Texture binding copied from the loader (atlas page or renderer texture).
  const Texture* texture = nullptr;
  Rect2 region{};
  bool rotated = false;
  Vec2 trim_offset{};
  Vec2 source_size{};
  const Material* material = nullptr;  // borrowed from the loader
  bool emitting = true;
  bool above_ui = false;
  std::string sub_emitter_death;  // sibling name, empty when none
  bool is_sub_emitter = false;

  // Pool and emission state; empty until the simulation runs.
  uint32_t alive_count = 0;
  float emission_time = 0.0f;
  uint64_t rng_state = kParticlesPcgInitialState;
};

}  // namespace game
