/*
 * Plans and follows a path for a parent node, and reports progress as queued events to one
 * process-wide hook. Setting a target drops the old path; the next refreshing query runs
 * refresh_path, which replans if needed, moves the waypoint index forward and queues events, and
 * process later hands the queue to the hook. Path points are kept as the map gave them, and the
 * height offset is subtracted when a query returns a point or a distance to it is measured.
 * Without a tree, a Node3D parent or a target, queries answer from the path already held.
 */
#include "scene3d/navigation/navigation_agent_3d.h"

#include <algorithm>
#include <cstring>

#include "physics/navigation/navigation_map.h"
#include "renderer/renderer.h"
#include "scene/scene_tree.h"
#include "scene3d/navigation/navigation_map_tree.h"

namespace game {
namespace {

NavigationAgentSignalHook g_hook = nullptr;

// Indexed by the NavigationAgentEvent kinds, so the order here must follow those constants.
constexpr const char* kSignalNames[] = {"path_changed", "waypoint_reached", "target_reached", "navigation_finished"};

// Distances are worked out in doubles and compared at single precision.
float distance(const Vec3d& a, const Vec3d& b) { return static_cast<float>((a - b).length()); }

}  // namespace

void set_navigation_agent_signal_hook(NavigationAgentSignalHook hook) { g_hook = hook; }
NavigationAgentSignalHook navigation_agent_signal_hook() { return g_hook; }

const char* navigation_agent_signal_name(uint8_t kind) {
  return kind < std::size(kSignalNames) ? kSignalNames[kind] : kSignalNames[0];
}

bool is_navigation_agent_signal(const char* name) {
  if (!name) return false;
  return std::any_of(std::begin(kSignalNames), std::end(kSignalNames),
                     [name](const char* s) { return std::strcmp(s, name) == 0; });
}

Vec3d NavigationAgent3D::agent_position() {
  if (auto* p = dynamic_cast<Node3D*>(parent())) return p->get_global_transform().origin;
  return get_global_transform().origin;
}

void NavigationAgent3D::queue(uint8_t kind, const Vec3d& position) { events_.push_back({kind, position}); }

// The emptied path is what makes the next refresh_path plan again. Events already queued for the
// earlier target stay in the queue and are still delivered.
void NavigationAgent3D::set_target_position(const Vec3d& v) {
  target_position_ = v;
  has_target_ = true;
  path_.clear();
  path_index_ = 0;
  target_reached_ = false;
  navigation_finished_ = false;
  path_finished_ = false;
}

// Measures the distance from `p` to the leg between the previous waypoint and the current one.
// With the leg from (0,0,0) to (10,0,0) and p = (4,0,5), t is 0.4, the nearest point is (4,0,0)
// and the distance 5 counts as drifted at the default limit of 5. At index 0 there is no leg
// behind the agent yet, so it can't have drifted.
bool NavigationAgent3D::drifted(const Vec3d& p) const {
  if (path_index_ < 1) return false;
  const Vec3d o = offset();
  const Vec3d a = path_[static_cast<size_t>(path_index_ - 1)] - o;
  const Vec3d b = path_[static_cast<size_t>(path_index_)] - o;
  const Vec3d ab = b - a;
  const float l = static_cast<float>(ab.length_squared());
  Vec3d c = a;
  // Two equal waypoints give a leg of length zero; the division is skipped and the distance is
  // taken to that point.
  if (l > 0.0f) {
    const double t = std::clamp((p - a).dot(ab) / static_cast<double>(l), 0.0, 1.0);
    c = a + ab * t;
  }
  return distance(p, c) >= path_max_distance;
}

// Needs a non-empty path. One call may pass several close waypoints, queuing an event for each.
// The index stops on the last point, so it stays valid for lookups, and path_finished_ keeps that
// last point from being reported again.
void NavigationAgent3D::advance_waypoints(const Vec3d& p) {
  if (path_finished_) return;
  const Vec3d o = offset();
  while (path_desired_distance > distance(p, path_[static_cast<size_t>(path_index_)] - o)) {
    queue(NavigationAgentEvent::kWaypointReached, path_[static_cast<size_t>(path_index_)]);
    if (path_index_ + 1 >= static_cast<int32_t>(path_.size())) {
      path_finished_ = true;
      return;
    }
    ++path_index_;
  }
}

void NavigationAgent3D::refresh_path() {
  SceneTree* t = tree();
  if (!t || !dynamic_cast<Node3D*>(parent()) || !has_target_) return;
  NavigationMap& map = navigation_map_of(*t);
  map.refresh_moved_regions();
  const Vec3d p = agent_position();

  if (map.generation != seen_generation_ || path_.empty() || drifted(p)) {
    bool reached = false;
    map.find_path(p, target_position_, path_, reached);
    seen_generation_ = map.generation;
    navigation_finished_ = false;
    path_finished_ = false;
    path_index_ = 0;
    queue(NavigationAgentEvent::kPathChanged);
  }

  if (path_.empty() || navigation_finished_) return;
  const float d = distance(p, target_position_);
  // Straight distance decides, even with waypoints left. They are advanced first so that their
  // events precede target_reached. Clearing has_target_ stops later queries from planning until a
  // new target is set.
  if (target_desired_distance > d) {
    advance_waypoints(p);
    target_reached_ = true;
    queue(NavigationAgentEvent::kTargetReached);
    navigation_finished_ = true;
    has_target_ = false;
    queue(NavigationAgentEvent::kNavigationFinished);
    return;
  }
  advance_waypoints(p);
  if (!path_finished_) return;
  // The agent is at the path's end but not at the target. If the path ends 3 m short with a
  // desired distance of 1, navigation finishes without target_reached; if it ends 0.5 m short, the
  // agent keeps going and a later query reports the target.
  const float e = distance(path_.back() - offset(), target_position_);
  if (target_desired_distance >= e) return;  // the target is still ahead
  navigation_finished_ = true;
  has_target_ = false;
  queue(NavigationAgentEvent::kNavigationFinished);
}

Vec3d NavigationAgent3D::get_next_path_position() {
  refresh_path();
  if (path_.empty()) return agent_position();
  return path_[static_cast<size_t>(path_index_)] - offset();
}

Vec3d NavigationAgent3D::get_final_position() {
  refresh_path();
  return path_.empty() ? Vec3d{} : path_.back() - offset();
}

bool NavigationAgent3D::is_navigation_finished() {
  refresh_path();
  return navigation_finished_;
}

bool NavigationAgent3D::is_target_reachable() {
  const Vec3d final_point = get_final_position();
  return target_desired_distance >= distance(final_point, target_position_);
}

double NavigationAgent3D::distance_to_target() {
  return static_cast<float>((agent_position() - target_position_).length());
}

std::vector<NavigationAgentEvent> NavigationAgent3D::take_events() {
  std::vector<NavigationAgentEvent> out;
  out.swap(events_);
  return out;
}

// The hook is tested before the queue is taken, so events wait until one is installed. They are
// moved out before the call, so a query made inside the hook queues into a fresh list for the next
// process.
void NavigationAgent3D::process(float) {
  SceneTree* t = tree();
  if (events_.empty() || !g_hook || !t) return;
  const std::vector<NavigationAgentEvent> events = take_events();
  g_hook(*t, node_id(), events);
}

// Draws the points as the map gave them, height offset included. Each leg takes two entries: three
// points make four entries and two lines.
void NavigationAgent3D::render_3d(Renderer& renderer) {
  SceneTree* t = tree();
  if (!t || path_.size() < 2) return;
  const NavigationMap* map = find_navigation_map(*t);
  if (!map || !map->debug_draw) return;
  std::vector<Vec3d> segments;
  segments.reserve((path_.size() - 1) * 2);
  for (size_t i = 0; i + 1 < path_.size(); ++i) {
    segments.push_back(path_[i]);
    segments.push_back(path_[i + 1]);
  }
  renderer.draw_lines_3d(segments.data(), static_cast<int>(path_.size() - 1), Color{1.0f, 0.0f, 0.0f, 1.0f}, 0);
}

}  // namespace game
