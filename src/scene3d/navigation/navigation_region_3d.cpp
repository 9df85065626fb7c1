/*
 * Ties a region's mesh to the navigation map of its tree. The region joins the map on entering the
 * tree and leaves it on exit, and a new mesh or a changed enabled flag is reported to the map
 * while the region is inside a tree. The mesh arrives either through set_navmesh or from
 * bake_navigation_mesh, and the hash and triangle count are replaced along with it.
 */
#include "scene3d/navigation/navigation_region_3d.h"

#include <vector>

#include "physics/navigation/navmesh_3d.h"
#include "physics/navigation/navmesh_file.h"
#include "renderer/debug_lines_3d.h"
#include "renderer/renderer.h"
#include "scene/scene_tree.h"
#include "scene3d/navigation/navigation_map_tree.h"
#include "scene3d/navigation/navmesh_source.h"

namespace game {

NavigationRegion3D::~NavigationRegion3D() {
  // Normally gone already (exit_tree_3d); the map may have been torn down
  // with its tree, so it is looked up rather than kept.
  if (!registered_) return;
  if (NavigationMap* map = find_navigation_map(*registered_)) map->remove_region(this);
}

void NavigationRegion3D::enter_tree_3d() {
  SceneTree* t = tree();
  if (!t) return;
  navigation_map_of(*t).add_region(this);
  registered_ = t;
}

void NavigationRegion3D::exit_tree_3d() {
  if (registered_) {
    if (NavigationMap* map = find_navigation_map(*registered_)) map->remove_region(this);
  }
  // Cleared so that the destructor doesn't look for the map a second time.
  registered_ = nullptr;
}

void NavigationRegion3D::mark_map_changed() {
  SceneTree* t = tree();
  if (t) navigation_map_of(*t).region_changed();
}

void NavigationRegion3D::set_enabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  mark_map_changed();
}

void NavigationRegion3D::set_navmesh(std::shared_ptr<NavMesh3D> mesh, uint64_t hash, uint32_t triangles,
                                     uint32_t word) {
  // Must come before the move, which leaves `mesh` null and would make every mesh count as
  // kNoMesh.
  navmesh_origin = mesh ? kLoadedMesh : kNoMesh;
  navmesh_ = std::move(mesh);
  source_hash = hash;
  source_triangles = triangles;
  header_word = word;
  mark_map_changed();
}

int32_t NavigationRegion3D::polygon_count() const { return navmesh_ ? navmesh_->polygon_count : 0; }

// Gathers, bakes, then builds the mesh from the tile; the region's mesh and its source values
// change only once all three have worked. The time of the last bake is stored even when it failed.
NavmeshBakeResult NavigationRegion3D::bake_navigation_mesh() {
  NavmeshSource source;
  gather_navmesh_source(*this, settings, source);
  NavmeshBakeResult result = bake_navmesh(source, settings);
  last_bake_milliseconds = result.milliseconds;
  if (!result.ok) return result;
  std::string reason;
  std::unique_ptr<NavMesh3D> mesh = add_navmesh_tile(result.tile, reason);
  if (!mesh) {
    result.ok = false;
    result.code = "navmesh.bake.failed";
    result.detail = "Detour rejected the baked tile: " + reason;
    result.fix = "a bug to report (the bake and the reader are the same build)";
    return result;
  }
  navmesh_ = std::move(mesh);
  navmesh_origin = kBakedMesh;
  // Hashes the same source and settings that were just baked. Three indices make a triangle, so 36
  // indices count as 12.
  source_hash = navmesh_source_hash(source, settings);
  source_triangles = static_cast<uint32_t>(source.indices.size() / 3);
  header_word = 2;
  mark_map_changed();
  return result;
}

void NavigationRegion3D::render_3d(Renderer& renderer) {
  SceneTree* t = tree();
  if (!t || !enabled_ || !navmesh_) return;
  const NavigationMap* map = find_navigation_map(*t);
  if (!map || !map->debug_draw) return;
  std::vector<DebugLine3D> lines;
  collect_navmesh_lines(*navmesh_, lines);
  if (lines.empty()) return;
  const Transform3D g = get_global_transform();
  // The mesh lines are in the region's own space and are moved to world space for drawing.
  for (DebugLine3D& l : lines) l = {g.xform(l.a), g.xform(l.b)};
  draw_debug_lines_3d(renderer, lines, Color{0.5f, 1.0f, 1.0f, 1.0f}, 0);
}

}  // namespace game
