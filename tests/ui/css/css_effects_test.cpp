// transform, transform-origin, filter, backdrop-filter and -tavric-bloom,
// compared through the record's dump.
#include "ui/css/properties/css_effects.h"

#include <gtest/gtest.h>

#include <cmath>

#include "css_test_util.h"
#include "ui/css/apply/css_apply.h"
#include "ui/css/properties/css_text.h"
#include "ui/css/reports/ui_diagnostics.h"

namespace game {
namespace {

using css_test::declared;
using css_test::px;
using nlohmann::json;

// Returns the noted values and empties the diagnostics at the same time. A call therefore also
// resets the state for whatever follows it.
std::vector<std::string> noted() {
  std::vector<std::string> out;
  for (const UiIssueEntry& e : take_ui_diagnostics().unsupported_values) out.push_back(e.name);
  return out;
}

// The parser keeps the list of operations and also folds it into one summary of scale, translation
// and rotation. The summary does not apply the scale to the translation: 10px stays 10 whether
// scale(2) comes before or after it.
TEST(CssTransform, SummaryIsIndependentOfOrder) {
  struct Case {
    const char* value;
    size_t ops;
    float sx, sy, tx, ty, txp, typ, rot;
  };
  const float pi = 3.1415927f;
  // Translations add up, with pixels and percentages held apart. In the long row x is 5 + 1 = 6, y
  // is 2 and the y percentage is -20, from five operations. Rotations add in radians, so two
  // quarter turns make pi. Both "none" and an empty string parse to an empty list with the
  // identity summary.
  const Case cases[] = {
      {"none", 0, 1, 1, 0, 0, 0, 0, 0},
      {"", 0, 1, 1, 0, 0, 0, 0, 0},
      {"translate(10px, 50%) scale(2)", 2, 2, 2, 10, 0, 0, 50, 0},
      {"scale(2) translate(10px)", 2, 2, 2, 10, 0, 0, 0, 0},
      {"rotate(90deg) rotate(90deg)", 2, 1, 1, 0, 0, 0, 0, pi},
      {"scale(1.5x)", 1, 1.5f, 1.5f, 0, 0, 0, 0, 0},
      {"scale(120%)", 1, 120, 120, 0, 0, 0, 0, 0},
      {"scaleX(2)scaleY(3)", 2, 2, 3, 0, 0, 0, 0, 0},
      {"SCALE(2, 3) translateX(5) translateY(-20%) translate(1px, 2px) rotateZ(0.5turn)", 5, 2, 3, 6, 2, 0, -20,
       pi},
      {"translate(-50%, -50%) translate(4px, 4px)", 2, 1, 1, 4, 4, -50, -50, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    auto t = parse_css_transform(c.value);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->ops.size(), c.ops);
    EXPECT_FLOAT_EQ(t->scale_x, c.sx);
    EXPECT_FLOAT_EQ(t->scale_y, c.sy);
    EXPECT_FLOAT_EQ(t->translate_x, c.tx);
    EXPECT_FLOAT_EQ(t->translate_y, c.ty);
    EXPECT_FLOAT_EQ(t->translate_x_percent, c.txp);
    EXPECT_FLOAT_EQ(t->translate_y_percent, c.typ);
    EXPECT_NEAR(t->rotation, c.rot, 1e-5);
  }
  json j = declared("transform: translate(10px, 50%) scale(2)")["transform"];
  // The operations keep their written order, and each argument carries its own percent flag, since
  // one translate may mix units. Kind 1 is translate and kind 0 is scale.
  EXPECT_EQ(j["ops"][0], (json{{"kind", 1}, {"a", 10.0}, {"b", 50.0}, {"a_percent", false}, {"b_percent", true}}));
  EXPECT_EQ(j["ops"][1]["kind"], 0);

  for (const char* bad : {"scale(2, 3, 4)", "translate(1em)", "rotate(0)", "translateX(10px)foo", "scale()",
                          "translate(calc(1px + 1px))", "translate(auto)", "skew(10deg)", "scale (2)",
                          "scaleX(1, 2)", "rotate(90deg", "matrix(1,0,0,1,0,0)", "scale(x)"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_css_transform(bad));
    // The scale of 3 set just before must survive, which shows that a refused list writes nothing.
    EXPECT_EQ(declared(std::string("transform: scale(3); transform: ") + bad)["transform"]["scale_x"], 3.0);
  }
}

TEST(CssTransformOrigin, Words) {
  struct Case {
    const char* value;
    float xf, yf, xpx, ypx;
  };
  // Each axis is a fraction of the box plus a pixel offset. A keyword or percentage sets the
  // fraction, as 25% gives 0.25. A pixel length sets the offset with a fraction of 0, and an axis
  // that is not named gets 0.5.
  const Case cases[] = {{"top left", 0, 0, 0, 0},       {"left top", 0, 0, 0, 0},
                        {"10px bottom", 0, 1, 10, 0},   {"bottom 10px", 0, 1, 10, 0},
                        {"center", 0.5f, 0.5f, 0, 0},   {"top", 0.5f, 0, 0, 0},
                        {"25% 75%", 0.25f, 0.75f, 0, 0}, {"right 5px", 1, 0, 0, 5},
                        {"5px", 0, 0.5f, 5, 0},
                        // A horizontal second word sends the first one to y.
                        {"10px left", 0, 0, 0, 10},     {"center right", 1, 0.5f, 0, 0},
                        {"25% left", 0, 0.25f, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    json j = declared(std::string("transform-origin: ") + c.value)["transform_origin"];
    EXPECT_FLOAT_EQ(j["x_fraction"].get<float>(), c.xf);
    EXPECT_FLOAT_EQ(j["y_fraction"].get<float>(), c.yf);
    EXPECT_FLOAT_EQ(j["x_px"].get<float>(), c.xpx);
    EXPECT_FLOAT_EQ(j["y_px"].get<float>(), c.ypx);
  }
  for (const char* bad : {"left right", "top bottom", "1em", "left top 0", "auto", "calc(1px + 1%)", ""}) {
    SCOPED_TRACE(bad);
    // Reading an absent key from the dump gives null, so this shows that the field was never
    // written.
    EXPECT_TRUE(declared(std::string("transform-origin: ") + bad)["transform_origin"].is_null());
  }
}

TEST(CssFilter, ColourMatricesFollowTheirTable) {
  (void)take_ui_diagnostics();
  // Expects one colour function to yield exactly one matrix in the pre list, with the layer and
  // post lists present but empty, and returns the matrix's numbers.
  auto matrix = [](const char* fn) {
    json j = declared(std::string("filter: ") + fn);
    EXPECT_EQ(j["filter_layers"], json::array()) << fn;
    EXPECT_EQ(j["filter_matrices_post"], json::array()) << fn;
    EXPECT_EQ(j["filter_matrices_pre"].size(), 1u) << fn;
    std::vector<float> m;
    for (const json& v : j["filter_matrices_pre"][0]["m"]) m.push_back(v.get<float>());
    return m;
  };
  // The layout is a 4x4 matrix stored row by row, with its diagonal at 0, 5, 10 and 15, followed
  // by four offsets at 16 to 19 for red, green, blue and alpha.
  const std::vector<float> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  const ColorMatrix fresh;
  EXPECT_EQ(std::vector<float>(fresh.m.begin(), fresh.m.end()), identity);
  EXPECT_EQ(matrix("brightness()"), identity);

  auto m = matrix("grayscale(50%)");  // w = 0.5
  // The result mixes the identity with the grey weights, half of each: 0.5 + 0.1063 = 0.6063 for
  // red's share of red. Alpha stays at 1.
  EXPECT_FLOAT_EQ(m[0], 0.5f + 0.2126f * 0.5f);
  EXPECT_FLOAT_EQ(m[1], 0.7152f * 0.5f);
  EXPECT_FLOAT_EQ(m[4], 0.2126f * 0.5f);
  EXPECT_FLOAT_EQ(m[15], 1);
  // Amounts past 1 count as 1 for these; saturate (below) is not clamped.
  for (const char* f : {"sepia", "grayscale", "invert", "opacity"})
    EXPECT_EQ(matrix((std::string(f) + "(2)").c_str()), matrix((std::string(f) + "(1)").c_str())) << f;
  m = matrix("sepia(1)");
  EXPECT_FLOAT_EQ(m[0], 0.393f);
  EXPECT_FLOAT_EQ(m[9], 0.534f);
  m = matrix("saturate(2)");  // not clamped
  // The diagonal is 0.213 + 0.787 * 2 = 1.787, which equals 2 - 0.213. Clamping the amount to 1
  // would give 1 instead.
  EXPECT_FLOAT_EQ(m[0], 2 - 0.213f);
  EXPECT_FLOAT_EQ(m[1], -0.715f);
  m = matrix("contrast(2)");
  EXPECT_FLOAT_EQ(m[0], 2);
  // The offset is (1 - 2) / 2 = -0.5, which keeps middle grey where it is. Alpha gets no offset.
  EXPECT_FLOAT_EQ(m[16], -0.5f);
  EXPECT_FLOAT_EQ(m[19], 0);
  m = matrix("invert(1)");
  // A slope of -1 with an offset of 1 maps 0 to 1 and 1 to 0.
  EXPECT_FLOAT_EQ(m[5], -1);
  EXPECT_FLOAT_EQ(m[17], 1);
  m = matrix("opacity(30%)");
  // Opacity scales alpha alone and leaves the colour rows as in the identity.
  EXPECT_FLOAT_EQ(m[15], 0.3f);
  EXPECT_FLOAT_EQ(m[0], 1);
  m = matrix("brightness(1.5)");
  EXPECT_FLOAT_EQ(m[10], 1.5f);
  EXPECT_FLOAT_EQ(m[15], 1);
  m = matrix("hue-rotate(0.5turn)");  // c = -1, s = 0
  EXPECT_NEAR(m[0], 0.213f - 0.787f, 1e-5);
  EXPECT_NEAR(m[1], 0.715f + 0.715f, 1e-5);
  EXPECT_NEAR(m[10], 0.072f - 0.928f, 1e-5);
  EXPECT_EQ(matrix("hue-rotate(0)"), identity);
  m = matrix("hue-rotate(-90deg)");
  // Here the cosine is 0 and the sine is -1, so the sine term is subtracted: 0.072 - 0.928 =
  // -0.856. This catches a wrong sign that the half turn above cannot, as its sine is 0.
  EXPECT_NEAR(m[2], 0.072f - 0.928f, 1e-5);
  EXPECT_TRUE(noted().empty());

  // Bad amounts and malformed words drop the declaration silently.
  for (const char* bad : {"brightness(-1)", "hue-rotate(90)", "hue-rotate(90DEG)", "hue-rotate(deg)",
                          "grayscale(1x)", "grayscale(abc)", "opacity(1e40)", "grayscale", "grayscale(1) x",
                          "grayscale(1", "contrast(%)"}) {
    SCOPED_TRACE(bad);
    json j = declared(std::string("filter: invert(1); filter: ") + bad);
    // The single matrix left is the earlier invert(1). An amount such as 1e40 is beyond the range
    // of a float and is refused rather than stored as infinity.
    EXPECT_EQ(j["filter_matrices_pre"].size(), 1u);
    EXPECT_TRUE(noted().empty());
  }
}

TEST(CssFilter, EffectLayersSplitTheMatrices) {
  (void)take_ui_diagnostics();
  json j = declared("filter: blur(4px) drop-shadow(0 2px 4px red) grayscale(1)");
  // The drop shadow is the dividing point: colour functions before it go to the pre list and those
  // after it to the post list. Here only grayscale follows, so pre is empty and post holds one.
  EXPECT_EQ(j["filter_matrices_pre"].size(), 0u);
  ASSERT_EQ(j["filter_layers"].size(), 2u);
  EXPECT_EQ(j["filter_layers"][0]["kind"], 0);
  EXPECT_EQ(j["filter_layers"][0]["radius"], px(4));
  const json& shadow = j["filter_layers"][1];
  EXPECT_EQ(shadow["kind"], 1);
  EXPECT_EQ(shadow["offset_x"], px(0));
  EXPECT_EQ(shadow["offset_y"], px(2));
  EXPECT_EQ(shadow["radius"], px(4));
  EXPECT_EQ(shadow["has_color"], true);
  EXPECT_EQ(j["filter_matrices_post"].size(), 1u);

  j = declared("filter: sepia(1) blur() grayscale(1) drop-shadow(red -2px -3px 4px) invert(1)");
  // Sepia and grayscale both stand before the shadow, so both are in pre although a blur lies
  // between them. Invert comes after it and goes to post.
  EXPECT_EQ(j["filter_matrices_pre"].size(), 2u);  // a blur does not split
  EXPECT_EQ(j["filter_layers"][0]["radius"], px(0));
  EXPECT_EQ(j["filter_layers"][1]["offset_x"], px(-2));
  EXPECT_EQ(j["filter_layers"][1]["radius"], px(4));
  EXPECT_EQ(j["filter_matrices_post"].size(), 1u);
  j = declared("filter: drop-shadow(1px 1px calc(1px + 2px))");
  // A calc() that mixes terms is kept as a Sum in the record, not reduced to a single pixel value
  // at this stage.
  EXPECT_EQ(j["filter_layers"][0]["radius"]["kind"], "Sum");
  EXPECT_EQ(j["filter_layers"][0]["has_color"], false);
  j = declared("filter: blur(1px) blur(1px) blur(1px) blur(1px)");
  // Four layers are the most a filter may have; the same list with a fifth blur is refused below.
  EXPECT_EQ(j["filter_layers"].size(), 4u);
  j = declared("filter: grayscale(1); filter: none");
  // "none" writes three empty lists, which replaces the earlier filter. A refused value would have
  // left the grayscale matrix in place.
  EXPECT_EQ(j["filter_matrices_pre"], json::array());
  EXPECT_EQ(j["filter_layers"], json::array());
  EXPECT_EQ(j["filter_matrices_post"], json::array());
  EXPECT_TRUE(noted().empty());

  // Refusals that are noted, each leaving the earlier filter in place.
  for (const char* bad : {"drop-shadow(2px 2px) grayscale(1) drop-shadow(1px 1px)", "drop-shadow(2px red 3px)",
                          "drop-shadow(2px)", "drop-shadow(red blue 1px 1px)", "drop-shadow(1px 1px 1px 1px)",
                          "drop-shadow(1px 1px -3px)", "drop-shadow(1px 1px 10%)",
                          "blur(1px) blur(1px) blur(1px) blur(1px) blur(1px)", "blur(-1px)", "blur(50%)",
                          "sharpen(1)", "(1)", "url(#f)"}) {
    SCOPED_TRACE(bad);
    // Some of these lists begin with good functions, such as four valid blurs before the fifth.
    // The empty layer list shows that none of that partial work reaches the record.
    json kept = declared(std::string("filter: invert(1); filter: ") + bad);
    EXPECT_EQ(kept["filter_matrices_pre"].size(), 1u);
    EXPECT_EQ(kept["filter_layers"], json::array());
    EXPECT_EQ(noted(), (std::vector<std::string>{std::string("filter: ") + bad}));
  }
  EXPECT_TRUE(declared("filter: ")["filter_layers"].is_null());
}

TEST(CssEffects, BackdropAndBloom) {
  (void)take_ui_diagnostics();
  EXPECT_EQ(declared("backdrop-filter: blur(8px)")["backdrop_blur"], px(8));
  // A backdrop blur accepts a percentage, while blur(50%) inside filter is refused.
  EXPECT_EQ(declared("-webkit-backdrop-filter: BLUR( 10% )")["backdrop_blur"]["unit"], "Percent");
  // "none" is stored as a blur of zero, so it overrides an earlier blur instead of leaving the
  // field unset.
  EXPECT_EQ(declared("backdrop-filter: blur(8px); backdrop-filter: none")["backdrop_blur"], px(0));
  for (const char* bad : {"grayscale(1)", "blur()", "blur(8px) blur(1px)", "blur(x)", "blur("}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(declared(std::string("backdrop-filter: blur(2px); backdrop-filter: ") + bad)["backdrop_blur"], px(2));
  }

  json j = declared("-tavric-bloom: 6px 1.2, 20px 0.6");
  ASSERT_EQ(j["bloom_layers"].size(), 2u);
  EXPECT_EQ(j["bloom_layers"][0]["kind"], 2);
  EXPECT_EQ(j["bloom_layers"][0]["radius"], px(6));
  EXPECT_FLOAT_EQ(j["bloom_layers"][0]["amount"].get<float>(), 1.2f);
  EXPECT_FLOAT_EQ(j["bloom_layers"][1]["amount"].get<float>(), 0.6f);
  // A missing amount counts as 1, an explicit 0 is allowed, and four layers is again the limit.
  j = declared("-tavric-bloom: 4px, 1px, 2px, calc(1vw + 2px) 0");
  EXPECT_EQ(j["bloom_layers"].size(), 4u);
  EXPECT_EQ(j["bloom_layers"][0]["amount"], 1.0);
  EXPECT_EQ(declared("-tavric-bloom: 6px; -tavric-bloom: none")["bloom_layers"], json::array());
  // This covers everything since the start of the test, including the refused backdrop values,
  // which are dropped without a note. Refused bloom values, below, are noted.
  EXPECT_TRUE(noted().empty());

  for (const char* bad : {"50%", "6px -1", "1px, 1px, 1px, 1px, 1px", "6px 1 2", "", "6px, ", "auto",
                          "-2px", "6px abc", "6px 1e40", "red"}) {
    SCOPED_TRACE(bad);
    UIStyle s = parse_css_declarations("-tavric-bloom: 3px");
    apply_css_declaration(s, "-tavric-bloom", bad);
    EXPECT_EQ(s.bloom_layers->size(), 1u);
    // The note holds the trimmed value, so "6px, " is reported as "6px,". An empty value is noted
    // too.
    EXPECT_EQ(noted(), (std::vector<std::string>{"-tavric-bloom: " + std::string(css_trim(bad))}));
  }
}

}  // namespace
}  // namespace game
