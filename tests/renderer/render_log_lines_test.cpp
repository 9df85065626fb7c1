// What the renderer says when a piece it draws with is missing or refused:
// the shader and batch lines, the textured-mesh line, and the present stage
// that ends every frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "gpu/device.h"
#include "renderer/graph/present_stage.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/gpu_texture.h"
#include "testkit/log_capture.h"
#include "testkit/temp_dir.h"

namespace game {
namespace {

namespace fs = std::filesystem;

// Ends in a slash because the tests append file names straight to it, as in kEngineShaders +
// "present_hdr.frag" + ".spv".
const std::string kEngineShaders = TAVRIC_BINARY_DIR "/shaders/";

TEST(PresentStage, TheKindPassAndShaderFollowTheCompositeTarget) {
  struct Case {
    bool display, capture;
    uint8_t kind;
    const char* pass;
    const char* shader;
  };
  // The display flag decides first: the two rows that set it differ in capture and still expect
  // kind 2. Capture matters only when display is false, where it chooses between kind 1 and kind
  // 0.
  const Case cases[] = {
      {true, false, 2, "hdr_present", "present_hdr.frag"},
      {true, true, 2, "hdr_present", "present_hdr.frag"},
      {false, true, 1, "window_blit", "quad_passthrough.frag"},
      {false, false, 0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const PresentStage p = present_stage(c.display, c.capture);
    EXPECT_EQ(p.kind, c.kind) << c.display << c.capture;
    // The null names of the last row become empty strings first, since building a std::string from
    // a null pointer is undefined.
    EXPECT_EQ(p.pass ? std::string(p.pass) : "", c.pass ? std::string(c.pass) : "");
    EXPECT_EQ(p.shader ? std::string(p.shader) : "", c.shader ? std::string(c.shader) : "");
    // Every present shader ships with the engine.
    if (p.shader) {
      EXPECT_TRUE(fs::exists(kEngineShaders + p.shader + ".spv")) << p.shader;
    }
  }
}

class RenderLogLines : public ::testing::Test {
 protected:
  // Clears both variables before the device is created, so a value inherited from the shell cannot
  // reach a test. Skipping here keeps the test body from running, but TearDown still runs and then
  // finds a null renderer.
  void SetUp() override {
    ::unsetenv("TAVRIC_RENDER_DISABLE_SPRITE_BATCHING");
    ::unsetenv("TAVRIC_DEBUG_GPU_FAIL_AFTER_FRAMES");
    gpu::DeviceDesc desc;
    desc.headless_width = 32;
    desc.headless_height = 32;
    std::string error;
    device = gpu::Device::create(desc, &error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  }
  // Releases in reverse order of creation: the texture and the renderer were both made with the
  // device, so the device goes last.
  void TearDown() override {
    texture.reset();
    if (renderer) renderer->shutdown();
    renderer.reset();
    device.reset();
  }
  // Builds a new renderer on each call, destroying any previous one, and hands back the result of
  // initialize so that a test can expect either outcome. Tests that start more than once call
  // shutdown on the old renderer first.
  bool init(const std::string& shader_root = kEngineShaders) {
    renderer = std::make_unique<SDLGpuRenderer>();
    return renderer->initialize(device.get(), nullptr, shader_root, Vec2{32, 32}, RenderingConfig{});
  }
  // The assertion leaves only this helper, not the calling test: if no frame is active the draws
  // are skipped and the caller goes on to its log checks.
  void frame(const std::function<void()>& draws) {
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    ASSERT_TRUE(renderer->frame_active());
    renderer->select_canvas_layer(0);
    draws();
    renderer->end_frame();
  }

  testkit::LogCapture log;
  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::unique_ptr<Texture> texture;
};

TEST_F(RenderLogLines, ARefusedMaterialShaderNamesItsBlob) {
  ASSERT_TRUE(init());
  testkit::TempDir project;
  project.write("broken.frag.spv", "this is not SPIR-V at all, just text");
  const std::string dir = project.path().string() + "/";
  renderer->set_project_shader_dir(dir);
  Material broken;
  broken.shader = "project/broken.frag";
  log.clear();
  frame([&] { renderer->draw_quad(Transform2D{}, Rect2{0, 0, 8, 8}, Color{1, 1, 1, 1}, &broken); });
  EXPECT_EQ(log.count("[shader] SDL_CreateGPUShader failed for " + dir + "broken.frag.spv: "), 1) << testing::PrintToString(log.messages());
  // The line that names the blob stands in for the general SDL line, so one failure is not logged
  // twice.
  EXPECT_EQ(log.count("[SDL] SDL_CreateGPUShader failed"), 0);
}

TEST_F(RenderLogLines, AProjectStemCannotLeaveTheProjectShaderFolder) {
  ASSERT_TRUE(init());
  testkit::TempDir root;
  // A working shader just outside the project's folder.
  for (const char* suffix : {".spv", ".samplers", ".ubuffers"}) {
    const fs::path from = fs::path(TAVRIC_RENDER_TEST_SHADERS) / (std::string("tint.frag") + suffix);
    if (fs::exists(from)) fs::copy_file(from, root.path() / (std::string("outside.frag") + suffix));
  }
  fs::create_directories(root.path() / "spirv");
  renderer->set_project_shader_dir((root.path() / "spirv").string() + "/");
  Material escaping;
  // Joined to the project folder as it stands, this stem would lead from spirv/ up to the files
  // just copied into its parent. The counts below expect one failed read and no mention of that
  // blob.
  escaping.shader = "project/../outside.frag";
  log.clear();
  frame([&] { renderer->draw_quad(Transform2D{}, Rect2{0, 0, 8, 8}, Color{1, 1, 1, 1}, &escaping); });
  EXPECT_EQ(log.count("outside.frag.spv"), 0) << testing::PrintToString(log.messages());
  EXPECT_EQ(log.count("[shader] failed to read"), 1) << testing::PrintToString(log.messages());
}

TEST_F(RenderLogLines, AMaterialWithoutABatchVariantIsSaidOnce) {
  ASSERT_TRUE(init());
  renderer->set_project_shader_dir(TAVRIC_RENDER_TEST_SHADERS);
  const uint8_t white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  texture = testkit::upload_rgba8_texture(*device, 2, 2, white);
  Material plain;
  plain.shader = "project/plain_material.frag";
  Material tint;
  tint.shader = "project/tint.frag";
  log.clear();
  // Two frames of three sprites make six draws with the plain material, yet one line is expected,
  // so a message per sprite or per frame would fail the count.
  for (int f = 0; f < 2; ++f) {
    frame([&] {
      for (int i = 0; i < 3; ++i) {
        renderer->draw_sprite(Transform2D{}, *texture, Rect2{0, 0, 1, 1}, Rect2{i * 10.0f, 0, 8, 8},
                              Color{1, 1, 1, 1}, &plain, false, 0);
        renderer->draw_sprite(Transform2D{}, *texture, Rect2{0, 0, 1, 1}, Rect2{i * 10.0f, 10, 8, 8},
                              Color{1, 1, 1, 1}, &tint, false, 0);
      }
    });
  }
  EXPECT_EQ(log.count("[batch] no batch variant for material 'project/plain_material.frag' \xE2\x80\x94 its sprites use "
                      "the single-sprite path"),
            1)
      << testing::PrintToString(log.messages());
  // tint.frag has its batch variant: nothing is said about it.
  EXPECT_EQ(log.count("project/tint.frag"), 0);
}

TEST_F(RenderLogLines, MissingTexturedMeshShadersAreSaidAndTheRendererStillStarts) {
  testkit::TempDir root;
  for (const auto& entry : fs::directory_iterator(kEngineShaders)) {
    const std::string name = entry.path().filename().string();
    // Searching with rfind at position 0 is a starts-with test, so files that differ only in what
    // follows the prefix are left out together. The second prefix is needed because
    // "textured_mesh.srgb_encoded.frag" does not begin with "textured_mesh.frag".
    if (name.rfind("textured_mesh.frag", 0) == 0 || name.rfind("textured_mesh.srgb_encoded.frag", 0) == 0) continue;
    fs::copy_file(entry.path(), root.path() / name);
  }
  log.clear();
  ASSERT_TRUE(init(root.path().string() + "/"));
  EXPECT_EQ(log.count("[mesh] textured_mesh shaders unavailable \xE2\x80\x94 straight-alpha dynamic mesh draws disabled"),
            1)
      << testing::PrintToString(log.messages());
  // With every shader there, nothing is said.
  log.clear();
  renderer->shutdown();
  ASSERT_TRUE(init());
  EXPECT_EQ(log.count("[mesh]"), 0);
}

// Without its sprite shader or its output shader the renderer cannot show
// a frame: initialisation fails and says which pipeline it could not build.
TEST_F(RenderLogLines, ARendererWithoutItsSpriteOrOutputShaderDoesNotStart) {
  struct Case {
    const char* left_out;  // a stem prefix
    const char* line;
  };
  // The dots keep the prefixes narrow: "quad.frag" matches quad.frag.spv but not
  // quad_passthrough.frag.spv.
  for (const Case& c : {Case{"quad.frag", "[renderer] the sprite pipeline (quad.frag) could not be built"},
                        Case{"post_output.", "[renderer] the output pipeline (post_output.frag) could not be built"}}) {
    testkit::TempDir root;
    for (const auto& entry : fs::directory_iterator(kEngineShaders)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(c.left_out, 0) == 0) continue;
      fs::copy_file(entry.path(), root.path() / name);
    }
    log.clear();
    EXPECT_FALSE(init(root.path().string() + "/")) << c.left_out;
    EXPECT_EQ(log.count(c.line), 1) << testing::PrintToString(log.messages());
    // Shutdown runs here on a renderer whose start failed, and after the last case TearDown calls
    // it again on the same object, so it has to accept both.
    renderer->shutdown();
  }
}

}  // namespace
}  // namespace game
