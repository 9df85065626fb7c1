#pragma once
// The surface of a convex shape as navigation source triangles.
#include <vector>

#include "core/math/vec3d.h"
#include "physics/navigation/navmesh_bake.h"

namespace game {

// Appends the points (in input order) and the triangles of their convex
// hull, each facing outward by the engine's convention. Fewer than four
// points, a flat set or a failed hull append nothing and return false.
bool build_convex_hull_triangles(const std::vector<Vec3d>& points, NavmeshSource& source);

}  // namespace game
