/*
 * Checks the style record: when it counts as set, how copies behave, how a declared block merges
 * over a computed record, and what a property reset clears. Records come from parsed declaration
 * text or from slots filled by hand, and many are compared through their JSON dump. Unset slots
 * are absent from that dump, so comparing it whole also catches a slot that changed by accident.
 * Merge and reset both edit the record passed first, so cases that must not affect each other
 * start from a new one.
 */
#include "ui/css/ui_style.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "css_test_util.h"
#include "ui/css/cascade/css_declarations.h"

namespace game {
namespace {

using css_test::declared;
using css_test::style_json;
using nlohmann::json;

TEST(UIStyle, DefaultRecordIsUnset) {
  UIStyle s;
  EXPECT_FALSE(s.any_set());
  UIStyle copy = s;
  EXPECT_FALSE(copy.any_set());
  EXPECT_EQ(style_json(copy), json::object());
}

TEST(UIStyle, AnySetCountsEverySlot) {
  UIStyle accepted;
  accepted.utility_accepted = true;
  EXPECT_TRUE(accepted.any_set());
  UIStyle reset_only;
  // This flag alone does not make a record count as set, unlike utility_accepted above.
  reset_only.border_image_reset = true;
  EXPECT_FALSE(reset_only.any_set());
  UIStyle empty_list;
  // An empty list is still a value: what counts is that the slot is filled, not that it has
  // elements.
  empty_list.box_shadows.emplace();
  EXPECT_TRUE(empty_list.any_set());
  UIStyle slot;
  // The filter slots are separate optionals in an array, so one filled at any index other than the
  // first must be found too.
  slot.filter_slots[6] = ColorMatrix{};
  EXPECT_TRUE(slot.any_set());
  UIStyle corner;
  corner.border_bottom_left_radius = CssLength(2, CssLengthUnit::Px);
  EXPECT_TRUE(corner.any_set());
  UIStyle last;
  last.transition_timing = CssTransition{};
  EXPECT_TRUE(last.any_set());
}

// Plain assignment replaces the whole record, so width and color vanish. apply_declared_style
// would have kept them, as its first table case shows.
TEST(UIStyle, CopyAssignmentIsNotAMerge) {
  UIStyle target = parse_css_declarations("width: 10px; color: red");
  const UIStyle source = parse_css_declarations("height: 5px");
  target = source;
  EXPECT_FALSE(target.width.has_value());
  EXPECT_FALSE(target.color.has_value());
  EXPECT_EQ(style_json(target), style_json(source));
}

TEST(UIStyle, CopiesOwnTheirExpressions) {
  auto first = std::make_unique<UIStyle>(parse_css_declarations("width: calc(100% - 2em)"));
  const json before = style_json(*first);
  {
    UIStyle copy = *first;
    // Changing and then clearing the copy's operands must not reach the original. If copies shared
    // the calc() operands, the comparison after this block would fail.
    copy.width->args[0].value = 1;
    copy.width->args.clear();
  }
  EXPECT_EQ(style_json(*first), before);
  UIStyle second = *first;
  // Destroying the source first shows that the second copy does not lean on its memory.
  first.reset();
  EXPECT_EQ(style_json(second), before);
  CssLengthContext ctx;
  // 100% of the base 100 is 100, and 2em in a default context is 32, at 16 per em, which leaves
  // 68.
  EXPECT_FLOAT_EQ(second.width->resolve(ctx, 100), 68);
}

// apply_declared_style: the declared block over a computed one.
TEST(UIStyle, MergeCouplings) {
  struct Case {
    const char* name;
    const char* computed;
    const char* declared;
    const char* want;  // the whole computed record after the merge
  };
  // Many rows cover slots that exclude or accompany each other, where copying the declared slot
  // alone would leave a contradiction. With line-height: 20px under line-height: 1.5, the length
  // has to go, or both forms would be set at once. Composite values differ: text-decoration-color:
  // blue replaces the red but keeps the underline and its 2px thickness.
  const Case cases[] = {
      {"plain copy keeps the rest", "width: 1px; height: 2px", "width: 3px",
       R"({"width":{"unit":"Px","value":3.0},"height":{"unit":"Px","value":2.0}})"},
      {"sides merge member by member", "padding-left: 1px", "padding-top: 2px",
       R"({"padding_left":{"unit":"Px","value":1.0},"padding_top":{"unit":"Px","value":2.0}})"},
      {"display none unsets the flex direction", "display: flex", "display: none",
       R"({"display_none":1,"display_grid":false})"},
      {"display grid replaces", "display: none", "display: grid",
       R"({"display_none":0,"display_grid":true,"display_flex_direction":0})"},
      {"line height factor clears the length", "line-height: 20px", "line-height: 1.5",
       R"({"line_height_factor":1.5})"},
      {"line height length clears the factor", "line-height: 2", "line-height: 3px",
       R"({"line_height":{"unit":"Px","value":3.0}})"},
      {"white-space replaces no_wrap's code", "white-space: pre", "white-space: pre-line",
       R"({"white_space":4,"no_wrap":false})"},
      {"text decoration merges part by part", "text-decoration: underline red 2px",
       "text-decoration-color: blue",
       R"({"text_decoration":{"line":1,"color":[0.0,0.0,1.0,1.0],"thickness":{"unit":"Px","value":2.0}}})"},
      {"border resets the border image", "border-image-source: url(a.png)", "border: 1px",
       R"({"border_image_reset":true,"border_width":{"unit":"Px","value":1.0},"border_style_none":false})"},
      {"border image merges flagged parts", "border-image-slice: 10", "border-image-repeat: round",
       R"({"border_image":{"set_mask":10,"source":"","slice":[10.0,10.0,10.0,10.0],
           "slice_percent":[false,false,false,false],"fill":false,"width_length":[null,null,null,null],
           "width_number":[{"number":0.0,"set":false},{"number":0.0,"set":false},{"number":0.0,"set":false},
           {"number":0.0,"set":false}],"repeat_x":2,"repeat_y":2}})"},
      {"background colour drops the computed gradient", "", "background-color: red",
       R"({"background_color":[1.0,0.0,0.0,1.0]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UIStyle computed = parse_css_declarations(c.computed);
    // The merge edits computed in place; slots that the declared block leaves unset keep their
    // value unless a coupling clears them.
    apply_declared_style(computed, parse_css_declarations(c.declared));
    EXPECT_EQ(style_json(computed), json::parse(c.want));
  }
  // A block with no_wrap alone (as a utility may write it) sets the matching
  // white-space code: nowrap for true, normal for false.
  for (const bool off : {true, false}) {
    // Starting from pre shows that an existing code is overwritten, and not just that an empty
    // slot gets filled.
    UIStyle computed = parse_css_declarations("white-space: pre");
    UIStyle declared;
    declared.no_wrap = off;
    apply_declared_style(computed, declared);
    ASSERT_TRUE(computed.white_space);
    EXPECT_EQ(*computed.white_space, off ? 1 : 0);
  }
}

TEST(UIStyle, MergeBackgroundCouplings) {
  CssGradient gradient;
  UIStyle computed;
  computed.background_gradient = gradient;
  computed.gradient_from_color = Color{1, 0, 0, 1};
  computed.gradient_from_position = CssLength(10, CssLengthUnit::Percent);
  computed.background_image_url = "a.png";
  UIStyle colour;
  colour.background_color = Color{0, 0, 1, 1};
  // A plain colour removes the gradient and its colour stop, but leaves the image URL and the
  // stop's position.
  apply_declared_style(computed, colour);
  EXPECT_FALSE(computed.background_gradient);
  EXPECT_FALSE(computed.gradient_from_color);
  EXPECT_TRUE(computed.gradient_from_position);  // stop positions stay
  EXPECT_EQ(computed.background_image_url, "a.png");

  UIStyle g;
  // A direction alone already counts as a gradient, so it drops both the colour and the image URL.
  g.gradient_direction = Vec2{1, 0};
  apply_declared_style(computed, g);
  EXPECT_FALSE(computed.background_color);
  EXPECT_FALSE(computed.background_image_url);
  EXPECT_TRUE(computed.gradient_direction);

  // A block with both a gradient and an image URL leaves the URL alone: the
  // URL drops even the gradient the same block brings.
  UIStyle both;
  both.background_gradient = gradient;
  both.background_image_url = "b.png";
  UIStyle target;
  target.background_image_url = "old.png";
  target.background_color = Color{1, 1, 1, 1};
  apply_declared_style(target, both);
  EXPECT_FALSE(target.background_gradient);
  EXPECT_FALSE(target.background_color);
  EXPECT_EQ(target.background_image_url, "b.png");

  // The target now holds b.png from the merge above. The gradient removes it, and the URL block
  // after that removes the gradient, so between separate blocks the later one wins.
  UIStyle gradient_only;
  gradient_only.background_gradient = gradient;
  apply_declared_style(target, gradient_only);
  EXPECT_TRUE(target.background_gradient);
  EXPECT_FALSE(target.background_image_url);
  UIStyle url_only;
  url_only.background_image_url = "c.png";
  apply_declared_style(target, url_only);
  EXPECT_FALSE(target.background_gradient);
  EXPECT_EQ(target.background_image_url, "c.png");
}

TEST(UIStyle, MergeOrsUtilityAcceptedAndFilterSlots) {
  UIStyle computed, declared;
  computed.utility_accepted = true;
  computed.filter_slots[0] = ColorMatrix{};
  declared.filter_slots[3] = ColorMatrix{};
  // The declared record does not have the flag, and the merge must not clear it. Filter slots
  // merge index by index, so slot 0 survives next to the new slot 3.
  apply_declared_style(computed, declared);
  EXPECT_TRUE(computed.utility_accepted);
  EXPECT_TRUE(computed.filter_slots[0]);
  EXPECT_TRUE(computed.filter_slots[3]);
}

TEST(UIStyle, ResetProperty) {
  // One text fills many slots, so each case shows both what its reset clears and what it must
  // leave alone.
  const char* full =
      "background-color: red; width: 1px; border-radius: 4px; border-top-left-radius: 2px; "
      "overflow: hidden auto; border-top: 2px; border-left: 3px; border-image-slice: 5; "
      "text-decoration: underline red; line-height: 2; padding: 1px 2px; cursor: pointer; flex: 1; "
      "display: flex; position: sticky; white-space: pre; word-break: break-all; clip-path: circle()";
  struct Case {
    const char* property;
    std::vector<const char*> cleared;  // fields that go; everything else stays
  };
  // A longhand can clear more than its own part: text-decoration-color drops the whole decoration,
  // and border-image-slice the whole border image. A side width such as border-top-width clears
  // just that side, while border takes both side widths and the image but not the radius. Case
  // matters for some names only: OVERFLOW-X works, Clip-Path matches nothing. An empty list means
  // that the reset leaves this record unchanged.
  const Case cases[] = {
      {"background-color", {"background_color"}},
      {"BACKGROUND-IMAGE", {}},
      {"width", {"width"}},
      {"border-radius", {"border_radius"}},
      {"border-top-width", {"border_top_width"}},
      {"border-image-slice", {"border_image"}},
      {"text-decoration-color", {"text_decoration"}},
      {"line-height", {"line_height_factor"}},
      {"padding", {"padding_left", "padding_top", "padding_right", "padding_bottom"}},
      {"OVERFLOW-X", {"overflow_x"}},
      {"overflow", {"overflow_x", "overflow_y"}},
      {"display", {"display_none", "display_grid", "display_flex_direction"}},
      {"position", {"position", "position_sticky"}},
      {"white-space", {"white_space", "no_wrap"}},
      {"word-wrap", {"break_words"}},
      {"border", {"border_top_width", "border_left_width", "border_image"}},
      {"Clip-Path", {}},
      {"clip-path", {"clip_path"}},
      {"flex", {}},
      {"cursor", {}},
      {"zoom", {}},
  };
  const json before = declared(full);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.property);
    // Parsed anew for each case, because the reset edits the record in place.
    UIStyle s = parse_css_declarations(full);
    UIStyle::reset_property(s, c.property);
    json want = before;
    for (const char* f : c.cleared) {
      // Erasing a missing key would silently do nothing, so a misspelt field name has to fail
      // here.
      ASSERT_TRUE(want.contains(f)) << f;
      want.erase(f);
    }
    EXPECT_EQ(style_json(s), want);
  }
}

TEST(UIStyle, ResetPropertyClearsWholeFamilies) {
  UIStyle s;
  s.background_color = Color{};
  s.background_gradient = CssGradient{};
  s.background_image_url = "a.png";
  s.background_size = CssBackgroundSize{};
  s.background_position = CssPosition{};
  s.background_repeat = CssRepeat::NoRepeat;
  s.gradient_to_color = Color{};
  s.gradient_to_position = CssLength(1, CssLengthUnit::Percent);
  s.mask_image = CssImageSource{};
  s.transitions = std::vector<CssTransition>(3);
  s.animations = std::vector<CssAnimation>(1);
  // Resetting the colour clears the whole background family: gradient, URL, size, position, repeat
  // and the gradient's end colour. Only the stop position remains, as it does in a merge.
  UIStyle::reset_property(s, "background-color");
  // The whole list of three transitions goes, not just their durations.
  UIStyle::reset_property(s, "transition-duration");
  UIStyle::reset_property(s, "MASK-IMAGE");  // exact entry: no match
  EXPECT_EQ(style_json(s), json::parse(R"({"gradient_to_position":{"unit":"Percent","value":1.0},
      "mask_image":{"url":"","gradient":null},"animations":[{"name":"","duration":0.0,"delay":0.0,
      "iteration_count":1,"direction":0,"fill_mode":0,"play_state":0,
      "timing":{"kind":1,"x1":0.0,"y1":0.0,"x2":1.0,"y2":1.0}}]})"));
  UIStyle::reset_property(s, "mask-image");
  UIStyle::reset_property(s, "animation-name");
  // The background slots are already gone, so this shows that resetting the image does not clear
  // the stop position either.
  UIStyle::reset_property(s, "background-image");
  EXPECT_EQ(style_json(s), json::parse(R"({"gradient_to_position":{"unit":"Percent","value":1.0}})"));
  UIStyle none;
  // Resetting a slot that was never set is allowed and leaves the record empty.
  UIStyle::reset_property(none, "width");
  EXPECT_FALSE(none.any_set());
}

TEST(UIStyle, JsonDumpShapes) {
  UIStyle s;
  // JSON has no NaN, so the dump writes null. The slot is set all the same, which makes null
  // differ from an absent key.
  s.aspect_ratio = std::nanf("");
  s.font_family = "Noto \"Sans\"";
  s.transform_origin = CssTransformOrigin{};
  s.filter_slots[1] = ColorMatrix{};
  s.utility_accepted = true;
  const json j = style_json(s);
  EXPECT_TRUE(j["aspect_ratio"].is_null());
  EXPECT_EQ(j["font_family"], "Noto \"Sans\"");
  EXPECT_EQ(j["transform_origin"], json::parse(R"({"x_fraction":0.5,"y_fraction":0.5,"x_px":0.0,"y_px":0.0})"));
  // One filled slot makes the dump list all eight, with null for the empty ones, so an index in
  // the JSON equals the slot index.
  ASSERT_EQ(j["filter_slots"].size(), 8u);
  EXPECT_TRUE(j["filter_slots"][0].is_null());
  EXPECT_EQ(j["filter_slots"][1]["m"].size(), 20u);
  EXPECT_EQ(j["utility_accepted"], true);
}

}  // namespace
}  // namespace game
