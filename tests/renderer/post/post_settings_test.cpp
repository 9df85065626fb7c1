// The post settings record, its parameter table and the layered stack:
// defaults, the depth-of-field status, group switches and what wins over what.
#include "renderer/post/post_settings.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

namespace game {
namespace {

// Pins what a fresh record holds before a layer touches it. Layers change only the fields they
// set, so a changed default here would show in every scene that leaves the field alone.
TEST(PostSettingsModel, DepthOfFieldDefaultsAndNumbers) {
  const DofSettings d;
  // One OR over six flags: the check passes only when all of them are false, but a failure does
  // not tell which one was set.
  EXPECT_FALSE(d.declared || d.enabled || d.has_mode || d.far_enabled || d.near_enabled || d.has_band);
  EXPECT_EQ(d.mode, DofMode::tilt_shift);
  EXPECT_FLOAT_EQ(d.blur, 6.4f);
  EXPECT_FLOAT_EQ(d.far_distance, 10.0f);
  EXPECT_FLOAT_EQ(d.far_transition, 5.0f);
  EXPECT_FLOAT_EQ(d.near_distance, 2.0f);
  EXPECT_FLOAT_EQ(d.near_transition, 1.0f);
  EXPECT_FLOAT_EQ(d.band_center, 0.5f);
  EXPECT_FLOAT_EQ(d.band_width, 0.1f);
  EXPECT_FLOAT_EQ(d.band_feather, 0.25f);
  // The enumerators' numbers are part of the contract, so reordering the enum fails here.
  EXPECT_EQ(static_cast<int>(DofMode::tilt_shift), 0);
  EXPECT_EQ(static_cast<int>(DofMode::depth), 1);
  EXPECT_STREQ(dof_mode_name(DofMode::depth), "depth");
  // A value outside the enum, such as 7, gets the default mode's name and not a null pointer.
  EXPECT_STREQ(dof_mode_name(static_cast<DofMode>(7)), "tilt_shift");
  EXPECT_EQ(parse_dof_mode("depth"), DofMode::depth);
  EXPECT_EQ(parse_dof_mode("tilt_shift"), DofMode::tilt_shift);
  // Parsing is case-sensitive and reports an unknown word as no value; it does not fall back to
  // tilt_shift.
  EXPECT_EQ(parse_dof_mode("Depth"), std::nullopt);

  const PostSettings p;
  EXPECT_FALSE(p.bloom_enabled);
  EXPECT_FLOAT_EQ(p.bloom_threshold, 1.0f);
  EXPECT_FLOAT_EQ(p.bloom_soft_knee, 0.5f);
  EXPECT_FLOAT_EQ(p.bloom_intensity, 1.0f);
  EXPECT_FLOAT_EQ(p.bloom_radius, 64.0f);
  EXPECT_EQ(p.bloom_levels, 6u);
  EXPECT_FLOAT_EQ(p.exposure, 0.0f);
  EXPECT_EQ(p.tonemap_operator, TonemapOperator::clamp);
  EXPECT_FLOAT_EQ(p.tonemap_knee, 0.8f);
  EXPECT_FLOAT_EQ(p.tonemap_white, 4.0f);
  // The sigmas sit in a fixed array of four with a separate count. By default one slot is in use,
  // holding 8, and the zeros behind it are filler.
  EXPECT_EQ(p.above_ui_bloom_sigma, (std::array<float, 4>{8, 0, 0, 0}));
  EXPECT_EQ(p.above_ui_bloom_sigma_count, 1u);
  EXPECT_FLOAT_EQ(p.vignette_intensity, 0.4f);
  EXPECT_FLOAT_EQ(p.grain_intensity, 0.1f);
  EXPECT_FLOAT_EQ(p.chromatic_aberration_intensity, 0.25f);
  EXPECT_TRUE(p.lut_texture.empty());
  EXPECT_FALSE(p.screen_material.enabled);
}

// The status is worked out from the mode and only the parts that this mode needs: far or near for
// depth, a band for tilt_shift.
TEST(PostSettingsModel, DepthOfFieldStatus) {
  struct Case {
    bool has_mode;
    DofMode mode;
    bool far, near, band, enabled;
    DofStatus status;
    const char* name;
  };
  // The first row has every part switched on and still reports no_mode, so a missing mode outranks
  // the other conditions. In the rows below, parts that belong to the other mode make no
  // difference: a band does not help depth, and far and near do not help tilt_shift.
  const Case cases[] = {
      {false, DofMode::depth, true, true, true, true, DofStatus::no_mode, "no_mode"},
      {true, DofMode::depth, false, true, false, true, DofStatus::complete, ""},
      {true, DofMode::depth, true, false, false, false, DofStatus::complete, ""},
      // Whatever `enabled` says.
      {true, DofMode::depth, false, false, true, false, DofStatus::depth_without_far_or_near, "depth_without_far_or_near"},
      {true, DofMode::depth, false, false, true, true, DofStatus::depth_without_far_or_near, "depth_without_far_or_near"},
      {true, DofMode::tilt_shift, true, true, false, true, DofStatus::tilt_shift_without_band, "tilt_shift_without_band"},
      {true, DofMode::tilt_shift, false, false, true, true, DofStatus::complete, ""},
  };
  for (const Case& c : cases) {
    DofSettings d;
    d.has_mode = c.has_mode;
    d.mode = c.mode;
    d.far_enabled = c.far;
    d.near_enabled = c.near;
    d.has_band = c.band;
    d.enabled = c.enabled;
    EXPECT_EQ(d.status(), c.status) << c.name;
    EXPECT_STREQ(dof_status_name(d.status()), c.name);
    // The help text must be empty exactly when nothing is missing, so a new incomplete status also
    // needs an example.
    EXPECT_EQ(std::string(dof_fix_example(d.status())).empty(), c.status == DofStatus::complete) << c.name;
  }
  EXPECT_NE(std::string(dof_fix_example(DofStatus::tilt_shift_without_band)).find("there is no default band"),
            std::string::npos);
  // The switches apply as the stack applies them; naming a mode sets has_mode.
  DofSettings d;
  DofFlagOverrides flags;
  flags.mode = DofMode::depth;
  flags.near_enabled = true;
  flags.enabled = true;
  // The overrides produce a new record. Setting the mode flag also raises has_mode, without which
  // the status would stay no_mode.
  const DofSettings on = d.with_overrides(flags);
  EXPECT_TRUE(on.has_mode && on.near_enabled && on.enabled);
  EXPECT_EQ(on.status(), DofStatus::complete);
  // Mode, near and enabled are all in place here, yet scene depth is not asked for until the
  // declared flag is raised too.
  EXPECT_FALSE(on.needs_scene_depth());  // not declared by any layer
  DofSettings declared = on;
  declared.declared = true;
  EXPECT_TRUE(declared.needs_scene_depth());
  EXPECT_FALSE(d.has_mode);  // the original is untouched
}

TEST(PostSettingsModel, ParameterTableAndAddresses) {
  // The loop below walks the table by this count, so a wrong count ends the test first.
  ASSERT_EQ(kPostParamCount, 28u);
  for (size_t i = 0; i < kPostParamCount; ++i) {
    // The table is looked up by the id's number, so row i must carry id i. A row inserted at a
    // different place than its enumerator would shift the names, ranges and groups after it.
    EXPECT_EQ(static_cast<size_t>(post_param_info(static_cast<PostParamId>(i)).id), i);
  }
  const PostParamInfo& far = post_param_info(PostParamId::dof_far_distance);
  EXPECT_STREQ(far.name, "dof_far_distance");
  EXPECT_FLOAT_EQ(far.min, 0.01f);
  EXPECT_FLOAT_EQ(far.max, 8192.0f);
  EXPECT_EQ(far.group, PostEffectGroup::dof);
  const PostParamInfo& last = post_param_info(PostParamId::screen_material_param_3);
  EXPECT_STREQ(last.name, "screen_material_param_3");
  // The lowest finite float as the minimum means that this parameter has no practical lower limit.
  EXPECT_EQ(last.min, -FLT_MAX);
  EXPECT_EQ(last.group, PostEffectGroup::screen_material);
  EXPECT_STREQ(post_param_info(PostParamId::above_ui_bloom_intensity).name, "above_ui_bloom_intensity");

  PostSettings p;
  // Addresses are compared, not values, because several fields could hold equal numbers and hide a
  // wrong mapping.
  EXPECT_EQ(p.param_ptr(PostParamId::exposure), &p.exposure);
  // The valid ids are 0 to 27. The first one past the end, 28, and a distant one, 200, both
  // resolve to exposure, so the pointer is usable for any of these ids.
  EXPECT_EQ(p.param_ptr(static_cast<PostParamId>(28)), &p.exposure);
  EXPECT_EQ(p.param_ptr(static_cast<PostParamId>(200)), &p.exposure);
  EXPECT_EQ(p.param_ptr(PostParamId::dof_band_feather), &p.dof.band_feather);
  EXPECT_EQ(p.param_ptr(PostParamId::postprocess_param_2), &p.postprocess_params[2]);
  EXPECT_EQ(p.param_ptr(PostParamId::screen_material_param_1), &p.screen_material.params[1]);
  EXPECT_EQ(p.param_ptr(PostParamId::lut_contribution), &p.lut_contribution);
  EXPECT_FLOAT_EQ(p.param(PostParamId::dof_blur), 6.4f);
}

TEST(PostSettingsModel, GroupsTheirSwitchesAndTexts) {
  PostSettings p;
  // Exposure counts as enabled on a default record, while depth of field does not.
  EXPECT_TRUE(p.group_enabled(PostEffectGroup::exposure));
  EXPECT_FALSE(p.group_enabled(PostEffectGroup::dof));
  // A declared but switched-off depth of field counts as present; a bloom
  // declared off does not.
  PostOverrides layer;
  // In a layer, the plain enabled field is the depth-of-field switch; bloom has its own,
  // bloom_enabled.
  layer.dof_declared = true;
  layer.enabled = false;
  layer.bloom_enabled = false;
  p.apply_overrides(layer);
  EXPECT_TRUE(p.group_enabled(PostEffectGroup::dof));
  EXPECT_FALSE(p.group_enabled(PostEffectGroup::bloom));
  EXPECT_FALSE(p.group_enabled(static_cast<PostEffectGroup>(11)));
  EXPECT_STREQ(post_effect_name(PostEffectGroup::color_adjust), "colour adjust");
  // Exposure has no display name. It gets an empty string, as the value 42 does below, so callers
  // can print the result without a null check.
  EXPECT_STREQ(post_effect_name(PostEffectGroup::exposure), "");
  EXPECT_STREQ(post_effect_example(PostEffectGroup::bloom), "\"bloom\": {}");
  EXPECT_STREQ(post_effect_name(static_cast<PostEffectGroup>(42)), "");
  EXPECT_STREQ(post_effect_example(static_cast<PostEffectGroup>(42)), "");
}

// All layers below are applied to the same record one after another, so the order of the blocks
// matters: later checks see what earlier layers left behind.
TEST(PostSettingsModel, LayersApplyOnlyWhatTheySet) {
  PostSettings p;
  // DOF values without a "dof" object change nothing.
  PostOverrides loose;
  // The same layer is applied twice. With dof_declared unset its values are ignored and blur stays
  // 6.4; once the flag is set, the identical values take effect and blur becomes 9.
  loose.enabled = true;
  loose.mode = DofMode::depth;
  loose.blur = 9.0f;
  loose.band_declared = true;
  p.apply_overrides(loose);
  EXPECT_FALSE(p.dof.declared || p.dof.enabled || p.dof.has_mode || p.dof.has_band);
  EXPECT_FLOAT_EQ(p.dof.blur, 6.4f);
  // Read from a "dof" object, a band object completes a tilt-shift mode.
  loose.dof_declared = true;
  p.apply_overrides(loose);
  EXPECT_TRUE(p.dof.declared && p.dof.has_mode && p.dof.has_band);
  EXPECT_EQ(p.dof.mode, DofMode::depth);
  EXPECT_FLOAT_EQ(p.dof.blur, 9.0f);

  // Sigma lists replace all four slots and set the count.
  PostOverrides two;
  two.above_ui_bloom_sigma = std::vector<float>{4, 14};
  p.apply_overrides(two);
  EXPECT_EQ(p.above_ui_bloom_sigma, (std::array<float, 4>{4, 14, 0, 0}));
  EXPECT_EQ(p.above_ui_bloom_sigma_count, 2u);
  PostOverrides one;
  // Applied on top of {4, 14}. The 14 must not survive in the second slot, so the shorter list has
  // to clear the slots it does not fill.
  one.above_ui_bloom_sigma = std::vector<float>{10};
  p.apply_overrides(one);
  EXPECT_EQ(p.above_ui_bloom_sigma, (std::array<float, 4>{10, 0, 0, 0}));
  EXPECT_EQ(p.above_ui_bloom_sigma_count, 1u);

  // Postprocess params declare the Material; the screen Material is replaced whole.
  PostOverrides material;
  material.postprocess_params = std::array<float, 4>{1, 2, 3, 4};
  material.screen_material = ScreenMaterialSettings{true, "project/scanlines.frag", {5, 6, 7, 8}};
  material.lut_texture = "assets/luts/sepia.png";
  material.vignette_color = std::array<float, 3>{0.8f, 0, 0};
  p.apply_overrides(material);
  EXPECT_TRUE(p.postprocess_declared);
  EXPECT_EQ(p.postprocess_params, (std::array<float, 4>{1, 2, 3, 4}));
  EXPECT_EQ(p.screen_material, (ScreenMaterialSettings{true, "project/scanlines.frag", {5, 6, 7, 8}}));
  EXPECT_EQ(p.lut_texture, "assets/luts/sepia.png");
  // Naming a LUT texture does not switch the LUT on; that takes its own flag.
  EXPECT_FALSE(p.lut_enabled);
  EXPECT_EQ(p.vignette_color, (std::array<float, 3>{0.8f, 0, 0}));
  PostOverrides removed;
  // A default-constructed value still counts as set, so it overwrites the earlier Material.
  // Leaving the field unset would have kept it.
  removed.screen_material = ScreenMaterialSettings{};
  p.apply_overrides(removed);
  EXPECT_EQ(p.screen_material, ScreenMaterialSettings{});
}

// Exposure is set in one layer after another to show the order: base, scene, command line, then
// the run-time parameter override on top.
TEST(PostSettingsStackResolve, EveryLayerInItsPlace) {
  PostSettingsStack stack;
  stack.base.bloom_enabled = true;
  stack.base.bloom_intensity = 2.0f;
  // Empty layers and no overrides: the base exactly.
  const PostSettings plain = stack.resolve();
  EXPECT_TRUE(plain.bloom_enabled);
  EXPECT_FLOAT_EQ(plain.bloom_intensity, 2.0f);
  EXPECT_FLOAT_EQ(plain.exposure, 0.0f);

  stack.scene.exposure = 1.0f;
  stack.scene.tonemap_operator = TonemapOperator::aces;
  stack.command_line.exposure = -2.0f;
  EXPECT_FLOAT_EQ(stack.resolve().exposure, -2.0f);
  // The command line sets no operator, so the scene's choice shows through: layers are merged
  // field by field.
  EXPECT_EQ(stack.resolve().tonemap_operator, TonemapOperator::aces);
  // The override array is indexed by the parameter id's number, the same numbering as the
  // parameter table.
  stack.param_overrides[static_cast<size_t>(PostParamId::exposure)] = 0.5f;
  EXPECT_FLOAT_EQ(stack.resolve().exposure, 0.5f);
  // The layers alone do not see the run-time override.
  EXPECT_FLOAT_EQ(stack.resolve_layers().exposure, -2.0f);
  stack.clear_runtime_overrides();
  // Clearing returns to the command line's -2, not to the scene's 1 or the base's 0, so the layers
  // below are untouched.
  EXPECT_FLOAT_EQ(stack.resolve().exposure, -2.0f);
}

TEST(PostSettingsStackResolve, RunTimeBandAndSwitchesCompleteTheDepthOfField) {
  PostSettingsStack stack;
  stack.scene.dof_declared = true;
  stack.scene.enabled = true;
  stack.scene.mode = DofMode::tilt_shift;
  EXPECT_EQ(stack.resolve().dof.status(), DofStatus::tilt_shift_without_band);
  // A run-time band value also marks the band as present during resolve(), which is what moves the
  // status to complete. The layers themselves are not changed.
  stack.param_overrides[static_cast<size_t>(PostParamId::dof_band_center)] = 0.6f;
  const PostSettings banded = stack.resolve();
  EXPECT_EQ(banded.dof.status(), DofStatus::complete);
  EXPECT_FLOAT_EQ(banded.dof.band_center, 0.6f);
  EXPECT_FALSE(stack.resolve_layers().dof.has_band);
  // Any of the three band values placed at run time completes it.
  for (const PostParamId id : {PostParamId::dof_band_width, PostParamId::dof_band_feather}) {
    // A fresh stack for each id keeps the band center placed above from completing the status on
    // its own.
    PostSettingsStack one;
    one.scene = stack.scene;
    one.param_overrides[static_cast<size_t>(id)] = 0.2f;
    EXPECT_EQ(one.resolve().dof.status(), DofStatus::complete) << post_param_info(id).name;
  }

  // The run-time flags beat the scene's mode and switch. The status is complete although enabled
  // ends up false, since it describes the parts and not the switch.
  stack.dof_flags.mode = DofMode::depth;
  stack.dof_flags.far_enabled = true;
  stack.dof_flags.enabled = false;
  const PostSettings depth = stack.resolve();
  EXPECT_EQ(depth.dof.mode, DofMode::depth);
  EXPECT_TRUE(depth.dof.far_enabled);
  EXPECT_FALSE(depth.dof.enabled);
  EXPECT_EQ(depth.dof.status(), DofStatus::complete);
  // This drops the flags as well as the parameter values, so the scene's tilt_shift and its
  // enabled switch come back.
  stack.clear_runtime_overrides();
  EXPECT_FALSE(stack.dof_flags.mode || stack.dof_flags.enabled || stack.dof_flags.far_enabled);
  EXPECT_EQ(stack.resolve().dof.mode, DofMode::tilt_shift);
  EXPECT_TRUE(stack.resolve().dof.enabled);
}

}  // namespace
}  // namespace game
