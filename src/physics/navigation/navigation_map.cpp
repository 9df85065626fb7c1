/*
 * Keeps the navigation regions with their last seen transforms and answers world-space queries
 * from them. A query takes the point into each usable region's local space, picks the region whose
 * mesh comes closest, and turns the answer back into world space. A path is then planned on that
 * one region. Changes to the list or to a stored transform raise the generation.
 */
#include "physics/navigation/navigation_map.h"

#include <algorithm>

#include "core/json_line.h"
#include "physics/navigation/navmesh_3d.h"
#include "platform/log.h"

namespace game {
namespace {

// Compares by value, so 0 and -0 count as equal.
bool same_bits(const Transform3D& a, const Transform3D& b) {
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) {
      // == keeps NaN different from everything, itself included.
      if (!(a.basis.at(r, c) == b.basis.at(r, c))) return false;
    }
  }
  return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.origin.z == b.origin.z;
}

}  // namespace

void NavigationMap::add_region(NavigationMapRegion* region) {
  if (!region || std::find(regions.begin(), regions.end(), region) != regions.end()) return;
  regions.push_back(region);
  // Both vectors share one index per region, so they must grow and shrink together.
  region_transforms.push_back(region->navigation_global_transform());
  ++generation;
}

void NavigationMap::remove_region(NavigationMapRegion* region) {
  const auto it = std::find(regions.begin(), regions.end(), region);
  if (it == regions.end()) return;
  // The transform goes first because its index comes from the iterator, which erasing from regions
  // makes invalid.
  region_transforms.erase(region_transforms.begin() + (it - regions.begin()));
  regions.erase(it);
  ++generation;
}

bool NavigationMap::refresh_moved_regions() {
  bool moved = false;
  for (size_t i = 0; i < regions.size(); ++i) {
    const Transform3D now = regions[i]->navigation_global_transform();
    if (same_bits(now, region_transforms[i])) continue;
    region_transforms[i] = now;
    ++generation;
    moved = true;
  }
  return moved;
}

NavigationMap::Choice NavigationMap::choose_region(const Vec3d& world) {
  Choice best;
  float best_distance = 0.0f;
  for (NavigationMapRegion* region : regions) {
    const NavMesh3D* mesh = region->navigation_mesh();
    if (!region->navigation_enabled() || !mesh) continue;
    Choice c;
    // The mesh searches in the region's own space, but distances are compared in world space, so
    // regions of different scale can be ranked against each other.
    c.global = region->navigation_global_transform();
    c.inverse = c.global.affine_inverse();
    c.polygon = mesh->nearest_point(c.inverse.xform(world), c.local_nearest);
    // Polygon 0 means the mesh gave no nearest point.
    if (c.polygon == 0) continue;
    c.world_nearest = c.global.xform(c.local_nearest);
    const float distance = static_cast<float>((c.world_nearest - world).length());
    if (!best.region || distance < best_distance) {
      c.region = region;
      best = c;
      best_distance = distance;
    }
  }
  return best;
}

NavigationMapRegion* NavigationMap::nearest_region(const Vec3d& world, Vec3d& nearest) {
  const Choice c = choose_region(world);
  // Without a region the caller's nearest keeps its old value.
  if (c.region) nearest = c.world_nearest;
  return c.region;
}

bool NavigationMap::closest_point(const Vec3d& world, Vec3d& nearest) { return nearest_region(world, nearest) != nullptr; }

bool NavigationMap::find_path(const Vec3d& from, const Vec3d& to, std::vector<Vec3d>& path, bool& reached) {
  path.clear();
  reached = false;
  const Choice start = choose_region(from);
  NavigationMapRegion* region = start.region;
  if (!region) {
    if (!empty_warned) {
      empty_warned = true;
      const std::string line =
          JsonLine::in_order()
              .str("code", "navmesh.map.empty")
              .str("detail", "a path was asked for but no enabled NavigationRegion3D has a navmesh")
              .str("fix",
                   "add a NavigationRegion3D over the floor with navigation_mesh.file (baked by ./scripts/tavric "
                   "navmesh bake), or call region:bake_navigation_mesh()")
              .build();
      platform::log_warning("%s", line.c_str());
    }
    return false;
  }
  // The start's nearest point is the one the choice found (same mesh, same
  // local point), so the mesh does not search for it again.
  std::vector<Vec3d> local;
  // The target is taken into the start region's space. On failure the caller's path stays empty,
  // since the points go to local first.
  if (!region->navigation_mesh()->find_path_from(start.polygon, start.local_nearest, start.inverse.xform(to), local,
                                                 reached)) {
    return false;
  }
  path.reserve(local.size());
  for (const Vec3d& p : local) path.push_back(start.global.xform(p));
  // A path never leaves its region: a target nearer another region's mesh
  // is not reached, wherever this mesh's corridor ends.
  if (reached && regions.size() > 1) {
    // So far reached speaks for this mesh alone. If the target lies 3 from this mesh and 0.1 from
    // another region's, that region is chosen and reached becomes false. A single region needs no
    // second search.
    Vec3d target_nearest;
    if (nearest_region(to, target_nearest) != region) reached = false;
  }
  // True also for a path that stops short; reached tells the two apart.
  return true;
}

}  // namespace game
