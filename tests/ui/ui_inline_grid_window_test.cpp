// A paragraph with a bold, underlined word and an inline icon, and a grid of
// cards, drawn in a real window and read back from the presented frame: each
// shows where the layout put it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gpu/device.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/x11_video.h"
#include "ui/document/html_loader.h"
#include "ui/draw/ui_draw.h"
#include "ui/ui_widgets.h"

namespace game {
namespace {

// The window, the renderer's view and the expected read-back frame all use this size, because the
// checks index pixels directly with layout coordinates and apply no scaling. The grid needs 4 + 3
// * 30 + 2 * 6 = 106 px across and 60 + 2 * 20 + 6 = 106 px down, so it fits.
constexpr int kWidth = 200;
constexpr int kHeight = 120;

struct Rgb {
  int r, g, b;
};

// Searches depth first, testing a node before its children, so a duplicated id yields the first in
// document order. Children that are not UINodes are skipped. The tree keeps ownership of the
// result, which is valid only while the root lives.
UINode* by_id(UINode& n, const std::string& id) {
  if (const std::string* v = n.find_attribute("id"); v && *v == id) return &n;
  for (const auto& c : n.children())
    if (auto* ui = dynamic_cast<UINode*>(c.get()))
      if (UINode* f = by_id(*ui, id)) return f;
  return nullptr;
}

// The word's text and background are the same red, so glyphs cannot disturb the background sample
// and only the underline stands out in yellow. Six cards in three columns make a second row, which
// exercises the row gap too.
const char* kDocument =
    "<html><head><style>"
    "body { font-size: 16px }"
    "#p { position: absolute; left: 4px; top: 4px; width: 190px; color: #ffffff }"
    "#w { font-weight: 700; text-decoration: underline; text-decoration-color: #ffff00;"
    "     background-color: #ff0000; color: #ff0000 }"
    "#icon { width: 12px; height: 12px; background-color: #00ff00 }"
    "#grid { position: absolute; left: 4px; top: 60px; display: grid; grid-template-columns: repeat(3, 30px);"
    "        gap: 6px }"
    ".card { height: 20px; background-color: #0000ff }"
    "</style></head><body>"
    "<p id='p'>Get <b id='w'>gems</b> <img id='icon'> now</p>"
    "<div id='grid'><div class='card' id='c0'></div><div class='card' id='c1'></div>"
    "<div class='card' id='c2'></div><div class='card' id='c3'></div><div class='card' id='c4'></div>"
    "<div class='card' id='c5'></div></div>"
    "</body></html>";

class Frame {
 public:
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  bool bgra = false;
  // Truncates to a whole pixel and drops alpha. There is no bounds check, so callers must stay
  // inside the frame. With w = 200, (37, 70) reads from byte (70 * 200 + 37) * 4 = 56148.
  Rgb at(float fx, float fy) const {
    const uint32_t x = static_cast<uint32_t>(fx), y = static_cast<uint32_t>(fy);
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
    return bgra ? Rgb{p[2], p[1], p[0]} : Rgb{p[0], p[1], p[2]};
  }
};

void expect_colour(const Frame& f, float x, float y, Rgb want, const std::string& what) {
  const Rgb got = f.at(x, y);
  EXPECT_NEAR(got.r, want.r, 2) << what << " at " << x << "," << y;
  EXPECT_NEAR(got.g, want.g, 2) << what << " at " << x << "," << y;
  EXPECT_NEAR(got.b, want.b, 2) << what << " at " << x << "," << y;
}

TEST(UiInlineGridWindow, AParagraphAndAGridOfCardsShowWhereTheLayoutPutsThem) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY";
  if (!testkit::init_x11_video()) GTEST_SKIP() << "no X11 video: " << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("inline and grid", 0, 0, kWidth, kHeight, SDL_WINDOW_VULKAN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  gpu::DeviceDesc desc;
  desc.sdl_window = window;
  auto device = gpu::Device::create(desc);
  if (!device) {
    SDL_DestroyWindow(window);
    GTEST_SKIP() << "no Vulkan device";
  }
  ASSERT_TRUE(device->claim_window(window));
  std::unique_ptr<UIRoot> root = HtmlLoader::load(kDocument, "ui/window.html", true);
  ASSERT_TRUE(root);
  Frame frame;
  {
    // The inner block ends the renderer's life before the device and window it uses are torn down.
    // The frame is declared outside so its pixels outlive both.
    SDLGpuRenderer renderer;
    ASSERT_TRUE(renderer.initialize(device.get(), window, TAVRIC_BINARY_DIR "/shaders/", Vec2{kWidth, kHeight}, {}));
    renderer.set_clear_color(Color{0, 0, 0, 1});
    renderer.request_frame_readback(true);
    // A window may not be mapped for its first frames.
    for (int i = 0; i < 3 || (renderer.frames_presented() == 0 && i < 30); ++i) {
      renderer.begin_frame([](Vec2) { return Transform2D{}; });
      // An inactive frame is neither drawn nor ended, but still uses up a pass. After three passes
      // the loop goes on only while nothing has been presented, and stops at 30, so a window that
      // never shows fails the assertion below instead of hanging.
      if (!renderer.frame_active()) continue;
      renderer.select_canvas_layer(0);
      root->draw_2d(renderer);
      renderer.end_frame();
    }
    ASSERT_GE(renderer.frames_presented(), 1u);
    gpu::TextureFormat format{};
    ASSERT_TRUE(renderer.read_back_last_frame(frame.pixels, frame.w, frame.h, format));
    // Both the plain and sRGB variants store blue first, so either one makes at() swap red and
    // blue.
    frame.bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    renderer.shutdown();
  }
  device.reset();
  SDL_DestroyWindow(window);
  // A different size would make layout coordinates land on the wrong pixels, so stop before
  // sampling.
  ASSERT_EQ(frame.w, static_cast<uint32_t>(kWidth));
  ASSERT_EQ(frame.h, static_cast<uint32_t>(kHeight));

  // The bold word sits after "Get " on the first line, its box filled red,
  // with its yellow underline somewhere down its middle column.
  UINode* p = by_id(*root, "p");
  UINode* w = by_id(*root, "w");
  UINode* icon = by_id(*root, "icon");
  ASSERT_TRUE(p && w && icon);
  ASSERT_TRUE(p->inline_layout_active);
  const UiRect pr = p->canvas_rect(), wr = w->canvas_rect(), ir = icon->canvas_rect();
  EXPECT_GT(wr.x, pr.x + 8);
  EXPECT_GT(wr.width, 8);
  EXPECT_GT(ir.x, wr.x + wr.width);
  EXPECT_FLOAT_EQ(ir.width, 12);
  expect_colour(frame, wr.x + 1, wr.y + 1, {255, 0, 0}, "the word's background");
  bool underline = false;
  // Scans every row of the box, since the underline's height depends on the font. The red fill
  // fails the green test and white text would fail the blue one.
  for (float y = wr.y; y < wr.y + wr.height; y += 1) {
    const Rgb c = frame.at(wr.x + wr.width / 2, y);
    underline = underline || (c.r > 200 && c.g > 200 && c.b < 60);
  }
  EXPECT_TRUE(underline) << "no yellow underline under the word";
  expect_colour(frame, ir.x + ir.width / 2, ir.y + ir.height / 2, {0, 255, 0}, "the inline icon");
  expect_colour(frame, pr.x + pr.width - 2, 1, {0, 0, 0}, "above the paragraph");

  // Cards of 30 x 20 in three columns, 6 px apart, from 4,60.
  for (int i = 0; i < 6; ++i) {
    UINode* card = by_id(*root, "c" + std::to_string(i));
    ASSERT_NE(card, nullptr);
    const UiRect r = card->canvas_rect();
    // The column pitch is 30 + 6 = 36 and the row pitch 20 + 6 = 26. Card 4 is in column 1, row 1,
    // so it starts at 40,86 and is sampled at 55,96.
    EXPECT_FLOAT_EQ(r.x, 4.0f + static_cast<float>(i % 3) * 36.0f) << i;
    EXPECT_FLOAT_EQ(r.y, 60.0f + static_cast<float>(i / 3) * 26.0f) << i;
    expect_colour(frame, r.x + r.width / 2, r.y + r.height / 2, {0, 0, 255}, "card " + std::to_string(i));
  }
  // The first column ends at x = 34 and the second starts at 40, so 37 is mid-gap; likewise 83
  // lies between the rows' edges at 80 and 86.
  expect_colour(frame, 4 + 30 + 3, 70, {0, 0, 0}, "the column gap");
  expect_colour(frame, 19, 60 + 20 + 3, {0, 0, 0}, "the row gap");
}

}  // namespace
}  // namespace game
