// Tweened light values as they land in the node: clamped as the rows say,
// and refused where a kind of light has no such field.
#include "scene3d/scene3d_tween_hooks.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene3d/lighting/light_3d.h"

namespace game {
namespace {

TEST(Scene3DTweenHooks, LightValuesAreClampedAndKindsRefuseWhatTheyLack) {
  OmniLight3D omni("O");
  DirectionalLight3D sun("D");
  Node3D plain("N");
  TweenValue v;

  EXPECT_TRUE(write_light_property(omni, 531, TweenValue::color(2, 2, 2, 1)));  // HDR colours stay
  EXPECT_EQ(omni.color.r, 2.0f);
  EXPECT_TRUE(write_light_property(omni, 536, TweenValue::color(2, -1, 0.5f, 0.3f)));
  EXPECT_EQ(omni.shadow_color.r, 1.0f);
  EXPECT_EQ(omni.shadow_color.g, 0.0f);
  EXPECT_EQ(omni.shadow_color.b, 0.5f);
  EXPECT_EQ(omni.shadow_color.a, 1.0f);  // a shadow colour stays opaque
  EXPECT_TRUE(write_light_property(omni, 532, TweenValue::number(-3)));
  EXPECT_EQ(omni.range, 0.0001f);
  EXPECT_TRUE(write_light_property(omni, 530, TweenValue::number(NAN)));
  EXPECT_EQ(omni.energy, 0.0f);
  ASSERT_TRUE(read_light_property(omni, 532, v));
  EXPECT_FLOAT_EQ(static_cast<float>(v.scalar), 0.0001f);

  // A sun has no range or attenuation; a plain node is no light.
  EXPECT_FALSE(write_light_property(sun, 532, TweenValue::number(3)));
  EXPECT_FALSE(read_light_property(sun, 533, v));
  EXPECT_TRUE(write_light_property(sun, 534, TweenValue::number(9)));
  EXPECT_EQ(sun.shadow_blur, 4.0f);
  EXPECT_FALSE(read_light_property(plain, 530, v));
  EXPECT_FALSE(write_light_property(plain, 530, TweenValue::number(1)));
}

}  // namespace
}  // namespace game
