#pragma once
// How the world streaming reaches cell files: one source per running world
// and one load per cell file whose assets are in flight. The runtime never
// sees files, the asset loader or the scene loader; the program implements
// these once over its scene loader, tests with doubles.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace game {

class Node;

class WorldCellLoad {
 public:
  // Releases the load's asset handles without waiting for them.
  virtual ~WorldCellLoad() = default;
  // Every asset of the cell is finished (loaded or failed).
  virtual bool is_ready() const = 0;
  // Moves the cell's pending assets to the new priority (larger is sooner).
  virtual void set_priority(int32_t priority) = 0;
  // Blocks until every asset of the cell is finished.
  virtual void wait() = 0;
};

class WorldCellSource {
 public:
  virtual ~WorldCellSource() = default;
  // Reads the cell document and submits the loads building it will need;
  // returns once they are submitted. Always returns a load.
  virtual std::unique_ptr<WorldCellLoad> start_load(const std::string& path, int32_t priority) = 0;
  // The cell's node tree, not yet in any scene tree; null when it did not build.
  virtual std::unique_ptr<Node> instantiate(const std::string& path) = 0;
  // Reports the cell's content problems (in the tree); true when there are none.
  virtual bool check_cell(Node& root, const std::string& path) = 0;
  // Reports content under the roots still waiting for terrain.
  virtual void report_settle_waits(const std::vector<Node*>& roots) = 0;
  // Advances the loads until nothing is left (true) or the budget passed.
  virtual bool pump(double budget_ms) = 0;
  virtual bool cell_exists(const std::string& path) = 0;
};

}  // namespace game
