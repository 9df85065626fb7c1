// MeshInstance3D and Particles3D descriptors through the 3D node factory:
// the mesh steps (glTF or primitive, material value, textures, overrides),
// which node takes which material and draw keys, and the Particles3D keys.
// Every failure is one printed line and no node.
#include "loader/meshes3d/mesh_node_steps.h"

#include "loader/nodes3d/node_keys_3d.h"
#include "../loader_test_support.h"
#include "renderer/rendering_settings.h"
#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "particles/particles_3d.h"
#include "testkit/gltf_writer.h"

namespace loader_test {
namespace {

using Json = nlohmann::json;

// The fixture sends whole node descriptors through loader_.build_node_3d() and reads the outcome
// from the returned node or from the log. build() keeps the printed line about the node in line_,
// and failure() reduces it to the four strings that the tables compare. Both line_ and log_ belong
// to the latest build, so they have to be read before the next one.
class MeshNodeStepsTest : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    game::set_textures_without_gpu(true);
    // tex/missing.png is left out on purpose; the failure cases name it.
    for (const char* t : {"tex/a.png", "tex/n.png"}) write(t, "png");
    testkit::GltfWriter w;
    const int m = w.add_material({{"name", "bark"}});
    // One triangle with one named material: a glTF mesh with a single surface, enough for the tint
    // and override steps to have a file material to work on.
    w.add_root(w.add_node({{"mesh", w.add_mesh({w.triangles(testkit::kTriangle, testkit::kUp, testkit::kUvs, {}, m)})}}));
    const std::vector<uint8_t> glb = w.glb();
    write("props/tree.glb", std::string(glb.begin(), glb.end()));
  }
  void TearDown() override {
    game::set_textures_without_gpu(false);
    // Tests here switch between Pbr and Lambert, and the setting would otherwise carry over into
    // the next test.
    game::set_project_shading_model(game::ShadingModel::Lambert);
  }

  // The node built from `descriptor`, or null with the printed line in `line_`.
  std::unique_ptr<game::Node3D> build(const Json& descriptor) {
    // The log gathers lines until cleared, so without this a failure from an earlier case could be
    // taken for the result of this one.
    log_.clear();
    game::Node3DBuildResult result;
    // A descriptor without "type" is built as a MeshInstance3D, which is why most cases leave it
    // out.
    const std::string type = descriptor.value("type", "MeshInstance3D");
    loader_.build_node_3d(result, descriptor, "/Root/N", "N", type, "scenes/s.json");
    // An empty object and not null: value() throws on a null Json, while here it gives "" when
    // nothing was printed.
    line_ = Json::object();
    for (const Json& j : captured_lines(log_)) {
      // Only lines with a "node" key are about a node; other log lines are passed over. If several
      // match, the last one is kept.
      if (j.is_object() && j.contains("node")) line_ = j;
    }
    // Checked on every build: a result is marked failed exactly when it has no node, so a caller
    // may test either.
    EXPECT_EQ(result.failed, result.node == nullptr) << descriptor.dump();
    return std::move(result.node);
  }
  // The code, key, detail and fix of the printed line.
  std::vector<std::string> failure(const Json& descriptor) {
    // The list has four entries even if the build succeeds or prints nothing. Absent fields become
    // "", so a wrong outcome shows up as a mismatch and not as an exception.
    auto node = build(descriptor);
    EXPECT_FALSE(node) << descriptor.dump();
    return {line_.value("code", ""), line_.value("key", ""), line_.value("detail", ""), line_.value("fix", "")};
  }
  // Holds the keys of every build since textures_.specs was last cleared, in the order they were
  // requested.
  std::vector<std::string> requested_keys() const {
    std::vector<std::string> keys;
    for (const auto& s : textures_.specs) keys.push_back(s.key);
    return keys;
  }

  testkit::LogCapture log_;
  Json line_;
};

// A valid mesh for the cases that test some other key; without one the build would stop at
// scene3d.mesh.missing.
Json box() { return {{"primitive", "box"}, {"size", {1, 1, 1}}}; }

TEST_F(MeshNodeStepsTest, MeshStepFailuresNameTheirKeyAndWords) {
  // The absent texture is named in the base file only. leaf adds just uv_scale, so its failure can
  // come only through "$extends".
  write("mats/bad.material3d.json", R"({"albedo_texture": "tex/missing.png"})");
  write("mats/leaf.material3d.json", R"({"$extends": "mats/bad.material3d.json", "uv_scale": [2, 2]})");
  struct Case {
    Json descriptor;
    // Detail and fix are matched by their beginning, so a case can give as much of the text as
    // matters; "" accepts any text.
    std::vector<std::string> expected;  // code, key, detail (start), fix (start)
  };
  // Where a descriptor has two faults, the expected one shows which step runs first: the missing
  // mesh file wins over the bad "cull", and uv_offset wins over metallic. For extra_cull_margin,
  // 16384.5 and -1 lie just outside the two ends of [0, 16384]. The sway weight is case sensitive:
  // "Top" is refused and the fix offers "top".
  const Case cases[] = {
      {{{"type", "MeshInstance3D"}},
       {"scene3d.mesh.missing", "mesh", "a MeshInstance3D needs a 'mesh'",
        "add \"mesh\": {\"primitive\": \"box\", \"size\": [1, 1, 1]} (box / plane / sphere / cylinder)"}},
      // The loader's record under "mesh"; the bad material is never read.
      {{{"mesh", "props/none.glb"}, {"material", {{"cull", "sideways"}}}},
       {"mesh.file.missing", "mesh", "", "check the path (project-root relative .glb / .gltf)"}},
      {{{"mesh", box()}, {"material", {{"albedo_texture", "tex/missing.png"}}}},
       {"scene3d.material.albedo_texture.missing", "material.albedo_texture", "'tex/missing.png' could not be loaded",
        "check the path (project-root relative PNG)"}},
      {{{"mesh", box()}, {"material", "mats/leaf.material3d.json"}},
       {"scene3d.material.albedo_texture.missing", "material.albedo_texture", "'tex/missing.png' could not be loaded",
        "check the path (project-root relative PNG)"}},
      {{{"mesh", box()}, {"shading", "flat"}},
       {"scene3d.shading.unsupported", "shading", "'shading' is not a MeshInstance3D property", "remove it;"}},
      {{{"mesh", box()}, {"specular", 0.5}},
       {"scene3d.specular.unsupported", "specular", "'specular' is not a MeshInstance3D node property",
        "move it into the material block: \"material\": {\"specular\": ...} (like albedo_texture / uv_scale)"}},
      {{{"mesh", box()}, {"uv_scroll", {0, 1}}},
       {"scene3d.uv_scroll.unsupported", "uv_scroll", "'uv_scroll' is not a MeshInstance3D node property",
        "move it into the material block: \"material\": {\"uv_scroll\": ...} (like uv_scale)"}},
      // The draw key before the material key.
      {{{"mesh", box()}, {"metallic", 1}, {"uv_offset", {0, 0}}},
       {"scene3d.uv_offset.unsupported", "uv_offset", "'uv_offset' is not a MeshInstance3D node property", "move"}},
      {{{"mesh", box()}, {"extra_cull_margin", 16384.5}},
       {"scene3d.extra_cull_margin.invalid", "extra_cull_margin", "'extra_cull_margin' must be metres in [0, 16384]",
        "write 'extra_cull_margin' as metres"}},
      {{{"mesh", box()}, {"extra_cull_margin", -1}},
       {"scene3d.extra_cull_margin.invalid", "extra_cull_margin", "'extra_cull_margin' must be", "write"}},
      {{{"mesh", box()}, {"sway", {{"amplitude", 0.1}, {"weight", "Top"}}}},
       {"scene3d.sway.invalid", "sway.weight", "'sway.weight' must be", "fix sway.weight (\"top\""}},
      {{{"mesh", box()}, {"material_override", {{"albedo_color", {1, 0, 0, 1}}}}},
       {"scene3d.material_override.unsupported", "material_override", "", ""}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> got = failure(c.descriptor);
    // ASSERT stops the test here, before the indexing below could run past the end of a short
    // list.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], c.expected[0]) << c.descriptor.dump();
    EXPECT_EQ(got[1], c.expected[1]) << c.descriptor.dump();
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with". An empty expected string is found at 0 too and passes.
    EXPECT_EQ(got[2].rfind(c.expected[2], 0), 0u) << got[2];
    EXPECT_EQ(got[3].rfind(c.expected[3], 0), 0u) << got[3];
  }
  // The material file chain follows the detail.
  const std::vector<std::string> chained = failure({{"mesh", box()}, {"material", "mats/leaf.material3d.json"}});
  // Both files have to be named: the one the descriptor points at and the one that really holds
  // the bad path.
  EXPECT_NE(chained[2].find("mats/leaf.material3d.json"), std::string::npos) << chained[2];
  EXPECT_NE(chained[2].find("mats/bad.material3d.json"), std::string::npos) << chained[2];
}

TEST_F(MeshNodeStepsTest, PrimitiveMaterialLoadsItsTexturesAndKeepsTheNodeDrawKeys) {
  struct Case {
    const char* filter;
    std::vector<std::string> keys;
  };
  // The normal map is requested as data and the albedo as colour; "linear" adds "#mip" to both,
  // "nearest" to neither.
  const Case cases[] = {{"nearest", {"tex/a.png", "tex/n.png#data"}},
                        {"linear", {"tex/a.png#mip", "tex/n.png#data#mip"}}};
  for (const Case& c : cases) {
    textures_.specs.clear();
    // The node's draw keys stand beside a full material block, and both end up in the same
    // mesh.material. A block that replaced the whole value after the draw keys were read would
    // lose them. The margin of 16384 is the top of the allowed range and is accepted.
    auto node = build({{"mesh", box()},
                       {"extra_cull_margin", 16384},
                       {"cast_shadow", "off"},
                       {"sway", {{"amplitude", 0.25}, {"frequency", 2}}},
                       {"material",
                        {{"texture_filter", c.filter},
                         {"albedo_texture", "tex/a.png"},
                         {"normal_texture", "tex/n.png"},
                         {"albedo_color", {1, 0, 0, 1}}}}});
    ASSERT_TRUE(node) << line_.dump();
    EXPECT_EQ(requested_keys(), c.keys) << c.filter;
    // The cast is valid because the descriptor has no "type" and so builds a MeshInstance3D; the
    // ASSERT above rules out null.
    auto& mesh = static_cast<game::MeshInstance3D&>(*node);
    EXPECT_EQ(mesh.primitive().kind, 0u);
    // A primitive has no file asset. This is the same state in which material overrides are
    // refused.
    EXPECT_FALSE(mesh.mesh());
    EXPECT_TRUE(mesh.material.albedo_texture && mesh.material.normal_texture);
    // The loader pins the texture for the scene, looked up by its address.
    EXPECT_EQ(loader_.scene_pins().count(mesh.material.albedo_texture.get()), 1u);
    EXPECT_EQ(mesh.material.albedo_color, (game::Color{1, 0, 0, 1}));
    // extra_cull_margin is stored under another name, bounds_margin, and the "off" of cast_shadow
    // becomes 0.
    EXPECT_EQ(mesh.material.bounds_margin, 16384.0f);
    EXPECT_EQ(mesh.material.cast_shadow, 0u);
    EXPECT_EQ(mesh.material.sway.amplitude, 0.25f);
    EXPECT_EQ(mesh.material.sway.frequency, 2.0f);
  }
}

// With no material block at all the default must still come from the project's model, and not from
// a fixed value in the node's constructor.
TEST_F(MeshNodeStepsTest, RoughnessWithoutAMaterialFollowsTheShadingModel) {
  const std::pair<game::ShadingModel, float> cases[] = {{game::ShadingModel::Pbr, 1.0f},
                                                        {game::ShadingModel::Lambert, 0.5f}};
  for (const auto& [model, roughness] : cases) {
    // Set before the build, which is when the default is chosen. Pbr gives 1.0 and Lambert 0.5.
    game::set_project_shading_model(model);
    auto node = build({{"mesh", box()}});
    ASSERT_TRUE(node) << line_.dump();
    EXPECT_EQ(static_cast<game::MeshInstance3D&>(*node).material.roughness, roughness);
    // The draw parameters are checked as well, so that the stored value and the drawn one cannot
    // drift apart.
    EXPECT_EQ(static_cast<game::MeshInstance3D&>(*node).base_draw_params().roughness, roughness);
  }
}

TEST_F(MeshNodeStepsTest, GltfMeshTakesTheTintAndOverrides) {
  // On a glTF mesh "material" is a tint over the file's materials and "material_override" replaces
  // them. One descriptor may carry both, and each is stored in its own place.
  auto node = build({{"mesh", "props/tree.glb"},
                     {"material", {{"albedo_color", {0.5, 0.5, 0.5, 1}}}},
                     {"material_override", {{"albedo_color", {0, 1, 0, 1}}}}});
  ASSERT_TRUE(node) << line_.dump();
  auto& mesh = static_cast<game::MeshInstance3D&>(*node);
  ASSERT_TRUE(mesh.mesh());
  EXPECT_EQ(mesh.mesh_path, "props/tree.glb");
  // The tint is stored as written, 0.5 per channel; it is not yet multiplied with the file's
  // colour here.
  EXPECT_EQ(mesh.material.albedo_color, (game::Color{0.5f, 0.5f, 0.5f, 1}));
  EXPECT_TRUE(mesh.material_override.present);

  // The reduced glTF block refuses a full material key, naming the files.
  write("mats/tex.material3d.json", R"({"albedo_texture": "tex/a.png"})");
  // albedo_texture is valid for a primitive's material but not for a glTF mesh, whose textures
  // come from the file.
  const std::vector<std::string> got = failure({{"mesh", "props/tree.glb"}, {"material", "mats/tex.material3d.json"}});
  EXPECT_EQ(got[1].rfind("material", 0), 0u) << got[1];
  EXPECT_NE(got[2].find("mats/tex.material3d.json"), std::string::npos) << got[2];
}

TEST_F(MeshNodeStepsTest, OtherNodesRefuseBoardAndMeshKeysWithWhereTheyBelong) {
  // Ends inside an open quote. The cases add the key and the closing quote, as in only_boards +
  // "metallic'".
  const std::string only_boards = "only Sprite3D / AnimatedSprite3D (node keys) and MeshInstance3D (its material) draw with '";
  struct Case {
    Json descriptor;
    std::string code, detail, fix;  // "" code: the key passes these checks
  };
  // The advice depends on the node type: a GridMap is sent to a material block for blend_mode,
  // while a Particles3D is told which nodes draw with it. Two types take part of the material
  // keys: WaterSurface3D passes roughness but not metallic, and Decal passes emission_energy but
  // not emission. With several bad keys the order is multimesh, draw, then material, so chunk_size
  // hides metallic and uv_offset hides metallic.
  const Case cases[] = {
      {{{"type", "Camera3D"}, {"sway", {{"amplitude", 1}}}},
       "scene3d.sway.unsupported",
       "'sway' is not a Camera3D property",
       "only Sprite3D / AnimatedSprite3D / MeshInstance3D sway (a GridMap / terrain does not): put the swaying plants "
       "on their own nodes"},
      {{{"type", "GridMap"}, {"blend_mode", "additive"}},
       "scene3d.blend_mode.unsupported",
       "'blend_mode' is not a GridMap property",
       "a GridMap takes 'blend_mode' in a material block (the MeshLibrary item's / the terrain's \"material\")"},
      {{{"type", "GridMap"}, {"uv_offset", {0, 0}}, {"metallic", 1}},
       "scene3d.uv_offset.unsupported",
       "'uv_offset' is not a GridMap property",
       "a GridMap takes 'uv_offset' in a material block (the MeshLibrary item's / the terrain's \"material\")"},
      {{{"type", "Node3D"}, {"disable_fog", true}},
       "scene3d.disable_fog.unsupported",
       "'disable_fog' is not a Node3D property",
       "only Sprite3D / AnimatedSprite3D / MeshInstance3D draw with 'disable_fog'"},
      {{{"type", "Terrain3D"}, {"extra_cull_margin", 1}},
       "scene3d.extra_cull_margin.unsupported",
       "'extra_cull_margin' is not a Terrain3D property",
       "only MeshInstance3D takes extra_cull_margin (a GridMap / terrain cell's box is not grown: keep a vertex() "
       "displacement on those within the cell)"},
      {{{"type", "WaterSurface3D"}, {"roughness", 0.2}}, "", "", ""},
      {{{"type", "WaterSurface3D"}, {"metallic", 1}},
       "scene3d.metallic.unsupported",
       "'metallic' is not a WaterSurface3D property",
       only_boards + "metallic'"},
      {{{"type", "Decal"}, {"emission_energy", 2}}, "", "", ""},
      {{{"type", "Decal"}, {"emission", {1, 1, 1, 1}}},
       "scene3d.emission.unsupported",
       "'emission' is not a Decal property",
       only_boards + "emission'"},
      // The multimesh keys are refused before the draw and material keys.
      {{{"type", "Node3D"}, {"chunk_size", 8}, {"metallic", 1}},
       "scene3d.chunk_size.unsupported",
       "'chunk_size' is not a Node3D property (Tavric reads it on a MultiMeshInstance3D: per instance)",
       "make the node a MultiMeshInstance3D (its \"mesh\" drawn at every instance), or remove the key"},
      {{{"type", "GridMap"}, {"blend_mode", "additive"}, {"lods", Json::array()}},
       "scene3d.lods.unsupported",
       "'lods' is not a GridMap property (Tavric reads it on a MultiMeshInstance3D: per instance)",
       "make the node a MultiMeshInstance3D (its \"mesh\" drawn at every instance), or remove the key"},
      {{{"type", "Particles3D"}, {"blend_mode", "additive"}},
       "scene3d.blend_mode.unsupported",
       "'blend_mode' is not a Particles3D property",
       "only Sprite3D / AnimatedSprite3D / MeshInstance3D draw with 'blend_mode'"},
  };
  for (const Case& c : cases) {
    auto node = build(c.descriptor);
    // For a key that is accepted, the node may still be null for another reason, so the only check
    // is that no ".unsupported" line was printed.
    if (c.code.empty()) {
      // A later reader may still want more of the node (a Decal its texture).
      EXPECT_EQ(line_.value("code", "").find(".unsupported"), std::string::npos) << line_.dump();
      continue;
    }
    EXPECT_FALSE(node) << c.descriptor.dump();
    EXPECT_EQ(line_.value("code", ""), c.code) << c.descriptor.dump();
    // Compared in full here, unlike the mesh step failures, because the wording tells the reader
    // where the key belongs.
    EXPECT_EQ(line_.value("detail", ""), c.detail);
    EXPECT_EQ(line_.value("fix", ""), c.fix);
  }
}

TEST_F(MeshNodeStepsTest, Particles3DKeysAndResource) {
  struct Case {
    Json descriptor;
    std::string code, key;  // "" code: built
  };
  // above_ui is reported ahead of material when both are present. An empty path and a number share
  // one code for particles. For render_priority, 127 is accepted and 128 is the first value
  // refused. The last two cases build a node although no particle resource can be found.
  const Case cases[] = {
      {{{"above_ui", true}, {"material", {}}}, "scene3d.above_ui.unsupported", "above_ui"},
      {{{"sub_emitters", Json::array()}}, "scene3d.sub_emitters.unsupported", "sub_emitters"},
      {{{"material", {}}}, "scene3d.material.unsupported", "material"},
      {{{"particles", ""}}, "scene3d.particles.invalid", "particles"},
      {{{"particles", 3}}, "scene3d.particles.invalid", "particles"},
      {{{"emitting", "no"}}, "scene3d.emitting.invalid", "emitting"},
      {{{"render_priority", 128}}, "scene3d.render_priority.invalid", "render_priority"},
      {{{"render_priority", 127}, {"emitting", false}, {"particles", "fx/none.particles.json"}}, "", ""},
      {Json::object(), "", ""},
  };
  for (const Case& c : cases) {
    // Copied because the table is const and the type still has to be added.
    Json d = c.descriptor;
    d["type"] = "Particles3D";
    auto node = build(d);
    if (!c.code.empty()) {
      EXPECT_FALSE(node) << d.dump();
      EXPECT_EQ(line_.value("code", ""), c.code) << d.dump();
      EXPECT_EQ(line_.value("key", ""), c.key) << d.dump();
      continue;
    }
    ASSERT_TRUE(node) << d.dump() << " " << line_.dump();
    auto& p = static_cast<game::Particles3D&>(*node);
    // The fallbacks given to value() are the expected defaults for absent keys: no path, emitting,
    // and priority 0.
    EXPECT_EQ(p.particles_path, d.value("particles", ""));
    EXPECT_EQ(p.emitting, d.value("emitting", true));
    EXPECT_EQ(p.render_priority, d.value("render_priority", 0));
    // Building the node must not draw any random numbers, so the generator is still at its initial
    // state.
    EXPECT_EQ(p.system.rng.state, game::ParticleRng::kInitialState);
    // The missing resource is the resource loader's line, not a node failure.
    EXPECT_FALSE(lines_with_code(log_, "particles.file.missing").empty()) << d.dump();
  }
  // A written but empty path is refused, while leaving the key out builds a node, as the last case
  // in the table shows. The message ends with the offending value, here a pair of empty quotes.
  const std::vector<std::string> got = failure({{"type", "Particles3D"}, {"particles", ""}});
  EXPECT_EQ(got[2], "'particles' must be a *.particles.json path (a \"dimension\": \"3d\" resource), got \"\"");
}

}  // namespace
}  // namespace loader_test
