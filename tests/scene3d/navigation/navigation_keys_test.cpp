/*
 * Checks how the JSON keys of navigation regions and agents become settings, loaded meshes or
 * diagnostics. Each read takes parsed JSON, a node, a context that serves files from memory, and a
 * diagnostic to fill in. Tables pair bad input with the exact code and text expected, and further
 * tests cover accepted values and mesh files. The bake mode is shared by the whole process, so the
 * fixture switches it off after each test.
 */
#include "scene3d/navigation/navigation_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include <nlohmann/json.hpp>

#include "physics/navigation/navmesh_3d.h"
#include "physics/navigation/navmesh_file.h"
#include "scene3d/navigation/navigation_agent_3d.h"
#include "scene3d/navigation/navigation_region_3d.h"

namespace game {
namespace {

using Json = nlohmann::json;

// The bytes of a .navmesh file of a 20 m floor, baked once.
const std::vector<uint8_t>& floor_file() {
  // The static is filled on the first call and shared by the tests after that, so a test that
  // wants different bytes has to change a copy.
  static const std::vector<uint8_t> bytes = [] {
    NavmeshSource s;
    s.vertices = {{-10, 0, -10}, {10, 0, -10}, {-10, 0, 10}, {10, 0, 10}};
    // The two triangles share the edge from 1 to 2 and turn the same way round, so both halves of
    // the floor face the same side.
    s.indices = {0, 1, 2, 1, 3, 2};
    const NavmeshBakeResult r = bake_navmesh(s, NavmeshBakeSettings{});
    NavmeshFileHeader h;
    // This hash and the triangle count below are carried in the file, and the loading test expects
    // the same two values back on the region.
    h.source_hash = 0x1234;
    h.source_triangles = 2;
    h.tile = r.tile;
    return write_navmesh_file(h);
  }();
  return bytes;
}

// A project of named files in memory.
struct Files {
  // Keys are matched exactly, so a file is found only if the reader asks for it by its normalised
  // project path.
  std::map<std::string, std::vector<uint8_t>> files;
  // The reader callback keeps a pointer to this object, which must outlive the context. Returning
  // false stands for a file that cannot be read. The project and scene paths come back in the
  // suggested bake command.
  NavigationReadContext context() {
    return {[this](const std::string& path, std::vector<uint8_t>& out) {
              const auto it = files.find(path);
              if (it == files.end()) return false;
              out = it->second;
              return true;
            },
            "/p/", "scenes/level.json"};
  }
};

class NavigationKeysTest : public ::testing::Test {
 protected:
  // Runs after a failed assertion too, so one test cannot leave the bake mode on for the next.
  void TearDown() override { set_navmesh_bake_mode(false); }

  // The diagnostic of reading `keys` into a fresh region (code empty: read well).
  Scene3DDiag read_region(const std::string& keys, NavigationRegion3D& region) {
    Scene3DDiag diag;
    const bool ok = read_navigation_keys(Json::parse(keys), region, files.context(), diag);
    // Checked on every read: the return value is true exactly when no diagnostic code was set.
    EXPECT_EQ(ok, diag.code.empty()) << keys;
    return diag;
  }

  Files files;
};

TEST_F(NavigationKeysTest, TypesAndConstruction) {
  EXPECT_TRUE(is_navigation_node_type("NavigationRegion3D"));
  EXPECT_TRUE(is_navigation_node_type("NavigationAgent3D"));
  // Type names are matched with their case.
  EXPECT_FALSE(is_navigation_node_type("navigationregion3d"));
  EXPECT_NE(dynamic_cast<NavigationRegion3D*>(create_navigation_node("NavigationRegion3D", "R").get()), nullptr);
  EXPECT_NE(dynamic_cast<NavigationAgent3D*>(create_navigation_node("NavigationAgent3D", "A").get()), nullptr);
  EXPECT_EQ(create_navigation_node("Node3D", "N"), nullptr);
  Node3D plain("plain");
  Scene3DDiag diag;
  // The agent refuses 'velocity', but on a node that is no navigation node the key is left alone
  // and the read succeeds.
  EXPECT_TRUE(read_navigation_keys(Json::parse(R"({"velocity": 1})"), plain, files.context(), diag));
}

TEST_F(NavigationKeysTest, RegionKeyDiagnostics) {
  struct Case {
    const char* keys;
    const char* code;
    const char* key;
    const char* detail;  // exact
  };
  // Texts are compared whole, so a changed word in a message fails here. The row with
  // 'agnt_radius' also holds a cell size of 0, and the unknown key is the one reported. Other rows
  // sit just outside a rule: 7 where 6 is the most, -1 and 1.5 for an integer mask, and 'Layers'
  // or '.NAVMESH' in the wrong case.
  const Case cases[] = {
      {R"({"enabled": "yes"})", "scene3d.enabled.invalid", "enabled",
       "'enabled' must be true or false (godot true), got \"yes\""},
      {R"({"navigation_mesh": 3})", "scene3d.navigation_mesh.invalid", "navigation_mesh",
       "'navigation_mesh' must be an object, got 3"},
      {R"({"navigation_mesh": {"file": "a/b.navmesh", "agnt_radius": 0.3, "cell_size": 0}})",
       "scene3d.navigation_mesh.unknown_key", "navigation_mesh.agnt_radius", "'agnt_radius' is not a navigation_mesh key"},
      {R"({"navigation_mesh": {"cell_size": 0}})", "scene3d.navigation_mesh.cell_size.invalid",
       "navigation_mesh.cell_size", "'cell_size' must be metres > 0 (godot 0.25), got 0"},
      {R"({"navigation_mesh": {"vertices_per_polygon": 7}})", "scene3d.navigation_mesh.vertices_per_polygon.invalid",
       "navigation_mesh.vertices_per_polygon",
       "'vertices_per_polygon' must be a number in [3, 6] (godot 6; Detour holds at most 6 per polygon), got 7"},
      {R"({"navigation_mesh": {"file": "../x.navmesh"}})", "scene3d.navigation_mesh.file.invalid",
       "navigation_mesh.file",
       "'file' must be a project-relative path ending in .navmesh (the bake CLI writes it), got \"../x.navmesh\""},
      {R"({"navigation_mesh": {"file": "nav/a.NAVMESH"}})", "scene3d.navigation_mesh.file.invalid",
       "navigation_mesh.file",
       "'file' must be a project-relative path ending in .navmesh (the bake CLI writes it), got \"nav/a.NAVMESH\""},
      {R"({"navigation_mesh": {"geometry_collision_mask": 1.5}})",
       "scene3d.navigation_mesh.geometry_collision_mask.invalid", "navigation_mesh.geometry_collision_mask",
       "'geometry_collision_mask' must be an integer bit mask in [0, 4294967295] (the StaticBody3D layers that count; "
       "default every bit), got 1.5"},
      {R"({"navigation_mesh": {"geometry_collision_mask": -1}})",
       "scene3d.navigation_mesh.geometry_collision_mask.invalid", "navigation_mesh.geometry_collision_mask",
       "'geometry_collision_mask' must be an integer bit mask in [0, 4294967295] (the StaticBody3D layers that count; "
       "default every bit), got -1"},
      {R"({"navigation_mesh": {"sample_partition_type": "Layers"}})",
       "scene3d.navigation_mesh.sample_partition_type.invalid", "navigation_mesh.sample_partition_type",
       "'sample_partition_type' must be \"watershed\" (default) | \"monotone\" | \"layers\", got \"Layers\""},
      {R"({"navigation_mesh": {"filter_ledge_spans": 1}})", "scene3d.navigation_mesh.filter_ledge_spans.invalid",
       "navigation_mesh.filter_ledge_spans", "'filter_ledge_spans' must be true or false (godot false), got 1"},
      {R"({"navigation_mesh": {"file": "nav/none.navmesh"}})", "navmesh.file.missing", "navigation_mesh.file",
       "'nav/none.navmesh' could not be read (not baked yet?)"},
  };
  for (const Case& c : cases) {
    // A fresh region for each row, so values set by one row cannot hide a mistake in another.
    NavigationRegion3D region("R");
    const Scene3DDiag d = read_region(c.keys, region);
    EXPECT_EQ(d.code, c.code) << c.keys;
    EXPECT_EQ(d.key, c.key) << c.keys;
    EXPECT_EQ(d.detail, c.detail) << c.keys;
  }

  // The unknown key is found before any value is read.
  NavigationRegion3D misspelt("R");
  // Both other keys are valid here, yet neither is applied: the file name stays empty and the cell
  // size keeps its default of 0.25.
  read_region(R"({"navigation_mesh": {"file": "a/b.navmesh", "agnt_radius": 0.3, "cell_size": 0.5}})", misspelt);
  EXPECT_TRUE(misspelt.navmesh_file.empty());
  EXPECT_EQ(misspelt.settings.cell_size, 0.25f);
  // Values read before a bad one stay set; the fix names what to write.
  NavigationRegion3D partial("R");
  // nlohmann::json sorts object keys, so 'cell_height' comes before 'cell_size' in the parsed
  // object. That 0.5 is set anyway shows the reader follows its own order and stops at the first
  // bad value.
  const Scene3DDiag d = read_region(R"({"navigation_mesh": {"cell_size": 0.5, "cell_height": 0}})", partial);
  EXPECT_EQ(partial.settings.cell_size, 0.5f);
  EXPECT_EQ(d.fix, "write 'cell_height' as metres > 0 (godot 0.25)");
  NavigationRegion3D missing("R");
  EXPECT_EQ(read_region(R"({"navigation_mesh": {"file": "nav/none.navmesh"}})", missing).fix,
            "bake it: ./scripts/tavric navmesh bake --project /p/ --scene scenes/level.json (writes "
            "navigation_mesh.file from the region's children)");
}

TEST_F(NavigationKeysTest, RegionAcceptsEveryKeyAtItsLimits) {
  NavigationRegion3D region("R");
  // The numbers sit on the edges of their ranges: 0.001 m, a slope of 90 degrees, three vertices
  // per polygon and the largest 32-bit mask. The path carries a leading './' and a double slash to
  // be cleaned up.
  const Scene3DDiag d = read_region(R"({"enabled": false, "navigation_mesh": {
      "file": "./nav//floor.navmesh", "cell_size": 0.001, "agent_max_slope": 90, "vertices_per_polygon": 3,
      "sample_partition_type": "layers", "geometry_parsed_geometry_type": "static_colliders",
      "geometry_collision_mask": 4294967295, "filter_low_hanging_obstacles": true}})",
                                    region);
  // The file map is still empty, so the read fails, but only at the file. The settings checked
  // below were already stored by then.
  EXPECT_EQ(d.code, "navmesh.file.missing") << "the file is looked for under its normalised path";
  EXPECT_EQ(region.navmesh_file, "nav/floor.navmesh");
  EXPECT_FALSE(region.enabled());
  EXPECT_EQ(region.settings.cell_size, 0.001f);
  EXPECT_EQ(region.settings.agent_max_slope, 90.0f);
  EXPECT_EQ(region.settings.vertices_per_polygon, 3.0f);
  // The names are stored as numbers: 'layers' becomes 2, and 'static_colliders' becomes 1 on the
  // next line.
  EXPECT_EQ(region.settings.sample_partition_type, 2);
  EXPECT_EQ(region.settings.geometry_parsed_geometry_type, 1);
  EXPECT_EQ(region.settings.geometry_collision_mask, 4294967295u);
  EXPECT_TRUE(region.settings.filter_low_hanging_obstacles);
  EXPECT_FALSE(region.settings.filter_ledge_spans);

  // A path with a leading separator normalises to the same project path; one
  // that climbs out of the project stays refused.
  files.files["nav/floor.navmesh"] = floor_file();
  // The second path is escaped twice, once for C++ and once for JSON, so the reader sees single
  // backslashes. The third goes up one folder but ends inside the project, which is allowed.
  for (const char* file : {"/nav/floor.navmesh", "\\\\nav\\\\floor.navmesh", "//nav/../nav/floor.navmesh"}) {
    NavigationRegion3D rooted("R");
    EXPECT_EQ(read_region(std::string(R"({"navigation_mesh": {"file": ")") + file + "\"}}", rooted).code, "") << file;
    EXPECT_EQ(rooted.navmesh_file, "nav/floor.navmesh") << file;
    EXPECT_GT(rooted.polygon_count(), 0) << file;
  }
  NavigationRegion3D climbing("R");
  // Here the '..' comes before any folder, so the path would leave the project. It is refused as
  // invalid and never looked up, though the file map holds nav/floor.navmesh.
  EXPECT_EQ(read_region(R"({"navigation_mesh": {"file": "/../nav/floor.navmesh"}})", climbing).code,
            "scene3d.navigation_mesh.file.invalid");
}

TEST_F(NavigationKeysTest, RegionFileLoadsOrFailsBySoundness) {
  files.files["nav/floor.navmesh"] = floor_file();
  std::vector<uint8_t> truncated = floor_file();
  // Ten bytes are cut from the end of a copy, so the start of the file is intact and only its
  // length is wrong.
  truncated.resize(truncated.size() - 10);
  files.files["nav/cut.navmesh"] = truncated;

  NavigationRegion3D loaded("R");
  EXPECT_EQ(read_region(R"({"navigation_mesh": {"file": "nav/floor.navmesh"}})", loaded).code, "");
  EXPECT_GT(loaded.polygon_count(), 0);
  EXPECT_EQ(loaded.navmesh_origin, NavigationRegion3D::kLoadedMesh);
  // The values written by floor_file arrive on the region, so the origin of a mesh can be compared
  // later without baking again.
  EXPECT_EQ(loaded.source_hash, 0x1234u);
  EXPECT_EQ(loaded.source_triangles, 2u);
  EXPECT_EQ(loaded.header_word, 2u);

  NavigationRegion3D cut("R");
  const Scene3DDiag d = read_region(R"({"navigation_mesh": {"file": "nav/cut.navmesh"}})", cut);
  EXPECT_EQ(d.code, "navmesh.file.invalid");
  EXPECT_EQ(d.key, "navigation_mesh.file");
  // rfind with position 0 is a test for a prefix. The rest of the text may vary without failing
  // the test.
  EXPECT_EQ(d.detail.rfind("'nav/cut.navmesh': truncated or padded", 0), 0u) << d.detail;
  EXPECT_EQ(d.fix, "rebake it: ./scripts/tavric navmesh bake --project /p/ --scene scenes/level.json");
  // A file that fails to load leaves the region with no mesh at all, not with part of one.
  EXPECT_EQ(cut.navmesh(), nullptr);

  NavigationRegion3D none("R");
  EXPECT_EQ(read_region(R"({})", none).code, "") << "no file: no mesh until a script bakes one";
  EXPECT_EQ(none.polygon_count(), 0);

  // A bake run loads missing and broken files without a mesh and quietly.
  set_navmesh_bake_mode(true);
  // The same two files gave diagnostics above. In a bake run the read has to succeed without them,
  // so that a scene can be opened to write the file it still lacks.
  for (const char* keys : {R"({"navigation_mesh": {"file": "nav/none.navmesh"}})",
                           R"({"navigation_mesh": {"file": "nav/cut.navmesh"}})"}) {
    NavigationRegion3D region("R");
    EXPECT_EQ(read_region(keys, region).code, "") << keys;
    EXPECT_EQ(region.navmesh(), nullptr);
  }
}

TEST_F(NavigationKeysTest, AgentKeys) {
  struct Case {
    const char* keys;
    const char* code;
    const char* detail;
  };
  // The value 2000000 is positive and still refused, so the distance has an upper limit that the
  // message does not spell out. The last row holds two avoidance keys, and 'radius' is the one
  // reported although 'max_speed' stands first.
  const Case cases[] = {
      {R"({"path_desired_distance": 0})", "scene3d.path_desired_distance.invalid",
       "'path_desired_distance' must be metres > 0 (godot 1), got 0"},
      {R"({"path_max_distance": 2000000})", "scene3d.path_max_distance.invalid",
       "'path_max_distance' must be metres > 0 (godot 5), got 2000000"},
      {R"({"path_height_offset": "up"})", "scene3d.path_height_offset.invalid",
       "'path_height_offset' must be metres (godot 0), got \"up\""},
      {R"({"target_position": [1, 2]})", "scene3d.target_position.invalid",
       "'target_position' must be [x, y, z] numbers (world metres), got [1,2]"},
      {R"({"velocity": [1, 0, 0]})", "scene3d.velocity.unsupported",
       "'velocity' is godot's avoidance (RVO), which Tavric's NavigationAgent3D does not have"},
      {R"({"max_speed": 3, "radius": 1})", "scene3d.radius.unsupported",
       "'radius' is godot's avoidance (RVO), which Tavric's NavigationAgent3D does not have"},
  };
  for (const Case& c : cases) {
    NavigationAgent3D agent("A");
    Scene3DDiag d;
    EXPECT_FALSE(read_navigation_keys(Json::parse(c.keys), agent, files.context(), d)) << c.keys;
    EXPECT_EQ(d.code, c.code) << c.keys;
    EXPECT_EQ(d.detail, c.detail) << c.keys;
  }
  NavigationAgent3D agent("A");
  Scene3DDiag d;
  // A negative height offset is accepted, unlike the distances, which must be above 0.
  ASSERT_TRUE(read_navigation_keys(
      Json::parse(R"({"path_desired_distance": 0.5, "path_height_offset": -2, "target_position": [1, 0, 2]})"), agent,
      files.context(), d));
  EXPECT_EQ(agent.path_desired_distance, 0.5f);
  EXPECT_EQ(agent.path_height_offset, -2.0f);
  // The agent is in no tree at this point, so a target can be read from a scene before any map
  // exists.
  EXPECT_TRUE(agent.has_target()) << "a scene target starts the navigation";
  EXPECT_EQ(agent.target_position(), (Vec3d{1, 0, 2}));
}

}  // namespace
}  // namespace game
