// A probe bake exported from the full renderer on the headless device and
// stored in a project's generated/probes/ folder: the next renderer loads it
// on its first frame without a bake frame and exports the same bytes; a
// cache from another platform loads once with one line; a moved lamp makes
// it stale and bakes; a file one byte short is refused after the check and
// baked; an export before the bake is finished says why.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "core/content_checksum.h"
#include "core/math/transform3d.h"
#include "gpu/device.h"
#include "renderer/render3d/effect_records_3d.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/renderer_records.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/log_capture.h"
#include "testkit/temp_dir.h"
#include "testkit/headless_renderer.h"

namespace game {
namespace {

namespace fs = std::filesystem;
// The target is square, which matches the aspect of 1.0 that frame() gives its projection.
constexpr uint32_t kSize = 32;
const char* const kScene = "scenes/room.json";
// Repeats the path of kScene under generated/probes/ with the extension .probes. The renderer is
// told only the scene, and the first test checks that it reports this same path.
const char* const kCache = "generated/probes/scenes/room.probes";

// One device serves the whole test while init() swaps the renderer, so a bake can pass from one
// renderer to the next only through the file under root. The members eye and sun_energy outlive
// init() and are the scene inputs the tests vary.
class ProbeCacheRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    device = testkit::create_headless_device(kSize, kSize, error);
    // A skip here still runs TearDown(), which is why that method checks renderer for null.
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    root = dir.path().string() + "/";
    fs::create_directories(root + "scenes");
    write(kScene, "{\"nodes\": []}\n");
    set_project_roots({.project = root, .base = ""});
    AssetResolver::instance().set_roots({}, {}, {root});
  }
  // The renderer was given a raw device pointer, so it is shut down and destroyed before the
  // device. The roots are shared by the whole process and must not keep pointing at this test's
  // folder.
  void TearDown() override {
    if (renderer) renderer->shutdown();
    renderer.reset();
    device.reset();
    set_project_roots({.project = "", .base = ""});
    AssetResolver::instance().configure_default_roots();
  }
  // Creates the parent folders first, since generated/probes/scenes does not exist before the
  // first store. The stream is a temporary, so the file is closed when the statement ends and the
  // next renderer can read all of it.
  void write(const std::string& relative, const std::string& bytes) const {
    fs::create_directories(fs::path(root + relative).parent_path());
    std::ofstream(root + relative, std::ios::binary) << bytes;
  }
  std::string read(const std::string& relative) const {
    std::ifstream in(root + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // A fresh renderer on the scene: a floor and a wall.
  void init() {
    // make_unique builds the new renderer before the assignment destroys the old one, so the old
    // one is shut down explicitly first.
    if (renderer) renderer->shutdown();
    renderer = std::make_unique<SDLGpuRenderer>();
    RenderingConfig config;
    const Vec2 size{static_cast<float>(kSize), static_cast<float>(kSize)};
    ASSERT_TRUE(renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", size, config));
    renderer->set_probe_scene(kScene);
    // Mesh ids belong to the renderer that made them, so the old ones are dropped.
    meshes.clear();
    // The normal is a x b: (0, 0, 6) x (6, 0, 0) = (0, 36, 0), so the floor faces up. The wall at
    // x = -3 gets (18, 0, 0) and faces into the room.
    meshes.push_back(quad({-3, 0, -3}, {0, 0, 6}, {6, 0, 0}));
    meshes.push_back(quad({-3, 0, -3}, {0, 3, 0}, {0, 0, 6}));
  }
  int quad(const Vec3d& o, const Vec3d& a, const Vec3d& b) {
    std::vector<MeshVertex3D> v(4);
    const Vec3d corners[4] = {o, o + a, o + a + b, o + b};
    const Vec3d n = a.cross(b).normalized();
    for (int i = 0; i < 4; ++i) {
      for (int k = 0; k < 3; ++k) {
        v[i].position[k] = static_cast<float>(corners[i][k]);
        v[i].normal[k] = static_cast<float>(n[k]);
      }
      for (int k = 0; k < 4; ++k) v[i].color[k] = 255;
    }
    // Both triangles are wound against the normal: seen from the side it points to, their corners
    // run clockwise.
    const uint32_t idx[6] = {0, 2, 1, 0, 3, 2};
    return renderer->create_mesh_3d(v.data(), 4, idx, 6);
  }
  // Submits the same scene on every call except for eye and sun_energy, so a changed cache verdict
  // can be traced to one of these two or to the file.
  void frame() {
    FrameLightSet3D lights;
    lights.directional_count = 1;
    const Vec3d toward = Vec3d{1.0, 1.3, 0.2}.normalized();
    lights.directional.direction = toward;
    lights.directional.basis = Basis::looking_at(-toward, {0, 0, 1});
    lights.directional.energy = sun_energy;
    const RenderView3D camera(Transform3D::looking_at(eye, {0, 0, 0}, {0, 1, 0}),
                              Mat4d::perspective(60.0, 1.0, 0.05, 100.0), false, 0.05f, 100.0f);
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    ASSERT_TRUE(renderer->frame_active());
    renderer->select_canvas_layer(0);
    renderer->draw_scene_3d(camera, EnvironmentSettings{}, lights);
    // Three by two by three probes: 4 / 2 + 1 = 3 on x and z, 2 / 2 + 1 = 2 on y, 18 in all.
    ProbeGIRecord3D gi;
    gi.transform.origin = {0, 1.5, 0};
    gi.size = {4, 2, 4};
    gi.spacing = 2.0f;
    renderer->submit_probe_gi(gi);
    // Centred at y = 1.5 with a height of 3, the box starts on the floor and ends at the wall's
    // top.
    ReflectionProbeRecord3D r;
    r.transform.origin = {0, 1.5, 0};
    r.size = {6, 3, 6};
    renderer->submit_reflection_probe(r);
    DrawParams3D params;
    params.cull = 2;
    for (int m : meshes) renderer->draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(m), params, UvTransform3D{}, 0);
    renderer->end_frame();
  }
  std::string state() { return renderer->probe_bake_status().state; }
  // The state is read after each frame. Only "ready" succeeds; "failed" stops early, and a bake
  // still running after 40 frames counts as a failure instead of hanging the test.
  bool bake() {
    for (int i = 0; i < 40; ++i) {
      frame();
      if (state() == "ready") return true;
      if (state() == "failed") return false;
    }
    return false;
  }
  // A bake exported and stored as the project's cache.
  std::vector<uint8_t> bake_and_store() {
    init();
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(bake()) << renderer->probe_bake_status().error;
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(renderer->take_probe_bake(bytes, error)) << error;
    write(kCache, std::string(bytes.begin(), bytes.end()));
    return bytes;
  }

  // Declared first and so destroyed last, after the device and the renderer.
  testkit::TempDir dir;
  std::string root;
  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::vector<int> meshes;
  Vec3d eye{0, 2, 5};
  float sun_energy = 1.0f;
};

TEST_F(ProbeCacheRoundTripTest, AStoredBakeLoadsOnTheFirstFrameAndExportsTheSameBytes) {
  testkit::LogCapture logs;
  const std::vector<uint8_t> stored = bake_and_store();
  // Checked fatally because bytes 32 to 35 are read below.
  ASSERT_GT(stored.size(), 72u);
  EXPECT_EQ(logs.count("\"code\":\"probes.cache.missing\""), 1) << "the first run had no cache";
  uint32_t stamp = 0;
  // The stamp is stored low byte first: 2 + 2 * 256 = 514, the stamp of shader format 2 (.spv).
  for (int i = 0; i < 4; ++i) stamp |= static_cast<uint32_t>(stored[32 + static_cast<size_t>(i)]) << (8 * i);
  EXPECT_EQ(stamp, 514u);
  // Drops the first run's missing line, so the count of zero below covers the second renderer
  // alone.
  logs.clear();
  init();
  eye = {4, 1, -3};  // a camera move never makes a cache stale
  frame();
  const ProbeBakeStatus s = renderer->probe_bake_status();
  EXPECT_EQ(s.state, "ready");
  EXPECT_EQ(s.cache_verdict, "hit") << s.cache_detail;
  EXPECT_EQ(s.bake_frames, 0u);
  EXPECT_GT(s.load_ms, 0.0);
  EXPECT_EQ(s.cache_path, kCache);
  EXPECT_EQ(s.key, s.stored_key);
  EXPECT_EQ(logs.count("probes.cache."), 0) << "a hit says nothing";
  std::vector<uint8_t> again;
  std::string error;
  ASSERT_TRUE(renderer->take_probe_bake(again, error)) << error;
  EXPECT_TRUE(again == stored) << "the half floats go to the GPU and back unchanged";
}

TEST_F(ProbeCacheRoundTripTest, AnotherPlatformsCacheLoadsWithOneLineOnce) {
  std::vector<uint8_t> stored = bake_and_store();
  // The second byte of the stamp holds the format, so the stamp becomes 2 + 3 * 256 = 770.
  stored[33] = 3;  // shader format 3
  // Baked so over there: its checksum covers that stamp.
  stored.resize(stored.size() - kContentChecksumBytes);
  // The checksum sits at the end of the file. The old one, cut off above, no longer matches the
  // changed byte.
  append_content_checksum(stored);
  write(kCache, std::string(stored.begin(), stored.end()));
  testkit::LogCapture logs;
  init();
  frame();
  EXPECT_EQ(renderer->probe_bake_status().cache_verdict, "unverified");
  EXPECT_EQ(state(), "ready");
  EXPECT_EQ(logs.count("\"code\":\"probes.cache.unverified\""), 1);
  // The next scene load of the same renderer loads it again, silently.
  renderer->clear_3d_resources();
  frame();
  EXPECT_EQ(renderer->probe_bake_status().cache_verdict, "unverified");
  // The capture was not cleared, so 1 is the total over both loads.
  EXPECT_EQ(logs.count("\"code\":\"probes.cache.unverified\""), 1);
  // Its export carries this machine's stamp and the current key.
  std::vector<uint8_t> exported;
  std::string error;
  ASSERT_TRUE(renderer->take_probe_bake(exported, error)) << error;
  // The foreign 3 that was loaded is not copied into the export.
  EXPECT_EQ(exported[33], 2);
}

TEST_F(ProbeCacheRoundTripTest, AMovedLampIsStaleAndAShortFileIsInvalidAfterTheCheck) {
  bake_and_store();
  {
    testkit::LogCapture logs;
    // Nothing in this block writes the cache, so the file baked at energy 1 is still there for the
    // second half.
    sun_energy = 2.0f;
    init();
    frame();
    const ProbeBakeStatus s = renderer->probe_bake_status();
    EXPECT_EQ(s.cache_verdict, "stale");
    EXPECT_EQ(s.state, "baking");
    EXPECT_EQ(logs.count("\"code\":\"probes.cache.stale\""), 1);
    // Exporting while the bake runs is refused.
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(renderer->take_probe_bake(bytes, error));
    EXPECT_EQ(error, "no finished bake (the probes are baking)");
  }
  // Back to the energy of the stored bake, so the file's length is the only thing wrong with it.
  sun_energy = 1.0f;
  std::string text = read(kCache);
  // The lost byte is the last one of the checksum, yet the refusal expected below is about the
  // length.
  text.pop_back();
  write(kCache, text);
  testkit::LogCapture logs;
  init();
  frame();
  const ProbeBakeStatus s = renderer->probe_bake_status();
  EXPECT_EQ(s.cache_verdict, "invalid");
  EXPECT_EQ(s.state, "baking");
  // The match ends at the bracket, leaving the text after it free.
  EXPECT_NE(s.cache_detail.find("the cache's texels are truncated or padded ("), std::string::npos) << s.cache_detail;
  const std::vector<std::string> lines = logs.messages();
  int invalid = 0;
  for (const std::string& line : lines) {
    if (line.find("\"code\":\"probes.cache.invalid\"") == std::string::npos) continue;
    ++invalid;
    EXPECT_NE(line.find("truncated or padded"), std::string::npos) << line;
    EXPECT_NE(line.find("\"path\":\"generated/probes/scenes/room.probes\""), std::string::npos) << line;
  }
  // The loop would also pass with no matching line at all; this count rules that out and forbids a
  // repeat.
  EXPECT_EQ(invalid, 1);
}

}  // namespace
}  // namespace game
