// Sampling one animation into its node: keyframe choice, direction and
// easing, base-style fallbacks, transforms and their matrix, reverting, and
// which changes mark the document dirty.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "anim/ease.h"
#include "ui/css/properties/css_motion.h"
#include "ui/animation/ui_animation.h"
#include "ui/animation/ui_animation_sample.h"
#include "ui_test_tree.h"

namespace game {
namespace {

using namespace ui_test;

// Samples one animation into one node at a chosen time and reads the node back, with no frame loop
// involved. Fixture builds a root with a single styled div, keyframes parses the frames, and
// state_for assembles by hand the state that sample_css_animation and revert_ui_animation take.
// The state holds a copy of the node's style and flat transform as its base, so each test sets
// those on the node before calling state_for. value_of then reduces a style property to one number
// that a table can list. The root's needs_update flag shows whether the change reached the layout.
constexpr float kPi = 3.14159265f;

// The rule is always named k, and the lookup asks for that same name. The result is returned by
// value because the parsed sheet is a local that dies with the call.
CssKeyframes keyframes(const std::string& body) {
  CssStylesheet s = parse_stylesheet("@keyframes k { " + body + " }", "ui/k.css");
  return s.keyframes.at("k");
}

// A state as a start leaves it, with the node's style as base.
UIAnimationState state_for(const UINode& node, CssKeyframes kf, const char* animation, float elapsed,
                           int32_t iteration = 0) {
  UIAnimationState s;
  s.keyframes = std::move(kf);
  // The parse result is dereferenced unchecked, so the shorthand must be one the parser accepts.
  s.spec = *parse_css_animation(animation);
  s.elapsed = elapsed;
  s.iteration = iteration;
  // From here on the base no longer follows the node: a test that writes to the node after this
  // call changes the live values only, and a missing keyframe end or a revert still uses what was
  // copied.
  s.base_style = node.style;
  s.base_transform.scale = node.effect_scale;
  s.base_transform.translate = node.effect_translate;
  s.base_transform.rotation = node.effect_rotation;
  return s;
}

// A number, a plain pixel length, "unset" (nullopt) or NaN for another length.
std::optional<float> value_of(const UIStyle& s, uint16_t id) {
  // These three are plain numbers with no length field behind them, so they must return before the
  // length lookup, which gives null for opacity.
  switch (id) {
    case ui_prop::Opacity: return s.opacity;
    case ui_prop::FlexGrow: return s.flex_grow;
    case ui_prop::FlexShrink: return s.flex_shrink;
    default: break;
  }
  const UiLen* len = style_length_field(s, id);
  if (!len || !*len) return std::nullopt;
  // NaN keeps a set percentage or expression apart from an unset property: width: 7px reads as 7,
  // width: 10% as NaN, and no width at all as nullopt.
  return (*len)->is_plain() && (*len)->unit == CssLengthUnit::Px ? (*len)->value : std::nanf("");
}

// Owns the tree through root, while node only points into it, so the pointer is good for as long
// as the fixture lives.
struct Fixture {
  std::unique_ptr<UIRoot> root = make_root({});
  UINode* node = nullptr;
  explicit Fixture(const char* base) {
    node = add(*root, {"div"});
    node->style = parse_css_declarations(base);
    // Cleared last, after the node is added and styled, so that a 1 read after sampling comes from
    // the sampling alone.
    root->needs_update = 0;
  }
};

TEST(UiAnimationSample, PropertiesAtATime) {
  struct Case {
    const char* what;
    const char* base;
    const char* frames;
    const char* animation;
    float elapsed;
    int32_t iteration;
    uint16_t id;
    std::optional<float> expected;  // NaN: left as the non-pixel base
    // Expected needs_update after the sample. It is set for values the layout depends on, such as
    // width, margin, font size and flex grow, and stays clear when only paint changes or when no
    // value could be written.
    bool dirty;
  };
  const float nan = std::nanf("");
  // Worked values: at 0.75 s the ends are 50% and 100%, so the weight is (0.75 - 0.5) / 0.5 = 0.5
  // and opacity is 0.8 + 0.5 * 0.2 = 0.9. Ease-in-out at 0.75 gives 1 - 2 * 0.25 * 0.25 = 0.875. A
  // width of 50% is replaced by the base 100px, so halfway to 200px is 150. The missing margin end
  // takes the base 10px, so halfway from 30px is 20.
  const Case cases[] = {
      {"exactly on an inner offset: the later end, weight 1", "", "0% { opacity: 0 } 50% { opacity: 0.8 } to { opacity: 1 }",
       "k 1s linear", 0.5f, 0, ui_prop::Opacity, 0.8f, false},
      {"exactly on an inner offset: the keyframe after it plays no part", "width: 10px",
       "0% { opacity: 0 } 50% { opacity: 0.8 } to { width: 30px }", "k 1s linear", 0.5f, 0, ui_prop::Opacity, 0.8f,
       false},
      {"between inner keyframes", "", "0% { opacity: 0 } 50% { opacity: 0.8 } to { opacity: 1 }", "k 1s linear",
       0.75f, 0, ui_prop::Opacity, 0.9f, false},
      {"before the first offset", "", "20% { opacity: 0.4 } to { opacity: 1 }", "k 1s linear", 0.1f, 0,
       ui_prop::Opacity, 0.4f, false},
      {"in the delay: progress 0", "", "from { opacity: 0.1 } to { opacity: 1 }", "k 1s linear 5s", 4.0f, 0,
       ui_prop::Opacity, 0.1f, false},
      {"reverse", "", "from { opacity: 0 } to { opacity: 1 }", "k 1s linear reverse", 0.25f, 0, ui_prop::Opacity,
       0.75f, false},
      {"alternate, first iteration", "", "from { opacity: 0 } to { opacity: 1 }", "k 1s linear alternate", 0.25f, 0,
       ui_prop::Opacity, 0.25f, false},
      {"alternate, second iteration runs back", "", "from { opacity: 0 } to { opacity: 1 }", "k 1s linear alternate",
       0.25f, 1, ui_prop::Opacity, 0.75f, false},
      {"alternate-reverse, first iteration", "", "from { opacity: 0 } to { opacity: 1 }",
       "k 1s linear alternate-reverse", 0.25f, 0, ui_prop::Opacity, 0.75f, false},
      {"ease-in squares", "", "from { opacity: 0 } to { opacity: 1 }", "k 1s ease-in", 0.5f, 0, ui_prop::Opacity,
       0.25f, false},
      {"ease-out", "", "from { opacity: 0 } to { opacity: 1 }", "k 1s ease-out", 0.5f, 0, ui_prop::Opacity, 0.75f,
       false},
      {"ease-in-out, second half", "", "from { opacity: 0 } to { opacity: 1 }", "k 1s ease-in-out", 0.75f, 0,
       ui_prop::Opacity, 0.875f, false},
      {"ease is the tween system's Bezier", "", "from { opacity: 0 } to { opacity: 1 }", "k 1s ease", 0.3f, 0,
       ui_prop::Opacity, cubic_bezier_ease(0.25f, 0.1f, 0.25f, 1.0f, 0.3f), false},
      {"a percentage end falls back to the base", "width: 100px", "from { width: 50% } to { width: 200px }",
       "k 1s linear", 0.5f, 0, ui_prop::Width, 150.0f, true},
      {"an expression end falls back to the base", "width: 100px",
       "from { width: calc(10px + 5px) } to { width: 200px }", "k 1s linear", 0.5f, 0, ui_prop::Width, 150.0f, true},
      {"no usable base: the property is left alone", "width: 10%", "from { width: 50% } to { width: 200px }",
       "k 1s linear", 0.5f, 0, ui_prop::Width, nan, false},
      {"an end without the property takes the base", "margin-left: 10px", "from { margin-left: 30px } to { opacity: 1 }",
       "k 1s linear", 0.5f, 0, ui_prop::MarginLeft, 20.0f, true},
      {"font size marks layout", "", "from { font-size: 10px } to { font-size: 20px }", "k 1s linear", 0.5f, 0,
       ui_prop::FontSize, 15.0f, true},
      {"flex grow marks layout", "", "from { flex-grow: 0 } to { flex-grow: 2 }", "k 1s linear", 0.5f, 0,
       ui_prop::FlexGrow, 1.0f, true},
      {"border radius does not", "", "from { border-radius: 0px } to { border-radius: 8px }", "k 1s linear", 0.5f, 0,
       ui_prop::BorderRadius, 4.0f, false},
      {"opacity only leaves the width alone", "width: 7px", "from { opacity: 0 } to { opacity: 1 }", "k 1s linear",
       0.5f, 0, ui_prop::Width, 7.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(c.base);
    sample_css_animation(state_for(*f.node, keyframes(c.frames), c.animation, c.elapsed, c.iteration), *f.node);
    const std::optional<float> got = value_of(f.node->style, c.id);
    // Fatal on purpose: the dereferences below need a value on both sides.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    // NaN is unequal to itself and would fail the near comparison, so an expected NaN needs a
    // branch of its own.
    if (c.expected && std::isnan(*c.expected)) {
      EXPECT_TRUE(std::isnan(*got));
    } else if (c.expected) {
      EXPECT_NEAR(*got, *c.expected, 1e-5f);
    }
    EXPECT_EQ(f.root->needs_update, c.dirty ? 1 : 0);
  }
}

TEST(UiAnimationSample, NearEqualOffsetsShowTheEarlierKeyframe) {
  Fixture f("");
  CssKeyframes kf;
  // Offsets are percentages and the run lasts 100 s, so one second is one percent. The sample at
  // 1.000002 falls between two keyframes only 0.000005 apart. A plain mix there would have a
  // weight near 0.4 and give about 0.54; the expected 0.3 shows that such a small gap is not
  // divided by.
  for (auto [offset, value] : {std::pair{0.0f, 0.0f}, {1.0f, 0.3f}, {1.000005f, 0.9f}, {100.0f, 1.0f}}) {
    CssKeyframe k;
    k.offset = offset;
    k.style.opacity = value;
    kf.frames.push_back(k);
  }
  sample_css_animation(state_for(*f.node, kf, "k 100s linear", 1.000002f), *f.node);
  EXPECT_FLOAT_EQ(*f.node->style.opacity, 0.3f);
}

TEST(UiAnimationSample, ColoursMixPerChannelWithoutMarkingLayout) {
  Fixture f("background-color: rgba(0, 0, 255, 1); border-color: red");
  sample_css_animation(state_for(*f.node, keyframes("from { color: rgb(0, 0, 0); background-color: rgb(255, 0, 0) } "
                                                    "to { color: rgba(255, 255, 255, 0) }"),
                                 "k 1s linear", 0.5f),
                       *f.node);
  // Alpha mixes from 1 to 0 like any other channel and does not weight the rest. If it did, the
  // transparent white end would add nothing and the colour channels would come out as 0 instead of
  // 0.5.
  EXPECT_EQ(*f.node->style.color, (Color{0.5f, 0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(*f.node->style.background_color, (Color{0.5f, 0, 0.5f, 1}));  // the base blue at the far end
  EXPECT_EQ(*f.node->style.border_color, (Color{1, 0, 0, 1}));            // untouched
  EXPECT_EQ(f.root->needs_update, 0);
}

TEST(UiAnimationSample, TransformsMixTheirOperationsOrDropThem) {
  const float c45 = std::cos(kPi / 4), s45 = std::sin(kPi / 4);
  struct Case {
    const char* what;
    const char* frames;
    // Whether the mixed list is expected as a composed matrix. If so, the flat scale and rotation
    // stay at their neutral values; if not, the flat fields carry the result and expected_matrix
    // is not read.
    bool matrix;
    Transform2D expected_matrix;
    Vec2 scale;
    float rotation;
    Vec2 translate_percent;
  };
  // Halfway, scale 1 to 2 is 1.5 and 0 to 90 degrees is 45, hence the 1.5 * c45 terms. With
  // scale(2) outermost the 10px shift becomes an origin of 20; the other order would leave 10. In
  // the last case the base scale is 1, so (3 + 1) / 2 = 2.
  const Case cases[] = {
      {"matching lists mix per operation and compose", "from { transform: scale(1) rotate(0deg) } to { transform: scale(2) rotate(90deg) }",
       true, {{1.5f * c45, 1.5f * s45}, {-1.5f * s45, 1.5f * c45}, {0, 0}}, {1, 1}, 0, {0, 0}},
      {"lists of different lengths mix to the flat components", "from { transform: scale(1) } to { transform: scale(2) rotate(90deg) }",
       false, {}, {1.5f, 1.5f}, kPi / 4, {0, 0}},
      {"a pair of different kinds mixes to the flat components",
       "from { transform: scale(1) rotate(0deg) } to { transform: rotate(90deg) scale(2) }", false, {}, {1.5f, 1.5f},
       kPi / 4, {0, 0}},
      {"the first operation is outermost", "from { transform: scale(2) translate(10px, 0px) } to { transform: scale(2) translate(10px, 0px) }",
       true, {{2, 0}, {0, 2}, {20, 0}}, {1, 1}, 0, {0, 0}},
      {"a percentage adds nothing to the matrix but reaches the node",
       "from { transform: translate(50%, 10px) rotate(0deg) } to { transform: translate(50%, 10px) rotate(0deg) }", true,
       {{1, 0}, {0, 1}, {0, 10}}, {1, 1}, 0, {50, 0}},
      {"an end without a transform takes the base's flat components", "from { transform: scale(3) } to { opacity: 1 }",
       false, {}, {2, 2}, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f("");
    f.node->effect_scale = {1, 1};
    sample_css_animation(state_for(*f.node, keyframes(c.frames), "k 1s linear", 0.5f), *f.node);
    EXPECT_EQ(f.node->effect_matrix_set, c.matrix ? 1 : 0);
    if (c.matrix) {
      const Transform2D& m = f.node->effect_matrix;
      EXPECT_NEAR(m.x_axis.x, c.expected_matrix.x_axis.x, 1e-5f);
      EXPECT_NEAR(m.x_axis.y, c.expected_matrix.x_axis.y, 1e-5f);
      EXPECT_NEAR(m.y_axis.x, c.expected_matrix.y_axis.x, 1e-5f);
      EXPECT_NEAR(m.y_axis.y, c.expected_matrix.y_axis.y, 1e-5f);
      EXPECT_NEAR(m.origin.x, c.expected_matrix.origin.x, 1e-5f);
      EXPECT_NEAR(m.origin.y, c.expected_matrix.origin.y, 1e-5f);
    }
    EXPECT_NEAR(f.node->effect_scale.x, c.scale.x, 1e-5f);
    EXPECT_NEAR(f.node->effect_scale.y, c.scale.y, 1e-5f);
    EXPECT_NEAR(f.node->effect_rotation, c.rotation, 1e-5f);
    EXPECT_EQ(f.node->effect_translate_percent, c.translate_percent);
    EXPECT_EQ(f.root->needs_update, 0);  // transforms do not touch the layout
  }
}

TEST(UiAnimationSample, TheBaseTransformAtStartIsUsedForAMissingEnd) {
  Fixture f("");
  f.node->effect_scale = {2, 2};
  sample_css_animation(state_for(*f.node, keyframes("from { transform: scale(3) } to { opacity: 1 }"), "k 1s linear",
                                 0.5f),
                       *f.node);
  // The far end is the scale of 2 the node had when the state was made, so the result is (3 + 2) /
  // 2 = 2.5; a neutral scale of 1 would give 2.
  EXPECT_EQ(f.node->effect_scale, (Vec2{2.5f, 2.5f}));
}

TEST(UiAnimationSample, RevertRestoresTheStyleAtStartUnlessFilling) {
  struct Case {
    const char* fill;
    bool reverted;
  };
  for (const Case& c : {Case{"none", true}, Case{"backwards", true}, Case{"forwards", false}, Case{"both", false}}) {
    SCOPED_TRACE(c.fill);
    Fixture f("width: 100px; color: red");
    f.node->effect_rotation = 0.5f;
    const std::string anim = std::string("k 1s linear ") + c.fill;
    UIAnimationState s = state_for(
        *f.node,
        keyframes("from { width: 10px; opacity: 0; background-color: blue; transform: rotate(90deg) } to { width: 20px; opacity: 1; "
                  "height: 50% }"),
        anim.c_str(), 0.5f);
    sample_css_animation(s, *f.node);
    f.node->style.width = CssLength(120, CssLengthUnit::Px);  // a later cascade value
    f.node->style.height = CssLength(5, CssLengthUnit::Px);
    // Sampling the width has already marked the root, so the flag is cleared again to show only
    // what the revert does.
    f.root->needs_update = 0;
    revert_ui_animation(*f.node, s);
    if (c.reverted) {
      EXPECT_EQ(value_of(f.node->style, ui_prop::Width), 100.0f);  // the value at start, not the later one
      EXPECT_FALSE(f.node->style.opacity.has_value());
      EXPECT_FALSE(f.node->style.background_color.has_value());
      // The base has no height, so restoring it would leave it unset. The 5px survives because the
      // only height keyframe is a percentage, which revert does not count as driven.
      EXPECT_EQ(value_of(f.node->style, ui_prop::Height), 5.0f);  // a percentage drives nothing
      EXPECT_EQ(*f.node->style.color, (Color{1, 0, 0, 1}));
      EXPECT_EQ(f.node->effect_rotation, 0.5f);
      EXPECT_EQ(f.root->needs_update, 1);
    } else {
      EXPECT_EQ(value_of(f.node->style, ui_prop::Width), 120.0f);
      EXPECT_TRUE(f.node->style.opacity.has_value());
      // The sample left the rotation halfway between 90 degrees and the base 0.5, about 1.04
      // radians, and filling forwards keeps it.
      EXPECT_NE(f.node->effect_rotation, 0.5f);
      EXPECT_EQ(f.root->needs_update, 0);
    }
  }
}

TEST(UiAnimationSample, DrivenPropertiesFollowTheDeclarationTest) {
  std::set<uint16_t> out;
  // Binding the loop to the frames member keeps the whole temporary alive until the loop ends. Ids
  // from both keyframes collect in one set.
  for (const CssKeyframe& k :
       keyframes("from { width: 50%; opacity: 0; color: red } to { height: 4px; transform: scale(2) }").frames)
    add_driven_properties(k, out);
  // Width is absent because its only value is a percentage. The single scale(2) adds all three
  // transform ids, since a transform is driven as a whole.
  EXPECT_EQ(out, (std::set<uint16_t>{ui_prop::Opacity, ui_prop::Translate, ui_prop::Scale, ui_prop::Rotation,
                                     ui_prop::Height, ui_prop::Color}));
}

TEST(UiAnimationSample, PropertyHelpers) {
  UIStyle live, base;
  base.padding_top = CssLength(50, CssLengthUnit::Percent);
  set_style_property_value(live, ui_prop::PaddingTop, 3);
  set_style_property_value(live, ui_prop::FlexShrink, 2);
  set_style_property_value(live, ui_prop::Color, 1);  // not numeric: nothing
  EXPECT_EQ(value_of(live, ui_prop::PaddingTop), 3.0f);
  EXPECT_EQ(live.flex_shrink, 2.0f);
  EXPECT_FALSE(live.color.has_value());
  // Restoring copies the base field as it is, set or not: padding returns to a percentage, a unit
  // that sampling does not mix, and flex-shrink goes from 2 back to unset.
  restore_style_property(live, base, ui_prop::PaddingTop);
  restore_style_property(live, base, ui_prop::FlexShrink);
  EXPECT_EQ(live.padding_top->unit, CssLengthUnit::Percent);
  EXPECT_FALSE(live.flex_shrink.has_value());
  EXPECT_EQ(style_length_field(live, ui_prop::Opacity), nullptr);
  // Compares addresses, not values: font_size is unset here, and the field must still be returned
  // so that callers such as value_of can test whether it holds anything.
  EXPECT_EQ(style_length_field(live, ui_prop::FontSize), &live.font_size);
}

}  // namespace
}  // namespace game
