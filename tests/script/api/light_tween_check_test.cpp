// Tweens of light and decal properties refuse an end value the node could not take,
// for Tween.to (the value) and Tween.by (the light's field plus the delta),
// and a refused tween never starts.
#include "api_fixture.h"
#include "scene3d/lighting/decal.h"
#include "scene3d/lighting/light_3d.h"
#include "scene3d/scene3d_tween_hooks.h"

namespace api_test {
namespace {

// The fixture puts an omni and a spot light into the tree, and its prelude binds both as script
// locals, so a case is a single Tween call. The root owns the nodes through the unique_ptr handed
// to add_child. omni_ and spot_ are borrowed pointers that let a test read the C++ fields directly
// after the script has run.
class LightTweenCheckTest : public ScriptApiTest {
 protected:
  void SetUp() override {
    ScriptApiTest::SetUp();
    // Installed before any script runs, so the tweens in these tests go through the scene3d hooks.
    game::install_scene3d_tween_hooks();
    omni_ = static_cast<game::OmniLight3D*>(tree_->root()->add_child(std::make_unique<game::OmniLight3D>("Omni")));
    spot_ = static_cast<game::SpotLight3D*>(tree_->root()->add_child(std::make_unique<game::SpotLight3D>("Spot")));
    // The names looked up here must match the names given to the two constructors above; rename
    // them together.
    prelude_ = "local root = Engine.tree_root(); local Omni = root:get_node('Omni'); local Spot = root:get_node('Spot'); ";
  }
  // Each step is 0.1 s. frames(6) therefore advances 0.6 s, past the 0.5 s duration that the
  // tweens here use, and a tween that did start would be at its end value by then.
  void frames(int n) {
    for (int i = 0; i < n; ++i) tree_->update(0.1f);
  }

  game::OmniLight3D* omni_ = nullptr;
  game::SpotLight3D* spot_ = nullptr;
};

// The value reported for Tween.by is the field plus the delta, not the delta itself: energy 1 + -2
// gives -1, range 5 + -5 gives 0, attenuation 1 + 8 gives 9, shadow_opacity 1 + 0.5 gives 1.5.
// Changing a default in the light changes these texts too.
TEST_F(LightTweenCheckTest, EndValuesOutsideTheMembersRangesAreRefused) {
  // r, g and b have no upper limit here. In the case with r = 5 it is g = -1 that causes the
  // refusal, and in the Tween.by case it is alpha, 1 + 0.5 = 1.5.
  const std::string colour = "the end colour must have finite r, g, b >= 0 and a in [0, 1] (got ";
  // Each pair is a script and the whole error text it must raise, numbers with six decimals
  // included. The bounds differ by member: energy accepts 0, range does not, and the others have
  // an upper limit as well.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Tween.by(Omni, 'energy', -2, 0.5)",
       "Tween.by(light, \"energy\"): the end value must be a finite number >= 0 (got -1.000000)"},
      {"Tween.to(Omni, 'energy', -0.25, 0.5)",
       "Tween.to(light, \"energy\"): the end value must be a finite number >= 0 (got -0.250000)"},
      // The member's own message, not the generic one, for a value that is not finite.
      {"Tween.to(Omni, 'energy', math.huge, 0.5)",
       "Tween.to(light, \"energy\"): the end value must be a finite number >= 0 (got inf)"},
      {"Tween.to(Spot, 'range', -math.huge, 0.5)",
       "Tween.to(light, \"range\"): the end value must be a finite number > 0 (got -inf)"},
      {"Tween.to(Omni, 'color', {r = 5, g = -1, b = 0, a = 1}, 0.5)",
       "Tween.to(light, \"color\"): " + colour + "5.000000, -1.000000, 0.000000, 1.000000)"},
      {"Tween.by(Omni, 'color', {r = 0, g = 0, b = 0, a = 0.5}, 0.5)",
       "Tween.by(light, \"color\"): " + colour + "1.000000, 1.000000, 1.000000, 1.500000)"},
      {"Tween.to(Spot, 'range', 0, 0.5)",
       "Tween.to(light, \"range\"): the end value must be a finite number > 0 (got 0.000000)"},
      {"Tween.by(Omni, 'range', -5, 0.5)",
       "Tween.by(light, \"range\"): the end value must be a finite number > 0 (got 0.000000)"},
      {"Tween.by(Spot, 'attenuation', 8, 0.5)",
       "Tween.by(light, \"attenuation\"): the end value must be a finite number in [0, 8] (got 9.000000)"},
      {"Tween.to(Omni, 'shadow_blur', 5, 0.5)",
       "Tween.to(light, \"shadow_blur\"): the end value must be a finite number in [0, 4] (got 5.000000)"},
      {"Tween.by(Omni, 'shadow_opacity', 0.5, 0.5)",
       "Tween.by(light, \"shadow_opacity\"): the end value must be a finite number in [0, 1] (got 1.500000)"},
      {"Tween.to(Omni, 'shadow_color', {r = 0.2, g = 0.2, b = 0.2, a = 0.5}, 0.5)",
       "Tween.to(light, \"shadow_color\") must be a Color with r, g, b in [0, 1] and a = 1 (the colour the blocked "
       "light keeps; the strength is shadow_opacity), got (0.200000, 0.200000, 0.200000, 0.500000)"},
  };
  // No frames are advanced inside the loop, so a Tween.by late in the list still adds to the same
  // starting field values as one at the top.
  for (const auto& [body, want] : cases) EXPECT_EQ(error_of(body), want) << body;
  // Without these frames the checks below would prove nothing, because a wrongly started tween
  // would not yet have moved its field.
  frames(6);
  // Nothing started: every field is as it was.
  EXPECT_FLOAT_EQ(omni_->energy, 1.0f);
  // White with alpha 1 is also the start value that the Tween.by colour case adds to.
  EXPECT_EQ(omni_->color, (game::Color{1, 1, 1, 1}));
  EXPECT_FLOAT_EQ(omni_->range, 5.0f);
  // Both lights start with range 5, and both had a refused range tween: Omni by -5, Spot to 0 and
  // to -inf.
  EXPECT_FLOAT_EQ(spot_->range, 5.0f);
  EXPECT_FLOAT_EQ(spot_->attenuation, 1.0f);
  EXPECT_FLOAT_EQ(omni_->shadow_blur, 1.0f);
  EXPECT_FLOAT_EQ(omni_->shadow_opacity, 1.0f);
  EXPECT_EQ(omni_->shadow_color, (game::Color{0, 0, 0, 1}));
}

// The counterpart of the refusals: end values exactly on a limit are accepted and reached. Energy
// gets there by a delta, 1 + -1 = 0, the others by value. Range is absent because its lower limit,
// 0, is itself refused.
TEST_F(LightTweenCheckTest, EndValuesAtTheBoundsRun) {
  // One chunk starts all six tweens, so they run side by side over the same frames. The assertion
  // stops the test here if one is refused, as the field checks below depend on all of them
  // running.
  ASSERT_EQ(error_of("Tween.by(Omni, 'energy', -1, 0.5); Tween.to(Omni, 'color', {r = 3, g = 0, b = 0}, 0.5); "
                     "Tween.to(Spot, 'attenuation', 8, 0.5); Tween.to(Omni, 'shadow_color', {r = 1, g = 0.5, b = 0}, "
                     "0.5); Tween.to(Omni, 'shadow_blur', 4, 0.5); Tween.to(Omni, 'shadow_opacity', 0, 0.5)"),
            "ok");
  // 0.6 s of updates against 0.5 s tweens, so the fields have settled on their end values rather
  // than being somewhere on the way.
  frames(6);
  EXPECT_FLOAT_EQ(omni_->energy, 0.0f);
  // r = 3 shows that a light colour may go above 1. The script's table has no a, and the alpha
  // still ends at 1.
  EXPECT_EQ(omni_->color, (game::Color{3, 0, 0, 1}));
  EXPECT_FLOAT_EQ(spot_->attenuation, 8.0f);
  // Both limits of a channel are covered, r = 1 and b = 0. The alpha is left out of the script's
  // table and must come out as 1, the one value this member takes.
  EXPECT_EQ(omni_->shadow_color, (game::Color{1, 0.5f, 0, 1}));
  EXPECT_FLOAT_EQ(omni_->shadow_blur, 4.0f);
  EXPECT_FLOAT_EQ(omni_->shadow_opacity, 0.0f);
}

// A decal's modulate is stricter than a light's colour: r, g and b must stay within [0, 1] too, so
// r = 1.5 is refused here while a light takes r = 3. The deltas again add to the field: albedo_mix
// 1 + -1.5 = -0.5, emission_energy 1 + 15.5 = 16.5.
TEST_F(LightTweenCheckTest, DecalEndValuesOutsideTheMembersRangesAreRefused) {
  auto* decal = static_cast<game::Decal*>(tree_->root()->add_child(std::make_unique<game::Decal>("Stain")));
  // The decal exists in this test alone, so its lookup is put in front of each script here instead
  // of going into the shared prelude.
  const std::string pre = "local D = Engine.tree_root():get_node('Stain'); ";
  const std::string colour = "the end colour must have r, g, b, a in [0, 1] (got ";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Tween.to(D, 'modulate', {r = 1.5, g = 0, b = 0, a = 1}, 0.5)",
       "Tween.to(decal, \"modulate\"): " + colour + "1.500000, 0.000000, 0.000000, 1.000000)"},
      {"Tween.to(D, 'modulate', {r = 0, g = 0, b = -0.25, a = 1}, 0.5)",
       "Tween.to(decal, \"modulate\"): " + colour + "0.000000, 0.000000, -0.250000, 1.000000)"},
      {"Tween.by(D, 'modulate', {r = 0, g = 0, b = 0, a = 0.5}, 0.5)",
       "Tween.by(decal, \"modulate\"): " + colour + "1.000000, 1.000000, 1.000000, 1.500000)"},
      {"Tween.to(D, 'albedo_mix', math.huge, 0.5)",
       "Tween.to(decal, \"albedo_mix\"): the end value must be a finite number in [0, 1] (got inf)"},
      {"Tween.to(D, 'albedo_mix', 1.25, 0.5)",
       "Tween.to(decal, \"albedo_mix\"): the end value must be a finite number in [0, 1] (got 1.250000)"},
      {"Tween.by(D, 'albedo_mix', -1.5, 0.5)",
       "Tween.by(decal, \"albedo_mix\"): the end value must be a finite number in [0, 1] (got -0.500000)"},
      {"Tween.to(D, 'emission_energy', 17, 0.5)",
       "Tween.to(decal, \"emission_energy\"): the end value must be a finite number in [0, 16] (got 17.000000)"},
      {"Tween.by(D, 'emission_energy', 15.5, 0.5)",
       "Tween.by(decal, \"emission_energy\"): the end value must be a finite number in [0, 16] (got 16.500000)"},
  };
  // The refused cases and the accepted tweens further down share this one decal, so a tween
  // wrongly started here could also disturb the later results.
  for (const auto& [body, want] : cases) EXPECT_EQ(error_of(pre + body), want) << body;
  frames(6);
  // The fields are still at their defaults of 1, which the Tween.by cases above and the accepted
  // one below count from.
  EXPECT_EQ(decal->settings.modulate, (game::Color{1, 1, 1, 1}));
  EXPECT_FLOAT_EQ(decal->settings.albedo_mix, 1.0f);
  EXPECT_FLOAT_EQ(decal->settings.emission_energy, 1.0f);
  // at the bounds the tweens run to their ends
  ASSERT_EQ(error_of(pre + "Tween.to(D, 'modulate', {r = 0, g = 1, b = 0, a = 0}, 0.5); Tween.by(D, 'albedo_mix', -1, "
                           "0.5); Tween.to(D, 'emission_energy', 16, 0.5)"),
            "ok");
  frames(6);
  // Alpha 0 is a valid end, so a decal can be faded out completely.
  EXPECT_EQ(decal->settings.modulate, (game::Color{0, 1, 0, 0}));
  // Reached by a delta: 1 + -1 = 0, exactly on the lower limit.
  EXPECT_FLOAT_EQ(decal->settings.albedo_mix, 0.0f);
  EXPECT_FLOAT_EQ(decal->settings.emission_energy, 16.0f);
}

}  // namespace
}  // namespace api_test
