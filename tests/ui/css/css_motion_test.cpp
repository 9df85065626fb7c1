// Times, timing functions, transition and animation lists, compared through
// the record's dump.
#include "ui/css/properties/css_motion.h"

#include <gtest/gtest.h>

#include <string>

#include "css_test_util.h"
#include "ui/css/apply/css_apply.h"

namespace game {
namespace {

using css_test::declared;
using nlohmann::json;

// This is the timing of an entry that names none. Its control points are plain defaults which a
// keyword does not fill in, so they read 0, 0, 1, 1 and describe no ease curve.
const json kEase = {{"kind", 1}, {"x1", 0.0}, {"y1", 0.0}, {"x2", 1.0}, {"y2", 1.0}};

// Times are in seconds and property is the numeric id that parse_transition_property returns, with
// 0 for "all".
json transition(int property, float duration, float delay, json timing = kEase) {
  return {{"property", property}, {"duration", duration}, {"delay", delay}, {"timing", timing}};
}
// The defaults equal what an entry holds for parts the text leaves out, so a case spells out just
// what its text sets. A count of -1 means infinite.
json animation(const char* name, float duration = 0, float delay = 0, int count = 1, int direction = 0,
               int fill = 0, int play = 0, json timing = kEase) {
  return {{"name", name},           {"duration", duration},    {"delay", delay},    {"iteration_count", count},
          {"direction", direction}, {"fill_mode", fill},       {"play_state", play}, {"timing", timing}};
}

TEST(CssTiming, TimesAndFunctions) {
  // Results are in seconds, so 300ms is 0.3. A bare number already counts as seconds, suffixes
  // ignore case, and negative times are kept.
  const std::pair<const char*, float> times[] = {{"300ms", 0.3f}, {"2s", 2}, {"2.5sec", 2.5f}, {" 1.5 ", 1.5f},
                                                 {"-1s", -1},     {"250MS", 0.25f}, {"4S", 4}};
  for (const auto& [text, want] : times) {
    auto t = parse_css_time(text);
    ASSERT_TRUE(t) << text;
    EXPECT_FLOAT_EQ(*t, want) << text;
  }
  for (const char* bad : {"ms", "s", "", "fast", "  "}) EXPECT_FALSE(parse_css_time(bad)) << bad;

  const std::pair<const char*, int> keywords[] = {
      {"linear", 0}, {"ease", 1}, {"EASE-IN", 2}, {"ease-out", 3}, {" ease-in-out ", 4}};
  for (const auto& [text, kind] : keywords) {
    CssTimingFunction t;
    // A value unlike the default is planted here, so a keyword that rewrote the control points
    // would show up below.
    t.x1 = 0.5f;
    ASSERT_TRUE(parse_css_timing_function(text, t)) << text;
    EXPECT_EQ(static_cast<int>(t.kind), kind);
    EXPECT_EQ(t.x1, 0.5f);  // control points untouched
  }
  CssTimingFunction t;
  // Only the x values are held to 0..1. The y values may go beyond on either side, which lets a
  // curve overshoot.
  ASSERT_TRUE(parse_css_timing_function("cubic-bezier(0.2, 1.5, 0.8, -0.5)", t));
  EXPECT_EQ(t.kind, CssTimingKind::CubicBezier);
  EXPECT_FLOAT_EQ(t.y1, 1.5f);
  EXPECT_FLOAT_EQ(t.y2, -0.5f);
  // Both x bounds are inclusive.
  for (const char* text : {"CUBIC-BEZIER(0,0,1,1)", "cubic-bezier(1, 0, 0, 1)"}) {
    ASSERT_TRUE(parse_css_timing_function(text, t)) << text;
    // The two texts have x pairs 0, 1 and 1, 0, so the sum is 1 for both.
    EXPECT_EQ(t.x1 + t.x2, 1.0f) << text;
  }
  // An x of 1.2 or -0.1 is out of range. nan is refused too, which a test written as "x < 0 or x >
  // 1" would let through, since both comparisons are false for it.
  for (const char* bad : {"cubic-bezier(1.2, 0, 0.5, 1)", "cubic-bezier(0, 0, -0.1, 1)", "cubic-bezier(0.1, 0, 0.5)",
                          "cubic-bezier(a, 0, 0.5, 1)", "cubic-bezier()", "cubic-bezier(nan, 0, 0.5, 1)",
                          "steps(4)", "ease-in-outx", "cubic-bezier(0,0,1,1"}) {
    CssTimingFunction keep;
    // The output starts as Linear, which is not the default, so a refused text that reset or half
    // filled it would be noticed.
    keep.kind = CssTimingKind::Linear;
    EXPECT_FALSE(parse_css_timing_function(bad, keep)) << bad;
    EXPECT_EQ(keep.kind, CssTimingKind::Linear);
  }
  // The easing ids are a separate numbering from the enum: Ease is kind 1 but id 11, while id 1 is
  // EaseIn. Casting the kind in place of calling the function would pick the wrong curve.
  const std::pair<CssTimingKind, int> ids[] = {{CssTimingKind::Linear, 0},   {CssTimingKind::Ease, 11},
                                               {CssTimingKind::EaseIn, 1},   {CssTimingKind::EaseOut, 2},
                                               {CssTimingKind::EaseInOut, 3}, {CssTimingKind::CubicBezier, 31}};
  for (const auto& [kind, id] : ids) EXPECT_EQ(css_timing_easing_id(kind), id);
}

TEST(CssTransitions, PropertyIds) {
  EXPECT_EQ(parse_transition_property("all"), 0);
  EXPECT_EQ(parse_transition_property("Opacity"), 1);
  // "background" is accepted as another spelling of background-color. Both give id 21, and the
  // name going back is the longer one.
  EXPECT_EQ(parse_transition_property("background"), 21);
  EXPECT_EQ(parse_transition_property("border-color"), 23);
  EXPECT_FALSE(parse_transition_property("left"));
  EXPECT_STREQ(transition_property_name(21), "background-color");
  EXPECT_STREQ(transition_property_name(20), "transform");
  EXPECT_STREQ(transition_property_name(24), "?");
  // Runs each id from 0 to 23 through name and back, so a name table and a parser that drift apart
  // fail here. Id 24 is the first without a name.
  for (uint8_t id = 0; id < 24; ++id) EXPECT_EQ(parse_transition_property(transition_property_name(id)), id);
}

TEST(CssTransitions, ShorthandAndLonghands) {
  struct Case {
    const char* decls;
    json want;
  };
  const json linear = {{"kind", 0}, {"x1", 0.0}, {"y1", 0.0}, {"x2", 1.0}, {"y2", 1.0}};
  // In the shorthand the first time is the duration, the second the delay, and a third overwrites
  // the delay, so 1s 2s 3s ends as 1 and 3. The first property name stays, and an unknown one
  // leaves id 0. Longhands write by position, adding entries as needed: a lone 5s changes just the
  // first of two entries, and a word that cannot be read keeps its slot without writing to it.
  const Case cases[] = {
      {"transition: opacity", json::array({transition(1, 0, 0)})},
      {"transition: opacity 0.3s", json::array({transition(1, 0.3f, 0)})},
      {"transition: 1 2 opacity", json::array({transition(1, 1, 2)})},  // bare numbers are seconds
      {"transition: transform 1s linear 200ms, color 2s", json::array({transition(20, 1, 0.2f, linear),
                                                                       transition(22, 2, 0)})},
      {"transition: wobble, opacity 1s", json::array({transition(0, 0, 0), transition(1, 1, 0)})},
      {"transition: opacity width 1s 2s 3s", json::array({transition(1, 1, 3)})},
      {"transition: opacity 1s; transition: none", json::array()},
      {"transition: opacity 1s; transition: ,", json::array({transition(1, 1, 0)})},
      {"transition-duration: 1s, 2s", json::array({transition(0, 1, 0), transition(0, 2, 0)})},
      {"transition: opacity 1s, width 2s; transition-duration: 5s",
       json::array({transition(1, 5, 0), transition(4, 2, 0)})},
      {"transition-property: opacity, bogus, width; transition-delay: 1s; transition-timing-function: x, linear",
       json::array({transition(1, 0, 1), transition(0, 0, 0, linear), transition(4, 0, 0)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.decls);
    EXPECT_EQ(declared(c.decls)["transitions"], c.want);
  }
}

TEST(CssAnimations, ShorthandAndLonghands) {
  struct Case {
    const char* decls;
    json want;
  };
  const json linear = {{"kind", 0}, {"x1", 0.0}, {"y1", 0.0}, {"x2", 1.0}, {"y2", 1.0}};
  // A bare number is the iteration count here and not a time as in transitions: "2.9 pulse"
  // truncates to 2 and leaves the duration 0. Each keyword fills its slot once, so in
  // "alternate-reverse both paused reverse" the last word finds the direction taken and becomes
  // the name. In the longhand list 1e40 does not fit an integer and leaves the default 1, while -3
  // is stored as it is.
  const Case cases[] = {
      {"animation: spin 1s", json::array({animation("spin", 1)})},
      {"animation: fade 1s 2s", json::array({animation("fade", 1, 2)})},
      {"animation: fade 1s 2s 3s", json::array({animation("fade", 1, 3)})},
      {"animation: 2.9 pulse", json::array({animation("pulse", 0, 0, 2)})},
      {"animation: 3 4", json::array({animation("4", 0, 0, 3)})},  // once the count is taken a number is a name
      {"animation: infinite spin linear", json::array({animation("spin", 0, 0, -1, 0, 0, 0, linear)})},
      {"animation: x alternate-reverse both paused reverse", json::array({animation("reverse", 0, 0, 1, 3, 3, 1)})},
      {"animation: none 1s", json::array({animation("", 1)})},  // inside an item none is the fill mode
      {"animation: spin 1s; animation: none", json::array()},
      {"animation: 'quoted' 1s, b", json::array({animation("'quoted'", 1), animation("b")})},
      {"animation: a 99999999999", json::array({animation("a")})},  // a count past int32 writes nothing
      {"animation-name: none", json::array({animation("")})},
      {"animation-name: a, none, c", json::array({animation("a"), animation(""), animation("c")})},
      {"animation-iteration-count: 2.9, infinite, x, 1e40, -3",
       json::array({animation("", 0, 0, 2), animation("", 0, 0, -1), animation(""), animation(""),
                    animation("", 0, 0, -3)})},
      {"animation: a 1s, b 2s; animation-duration: 3s; animation-direction: bogus, alternate",
       json::array({animation("a", 3), animation("b", 2, 0, 1, 2)})},
      {"animation-fill-mode: both; animation-play-state: x, paused; animation-timing-function: linear; "
       "animation-delay: 1s",
       json::array({animation("", 0, 1, 1, 0, 3, 0, linear), animation("", 0, 0, 1, 0, 0, 1)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.decls);
    // The whole list is compared, so entries that a longhand adds by mistake fail a case as surely
    // as wrong values.
    EXPECT_EQ(declared(c.decls)["animations"], c.want);
  }
  // A shorthand that reads no item leaves the list.
  UIStyle s = parse_css_declarations("animation: spin 1s");
  // Applying to the existing record matters: on a fresh one the list would be unset, and a blank
  // value that cleared it could not be told from one that was ignored.
  apply_css_declaration(s, "animation", " ");
  EXPECT_EQ(s.animations->size(), 1u);
}

}  // namespace
}  // namespace game
