// UI drawing on a headless device: the commands the slots record (one box's
// order, guards, the stacks they carry), and pixels read back from the UI
// pass: boxes with borders, gradients and shadows, border images, clips,
// colour filters, masks, filter groups, backdrops and styled world boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "gpu/device.h"
#include "renderer/sdl_gpu_renderer.h"
#include "text/font_library.h"
#include "testkit/gpu_texture.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

// A NaN compares false with every number, so a guard written as "less than zero" alone lets it
// pass; the bad-input test feeds it to sizes, radii and border widths.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Channels as 0..255 in signed ints, so that differences between two pixels do not wrap as uint8_t
// values would.
struct Rgb {
  int r, g, b;
};

// Draws a frame on a 128x64 headless device and reads its pixels back. With a design of the same
// size one logical unit is one pixel, so the coordinates in the tests can be read directly as
// pixel positions. Recorded commands have to be looked at between begin and end; pixels and pass
// statistics after end.
class UIDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gpu::DeviceDesc desc;
    desc.headless_width = 128;
    desc.headless_height = 64;
    std::string error;
    device = gpu::Device::create(desc, &error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    renderer = std::make_unique<SDLGpuRenderer>();
    ASSERT_TRUE(renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", design(),
                                     RenderingConfig{}));
    RendererStretch s;
    // Tests that compare with a second renderer give it this same aspect; with another one the two
    // frames could be laid out differently and would not be comparable.
    s.aspect = 4;
    renderer->set_stretch(s);
    renderer->set_clear_color(Color{0, 0, 0, 1});
    // Asked for once here, before any frame; end relies on it for each frame that the fixture
    // draws.
    renderer->request_frame_readback(true);
  }
  // Virtual so that a derived fixture can change the logical size. SetUp runs after construction,
  // so the call there reaches the override, which a call from the constructor would not.
  virtual Vec2 design() const { return Vec2{128, 64}; }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when there is no renderer to shut down.
    if (renderer) renderer->shutdown();
    renderer.reset();
    device.reset();
  }
  // Split from end so that a test can inspect the command list while the frame is open. The
  // helpers return void because the ASSERT macros need that, and so results go into members.
  void begin() {
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    ASSERT_TRUE(renderer->frame_active());
    renderer->select_canvas_layer(0);
  }
  // The readback replaces pixels, w, h and format, so at and expect_pixel always speak of the last
  // finished frame. A test that compares two frames has to copy pixels in between.
  void end() {
    renderer->end_frame();
    ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
  }
  void frame(const std::function<void()>& draws) {
    begin();
    draws();
    end();
  }
  // Four bytes a pixel and rows without padding: pixel (x, y) starts at byte (y * w + x) * 4. The
  // caller keeps x and y inside the frame. Red and blue are swapped back for the BGRA formats, so
  // tests are written in RGB whatever the target uses.
  Rgb at(uint32_t x, uint32_t y) const {
    const uint8_t* p = &pixels[(y * w + x) * 4];
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    return bgra ? Rgb{p[2], p[1], p[0]} : Rgb{p[0], p[1], p[2]};
  }
  // Within 2/255 of (r, g, b) given in 0..255.
  void expect_pixel(uint32_t x, uint32_t y, int r, int g, int b, const char* what) const {
    const Rgb p = at(x, y);
    EXPECT_NEAR(p.r, r, 2) << what << " at " << x << "," << y;
    EXPECT_NEAR(p.g, g, 2) << what << " at " << x << "," << y;
    EXPECT_NEAR(p.b, b, 2) << what << " at " << x << "," << y;
  }
  // Usable only before end: end_frame empties the command list.
  std::vector<uint8_t> kinds() const {
    std::vector<uint8_t> out;
    for (const UIDrawCommand& c : renderer->ui_draw_list()) out.push_back(c.kind);
    return out;
  }
  // Looks the pass up in the render graph's JSON dump. Parsing does not throw; on a bad dump the
  // value is discarded, contains answers false, and so does this function.
  bool pass_declared(const std::string& name) const {
    const nlohmann::json j = nlohmann::json::parse(renderer->render_graph().dump_json(), nullptr, false);
    if (!j.contains("passes")) return false;
    for (const auto& p : j["passes"]) {
      if (p.value("name", "") == name) return true;
    }
    return false;
  }

  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
  testkit::LogCapture log;
};

// ---- recording ----------------------------------------------------------------------

TEST_F(UIDrawingTest, OneBoxRecordsShadowsBackdropBoxInsetShadowsAndBorderImageInOrder) {
  const uint8_t white[4] = {255, 255, 255, 255};
  auto image = testkit::upload_rgba8_texture(*device, 1, 1, white);
  begin();
  UIBoxStyle st;
  // The first four values are the corners' x radii and the last four their y radii, the latter
  // passed as -1 here.
  st.radii = {6, 6, 6, 6, -1, -1, -1, -1};
  st.border_width = 2;
  st.border_color = Color{1, 0, 0, 1};
  st.shadow_count = 7;  // only five are used
  st.shadows[0] = {2, 2, 4, 0, Color{0, 0, 0, 0.5f}, false};
  st.shadows[1] = {0, 0, -3, 1, Color{0, 0, 1, 1}, false};  // blur -3 counts as 0
  st.shadows[2] = {1, 1, 2, 0, Color{0, 1, 0, 1}, true};
  st.shadows[3] = {0, 0, 0, 0, Color{1, 1, 1, 1}, false};  // no blur, spread or offset: nothing
  st.shadows[4] = {0, 0, 4, -20, Color{1, 1, 1, 1}, false};  // spread -w/2: skipped
  st.shadows[5] = {9, 9, 9, 9, Color{1, 1, 1, 1}, false};    // beyond the five
  st.backdrop_blur = 8;
  st.opacity = 1;
  st.border_image_texture = image.get();
  st.border_image_slice = {1, 1, 1, 1};
  st.border_image_width = {2, 2, 2, 2};
  st.border_image_repeat_h = 1;
  st.border_image_fill = true;
  renderer->draw_ui_box(10, 10, 40, 30, Color{1, 1, 1, 1}, st, UITransform{});
  // Painted from back to front: outer shadows, backdrop, the box, inset shadows on top of its
  // fill, and at the end the border image as a second box command.
  EXPECT_EQ(kinds(), (std::vector<uint8_t>{kUIOuterShadow, kUIOuterShadow, kUIBackdrop, kUIBox, kUIInsetShadow,
                                           kUIBox}));
  const auto& list = renderer->ui_draw_list();
  // Last shadow first: index 1 (blur 0, spread 1): margin 1, o = 2.
  EXPECT_EQ(list[0].rect, (Rect2{8, 8, 44, 34}));
  EXPECT_EQ(list[0].shadow_margin, 1.0f);
  EXPECT_EQ(list[0].radius_x[0], 7.0f);
  // Shadow 0 is moved by (2, 2) and reaches 7 beyond the box on each side, so its width is 40 + 14
  // = 54 and its height 30 + 14 = 44.
  EXPECT_EQ(list[1].rect, (Rect2{10 + 2 - 7, 10 + 2 - 7, 54, 44}));
  EXPECT_EQ(list[1].shadow_blur, 4.0f);
  // A border image replaces the drawn border; inset shadows still start inside it.
  EXPECT_EQ(list[3].border_width, 0.0f);
  // The inset shadow fills the area within the 2 wide border: 10 + 2 = 12, 40 - 4 = 36, 30 - 4 =
  // 26, with the radius down from 6 to 4. It keeps to this area although the border itself is
  // replaced by the image.
  EXPECT_EQ(list[4].rect, (Rect2{12, 12, 36, 26}));
  EXPECT_EQ(list[4].radius_x[0], 4.0f);
  EXPECT_EQ(list[5].image_mode, 2.0f);
  EXPECT_EQ(list[5].image_params[0], 1.0f);
  EXPECT_EQ(list[5].image_params[2], 1.0f);
  EXPECT_EQ(list[5].image_rect[0], 1.0f);
  end();
  EXPECT_TRUE(renderer->ui_draw_list().empty());

  // Inset shadows are skipped when the border is half the box; a plain box is one plain quad.
  begin();
  UIBoxStyle thick;
  // Twice 15 is the whole width of 30, so the area inside the border is empty and there is nothing
  // for the inset shadow to fall on.
  thick.border_width = 15;
  thick.border_color = Color{1, 1, 1, 1};
  thick.shadow_count = 1;
  thick.shadows[0] = {0, 0, 2, 0, Color{0, 0, 0, 1}, true};
  renderer->draw_ui_box(0, 0, 30, 30, Color{0, 0, 0, 1}, thick, UITransform{});
  renderer->draw_ui_box(0, 0, 30, 30, Color{0, 0, 0, 1}, UIBoxStyle{}, UITransform{});
  // A fully transparent box without any style records no command at all, hence two kinds for three
  // calls.
  renderer->draw_ui_box(0, 0, 30, 30, Color{0, 0, 0, 0}, UIBoxStyle{}, UITransform{});
  EXPECT_EQ(kinds(), (std::vector<uint8_t>{kUIBox, kUIPlain}));
  end();
}

// Follows one frame's command list through bad input, text without fonts, and the clip and filter
// stacks, then checks what end_frame does with stacks that were not popped.
TEST_F(UIDrawingTest, BadInputIsDroppedAndCommandsCarryTheStacks) {
  begin();
  UIBoxStyle nan_radii;
  nan_radii.radii = {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};
  nan_radii.border_width = kNaN;
  renderer->draw_ui_rect(0, 0, kNaN, 10, Color{1, 1, 1, 1});
  renderer->draw_ui_rect(0, 0, -1, 10, Color{1, 1, 1, 1});
  renderer->draw_ui_rect(0, 0, 10, 10, Color{1, 1, 1, 0});
  // Infinity times 0 is another way to a NaN width, this time through the box call; the line after
  // it tries a width of exactly zero.
  renderer->draw_ui_box(0, 0, std::numeric_limits<float>::infinity() * 0, 10, Color{1, 1, 1, 1}, UIBoxStyle{},
                        UITransform{});
  renderer->draw_ui_box(0, 0, 0, 10, Color{1, 1, 1, 1}, UIBoxStyle{}, UITransform{});
  renderer->draw_ui_text("", 0, 0, 12, Color{1, 1, 1, 1}, UITransform{}, UITextStyle{});
  renderer->draw_ui_text(nullptr, 0, 0, 12, Color{1, 1, 1, 1}, UITransform{}, UITextStyle{});
  Texture empty;
  renderer->draw_ui_texture(0, 0, 10, 10, empty, Color{1, 1, 1, 1}, UITransform{});
  EXPECT_TRUE(renderer->ui_draw_list().empty());
  // Bad style values are treated differently from a bad size: the box is still drawn, only without
  // the radii and the border, and so as a plain quad.
  renderer->draw_ui_box(0, 0, 10, 10, Color{1, 1, 1, 1}, nan_radii, UITransform{});
  ASSERT_EQ(kinds(), (std::vector<uint8_t>{kUIPlain})) << "NaN radii and border count as none";

  // Without fonts, text is a bar of length x size x 0.5 when it measures 0... or its estimate.
  renderer->draw_ui_text("abcd", 4, 10, 20, Color{1, 1, 1, 1}, UITransform{}, UITextStyle{});
  ASSERT_EQ(renderer->ui_draw_list().size(), 2u);
  // This and the later references point into the list itself, so each is read before the next draw
  // call adds a command and may move the elements.
  const UIDrawCommand& bar = renderer->ui_draw_list()[1];
  // For text size 20 the bar starts 14 below the given y and is 2 high. Its width equals what
  // measure_text returns, so a layout made without fonts agrees with what is drawn.
  EXPECT_EQ(bar.rect.y, 10 + 14.0f);
  EXPECT_FLOAT_EQ(bar.rect.h, 2.0f);
  EXPECT_FLOAT_EQ(bar.rect.w, renderer->measure_text("abcd", 20, 0, 0));

  // From here on one scissor and one colour filter are in force and are left on their stacks on
  // purpose; the checks after end depend on it.
  renderer->push_scissor({5, 5, 50, 20});
  renderer->push_color_filter({ColorMatrix{}});
  UITransform t;
  t.present = true;
  t.transform.origin = {3, 4};
  renderer->draw_ui_box(0, 0, 10, 10, Color{1, 1, 1, 1}, UIBoxStyle{}, t);
  // A command takes the clip, the filters and the transform that hold at the moment it is
  // recorded, so later pushes and pops do not alter it.
  const UIDrawCommand& c = renderer->ui_draw_list().back();
  EXPECT_TRUE(c.has_clip_rect);
  EXPECT_EQ(c.clip_rect, (Rect2{5, 5, 50, 20}));
  ASSERT_TRUE(c.color_filters);
  EXPECT_EQ(c.color_filters->size(), 1u);
  EXPECT_TRUE(c.has_transform);
  EXPECT_EQ(c.transform.origin.x, 3.0f);
  // A filter group's content is not clipped by the scissor outside it.
  auto group = std::make_shared<Renderer::UIFilterGroup>();
  group->color_filters = {ColorMatrix{}, ColorMatrix{}};
  renderer->begin_filter_group(group);
  const UIDrawCommand& g = renderer->ui_draw_list().back();
  EXPECT_EQ(g.kind, kUIGroupBegin);
  ASSERT_TRUE(g.color_filters);
  EXPECT_EQ(g.color_filters->size(), 3u) << "the group's own functions, then the enclosing chain";
  // Content inside the group carries neither the outer clip nor the outer filters, because the
  // group's own begin command has them and they act when the group is composited. Applied in both
  // places, a filter would act twice.
  renderer->draw_ui_rect(0, 0, 10, 10, Color{1, 1, 1, 1});
  EXPECT_FALSE(renderer->ui_draw_list().back().has_clip_rect);
  EXPECT_FALSE(renderer->ui_draw_list().back().color_filters);
  // The running total still counts all three functions, although the content's own commands list
  // none.
  EXPECT_EQ(renderer->ui_color_filter_stack().top().total, 3u);
  renderer->end_filter_group();
  // Closing the group brings back the enclosing state: the one scissor and the one filter pushed
  // before it.
  EXPECT_EQ(renderer->ui_clip_stack().size(), 1u);
  EXPECT_EQ(renderer->ui_color_filter_stack().size(), 1u);
  end();
  // The frame had UI commands, so its end clears what was left on both stacks; the next frame
  // starts without an old clip or filter.
  EXPECT_TRUE(renderer->ui_clip_stack().empty());
  EXPECT_TRUE(renderer->ui_color_filter_stack().empty());
  EXPECT_TRUE(pass_declared("ui"));

  // A frame without UI commands declares no UI pass and keeps the stacks.
  begin();
  renderer->push_color_filter({ColorMatrix{}});
  end();
  EXPECT_FALSE(pass_declared("ui"));
  EXPECT_EQ(renderer->ui_color_filter_stack().size(), 1u);
  // No UI command was recorded in that frame, so the entry survived its end and the test takes it
  // off itself.
  renderer->pop_color_filter();
}

// The rect covers the whole frame in white, so a black centre shows that the UI was really left
// out. List and stacks are emptied all the same, even though the scissor and the filter were not
// popped.
TEST_F(UIDrawingTest, WithoutAUITargetNothingIsDrawnButTheFrameIsCleared) {
  renderer->set_ui_target_disabled(true);
  frame([&] {
    renderer->push_scissor({0, 0, 100, 100});
    renderer->push_color_filter({ColorMatrix{}});
    renderer->draw_ui_rect(0, 0, 128, 64, Color{1, 1, 1, 1});
  });
  EXPECT_FALSE(renderer->ui_pass_stats().drawn);
  expect_pixel(64, 32, 0, 0, 0, "no UI target");
  EXPECT_TRUE(renderer->ui_draw_list().empty());
  EXPECT_TRUE(renderer->ui_clip_stack().empty());
  EXPECT_TRUE(renderer->ui_color_filter_stack().empty());
}

// ---- pixels -------------------------------------------------------------------------

TEST_F(UIDrawingTest, ARoundedBorderedGradientBoxWithBothShadowKinds) {
  UIBoxStyle st;
  st.radii = {10, 10, 10, 10, -1, -1, -1, -1};
  st.border_width = 3;
  st.border_color = Color{0, 0, 1, 1};
  st.has_gradient = true;
  st.gradient_a = 1;  // left to right
  st.gradient_b = 0;
  // from red to green (via unused)
  st.gradient_data[0] = 1;
  st.gradient_data[3] = 1;
  st.gradient_data[9] = 1;
  st.gradient_data[11] = 1;
  st.shadow_count = 2;
  st.shadows[0] = {0, 0, 0, 4, Color{1, 1, 1, 1}, false};  // a hard white ring 4 px wide
  st.shadows[1] = {0, 0, 0, 5, Color{1, 1, 0, 1}, true};   // a hard yellow inset 5 px wide
  // The box covers x 20..100 and y 10..50. Along the row y = 30, from the left, come the outer
  // ring at 16..20, the border at 20..23, the inset band at 23..28 and then the gradient.
  frame([&] { renderer->draw_ui_box(20, 10, 80, 40, Color{0, 0, 0, 1}, st, UITransform{}); });
  EXPECT_TRUE(renderer->ui_pass_stats().drawn);
  // The pixel's centre is at 60.5, so t = 40.5 / 80 = 0.506, about 126 red and 129 green, which
  // the tolerance of 2 allows.
  expect_pixel(60, 30, 128, 127, 0, "gradient midpoint");  // t = 0.5 between red and green
  expect_pixel(21, 30, 0, 0, 255, "left border");
  expect_pixel(98, 30, 0, 0, 255, "right border");
  expect_pixel(26, 30, 255, 255, 0, "inset shadow band");
  expect_pixel(18, 30, 255, 255, 255, "outer shadow ring");
  expect_pixel(10, 30, 0, 0, 0, "outside");
  // The rounded corner: the box's corner pixel shows the outer shadow's
  // rounder corner or nothing, never the border.
  const Rgb corner = at(20, 10);
  EXPECT_FALSE(corner.b > 200 && corner.r < 50) << "square corner drawn";
}

TEST_F(UIDrawingTest, BorderImagesSliceTheirTexture) {
  // 3 x 3: red corners, green edges, blue centre.
  std::vector<uint8_t> texels;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      // cx and cy are true for the outer columns and rows. Both true is a corner and red, exactly
      // one is an edge and green, neither is the centre and blue.
      const bool cx = x != 1, cy = y != 1;
      const uint8_t r = cx && cy ? 255 : 0, g = cx != cy ? 255 : 0, b = !cx && !cy ? 255 : 0;
      texels.insert(texels.end(), {r, g, b, 255});
    }
  }
  auto image = testkit::upload_rgba8_texture(*device, 3, 3, texels.data());
  UIBoxStyle st;
  st.border_image_texture = image.get();
  // Each slice is one texel and is drawn 8 px wide, so the corner covers x 20..28 and y 10..18.
  // The points checked lie well inside their parts, away from the seams.
  st.border_image_slice = {1, 1, 1, 1};
  st.border_image_width = {8, 8, 8, 8};
  st.border_image_fill = true;
  frame([&] { renderer->draw_ui_box(20, 10, 60, 40, Color{0, 0, 0, 0}, st, UITransform{}); });
  expect_pixel(23, 13, 255, 0, 0, "corner");
  expect_pixel(50, 13, 0, 255, 0, "top edge");
  expect_pixel(23, 30, 0, 255, 0, "left edge");
  expect_pixel(50, 30, 0, 0, 255, "filled middle");
  // Only the centre depends on the fill flag. With a transparent box colour the middle goes back
  // to the clear colour, while the edges stay.
  st.border_image_fill = false;
  frame([&] { renderer->draw_ui_box(20, 10, 60, 40, Color{0, 0, 0, 0}, st, UITransform{}); });
  expect_pixel(50, 30, 0, 0, 0, "no fill");
  expect_pixel(50, 13, 0, 255, 0, "edge without fill");
}

TEST_F(UIDrawingTest, ABoxClippedByARotatedRoundedParent) {
  const float a = 3.14159265f / 4;
  UITransform t;
  t.present = true;
  // A rotation by 45 degrees about the rect's corner, which is placed at (64, 2). The 40 px square
  // becomes a diamond with half diagonal 40 x 0.707 = 28.3 and centre (64, 30.3).
  t.transform = Transform2D{{std::cos(a), std::sin(a)}, {-std::sin(a), std::cos(a)}, {64, 2}};
  frame([&] {
    renderer->push_clip_shape(Rect2{0, 0, 40, 40}, {6, 6, 6, 6, 6, 6, 6, 6}, t);
    renderer->draw_ui_rect(0, 0, 128, 64, Color{1, 1, 1, 1});
    renderer->pop_clip();
  });
  // The diamond spans x 64 +- 28, y 2 .. 58.6.
  expect_pixel(64, 30, 255, 255, 255, "inside the rotated clip");
  // From the centre the pixel is 23.5 + 21.8 = 45.3 away in |dx| + |dy|, more than 28.3. A scissor
  // to the diamond's bounds, x 35.7..92.3, would still let it through, so the shape itself has to
  // cut it.
  expect_pixel(40, 8, 0, 0, 0, "outside its left edge, inside its bounds");
  // A sharp corner would contain this pixel. Radius 6 pulls the tip back by 6 x 0.414 = 2.5 px to
  // y = 4.5, below the pixel's centre at 3.5.
  expect_pixel(64, 3, 0, 0, 0, "the rounded top corner");
  expect_pixel(10, 30, 0, 0, 0, "outside its bounds");
}

TEST_F(UIDrawingTest, AGrayscaleFilterAndAnOverLimitChain) {
  ColorMatrix gray;
  // Three rows of the same luminance weights give the three channels one value. Green alone gives
  // 0.7152 x 255 = 182, so the weights act on the encoded colour, without a step to linear.
  gray.m = {0.2126f, 0.7152f, 0.0722f, 0, 0.2126f, 0.7152f, 0.0722f, 0, 0.2126f, 0.7152f, 0.0722f, 0,
            0,       0,       0,       1, 0,       0,       0,       0};
  frame([&] {
    renderer->push_color_filter({gray});
    renderer->draw_ui_rect(0, 0, 64, 64, Color{0, 1, 0, 1});
    renderer->pop_color_filter();
    renderer->draw_ui_rect(64, 0, 64, 64, Color{0, 1, 0, 1});
    // One function more than the 16 allowed. The red rect is then not drawn at all, neither
    // unfiltered nor with a shortened chain, and the green below it stays.
    renderer->push_color_filter(std::vector<ColorMatrix>(17));
    renderer->draw_ui_rect(64, 0, 64, 32, Color{1, 0, 0, 1});
    renderer->pop_color_filter();
  });
  expect_pixel(32, 32, 182, 182, 182, "grey");
  expect_pixel(96, 48, 0, 255, 0, "unfiltered");
  expect_pixel(96, 16, 0, 255, 0, "the over-limit draw is hidden");
  EXPECT_EQ(log.count("UI color filter chain exceeds 16 functions; affected draws are hidden"), 1);
}

// Every entry of a full chain and a full clip stack acts on the pixel, on
// plain quads and on box runs alike: sixteen red offsets of 1/32 give the
// red of one offset of 1/2, and of sixteen nested diamonds the smallest
// (whose bounds hold the pixel) hides it.
TEST_F(UIDrawingTest, AFullChainAndAFullClipStackApplyEveryEntry) {
  ColorMatrix step, half;
  // Entries 16 to 19 are the offsets added to the channels, so 16 is the one for red. On black it
  // is the only source of red.
  step.m[16] = 1.0f / 32.0f;
  half.m[16] = 0.5f;
  UIBoxStyle square;
  square.radii = {0, 0, 0, 0, 0, 0, 0, 0};
  frame([&] {
    // Two pushes of 10 and 6 functions add up to exactly the limit of 16. The limit counts
    // functions over the whole stack, not pushes, and 16 / 32 = 0.5 has to match the single
    // offset.
    renderer->push_color_filter(std::vector<ColorMatrix>(10, step));
    renderer->push_color_filter(std::vector<ColorMatrix>(6, step));
    renderer->draw_ui_rect(0, 0, 32, 32, Color{0, 0, 0, 1});
    // Two boxes in a row form a run. They are opaque and lie on the same place, so the second
    // leaves the pixel as the first drew it.
    for (int i = 0; i < 2; ++i) renderer->draw_ui_box(0, 32, 32, 32, Color{0, 0, 0, 1}, square, UITransform{});
    renderer->pop_color_filter();
    renderer->pop_color_filter();
    renderer->push_color_filter({half});
    renderer->draw_ui_rect(32, 0, 32, 32, Color{0, 0, 0, 1});
    for (int i = 0; i < 2; ++i) renderer->draw_ui_box(32, 32, 32, 32, Color{0, 0, 0, 1}, square, UITransform{});
    renderer->pop_color_filter();
  });
  const Rgb chained = at(16, 16), once = at(48, 16), chained_box = at(16, 48), once_box = at(48, 48);
  // Makes sure that the offset acts at all; without this check two black pixels would pass the
  // comparisons that follow.
  EXPECT_GT(once.r, 60);
  EXPECT_NEAR(chained.r, once.r, 1) << "sixteen steps on a plain quad";
  EXPECT_NEAR(chained_box.r, once_box.r, 1) << "sixteen steps on a box run";
  EXPECT_NEAR(once_box.r, once.r, 1);

  // Diamonds around (96, 32): half diagonals from 63.6 down to 24.0 and 21.2
  // px. The pixel at (107.5, 43.5) lies 23 px (in |dx| + |dy|) from the
  // centre: inside all but the last.
  const float a = 3.14159265f / 4;
  for (const bool boxes : {false, true}) {
    frame([&] {
      for (int i = 0; i < 16; ++i) {
        // Sides go from 90 down to 30 in steps of 4. Only the last shape, with half diagonal 30 x
        // 0.707 = 21.2, excludes the test pixel, so an entry dropped from the end of a full stack
        // shows up as white.
        const float side = 90.0f - 4.0f * static_cast<float>(i);
        UITransform t;
        t.present = true;
        t.transform = Transform2D{{std::cos(a), std::sin(a)}, {-std::sin(a), std::cos(a)}, {96, 32}};
        renderer->push_clip_shape(Rect2{-side / 2, -side / 2, side, side}, {1, 1, 1, 1, 1, 1, 1, 1}, t);
      }
      if (boxes) {
        for (int i = 0; i < 2; ++i) renderer->draw_ui_box(64, 0, 64, 64, Color{1, 1, 1, 1}, square, UITransform{});
      } else {
        renderer->draw_ui_rect(64, 0, 64, 64, Color{1, 1, 1, 1});
      }
      for (int i = 0; i < 16; ++i) renderer->pop_clip();
    });
    const char* what = boxes ? "box run" : "plain quad";
    expect_pixel(96, 32, 255, 255, 255, what);                   // inside every diamond
    expect_pixel(107, 43, 0, 0, 0, what);                        // outside the smallest only
    expect_pixel(84, 20, 0, 0, 0, what);                         // the same on the other side
    // At (105.5, 41.5) the distance is 9.5 + 9.5 = 19, within the smallest diamond's 21.2. So the
    // black pixels above come from the shape's edge and not from hiding everything.
    EXPECT_GT(at(105, 41).r, 200) << what << ": inside the smallest";
  }
}

TEST_F(UIDrawingTest, AnImageMaskKeepsOnlyItsOpaqueHalf) {
  const uint8_t texels[8] = {255, 255, 255, 255, 255, 255, 255, 0};  // left opaque, right transparent
  auto image = testkit::upload_rgba8_texture(*device, 2, 1, texels);
  auto mask = std::make_shared<Renderer::UIMask>();
  // The mask box covers x 32..96, and the two texels stretched over it meet at x = 64. The checked
  // pixels keep clear of that seam, where neighbouring texels could mix.
  mask->transform.origin = {32, 0};
  mask->width = 64;
  mask->height = 64;
  mask->image_rect = Rect2{0, 0, 64, 64};
  // A raw pointer: the local image keeps the ownership and has to live until the frame that uses
  // the mask has ended.
  mask->image = image.get();
  frame([&] {
    renderer->push_ui_mask(mask);
    renderer->draw_ui_rect(0, 0, 128, 64, Color{1, 0, 0, 1});
    renderer->pop_ui_mask();
  });
  // A mask is drawn through a layer of its own, so it counts as one composited layer, just as a
  // filter group does.
  EXPECT_EQ(renderer->ui_pass_stats().layers_composited, 1u);
  expect_pixel(40, 32, 255, 0, 0, "the opaque half");
  expect_pixel(88, 32, 0, 0, 0, "the transparent half");
  expect_pixel(10, 32, 0, 0, 0, "outside the mask box");
}

TEST_F(UIDrawingTest, BlurredAndDropShadowedGroups) {
  auto blur = std::make_shared<Renderer::UIFilterGroup>();
  // The first value selects the effect, 0 for a blur and 1 for a drop shadow; then follow the
  // sigma, the offset and the colour.
  blur->effects.push_back({0, 3.0f, 0, 0, Color{}, 0});
  frame([&] {
    renderer->begin_filter_group(blur);
    renderer->draw_ui_rect(40, 20, 48, 24, Color{1, 1, 1, 1});
    renderer->end_filter_group();
  });
  ASSERT_EQ(renderer->ui_pass_stats().layers_composited, 1u);
  ASSERT_EQ(renderer->ui_pass_stats().blurs.size(), 1u);
  EXPECT_EQ(renderer->ui_pass_stats().blurs[0].levels, 1);
  expect_pixel(64, 32, 255, 255, 255, "the blurred centre");
  // The rect starts at x = 40. One pixel just inside should be part way to white and one just
  // outside no longer black, while x = 20 is more than six sigmas away and has to stay exactly 0.
  const Rgb edge_in = at(40, 32), edge_out = at(38, 32), far = at(20, 32);
  EXPECT_GT(edge_in.r, 60);
  EXPECT_LT(edge_in.r, 220) << "the edge is soft";
  EXPECT_GT(edge_out.r, 10) << "the blur spreads outside";
  EXPECT_EQ(far.r, 0);

  auto shadow = std::make_shared<Renderer::UIFilterGroup>();
  // Sigma 0 and offset (10, 6) make a hard copy. Content at x 20..50, y 10..30 gives a shadow at x
  // 30..60, y 16..36, so (55, 30) sees only the shadow and (25, 33) neither of the two.
  shadow->effects.push_back({1, 0.0f, 10, 6, Color{0, 0, 1, 1}, 0});
  frame([&] {
    renderer->begin_filter_group(shadow);
    renderer->draw_ui_rect(20, 10, 30, 20, Color{1, 0, 0, 1});
    renderer->end_filter_group();
  });
  expect_pixel(30, 20, 255, 0, 0, "the content over its shadow");
  expect_pixel(55, 30, 0, 0, 255, "the shadow beside it");
  expect_pixel(25, 33, 0, 0, 0, "left of the shadow, below the content");
}

// A blur that is the group's last effect is composited from its blurred
// texture; followed by another effect it is copied back into the layer
// first. Both draw the same pixels (the second effect here adds nothing: a
// transparent drop shadow).
TEST_F(UIDrawingTest, ABlurLastDrawsAsABlurCopiedBackIntoItsLayer) {
  auto last = std::make_shared<Renderer::UIFilterGroup>();
  last->effects.push_back({0, 3.0f, 0, 0, Color{}, 0});
  // Copied from the first group so that the blur is the same in both; the appended effect only
  // changes whether the blur is the last one.
  auto copied = std::make_shared<Renderer::UIFilterGroup>(*last);
  copied->effects.push_back({1, 2.0f, 0, 0, Color{0, 0, 0, 0}, 0});
  std::vector<uint8_t> frames[2];
  for (int i = 0; i < 2; ++i) {
    frame([&] {
      // A coloured background and a translucent rect inside the group make errors in alpha or in
      // the blending visible, which white on black could hide.
      renderer->draw_ui_rect(0, 0, 128, 64, Color{0.1f, 0.2f, 0.6f, 1});
      renderer->begin_filter_group(i == 0 ? last : copied);
      renderer->draw_ui_rect(40, 20, 48, 24, Color{1, 0.8f, 0, 1});
      renderer->draw_ui_rect(50, 26, 8, 8, Color{0, 1, 0, 0.7f});
      renderer->end_filter_group();
    });
    EXPECT_EQ(renderer->ui_pass_stats().layers_composited, 1u);
    // The next frame overwrites pixels, so each result is copied out before it.
    frames[i] = pixels;
  }
  ASSERT_EQ(frames[0].size(), frames[1].size());
  int differing = 0;
  // Counts bytes, not pixels, that differ by more than 2. The edge checks after it show that the
  // blur was really there; two frames without any blur would also be equal.
  for (size_t i = 0; i < frames[0].size(); ++i) differing += std::abs(frames[0][i] - frames[1][i]) > 2 ? 1 : 0;
  EXPECT_EQ(differing, 0);
  const Rgb edge = at(40, 32);
  EXPECT_GT(edge.r, 60) << "the blur reached the composite";
  EXPECT_LT(edge.r, 220);
}

// The frame's first group is drawn before the UI pass and the others inside
// it; every composite still lands in paint order, over what came before it
// and under what follows.
TEST_F(UIDrawingTest, GroupsAreCompositedInPaintOrder) {
  auto plain = std::make_shared<Renderer::UIFilterGroup>();
  auto blurred = std::make_shared<Renderer::UIFilterGroup>();
  blurred->effects.push_back({0, 1.0f, 0, 0, Color{}, 0});
  // Both kinds of first group have to give the same picture. The points checked are at least 5 px
  // from any edge that a blur of sigma 1 softens.
  for (const auto& first : {plain, blurred}) {
    SCOPED_TRACE(first->effects.empty() ? "plain first group" : "blurred first group");
    frame([&] {
      renderer->draw_ui_rect(0, 0, 128, 64, Color{0.2f, 0.2f, 0.2f, 1});
      renderer->begin_filter_group(first);
      renderer->draw_ui_rect(10, 10, 40, 40, Color{0, 1, 0, 1});
      renderer->end_filter_group();
      // Three shapes overlap in a chain along y = 30: green to x = 50, blue from 30 to 70, red
      // from 60. A composite moved earlier or later would change the colour at 40 or at 65.
      renderer->draw_ui_rect(30, 20, 40, 20, Color{0, 0, 1, 1});
      renderer->begin_filter_group(plain);
      renderer->draw_ui_rect(60, 15, 40, 30, Color{1, 0, 0, 1});
      renderer->end_filter_group();
    });
    EXPECT_EQ(renderer->ui_pass_stats().layers_composited, 2u);
    expect_pixel(20, 30, 0, 255, 0, "the first group over the background");
    expect_pixel(40, 30, 0, 0, 255, "the box after it over it");
    expect_pixel(65, 30, 255, 0, 0, "the second group over that box");
    expect_pixel(5, 58, 51, 51, 51, "the background");
  }
}

// A small group clears only what its effects and composite read of its
// pooled layer: after a frame that filled the layer, its blur, shadow and
// composite see nothing of it (the same pixels as a fresh renderer's).
TEST_F(UIDrawingTest, ASmallGroupReadsNothingLeftInItsLayerByAnEarlierFrame) {
  auto blur = std::make_shared<Renderer::UIFilterGroup>();
  blur->effects.push_back({0, 1.0f, 0, 0, Color{}, 0});
  auto shadow = std::make_shared<Renderer::UIFilterGroup>();
  shadow->effects.push_back({1, 1.5f, 3, 2, Color{0, 0, 1, 1}, 0});
  auto both = std::make_shared<Renderer::UIFilterGroup>();
  both->effects.push_back({0, 2.0f, 0, 0, Color{}, 0});
  both->effects.push_back({1, 1.0f, -2, 3, Color{0, 1, 0, 0.8f}, 0});
  const std::shared_ptr<Renderer::UIFilterGroup> groups[] = {blur, shadow, both};
  // Small rects at x = 14, 54 and 94, one for each kind of effect. It takes the renderer as a
  // parameter so that the used one and the fresh one record the same calls.
  auto scene = [&](SDLGpuRenderer& r) {
    for (int i = 0; i < 3; ++i) {
      r.begin_filter_group(groups[i]);
      r.draw_ui_rect(14.0f + 40.0f * static_cast<float>(i), 24, 6, 4, Color{1, 0.5f, 0, 1});
      r.end_filter_group();
    }
  };
  // The fixture's frame draws only with its own renderer and into its own pixels, so this does the
  // same steps for any renderer and any output buffer.
  auto draw = [&](SDLGpuRenderer& r, const std::function<void(SDLGpuRenderer&)>& draws, std::vector<uint8_t>& out) {
    r.request_frame_readback(true);
    r.begin_frame([](Vec2) { return Transform2D{}; });
    r.select_canvas_layer(0);
    draws(r);
    r.end_frame();
    uint32_t ow = 0, oh = 0;
    gpu::TextureFormat f{};
    ASSERT_TRUE(r.read_back_last_frame(out, ow, oh, f));
  };
  // Only reused and fresh are compared. The frame behind dirty matters for what it leaves in the
  // pooled layers.
  std::vector<uint8_t> dirty, reused, fresh;
  // Every group's layer and blur targets filled with white.
  draw(*renderer, [&](SDLGpuRenderer& r) {
    for (const auto& g : groups) {
      r.begin_filter_group(g);
      r.draw_ui_rect(0, 0, 128, 64, Color{1, 1, 1, 1});
      r.end_filter_group();
    }
  }, dirty);
  draw(*renderer, scene, reused);
  // A renderer on the same device that has drawn nothing before gives the reference. Its stretch
  // and clear colour repeat those of SetUp, so only the history differs.
  SDLGpuRenderer other;
  ASSERT_TRUE(other.initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", design(), RenderingConfig{}));
  RendererStretch st;
  st.aspect = 4;
  other.set_stretch(st);
  other.set_clear_color(Color{0, 0, 0, 1});
  draw(other, scene, fresh);
  other.shutdown();
  ASSERT_EQ(reused.size(), fresh.size());
  int differing = 0, lit = 0;
  for (size_t i = 0; i < fresh.size(); ++i) {
    differing += std::abs(reused[i] - fresh[i]) > 2 ? 1 : 0;
    // Skips every fourth byte, the alpha, and counts colour bytes that are clearly not black. The
    // two bounds exclude an empty frame and one flooded by old white.
    lit += i % 4 != 3 && fresh[i] > 40 ? 1 : 0;
  }
  EXPECT_GT(lit, 60) << "the groups drew";
  EXPECT_LT(lit, static_cast<int>(fresh.size()) / 4) << "and drew little";
  EXPECT_EQ(differing, 0);
}

TEST_F(UIDrawingTest, AFifthNestedGroupIsHiddenAndLoggedOnce) {
  auto group = std::make_shared<Renderer::UIFilterGroup>();
  frame([&] {
    // Group i opens before rect i and none closes until the end, so rect i lies i + 1 groups deep:
    // x = 80..100 is the fifth level, one more than the four allowed.
    for (int i = 0; i < 5; ++i) {
      renderer->begin_filter_group(group);
      renderer->draw_ui_rect(static_cast<float>(i * 20), 0, 20, 64, Color{1, 1, 1, 1});
    }
    for (int i = 0; i < 5; ++i) renderer->end_filter_group();
  });
  EXPECT_EQ(renderer->ui_pass_stats().layers_composited, 4u);
  EXPECT_EQ(renderer->ui_pass_stats().layers_hidden, 1u);
  for (int i = 0; i < 4; ++i) expect_pixel(static_cast<uint32_t>(i * 20 + 10), 32, 255, 255, 255, "drawn group");
  expect_pixel(90, 32, 0, 0, 0, "the fifth group");
  // A second frame over the limit checks that the message belongs to the run and not to the frame:
  // the count below is still 1.
  frame([&] {
    for (int i = 0; i < 5; ++i) renderer->begin_filter_group(group);
    renderer->draw_ui_rect(0, 0, 20, 64, Color{1, 1, 1, 1});
    for (int i = 0; i < 5; ++i) renderer->end_filter_group();
  });
  EXPECT_EQ(log.count("UI mask / filter group unavailable (max 4 nesting levels / 128 MiB / GPU allocation); "
                      "affected group hidden"),
            1);
}

TEST_F(UIDrawingTest, TheGroupBlurClampsLargeSigmasOnce) {
  auto group = std::make_shared<Renderer::UIFilterGroup>();
  group->effects.push_back({0, 200.0f, 0, 0, Color{}, 0});
  // Two frames, one warning. The statistics cover the last frame only, so there is one blur and
  // not two, and its sigma is down from 200 to 150.
  for (int i = 0; i < 2; ++i) {
    frame([&] {
      renderer->begin_filter_group(group);
      renderer->draw_ui_rect(60, 28, 8, 8, Color{1, 1, 1, 1});
      renderer->end_filter_group();
    });
  }
  ASSERT_EQ(renderer->ui_pass_stats().blurs.size(), 1u);
  EXPECT_EQ(renderer->ui_pass_stats().blurs[0].sigma, 150.0f);
  EXPECT_EQ(log.count("UI filter blur sigma exceeds 150 physical px; clamped"), 1);
}

TEST_F(UIDrawingTest, ABackdropBoxShowsTheSceneBehindIt) {
  frame([&] {
    renderer->draw_quad(Transform2D{}, Rect2{0, 0, 128, 64}, Color{0, 1, 0, 1}, nullptr);
    UIBoxStyle st;
    // The box itself is transparent, so what it shows can come only from the backdrop. Blurring a
    // flat colour returns the same colour, which gives an exact value to check.
    st.backdrop_blur = 4;
    st.opacity = 1;
    renderer->draw_ui_box(0, 0, 64, 64, Color{0, 0, 0, 0}, st, UITransform{});
    renderer->draw_ui_rect(64, 0, 64, 64, Color{1, 0, 0, 1});
  });
  EXPECT_TRUE(renderer->backdrop_blur_ready());
  expect_pixel(32, 32, 0, 255, 0, "the blurred backdrop of a flat scene");
  expect_pixel(96, 32, 255, 0, 0, "a plain rect");
}

TEST_F(UIDrawingTest, ABackdropGoesThroughTheFramesToneMapOperator) {
  // The settings are read, changed and written back whole, so only the operator differs from the
  // frames of the other tests.
  PostSettings p = renderer->post_settings();
  p.tonemap_operator = TonemapOperator::aces;
  renderer->set_post_settings(p);
  frame([&] {
    renderer->draw_quad(Transform2D{}, Rect2{0, 0, 128, 64}, Color{0, 1, 0, 1}, nullptr);
    UIBoxStyle st;
    st.backdrop_blur = 4;
    st.opacity = 1;
    renderer->draw_ui_box(0, 0, 64, 64, Color{0, 0, 0, 0}, st, UITransform{});
  });
  // aces(1.0) = 2.54 / 3.16 = 0.804, shown as 232 once encoded, not the clamped 255.
  expect_pixel(32, 32, 0, 232, 0, "the backdrop through aces");
}

TEST_F(UIDrawingTest, AStyledWorldBoxIsRoundedAndBordered) {
  frame([&] {
    UIBoxStyle st;
    st.radii = {12, 12, 12, 12, 12, 12, 12, 12};
    st.border_width = 3;
    st.border_color = Color{1, 0, 0, 1};
    // The origin (10, 5) puts the box at x 10..110 and y 5..55. So (11, 30) lies in the 3 px
    // border, and (10, 5) is the corner pixel that radius 12 cuts away.
    renderer->draw_world_ui_box(Transform2D{{1, 0}, {0, 1}, {10, 5}}, 0, 0, 100, 50, Color{0, 0, 1, 1}, st);
    renderer->draw_world_ui_box(Transform2D{}, 0, 60, 10, 4, Color{1, 1, 1, 1}, UIBoxStyle{});
  });
  expect_pixel(60, 30, 0, 0, 255, "fill");
  expect_pixel(11, 30, 255, 0, 0, "border");
  expect_pixel(10, 5, 0, 0, 0, "rounded corner");
  expect_pixel(5, 62, 255, 255, 255, "plain world box");
  // Both are world rects (the plain one drawn as a single quad).
  EXPECT_EQ(renderer->frame_stats().world_rect_commands, 2u);
  EXPECT_EQ(renderer->frame_stats().sprite_commands, 0u);
}

// Checks the fading twice: in the recorded command, value by value, and in the pixels against a
// quad whose own colour has the same alpha.
TEST_F(UIDrawingTest, TheDrawOpacityFadesAWorldBoxButNotItsImageTints) {
  UIBoxStyle st;
  st.radii = {12, 12, 12, 12, 12, 12, 12, 12};
  st.border_width = 3;
  st.border_color = Color{1, 0, 0, 1};
  for (UIBoxShadow& s : st.shadows) s.color = Color{0, 0, 0, 0.8f};
  // Indices 3, 7 and 11 are the alphas of the three gradient colours, the entries that the draw
  // opacity has to reach.
  for (size_t i = 3; i < 12; i += 4) st.gradient_data[i] = 1.0f;
  st.background_tint = Color{1, 1, 1, 0.9f};
  st.border_image_tint = Color{1, 1, 1, 0.7f};
  frame([&] {
    // The opacity is read when a draw is recorded, so it applies to the two boxes and has to be
    // put back to 1 before the reference quad.
    renderer->draw_state_2d.alpha = 0.5f;
    renderer->draw_world_ui_box(Transform2D{{1, 0}, {0, 1}, {10, 5}}, 0, 0, 100, 50, Color{0, 0, 1, 1}, st);
    renderer->draw_world_ui_box(Transform2D{}, 20, 60, 10, 4, Color{0, 0, 1, 1}, UIBoxStyle{});
    // A half-transparent quad of the same blue, for the pixel it gives.
    renderer->draw_state_2d.alpha = 1.0f;
    renderer->draw_quad(Transform2D{}, Rect2{0, 60, 10, 4}, Color{0, 0, 1, 0.5f}, nullptr);
    // Read inside the frame, while the layer's list is still filled. Command 0 is the styled box,
    // the first draw of the frame.
    const LayerDrawList* list = renderer->recorded_draw_list(0);
    ASSERT_NE(list, nullptr);
    ASSERT_FALSE(list->commands.empty());
    const DrawCommand2D& c = list->commands[0];
    ASSERT_EQ(c.kind, kDrawWorldRect);
    ASSERT_TRUE(c.box_style);
    EXPECT_FLOAT_EQ(c.color.a, 0.5f);
    EXPECT_FLOAT_EQ(c.box_style->border_color.a, 0.5f);
    // Half of 0.8 is 0.4, in every shadow entry. The two tints further down keep their 0.9 and
    // 0.7, as the fade does not touch them.
    for (const UIBoxShadow& s : c.box_style->shadows) EXPECT_FLOAT_EQ(s.color.a, 0.4f);
    for (size_t i = 3; i < 12; i += 4) EXPECT_FLOAT_EQ(c.box_style->gradient_data[i], 0.5f) << i;
    EXPECT_FLOAT_EQ(c.box_style->gradient_data[12], 0.0f) << "only the three colours' alphas";
    EXPECT_FLOAT_EQ(c.box_style->background_tint.a, 0.9f);
    EXPECT_FLOAT_EQ(c.box_style->border_image_tint.a, 0.7f);
  });
  // The blue of the reference is measured, not worked out, because it depends on the space in
  // which the scene blends. The bounds only make sure that it is neither missing nor opaque.
  const Rgb half = at(5, 62);
  EXPECT_GT(half.b, 60);
  EXPECT_LT(half.b, 230);
  expect_pixel(60, 30, 0, 0, half.b, "the faded fill blends as the half-transparent quad");
  expect_pixel(11, 30, half.b, 0, 0, "the faded border");
  expect_pixel(25, 62, 0, 0, half.b, "the faded plain box");
}

TEST_F(UIDrawingTest, AUILayerOfItsOwnIsClearedOnceAndCompositedOverTheImage) {
  // The hook makes the renderer use the separate UI layer on this headless device, which has no
  // HDR output that would call for it.
  renderer->force_ui_layer(true);
  frame([&] {
    renderer->draw_quad(Transform2D{}, Rect2{0, 0, 128, 64}, Color{1, 0, 0, 1}, nullptr);
    renderer->draw_ui_rect(0, 0, 64, 64, Color{0, 0, 1, 0.5f});
    renderer->draw_ui_rect(64, 0, 64, 64, Color{0, 1, 0, 1});
    // Marks the draws that follow as lying above the UI until it is switched off again. They go to
    // the same layer, after the UI.
    renderer->set_draw_above_ui(true);
    renderer->draw_quad(Transform2D{}, Rect2{100, 0, 28, 64}, Color{1, 1, 1, 1}, nullptr);
    renderer->set_draw_above_ui(false);
  });
  EXPECT_TRUE(pass_declared("ui"));
  EXPECT_TRUE(pass_declared("above_ui"));
  EXPECT_TRUE(pass_declared("ui_composite"));
  // The layer is the frame's pooled "ui_layer" transient of the composite
  // stage at the window size, written by "ui" and read by "ui_composite".
  {
    const nlohmann::json g = nlohmann::json::parse(renderer->render_graph().dump_json());
    bool found = false;
    for (const auto& r : g["resources"]) {
      if (r["name"] != "ui_layer") continue;
      found = true;
      EXPECT_EQ(r["kind"], "transient");
      EXPECT_EQ(r["pool"], "ui_layer");
      EXPECT_EQ(r["size"], "window");
    }
    EXPECT_TRUE(found) << g.dump();
    for (const auto& pass : g["passes"]) {
      if (pass["name"] == "ui") {
        EXPECT_EQ(pass["writes"], nlohmann::json::array({"ui_layer"}));
        EXPECT_FALSE(pass["side_effect"].get<bool>()) << "it has a target";
        EXPECT_EQ(pass["internal"], nlohmann::json::array({"ui_group", "ui_blur"}));
      }
      if (pass["name"] == "ui_composite") {
        EXPECT_EQ(pass["reads"], nlohmann::json::array({"ui_layer"}));
      }
    }
    EXPECT_TRUE(renderer->render_target_pooled(kPoolUiLayer, 0));
  }
  // Half of blue over red, mixed in the encoded space, gives 128 in both channels; mixed in linear
  // space the two values would be higher.
  expect_pixel(32, 32, 128, 0, 128, "half-transparent UI over the scene");
  expect_pixel(80, 32, 0, 255, 0, "opaque UI");
  expect_pixel(110, 32, 255, 255, 255, "above_ui in the UI layer");
  // Only above_ui: its pass clears the layer; the last frame's UI is gone.
  frame([&] {
    renderer->draw_quad(Transform2D{}, Rect2{0, 0, 128, 64}, Color{1, 0, 0, 1}, nullptr);
    renderer->set_draw_above_ui(true);
    renderer->draw_quad(Transform2D{}, Rect2{100, 0, 28, 64}, Color{1, 1, 1, 1}, nullptr);
    renderer->set_draw_above_ui(false);
  });
  // Without UI commands there is no "ui" pass to clear the layer, but the composite is still
  // needed for the above_ui quad.
  EXPECT_FALSE(pass_declared("ui"));
  EXPECT_TRUE(pass_declared("ui_composite"));
  expect_pixel(80, 32, 255, 0, 0, "no UI left over");
  expect_pixel(110, 32, 255, 255, 255, "above_ui");
  // Nothing over the image: no layer at all.
  frame([&] { renderer->draw_quad(Transform2D{}, Rect2{0, 0, 128, 64}, Color{1, 0, 0, 1}, nullptr); });
  EXPECT_FALSE(pass_declared("ui_composite"));
  EXPECT_FALSE(pass_declared("ui"));
  expect_pixel(80, 32, 255, 0, 0, "the scene");
}

// Multiply and screen need the colour underneath; in the UI's own layer
// (HDR output) above_ui sees only the UI, which is said once per run.
TEST_F(UIDrawingTest, AnAboveUiMultiplyInTheUILayerIsWarnedOnce) {
  const MeshVertex2D quad[4] = {{0, 0}, {40, 0}, {40, 40}, {0, 40}};
  const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
  auto draw = [&] {
    renderer->draw_quad(Transform2D{}, Rect2{0, 0, 128, 64}, Color{1, 0, 0, 1}, nullptr);
    renderer->set_draw_above_ui(true);
    // The sixth argument is the blend mode: 2 is the multiply that the warning names and 3 is
    // screen. Mode 0 needs nothing from underneath and gives no warning.
    renderer->draw_colored_mesh(Transform2D{}, quad, 4, idx, 6, 0, Color{1, 1, 1, 1});
    renderer->draw_colored_mesh(Transform2D{}, quad, 4, idx, 6, 2, Color{0.5f, 0.5f, 0.5f, 1});
    renderer->draw_colored_mesh(Transform2D{}, quad, 4, idx, 6, 3, Color{0.5f, 0.5f, 0.5f, 1});
    renderer->set_draw_above_ui(false);
  };
  const std::string warning =
      "[render] HDR output: an above_ui particle uses the multiply blend, which needs the colour underneath; "
      "above_ui draws into the overlay UI's own layer under an HDR output, so it blends with the UI only, not the "
      "scene. Use normal / additive for above_ui, or draw it in the scene (docs/rendering.md\xE3\x80\x8C"
      "HDR \xE5\x87\xBA\xE5\x8A\x9B\xE3\x80\x8D)";
  // Drawn onto the composed image, the blends see the scene: no warning.
  frame(draw);
  EXPECT_EQ(log.count("[render] HDR output: an above_ui particle"), 0);
  renderer->force_ui_layer(true);
  frame(draw);
  frame(draw);
  EXPECT_EQ(log.count(warning), 1);
  // The shorter text matches the warning for any blend, so one match shows that the screen draw
  // after the multiply did not add a line of its own.
  EXPECT_EQ(log.count("[render] HDR output: an above_ui particle"), 1);
  EXPECT_EQ(log.count("[render] above_ui bloom: an above_ui particle"), 0);
}

// Under HDR output the display's SDR white may lie above 1.0: the layer's
// colours are taken to linear, scaled to that white and encoded again, so UI
// white matches the scene's SDR white. (The hook stands in for a display
// whose SDR white is 2.)
TEST_F(UIDrawingTest, TheUILayerIsCompositedAtTheDisplaysSdrWhite) {
  // The second argument is the SDR white to which the composite scales the UI colours. The scene's
  // red is not scaled by it.
  renderer->force_ui_layer(true, 2.0f);
  frame([&] {
    renderer->draw_quad(Transform2D{}, Rect2{0, 0, 128, 64}, Color{1, 0, 0, 1}, nullptr);
    renderer->draw_ui_rect(0, 0, 64, 64, Color{0, 0, 1, 0.5f});
    renderer->draw_ui_rect(64, 0, 64, 64, Color{0.5f, 0.5f, 0.5f, 1});
  });
  EXPECT_TRUE(pass_declared("ui_composite"));
  // 0.5 encoded is 0.214 linear; twice that, encoded, is 0.686.
  expect_pixel(96, 32, 175, 175, 175, "grey at twice the white");
  // Blue at half alpha: 2.0 linear encodes to 1.353, times 0.5 over the red.
  expect_pixel(32, 32, 128, 0, 173, "half-transparent UI over the scene");
  // At the white of 1 the layer is copied as stored.
  renderer->force_ui_layer(true, 1.0f);
  // The same grey with only the white changed, so the difference from 175 to 128 comes from the
  // scaling alone.
  frame([&] { renderer->draw_ui_rect(64, 0, 64, 64, Color{0.5f, 0.5f, 0.5f, 1}); });
  expect_pixel(96, 32, 128, 128, 128, "grey as drawn");
}

// Returns an empty vector when the font is not there: reading a stream that did not open ends at
// once. Callers test for empty and skip.
std::vector<uint8_t> dejavu_sans() {
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(UIDrawingTest, BatchedGlyphRunsDrawTheSamePixelsAsSingleGlyphs) {
  const std::vector<uint8_t> sans = dejavu_sans();
  if (sans.empty()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  UITextStyle style;
  style.shadow_count = 1;
  style.shadows[0] = {2, 2, 1, Color{0, 0, 1, 1}};
  UITextStyle outlined;
  outlined.outline_width = 2;
  outlined.outline_color = Color{0, 0, 1, 1};
  UITransform turned;
  turned.present = true;
  turned.transform = Transform2D{{0.8f, 0.6f}, {-0.6f, 0.8f}, {70, 10}};
  ColorMatrix swap;  // red and blue exchanged
  // Five groups of four: the three colour rows, the alpha row and the offsets. The first row takes
  // blue, the third takes red.
  swap.m = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  // Draws the same text with a given renderer and font library. Each renderer gets a library of
  // its own, so glyphs baked for one are not there ready for the other.
  auto draw = [&](SDLGpuRenderer& r, FontLibrary& fonts, std::vector<uint8_t>& out) {
    r.set_font_library(&fonts);
    ASSERT_EQ(fonts.add_face("Sans", 400, false, sans, SdfParams{48, 16}), 0);
    r.set_clear_color(Color{0, 0, 0, 1});
    r.request_frame_readback(true);
    for (int i = 0; i < 2; ++i) {  // the first frame bakes the glyphs
      r.begin_frame([](Vec2) { return Transform2D{}; });
      r.select_canvas_layer(0);
      // The scissor ends at x = 100, so a batched run also has to keep to a plain clip.
      r.push_scissor({0, 0, 100, 64});
      r.draw_ui_text("Hello UI", 4, 8, 24, Color{1, 1, 0, 1}, UITransform{}, style);
      r.pop_clip();
      // Plain small glyphs (their quads lose most of the field's padding when batched).
      r.draw_ui_text("Wavy glyph gap", 2, 44, 13, Color{1, 1, 1, 1}, UITransform{}, UITextStyle{});
      // Outlined, under a rotated rounded clip and a colour filter.
      r.push_clip_shape(Rect2{0, 0, 40, 40}, {6, 6, 6, 6, 6, 6, 6, 6}, turned);
      r.push_color_filter({swap});
      r.draw_ui_text("Clip", 60, 30, 24, Color{1, 0.5f, 0, 1}, UITransform{}, outlined);
      r.pop_color_filter();
      r.pop_clip();
      r.end_frame();
    }
    uint32_t ow = 0, oh = 0;
    gpu::TextureFormat f{};
    ASSERT_TRUE(r.read_back_last_frame(out, ow, oh, f));
  };
  FontLibrary fonts_a;
  std::vector<uint8_t> batched;
  draw(*renderer, fonts_a, batched);
  EXPECT_GE(renderer->ui_pass_stats().instanced_runs, 3u) << "one run a layer";
  int lit = 0;
  // Looks at bytes 0 and 2 of each pixel. They are red and blue in either channel order, so the
  // format does not matter here.
  for (size_t i = 0; i < batched.size(); i += 4) lit += batched[i] > 100 || batched[i + 2] > 100 ? 1 : 0;
  EXPECT_GT(lit, 200);

  // Set only around initialize, which is where the switch is taken in. The fixture's renderer was
  // initialised earlier and keeps batching.
  setenv("TAVRIC_RENDER_DISABLE_SPRITE_BATCHING", "1", 1);
  SDLGpuRenderer single;
  const bool ok = single.initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", Vec2{128, 64},
                                    RenderingConfig{});
  unsetenv("TAVRIC_RENDER_DISABLE_SPRITE_BATCHING");
  ASSERT_TRUE(ok);
  RendererStretch st;
  st.aspect = 4;
  single.set_stretch(st);
  FontLibrary fonts_b;
  std::vector<uint8_t> alone;
  draw(single, fonts_b, alone);
  // Proves that the reference really drew glyph by glyph; with batching on in both, equal pixels
  // would say nothing.
  EXPECT_EQ(single.ui_pass_stats().instanced_runs, 0u);
  single.shutdown();
  ASSERT_EQ(alone.size(), batched.size());
  int differing = 0;
  for (size_t i = 0; i < alone.size(); ++i) differing += std::abs(alone[i] - batched[i]) > 2 ? 1 : 0;
  EXPECT_EQ(differing, 0);
}

// Glyphs are clipped by their rounded or transformed clip shapes, batched or
// alone, not only by the shapes' bounds (the scissor).
TEST_F(UIDrawingTest, GlyphsAreClippedByARotatedClipShape) {
  const std::vector<uint8_t> sans = dejavu_sans();
  if (sans.empty()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  FontLibrary fonts;
  renderer->set_font_library(&fonts);
  ASSERT_EQ(fonts.add_face("Sans", 400, false, sans, SdfParams{48, 16}), 0);
  const float a = 3.14159265f / 4;
  UITransform t;
  t.present = true;
  t.transform = Transform2D{{std::cos(a), std::sin(a)}, {-std::sin(a), std::cos(a)}, {64, 2}};
  // Runs of glyphs; then single glyphs, drawn alone (neighbours differ in colour).
  for (const bool runs : {true, false}) {
    SCOPED_TRACE(runs ? "runs" : "alone");
    for (int i = 0; i < 2; ++i) {  // the first frame bakes the glyphs
      frame([&] {
        // The same diamond as in the rotated clip test, but with radii of 0, so the region is
        // exactly |dx| + |dy| < 28.3 around (64, 30.3).
        renderer->push_clip_shape(Rect2{0, 0, 40, 40}, {0, 0, 0, 0, 0, 0, 0, 0}, t);
        int k = 0;
        for (int y = 0; y < 64; y += 10) {
          // A step of 200 leaves the loop after one text a row. A step of 12 places single
          // letters, and k, which runs on over the rows, alternates their colours.
          for (int x = 30; x < 100; x += runs ? 200 : 12, ++k) {
            renderer->draw_ui_text(runs ? "MMMMMMMMMM" : "M", static_cast<float>(x), static_cast<float>(y), 14,
                                   k % 2 ? Color{1, 1, 1, 1} : Color{1, 0.8f, 0.8f, 1}, UITransform{},
                                   UITextStyle{});
          }
        }
        renderer->pop_clip();
      });
    }
    // Confirms that the two passes take the two ways: the long strings are batched and the letters
    // of alternating colour are not.
    EXPECT_EQ(renderer->ui_pass_stats().instanced_runs > 0, runs);
    // The diamond: centre (64, 30.3), half diagonal 28.3.
    int inside = 0, outside = 0;
    for (uint32_t y = 0; y < 64; ++y) {
      for (uint32_t x = 0; x < 128; ++x) {
        const float m = std::fabs(static_cast<float>(x) + 0.5f - 64) + std::fabs(static_cast<float>(y) + 0.5f - 30.3f);
        // Red is 1 in both text colours, so a single threshold finds the letters of either.
        const bool lit = at(x, y).r > 60;
        // Pixels between 27 and 30 are counted in neither sum. The edge at 28.3 runs through them
        // and smoothing may leave them partly lit.
        if (m < 27) inside += lit ? 1 : 0;
        if (m > 30) outside += lit ? 1 : 0;
      }
    }
    EXPECT_GT(inside, 100);
    EXPECT_EQ(outside, 0);
  }
}

// Consecutive plain boxes and outer shadows under one clip and filter state
// are drawn as instanced runs, each by a build of the batch shader holding
// only what the run needs (borders, blurred shadows, clips and filters,
// elliptic corners); a gradient box or a state change ends a run, and
// overlapping boxes keep their paint order. Every scene draws the pixels of
// a renderer that draws each box alone.
TEST_F(UIDrawingTest, BatchedBoxRunsDrawTheSamePixelsAsSingleBoxes) {
  UIBoxStyle rounded;
  rounded.radii = {8, 8, 8, 8, -1, -1, -1, -1};
  // The styles are built from one another so that each adds one feature: rounded corners, then a
  // border, then a shadow with blur.
  UIBoxStyle styled = rounded;
  styled.border_width = 2;
  styled.border_color = Color{1, 1, 1, 0.8f};
  UIBoxStyle shadowed = styled;
  shadowed.shadow_count = 1;
  shadowed.shadows[0] = {2, 2, 6, 0, Color{0, 0, 0, 0.5f}, false};
  UIBoxStyle gradient = rounded;
  gradient.has_gradient = true;
  gradient.gradient_b = 1;
  gradient.gradient_data[0] = gradient.gradient_data[3] = 1;
  gradient.gradient_data[10] = gradient.gradient_data[11] = 1;
  UIBoxStyle elliptic;  // x radii 16, 4, 0, 10; y radii 6, 4, 0, 20
  elliptic.radii = {16, 4, 0, 10, 6, 4, 0, 20};
  UIBoxStyle square;
  UIBoxStyle thick = rounded;
  thick.radii = {12, 12, 12, 12, -1, -1, -1, -1};
  thick.border_width = 5;
  thick.border_color = Color{1, 0.9f, 0.2f, 0.5f};
  UIBoxStyle soft_shadow = rounded;  // a blurred shadow under a box without border
  soft_shadow.shadow_count = 1;
  soft_shadow.shadows[0] = {3, 3, 8, 0, Color{0, 0, 0, 0.7f}, false};
  UIBoxStyle hard_shadow = rounded;  // a sharp, spread one
  hard_shadow.shadow_count = 1;
  hard_shadow.shadows[0] = {-2, 3, 0, 3, Color{1, 0, 1, 0.6f}, false};
  ColorMatrix gray;
  gray.m = {0.2126f, 0.7152f, 0.0722f, 0, 0.2126f, 0.7152f, 0.0722f, 0, 0.2126f, 0.7152f, 0.0722f, 0,
            0,       0,       0,       1, 0,       0,       0,       0};
  UITransform turned;
  turned.present = true;
  turned.transform = Transform2D{{0.8f, 0.6f}, {-0.6f, 0.8f}, {70, 4}};
  // Each box is moved by (9, 4) while it is 30x20, so every box covers part of the one before it.
  // With alternating colours and a translucent fourth box, a wrong order changes the pixels.
  auto overlapping = [](SDLGpuRenderer& r, const UIBoxStyle& style, int n) {
    for (int i = 0; i < n; ++i) {  // overlapping, alternating colours, one translucent
      const Color c{i % 2 ? 1.0f : 0.2f, 0.5f, i % 3 ? 0.9f : 0.1f, i == 3 ? 0.6f : 1.0f};
      r.draw_ui_box(4 + 9.0f * i, 4 + 4.0f * i, 30, 20, c, style, UITransform{});
    }
  };
  // runs is the exact number of instanced runs expected from the batching renderer. draws takes
  // the renderer as a parameter, so both record the same commands.
  struct Scene {
    const char* what;
    uint32_t runs;
    std::function<void(SDLGpuRenderer&)> draws;
  };
  const Scene scenes[] = {
      {"mixed: a gradient splits the runs, a clip and filter make the third", 3,
       [&](SDLGpuRenderer& r) {
         for (int i = 0; i < 6; ++i) {  // every other one shadowed
           const Color c{i % 2 ? 1.0f : 0.2f, 0.5f, i % 3 ? 0.9f : 0.1f, i == 3 ? 0.6f : 1.0f};
           r.draw_ui_box(4 + 9.0f * i, 4 + 4.0f * i, 30, 20, c, i % 2 ? shadowed : styled, UITransform{});
         }
         // The first six boxes make run one, shadows included. The gradient box is drawn outside
         // any run, the next two boxes make run two, and the two under the clip and filter make
         // run three.
         r.draw_ui_box(20, 30, 40, 30, Color{0, 1, 0, 1}, gradient, UITransform{});
         r.draw_ui_box(30, 40, 30, 20, Color{1, 0, 0, 1}, styled, UITransform{});
         r.draw_ui_box(40, 44, 30, 16, Color{1, 1, 0, 1}, rounded, UITransform{});
         r.push_clip_shape(Rect2{64, 0, 60, 60}, {12, 12, 12, 12, 12, 12, 12, 12}, UITransform{});
         r.push_color_filter({gray});
         r.draw_ui_box(0, 0, 40, 30, Color{1, 0.3f, 0, 1}, shadowed, turned);
         r.draw_ui_box(90, 30, 36, 30, Color{0, 0.6f, 1, 1}, styled, UITransform{});
         r.pop_color_filter();
         r.pop_clip();
       }},
      {"plain rounded boxes, one turned", 1,
       [&](SDLGpuRenderer& r) {
         overlapping(r, rounded, 6);
         // A box with its own transform joins the run of the others: it stays one run, unlike
         // after a change of clip or filter.
         r.draw_ui_box(0, 0, 40, 30, Color{1, 0.3f, 0, 0.8f}, rounded, turned);
       }},
      {"elliptic and square corners", 1,
       [&](SDLGpuRenderer& r) {
         overlapping(r, elliptic, 5);
         r.draw_ui_box(70, 30, 50, 30, Color{0, 0.8f, 0.4f, 1}, elliptic, UITransform{});
         r.draw_ui_box(60, 10, 20, 20, Color{1, 1, 1, 1}, square, UITransform{});
       }},
      {"borders without shadows", 1,
       [&](SDLGpuRenderer& r) {
         overlapping(r, styled, 5);
         r.draw_ui_box(70, 20, 50, 40, Color{0.2f, 0.2f, 0.9f, 0.9f}, thick, UITransform{});
       }},
      {"blurred and sharp shadows under boxes without borders", 1,
       [&](SDLGpuRenderer& r) {
         overlapping(r, soft_shadow, 4);
         r.draw_ui_box(70, 20, 40, 30, Color{0.9f, 0.9f, 0.9f, 1}, hard_shadow, UITransform{});
       }},
      {"plain boxes under a rounded clip", 1,
       [&](SDLGpuRenderer& r) {
         r.push_clip_shape(Rect2{10, 6, 70, 50}, {14, 14, 14, 14, 14, 14, 14, 14}, UITransform{});
         overlapping(r, rounded, 6);
         r.pop_clip();
       }},
  };
  // Sets the clear colour itself because single never had a SetUp; the fixture's renderer is
  // changed to the same colour, so the backgrounds agree.
  auto draw = [&](SDLGpuRenderer& r, const Scene& scene, std::vector<uint8_t>& out) {
    r.set_clear_color(Color{0.1f, 0.2f, 0.3f, 1});
    r.request_frame_readback(true);
    r.begin_frame([](Vec2) { return Transform2D{}; });
    r.select_canvas_layer(0);
    scene.draws(r);
    r.end_frame();
    uint32_t ow = 0, oh = 0;
    gpu::TextureFormat f{};
    ASSERT_TRUE(r.read_back_last_frame(out, ow, oh, f));
  };
  // The variable is needed only while single initialises and is removed before the ASSERT, so a
  // failure cannot leave it set for later tests.
  setenv("TAVRIC_RENDER_DISABLE_SPRITE_BATCHING", "1", 1);
  SDLGpuRenderer single;
  const bool ok = single.initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", Vec2{128, 64},
                                    RenderingConfig{});
  unsetenv("TAVRIC_RENDER_DISABLE_SPRITE_BATCHING");
  ASSERT_TRUE(ok);
  RendererStretch st;
  st.aspect = 4;
  single.set_stretch(st);
  for (const Scene& scene : scenes) {
    SCOPED_TRACE(scene.what);
    std::vector<uint8_t> batched, alone;
    draw(*renderer, scene, batched);
    // Checks the grouping as well as the picture: a run split without need would still draw the
    // right pixels and pass the comparison below.
    EXPECT_EQ(renderer->ui_pass_stats().instanced_runs, scene.runs);
    draw(single, scene, alone);
    EXPECT_EQ(single.ui_pass_stats().instanced_runs, 0u);
    ASSERT_EQ(alone.size(), batched.size());
    int differing = 0, lit = 0;
    for (size_t i = 0; i < alone.size(); ++i) {
      differing += std::abs(alone[i] - batched[i]) > 2 ? 1 : 0;
      lit += alone[i] > 200 ? 1 : 0;
    }
    EXPECT_GT(lit, 300);
    EXPECT_EQ(differing, 0);
  }
  single.shutdown();
}

// Logical 64 x 32 on a 128 x 64 drawable: two pixels a logical unit.
class UIDrawingScaledTest : public UIDrawingTest {
 protected:
  // The device stays at 128x64, so halving the design doubles the scale and leaves the rest of the
  // fixture as it is.
  Vec2 design() const override { return Vec2{64, 32}; }
};

TEST_F(UIDrawingScaledTest, AboveUiBloomBlursItsOwnLayerOncePerSigma) {
  PostSettings p = renderer->post_settings();
  p.above_ui_bloom_enabled = true;
  // Sigmas are given in logical units and only the first two entries count. At two pixels a unit,
  // 4 and 14 become the 8 and 28 checked in the statistics.
  p.above_ui_bloom_sigma = {4, 14, 0, 0};
  p.above_ui_bloom_sigma_count = 2;
  p.above_ui_bloom_intensity = 1.0f;
  renderer->set_post_settings(p);
  auto draw = [&] {
    renderer->draw_ui_rect(0, 0, 16, 32, Color{0, 0, 1, 1});
    renderer->set_draw_above_ui(true);
    // In pixels this is x 56..72 and y 24..40. So (64, 32) is its centre, and (50, 32) lies 6 px
    // to the left of it, where only the glow can give red.
    renderer->draw_quad(Transform2D{}, Rect2{28, 12, 8, 8}, Color{1, 0, 0, 1}, nullptr);
    renderer->set_draw_above_ui(false);
  };
  frame(draw);
  EXPECT_TRUE(renderer->ui_pass_stats().above_ui_layer);
  EXPECT_EQ(renderer->ui_pass_stats().above_ui_bloom_sigmas, (std::vector<float>{8, 28}));
  // The layer is the frame's pooled "above_ui" transient of the composite
  // stage, at the window size; the pass writes it and the UI target.
  {
    const nlohmann::json g = nlohmann::json::parse(renderer->render_graph().dump_json());
    // Points into g, which stays in scope up to the end of the block; null after the loop means
    // that no such resource was declared.
    const nlohmann::json* layer = nullptr;
    for (const auto& r : g["resources"]) {
      if (r["name"] == "above_ui") layer = &r;
    }
    ASSERT_NE(layer, nullptr) << g.dump();
    EXPECT_EQ((*layer)["kind"], "transient");
    EXPECT_EQ((*layer)["pool"], "above_ui");
    EXPECT_EQ((*layer)["size"], "window");
    EXPECT_EQ((*layer)["w"], 128);
    for (const auto& pass : g["passes"]) {
      if (pass["name"] != "above_ui") continue;
      EXPECT_EQ(pass["writes"][0], "above_ui") << pass.dump();
      EXPECT_EQ(pass["writes"].size(), 2u) << pass.dump();
      EXPECT_TRUE(pass["reads"].empty()) << "cleared by the pass itself";
      EXPECT_EQ(pass["internal"], nlohmann::json::array({"ui_blur"}));
    }
    EXPECT_TRUE(g["errors"].empty()) << g.dump();
    EXPECT_TRUE(renderer->render_target_pooled(kPoolAboveUi, 0));
  }
  expect_pixel(64, 32, 255, 0, 0, "the particle, composited over the UI");
  expect_pixel(10, 32, 0, 0, 255, "the UI under it");
  // The glow has to be there near the particle and fall off with distance. It stays pure red, so
  // green is exactly 0.
  const Rgb glow = at(50, 32), far = at(120, 32);
  EXPECT_GT(glow.r, 8) << "the glow spreads around the particle";
  EXPECT_EQ(glow.g, 0);
  EXPECT_LT(far.r, glow.r);

  // Off: drawn straight onto the UI, no glow.
  p.above_ui_bloom_enabled = false;
  renderer->set_post_settings(p);
  frame(draw);
  EXPECT_FALSE(renderer->ui_pass_stats().above_ui_layer);
  // Switched off, the particle looks the same at its centre. Only the pixel beside it tells the
  // two settings apart.
  expect_pixel(64, 32, 255, 0, 0, "the particle");
  expect_pixel(50, 32, 0, 0, 0, "no glow");

  // A layer that cannot be allocated: drawn without bloom, said once.
  p.above_ui_bloom_enabled = true;
  renderer->set_post_settings(p);
  // The hook makes the layer's allocation fail while bloom is on. The particle still has to
  // appear, and two frames have to log the message once.
  renderer->fail_above_ui_layer(true);
  frame(draw);
  frame(draw);
  expect_pixel(64, 32, 255, 0, 0, "the particle without bloom");
  expect_pixel(50, 32, 0, 0, 0, "no glow without a layer");
  EXPECT_EQ(log.count("[render] above_ui bloom: layer target unavailable (GPU allocation); above_ui particles drawn "
                      "without bloom"),
            1);
}

// With the glow the above_ui draws see only one another: a blend that needs
// the colour underneath is named (the first such draw's) once per run.
TEST_F(UIDrawingScaledTest, AnAboveUiScreenBlendUnderBloomIsWarnedOnce) {
  PostSettings p = renderer->post_settings();
  p.above_ui_bloom_enabled = true;
  renderer->set_post_settings(p);
  const MeshVertex2D quad[4] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
  const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
  auto draw = [&] {
    renderer->set_draw_above_ui(true);
    renderer->draw_colored_mesh(Transform2D{}, quad, 4, idx, 6, 0, Color{1, 1, 1, 1});
    // Screen comes before multiply here, the reverse of the HDR test, so the warning has to name
    // screen: the blend of the first such draw.
    renderer->draw_colored_mesh(Transform2D{}, quad, 4, idx, 6, 3, Color{0.5f, 0.5f, 0.5f, 1});
    renderer->draw_colored_mesh(Transform2D{}, quad, 4, idx, 6, 2, Color{0.5f, 0.5f, 0.5f, 1});
    renderer->set_draw_above_ui(false);
  };
  frame(draw);
  frame(draw);
  EXPECT_TRUE(renderer->ui_pass_stats().above_ui_layer);
  // The literal is broken after \x8C because the a that follows is a hex digit and would be read
  // as part of the escape.
  EXPECT_EQ(log.count("[render] above_ui bloom: an above_ui particle uses the screen blend, which needs the colour "
                      "underneath; with post.above_ui.bloom the particles draw on a transparent layer of their own "
                      "first, so it blends with the other particles only. Use normal / additive for above_ui "
                      "(docs/rendering.md\xE3\x80\x8C" "above_ui bloom\xE3\x80\x8D)"),
            1);
  // Neither the second frame nor the multiply draw adds another line.
  EXPECT_EQ(log.count("an above_ui particle uses the"), 1);
}

TEST_F(UIDrawingScaledTest, UIIsDrawnThroughTheLayerMapping) {
  frame([&] {
    // Given in logical units: (8, 8, 16, 8) becomes x 16..48 and y 16..32 in pixels. The rect
    // fills the whole design, so each edge seen is the scissor's.
    renderer->push_scissor({8, 8, 16, 8});
    renderer->draw_ui_rect(0, 0, 64, 32, Color{0, 1, 0, 1});
    // Scissors and clip shapes share one stack, so pop_clip takes off either of them.
    renderer->pop_clip();
  });
  expect_pixel(20, 20, 0, 255, 0, "inside the scissor (16..48 x 16..32 px)");
  expect_pixel(14, 20, 0, 0, 0, "left of it");
  expect_pixel(40, 34, 0, 0, 0, "below it");
}

}  // namespace
}  // namespace game
