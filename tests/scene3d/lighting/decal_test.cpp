// Decal: its keys with the first problem reported, the three run-time
// setters and the tweens through them, the record it hands the renderer and
// its picking box.
#include "scene3d/lighting/decal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <nlohmann/json.hpp>

#include "anim/tween_fixture.h"
#include "anim/tween_hooks.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene3d/scene3d_tween_hooks.h"
#include "testkit/recording_renderer.h"

namespace game {
namespace {

using Json = nlohmann::json;

// Follows a decal from its JSON keys to what the renderer and the picking code receive.
// parse_decal fills a DecalSettings or reports one problem in a Scene3DDiag, and a Decal node
// carries such settings. The run-time setters refuse a bad value, while the tween rows clamp it
// first and then go through the same setters. Rendering the tree hands the renderer a record that
// shares the decoded images with the node.
constexpr double kPi = 3.14159265358979323846;

TEST(DecalKeys, FirstProblemIsReported) {
  struct Case {
    const char* keys;
    const char* code;  // empty: accepted
    const char* key;
    // The whole message is compared, including the offending value printed as compact JSON such as
    // [3,0,3], so a change of wording in the parser has to be made here too.
    const char* detail;
  };
  // Several rows break more than one rule, and the one they expect fixes the order of the checks.
  // For example, a bad upper_fade is reported before a bad distance_fade_enabled or modulate.
  // Other rows pin the limits: normal_fade takes 0.999 but not 1, and a distance of 100001 is just
  // too far.
  const Case cases[] = {
      // The first check, whatever else is wrong.
      {R"({"cull_mask": 1, "size": 0, "modulate": 5})", "scene3d.decal.cull_mask.unsupported", "cull_mask",
       "godot's Decal.cull_mask picks the render layers a decal paints; Tavric's Decal does not read the drawables' "
       "`layers` yet (only the lights do: light_cull_mask)"},
      {R"({"texture_emission": "e.png"})", "", "", ""},
      {R"({"size": [3, 0.5, 3]})", "scene3d.decal.no_texture", "texture_albedo",
       "a Decal without texture_albedo or texture_emission draws nothing (godot skips it)"},
      {R"({"size": [3, 0, 3], "texture_albedo": "a.png"})", "scene3d.decal.size.invalid", "size",
       "a Decal's 'size' must be [x, y, z] metres, each > 0, got [3,0,3]"},
      {R"({"texture_orm": "", "texture_albedo": "a.png"})", "scene3d.decal.texture_orm.invalid", "texture_orm",
       "a Decal's 'texture_orm' must be the project-relative path of an image (PNG / JPEG), got \"\""},
      {R"({"texture_albedo": 3})", "scene3d.decal.texture_albedo.invalid", "texture_albedo",
       "a Decal's 'texture_albedo' must be the project-relative path of an image (PNG / JPEG), got 3"},
      {R"({"texture_normal": "n.png", "texture_emission": "e.png"})", "scene3d.decal.texture_normal.needs_albedo",
       "texture_normal",
       "a Decal's 'texture_normal' is applied where texture_albedo's alpha is (godot), and this decal has no "
       "texture_albedo"},
      {R"({"texture_orm": "o.png", "texture_normal": "n.png", "texture_emission": "e.png"})",
       "scene3d.decal.texture_normal.needs_albedo", "texture_normal",
       "a Decal's 'texture_normal' is applied where texture_albedo's alpha is (godot), and this decal has no "
       "texture_albedo"},
      {R"({"texture_albedo": "a.png", "normal_fade": 1})", "scene3d.decal.normal_fade.invalid", "normal_fade",
       "a Decal's 'normal_fade' must be a number in [0, 0.999], got 1"},
      {R"({"texture_albedo": "a.png", "normal_fade": 0.999, "sorting_offset": -10000})", "", "", ""},
      {R"({"texture_albedo": "a.png", "distance_fade_begin": 100001})", "scene3d.decal.distance_fade_begin.invalid",
       "distance_fade_begin", "a Decal's 'distance_fade_begin' must be a number in [0, 100000], got 100001"},
      {R"({"texture_albedo": "a.png", "distance_fade_enabled": 1})", "scene3d.decal.distance_fade_enabled.invalid",
       "distance_fade_enabled", "a Decal's 'distance_fade_enabled' must be true / false, got 1"},
      // A number is checked before the flag and the colour.
      {R"({"texture_albedo": "a.png", "distance_fade_enabled": 1, "modulate": 9, "upper_fade": 200})",
       "scene3d.decal.upper_fade.invalid", "upper_fade",
       "a Decal's 'upper_fade' must be a number in [0, 128], got 200"},
      {R"({"texture_albedo": "a.png", "modulate": [1.2, 1, 1, 1]})", "scene3d.decal.modulate.invalid", "modulate",
       "a Decal's 'modulate' must be [r, g, b, a] (sRGB) with every channel in [0, 1], got [1.2,1,1,1]"},
      {R"({"texture_albedo": "a.png", "modulate": [1, 1, 1, 1.5]})", "scene3d.decal.modulate.invalid", "modulate",
       "a Decal's 'modulate' must be [r, g, b, a] (sRGB) with every channel in [0, 1], got [1,1,1,1.5]"},
      {R"({"texture_albedo": "a.png", "modulate": [0, 0, 0, 0]})", "", "", ""},
  };
  for (const Case& c : cases) {
    // Settings and diagnostics are new for each case, so nothing from an earlier failure can show
    // up in a later one.
    DecalSettings s;
    Scene3DDiag d;
    const bool ok = parse_decal(Json::parse(c.keys), s, d);
    EXPECT_EQ(ok, *c.code == '\0') << c.keys;
    // For an accepted case the expected strings are empty, so this also checks that success leaves
    // the diagnostics untouched.
    EXPECT_EQ(d.code, c.code) << c.keys;
    EXPECT_EQ(d.key, c.key) << c.keys;
    EXPECT_EQ(d.detail, c.detail) << c.keys;
  }
}

TEST(DecalKeys, AcceptedKeysAreStoredAndTheReadStartsFromTheDefaults) {
  DecalSettings s;
  // Fills in a path and an image that the JSON below does not mention. Parsing must clear both, or
  // a reused settings object would keep painting with the old texture.
  s.texture_orm = "left/over.png";
  s.images[kDecalOrm] = std::make_shared<DecalImage3D>();
  Scene3DDiag d;
  // The size is given as an object with x, y and z here, the other accepted form beside the array.
  // Several numbers sit right on their limits, such as 16 for emission_energy, 0 for upper_fade
  // and 128 for lower_fade.
  ASSERT_TRUE(parse_decal(Json::parse(R"({"size": {"x": 3, "y": 0.5, "z": 3}, "texture_albedo": "a.png",
      "texture_normal": "n.png", "emission_energy": 16, "albedo_mix": 0, "normal_fade": 0.3, "upper_fade": 0,
      "lower_fade": 128, "distance_fade_begin": 20, "distance_fade_length": 5, "sorting_offset": 2,
      "distance_fade_enabled": true, "modulate": [0.5, 0.25, 1, 0.75]})"),
                          s, d))
      << d.detail;
  EXPECT_EQ(s.size, (Vec3d{3, 0.5, 3}));
  EXPECT_EQ(s.texture_albedo, "a.png");
  EXPECT_EQ(s.texture_normal, "n.png");
  EXPECT_EQ(s.texture_orm, "");
  EXPECT_EQ(s.images[kDecalOrm], nullptr);
  EXPECT_EQ(s.emission_energy, 16.0f);
  EXPECT_EQ(s.albedo_mix, 0.0f);
  EXPECT_EQ(s.normal_fade, 0.3f);
  EXPECT_EQ(s.upper_fade, 0.0f);
  EXPECT_EQ(s.lower_fade, 128.0f);
  EXPECT_EQ(s.distance_fade_begin, 20.0f);
  EXPECT_EQ(s.distance_fade_length, 5.0f);
  EXPECT_EQ(s.sorting_offset, 2.0f);
  EXPECT_TRUE(s.distance_fade_enabled);
  EXPECT_EQ(s.modulate, (Color{0.5f, 0.25f, 1, 0.75f}));
}

TEST(DecalNode, SettersKeepTheOldValueOnARefusal) {
  Decal decal("puddle");
  EXPECT_FALSE(decal.set_albedo_mix(1.5f));
  // NaN is false in any ordered comparison, so a plain check for "below 0 or above 1" would let it
  // through. The setter has to reject it all the same.
  EXPECT_FALSE(decal.set_albedo_mix(NAN));
  // Still the default of 1 after two refusals, so a refused value is neither stored nor clamped.
  EXPECT_EQ(decal.settings.albedo_mix, 1.0f);
  EXPECT_TRUE(decal.set_albedo_mix(0.25f));
  EXPECT_EQ(decal.settings.albedo_mix, 0.25f);
  EXPECT_TRUE(decal.set_emission_energy(16.0f));
  // The upper limit is inclusive: 16 was taken just before, and 16.5 is refused and leaves 16 in
  // place.
  EXPECT_FALSE(decal.set_emission_energy(16.5f));
  EXPECT_FALSE(decal.set_emission_energy(-INFINITY));
  EXPECT_EQ(decal.settings.emission_energy, 16.0f);
  // The range of a colour is the caller's to check; only finiteness counts.
  EXPECT_TRUE(decal.set_modulate({2, 0, 0, 1}));
  // One channel that is not finite refuses the whole colour, so the finite channels are not
  // written either and the earlier colour stays complete.
  EXPECT_FALSE(decal.set_modulate({0, NAN, 0, 1}));
  EXPECT_EQ(decal.settings.modulate, (Color{2, 0, 0, 1}));
}

TEST(DecalNode, TheFrameRecordSharesTheImages) {
  SceneTree tree;
  testkit::RecordingRenderer renderer;
  renderer.available_3d = true;
  static_cast<Camera3D*>(tree.root()->add_child(std::make_unique<Camera3D>("eye")))->make_current();
  auto* decal = static_cast<Decal*>(tree.root()->add_child(std::make_unique<Decal>("puddle")));
  auto image = std::make_shared<DecalImage3D>();
  image->width = image->height = 2;
  // Written straight into the settings, without the parser or an image loader, so the test knows
  // exactly who holds a reference to the image.
  decal->settings.images[kDecalAlbedo] = image;
  decal->settings.size = {3, 0.5, 3};
  decal->settings.albedo_mix = 0.5f;
  decal->settings.sorting_offset = -3.0f;
  decal->set_position({4, 0, -2});
  tree.render(renderer);
  ASSERT_EQ(renderer.decals.size(), 1u);
  const DecalRecord3D& r = renderer.decals[0];
  EXPECT_EQ(r.transform.origin, (Vec3d{4, 0, -2}));
  EXPECT_EQ(r.size, (Vec3d{3, 0.5, 3}));
  // Comparing shared pointers compares addresses, so this passes only if the record refers to the
  // same image and not to a copy of its pixels.
  EXPECT_EQ(r.images[kDecalAlbedo], image);
  EXPECT_EQ(r.images[kDecalNormal], nullptr);
  EXPECT_EQ(r.albedo_mix, 0.5f);
  EXPECT_EQ(r.sorting_offset, -3.0f);
  // The node, the test and the renderer's copy; the node's temporary is gone.
  EXPECT_EQ(image.use_count(), 3);
  // Once the node is gone the renderer's copy still holds the pixels.
  std::unique_ptr<Node> removed = tree.root()->remove_child(decal);
  removed.reset();
  EXPECT_EQ(image.use_count(), 2);
}

TEST(DecalNode, WorldBoxOfATurnedDecal) {
  Decal decal("puddle");
  decal.set_rotation({0, kPi / 4, 0});
  AABB box;
  ASSERT_TRUE(decal.get_world_aabb(nullptr, box));
  // The default decal is 2 units wide on each axis. Turned by 45 degrees about y, its square
  // footprint spans 2 * (cos 45 + sin 45) = 2 * sqrt(2), about 2.83, on x and z, while the height
  // stays 2.
  EXPECT_NEAR(box.size.x, 2 * std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(box.size.z, 2 * std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(box.size.y, 2.0, 1e-9);
}

class DecalTweens : public testing::TweenTreeTest {
 protected:
  void SetUp() override { install_scene3d_tween_hooks(); }
  // The hooks are set globally and not per tree, so they are taken out again to keep them from
  // reaching tests that run later in the same program.
  void TearDown() override { set_tween_scene3d_hooks(nullptr, nullptr); }
};

TEST_F(DecalTweens, RowsWriteThroughTheSettersClamped) {
  auto* decal = add<Decal>("puddle");
  // The target of 100 is far above the limit of 16. The setter on its own would refuse such a
  // value and keep the old one, so the tween has to clamp before it writes, and it ends at exactly
  // 16.
  tweens.start(request(*decal, TweenTargetType::Decal, "emission_energy", TweenValue::number(100), 1.0f));
  tweens.start(request(*decal, TweenTargetType::Decal, "albedo_mix", TweenValue::number(0), 1.0f));
  // With a duration of 0 the end value is written directly. Each channel is repaired by itself:
  // NaN becomes 0, 2 becomes 1, and 0.5 passes unchanged.
  tweens.start(request(*decal, TweenTargetType::Decal, "modulate", TweenValue::color(NAN, 0.5f, 2, 1), 0.0f));
  frame(0.5f);
  EXPECT_FLOAT_EQ(decal->settings.albedo_mix, 0.5f);  // read from the node, halfway to 0
  frame(0.5f);
  EXPECT_EQ(decal->settings.emission_energy, 16.0f);
  EXPECT_EQ(decal->settings.albedo_mix, 0.0f);
  EXPECT_EQ(decal->settings.modulate, (Color{0, 0.5f, 1, 1}));
  // Another node is no decal: its tween cannot read a start value.
  auto* plain = add<Node3D>("plain");
  TweenValue out;
  // Both functions check the type of the node and answer false for anything that is not a Decal,
  // so a mismatched target ends in a refusal and not in a wrong cast.
  EXPECT_FALSE(read_decal_tween_property(*plain, 541, out));
  EXPECT_FALSE(write_decal_tween_property(*plain, 541, TweenValue::number(0)));
}

}  // namespace
}  // namespace game
