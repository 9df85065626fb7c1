// One cell's life: requested (its assets start loading), attached (built
// under its layer node in key order and checked), dropped; and the HLOD
// cells hidden while the visual cell of the same grid index stands.
#include <algorithm>
#include <cmath>

#include "core/json_line.h"
#include "scene/nodes3d/node3d.h"
#include "scene/bodies/physics_body_3d.h"
#include "scene/scene_tree.h"
#include "world/world_streaming.h"

namespace game {

int32_t cell_priority(uint8_t layer, double distance) {
  const int32_t base = layer == kWorldLayerCollision ? 2000000 : (layer == kWorldLayerVisual ? 1000000 : 0);
  return base - static_cast<int32_t>(std::lround(std::clamp(distance, 0.0, 999999.0)));
}

void WorldStreaming::request_cell(uint8_t layer, const WorldCell& cell, double distance) {
  const int32_t priority = cell_priority(layer, distance);
  std::unique_ptr<WorldCellLoad> load = source.start_load(manifest.cell_path(layer, cell), priority);
  WorldCellState& entry = cells[layer][cell_key(cell)];
  entry.layer = layer;
  entry.cell = cell;
  entry.state = kWorldCellLoading;
  entry.load = std::move(load);
  entry.node = 0;
  entry.distance = distance;
  entry.priority = priority;
}

bool WorldStreaming::attach_cell(WorldCellState& entry) {
  const std::string path = manifest.cell_path(entry.layer, entry.cell);
  Node* container_node = tree.find_node(layer_containers[entry.layer]);
  if (container_node && (!container_node->is_inside_tree() || !dynamic_cast<Node3D*>(container_node))) {
    container_node = nullptr;
  }
  std::unique_ptr<Node> built = container_node ? source.instantiate(path) : nullptr;
  // The assets go back to the loader whether or not the cell built: the
  // built nodes hold what they use.
  entry.load.reset();
  if (!built) {
    entry.state = kWorldCellFailed;
    JsonLine line;
    line.raw("cell", "[" + std::to_string(entry.cell.x) + "," + std::to_string(entry.cell.z) + "]")
        .str("code", "world.cell.load_failed")
        .str("file", path)
        .str("fix",
             "fix the cell file (one root node, what Engine.spawn takes); the cell is retried once it leaves the "
             "range and comes back (docs/open-world.md「WORLD」)")
        .str("layer", layer_name(entry.layer))
        .str("message", container_node ? "the cell's prefab did not build (see the errors above)"
                                       : "the world's container node is gone (a script freed WorldCells?)");
    log_json_line(platform::LogPriority::Error, line);
    return false;
  }
  built->set_name(cell_name(entry.cell));
  // Cells stand under their layer node in key order: x, then z.
  const uint64_t key = cell_key(entry.cell);
  size_t index = 0;
  for (const auto& [other_key, other] : cells[entry.layer]) {
    if (other_key >= key) break;
    if (other.state != kWorldCellAttached) continue;
    Node* node = tree.find_node(other.node);
    if (node && node->parent() == container_node) ++index;
  }
  index = std::min(index, container_node->child_count());
  Node* root = container_node->insert_child(index, std::move(built));
  if (!source.check_cell(*root, path)) {
    // check_cell reported what is wrong.
    std::unique_ptr<Node> removed = container_node->remove_child(root);
    removed.reset();
    entry.state = kWorldCellFailed;
    return false;
  }
  entry.node = root->node_id();
  entry.state = kWorldCellAttached;
  if (entry.layer != kWorldLayerCollision) refresh_hlod(entry.cell);
  return true;
}

void WorldStreaming::drop_cell(uint8_t layer, uint64_t key) {
  auto it = cells[layer].find(key);
  if (it == cells[layer].end()) return;
  const WorldCell cell = it->second.cell;
  if (it->second.state == kWorldCellAttached) {
    Node* node = tree.find_node(it->second.node);
    if (node && node->parent()) {
      std::unique_ptr<Node> removed = node->parent()->remove_child(node);
      removed.reset();
    }
  }
  // A load still held is cancelled with the entry.
  cells[layer].erase(it);
  if (layer == kWorldLayerVisual) refresh_hlod(cell);
}

void WorldStreaming::refresh_hlod(const WorldCell& cell) {
  const uint64_t key = cell_key(cell);
  auto hlod = cells[kWorldLayerHlod].find(key);
  if (hlod == cells[kWorldLayerHlod].end() || hlod->second.state != kWorldCellAttached) return;
  auto* node = dynamic_cast<Node3D*>(tree.find_node(hlod->second.node));
  if (!node) return;
  auto visual = cells[kWorldLayerVisual].find(key);
  node->set_visible(!(visual != cells[kWorldLayerVisual].end() && visual->second.state == kWorldCellAttached));
}

}  // namespace game
