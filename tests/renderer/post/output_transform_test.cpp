// The output transform read back from the presented image: exposure, each
// tone-map operator (one pipeline per operator) and the sRGB encode of the
// swapchain, against the curves computed here.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gpu/device.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/headless_renderer.h"

namespace game {
namespace {

using Vec3 = std::array<double, 3>;

double srgb_encode(double c) {
  c = std::clamp(c, 0.0, 1.0);
  return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}
double srgb_decode(double e) { return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4); }

Vec3 knee(Vec3 c, double k, double w) {
  for (double& v : c) {
    if (v < k) continue;
    const double x = (v - k) / std::max(w - k, 1e-5);
    v = k + (1.0 - k) * x / (1.0 + x);
  }
  return c;
}

Vec3 aces(Vec3 c) {
  for (double& x : c) x = std::clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
  return c;
}

// GLSL's mat3 constructor takes columns.
Vec3 mul_columns(const double (&m)[9], const Vec3& v) {
  Vec3 out{};
  for (int row = 0; row < 3; ++row) out[row] = m[row] * v[0] + m[3 + row] * v[1] + m[6 + row] * v[2];
  return out;
}

Vec3 agx(Vec3 c) {
  const double inset[9] = {0.856627153315983,  0.137318972929847, 0.11189821299995,  0.0951212405381588, 0.761241990602591,
                           0.0767994186031903, 0.0482516061458583, 0.101439036467562, 0.811302368396859};
  const double outset[9] = {1.1271005818144368,   -0.1413297634984383,  -0.14132976349843826,
                            -0.11060664309660323, 1.157823702216272,    -0.11060664309660294,
                            -0.016493938717834573, -0.016493938717834257, 1.2519364065950405};
  for (double& v : c) v = std::max(v, 1e-10);
  c = mul_columns(inset, c);
  for (double& v : c) {
    v = (std::clamp(std::log2(v), -12.47393, 4.026069) + 12.47393) / 16.5;
    const double x2 = v * v, x4 = x2 * x2;
    v = 15.5 * x4 * x2 - 40.14 * x4 * v + 31.96 * x4 - 6.868 * x2 * v + 0.4298 * x2 + 0.1191 * v - 0.00232;
  }
  c = mul_columns(outset, c);
  for (double& v : c) v = std::clamp(std::pow(std::max(v, 0.0), 2.2), 0.0, 1.0);
  return c;
}

Vec3 neutral(Vec3 c) {
  const double start = 0.8 - 0.04, desat = 0.15;
  const double x = std::min({c[0], c[1], c[2]});
  const double offset = x < 0.08 ? x - 6.25 * x * x : 0.04;
  for (double& v : c) v -= offset;
  const double peak = std::max({c[0], c[1], c[2]});
  if (peak < start) return c;
  const double d = 1.0 - start;
  const double np = 1.0 - d * d / (peak + d - start);
  for (double& v : c) v *= np / peak;
  const double g = 1.0 - 1.0 / (desat * (peak - np) + 1.0);
  for (double& v : c) v += (np - v) * g;
  return c;
}

Vec3 tone_map(TonemapOperator op, Vec3 c, double k, double w) {
  switch (op) {
    case TonemapOperator::knee: return knee(c, k, w);
    case TonemapOperator::aces: return aces(c);
    case TonemapOperator::agx: return agx(c);
    case TonemapOperator::neutral: return neutral(c);
    case TonemapOperator::clamp: break;
  }
  return c;
}

class OutputTransformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string error = testkit::start_headless_renderer(32, 16, device, renderer);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    ASSERT_TRUE(renderer);
  }
  void TearDown() override {
    testkit::stop_headless_renderer(device, renderer);
  }
  // Left half one colour, right half another; returns the RGB bytes at the
  // centre of each half.
  std::array<std::array<int, 3>, 2> frame(const Color& left, const Color& right) {
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    EXPECT_TRUE(renderer->frame_active());
    renderer->select_canvas_layer(0);
    renderer->draw_quad(Transform2D{}, Rect2{0, 0, 16, 16}, left, nullptr);
    renderer->draw_quad(Transform2D{}, Rect2{16, 0, 16, 16}, right, nullptr);
    renderer->end_frame();
    std::vector<uint8_t> pixels;
    uint32_t w = 0, h = 0;
    gpu::TextureFormat format{};
    std::array<std::array<int, 3>, 2> out{};
    if (!renderer->read_back_last_frame(pixels, w, h, format)) {
      ADD_FAILURE() << "no read-back";
      return out;
    }
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    for (int half = 0; half < 2; ++half) {
      const uint8_t* p = &pixels[(8 * w + (half == 0 ? 8 : 24)) * 4];
      out[half] = bgra ? std::array<int, 3>{p[2], p[1], p[0]} : std::array<int, 3>{p[0], p[1], p[2]};
    }
    return out;
  }
  // 32 one-pixel grey strips over rows 0-7 and white at half alpha over
  // the black clear on rows 8-15; returns the read-back bytes (RGBA order).
  std::vector<uint8_t> strips_frame(const PostSettings& s) {
    renderer->set_post_settings(s);
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    renderer->select_canvas_layer(0);
    for (int i = 0; i < 32; ++i) {
      const float g = static_cast<float>(i * 8 + 3) / 255.0f;
      renderer->draw_quad(Transform2D{}, Rect2{static_cast<float>(i), 0, 1, 8}, Color{g, g, g, 1}, nullptr);
    }
    renderer->draw_quad(Transform2D{}, Rect2{0, 8, 32, 8}, Color{1, 1, 1, 0.5f}, nullptr);
    renderer->end_frame();
    passes.clear();
    for (const std::string& p : renderer->frame_stats().passes) passes += p + ",";
    std::vector<uint8_t> pixels;
    uint32_t w = 0, h = 0;
    gpu::TextureFormat format{};
    if (!renderer->read_back_last_frame(pixels, w, h, format) || w != 32 || h != 16) {
      ADD_FAILURE() << "no read-back";
      return {};
    }
    if (format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB) {
      for (size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
    }
    return pixels;
  }
  // A plain frame of greys, translucent overlaps and runs of equal quads
  // (drawn instanced); the read-back bytes as stored (no reordering).
  std::vector<uint8_t> plain_frame() {
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    renderer->select_canvas_layer(0);
    for (int i = 0; i < 32; ++i) {
      const float g = static_cast<float>(i * 8 + 3) / 255.0f;
      renderer->draw_quad(Transform2D{}, Rect2{static_cast<float>(i), 0, 1, 8}, Color{g, g, g, 1}, nullptr);
    }
    renderer->draw_quad(Transform2D{}, Rect2{2, 4, 20, 10}, Color{1, 0.2f, 0.1f, 0.35f}, nullptr);
    renderer->draw_quad(Transform2D{}, Rect2{10, 6, 20, 9}, Color{0.1f, 0.6f, 1, 0.6f}, nullptr);
    renderer->draw_quad(Transform2D{}, Rect2{0, 12, 32, 4}, Color{1, 1, 1, 0.5f}, nullptr);
    renderer->end_frame();
    std::vector<uint8_t> pixels;
    uint32_t w = 0, h = 0;
    gpu::TextureFormat format{};
    if (!renderer->read_back_last_frame(pixels, w, h, format) || w != 32 || h != 16) ADD_FAILURE() << "no read-back";
    return pixels;
  }
  const StageRecord* output_record() const {
    for (const StageRecord& r : renderer->frame_stats().stages) {
      if (r.name == "output_transform") return &r;
    }
    return nullptr;
  }
  std::string passes;
  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
};

// Every operator, switched frame to frame on one renderer, over a colour
// below the knee and a brighter, unequal one above it (exposure +1 stop).
TEST_F(OutputTransformTest, EachOperatorAppliesItsCurveAfterTheExposure) {
  const Color dim{0.15f, 0.25f, 0.3f, 1};
  const Color bright{0.9f, 0.6f, 0.45f, 1};
  const TonemapOperator ops[] = {TonemapOperator::clamp, TonemapOperator::knee, TonemapOperator::aces,
                                 TonemapOperator::agx, TonemapOperator::neutral, TonemapOperator::clamp};
  for (TonemapOperator op : ops) {
    PostSettings s;
    s.exposure = 1.0f;
    s.tonemap_operator = op;
    s.tonemap_knee = 0.5f;
    s.tonemap_white = 4.0f;
    renderer->set_post_settings(s);
    const auto got = frame(dim, bright);
    const Color in[2] = {dim, bright};
    for (int half = 0; half < 2; ++half) {
      // Colours are sRGB-encoded and the scene target stores 8-bit sRGB: the
      // curve sees the stored value, decoded.
      Vec3 c{in[half].r, in[half].g, in[half].b};
      for (double& v : c) v = 2.0 * srgb_decode(std::round(v * 255.0) / 255.0);
      const Vec3 mapped = tone_map(op, c, s.tonemap_knee, s.tonemap_white);
      for (int ch = 0; ch < 3; ++ch) {
        const int want = static_cast<int>(std::lround(srgb_encode(mapped[ch]) * 255.0));
        EXPECT_NEAR(got[half][ch], want, 2) << "operator " << static_cast<int>(op) << " half " << half << " channel "
                                            << ch;
      }
    }
  }
}

// "knee" with knee 1 changes nothing below white: it runs as "clamp".
TEST_F(OutputTransformTest, AKneeOfOneClampsLikeClamp) {
  const Color bright{0.9f, 0.6f, 0.45f, 1};
  PostSettings s;
  s.exposure = 1.0f;
  renderer->set_post_settings(s);
  const auto clamped = frame(bright, bright);
  s.tonemap_operator = TonemapOperator::knee;
  s.tonemap_knee = 1.0f;
  renderer->set_post_settings(s);
  EXPECT_EQ(frame(bright, bright), clamped);
  EXPECT_EQ(clamped[0][0], 255);
}

// With exposure 0 and "clamp" the transform changes nothing: the frame shows
// the bytes the scene stores (the pass then moves them on as they are). The
// same picture as an exposure a hair above 0, which runs the full curve, and
// the same pass list; the alpha written is opaque.
TEST_F(OutputTransformTest, AnIdentityTransformShowsTheStoredSceneUnchanged) {
  PostSettings identity;
  const std::vector<uint8_t> same = strips_frame(identity);
  const std::string identity_passes = passes;
  PostSettings curve;
  curve.exposure = 1e-6f;  // 2^exposure is no longer exactly 1
  ASSERT_NE(std::exp2(curve.exposure), 1.0f);
  const std::vector<uint8_t> full = strips_frame(curve);
  ASSERT_EQ(same.size(), 32u * 16u * 4u);
  ASSERT_EQ(full.size(), same.size());
  EXPECT_EQ(identity_passes, passes);
  EXPECT_NE(identity_passes.find("output_transform"), std::string::npos) << identity_passes;
  for (int y : {4, 12}) {
    for (int x = 0; x < 32; ++x) {
      const uint8_t* a = &same[(y * 32 + x) * 4];
      const uint8_t* b = &full[(y * 32 + x) * 4];
      // Rows 0-7: the grey of the strip; rows 8-15: half white over black,
      // blended in linear light (0.5 encodes to 188).
      const int want = y < 8 ? x * 8 + 3 : 188;
      for (int ch = 0; ch < 3; ++ch) {
        EXPECT_NEAR(a[ch], want, 1) << "x " << x << " y " << y << " channel " << ch;
        EXPECT_NEAR(a[ch], b[ch], 1) << "x " << x << " y " << y << " channel " << ch;
      }
      EXPECT_EQ(a[3], 255) << "x " << x << " y " << y;
    }
  }
}

// A frame whose output transform changes nothing still draws its scene into
// the scene target and runs the output pass from it into the swapchain
// image, and its records say so (the presented bytes: the test above).
TEST_F(OutputTransformTest, AnIdentityFrameDrawsTheSceneTargetAndRunsTheOutputPass) {
  const std::vector<uint8_t> identity = plain_frame();
  EXPECT_EQ(renderer->frame_stats().passes, (std::vector<std::string>{"upload", "scene[0]", "output_transform"}));
  std::vector<std::string> declared;
  for (const RGPass& p : renderer->render_graph().passes()) declared.push_back(p.name);
  EXPECT_EQ(declared, (std::vector<std::string>{"upload", "scene", "output_transform"}));
  const StageRecord* r = output_record();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->input.category, 1) << "the scene target";
  EXPECT_EQ(r->output.category, 4) << "the swapchain image";
  for (const StageRecord& s : renderer->frame_stats().stages) {
    if (s.name == "scene") {
      EXPECT_EQ(s.output.category, 1) << "the scene passes draw the scene target";
    }
  }
  ASSERT_EQ(identity.size(), 32u * 16u * 4u);
}

// An SDR scene stage is rgba8_unorm_srgb whatever the swapchain's channel
// order; a float (HDR) scene runs the output transform from its own target.
TEST_F(OutputTransformTest, AnHdrSceneRunsTheOutputPass) {
  EXPECT_EQ(renderer->stages().stages[0].format, gpu::TextureFormat::R8G8B8A8_UNORM_SRGB);
  testkit::stop_headless_renderer(device, renderer);
  gpu::DeviceDesc desc;
  desc.headless_width = 32;
  desc.headless_height = 16;
  device = gpu::Device::create(desc);
  ASSERT_TRUE(device);
  renderer = std::make_unique<SDLGpuRenderer>();
  RenderingConfig config;
  config.hdr = true;
  ASSERT_TRUE(renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", Vec2{32, 16}, config));
  RendererStretch stretch;
  stretch.aspect = 4;
  renderer->set_stretch(stretch);
  renderer->set_clear_color(Color{0, 0, 0, 1});
  renderer->request_frame_readback(true);
  plain_frame();
  EXPECT_EQ(renderer->stages().stages[0].format, gpu::TextureFormat::R16G16B16A16_FLOAT);
  const StageRecord* r = output_record();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->input.category, 1) << "the scene target";
}

}  // namespace
}  // namespace game

namespace game {
namespace {

// A design-size image shown at twice its size: under the "viewport" stretch
// mode every window pixel is one design pixel's (nearest), whatever the
// project's texture filter; under "canvas_items" the scene is already drawn
// at the window's size.
TEST(OutputTransformUpscale, TheViewportModeScalesUpWithoutBlending) {
  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  const std::string error = testkit::start_headless_renderer(32, 16, device, renderer);
  if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  testkit::stop_headless_renderer(device, renderer);
  gpu::DeviceDesc desc;
  desc.headless_width = 32;
  desc.headless_height = 16;
  device = gpu::Device::create(desc);
  ASSERT_TRUE(device);
  renderer = std::make_unique<SDLGpuRenderer>();
  RenderingConfig config;
  config.texture_filter = 1;  // linear
  ASSERT_TRUE(renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", Vec2{16, 8}, config));
  RendererStretch stretch;
  stretch.mode = 2;    // "viewport"
  stretch.aspect = 1;  // "keep"
  renderer->set_stretch(stretch);
  renderer->set_clear_color(Color{0, 0, 0, 1});
  renderer->request_frame_readback(true);
  renderer->begin_frame([](Vec2) { return Transform2D{}; });
  renderer->select_canvas_layer(0);
  // One-pixel columns, white on the even ones.
  for (int i = 0; i < 16; i += 2) {
    renderer->draw_quad(Transform2D{}, Rect2{static_cast<float>(i), 0, 1, 8}, Color{1, 1, 1, 1}, nullptr);
  }
  renderer->end_frame();
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
  ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
  ASSERT_EQ(w, 32u);
  ASSERT_EQ(h, 16u);
  for (uint32_t x = 0; x < 32; ++x) {
    const int expected = (x / 2) % 2 == 0 ? 255 : 0;
    EXPECT_EQ(pixels[(8 * w + x) * 4 + 1], expected) << "window column " << x;
  }
  testkit::stop_headless_renderer(device, renderer);
}

}  // namespace
}  // namespace game
