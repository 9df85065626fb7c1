// The visual utilities as tables: a class gives exactly the fields set,
// compared through the record's JSON dump. Utilities that stand for a
// declaration text compare with the dump of that exact text, so a table row
// and the value parsers cannot drift apart unseen.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "css_test_util.h"
#include "ui/css/utilities/tailwind_theme.h"
#include "ui/css/utilities/utility_classes.h"
#include "ui/css/utilities/utility_variants.h"

namespace game {
namespace {

using css_test::declared;
using css_test::px;
using css_test::style_json;
using nlohmann::json;

// Runs one class token with state 0 and width 0, so neither a hover: nor a md: variant could apply
// here. The result is the JSON dump of the record; a token that yields nothing dumps as an empty
// object, which is what the "{}" rows below compare with.
json expand(const std::string& token, const TailwindTheme& theme = {}) {
  return style_json(expand_utility_class(token, theme, 0, CssMediaContext{0, 600, false}));
}

// Every number as the float the record holds, so expectations may be written
// as the short decimals of the floats.
json as_floats(json j) {
  // Narrowing to float and widening back gives the double that a stored float turns into. The text
  // 0.1 parses to the double 0.1, while a float field dumps as about 0.100000001, so a direct
  // comparison would fail. Integers such as enum codes, booleans and strings are not float numbers
  // and pass through unchanged.
  if (j.is_number_float()) return static_cast<double>(static_cast<float>(j.get<double>()));
  if (j.is_structured()) {
    // The child is taken by reference so that the converted value replaces the old one inside j.
    // Since j itself is a copy, the caller's JSON stays as it was.
    for (auto& child : j) child = as_floats(child);
  }
  return j;
}

struct Case {
  const char* token;
  // Must hold the complete dump, not a selection of fields; "{}" states that the class sets
  // nothing.
  const char* fields;  // the dump, as JSON text
};

// Compares whole dumps for equality, so a field the class sets beyond those in its row fails just
// as a missing one does. The checks are EXPECTs: a failing row is reported under its token and the
// remaining rows still run.
void check(std::initializer_list<Case> cases, const TailwindTheme& theme = {}) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    EXPECT_EQ(expand(c.token, theme), as_floats(json::parse(c.fields)));
  }
}

// Classes that stand for a declaration text: the same dump as the text.
struct TextCase {
  const char* token;
  const char* text;
};

void check_texts(std::initializer_list<TextCase> cases) {
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.token);
    const json want = declared(c.text);
    // Guards against a row that passes for nothing: a text the parser rejects gives an empty
    // object, and a class that is not recognised gives the same. As an ASSERT it leaves this
    // function at once, so the rows after a bad text are not checked.
    ASSERT_NE(want, json::object()) << c.text;
    EXPECT_EQ(expand(c.token), want);
  }
}

// Builds the expected dump for a class that fills one of the eight filter slots. The others are
// written as null, so the comparison also proves that the class touched no other slot. With slot 2
// the array is null, null, matrix, then five nulls.
json filter_slots_with(size_t slot, const json& matrix) {
  json slots = json::array();
  for (size_t i = 0; i < 8; ++i) slots.push_back(i == slot ? matrix : json(nullptr));
  return {{"filter_slots", slots}};
}

// The texts are compared after parsing, so "scale-y-50" may be written with 0.5 and "scale-95"
// with 0.950000. The precision of a fraction does matter: 2/3 is expected as 66.6667%, and a
// longer 66.666667% would parse to a different float and fail. Underscores inside brackets stand
// for spaces, as in origin-[10px_20px].
TEST(VisualUtilities, DeclarationTexts) {
  check_texts({
      {"animate-none", "animation: none"},
      {"animate-spin", "animation: -tavric-tw-spin 1s linear infinite"},
      {"animate-ping", "animation: -tavric-tw-ping 1s cubic-bezier(0,0,.2,1) infinite"},
      {"animate-pulse", "animation: -tavric-tw-pulse 2s cubic-bezier(.4,0,.6,1) infinite"},
      {"animate-bounce", "animation: -tavric-tw-bounce 1s ease-in-out infinite"},
      {"filter-none", "filter:none"},
      {"origin-top-left", "transform-origin:top left"},
      {"origin-[10px_20px]", "transform-origin:10px 20px"},
      {"translate-x-4", "transform:translateX(16.000000px)"},
      {"-translate-y-2", "transform:translateY(-8.000000px)"},
      {"translate-x-1/2", "transform:translateX(50%)"},
      {"-translate-y-full", "transform:translateY(-100%)"},
      {"translate-x-2/3", "transform:translateX(66.6667%)"},
      {"translate-y-[3px]", "transform:translateY(3px)"},
      {"-rotate-45", "transform:rotate(-45.000000deg)"},
      {"rotate-[1turn]", "transform:rotate(1turn)"},
      {"scale-95", "transform:scale(0.950000)"},
      {"scale-x-110", "transform:scaleX(1.100000)"},
      {"scale-y-50", "transform:scaleY(0.5)"},
      {"bg-[linear-gradient(to_right,red,blue)]", "background-image:linear-gradient(to right,red,blue)"},
      {"whitespace-nowrap", "white-space:nowrap"},
      {"align-middle", "vertical-align:middle"},
  });
  // A transform utility sets the whole transform to its one function.
  EXPECT_EQ(expand("rotate-x"), json::object());
  // A known prefix with an empty rest yields nothing, instead of a scale of zero.
  EXPECT_EQ(expand("scale-"), json::object());
  // A well-formed bracket is not enough: its content still has to parse as the argument of the
  // transform function, otherwise no transform is set at all.
  EXPECT_EQ(expand("translate-x-[nope]"), json::object());
}

// The filter utilities do not write the fields a filter declaration writes. Blur, drop shadows and
// the matrix functions each have a field of their own, so the helpers below parse the declaration
// and move its layer or matrix under the utility's key before comparing.
TEST(VisualUtilities, BlurDropShadowAndFilterSlots) {
  const auto blur = [](const char* text) { return json{{"filter_blur", declared(text)["filter_layers"][0]}}; };
  // blur-none is a blur of radius 0 that is set, so the field is present in the dump; an unset
  // blur would leave it out.
  EXPECT_EQ(expand("blur-none"), blur("filter:blur(0)"));
  EXPECT_EQ(expand("blur"), blur("filter:blur(8px)"));
  EXPECT_EQ(expand("blur-3xl"), blur("filter:blur(64px)"));
  EXPECT_EQ(expand("blur-[2px]")["filter_blur"]["radius"], px(2));
  EXPECT_EQ(expand("blur-[2px_4px]"), json::object());  // filter:blur(2px 4px) does not parse
  EXPECT_EQ(expand("blur-7"), json::object());

  // Takes the full layer list, unlike the blur helper, which takes the first layer. The default
  // drop shadow consists of two functions, and both must appear in the order of the text.
  const auto shadows = [](const char* text) { return json{{"filter_drop_shadows", declared(text)["filter_layers"]}}; };
  EXPECT_EQ(expand("drop-shadow-none"), json::parse(R"({"filter_drop_shadows":[]})"));  // set, not unset
  EXPECT_EQ(expand("drop-shadow"),
            shadows("filter:drop-shadow(0 1px 2px rgba(0,0,0,0.1)) drop-shadow(0 1px 1px rgba(0,0,0,0.06))"));
  EXPECT_EQ(expand("drop-shadow-2xl"), shadows("filter:drop-shadow(0 25px 25px rgba(0,0,0,0.15))"));
  EXPECT_EQ(expand("drop-shadow-[0_0_8px_#ffcc66]"), shadows("filter:drop-shadow(0 0 8px #ffcc66)"));
  EXPECT_EQ(expand("drop-shadow-huge"), json::object());

  const struct {
    const char* token;
    // The index the function occupies in filter_slots: brightness 0, contrast 1, grayscale 2,
    // hue-rotate 3, invert 4, saturate 5, sepia 6. Slot 7 is checked separately below with the
    // bare "filter" class.
    size_t slot;
    const char* text;
  } slots[] = {
      {"brightness-75", 0, "filter:brightness(75%)"}, {"contrast-125", 1, "filter:contrast(125%)"},
      {"grayscale", 2, "filter:grayscale(1)"},        {"grayscale-0", 2, "filter:grayscale(0%)"},
      {"-hue-rotate-90", 3, "filter:hue-rotate(-90deg)"}, {"hue-rotate-[0.5turn]", 3, "filter:hue-rotate(0.5turn)"},
      {"invert", 4, "filter:invert(1)"},              {"saturate-50", 5, "filter:saturate(50%)"},
      {"sepia-[.3]", 6, "filter:sepia(.3)"},
  };
  for (const auto& s : slots) {
    SCOPED_TRACE(s.token);
    // The declaration's own matrix is the expected value, so no matrix numbers are repeated here.
    // Percent and plain forms have to agree with the text given: "grayscale" equals grayscale(1)
    // and "grayscale-0" equals grayscale(0%).
    EXPECT_EQ(expand(s.token), filter_slots_with(s.slot, declared(s.text)["filter_matrices_pre"][0]));
  }
  // Twenty numbers with ones at indices 0, 5, 10 and 15: the diagonal of a 4x4 matrix, followed by
  // four zeros. A layout of four rows of five would need its ones at 0, 6, 12 and 18, so the order
  // here must follow the record's.
  const json identity = {{"m", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0}}};
  EXPECT_EQ(expand("filter"), filter_slots_with(7, identity));
  // Grayscale and invert have a bare form, but these four functions need an amount. A leading
  // minus is accepted for hue-rotate and refused for brightness, and a minus inside the amount, as
  // in "contrast--5", is refused too.
  for (const char* none : {"brightness", "contrast", "hue-rotate", "saturate", "brightness-x", "brightness-",
                           "contrast--5", "-brightness-50", "invert-[x]"}) {
    SCOPED_TRACE(none);
    EXPECT_EQ(expand(none), json::object());
  }
}

// Several families share a prefix, and the rest of the token decides which field is set. After
// "from-", 10% is a position, sky-500 is a colour and a plain 10 is neither. In "bg-[...]" a url,
// a colour and a linear gradient are each recognised, while a conic gradient gives nothing.
TEST(VisualUtilities, GradientsBackgroundsAndObjects) {
  // Directions have y pointing down, so "br" is positive on both axes. The underscore in
  // url(img/a_b.png) is kept, although other bracket values turn it into a space. Palette colours
  // are bytes divided by 255: the red of sky-500 is 14 / 255 = 0.05490196. A "/75" suffix becomes
  // alpha 0.75.
  check({
      {"bg-gradient-to-br", R"({"gradient_direction":{"x":0.70710677,"y":0.70710677}})"},
      {"bg-gradient-to-r", R"({"gradient_direction":{"x":1.0,"y":0.0}})"},
      {"bg-gradient-to-tl", R"({"gradient_direction":{"x":-0.70710677,"y":-0.70710677}})"},
      {"bg-gradient-to-x", "{}"},
      {"from-10%", R"({"gradient_from_position":{"unit":"Percent","value":10.0}})"},
      {"via-[20px]", R"({"gradient_via_position":{"unit":"Px","value":20.0}})"},
      {"to-[50%]", R"({"gradient_to_position":{"unit":"Percent","value":50.0}})"},
      {"from-10", "{}"},
      {"to-x%", "{}"},
      {"bg-[url(img/a_b.png)]", R"({"background_image_url":"img/a_b.png"})"},
      {"bg-[url('c.png')]", R"({"background_image_url":"c.png"})"},
      {"bg-[#00ff00]", R"({"background_color":[0.0,1.0,0.0,1.0]})"},
      {"bg-[conic-gradient(red,blue)]", "{}"},
      {"bg-nothing", "{}"},
      {"bg-none", R"({"background_image_url":""})"},
      {"bg-contain",
       R"({"background_size":{"kind":2,"width":{"unit":"Px","value":0.0},"height":{"unit":"Px","value":0.0},"width_auto":true,"height_auto":true}})"},
      {"bg-no-repeat", R"({"background_repeat":1})"},
      {"bg-repeat-round", R"({"background_repeat":4})"},
      {"bg-repeat-space", R"({"background_repeat":0})"},
      {"bg-left-top", R"({"background_position":{"x":{"unit":"Percent","value":0.0},"y":{"unit":"Percent","value":0.0}}})"},
      {"bg-bottom", R"({"background_position":{"x":{"unit":"Percent","value":50.0},"y":{"unit":"Percent","value":100.0}}})"},
      {"object-scale-down", R"({"object_fit":4})"},
      {"object-fill", R"({"object_fit":0})"},
      {"object-right-bottom", R"({"object_position":{"x":{"unit":"Percent","value":100.0},"y":{"unit":"Percent","value":100.0}}})"},
      {"bg-sky-500/75", R"({"background_color":[0.05490196,0.64705884,0.9137255,0.75]})"},
      {"bg-sky-500/50", R"({"background_color":[0.05490196,0.64705884,0.9137255,0.5]})"},
      {"from-sky-500", R"({"gradient_from_color":[0.05490196,0.64705884,0.9137255,1.0]})"},
  });
}

TEST(VisualUtilities, TextAndTypography) {
  TailwindTheme theme;
  // An added size name resolves like a built-in one, but the dump then has font_size alone,
  // whereas text-lg also sets its 28px line height. The name belongs to font sizes only:
  // "leading-huge" still gives nothing with this theme.
  theme.fontSizes["huge"] = 80;  // no paired line height
  // A line-clamp count must be a whole number from 1 to 2147483647 with nothing after it; 0 is
  // reached only through "none". Decoration classes each set one part of text_decoration, and
  // "decoration-from-font" sets it with no part filled, which differs from the "{}" of an unknown
  // class. Leading takes three forms: 6 is a 24px length, "snug" a factor, and a bracket a length
  // in its own unit.
  check(
      {
          {"text-lg", R"({"font_size":{"unit":"Px","value":18.0},"line_height":{"unit":"Px","value":28.0}})"},
          {"text-huge", R"({"font_size":{"unit":"Px","value":80.0}})"},
          {"text-[14px]", R"({"font_size":{"unit":"Px","value":14.0}})"},
          {"text-[#ff0000]", R"({"color":[1.0,0.0,0.0,1.0]})"},
          {"text-[nope]", "{}"},
          {"text-center", R"({"text_align":2})"},
          {"text-right", R"({"text_align":1})"},
          {"text-justify", R"({"text_align":3})"},
          {"text-ellipsis", R"({"text_overflow_ellipsis":true})"},
          {"text-clip", R"({"text_overflow_ellipsis":false})"},
          {"text-black/50", R"({"color":[0.0,0.0,0.0,0.5]})"},
          {"text-black/150", "{}"},
          {"uppercase", R"({"text_transform":1})"},
          {"normal-case", R"({"text_transform":0})"},
          {"truncate", R"({"no_wrap":true,"overflow_x":1,"overflow_y":1,"text_overflow_ellipsis":true})"},
          {"line-clamp-3", R"({"line_clamp":3,"overflow_x":1,"overflow_y":1})"},
          {"line-clamp-2147483647", R"({"line_clamp":2147483647,"overflow_x":1,"overflow_y":1})"},
          {"line-clamp-none", R"({"line_clamp":0})"},
          {"line-clamp-0", "{}"},
          {"line-clamp-2x", "{}"},
          {"line-clamp-", "{}"},
          {"line-clamp--1", "{}"},
          // Past 32 bits the count is refused, not clamped.
          {"line-clamp-2147483648", "{}"},
          {"line-clamp-99999999999999999999", "{}"},
          {"font-sans", R"({"font_family":"sans-serif"})"},
          {"font-bold", R"({"font_weight":700})"},
          {"font-x", "{}"},
          {"leading-6", R"({"line_height":{"unit":"Px","value":24.0}})"},
          {"leading-snug", R"({"line_height_factor":1.375})"},
          {"leading-[1.5em]", R"({"line_height":{"unit":"Em","value":1.5}})"},
          {"leading-[x]", "{}"},
          {"leading-huge", "{}"},
          {"tracking-tighter", R"({"letter_spacing":{"unit":"Em","value":-0.05}})"},
          {"tracking-[2px]", R"({"letter_spacing":{"unit":"Px","value":2.0}})"},
          {"tracking-4", "{}"},
          {"underline", R"({"text_decoration":{"line":1}})"},
          {"no-underline", R"({"text_decoration":{"line":0}})"},
          {"overline", R"({"text_decoration":{"line":3}})"},
          {"decoration-2", R"({"text_decoration":{"thickness":{"unit":"Px","value":2.0}}})"},
          {"decoration-[3px]", R"({"text_decoration":{"thickness":{"unit":"Px","value":3.0}}})"},
          {"decoration-[red]", R"({"text_decoration":{"color":[1.0,0.0,0.0,1.0]}})"},
          {"decoration-black", R"({"text_decoration":{"color":[0.0,0.0,0.0,1.0]}})"},
          {"decoration-from-font", R"({"text_decoration":{}})"},
          {"decoration-wavy", "{}"},
          {"break-words", R"({"break_words":true})"},
          {"break-all", R"({"break_words":true})"},
          {"break-normal", R"({"break_words":false})"},
      },
      theme);
}

// The side classes take widths only, so "border-t-red-500" gives nothing although "border-red-500"
// sets a colour. In the same way "rounded" falls back to the theme's DEFAULT of 4px, but
// "rounded-t" without a size does not. Opacity reads the leading number and ignores what follows,
// so 50x is 50 / 100 = 0.5, while inf and nan are refused.
TEST(VisualUtilities, BordersRadiiShadowsAndOpacity) {
  check({
      {"border", R"({"border_width":{"unit":"Px","value":1.0}})"},
      {"border-2", R"({"border_width":{"unit":"Px","value":2.0}})"},
      {"border-t", R"({"border_top_width":{"unit":"Px","value":1.0}})"},
      {"border-l", R"({"border_left_width":{"unit":"Px","value":1.0}})"},
      {"border-y", R"({"border_top_width":{"unit":"Px","value":1.0},"border_bottom_width":{"unit":"Px","value":1.0}})"},
      {"border-x-2", R"({"border_left_width":{"unit":"Px","value":2.0},"border_right_width":{"unit":"Px","value":2.0}})"},
      {"border-b-[3px]", R"({"border_bottom_width":{"unit":"Px","value":3.0}})"},
      {"border-t-red-500", "{}"},
      {"border-r-[red]", "{}"},
      {"border-transparent", R"({"border_color":[0.0,0.0,0.0,0.0]})"},
      {"border-red-500", R"({"border_color":[0.9372549,0.26666668,0.26666668,1.0]})"},
      {"border-[3px]", R"({"border_width":{"unit":"Px","value":3.0}})"},
      {"border-[red]", R"({"border_color":[1.0,0.0,0.0,1.0]})"},
      {"border-[nope]", "{}"},
      {"border-nope", "{}"},
      {"rounded", R"({"border_radius":{"unit":"Px","value":4.0}})"},
      {"rounded-lg", R"({"border_radius":{"unit":"Px","value":8.0}})"},
      {"rounded-[6px]", R"({"border_radius":{"unit":"Px","value":6.0}})"},
      {"rounded-tl-[6px]", R"({"border_top_left_radius":{"unit":"Px","value":6.0}})"},
      {"rounded-t-lg",
       R"({"border_top_left_radius":{"unit":"Px","value":8.0},"border_top_right_radius":{"unit":"Px","value":8.0}})"},
      {"rounded-l-md",
       R"({"border_top_left_radius":{"unit":"Px","value":6.0},"border_bottom_left_radius":{"unit":"Px","value":6.0}})"},
      {"rounded-t", "{}"},
      {"rounded-tr-huge", "{}"},
      {"rounded-huge", "{}"},
      {"shadow-red-500", R"({"box_shadow_color":[0.9372549,0.26666668,0.26666668,1.0]})"},
      {"shadow-[#ff8800]", R"({"box_shadow_color":[1.0,0.53333336,0.0,1.0]})"},
      {"shadow-[0_0_4px_red]", "{}"},
      {"shadow-none", R"({"box_shadows":[]})"},
      {"backdrop-blur-none", R"({"backdrop_blur":{"unit":"Px","value":0.0}})"},
      {"backdrop-blur", R"({"backdrop_blur":{"unit":"Px","value":8.0}})"},
      {"backdrop-blur-3xl", R"({"backdrop_blur":{"unit":"Px","value":64.0}})"},
      {"opacity-50", R"({"opacity":0.5})"},
      {"opacity-50x", R"({"opacity":0.5})"},
      {"opacity-x", "{}"},
      {"opacity-", "{}"},
      {"opacity-inf", "{}"},
      {"opacity-nan", "{}"},
  });
  // A theme without DEFAULT leaves the bare class with nothing.
  TailwindTheme no_default;
  // Only this local theme loses the entry. The bare class gets its radius from that key, with no
  // built-in value behind it.
  no_default.borderRadius.erase("DEFAULT");
  EXPECT_EQ(expand("rounded", no_default), json::object());

  // Every shadow of a table class is tintable; the list is the parsed text's.
  for (const auto& [token, text] : std::initializer_list<std::pair<const char*, const char*>>{
           {"shadow", "box-shadow:0 1px 3px 0 rgba(0,0,0,0.1), 0 1px 2px -1px rgba(0,0,0,0.1)"},
           {"shadow-lg", "box-shadow:0 10px 15px -3px rgba(0,0,0,0.1), 0 4px 6px -4px rgba(0,0,0,0.1)"},
           {"shadow-inner", "box-shadow:inset 0 2px 4px 0 rgba(0,0,0,0.05)"}}) {
    SCOPED_TRACE(token);
    json want = declared(text);
    // The loop variable must be a reference, or the flag would change on a copy and leave the
    // expectation as parsed.
    for (json& s : want["box_shadows"]) {
      // Shows first that a declared shadow is not tintable, so the flag set on the next line is a
      // real difference between the class and the text. Offsets, blur, spread, colour and inset
      // are then compared as they were parsed.
      ASSERT_FALSE(s["tintable"].get<bool>());
      s["tintable"] = true;
    }
    EXPECT_EQ(expand(token), want);
  }
}

TEST(VisualUtilities, TransitionsRingsAndAcceptedClasses) {
  // The curve that transition classes carry by default; it has the same numbers as "ease-in-out"
  // below. The fractions are float literals so that they widen to exactly the doubles in the dump,
  // and no as_floats call is needed.
  const json standard = {{"kind", 5}, {"x1", 0.4f}, {"y1", 0.0}, {"x2", 0.2f}, {"y2", 1.0}};
  // Builds the expected list with one entry per property id, each lasting 0.15 s with no delay and
  // the standard curve. Arrays compare in order, so the ids must be given in the order in which
  // the class lists them.
  const auto entries = [&](std::initializer_list<int> ids) {
    json list = json::array();
    for (int id : ids) list.push_back({{"property", id}, {"duration", 0.15f}, {"delay", 0.0}, {"timing", standard}});
    return json{{"transitions", list}};
  };
  // The first three ids are those of transition-colors, 1 is the one of transition-opacity and 20
  // the one of transition-transform.
  EXPECT_EQ(expand("transition"), entries({22, 21, 23, 1, 20}));
  EXPECT_EQ(expand("transition-all"), entries({0}));
  EXPECT_EQ(expand("transition-colors"), entries({22, 21, 23}));
  EXPECT_EQ(expand("transition-opacity"), entries({1}));
  EXPECT_EQ(expand("transition-transform"), entries({20}));
  EXPECT_EQ(expand("transition-none"), json::parse(R"({"transitions":[]})"));
  // The plain number is in milliseconds and is stored in seconds: 300 becomes 0.3. A single token
  // sets only this separate field; the transition list is completed when a node's whole class list
  // is expanded.
  EXPECT_EQ(expand("duration-300"), json({{"transition_duration", 0.3f}}));
  EXPECT_EQ(expand("delay-[2s]"), json({{"transition_delay", 2.0}}));
  EXPECT_EQ(expand("duration-x"), json::object());
  const auto timing = [](int kind, float x1, float y1, float x2, float y2) {
    return json{{"kind", kind}, {"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}};
  };
  // ease-in is the curve (0.4, 0, 1, 1), not the keyword timing ease-in.
  EXPECT_EQ(expand("ease-in")["transition_timing"]["timing"], timing(5, 0.4f, 0, 1, 1));
  EXPECT_EQ(expand("ease-out")["transition_timing"]["timing"], timing(5, 0, 0, 0.2f, 1));
  EXPECT_EQ(expand("ease-in-out")["transition_timing"]["timing"], timing(5, 0.4f, 0, 0.2f, 1));
  EXPECT_EQ(expand("ease-linear")["transition_timing"]["timing"], timing(0, 0, 0, 1, 1));
  EXPECT_EQ(expand("ease-wobbly"), json::object());

  // Outline and ring classes write the same fields, with a bare width of 1 for "outline" and 3 for
  // "ring". A class marked utility_accepted is recognised but sets no style field, which keeps it
  // apart from an unknown class with its empty dump. "outline-none" is one of these: it does not
  // set the width to 0.
  check({
      {"outline", R"({"outline_width":1.0})"},
      {"outline-2", R"({"outline_width":2.0})"},
      {"outline-dotted", R"({"outline_width":1.0})"},
      {"outline-red-500", R"({"outline_color":[0.9372549,0.26666668,0.26666668,1.0]})"},
      {"outline-offset-2", "{}"},
      {"outline-nope", "{}"},
      {"ring", R"({"outline_width":3.0})"},
      {"ring-2", R"({"outline_width":2.0})"},
      {"ring-sky-500/50", R"({"outline_color":[0.05490196,0.64705884,0.9137255,0.5]})"},
      {"ring-[#fff]", R"({"outline_color":[1.0,1.0,1.0,1.0]})"},
      {"ring-inset", "{}"},
      {"outline-none", R"({"utility_accepted":true})"},
      {"cursor-pointer", R"({"utility_accepted":true})"},
      {"cursor-not-allowed", R"({"utility_accepted":true})"},
      {"select-none", R"({"utility_accepted":true})"},
      {"antialiased", R"({"utility_accepted":true})"},
      {"appearance-none", R"({"utility_accepted":true})"},
      {"cursor-zoom-in", "{}"},
      {"select-some", "{}"},
  });
  // "ring-inset" and "outline-offset-" are refused before any colour is
  // looked up, even when the theme names such a colour.
  TailwindTheme odd_names;
  odd_names.colors["inset"] = TailwindPaletteColor{};
  odd_names.colors["offset-x"] = TailwindPaletteColor{};
  EXPECT_EQ(expand("ring-inset", odd_names), json::object());
  EXPECT_EQ(expand("outline-offset-x", odd_names), json::object());
  // This is the control for the two checks above. If a default palette entry gave no colour at
  // all, they would pass for the wrong reason.
  EXPECT_NE(expand("ring-offset-x", odd_names), json::object());  // the theme's colour is seen elsewhere
}

// Every row of the fixed tables, so one wrong entry cannot hide behind the
// rows the behaviour tests happen to pick.
TEST(VisualUtilities, EveryRowOfTheFixedTables) {
  const auto len = [](float v, const char* unit) { return json{{"unit", unit}, {"value", v}}; };
  const auto pos = [&](float x, float y) { return json{{"x", len(x, "Percent")}, {"y", len(y, "Percent")}}; };

  const struct {
    const char* name;
    float x, y;
  } positions[] = {{"center", 50, 50},     {"top", 50, 0},          {"bottom", 50, 100},
                   {"left", 0, 50},        {"right", 100, 50},      {"left-top", 0, 0},
                   {"left-bottom", 0, 100}, {"right-top", 100, 0}, {"right-bottom", 100, 100}};
  // A name with a single side centres the other axis: "top" is 50% by 0%. Both prefixes have to
  // give the same pair, each in its own field.
  for (const auto& p : positions) {
    SCOPED_TRACE(p.name);
    EXPECT_EQ(expand(std::string("bg-") + p.name), as_floats(json{{"background_position", pos(p.x, p.y)}}));
    EXPECT_EQ(expand(std::string("object-") + p.name), as_floats(json{{"object_position", pos(p.x, p.y)}}));
  }

  const struct {
    const char* name;
    float x, y;
  } directions[] = {{"r", 1, 0},   {"l", -1, 0},  {"t", 0, -1}, {"b", 0, 1},
                    {"tr", 1, -1}, {"tl", -1, -1}, {"br", 1, 1}, {"bl", -1, 1}};
  for (const auto& d : directions) {
    SCOPED_TRACE(d.name);
    // The expected direction has length 1. For "tr" the vector (1, -1) has n = 1.4142135, which
    // gives 0.70710677 and -0.70710677; straight directions have n = 1 and keep their values.
    const float n = std::sqrt(d.x * d.x + d.y * d.y);
    EXPECT_EQ(expand(std::string("bg-gradient-to-") + d.name),
              as_floats(json{{"gradient_direction", {{"x", d.x / n}, {"y", d.y / n}}}}));
  }

  // Side codes 0 left, 1 top, 2 right, 3 bottom.
  const char* side_fields[] = {"border_left_width", "border_top_width", "border_right_width", "border_bottom_width"};
  const std::pair<const char*, std::vector<int>> sides[] = {{"t", {1}}, {"r", {2}}, {"b", {3}},
                                                            {"l", {0}}, {"x", {0, 2}}, {"y", {1, 3}}};
  for (const auto& [side, codes] : sides) {
    SCOPED_TRACE(side);
    json want = json::object();
    // Only the sides named by the codes enter the object. For "x" these are 0 and 2, so
    // "border-x-5" must set the left and right widths to 5px and leave top and bottom out of the
    // dump.
    for (int c : codes) want[side_fields[c]] = len(5, "Px");
    EXPECT_EQ(expand(std::string("border-") + side + "-5"), as_floats(want));
  }

  // Corner codes 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left.
  const char* corner_fields[] = {"border_top_left_radius", "border_top_right_radius", "border_bottom_right_radius",
                                 "border_bottom_left_radius"};
  const std::pair<const char*, std::vector<int>> corners[] = {{"tl", {0}},   {"tr", {1}},   {"br", {2}},
                                                              {"bl", {3}},   {"t", {0, 1}}, {"r", {1, 2}},
                                                              {"b", {2, 3}}, {"l", {0, 3}}};
  for (const auto& [corner, codes] : corners) {
    SCOPED_TRACE(corner);
    json want = json::object();
    // The single-letter names cover the two corners touching that edge: "r" gives codes 1 and 2,
    // the top-right and bottom-right radii. The bracket value keeps the rows independent of the
    // theme's radius table.
    for (int c : codes) want[corner_fields[c]] = len(7, "Px");
    EXPECT_EQ(expand(std::string("rounded-") + corner + "-[7px]"), as_floats(want));
  }

  // Named leadings are unitless factors of the font size, stored in line_height_factor, while the
  // tracking names below are lengths in em. A tracking of "normal" is 0em and still sets its
  // field.
  const std::pair<const char*, float> leading[] = {{"none", 1},    {"tight", 1.25f},   {"snug", 1.375f},
                                                   {"normal", 1.5f}, {"relaxed", 1.625f}, {"loose", 2}};
  for (const auto& [name, factor] : leading) {
    SCOPED_TRACE(name);
    EXPECT_EQ(expand(std::string("leading-") + name), as_floats(json{{"line_height_factor", factor}}));
  }
  const std::pair<const char*, float> tracking[] = {{"tighter", -0.05f}, {"tight", -0.025f}, {"normal", 0},
                                                    {"wide", 0.025f},    {"wider", 0.05f},   {"widest", 0.1f}};
  for (const auto& [name, em] : tracking) {
    SCOPED_TRACE(name);
    EXPECT_EQ(expand(std::string("tracking-") + name), as_floats(json{{"letter_spacing", len(em, "Em")}}));
  }

  // The complete class names are listed because the default row has no suffix: "backdrop-blur"
  // alone is 8px, between sm with 4 and md with 12.
  const std::pair<const char*, float> backdrop[] = {
      {"backdrop-blur-none", 0}, {"backdrop-blur-sm", 4},  {"backdrop-blur", 8},      {"backdrop-blur-md", 12},
      {"backdrop-blur-lg", 16},  {"backdrop-blur-xl", 24}, {"backdrop-blur-2xl", 40}, {"backdrop-blur-3xl", 64}};
  for (const auto& [name, blur_px] : backdrop) {
    SCOPED_TRACE(name);
    EXPECT_EQ(expand(name), as_floats(json{{"backdrop_blur", len(blur_px, "Px")}}));
  }
  const std::pair<const char*, const char*> blurs[] = {
      {"blur-none", "0"},  {"blur-sm", "4px"}, {"blur", "8px"},       {"blur-md", "12px"},
      {"blur-lg", "16px"}, {"blur-xl", "24px"}, {"blur-2xl", "40px"}, {"blur-3xl", "64px"}};
  for (const auto& [name, value] : blurs) {
    SCOPED_TRACE(name);
    // The radii match the backdrop table, but the value is a filter layer and not a plain length,
    // so it is taken from the parsed blur() text.
    EXPECT_EQ(expand(name), json({{"filter_blur", declared(std::string("filter:blur(") + value + ")")["filter_layers"][0]}}));
  }

  check_texts({
      {"translate-x-full", "transform:translateX(100%)"},
      {"translate-x-1/3", "transform:translateX(33.3333%)"},
      {"translate-x-1/4", "transform:translateX(25%)"},
      {"translate-x-3/4", "transform:translateX(75%)"},
  });

  // Each drop-shadow() function in the text becomes one layer, so md, lg and xl expect two layers
  // and sm expects one.
  const std::pair<const char*, const char*> drop_shadows[] = {
      {"drop-shadow-sm", "filter:drop-shadow(0 1px 1px rgba(0,0,0,0.05))"},
      {"drop-shadow-md", "filter:drop-shadow(0 4px 3px rgba(0,0,0,0.07)) drop-shadow(0 2px 2px rgba(0,0,0,0.06))"},
      {"drop-shadow-lg", "filter:drop-shadow(0 10px 8px rgba(0,0,0,0.04)) drop-shadow(0 4px 3px rgba(0,0,0,0.1))"},
      {"drop-shadow-xl", "filter:drop-shadow(0 20px 13px rgba(0,0,0,0.03)) drop-shadow(0 8px 5px rgba(0,0,0,0.08))"},
  };
  for (const auto& [name, text] : drop_shadows) {
    SCOPED_TRACE(name);
    EXPECT_EQ(expand(name), json({{"filter_drop_shadows", declared(text)["filter_layers"]}}));
  }

  check({
      {"line-through", R"({"text_decoration":{"line":2}})"},
      {"lowercase", R"({"text_transform":2})"},
      {"capitalize", R"({"text_transform":3})"},
      {"text-left", R"({"text_align":0})"},
      {"bg-auto",
       R"({"background_size":{"kind":0,"width":{"unit":"Px","value":0.0},"height":{"unit":"Px","value":0.0},"width_auto":true,"height_auto":true}})"},
      {"bg-cover",
       R"({"background_size":{"kind":1,"width":{"unit":"Px","value":0.0},"height":{"unit":"Px","value":0.0},"width_auto":true,"height_auto":true}})"},
      {"bg-repeat", R"({"background_repeat":0})"},
      {"bg-repeat-x", R"({"background_repeat":2})"},
      {"bg-repeat-y", R"({"background_repeat":3})"},
      {"object-contain", R"({"object_fit":1})"},
      {"object-cover", R"({"object_fit":2})"},
      {"object-none", R"({"object_fit":3})"},
  });
}

// What part 1 could not show without colours and transitions: a node's block.
TEST(VisualUtilities, ThroughANodesUtilityBlock) {
  // Unlike expand, this merges a whole class list and then completes the transitions. That is why
  // "duration-300" ends up as a transition entry here, while expand shows only the separate
  // duration field.
  const auto block = [](const std::vector<std::string>& classes) {
    return style_json(expand_node_utility_classes(classes, TailwindTheme{}, 0, CssMediaContext{0, 600, false}));
  };
  // The placeholder variant sets only the placeholder colour.
  EXPECT_EQ(block({"placeholder:text-red-500"}),
            as_floats(json::parse(R"({"placeholder_color":[0.9372549,0.26666668,0.26666668,1.0]})")));
  // Without the variant, text-lg would set a font size and a line height; under placeholder:
  // neither is kept, and neither reaches the node's own text.
  EXPECT_EQ(block({"placeholder:text-lg"}), json::object());
  // A standalone duration becomes one "all" transition.
  const json one_all = block({"duration-300"});
  // Checked with ASSERT because the next lines read entry 0, and indexing a const JSON array past
  // its end is undefined.
  ASSERT_EQ(one_all["transitions"].size(), 1u);
  EXPECT_EQ(one_all["transitions"][0]["property"], 0);
  EXPECT_EQ(one_all["transitions"][0]["duration"], 0.3f);
  EXPECT_EQ(one_all["transitions"][0]["delay"], 0.0);
  // And folds into every entry of a transition class, in either order.
  const json colors = block({"duration-500", "transition-colors", "ease-linear", "delay-75"});
  // The three entries come from transition-colors. The duration stands before it in the list and
  // the easing and delay after it, so the folding has to wait until all classes are merged.
  ASSERT_EQ(colors["transitions"].size(), 3u);
  for (const json& t : colors["transitions"]) {
    EXPECT_EQ(t["duration"], 0.5f);
    EXPECT_EQ(t["delay"], 0.075f);
    EXPECT_EQ(t["timing"]["kind"], 0);
  }
  // The shadow colour stays apart from the tintable shadows.
  const json tinted = block({"shadow-lg", "shadow-red-500"});
  // shadow-lg has two shadows, and the colour class neither replaces nor adds to them: it fills a
  // field of its own.
  EXPECT_EQ(tinted["box_shadows"].size(), 2u);
  EXPECT_EQ(tinted["box_shadow_color"], as_floats(json::parse("[0.9372549,0.26666668,0.26666668,1.0]")));
}

}  // namespace
}  // namespace game
