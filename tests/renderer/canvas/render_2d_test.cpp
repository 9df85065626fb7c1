// 2D frames on a headless device, read back and checked pixel by pixel:
// sprites from a texture, a coloured mesh, a tile chunk, batching into
// instanced draws, the stretch modes' viewports, and the mended faults (bad
// mesh indices, failed shaders tried again).
#include <SDL.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "assets/texture.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "renderer/canvas/buffer_growth.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/gpu_texture.h"
#include "testkit/log_capture.h"
#include "testkit/x11_video.h"

namespace game {
namespace {

struct Rgba {
  int r, g, b, a;
};

class Render2DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("TAVRIC_RENDER_DISABLE_SPRITE_BATCHING");
    ::unsetenv("TAVRIC_DEBUG_GPU_FAIL_AFTER_FRAMES");
    gpu::DeviceDesc desc;
    desc.headless_width = 64;
    desc.headless_height = 64;
    std::string error;
    device = gpu::Device::create(desc, &error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  }
  void TearDown() override {
    texture.reset();
    if (renderer) renderer->shutdown();
    renderer.reset();
    device.reset();
  }
  void init(Vec2 design = {64, 64}, uint8_t aspect = 4) {
    renderer = std::make_unique<SDLGpuRenderer>();
    ASSERT_TRUE(renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", design, RenderingConfig{}));
    RendererStretch s;
    s.aspect = aspect;
    renderer->set_stretch(s);
    renderer->set_clear_color(Color{0, 0, 0, 1});
    renderer->request_frame_readback(true);
  }
  // A 2x2 texture: red, green / blue, white (sRGB texels) by default.
  void make_texture() { texture = texture_of({255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}); }
  std::unique_ptr<Texture> texture_of(const std::array<uint8_t, 16>& texels) {
    return testkit::upload_rgba8_texture(*device, 2, 2, texels.data());
  }
  void frame(const std::function<void()>& draws) {
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    ASSERT_TRUE(renderer->frame_active());
    renderer->select_canvas_layer(0);
    draws();
    renderer->end_frame();
    ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
  }
  Rgba at(uint32_t x, uint32_t y) const {
    const uint8_t* p = &pixels[(y * w + x) * 4];
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    return bgra ? Rgba{p[2], p[1], p[0], p[3]} : Rgba{p[0], p[1], p[2], p[3]};
  }
  static bool near(Rgba got, Rgba want, int tol = 3) {
    return std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol;
  }

  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::unique_ptr<Texture> texture;
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
  testkit::LogCapture log;
};

#define EXPECT_PIXEL(x, y, want)                                                                    \
  do {                                                                                              \
    const Rgba got_ = at(x, y);                                                                     \
    EXPECT_TRUE(near(got_, want)) << "pixel (" << (x) << "," << (y) << ") = " << got_.r << "," << got_.g << "," \
                                  << got_.b << " want " << (want).r << "," << (want).g << "," << (want).b; \
  } while (0)

TEST_F(Render2DTest, SpriteQuadMeshAndTileChunkAppearWhereTheyWereDrawn) {
  init();
  make_texture();
  const TileChunkVertex tv[4] = {{0, 0, 0.5f, 0.5f}, {16, 0, 1.0f, 0.5f}, {0, 16, 0.5f, 1.0f}, {16, 16, 1.0f, 1.0f}};
  const uint16_t quad_idx[6] = {0, 1, 2, 2, 1, 3};
  const int chunk = renderer->create_tile_chunk_mesh(tv, 4, quad_idx, 6);
  ASSERT_NE(chunk, 0);
  MeshVertex2D mv[4];
  const float pos[4][2] = {{0, 0}, {16, 0}, {0, 16}, {16, 16}};
  for (int i = 0; i < 4; ++i) {
    mv[i].x = pos[i][0];
    mv[i].y = pos[i][1];
    mv[i].r = 1.0f;
    mv[i].g = 1.0f;
    mv[i].b = 0.0f;
  }
  frame([&] {
    Transform2D at_origin;
    // The whole 2x2 texture over (0,0)-(32,32), nearest texels per quadrant.
    renderer->draw_state_2d.texture_filter = 2;
    renderer->draw_sprite(at_origin, *texture, Rect2{0, 0, 1, 1}, Rect2{0, 0, 32, 32}, Color{1, 1, 1, 1}, nullptr,
                          false, 0);
    // An untextured magenta quad at (32,0)-(64,16).
    renderer->draw_quad(at_origin, Rect2{32, 0, 32, 16}, Color{1, 0, 1, 1}, nullptr);
    // A yellow coloured mesh at (32,32)-(48,48).
    Transform2D mesh_at;
    mesh_at.origin = {32, 32};
    renderer->draw_colored_mesh(mesh_at, mv, 4, quad_idx, 6, 0, Color{1, 1, 1, 1});
    // A tile chunk showing the white texel at (48,48)-(64,64), tinted cyan.
    Transform2D chunk_at;
    chunk_at.origin = {48, 48};
    renderer->draw_tile_chunk(chunk_at, *texture, chunk, Color{0, 1, 1, 1});
  });
  ASSERT_EQ(w, 64u);
  EXPECT_PIXEL(8, 8, (Rgba{255, 0, 0, 255}));
  EXPECT_PIXEL(24, 8, (Rgba{0, 255, 0, 255}));
  EXPECT_PIXEL(8, 24, (Rgba{0, 0, 255, 255}));
  EXPECT_PIXEL(24, 24, (Rgba{255, 255, 255, 255}));
  EXPECT_PIXEL(48, 8, (Rgba{255, 0, 255, 255}));
  EXPECT_PIXEL(48, 24, (Rgba{0, 0, 0, 255}));
  EXPECT_PIXEL(40, 40, (Rgba{255, 255, 0, 255}));
  EXPECT_PIXEL(56, 56, (Rgba{0, 255, 255, 255}));
  EXPECT_PIXEL(56, 40, (Rgba{0, 0, 0, 255}));
  const FrameStats2D& s = renderer->frame_stats();
  EXPECT_EQ(s.sprite_commands, 2u);
  EXPECT_EQ(s.mesh_commands, 1u);
  EXPECT_EQ(s.tile_chunk_commands, 1u);
  EXPECT_EQ(renderer->frames_presented(), 1u);
}

TEST_F(Render2DTest, RunsOfCompatibleSpritesBecomeOneInstancedDraw) {
  init();
  make_texture();
  frame([&] {
    Transform2D t;
    for (int i = 0; i < 3; ++i) {
      renderer->draw_sprite(t, *texture, Rect2{0.75f, 0.75f, 0.01f, 0.01f}, Rect2{i * 10.0f, 0, 8, 8},
                            Color{1, 0, 0, 1}, nullptr, false, 0);
    }
    // A UV span past one texture width takes the repeat sampler: another run.
    renderer->draw_sprite(t, *texture, Rect2{0.75f, 0.75f, 1.5f, 0.01f}, Rect2{0, 20, 8, 8}, Color{1, 0, 0, 1},
                          nullptr, false, 0);
    // Another blend starts a new run (of one: drawn alone).
    renderer->draw_sprite(t, *texture, Rect2{0.75f, 0.75f, 0.01f, 0.01f}, Rect2{40, 0, 8, 8}, Color{0, 1, 0, 1},
                          nullptr, false, 1);
  });
  const FrameStats2D& s = renderer->frame_stats();
  EXPECT_EQ(s.sprite_commands, 5u);
  EXPECT_EQ(s.batched_draw_calls, 1u);
  EXPECT_EQ(s.batched_sprite_commands, 3u);
  EXPECT_EQ(s.largest_batch, 3u);
  EXPECT_PIXEL(4, 4, (Rgba{255, 0, 0, 255}));
  EXPECT_PIXEL(24, 4, (Rgba{255, 0, 0, 255}));
  EXPECT_PIXEL(44, 4, (Rgba{0, 255, 0, 255}));
  EXPECT_PIXEL(34, 4, (Rgba{0, 0, 0, 255}));
}

// Sprite runs drawn as four vertices a sprite give what the instanced form
// (a unit quad and one instance a sprite) gives: the same bytes, the same
// statistics report and trace, and, when the run's buffer cannot be made,
// the same messages and the same fallback of every sprite drawn alone.
TEST_F(Render2DTest, SpriteRunsDrawWhatTheInstancedFormDraws) {
  init();
  renderer->set_project_shader_dir(TAVRIC_RENDER_TEST_SHADERS);
  renderer->set_command_trace_enabled(true);
  std::array<uint8_t, 64> texels{};
  for (int i = 0; i < 16; ++i) {
    texels[i * 4 + 0] = static_cast<uint8_t>(i * 16);
    texels[i * 4 + 1] = static_cast<uint8_t>(255 - i * 13);
    texels[i * 4 + 2] = static_cast<uint8_t>((i * 97) % 256);
    texels[i * 4 + 3] = 255;
  }
  texture = testkit::upload_rgba8_texture(*device, 4, 4, texels.data());
  auto green = texture_of({0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255});
  Material tint;
  tint.shader = "project/tint.frag";
  tint.textures[0] = green.get();
  struct Drawn {
    std::vector<uint8_t> pixels;
    std::string stats;
    std::vector<std::string> messages;
  };
  // Runs under a turned and zoomed camera: turned and scaled sprites, a
  // sub-rectangle of the texture, a transposed run, translucent colours, the
  // add and multiply blends, a material's batch variant; `count` sprites in
  // the first run.
  auto draw = [&](bool instanced, int count) {
    renderer->set_sprite_runs_instanced(instanced);
    log.clear();
    renderer->begin_frame([](Vec2) {
      Transform2D camera;
      camera.x_axis = {1.4f * std::cos(0.1f), 1.4f * std::sin(0.1f)};
      camera.y_axis = {-1.4f * std::sin(0.1f), 1.4f * std::cos(0.1f)};
      camera.origin = {5.3f, -2.7f};
      return camera;
    });
    EXPECT_TRUE(renderer->frame_active());
    renderer->select_canvas_layer(0);
    for (int i = 0; i < count; ++i) {
      Transform2D t;
      const float a = 0.3f * static_cast<float>(i % 7);
      t.x_axis = {std::cos(a), std::sin(a)};
      t.y_axis = {-std::sin(a), std::cos(a)};
      t.origin = {3.0f + static_cast<float>((i * 5) % 40), 2.0f + static_cast<float>((i * 3) % 30)};
      renderer->draw_sprite(t, *texture, Rect2{0.25f, 0, 0.5f, 0.75f}, Rect2{-2.5f, -1, 10.5f, 7.25f},
                            Color{1, 0.8f, 0.6f, 0.6f + 0.05f * static_cast<float>(i % 5)}, nullptr, false, 0);
    }
    for (int i = 0; i < 4; ++i) {
      Transform2D t;
      t.x_axis = {1.5f, 0};
      t.y_axis = {0.2f, 0.75f};
      t.origin = {4.0f + 9.0f * static_cast<float>(i), 30.5f};
      renderer->draw_sprite(t, *texture, Rect2{0, 0.25f, 1, 0.5f}, Rect2{0, 0, 6, 9}, Color{1, 1, 1, 1}, nullptr, true,
                            0);
    }
    for (uint32_t blend : {1u, 2u}) {
      for (int i = 0; i < 3; ++i) {
        renderer->draw_sprite(Transform2D{}, *texture, Rect2{0, 0, 1, 1},
                              Rect2{6.0f + 7.0f * static_cast<float>(i), 8.0f + 12.0f * static_cast<float>(blend), 9, 9},
                              Color{0.5f, 0.9f, 1, 0.7f}, nullptr, false, blend);
      }
    }
    for (int i = 0; i < 3; ++i) {
      renderer->draw_sprite(Transform2D{}, *texture, Rect2{0.5f, 0.5f, 0.5f, 0.5f},
                            Rect2{30.0f + 6.0f * static_cast<float>(i), 2, 5, 5}, Color{1, 1, 1, 1}, &tint, false, 0);
    }
    renderer->end_frame();
    Drawn out;
    EXPECT_TRUE(renderer->read_back_last_frame(out.pixels, w, h, format));
    nlohmann::json stats = nlohmann::json::parse(renderer->inspect_render_stats());
    stats.erase("frame_id");
    out.stats = stats.dump();
    for (const std::string& m : log.messages()) {
      if (m.find("[SDL]") != std::string::npos || m.find("[batch]") != std::string::npos) out.messages.push_back(m);
    }
    return out;
  };
  const Drawn part = draw(true, 12);
  const Drawn quads = draw(false, 12);
  // The first run takes the transposed sprites in too (16), then the two
  // blends and the material: four runs.
  EXPECT_EQ(renderer->frame_stats().batched_draw_calls, 4u) << quads.stats;
  EXPECT_EQ(renderer->frame_stats().largest_batch, 16u);
  ASSERT_EQ(quads.pixels.size(), 64u * 64u * 4u);
  EXPECT_EQ(quads.pixels, part.pixels);
  EXPECT_EQ(quads.stats, part.stats);
  EXPECT_TRUE(quads.messages.empty()) << testing::PrintToString(quads.messages);
  EXPECT_TRUE(part.messages.empty()) << testing::PrintToString(part.messages);

  // 600 sprites in the first run need a buffer above the limit in either
  // form: the frame draws every sprite alone and says why.
  device->set_buffer_size_limit(64 * 1024);
  const Drawn part_failed = draw(true, 600);
  const Drawn quads_failed = draw(false, 600);
  EXPECT_EQ(renderer->frame_stats().batched_draw_calls, 0u);
  EXPECT_EQ(renderer->frame_stats().sprite_commands, 613u);
  ASSERT_FALSE(quads_failed.messages.empty());
  EXPECT_EQ(quads_failed.messages[0],
            "[SDL] SDL_CreateGPUBuffer (sprite instance) failed: create_buffer: out of device memory (test limit)");
  EXPECT_EQ(quads_failed.messages, part_failed.messages);
  EXPECT_EQ(quads_failed.pixels, part_failed.pixels);
  EXPECT_EQ(quads_failed.stats, part_failed.stats);
  // The next frame that fits batches again.
  const Drawn again = draw(false, 12);
  EXPECT_EQ(renderer->frame_stats().batched_draw_calls, 4u);
  EXPECT_EQ(again.pixels, part.pixels);
  device->set_buffer_size_limit(0);
  green.reset();
}

TEST_F(Render2DTest, BatchingSwitchedOffDrawsEverySpriteAlone) {
  // Any value but one starting with '0' (or an empty one) turns it off.
  const std::pair<const char*, bool> cases[] = {{"1", false}, {"yes", false}, {"0", true}, {"00", true}, {"", true}};
  for (const auto& [value, batched] : cases) {
    SCOPED_TRACE(std::string("TAVRIC_RENDER_DISABLE_SPRITE_BATCHING=") + value);
    if (renderer) renderer->shutdown();
    ::setenv("TAVRIC_RENDER_DISABLE_SPRITE_BATCHING", value, 1);
    init();
    ::unsetenv("TAVRIC_RENDER_DISABLE_SPRITE_BATCHING");
    frame([&] {
      for (int i = 0; i < 3; ++i) {
        renderer->draw_quad(Transform2D{}, Rect2{i * 10.0f, 0, 8, 8}, Color{1, 1, 1, 1}, nullptr);
      }
    });
    EXPECT_EQ(renderer->frame_stats().batched_draw_calls, batched ? 1u : 0u);
    EXPECT_PIXEL(24, 4, (Rgba{255, 255, 255, 255}));
  }
}

// A sprite drawn alone is placed by its own projection, a run by its
// instances: under a moved and zoomed camera, snapped or not, both land on
// the same pixels.
TEST_F(Render2DTest, ASpriteDrawnAloneAndInARunLandWhereTheCameraPutsThem) {
  for (const bool snap : {false, true}) {
    for (const int batched : {1, 3}) {
      SCOPED_TRACE(std::string(snap ? "snapped, " : "") + (batched > 1 ? "a run" : "alone"));
      RenderingConfig config;
      config.snap_2d_transforms_to_pixel = snap;
      renderer = std::make_unique<SDLGpuRenderer>();
      ASSERT_TRUE(renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", Vec2{64, 64}, config));
      renderer->set_clear_color(Color{0, 0, 0, 1});
      renderer->request_frame_readback(true);
      renderer->begin_frame([](Vec2) {
        Transform2D camera;  // zoom 2, then 8 px right and 4 px down
        camera.x_axis = {2, 0};
        camera.y_axis = {0, 2};
        camera.origin = {8, 4};
        return camera;
      });
      ASSERT_TRUE(renderer->frame_active());
      renderer->select_canvas_layer(0);
      Transform2D t;
      t.origin = {4.3f, 6.2f};
      // The first sprite: 8 x 6 canvas pixels at (4.3, 6.2) -> (16.6, 16.4)-(32.6, 28.4) on the target.
      for (int i = 0; i < batched; ++i) {
        renderer->draw_quad(t, Rect2{i * 12.0f, 0, 8, 6}, Color{1, 1, 1, 1}, nullptr);
      }
      renderer->end_frame();
      ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
      EXPECT_EQ(renderer->frame_stats().batched_draw_calls, batched > 1 ? 1u : 0u);
      EXPECT_PIXEL(24, 22, (Rgba{255, 255, 255, 255}));
      EXPECT_PIXEL(18, 18, (Rgba{255, 255, 255, 255}));
      EXPECT_PIXEL(31, 27, (Rgba{255, 255, 255, 255}));
      EXPECT_PIXEL(14, 22, (Rgba{0, 0, 0, 255}));
      EXPECT_PIXEL(24, 14, (Rgba{0, 0, 0, 255}));
      EXPECT_PIXEL(34, 22, (Rgba{0, 0, 0, 255}));
      EXPECT_PIXEL(24, 30, (Rgba{0, 0, 0, 255}));
      renderer->shutdown();
    }
  }
}

// A run given to draw_sprites records what one draw_sprite per entry does:
// the same commands (trace, culling, opacity, above the UI) and pixels.
TEST_F(Render2DTest, DrawSpritesRecordsWhatOneDrawSpritePerEntryRecords) {
  init();
  make_texture();
  std::vector<SpriteDraw2D> run;
  for (int i = 0; i < 5; ++i) {
    SpriteDraw2D s;
    s.transform = Transform2D::from_rotation_scale({6.0f + i * 11.0f, 10.0f + i * 3.5f}, 0.3f * i, {1.0f, 1.0f});
    s.uv_rect = i % 2 == 0 ? Rect2{0, 0, 1, 1} : Rect2{0.5f, 0, 0.5f, 0.5f};
    s.color = Color{1.0f, 0.2f * i, 0.5f, 0.8f};
    run.push_back(s);
  }
  run.push_back(SpriteDraw2D{});
  run.back().transform.origin = {500, 500};  // off the canvas: culled
  for (const bool above_ui : {false, true}) {
    SCOPED_TRACE(above_ui ? "above the UI" : "in the scene");
    std::vector<std::vector<uint8_t>> images;
    std::vector<std::vector<std::string>> traces;
    std::vector<std::array<uint64_t, 4>> counts;
    for (const bool one_call : {false, true}) {
      renderer->set_command_trace_enabled(true);
      frame([&] {
        renderer->draw_state_2d.alpha = 0.75f;
        renderer->set_draw_above_ui(above_ui);
        const Rect2 quad{-4, -3, 8, 6};
        if (one_call) {
          renderer->draw_sprites(*texture, run.data(), run.size(), quad, nullptr, false, kBlendAdd);
        } else {
          for (const SpriteDraw2D& s : run) {
            renderer->draw_sprite(s.transform, *texture, s.uv_rect, quad, s.color, nullptr, false, kBlendAdd);
          }
        }
        renderer->set_draw_above_ui(false);
        renderer->draw_state_2d.alpha = 1.0f;
      });
      images.push_back(pixels);
      traces.push_back(renderer->frame_stats().trace);
      const FrameStats2D& st = renderer->frame_stats();
      counts.push_back({st.sprite_commands, st.culled_commands, st.above_ui_commands, st.batched_sprite_commands});
      // Culling happens in the scene only; above the UI every sprite is kept.
      EXPECT_EQ(st.sprite_commands, above_ui ? 6u : 5u);
      EXPECT_EQ(st.above_ui_commands, above_ui ? 6u : 0u);
    }
    EXPECT_EQ(traces[0], traces[1]);
    EXPECT_EQ(counts[0], counts[1]);
    EXPECT_TRUE(images[0] == images[1]);
    EXPECT_FALSE(at(6, 10).r == 0 && at(6, 10).g == 0 && at(6, 10).b == 0);
  }
}

TEST_F(Render2DTest, KeepAspectLetterboxesTheCanvas) {
  init(Vec2{32, 16}, 1);  // "keep": 2:1 in a 64x64 drawable
  frame([&] { renderer->draw_quad(Transform2D{}, Rect2{0, 0, 32, 16}, Color{1, 1, 1, 1}, nullptr); });
  const Rect2 v = renderer->frame_viewport();
  EXPECT_EQ(v, (Rect2{0, 16, 64, 32}));
  EXPECT_PIXEL(32, 8, (Rgba{0, 0, 0, 255}));    // bar
  EXPECT_PIXEL(32, 32, (Rgba{255, 255, 255, 255}));  // canvas
  EXPECT_PIXEL(32, 56, (Rgba{0, 0, 0, 255}));   // bar
}

TEST(FrameBuffers, CapacityDoublesFrom256UntilItHoldsTheFrame) {
  struct Case {
    uint32_t capacity;
    size_t count;
    uint32_t element;
    uint64_t want;
  };
  const Case cases[] = {
      {0, 1, 48, 256},    {0, 256, 48, 256},   {0, 257, 48, 512},      {0, 300, 48, 512},
      {300, 1000, 2, 1200}, {256, 256, 4, 256}, {0, 0x7FFFFFFFu / 76 + 1, 76, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(grown_buffer_capacity(c.capacity, c.count, c.element), c.want) << c.capacity << " for " << c.count;
  }
}

TEST(RenderStretch, ViewportsAndLogicalSizesOfTheDisplaySection) {
  // 320x180 in 1366x768.
  const Rect2 keep = stretch_viewport_rect(1, 1366, 768, 320, 180);
  EXPECT_NEAR(keep.x, (1366 - 768 * 320.0f / 180.0f) / 2, 1e-3);
  EXPECT_FLOAT_EQ(keep.y, 0.0f);
  EXPECT_NEAR(keep.w, 768 * 320.0f / 180.0f, 1e-3);
  EXPECT_FLOAT_EQ(keep.h, 768.0f);
  EXPECT_EQ(integer_scale_viewport(Rect2{0, 0, 1366, 768}, 320, 180), (Rect2{43, 24, 1280, 720}));
  EXPECT_EQ(stretch_viewport_rect(0, 1366, 768, 320, 180), (Rect2{523, 294, 320, 180}));
  EXPECT_EQ(stretch_viewport_rect(4, 1366, 768, 320, 180), (Rect2{0, 0, 1366, 768}));
  const Vec2 expand = stretch_logical_size(4, 1366, 768, 320, 180);
  EXPECT_NEAR(expand.x, 1366.0f / 768.0f * 180.0f, 1e-3);
  EXPECT_FLOAT_EQ(expand.y, 180.0f);
  EXPECT_EQ(stretch_logical_size(1, 1366, 768, 320, 180), (Vec2{320, 180}));
  EXPECT_EQ(stretch_logical_size(2, 640, 640, 320, 180), (Vec2{320, 320}));
  EXPECT_EQ(stretch_logical_size(3, 640, 640, 320, 180), (Vec2{180, 180}));
  EXPECT_EQ(stretch_viewport_rect(1, 0, 768, 320, 180), (Rect2{0, 0, 0, 768}));
}

// A 2D camera's origin snaps to a whole target pixel: at half a pixel an even
// viewport rounds down and an odd one up; the logical size scales first.
TEST(RenderStretch, CameraOriginsSnapToWholePixels) {
  struct Case {
    const char* what;
    float origin;
    Rect2 viewport;
    Vec2 logical;
    float snapped;
  };
  const Case cases[] = {
      {"even, half a pixel", 10.5f, {0, 0, 320, 180}, {320, 180}, 10.0f},
      {"even, past half", 10.6f, {0, 0, 320, 180}, {320, 180}, 11.0f},
      {"odd, a fifth", 10.2f, {0, 0, 321, 181}, {321, 181}, 11.0f},
      {"even, doubled", 5.3f, {0, 0, 640, 360}, {320, 180}, 5.5f},
      {"even, offset viewport", 10.5f, {3, 0, 320, 180}, {320, 180}, 10.0f},
  };
  for (const Case& c : cases) {
    Transform2D t;
    t.origin = {c.origin, c.origin};
    snap_origin_to_pixels(t, c.logical, c.viewport);
    EXPECT_FLOAT_EQ(t.origin.x, c.snapped) << c.what;
  }
  Transform2D t;
  t.origin = {10.5f, 10.5f};
  snap_origin_to_pixels(t, {0, 180}, {0, 0, 320, 180});  // no logical width: unchanged
  EXPECT_EQ(t.origin, (Vec2{10.5f, 10.5f}));
}

TEST_F(Render2DTest, ViewportModeWithIntegerScaleRendersTheDesignSize) {
  device->set_headless_size(1366, 768);
  renderer = std::make_unique<SDLGpuRenderer>();
  ASSERT_TRUE(renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", Vec2{320, 180}, RenderingConfig{}));
  RendererStretch s;
  s.mode = 2;
  s.aspect = 1;
  s.scale_mode = 1;
  renderer->set_stretch(s);
  renderer->request_frame_readback(true);
  frame([&] { renderer->draw_quad(Transform2D{}, Rect2{0, 0, 320, 180}, Color{1, 1, 1, 1}, nullptr); });
  EXPECT_EQ(renderer->frame_viewport(), (Rect2{43, 24, 1280, 720}));
  EXPECT_EQ(renderer->scene_target_size(), (Vec2{320, 180}));
  EXPECT_PIXEL(42, 400, (Rgba{0, 0, 0, 255}));
  EXPECT_PIXEL(44, 400, (Rgba{255, 255, 255, 255}));
  EXPECT_PIXEL(600, 23, (Rgba{0, 0, 0, 255}));
  EXPECT_PIXEL(600, 25, (Rgba{255, 255, 255, 255}));
}

TEST_F(Render2DTest, SubpixelScrollingInViewportMode) {
  device->set_headless_size(1366, 768);
  renderer = std::make_unique<SDLGpuRenderer>();
  ASSERT_TRUE(renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", Vec2{320, 180}, {}));
  RendererStretch s;
  s.mode = 2;
  s.aspect = 1;
  s.scale_mode = 1;
  s.subpixel_scroll = true;
  renderer->set_stretch(s);
  auto camera = [](Vec2) {
    Transform2D t;
    t.origin = {-10.25f, 3.5f};
    return t;
  };
  renderer->begin_frame(camera);
  ASSERT_TRUE(renderer->frame_active());
  EXPECT_TRUE(renderer->subpixel_active());
  EXPECT_EQ(renderer->scene_target_size(), (Vec2{321, 181}));
  EXPECT_EQ(renderer->subpixel_offset(), (Vec2{0.25f, 0.5f}));
  EXPECT_EQ(renderer->frame_viewport(), (Rect2{43, 24, 1280, 720}));
  renderer->end_frame();
  // A postprocess Material stops it, with one warning however many frames.
  Material m;
  m.shader = "project/missing.frag";
  renderer->set_postprocess_material(&m);
  for (int i = 0; i < 3; ++i) {
    renderer->begin_frame(camera);
    EXPECT_FALSE(renderer->subpixel_active());
    EXPECT_EQ(renderer->subpixel_inactive_reason(), "postprocess_material");
    EXPECT_EQ(renderer->scene_target_size(), (Vec2{320, 180}));
    renderer->end_frame();
  }
  EXPECT_EQ(log.count("render.subpixel_scroll.postprocess_material"), 1);
  // Not in "canvas_items" mode.
  renderer->set_postprocess_material(nullptr);
  s.mode = 1;
  renderer->set_stretch(s);
  renderer->begin_frame(camera);
  EXPECT_EQ(renderer->subpixel_inactive_reason(), "stretch_mode_not_viewport");
  EXPECT_EQ(renderer->subpixel_offset(), (Vec2{0, 0}));
  renderer->end_frame();
}

TEST_F(Render2DTest, TheQueueWarningComesEveryFrameOverTheLimit) {
  ::setenv("TAVRIC_RENDER_QUEUE_COMMAND_WARN", "10", 1);
  init();
  ::unsetenv("TAVRIC_RENDER_QUEUE_COMMAND_WARN");
  for (int f = 0; f < 2; ++f) {
    frame([&] {
      for (int i = 0; i < 20; ++i) renderer->draw_quad(Transform2D{}, Rect2{0, 0, 1, 1}, Color{1, 1, 1, 1}, nullptr);
    });
  }
  EXPECT_EQ(log.count("render queue command count 20 exceeds TAVRIC_RENDER_QUEUE_COMMAND_WARN=10"), 2);
  // Exactly at the limit is not over it.
  frame([&] {
    for (int i = 0; i < 10; ++i) renderer->draw_quad(Transform2D{}, Rect2{0, 0, 1, 1}, Color{1, 1, 1, 1}, nullptr);
  });
  EXPECT_EQ(log.count("render queue command count"), 2);
}

TEST_F(Render2DTest, TheStagingWarningGivesWayToTheCommandWarning) {
  // One triangle: 3 vertices of 48 bytes and 3 indices of 2, 150 bytes.
  const MeshVertex2D tri[3] = {{0, 0}, {8, 0}, {0, 8}};
  const uint16_t idx[3] = {0, 1, 2};
  ::setenv("TAVRIC_RENDER_STAGING_WARN_BYTES", "149", 1);
  ::setenv("TAVRIC_RENDER_QUEUE_COMMAND_WARN", "3", 1);
  init();
  ::unsetenv("TAVRIC_RENDER_STAGING_WARN_BYTES");
  ::unsetenv("TAVRIC_RENDER_QUEUE_COMMAND_WARN");
  frame([&] { renderer->draw_colored_mesh(Transform2D{}, tri, 3, idx, 3, 0, Color{1, 1, 1, 1}); });
  EXPECT_EQ(log.count("render staging bytes 150 exceeds TAVRIC_RENDER_STAGING_WARN_BYTES=149"), 1);
  EXPECT_EQ(renderer->frame_stats().staging_vbuf_bytes, 144u);
  EXPECT_EQ(renderer->frame_stats().staging_ibuf_bytes, 6u);
  // Both limits exceeded: only the command warning, at most one a frame.
  frame([&] {
    for (int i = 0; i < 4; ++i) renderer->draw_colored_mesh(Transform2D{}, tri, 3, idx, 3, 0, Color{1, 1, 1, 1});
  });
  EXPECT_EQ(log.count("render queue command count 4 exceeds TAVRIC_RENDER_QUEUE_COMMAND_WARN=3"), 1);
  EXPECT_EQ(log.count("render staging bytes"), 1);
  // The reserved command capacity counts 1000 bytes a command.
  const uint64_t capacity = renderer->frame_stats().queue_capacity_bytes;
  EXPECT_EQ(capacity % 1000, 0u) << capacity;
  EXPECT_GE(capacity, 4000u);
}

TEST_F(Render2DTest, StagingBytesExactlyAtTheLimitAreNotWarned) {
  const MeshVertex2D tri[3] = {{0, 0}, {8, 0}, {0, 8}};
  const uint16_t idx[3] = {0, 1, 2};
  ::setenv("TAVRIC_RENDER_STAGING_WARN_BYTES", "150", 1);
  init();
  ::unsetenv("TAVRIC_RENDER_STAGING_WARN_BYTES");
  frame([&] { renderer->draw_colored_mesh(Transform2D{}, tri, 3, idx, 3, 0, Color{1, 1, 1, 1}); });
  EXPECT_EQ(log.count("render staging bytes"), 0) << "exactly at the limit is not over it";
}

TEST_F(Render2DTest, DrawsAboveTheUiGoOverTheFinishedImageUnconverted) {
  init(Vec2{64, 64}, 1);
  make_texture();
  frame([&] {
    renderer->draw_quad(Transform2D{}, Rect2{0, 0, 64, 64}, Color{0, 0, 1, 1}, nullptr);
    renderer->set_draw_above_ui(true);
    // Two sprites (one instanced run) and a quad, in the sRGB-encoded stage.
    for (int i = 0; i < 2; ++i) {
      renderer->draw_sprite(Transform2D{}, *texture, Rect2{0.75f, 0.75f, 0.01f, 0.01f}, Rect2{i * 10.0f, 0, 8, 8},
                            Color{0.5f, 0.5f, 0.5f, 1}, nullptr, false, 0);
    }
    renderer->draw_quad(Transform2D{}, Rect2{40, 40, 8, 8}, Color{0.5f, 0, 0, 1}, nullptr);
    renderer->set_draw_above_ui(false);
  });
  EXPECT_EQ(renderer->frame_stats().passes,
            (std::vector<std::string>{"upload", "scene[0]", "output_transform", "above_ui"}));
  EXPECT_EQ(renderer->frame_stats().above_ui_commands, 3u);
  EXPECT_EQ(renderer->frame_stats().batched_draw_calls, 1u);
  // 0.5 is written as it stands into the encoded stage: 128, not linear 0.5's 188.
  EXPECT_PIXEL(4, 4, (Rgba{128, 128, 128, 255}));
  EXPECT_PIXEL(14, 4, (Rgba{128, 128, 128, 255}));
  EXPECT_PIXEL(44, 44, (Rgba{128, 0, 0, 255}));
  EXPECT_PIXEL(30, 30, (Rgba{0, 0, 255, 255}));
}

TEST_F(Render2DTest, MeshIndicesBeyondTheVerticesDropTheDrawAndWarnOnce) {
  init();
  MeshVertex2D mv[3];
  mv[1].x = 16;
  mv[2].y = 16;
  // Index 3 of three vertices is the first one past the end.
  const uint16_t bad[3] = {0, 1, 3};
  const uint16_t last[3] = {0, 1, 2};
  for (int i = 0; i < 2; ++i) {
    frame([&] { renderer->draw_colored_mesh(Transform2D{}, mv, 3, bad, 3, 0, Color{1, 1, 1, 1}); });
    EXPECT_EQ(renderer->frame_stats().mesh_commands, 0u);
  }
  EXPECT_EQ(log.count("an index is beyond the 3 vertices"), 1);
  frame([&] { renderer->draw_colored_mesh(Transform2D{}, mv, 3, last, 3, 0, Color{1, 1, 1, 1}); });
  EXPECT_EQ(renderer->frame_stats().mesh_commands, 1u);
  const TileChunkVertex tv[3] = {};
  EXPECT_EQ(renderer->create_tile_chunk_mesh(tv, 3, bad, 3), 0);
  EXPECT_EQ(log.count("create_tile_chunk_mesh: an index is beyond"), 1);
  EXPECT_NE(renderer->create_tile_chunk_mesh(tv, 3, last, 3), 0);
}

// A material whose shader is missing is skipped, and looked for again next
// frame: a shader build that lands while the game runs is picked up.
TEST_F(Render2DTest, AFailedShaderIsTriedAgainNextFrame) {
  init();
  Material missing;
  missing.shader = "no_such_material.frag";
  for (int i = 0; i < 3; ++i) {
    frame([&] { renderer->draw_quad(Transform2D{}, Rect2{0, 0, 8, 8}, Color{1, 1, 1, 1}, &missing); });
  }
  EXPECT_EQ(log.count("[shader] failed to read"), 3);
  const uint64_t attempts = renderer->shader_load_attempts();
  frame([&] { renderer->draw_quad(Transform2D{}, Rect2{0, 0, 8, 8}, Color{1, 1, 1, 1}, &missing); });
  EXPECT_EQ(renderer->shader_load_attempts(), attempts + 1);
  EXPECT_PIXEL(4, 4, (Rgba{0, 0, 0, 255}));
}

// The postprocess Material is drawn with source-alpha blending over its
// cleared target: half-transparent red over opaque black is half red and
// stays opaque (blending off would give full red at half alpha).
TEST_F(Render2DTest, APostprocessMaterialBlendsOverItsClearedTarget) {
  init();
  renderer->set_project_shader_dir(TAVRIC_RENDER_TEST_SHADERS);
  Material half;
  half.shader = "project/half_red.frag";
  renderer->set_postprocess_material(&half);
  frame([&] { renderer->draw_quad(Transform2D{}, Rect2{0, 0, 64, 64}, Color{0, 0, 1, 1}, nullptr); });
  ASSERT_EQ(renderer->frame_stats().passes,
            (std::vector<std::string>{"upload", "scene[0]", "output_transform", "postprocess_material"}));
  const Rgba c = at(32, 32);
  EXPECT_NEAR(c.r, 128, 6);
  EXPECT_EQ(c.g, 0);
  EXPECT_EQ(c.b, 0);
  EXPECT_EQ(c.a, 255);
  // It ran, but not under HDR output: the statistics note nothing.
  EXPECT_FALSE(renderer->hdr_path().postprocess_material);
}

TEST_F(Render2DTest, APostprocessMaterialFromTheProjectShadersDrawsTheOutput) {
  init();
  renderer->set_project_shader_dir(TAVRIC_RENDER_TEST_SHADERS);
  Material invert;
  invert.shader = "project/invert.frag";
  invert.params = {1, 0, 0, 0};
  renderer->set_postprocess_material(&invert);
  frame([&] { renderer->draw_quad(Transform2D{}, Rect2{0, 0, 32, 64}, Color{1, 0, 0, 1}, nullptr); });
  EXPECT_PIXEL(16, 32, (Rgba{0, 255, 255, 255}));
  EXPECT_PIXEL(48, 32, (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(renderer->frame_stats().passes,
            (std::vector<std::string>{"upload", "scene[0]", "output_transform", "postprocess_material"}));
  // The post settings' parameters win over the Material's own when set.
  PostSettings post;
  post.postprocess_declared = true;
  post.postprocess_params = {0, 0, 0, 0};
  renderer->set_post_settings(post);
  frame([&] { renderer->draw_quad(Transform2D{}, Rect2{0, 0, 32, 64}, Color{1, 0, 0, 1}, nullptr); });
  EXPECT_PIXEL(16, 32, (Rgba{255, 0, 0, 255}));
  // Gone: the output transform writes the swapchain again.
  renderer->set_postprocess_material(nullptr);
  frame([&] {});
  EXPECT_EQ(renderer->frame_stats().passes, (std::vector<std::string>{"upload", "scene[0]", "output_transform"}));
}

// The UI layer is chosen again every frame: a frame whose UI root is gone
// sizes its above-UI draws and backdrop blur by the default layer, not by
// the layer of a UI that drew in an earlier frame.
TEST_F(Render2DTest, EachFrameStartsOnTheDefaultUiLayer) {
  init();
  renderer->set_ui_canvas_layer(3);
  frame([&] { EXPECT_EQ(renderer->ui_canvas_layer(), 0); });
  frame([&] {
    renderer->set_ui_canvas_layer(2);
    EXPECT_EQ(renderer->ui_canvas_layer(), 2);
  });
  frame([&] { EXPECT_EQ(renderer->ui_canvas_layer(), 0); });
}

// The pointer reaches the shaders in logical units: the window's points
// scaled axis by axis to the logical size (here a 128 x 32 point window over
// a 64 x 64 logical canvas halves x and doubles y).
TEST_F(Render2DTest, ThePointerReachesThePostprocessAndUiShadersInLogicalUnits) {
  init();
  make_texture();
  renderer->set_project_shader_dir(TAVRIC_RENDER_TEST_SHADERS);
  Material probe;
  probe.shader = "project/mouse_probe.frag";
  renderer->set_postprocess_material(&probe);
  renderer->set_window_mouse({100, 12}, {128, 32});
  frame([] {});
  EXPECT_FLOAT_EQ(renderer->mouse_logical().x, 50.0f);
  EXPECT_FLOAT_EQ(renderer->mouse_logical().y, 24.0f);
  EXPECT_PIXEL(49, 23, (Rgba{255, 255, 255, 255}));
  EXPECT_PIXEL(50, 23, (Rgba{0, 255, 255, 255}));
  EXPECT_PIXEL(49, 24, (Rgba{255, 0, 255, 255}));
  // A window not yet sized leaves the points as they are.
  renderer->set_window_mouse({10, 20}, {0, 0});
  frame([] {});
  EXPECT_PIXEL(9, 19, (Rgba{255, 255, 255, 255}));
  EXPECT_PIXEL(10, 20, (Rgba{0, 0, 255, 255}));
  renderer->set_postprocess_material(nullptr);

  renderer->set_window_mouse({40, 8}, {64, 32});
  frame([&] {
    renderer->draw_ui_material(0, 0, 64, 64, *texture, Color{1, 1, 1, 1}, "project/mouse_ui_probe.frag", {0, 0, 0, 0},
                               UITransform{});
  });
  EXPECT_PIXEL(39, 15, (Rgba{255, 255, 0, 255}));
  EXPECT_PIXEL(40, 15, (Rgba{0, 255, 0, 255}));
  EXPECT_PIXEL(39, 16, (Rgba{255, 0, 0, 255}));
}

// The UI pass binds one texture: a UI shader that declares more is told about
// once per shader name, and still draws.
TEST_F(Render2DTest, AUiShaderWithExtraSamplersIsWarnedOncePerName) {
  init();
  make_texture();
  renderer->set_project_shader_dir(TAVRIC_RENDER_TEST_SHADERS);
  for (int i = 0; i < 2; ++i) {
    frame([&] {
      for (const char* shader : {"project/two_textures.frag", "project/mouse_ui_probe.frag"}) {
        renderer->draw_ui_material(0, 0, 64, 64, *texture, Color{1, 1, 1, 1}, shader, {0, 0, 0, 0}, UITransform{});
      }
    });
  }
  EXPECT_EQ(log.count("[shader] UI shader project/two_textures.frag declares 2 samplers; the UI pass binds one (t0), "
                      "extra samplers read nothing (docs/ui-materials.md)"),
            1);
  EXPECT_EQ(log.count("[shader] UI shader"), 1);
}

TEST_F(Render2DTest, AMissingPostprocessMaterialLeavesThePlainOutput) {
  init();
  Material missing;
  missing.shader = "project/missing.frag";
  renderer->set_postprocess_material(&missing);
  frame([&] { renderer->draw_quad(Transform2D{}, Rect2{0, 0, 32, 64}, Color{1, 0, 0, 1}, nullptr); });
  EXPECT_PIXEL(16, 32, (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(renderer->frame_stats().passes, (std::vector<std::string>{"upload", "scene[0]", "output_transform"}));
}

TEST_F(Render2DTest, MaterialSpritesBatchThroughTheirBatchVariantWithTheirExtraTextures) {
  init();
  renderer->set_project_shader_dir(TAVRIC_RENDER_TEST_SHADERS);
  make_texture();
  // All green: the extra texture turns the white texel green.
  auto green = texture_of({0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255});
  Material tint;
  tint.shader = "project/tint.frag";
  tint.textures[0] = green.get();
  Material plain;
  plain.shader = "project/plain_material.frag";
  const Rect2 white_texel{0.75f, 0.75f, 0.01f, 0.01f};
  frame([&] {
    for (int i = 0; i < 3; ++i) {
      renderer->draw_sprite(Transform2D{}, *texture, white_texel, Rect2{i * 10.0f, 0, 8, 8}, Color{1, 1, 1, 1}, &tint,
                            false, 0);
    }
  });
  EXPECT_EQ(renderer->frame_stats().batched_draw_calls, 1u);
  EXPECT_EQ(renderer->frame_stats().batched_sprite_commands, 3u);
  EXPECT_PIXEL(24, 4, (Rgba{0, 255, 0, 255}));
  // A Material without a batch variant is drawn alone and breaks the run.
  frame([&] {
    const Material* materials[5] = {nullptr, nullptr, &plain, nullptr, nullptr};
    for (int i = 0; i < 5; ++i) {
      renderer->draw_sprite(Transform2D{}, *texture, white_texel, Rect2{i * 10.0f, 20, 8, 8}, Color{1, 0, 0, 1},
                            materials[i], false, 0);
    }
  });
  EXPECT_EQ(renderer->frame_stats().batched_draw_calls, 2u);
  EXPECT_EQ(renderer->frame_stats().batched_sprite_commands, 4u);
  EXPECT_EQ(renderer->frame_stats().draw_calls, 3u);  // two batches and one quad: the 2D list's draws
  EXPECT_PIXEL(24, 24, (Rgba{255, 0, 0, 255}));
  green.reset();
}

TEST_F(Render2DTest, CommandTraceAndCullingAtRecording) {
  init();
  renderer->set_command_trace_enabled(true);
  frame([&] {
    renderer->draw_quad(Transform2D{}, Rect2{0, 0, 8, 8}, Color{1, 1, 1, 1}, nullptr);
    // Entirely outside the 64x64 view: dropped at recording.
    renderer->draw_quad(Transform2D{}, Rect2{100, 0, 8, 8}, Color{1, 1, 1, 1}, nullptr);
    // Touching the edge exactly is kept.
    renderer->draw_quad(Transform2D{}, Rect2{64, 0, 8, 8}, Color{1, 1, 1, 1}, nullptr);
    renderer->set_draw_above_ui(true);
    renderer->set_draw_above_ui(false);
  });
  const FrameStats2D& s = renderer->frame_stats();
  EXPECT_EQ(s.culled_commands, 1u);
  ASSERT_EQ(s.trace.size(), 2u);
  EXPECT_EQ(s.trace[0], "{\"layer\":0,\"kind\":\"Sprite\",\"mvp_origin\":[0.000,0.000],\"sampler\":\"linear_clamp\"}");
  Rect2 view{};
  EXPECT_TRUE(renderer->view_rect_2d(view));
  EXPECT_EQ(view, (Rect2{0, 0, 64, 64}));
  // A UV span beyond one texture repeats; the nearest filter picks the nearest sampler.
  renderer->draw_state_2d.texture_filter = 2;
  make_texture();
  frame([&] {
    renderer->draw_sprite(Transform2D{}, *texture, Rect2{0, 0, 1.5f, 1}, Rect2{0, 0, 8, 8}, Color{1, 1, 1, 1}, nullptr,
                          false, 0);
  });
  ASSERT_EQ(renderer->frame_stats().trace.size(), 1u);
  EXPECT_NE(renderer->frame_stats().trace[0].find("nearest_repeat"), std::string::npos);
}

// While snapping to pixels the visible rectangle grows by one target pixel
// on every side and follows the draw offset; without snapping it is the
// canvas itself whatever the offset.
TEST_F(Render2DTest, TheViewRectangleWidensAndFollowsTheDrawOffsetOnlyWhileSnapping) {
  struct Case {
    bool snap;
    float offset_x, offset_y;
    Rect2 want;
  };
  const Case cases[] = {
      {false, 0, 0, {0, 0, 64, 64}},
      {false, 3, 4, {0, 0, 64, 64}},
      {true, 0, 0, {-1, -1, 66, 66}},
      {true, 3, 4, {-4, -5, 66, 66}},
  };
  for (const Case& c : cases) {
    RenderingConfig config;
    config.snap_2d_transforms_to_pixel = c.snap;
    renderer = std::make_unique<SDLGpuRenderer>();
    ASSERT_TRUE(renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", Vec2{64, 64}, config));
    renderer->request_frame_readback(true);
    Rect2 view{};
    frame([&] {
      renderer->draw_state_2d.snap_offset_x = c.offset_x;
      renderer->draw_state_2d.snap_offset_y = c.offset_y;
      EXPECT_TRUE(renderer->view_rect_2d(view));
      renderer->draw_state_2d.snap_offset_x = renderer->draw_state_2d.snap_offset_y = 0;
    });
    EXPECT_EQ(view, c.want) << "snap " << c.snap << " offset " << c.offset_x << "," << c.offset_y << ": " << view.x
                            << "," << view.y << " " << view.w << "x" << view.h;
    renderer->shutdown();
  }
}

// Two layer entries with one id: the later one gives the layer's view (scale
// 1 here, so the whole canvas is visible). A zero logical size has nothing to
// cull against: culling stays off.
TEST_F(Render2DTest, TheLaterLayerEntryWinsAndAZeroLogicalSizeCullsNothing) {
  init();
  RendererStretch s;
  s.layer_overrides = {{0, false, 4, true, 2.0f}, {0, false, 4, true, 1.0f}};
  renderer->set_stretch(s);
  Rect2 view{};
  frame([&] { EXPECT_TRUE(renderer->view_rect_2d(view)); });
  EXPECT_EQ(view, (Rect2{0, 0, 64, 64}));

  renderer->shutdown();
  init(Vec2{0, 0});
  bool culling = true;
  frame([&] {
    culling = renderer->view_rect_2d(view);
    renderer->draw_quad(Transform2D{}, Rect2{100, 0, 8, 8}, Color{1, 1, 1, 1}, nullptr);
  });
  EXPECT_FALSE(culling);
  EXPECT_EQ(renderer->frame_stats().culled_commands, 0u);
}

// Layers other than 0 do not follow the 2D camera: a quad at the origin of
// layer 5 stays at the canvas origin while the camera moves layer 0's.
TEST_F(Render2DTest, OnlyTheDefaultLayerFollowsTheCamera) {
  init();
  renderer->begin_frame([](Vec2) {
    Transform2D t;
    t.origin = {32, 0};
    return t;
  });
  ASSERT_TRUE(renderer->frame_active());
  renderer->select_canvas_layer(0);
  renderer->draw_quad(Transform2D{}, Rect2{0, 0, 8, 8}, Color{1, 0, 0, 1}, nullptr);
  renderer->select_canvas_layer(5);
  renderer->draw_quad(Transform2D{}, Rect2{0, 32, 8, 8}, Color{0, 1, 0, 1}, nullptr);
  renderer->end_frame();
  ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
  EXPECT_PIXEL(36, 4, (Rgba{255, 0, 0, 255}));
  EXPECT_PIXEL(4, 4, (Rgba{0, 0, 0, 255}));
  EXPECT_PIXEL(4, 36, (Rgba{0, 255, 0, 255}));
  EXPECT_PIXEL(36, 36, (Rgba{0, 0, 0, 255}));
}

TEST_F(Render2DTest, HdrScenesAndExposureReachTheSdrOutput) {
  struct Case {
    bool hdr;
    float exposure;
    int want_green;
  };
  // sRGB 0.5 is linear 0.214; one stop doubles it (0.428 encodes as 175).
  for (const Case& c : {Case{false, 0, 128}, Case{true, 0, 128}, Case{true, 1, 175}, Case{true, -1, 94}}) {
    RenderingConfig config;
    config.hdr = c.hdr;
    config.post.exposure = c.exposure;
    renderer = std::make_unique<SDLGpuRenderer>();
    ASSERT_TRUE(renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", Vec2{64, 64}, config));
    renderer->request_frame_readback(true);
    frame([&] { renderer->draw_quad(Transform2D{}, Rect2{0, 0, 64, 64}, Color{0, 0.5f, 0, 1}, nullptr); });
    EXPECT_NEAR(at(32, 32).g, c.want_green, 3) << "hdr " << c.hdr << " exposure " << c.exposure;
    renderer->shutdown();
  }
}

// A float scene keeps a bright colour's linear value except under screen
// blending, which needs every channel in [0, 1]; a byte scene keeps the
// colour as given.
TEST_F(Render2DTest, FloatStagesClampColoursAndScreenBlendingTopsThemAtOne) {
  make_texture();
  for (const bool hdr : {true, false}) {
    SCOPED_TRACE(hdr ? "hdr" : "sdr");
    RenderingConfig config;
    config.hdr = hdr;
    if (renderer) renderer->shutdown();
    renderer = std::make_unique<SDLGpuRenderer>();
    ASSERT_TRUE(renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", Vec2{64, 64}, config));
    renderer->request_frame_readback(true);
    std::vector<Color> colours;
    frame([&] {
      for (uint32_t blend = 0; blend < 4; ++blend) {
        renderer->draw_sprite(Transform2D{}, *texture, Rect2{0, 0, 1, 1}, Rect2{blend * 10.0f, 0, 8, 8},
                              Color{1.5f, -0.5f, 0.5f, 1.2f}, nullptr, false, blend);
      }
      const LayerDrawList* list = renderer->recorded_draw_list(0);
      ASSERT_NE(list, nullptr);
      for (const DrawCommand2D& c : list->commands) colours.push_back(c.color);
    });
    ASSERT_EQ(colours.size(), 4u);
    for (uint32_t blend = 0; blend < 4; ++blend) {
      SCOPED_TRACE(blend);
      const Color& c = colours[blend];
      const std::string got = std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + " " +
                              std::to_string(c.a);
      if (hdr) {
        EXPECT_NEAR(c.b, 0.214f, 0.01f) << got;  // sRGB 0.5 in linear
        EXPECT_EQ(c.g, 0.0f) << got;
        EXPECT_EQ(c.a, 1.0f) << got;
        if (blend == 3) {
          EXPECT_EQ(c.r, 1.0f) << got;
        } else {
          EXPECT_GT(c.r, 1.5f) << got;
        }
      } else {
        EXPECT_FLOAT_EQ(c.a, 1.2f) << got;
        EXPECT_GT(c.r, 1.4f) << got;
      }
    }
  }
}

TEST_F(Render2DTest, PixelSnappingMovesTheOriginOntoWholePixels) {
  struct Case {
    bool snap;
    Vec2 origin;
    const char* traced;
  };
  const Case cases[] = {
      {false, {0.3f, 0.7f}, "[0.300,0.700]"},
      {true, {0.3f, 0.7f}, "[0.000,1.000]"},
      {true, {10.5f, 3.49f}, "[11.000,3.000]"},
  };
  for (const Case& c : cases) {
    RenderingConfig config;
    config.snap_2d_transforms_to_pixel = c.snap;
    renderer = std::make_unique<SDLGpuRenderer>();
    ASSERT_TRUE(renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", Vec2{64, 64}, config));
    renderer->request_frame_readback(true);
    renderer->set_command_trace_enabled(true);
    frame([&] {
      Transform2D t;
      t.origin = c.origin;
      renderer->draw_quad(t, Rect2{0, 0, 4, 4}, Color{1, 1, 1, 1}, nullptr);
    });
    ASSERT_EQ(renderer->frame_stats().trace.size(), 1u);
    EXPECT_NE(renderer->frame_stats().trace[0].find(c.traced), std::string::npos) << renderer->frame_stats().trace[0];
    renderer->shutdown();
  }
}

TEST_F(Render2DTest, TileChunkIdsCountUpAndDestroyIsHarmlessTwice) {
  init();
  const TileChunkVertex tv[3] = {};
  const uint16_t idx[3] = {0, 1, 2};
  EXPECT_EQ(renderer->create_tile_chunk_mesh(tv, 0, idx, 3), 0);
  EXPECT_EQ(renderer->create_tile_chunk_mesh(tv, 3, idx, 3), 1);
  EXPECT_EQ(renderer->create_tile_chunk_mesh(tv, 3, idx, 3), 2);
  renderer->destroy_tile_chunk_mesh(1);
  renderer->destroy_tile_chunk_mesh(1);
  EXPECT_EQ(renderer->create_tile_chunk_mesh(tv, 3, idx, 3), 3);
}

}  // namespace
}  // namespace game

namespace game {
namespace {

// The same draws through a real X11 swapchain (Xvfb in the test run).
TEST(Render2DWindow, SpritesAppearInAWindow) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY";
  if (!testkit::init_x11_video()) GTEST_SKIP() << "no X11 video: " << SDL_GetError();
  const testkit::VideoQuitAtEnd quit_video;
  SDL_Window* window = SDL_CreateWindow("render test", 0, 0, 96, 64, SDL_WINDOW_VULKAN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  gpu::DeviceDesc desc;
  desc.sdl_window = window;
  auto device = gpu::Device::create(desc);
  if (!device) {
    SDL_DestroyWindow(window);
    GTEST_SKIP() << "no Vulkan device";
  }
  ASSERT_TRUE(device->claim_window(window));
  {
    SDLGpuRenderer renderer;
    ASSERT_TRUE(renderer.initialize(device.get(), window, TAVRIC_BINARY_DIR "/shaders/", Vec2{96, 64}, {}));
    renderer.set_clear_color(Color{0, 0, 0, 1});
    renderer.request_frame_readback(true);
    for (int frame = 0; frame < 3; ++frame) {
      renderer.begin_frame([](Vec2) { return Transform2D{}; });
      ASSERT_TRUE(renderer.frame_active());
      renderer.draw_quad(Transform2D{}, Rect2{0, 0, 48, 64}, Color{1, 0, 0, 1}, nullptr);
      renderer.draw_quad(Transform2D{}, Rect2{48, 0, 48, 64}, Color{0, 0, 1, 1}, nullptr);
      renderer.end_frame();
    }
    EXPECT_EQ(renderer.frames_presented(), 3u);
    EXPECT_EQ(renderer.failures().consecutive(), 0u);
    std::vector<uint8_t> px;
    uint32_t w = 0, h = 0;
    gpu::TextureFormat f{};
    ASSERT_TRUE(renderer.read_back_last_frame(px, w, h, f));
    {
      ASSERT_EQ(w, 96u);
      const bool bgra = f == gpu::TextureFormat::B8G8R8A8_UNORM || f == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
      const uint8_t* left = &px[(32 * w + 10) * 4];
      const uint8_t* right = &px[(32 * w + 80) * 4];
      EXPECT_GT(left[bgra ? 2 : 0], 250);
      EXPECT_GT(right[bgra ? 0 : 2], 250);
    }
    renderer.shutdown();
  }
  device->release_window();
  device.reset();
  SDL_DestroyWindow(window);
}

}  // namespace
}  // namespace game
