// Particles2D drawn on a headless device and read back: the particle's colour
// tints its texture, the sheet frame picks the tile, additive particles
// brighten what lies under them and ribbons cover the path behind a particle.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "assets/texture.h"
#include "gpu/device.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/sdl_gpu_renderer.h"
#include "scene/scene_tree.h"
#include "particles/particle_test_support.h"
#include "testkit/gpu_texture.h"
#include "testkit/headless_renderer.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

// Draws a single burst particle into a small square target and judges the result from a few
// sampled pixels. The fixture starts a device and renderer for each test, emitter() builds a node
// from JSON fragments and hangs it in the scene tree, the test calls burst(), and draw() renders
// the tree and copies the frame back for pixel() to sample. The emission rate is zero, so without
// the burst there would be nothing to see.
constexpr uint32_t kSize = 64;

class ParticlesGpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string error = testkit::start_headless_renderer(kSize, kSize, device, renderer);
    // No device means the machine can't run the test, so it is skipped; a device without a
    // renderer is a failure.
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    ASSERT_TRUE(renderer);
  }
  void TearDown() override {
    // The nodes hold raw pointers into textures, so the tree goes first, and the textures go
    // before the device they were uploaded to. This also runs after a skipped SetUp.
    tree.reset();
    textures.clear();
    testkit::stop_headless_renderer(device, renderer);
  }
  // The returned pointer is borrowed and stays valid as the vector grows, because the vector moves
  // only the unique_ptrs. texels needs w * h * 4 bytes.
  const Texture* texture(uint32_t w, uint32_t h, const std::vector<uint8_t>& texels) {
    textures.push_back(testkit::upload_rgba8_texture(*device, w, h, texels.data()));
    return textures.back().get();
  }
  // main must not be empty, because the text before it ends in a comma; extra and renderer_keys
  // may be, and get their comma only when used. The tree owns the returned node.
  Particles2D* emitter(const std::string& main, const std::string& extra, const std::string& renderer_keys,
                       const Texture* tex, Vec2 at) {
    const std::string text = R"({"dimension": "2d", "main": {"max_particles": 16, "seed": 3, "start_lifetime": 5, )" +
                             main + R"(}, "emission": {"rate_over_time": 0})" + (extra.empty() ? "" : ", " + extra) +
                             R"(, "renderer": {"texture": "t.png")" +
                             (renderer_keys.empty() ? "" : ", " + renderer_keys) + "}}";
    auto p = std::make_unique<Particles2D>("P");
    p->resource = particle_test::resource_of(text);
    p->texture = tex;
    p->set_position(at);
    auto* node = static_cast<Particles2D*>(tree->root()->add_child(std::move(p)));
    node->ready();
    return node;
  }
  std::array<int, 3> pixel(uint32_t x, uint32_t y) const {
    // Rows are read as tightly packed, four bytes per pixel. The swap gives callers red, green,
    // blue whichever channel order the target uses; alpha is dropped.
    const uint8_t* p = &pixels[(y * w + x) * 4];
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    return bgra ? std::array<int, 3>{p[2], p[1], p[0]} : std::array<int, 3>{p[0], p[1], p[2]};
  }
  void draw() {
    // Refreshes pixels, w, h and format together, so pixel() has meaning only after this has run.
    tree->render(*renderer);
    ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
    ASSERT_EQ(w, kSize);
  }

  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::vector<std::unique_ptr<Texture>> textures;
  std::unique_ptr<SceneTree> tree = std::make_unique<SceneTree>();
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
  testkit::LogCapture log;
};

TEST_F(ParticlesGpuTest, ARedParticleOfAWhiteTextureShowsRed) {
  const Texture* white = texture(1, 1, {255, 255, 255, 255});
  // A 16 px quad centred on 32 spans 24 to 40, so (32, 44) lies 4 px past its edge.
  Particles2D* p = emitter(R"("start_size": 16, "start_color": [1, 0, 0, 1])", "", "", white, {32, 32});
  p->burst(1);
  draw();
  const auto centre = pixel(32, 32);
  EXPECT_GE(centre[0], 250);
  EXPECT_LE(centre[1], 3);
  EXPECT_LE(centre[2], 3);
  EXPECT_EQ(pixel(4, 4)[0], 0);  // outside the 16 px quad
  EXPECT_EQ(pixel(32, 44)[0], 0);
}

TEST_F(ParticlesGpuTest, TheSheetFrameSelectsItsTile) {
  // Tile 0 red, tile 1 green.
  const Texture* sheet = texture(2, 1, {255, 0, 0, 255, 0, 255, 0, 255});
  // The constant 1 selects the last of the two tiles at once, so no time has to pass before
  // drawing.
  Particles2D* p = emitter(R"("start_size": 16)", R"("texture_sheet_animation": {"tiles": [2, 1], "frame_over_time": 1})",
                           "", sheet, {32, 32});
  p->burst(1);
  draw();
  const auto centre = pixel(32, 32);
  EXPECT_LE(centre[0], 3);
  EXPECT_GE(centre[1], 250);
}

TEST_F(ParticlesGpuTest, AdditiveParticlesBrightenTheGreyUnderThem) {
  renderer->set_clear_color(Color{0.2f, 0.2f, 0.2f, 1.0f});
  const Texture* white = texture(1, 1, {255, 255, 255, 255});
  Particles2D* p = emitter(R"("start_size": 16, "start_color": [0.3, 0.3, 0.3, 1])", "", R"("blend": "additive")",
                           white, {32, 32});
  p->burst(1);
  draw();
  const auto grey = pixel(4, 4);
  const auto lit = pixel(32, 32);
  // On a black background, adding and overwriting would look the same. With values stored as
  // given, overwriting turns 0.2 into 0.3, about 25 steps of 255, while adding reaches 0.5, about
  // 76; the margin of 40 separates the two.
  ASSERT_GT(grey[0], 20);
  for (int c = 0; c < 3; ++c) EXPECT_GT(lit[c], grey[c] + 40) << c;
  EXPECT_NEAR(lit[0], lit[2], 2);
}

TEST_F(ParticlesGpuTest, ARibbonCoversThePathBehindTheParticle) {
  const Texture* white = texture(1, 1, {255, 255, 255, 255});
  // At 60 px/s, half a second moves the head from x = 8 to 38, and the 0.5 s trail reaches back
  // over that path. The ribbon is 2 * 4 = 8 px wide, so it covers y from 28 to 36.
  Particles2D* p = emitter(R"("start_size": 4, "start_speed": 60, "start_color": [0, 1, 0, 1])",
                           R"("trails": {"lifetime": 0.5, "sections": 8, "width_over_trail": 2})", "", white,
                           {8, 32});
  p->burst(1);
  for (int i = 0; i < 30; ++i) p->process(1.0f / 60.0f);  // 30 px to the right
  draw();
  // The 4 px head quad spans only 36 to 40, so anything lit at x = 24 must come from the ribbon.
  EXPECT_GE(pixel(38, 32)[1], 250);  // the quad at the head
  EXPECT_GE(pixel(24, 32)[1], 200);  // the ribbon half way along the path
  EXPECT_GE(pixel(24, 34)[1], 200);  // 8 px wide
  EXPECT_EQ(pixel(24, 40)[1], 0);
  EXPECT_EQ(pixel(50, 32)[1], 0);    // nothing ahead
}

}  // namespace
}  // namespace game
