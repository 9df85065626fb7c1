#pragma once
// NavigationRegion3D: one walkable area of a 3D scene. It holds the bake
// settings of the area, the project-relative path of its .navmesh file and
// the loaded or baked mesh, and takes part in its tree's navigation map
// while it is inside the tree. Its source geometry is whatever lies under it.
#include <cstdint>
#include <memory>
#include <string>

#include "physics/navigation/navigation_map.h"
#include "physics/navigation/navmesh_bake.h"
#include "scene/nodes3d/node3d.h"

namespace game {

class NavMesh3D;

class NavigationRegion3D : public Node3D, public NavigationMapRegion {
 public:
  // Where the current mesh came from.
  static constexpr uint8_t kNoMesh = 0;
  static constexpr uint8_t kLoadedMesh = 1;
  static constexpr uint8_t kBakedMesh = 2;

  explicit NavigationRegion3D(std::string name = {}) : Node3D(std::move(name)) {}
  ~NavigationRegion3D() override;

  void render_3d(Renderer& renderer) override;
  void enter_tree_3d() override;
  void exit_tree_3d() override;

  // NavigationMapRegion.
  bool navigation_enabled() const override { return enabled_; }
  const NavMesh3D* navigation_mesh() const override { return navmesh_.get(); }
  Transform3D navigation_global_transform() override { return get_global_transform(); }

  bool enabled() const { return enabled_; }
  // A change only: stores it and, inside a tree, moves the map's generation.
  void set_enabled(bool on);
  // Takes a loaded mesh (null clears it) with its file header values.
  void set_navmesh(std::shared_ptr<NavMesh3D> mesh, uint64_t hash, uint32_t triangles, uint32_t header_word);
  // Gathers the source under the region and bakes it now. On failure the
  // old mesh stays and the result says why.
  NavmeshBakeResult bake_navigation_mesh();

  const std::shared_ptr<NavMesh3D>& navmesh() const { return navmesh_; }
  // Polygons of the current mesh, 0 without one.
  int32_t polygon_count() const;

  NavmeshBakeSettings settings;
  std::string navmesh_file;  // normalised, project-relative; empty: none
  uint8_t navmesh_origin = kNoMesh;
  uint64_t source_hash = 0;
  uint32_t source_triangles = 0;
  uint32_t header_word = 0;
  double last_bake_milliseconds = 0.0;

 private:
  void mark_map_changed();

  bool enabled_ = true;
  std::shared_ptr<NavMesh3D> navmesh_;
  SceneTree* registered_ = nullptr;
};

}  // namespace game
