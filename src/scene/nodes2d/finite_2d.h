#pragma once
// Finite tests of the 2D values scripts may store with any number in them;
// what draws checks them before a value reaches a vertex buffer.
#include <cmath>

#include "core/math/vec2.h"
#include "renderer/render_types.h"

namespace game {

inline bool is_finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
inline bool is_finite(const Rect2& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h);
}
inline bool is_finite(const Color& c) {
  return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
}

}  // namespace game
