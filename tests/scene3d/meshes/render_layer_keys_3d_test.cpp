// The shading, shadow and render-layer keys: which node classes take them,
// the first problem a block reports, and the values they store.
#include "scene3d/meshes/render_layer_keys_3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "scene/nodes3d/camera_3d.h"
#include "scene3d/lighting/light_3d.h"
#include "scene3d/lighting/light_keys_3d.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/meshes/multimesh_instance_3d.h"
#include "particles/particles_3d.h"
#include "scene3d/boards/sprite_3d.h"

namespace game {
namespace {

using nlohmann::json;

// Key blocks written as JSON are parsed onto freshly built nodes, and the return value, the
// Scene3DDiag and the node's fields are compared with what is expected. The main table runs
// parse_render_layers over meshes, boards, particles, lights and plain nodes, each row holding a
// code, the start of a message and a check of the stored value. Separate tests pin the complete
// messages, the shading and shadow keys, and the number checks for masks. Throughout, a refused
// block must leave the node as it was, which is why nodes are inspected after failures as well as
// successes.
std::unique_ptr<Node3D> make(const std::string& type) {
  if (type == "MeshInstance3D") return std::make_unique<MeshInstance3D>("N");
  if (type == "MultiMeshInstance3D") return std::make_unique<MultiMeshInstance3D>("N");
  if (type == "Sprite3D") return std::make_unique<Sprite3D>("N");
  if (type == "Particles3D") return std::make_unique<Particles3D>("N");
  if (type == "Camera3D") return std::make_unique<Camera3D>("N");
  if (type == "Node3D") return std::make_unique<Node3D>("N");
  std::unique_ptr<Node3D> light;
  make_light_node(light, type, "N");
  return light;
}

// Joined to the "is not a ..." opening to form the whole message. The table checks only that
// opening for layers; the test of the full texts compares everything.
const char* kLayersDetailEnd =
    " property: only the lit 3D drawables are in render layers (MeshInstance3D, MultiMeshInstance3D, Sprite3D, "
    "AnimatedSprite3D, GridMap, Terrain3D, WaterSurface3D, Particles3D)";
const char* kLightKeyDetailEnd = " property: it is a light's (DirectionalLight3D / OmniLight3D / SpotLight3D)";
// The middle of the light mask message; the table row adds the key in front and the rejected value
// behind.
const char* kMaskExpected =
    "an integer in [0, 4294967295]: a bit mask of render layers (bit 0 = layer 1; godot's default 4294967295 = "
    "every layer)";

// The cast is checked at run time and, being to a reference, throws std::bad_cast for a node that
// has no render layers, so a wrong row fails instead of reading a stray field.
uint32_t layers_of(Node3D& n) { return dynamic_cast<RenderLayers3D&>(n).render_layers; }
Light3D& light_of(Node3D& n) { return dynamic_cast<Light3D&>(n); }

TEST(RenderLayerKeys, LayersAndLightMasks) {
  // A null stored check means the row looks at the diagnostic only. The limits are tried from both
  // sides: 1048575 is 2^20 - 1, all 20 layers set, and is accepted, while 1048576 is refused and
  // the default of 1 stays. Light masks use all 32 bits, so 4294967295 passes and 4294967296 does
  // not. Type matters as well as value: 3.0 and 1e3 are whole, yet refused because JSON reads them
  // as floats.
  const struct {
    const char* type;
    const char* keys;
    const char* code;    // empty: accepted
    std::string detail;  // empty: not checked; else the start of the detail
    std::function<bool(Node3D&)> stored;
  } cases[] = {
      {"MeshInstance3D", R"({"layers": 1048575})", "", "", [](Node3D& n) { return layers_of(n) == 1048575u; }},
      {"Particles3D", R"({"layers": 0})", "", "", [](Node3D& n) { return layers_of(n) == 0u; }},
      {"Sprite3D", R"({})", "", "", [](Node3D& n) { return layers_of(n) == 1u; }},
      {"MeshInstance3D", R"({"layers": 1048576})", "scene3d.layers.invalid", "", [](Node3D& n) {
         return layers_of(n) == 1u;
       }},
      {"MeshInstance3D", R"({"layers": -1})", "scene3d.layers.invalid", "", nullptr},
      // Whole but written as a float: refused.
      {"MeshInstance3D", R"({"layers": 3.0})", "scene3d.layers.invalid", "", nullptr},
      {"MeshInstance3D", R"({"layers": 1e3})", "scene3d.layers.invalid", "", nullptr},
      {"MeshInstance3D", R"({"layers": "1"})", "scene3d.layers.invalid",
       "'layers' must be an integer in [0, 1048575]: a bit mask of the 20 render layers the node is in (bit 0 = "
       "layer 1; godot VisualInstance3D.layers, default 1), got \"1\"",
       nullptr},
      {"Camera3D", R"({"layers": 5})", "scene3d.layers.unsupported", "'layers' is not a Camera3D", nullptr},
      // A light picks layers; it is in none.
      {"OmniLight3D", R"({"layers": 5})", "scene3d.layers.unsupported", "'layers' is not a OmniLight3D", nullptr},
      {"SpotLight3D", R"({"light_cull_mask": 4294967295, "shadow_caster_mask": 6, "light_volumetric_fog_energy": 0})",
       "", "",
       [](Node3D& n) {
         Light3D& l = light_of(n);
         return l.light_cull_mask == 0xFFFFFFFFu && l.shadow_caster_mask == 6u && l.light_volumetric_fog_energy == 0;
       }},
      {"DirectionalLight3D", R"({"light_cull_mask": 4294967296})", "scene3d.light_cull_mask.invalid",
       std::string("'light_cull_mask' must be ") + kMaskExpected + ", got 4294967296", nullptr},
      // A later bad key leaves the earlier good one unstored.
      {"OmniLight3D", R"({"light_cull_mask": 3, "light_volumetric_fog_energy": 10001})",
       "scene3d.light_volumetric_fog_energy.invalid", "",
       [](Node3D& n) { return light_of(n).light_cull_mask == 0xFFFFFFFFu; }},
      {"OmniLight3D", R"({"shadow_caster_mask": 1.5})", "scene3d.shadow_caster_mask.invalid", "", nullptr},
      {"MeshInstance3D", R"({"light_cull_mask": 2})", "scene3d.light_cull_mask.unsupported",
       std::string("'light_cull_mask' is not a MeshInstance3D") + kLightKeyDetailEnd, nullptr},
      // The first of the light keys in their fixed order is named.
      {"Node3D", R"({"light_volumetric_fog_energy": 1, "shadow_caster_mask": 1})",
       "scene3d.shadow_caster_mask.unsupported", "", nullptr},
  };
  for (const auto& c : cases) {
    // Each row gets its own node and diagnostic, so a value stored or a code set by one row cannot
    // make another pass.
    std::unique_ptr<Node3D> node = make(c.type);
    ASSERT_NE(node, nullptr) << c.type;
    Scene3DDiag diag;
    const bool ok = parse_render_layers(json::parse(c.keys), *node, c.type, diag);
    const std::string what = std::string(c.type) + " " + c.keys;
    // An empty code stands for acceptance, so the return value and the diagnostic must agree:
    // success leaves the code empty, failure fills it.
    EXPECT_EQ(ok, std::string(c.code).empty()) << what;
    EXPECT_EQ(diag.code, c.code) << what;
    if (!c.detail.empty()) {
      // rfind with position 0 can match only at the very start, which makes this a "starts with"
      // test. A row may therefore give just the opening of a long message.
      EXPECT_EQ(diag.detail.rfind(c.detail, 0), 0u) << what << "\n" << diag.detail;
    }
    // An empty std::function converts to false; calling one would throw.
    if (c.stored) {
      EXPECT_TRUE(c.stored(*node)) << what;
    }
  }
}

TEST(RenderLayerKeys, TheUnsupportedTextsAsAnAuthorReadsThem) {
  // The camera takes neither group of keys, so `layers` on it gives the unsupported text rather
  // than a complaint about the value 5.
  Camera3D camera("Eye");
  Scene3DDiag diag;
  EXPECT_FALSE(parse_render_layers(json::parse(R"({"layers": 5})"), camera, "Camera3D", diag));
  EXPECT_EQ(diag.key, "layers");
  EXPECT_EQ(diag.detail, std::string("'layers' is not a Camera3D") + kLayersDetailEnd);
  // The advice depends on which group the key is from: here it explains how lights choose
  // drawables, and for a light's key on a mesh it names the two keys that do the job.
  EXPECT_EQ(diag.fix,
            "remove it (a light's light_cull_mask picks the drawables it lights by their layers; a Trail3D is "
            "unshaded and a Decal is not lit)");
  MeshInstance3D mesh("M");
  // The diagnostic is reused from the camera, so the check below also shows that a new failure
  // overwrites the old advice.
  EXPECT_FALSE(parse_render_layers(json::parse(R"({"shadow_caster_mask": 1})"), mesh, "MeshInstance3D", diag));
  EXPECT_EQ(diag.fix,
            "remove it; to keep a light off this node, give the node `layers` and the light a light_cull_mask "
            "without them");
  // A block that is not an object holds no keys.
  EXPECT_TRUE(parse_render_layers(json::array({1}), camera, "Camera3D", diag));
}

TEST(RenderLayerKeys, ShadingAndCastShadow) {
  {
    Sprite3D board("B");
    Scene3DDiag diag;
    EXPECT_TRUE(parse_shading_mode(json::parse(R"({"shading": "per_pixel", "cast_shadow": "off"})"), board, diag));
    // The modes are stored as numbers; per_pixel, third in the list of accepted words, is 2.
    EXPECT_EQ(board.board.shading, 2);
    // Off is 0 and the default is 1, so this shows that both keys of the block were stored.
    EXPECT_EQ(board.cast_shadow, 0);
  }
  const struct {
    const char* keys;
    const char* code;
    const char* detail;
  } board_cases[] = {
      {R"({"shading": "Flat"})", "scene3d.shading.invalid",
       "'shading' must be \"unshaded\" | \"flat\" | \"per_pixel\", got \"Flat\""},
      {R"({"cast_shadow": false})", "scene3d.cast_shadow.invalid", "'cast_shadow' must be \"on\" | \"off\", got false"},
  };
  for (const auto& c : board_cases) {
    Sprite3D board("B");
    // Read from the untouched board, so the check after the failure does not depend on what the
    // default mode is.
    const uint8_t shading = board.board.shading;
    Scene3DDiag diag;
    EXPECT_FALSE(parse_shading_mode(json::parse(c.keys), board, diag)) << c.keys;
    // Words are matched with their case, so "Flat" is not "flat", and a JSON boolean does not
    // stand in for "on" or "off".
    EXPECT_EQ(diag.code, c.code) << c.keys;
    EXPECT_EQ(diag.detail, c.detail) << c.keys;
    EXPECT_EQ(board.board.shading, shading) << c.keys;
    EXPECT_EQ(board.cast_shadow, 1) << c.keys;
  }
  // Both classes go through the same MeshInstance3D pointer, and the message expected below is the
  // same for both.
  for (bool multi : {false, true}) {
    std::unique_ptr<MeshInstance3D> mesh =
        multi ? std::make_unique<MultiMeshInstance3D>("M") : std::make_unique<MeshInstance3D>("M");
    Scene3DDiag diag;
    // The block also has a valid cast_shadow. It must not be stored, since the refusal of shading
    // applies to the block as a whole.
    EXPECT_FALSE(check_mesh_shading_key(json::parse(R"({"shading": "flat", "cast_shadow": "off"})"), *mesh, diag));
    EXPECT_EQ(diag.code, "scene3d.shading.unsupported");
    // A multimesh is named as the mesh it is.
    EXPECT_EQ(diag.detail,
              "'shading' is not a MeshInstance3D property: a mesh is lit per pixel (flat is the Sprite3D board's "
              "mode)");
    EXPECT_EQ(mesh->material.cast_shadow, 1);
    // The same cast_shadow without the shading key is accepted, so it was the other key that held
    // it back above.
    EXPECT_TRUE(check_mesh_shading_key(json::parse(R"({"cast_shadow": "off"})"), *mesh, diag));
    EXPECT_EQ(mesh->material.cast_shadow, 0);
  }
}

TEST(RenderLayerKeys, WholeNumbersAndMasks) {
  // NaN compares false with everything, so a check written as "below 0 or above the limit" would
  // let it through.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The columns are the three checks: whole and within [0, 10], fits 32 bits, fits 20 bits. Both
  // ends of a range belong to it: 10 passes the first, 4294967295 the second, 1048575 the third. A
  // double holds these integers exactly, so a limit and its neighbour can be told apart. 1e300
  // must be refused by comparison, because converting such a double to an integer type is
  // undefined in C++.
  const struct {
    double value;
    bool whole_to_ten, u32, layers;
  } cases[] = {
      {0, true, true, true},          {10, true, true, true},
      {2.5, false, false, false},     {-1, false, false, false},
      {nan, false, false, false},     {1048575, false, true, true},
      {1048576, false, true, false},  {4294967295.0, false, true, false},
      {4294967296.0, false, false, false}, {1e300, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_whole_number_in_range(c.value, 10), c.whole_to_ten) << c.value;
    EXPECT_EQ(is_u32_mask_value(c.value), c.u32) << c.value;
    EXPECT_EQ(is_render_layer_mask_value(c.value), c.layers) << c.value;
  }
  // Even a limit near the largest double does not admit infinity.
  EXPECT_FALSE(is_whole_number_in_range(std::numeric_limits<double>::infinity(), 1e308));
}

}  // namespace
}  // namespace game
