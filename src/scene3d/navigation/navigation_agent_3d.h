#pragma once
// NavigationAgent3D: plans and follows a path for its parent node. Scripts
// set a target and read the next position to walk to; the parent moves
// itself. Planning and progress are lazy: they run only when one of the four
// refreshing queries is asked, and the progress is queued as events that
// become the agent's signals.
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/vec3d.h"
#include "scene/nodes3d/node3d.h"

namespace game {

class SceneTree;

struct NavigationAgentEvent {
  static constexpr uint8_t kPathChanged = 0;
  static constexpr uint8_t kWaypointReached = 1;
  static constexpr uint8_t kTargetReached = 2;
  static constexpr uint8_t kNavigationFinished = 3;

  uint8_t kind = kPathChanged;
  Vec3d position;  // the reached path point (waypoint_reached only)
};

class NavigationAgent3D : public Node3D {
 public:
  explicit NavigationAgent3D(std::string name = {}) : Node3D(std::move(name)) {}
  ~NavigationAgent3D() override = default;

  // Hands the queued events to the signal hook.
  void process(float dt) override;
  void render_3d(Renderer& renderer) override;

  // Starts navigating toward `v`, even when it is the current target.
  void set_target_position(const Vec3d& v);
  const Vec3d& target_position() const { return target_position_; }

  // The refreshing queries: each brings the path up to date first.
  Vec3d get_next_path_position();
  Vec3d get_final_position();
  bool is_navigation_finished();
  bool is_target_reachable();
  // Neither plans nor advances.
  bool is_target_reached() const { return target_reached_; }
  double distance_to_target();

  // Plans when the map changed, the path is empty or the parent drifted off
  // it, then advances the waypoints and queues what happened.
  void refresh_path();
  std::vector<NavigationAgentEvent> take_events();

  const std::vector<Vec3d>& path() const { return path_; }
  int32_t path_index() const { return path_index_; }
  bool has_target() const { return has_target_; }
  const std::vector<NavigationAgentEvent>& events() const { return events_; }

  float path_desired_distance = 1.0f;
  float target_desired_distance = 1.0f;
  float path_max_distance = 5.0f;
  float path_height_offset = 0.0f;

 private:
  // The parent's global origin when the parent is a Node3D, else the agent's.
  Vec3d agent_position();
  Vec3d offset() const { return {0.0, path_height_offset, 0.0}; }
  void queue(uint8_t kind, const Vec3d& position = {});
  void advance_waypoints(const Vec3d& p);
  bool drifted(const Vec3d& p) const;

  Vec3d target_position_;
  bool has_target_ = false;
  bool target_reached_ = false;
  bool navigation_finished_ = true;
  bool path_finished_ = false;
  std::vector<Vec3d> path_;
  int32_t path_index_ = 0;
  uint64_t seen_generation_ = 0;
  std::vector<NavigationAgentEvent> events_;
};

// The process-wide function that turns an agent's events into signals; the
// script layer installs it. It gets the tree, the agent's node id and the
// events in the order queued.
using NavigationAgentSignalHook = void (*)(SceneTree& tree, uint64_t agent_id,
                                           const std::vector<NavigationAgentEvent>& events);
void set_navigation_agent_signal_hook(NavigationAgentSignalHook hook);
NavigationAgentSignalHook navigation_agent_signal_hook();

// "path_changed", "waypoint_reached", "target_reached",
// "navigation_finished"; any other kind names "path_changed".
const char* navigation_agent_signal_name(uint8_t kind);
bool is_navigation_agent_signal(const char* name);

}  // namespace game
