// UI documents drawn by the real renderer on a headless device and read
// back: a rounded, bordered, shadowed card with a gradient; a line of text
// with an underline; a focused input with its selection and caret; a masked
// and a blurred element; a round image filled by object-fit cover. Flat
// colours are compared within 2/255, soft edges by ordering.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gpu/device.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/gpu_texture.h"
#include "testkit/headless_renderer.h"
#include "ui/document/html_loader.h"
#include "ui/draw/ui_draw.h"
#include "ui/ui_widgets.h"

namespace game {
namespace {

struct Rgb {
  int r, g, b;
};

UINode* by_id(UINode& n, const std::string& id) {
  if (const std::string* v = n.find_attribute("id"); v && *v == id) return &n;
  for (const auto& c : n.children()) {
    if (auto* ui = dynamic_cast<UINode*>(c.get()))
      if (UINode* f = by_id(*ui, id)) return f;
  }
  return nullptr;
}

class UiDrawGpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string error = testkit::start_headless_renderer(160, 100, device, renderer);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    ASSERT_TRUE(renderer);
  }
  void TearDown() override {
    testkit::stop_headless_renderer(device, renderer);
  }
  // Loads a document; `prepare` runs before the frame that is read back.
  void draw(const std::string& style, const std::string& body, const std::function<void(UIRoot&)>& prepare = {}) {
    root = HtmlLoader::load("<html><head><style>" + style + "</style></head><body>" + body + "</body></html>",
                            "ui/gpu.html", true);
    ASSERT_TRUE(root);
    if (prepare) prepare(*root);
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    ASSERT_TRUE(renderer->frame_active());
    renderer->select_canvas_layer(0);
    root->draw_2d(*renderer);
    renderer->end_frame();
    ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
  }
  Rgb at(uint32_t x, uint32_t y) const {
    const uint8_t* p = &pixels[(y * w + x) * 4];
    const bool bgra =
        format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    return bgra ? Rgb{p[2], p[1], p[0]} : Rgb{p[0], p[1], p[2]};
  }
  void expect_pixel(uint32_t x, uint32_t y, int r, int g, int b, const char* what) const {
    const Rgb p = at(x, y);
    EXPECT_NEAR(p.r, r, 2) << what << " at " << x << "," << y;
    EXPECT_NEAR(p.g, g, 2) << what << " at " << x << "," << y;
    EXPECT_NEAR(p.b, b, 2) << what << " at " << x << "," << y;
  }

  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::unique_ptr<UIRoot> root;
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
};

TEST_F(UiDrawGpuTest, ARoundedBorderedShadowedCardWithAGradient) {
  draw("#card { position: absolute; left: 20px; top: 20px; width: 100px; height: 50px; border-radius: 12px;"
       " border: 3px solid #ffffff; box-shadow: 0 8px 0 0 #00ff00;"
       " background-image: linear-gradient(to right, #ff0000, #0000ff); }",
       "<div id='card'></div>");
  EXPECT_GT(at(25, 45).r, 230);  // the gradient's start, 5 % in
  EXPECT_LT(at(25, 45).b, 30);
  EXPECT_LT(at(114, 45).r, 30);  // and its end
  EXPECT_GT(at(114, 45).b, 230);
  expect_pixel(70, 21, 255, 255, 255, "top border");
  expect_pixel(70, 74, 0, 255, 0, "shadow below the card");
  expect_pixel(20, 20, 0, 0, 0, "outside the rounded corner");
  expect_pixel(10, 45, 0, 0, 0, "beside the card");
}

TEST_F(UiDrawGpuTest, TextWithAnUnderlineAndAFocusedInput) {
  set_ui_tick_source([]() -> uint32_t { return 100; });
  draw("#t { position: absolute; left: 10px; top: 10px; color: #ffffff; text-decoration: underline; }"
       "#i { position: absolute; left: 10px; top: 50px; width: 120px; height: 30px; color: #ffffff;"
       " background-color: #202020; }",
       "<p id='t'>Hello</p><input id='i' value='abcdef'>", [](UIRoot& r) {
         auto* input = dynamic_cast<UIInput*>(by_id(r, "i"));
         ASSERT_TRUE(input);
         input->value = "abcdef";
         input->set_value(false);
         input->state_flags |= 2;  // focus
         input->anchor = 0;
         input->caret = 3;
       });
  set_ui_tick_source(nullptr);
  // Text (glyphs or, without a font, its bar) and the underline: white on
  // the rows of the line box.
  int text = 0;
  for (uint32_t y = 10; y < 30; ++y)
    for (uint32_t x = 10; x < 60; ++x) text += at(x, y).r > 200 && at(x, y).g > 200;
  EXPECT_GT(text, 20);
  // The input: its box, the selection's blue tint on the left, the caret.
  expect_pixel(125, 52, 32, 32, 32, "input box");
  const Rgb selected = at(12, 65);
  EXPECT_GT(selected.b, selected.r) << selected.r << "," << selected.g << "," << selected.b;
  // The caret is a one-pixel line the height of the line box; the text
  // itself (or its bar) covers fewer rows.
  int caret_rows = 0;
  for (uint32_t y = 52; y < 78; ++y) {
    bool white = false;
    for (uint32_t x = 11; x < 130; ++x) white = white || (at(x, y).r > 200 && at(x, y).b > 200);
    caret_rows += white;
  }
  EXPECT_GT(caret_rows, 12);
}

TEST_F(UiDrawGpuTest, AMaskedAndABlurredElement) {
  draw("#m { position: absolute; left: 10px; top: 10px; width: 60px; height: 30px; background-color: #ffffff;"
       " mask-image: linear-gradient(to right, #000000, transparent); }"
       "#b { position: absolute; left: 100px; top: 40px; width: 20px; height: 20px; background-color: #ffffff;"
       " filter: blur(4px); }",
       "<div id='m'></div><div id='b'></div>");
  const Rgb left = at(12, 25), right = at(67, 25);
  EXPECT_GT(left.r, 200);
  EXPECT_LT(right.r, 40);
  // Blurred: the centre stays bright, the edge is softened, and light spreads outside.
  const Rgb centre = at(110, 50), edge = at(100, 50), outside = at(96, 50), far = at(80, 50);
  EXPECT_GT(centre.r, 150);
  EXPECT_LT(edge.r, centre.r);
  EXPECT_GT(outside.r, 5);
  EXPECT_LT(far.r, 3);
}

TEST_F(UiDrawGpuTest, ARoundImageFilledByObjectFitCover) {
  // 8 x 4 texels: the left half red, the right half blue.
  std::vector<uint8_t> texels;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) texels.insert(texels.end(), {uint8_t(x < 4 ? 255 : 0), 0, uint8_t(x < 4 ? 0 : 255), 255});
  std::unique_ptr<Texture> image = testkit::upload_rgba8_texture(*device, 8, 4, texels.data());
  draw("#im { position: absolute; left: 40px; top: 20px; width: 60px; height: 60px; border-radius: 50%;"
       " object-fit: cover; }",
       "<img id='im' src='x.png'>", [&](UIRoot& r) {
         auto* img = dynamic_cast<UIImage*>(by_id(r, "im"));
         ASSERT_TRUE(img);
         img->texture = image.get();
       });
  // Cover scales the 8 x 4 picture to 120 x 60 and centres it: its middle
  // half shows, red on the left of the centre, blue on the right; and the
  // cut-off quarters do not show beside the box.
  expect_pixel(60, 50, 255, 0, 0, "left of centre");
  expect_pixel(80, 50, 0, 0, 255, "right of centre");
  expect_pixel(42, 22, 0, 0, 0, "cut by the round corner");
  expect_pixel(30, 50, 0, 0, 0, "outside the box");
  expect_pixel(105, 50, 0, 0, 0, "outside the box");
}

}  // namespace
}  // namespace game
