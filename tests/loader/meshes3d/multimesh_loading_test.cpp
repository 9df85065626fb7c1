// MultiMeshInstance3D scenes as the loader builds them: the key refusals as
// the author reads them, the level meshes and their kinds, skinned meshes,
// density maps (size limits, paths outside the project, reloading), the
// multimesh keys on other nodes, and a scatter over a mesh ground that is
// expanded off the main thread by the time the load returns.
#include <gtest/gtest.h>

#include <string>

#include "assets/image_fixtures.h"
#include "loader/meshes3d/multimesh_node_steps.h"
#include "loader/scene_loader_state.h"
#include "../loader_test_support.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/meshes/multimesh_instance_3d.h"
#include "scene3d/scatter/scatter_job_3d.h"
#include "testkit/gltf_writer.h"

namespace {

using nlohmann::json;

constexpr const char* kCamera = R"({"type": "Camera3D", "name": "Cam", "current": true})";

// Builds small scenes around one node under test and looks at the node, the log lines or the fake
// renderer afterwards. Within a test the loader is kept from load to load, while load() empties
// the tree, so state held in the loader, such as its file stamps, carries over unless the test
// clears it.
class MultiMeshLoading : public loader_test::LoaderTest {
 protected:
  // Each load starts from an empty tree.
  bool load(const std::string& nodes) {
    while (!tree_.root()->children().empty()) tree_.root()->remove_child(tree_.root()->children().back().get());
    // `nodes` is one or more JSON objects parted by commas, without the outer brackets. The same
    // file is overwritten each time, which is why the diagnostics can be checked against the fixed
    // path scenes/main.json.
    write("scenes/main.json", std::string(R"({"nodes": [)") + kCamera + "," + nodes + "]}");
    return loader_.load_scene("scenes/main.json", tree_);
  }
  // Null when the node is missing or has another type, so a refused load shows as null. The next
  // load() removes the node from the tree: fetch the pointer again after it.
  game::MultiMeshInstance3D* rocks() {
    return dynamic_cast<game::MultiMeshInstance3D*>(tree_.root()->get_node("Rocks"));
  }
  void write_glb(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Built from iterators, so zero bytes inside the binary file do not end the string early.
    write(path, std::string(bytes.begin(), bytes.end()));
  }
  static std::vector<uint8_t> static_glb() {
    testkit::GltfWriter w;
    // The inner calls run first: the index of the mesh goes into the node, and the index of the
    // node into the root list.
    w.add_root(w.add_node({{"name", "rock"}, {"mesh", w.add_mesh({w.triangles(testkit::kTriangle, testkit::kUp)})}}));
    return w.glb();
  }
  // A one-triangle mesh bound to a single bone. The skin is written straight into the document as
  // the first entry of "skins", so the body node refers to it as skin 0.
  static std::vector<uint8_t> skinned_glb() {
    testkit::GltfWriter w;
    const int bone = w.add_node({{"name", "bone"}});
    w.add_root(bone);
    w.doc()["skins"] = json::array({{{"joints", {bone}}}});
    json p = w.triangles(testkit::kTriangle);
    // Three vertices with four joint indices each make 12 bytes; all are 0, the skin's only joint.
    const std::vector<uint8_t> joints(12, 0);
    const int view = w.add_view(joints.data(), joints.size());
    // 5121 is glTF's component type for unsigned bytes, matching the uint8_t data above.
    p["attributes"]["JOINTS_0"] = w.add_accessor(view, 5121, 3, "VEC4");
    // Each vertex gives its whole weight to its first joint slot, so the four weights add up to 1
    // as glTF asks.
    p["attributes"]["WEIGHTS_0"] = w.add_floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
    w.add_root(w.add_node({{"name", "body"}, {"skin", 0}, {"mesh", w.add_mesh({p})}}));
    return w.glb();
  }
  // The one error line with `code`; its fields checked by the caller.
  json only_line(const testkit::LogCapture& log, const std::string& code) {
    const std::vector<json> lines = loader_test::lines_with_code(log, code);
    EXPECT_EQ(lines.size(), 1u) << code;
    // The empty object keeps the callers' value() lookups working: they get their defaults and
    // fail as plain comparisons instead of throwing.
    return lines.empty() ? json::object() : lines[0];
  }
};

TEST_F(MultiMeshLoading, KeyRefusalsReachTheAuthorAndDropTheNode) {
  struct Case {
    const char* node;
    const char* code;
    const char* key;
    const char* text;  // a part of the detail or the fix
  };
  // Each `node` is the tail of the node's JSON object, put after the type, name and mesh that the
  // loop writes. Equal begin and end ranges (50 and 50) are refused as well, so the range must not
  // be empty, and a chunk_size of 0.25 falls below the lower limit of 0.5.
  const Case cases[] = {
      {R"("instances": [])", "scene3d.multimesh.empty", "instances", "it would draw nothing"},
      {R"("instances": [{"position": [1, 2, 3], "size": 1}])", "scene3d.instances.invalid", "instances[0].size",
       "use one of: position, rotation, scale, color, custom"},
      {R"("instances": [{}], "visibility_range_begin": 50, "visibility_range_end": 50)",
       "scene3d.visibility_range_end.invalid", "visibility_range_end", "must be greater than"},
      {R"("instances": [{}], "visibility_range_fade_mode": "dependencies")",
       "scene3d.visibility_range_fade_mode.invalid", "visibility_range_fade_mode", "range is per instance"},
      {R"("instances": [{}], "lods": [{"mesh": {"primitive": "box"}, "visibility_range_begin": 30},
                                      {"mesh": {"primitive": "box"}, "visibility_range_begin": 20}])",
       "scene3d.lods.invalid", "lods[1].visibility_range_begin", "(got 20.000000 after 30.000000)"},
      {R"("instances": [{}], "chunk_size": 0.25)", "scene3d.chunk_size.invalid", "chunk_size", "[0.5, 4096]"},
      {R"("instances": [{}], "lods": [{"mesh": "rock.glb", "visibility_range_begin": 30}])", "scene3d.lods.invalid",
       "lods[0].mesh", "the same kind as the node's mesh (a primitive)"},
      {R"("instances": [{}], "multimesh": {})", "scene3d.multimesh.unsupported", "multimesh", "godot's resource"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    // A fresh capture for each case, so only_line() does not count the lines of earlier cases.
    testkit::LogCapture log;
    EXPECT_FALSE(load(std::string(R"({"type": "MultiMeshInstance3D", "name": "Rocks",
                                      "mesh": {"primitive": "box"}, )") +
                      c.node + "}"));
    EXPECT_EQ(rocks(), nullptr);
    const json line = only_line(log, c.code);
    EXPECT_EQ(line.value("key", ""), c.key);
    EXPECT_EQ(line.value("path", ""), "scenes/main.json");
    // The expected text may stand in either field; the separator keeps a match from running across
    // the end of one into the start of the other.
    EXPECT_NE((line.value("detail", "") + " | " + line.value("fix", "")).find(c.text), std::string::npos)
        << line.dump();
  }
}

TEST_F(MultiMeshLoading, MeshInstanceRefusesInstancesButTakesItsRange) {
  testkit::LogCapture log;
  EXPECT_FALSE(load(R"({"type": "MeshInstance3D", "name": "Box", "mesh": {"primitive": "box"},
                        "instances": [{}]})"));
  // The log is read before the second load, so the count of one covers the refusal alone.
  EXPECT_EQ(only_line(log, "scene3d.instances.unsupported").value("key", ""), "instances");
  EXPECT_TRUE(load(R"({"type": "MeshInstance3D", "name": "Box", "mesh": {"primitive": "box"},
                       "visibility_range_end": 100})"));
  EXPECT_NE(tree_.root()->get_node("Box"), nullptr);
}

TEST_F(MultiMeshLoading, LevelsAsBuilt) {
  write_glb("rock.glb", static_glb());
  write_glb("rock_far.glb", static_glb());
  ASSERT_TRUE(load(R"({"type": "MultiMeshInstance3D", "name": "Rocks", "mesh": "rock.glb",
                       "instances": [{"position": [1, 0, 0]}, {"position": [2, 0, 0]}],
                       "visibility_range_fade_mode": "self", "chunk_size": 8,
                       "lods": [{"mesh": "rock_far.glb", "visibility_range_begin": 30,
                                 "visibility_range_begin_margin": 2}]})"));
  // This pointer serves the checks on the first load only; the later loads replace the node.
  game::MultiMeshInstance3D* mm = rocks();
  ASSERT_NE(mm, nullptr);
  ASSERT_EQ(mm->lods.size(), 1u);
  EXPECT_EQ(mm->lods[0].mesh_path, "rock_far.glb");
  // A level takes its name from the file path here, and from the primitive's kind in the last part
  // of this test.
  EXPECT_EQ(mm->lods[0].name, "rock_far.glb");
  ASSERT_TRUE(mm->lods[0].mesh);
  EXPECT_EQ(mm->lods[0].visibility_range_begin_margin, 2.0f);
  EXPECT_TRUE(mm->fade_self);
  EXPECT_EQ(mm->chunk_size, 8.0f);
  // Without rules the load leaves the node expanded.
  EXPECT_EQ(mm->scatter_state, game::ScatterState::done);
  EXPECT_EQ(mm->final_instances.size(), 2u);

  testkit::LogCapture log;
  EXPECT_FALSE(load(R"({"type": "MultiMeshInstance3D", "name": "Rocks", "mesh": "rock.glb", "instances": [{}],
                        "lods": [{"mesh": {"primitive": "box"}, "visibility_range_begin": 30}]})"));
  // The counterpart of the primitive case in the refusal table: here the node's own mesh is a
  // file, so the detail asks for a glTF file and a primitive level is refused.
  EXPECT_NE(only_line(log, "scene3d.lods.invalid").value("detail", "").find("(a glTF file)"), std::string::npos);

  // Two primitive levels of one kind carry the same name.
  ASSERT_TRUE(load(R"({"type": "MultiMeshInstance3D", "name": "Rocks", "mesh": {"primitive": "box"},
                       "instances": [{}],
                       "lods": [{"mesh": {"primitive": "sphere"}, "visibility_range_begin": 30},
                                {"mesh": {"primitive": "sphere", "radius": 2}, "visibility_range_begin": 60}]})"));
  ASSERT_EQ(rocks()->lods.size(), 2u);
  EXPECT_EQ(rocks()->lods[0].name, "sphere");
  // The second sphere's radius of 2 does not enter its name, so a name alone does not tell levels
  // apart.
  EXPECT_EQ(rocks()->lods[1].name, "sphere");
}

TEST_F(MultiMeshLoading, SkinnedMeshesAreRefusedWhereTheyAreNamed) {
  write_glb("rock.glb", static_glb());
  write_glb("hero.glb", skinned_glb());
  struct Case {
    const char* node;
    const char* key;
  };
  // The second case puts a static level ahead of the skinned one, so the key must carry the index
  // of the level at fault, lods[1], and not just the list.
  const Case cases[] = {
      {R"("mesh": "hero.glb", "instances": [{}])", "mesh"},
      {R"("mesh": "rock.glb", "instances": [{}], "lods": [{"mesh": "rock.glb", "visibility_range_begin": 5},
                                                           {"mesh": "hero.glb", "visibility_range_begin": 9}])",
       "lods[1].mesh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    testkit::LogCapture log;
    EXPECT_FALSE(load(std::string(R"({"type": "MultiMeshInstance3D", "name": "Rocks", )") + c.node + "}"));
    const json line = only_line(log, "scene3d.multimesh.skinned_mesh");
    EXPECT_EQ(line.value("key", ""), c.key);
    // The whole detail is compared and is the same in both cases: it names the file, while the key
    // says where the file was named.
    EXPECT_EQ(line.value("detail", ""), "'hero.glb' has a skin: a MultiMeshInstance3D draws static meshes");
  }
}

TEST_F(MultiMeshLoading, DensityMapsAreLoadedCheckedAndWatched) {
  write("maps/ok.png", testkit::encode_image(testkit::gradient_rgba(4, 2), 4, 2));
  // One pixel over the limit on one side only; the other side is at its minimum.
  write("maps/long.png", testkit::encode_image(testkit::gradient_rgba(8193, 1), 8193, 1));
  write("maps/broken.png", "not an image");
  // This file lies beside the scenes folder, so "../x.png" would reach it if paths counted from
  // the scene file. The last case expects a refusal all the same.
  write("x.png", testkit::encode_image(testkit::gradient_rgba(2, 2), 2, 2));
  // The map belongs to the second of two rules, so the errors must name scatter[1], and the first
  // rule shows what happens without a map.
  auto scene = [](const std::string& map) {
    return std::string(R"({"type": "MultiMeshInstance3D", "name": "Rocks", "mesh": {"primitive": "box"},
                           "scatter": [{"area": [0, 0, 4, 4]}, {"area": [0, 0, 4, 4], "density_map": ")") +
           map + R"("}]})";
  };
  struct Case {
    const char* map;
    const char* code;  // empty: loads
    const char* detail;
    bool watched;
  };
  const Case cases[] = {
      {"maps/ok.png", "", "", true},
      {"maps/long.png", "scene3d.scatter.density_map.invalid", "'maps/long.png' is 8193 x 1 (1 .. 8192 per side)",
       true},
      {"maps/missing.png", "scene3d.scatter.density_map.missing", "'maps/missing.png' could not be read", false},
      {"maps/broken.png", "scene3d.scatter.density_map.invalid", "'maps/broken.png': ", true},
      {"../x.png", "scene3d.scatter.density_map.missing", "'../x.png' is not a path inside the project", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    // Stamps outlive a load; without this, a file stamped by an earlier case could pass for one
    // watched by this case.
    loader_.state().file_stamps.clear();
    testkit::LogCapture log;
    const bool ok = load(scene(c.map));
    bool watched = false;
    for (const auto& [path, stamp] : loader_.state().file_stamps) {
      // A part of the path is enough to match. For "../x.png" only the file name is searched, so a
      // stamp under a resolved path would be noticed too.
      watched = watched || path.find(c.map[0] == '.' ? "x.png" : c.map) != std::string::npos;
    }
    // A file that was read but refused, being too long or no image, is still watched; a missing
    // file or one outside the project is not.
    EXPECT_EQ(watched, c.watched);
    if (!*c.code) {
      ASSERT_TRUE(ok);
      ASSERT_NE(rocks(), nullptr);
      EXPECT_FALSE(rocks()->scatter[0].density_map_data);  // a rule without a map is left alone
      ASSERT_TRUE(rocks()->scatter[1].density_map_data);
      EXPECT_EQ(rocks()->scatter[1].density_map_data->width, 4);
      // One value per pixel: 4 * 2 = 8.
      EXPECT_EQ(rocks()->scatter[1].density_map_data->values.size(), 8u);
      continue;
    }
    EXPECT_FALSE(ok);
    const json line = only_line(log, c.code);
    EXPECT_EQ(line.value("key", ""), "scatter[1].density_map");
    // rfind() from position 0 tests for a prefix, so the broken image's row can leave out the
    // reason that follows the file name.
    EXPECT_EQ(line.value("detail", "").rfind(c.detail, 0), 0u) << line.dump();
  }
}

TEST_F(MultiMeshLoading, DensityMapSidesRunFromOneTo8192) {
  struct Case {
    int64_t w, h;
    bool ok;
  };
  // Both ends of the range pass, and one step over fails on either side. The check is called
  // directly with numbers, so no image of 8192 by 8192 has to be made.
  const Case cases[] = {{8192, 8192, true}, {1, 1, true}, {8193, 1, false}, {1, 8193, false}, {0, 4, false}};
  for (const Case& c : cases) {
    game::Scene3DDiag diag;
    EXPECT_EQ(game::check_density_map_size("m.png", c.w, c.h, "scatter[0].density_map", diag), c.ok)
        << c.w << " x " << c.h;
    if (!c.ok) {
      EXPECT_EQ(diag.fix, "resample the density map");
    }
  }
}

TEST_F(MultiMeshLoading, ScatterOverAMeshGroundIsExpandedOffTheMainThreadBeforeTheLoadReturns) {
  game::LoaderSettings settings;
  settings.workers = 2;
  ASSERT_TRUE(loader_.create_asset_loader(settings));
  textures_.install(loader_);
  ASSERT_TRUE(load(R"({"type": "MeshInstance3D", "name": "Ground", "position": [0, 2, 0],
                       "mesh": {"primitive": "plane", "size": [20, 20]}},
                      {"type": "MultiMeshInstance3D", "name": "Rocks", "mesh": {"primitive": "box"},
                       "instances": [{"position": [0, 5, 0]}],
                       "scatter": [{"surface": "../Ground", "density": 1, "seed": 7}]})"));
  game::MultiMeshInstance3D* mm = rocks();
  ASSERT_NE(mm, nullptr);
  // Nothing has updated the tree since load() returned, so the expansion was finished within the
  // load itself.
  EXPECT_EQ(mm->scatter_state, game::ScatterState::done);
  ASSERT_GT(mm->final_instances.size(), 100u);
  size_t on_ground = 0;
  // rows[1][3] is the height in the instance's transform. The ground stands at y = 2 and the
  // explicit instance at y = 5, so scattered instances count here and the explicit one does not.
  for (const auto& d : mm->final_instances) on_ground += std::abs(d.rows[1][3] - 2.0f) < 1e-4f;
  EXPECT_EQ(on_ground, mm->final_instances.size() - 1);  // all but the explicit one

  renderer_.accept_multimeshes = true;
  mm->render_3d(renderer_);
  ASSERT_EQ(renderer_.created_multimeshes.size(), 1u);
  // One multimesh holds the instances of all chunks, and the chunks are then drawn one by one: one
  // creation, but as many draws as there are chunks.
  EXPECT_EQ(static_cast<size_t>(renderer_.created_multimeshes[0].count), mm->final_instances.size());
  EXPECT_EQ(renderer_.multimesh_draws_3d.size(), mm->chunks.size());
}

TEST_F(MultiMeshLoading, SurfaceFailuresEndTheLoad) {
  testkit::LogCapture log;
  // "Other" is valid by itself and comes first, so the refusal is about its use as a surface. The
  // error names "Rocks", the node that holds the rule, and its key is plain "scatter" without an
  // index.
  EXPECT_FALSE(load(R"({"type": "MultiMeshInstance3D", "name": "Other", "mesh": {"primitive": "box"},
                        "instances": [{}]},
                       {"type": "MultiMeshInstance3D", "name": "Rocks", "mesh": {"primitive": "box"},
                        "scatter": [{"surface": "../Other"}]})"));
  const json line = only_line(log, "scene3d.scatter.surface_unsupported");
  EXPECT_EQ(line.value("node", ""), "Rocks");
  EXPECT_EQ(line.value("key", ""), "scatter");
  // The scene's path stands under "file" in this error, whereas the key refusals above carry it
  // under "path".
  EXPECT_EQ(line.value("file", ""), "scenes/main.json");
}

}  // namespace
