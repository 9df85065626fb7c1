// The bundled example (examples/hello) as a player sees it: its HUD (the
// score panel in the top-left corner with the gold coin icon, the label and
// the score, and the name field under it) and the pink name plate over the
// walking hero, in a read-back of a real window on the test X server, and in
// the frames a headless run hands the studio. The hero walks on and the
// camera sways, so the plate leaves the view after a few seconds: the
// pictures are taken as soon as a frame is up.
#include <signal.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "cli_helpers.h"
#include "own_x_server.h"
#include "studio_client.h"
#include "x11_window.h"

namespace {

using studio_test::LiveEngine;
using x11_test::Box;
using x11_test::Grab;

const std::string kExample = cli::example("hello");

// The HUD's gold (#ffd54a) and the plate's pink (#ff4fa3), after the
// example's screen effects (a warm grade and a vignette) have had their say.
bool is_gold(int r, int g, int b) { return r > 180 && g > 145 && g < 230 && b < 110 && r - b > 100; }
bool is_pink(int r, int g, int b) { return r > 200 && g > 50 && g < 130 && b > 120 && b < 200; }
bool is_light(int r, int g, int b) { return r > 190 && g > 190 && b > 190; }
// The hero's placeholder look is a bright green, its red varying from frame
// to frame of its walk (0, 60, 120 and 180 in the sheet, so the last frame is
// nearly as red as it is green); the hill's green is darker and the coins are
// yellow, redder than they are green.
bool is_hero(int r, int g, int b) { return r < 200 && g > r + 5 && g > 185 && g < 225 && b < 110; }

// What the pictures must show, `scale` window pixels to a canvas pixel (the
// canvas is 320 x 180).
void expect_hud(const Grab& g, unsigned scale) {
  auto at = [&](double canvas) { return static_cast<unsigned>(std::lround(canvas * scale)); };
  // The coin icon: 10 x 10 at (12, 9), inside the panel's padding; gold all
  // round its ring.
  const double cx = 17, cy = 14, ring = 3.5;
  const std::array<std::pair<double, double>, 4> round{{{-ring, 0.0}, {ring, 0.0}, {0.0, -ring}, {0.0, ring}}};
  for (const auto& [dx, dy] : round)
    EXPECT_TRUE(is_gold(g.r(at(cx + dx), at(cy + dy)), g.g(at(cx + dx), at(cy + dy)), g.b(at(cx + dx), at(cy + dy))))
        << std::hex << g.at(at(cx + dx), at(cy + dy)) << " at canvas " << cx + dx << "," << cy + dy;
  // The panel's dark, half-transparent ground above the icon and the text.
  EXPECT_LT(g.r(at(30), at(7)) + g.g(at(30), at(7)) + g.b(at(30), at(7)), 3 * 60) << std::hex << g.at(at(30), at(7));
  // The light label ("Score") and the gold score after it, on the panel's row.
  EXPECT_GT(g.count(at(24), at(8), at(50), at(20), is_light), 12 * static_cast<int>(scale * scale))
      << "the label";
  EXPECT_GT(g.count(at(50), at(8), at(64), at(20), is_gold), 3 * static_cast<int>(scale * scale)) << "the score";
}

// The hero is looked for just under the plate: a pickup's toast or the
// ground elsewhere in the picture can hold the same green.
Box hero_under(const Grab& g, const Box& plate, int s) {
  return x11_test::bounds_of(g, is_hero, plate.x0 - 12 * s, plate.y0, plate.x1 + 12 * s, plate.y1 + 40 * s);
}

// The plate: 34 x 10 canvas pixels of pink with its light "Hero", centred
// over the green hero and just above its head. Returns the plate's centre.
double expect_plate_over_hero(const Grab& g, unsigned scale) {
  const Box plate = x11_test::bounds_of(g, is_pink);
  EXPECT_FALSE(plate.empty());
  if (plate.empty()) return -1;
  const int s = static_cast<int>(scale);
  const Box hero = hero_under(g, plate, s);
  EXPECT_FALSE(hero.empty()) << "plate " << plate.x0 << "," << plate.y0 << ".." << plate.x1 << "," << plate.y1
                             << " hero anywhere " << x11_test::bounds_of(g, is_hero).x0 << ","
                             << x11_test::bounds_of(g, is_hero).y0 << ".." << x11_test::bounds_of(g, is_hero).x1 << ","
                             << x11_test::bounds_of(g, is_hero).y1;
  if (hero.empty()) return -1;
  EXPECT_NEAR(plate.width(), 34 * s, 3 * s) << plate.x0 << ".." << plate.x1;
  EXPECT_NEAR(plate.height(), 10 * s, 2 * s) << plate.y0 << ".." << plate.y1;
  EXPECT_GT(g.count(plate.x0, plate.y0, plate.x1 + 1, plate.y1 + 1, is_light), 6 * s * s) << "the plate's text";
  EXPECT_NEAR(plate.centre_x(), hero.centre_x(), 3.0 * s) << "plate " << plate.x0 << ".." << plate.x1 << ", hero "
                                                          << hero.x0 << ".." << hero.x1;
  EXPECT_GT(hero.y0, plate.y1) << "the plate is above the hero";
  EXPECT_LT(hero.y0 - plate.y1, 8 * s);
  return plate.centre_x();
}

// The HUD is drawn over the scene's fade-in, so the hero's own colours can
// come a few frames after the HUD's and the plate's: wait for all three.
bool hud_and_plate_up(const Grab& g, unsigned scale) {
  if (g.width != 320 * scale || g.height != 180 * scale || g.count(0, 0, 70 * scale, 24 * scale, is_gold) == 0) {
    return false;
  }
  const Box plate = x11_test::bounds_of(g, is_pink);
  return !plate.empty() && !hero_under(g, plate, static_cast<int>(scale)).empty();
}

TEST(ExampleHudWindow, TheHudAndTheNamePlateShowAndTheNameFieldTakesTyping) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY: the windowed run needs an X server";
  x11_test::OwnXServer own_display;  // XTest input must reach this test's window alone
  LiveEngine engine({"--project", kExample});
  ASSERT_TRUE(engine.wait_for("hello: hud score", 60)) << engine.output();
  x11_test::Window window(engine.pid());
  if (!window.usable()) GTEST_SKIP() << "the window could not be read back (no Composite or _NET_WM_PID)";
  // The example's window is three times its 320 x 180 canvas.
  const Grab first = window.grab_when([](const Grab& g) { return hud_and_plate_up(g, 3); }, 40,
                                      std::chrono::milliseconds(150));
  ASSERT_EQ(first.width, 960u);
  ASSERT_EQ(first.height, 540u);
  expect_hud(first, 3);
  const double before = expect_plate_over_hero(first, 3);
  // A loaded machine draws few frames a second: wait for the walk to show
  // rather than for a fixed time.
  const Grab second = window.grab_when(
      [&](const Grab& g) {
        const Box plate = x11_test::bounds_of(g, is_pink);
        return !plate.empty() && std::fabs(plate.centre_x() - before) > 4.0;
      },
      20, std::chrono::milliseconds(150));
  ASSERT_EQ(second.width, 960u);
  const double after = expect_plate_over_hero(second, 3);
  // The hero walked (and the camera swayed): the plate went with it.
  EXPECT_GT(std::fabs(after - before), 4.0) << before << " then " << after;

  // The name field under the panel takes a click and typing; Return keeps
  // the name. Keys go to the field while it has focus, not to the game.
  if (!window.can_send()) GTEST_SKIP() << "XTest is not available";
  bool named = false;
  for (int i = 0; i < 3 && !named; ++i) {
    ASSERT_TRUE(window.click(3 * 30, 3 * 32));
    ASSERT_TRUE(window.type({"ctrl+a", "BackSpace", "A", "d", "a", "Return"}));
    named = engine.wait_for("hello: name\tAda", 5);
  }
  EXPECT_TRUE(named) << engine.output();
  kill(engine.pid(), SIGTERM);
  EXPECT_EQ(engine.wait_exit(20), std::optional<int>(0)) << engine.output();
}

// Without a window: the frames a headless run hands the studio through the
// shared frame surface show the same.
TEST(ExampleHudWindow, AHeadlessRunsFramesShowTheHudAndThePlate) {
  LiveEngine engine({"--project", kExample, "--headless", "--studio-link", "7352"});
  studio_test::StudioClient client;
  ASSERT_TRUE(client.connect_to(engine.socket_path(7352))) << engine.output();
  const std::string service = "hello-hud-" + std::to_string(getpid());
  ASSERT_TRUE(client.send({{"type", "hello"}, {"mode", "iosurface"}, {"service", service}}));
  ASSERT_TRUE(engine.wait_for("UI: viewport 320x180", 60)) << engine.output();
  // The surface holds B, G, R, A rows; the first frames may predate it.
  Grab g;
  for (int i = 0; i < 50; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const studio_test::SurfaceView v = studio_test::read_surface("/tavric-studio-" + service);
    if (!v.ok || v.frames == 0 || v.width == 0) continue;
    g = Grab{};
    g.width = v.width;
    g.height = v.height;
    for (uint32_t y = 0; y < v.height; ++y)
      for (uint32_t x = 0; x < v.width; ++x) {
        const uint8_t* p = v.pixels.data() + static_cast<size_t>(y) * v.stride + x * 4;
        g.pixels.push_back((static_cast<unsigned long>(p[2]) << 16) | (static_cast<unsigned long>(p[1]) << 8) | p[0]);
      }
    if (hud_and_plate_up(g, 3)) break;
  }
  ASSERT_EQ(g.width, 960u) << "the run's window size, 3 x its canvas";
  ASSERT_EQ(g.height, 540u);
  expect_hud(g, 3);
  expect_plate_over_hero(g, 3);
}

}  // namespace
