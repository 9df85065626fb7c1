// The world's state: construction, start (checks, containers, settle), the
// validate check, the frame entry and the node lookups.
#include "world/world_streaming.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "scene/nodes3d/camera_3d.h"
#include "scene/node.h"
#include "scene/nodes3d/node3d.h"
#include "scene/scene_tree.h"
#include "world/terrain_3d.h"

namespace game {
namespace {

constexpr const char* kContainerName = "WorldCells";
constexpr const char* kReimportFix = "re-run tavric terrain import (tavric terrain import --check says what differs)";

// The clock's zero point is arbitrary, so only differences between two readings mean anything.
// This is the default for now_ms, which callers may replace with a clock of their own.
double steady_now_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Node before its descendants; among siblings the last child's subtree first.
template <typename Visit>
void visit_stack_order(Node* root, Visit&& visit) {
  // The explicit stack pops the child pushed last: a root with children A and B is visited as
  // root, B, everything under B, then A. The children are read after the visit, so nodes the visit
  // adds below the current one are visited too, and the visit must not free the node it is given.
  if (!root) return;
  std::vector<Node*> stack{root};
  while (!stack.empty()) {
    Node* node = stack.back();
    stack.pop_back();
    visit(*node);
    for (const auto& child : node->children()) stack.push_back(child.get());
  }
}

// Drops the fraction, so a budget of 300000.0 reads as "300000" in the messages.
std::string decimal(double value) { return std::to_string(static_cast<long long>(value)); }

}  // namespace

Node* find_child_named(Node* node, const std::string& name) {
  if (!node) return nullptr;
  for (const auto& child : node->children()) {
    if (child->name() == name) return child.get();
  }
  return nullptr;
}

// The listed cells are kept twice: as a set of keys for membership tests, and as a vector sorted
// by z, then x, for the bounded walk. Both are built once here, so a later change to the
// manifest's cell lists would not reach them.
WorldStreaming::WorldStreaming(WorldManifest moved, WorldCellSource& source_in, SceneTree& tree_in, double budget)
    : manifest(std::move(moved)), source(source_in), tree(tree_in), attach_budget_ms(budget), now_ms(steady_now_ms) {
  for (int layer = 0; layer < 3; ++layer) {
    for (const WorldCell& cell : manifest.layers[layer].cells) listed[layer].insert(cell_key(cell));
    listed_zx_[layer] = manifest.layers[layer].cells;
    std::sort(listed_zx_[layer].begin(), listed_zx_[layer].end(),
              [](const WorldCell& a, const WorldCell& b) { return a.z != b.z ? a.z < b.z : a.x < b.x; });
  }
}

// The scene keeps WorldCells, the layer nodes and the attached cells; the
// loads still held release their asset handles with the entries.
WorldStreaming::~WorldStreaming() = default;

// Resolves one name per step. "Rig/Hero" looks up "Rig" (pos 0, end 3), then "Hero" (pos 4, end
// 8), and pos 9 ends the loop. A name that is not found turns node null, which also ends the loop.
// A trailing slash changes nothing, but "A//B" looks for a child with an empty name.
Node* WorldStreaming::node_at_path(const std::string& path) const {
  Node* node = tree.root();
  size_t pos = (!path.empty() && path[0] == '/') ? 1 : 0;
  while (node && pos < path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    node = find_child_named(node, path.substr(pos, end - pos));
    pos = end + 1;
  }
  return node;
}

// Id 0 stands for no node. A node that still exists but has left the tree counts as missing too.
Node* WorldStreaming::live_node(uint64_t id) const {
  if (id == 0) return nullptr;
  Node* node = tree.find_node(id);
  return node && node->is_inside_tree() ? node : nullptr;
}

Terrain3D* WorldStreaming::live_terrain(const WorldTerrainStream& stream) const {
  return dynamic_cast<Terrain3D*>(live_node(stream.terrain));
}

// Runs in two stages. The checks only collect findings and return before the scene is touched;
// after that the containers are added and the world settles. When the settle fails, the containers
// stay in the scene and started stays true.
bool WorldStreaming::start(std::vector<WorldDiag>& diags) {
  const size_t before = diags.size();
  if (manifest.is_2d) {
    add_world_error(diags, "world.dimension.unsupported", "dimension",
                    "a 2D world (dimension \"2d\") is not streamed yet: the 2D chunk streaming is plan T4 "
                    "(plan/openworld-features-plan.md)",
                    "use \"dimension\": \"3d\" with a 3D scene, or wait for T4");
    return false;
  }
  // Every finding up to the terrains is reported before anything is added.
  if (!manifest.focus.empty()) {
    Node* node = node_at_path(manifest.focus);
    if (!node) {
      add_world_error(diags, "world.focus.missing", "focus",
                      "the focus '" + manifest.focus + "' is not a node of the scene",
                      "name a node of the scene that names the world (a path from the root, \"Hero\" / "
                      "\"Rig/Hero\"), or omit focus for the current camera");
    } else if (!dynamic_cast<Node3D*>(node)) {
      add_world_error(diags, "world.focus.not_node3d", "focus", "the focus '" + manifest.focus + "' is not a Node3D",
                      "the ranges are measured from a Node3D's global position: name the player's body");
    } else {
      // The id is kept rather than the pointer, because the node may be freed while the world
      // runs.
      focus_node = node->node_id();
    }
  } else if (!tree.current_camera_3d()) {
    add_world_error(diags, "world.focus.none", "focus", "the world has no focus: no `focus` and no current Camera3D",
                    "name the player in \"focus\", or give the scene a Camera3D with \"current\": true");
  }
  // Must run before the world adds its own container, which would otherwise match this test
  // itself.
  if (find_child_named(tree.root(), kContainerName)) {
    add_world_error(diags, "world.container.name_taken", "",
                    std::string("the scene has a top-level node named '") + kContainerName +
                        "': the world's cells go under a node of that name",
                    std::string("rename the scene's node (") + kContainerName + " is the world's)");
  }
  // Gives one finding per layer, not one per cell. With 6 missing files it names the first four
  // and ends with "... (6 in all)"; with 4 it names them all and adds no total.
  for (int layer = 0; layer < 3; ++layer) {
    std::vector<std::string> missing;
    for (const WorldCell& cell : manifest.layers[layer].cells) {
      std::string path = manifest.cell_path(layer, cell);
      if (!source.cell_exists(path)) missing.push_back(std::move(path));
    }
    if (missing.empty()) continue;
    std::string list;
    for (size_t i = 0; i < missing.size() && i < 4; ++i) list += (i ? ", " : "") + missing[i];
    if (missing.size() > 4) list += ", ... (" + std::to_string(missing.size()) + " in all)";
    add_world_error(diags, "world.cell.missing", std::string("layers.") + layer_name(layer) + ".cells",
                    "listed cells have no file: " + list,
                    "write the cell files (one prefab = one root node each) or drop them from the list");
  }
  // Ids of the terrains the world streams, so the pass further down can tell them from those it
  // must read whole.
  std::unordered_set<uint64_t> streamed;
  for (size_t i = 0; i < manifest.terrain.size(); ++i) {
    const WorldTerrainEntry& entry = manifest.terrain[i];
    const std::string key = "terrain[" + std::to_string(i) + "].node";
    Node* node = node_at_path(entry.node);
    auto* terrain_node = dynamic_cast<Terrain3D*>(node);
    if (!node) {
      add_world_error(diags, "world.terrain.node_missing", key, "'" + entry.node + "' is not a node of the scene",
                      "name the scene's Terrain3D by its path from the root");
    } else if (!terrain_node) {
      add_world_error(diags, "world.terrain.not_terrain", key, "'" + entry.node + "' is not a Terrain3D",
                      "name a Terrain3D");
    } else if (terrain_node->data_directory.empty()) {
      add_world_error(diags, "world.terrain.inline", key,
                      "'" + entry.node + "' is an inline heightmap (one region, nothing to stream)",
                      "remove it from terrain[] (it is read whole with the scene), or give it a data_directory "
                      "(tavric terrain import)");
    } else {
      // The range settings are copied in, so the running stream does not go back to the manifest
      // entry.
      WorldTerrainStream stream;
      stream.node = entry.node;
      stream.has_range = entry.has_range;
      stream.range = entry.range;
      stream.range_margin = entry.range_margin;
      stream.terrain = terrain_node->node_id();
      terrain.push_back(std::move(stream));
      // The id is a plain integer, so it still holds its value after the move above.
      streamed.insert(stream.terrain);
    }
  }
  // Compares with the count at entry, because the caller's list may already hold findings from
  // earlier readers.
  if (diags.size() != before) return false;

  // In a streamed world's scene the terrain loader requests no region: the
  // terrains the world does not stream are read whole here.
  visit_stack_order(tree.root(), [&](Node& node) {
    auto* t = dynamic_cast<Terrain3D*>(&node);
    if (!t || streamed.contains(t->node_id())) return;
    // All regions are requested first and waited for once, rather than one wait per region.
    for (const TerrainRegionCoord3D& coord : t->data_regions()) t->request_region(coord);
    t->wait_and_attach();
  });

  // The layer nodes are attached to the container before it joins the root, so the tree receives
  // the whole group in one add.
  auto cells_node = std::make_unique<Node3D>(kContainerName);
  for (int layer = 0; layer < 3; ++layer) {
    if (manifest.layers[layer].present) cells_node->add_child(std::make_unique<Node3D>(layer_name(layer)));
  }
  Node* added = tree.root()->add_child(std::move(cells_node));
  container = added->node_id();
  for (int layer = 0; layer < 3; ++layer) {
    Node* layer_node = manifest.layers[layer].present ? find_child_named(added, layer_name(layer)) : nullptr;
    // A layer absent from the manifest keeps id 0, which live_node reads as no node.
    layer_containers[layer] = layer_node ? layer_node->node_id() : 0;
  }
  // Has to be set before the settle below, which refuses to run on a world that has not started.
  started = true;

  std::string message;
  // The limit is five minutes (300000 ms).
  if (!settle(300000.0, message)) {
    add_world_error(diags, "world.settle.timeout", "",
                    "the world did not settle around the focus at the scene load: " + message,
                    "check inspect-loader (what is still loading) and the cells' files");
    return false;
  }
  // Terrain read errors are collected after the settle, once the regions have been waited for. The
  // pass covers every terrain in the scene, streamed or not, and reports the first error of each.
  visit_stack_order(tree.root(), [&](Node& node) {
    auto* t = dynamic_cast<Terrain3D*>(&node);
    if (!t || t->first_error_code().empty()) return;
    add_world_error(diags, t->first_error_code(), "data_directory",
                    "'" + t->name() + "': " + t->first_error_message(), kReimportFix);
  });
  return diags.size() == before;
}

// Each round takes a step, waits for the cell loads and the pending terrain regions, steps again,
// and then tests whether anything is still loading. It repeats because a step can request more,
// for instance when the focus has moved.
bool WorldStreaming::settle(double budget_ms, std::string& message) {
  if (!started) {
    message = "the world has not started";
    return false;
  }
  const double deadline = now_ms() + budget_ms;
  int rounds = 0;
  while (true) {
    update(false);
    Vec3d point;
    // The position itself is not used here; the call only makes sure a focus still exists, so the
    // loop fails at once with a clear message instead of running on.
    if (!find_focus(point)) {
      message = "the world has no focus (" + (manifest.focus.empty() ? std::string("current camera") : manifest.focus) +
                ")";
      return false;
    }
    // The floor of 1 ms keeps the timeout positive when the step above has already used up the
    // budget.
    if (!source.pump(std::max(deadline - now_ms(), 1.0))) {
      message = "the loads did not finish in " + decimal(budget_ms) + " ms";
      return false;
    }
    for (WorldTerrainStream& stream : terrain) {
      if (stream.pending.empty()) continue;
      if (Terrain3D* t = live_terrain(stream)) t->wait_and_attach();
    }
    update(false);
    bool settled = true;
    for (const auto& layer_cells : cells) {
      // Only loading cells hold the settle back. A failed cell counts as settled, so one broken
      // file does not use up the whole budget.
      for (const auto& [key, entry] : layer_cells) settled = settled && entry.state != kWorldCellLoading;
    }
    for (const WorldTerrainStream& stream : terrain) settled = settled && stream.pending.empty();
    if (settled) {
      std::vector<Node*> roots;
      for (const auto& layer_cells : cells) {
        for (const auto& [key, entry] : layer_cells) {
          if (entry.state != kWorldCellAttached) continue;
          // An attached cell whose root node is no longer found is left out of the report.
          if (Node* root = tree.find_node(entry.node)) roots.push_back(root);
        }
      }
      source.report_settle_waits(roots);
      return true;
    }
    // Tested only after the settled check, so a world that finishes late in its last round still
    // succeeds.
    if (now_ms() > deadline) {
      message = "still loading after " + decimal(budget_ms) + " ms";
      return false;
    }
    // The cap ends the loop even when now_ms is a driven clock that does not advance and the
    // deadline is never reached.
    if (++rounds >= 64) {
      message = "the streaming did not settle in 64 rounds (the focus keeps moving?)";
      return false;
    }
  }
}

bool WorldStreaming::validate_cells(std::vector<WorldDiag>& diags) {
  const size_t before = diags.size();
  for (int layer = 0; layer < 3; ++layer) {
    for (const WorldCell& cell : manifest.layers[layer].cells) {
      auto it = cells[layer].find(cell_key(cell));
      // An attached cell with a root id has already built, so it is not built a second time.
      if (it != cells[layer].end() && it->second.state == kWorldCellAttached && it->second.node != 0) continue;
      const std::string path = manifest.cell_path(layer, cell);
      // The result is only tested, not added to the scene.
      if (source.instantiate(path)) continue;
      diags.push_back(WorldDiag{"world.cell.load_failed", std::string("layers.") + layer_name(layer) + ".cells",
                                "'" + path + "' did not build (see the errors above)",
                                "fix the cell file: one root node, what Engine.spawn takes "
                                "(docs/open-world.md「WORLD」)",
                                false});
    }
  }
  for (WorldTerrainStream& stream : terrain) {
    Terrain3D* t = live_terrain(stream);
    if (!t) continue;
    std::vector<TerrainRegionCoord3D> requested;
    for (const TerrainRegionCoord3D& coord : t->data_regions()) {
      // Regions that are resident or already requested by the streaming are skipped. This also
      // keeps them out of the eviction below, which would otherwise take away ground the world is
      // using.
      if (t->heights().find_region(coord) || stream.pending.contains(region_key(coord))) continue;
      t->request_region(coord);
      requested.push_back(coord);
    }
    t->wait_and_attach();
    // One finding per terrain: only its first error is reported, even if several regions failed.
    if (!t->first_error_code().empty()) {
      diags.push_back(WorldDiag{t->first_error_code(), "terrain", "'" + stream.node + "': " + t->first_error_message(),
                                kReimportFix, false});
    }
    // Read to be checked, not to stay: the streaming decides what is resident.
    for (const TerrainRegionCoord3D& coord : requested) t->evict_region(coord);
  }
  return diags.size() == before;
}

void WorldStreaming::frame() {
  // Frames that run before start has passed its checks do nothing.
  if (!started) return;
  update(true);
}

}  // namespace game
