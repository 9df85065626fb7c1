/*
 * Runs a navigation agent inside a real scene tree and checks what its queries return and which
 * events they queue. The fixture hangs the agent under a plain Node3D, and a test adds a baked
 * region when it needs a mesh. Tests mostly place the body, set a target, call a query such as
 * get_next_path_position, then drain the queue and compare event kinds. Planning happens inside
 * those queries, so setting a target or calling process queues nothing by itself.
 */
#include "scene3d/navigation/navigation_agent_3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "navigation_test_support.h"
#include "physics/navigation/navigation_map.h"
#include "scene/scene_tree.h"
#include "scene3d/navigation/navigation_map_tree.h"
#include "scene3d/navigation/navigation_region_3d.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

using Kinds = std::vector<uint8_t>;
constexpr uint8_t kChanged = NavigationAgentEvent::kPathChanged;
constexpr uint8_t kWaypoint = NavigationAgentEvent::kWaypointReached;
constexpr uint8_t kReached = NavigationAgentEvent::kTargetReached;
constexpr uint8_t kFinished = NavigationAgentEvent::kNavigationFinished;

// A baked 20 x 20 m floor (top at y = 0.1) and a body carrying the agent.
class NavigationAgentTest : public ::testing::Test {
 protected:
  // The tree owns both nodes and the raw pointers only borrow them. No region is added here, so a
  // test can also run against an empty map.
  void SetUp() override {
    body = static_cast<Node3D*>(tree.root()->add_child(std::make_unique<Node3D>("Body")));
    agent = static_cast<NavigationAgent3D*>(body->add_child(std::make_unique<NavigationAgent3D>("Agent")));
  }

  // The floor has to be a child of the region before the bake, since the bake gathers its geometry
  // from there. ASSERT_TRUE needs a void function, which is why the region is handed on through
  // the member.
  void add_region() {
    region = static_cast<NavigationRegion3D*>(tree.root()->add_child(std::make_unique<NavigationRegion3D>("Nav")));
    navtest::add_floor(*region);
    ASSERT_TRUE(region->bake_navigation_mesh().ok);
  }

  // The kinds of the events queued so far, taken out.
  Kinds take() {
    // take_events empties the queue, so a second call sees only what was queued since the first.
    // The tests rely on this to tie events to a single query.
    Kinds out;
    for (const NavigationAgentEvent& e : agent->take_events()) out.push_back(e.kind);
    return out;
  }

  SceneTree tree;
  Node3D* body = nullptr;
  NavigationAgent3D* agent = nullptr;
  NavigationRegion3D* region = nullptr;
};

// The target is 0.5 m away, inside the default reach of 1 m, so one query plans the path, passes
// its waypoints and finishes.
TEST_F(NavigationAgentTest, ANearTargetIsReachedInOneRefresh) {
  add_region();
  body->set_position({0, 0.1, 0});
  agent->set_target_position({0.5, 0.1, 0});
  agent->get_next_path_position();
  const Kinds kinds = take();
  // Four is the least possible here: the path change, one waypoint, the reached event and the
  // finished event. The indexing below depends on it.
  ASSERT_GE(kinds.size(), 4u);
  EXPECT_EQ(kinds.front(), kChanged);
  // Writing i + 2 < size avoids subtracting from an unsigned size. With four events only index 1
  // is checked, with five events 1 and 2.
  for (size_t i = 1; i + 2 < kinds.size(); ++i) EXPECT_EQ(kinds[i], kWaypoint) << i;
  EXPECT_EQ(kinds[kinds.size() - 2], kReached);
  EXPECT_EQ(kinds.back(), kFinished);
  EXPECT_TRUE(agent->is_target_reached());
  // Finishing clears the target, while is_target_reached still reports how the navigation ended.
  EXPECT_FALSE(agent->has_target());
  EXPECT_TRUE(agent->is_navigation_finished());
  EXPECT_TRUE(take().empty()) << "an idle agent queues nothing";
}

TEST_F(NavigationAgentTest, AnUnreachableTargetFinishesWithoutReachingIt) {
  add_region();
  // Near the floor's edge; the target lies 3 m beyond it.
  body->set_position({9.4, 0.1, 0});
  agent->set_target_position({13, 0.1, 0});
  // This query refreshes the agent by itself, so the events checked below come from it without a
  // call to get_next_path_position.
  EXPECT_FALSE(agent->is_target_reachable());
  const Kinds kinds = take();
  ASSERT_GE(kinds.size(), 3u);
  EXPECT_EQ(kinds.front(), kChanged);
  EXPECT_EQ(kinds.back(), kFinished);
  // The agent still walks to the closest end of the path and finishes there. Leaving out the
  // reached event is what tells a listener that the target was missed.
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), kReached), 0);
  EXPECT_FALSE(agent->is_target_reached());
  EXPECT_FALSE(agent->has_target());
}

TEST_F(NavigationAgentTest, PlansAgainWhenTheMapChangesTheTargetIsSetOrTheBodyDrifts) {
  add_region();
  body->set_position({-5, 0.1, -5});
  agent->set_target_position({5, 0.1, 5});
  agent->get_next_path_position();
  EXPECT_EQ(take().front(), kChanged);
  agent->get_next_path_position();
  EXPECT_TRUE(take().empty()) << "nothing changed, nothing planned";

  struct Step {
    const char* what;
    std::function<void()> change;
  };
  // The steps run in order on the same agent, so each starts from the state the last one left.
  // Switching the region off and on ends in the same state as before, yet must still cause a new
  // plan. The last step puts the body about 7.8 m from the straight line between (-5, -5) and (5,
  // 5).
  const Step steps[] = {
      {"the region moved", [&] { region->set_position({0, 0, 0.25}); }},
      {"the region was disabled and enabled", [&] {
         region->set_enabled(false);
         region->set_enabled(true);
       }},
      {"the same target was set again", [&] { agent->set_target_position({5, 0.1, 5}); }},
      {"the body drifted off its path", [&] { body->set_position({-5, 0.1, 6}); }},
  };
  for (const Step& s : steps) {
    s.change();
    agent->get_next_path_position();
    const Kinds kinds = take();
    // This must stop the test when nothing was queued, because front() on an empty vector is
    // undefined.
    ASSERT_FALSE(kinds.empty()) << s.what;
    EXPECT_EQ(kinds.front(), kChanged) << s.what;
    EXPECT_FALSE(agent->is_navigation_finished()) << s.what;
    // A new path begins where the body stands, so point 0 is within reach at once and the index
    // moves to 1 in the same query.
    EXPECT_EQ(agent->path_index(), 1) << s.what << ": the start point is passed at once";
  }
}

TEST_F(NavigationAgentTest, WithoutRegionsTheBodyStaysPutAndEveryCallPlansAgain) {
  // The capture starts before the first query, because the warning comes just once for this map.
  testkit::LogCapture log;
  body->set_position({1, 2, 3});
  agent->set_target_position({5, 0, 5});
  for (int i = 0; i < 3; ++i) {
    // With no path to follow, the query hands back the body's own position. The agent does not
    // finish either: the target stays set and the next call tries again.
    EXPECT_EQ(agent->get_next_path_position(), (Vec3d{1, 2, 3}));
    EXPECT_EQ(take(), Kinds{kChanged}) << i;
  }
  EXPECT_EQ(agent->get_final_position(), (Vec3d{}));
  EXPECT_FALSE(agent->is_target_reachable());
  // The distance is measured straight from the body to the target and needs no path: (5, 0, 5)
  // minus (1, 2, 3) is (4, -2, 2), about 4.9 m.
  EXPECT_EQ(agent->distance_to_target(), static_cast<float>((Vec3d{4, -2, 2}).length()));
  size_t warnings = 0;
  // Each message that contains the code adds 1, so the total covers the three loop queries and the
  // reachability query together.
  for (const std::string& m : log.messages()) warnings += m.find("navmesh.map.empty") != std::string::npos;
  EXPECT_EQ(warnings, 1u) << "the empty map warns once";
}

TEST_F(NavigationAgentTest, HeightOffsetLowersThePointsHandedOut) {
  add_region();
  body->set_position({-5, 0.1, -5});
  agent->path_height_offset = 0.5f;
  agent->set_target_position({5, 0.1, 5});
  const Vec3d next = agent->get_next_path_position();
  // The index is read after the query, since the query is what plans the path and advances along
  // it. path() keeps the stored points; the offset is taken off only in the returned value.
  const Vec3d stored = agent->path()[static_cast<size_t>(agent->path_index())];
  EXPECT_DOUBLE_EQ(next.y, stored.y - 0.5);
  EXPECT_DOUBLE_EQ(next.x, stored.x);
  EXPECT_DOUBLE_EQ(agent->get_final_position().y, agent->path().back().y - 0.5);
}

// The distances the agent compares, measured as it measures them.
float gap(const Vec3d& a, const Vec3d& b) { return static_cast<float>((a - b).length()); }

// A target exactly target_desired_distance away is not reached yet; a path
// end exactly that far from the target (offset included) still counts as
// reaching it, and so does the final position for is_target_reachable; a
// waypoint exactly path_desired_distance away is not reached yet.
TEST_F(NavigationAgentTest, EachDistanceTestHoldsAtItsValue) {
  add_region();
  {
    body->set_position({0, 0.1, 0});
    agent->set_target_position({1, 0.1, 0});  // 1 m away: the default distance
    // Called for its refresh only. The result does not matter here.
    agent->is_navigation_finished();
    EXPECT_FALSE(agent->is_target_reached()) << "exactly 1 m away";
    EXPECT_TRUE(agent->has_target());
    agent->set_target_position({0.99, 0.1, 0});
    agent->is_navigation_finished();
    EXPECT_TRUE(agent->is_target_reached()) << "0.99 m away";
  }
  // The target lies below the floor by the height offset, beyond its edge.
  agent->target_desired_distance = 1.0f;
  agent->path_height_offset = 0.5f;
  body->set_position({5, 0.1, 0});
  // The target is 2 m past the floor's edge at x = 10. Its height is the floor top less the
  // offset, 0.1 - 0.5 = -0.4.
  agent->set_target_position({12, -0.4, 0});
  const Vec3d o{0, 0.5, 0};
  ASSERT_FALSE(agent->is_navigation_finished());
  ASSERT_GE(agent->path().size(), 2u);
  // The gap is narrowed to float just as the agent narrows it, so using it as the limit below
  // gives true equality and not a near miss.
  const float end_gap = gap(agent->path().back() - o, agent->target_position());
  ASSERT_GT(end_gap, 1.5f);
  ASSERT_LT(end_gap, gap(agent->path().back(), agent->target_position())) << "the offset brings the end closer";
  // With the limit equal to the gap, the end counts as close enough only if the comparison
  // includes equality.
  agent->target_desired_distance = end_gap;
  EXPECT_TRUE(agent->is_target_reachable()) << "the final position exactly that far";
  EXPECT_FALSE(agent->is_navigation_finished());
  // Next waypoint exactly path_desired_distance away: not reached.
  const int32_t index = agent->path_index();
  const Vec3d p = body->get_global_transform().origin;
  agent->path_desired_distance = gap(p, agent->path()[static_cast<size_t>(index)] - o);
  // Drops the events of the earlier planning, so the check below sees this one refresh alone.
  take();
  agent->is_navigation_finished();
  EXPECT_EQ(agent->path_index(), index);
  EXPECT_TRUE(take().empty()) << "no waypoint reached";
  // Every waypoint passed at once: the end is exactly in reach, so the agent goes on.
  agent->path_desired_distance = 1e6f;
  EXPECT_FALSE(agent->is_navigation_finished()) << "the target is still ahead";
  EXPECT_TRUE(agent->has_target());
}

TEST_F(NavigationAgentTest, NoNode3DParentNeverPlans) {
  // The region is there so that the missing path comes from the missing Node3D parent and not from
  // an empty map.
  add_region();
  auto* loose = static_cast<NavigationAgent3D*>(tree.root()->add_child(std::make_unique<NavigationAgent3D>("Loose")));
  loose->set_position({2, 0, 0});
  loose->set_target_position({5, 0.1, 5});
  EXPECT_EQ(loose->get_next_path_position(), (Vec3d{2, 0, 0})) << "its own position";
  EXPECT_TRUE(loose->path().empty());
  EXPECT_TRUE(loose->events().empty());
}

// The hook is a free function with no object to write to, so deliveries are collected in this
// global and the test clears it first.
std::vector<std::pair<uint64_t, Kinds>> g_delivered;
void record_hook(SceneTree&, uint64_t id, const std::vector<NavigationAgentEvent>& events) {
  Kinds kinds;
  for (const NavigationAgentEvent& e : events) kinds.push_back(e.kind);
  g_delivered.emplace_back(id, kinds);
}

TEST_F(NavigationAgentTest, ProcessHandsTheQueueToTheHookAndDrawsThePath) {
  // The hook is set for the whole process, not per tree, so the old one is kept and put back for
  // the tests that follow.
  const NavigationAgentSignalHook before = navigation_agent_signal_hook();
  set_navigation_agent_signal_hook(record_hook);
  g_delivered.clear();
  add_region();
  body->set_position({0, 0.1, 0});
  agent->set_target_position({0.5, 0.1, 0});
  agent->process(0.016f);
  EXPECT_TRUE(g_delivered.empty()) << "nothing is queued before a refreshing query";
  agent->get_next_path_position();
  // Counted before process, which hands the queue over and leaves it empty.
  const size_t queued = agent->events().size();
  agent->process(0.016f);
  ASSERT_EQ(g_delivered.size(), 1u);
  EXPECT_EQ(g_delivered[0].first, agent->node_id());
  EXPECT_EQ(g_delivered[0].second.size(), queued);
  EXPECT_TRUE(agent->events().empty());
  set_navigation_agent_signal_hook(before);

  navtest::LineRecorder renderer;
  agent->render_3d(renderer);
  EXPECT_TRUE(renderer.lines_3d.empty());
  navigation_map_of(tree).debug_draw = true;
  agent->render_3d(renderer);
  ASSERT_EQ(renderer.lines_3d.size(), 1u);
  EXPECT_EQ(renderer.lines_3d[0].color.r, 1.0f);
  EXPECT_EQ(renderer.lines_3d[0].color.g, 0.0f);
  // A path of n points has n - 1 segments with two end points each, so three points give four
  // entries. The path is still drawn although the navigation has finished.
  EXPECT_EQ(renderer.lines_3d[0].segments.size(), 2 * (agent->path().size() - 1));
}

// An unknown kind such as 9 falls back to the first name, and a null name is simply not a signal.
TEST(NavigationAgentSignals, NamesByKind) {
  EXPECT_STREQ(navigation_agent_signal_name(0), "path_changed");
  EXPECT_STREQ(navigation_agent_signal_name(1), "waypoint_reached");
  EXPECT_STREQ(navigation_agent_signal_name(2), "target_reached");
  EXPECT_STREQ(navigation_agent_signal_name(3), "navigation_finished");
  EXPECT_STREQ(navigation_agent_signal_name(9), "path_changed");
  EXPECT_TRUE(is_navigation_agent_signal("target_reached"));
  EXPECT_FALSE(is_navigation_agent_signal("hit"));
  EXPECT_FALSE(is_navigation_agent_signal(nullptr));
}

}  // namespace
}  // namespace game
