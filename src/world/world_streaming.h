#pragma once
// WorldStreaming: the running state of one open world. It keeps the cells
// of the manifest's layers and the regions of its streamed terrains loaded
// around a focus, within a per-frame attach budget, and makes sure the
// ground near the focus is in before a frame ends. Scene nodes are held by
// id and looked up again at each use, so a node a script freed is simply
// found missing.
//
// Scene layout: root / WorldCells / "collision" | "visual" | "hlod" / "<x>_<z>".
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/math/vec3d.h"
#include "scene3d/terrain/terrain_heights_3d.h"
#include "world/world_cell_source.h"
#include "world/world_manifest.h"

namespace game {

class Node;
class SceneTree;
class Terrain3D;

inline constexpr int32_t kWorldCellLoading = 0;
inline constexpr int32_t kWorldCellAttached = 1;
inline constexpr int32_t kWorldCellFailed = 2;

struct WorldCellState {
  uint8_t layer = 0;
  WorldCell cell;
  int32_t state = kWorldCellLoading;
  // Held while loading; released when the cell attaches, fails or drops.
  std::unique_ptr<WorldCellLoad> load;
  uint64_t node = 0;  // the cell root's id while attached
  double distance = 0.0;
  int32_t priority = 0;
};

struct WorldTerrainStream {
  std::string node;  // the manifest's path
  bool has_range = false;
  double range = 0.0;
  double range_margin = 0.0;
  uint64_t terrain = 0;  // the Terrain3D's id
  // Requested by the world, not yet resident or failed (region keys).
  std::unordered_set<uint64_t> pending;
  bool error_reported = false;
};

struct WorldStreamOp {
  enum class Kind : uint8_t { request_cell, drop_cell, request_region, drop_region };
  Kind kind = Kind::request_cell;
  uint8_t layer = 0;
  uint64_t key = 0;      // cell key, or region key
  uint64_t terrain = 0;  // stream index (regions only)
  double distance = 0.0;
};

// Load priority of a cell: collision above visual above hlod, nearer first.
int32_t cell_priority(uint8_t layer, double distance);
// The cell of a cell key, and the region coordinate of a region key.
WorldCell cell_of_key(uint64_t key);
TerrainRegionCoord3D region_of_key(uint64_t key);
// Distance on x / z from a point to a region's square (the terrain's
// rotation and scale are ignored, as its grid does).
double region_distance(Terrain3D& terrain, TerrainRegionCoord3D coord, double x, double z);
// The first direct child with exactly that name; null for a null node.
Node* find_child_named(Node* node, const std::string& name);

class WorldStreaming {
 public:
  WorldStreaming(WorldManifest manifest, WorldCellSource& source, SceneTree& tree, double attach_budget_ms);
  ~WorldStreaming();
  WorldStreaming(const WorldStreaming&) = delete;
  WorldStreaming& operator=(const WorldStreaming&) = delete;

  // Checks, containers, the blocking settle; true when it added no finding.
  bool start(std::vector<WorldDiag>& diags);
  // Builds every listed cell not attached and reads every streamed region
  // once; true when all of them built.
  bool validate_cells(std::vector<WorldDiag>& diags);
  // One frame of streaming within the budget, then the guard.
  void frame();
  // Loads and attaches everything the focus needs, blocking.
  bool settle(double budget_ms, std::string& message);

  // One step; `budgeted` from frame, not from settle (strict read distances).
  void update(bool budgeted);
  bool find_focus(Vec3d& point);
  std::vector<WorldStreamOp> plan(double x, double z, bool strict);
  // Collision cells and terrain regions within the guard distance, waited for.
  void enforce_guard(double x, double z);

  void request_cell(uint8_t layer, const WorldCell& cell, double distance);
  bool attach_cell(WorldCellState& entry);
  void drop_cell(uint8_t layer, uint64_t key);
  void refresh_hlod(const WorldCell& cell);

  // From the tree's root; a leading "/" is skipped, "" is the root itself.
  Node* node_at_path(const std::string& path) const;

  WorldManifest manifest;
  WorldCellSource& source;
  SceneTree& tree;
  double attach_budget_ms = 2.0;
  uint64_t focus_node = 0;
  std::string lost_focus_note;
  uint64_t container = 0;
  std::array<uint64_t, 3> layer_containers{};
  std::array<std::unordered_set<uint64_t>, 3> listed;
  std::array<std::map<uint64_t, WorldCellState>, 3> cells;
  std::vector<WorldTerrainStream> terrain;
  bool started = false;
  // What the last step cost, on the real steady clock: the whole step, the
  // budgeted operations and the guard; whether the guard had to wait.
  struct Stats {
    double step_ms = 0.0;
    double ops_ms = 0.0;
    double guard_ms = 0.0;
    bool guard_waited = false;
    uint64_t operations = 0;  // budgeted operations since the start
  } stats;
  // Milliseconds on a steady clock; tests drive it.
  std::function<double()> now_ms;

 private:
  // Calls `visit` for each listed cell of the layer within `reach` of the
  // point whose square the walk covers, in (z, x) order. The square around
  // the point is walked unless it holds more cells than the layer lists.
  template <typename Visit>
  void walk_near(int layer, double x, double z, double reach, Visit&& visit) const;
  Terrain3D* live_terrain(const WorldTerrainStream& stream) const;
  Node* live_node(uint64_t id) const;

  // Each layer's listed cells sorted by (z, x), for the bounded walk.
  std::array<std::vector<WorldCell>, 3> listed_zx_;
};

}  // namespace game
