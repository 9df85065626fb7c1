// The depth of field in the renderer's frame, on a headless device: a
// stand-in 3D view (a sharp checkerboard, a depth texture whose top half is
// near and bottom half far) read back after the frame; the "dof" pass of
// the graph; a 2D project whose post block declares a depth of field; and
// the renderer's own callbacks without the gather shader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "gpu/commands.h"
#include "gpu/device.h"
#include "renderer/rendering_settings.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/log_capture.h"
#include "testkit/temp_dir.h"
#include "testkit/headless_renderer.h"

namespace game {
namespace {

// The view texture, its depth texture and the render target are all 128 by 128, so a row number
// means the same in each of them, and a fraction of the height converts directly: 0.25 is 32 rows.
constexpr uint32_t kSize = 128;
constexpr float kNear = 0.05f;
constexpr float kFar = 200.0f;

// The window depth (0 near plane, 1 far plane) of a distance from the camera.
float window_depth(float z) { return kFar * (z - kNear) / (z * (kFar - kNear)); }

// The fixture owns the device, the renderer and the textures the tests make. A test calls start(),
// then stand_in(), hands the view to the renderer, chooses settings with use() and draws with
// frame(). The depth of field is applied in place to the view's colour texture, so download() of
// that texture shows the result and `original` holds what it looked like before.
class DofRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("TAVRIC_DEBUG_DOF_REPEAT");
    std::string error;
    device = testkit::create_headless_device(kSize, kSize, error);
    // GTEST_SKIP returns from SetUp and the test body does not run, but TearDown still does. That
    // is why TearDown checks both pointers before it uses them.
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  }
  void TearDown() override {
    if (device) {
      for (gpu::Texture t : made) device->release_texture(t);
    }
    // The renderer works on the device it was given in start(), so it is shut down and destroyed
    // while the device still exists. The device goes last.
    if (renderer) renderer->shutdown();
    renderer.reset();
    device.reset();
    ::unsetenv("TAVRIC_DEBUG_DOF_REPEAT");
  }

  void start(const RenderingConfig& config = RenderingConfig{}, const std::string& shaders = TAVRIC_BINARY_DIR
             "/shaders/") {
    // A test may call start() more than once, for example once per environment value. The earlier
    // renderer is shut down before the new one takes over the same device.
    if (renderer) renderer->shutdown();
    renderer = std::make_unique<SDLGpuRenderer>();
    ASSERT_TRUE(renderer->initialize(device.get(), nullptr, shaders, Vec2{kSize, kSize}, config));
    RendererStretch st;
    st.aspect = 4;
    renderer->set_stretch(st);
    renderer->set_clear_color(Color{0, 0, 0, 1});
    // The 2D test reads the finished frame through read_back_last_frame(). The view tests do not
    // need this, because they download their own colour texture.
    renderer->request_frame_readback(true);
  }

  // Makes a 128 by 128 texture and fills it before returning. `size` must cover the whole image:
  // both callers pass 4 bytes per texel, 128 * 128 * 4 = 65536. The texture is recorded in `made`,
  // so TearDown releases it and callers must not.
  gpu::Texture upload(gpu::TextureFormat format, gpu::TextureUsageFlags usage, const void* bytes, uint32_t size) {
    gpu::TextureCreateInfo info;
    info.format = format;
    info.usage = usage;
    info.width = kSize;
    info.height = kSize;
    gpu::Texture t = device->create_texture(info);
    // EXPECT and not ASSERT, because ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(t);
    made.push_back(t);
    gpu::TransferBuffer tb = device->create_transfer_buffer({gpu::TransferBufferUsage::Upload, size});
    std::memcpy(device->map_transfer_buffer(tb, false), bytes, size);
    device->unmap_transfer_buffer(tb);
    gpu::CommandBuffer* cb = device->acquire_command_buffer();
    gpu::CopyPass* copy = gpu::begin_copy_pass(cb);
    gpu::TextureRegion region;
    region.texture = t;
    region.w = kSize;
    region.h = kSize;
    gpu::upload_to_texture(copy, {tb, 0, 0, 0}, region, false);
    gpu::end_copy_pass(copy);
    gpu::Fence fence = device->submit_and_acquire_fence(cb);
    // The copy runs on the GPU after submission. Waiting here means the texture is filled and the
    // transfer buffer no longer in use when both are handed on or released.
    EXPECT_TRUE(device->wait_for_fences(true, &fence, 1));
    device->release_fence(fence);
    device->release_transfer_buffer(tb);
    return t;
  }
  std::vector<uint8_t> download(gpu::Texture t) {
    // Four bytes per texel, which fits the scene's 8-bit format. A texture with wider texels would
    // need another size here.
    const uint32_t size = kSize * kSize * 4;
    gpu::TransferBuffer tb = device->create_transfer_buffer({gpu::TransferBufferUsage::Download, size});
    gpu::CommandBuffer* cb = device->acquire_command_buffer();
    gpu::CopyPass* copy = gpu::begin_copy_pass(cb);
    gpu::TextureRegion region;
    region.texture = t;
    region.w = kSize;
    region.h = kSize;
    gpu::download_from_texture(copy, region, {tb, 0, 0, 0});
    gpu::end_copy_pass(copy);
    gpu::Fence fence = device->submit_and_acquire_fence(cb);
    EXPECT_TRUE(device->wait_for_fences(true, &fence, 1));
    const uint8_t* map = static_cast<const uint8_t*>(device->map_transfer_buffer(tb, false));
    // The bytes are copied out while the buffer is mapped, since the pointer is not valid after
    // the unmap. The map itself comes after the fence wait, or it could show memory the GPU has
    // not written yet.
    std::vector<uint8_t> out(map, map + size);
    device->unmap_transfer_buffer(tb);
    device->release_fence(fence);
    device->release_transfer_buffer(tb);
    return out;
  }

  // 4-pixel black and white checks; alpha a pattern of its own.
  static std::vector<uint8_t> checkerboard() {
    std::vector<uint8_t> px(kSize * kSize * 4);
    for (uint32_t y = 0; y < kSize; ++y) {
      for (uint32_t x = 0; x < kSize; ++x) {
        uint8_t* p = &px[(y * kSize + x) * 4];
        // The three colour channels are equal, so the same bytes serve an RGBA or a BGRA texture,
        // and comparing channel 0 is enough. Pixel (0, 0) is black, (4, 0) is white and (4, 4) is
        // black again.
        p[0] = p[1] = p[2] = ((x / 4 + y / 4) % 2) ? 255 : 0;
        // Alpha runs from 64 to 191 and differs between neighbouring pixels, so a pass that
        // blurred or overwrote it would show up in the alpha comparison.
        p[3] = static_cast<uint8_t>(64 + (x * 3 + y * 5) % 128);
      }
    }
    return px;
  }
  // A fresh stand-in view: the checkerboard, and depth near above, far below.
  DofFrameView stand_in(bool with_depth = true) {
    const std::vector<uint8_t> grid = checkerboard();
    original = grid;
    DofFrameView v;
    // The texture takes the format of the renderer's own scene stage, so start() must have run
    // before stand_in().
    const gpu::TextureFormat f = renderer->stages()[RenderStage::Scene].format;
    // The pass samples this texture and also draws its result back into it, hence both usages.
    v.scene_color = upload(f, gpu::TextureUsage::Sampler | gpu::TextureUsage::ColorTarget, grid.data(),
                           static_cast<uint32_t>(grid.size()));
    if (with_depth) {
      std::vector<float> depth(kSize * kSize);
      for (uint32_t y = 0; y < kSize; ++y) {
        // Window depth is crowded towards 1: a distance of 2 gives about 0.9752 and 100 gives
        // about 0.9997. Stored as 32-bit floats the two stay well apart.
        for (uint32_t x = 0; x < kSize; ++x) depth[y * kSize + x] = window_depth(y < kSize / 2 ? 2.0f : 100.0f);
      }
      v.scene_depth = upload(gpu::TextureFormat::R32_FLOAT, gpu::TextureUsage::Sampler, depth.data(),
                             static_cast<uint32_t>(depth.size() * 4));
    }
    v.has_3d = true;
    v.target_width = kSize;
    v.target_height = kSize;
    v.viewport = {0, 0, static_cast<float>(kSize), static_cast<float>(kSize)};
    v.near = kNear;
    v.far = kFar;
    return v;
  }
  void frame() {
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    ASSERT_TRUE(renderer->frame_active());
    renderer->end_frame();
  }
  // Mean step between horizontal neighbours over rows [y0, y1): about 64
  // for the sharp checks, near 0 once blurred.
  static double contrast(const std::vector<uint8_t>& px, uint32_t y0, uint32_t y1) {
    // Columns near the left and right edges are left out. The 111 steps counted, from x = 8 to
    // 118, cross 27 check borders, so the sharp image gives 27 * 255 / 111, about 62, just above
    // the 60 that the tests ask of it.
    double sum = 0;
    for (uint32_t y = y0; y < y1; ++y) {
      for (uint32_t x = 8; x + 9 < kSize; ++x) sum += std::abs(px[(y * kSize + x + 1) * 4] - px[(y * kSize + x) * 4]);
    }
    return sum / ((y1 - y0) * (kSize - 17));
  }
  static int max_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t y0, uint32_t y1,
                            int channel) {
    int d = 0;
    // Looks at one channel over whole rows [y0, y1). The bytes are promoted to int before the
    // subtraction, so a negative difference does not wrap.
    for (uint32_t i = y0 * kSize; i < y1 * kSize; ++i) d = std::max(d, std::abs(a[i * 4 + channel] - b[i * 4 + channel]));
    return d;
  }
  // Finds a pass in the graph's JSON dump. The result is a JSON null when there is no such pass,
  // which is what the tests check with is_null().
  nlohmann::json graph_pass(const std::string& name) const {
    const nlohmann::json dump = nlohmann::json::parse(renderer->render_graph().dump_json());
    for (const auto& p : dump["passes"]) {
      if (p.value("name", "") == name) return p;
    }
    return nullptr;
  }
  std::vector<std::string> dof_passes_run() const {
    std::vector<std::string> out;
    for (const std::string& p : renderer->frame_stats().passes) {
      // rfind with position 0 can match only at the start, so this is a prefix test. The frame
      // statistics list the steps drawn, such as dof.coc and dof.gather, while the graph holds
      // them as one pass named dof.
      if (p.rfind("dof", 0) == 0) out.push_back(p);
    }
    return out;
  }
  nlohmann::json dof_stats() const { return nlohmann::json::parse(renderer->inspect_render_stats())["dof"]; }

  static DofSettings band() {
    DofSettings s;
    s.declared = s.enabled = s.has_mode = s.has_band = true;
    s.mode = DofMode::tilt_shift;
    s.blur = 6.0f;
    s.band_center = 0.5f;
    s.band_width = 0.25f;   // rows 48-80 sharp
    s.band_feather = 0.125f;  // fully blurred above row 32 and below row 96
    return s;
  }
  static DofSettings far_ramp(float blur = 6.0f) {
    DofSettings s;
    s.declared = s.enabled = s.has_mode = s.far_enabled = true;
    s.mode = DofMode::depth;
    s.blur = blur;
    s.far_distance = 10.0f;
    s.far_transition = 5.0f;
    return s;
  }
  void use(const DofSettings& dof) {
    // Starts from default settings, so each call replaces the whole post block and not just its
    // depth of field.
    PostSettings p;
    p.dof = dof;
    renderer->set_post_settings(p);
  }

  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::vector<gpu::Texture> made;
  std::vector<uint8_t> original;
  // Constructed with the fixture, before SetUp, so it is already in place when a test starts its
  // renderer.
  testkit::LogCapture log;
};

TEST_F(DofRenderTest, TiltShiftKeepsItsBandSharpAndBlursAboveAndBelow) {
  start();
  // No depth texture here: a tilt shift is placed by screen rows, so it has to work without one.
  const DofFrameView view = stand_in(false);
  renderer->set_3d_view_stand_in(view);
  use(band());
  frame();
  EXPECT_EQ(dof_passes_run(), (std::vector<std::string>{"dof.coc", "dof.gather"}));
  const std::vector<uint8_t> out = download(view.scene_color);
  EXPECT_GT(contrast(original, 0, kSize), 60.0);
  // The checked rows stop one short of the band's edges at 48 and 80, and the blurred regions
  // below stay 4 rows clear of the feather. A difference of 1 leaves room for rounding in the
  // colour conversion.
  EXPECT_LE(max_difference(out, original, 49, 79, 0), 1) << "inside the band";
  EXPECT_LT(contrast(out, 0, 28), 16.0) << "above the band";
  EXPECT_LT(contrast(out, 100, kSize), 16.0) << "below the band";
  EXPECT_EQ(max_difference(out, original, 0, kSize, 3), 0) << "the scene's alpha is untouched";
  const nlohmann::json s = dof_stats();
  EXPECT_TRUE(s["active"].get<bool>());
  EXPECT_FALSE(s["depth_readable"].get<bool>());
  EXPECT_EQ(s["target_format"], "bgra8_unorm_srgb");
  EXPECT_FALSE(log.contains("render.dof"));
}

TEST_F(DofRenderTest, DepthModeWithAFarRampBlursOnlyTheFarHalf) {
  start();
  const DofFrameView view = stand_in();
  renderer->set_3d_view_stand_in(view);
  use(far_ramp());
  frame();
  const std::vector<uint8_t> out = download(view.scene_color);
  EXPECT_LE(max_difference(out, original, 0, kSize / 2, 0), 1) << "the near half stays sharp";
  // Starts 8 rows below the border between near and far, at row 72, to keep the transition between
  // the halves out of the mean.
  EXPECT_LT(contrast(out, kSize / 2 + 8, kSize), 12.0) << "the far half is blurred";
  EXPECT_EQ(max_difference(out, original, 0, kSize, 3), 0) << "the scene's alpha is untouched";
  // The graph pass reads the scene and its depth and writes the coc target and the scene.
  const nlohmann::json pass = graph_pass("dof");
  ASSERT_FALSE(pass.is_null());
  EXPECT_FALSE(pass["side_effect"].get<bool>());
  EXPECT_EQ(pass["reads"], (nlohmann::json{"scene", "depth"}));
  EXPECT_EQ(pass["writes"], (nlohmann::json{"dof.coc", "scene"}));
  EXPECT_TRUE(dof_stats()["depth_readable"].get<bool>());

  // Without its depth the same settings draw nothing.
  DofFrameView no_depth = view;
  no_depth.scene_depth = {};
  renderer->set_3d_view_stand_in(no_depth);
  frame();
  EXPECT_EQ(dof_stats()["reason"], "depth_unreadable");
  EXPECT_TRUE(dof_passes_run().empty());
  // With nothing to draw the pass is still declared, now as a side effect, where the drawing pass
  // above was not one.
  EXPECT_TRUE(graph_pass("dof")["side_effect"].get<bool>());
}

TEST_F(DofRenderTest, ThreeRepeatsBlurMoreThanOne) {
  double once = 0, thrice = 0;
  for (const char* repeat : {"1", "3"}) {
    ::setenv("TAVRIC_DEBUG_DOF_REPEAT", repeat, 1);
    start();
    const DofFrameView view = stand_in();
    renderer->set_3d_view_stand_in(view);
    // A radius of 2 and not 6: a single gather must leave enough contrast for the repeats to take
    // away. If one gather left 40, three would have to come out below 32.
    use(far_ramp(2.0f));
    frame();
    const std::vector<uint8_t> out = download(view.scene_color);
    (repeat[0] == '1' ? once : thrice) = contrast(out, kSize / 2 + 8, kSize);
    EXPECT_EQ(dof_stats()["repeat"], std::atoi(repeat));
    EXPECT_LE(max_difference(out, original, 0, kSize / 2, 0), 1) << "the near half stays sharp";
  }
  EXPECT_LT(once, 60.0) << "a 2-pixel blur softens the checks";
  EXPECT_LT(thrice, once * 0.8) << "three gathers blur more than one";
}

TEST_F(DofRenderTest, TheTargetIsKeptWhileDeclaredAndReleasedWhenNot) {
  start();
  renderer->set_3d_view_stand_in(stand_in());
  use(far_ramp());
  frame();
  EXPECT_TRUE(renderer->render_target_pooled(kPoolDofCoc, 0));
  // Switched off but still declared. The target must outlive this state, and goes only when the
  // declaration itself is gone, as with the default settings further down.
  DofSettings off = far_ramp();
  off.enabled = false;
  use(off);
  frame();
  EXPECT_TRUE(renderer->render_target_pooled(kPoolDofCoc, 0)) << "declared, switched off";
  EXPECT_EQ(dof_stats()["reason"], "disabled");
  EXPECT_TRUE(graph_pass("dof").is_null()) << "no pass while it is switched off";
  renderer->set_post_settings(PostSettings{});
  frame();
  EXPECT_FALSE(renderer->render_target_pooled(kPoolDofCoc, 0));
  EXPECT_TRUE(graph_pass("dof").is_null()) << "no pass without a declared depth of field";
  EXPECT_EQ(dof_stats()["reason"], "not_declared");
}

// As a 2D project meets it: a post block with a depth of field, no 3D.
TEST_F(DofRenderTest, ADeclaredDepthOfFieldInA2DProjectDrawsNothingAndSaysNo3D) {
  const nlohmann::json project = nlohmann::json::parse(R"({"rendering": {"post": {"dof": {
      "enabled": true, "mode": "tilt_shift", "blur": 6, "band": {"center": 0.5, "width": 0.2}}}}})");
  RenderingConfig config;
  ConfigDiagnostics diagnostics;
  ASSERT_TRUE(read_rendering_settings(project, config, diagnostics));
  ASSERT_TRUE(config.post.dof.declared);
  std::vector<std::vector<uint8_t>> images;
  // The run with the block comes second, so the renderer left after the loop is the one whose
  // graph and statistics are checked below.
  for (bool with_block : {false, true}) {
    start(with_block ? config : RenderingConfig{});
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    renderer->select_canvas_layer(0);
    for (int i = 0; i < 16; ++i) {
      // White stripes 4 pixels wide, one every 8 pixels, over the full height. With so many hard
      // edges any blur would change bytes, and the images are compared for exact equality.
      renderer->draw_quad(Transform2D{}, Rect2{static_cast<float>(i * 8), 0, 4, kSize}, Color{1, 1, 1, 1}, nullptr);
    }
    renderer->end_frame();
    std::vector<uint8_t> px;
    uint32_t w = 0, h = 0;
    gpu::TextureFormat f{};
    ASSERT_TRUE(renderer->read_back_last_frame(px, w, h, f));
    images.push_back(std::move(px));
  }
  EXPECT_EQ(images[0], images[1]) << "the same pixels as without the block";
  const nlohmann::json pass = graph_pass("dof");
  ASSERT_FALSE(pass.is_null());
  EXPECT_TRUE(pass["side_effect"].get<bool>());
  EXPECT_TRUE(pass["reads"].empty());
  EXPECT_TRUE(pass["writes"].empty());
  EXPECT_FALSE(pass["culled"].get<bool>());
  const nlohmann::json s = dof_stats();
  EXPECT_EQ(s["reason"], "no_3d");
  EXPECT_EQ(s["mode"], "tilt_shift");
  EXPECT_FLOAT_EQ(s["radius_px"].get<float>(), 6.0f);
  EXPECT_FALSE(log.contains("render.dof"));
  EXPECT_FALSE(log.contains("not built"));
}

TEST_F(DofRenderTest, WithoutTheGatherShaderTheRendererSaysSoOnceAndDrawsNothing) {
  // A fresh folder of its own: suites running side by side must not share it.
  const testkit::TempDir temp;
  const std::filesystem::path dir = temp.path() / "shaders";
  // All other shaders stay available, so the one missing file is the only difference from a normal
  // start. The recursive copy also creates the target folder.
  std::filesystem::copy(TAVRIC_BINARY_DIR "/shaders", dir, std::filesystem::copy_options::recursive);
  std::filesystem::remove(dir / "dof_gather.frag.spv");
  start(RenderingConfig{}, dir.string() + "/");
  const DofFrameView view = stand_in();
  renderer->set_3d_view_stand_in(view);
  use(far_ramp());
  // Several frames, so that a message logged per frame would be counted three times instead of
  // once.
  for (int i = 0; i < 3; ++i) frame();
  // Exact equality without a tolerance: a pass that drew at all, even with no blur, could disturb
  // a byte through rounding.
  EXPECT_EQ(download(view.scene_color), original);
  EXPECT_TRUE(dof_passes_run().empty());
  EXPECT_EQ(dof_stats()["reason"], "unavailable");
  ASSERT_EQ(log.count("render.dof.unavailable"), 1);
  for (const std::string& m : log.messages()) {
    // Other messages are skipped before parsing, as they need not be JSON. The fields then show
    // that one missing shader also leaves the pipelines and the target unmade.
    if (m.find("render.dof.unavailable") == std::string::npos) continue;
    const nlohmann::json j = nlohmann::json::parse(m);
    EXPECT_EQ(j["coc_shader"], true);
    EXPECT_EQ(j["gather_shader"], false);
    EXPECT_EQ(j["pipelines"], false);
    EXPECT_EQ(j["target"], false);
  }
  EXPECT_FALSE(log.contains("failed to read")) << "no second line about the missing file";
}

}  // namespace
}  // namespace game
