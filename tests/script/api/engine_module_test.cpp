// Engine: argument checks and their exact messages, the window group over
// the application's window interface, time scale and hit stops, and
// open_url's check, scheme rule, suppression and opener.
#include <cmath>
#include <fstream>
#include <sstream>

#include "api_fixture.h"
#include "testkit/temp_dir.h"

namespace api_test {
namespace {

// Drives the Engine table from Lua and checks both sides of each call: the value or error text the
// script sees, and the state left in the fixture's window, tree, loader or log. error_of gives
// "ok" when the snippet raises nothing, so accepted and refused calls use the same helper. Spawned
// nodes are checked after a tree update, and a scene change after the loader carries it out. The
// URL tests have their own fixture, which replaces the process-wide opener with a recording one.
class EngineModuleTest : public ScriptApiTest {};

TEST_F(EngineModuleTest, MaxFpsAcceptsZeroOrWholeNumbersUpToAThousand) {
  for (const char* ok : {"0", "1", "1000", "144"}) {
    EXPECT_EQ(error_of(std::string("Engine.set_max_fps(") + ok + ")"), "ok") << ok;
  }
  // 144 is the last value in the list above, so the order of that list matters here and in the
  // check after the refusals.
  EXPECT_EQ(window_.fps, 144);
  // The refused values cover a fraction below 1, a fraction above it, a negative, one past the
  // limit, NaN and infinity.
  for (const char* bad : {"0.5", "1.5", "-1", "1001", "0/0", "math.huge"}) {
    EXPECT_NE(error_of(std::string("Engine.set_max_fps(") + bad + ")").find("Engine.set_max_fps: fps must be 0 (unlimited)"),
              std::string::npos)
        << bad;
  }
  EXPECT_EQ(error_of("Engine.set_max_fps(1001)"),
            "Engine.set_max_fps: fps must be 0 (unlimited) or an integer in [1, 1000] (got 1001.000000). Typical: 60 "
            "for games, 30 while an app is idle.");
  // A refused call must leave the limit alone: it is still 144 from the accepted loop.
  EXPECT_EQ(window_.fps, 144);
}

TEST_F(EngineModuleTest, WindowGroupGoesThroughTheWindowInterface) {
  ASSERT_TRUE(run("Engine.set_msaa_3d('4x'); Engine.set_use_taa(true); Engine.set_screen_space_aa('fxaa')"));
  EXPECT_EQ(window_.aa.msaa_samples, 4);
  EXPECT_TRUE(window_.aa.use_taa);
  EXPECT_EQ(eval("Engine.msaa_3d(), Engine.use_taa(), Engine.screen_space_aa()"), "4x\ttrue\tfxaa");
  // Mode names are case-sensitive, so '2X' is refused although '2x' is valid.
  EXPECT_EQ(error_of("Engine.set_msaa_3d('2X')"),
            "Engine.set_msaa_3d: unknown mode '2X' (expected \"disabled\" | \"2x\" | \"4x\" | \"8x\")");
  // Every mode goes in by its name and comes back by it.
  const std::pair<const char*, int32_t> samples[] = {{"disabled", 1}, {"2x", 2}, {"4x", 4}, {"8x", 8}};
  for (const auto& [mode, count] : samples) {
    ASSERT_TRUE(run(std::string("Engine.set_msaa_3d('") + mode + "')")) << mode;
    // "disabled" is stored as 1 sample, not 0, whereas the screen-space mode of the same name is
    // stored as 0.
    EXPECT_EQ(window_.aa.msaa_samples, count) << mode;
    EXPECT_EQ(eval("Engine.msaa_3d()"), mode);
  }
  for (const auto& [mode, value] : {std::pair<const char*, int>{"disabled", 0}, {"fxaa", 1}}) {
    ASSERT_TRUE(run(std::string("Engine.set_screen_space_aa('") + mode + "')")) << mode;
    EXPECT_EQ(window_.aa.screen_space, value) << mode;
    EXPECT_EQ(eval("Engine.screen_space_aa()"), mode);
  }
  EXPECT_EQ(error_of("Engine.set_screen_space_aa('FXAA')"),
            "Engine.set_screen_space_aa: unknown mode 'FXAA' (expected \"disabled\" | \"fxaa\")");
  // The last pass of the loop set fxaa, and the refused name must not reset it.
  EXPECT_EQ(window_.aa.screen_space, 1);
  EXPECT_EQ(error_of("Engine.set_window_mode('Fullscreen')"),
            "set_window_mode: unknown mode 'Fullscreen' (expected \"windowed\" | \"fullscreen\" | "
            "\"exclusive_fullscreen\" | \"maximized\" | \"minimized\")");
  EXPECT_EQ(eval("Engine.set_window_mode('maximized'), Engine.window_mode()"), "true\tmaximized");
  // The size is made whole and at least 1: -5 becomes 1 and 200.9 loses its fraction to become
  // 200.
  EXPECT_EQ(eval("Engine.request_window_size(-5, 200.9)"), "true");
  EXPECT_EQ(window_.width, 1);
  EXPECT_EQ(window_.height, 200);
  ASSERT_TRUE(run("Engine.set_stretch_scale(10); Engine.set_render_scale(0.1)"));
  // Stretch is held to 0.5 up to 3 and render scale to 0.25 up to 2, so 10 gives 3 and 0.1 gives
  // 0.25. The infinities below reach the opposite ends.
  EXPECT_FLOAT_EQ(window_.stretch, 3.0f);
  EXPECT_FLOAT_EQ(window_.render, 0.25f);
  // No error for any number: infinities clamp to an end.
  ASSERT_TRUE(run("Engine.set_stretch_scale(-math.huge); Engine.set_render_scale(math.huge)"));
  EXPECT_FLOAT_EQ(window_.stretch, 0.5f);
  EXPECT_FLOAT_EQ(window_.render, 2.0f);
  ASSERT_TRUE(run("Engine.set_stretch_scale(0/0); Engine.set_render_scale(0/0)"));
  // NaN reaches the window as NaN rather than as an end of the range. It equals nothing, itself
  // included, so isnan is the check that works.
  EXPECT_TRUE(std::isnan(window_.stretch));
  EXPECT_TRUE(std::isnan(window_.render));
  EXPECT_EQ(eval("Engine.logical_size().x, Engine.window_to_logical(10, 20, 3).x, Engine.window_to_world(1, 2).x"),
            "320\t8\t101");
  ASSERT_TRUE(run("Engine.quit()"));
  EXPECT_TRUE(window_.quit_called);
  EXPECT_EQ(error_of("Engine.quit(1)"), "too many arguments (expected at most 0)");
}

TEST_F(EngineModuleTest, TimeScaleAndHitStops) {
  EXPECT_EQ(error_of("Engine.set_time_scale(100)"), "ok");
  EXPECT_EQ(error_of("Engine.set_time_scale(-0.1)"),
            "Engine.set_time_scale: scale must be a finite number >= 0 (got -0.100000). 0 freezes the world, 1 is "
            "real time, 2 is double speed.");
  EXPECT_NE(error_of("Engine.set_time_scale(math.huge)"), "ok");
  // Both refused calls, -0.1 and infinity, leave the 100 from the first line in place.
  EXPECT_FLOAT_EQ(tree_->time_scale(), 100.0f);
  // 0 freezes the world: a value, not an error.
  EXPECT_EQ(error_of("Engine.set_time_scale(0)"), "ok");
  EXPECT_EQ(tree_->time_scale(), 0.0f);
  EXPECT_EQ(eval("Engine.time_scale()"), "0");
  ASSERT_TRUE(run("Engine.set_time_scale(100)"));
  EXPECT_EQ(error_of("Engine.hit_stop(0.1, 1.5)"),
            "Engine.hit_stop: scale must be within [0, 1] (got 1.500000). 0 = full freeze, 0.2 = slow motion. A hit "
            "stop only slows the world down; use Engine.set_time_scale for speed-ups.");
  EXPECT_EQ(error_of("Engine.hit_stop(0, 0.5)"),
            "Engine.hit_stop: duration must be a finite number > 0 (REAL seconds, got 0.000000). Typical hit stops are "
            "0.03 - 0.15.");
  // The scale is checked before the duration.
  EXPECT_NE(error_of("Engine.hit_stop(0, 2)").find("scale must be within"), std::string::npos);
  ASSERT_TRUE(run("Engine.set_time_scale(1); Engine.hit_stop(0.1, 0.2); Engine.hit_stop(0.3, 0.2)"));
  // Both stops ask for scale 0.2, so they share one entry. Its time becomes 0.3 s, not the sum of
  // 0.4 s.
  EXPECT_EQ(tree_->hit_stop_count(), 1);
  EXPECT_FLOAT_EQ(tree_->hit_stop(0).remaining, 0.3f);
  // The time scale is 1 and the live stop's scale is 0.2, so the effective scale is 0.2. Rounding
  // after the factor of 100 keeps float digits out of the text.
  EXPECT_EQ(eval("math.round(Engine.effective_time_scale() * 100)"), "20");
  // A ninth distinct scale merges, and says so once.
  ASSERT_TRUE(run("for i = 1, 9 do Engine.hit_stop(0.1, i / 10) end; Engine.hit_stop(0.1, 0.95)"));
  // 0.2 is still live from above, so the loop's 0.1 to 0.8 make eight entries. 0.9 is the ninth
  // scale and 0.95 a tenth, and neither adds an entry.
  EXPECT_EQ(tree_->hit_stop_count(), 8);
  // The warning is process-wide and once only; nothing else in this run merges.
  EXPECT_EQ(log_.count("more than 8 distinct scales are live at once"), 1);
  ASSERT_TRUE(run("Engine.hit_stop(0.1, 0.97); Engine.hit_stop(0.1, 0.2)"));
  EXPECT_EQ(log_.count("more than 8 distinct scales are live at once"), 1);
  // The unscaled delta is the 0.05 s passed in, untouched by the hit stops still live: 0.05 * 100
  // rounds to 5.
  tree_->update(0.05f);
  EXPECT_EQ(eval("math.round(Engine.unscaled_delta() * 100)"), "5");
}

TEST_F(EngineModuleTest, SpawnErrorsAndSceneChange) {
  EXPECT_EQ(error_of("Engine.spawn('scenes/prefabs/missing.json')"),
            "Engine.spawn: failed to instantiate 'scenes/prefabs/missing.json'");
  // A parent that is not a live handle (a plain table here) is ignored.
  EXPECT_EQ(eval("Engine.spawn('scenes/prefabs/bullet.json', { parent = {}, props = { speed = 9 } }).name"), "Bullet");
  // The handle's name could be read at once, but the child count and the ready line are checked
  // after an update. The 9 in that line is the speed given in props.
  tree_->update(0.016f);
  ASSERT_EQ(tree_->root()->child_count(), 1u);
  EXPECT_EQ(printed().back(), "bullet ready\t9\t0");
  ASSERT_TRUE(loader_->load_scene("scenes/main.json", *tree_));
  // Engine.change_scene records a request and returns. The loader's change_scene below is what
  // performs it, so two requests in a row leave one change to make.
  ASSERT_TRUE(run("Engine.change_scene('scenes/prefabs/bullet.json'); Engine.change_scene('scenes/second.json')"));
  EXPECT_TRUE(loader_->change_scene());  // the second request replaced the first
  EXPECT_EQ(tree_->root()->child(0)->name(), "Second");
}

// self.world is the tree's table for one scene: a reload or a change starts
// the next scene with a new one, while the scene's own scripts share it.
TEST_F(EngineModuleTest, ReloadAndSceneChangeStartWithANewWorldTable) {
  ASSERT_TRUE(loader_->load_scene("scenes/world_state.json", *tree_));
  EXPECT_EQ(printed().back(), "world visits\tnil");
  // The first scene's scripts have already run, so a table carried over would print a number here
  // instead of nil.
  ASSERT_TRUE(run("Engine.change_scene('scenes/world_state.json')"));
  ASSERT_TRUE(loader_->change_scene());
  EXPECT_EQ(printed().back(), "world visits\tnil");
  ASSERT_TRUE(loader_->reload_scene());
  EXPECT_EQ(printed().back(), "world visits\tnil");
  // A node spawned into the running scene shares that scene's table.
  ASSERT_TRUE(run("Engine.spawn('scenes/prefabs/world_counter.json')"));
  tree_->update(0.016f);
  // The spawned counter reads 1 where a fresh table gives nil, so it sees what the scene's own
  // script left behind.
  EXPECT_EQ(printed().back(), "world visits\t1");
}

// The overrides reach the prefab as the script's value in JSON: a vector as
// its three numbers, a table of string keys with its number keys left out,
// whole numbers as integers; a table that holds itself has no JSON form.
TEST_F(EngineModuleTest, SpawnOverridesAreTheScriptValueInJson) {
  ASSERT_TRUE(run("Engine.spawn('scenes/prefabs/probe.json', { position = { x = 7, y = 1 }, "
                  "props = { count = 4, aim = Vec3(1, 2, 3), mixed = { [1] = 'a', x = 'b' } } })"));
  tree_->update(0.016f);
  EXPECT_EQ(printed().back(), "probe\t4\t3\t3\tb\tnil\t7");
  EXPECT_EQ(error_of("local t = {} t.self = t Engine.spawn('scenes/prefabs/probe.json', { props = t })"),
            "lua_to_json: a table contains itself (it has no JSON form)");
  EXPECT_EQ(tree_->root()->child_count(), 1u);  // the refused spawn added nothing
}

TEST_F(EngineModuleTest, SmallFunctions) {
  // 1.6e12 ms is about 50 years, far more than any uptime, so the value must count from the Unix
  // epoch. The remainder of 0 shows that it is whole milliseconds.
  EXPECT_EQ(eval("type(Engine.now_ms()), Engine.now_ms() > 1.6e12, Engine.now_ms() % 1"), "number\ttrue\t0");
  EXPECT_EQ(eval("Engine.app_version()"), "nil");
  // The values depend on the build and on the machine's settings, so the types are all that can be
  // fixed here.
  EXPECT_EQ(eval("type(Engine.is_debug_build()), type(Engine.prefers_reduced_motion())"), "boolean\tboolean");
  EXPECT_EQ(eval("Engine.find_ui('anything')"), "nil");
}

// The light outlines' switch is the tree's: a script turns it on for a game
// run, and a light then draws its outline.
TEST_F(EngineModuleTest, LightDebugDrawSwitchesTheTreesFlag) {
  EXPECT_EQ(eval("Engine.light_debug_draw()"), "false");
  ASSERT_TRUE(run("Engine.set_light_debug_draw(true)"));
  EXPECT_TRUE(tree_->light_debug_draw());
  EXPECT_EQ(eval("Engine.light_debug_draw()"), "true");
  ASSERT_TRUE(run("Engine.set_light_debug_draw(false)"));
  EXPECT_FALSE(tree_->light_debug_draw());
  // A number is refused rather than taken as true, although Lua treats 1 as true in a condition.
  EXPECT_EQ(error_of("Engine.set_light_debug_draw(1)"),
            "invalid argument #1 to 'Engine.set_light_debug_draw' (boolean expected, got number)");
  EXPECT_EQ(error_of("Engine.set_light_debug_draw(true, 2)"), "too many arguments (expected at most 1)");
}

TEST_F(EngineModuleTest, LogAppendsLinesToTheGameLog) {
  testkit::TempDir dir;
  // The log path is relative to the working directory, which belongs to the whole process. The
  // test moves into a temporary folder and must go back afterwards.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  // Without the folder nothing is written and the next call tries again.
  EXPECT_EQ(error_of("Engine.log('lost')"), "ok");
  std::filesystem::create_directories("logs");
  EXPECT_EQ(error_of("Engine.log('first'); Engine.log('second')"), "ok");
  // The file is read while the script state is still alive, so each line must have reached the
  // file by the time its call returned.
  std::ifstream in("logs/game.log", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // Restored before dir goes out of scope, so that the process does not stay in a temporary
  // folder.
  std::filesystem::current_path(before);
  // 'lost' is absent: a line that could not be written is dropped, not kept for a later call.
  EXPECT_EQ(text.str(), "first\nsecond\n");
  EXPECT_FALSE(log_.contains("first"));  // nothing goes to the console
}

// Replaces the real opener with one that records each URL and fails on demand, so no browser or
// mail program starts. SetUp and TearDown bracket each test, because the opener and the
// suppression flag are process-wide and would otherwise leak into later tests.
class OpenUrlTest : public ScriptApiTest {
 protected:
  // Follows the opener's contract: 0 means opened, while a nonzero result comes with a reason in
  // error. Any URL containing "refuse" takes the failing path, and it is recorded before that.
  static int fake_opener(const char* url, std::string& error) {
    opened().push_back(url);
    if (std::string(url).find("refuse") != std::string::npos) {
      error = "no handler";
      return -1;
    }
    return 0;
  }
  // The opener is a static function with no fixture to hold its data, so the list is a
  // function-local static. It outlives each test, which is why SetUp clears it.
  static std::vector<std::string>& opened() {
    static std::vector<std::string> list;
    return list;
  }
  void SetUp() override {
    ScriptApiTest::SetUp();
    opened().clear();
    game::set_url_opener(fake_opener);
  }
  void TearDown() override {
    game::set_url_opener(nullptr);
    game::set_open_url_suppressed(false);
    ScriptApiTest::TearDown();
  }
};

TEST_F(OpenUrlTest, MalformedUrlsRaiseTheirExplanation) {
  const struct {
    std::string url;
    std::string explanation;
  } cases[] = {
      {"", "the URL is empty. Pass a full URL such as \"https://example.com/\"."},
      {"example.com", "\"example.com\" has no scheme. Write the URL with its scheme: \"https://...\" for a web page or a "
                      "store page, \"mailto:...\" for mail."},
      {":foo", "\":foo\" has no scheme. Write the URL with its scheme: \"https://...\" for a web page or a store page, "
               "\"mailto:...\" for mail."},
      {"1http://x", "\"1http://x\" has no scheme. Write the URL with its scheme: \"https://...\" for a web page or a "
                    "store page, \"mailto:...\" for mail."},
      {"https://a.b/c d", "\"https://a.b/c d\": a space at byte 13 is not allowed in a URL. Percent-encode it (each "
                          "UTF-8 byte as %XX: a space is %20, \"\xE3\x81\x82\" is %E3%81%82)."},
      {"https://a\tb", "\"https://a\\x09b\": a control character (0x09) at byte 9 is not allowed in a URL. "
                       "Percent-encode it (each UTF-8 byte as %XX: a space is %20, \"\xE3\x81\x82\" is %E3%81%82)."},
      {"https://\xC3\xA9", "\"https://\\xC3\\xA9\": a non-ASCII byte (0xC3, UTF-8 text) at byte 8 is not allowed in a "
                           "URL. Percent-encode it (each UTF-8 byte as %XX: a space is %20, \"\xE3\x81\x82\" is "
                           "%E3%81%82)."},
      {"https://a<b", "\"https://a<b\": '<' at byte 9 is not allowed in a URL. Percent-encode it (each UTF-8 byte as "
                      "%XX: a space is %20, \"\xE3\x81\x82\" is %E3%81%82)."},
      {"https://a%4", "\"https://a%4\": '%' at byte 9 is not followed by two hex digits. Write a literal % as %25."},
      {"https://a%zz", "\"https://a%zz\": '%' at byte 9 is not followed by two hex digits. Write a literal % as %25."},
      {"file:///etc/passwd", "\"file:///etc/passwd\": the scheme 'file' is not opened. Only \"https://...\", "
                             "\"http://...\" and \"mailto:...\" URLs are opened."},
      {"steam://run/1", "\"steam://run/1\": the scheme 'steam' is not opened. Only \"https://...\", \"http://...\" and "
                        "\"mailto:...\" URLs are opened."},
      {"https://a\x7F" "b", "\"https://a\\x7Fb\": a control character (0x7F) at byte 9 is not allowed in a URL. "
                            "Percent-encode it (each UTF-8 byte as %XX: a space is %20, \"\xE3\x81\x82\" is %E3%81%82)."},
  };
  // validate_url returns the explanation itself. Bytes that cannot be printed are shown escaped,
  // so a tab appears as \x09 in the quoted URL, and the two-byte character is reported by its
  // first byte, 0xC3.
  for (const auto& c : cases) EXPECT_EQ(game::validate_url(c.url), c.explanation) << c.url;
  // An allowed scheme with no host (or no address) after it is refused as a
  // scheme that is not opened: a handler could read the rest as a path or as
  // another scheme.
  for (const char* url : {"http:/etc/passwd", "https:javascript:alert(1)", "https:", "http://", "https:///x",
                          "https://user@/x", "https://:80/", "mailto:", "mailto:nobody", "mailto:@example.com",
                          "mailto:a@", "mailto:/etc/passwd@x"}) {
    // The hosts here are missing in several ways: a single slash, nothing after the slashes, a
    // user with no host, a port with no host. The mail addresses lack the @, the part before or
    // after it, or start with a slash.
    const std::string why = game::validate_url(url);
    EXPECT_NE(why.find("' is not opened. Only \"https://...\", \"http://...\" and \"mailto:...\" URLs are opened."),
              std::string::npos)
        << url << " -> " << why;
  }
  EXPECT_EQ(error_of("Engine.open_url('http:/etc/passwd')"),
            "Engine.open_url: \"http:/etc/passwd\": the scheme 'http' is not opened. Only \"https://...\", "
            "\"http://...\" and \"mailto:...\" URLs are opened.");
  // Through the script the same explanation is raised as an error, with the function's name in
  // front.
  EXPECT_EQ(error_of("Engine.open_url('')"), "Engine.open_url: " + cases[0].explanation);
  EXPECT_EQ(error_of("Engine.open_url('file:///etc/passwd')"), "Engine.open_url: " + cases[10].explanation);
  // Long URLs show their first 120 bytes.
  const std::string long_url = "https://" + std::string(192, 'a') + " ";
  // The trailing space makes the URL invalid, so there is a message to look at. The 120 bytes
  // shown are 8 of scheme and 112 letters; with two quotes and three dots that makes the 125
  // characters compared.
  const std::string why = game::validate_url(long_url);
  EXPECT_EQ(why.substr(0, 125), "\"https://" + std::string(112, 'a') + "...\"");
  // 120 bytes are shown whole; from 121 on the rest is cut.
  const std::string u120 = "https://" + std::string(111, 'a') + " ";
  // 8 + 111 + 1 bytes make exactly 120. With two quotes and the colon that is 123 characters and
  // no dots.
  EXPECT_EQ(game::validate_url(u120).substr(0, 123), "\"" + u120 + "\":");
  const std::string u121 = u120 + "b";
  EXPECT_EQ(game::validate_url(u121).substr(0, 126), "\"" + u120 + "...\":");
  // Neither the direct checks nor the refused script calls may get as far as the opener.
  EXPECT_TRUE(opened().empty());
}

TEST_F(OpenUrlTest, AcceptedUrlsOpenOrAreSuppressed) {
  for (const char* url : {"https://example.com/a?b=%2F#c", "HTTP://x.y", "mailto:someone@example.com",
                          "https://user@example.com:8080/x", "http://[::1]:80/", "mailto:a@b.c?subject=hi"}) {
    // An empty string means accepted. The list covers an upper-case scheme, a user and port, an
    // IPv6 host in brackets and a mail address with a query.
    EXPECT_EQ(game::validate_url(url), "") << url;
  }
  EXPECT_EQ(eval("Engine.open_url('https://example.com/')"), "true");
  EXPECT_TRUE(log_.contains("Engine.open_url: opened https://example.com/"));
  // A well-formed URL that the opener cannot handle is a false result with a logged reason, not a
  // script error.
  EXPECT_EQ(eval("Engine.open_url('https://refuse.example/')"), "false");
  EXPECT_TRUE(log_.contains("Engine.open_url: could not open https://refuse.example/: no handler"));
  game::set_open_url_suppressed(true);
  // Suppression still returns true, so the script takes the same path as after a real opening.
  EXPECT_EQ(eval("Engine.open_url('https://example.com/x')"), "true");
  EXPECT_TRUE(log_.contains("Engine.open_url: suppressed (not opened): https://example.com/x"));
  // The suppressed URL is missing from the list, while the one that failed is there because the
  // opener did receive it.
  EXPECT_EQ(opened(), (std::vector<std::string>{"https://example.com/", "https://refuse.example/"}));
  EXPECT_EQ(error_of("Engine.open_url('https://a', 1)"), "too many arguments (expected at most 1)");
}

}  // namespace
}  // namespace api_test
