// Visibility range and visibility parent keys as a scene writes them, and
// the load check of the parents: one line per problem, the walk going on.
#include "scene3d/meshes/visibility_range_keys_3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scene/nodes3d/camera_3d.h"
#include "scene/scene_tree.h"
#include "scene3d/lighting/light_3d.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/meshes/multimesh_instance_3d.h"
#include "particles/particles_3d.h"
#include "scene3d/boards/sprite_3d.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

using nlohmann::json;

// Visibility keys are tested in two stages. parse_visibility_range reads a node's JSON block,
// stores the values and reports the first problem in a Scene3DDiag. resolve_visibility_parents
// runs later over a finished tree, turns each stored path into a node id and logs a JSON line per
// bad node. The tables and StoredValues cover the first stage with single nodes; the ParentCheck
// fixture builds whole scenes for the second and reads the captured log back.
std::unique_ptr<Node3D> make(const std::string& type, const std::string& name = "N") {
  if (type == "MeshInstance3D") return std::make_unique<MeshInstance3D>(name);
  if (type == "MultiMeshInstance3D") return std::make_unique<MultiMeshInstance3D>(name);
  if (type == "Sprite3D") return std::make_unique<Sprite3D>(name);
  if (type == "Particles3D") return std::make_unique<Particles3D>(name);
  if (type == "Camera3D") return std::make_unique<Camera3D>(name);
  if (type == "Node3D") return std::make_unique<Node3D>(name);
  std::unique_ptr<Node3D> light;
  make_light_node(light, type, name);
  return light;
}

TEST(VisibilityRangeKeys, FirstProblemOfEachNode) {
  // Any Node3D may name a visibility parent, so the Camera3D row passes, though the path leads
  // nowhere: parsing looks only at the form, and an empty string or a number is refused. The range
  // keys need a drawable. Begin 50 with end 50 is refused because the end must be greater, but end
  // 0 means no far limit, so 50 with 0 passes. For lod_bias, 128 is accepted while 0 and 0.0005
  // are too small. Particles3D takes "dependencies" but not "self".
  const struct {
    const char* type;
    const char* keys;
    const char* code;    // empty: accepted
    std::string detail;  // empty: not checked
  } cases[] = {
      {"Camera3D", R"({"visibility_parent": "../Proxy"})", "", ""},
      {"MeshInstance3D", R"({"visibility_parent": ""})", "scene3d.visibility_parent.invalid",
       "'visibility_parent' must be a NodePath string from this node to the HLOD proxy drawable (\"../Proxy\"; godot "
       "Node3D.visibility_parent), got \"\""},
      {"Node3D", R"({"visibility_parent": 5})", "scene3d.visibility_parent.invalid", ""},
      {"MeshInstance3D", R"({"lod_bias": 128})", "", ""},
      {"MeshInstance3D", R"({"lod_bias": 0.0005})", "scene3d.lod_bias.invalid", ""},
      {"OmniLight3D", R"({"lod_bias": 2})", "scene3d.lod_bias.unsupported",
       "'lod_bias' is not a OmniLight3D property: it belongs to the 3D drawables (MeshInstance3D, "
       "MultiMeshInstance3D, Sprite3D, AnimatedSprite3D, GridMap, WaterSurface3D, Particles3D)"},
      // The range keys come before lod_bias on a node that has neither.
      {"Camera3D", R"({"lod_bias": 2, "visibility_range_begin": 1})", "scene3d.visibility_range_begin.unsupported",
       "'visibility_range_begin' is not a Camera3D property: a visibility range belongs to the 3D drawables "
       "(MeshInstance3D, MultiMeshInstance3D, Sprite3D, AnimatedSprite3D, GridMap, WaterSurface3D, Particles3D)"},
      {"Node3D", R"({"visibility_range_fade_mode": "self"})", "scene3d.visibility_range_fade_mode.unsupported", ""},
      // A multimesh's range keys are its instances'.
      {"MultiMeshInstance3D", R"({"visibility_range_end": -1})", "", ""},
      {"MultiMeshInstance3D", R"({"lod_bias": 0})", "scene3d.lod_bias.invalid", ""},
      {"Sprite3D", R"({"visibility_range_begin_margin": -1})", "scene3d.visibility_range_begin_margin.invalid",
       "'visibility_range_begin_margin' must be a number >= 0 (metres from the camera to the node's box centre; 0 = "
       "that side off, godot's default), got -1"},
      {"MeshInstance3D", R"({"visibility_range_begin": 50, "visibility_range_end": 50})",
       "scene3d.visibility_range_end.invalid",
       "'visibility_range_end' (50.000000) must be greater than 'visibility_range_begin' (50.000000): the node would "
       "never show"},
      {"MeshInstance3D", R"({"visibility_range_begin": 50, "visibility_range_end": 0})", "", ""},
      {"Particles3D", R"({"visibility_range_fade_mode": "self"})", "scene3d.visibility_range_fade_mode.unsupported",
       "a Particles3D does not dither itself over its margins (visibility_range_fade_mode \"self\")"},
      {"Particles3D", R"({"visibility_range_fade_mode": "dependencies"})", "", ""},
      {"MeshInstance3D", R"({"visibility_range_fade_mode": true})", "scene3d.visibility_range_fade_mode.invalid",
       "'visibility_range_fade_mode' must be \"disabled\" | \"self\" | \"dependencies\", got true"},
      {"MeshInstance3D", R"({"visibility_range_fade_mode": "Self"})", "scene3d.visibility_range_fade_mode.invalid", ""},
  };
  for (const auto& c : cases) {
    std::unique_ptr<Node3D> node = make(c.type);
    Scene3DDiag diag;
    // The type name is passed beside the node because the messages quote it, as in "is not a
    // Camera3D property".
    const bool ok = parse_visibility_range(json::parse(c.keys), *node, c.type, diag);
    const std::string what = std::string(c.type) + " " + c.keys;
    // The code is printed with the failure, so a row refused for an unexpected reason shows which
    // one.
    EXPECT_EQ(ok, std::string(c.code).empty()) << what << ": " << diag.code;
    EXPECT_EQ(diag.code, c.code) << what;
    if (!c.detail.empty()) {
      // The whole text is compared here, including the six decimals with which the begin and end
      // distances are printed.
      EXPECT_EQ(diag.detail, c.detail) << what;
    }
  }
}

TEST(VisibilityRangeKeys, StoredValues) {
  auto mesh = make("MeshInstance3D");
  Scene3DDiag diag;
  // The line breaks inside the raw string are plain whitespace to JSON. ASSERT stops the test on a
  // refusal, since the fields below would then hold defaults and only add noise.
  ASSERT_TRUE(parse_visibility_range(json::parse(R"({"visibility_parent": "../Proxy", "lod_bias": 2,
      "visibility_range_begin": 10, "visibility_range_begin_margin": 1, "visibility_range_end": 90,
      "visibility_range_end_margin": 5, "visibility_range_fade_mode": "self"})"),
                                     *mesh, "MeshInstance3D", diag))
      << diag.detail;
  // The range fields belong to GeometryInstance3D, reached through as_geometry_instance; the
  // parent path is read from the node itself, since nodes that draw nothing can have one too.
  const GeometryInstance3D& g = *mesh->as_geometry_instance();
  // The path is kept as written. Nothing is looked up yet, and this node is not even in a tree.
  EXPECT_EQ(mesh->visibility_parent_path(), "../Proxy");
  EXPECT_EQ(g.lod_bias, 2.0f);
  EXPECT_EQ(g.visibility_range_begin, 10.0f);
  EXPECT_EQ(g.visibility_range_begin_margin, 1.0f);
  EXPECT_EQ(g.visibility_range_end, 90.0f);
  EXPECT_EQ(g.visibility_range_end_margin, 5.0f);
  // The mode is stored as a number: "self" is 1 and "dependencies", checked below, is 2.
  EXPECT_EQ(g.visibility_range_fade_mode, 1);
  auto particles = make("Particles3D");
  ASSERT_TRUE(parse_visibility_range(json::parse(R"({"visibility_range_fade_mode": "dependencies"})"), *particles,
                                     "Particles3D", diag));
  EXPECT_EQ(particles->as_geometry_instance()->visibility_range_fade_mode, 2);
}

// A scene's nodes under one root, as the loader has added them.
class ParentCheck : public ::testing::Test {
 protected:
  // The path is set before the node joins the tree, and an empty one is not set at all. The parent
  // takes over ownership, so the returned pointer is only borrowed and stays good while the node
  // is in the tree. The static_cast holds because make builds nothing but Node3D classes.
  Node3D* add(Node& parent, const std::string& type, const std::string& name, const std::string& path = {}) {
    auto node = make(type, name);
    if (!path.empty()) node->set_visibility_parent_path(path);
    return static_cast<Node3D*>(parent.add_child(std::move(node)));
  }
  // Keeps only the log messages that are JSON objects with a "scene" key, so other output captured
  // during the test does not count as a problem.
  std::vector<nlohmann::json> lines() const {
    std::vector<nlohmann::json> out;
    for (const std::string& m : log.messages()) {
      // With exceptions turned off, text that is not JSON yields a discarded value. That is no
      // object, so the next line skips it.
      json j = json::parse(m, nullptr, false);
      if (j.is_object() && j.contains("scene")) out.push_back(j);
    }
    return out;
  }
  // Members are destroyed in reverse order, so the log goes before the tree and its nodes do.
  SceneTree tree;
  testkit::LogCapture log;
};

TEST_F(ParentCheck, EachProblemIsOneLineAndTheWalkGoesOn) {
  // The scene mixes five faulty nodes with good ones. Self names itself, A and B name each other,
  // AtEye points at a camera, and Lost at a name that does not exist.
  Node3D* root = add(*tree.root(), "Node3D", "Level");
  add(*root, "MeshInstance3D", "Proxy");
  add(*root, "MeshInstance3D", "Self", ".");
  add(*root, "MeshInstance3D", "A", "../B");
  add(*root, "MeshInstance3D", "B", "../A");
  add(*root, "Camera3D", "Eye");
  add(*root, "Sprite3D", "AtEye", "../Eye");
  add(*root, "MeshInstance3D", "Lost", "../Nowhere");
  // A group names the proxy for its drawables; the good ones log nothing.
  Node3D* group = add(*root, "Node3D", "Group", "../Proxy");
  add(*group, "MeshInstance3D", "Detail");
  // A loop that does not come back to C is not C's problem.
  add(*root, "MeshInstance3D", "C", "../B");

  // One bad node makes the result false for the whole scene, and the second argument comes back as
  // "scene" in each line.
  EXPECT_FALSE(resolve_visibility_parents({root}, "scenes/hlod.json"));
  std::vector<std::string> found;
  for (const json& line : lines()) {
    EXPECT_EQ(line["scene"], "scenes/hlod.json");
    EXPECT_EQ(line["key"], "visibility_parent");
    // Name and code are joined so that one comparison covers which nodes were reported, for what,
    // and that there were no others. C is absent although its chain runs C, B, A, B: it enters a
    // loop without being part of it.
    found.push_back(line["node"].get<std::string>() + " " + line["code"].get<std::string>());
  }
  // Sorting leaves the order of the log lines open; only the set of problems is fixed.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"A scene3d.visibility_parent.cycle", "AtEye scene3d.visibility_parent.not_geometry",
                                             "B scene3d.visibility_parent.cycle", "Lost scene3d.visibility_parent.not_found",
                                             "Self scene3d.visibility_parent.self"}));
  // The advice is the same for each of the codes, while the detail differs with the problem.
  const std::string fix =
      "point visibility_parent at the HLOD proxy drawable (a MeshInstance3D / Sprite3D / GridMap / WaterSurface3D / "
      "Particles3D, a NodePath from this node: \"../Proxy\") \xE2\x80\x94 not the node itself nor one that depends on "
      "it";
  for (const json& line : lines()) {
    EXPECT_EQ(line["fix"], fix);
    if (line["node"] == "Self") {
      EXPECT_EQ(line["detail"], "'Self' names itself as its visibility_parent");
    }
    if (line["node"] == "A") {
      // A and B both get a cycle line, each from its own point of view; only A's text is compared.
      EXPECT_EQ(line["detail"], "'A' depends on itself through visibility_parent");
    }
    if (line["node"] == "AtEye") {
      EXPECT_EQ(line["detail"],
                "visibility_parent '../Eye' (on 'AtEye') is 'Eye', not a 3D drawable with a visibility range");
    }
    if (line["node"] == "Lost") {
      EXPECT_EQ(line["detail"], "visibility_parent '../Nowhere' (on 'Lost') does not resolve");
    }
  }
  // The group's parent is resolved to an id even though the call returned false, so faults
  // elsewhere do not cost the good nodes their link.
  EXPECT_EQ(group->visibility_parent_id(), root->get_node("Proxy")->node_id());
}

TEST_F(ParentCheck, ACleanSceneAndAnEndlessChainPass) {
  Node3D* root = add(*tree.root(), "Node3D", "Level");
  add(*root, "MeshInstance3D", "Proxy");
  add(*root, "MeshInstance3D", "Detail", "../Proxy");
  // Longer than the walk follows: no problem is made up at its end.
  for (int i = 0; i < 600; ++i) {
    add(*root, "MeshInstance3D", "L" + std::to_string(i), "../L" + std::to_string(i + 1));
  }
  add(*root, "MeshInstance3D", "L600");
  // A walk that gives up partway must count as no problem, so a very long chain is not mistaken
  // for a cycle. The log is checked as well, since a line could be written even if the result were
  // true.
  EXPECT_TRUE(resolve_visibility_parents({root}, "scenes/clean.json"));
  EXPECT_TRUE(lines().empty());
}

}  // namespace
}  // namespace game
