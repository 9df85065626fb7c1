#pragma once
// Ear-clipping triangulation of simple polygons into 16-bit triangle lists.
#include <cstdint>
#include <vector>

#include "core/math/vec2.h"

namespace game {

// Triangulates the simple polygon `points[0..count)` (either winding). On
// success `indices` holds 3 * (count - 2) indices whose triangles all wind
// counter-clockwise (positive signed area) and true is returned. Absent
// points, fewer than 3 or more than 65535 vertices, or a polygon that cannot
// be clipped even with the relaxed tolerances give false and an empty
// `indices`. The caller owns `indices` and may reuse it between calls.
bool triangulate_polygon(const Vec2* points, int32_t count, std::vector<uint16_t>& indices);

}  // namespace game
