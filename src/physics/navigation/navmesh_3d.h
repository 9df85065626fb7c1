#pragma once
// One region's baked tile as a Detour navigation mesh with its query object.
// Points are in the region's local space (where the tile was baked); the map
// moves world points in and out.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/aabb.h"
#include "core/math/gizmo_lines.h"
#include "core/math/vec3d.h"

class dtNavMesh;
class dtNavMeshQuery;

namespace game {

class NavMesh3D {
 public:
  static constexpr int kQueryNodes = 4096;
  static constexpr int kMaxPathPolygons = 4096;
  static constexpr int kMaxPathPoints = 4096;

  NavMesh3D() = default;
  ~NavMesh3D();
  NavMesh3D(const NavMesh3D&) = delete;
  NavMesh3D& operator=(const NavMesh3D&) = delete;

  // The Detour polygon nearest to `p` (0 when there is none) and the
  // nearest point on it. The search box always holds the whole tile.
  uint32_t nearest_point(const Vec3d& p, Vec3d& nearest) const;
  bool closest_point(const Vec3d& p, Vec3d& nearest) const;
  // A path from the start's nearest point toward the end's. False only when
  // no path could be started; `reached` is false when the path stops short.
  bool find_path(const Vec3d& from, const Vec3d& to, std::vector<Vec3d>& path, bool& reached) const;
  // The same, from a start already found with nearest_point.
  bool find_path_from(uint32_t start_ref, const Vec3d& start, const Vec3d& to, std::vector<Vec3d>& path,
                      bool& reached) const;

  dtNavMesh* nav_mesh = nullptr;  // owns its one tile
  dtNavMeshQuery* query = nullptr;
  int32_t polygon_count = 0;
  int32_t vertex_count = 0;
  AABB bounds;  // the tile header's box, local space
  float walkable_climb = 0.0f;  // the tile header's, in Detour's nearest-polygon measure
};

// A mesh over a copy of `tile`, or null with `reason` set. The tile's counts
// and indices are checked against its length before Detour sees it.
std::unique_ptr<NavMesh3D> add_navmesh_tile(const std::vector<uint8_t>& tile, std::string& reason);

// Every polygon edge once (shared edges from their lower polygon), both ends
// raised by 0.02, local space.
void collect_navmesh_lines(const NavMesh3D& mesh, std::vector<DebugLine3D>& out);

}  // namespace game
