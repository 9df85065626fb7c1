// Colour and text declarations through parse_css_declarations.
#include <gtest/gtest.h>

#include "css_test_util.h"

namespace game {
namespace {

using css_test::declared;
using nlohmann::json;

// Runs colour, font and text declarations through the parser and compares the whole dump of each
// style with the expected JSON. Every row starts from a new style and applies its declarations in
// order, so rows with several declarations show what a later one replaces, keeps or leaves alone
// when it is refused. Rows expecting an empty object bundle values that must all be refused.
TEST(CssTextDeclarations, Table) {
  struct Case {
    const char* declarations;
    const char* want;
  };
  // A line height is either a factor or a length, and setting one removes the other, so "2px"
  // followed by "1.5" leaves only the factor. Font weight and line clamp cut the fraction towards
  // zero: 650.9 becomes 650 and -3.7 becomes -3. The font family is the first name that is not
  // generic, without quotes or outer spaces. The text-decoration longhands edit one shared record,
  // so a later colour keeps the line and thickness. The long number for 0.3em is the float nearest
  // 0.3 widened to double, which an exact comparison needs.
  const Case cases[] = {
      {"color: red", R"({"color":[1.0,0.0,0.0,1.0]})"},
      {"color: rgba(0,0,0,50%)", R"({"color":[0.0,0.0,0.0,50.0]})"},
      {"color: currentcolor; color: nope", "{}"},
      {"line-height: 2", R"({"line_height_factor":2.0})"},
      {"line-height: 2px", R"({"line_height":{"unit":"Px","value":2.0}})"},
      {"line-height: 150%", R"({"line_height":{"unit":"Percent","value":150.0}})"},
      {"line-height: normal", R"({"line_height":{"unit":"Auto","value":0.0}})"},
      {"line-height: 2; line-height: 2px", R"({"line_height":{"unit":"Px","value":2.0}})"},
      {"line-height: 2px; line-height: 1.5", R"({"line_height_factor":1.5})"},
      {"line-height: calc(1em + 2px)",
       R"({"line_height":{"kind":"Sum","ops":["+"],"args":[{"unit":"Em","value":1.0},{"unit":"Px","value":2.0}]}})"},
      {"line-height: 1.5x; line-height: x", "{}"},
      // A length whose last significant character is a sign has no unit, and is no number either.
      {"line-height: env(x-)", "{}"},
      {"font-weight: bold", R"({"font_weight":700})"},
      {"font-weight: 650.9", R"({"font_weight":650})"},
      {"font-weight: -3.7", R"({"font_weight":-3})"},
      {"font-weight: 1e10; font-weight: inf; font-weight: nan; font-weight: heavy", "{}"},
      {"font-family: 'Noto Sans', sans-serif", R"({"font_family":"Noto Sans"})"},
      {"font-family: serif, \" Fira Code \", Inter", R"({"font_family":"Fira Code"})"},
      {"font-family: serif; font-family: system-ui, monospace", "{}"},
      {"font-style: oblique", R"({"italic":true})"},
      {"font-style: normal", R"({"italic":false})"},
      {"text-align: end", R"({"text_align":1})"},
      {"text-align: justify", R"({"text_align":3})"},
      {"text-align: middle", "{}"},
      {"white-space: pre", R"({"white_space":2,"no_wrap":true})"},
      {"white-space: pre-wrap", R"({"white_space":3,"no_wrap":false})"},
      {"white-space: break-spaces", "{}"},
      {"vertical-align: text-bottom", R"({"vertical_align":5})"},
      {"vertical-align: -2px", R"({"vertical_align":6,"vertical_align_length":{"unit":"Px","value":-2.0}})"},
      {"vertical-align: sub", "{}"},
      {"text-overflow: ellipsis", R"({"text_overflow_ellipsis":true})"},
      {"text-overflow: clip", R"({"text_overflow_ellipsis":false})"},
      {"text-overflow: anything", R"({"text_overflow_ellipsis":false})"},
      {"text-transform: capitalize", R"({"text_transform":3})"},
      {"text-transform: full-width", "{}"},
      {"line-clamp: none", R"({"line_clamp":0})"},
      {"-webkit-line-clamp: 3.9", R"({"line_clamp":3})"},
      {"line-clamp: -1; line-clamp: 1e20; line-clamp: nan; line-clamp: x", "{}"},
      {"letter-spacing: normal", R"({"letter_spacing":{"unit":"Px","value":0.0}})"},
      {"letter-spacing: 0.3em", R"({"letter_spacing":{"unit":"Em","value":0.30000001192092896}})"},
      {"text-decoration: underline red 2px",
       R"({"text_decoration":{"line":1,"color":[1.0,0.0,0.0,1.0],"thickness":{"unit":"Px","value":2.0}}})"},
      {"text-decoration: underline red 2px; text-decoration-color: blue",
       R"({"text_decoration":{"line":1,"color":[0.0,0.0,1.0,1.0],"thickness":{"unit":"Px","value":2.0}}})"},
      {"text-decoration: wavy", R"({"text_decoration":{}})"},
      {"text-decoration-line: line-through", R"({"text_decoration":{"line":2}})"},
      {"text-decoration: none; text-decoration-thickness: 1px",
       R"({"text_decoration":{"line":0,"thickness":{"unit":"Px","value":1.0}}})"},
      {"text-decoration: blink; text-decoration-color: nope; text-decoration-thickness: x", "{}"},
      {"word-break: normal", R"({"break_words":false})"},
      {"overflow-wrap: anywhere", R"({"break_words":true})"},
      {"word-wrap: break-all", R"({"break_words":true})"},
  };
  for (const Case& c : cases) {
    // Adds the row's text to a failure message, as all rows share one assertion.
    SCOPED_TRACE(c.declarations);
    // Exact equality on the full object, so leftovers from a replaced field are caught as well.
    EXPECT_EQ(declared(c.declarations), json::parse(c.want));
  }
}

}  // namespace
}  // namespace game
