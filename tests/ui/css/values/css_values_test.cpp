/*
 * Runs the CSS value parsers for colours, angles, url() and lengths over short texts and compares
 * what comes back, where an empty optional means the text was refused. Most tests loop over a
 * table, and SCOPED_TRACE adds the current text to a failure message. The last test differs: it
 * switches the numeric locale of the whole process, parses, and puts the locale back before it
 * asserts.
 */
#include "ui/css/values/css_values.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <string>

#include "testkit/run_process.h"
#include "testkit/temp_dir.h"
#include "ui/css/values/css_length.h"

namespace game {
namespace {

constexpr float kPi = 3.14159265f;

// The ASSERT leaves only this helper, so a refused colour fails its own case without an empty
// optional being read, and the caller's loop goes on.
void expect_color(const std::optional<Color>& c, Color want) {
  ASSERT_TRUE(c.has_value());
  EXPECT_FLOAT_EQ(c->r, want.r);
  EXPECT_FLOAT_EQ(c->g, want.g);
  EXPECT_FLOAT_EQ(c->b, want.b);
  EXPECT_FLOAT_EQ(c->a, want.a);
}

TEST(CssColor, Colours) {
  struct Case {
    const char* text;
    Color want;
  };
  // Hex pairs are divided by 255, so "80" is 128 / 255. Channels are not clamped: 300 gives about
  // 1.18 and -5 stays negative. Only the rgba spelling keeps an alpha; rgb reads past it and stays
  // at 1.
  const Case cases[] = {
      {" RED ", {1, 0, 0, 1}},
      {"Transparent", {0, 0, 0, 0}},
      {"green", {0, 0.5f, 0, 1}},
      {"#FFF", {1, 1, 1, 1}},
      {"#102030", {16 / 255.0f, 32 / 255.0f, 48 / 255.0f, 1}},
      {"#ff000080", {1, 0, 0, 128 / 255.0f}},
      {"rgb(255, 0, 0)", {1, 0, 0, 1}},
      {"rgb(255 0 0)", {1, 0, 0, 1}},
      {"RGB(255,0,0)", {1, 0, 0, 1}},
      {"rgba(255,0,0,0.5)", {1, 0, 0, 0.5f}},
      {"rgb(255 0 0 / 0.5)", {1, 0, 0, 1}},
      {"rgba(255 0 0 / 0.25)", {1, 0, 0, 0.25f}},
      {"rgba(255,0,0)", {1, 0, 0, 1}},
      // The number is read and what follows it is not: a percentage is its
      // bare number, the alpha not divided.
      {"rgba(0,0,0,50%)", {0, 0, 0, 50}},
      {"rgb(100%, 50%, 0%)", {100 / 255.0f, 50 / 255.0f, 0, 1}},
      {"rgb(300,0,0)", {300 / 255.0f, 0, 0, 1}},
      {"rgb(-5,0,0)", {-5 / 255.0f, 0, 0, 1}},
      {"rgb(1,2,3)x", {1 / 255.0f, 2 / 255.0f, 3 / 255.0f, 1}},
      {"rgb(1,2,3,4,5)", {1 / 255.0f, 2 / 255.0f, 3 / 255.0f, 1}},
      {"rgb(255px,0,0)", {1, 0, 0, 1}},
      {"rgb(\t255\t,0,0)", {1, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    expect_color(parse_css_color_text(c.text), c.want);
  }
}

// The closing bracket is required, although text after it is ignored in the table above. Hex
// colours of four or five digits are refused, and so is a space before the bracket.
TEST(CssColor, NoColour) {
  const char* cases[] = {"",   "purple", "hsl(0, 0%, 0%)", "currentcolor", "CurrentColor", "#abcd", "#12345",
                         "#",  "#ggg",   "#1g0000",        "rgb(1,2)",     "rgb()",        "rgb(1,2,x)",
                         "rgb(1,2,3", "rgbx(1,2,3)", "rgb ()"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_css_color_text(text).has_value());
  }
}

// The parser takes the view by reference and narrows it in place, so a caller goes on with the
// trimmed text.
TEST(CssColor, LeavesTheViewTrimmed) {
  std::string_view v = "  blue\t";
  EXPECT_TRUE(parse_css_color(v));
  EXPECT_EQ(v, "blue");
}

TEST(CssAngle, Angles) {
  struct Case {
    const char* text;
    float radians;
  };
  // A full turn is 360deg or 400grad, so 100grad and 0.25turn are both a quarter turn, kPi / 2.
  const Case cases[] = {{"90deg", kPi / 2}, {"0.25turn", kPi / 2}, {"100grad", kPi / 2},
                        {"1RAD", 1},        {"-45deg", -kPi / 4}, {" 180Deg ", kPi}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto a = parse_css_angle_text(c.text);
    ASSERT_TRUE(a);
    EXPECT_NEAR(*a, c.radians, 1e-5);
  }
  // The unit is required even for zero and must touch the number. The words inf and nan do not
  // count as numbers.
  for (const char* text : {"90", "0", "deg", "90 deg", "90degs", "", "infdeg", "nandeg"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_css_angle_text(text).has_value());
  }
}

TEST(CssUrl, Addresses) {
  struct Case {
    const char* text;
    const char* want;
  };
  // A backslash yields the character after it. An empty address is still a success, so callers
  // must test the optional and not the string.
  const Case cases[] = {
      {"url(a.png)", "a.png"},
      {"url( \"my file.png\" )", "my file.png"},
      {"url('x.png')", "x.png"},
      {"URL(x)", "x"},
      {"url(a\\).png)", "a).png"},
      {"url()", ""},
      {"url(\"a\\\"b\")", "a\"b"},
      {"url(\xc3\xa9.png)", "\xc3\xa9.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto u = parse_css_url(c.text);
    ASSERT_TRUE(u);
    EXPECT_EQ(*u, c.want);
  }
  // Unquoted addresses refuse inner spaces, quotes and opening brackets; quoted ones refuse a tab,
  // a missing end quote and text after it. A backslash before the digit 1 or at the end of the
  // text fails too.
  const char* bad[] = {"url(a b)", "url(\"a\" b)", "url(\"a)", "url(a\\1)", "url(a\\", "url(a\nb)",
                       "url(\"a\tb\")", "url(a'b)", "urlx(a)", "url(a", "ur(a)", "url(a(b)"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_css_url(text).has_value());
  }
}

// Numbers read as the C locale reads them, whatever the process locale. The
// machines here install no locale with a decimal comma, so the test compiles
// one into a temporary folder when localedef is at hand.
bool switch_to_decimal_comma_locale(const testkit::TempDir& dir) {
  // A failed setlocale returns null and changes nothing, so trying the next name needs no undo.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
    if (std::setlocale(LC_NUMERIC, name)) return true;
  }
  const auto made = testkit::run_process("/usr/bin/localedef",
                                         {"-i", "de_DE", "-f", "UTF-8", (dir.path() / "de_DE.utf8").string()});
  if (made.exit_code != 0 && made.exit_code != 1) return false;  // 1: made, with warnings
  // glibc searches LOCPATH when setlocale runs; once the locale is loaded the variable can go
  // again.
  setenv("LOCPATH", dir.path().c_str(), 1);
  const bool ok = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  unsetenv("LOCPATH");
  return ok;
}

TEST(CssNumbers, IndependentOfTheProcessLocale) {
  // A null name only asks for the current locale. The result is copied because a later setlocale
  // may overwrite that string.
  const char* saved = std::setlocale(LC_NUMERIC, nullptr);
  const std::string previous = saved ? saved : "C";
  testkit::TempDir dir;
  if (!switch_to_decimal_comma_locale(dir)) GTEST_SKIP() << "no locale with a decimal comma available";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  const auto l = parse_css_length_text("1.5px");
  const auto c = parse_css_color_text("rgba(0,0,0,0.5)");
  const auto a = parse_css_angle_text("0.5turn");
  // Restored before the first ASSERT: a failing one returns at once and would leave decimal commas
  // to the tests that follow.
  std::setlocale(LC_NUMERIC, previous.c_str());
  EXPECT_STREQ(probe, "1,5");  // the process locale really reads commas
  ASSERT_TRUE(l);
  EXPECT_FLOAT_EQ(l->value, 1.5f);
  ASSERT_TRUE(c);
  EXPECT_FLOAT_EQ(c->a, 0.5f);
  ASSERT_TRUE(a);
  EXPECT_NEAR(*a, kPi, 1e-5);
}

}  // namespace
}  // namespace game
