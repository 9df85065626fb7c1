// The depth and normal-roughness prepass on the headless device with a
// stand-in occlusion module that turns a switch on and owns the two
// textures: the switches, which draws are marked and drawn, the cut-out of
// an alpha-tested draw and the clear value of uncovered pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "gpu/commands.h"
#include "renderer/device/compute_pipelines.h"
#include "testkit/effect_module_doubles.h"
#include "testkit/log_capture.h"
#include "render3d_fixture.h"
#include "renderer/render3d/meshes/motion_history_3d.h"
#include "testkit/gpu_texture.h"

namespace game {
namespace {

// Drives the 3D renderer one frame at a time on a 32 x 32 target and checks what its prepass
// decides, draws and reports. A frame goes start(), begin(), draws, prepare(), then run():
// prepare() settles the switches and marks the draws, and run() records the prepass and copies its
// normal image back to the CPU. The module is the shared state. Tests set its switches, failure
// flag or depth format beforehand, and read from it the uniforms and the result that the renderer
// handed over.
constexpr uint32_t kSize = 32;

// Holds the device by reference and frees its two textures through it, so it has to be destroyed
// before the device is.
class StandInOcclusion : public testkit::RecordingOcclusion {
 public:
  explicit StandInOcclusion(gpu::Device& device) : device_(device) {}
  ~StandInOcclusion() override {
    device_.release_texture(depth_);
    device_.release_texture(normals_);
  }
  // Ignores the environment and returns the switches the test stored, so the effect can be on
  // although begin() passes default environment settings.
  ScreenEffectSwitches3D choose_tier(const EnvironmentSettings&, bool, bool) override { return switches; }
  bool declare_resources(uint32_t width, uint32_t height, const std::array<float, 4>&,
                         const SsfxUniforms& parameters) override {
    ++declared;
    // Stored ahead of the failure check, so the uniforms of a refused frame are kept too.
    uniforms = parameters;
    if (width == 0 || fail) return false;
    // The textures are made once and reused by later frames. Their size is that of the first
    // successful call, which suits these tests because prepare() passes kSize each time.
    if (depth_) return true;
    gpu::TextureCreateInfo t;
    t.width = width;
    t.height = height;
    t.format = gpu::TextureFormat::D32_FLOAT;
    t.usage = gpu::TextureUsage::DepthStencilTarget | gpu::TextureUsage::Sampler;
    depth_ = device_.create_texture(t);
    t.format = gpu::TextureFormat::R8G8B8A8_UNORM;
    t.usage = gpu::TextureUsage::ColorTarget | gpu::TextureUsage::Sampler;
    normals_ = device_.create_texture(t);
    return depth_ && normals_;
  }
  gpu::Texture prepass_depth() const override { return depth_; }
  // Reports the settable field, not the format of the texture above, which is D32_FLOAT
  // regardless. That lets a test upset pipeline creation alone.
  gpu::TextureFormat prepass_depth_format() const override { return depth_format; }
  gpu::Texture prepass_normal_roughness() const override { return normals_; }
  // Keeps a copy of the result and counts the calls, so a test can tell "told that nothing ran"
  // from "not told at all".
  void set_frame_inputs(const PrepassResult3D& r) override {
    result = r;
    ++inputs;
  }

  bool fail = false;
  gpu::TextureFormat depth_format = gpu::TextureFormat::D32_FLOAT;
  SsfxUniforms uniforms{};  // the last declared frame's
  int declared = 0, inputs = 0;
  PrepassResult3D result{};

 private:
  gpu::Device& device_;
  gpu::Texture depth_{}, normals_{};
};

class Render3DPrepassTest : public testkit3d::HeadlessRender3DTest {
 protected:
  // The order matters. The renderer holds raw pointers to the module and the white texture, so it
  // goes first; the textures and the module need a live device, so they go before the base class
  // resets it. The base tears the renderer down a second time, which therefore has to be harmless,
  // also after a skipped SetUp.
  void TearDown() override {
    r3d.teardown();
    texture.reset();
    white.reset();
    module.reset();
    HeadlessRender3DTest::TearDown();
  }
  // The shader loaders capture missing_shader as a pointer, so the string has to outlive every
  // shader load of the test; a temporary would dangle.
  void start(bool occlusion_on, const std::string* missing_shader = nullptr) {
    module = std::make_unique<StandInOcclusion>(*device);
    module->switches.occlusion = occlusion_on ? 1 : 0;
    const uint8_t white_texel[4] = {255, 255, 255, 255};
    white = testkit::upload_rgba8_texture(*device, 1, 1, white_texel);
    Render3DSetup s = testkit3d::headless_setup(device.get(), missing_shader);
    s.white_texture = white->texture;
    s.settings.lights_mode = LightsMode::Clustered;
    gpu::Device* d = device.get();
    s.compute_pipeline = [d](const std::string& stem, std::string& error) {
      return create_compute_pipeline(*d, TAVRIC_BINARY_DIR "/shaders/", stem, error);
    };
    r3d.setup(std::move(s));
    r3d.set_screen_effect_modules(module.get(), nullptr);
    gpu::TextureCreateInfo t;
    t.format = gpu::TextureFormat::R16G16B16A16_FLOAT;
    t.usage = gpu::TextureUsage::ColorTarget | gpu::TextureUsage::Sampler;
    t.width = t.height = kSize;
    color = device->create_texture(t);
  }
  // Looks at the origin from 3 units along +z. An unturned quad() reaches 1 / (3 * tan 30°) =
  // 0.577 of the half-width, about 9 pixels either side of the centre, so the image corners stay
  // uncovered.
  static RenderView3D camera() {
    return RenderView3D(Transform3D::looking_at({0, 0, 3}, {}), Mat4d::perspective(60.0, 1.0, 0.05, 100.0), false,
                        0.05f, 100.0f);
  }
  bool begin() {
    r3d.begin_frame();
    return r3d.begin_scene(camera(), EnvironmentSettings{}, FrameLightSet3D{}, {0, 0, kSize, kSize}, 0.0);
  }
  // A 2 x 2 quad facing +z, turned by `turn` degrees about y.
  int quad() {
    // u grows with x and v runs downwards, so the left texel column of a texture lands on the half
    // with negative x. The alpha test relies on this to know which pixels are cut.
    MeshVertex3D v[4];
    const float pos[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    const float uv[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
      v[i].position[0] = pos[i][0];
      v[i].position[1] = pos[i][1];
      v[i].normal[2] = 1.0f;
      v[i].uv[0] = uv[i][0];
      v[i].uv[1] = uv[i][1];
      for (int k = 0; k < 4; ++k) v[i].color[k] = 255;
    }
    const uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
    return r3d.create_mesh_3d(v, 4, idx, 6);
  }
  void draw(int mesh, const DrawParams3D& p, double turn = 0.0) {
    Transform3D t;
    // The factor is pi / 180, since callers give the turn in degrees.
    t.basis = Basis::from_axis_angle({0, 1, 0}, turn * 0.017453292519943295);
    r3d.draw_mesh(t, static_cast<uint32_t>(mesh), p, UvTransform3D{}, 0);
  }
  // Call it after the frame's draws and before run(): the returned features and the marks on the
  // recorded draws are what the tests compare.
  Frame3DFeatures prepare() {
    Frame3DFeatures f;
    r3d.prepare_frame_resources(f, color, kSize, kSize);
    return f;
  }
  // Runs the prepass and reads the normal-roughness image back.
  PrepassResult3D run(std::vector<uint8_t>& texels) {
    gpu::CommandBuffer* cb = device->acquire_command_buffer();
    const PrepassResult3D result = r3d.prepass(cb);
    gpu::TransferBuffer tb = device->create_transfer_buffer({gpu::TransferBufferUsage::Download, kSize * kSize * 4});
    // With the effects off or refused the module has no texture, and the copy is skipped. The
    // texels then mean nothing, so tests that expect no prepass look only at the result.
    if (module->prepass_normal_roughness()) {
      gpu::CopyPass* copy = gpu::begin_copy_pass(cb);
      gpu::TextureRegion region;
      region.texture = module->prepass_normal_roughness();
      region.w = region.h = kSize;
      gpu::download_from_texture(copy, region, {tb, 0, 0, 0});
      gpu::end_copy_pass(copy);
    }
    gpu::Fence fence = device->submit_and_acquire_fence(cb);
    // The copy is finished only once the fence signals; mapping the buffer earlier could read
    // bytes the GPU has not written yet.
    device->wait_for_fences(true, &fence, 1);
    device->release_fence(fence);
    texels.resize(kSize * kSize * 4);
    std::memcpy(texels.data(), device->map_transfer_buffer(tb, false), texels.size());
    device->unmap_transfer_buffer(tb);
    device->release_transfer_buffer(tb);
    return result;
  }
  // Four bytes a texel in tightly packed rows: (13, 16) starts at byte (16 * 32 + 13) * 4 = 2100.
  static const uint8_t* at(const std::vector<uint8_t>& t, uint32_t x, uint32_t y) { return &t[(y * kSize + x) * 4]; }

  std::unique_ptr<StandInOcclusion> module;
  std::unique_ptr<Texture> texture, white;
};

TEST_F(Render3DPrepassTest, AllSwitchesOffMeansNoPrepassAndNoMarkedDraw) {
  start(false);
  const int mesh = quad();
  ASSERT_TRUE(begin());
  draw(mesh, DrawParams3D{});
  EXPECT_EQ(prepare().ssfx, 0);
  ASSERT_EQ(r3d.draws().size(), 1u);
  // Element 132 of the fragment block carries the prepass mark: 1 for a draw the prepass has
  // covered, 0 otherwise.
  EXPECT_EQ(r3d.draws()[0].fragment0.at(132), 0.0f);
  std::vector<uint8_t> texels;
  const PrepassResult3D r = run(texels);
  EXPECT_FALSE(r.ran);
  EXPECT_EQ(module->inputs, 1) << "the module hears of the pass that did not run";
  EXPECT_FALSE(module->result.ran);
}

TEST_F(Render3DPrepassTest, OnlyOpaqueAndAlphaTestedMeshesAreMarkedAndDrawn) {
  start(true);
  const int mesh = quad();
  ASSERT_TRUE(begin());
  struct Case {
    const char* name;
    uint8_t alpha_class;
    bool sprite;
    float marked;
  };
  // The sprite has the opaque class 0 and must still stay unmarked, which shows that the alpha
  // class alone does not decide.
  const Case cases[] = {
      {"opaque", 0, false, 1.0f}, {"alpha-tested", 1, false, 1.0f}, {"blended", 2, false, 0.0f}, {"sprite quad", 0, true, 0.0f}};
  for (const Case& c : cases) {
    DrawParams3D p;
    p.alpha_class = c.alpha_class;
    if (c.sprite) {
      r3d.draw_sprite(Transform3D{}, p, UvTransform3D{}, 0);
    } else {
      draw(mesh, p);
    }
  }
  EXPECT_EQ(prepare().ssfx, 1);
  ASSERT_EQ(r3d.draws().size(), 4u);
  // Pairs draws with cases by index, so it depends on draws() keeping the order of submission.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(r3d.draws()[i].fragment0.at(132), cases[i].marked) << cases[i].name;
  std::vector<uint8_t> texels;
  const PrepassResult3D r = run(texels);
  EXPECT_TRUE(r.ran);
  EXPECT_EQ(r.draws, 2u) << "the blended draw and the sprite quad stay out";
  EXPECT_EQ(r.alpha_tested, 1u);
  EXPECT_EQ(module->result.draws, 2u);
  EXPECT_EQ(module->result.alpha_tested, 1u);
}

TEST_F(Render3DPrepassTest, AlphaTestCutsOutAndUncoveredPixelsReadTheClearValue) {
  start(true);
  const int mesh = quad();
  // Left column transparent, right column opaque.
  const uint8_t texels_in[16] = {255, 255, 255, 0, 255, 255, 255, 255, 255, 255, 255, 0, 255, 255, 255, 255};
  texture = testkit::upload_rgba8_texture(*device, 2, 2, texels_in);
  ASSERT_TRUE(begin());
  DrawParams3D p;
  p.albedo_texture = texture.get();
  p.nearest = 1;
  p.alpha_class = 1;
  p.alpha_threshold = 0.5f;
  // The turn takes the normal (0, 0, 1) to (0.707, 0, 0.707). Packed as n * 0.5 + 0.5, its x
  // becomes 0.854, or about 218 of 255, well above both the cleared 128 and the limit of 190
  // below.
  draw(mesh, p, 45.0);  // turned: its normal leans towards +x in view space
  EXPECT_EQ(prepare().ssfx, 1);
  std::vector<uint8_t> texels;
  ASSERT_TRUE(run(texels).ran);
  // One step of tolerance, because a zero component packs to 127.5 and may be stored as 127 or
  // 128.
  const auto near = [](const uint8_t* px, int r, int g, int b, int a) {
    return std::abs(px[0] - r) <= 1 && std::abs(px[1] - g) <= 1 && std::abs(px[2] - b) <= 1 && std::abs(px[3] - a) <= 1;
  };
  const uint8_t* corner = at(texels, 0, 0);
  EXPECT_TRUE(near(corner, 128, 128, 255, 255)) << int(corner[0]) << "," << int(corner[1]) << "," << int(corner[2]);
  // The turned quad spans roughly columns 7 to 21 on this row. Column 13 samples u of about 0.32,
  // the column with alpha 0, below the threshold of 0.5; column 19 samples about 0.81, the opaque
  // one.
  const uint8_t* cut = at(texels, 13, 16);
  EXPECT_TRUE(near(cut, 128, 128, 255, 255)) << "the transparent half is cut out: " << int(cut[0]);
  const uint8_t* kept = at(texels, 19, 16);
  EXPECT_GT(kept[0], 190) << "the opaque half writes its turned normal";
  EXPECT_EQ(kept[3], 255) << "a lambert draw's roughness is 1";
}

TEST_F(Render3DPrepassTest, FailedResourceDeclarationTurnsTheEffectsOffForTheFrame) {
  start(true);
  // Set after start() but before prepare(), which is when the module is asked for its textures.
  // The occlusion switch stays on, so the refusal alone must turn the effects off.
  module->fail = true;
  const int mesh = quad();
  ASSERT_TRUE(begin());
  draw(mesh, DrawParams3D{});
  EXPECT_EQ(prepare().ssfx, 0);
  EXPECT_FALSE(r3d.screen_effects().any());
  std::vector<uint8_t> texels;
  EXPECT_FALSE(run(texels).ran);
}

// Two frames of two draws give four chances to warn, and a single record is expected.
TEST_F(Render3DPrepassTest, MissingDecalVariantFallsBackToThePlainOneWithOneWarning) {
  const std::string missing = "prepass3d.clustered.frag";
  start(true, &missing);
  const int mesh = quad();
  gpu::Buffer decal_buffer = device->create_buffer({gpu::BufferUsage::GraphicsStorageRead, 1024, "decals"});
  // A decal with an image, so the frame has a record.
  DecalRecord3D decal;
  auto image = std::make_shared<DecalImage3D>();
  image->path = "res://mark.png";
  image->width = image->height = 1;
  image->pixels = {255, 0, 0, 255};
  decal.images[kDecalAlbedo] = image;
  testkit::LogCapture log;
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_TRUE(begin());
    r3d.submit_decal(decal);
    draw(mesh, DrawParams3D{});
    draw(mesh, DrawParams3D{}, 30.0);
    ASSERT_EQ(prepare().clustered_lights, 1);
    // The renderer is given a decal buffer so that the decal variant is the one wanted. Without
    // that the refused stem would not be asked for and no fallback would be seen.
    r3d.set_decal_clustering(true, decal_buffer, {});
    gpu::CommandBuffer* cb = device->acquire_command_buffer();
    ASSERT_TRUE(r3d.light_cluster_pass(cb));
    // Submitted on its own ahead of run(), so the light clusters are queued before the prepass
    // that follows.
    ASSERT_TRUE(device->submit(cb));
    std::vector<uint8_t> texels;
    EXPECT_EQ(run(texels).draws, 2u) << "every draw takes the plain variant";
  }
  EXPECT_EQ(log.count("render3d.decals.prepass_unavailable"), 1);
  EXPECT_TRUE(log.contains("\"shader\":\"prepass3d.clustered.frag\""));
  // Takes the buffer away from the renderer before it is released, so no stale handle stays behind
  // for teardown.
  r3d.set_decal_clustering(false, {}, {});
  device->release_buffer(decal_buffer);
}

// Under TAA the prepass draws jittered, so the effects read its depth with
// the same jittered projection, and the noise index is this frame's jitter
// index: 0 on TAA's first frame.
TEST_F(Render3DPrepassTest, UnderTaaTheEffectsTakeThisFramesJitterAndNoiseIndex) {
  start(true);
  AntiAliasingSettings aa;
  aa.use_taa = true;
  r3d.apply_antialiasing_settings(aa);
  // No prepass is recorded here: prepare() alone hands the uniforms to the module. The expected
  // noise index runs 0, 1, 2 with the frames.
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    ASSERT_TRUE(begin());
    ASSERT_EQ(prepare().ssfx, 1);
    const SsfxUniforms& u = module->uniforms;
    EXPECT_EQ(u.taa_active, 1.0f);
    EXPECT_EQ(u.noise_index, static_cast<float>(frame));
    const std::pair<float, float> j = r3d.jitter();
    // A zero jitter would let the projection checks below pass even if the jitter were left out.
    ASSERT_NE(j, std::make_pair(0.0f, 0.0f));
    const Mat4d corrected = Mat4d::clip_correction(false, true, true) * camera().projection;
    // The jitter is applied on top of the clip-corrected projection. It shows in m[8] and m[9],
    // the x and y terms scaled by view depth, which the uniforms carry at 2 and 3; the scale m[0]
    // is compared as well.
    const Mat4d want = jitter_matrix(corrected, j.first, j.second);
    EXPECT_FLOAT_EQ(u.projection[2], static_cast<float>(want.m[8]));
    EXPECT_FLOAT_EQ(u.projection[3], static_cast<float>(want.m[9]));
    EXPECT_FLOAT_EQ(u.projection[0], static_cast<float>(want.m[0]));
    r3d.finish_scene_pass();
  }
  // Without TAA: no jitter and noise index 0.
  r3d.apply_antialiasing_settings(AntiAliasingSettings{});
  ASSERT_TRUE(begin());
  ASSERT_EQ(prepare().ssfx, 1);
  EXPECT_EQ(module->uniforms.noise_index, 0.0f);
  // This projection is symmetric, so without jitter the x offset term is exactly zero.
  EXPECT_EQ(module->uniforms.projection[2], 0.0f);
  EXPECT_EQ(module->uniforms.taa_active, 0.0f);
}

// A prepass pipeline the device refuses names its family and its slot:
// static 0, skinned 3, instanced 6, plus the cull kind, plus 9 when plain.
TEST_F(Render3DPrepassTest, AFailedPrepassPipelineNamesItsFamilyAndSlot) {
  start(true);
  module->depth_format = gpu::TextureFormat::R8G8B8A8_UNORM;  // not a depth format: every build fails
  // This test begins no frame, so it asks for the core resources itself before requesting
  // pipelines directly.
  ASSERT_TRUE(r3d.ensure_core_resources());
  // The sums behind the numbers, all with the plain offset of 9: 0 + 0 + 9 = 9, 3 + 1 + 9 = 13, 6
  // + 0 + 9 = 15 and 6 + 2 + 9 = 17.
  const struct {
    uint32_t cull;
    bool skinned, instanced;
    const char* line;
  } cases[] = {
      {0, false, false, "[render3d] prepass pipeline 9: "},
      {1, true, false, "[render3d] skinned prepass pipeline 13: "},
      {0, false, true, "[render3d] instanced prepass pipeline 15: "},
      {2, false, true, "[render3d] instanced prepass pipeline 17: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // A new capture for each case, so the count of one line does not include earlier failures.
    testkit::LogCapture log;
    EXPECT_FALSE(r3d.prepass_pipeline(c.cull, c.skinned, c.instanced, 0, false, false, false));
    int lines = 0;
    for (const auto& r : log.records()) {
      if (r.message.find("prepass pipeline") == std::string::npos) continue;
      ++lines;
      // rfind with position 0 matches only at the start, so the message has to begin with the
      // family and slot; the error text after the colon is left open.
      EXPECT_EQ(r.message.rfind(c.line, 0), 0u) << r.message;
    }
    EXPECT_EQ(lines, 1);
  }
}

}  // namespace
}  // namespace game
