/*
 * Turns lists of option strings into render and window overrides and checks the result. Each case
 * wraps its options in Args, passes them to an apply function with a new result struct, then
 * compares the return value, the filled fields and sometimes the captured log. A bad render value
 * returns false with one message, whereas a bad window size or mode still returns true.
 */
#include "app/startup/run_overrides.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testkit/log_capture.h"

namespace {

// Owns the strings behind a mutable argv. The pointers refer into storage, so storage must not
// change after construction, and a copied Args would still point at the strings of the one it came
// from.
struct Args {
  explicit Args(std::vector<std::string> a) : storage(std::move(a)) {
    // The program name goes in before any pointer is taken, because inserting at the front moves
    // the strings.
    storage.insert(storage.begin(), "tavric");
    for (std::string& s : storage) ptrs.push_back(s.data());
    ptrs.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(storage.size()); }
  char** argv() { return ptrs.data(); }
  std::vector<std::string> storage;
  std::vector<char*> ptrs;
};

TEST(RunOverrides, ExposureText) {
  struct Case {
    const char* text;
    float stops;
  };
  // Both bounds are inclusive. A leading space passes, but the trailing one in "2 " below is
  // refused. These values are exact in binary, so the floats can be compared with plain equality.
  for (const Case& c : {Case{"16", 16.0f}, Case{"-16", -16.0f}, Case{"0.5", 0.5f}, Case{" 2", 2.0f}, Case{"1e1", 10.0f}}) {
    Args a({"--render-exposure", c.text});
    game::RenderOverrides r;
    ASSERT_TRUE(game::apply_render_overrides(a.argc(), a.argv(), r)) << c.text;
    ASSERT_TRUE(r.exposure) << c.text;
    EXPECT_EQ(*r.exposure, c.stops) << c.text;
  }
  for (const char* bad : {"16.5", "-16.01", "nan", "inf", "2stops", "2 "}) {
    testkit::LogCapture log;
    Args a({"--render-exposure", bad});
    game::RenderOverrides r;
    EXPECT_FALSE(game::apply_render_overrides(a.argc(), a.argv(), r)) << bad;
    EXPECT_EQ(log.messages(), std::vector<std::string>{std::string("--render-exposure: expected stops in [-16, 16], got '") +
                                                       bad + "'"});
  }
  // An empty value is no override.
  Args empty({"--render-exposure="});
  game::RenderOverrides r;
  EXPECT_TRUE(game::apply_render_overrides(empty.argc(), empty.argv(), r));
  EXPECT_FALSE(r.exposure);
}

TEST(RunOverrides, MaxFpsText) {
  EXPECT_EQ(game::parse_max_fps_text("1000"), 1000);
  EXPECT_EQ(game::parse_max_fps_text("0"), 0);
  // Stricter than the exposure text: a leading space or plus sign is refused too. The last value
  // does not fit a 32-bit int.
  for (const char* bad : {"1001", "-1", "2.5", "60fps", "+60", " 60", "", "-", "99999999999"}) {
    EXPECT_FALSE(game::parse_max_fps_text(bad)) << bad;
  }
}

TEST(RunOverrides, RenderValuesAndOrder) {
  // The environment feeds the same overrides, so variables inherited from the shell are cleared
  // before anything is applied.
  unsetenv("TAVRIC_RENDER_HDR");
  unsetenv("TAVRIC_RENDER_HDR_OUTPUT");
  Args a({"--render-hdr=on", "--render-hdr-output", "auto", "--render-tonemap", "agx", "--render-exposure", "-2.5",
          "--render-msaa-3d", "4x", "--render-taa", "off", "--render-screen-space-aa", "fxaa"});
  game::RenderOverrides r;
  ASSERT_TRUE(game::apply_render_overrides(a.argc(), a.argv(), r));
  EXPECT_EQ(r.hdr, true);
  EXPECT_EQ(r.hdr_output, 1);
  // The number is the name's place, counted from zero, in clamp, knee, aces, agx, neutral.
  EXPECT_EQ(r.tonemap, 3);
  EXPECT_FLOAT_EQ(*r.exposure, -2.5f);
  EXPECT_EQ(r.msaa_3d, 4);
  EXPECT_EQ(r.taa, false);
  EXPECT_EQ(r.screen_space_aa, 1);

  // The environment is read first and logged; the option replaces it silently.
  setenv("TAVRIC_RENDER_HDR", "on", 1);
  testkit::LogCapture log;
  Args off({"--render-hdr", "off"});
  game::RenderOverrides r2;
  ASSERT_TRUE(game::apply_render_overrides(off.argc(), off.argv(), r2));
  EXPECT_EQ(r2.hdr, false);
  EXPECT_EQ(log.messages(), std::vector<std::string>{"[render] TAVRIC_RENDER_HDR=on overrides project.json rendering.hdr"});
  unsetenv("TAVRIC_RENDER_HDR");
}

TEST(RunOverrides, FirstBadValueStops) {
  unsetenv("TAVRIC_RENDER_HDR");
  unsetenv("TAVRIC_RENDER_HDR_OUTPUT");
  testkit::LogCapture log;
  Args a({"--render-tonemap", "Aces", "--render-taa", "maybe"});
  game::RenderOverrides r;
  EXPECT_FALSE(game::apply_render_overrides(a.argc(), a.argv(), r));
  EXPECT_EQ(log.messages(),
            std::vector<std::string>{"--render-tonemap: expected clamp, knee, aces, agx or neutral, got 'Aces'"});
}

TEST(RunOverrides, WindowOverrides) {
  struct Case {
    std::vector<std::string> args;
    int32_t width, height;
  };
  // A refused size leaves both fields at 0 and is not a failure. The separator must be a lowercase
  // x and neither side may be zero or absent, yet leading space and trailing text pass: "
  // 320x200px" gives 320 by 200.
  const std::vector<Case> sizes = {
      {{"--window-size", "1024x768"}, 1024, 768}, {{"--window-size=800X600"}, 0, 0}, {{"--window-size", "0x600"}, 0, 0},
      {{"--window-size", "640x"}, 0, 0},          {{"--window-size", " 320x200px"}, 320, 200},
  };
  for (const Case& c : sizes) {
    Args a(c.args);
    game::AppConfig config;
    EXPECT_TRUE(game::apply_window_overrides(a.argc(), a.argv(), config));
    EXPECT_EQ(config.window_width_override, c.width) << c.args.back();
    EXPECT_EQ(config.window_height_override, c.height) << c.args.back();
  }

  Args hidden({"--window-mode", "fullscreen", "--hidden-window", "--max-fps", "144"});
  game::AppConfig config;
  ASSERT_TRUE(game::apply_window_overrides(hidden.argc(), hidden.argv(), config));
  EXPECT_TRUE(config.hidden);
  EXPECT_EQ(config.window_mode, game::WindowMode::windowed);  // a hidden window is windowed
  EXPECT_EQ(config.max_fps, 144);

  testkit::LogCapture log;
  Args unknown({"--window-mode", "huge"});
  game::AppConfig keep;
  // Set beforehand so the check below proves that an unknown mode leaves the field as it was.
  keep.window_mode = game::WindowMode::maximized;
  EXPECT_TRUE(game::apply_window_overrides(unknown.argc(), unknown.argv(), keep));
  EXPECT_EQ(keep.window_mode, game::WindowMode::maximized);
  EXPECT_TRUE(log.contains("display: unknown window.size.mode 'huge' (using default)"));
}

TEST(RunOverrides, BackgroundWindowForAgentRuns) {
  struct Case {
    std::vector<std::string> args;
    bool background;
  };
  // A non-zero agent port puts the window in the background unless --foreground is given; port 0
  // counts as no agent.
  const std::vector<Case> cases = {{{"--agent-port", "9000"}, true},
                                   {{"--agent-port", "9000", "--foreground"}, false},
                                   {{"--agent-port=0"}, false},
                                   {{}, false}};
  for (const Case& c : cases) {
    Args a(c.args);
    game::AppConfig config;
    ASSERT_TRUE(game::apply_window_overrides(a.argc(), a.argv(), config));
    EXPECT_EQ(config.background, c.background);
  }
}

}  // namespace
