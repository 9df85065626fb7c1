#include "physics/navigation/navigation_map.h"

#include <algorithm>

#include "core/json_line.h"
#include "physics/navigation/navmesh_3d.h"
#include "platform/log.h"

namespace game {
namespace {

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
  region_transforms.push_back(region->navigation_global_transform());
  ++generation;
}

void NavigationMap::remove_region(NavigationMapRegion* region) {
  const auto it = std::find(regions.begin(), regions.end(), region);
  if (it == regions.end()) return;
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

NavigationMapRegion* NavigationMap::nearest_region(const Vec3d& world, Vec3d& nearest) {
  NavigationMapRegion* best = nullptr;
  float best_distance = 0.0f;
  for (NavigationMapRegion* region : regions) {
    const NavMesh3D* mesh = region->navigation_mesh();
    if (!region->navigation_enabled() || !mesh) continue;
    const Transform3D global = region->navigation_global_transform();
    Vec3d local_nearest;
    if (!mesh->closest_point(global.affine_inverse().xform(world), local_nearest)) continue;
    const Vec3d world_nearest = global.xform(local_nearest);
    const float distance = static_cast<float>((world_nearest - world).length());
    if (!best || distance < best_distance) {
      best = region;
      best_distance = distance;
      nearest = world_nearest;
    }
  }
  return best;
}

bool NavigationMap::closest_point(const Vec3d& world, Vec3d& nearest) { return nearest_region(world, nearest) != nullptr; }

bool NavigationMap::find_path(const Vec3d& from, const Vec3d& to, std::vector<Vec3d>& path, bool& reached) {
  path.clear();
  reached = false;
  Vec3d ignored;
  NavigationMapRegion* region = nearest_region(from, ignored);
  if (!region) {
    if (!empty_warned) {
      empty_warned = true;
      const std::string line =
          JsonLine()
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
  const Transform3D global = region->navigation_global_transform();
  const Transform3D inverse = global.affine_inverse();
  std::vector<Vec3d> local;
  if (!region->navigation_mesh()->find_path(inverse.xform(from), inverse.xform(to), local, reached)) return false;
  path.reserve(local.size());
  for (const Vec3d& p : local) path.push_back(global.xform(p));
  // A path never leaves its region: a target nearer another region's mesh
  // is not reached, wherever this mesh's corridor ends.
  if (reached && regions.size() > 1) {
    Vec3d target_nearest;
    if (nearest_region(to, target_nearest) != region) reached = false;
  }
  return true;
}

}  // namespace game
