#pragma once
// The Particles2D key set of the node factory: the particle resource and its
// texture binding, the custom material, emitting, above_ui and the death
// sub-emitter name.
#include <nlohmann/json_fwd.hpp>

#include "core/math/vec2.h"
#include "renderer/render_types.h"

namespace game {

class Particles2D;
struct KeyTarget;
struct Texture;

// What a particle node draws with: an atlas sprite's page and region, or the
// renderer texture with an empty region.
struct ParticleTextureBinding {
  const Texture* texture = nullptr;  // pinned by the loader
  Rect2 region{};
  bool rotated = false;
  Vec2 source_offset{};
  Vec2 source_size{};
};

void apply_particles2d_keys(Particles2D& node, const nlohmann::json& d, const KeyTarget& t);

}  // namespace game
