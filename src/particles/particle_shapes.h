#pragma once
// Where a particle starts and which way it leaves: the emitter shapes of 2D
// (pixels, Y down) and 3D (metres, Y up) resources, each drawing its random
// numbers in a fixed order so seeded effects repeat.
#include "core/math/vec2.h"
#include "core/math/vec3d.h"
#include "particles/particle_rng.h"
#include "particles/particles_resource.h"

namespace game {

struct ShapeSample2D {
  Vec2 offset;
  Vec2 direction;  // unit length
};

struct ShapeSample3D {
  Vec3d offset;
  Vec3d direction;
};

ShapeSample2D sample_shape_2d(const ParticlesResource& resource, ParticleRng& rng);
ShapeSample3D sample_shape_3d(const ParticlesResource& resource, ParticleRng& rng);

}  // namespace game
