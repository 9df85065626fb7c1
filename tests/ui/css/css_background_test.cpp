// Gradients, background sizes, positions and repeats, the background
// shorthand and the mask properties, compared through the record's dump.
#include "ui/css/properties/css_background.h"

#include <gtest/gtest.h>

#include "css_test_util.h"
#include "ui/css/properties/css_text.h"
#include "ui/css/values/css_values.h"
#include "ui/css/reports/ui_diagnostics.h"

namespace game {
namespace {

using css_test::declared;
using css_test::pct;
using css_test::px;
using nlohmann::json;

// Checks gradients, background longhands, the background shorthand and the mask properties.
// Gradient text is wrapped in a background-image declaration and read back from the style's dump,
// while refusals are mostly checked by calling the value parsers directly. Several background
// fields affect one another, so many cases chain declarations and look at which earlier value was
// cleared, reset or kept. Expected colours come from the same colour parser the declarations use,
// which leaves these tests to check where a colour ends up, not how its name is decoded.
json col(const char* name) {
  const Color c = *parse_css_color_text(name);
  return json::array({c.r, c.g, c.b, c.a});
}

// Goes through a full declaration instead of the gradient parser, so the step that stores the
// gradient in the style is covered too.
json gradient(std::string_view value) {
  return declared("background-image: " + std::string(value))["background_gradient"];
}

TEST(CssGradient, LinearDirectionsAndStops) {
  json g = gradient("linear-gradient(red, blue)");
  EXPECT_EQ(g["kind"], 0);
  // Without a direction the gradient runs downwards: y grows towards the bottom, so (0, 1) points
  // down.
  EXPECT_EQ(g["direction_x"], 0.0);
  EXPECT_EQ(g["direction_y"], 1.0);
  EXPECT_EQ(g["first_color"], col("red"));
  EXPECT_EQ(g["last_color"], col("blue"));
  EXPECT_EQ(g["has_middle_color"], false);
  ASSERT_EQ(g["stops"].size(), 2u);
  // A stop written without a position keeps none; the parser does not spread the stops out itself.
  EXPECT_TRUE(g["stops"][0]["position"].is_null());

  // Function name and keywords match in any case.
  g = gradient("LINEAR-GRADIENT(To Right, red, blue)");
  EXPECT_EQ(g["direction_x"], 1.0);
  EXPECT_EQ(g["direction_y"], 0.0);
  EXPECT_EQ(g["to_keywords"], true);

  g = gradient("linear-gradient(to top right, red, blue)");
  // A corner direction is scaled to length 1, so each part is 1 divided by the square root of 2,
  // about 0.7071. The y part is negative because top is up.
  EXPECT_NEAR(g["direction_x"].get<float>(), 0.7071f, 1e-4);
  EXPECT_NEAR(g["direction_y"].get<float>(), -0.7071f, 1e-4);

  // An angle a points along (sin a, -cos a): 0deg up, 90deg right, 180deg down.
  const struct {
    const char* text;
    float x, y;
  } angles[] = {{"linear-gradient(90deg, red, blue)", 1, 0},
                {"linear-gradient(0deg, red, blue)", 0, -1},
                {"linear-gradient(180deg, red, blue)", 0, 1}};
  // The tolerance allows for rounding in the sine and cosine, which do not give an exact 0 at 90
  // or 180 degrees.
  for (const auto& a : angles) {
    g = gradient(a.text);
    EXPECT_NEAR(g["direction_x"].get<float>(), a.x, 1e-6) << a.text;
    EXPECT_NEAR(g["direction_y"].get<float>(), a.y, 1e-6) << a.text;
    // 90deg points the same way as "to right", so this flag is what still tells the two spellings
    // apart.
    EXPECT_EQ(g["to_keywords"], false) << a.text;
  }

  // The middle colour is the stop at count / 2.
  g = gradient("linear-gradient(45deg, red 0%, green 50%, blue 100%)");
  EXPECT_EQ(g["stops"].size(), 3u);
  EXPECT_EQ(g["middle_color"], col("green"));
  EXPECT_EQ(g["has_middle_color"], true);
  g = gradient("linear-gradient(red, green, blue, white)");
  // Four stops give index 4 / 2 = 2, which is blue, the later of the two inner stops.
  EXPECT_EQ(g["middle_color"], col("blue"));

  // Two positions make two stops of the same colour; positions stay as written.
  g = gradient("linear-gradient(red 10% 30%, blue calc(100% - 4px))");
  ASSERT_EQ(g["stops"].size(), 3u);
  EXPECT_EQ(g["stops"][0]["position"], pct(10));
  EXPECT_EQ(g["stops"][1]["position"], pct(30));
  EXPECT_EQ(g["stops"][1]["color"], col("red"));
  // A calc() that mixes percent and pixels stays an expression tree, since it cannot be reduced to
  // a single length here.
  EXPECT_EQ(g["stops"][2]["position"]["kind"], "Sum");
  // The doubled red counts as two stops, so index 3 / 2 = 1 is the second red.
  EXPECT_EQ(g["middle_color"], col("red"));
}

TEST(CssGradient, RadialAndConic) {
  // Shape, size and centre come before the first comma and are read together.
  json g = gradient("radial-gradient(circle closest-side at 20% 80%, red, blue)");
  EXPECT_EQ(g["kind"], 1);
  EXPECT_EQ(g["circle"], true);
  EXPECT_EQ(g["radial_size"], 3);
  EXPECT_EQ(g["center_x"], pct(20));
  EXPECT_EQ(g["center_y"], pct(80));

  // With no leading part, all pieces are colour stops and the shape is an ellipse centred at 50%
  // 50%.
  g = gradient("radial-gradient(red, blue)");
  EXPECT_EQ(g["circle"], false);
  EXPECT_EQ(g["radial_size"], 0);
  EXPECT_EQ(g["center_x"], pct(50));
  EXPECT_EQ(g["center_y"], pct(50));
  EXPECT_EQ(g["stops"].size(), 2u);

  // Size and shape may come in either order, and "at bottom" fixes only the vertical centre.
  g = gradient("radial-gradient(farthest-side ellipse at bottom, red, blue 10px)");
  EXPECT_EQ(g["radial_size"], 2);
  EXPECT_EQ(g["center_y"], pct(100));
  EXPECT_EQ(g["stops"][1]["position"], px(10));

  g = gradient("conic-gradient(from 90deg at 0 0, red, blue 180deg)");
  EXPECT_EQ(g["kind"], 2);
  // The start angle is stored as a fraction of a turn: 90 / 360 = 0.25.
  EXPECT_NEAR(g["conic_from"].get<float>(), 0.25f, 1e-6);
  EXPECT_EQ(g["center_x"], px(0));
  // Angles in conic stops become percentages of a full turn, so 180deg is 50%.
  EXPECT_NEAR(g["stops"][1]["position"]["value"].get<float>(), 50.0f, 1e-4);
  EXPECT_EQ(g["stops"][1]["position"]["unit"], "Percent");

  g = gradient("conic-gradient(red 0, blue 25%)");
  // A bare 0 is accepted as a conic position and stored as a percentage.
  EXPECT_EQ(g["stops"][0]["position"], pct(0));
  EXPECT_EQ(g["stops"][1]["position"], pct(25));
  g = gradient("conic-gradient(at left, red, blue)");
  EXPECT_EQ(g["center_x"], pct(0));
  EXPECT_EQ(g["conic_from"], 0.0);
}

TEST(CssGradient, RefusedValues) {
  // The last two rows go past the limit of eight stops, counted after doubling: four colours with
  // two positions each plus blue make 4 * 2 + 1 = 9.
  const char* cases[] = {
      "linear-gradient(red)",  // one piece
      "linear-gradient(90deg, red)",
      "linear-gradient(0, red, blue)",  // a bare 0 is no angle and no colour
      "linear-gradient(to top top, red, blue)",
      "linear-gradient(to middle, red, blue)",
      "linear-gradient(red, blue",
      "linear-gradient(red, blue) x",
      "linear-gradient(red auto, blue)",
      "linear-gradient(red 1px 2px 3px, blue)",
      "linear-gradient(nocolour, blue)",
      "linear-gradient(red, , blue)",
      "repeating-linear-gradient(red, blue)",
      "radial-gradient(circle 20px, red, blue)",
      "radial-gradient(circle circle, red, blue)",
      "radial-gradient(closest-side farthest-side, red, blue)",
      "radial-gradient(circle at, red, blue)",
      "radial-gradient(at left right, red, blue)",
      "conic-gradient(red 10px, blue)",
      "conic-gradient(from 90deg)",
      "conic-gradient(from, red, blue)",
      "conic-gradient(from 90, red, blue)",
      "conic-gradient(from 90deg 0 0, red, blue)",
      "conic-gradient(red calc(10% + 1%), blue)",
      "linear-gradient(red, red, red, red, red, red, red, red, blue)",  // nine stops
      "linear-gradient(red 1% 2%, red 3% 4%, red 5% 6%, red 7% 8%, blue)",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    // Asks the parser itself, so a refusal cannot be confused with a declaration dropped for some
    // other reason.
    EXPECT_FALSE(parse_css_gradient(c).has_value());
  }
  // Eight is the largest count accepted, one below the refused row of nine.
  auto eight = parse_css_gradient("linear-gradient(red, red, red, red, red, red, red, blue)");
  ASSERT_TRUE(eight);
  EXPECT_EQ(eight->stops.size(), 8u);
  // Index 8 / 2 = 4 is still red, so the blue part is 0; only the last stop is blue.
  EXPECT_EQ(eight->middle_color.b, 0.0f);
}

// The result holds views, not copies, so the text passed in has to outlive it. The literals used
// below do.
std::vector<std::string_view> words(std::string_view text) { return split_css_whitespace(text); }

TEST(CssBackgroundValues, PositionsSizesRepeats) {
  struct Pos {
    const char* value;
    json x, y;
  };
  // A keyword claims its own axis wherever it stands. In "top 10px" the word top takes y, which
  // leaves 10px for x. A single keyword leaves the other axis at 50%.
  const Pos positions[] = {{"bottom", pct(50), pct(100)}, {"top left", pct(0), pct(0)},
                           {"center right", pct(100), pct(50)}, {"10px top", px(10), pct(0)},
                           {"top 10px", px(10), pct(0)}, {"left 2em", pct(0), {{"unit", "Em"}, {"value", 2.0}}}};
  for (const Pos& p : positions) {
    SCOPED_TRACE(p.value);
    json j = declared(std::string("background-position: ") + p.value)["background_position"];
    EXPECT_EQ(j["x"], p.x);
    EXPECT_EQ(j["y"], p.y);
  }
  // Refused here are two keywords for the same axis, lists, offsets from an edge in the four-word
  // form, and auto.
  for (const char* bad : {"left right", "top bottom", "0 0, 10px 10px", "right 10px bottom 20px", "auto", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(declared(std::string("background-position: ") + bad)["background_position"].is_null());
  }

  struct Size {
    const char* value;
    int kind;
    bool width_auto, height_auto;
  };
  // Kind 3 means at least one side has an explicit length. The flags then tell which side is still
  // auto, so "10px" has an automatic height, while "auto auto" falls back to kind 0.
  const Size sizes[] = {{"cover", 1, true, true}, {"CONTAIN", 2, true, true}, {"auto", 0, true, true},
                        {"auto auto", 0, true, true}, {"50% auto", 3, false, true}, {"10px", 3, false, true},
                        {"auto 20px", 3, true, false}};
  for (const Size& s : sizes) {
    SCOPED_TRACE(s.value);
    json j = declared(std::string("background-size: ") + s.value)["background_size"];
    EXPECT_EQ(j["kind"], s.kind);
    EXPECT_EQ(j["width_auto"], s.width_auto);
    EXPECT_EQ(j["height_auto"], s.height_auto);
  }
  // The mask property yields the same kind of size record as the background one.
  EXPECT_EQ(declared("mask-size: 50% auto")["mask_size"]["width"], pct(50));
  for (const char* bad : {"cover contain", "cover, contain", "10px 10px 10px", "cover auto", "x"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_background_size(words(bad)));
  }

  struct Rep {
    const char* value;
    int code;
  };
  // In a pair the first word is for the horizontal axis and the second for the vertical. So
  // "no-repeat repeat" is 3, the code of repeat-y, and "repeat no-repeat" is 2, the code of
  // repeat-x. Alone, round has its own code 4, but as a pair it gives 0.
  const Rep repeats[] = {{"space", 0},          {"no-repeat", 1},         {"repeat-x", 2},
                         {"repeat-y", 3},       {"round", 4},             {"no-repeat repeat", 3},
                         {"round round", 0},    {"repeat-x repeat", 3},   {"repeat no-repeat", 2},
                         {"no-repeat space", 3}, {"repeat-y no-repeat", 1}};
  for (const Rep& r : repeats) {
    SCOPED_TRACE(r.value);
    EXPECT_EQ(declared(std::string("background-repeat: ") + r.value)["background_repeat"], r.code);
  }
  for (const char* bad : {"repeat repeat repeat", "tile", ""}) EXPECT_FALSE(parse_background_repeat(words(bad)));
}

TEST(CssBackgroundDeclarations, ImageAndShorthand) {
  // A gradient image unsets the colour and the url; none and url() clear the gradient.
  json j = declared("background-color: red; background-image: linear-gradient(red, blue)");
  // Indexing a non-const json object with a missing key inserts null, so this holds for a field
  // that is absent from the dump.
  EXPECT_TRUE(j["background_color"].is_null());
  EXPECT_FALSE(j["background_gradient"].is_null());
  j = declared("background-image: linear-gradient(red, blue); background-image: url('a.png')");
  EXPECT_EQ(j["background_image_url"], "a.png");
  EXPECT_TRUE(j["background_gradient"].is_null());
  j = declared("background-image: url(a.png); background-image: none");
  EXPECT_EQ(j["background_image_url"], "");
  j = declared("background-image: url(a.png); background-image: image-set(b.png)");
  // An image form the parser does not support leaves the earlier url in place.
  EXPECT_EQ(j["background_image_url"], "a.png");
  // background-color clears a gradient again.
  j = declared("background-image: linear-gradient(red, blue); background-color: blue");
  EXPECT_TRUE(j["background_gradient"].is_null());
  EXPECT_EQ(j["background_color"], col("blue"));

  // The shorthand resets every longhand.
  j = declared("background-size: cover; background-repeat: no-repeat; background-position: right; "
               "background-image: url(x.png); background: red");
  EXPECT_EQ(j["background_color"], col("red"));
  EXPECT_EQ(j["background_image_url"], "");
  // The reset position is 0% on both axes, not the 50% that a missing second keyword would give.
  EXPECT_EQ(j["background_position"], (json{{"x", pct(0)}, {"y", pct(0)}}));
  EXPECT_EQ(j["background_repeat"], 0);
  EXPECT_EQ(j["background_size"]["kind"], 0);
  EXPECT_TRUE(j["background_gradient"].is_null());

  j = declared("background: red linear-gradient(red, blue)");
  // Inside the shorthand a colour and a gradient live together, whereas a separate
  // background-image declaration unsets the colour.
  EXPECT_EQ(j["background_color"], col("red"));
  EXPECT_EQ(j["background_gradient"]["kind"], 0);
  EXPECT_TRUE(j["background_image_url"].is_null());
  j = declared("background: linear-gradient(red, blue)");
  // Without a colour in the shorthand the colour is reset to fully transparent, not left unset.
  EXPECT_EQ(j["background_color"], json::array({0.0, 0.0, 0.0, 0.0}));
  j = declared("background: url(a.png) no-repeat right 10px linear-gradient(red, blue)");
  EXPECT_EQ(j["background_image_url"], "a.png");
  EXPECT_FALSE(j["background_gradient"].is_null());
  EXPECT_EQ(j["background_repeat"], 1);
  // The position words are collected from among the other parts and parsed together, here "right
  // 10px".
  EXPECT_EQ(j["background_position"], (json{{"x", pct(100)}, {"y", px(10)}}));
  // Collected words that do not parse keep the reset value.
  j = declared("background: left right repeat repeat repeat blue");
  EXPECT_EQ(j["background_position"], (json{{"x", pct(0)}, {"y", pct(0)}}));
  EXPECT_EQ(j["background_repeat"], 0);
  EXPECT_EQ(j["background_color"], col("blue"));

  // A "/", an attachment keyword or an auto drops the declaration whole.
  for (const char* bad : {"url(a.png) center / cover", "red fixed", "red auto", "red nonsense"}) {
    SCOPED_TRACE(bad);
    // The earlier longhands must survive, so the reset may only take effect once the whole
    // shorthand has been accepted.
    json kept = declared(std::string("background-color: blue; background-size: contain; background: ") + bad);
    EXPECT_EQ(kept["background_color"], col("blue"));
    EXPECT_EQ(kept["background_size"]["kind"], 2);
    EXPECT_TRUE(kept["background_image_url"].is_null());
  }
}

TEST(CssMaskDeclarations, ImageModeAndTheNote) {
  (void)take_ui_diagnostics();
  json j = declared("mask-image: url(m.png)");
  EXPECT_EQ(j["mask_image"]["url"], "m.png");
  EXPECT_TRUE(j["mask_image"]["gradient"].is_null());
  // The mask has one image slot: a gradient replaces the url, and none clears both.
  j = declared("mask-image: url(m.png); mask-image: linear-gradient(#000, transparent)");
  EXPECT_EQ(j["mask_image"]["url"], "");
  EXPECT_EQ(j["mask_image"]["gradient"]["kind"], 0);
  j = declared("mask-image: linear-gradient(#000, transparent); mask-image: none");
  EXPECT_EQ(j["mask_image"], (json{{"url", ""}, {"gradient", nullptr}}));
  // None of the accepted forms leaves a note, and taking the notes clears the store for the
  // refused case below.
  EXPECT_TRUE(take_ui_diagnostics().empty());

  j = declared("mask-image: url(m.png); mask-image: image-set(a.png)");
  // A refused mask image keeps the earlier one and, as checked next, records a note with the
  // property and the value as written.
  EXPECT_EQ(j["mask_image"]["url"], "m.png");
  UiDiagnosticAggregate a = take_ui_diagnostics();
  ASSERT_EQ(a.unsupported_values.size(), 1u);
  EXPECT_EQ(a.unsupported_values[0].name, "mask-image: image-set(a.png)");

  const std::pair<const char*, int> modes[] = {{"alpha", 1}, {"LUMINANCE", 2}, {"match-source", 0}};
  for (const auto& [value, code] : modes) EXPECT_EQ(declared(std::string("mask-mode: ") + value)["mask_mode"], code);
  // An unknown mode leaves the code set by the earlier alpha.
  EXPECT_EQ(declared("mask-mode: alpha; mask-mode: opaque")["mask_mode"], 1);
  // The same code as repeat-x has for backgrounds.
  EXPECT_EQ(declared("mask-repeat: repeat-x")["mask_repeat"], 2);
  EXPECT_EQ(declared("mask-position: bottom")["mask_position"]["y"], pct(100));
  EXPECT_EQ(declared("object-position: left top")["object_position"], (json{{"x", pct(0)}, {"y", pct(0)}}));
  EXPECT_EQ(declared("object-position: left top; object-position: left left")["object_position"]["x"], pct(0));
}

}  // namespace
}  // namespace game
