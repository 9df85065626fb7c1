// One step of the world streaming: the focus, the plan of requests and
// drops, the budgeted operations in their fixed order, and the guard.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "core/json_line.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/nodes3d/node3d.h"
#include "scene/bodies/physics_body_3d.h"
#include "scene/scene_tree.h"
#include "world/terrain_3d.h"
#include "world/world_streaming.h"

namespace game {
namespace {

using Kind = WorldStreamOp::Kind;

// Monotonic clock for the statistics. The budget in update() is measured with now_ms() instead, so
// the two must not be mixed in one difference.
double real_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

bool is_resident(const Terrain3D& t, TerrainRegionCoord3D coord) { return t.heights().find_region(coord) != nullptr; }

void log_terrain_error(const WorldTerrainStream& stream, const Terrain3D& t, const std::string& file) {
  JsonLine line;
  line.str("code", t.first_error_code())
      .str("file", file)
      .str("node", stream.node)
      .str("message", t.first_error_message())
      .str("fix", "re-run tavric terrain import (tavric terrain import --check says what differs)");
  log_json_line(platform::LogPriority::Error, line);
}

}  // namespace

// The first coordinate sits in the high 32 bits, and both halves have their sign bit flipped, so
// that comparing keys as unsigned numbers orders negative coordinates before positive ones: a half
// of 0x7FFFFFFF decodes to -1, 0x80000000 to 0.
WorldCell cell_of_key(uint64_t key) {
  return WorldCell{static_cast<int32_t>(static_cast<uint32_t>(key >> 32) ^ 0x80000000u),
                   static_cast<int32_t>(static_cast<uint32_t>(key) ^ 0x80000000u)};
}

// Region keys hold plain two's complement halves without the flipped sign bit, so the two decoders
// cannot be exchanged: here a half of 0xFFFFFFFF is -1.
TerrainRegionCoord3D region_of_key(uint64_t key) {
  return TerrainRegionCoord3D{static_cast<int32_t>(static_cast<uint32_t>(key >> 32)),
                              static_cast<int32_t>(static_cast<uint32_t>(key))};
}

// Ground distance from (x, z) to the nearest point of the region's square, 0 inside it. Only the
// origin of the terrain's transform enters, not its rotation or scale. With a side of 64 and the
// origin at 0, region 1 spans 64 to 128: p = 50 gives 14, p = 100 gives 0.
double region_distance(Terrain3D& terrain, TerrainRegionCoord3D coord, double x, double z) {
  const double side = static_cast<double>(terrain.heights().region_size) * terrain.vertex_spacing;
  const Vec3d origin = terrain.get_global_transform().origin;
  auto axis = [side](double p, double base, int32_t r) {
    const double low = base + r * side;
    const double high = base + (static_cast<double>(r) + 1.0) * side;
    return p < low ? low - p : (p > high ? p - high : 0.0);
  };
  const double dx = axis(x, origin.x, coord.x);
  const double dz = axis(z, origin.z, coord.z);
  return std::sqrt(dx * dx + dz * dz);
}

// Visits the listed cells of the grid rectangle around the square of half-width reach. Its corners
// lie farther away than reach, so the callers test the distance themselves.
template <typename Visit>
void WorldStreaming::walk_near(int layer, double x, double z, double reach, Visit&& visit) const {
  const WorldCell lo = manifest.cell_of(x - reach, z - reach);
  const WorldCell hi = manifest.cell_of(x + reach, z + reach);
  // Counted in double, because the extent between two int32 corners and its square can overflow
  // integers. Corners at -2 and 2 on both axes give 25 cells.
  const double square = (static_cast<double>(hi.x) - lo.x + 1.0) * (static_cast<double>(hi.z) - lo.z + 1.0);
  // A huge range over small cells would walk billions of grid cells a frame:
  // then the listed cells are walked instead, in the same order and with the
  // same tests, so the cost is bounded by the manifest.
  if (square > static_cast<double>(listed_zx_[layer].size())) {
    for (const WorldCell& cell : listed_zx_[layer]) {
      if (cell.x < lo.x || cell.x > hi.x || cell.z < lo.z || cell.z > hi.z) continue;
      visit(cell, cell_key(cell));
    }
    return;
  }
  // The 64-bit counters let the loops end when hi is the largest int32, where a 32-bit counter
  // would overflow.
  for (int64_t cz = lo.z; cz <= hi.z; ++cz) {
    for (int64_t cx = lo.x; cx <= hi.x; ++cx) {
      const WorldCell cell{static_cast<int32_t>(cx), static_cast<int32_t>(cz)};
      const uint64_t key = cell_key(cell);
      if (listed[layer].contains(key)) visit(cell, key);
    }
  }
}

// A named focus is cached by node id and searched by path again once that id no longer resolves,
// so a node recreated at the same path is picked up. A node that is not a Node3D counts as no
// focus.
bool WorldStreaming::find_focus(Vec3d& point) {
  Node3D* focus = nullptr;
  if (!manifest.focus.empty()) {
    Node* node = live_node(focus_node);
    if (!node) {
      node = node_at_path(manifest.focus);
      focus_node = node ? node->node_id() : 0;
    }
    focus = dynamic_cast<Node3D*>(node);
  } else {
    focus = tree.current_camera_3d();
  }
  if (!focus) return false;
  point = focus->get_global_transform().origin;
  return true;
}

// Lists the wanted changes and leaves carrying them out to update(). Requests start below the
// range, but drops wait for the margin unless strict is set: with range 100 and margin 20 a cell
// is requested at 99 and dropped beyond 120, so a focus hovering at the border does not load and
// drop it in turn. Strict drops from 100 on.
std::vector<WorldStreamOp> WorldStreaming::plan(double x, double z, bool strict) {
  std::vector<WorldStreamOp> ops;
  for (int layer = 0; layer < 3; ++layer) {
    const WorldLayer& spec = manifest.layers[layer];
    if (!spec.present) continue;
    const auto l = static_cast<uint8_t>(layer);
    if (spec.has_range) {
      for (const auto& [key, entry] : cells[layer]) {
        const double d = manifest.distance_to_cell(x, z, entry.cell);
        const bool stays = strict ? d < spec.range : d <= spec.range + spec.range_margin;
        if (!stays) ops.push_back({Kind::drop_cell, l, key, 0, d});
      }
      walk_near(layer, x, z, spec.range, [&](const WorldCell& cell, uint64_t key) {
        // An entry in whatever state blocks a new request, so a cell that is still loading is not
        // asked for twice.
        if (cells[layer].contains(key)) return;
        const double d = manifest.distance_to_cell(x, z, cell);
        if (d < spec.range) ops.push_back({Kind::request_cell, l, key, 0, d});
      });
    } else {
      // Without a range the distance excludes nothing: each listed cell is requested and none is
      // dropped. The distance only orders the requests.
      for (const WorldCell& cell : spec.cells) {
        const uint64_t key = cell_key(cell);
        if (cells[layer].contains(key)) continue;
        ops.push_back({Kind::request_cell, l, key, 0, manifest.distance_to_cell(x, z, cell)});
      }
    }
  }
  for (size_t i = 0; i < terrain.size(); ++i) {
    const WorldTerrainStream& stream = terrain[i];
    Terrain3D* t = live_terrain(stream);
    if (!t) continue;
    for (const TerrainRegionCoord3D& coord : t->data_regions()) {
      const uint64_t key = region_key(coord);
      const double d = stream.has_range ? region_distance(*t, coord, x, z) : 0.0;
      // A pending region is treated like a resident one, so it is not requested twice and can
      // still be dropped when the focus leaves before it arrives.
      if (is_resident(*t, coord) || stream.pending.contains(key)) {
        const bool leaves = strict ? d >= stream.range : d > stream.range + stream.range_margin;
        if (stream.has_range && leaves) ops.push_back({Kind::drop_region, 0, key, i, d});
        continue;
      }
      if (stream.has_range && d >= stream.range) continue;
      // Without this test a failed region would be requested again in each step.
      if (t->failed_regions().contains(key)) continue;
      ops.push_back({Kind::request_region, 0, key, i, d});
    }
  }
  return ops;
}

// Runs one step: collect finished terrain, plan, request, attach, remove, then guard. Unbudgeted,
// it has no time limit, plans strictly and skips the guard. Without a focus it returns before
// touching cells or regions.
void WorldStreaming::update(bool budgeted) {
  Vec3d focus;
  if (!find_focus(focus)) {
    // Once per loss; the world holds what it has meanwhile.
    if (lost_focus_note.empty()) {
      lost_focus_note = manifest.focus.empty() ? std::string("camera") : manifest.focus;
      JsonLine line;
      line.str("code", "world.focus.lost")
          .str("file", manifest.path)
          .str("message", "the world's focus (" + lost_focus_note + ") is gone: the streaming holds what it has")
          .str("fix", "keep the focus node alive (or a current Camera3D when the manifest names none)");
      log_json_line(platform::LogPriority::Warning, line);
    }
    return;
  }
  // Clearing the note lets the next loss be logged again.
  lost_focus_note.clear();
  const double step_start = real_ms();
  stats.ops_ms = 0.0;
  stats.guard_ms = 0.0;
  stats.guard_waited = false;
  // The step's cost is known whichever way it leaves.
  struct StepTimer {
    Stats& out;
    double start;
    ~StepTimer() { out.step_ms = real_ms() - start; }
  } step_timer{stats, step_start};
  auto timed = [this](auto&& op) {
    const double t0 = real_ms();
    op();
    stats.ops_ms += real_ms() - t0;
    ++stats.operations;
  };
  const double x = focus.x;
  const double z = focus.z;
  const double budget = budgeted ? attach_budget_ms : std::numeric_limits<double>::infinity();
  const double start = now_ms();
  int ops_done = 0;
  // The first operation passes whatever the clock says, so a tiny budget still makes progress.
  // Time is checked before an operation, not during it: with 2 ms, one begun at 1.9 ms runs to its
  // end. Requests, attaches and removals share the count and the clock, so the earlier groups can
  // use up the later ones' time.
  auto gate_open = [&] { return ops_done == 0 || now_ms() - start < budget; };

  for (WorldTerrainStream& stream : terrain) {
    Terrain3D* t = live_terrain(stream);
    if (!t) continue;
    t->attach_finished();
    // Arrived and failed keys leave the pending set before planning, since the plan takes a
    // pending region for one that is present or on its way.
    std::erase_if(stream.pending, [&](uint64_t key) {
      return is_resident(*t, region_of_key(key)) || t->failed_regions().contains(key);
    });
    if (!stream.error_reported && !t->first_error_code().empty()) {
      stream.error_reported = true;
      log_terrain_error(stream, *t, manifest.path);
    }
  }

  std::vector<WorldStreamOp> requests;
  std::vector<WorldStreamOp> removals;
  // The plan is a list of its own, so drop_cell may change the cell maps while this loop runs.
  for (const WorldStreamOp& op : plan(x, z, !budgeted)) {
    switch (op.kind) {
      case Kind::request_cell:
        requests.push_back(op);
        break;
      case Kind::drop_cell: {
        // Cancelling a load or forgetting a failure costs nothing worth gating.
        auto it = cells[op.layer].find(op.key);
        if (it != cells[op.layer].end() && it->second.state != kWorldCellAttached) {
          drop_cell(op.layer, op.key);
        } else {
          removals.push_back(op);
        }
        break;
      }
      // Region requests go out right here, outside the gate and the operation count; only
      // evictions are budgeted.
      case Kind::request_region: {
        WorldTerrainStream& stream = terrain[op.terrain];
        if (Terrain3D* t = live_terrain(stream)) {
          t->request_region(region_of_key(op.key));
          stream.pending.insert(op.key);
        }
        break;
      }
      case Kind::drop_region:
        removals.push_back(op);
        break;
    }
  }

  // Lower layers go first, then nearer cells; the key gives equal distances a fixed order.
  std::stable_sort(requests.begin(), requests.end(), [](const WorldStreamOp& a, const WorldStreamOp& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.key < b.key;
  });
  for (const WorldStreamOp& op : requests) {
    // Requests cut off here are not stored. They have no entry yet, so the next plan lists them
    // again if they are still wanted.
    if (!gate_open()) break;
    timed([&] { request_cell(op.layer, cell_of_key(op.key), op.distance); });
    ++ops_done;
  }

  struct Ready {
    uint8_t layer;
    uint64_t key;
    double distance;
  };
  std::vector<Ready> ready;
  for (int layer = 0; layer < 3; ++layer) {
    for (auto& [key, entry] : cells[layer]) {
      if (entry.state != kWorldCellLoading || !entry.load) continue;
      entry.distance = manifest.distance_to_cell(x, z, entry.cell);
      // The focus moves while loads wait, so priorities are recomputed in each step, and the load
      // is told only when the value changed.
      const int32_t p = cell_priority(static_cast<uint8_t>(layer), entry.distance);
      if (p != entry.priority) {
        entry.priority = p;
        entry.load->set_priority(p);
      }
      if (entry.load->is_ready()) ready.push_back({static_cast<uint8_t>(layer), key, entry.distance});
    }
  }
  std::stable_sort(ready.begin(), ready.end(), [](const Ready& a, const Ready& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.key < b.key;
  });
  const WorldLayer& collision = manifest.layers[kWorldLayerCollision];
  for (const Ready& r : ready) {
    // Earlier attaches ran since the list was made, so the entry is looked up by key again and
    // skipped if it is gone or no longer loading.
    auto it = cells[r.layer].find(r.key);
    if (it == cells[r.layer].end() || it->second.state != kWorldCellLoading) continue;
    // What is seen never stands where its collision is still missing.
    if (r.layer == kWorldLayerVisual && collision.present && listed[kWorldLayerCollision].contains(r.key) &&
        (!collision.has_range || r.distance < collision.range)) {
      // Only a collision cell that is absent or still loading holds the visual back. Any other
      // state lets it through, and so does a collision cell beyond its own range, which would not
      // be requested.
      auto c = cells[kWorldLayerCollision].find(r.key);
      if (c == cells[kWorldLayerCollision].end() || c->second.state == kWorldCellLoading) continue;
    }
    if (!gate_open()) continue;
    timed([&] { attach_cell(it->second); });
    ++ops_done;
  }

  // The farthest go first, so what a spent budget leaves standing is nearest to the focus.
  std::stable_sort(removals.begin(), removals.end(), [](const WorldStreamOp& a, const WorldStreamOp& b) {
    if (a.distance != b.distance) return a.distance > b.distance;
    return a.key < b.key;
  });
  for (const WorldStreamOp& op : removals) {
    if (!gate_open()) break;
    timed([&] {
      if (op.kind == Kind::drop_cell) {
        drop_cell(op.layer, op.key);
        return;
      }
      WorldTerrainStream& stream = terrain[op.terrain];
      if (Terrain3D* t = live_terrain(stream)) {
        t->evict_region(region_of_key(op.key));
        stream.pending.erase(op.key);
      }
    });
    ++ops_done;
  }

  if (budgeted) {
    const double t0 = real_ms();
    enforce_guard(x, z);
    stats.guard_ms = real_ms() - t0;
  }
}

// Blocks until the collision cells and terrain regions within the guard distance have arrived or
// failed, whatever the budget says. It runs after the removals, so it judges the state the step
// leaves behind.
void WorldStreaming::enforce_guard(double x, double z) {
  const double g = manifest.guard;
  if (manifest.layers[kWorldLayerCollision].present) {
    walk_near(kWorldLayerCollision, x, z, g, [&](const WorldCell& cell, uint64_t key) {
      const double d = manifest.distance_to_cell(x, z, cell);
      if (d > g) return;
      auto it = cells[kWorldLayerCollision].find(key);
      // An entry past loading is left alone, even if it is not attached, so the guard does not
      // wait for the same cell again in each frame.
      if (it != cells[kWorldLayerCollision].end() && it->second.state != kWorldCellLoading) return;
      if (it == cells[kWorldLayerCollision].end()) {
        request_cell(kWorldLayerCollision, cell, d);
        it = cells[kWorldLayerCollision].find(key);
      }
      WorldCellState& entry = it->second;
      stats.guard_waited = true;
      // The wait has to come before the attach, which needs the finished load.
      if (entry.load) entry.load->wait();
      entry.distance = d;
      attach_cell(entry);
    });
  }
  for (WorldTerrainStream& stream : terrain) {
    Terrain3D* t = live_terrain(stream);
    if (!t) continue;
    bool met = false;
    // The near regions are all requested before the single wait below, so their loads need not run
    // one after another. The stream's own range is not consulted here.
    for (const TerrainRegionCoord3D& coord : t->data_regions()) {
      const uint64_t key = region_key(coord);
      if (is_resident(*t, coord) || t->failed_regions().contains(key)) continue;
      if (region_distance(*t, coord, x, z) > g) continue;
      if (!stream.pending.contains(key)) {
        t->request_region(coord);
        stream.pending.insert(key);
      }
      met = true;
    }
    if (!met) continue;
    stats.guard_waited = true;
    t->wait_and_attach();
    std::erase_if(stream.pending, [&](uint64_t key) {
      return is_resident(*t, region_of_key(key)) || t->failed_regions().contains(key);
    });
  }
}

}  // namespace game
