// Border, border-image, shadow, text-stroke, background-color and object-fit
// declarations through parse_css_declarations.
#include <gtest/gtest.h>

#include "css_test_util.h"
#include "ui/css/apply/css_apply.h"
#include "ui/css/properties/css_border.h"
#include "ui/css/properties/css_text.h"
#include "ui/css/reports/ui_diagnostics.h"

namespace game {
namespace {

using css_test::declared;
using css_test::px;
using nlohmann::json;

// Feeds CSS declaration text through the parser and compares the JSON dump of the resulting style
// with a hand-written expectation. Most cases go through declared(), so a refused value shows up
// as a field absent from the dump. A few tests call the apply and parse functions directly, to
// start from a prepared style or to look at return values. Diagnostics collect in state that
// outlives a single call, so the tests that count notes drain them first and read them straight
// after the declarations under test.
constexpr const char* kDefaultWidths =
    R"([{"number":0.0,"set":false},{"number":0.0,"set":false},{"number":0.0,"set":false},{"number":0.0,"set":false}])";

// Builds the complete dump of a border-image record, so one comparison also covers the fields a
// declaration should have left alone. The four array arguments are JSON text with one entry per
// side, in the order top, right, bottom, left. The mask tells which parts were set: the tests
// below expect 1 for source, 2 for slice, 4 for width and 15 when the shorthand sets everything.
json border_image(int mask, const char* source, const char* slice, const char* percent, bool fill,
                  const char* width_length, const char* width_number, int rx, int ry) {
  return {{"set_mask", mask}, {"source", source}, {"slice", json::parse(slice)},
          {"slice_percent", json::parse(percent)}, {"fill", fill}, {"width_length", json::parse(width_length)},
          {"width_number", json::parse(width_number)}, {"repeat_x", rx}, {"repeat_y", ry}};
}

// Each row is an independent style, but declarations inside one row run in order on the same
// style. That is how a row can show a later declaration overriding or clearing an earlier one.
TEST(CssBorderDeclarations, Table) {
  struct Case {
    const char* declarations;
    const char* want;
  };
  // The border shorthand also drops what came before: after border-left and border-image-source,
  // "border: none" leaves neither a left width nor an image record. The one-side shorthands write
  // their colour to the shared border_color and take 1px when no width is given, while none forces
  // the width to 0 even after 3px. With two widths border-right keeps the first, whereas
  // text-stroke keeps the last. Two radii go to opposite corners, so "1px 2px" gives 1 to top-left
  // and bottom-right. A text-stroke without a width, or a shadow with a single length, sets
  // nothing.
  const Case cases[] = {
      {"background-color: red", R"({"background_color":[1.0,0.0,0.0,1.0]})"},
      {"background-color: currentcolor", "{}"},
      {"border-color: blue", R"({"border_color":[0.0,0.0,1.0,1.0]})"},
      {"border-width: 2px; border-top-width: 3px",
       R"({"border_width":{"unit":"Px","value":2.0},"border_top_width":{"unit":"Px","value":3.0}})"},
      {"border-style: dotted", R"({"border_style_none":false})"},
      {"border-style: hidden", R"({"border_style_none":true})"},
      {"border-style: ", "{}"},
      {"border: 2px solid red",
       R"({"border_width":{"unit":"Px","value":2.0},"border_color":[1.0,0.0,0.0,1.0],"border_style_none":false,
           "border_image_reset":true})"},
      {"border-left: 1px; border-image-source: none; border: none",
       R"({"border_style_none":true,"border_image_reset":true})"},
      {"border: 1px solid rgb(0, 0, 0)",
       R"({"border_width":{"unit":"Px","value":1.0},"border_color":[0.0,0.0,0.0,1.0],"border_style_none":false,
           "border_image_reset":true})"},
      {"border: solid", R"({"border_style_none":false,"border_image_reset":true})"},
      {"border-top: red", R"({"border_color":[1.0,0.0,0.0,1.0],"border_top_width":{"unit":"Px","value":1.0}})"},
      {"border-left: none", R"({"border_left_width":{"unit":"Px","value":0.0}})"},
      {"border-right: 3px 4px", R"({"border_right_width":{"unit":"Px","value":3.0}})"},
      {"border-right: 3px none", R"({"border_right_width":{"unit":"Px","value":0.0}})"},
      {"border-bottom: 2px solid rgb(0, 0, 255)",
       R"({"border_bottom_width":{"unit":"Px","value":2.0},"border_color":[0.0,0.0,1.0,1.0]})"},
      {"border-radius: 4px", R"({"border_radius":{"unit":"Px","value":4.0}})"},
      {"border-radius: 1px 2px",
       R"({"border_top_left_radius":{"unit":"Px","value":1.0},"border_bottom_right_radius":{"unit":"Px","value":1.0},
           "border_top_right_radius":{"unit":"Px","value":2.0},"border_bottom_left_radius":{"unit":"Px","value":2.0}})"},
      {"border-radius: 1px 2px 3px",
       R"({"border_top_left_radius":{"unit":"Px","value":1.0},"border_top_right_radius":{"unit":"Px","value":2.0},
           "border_bottom_left_radius":{"unit":"Px","value":2.0},"border_bottom_right_radius":{"unit":"Px","value":3.0}})"},
      {"border-radius: 1px 2px 3px 4px 5px",
       R"({"border_top_left_radius":{"unit":"Px","value":1.0},"border_top_right_radius":{"unit":"Px","value":2.0},
           "border_bottom_right_radius":{"unit":"Px","value":3.0},"border_bottom_left_radius":{"unit":"Px","value":4.0}})"},
      {"border-radius: 10px / 5px; border-radius: ", "{}"},
      {"border-top-left-radius: 50%", R"({"border_top_left_radius":{"unit":"Percent","value":50.0}})"},
      {"object-fit: scale-down", R"({"object_fit":4})"},
      {"object-fit: stretch", "{}"},
      {"text-shadow: 1px 1px",
       R"({"text_shadows":[{"offset_x":{"unit":"Px","value":1.0},"offset_y":{"unit":"Px","value":1.0},
           "blur":{"unit":"Px","value":0.0},"color":[0.0,0.0,0.0,0.5]}]})"},
      {"text-shadow: none", R"({"text_shadows":[]})"},
      {"box-shadow: none", R"({"box_shadows":[]})"},
      {"text-stroke: red; text-shadow: 1px red; box-shadow: 2px red", "{}"},
      {"text-stroke: 1px",
       R"({"text_stroke":{"width":{"unit":"Px","value":1.0},"color":[0.0,0.0,0.0,1.0]}})"},
      {"-webkit-text-stroke: blue 1px 2px",
       R"({"text_stroke":{"width":{"unit":"Px","value":2.0},"color":[0.0,0.0,1.0,1.0]}})"},
  };
  for (const Case& c : cases) {
    // Names the failing row in the output, since every row reaches the same assertion.
    SCOPED_TRACE(c.declarations);
    // The comparison covers the whole object, so a row also fails when a declaration sets a field
    // it does not list.
    EXPECT_EQ(declared(c.declarations), json::parse(c.want));
  }
}

// Calls apply_css_declaration on a prepared style, because the starting fields have to be present
// before the colour arrives.
TEST(CssBorderDeclarations, BackgroundColourReplacesAGradient) {
  UIStyle s;
  s.background_gradient = CssGradient{};
  s.gradient_via_color = Color{};
  s.gradient_via_position = CssLength(5, CssLengthUnit::Percent);
  s.background_image_url = "a.png";
  apply_css_declaration(s, "background-color", "red");
  EXPECT_FALSE(s.background_gradient);
  EXPECT_FALSE(s.gradient_via_color);
  // Only the gradient and its via colour are cleared. The via position and the image url survive a
  // plain background colour.
  EXPECT_TRUE(s.gradient_via_position);
  EXPECT_EQ(s.background_image_url, "a.png");
}

TEST(CssBorderDeclarations, BoxShadows) {
  // The commas inside rgba() must not split the list, otherwise this would not come out as two
  // shadows. The unitless 0 is stored as a pixel length.
  const json two = declared("box-shadow: 0 1px 3px rgba(0,0,0,0.5), inset 0 0 2px blue")["box_shadows"];
  // Stops the test here on a wrong count, because the lines below index into the array.
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0], json({{"offset_x", px(0)}, {"offset_y", px(1)}, {"blur", px(3)}, {"spread", px(0)},
                          {"color", {0.0, 0.0, 0.0, 0.5}}, {"inset", false}, {"tintable", false}}));
  EXPECT_EQ(two[1]["inset"], true);
  EXPECT_EQ(two[1]["blur"], px(2));
  EXPECT_EQ(two[1]["color"], json({0.0, 0.0, 1.0, 1.0}));
  // One shadow with five lengths: the first four are x offset, y offset, blur and spread, and the
  // 9px is ignored instead of refusing the shadow.
  const json five = declared("box-shadow: 1px 1px 1px 1px 9px")["box_shadows"];
  EXPECT_EQ(five[0]["spread"], px(1));
  // With no colour given, a box shadow gets alpha 0.25, while the table above expects 0.5 for a
  // text shadow.
  EXPECT_FLOAT_EQ(five[0]["color"][3].get<float>(), 0.25f);

  (void)take_ui_diagnostics();
  set_ui_diagnostic_source_label("a.css");
  const char* five_shadows = "1px 1px, 2px 2px, 3px 3px, 4px 4px, 5px 5px";
  // A fifth shadow drops the whole declaration; the first four are not kept.
  EXPECT_EQ(declared(std::string("box-shadow: ") + five_shadows), json::object());
  EXPECT_EQ(declared("text-shadow: 1px 1px, 1px 1px, 1px 1px, 1px 1px, 1px 1px"), json::object());
  EXPECT_EQ(declared("box-shadow: 1px 1px, 2px"), json::object());  // no note for a bad shadow
  // Taking the notes also empties the store, which the last check of this test depends on.
  UiDiagnosticAggregate notes = take_ui_diagnostics();
  set_ui_diagnostic_source_label("");
  // Three declarations were refused but only the two overlong lists leave a note.
  ASSERT_EQ(notes.unsupported_values.size(), 2u);
  // A note's name is the property, a colon and the value as written.
  EXPECT_EQ(notes.unsupported_values[0].name, std::string("box-shadow: ") + five_shadows);
  EXPECT_EQ(notes.unsupported_values[1].name, "text-shadow: 1px 1px, 1px 1px, 1px 1px, 1px 1px, 1px 1px");
  // Four is the most each list takes.
  EXPECT_EQ(declared("box-shadow: 1px 1px, 2px 2px, 3px 3px, 4px 4px")["box_shadows"].size(), 4u);
  const json four = declared("text-shadow: 1px 1px, 2px 2px, 3px 3px, 4px 4px red")["text_shadows"];
  ASSERT_EQ(four.size(), 4u);
  EXPECT_EQ(four[3]["offset_y"], px(4));
  // A colour belongs to the list entry it stands in, so red applies to the fourth shadow only.
  EXPECT_EQ(four[3]["color"], json({1.0, 0.0, 0.0, 1.0}));
  // Lists of exactly four are within the limit and must leave no note.
  EXPECT_TRUE(take_ui_diagnostics().unsupported_values.empty());
}

TEST(CssBorderDeclarations, BorderImageLonghands) {
  const char* slices4 = "[30.0,30.0,30.0,30.0]";
  const char* all_percent = "[true,true,true,true]";
  const char* nulls = "[null,null,null,null]";
  // A single value is copied to all four sides, each with its own percent flag.
  EXPECT_EQ(declared("border-image-slice: 30% fill")["border_image"],
            border_image(2, "", slices4, all_percent, true, nulls, kDefaultWidths, 0, 0));
  // A refused longhand still leaves a border-image record holding the defaults, so the mask, not
  // the presence of the record, tells whether anything was set.
  EXPECT_EQ(declared("border-image-slice: -1")["border_image"],
            border_image(0, "", "[100.0,100.0,100.0,100.0]", all_percent, false, nulls, kDefaultWidths, 0, 0));
  // With three values the left side copies the right one, hence 1, 2, 3, 2.
  EXPECT_EQ(declared("border-image-slice: 1 2 3")["border_image"]["slice"], json::parse("[1.0,2.0,3.0,2.0]"));
  EXPECT_EQ(declared("border-image-slice: 1 2 3 4 5")["border_image"]["set_mask"], 0);
  // A later slice without fill clears the fill of an earlier one.
  EXPECT_EQ(declared("border-image-slice: 30% fill; border-image-slice: 30%")["border_image"]["fill"], false);
  // The first value goes to top and bottom, the second to right and left. The keyword auto is
  // stored as the number -1 with its set flag on, which keeps it apart from a side that was never
  // given.
  EXPECT_EQ(declared("border-image-width: auto 2")["border_image"],
            border_image(4, "", "[100.0,100.0,100.0,100.0]", all_percent, false, nulls,
                         R"([{"number":-1.0,"set":true},{"number":2.0,"set":true},{"number":-1.0,"set":true},
                             {"number":2.0,"set":true}])",
                         0, 0));
  // Widths with a unit go to width_length, plain numbers to width_number.
  EXPECT_EQ(declared("border-image-width: 10px")["border_image"]["width_length"],
            json::array({px(10), px(10), px(10), px(10)}));
  // Five values are too many, and a written negative number is refused, so -1 in the record can
  // only come from auto.
  EXPECT_EQ(declared("border-image-width: auto auto auto auto auto; border-image-width: -2")["border_image"]["set_mask"], 0);
  // The first keyword is the horizontal repeat and the second the vertical one; a single keyword
  // fills both.
  EXPECT_EQ(declared("border-image-repeat: round stretch")["border_image"]["repeat_x"], 2);
  EXPECT_EQ(declared("border-image-repeat: round stretch")["border_image"]["repeat_y"], 0);
  EXPECT_EQ(declared("border-image-repeat: space")["border_image"]["repeat_y"], 1);
  EXPECT_EQ(declared("border-image-repeat: space x")["border_image"]["set_mask"], 0);
  EXPECT_EQ(declared("border-image-source: url(\"p.png\")")["border_image"]["source"], "p.png");
  // The refused second source does not take back the bit set by the first.
  EXPECT_EQ(declared("border-image-source: url(p.png); border-image-source: nope")["border_image"]["set_mask"], 1);
}

TEST(CssBorderDeclarations, BorderImageShorthand) {
  (void)take_ui_diagnostics();
  // The parts between slashes are slice, width and outset. The 30 has no percent sign, so its
  // flags are false, and 10px lands in width_length while the plain-number widths keep their
  // defaults.
  const json full = declared("border-image: url(a.png) 30 / 10px / 2px round")["border_image"];
  UiDiagnosticAggregate notes = take_ui_diagnostics();
  EXPECT_EQ(full, border_image(15, "a.png", "[30.0,30.0,30.0,30.0]", "[false,false,false,false]", false,
                               R"([{"unit":"Px","value":10.0},{"unit":"Px","value":10.0},{"unit":"Px","value":10.0},
                                   {"unit":"Px","value":10.0}])",
                               kDefaultWidths, 2, 2));
  // The outset is accepted as syntax but has no field in the record, so it is reported while the
  // rest of the shorthand still applies.
  ASSERT_EQ(notes.unsupported_values.size(), 1u);
  EXPECT_EQ(notes.unsupported_values[0].name, "border-image outset: url(a.png) 30 / 10px / 2px round");
  // Unlike the longhands, a refused shorthand leaves no record at all. Here a third slash is one
  // part too many.
  EXPECT_EQ(declared("border-image: url(a.png) 1 / 2 / 3 / 4"), json::object());
  EXPECT_EQ(declared("border-image: url(a.png) 1 wobble"), json::object());
  EXPECT_EQ(declared("border-image: url(a.png) -1"), json::object());
  // Parts not given take the defaults, and every bit is set.
  EXPECT_EQ(declared("border-image: none")["border_image"],
            border_image(15, "", "[100.0,100.0,100.0,100.0]", "[true,true,true,true]", false, "[null,null,null,null]",
                         kDefaultWidths, 0, 0));
  (void)take_ui_diagnostics();
}

TEST(CssBorderDeclarations, ValueHelpers) {
  EXPECT_EQ(parse_border_image_repeat_keyword("ROUND"), 2);
  // Case is ignored but spaces are not trimmed, so callers must pass a bare word.
  EXPECT_EQ(parse_border_image_repeat_keyword(" round"), std::nullopt);
  CssBorderImage image;
  EXPECT_FALSE(parse_border_image_slice(image, {}));
  EXPECT_FALSE(parse_border_image_slice(image, {"%"}));
  // The first two words are valid, yet the bad third one refuses the whole list; the mask check
  // below shows that no part was marked as set.
  EXPECT_FALSE(parse_border_image_width(image, {"auto", "1px", "x"}));
  EXPECT_EQ(image.set_mask, 0);
  UIStyle s;
  CssBorderImage& made = ensure_border_image(s);
  made.fill = true;
  // The second call has to return the record made by the first. A fresh one would have lost the
  // fill flag.
  EXPECT_TRUE(ensure_border_image(s).fill);
}

}  // namespace
}  // namespace game
