#pragma once
// The point-list argument of Line2D and Polygon2D: the `points` member write
// and a point-list tween read it the same way and differ only in wording.
#include <cstdint>
#include <vector>

#include "core/math/vec2.h"
#include "luau/runtime/luau_state.h"

namespace game {

enum class PointListCaller { Member, Tween };

// Reads every element of the table at `index` ({x=, y=} tables or {x, y}
// pairs), then checks the list (`minimum` points at least, all finite) and,
// for a polygon, that the ring is simple. Raises a script error naming the
// caller ("points…" or "Tween points…") on the first fault.
void read_shape_points_arg(lua_State* L, int index, int32_t minimum, bool simple_polygon, PointListCaller caller,
                           std::vector<Vec2>& points);

}  // namespace game
