// Navigation as scripts meet it: the members' checks, the Engine queries with
// and without a baked floor, and the agent's signals, which stop once a
// handler frees the agent's body.
#include <memory>

#include "api_fixture.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/navigation/navigation_agent_3d.h"
#include "scene3d/navigation/navigation_map_tree.h"
#include "scene3d/navigation/navigation_region_3d.h"
#include "scene3d/meshes/primitive_mesh_3d.h"

namespace api_test {
namespace {

// The parent owns the box through the moved unique_ptr; the returned pointer only borrows it and
// dies with the parent's child. Sizes are full edge lengths around the centre: a 0.2 m high floor
// at y = 0 has its top at 0.1.
game::MeshInstance3D* add_box(game::Node& parent, const char* name, game::Vec3d size, game::Vec3d at) {
  auto mesh = std::make_unique<game::MeshInstance3D>(name);
  game::PrimitiveSpec3D box;
  box.kind = static_cast<uint8_t>(game::PrimitiveKind3D::Box);
  box.box_size[0] = size.x;
  box.box_size[1] = size.y;
  box.box_size[2] = size.z;
  mesh->set_primitive(box);
  mesh->set_position(at);
  return static_cast<game::MeshInstance3D*>(parent.add_child(std::move(mesh)));
}

// A body carrying an agent, a plain Node3D, and (once added) a region over a
// 20 m floor with its top at y = 0.1 and a 4 m crate in its middle.
class NavigationMembersTest : public ScriptApiTest {
 protected:
  // The base SetUp must come first, because the lines after it already use tree_. The agent is
  // added under Body, which is what makes the path 'Body/Agent' in the prelude resolve.
  void SetUp() override {
    ScriptApiTest::SetUp();
    body_ = static_cast<game::Node3D*>(tree_->root()->add_child(std::make_unique<game::Node3D>("Body")));
    agent_ = static_cast<game::NavigationAgent3D*>(body_->add_child(std::make_unique<game::NavigationAgent3D>("Agent")));
    tree_->root()->add_child(std::make_unique<game::Node3D>("Plain"));
    prelude_ = "local root = Engine.tree_root(); local Body = root:get_node('Body'); "
               "local Agent = root:get_node('Body/Agent'); local Plain = root:get_node('Plain'); ";
  }

  // Kept out of SetUp so that one test can query a tree with no region at all. Nothing is baked
  // here, so the region starts with 0 polygons. Until this has run, region_ is null and scripts
  // have no Nav.
  void add_region() {
    region_ = static_cast<game::NavigationRegion3D*>(
        tree_->root()->add_child(std::make_unique<game::NavigationRegion3D>("Nav")));
    add_box(*region_, "Floor", {20, 0.2, 20}, {0, 0, 0});
    // Centre 1.1 with a height of 2 spans y = 0.1 to 2.1, so the crate stands exactly on the floor
    // and covers x and z from -2 to 2.
    add_box(*region_, "Crate", {4, 2, 4}, {0, 1.1, 0});
    prelude_ += "local Nav = root:get_node('Nav'); ";
  }

  void expect_errors(const std::vector<std::pair<std::string, std::string>>& cases) {
    for (const auto& [body, want] : cases) {
      const std::string got = error_of(body);
      // rfind with position 0 can match only at the start, so this is a prefix test: a case may
      // leave out a tail that varies. An accepted snippet gives "ok".
      EXPECT_EQ(got.rfind(want, 0), 0u) << body << "\n  got: " << got;
    }
  }

  // Borrowed pointers, since the tree owns the nodes. Once a test frees Body, both body_ and
  // agent_ dangle.
  game::Node3D* body_ = nullptr;
  game::NavigationAgent3D* agent_ = nullptr;
  game::NavigationRegion3D* region_ = nullptr;
};

TEST_F(NavigationMembersTest, RefusedValuesAndCallsSayWhatIsWrong) {
  add_region();
  // The cases run in order on one agent, so the accepted writes stay in place for the checks
  // below. 0/0 is NaN, whose printed form varies by platform, so that case stops before the value.
  expect_errors({
      {"Agent.path_desired_distance = 0",
       "NavigationAgent3D distance (metres) must be a finite number > 0 (got 0.000000)"},
      {"Agent.target_desired_distance = -1", "NavigationAgent3D distance (metres) must be a finite number > 0"},
      {"Agent.path_max_distance = 0/0", "NavigationAgent3D distance (metres) must be a finite number > 0"},
      {"Agent.path_height_offset = -2", "ok"},
      {"Agent.path_desired_distance = 0.01", "ok"},
      {"Agent:get_next_path_position(1)", "NavigationAgent3D.get_next_path_position: takes no arguments"},
      {"Agent:get_current_navigation_path(1)", "NavigationAgent3D.get_current_navigation_path: takes no arguments"},
      {"Agent.is_target_reachable(Plain)", "NavigationAgent3D.is_target_reachable: receiver is not a NavigationAgent3D"},
      {"Agent:emit('target_reached')", "emit: 'target_reached' is emitted by the engine"},
      {"Nav.polygon_count = 3", "polygon_count is read-only (bake the region to change it)"},
      {"Nav:bake_navigation_mesh(1)", "too many arguments (expected at most 0)"},
      {"Engine.navigation3d_path(Vec3(0, 0, 0), Vec3(1, 0, 0), 3)", "too many arguments (expected at most 2)"},
      {"Engine.set_navigation_debug_draw(true, 1)", "too many arguments (expected at most 1)"},
  });
  // The two accepted values are stored, a negative height offset included, while the refused -1
  // leaves target_desired_distance at 1.
  EXPECT_EQ(agent_->path_height_offset, -2.0f);
  EXPECT_EQ(agent_->path_desired_distance, 0.01f);
  EXPECT_EQ(agent_->target_desired_distance, 1.0f);
}

TEST_F(NavigationMembersTest, QueriesWithoutARegionAnswerEmpty) {
  EXPECT_EQ(eval("#Engine.navigation3d_path(Vec3(0, 0, 0), Vec3(3, 0, 0))"), "0");
  EXPECT_EQ(eval("Engine.navigation3d_closest_point(Vec3(0, 0, 0))"), "nil");
  ASSERT_TRUE(run("Body.position = Vec3(1, 2, 3); Agent.target_position = Vec3(5, 0, 5)"));
  // With no path the agent answers its body's own position, not the target, so a script that
  // steers towards it stays where it is.
  EXPECT_EQ(eval("(function() local p = Agent:get_next_path_position() return p.x, p.y, p.z end)()"), "1\t2\t3");
  // The index is 1-based and reads 1 even when the path holds 0 points, so a script has to check
  // the length before using it.
  EXPECT_EQ(eval("Agent:get_current_navigation_path_index(), #Agent:get_current_navigation_path()"), "1\t0");
  EXPECT_EQ(eval("Engine.navigation_debug_draw()"), "false");
  ASSERT_TRUE(run("Engine.set_navigation_debug_draw(true)"));
  EXPECT_EQ(eval("Engine.navigation_debug_draw()"), "true");
}

TEST_F(NavigationMembersTest, ABakedFloorGivesAPathAroundTheCrate) {
  add_region();
  EXPECT_EQ(eval("Nav.polygon_count"), "0");
  // The duration differs from run to run, so only its type is compared; code is nil when the bake
  // succeeds.
  const std::string bake = eval("(function() local r = Nav:bake_navigation_mesh() "
                                "return tostring(r.ok) .. ' ' .. tostring(r.code) .. ' ' .. tostring(r.polygons > 0) "
                                ".. ' ' .. type(r.milliseconds) end)()");
  EXPECT_EQ(bake, "true nil true number");
  EXPECT_EQ(eval("Nav.polygon_count > 0, Nav.polygon_count == " + std::to_string(region_->polygon_count())),
            "true\ttrue");
  // Straight through the crate is blocked: some point swings out past its side.
  EXPECT_EQ(eval("(function() local p = Engine.navigation3d_path(Vec3(-8, 0.1, 0), Vec3(8, 0.1, 0)) "
                 "local wide = false for _, v in p do if math.abs(v.z) > 2 then wide = true end end "
                 "return #p > 2, wide, math.abs(p[#p].x - 8) < 0.5 end)()"),
            "true\ttrue\ttrue");
  // The point lies 5 m past the floor's edge at z = 10 and well above it. The answer must be
  // pulled back onto the floor, and y < 1 rules out the crate's top at 2.1.
  EXPECT_EQ(eval("(function() local c = Engine.navigation3d_closest_point(Vec3(3, 5, 15)) "
                 "return math.abs(c.z) <= 10, c.y < 1 end)()"),
            "true\ttrue");

  // A bake that fails is no script error: it reports and keeps the mesh.
  ASSERT_TRUE(run("Nav:get_node('Floor'):queue_free(); Nav:get_node('Crate'):queue_free()"));
  // queue_free only marks the boxes; this frame removes them, so the next bake finds no source
  // geometry.
  tree_->update(1.0f / 60.0f);
  EXPECT_EQ(eval("(function() local r = Nav:bake_navigation_mesh() return r.ok, r.code, #r.detail > 0 end)()"),
            "false\tnavmesh.bake.no_source\ttrue");
  EXPECT_EQ(eval("Nav.polygon_count > 0"), "true");
  // Writing the same switch value leaves the map as it was; a change marks it.
  const auto generation = [&] { return game::navigation_map_of(*tree_).generation; };
  // Read after both bakes, so that only the writes to enabled below can move the counter.
  const auto before = generation();
  ASSERT_TRUE(run("Nav.enabled = true"));
  EXPECT_EQ(eval("Nav.enabled"), "true");
  EXPECT_EQ(generation(), before);
  ASSERT_TRUE(run("Nav.enabled = false"));
  EXPECT_EQ(eval("Nav.enabled"), "false");
  EXPECT_EQ(generation(), before + 1);
}

TEST_F(NavigationMembersTest, SignalsArriveInOrderAndStopWhenTheBodyIsFreed) {
  add_region();
  ASSERT_TRUE(region_->bake_navigation_mesh().ok);
  const std::string connect =
      "for _, name in {'path_changed', 'waypoint_reached', 'target_reached', 'navigation_finished'} do "
      "Agent.signals[name]:connect_unmanaged(function(arg) print(name, arg and math.floor(arg.position.x + 0.5)) end) "
      "end; ";
  // The target is 0.5 m away, inside the default 1 m target distance, so the agent can finish
  // without the body moving. The handler rounds x: -8 gives floor(-7.5) = -8.
  ASSERT_TRUE(run(connect + "Body.position = Vec3(-8, 0.1, -8); Agent.target_position = Vec3(-7.5, 0.1, -8)"));
  EXPECT_EQ(eval("Agent:get_current_navigation_path_index()"), "1");
  // Taken after the index query, whose eval prints a line too. That query delivers no signals:
  // path_changed is still the first line after this mark.
  size_t before = printed().size();
  EXPECT_EQ(eval("Agent:is_navigation_finished()"), "true");
  std::vector<std::string> all = printed();
  // The last line is eval's own print.
  std::vector<std::string> lines(all.begin() + static_cast<std::ptrdiff_t>(before), all.end() - 1);
  // The number of waypoints is left open, so only the first two and last two lines are pinned.
  // This must be an ASSERT, as the indexing below needs the lines to exist.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines.front(), "path_changed\tnil");
  EXPECT_EQ(lines[1], "waypoint_reached\t-8");
  EXPECT_EQ(lines[lines.size() - 2], "target_reached\tnil");
  EXPECT_EQ(lines.back(), "navigation_finished\tnil");
  EXPECT_EQ(eval("Agent:is_target_reached(), Agent:distance_to_target() < 1"), "true\ttrue");

  // Queued in a query that does not drain (none here) or by the frame: the
  // first waypoint's handler frees the body, and nothing follows it.
  ASSERT_TRUE(run("Agent.signals.waypoint_reached:connect_unmanaged(function() print('freeing'); Body:queue_free() end); "
                  "Agent.target_position = Vec3(-7.5, 0.1, -8)"));
  // Refreshing from C++ queues the events without running a handler, so all of them are still
  // pending when the frame delivers them.
  agent_->refresh_path();
  ASSERT_GE(agent_->events().size(), 4u);
  before = printed().size();
  tree_->update(1.0f / 60.0f);
  all = printed();
  lines.assign(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  // The handler connected first still prints its waypoint, then the second one frees the body. The
  // target_reached and navigation_finished events already in the queue are dropped.
  EXPECT_EQ(lines, (std::vector<std::string>{"path_changed\tnil", "waypoint_reached\t-8", "freeing"}));
  EXPECT_EQ(tree_->root()->get_node("Body"), nullptr);
}

}  // namespace
}  // namespace api_test
