// The light members as scripts use them: values reach the node's fields,
// every refusal has its text and keeps the old value, the spot's cone and
// its shadow guard each other, and the sun's splits stay valid for its
// cascade count whichever member moves.
#include "api_fixture.h"
#include "scene3d/lighting/light_3d.h"

namespace api_test {
namespace {

// Places one light of each kind under the root and gives scripts the locals Sun, Omni and Spot.
// The typed pointers sun_, omni_ and spot_ show the stored fields, which matters where script
// value and field differ, as with the shadow mode.
class LightMembersTest : public ScriptApiTest {
 protected:
  void SetUp() override {
    ScriptApiTest::SetUp();
    sun_ = add(std::make_unique<game::DirectionalLight3D>("Sun"));
    omni_ = add(std::make_unique<game::OmniLight3D>("Omni"));
    spot_ = add(std::make_unique<game::SpotLight3D>("Spot"));
    prelude_ =
        "local root = Engine.tree_root(); local Sun = root:get_node('Sun'); local Omni = root:get_node('Omni'); "
        "local Spot = root:get_node('Spot'); ";
  }
  // Hands the node to the tree and returns a borrowed pointer of its own type. add_child returns a
  // base pointer, and the cast back is valid because the object came in as a T.
  template <class T>
  T* add(std::unique_ptr<T> node) {
    return static_cast<T*>(tree_->root()->add_child(std::move(node)));
  }
  // Runs each step in order; a step expects "ok" or its error text.
  void steps(const std::vector<std::pair<std::string, std::string>>& list) {
    // Compares the whole text, unlike the prefix test used for the refusal table. State carries
    // over from one step to the next, and EXPECT does not stop the loop, so the first failing step
    // is the one to look at: later ones may fail because of it.
    for (const auto& [body, want] : list) EXPECT_EQ(error_of(body), want) << body;
  }

  game::DirectionalLight3D* sun_ = nullptr;
  game::OmniLight3D* omni_ = nullptr;
  game::SpotLight3D* spot_ = nullptr;
};

// Middle part of a message used from both sides. The caller puts the refused write in front and
// the angle behind, as in "Light3D.shadow = true" + this + "90.000000)".
const std::string kSpotShadow =
    ": a SpotLight3D with shadow = true needs spot_angle below 90 degrees (one perspective shadow map cannot see a "
    "180-degree cone; spot_angle ";
// The order rule applies to parallel_4_splits. The comparisons are strict, so two equal splits are
// refused too.
const std::string kOrder =
    "parallel_4_splits needs increasing splits: 0 < directional_shadow_split_1 < directional_shadow_split_2 < "
    "directional_shadow_split_3 < 1";
// The range rule of the validator. It leaves out 1, while the range check on a single split still
// lets 1 through.
const std::string kFraction = "every split is a fraction of the shadowed view depth in (0, 1)";
// Ends the message when a split was written. A refused mode change ends with its own hint instead,
// "(set the splits first)".
const std::string kSplitTail =
    " (set them from the near end when moving them all nearer, from the far end when moving them farther)";

TEST_F(LightMembersTest, WritesReachTheFieldsAndReadBack) {
  // Many of these are the ends of closed ranges: energy 0, shadow_blur 4, attenuation 8, fog
  // energy 10000 and distance_fade_begin 100000 must all be accepted.
  ASSERT_EQ(error_of("Omni.color = {r = 5, g = -1, b = 0}; Omni.energy = 0; Omni.shadow = true; "
                     "Omni.shadow_blur = 4; Omni.shadow_opacity = 0.25; Omni.shadow_color = {r = 0.2, g = 0.2, b = 0.2}; "
                     "Omni.light_cull_mask = 4294967295; Omni.shadow_caster_mask = 0; "
                     "Omni.light_volumetric_fog_energy = 10000; Omni.range = 12; Omni.attenuation = 8; "
                     "Omni.distance_fade_enabled = true; Omni.distance_fade_begin = 100000; "
                     "Omni.distance_fade_shadow = 0; Omni.distance_fade_length = 2.5"),
            "ok");
  // Any four numbers are stored as given, alpha defaulting to 1.
  EXPECT_EQ(eval("Omni.color.r, Omni.color.g, Omni.color.b, Omni.color.a"), "5\t-1\t0\t1");
  EXPECT_EQ(omni_->color, (game::Color{5, -1, 0, 1}));
  // Even infinity is stored for color, whereas energy and shadow_color refuse values outside their
  // ranges. The next write puts a finite colour back.
  ASSERT_EQ(error_of("Omni.color = {g = math.huge}"), "ok");
  EXPECT_EQ(eval("Omni.color.g"), "inf");
  ASSERT_EQ(error_of("Omni.color = {r = 5, g = -1, b = 0}"), "ok");
  // 0.2 has no exact 32-bit form, so reading the float back as a Lua double prints
  // 0.20000000298023224. The value 0.25 is exact and prints unchanged.
  EXPECT_EQ(eval("Omni.energy, Omni.shadow, Omni.shadow_blur, Omni.shadow_opacity, Omni.shadow_color.g, "
                 "Omni.shadow_color.a"),
            "0\ttrue\t4\t0.25\t0.20000000298023224\t1");
  // 4294967295 is 2^32 - 1, all 32 bits set. It must pass through Lua's double and into an
  // unsigned field without being cut to a signed range.
  EXPECT_EQ(omni_->light_cull_mask, 0xFFFFFFFFu);
  EXPECT_EQ(omni_->shadow_caster_mask, 0u);
  EXPECT_EQ(eval("Omni.light_cull_mask, Omni.light_volumetric_fog_energy, Omni.range, Omni.attenuation"),
            "4294967295\t10000\t12\t8");
  EXPECT_EQ(eval("Omni.distance_fade_enabled, Omni.distance_fade_begin, Omni.distance_fade_shadow, "
                 "Omni.distance_fade_length"),
            "true\t100000\t0\t2.5");
  EXPECT_TRUE(omni_->distance_fade_enabled);

  // A half angle of 180 is accepted here because the spot's shadow is still off.
  ASSERT_EQ(error_of("Sun.directional_shadow_mode = 'parallel_2_splits'; Sun.directional_shadow_blend_splits = true; "
                     "Spot.spot_angle = 180; Spot.spot_angle_attenuation = 128; Spot.range = 3"),
            "ok");
  EXPECT_EQ(eval("Sun.directional_shadow_mode, Sun.directional_shadow_blend_splits, Spot.spot_angle, "
                 "Spot.spot_angle_attenuation, Spot.range"),
            "parallel_2_splits\ttrue\t180\t128\t3");
  // Scripts see the mode as a name, the node stores a number: parallel_2_splits is 1.
  EXPECT_EQ(sun_->directional_shadow_mode, 1);
  EXPECT_FLOAT_EQ(spot_->spot_angle, 180.0f);
}

TEST_F(LightMembersTest, EveryRefusalSaysWhatIsWrongAndKeepsTheOldValue) {
  // body is the refused write and message the start of its error. kept is an expression evaluated
  // afterwards, and old_value is the text it must still give.
  struct Case {
    std::string body;
    std::string message;
    std::string kept;
    std::string old_value;
  };
  // One text serves both masks, so it names both members and not the one that was written.
  const std::string mask =
      "a light's light_cull_mask / shadow_caster_mask must be an integer bit mask in [0, 4294967295] (bit 0 = render "
      "layer 1; got ";
  // Shared by three distances in the same way; a row adds the printed number and the closing
  // bracket.
  const std::string fade =
      "a light's distance_fade_begin / distance_fade_shadow / distance_fade_length (metres) must be a finite number "
      "in [0, 100000] (got ";
  // Each row starts from the default values, since none of the rows before may have changed
  // anything. 2^32 is one above the largest mask. "invalid argument #3" is the wrong-type error: a
  // Lua __newindex handler gets object, key and value, so the value is the third. {a = 0.5} is
  // reported with r, g and b as 1 because missing channels are filled in. 'Orthogonal' fails on
  // its capital letter.
  const std::vector<Case> cases = {
      {"Omni.energy = -0.5", "Light3D.energy must be a finite number >= 0 (got -0.500000)", "Omni.energy", "1"},
      {"Omni.energy = 0/0", "Light3D.energy must be a finite number >= 0 (got ", "Omni.energy", "1"},
      {"Omni.color = 3", "invalid argument #3", "Omni.color.r", "1"},
      {"Omni.shadow = 1", "invalid argument #3", "Omni.shadow", "false"},
      {"Omni.shadow_blur = 4.5",
       "Light3D.shadow_blur (the shadow map's filter radius in texels: 0 = one hard tap, 1 = the 3x3 PCF) must be a "
       "finite number in [0, 4] (got 4.500000)",
       "Omni.shadow_blur", "1"},
      {"Omni.shadow_opacity = -0.1",
       "Light3D.shadow_opacity (how much light the shadow blocks) must be a finite number in [0, 1] (got -0.100000)",
       "Omni.shadow_opacity", "1"},
      {"Omni.shadow_color = {a = 0.5}",
       "Light3D.shadow_color must be a Color with r, g, b in [0, 1] and a = 1 (the colour the blocked light keeps; "
       "the strength is shadow_opacity), got (1.000000, 1.000000, 1.000000, 0.500000)",
       "Omni.shadow_color.r", "0"},
      {"Omni.shadow_color = {r = 1.5, g = 0, b = 0}", "Light3D.shadow_color must be a Color", "Omni.shadow_color.r",
       "0"},
      {"Omni.light_cull_mask = 2^32", mask + "4294967296.000000)", "Omni.light_cull_mask", "4294967295"},
      {"Omni.light_cull_mask = 1.5", mask + "1.500000)", "Omni.light_cull_mask", "4294967295"},
      {"Omni.shadow_caster_mask = -1", mask + "-1.000000)", "Omni.shadow_caster_mask", "4294967295"},
      {"Omni.light_volumetric_fog_energy = 10001",
       "Light3D.light_volumetric_fog_energy (x its in-scatter in the volumetric fog) must be a finite number in [0, "
       "10000] (got 10001.000000)",
       "Omni.light_volumetric_fog_energy", "1"},
      {"Omni.range = 0", "range (metres) must be a finite number > 0 (got 0.000000)", "Omni.range", "5"},
      {"Spot.range = -2", "range (metres) must be a finite number > 0 (got -2.000000)", "Spot.range", "5"},
      {"Omni.attenuation = 8.5",
       "attenuation (distance exponent) must be a finite number in [0, 8] (got 8.500000)", "Omni.attenuation", "1"},
      {"Spot.distance_fade_length = -1", fade + "-1.000000)", "Spot.distance_fade_length", "10"},
      {"Omni.distance_fade_begin = 100001", fade + "100001.000000)", "Omni.distance_fade_begin", "40"},
      {"Spot.spot_angle = 0",
       "SpotLight3D.spot_angle (half angle, degrees) must be a finite number in (0, 180] (got 0.000000)",
       "Spot.spot_angle", "45"},
      {"Spot.spot_angle = 180.5",
       "SpotLight3D.spot_angle (half angle, degrees) must be a finite number in (0, 180] (got 180.500000)",
       "Spot.spot_angle", "45"},
      {"Spot.spot_angle_attenuation = 0",
       "SpotLight3D.spot_angle_attenuation must be a finite number in (0, 128] (got 0.000000)",
       "Spot.spot_angle_attenuation", "1"},
      {"Sun.directional_shadow_mode = 'Orthogonal'",
       "DirectionalLight3D.directional_shadow_mode must be 'orthogonal', 'parallel_2_splits' or 'parallel_4_splits', "
       "got 'Orthogonal'",
       "Sun.directional_shadow_mode", "orthogonal"},
      {"Sun.directional_shadow_blend_splits = 'yes'", "invalid argument #3", "Sun.directional_shadow_blend_splits",
       "false"},
      // The fade fields of a sun have no members: it reaches everywhere.
      {"Sun.distance_fade_begin = 1", "NodeHandle: cannot write 'distance_fade_begin'.", "Sun.energy", "1"},
      // Spot members stay on the spot.
      {"Omni.spot_angle = 30", "NodeHandle: cannot write 'spot_angle'.", "Spot.spot_angle", "45"},
  };
  for (const Case& c : cases) {
    // The write and the read back are separate scripts, because the error ends the first one.
    const std::string got = error_of(c.body);
    EXPECT_EQ(got.rfind(c.message, 0), 0u) << c.body << "\n  got: " << got;
    // For a member the node does not have, the expression reads something else: Sun.energy, or the
    // angle of the real spot, to show that nothing nearby was disturbed.
    EXPECT_EQ(eval(c.kept), c.old_value) << c.body;
  }
}

TEST_F(LightMembersTest, ASpotShadowNeedsAConeBelowNinetyDegrees) {
  // The guard works from both sides. At 90 the shadow cannot be switched on, since the limit is
  // strict. At 89.9 it can, and from then on the angle may not go to 90 or above. With the shadow
  // off again the angle is free up to 180.
  steps({
      {"Spot.spot_angle = 90", "ok"},
      {"Spot.shadow = true", "Light3D.shadow = true" + kSpotShadow + "90.000000)"},
      {"Spot.spot_angle = 89.9; Spot.shadow = true", "ok"},
      {"Spot.spot_angle = 95", "SpotLight3D.spot_angle" + kSpotShadow + "95.000000)"},
      {"Spot.spot_angle = 90", "SpotLight3D.spot_angle" + kSpotShadow + "90.000000)"},
      {"Spot.shadow = false; Spot.spot_angle = 95", "ok"},
      {"Spot.spot_angle = 180", "ok"},
  });
  // The end state follows from the last two steps, and the refused angles 95 and 90 in between
  // left no trace.
  EXPECT_FALSE(spot_->shadow);
  EXPECT_FLOAT_EQ(spot_->spot_angle, 180.0f);
  // Only a spot has the cone: an omni light's shadow switches on freely.
  EXPECT_EQ(error_of("Omni.shadow = true"), "ok");
}

TEST_F(LightMembersTest, SplitsStayValidForTheCascadeCount) {
  // The first message shows splits 1 and 3 at 0.1 and 0.5, so 0.6 for split 2 would pass split 3.
  // Raising split 3 to 0.7 first gives 0.1 < 0.6 < 0.7, valid after each write. Writing 1 to split
  // 1 breaks the order as well, but the fraction text is expected, so that rule must be tested
  // before the order. Under orthogonal, 0.9 is accepted for split 1, and that is what later blocks
  // the return to four cascades.
  steps({
      {"Sun.directional_shadow_mode = 'parallel_4_splits'", "ok"},
      {"Sun.directional_shadow_split_2 = 0.6",
       "DirectionalLight3D.directional_shadow_split_2 = 0.600000 would make the splits 0.100000 / 0.600000 / "
       "0.500000: " + kOrder + kSplitTail},
      // Moving them farther from the far end keeps every step valid.
      {"Sun.directional_shadow_split_3 = 0.7; Sun.directional_shadow_split_2 = 0.6", "ok"},
      // Exactly 1 passes the range and fails the validator.
      {"Sun.directional_shadow_split_1 = 1",
       "DirectionalLight3D.directional_shadow_split_1 = 1.000000 would make the splits 1.000000 / 0.600000 / "
       "0.700000: " + kFraction + kSplitTail},
      {"Sun.directional_shadow_split_3 = 0",
       "DirectionalLight3D.directional_shadow_split_3 (a fraction of the shadowed view depth) must be a finite number "
       "in (0, 1] (got 0.000000)"},
      {"Sun.directional_shadow_split_1 = 1.5",
       "DirectionalLight3D.directional_shadow_split_1 (a fraction of the shadowed view depth) must be a finite number "
       "in (0, 1] (got 1.500000)"},
      // Fewer cascades do not order the splits.
      {"Sun.directional_shadow_mode = 'orthogonal'; Sun.directional_shadow_split_1 = 0.9", "ok"},
      {"Sun.directional_shadow_mode = 'parallel_4_splits'",
       "DirectionalLight3D.directional_shadow_mode = 'parallel_4_splits' with the splits 0.900000 / 0.600000 / "
       "0.700000: " + kOrder + " (set the splits first)"},
      {"Sun.directional_shadow_mode = 'parallel_2_splits'", "ok"},
  });
  // The splits end as 0.9 / 0.6 / 0.7, out of order, which two cascades allow. The refused switch
  // to parallel_4_splits changed neither the mode nor the splits.
  EXPECT_EQ(sun_->directional_shadow_mode, 1);
  EXPECT_FLOAT_EQ(sun_->directional_shadow_split_1, 0.9f);
  EXPECT_FLOAT_EQ(sun_->directional_shadow_split_2, 0.6f);
  EXPECT_FLOAT_EQ(sun_->directional_shadow_split_3, 0.7f);
}

}  // namespace
}  // namespace api_test
