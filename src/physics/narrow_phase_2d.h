#pragma once
// The exact tests between the 2D world's two shape kinds, circles and
// rectangles, placed at a world centre and angle: overlap with its contact
// manifold, the first hit of a ray, and the first hit of a moving shape
// against a resting one. Stateless free functions.
#include <cstdint>

#include "core/math/vec2.h"

namespace game {

enum : uint32_t { kShapeCircle2D = 0, kShapeRectangle2D = 1 };

// One shape of a body: a circle or a rectangle, placed on the body at
// `offset` (body-local) with `rotation` relative to the body.
struct BodyShape2D {
  uint32_t kind = kShapeCircle2D;
  float radius = 0.0f;
  Vec2 size{};  // full width and height
  Vec2 offset{};
  float rotation = 0.0f;
};

// Touching pair: the unit normal points from shape B towards shape A.
struct ContactManifold2D {
  bool touching = false;
  Vec2 normal{};
  float depth = 0.0f;
  Vec2 point{};
};

struct RayShapeHit2D {
  bool hit = false;
  float distance = 0.0f;
  Vec2 point{};
  Vec2 normal{};
};

// A moving shape's first contact: the time of impact is a fraction of the
// motion (1 without a hit); the normal points from the resting shape
// towards the moving one.
struct ShapeCastHit2D {
  bool hit = false;
  float time = 1.0f;
  Vec2 resting_position{};
  Vec2 normal{};
};

ContactManifold2D shape_contact_2d(const BodyShape2D& a, Vec2 centre_a, float angle_a, const BodyShape2D& b,
                                   Vec2 centre_b, float angle_b);
// `direction` is a unit vector.
RayShapeHit2D ray_shape_2d(Vec2 origin, Vec2 direction, float max_distance, const BodyShape2D& shape, Vec2 centre,
                           float angle);
// A moves by `motion`; B rests.
ShapeCastHit2D sweep_shape_2d(const BodyShape2D& a, Vec2 centre_a, float angle_a, Vec2 motion, const BodyShape2D& b,
                              Vec2 centre_b, float angle_b);

// A shape whose radius or size is NaN takes part in nothing.
bool shape_is_usable_2d(const BodyShape2D& shape);

}  // namespace game
