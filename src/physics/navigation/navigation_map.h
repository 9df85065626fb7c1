#pragma once
// A scene's navigation map: the regions in the tree in the order they
// entered, their global transforms as last seen and a generation that grows
// with every change, so that agents know when to plan again. Queries are in
// world space; each is answered on one region's mesh (no stitching).
#include <cstdint>
#include <vector>

#include "core/math/transform3d.h"
#include "core/math/vec3d.h"

namespace game {

class NavMesh3D;

// What the map needs of a region node (the node layer implements it).
class NavigationMapRegion {
 public:
  virtual ~NavigationMapRegion() = default;
  virtual bool navigation_enabled() const = 0;
  // Null while the region has no mesh.
  virtual const NavMesh3D* navigation_mesh() const = 0;
  virtual Transform3D navigation_global_transform() = 0;
};

class NavigationMap {
 public:
  // Appends the region with its current transform; a listed region is left alone.
  void add_region(NavigationMapRegion* region);
  // Removes it keeping the others' order; an unlisted region changes nothing.
  void remove_region(NavigationMapRegion* region);
  // A region was enabled or disabled, or got a new mesh.
  void region_changed() { ++generation; }
  // Compares every region's transform with the one last seen (all twelve
  // numbers exactly, a NaN counting as different); stores the new ones and
  // bumps the generation once per moved region. True when any moved.
  bool refresh_moved_regions();

  // The enabled region with a mesh whose nearest point is closest to `world`
  // (the earlier one on a tie), or null.
  NavigationMapRegion* nearest_region(const Vec3d& world, Vec3d& nearest);
  bool closest_point(const Vec3d& world, Vec3d& nearest);
  // A path on the region nearest to `from`, in world space. Without any
  // region to ask, warns once per map ("navmesh.map.empty") and returns false.
  bool find_path(const Vec3d& from, const Vec3d& to, std::vector<Vec3d>& path, bool& reached);

  bool debug_draw = false;
  std::vector<NavigationMapRegion*> regions;
  std::vector<Transform3D> region_transforms;
  uint64_t generation = 1;
  bool empty_warned = false;

 private:
  struct Choice {
    NavigationMapRegion* region = nullptr;
    Transform3D global;
    Transform3D inverse;
    uint32_t polygon = 0;  // the local nearest point's polygon
    Vec3d local_nearest;
    Vec3d world_nearest;
  };
  Choice choose_region(const Vec3d& world);
};

}  // namespace game
