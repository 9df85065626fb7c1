// Canvas mapping between window points and a layer's logical pixels.
#include "app/window/window_host_canvas.h"

#include <gtest/gtest.h>

namespace game {
namespace {

TEST(CanvasMapping, RoundTripsThroughTheViewport) {
  struct Case {
    CanvasMapping m;
    const char* what;
  };
  const Case cases[] = {
      {{1280, 720, 2560, 1440, {0, 0, 2560, 1440}, {1280, 720}, 0}, "hidpi, full viewport"},
      {{1000, 500, 1000, 500, {250, 0, 500, 500}, {640, 640}, 0}, "pillarboxed"},
      {{800, 600, 800, 600, {0, 75, 800, 450}, {1280, 720}, 2.0f}, "letterboxed with a stretch scale"},
      {{800, 600, 0, 0, {}, {400, 300}, 0}, "no drawable size, no viewport"},
      {{800, 600, 800, 600, {0, 0, 0, 600}, {0, 0}, 1.5f}, "empty viewport, no logical size"},
  };
  for (const Case& c : cases) {
    for (Vec2 p : {Vec2{0, 0}, Vec2{17.5f, 3.25f}, Vec2{c.m.w, c.m.h}, Vec2{-40, 900}}) {
      const Vec2 back = canvas_to_window_point(window_to_canvas_point(p, c.m), c.m);
      EXPECT_NEAR(back.x, p.x, 1e-3f) << c.what;
      EXPECT_NEAR(back.y, p.y, 1e-3f) << c.what;
    }
  }
}

TEST(CanvasMapping, Values) {
  // Letterboxed 1280x720 design in an 800x600 window (viewport 800x450 at y 75).
  const CanvasMapping box{800, 600, 800, 600, {0, 75, 800, 450}, {1280, 720}, 0};
  EXPECT_EQ(window_to_canvas_point({400, 300}, box), (Vec2{640, 360}));
  EXPECT_EQ(window_to_canvas_point({0, 75}, box), (Vec2{0, 0}));
  // HiDPI: points are scaled to pixels first.
  const CanvasMapping hidpi{100, 100, 200, 200, {0, 0, 200, 200}, {50, 50}, 0};
  EXPECT_EQ(window_to_canvas_point({100, 100}, hidpi), (Vec2{50, 50}));
  // Empty viewport: plain proportional scaling by logical over window size.
  const CanvasMapping plain{800, 600, 800, 600, {0, 0, 0, 0}, {400, 300}, 0};
  EXPECT_EQ(window_to_canvas_point({200, 150}, plain), (Vec2{100, 75}));
  // A stretch scale divides the canvas point.
  CanvasMapping scaled = plain;
  scaled.scale = 2.0f;
  EXPECT_EQ(window_to_canvas_point({200, 150}, scaled), (Vec2{50, 37.5f}));
  // Any scale above 0 counts, a shrinking one too.
  scaled.scale = 0.5f;
  EXPECT_EQ(window_to_canvas_point({200, 150}, scaled), (Vec2{200, 150}));
  EXPECT_EQ(canvas_to_window_point({200, 150}, scaled), (Vec2{200, 150}));
  // No drawable size (0 or negative): the window size in points stands in for it.
  for (float missing : {0.0f, -1.0f}) {
    const CanvasMapping no_pixels{800, 600, missing, missing, {0, 75, 800, 450}, {1280, 720}, 0};
    EXPECT_EQ(window_to_canvas_point({400, 300}, no_pixels), (Vec2{640, 360})) << missing;
    EXPECT_EQ(canvas_to_window_point({640, 360}, no_pixels), (Vec2{400, 300})) << missing;
  }
  const CanvasMapping no_pixel_width{800, 600, 0, 600, {0, 75, 800, 450}, {1280, 720}, 0};
  EXPECT_EQ(window_to_canvas_point({400, 300}, no_pixel_width), (Vec2{640, 360}));
  const CanvasMapping no_pixel_height{800, 600, 800, 0, {0, 75, 800, 450}, {1280, 720}, 0};
  EXPECT_EQ(window_to_canvas_point({400, 300}, no_pixel_height), (Vec2{640, 360}));
  EXPECT_EQ(canvas_to_window_point({640, 360}, no_pixel_height), (Vec2{400, 300}));
  // No window size: the point is returned unchanged.
  const CanvasMapping none{0, 600, 800, 600, {0, 0, 800, 600}, {400, 300}, 2.0f};
  EXPECT_EQ(window_to_canvas_point({12, 34}, none), (Vec2{12, 34}));
  EXPECT_EQ(canvas_to_window_point({12, 34}, none), (Vec2{12, 34}));
}

}  // namespace
}  // namespace game
