/*
 * Checks how the text of a project file becomes an AppConfig, and which warnings are logged on the
 * way. Most tests wrap a JSON fragment with window(), pass it through read() and compare both the
 * fields and the captured log. Two kinds of trouble are kept apart: a bad value in a tolerant
 * field is ignored or adjusted and reading goes on, while a syntax error or a failed typed read
 * ends the reading with one "parse failed" warning. The check for subpixel scrolling and the
 * single-value parsers are called directly, without a whole configuration.
 */
#include "core/display_config.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testkit/log_capture.h"

namespace {

using game::AppConfig;

// The text goes in by pointer because null stands for a missing file. "game-engine" is the title
// used when the file gives none, and the last argument becomes the `hidden` field.
AppConfig read(const std::string& text) {
  return game::display_config_from_text(&text, "/p/project.json", "game-engine", false);
}

// `inner` must be a complete JSON object, braces included: {"vsync":"off"} becomes
// {"display":{"window":{"vsync":"off"}}}.
std::string window(const std::string& inner) {
  return R"({"display":{"window":)" + inner + "}}";
}

TEST(DisplayConfig, MissingFileAndMissingSectionKeepDefaults) {
  testkit::LogCapture log;
  // With no text, the title and the hidden flag come from the arguments and the rest from the
  // defaults.
  const AppConfig none = game::display_config_from_text(nullptr, "/p/project.json", "My Game", true);
  EXPECT_EQ(none.title, "My Game");
  EXPECT_TRUE(none.hidden);
  EXPECT_EQ(none.viewport_width, 1280);
  const AppConfig app_only = read(R"({"application":{"name":"Hello","quit_on_escape":false}})");
  EXPECT_EQ(app_only.title, "Hello");
  EXPECT_FALSE(app_only.quit_on_escape);
  EXPECT_EQ(app_only.viewport_height, 720);
  EXPECT_EQ(app_only.stretch_mode, game::StretchMode::canvas_items);
  EXPECT_EQ(app_only.vsync, game::VsyncMode::enabled);
  // A file without a display section is ordinary input and must not be reported as a failure.
  EXPECT_FALSE(log.contains("parse failed"));
}

TEST(DisplayConfig, TypedIntegerReadsTruncateAndAcceptBooleans) {
  EXPECT_EQ(read(window(R"({"size":{"viewport_width":640.9}})")).viewport_width, 640);
  EXPECT_EQ(read(window(R"({"size":{"viewport_width":true}})")).viewport_width, 1);
  // 2147483647.9 is above the largest int32, but it is accepted because its truncated value fits.
  EXPECT_EQ(read(window(R"({"size":{"viewport_width":2147483647.9}})")).viewport_width, 2147483647);
  // Overrides are tolerant: only JSON integers count.
  const AppConfig c = read(window(R"({"size":{"window_width_override":1.5,"window_height_override":900}})"));
  // The fractional override is passed over and leaves 0, without ending the reading: the height
  // after it is still taken.
  EXPECT_EQ(c.window_width_override, 0);
  EXPECT_EQ(c.window_height_override, 900);
  // An integer beyond int32 is stored as the nearest int32, never wrapped into a small size.
  const AppConfig wide = read(window(R"({"size":{"window_width_override":4294967396,"window_height_override":-4294967396}})"));
  // 4294967396 is 2^32 + 100, so plain wrapping would give a window 100 wide. It is held at the
  // int32 maximum instead, and its negative at the minimum.
  EXPECT_EQ(wide.window_width_override, 2147483647);
  EXPECT_EQ(wide.window_height_override, -2147483648);
}

// The string given for "resizable" is what fails. The title, sizes and window mode are read before
// it and survive, while stretch, vsync and max_fps come later and keep their defaults although
// their values in the text are valid.
TEST(DisplayConfig, WrongTypeStopsTheReadingAndKeepsWhatWasRead) {
  testkit::LogCapture log;
  const AppConfig c = read(R"({"application":{"name":"Kept"},"display":{"window":{
      "size":{"viewport_width":800,"window_width_override":1000,"mode":"maximized","resizable":"yes"},
      "stretch":{"mode":"viewport"},"vsync":"disabled","max_fps":30}}})");
  EXPECT_EQ(c.title, "Kept");
  EXPECT_EQ(c.viewport_width, 800);
  EXPECT_EQ(c.window_width_override, 1000);
  EXPECT_EQ(c.window_mode, game::WindowMode::maximized);
  EXPECT_TRUE(c.resizable);
  EXPECT_EQ(c.stretch_mode, game::StretchMode::canvas_items);
  EXPECT_EQ(c.vsync, game::VsyncMode::enabled);
  EXPECT_EQ(c.max_fps, 0);
  EXPECT_EQ(log.count("display config parse failed: "), 1);
  EXPECT_TRUE(log.contains("(defaults applied)"));
}

// A number the field cannot hold fails its typed read like a wrong type: one
// warning naming the key, the field keeps its default and the reading stops.
TEST(DisplayConfig, ANumberTheFieldCannotHoldStopsTheReading) {
  // `json` is the window object without its wrapping, and `says` is the part of the warning
  // between the fixed prefix and "(defaults applied)".
  struct Case {
    const char* json;
    const char* says;
  };
  // The integer cases include the first values past each end, 2147483648 and -2147483649. 1e39
  // fits a double but not a float, whose limit is about 3.4e38, so the scales fail on the narrower
  // type.
  const Case cases[] = {
      {R"({"size":{"viewport_width":123456789012345678901234567890}})",
       "'viewport_width' is 1.2345678901234568e+29, outside the 32-bit integer range"},
      {R"({"size":{"viewport_height":123456789012345678901234567890}})",
       "'viewport_height' is 1.2345678901234568e+29, outside the 32-bit integer range"},
      {R"({"size":{"viewport_width":2147483648}})", "'viewport_width' is 2147483648, outside the 32-bit integer range"},
      {R"({"size":{"viewport_height":-2147483649}})",
       "'viewport_height' is -2147483649, outside the 32-bit integer range"},
      {R"({"stretch":{"scale":1e39}})", "'scale' is 1e+39, outside the float range"},
      {R"({"dpi":{"render_scale":-1e39}})", "'render_scale' is -1e+39, outside the float range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    testkit::LogCapture log;
    // vsync and max_fps are read after the size, stretch and dpi blocks
    const AppConfig config = read(window(std::string(c.json).insert(1, R"("max_fps":30,"vsync":"disabled",)")));
    // max_fps and vsync were inserted right after the opening brace, so they come first in the
    // text and yet keep their defaults. What counts is the order in which the reader asks for the
    // fields, not their order in the file.
    EXPECT_EQ(config.viewport_width, 1280);
    EXPECT_EQ(config.viewport_height, 720);
    EXPECT_FLOAT_EQ(config.stretch_scale, AppConfig().stretch_scale);
    EXPECT_FLOAT_EQ(config.render_scale, AppConfig().render_scale);
    EXPECT_EQ(config.max_fps, 0);
    EXPECT_EQ(config.vsync, game::VsyncMode::enabled);
    ASSERT_EQ(log.messages().size(), 1u);
    // The bracketed part is the form nlohmann gives its own out-of-range exceptions. The whole
    // message is compared, so a change in its wording or in how the number is printed shows up
    // here.
    EXPECT_EQ(log.messages()[0], std::string("display config parse failed: [json.exception.out_of_range.406] ") +
                                     c.says + " (defaults applied)");
  }
}

// Broken syntax gives the same warning prefix as a failed typed read, but here no part of the
// document is used.
TEST(DisplayConfig, SyntaxErrorAppliesDefaults) {
  testkit::LogCapture log;
  const AppConfig c = read(R"({"display": {,}})");
  EXPECT_EQ(c.viewport_width, 1280);
  EXPECT_EQ(log.count("display config parse failed: "), 1);
}

// Names are case-sensitive, so "Fullscreen" is unknown. An unknown name costs one warning and the
// field's default, and does not end the reading as a failed typed read does.
TEST(DisplayConfig, EnumerationNamesAreExact) {
  struct Case {
    std::string json;
    std::string warning;  // empty: none
  };
  // The row with `"vsync":false` shows that a vsync that is not a string is ignored silently, just
  // like an empty name.
  const std::vector<Case> cases = {
      {window(R"({"size":{"mode":"Fullscreen"}})"), "display: unknown window.size.mode 'Fullscreen' (using default)"},
      {window(R"({"size":{"mode":""}})"), ""},
      {window(R"({"size":{"appearance":"sepia"}})"),
       "display: unknown window.size.appearance 'sepia' (expected system / light / dark, using default)"},
      {window(R"({"stretch":{"mode":"fit"}})"), "display: unknown stretch.mode 'fit' (using default)"},
      {window(R"({"stretch":{"aspect":"wide"}})"), "display: unknown stretch.aspect 'wide' (using default)"},
      {window(R"({"stretch":{"scale_mode":"round"}})"), "display: unknown stretch.scale_mode 'round' (using default)"},
      {window(R"({"handheld":{"orientation":"up"}})"), "display: unknown handheld.orientation 'up' (using default)"},
      {window(R"({"vsync":"off"})"), "display: unknown vsync 'off' (using default)"},
      {window(R"({"vsync":false})"), ""},
      // An empty name keeps the default without a word, in every enumeration.
      {window(R"({"size":{"appearance":""}})"), ""},
      {window(R"({"stretch":{"mode":"","aspect":"","scale_mode":""}})"), ""},
      {window(R"({"handheld":{"orientation":""}})"), ""},
      {window(R"({"vsync":""})"), ""},
  };
  for (const Case& c : cases) {
    testkit::LogCapture log;
    const AppConfig config = read(c.json);
    EXPECT_EQ(config.window_mode, game::WindowMode::windowed);
    EXPECT_EQ(config.vsync, game::VsyncMode::enabled);
    if (c.warning.empty()) {
      EXPECT_TRUE(log.messages().empty()) << c.json;
    } else {
      ASSERT_EQ(log.messages().size(), 1u) << c.json;
      EXPECT_EQ(log.messages()[0], c.warning);
    }
  }
  // The accepted names. The window mode, stretch mode and vsync chosen here differ from their
  // defaults, so a value that was silently ignored would be noticed.
  const AppConfig good = read(window(R"({"size":{"mode":"exclusive_fullscreen","appearance":"dark"},
      "stretch":{"mode":"viewport","aspect":"keep_height","scale_mode":"integer","scale":2},
      "handheld":{"orientation":"sensor"},"vsync":"adaptive","dpi":{"allow_hidpi":false,"render_scale":0.5}})"));
  EXPECT_EQ(good.window_mode, game::WindowMode::exclusive_fullscreen);
  EXPECT_EQ(good.appearance, game::WindowAppearance::dark);
  EXPECT_EQ(good.stretch_mode, game::StretchMode::viewport);
  EXPECT_EQ(good.stretch_aspect, game::StretchAspect::keep_height);
  EXPECT_EQ(good.stretch_scale_mode, game::StretchScaleMode::integer);
  EXPECT_FLOAT_EQ(good.stretch_scale, 2.0f);
  EXPECT_EQ(good.handheld_orientation, game::HandheldOrientation::sensor);
  EXPECT_EQ(good.vsync, game::VsyncMode::adaptive);
  EXPECT_FALSE(good.allow_hidpi);
  EXPECT_FLOAT_EQ(good.render_scale, 0.5f);
}

TEST(DisplayConfig, MaxFps) {
  struct Case {
    std::string value;
    int32_t expected;
    bool warns;
  };
  // Values out of range are not clamped: 1001 gives 0, which means unlimited, and not 1000. 60.0
  // is refused although it is a whole number, because JSON text with a fraction is read as a
  // floating-point value.
  const std::vector<Case> cases = {{"1000", 1000, false}, {"0", 0, false},    {"1", 1, false},
                                   {"1001", 0, true},     {"-1", 0, true},    {"60.0", 0, true},
                                   {"\"60\"", 0, true}};
  for (const Case& c : cases) {
    testkit::LogCapture log;
    EXPECT_EQ(read(window(R"({"max_fps":)" + c.value + "}")).max_fps, c.expected) << c.value;
    // Only the fixed start of the warning is counted here; the full text is compared once, below.
    EXPECT_EQ(log.count("'display.window.max_fps' must be 0 (unlimited)"), c.warns ? 1 : 0) << c.value;
  }
  testkit::LogCapture log;
  read(window(R"({"max_fps":60.0})"));
  ASSERT_EQ(log.messages().size(), 1u);
  // The rejected value is quoted as 60.0, which shows the reader that the fraction is the problem.
  EXPECT_EQ(log.messages()[0],
            "/p/project.json: 'display.window.max_fps' must be 0 (unlimited) or an integer in [1, 1000], got 60.0 — "
            "running unlimited. Fix: e.g. \"max_fps\": 60");
}

TEST(DisplayConfig, LayerOverrides) {
  testkit::LogCapture log;
  const AppConfig c = read(window(R"({"stretch":{"layers":{
      "2":{"scale":3.0},"-1":{"aspect":"keep"},"007":{"aspect":"ignore"},"1.5":{"scale":1},"+3":{"scale":1},
      " 4":{"scale":1},"layer":{"scale":1},"5":{"scale":3.01},"6":{"aspect":"nope","scale":2},"8":"keep",
      "01":{"scale":1.0},"1":{"scale":2.0},"99999999999":{"scale":1}}}})"));
  // The upper limit is inclusive: layer 2 keeps its scale of 3.0, while 3.01 for layer 5 is
  // refused.
  ASSERT_EQ(c.layer_stretch.count(2), 1u);
  EXPECT_FLOAT_EQ(*c.layer_stretch.at(2).scale, 3.0f);
  EXPECT_EQ(c.layer_stretch.at(-1).aspect, game::StretchAspect::keep);
  // Leading zeros are allowed in a key, so "007" names layer 7.
  EXPECT_EQ(c.layer_stretch.at(7).aspect, game::StretchAspect::ignore);
  // The refused scale was this layer's only setting, so no entry is made for it.
  EXPECT_EQ(c.layer_stretch.count(5), 0u);
  // The two settings of a layer are judged separately: the unknown aspect is dropped and the valid
  // scale beside it stays.
  EXPECT_FALSE(c.layer_stretch.at(6).aspect.has_value());
  EXPECT_FLOAT_EQ(*c.layer_stretch.at(6).scale, 2.0f);
  EXPECT_EQ(c.layer_stretch.count(8), 0u);
  EXPECT_FLOAT_EQ(*c.layer_stretch.at(1).scale, 2.0f);  // "1" comes after "01" in key order
  // The five are layers 2, -1, 7, 6 and 1; "01" and "1" name the same layer and share one entry.
  EXPECT_EQ(c.layer_stretch.size(), 5u);
  // A plus sign, a leading blank and a fraction all disqualify a key, and so does a number too
  // large for the layer index, which gets the same message.
  for (const char* key : {"1.5", "+3", " 4", "layer", "99999999999"}) {
    EXPECT_TRUE(log.contains(std::string("display.stretch.layers: non-integer key '") + key + "' ignored")) << key;
  }
  EXPECT_TRUE(log.contains("display.stretch.layers[5]: scale 3.010 out of [0.5, 3.0] (skipped)"));
  EXPECT_TRUE(log.contains("display.stretch.layers[6]: unknown aspect 'nope' (skipped)"));
}

TEST(DisplayConfig, ViewportModeDropsLayerOverrides) {
  testkit::LogCapture log;
  // The override is valid in itself, so it is the viewport mode alone that drops it.
  const AppConfig c = read(window(R"({"stretch":{"mode":"viewport","layers":{"1":{"scale":2}}}})"));
  EXPECT_TRUE(c.layer_stretch.empty());
  EXPECT_TRUE(log.contains("display.stretch: 'viewport' mode is incompatible with stretch.layers (per-layer "
                           "overrides). Ignoring layers."));
}

// Exactly one message is expected in each row, because an accepted title is logged too. Its
// surrounding blanks are kept; only a name made up entirely of white space is refused.
TEST(DisplayConfig, ApplicationSection) {
  struct Case {
    std::string application;
    std::string title;
    bool quit;
    std::string message;
  };
  const std::vector<Case> cases = {
      {R"({"name":"  Spaced  "})", "  Spaced  ", true, "application: window title '  Spaced  ' (project.json application.name)"},
      {R"({"name":"   "})", "game-engine", true,
       "/p/project.json: 'application.name' is empty/blank — keeping window title 'game-engine'. Fix: set "
       "application.name to a non-empty title (or remove the key)"},
      // Any C white space counts as blank, and the empty name too.
      {R"({"name":"\t\n\r\f\u000b "})", "game-engine", true,
       "/p/project.json: 'application.name' is empty/blank — keeping window title 'game-engine'. Fix: set "
       "application.name to a non-empty title (or remove the key)"},
      {R"({"name":""})", "game-engine", true,
       "/p/project.json: 'application.name' is empty/blank — keeping window title 'game-engine'. Fix: set "
       "application.name to a non-empty title (or remove the key)"},
      {R"({"name":7})", "game-engine", true,
       "/p/project.json: 'application.name' must be a string — keeping window title 'game-engine'. Fix: set "
       "application.name to the game's display title"},
      {R"({"quit_on_escape":1})", "game-engine", true,
       "/p/project.json: 'application.quit_on_escape' must be true or false — keeping true. Fix: "
       "\"quit_on_escape\": false (Escape no longer quits the app)"},
      {R"([])", "game-engine", true,
       "/p/project.json: 'application' must be an object — keeping window title 'game-engine'. Fix: "
       "\"application\": { \"name\": \"<game title>\" }"},
  };
  for (const Case& c : cases) {
    testkit::LogCapture log;
    // "application" stands beside "display" at the top level, so window() is not used here.
    const AppConfig config = read(R"({"application":)" + c.application + "}");
    EXPECT_EQ(config.title, c.title);
    EXPECT_EQ(config.quit_on_escape, c.quit);
    ASSERT_EQ(log.messages().size(), 1u) << c.application;
    EXPECT_EQ(log.messages()[0], c.message);
  }
}

// Subpixel scrolling needs the viewport stretch mode, and a missing mode counts as the default
// canvas_items. A value that is off or absent passes in any mode, and a "display" of the wrong
// type passes too, leaving that error to others.
TEST(DisplayConfig, SubpixelScrollCheck) {
  struct Case {
    std::string json;
    bool ok;
    std::string code;
    std::string message_end;
  };
  const std::vector<Case> cases = {
      {window(R"({"stretch":{"mode":"viewport","subpixel_scroll":true}})"), true, "", ""},
      {window(R"({"stretch":{"subpixel_scroll":false}})"), true, "", ""},
      {window(R"({"stretch":{}})"), true, "", ""},
      {R"({"display":[]})", true, "", ""},
      {window(R"({"stretch":{"subpixel_scroll":1}})"), false, "display.stretch.subpixel_scroll.type",
       "must be true or false"},
      {window(R"({"stretch":{"subpixel_scroll":true}})"), false, "display.stretch.subpixel_scroll.requires_viewport",
       "but stretch.mode is 'canvas_items'"},
      {window(R"({"stretch":{"mode":"disabled","subpixel_scroll":true}})"), false,
       "display.stretch.subpixel_scroll.requires_viewport", "but stretch.mode is 'disabled'"},
  };
  for (const Case& c : cases) {
    game::ConfigDiagnostics list;
    // The result and the list have to agree: true leaves the list empty, false adds exactly one
    // record.
    EXPECT_EQ(game::check_subpixel_scroll(nlohmann::json::parse(c.json), list), c.ok) << c.json;
    if (c.ok) {
      EXPECT_TRUE(list.empty());
      continue;
    }
    // Ends the test here if the count is wrong, since list[0] is read next.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].code, c.code);
    EXPECT_EQ(list[0].key, "display.window.stretch.subpixel_scroll");
    const std::string& m = list[0].message;
    // Only the end of the message is compared, the part that names the offending mode or the
    // expected type.
    EXPECT_EQ(m.substr(m.size() - c.message_end.size()), c.message_end);
  }
}

TEST(DisplayConfig, ParseHelpers) {
  testkit::LogCapture log;
  EXPECT_EQ(game::parse_window_mode("minimized", game::WindowMode::windowed), game::WindowMode::minimized);
  // The second argument is returned for an empty or unknown name. Fallbacks other than the usual
  // windowed mode show that it is really the passed value that comes back.
  EXPECT_EQ(game::parse_window_mode("", game::WindowMode::fullscreen), game::WindowMode::fullscreen);
  // Has to be checked before the next call, whose unknown name does log a warning.
  EXPECT_TRUE(log.messages().empty());
  EXPECT_EQ(game::parse_window_mode("big", game::WindowMode::maximized), game::WindowMode::maximized);
  EXPECT_EQ(log.count("display: unknown window.size.mode 'big' (using default)"), 1);
  EXPECT_EQ(game::parse_stretch_aspect("keep_width"), game::StretchAspect::keep_width);
  // This parser has no fallback argument: an unknown name gives an empty optional, which leaves
  // the choice to the caller. Window settings then use the default, while a layer skips the
  // setting.
  EXPECT_FALSE(game::parse_stretch_aspect("Keep").has_value());
  // nlohmann stores 1000u as an unsigned number and 1001 below as a signed one, so the parser
  // meets both integer kinds. The boolean is refused here, unlike in the typed size fields, where
  // true reads as 1.
  EXPECT_EQ(game::parse_max_fps(nlohmann::json(1000u)), 1000);
  EXPECT_FALSE(game::parse_max_fps(nlohmann::json(1001)).has_value());
  EXPECT_FALSE(game::parse_max_fps(nlohmann::json(5.0)).has_value());
  EXPECT_FALSE(game::parse_max_fps(nlohmann::json(true)).has_value());
}

}  // namespace
