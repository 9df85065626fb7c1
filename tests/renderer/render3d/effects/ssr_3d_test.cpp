// The reflection module: its sizes and uniform block, then on a real device
// the history rule across frames, the dispatch sizes at 1920 x 1080 with
// and without half_size, the stats section, a pipeline that cannot load and
// a frame dropped for want of the prepass. Then the
// `rendering.screen_space_reflection` reader.
#include "renderer/render3d/effects/ssr_3d.h"

#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "assets/gpu_readback.h"
#include "gpu/device.h"
#include "renderer/device/compute_pipelines.h"
#include "renderer/render3d/effects/ssr_settings_reader.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

using nlohmann::json;

TEST(SsrDims, BothTraceSizesFollowTheirTables) {
  struct Case {
    uint32_t w, h;
    bool half;
    SsrDims want;
  };
  // Hi-z level 0 rounds the viewport up to multiples of 256 and level 1 is half of that: 1080
  // becomes 1280, then 640. The colour chain's level 1 rounds the trace size up to multiples of
  // 128, so a full trace of 1080 gives 1152 and a half trace of 540 gives 640. The pair after each
  // level 1 size is that size divided by 16.
  const Case cases[] = {
      {1920, 1080, true, {1920, 1080, 2, 960, 540, 2048, 1280, 1024, 640, 64, 40, 1024, 640, 64, 40, 8}},
      {1920, 1080, false, {1920, 1080, 1, 1920, 1080, 2048, 1280, 1024, 640, 64, 40, 1920, 1152, 120, 72, 9}},
      // Exact multiples stay; an odd size rounds the trace up; zero counts as one.
      {256, 128, true, {256, 128, 2, 128, 64, 256, 256, 128, 128, 8, 8, 128, 128, 8, 8, 8}},
      {1281, 1, true, {1281, 1, 2, 641, 1, 1536, 256, 768, 128, 48, 8, 768, 128, 48, 8, 8}},
      {0, 0, false, {1, 1, 1, 1, 1, 256, 256, 128, 128, 8, 8, 128, 128, 8, 8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.half ? " half" : " full"));
    const SsrDims d = make_ssr_dims(c.w, c.h, c.half);
    EXPECT_EQ(d, c.want);
    // Every level of both pyramids divides into whole 8 x 8 groups.
    EXPECT_EQ(d.hiz1_w % 8 + d.hiz1_h % 8 + d.chain1_w % 8 + d.chain1_h % 8, 0u);
  }
}

TEST(SsrUniforms, TheBlockCarriesItsFieldsAtTheirBytes) {
  // Same correction as the module gets from the fixture's frame(), so the projection elements
  // checked below are the ones a real frame would carry.
  const Mat4d p = Mat4d::clip_correction(false, true, true) * Mat4d::perspective(60.0, 16.0 / 9.0, 0.1, 100.0);
  const Transform3D camera = Transform3D::looking_at({1, 2, 3}, {0, 0, -5}, {0, 1, 0});
  const Mat4d vp = make_view_projection(Mat4d::perspective(60.0, 16.0 / 9.0, 0.1, 100.0), camera.affine_inverse());
  const Mat4d r = make_ssr_reprojection(vp, camera);
  SsrSettings env;
  env.max_steps = 48;
  env.fade_in = 0.25f;
  env.fade_out = 3.0f;
  env.depth_tolerance = 0.75f;
  // The render width of 1928 differs from the viewport's 1920, so taking the reciprocal of the
  // wrong one fails. The render height of 0 exercises the guarded division.
  const SsrUniforms u = make_ssr_uniforms(p, 4, 6, make_ssr_dims(1920, 1080, true), 1928, 0, env, r, true);
  // View of the block as 52 floats, 208 bytes; index i below is byte 4 * i. The copy needs
  // SsrUniforms to be at least that large.
  float b[52];
  std::memcpy(b, &u, sizeof b);
  EXPECT_EQ(b[0], 4.0f);
  EXPECT_EQ(b[1], 6.0f);
  EXPECT_EQ(b[2], 1920.0f);
  EXPECT_EQ(b[4], 1.0f / 1928.0f);
  EXPECT_EQ(b[5], 0.0f);  // a zero render height gives 0, not infinity
  EXPECT_EQ(b[6], 1.0f / 960.0f);
  EXPECT_EQ(b[8], 960.0f);
  EXPECT_EQ(b[10], 2.0f);
  EXPECT_EQ(b[11], 7.0f);  // levels - 1
  // Position in this list is the slot after b[12], the value is the matrix element stored there.
  // For example b[18] holds element 11, which tells perspective from orthographic. The occlusion
  // block uses the same order from byte 32.
  const int elements[10] = {0, 5, 8, 9, 12, 13, 11, 15, 10, 14};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(b[12 + i], static_cast<float>(p.m[elements[i]])) << i;
  EXPECT_EQ(b[23], 0.0f);  // perspective
  // The reprojection is laid out row by row: row 2, column 3 is b[24 + 8 + 3] = b[35]. Copying the
  // matrix's own element order instead would transpose it for the shader.
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) EXPECT_EQ(b[24 + 4 * row + col], static_cast<float>(r.at(row, col)));
  }
  EXPECT_EQ(b[40], 48.0f);
  EXPECT_EQ(b[41], 0.25f);
  EXPECT_EQ(b[42], 3.0f);
  EXPECT_EQ(b[43], 0.75f);
  EXPECT_EQ(b[44], 1.0f);
  EXPECT_EQ(b[45], 1.0f);
  EXPECT_EQ(b[46], 0.0f);
  EXPECT_EQ(b[48], 1024.0f);
  EXPECT_EQ(b[49], 640.0f);
  EXPECT_EQ(b[50], 1024.0f);
  EXPECT_EQ(b[51], 640.0f);
  // Only the projection kind matters here; the tiny sizes just make a valid block.
  const Mat4d ortho = Mat4d::clip_correction(false, true, true) * Mat4d::orthographic_size(10.0, 1.0, 0.1, 50.0);
  EXPECT_EQ(make_ssr_uniforms(ortho, 0, 0, make_ssr_dims(8, 8, false), 8, 8, env, r, false).orthographic, 1.0f);
}

TEST(SsrUniforms, TheReprojectionTakesViewSpaceToTheGivenClipSpace) {
  // A point 5 m in front of the camera (+z of the effects' view space) lands
  // where the view-projection puts the same world point.
  const Transform3D camera = Transform3D::looking_at({2, 1, 4}, {0, 1, -6}, {0, 1, 0});
  const Mat4d proj = Mat4d::perspective(70.0, 1.0, 0.1, 100.0);
  const Mat4d vp = make_view_projection(proj, camera.affine_inverse());
  const Mat4d r = make_ssr_reprojection(vp, camera);
  // Walks 5 along the negative z axis and 0.5 along x, which is the view-space point (0.5, 0, 5)
  // used below. The reprojection therefore has to flip z before it applies the camera's transform.
  const Vec3d world = camera.origin - camera.basis.z_axis.normalized() * 5.0 + camera.basis.x_axis.normalized() * 0.5;
  const Vec4d expect = vp * Vec4d{world.x, world.y, world.z, 1.0};
  const Vec4d got = r * Vec4d{0.5, 0.0, 5.0, 1.0};
  // Compared after the divide by w, since that is the position on screen; two clip vectors that
  // differ by a common factor are the same point.
  EXPECT_NEAR(got.x / got.w, expect.x / expect.w, 1e-9);
  EXPECT_NEAR(got.y / got.w, expect.y / expect.w, 1e-9);
  EXPECT_NEAR(got.z / got.w, expect.z / expect.w, 1e-9);
  // The centre of the view stays at the centre.
  const Vec4d centre = r * Vec4d{0.0, 0.0, 5.0, 1.0};
  EXPECT_NEAR(centre.x / centre.w, 0.0, 1e-9);
  EXPECT_NEAR(centre.y / centre.w, 0.0, 1e-9);
}

// Runs the module on a real device. The module is handed a raw device pointer and a loader that
// captures the fixture, so it has to go before both. Declaring it last makes its destructor run
// first, and the device, declared first, is destroyed after it.
class Ssr3DDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    device_ = testkit::make_test_device(error);
    // A skip here still runs TearDown, which is why release_inputs() returns early when there is
    // no device.
    if (!device_) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  }
  void TearDown() override {
    // Both steps need the device, which is still alive here because it is a member of the fixture.
    module_.destroy();
    release_inputs();
  }
  // Clears the handles and the remembered size, so a second call releases nothing and the next
  // inputs() call creates textures again even for the same size.
  void release_inputs() {
    if (!device_) return;
    for (gpu::Texture* t : {&depth_, &normals_, &scene_}) {
      if (*t) device_->release_texture(*t);
      *t = {};
    }
    input_w_ = input_h_ = 0;
  }
  // Keeps the textures while the size is unchanged. Replacing them between frames relies on
  // frame() having waited for its fence, so no submitted work still uses the old ones.
  void inputs(uint32_t w, uint32_t h) {
    if (w == input_w_ && h == input_h_) return;
    release_inputs();
    gpu::TextureCreateInfo t;
    t.width = w;
    t.height = h;
    t.format = gpu::TextureFormat::D32_FLOAT;
    // The tests check sizes, state and group counts rather than pixels, so these textures are
    // never filled; they only need formats and usages the passes can bind.
    t.usage = gpu::TextureUsage::Sampler | gpu::TextureUsage::DepthStencilTarget;
    depth_ = device_->create_texture(t);
    t.format = gpu::TextureFormat::R8G8B8A8_UNORM;
    t.usage = gpu::TextureUsage::Sampler | gpu::TextureUsage::ColorTarget;
    normals_ = device_->create_texture(t);
    t.format = gpu::TextureFormat::R16G16B16A16_FLOAT;
    scene_ = device_->create_texture(t);
    input_w_ = w;
    input_h_ = h;
  }
  // Hands the module a fresh configuration. A stem given in refuse_stem fails to load with a fixed
  // message, which lets a test break one pipeline while the others load from the built shaders.
  void configure(bool half_size, std::string refuse_stem = {}, bool strided = false) {
    SsrConfig3D c;
    c.device = device_.get();
    // The stem is captured by copy because the loader is moved into the module and may be called
    // after this function has returned.
    c.compute_loader = [this, refuse_stem](const std::string& stem, std::string& error) {
      if (stem == refuse_stem) {
        error = "refused by the test";
        return gpu::ComputePipeline{};
      }
      return create_compute_pipeline(*device_, TAVRIC_BINARY_DIR "/shaders/", stem, error);
    };
    c.half_size = half_size;
    c.strided = strided;
    module_.configure(std::move(c));
  }
  static Transform3D camera_at(double x) { return Transform3D::looking_at({x, 1, 5}, {0, 0, 0}, {0, 1, 0}); }
  static Mat4d view_projection(const Transform3D& camera) {
    return make_view_projection(Mat4d::perspective(60.0, 1.0, 0.1, 100.0), camera.affine_inverse());
  }
  // One frame through the module's steps in graph order; false when
  // prepare_frame refused it.
  bool frame(uint32_t w, uint32_t h, bool capture = true, double camera_x = 0.0, bool ssr = true) {
    // The step limit of 8 is what the stats report as max_steps in the dispatch test.
    EnvironmentSettings env;
    env.ssr.enabled = ssr;
    env.ssr.max_steps = 8;
    module_.begin_frame();
    // Refuses a frame with the reflection switched off, and may also refuse once the module has
    // latched itself off. Callers see false either way and no pass is recorded.
    if (!module_.choose_tier(env)) {
      // As the renderer does: zero sizes release the frame's textures.
      module_.prepare_frame(ReflectionFrameInputs3D{});
      return false;
    }
    inputs(w, h);
    ReflectionFrameInputs3D in;
    in.render_width = w;
    in.render_height = h;
    in.viewport = {0, 0, static_cast<float>(w), static_cast<float>(h)};
    in.work_width = w;
    in.work_height = h;
    in.prepass_depth = depth_;
    in.prepass_normal_roughness = normals_;
    // The projection gets the clip correction here, while the view-projection is built by
    // make_view_projection from the plain perspective matrix. block_reprojection() is compared
    // with matrices built the same way.
    in.projection = Mat4d::clip_correction(false, true, true) * Mat4d::perspective(60.0, 1.0, 0.1, 100.0);
    in.camera = camera_at(camera_x);
    in.view_projection = view_projection(in.camera);
    if (!module_.prepare_frame(in)) return false;
    // The passes share one command buffer and are called in dependency order: pyramid, trace,
    // mips, resolve, then the capture that the next frame reads as history.
    gpu::CommandBuffer* cb = device_->acquire_command_buffer();
    EXPECT_TRUE(module_.pass_hiz(cb));
    EXPECT_TRUE(module_.pass_trace(cb));
    EXPECT_TRUE(module_.pass_mips(cb));
    EXPECT_TRUE(module_.pass_resolve(cb));
    // Leaving the capture out imitates a frame that ends without one, so the following frame must
    // find no history.
    if (capture) {
      EXPECT_TRUE(module_.pass_capture(cb, scene_));
    }
    // Waiting makes the call synchronous: afterwards a test may resize, reconfigure or tear down
    // without work in flight.
    gpu::Fence fence = device_->submit_and_acquire_fence(cb);
    EXPECT_TRUE(device_->wait_for_fences(true, &fence, 1));
    device_->release_fence(fence);
    return true;
  }
  // write_stats emits a fragment that starts with a comma, meant to follow other members. The
  // dummy member in front and the closing brace turn it into a document that can be parsed.
  json stats() const {
    std::ostringstream out;
    module_.write_stats(out);
    return json::parse("{\"x\":0" + out.str() + "}")["ssr"];
  }
  // The reprojection rows the frame's block carries.
  Mat4d block_reprojection() const {
    Mat4d m;
    // Undoes the row-by-row layout, reading row r, column c from slot 4 * r + c.
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) m.at(r, c) = module_.frame_uniforms().reprojection[4 * r + c];
    }
    return m;
  }
  static void expect_near(const Mat4d& a, const Mat4d& b) {
    // The block holds floats while the expected matrix is in double, so an exact comparison would
    // fail on rounding alone.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], 1e-4) << i;
  }

  std::unique_ptr<gpu::Device> device_;
  gpu::Texture depth_{}, normals_{}, scene_{};
  uint32_t input_w_ = 0, input_h_ = 0;
  Ssr3D module_;
};

TEST_F(Ssr3DDevice, HistoryIsValidOnlyRightAfterACapture) {
  configure(true);
  // First frame after configure: no history, reprojected with this frame's view.
  ASSERT_TRUE(frame(64, 48, true, 0.0));
  EXPECT_FALSE(module_.history_valid());
  EXPECT_EQ(module_.frame_uniforms().history_valid, 0.0f);
  expect_near(block_reprojection(), make_ssr_reprojection(view_projection(camera_at(0.0)), camera_at(0.0)));
  EXPECT_FALSE(stats()["history_valid"]);
  EXPECT_TRUE(stats()["captured"]);
  // The next frame reprojects into the captured frame's view.
  ASSERT_TRUE(frame(64, 48, false, 1.0));
  EXPECT_TRUE(module_.history_valid());
  EXPECT_TRUE(stats()["history_valid"]);
  expect_near(block_reprojection(), make_ssr_reprojection(view_projection(camera_at(0.0)), camera_at(1.0)));
  // That frame did not capture: the one after has no history.
  ASSERT_TRUE(frame(64, 48, true, 1.0));
  EXPECT_FALSE(module_.history_valid());
  ASSERT_TRUE(frame(64, 48, true, 1.0));
  EXPECT_TRUE(module_.history_valid());
  // A reset request.
  module_.request_history_reset();
  ASSERT_TRUE(frame(64, 48, true, 1.0));
  EXPECT_FALSE(module_.history_valid());
  ASSERT_TRUE(frame(64, 48, true, 1.0));
  EXPECT_TRUE(module_.history_valid());
  // A new size makes new textures and forgets the capture.
  ASSERT_TRUE(frame(80, 48, true, 1.0));
  EXPECT_FALSE(module_.history_valid());
  // The history follows the trace size: 80 wide at half size is 40.
  EXPECT_EQ(module_.texture(ReflectionTexture3D::History).width, 40u);
  ASSERT_TRUE(frame(80, 48, true, 1.0));
  EXPECT_TRUE(module_.history_valid());
  // A frame with the reflection off in between.
  EXPECT_FALSE(frame(80, 48, true, 1.0, false));
  EXPECT_FALSE(static_cast<bool>(module_.own_texture(Ssr3D::kHistory)));
  ASSERT_TRUE(frame(80, 48, true, 1.0));
  EXPECT_FALSE(module_.history_valid());
  // A new configuration starts over; the counters run on.
  configure(true);
  ASSERT_TRUE(frame(80, 48, true, 1.0));
  EXPECT_FALSE(module_.history_valid());
  // Ten frames were rendered, the last one after reconfiguring; the one with the reflection off
  // does not count. One of the ten skipped its capture, which leaves nine.
  EXPECT_EQ(stats()["frames"], 10);
  EXPECT_EQ(stats()["captures"], 9);
}

TEST_F(Ssr3DDevice, DispatchesCoverTheLevelsAtFullHd) {
  struct Case {
    bool half;
    std::array<uint32_t, 2> hiz0, hiz1, trace, mips, resolve, capture;
  };
  // Groups are 8 x 8 texels, so each pair is a size divided by 8, rounded up. The half-size
  // capture covers 960 x 540 and needs 120 x 68 groups, since 540 / 8 is 67.5. The half-size trace
  // covers the padded 1024 x 640 chain level instead, giving 128 x 80, and the mips pass covers 64
  // x 40, giving 8 x 5.
  const Case cases[] = {
      {true, {128, 80}, {8, 5}, {128, 80}, {8, 5}, {240, 135}, {120, 68}},
      {false, {128, 80}, {8, 5}, {240, 144}, {15, 9}, {240, 135}, {240, 135}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.half ? "half" : "full");
    // Configuring inside the loop lets a single fixture test both trace sizes; the input textures
    // are reused because the frame size stays the same.
    configure(c.half);
    ASSERT_TRUE(frame(1920, 1080));
    EXPECT_EQ(module_.last_groups(0), c.hiz0);
    EXPECT_EQ(module_.last_groups(1), c.hiz1);
    EXPECT_EQ(module_.last_groups(2), c.trace);
    EXPECT_EQ(module_.last_groups(3), c.mips);
    EXPECT_EQ(module_.last_groups(4), c.resolve);
    EXPECT_EQ(module_.last_groups(5), c.capture);
    EXPECT_EQ(module_.result_texture(), module_.own_texture(Ssr3D::kResult));
    const json s = stats();
    EXPECT_EQ(s["enabled"], true);
    EXPECT_EQ(s["active"], true);
    EXPECT_FALSE(s.contains("reason"));
    EXPECT_EQ(s["half_size"], c.half);
    EXPECT_EQ(s["trace"], c.half ? json::array({960, 540}) : json::array({1920, 1080}));
    EXPECT_EQ(s["levels"], c.half ? 8 : 9);
    EXPECT_EQ(s["max_steps"], 8);
    EXPECT_EQ(s["algorithm"], "hiz");
  }
}

// The strided march and the resolve read no hi-z level, so a CPU device
// records no pyramid; the other passes and the result are as with hi-z.
TEST_F(Ssr3DDevice, TheStridedMarchRecordsNoHiZPyramid) {
  configure(true, {}, true);
  // frame() also expects pass_hiz to return true, so the strided march skips the dispatches
  // without reporting a failure. The zero group counts below are what tells the two apart.
  ASSERT_TRUE(frame(1920, 1080));
  EXPECT_EQ(module_.last_groups(0), (std::array<uint32_t, 2>{0, 0}));
  EXPECT_EQ(module_.last_groups(1), (std::array<uint32_t, 2>{0, 0}));
  EXPECT_EQ(module_.last_groups(2), (std::array<uint32_t, 2>{128, 80}));
  EXPECT_EQ(module_.last_groups(3), (std::array<uint32_t, 2>{8, 5}));
  EXPECT_EQ(module_.last_groups(4), (std::array<uint32_t, 2>{240, 135}));
  EXPECT_EQ(module_.result_texture(), module_.own_texture(Ssr3D::kResult));
  EXPECT_EQ(stats()["algorithm"], "strided");
  EXPECT_EQ(stats()["frames"], 1);
}

TEST_F(Ssr3DDevice, APipelineThatCannotLoadLatchesTheModuleOnce) {
  testkit::LogCapture log;
  // One missing pipeline out of the set is enough to switch the whole reflection off.
  configure(true, "ssr_mips.comp");
  EXPECT_FALSE(frame(32, 32));
  std::vector<json> lines;
  // Log messages are JSON lines, so the finding is parsed and its fields are compared one by one.
  for (const std::string& m : log.messages()) {
    if (m.find("render3d.ssr.unavailable") != std::string::npos) lines.push_back(json::parse(m));
  }
  // Fatal on purpose, because the checks below index the first line.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["what"], "ssr_mips.comp");
  EXPECT_EQ(lines[0]["detail"], "refused by the test");
  EXPECT_EQ(lines[0]["fix"],
            "rebuild the engine so build/shaders holds ssr_hiz / ssr_trace / ssr_mips / ssr_resolve / ssr_capture "
            "(.comp, CMakeLists.txt compile_hlsl_compute_shader); `tavric --render-caps --json` says whether compute "
            "works here");
  // Callers read the short reason; the failing stem and the loader's error text are found only in
  // the log line.
  EXPECT_STREQ(module_.reason(), "unavailable");
  // Latched: later frames stay off, without a second line or any texture.
  EXPECT_FALSE(frame(32, 32));
  EXPECT_EQ(log.count("render3d.ssr.unavailable"), 1);
  EXPECT_FALSE(static_cast<bool>(module_.own_texture(Ssr3D::kHiz0)));
  const json s = stats();
  EXPECT_EQ(s["enabled"], true);
  EXPECT_EQ(s["active"], false);
  EXPECT_EQ(s["reason"], "unavailable");
  // A new configuration tries again.
  configure(true);
  EXPECT_TRUE(frame(32, 32));
}

TEST_F(Ssr3DDevice, WithoutThePrepassTheFrameIsDroppedSilently) {
  testkit::LogCapture log;
  configure(true);
  // A complete frame first, so that there are textures whose release can be observed after the
  // drop.
  ASSERT_TRUE(frame(32, 32));
  EnvironmentSettings env;
  env.ssr.enabled = true;
  // Written out instead of calling frame(), because the drop has to fall between choosing the tier
  // and preparing the frame.
  module_.begin_frame();
  ASSERT_TRUE(module_.choose_tier(env));
  module_.drop_without_prepass();
  // Zero sizes make prepare_frame refuse and release what the earlier frame created.
  EXPECT_FALSE(module_.prepare_frame(ReflectionFrameInputs3D{}));
  EXPECT_FALSE(static_cast<bool>(module_.own_texture(Ssr3D::kResult)));
  EXPECT_FALSE(static_cast<bool>(module_.result_texture()));
  const json s = stats();
  EXPECT_EQ(s["active"], false);
  EXPECT_EQ(s["reason"], "unavailable");
  EXPECT_EQ(log.count("render3d.ssr"), 0);
  // The stats give the same reason as for a pipeline failure, but the module is not latched: the
  // drop concerns this frame only, and unavailable() is what separates the two cases.
  EXPECT_FALSE(module_.unavailable());
  // Passes out of order record nothing.
  gpu::CommandBuffer* cb = device_->acquire_command_buffer();
  // No frame is prepared at this point, so the passes must refuse instead of using the released
  // textures.
  EXPECT_FALSE(module_.pass_trace(cb));
  EXPECT_FALSE(module_.pass_capture(cb, scene_));
  // An acquired command buffer is still submitted and waited for, even though the passes added
  // nothing to it.
  gpu::Fence fence = device_->submit_and_acquire_fence(cb);
  EXPECT_TRUE(device_->wait_for_fences(true, &fence, 1));
  device_->release_fence(fence);
}

// ---- the rendering.screen_space_reflection reader --------------------------------------

TEST(SsrSettingsReader, EachFindingKeepsHalfSize) {
  struct Case {
    const char* rendering;
    bool half_size;
    const char* code;  // empty: no finding
    const char* key;
    const char* message;
    const char* fix;
  };
  // A finding brings back the default of true for the whole section: in the roughness_quality row
  // a well-formed half_size of false sits beside the unknown key and is dropped too.
  const Case cases[] = {
      {"{}", true, "", "", "", ""},
      {R"({"screen_space_reflection":{}})", true, "", "", "", ""},
      {R"({"screen_space_reflection":{"half_size":false}})", false, "", "", "", ""},
      {R"({"screen_space_reflection":3})", true, "project.rendering.type", "rendering.screen_space_reflection",
       "'rendering.screen_space_reflection' must be an object", "\"screen_space_reflection\": { \"half_size\": true }"},
      {R"({"screen_space_reflection":{"half_size":"yes"}})", true, "project.rendering.type",
       "rendering.screen_space_reflection.half_size",
       "'rendering.screen_space_reflection.half_size' must be true or false",
       "\"half_size\": true (default, godot's: the trace at half the resolution, a quarter of the cost; false = "
       "every pixel traced, sharper mirrors)"},
      {R"({"screen_space_reflection":{"half_size":false,"roughness_quality":2}})", true,
       "project.rendering.unknown_key", "rendering.screen_space_reflection.roughness_quality",
       "'rendering.screen_space_reflection.roughness_quality' is not a screen-space reflection setting (godot "
       "deprecated it: the rough reflections blur through the colour pyramid's mips)",
       "remove it, or use: half_size (the reflection itself is the scene's environment.ssr)"},
      {R"({"screen_space_reflection":{"max_steps":2}})", true, "project.rendering.unknown_key",
       "rendering.screen_space_reflection.max_steps",
       "'rendering.screen_space_reflection.max_steps' is not a screen-space reflection setting",
       "remove it, or use: half_size (the reflection itself is the scene's environment.ssr)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rendering);
    Render3DSettings::ScreenSpaceReflection out;
    // Starts from the opposite of the expected value, so a reader that leaves the field untouched
    // fails, even for an empty object where the default has to be written.
    out.half_size = !c.half_size;
    ConfigDiagnostics d;
    const bool ok = read_ssr_settings(json::parse(c.rendering), out, d);
    EXPECT_EQ(out.half_size, c.half_size);
    // Rows without a code expect success and an empty diagnostics list; the remaining checks are
    // for rows with a finding.
    if (c.code[0] == '\0') {
      EXPECT_TRUE(ok);
      EXPECT_TRUE(d.empty());
      continue;
    }
    EXPECT_FALSE(ok);
    // Exactly one diagnostic per bad section. It is fatal because d[0] is read next.
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].code, c.code);
    EXPECT_EQ(d[0].key, c.key);
    EXPECT_EQ(d[0].message, c.message);
    EXPECT_EQ(d[0].fix, c.fix);
  }
}

}  // namespace
}  // namespace game
