// RaycastHitbox3D descriptors through the 3D scene loader: the printed line
// of each refused key, and what an accepted node holds.
#include "loader/nodes3d/raycast_hitbox_keys.h"

#include <gtest/gtest.h>

#include <limits>

#include "../loader_test_support.h"
#include "scene3d/boards/raycast_hitbox_3d.h"

namespace {

using nlohmann::json;

// The tests go through a real scene file: load() writes the JSON and runs the loader over it,
// blade() looks the hitbox up in the tree, and a LogCapture opened before the load holds the lines
// printed on the way. Node state and printed lines are therefore checked against the same load.
class HitboxKeys : public loader_test::LoaderTest {
 protected:
  // blade_keys is raw JSON text, one or more "key":value pairs with no leading comma, spliced in
  // behind the name; an empty string leaves a hitbox with just type and name. The current camera
  // keeps the scene's own none_current line out of the log.
  bool load(const std::string& blade_keys, const std::string& name = "Blade") {
    write("scenes/main.json", R"({"nodes":[{"type":"Camera3D","name":"Cam","current":true},)"
                              R"({"type":"RaycastHitbox3D","name":")" + name + "\"" +
                                  (blade_keys.empty() ? "" : "," + blade_keys) + "}]}");
    return loader_.load_scene("scenes/main.json", tree_);
  }
  // Gives null both when no node has the name and when the node found is of another class.
  game::RaycastHitbox3D* blade(const char* name = "Blade") {
    return dynamic_cast<game::RaycastHitbox3D*>(tree_.root()->get_node(name));
  }
};

// many_points(3) gives [[0,0,0],[0,1,0],[0,2,0]]. It writes no spaces because the 65-point case
// also expects this very string at the end of the printed detail, where the refused value is
// quoted in compact form.
std::string many_points(int n) {
  std::string s = "[";
  for (int i = 0; i < n; ++i) s += (i ? ",[0," : "[0,") + std::to_string(i) + ",0]";
  return s + "]";
}

TEST_F(HitboxKeys, RefusedKeysPrintTheirLineAndDropTheNode) {
  // One advice text serves every points.invalid case, whether the array is empty, too long or
  // holds a bad point.
  const std::string kPointsFix =
      "write 'points' as an array of 1..64 [x, y, z] (node-local metres along the blade), e.g. [[0, 0.1, 0], [0, "
      "0.5, 0], [0, 0.9, 0]]: space them no wider than the thinnest target (docs/combat.md「HITBOX」)";
  // Ends just before the quoted value, so a case appends what it wrote: -1, 1.5, or 4294967296,
  // which is one past the largest 32-bit mask.
  const std::string kMaskDetail =
      "'collision_mask' must be an integer bit mask in [0, 4294967295] (the layers the rays hit; default 1), got ";
  // keys goes to load(), code picks the printed lines to look at, and detail must match the line's
  // text exactly, including the refused value.
  const struct {
    std::string keys;
    const char* code;
    std::string detail;
  } cases[] = {
      {"", "scene3d.points.missing", "a RaycastHitbox3D casts one ray per point and has none"},
      {R"("points":)" + many_points(65), "scene3d.points.invalid",
       "'points' must be an array of 1..64 [x, y, z] (node-local metres along the blade), got " + many_points(65)},
      {R"("points":[])", "scene3d.points.invalid",
       "'points' must be an array of 1..64 [x, y, z] (node-local metres along the blade), got []"},
      {R"("points":[[0,0,0],[0,1]])", "scene3d.points.invalid", "'points[1]' must be [x, y, z] finite numbers, got [0,1]"},
      {R"("points":[[0,true,1]])", "scene3d.points.invalid",
       "'points[0]' must be [x, y, z] finite numbers, got [0,true,1]"},
      {R"("points":[[0,0,1e300]])", "scene3d.points.invalid",
       "'points[0]' must be [x, y, z] finite numbers, got [0,0,1e+300]"},
      // From half a float step above the float maximum on, a number rounds to an infinity.
      {R"("points":[[0,0,0],[-3.4028235677973366e38,0,0]])", "scene3d.points.invalid",
       "'points[1]' must be [x, y, z] finite numbers, got [-3.4028235677973366e+38,0,0]"},
      {R"("points":[[0,0,0]],"collision_mask":-1)", "scene3d.collision_mask.invalid", kMaskDetail + "-1"},
      {R"("points":[[0,0,0]],"collision_mask":1.5)", "scene3d.collision_mask.invalid", kMaskDetail + "1.5"},
      {R"("points":[[0,0,0]],"collision_mask":4294967296)", "scene3d.collision_mask.invalid",
       kMaskDetail + "4294967296"},
      {R"("points":[[0,0,0]],"collide_with_areas":1)", "scene3d.collide_with_areas.invalid",
       "'collide_with_areas' must be true or false (godot false), got 1"},
      {R"("points":[[0,0,0]],"exclude":"../Player")", "scene3d.exclude.invalid",
       "'exclude' must be an array of NodePaths from the hitbox (\"../../..\", \"/World/Player\") naming bodies / "
       "Areas the rays pass through, got \"../Player\""},
      {R"("points":[[0,0,0]],"exclude":["../A",""])", "scene3d.exclude.invalid",
       "'exclude' must be an array of NodePaths from the hitbox (\"../../..\", \"/World/Player\") naming bodies / "
       "Areas the rays pass through, got [\"../A\",\"\"]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    // A fresh capture for each case, so the count of one line below cannot include lines of an
    // earlier case.
    testkit::LogCapture log;
    load(c.keys);
    EXPECT_EQ(blade(), nullptr);
    const auto lines = loader_test::lines_with_code(log, c.code);
    // Has to be an ASSERT: lines[0] is read next and would not exist if nothing was printed.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["detail"], c.detail);
    // code is a char pointer; wrapping it in a string compares the text instead of the address.
    if (std::string(c.code) == "scene3d.points.invalid") {
      EXPECT_EQ(lines[0]["fix"], kPointsFix);
    }
  }
}

TEST_F(HitboxKeys, AcceptedKeysAreStored) {
  testkit::LogCapture log;
  // The mask is written as 3.0 on purpose: a number with a fraction part of zero is taken as the
  // integer 3, while 1.5 is refused in the test above.
  ASSERT_TRUE(load(R"("points":[[0,0.1,0],[0,0.5,0.25]],"collision_mask":3.0,"collide_with_bodies":false,)"
                   R"("collide_with_areas":true,"exclude":["../Nobody"])"));
  game::RaycastHitbox3D* b = blade();
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->points().size(), 2u);
  // 0.1 has no exact binary form, so the trip through a float leaves about 0.1000000015, which
  // differs from the double 0.1. The 0.25 below is exact in both widths and needs no such cast.
  EXPECT_EQ(b->points()[0].y, static_cast<double>(0.1f));  // single precision
  EXPECT_EQ(b->points()[1].z, 0.25);
  EXPECT_EQ(b->collision_mask, 3u);
  EXPECT_FALSE(b->collide_with_bodies);
  EXPECT_TRUE(b->collide_with_areas);
  // The path is held as written, although no node called Nobody exists in the scene.
  EXPECT_EQ(b->exclude_paths, std::vector<std::string>{"../Nobody"});
  // Accepted at load; the path is reported once the node is ready.
  const auto lines = loader_test::lines_with_code(log, "hitbox.exclude.invalid_node");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["node"], "/Blade");
  EXPECT_EQ(lines[0]["path"], "../Nobody");

  testkit::LogCapture second;
  // Zero is the low end of the mask range and must not be confused with an absent key, whose
  // default is 1. This node also leaves out both collide_with keys, so their defaults are read
  // from it further down.
  ASSERT_TRUE(load(R"("points":[[0,0,0]],"collision_mask":0)", "Plain"));
  ASSERT_NE(blade("Plain"), nullptr);
  EXPECT_EQ(blade("Plain")->collision_mask, 0u);

  // The float maximum written in decimal lies just above it and is read as it.
  ASSERT_TRUE(load(R"("points":[[3.4028235e38,0,-3.4028235e38]])", "Far"));
  ASSERT_NE(blade("Far"), nullptr);
  ASSERT_EQ(blade("Far")->points().size(), 1u);
  // The step between floats at this size is about 2.03e31. 3.4028235e38 lies about 3.4e30 above
  // the maximum, less than half a step, so it rounds down to the maximum and stays finite.
  EXPECT_EQ(blade("Far")->points()[0].x, static_cast<double>(std::numeric_limits<float>::max()));
  EXPECT_EQ(blade("Far")->points()[0].z, -static_cast<double>(std::numeric_limits<float>::max()));
  // Plain came from an earlier load and is still in the tree after Far was loaded, which is why
  // the tests give nodes of later loads new names.
  EXPECT_TRUE(blade("Plain")->collide_with_bodies);
  EXPECT_FALSE(blade("Plain")->collide_with_areas);

  // The most points a blade takes.
  ASSERT_TRUE(load(R"("points":)" + many_points(64), "Long"));
  ASSERT_NE(blade("Long"), nullptr);
  EXPECT_EQ(blade("Long")->points().size(), 64u);
  // many_points() puts the index into y, so 63.0 at index 63 shows that the last point arrived and
  // kept its place.
  EXPECT_EQ(blade("Long")->points()[63].y, 63.0);
}

TEST(HitboxKeyReader, OtherNodesAndTypes) {
  EXPECT_TRUE(game::is_raycast_hitbox_type("RaycastHitbox3D"));
  EXPECT_FALSE(game::is_raycast_hitbox_type("RayCast3D"));
  // The factory answers null for a type that is not its own, so a caller can tell that nothing was
  // built.
  EXPECT_EQ(game::create_raycast_hitbox("RayCast3D", "x"), nullptr);
  game::Node3D plain("Plain");
  game::Scene3DDiag diag;
  // An empty object lacks the required points, yet the answer is true: the reader goes by the
  // class of the node, and for a plain Node3D it has nothing to refuse.
  EXPECT_TRUE(game::read_raycast_hitbox_keys(json::object(), plain, diag));
}

}  // namespace
