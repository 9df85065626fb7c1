// clip-path, overflow and positions.
#include "ui/css/properties/css_clip.h"

#include <gtest/gtest.h>

#include "css_test_util.h"
#include "ui/css/properties/css_position.h"
#include "ui/css/reports/ui_diagnostics.h"

namespace game {
namespace {

using css_test::declared;
using css_test::pct;
using css_test::px;
using nlohmann::json;

// Builds the whole dump expected for a clip path. In the radius kinds, 0 goes with a written
// length, 1 with closest-side and 2 with farthest-side. The tests compare complete objects, so
// each field has to be given, even those the shape does not use.
json clip(int shape, json inset, json corners, int kx, int ky, json rx, json ry, json cx, json cy) {
  return {{"shape", shape},   {"inset", inset},  {"corner_radius", corners}, {"radius_x_kind", kx},
          {"radius_y_kind", ky}, {"radius_x", rx}, {"radius_y", ry},           {"center_x", cx},
          {"center_y", cy}};
}

const json kNoInset = json::array({px(0), px(0), px(0), px(0)});
// Null corners mean that no round clause was written. They are distinct from "round 0px", which
// stores four real zero lengths.
const json kNoCorners = json::array({nullptr, nullptr, nullptr, nullptr});

TEST(CssClipPath, AcceptedShapes) {
  struct Case {
    const char* value;
    json want;
  };
  // Fields a shape does not use keep their defaults, so circle() still carries zero insets, a y
  // kind of 1 and a 50% centre. One to four inset values expand in the usual CSS box order: "10%
  // 20px" becomes 10%, 20px, 10%, 20px, and "round 4px 8px" becomes 4, 8, 4, 8 around the corners.
  const Case cases[] = {
      {"none", clip(0, kNoInset, kNoCorners, 1, 1, px(0), px(0), pct(50), pct(50))},
      {"inset(10px)", clip(1, json::array({px(10), px(10), px(10), px(10)}), kNoCorners, 1, 1, px(0), px(0), pct(50),
                           pct(50))},
      {"inset(10% 20px round 4px 8px)",
       clip(1, json::array({pct(10), px(20), pct(10), px(20)}), json::array({px(4), px(8), px(4), px(8)}), 1, 1,
            px(0), px(0), pct(50), pct(50))},
      {"inset(-5px)", clip(1, json::array({px(-5), px(-5), px(-5), px(-5)}), kNoCorners, 1, 1, px(0), px(0), pct(50),
                           pct(50))},
      {"circle()", clip(2, kNoInset, kNoCorners, 1, 1, px(0), px(0), pct(50), pct(50))},
      {"CIRCLE(50% at 50% 50%)", clip(2, kNoInset, kNoCorners, 0, 1, pct(50), px(0), pct(50), pct(50))},
      {"circle(farthest-side at right)", clip(2, kNoInset, kNoCorners, 2, 1, px(0), px(0), pct(100), pct(50))},
      {"ellipse(10px 20px at left top)", clip(3, kNoInset, kNoCorners, 0, 0, px(10), px(20), pct(0), pct(0))},
      {"ellipse(farthest-side closest-side)", clip(3, kNoInset, kNoCorners, 2, 1, px(0), px(0), pct(50), pct(50))},
      // A radius of 0 is not negative.
      {"circle(0px)", clip(2, kNoInset, kNoCorners, 0, 1, px(0), px(0), pct(50), pct(50))},
      {"inset(1px round 0px)",
       clip(1, json::array({px(1), px(1), px(1), px(1)}), json::array({px(0), px(0), px(0), px(0)}), 1, 1, px(0),
            px(0), pct(50), pct(50))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(declared(std::string("clip-path: ") + c.value)["clip_path"], c.want);
  }
  // none after a circle stores the default record.
  EXPECT_EQ(declared("clip-path: circle(5px); clip-path: none")["clip_path"]["shape"], 0);
}

TEST(CssClipPath, RefusedShapesAreNoted) {
  // Insets may be negative, as accepted above, but corner radii and circle radii may not. Five
  // insets or five corners are one too many, an ellipse needs both radii or neither, and "inset
  // (1px)" fails because of the space before its parenthesis.
  const char* cases[] = {"inset(5px round -2px)", "inset(1px 2px 3px 4px 5px)", "inset(round 4px)",
                         "inset(4px round)",      "inset(1px round 1px 2px 3px 4px 5px)", "inset(auto)",
                         "circle(10px 20px)",     "circle(-1px)", "ellipse(10px)", "circle(at)",
                         "circle(at left right)", "polygon(0 0, 10px 0, 0 10px)", "inset (1px)",
                         "inset(1px) x",          "url(#a)", "inset(1px round round 2px)"};
  for (const char* value : cases) {
    SCOPED_TRACE(value);
    (void)take_ui_diagnostics();
    // The leading circle() gives the refused value something to overwrite. It must add no note of
    // its own, because exactly one note is expected after both declarations.
    UIStyle s = parse_css_declarations("clip-path: circle(); clip-path: " + std::string(value));
    ASSERT_TRUE(s.clip_path);
    EXPECT_EQ(s.clip_path->shape, CssClipShape::Circle);  // the previous clip path stays
    UiDiagnosticAggregate notes = take_ui_diagnostics();
    ASSERT_EQ(notes.unsupported_values.size(), 1u);
    // The note holds the property name and the value as it was written, which is what lets an
    // author find the declaration.
    EXPECT_EQ(notes.unsupported_values[0].name, std::string("clip-path: ") + value);
  }
}

TEST(CssOverflow, Keywords) {
  struct Case {
    const char* declarations;
    const char* want;
  };
  // The numbers are 0 for visible, 1 for hidden and 2 for auto. A single keyword sets both axes,
  // while a longhand leaves the other axis out of the dump. In the last row "hidden clip" begins
  // with a good word, yet neither axis is written.
  const Case cases[] = {
      {"overflow: hidden auto", R"({"overflow_x":1,"overflow_y":2})"},
      {"overflow: auto", R"({"overflow_x":2,"overflow_y":2})"},
      {"overflow-x: hidden", R"({"overflow_x":1})"},
      {"OVERFLOW-Y: Visible", R"({"overflow_y":0})"},
      {"overflow-x: hidden scroll; overflow: clip; overflow: a b c; overflow: hidden clip", "{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declarations);
    EXPECT_EQ(declared(c.declarations), json::parse(c.want));
  }
}

TEST(CssPosition, Words) {
  struct Case {
    std::vector<std::string_view> words;
    json x, y;
  };
  // A keyword claims its own axis wherever it stands, so "top 10px" and "10px top" both put 10px
  // on x. With one word, the axis it does not name falls back to 50%: "bottom" gives x 50% and y
  // 100%.
  const Case cases[] = {
      {{"top", "left"}, pct(0), pct(0)},
      {{"center", "right"}, pct(100), pct(50)},
      {{"10px", "top"}, px(10), pct(0)},
      {{"top", "10px"}, px(10), pct(0)},
      {{"bottom"}, pct(50), pct(100)},
      {{"5px"}, px(5), pct(50)},
      {{"left", "20%"}, pct(0), pct(20)},
  };
  for (const Case& c : cases) {
    const auto p = parse_css_position(c.words);
    ASSERT_TRUE(p);
    EXPECT_EQ(css_test::length_json(p->x), c.x);
    EXPECT_EQ(css_test::length_json(p->y), c.y);
  }
  // Both words claim the same axis here, so there is no order that could satisfy them.
  EXPECT_FALSE(parse_css_position({"left", "right"}));
  EXPECT_FALSE(parse_css_position({"top", "bottom"}));
  EXPECT_FALSE(parse_css_position({}));
  // Three words are refused even when each of them is a plain length.
  EXPECT_FALSE(parse_css_position({"0", "0", "10px"}));
  EXPECT_FALSE(parse_css_position({"auto"}));
  EXPECT_FALSE(parse_css_position({"left", "x"}));
}

}  // namespace
}  // namespace game
