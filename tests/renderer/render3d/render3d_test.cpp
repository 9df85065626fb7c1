// The 3D renderer on a headless device: the depth-format choice and the
// debug switches at set-up, set-up twice, the core resources, the mesh
// store, and the frame cycle's targets.
#include "renderer/render3d/render3d.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "gpu/device.h"
#include "render3d_fixture.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

// Drives the 3D renderer directly on a 32 by 32 headless device. A test sets the debug variables
// or the missing shader first and then calls start(), since set-up is what reads them;
// begin_scene() follows, and the core resources are built there. A test may call start() several
// times on the one renderer.
class Render3DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Environment variables last for the whole process, so a switch set by an earlier test would
    // otherwise reach this one.
    for (const char* v : {"TAVRIC_DEBUG_DENY_DEPTH_FORMATS", "TAVRIC_DEBUG_3D_OVERLAY", "TAVRIC_DEBUG_PIPELINE_WORKERS"}) {
      ::unsetenv(v);
    }
    gpu::DeviceDesc desc;
    desc.headless_width = 32;
    desc.headless_height = 32;
    std::string error;
    device = gpu::Device::create(desc, &error);
    // A skip here still leads to TearDown, which therefore has to cope with a null device.
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  }
  void TearDown() override {
    // The renderer was given a raw device pointer at set-up, so it lets go of its objects first
    // and the device is destroyed last, once it is idle.
    r3d.teardown();
    if (device) {
      device->release_texture(color);
      device->wait_for_idle();
    }
    device.reset();
  }
  // Passes the address of the missing shader's name, so the name has to be set before start().
  Render3DSetup setup_record() { return testkit3d::headless_setup(device.get(), &missing_shader); }
  void start() { r3d.setup(setup_record()); }
  bool begin_scene() {
    RenderView3D camera(Transform3D{}, Mat4d::perspective(60.0, 1.0, 0.05, 200.0), false, 0.05f, 200.0f);
    return r3d.begin_scene(camera, EnvironmentSettings{}, FrameLightSet3D{}, {0, 0, 32, 32}, 0.0);
  }
  // Replaces the fixture's one colour target. The returned handle dies at the next call, and the
  // first call releases a handle that was never created.
  gpu::Texture color_target(uint32_t w, uint32_t h) {
    device->release_texture(color);
    gpu::TextureCreateInfo t;
    t.format = gpu::TextureFormat::R16G16B16A16_FLOAT;
    t.usage = gpu::TextureUsage::ColorTarget | gpu::TextureUsage::Sampler;
    t.width = w;
    t.height = h;
    color = device->create_texture(t);
    return color;
  }
  // One triangle; `alpha` on its second vertex.
  int triangle(uint8_t alpha = 255) {
    MeshVertex3D v[3];
    v[1].position[0] = 1.0f;
    v[2].position[1] = 2.0f;
    v[2].position[2] = -3.0f;
    // The other colour bytes keep their default of 255, so an alpha of 255 leaves the mesh plain
    // white and 254 is the smallest possible tint.
    v[1].color[3] = alpha;
    const uint32_t idx[3] = {0, 1, 2};
    return r3d.create_mesh_3d(v, 3, idx, 3);
  }

  std::unique_ptr<gpu::Device> device;
  Render3D r3d;
  std::string missing_shader;
  gpu::Texture color{};
};

TEST_F(Render3DTest, DeniedDepthFormatsFallBackInOrder) {
  struct Case {
    const char* deny;
    gpu::TextureFormat scene;
    const char* reason;
  };
  // Formats are tried in the order d32, d24, d16. The last case separates the names with spaces
  // instead of commas, and both are accepted.
  const Case cases[] = {
      {"", gpu::TextureFormat::D32_FLOAT, ""},
      {"d32_float", gpu::TextureFormat::D24_UNORM, "d32_float_unsupported"},
      {"d32_float,d24_unorm", gpu::TextureFormat::D16_UNORM, "d32_float_unsupported"},
      {"d32_float d24_unorm d16_unorm", gpu::TextureFormat::Invalid, "no_depth_format"},
  };
  for (const Case& c : cases) {
    ::setenv("TAVRIC_DEBUG_DENY_DEPTH_FORMATS", c.deny, 1);
    start();
    EXPECT_EQ(r3d.scene_depth().chosen, c.scene) << c.deny;
    EXPECT_EQ(r3d.scene_depth().requested, gpu::TextureFormat::D32_FLOAT);
    EXPECT_EQ(r3d.scene_depth().reason, c.reason) << c.deny;
    EXPECT_EQ(r3d.shadow_depth().chosen, c.scene) << c.deny;  // lavapipe samples all three
  }
  EXPECT_STREQ(depth_format_name(gpu::TextureFormat::D24_UNORM), "d24_unorm");
  // A colour format has no depth name and gets the fallback text.
  EXPECT_STREQ(depth_format_name(gpu::TextureFormat::R8_UNORM), "none");
}

TEST_F(Render3DTest, NoDepthFormatRefusesEverySceneWithOneLine) {
  ::setenv("TAVRIC_DEBUG_DENY_DEPTH_FORMATS", "d32_float,d24_unorm,d16_unorm", 1);
  // Capturing begins before set-up, so a message logged there would count towards the single line
  // as well.
  testkit::LogCapture log;
  start();
  // The scene is refused twice to show that the message is not repeated for each frame.
  EXPECT_FALSE(begin_scene());
  EXPECT_FALSE(begin_scene());
  EXPECT_EQ(log.count("\"code\":\"render3d.depth.unsupported\""), 1);
  // The line says that the variable is set, which tells a forced denial from a real limit of the
  // backend.
  EXPECT_EQ(log.count("a backend without one cannot draw 3D (TAVRIC_DEBUG_DENY_DEPTH_FORMATS is set)\""), 1);
  EXPECT_EQ(triangle(), 0);  // no 3D on this device: no id, no message
  EXPECT_FALSE(log.contains("create_mesh_3d"));
}

TEST_F(Render3DTest, OverlayAndWorkerSwitches) {
  struct Case {
    const char* overlay;  // null: unset
    bool on;
  };
  // The value is not read as a number: "yes" turns the overlay on although it has no digits, and
  // "0yes" leaves it off because it starts with 0.
  const Case cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"0yes", false}, {"yes", true}, {"1", true}};
  for (const Case& c : cases) {
    if (c.overlay) {
      ::setenv("TAVRIC_DEBUG_3D_OVERLAY", c.overlay, 1);
    } else {
      ::unsetenv("TAVRIC_DEBUG_3D_OVERLAY");
    }
    // The switch is read at set-up, so each value needs a new one.
    start();
    EXPECT_EQ(r3d.overlay(), c.on) << (c.overlay ? c.overlay : "(unset)");
  }
  // The count is clamped to 0 through 4: 9 gives 4, -2 gives 0, and 1 is kept.
  const std::pair<const char*, uint32_t> workers[] = {{"9", 4}, {"-2", 0}, {"1", 1}};
  for (const auto& [text, want] : workers) {
    ::setenv("TAVRIC_DEBUG_PIPELINE_WORKERS", text, 1);
    start();
    // The job object exists even when it has no workers, as the -2 case shows.
    ASSERT_NE(r3d.pipeline_jobs(), nullptr);
    EXPECT_EQ(r3d.pipeline_jobs()->worker_count(), want) << text;
  }
}

TEST_F(Render3DTest, SetupTwiceFreesTheFirstSetupsObjects) {
  start();
  // The placeholder texture belongs to the core resources, so a scene has to be opened before its
  // handle means anything.
  ASSERT_TRUE(begin_scene());
  const int id = triangle();
  ASSERT_NE(id, 0);
  const gpu::Texture placeholder = r3d.shadow_placeholder();
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(device->texture_size(placeholder, &w, &h));
  start();
  // The size query fails for a released texture, which is how the test sees that the first
  // set-up's object was freed.
  EXPECT_FALSE(device->texture_size(placeholder, &w, &h));  // the old handle is dead
  EXPECT_EQ(r3d.find_mesh(id), nullptr);
  EXPECT_EQ(r3d.mesh_count(), 0u);
  // Set-up alone does not build the core resources; the next begin_scene does.
  EXPECT_FALSE(r3d.core_ready());
  ASSERT_TRUE(begin_scene());
  EXPECT_NE(r3d.shadow_placeholder(), placeholder);
  EXPECT_EQ(triangle(), id + 1);  // ids are not reused across set-ups
}

TEST_F(Render3DTest, AMissingCoreShaderTurns3DOffWithOneLine) {
  // Set before start(), which hands the name to the set-up record.
  missing_shader = "mesh3d.vert";
  testkit::LogCapture log;
  start();
  EXPECT_FALSE(begin_scene());
  EXPECT_FALSE(begin_scene());
  EXPECT_TRUE(r3d.core_failed());
  // A fatal check, because the failure message further down reads the last logged line and needs
  // one to exist.
  ASSERT_EQ(log.count("\"code\":\"render3d.resources.unavailable\""), 1);
  // The whole line, its members in the line's own order.
  EXPECT_EQ(log.count("{\"code\":\"render3d.resources.unavailable\",\"mesh3d_vert\":false,\"line3d_vert\":true,"
                      "\"shadow3d_vert\":true,\"samplers\":true,\"quad\":true,\"shadow_format\":\"d32_float\",\"fix\":"
                      "\"rebuild the engine so build/shaders holds mesh3d.* / line3d.* / shadow3d.* (CMakeLists.txt "
                      "compile_hlsl_shader); a GPU backend must be able to sample a depth format (d32_float / d24_unorm / "
                      "d16_unorm)\"}"),
            1)
      << log.messages().back();
}

TEST_F(Render3DTest, MeshStoreChecksIndicesAndRecordsTheMesh) {
  start();
  testkit::LogCapture log;
  MeshVertex3D v[3];
  // With three vertices the valid indices are 0 to 2, so the value 3 at position 2 is the first
  // one past the end.
  const uint32_t bad[3] = {0, 1, 3};
  EXPECT_EQ(r3d.create_mesh_3d(v, 3, bad, 3), 0);
  EXPECT_TRUE(log.contains("[render3d] create_mesh_3d: index 2 = 3 is out of range (3 vertices)"));
  log.clear();
  const uint32_t idx[3] = {0, 1, 2};
  // An empty or negative index count gives id 0 without a message, unlike a bad index, which is
  // logged.
  EXPECT_EQ(r3d.create_mesh_3d(v, 3, idx, 0), 0);
  EXPECT_EQ(r3d.create_mesh_3d(v, 3, idx, -3), 0);
  EXPECT_EQ(r3d.create_mesh_3d(v, 0, nullptr, 0), 0);
  EXPECT_TRUE(log.messages().empty());

  const int white = triangle(255);
  const int tinted = triangle(254);
  ASSERT_GT(white, 0);
  ASSERT_GT(tinted, white);
  const GpuMesh3D* m = r3d.find_mesh(white);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->vertex_color, 0);
  EXPECT_EQ(r3d.find_mesh(tinted)->vertex_color, 1);
  EXPECT_EQ(m->index_count, 3u);
  EXPECT_EQ(m->vertex_count, 3u);
  // The bounds are the smallest corner followed by the size, not the largest corner. The vertices
  // (0,0,0), (1,0,0) and (0,2,-3) give the corner (0,0,-3) and the size (1,2,3).
  EXPECT_EQ(m->bounds, (std::array<double, 6>{0.0, 0.0, -3.0, 1.0, 2.0, 3.0}));
  // The two meshes differ in one alpha byte, so the hash has to cover the colours as well as the
  // positions.
  EXPECT_NE(m->geometry_hash, r3d.find_mesh(tinted)->geometry_hash);
  // Any one of the four bytes of any vertex, the last one included.
  for (int channel = 0; channel < 4; ++channel) {
    MeshVertex3D c[3];
    c[2].color[channel] = 254;
    const int id = r3d.create_mesh_3d(c, 3, idx, 3);
    ASSERT_GT(id, 0);
    EXPECT_EQ(r3d.find_mesh(id)->vertex_color, 1) << "channel " << channel;
    // Destroyed at once, so that these four do not enter the mesh count below.
    r3d.destroy_mesh(id);
  }

  MeshVertex3D one;
  one.position[0] = 5.0f;
  // Repeated indices are allowed; a mesh of one point gets bounds of zero size at that point.
  const uint32_t same[3] = {0, 0, 0};
  const int single = r3d.create_mesh_3d(&one, 1, same, 3);
  ASSERT_GT(single, 0);
  EXPECT_EQ(r3d.find_mesh(single)->bounds, (std::array<double, 6>{5.0, 0.0, 0.0, 0.0, 0.0, 0.0}));

  // The white, the tinted and the single-point mesh are still alive.
  EXPECT_EQ(r3d.mesh_count(), 3u);
  r3d.destroy_mesh(white);
  // Destroying an id twice, or id 0, does nothing: the count drops by one, not three.
  r3d.destroy_mesh(white);
  r3d.destroy_mesh(0);
  EXPECT_EQ(r3d.mesh_count(), 2u);
  EXPECT_EQ(triangle(), single + 1);  // never reused
}

TEST_F(Render3DTest, AFrameWithoutASceneHasNoPassAndFreesTheDepth) {
  start();
  r3d.begin_frame();
  ASSERT_TRUE(begin_scene());
  // The same features object serves both frames, so its ready flag has to be written back to 0 and
  // not merely left alone.
  Frame3DFeatures f;
  r3d.prepare_frame_resources(f, color_target(32, 32), 32, 32);
  EXPECT_EQ(f.ready, 1);
  EXPECT_TRUE(r3d.depth_texture());
  // A new frame drops the scene of the previous one; with no begin_scene after it, the frame has
  // no 3D content.
  r3d.begin_frame();
  r3d.prepare_frame_resources(f, color, 32, 32);
  EXPECT_EQ(f.ready, 0);
  EXPECT_FALSE(r3d.depth_texture());
  gpu::CommandBuffer* cb = device->acquire_command_buffer();
  // The pass reports that it recorded nothing, so the command buffer is cancelled instead of
  // submitted.
  EXPECT_FALSE(r3d.scene3d_pass(cb, color, 32, 32));
  device->cancel(cb);
}

TEST_F(Render3DTest, OnlyASizeOrKeepDepthChangeRecreatesTheDepth) {
  start();
  // The creation counts add up over the sequence. The second size makes the count 2, turning
  // sampling on makes it 3, and turning it off again makes it 4; a repeated frame adds nothing.
  const struct {
    uint32_t w, h;
    bool sampled;  // depth sampling on: the depth must survive the pass
    uint64_t creations;
  } frames[] = {{32, 32, false, 1}, {32, 32, false, 1}, {48, 24, false, 2}, {48, 24, false, 2},
                {48, 24, true, 3},  {48, 24, true, 3},  {48, 24, false, 4}};
  for (const auto& c : frames) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " sampled " << c.sampled);
    // Sampling is set before the frame begins, so that the depth prepared further down already
    // reflects it.
    r3d.set_depth_sampling(c.sampled);
    r3d.begin_frame();
    ASSERT_TRUE(begin_scene());
    Frame3DFeatures f;
    r3d.prepare_frame_resources(f, color_target(c.w, c.h), c.w, c.h);
    ASSERT_EQ(f.ready, 1);
    EXPECT_EQ(r3d.keep_depth(), c.sampled);
    EXPECT_EQ(r3d.depth_creations(), c.creations);
    EXPECT_EQ(r3d.depth_width(), c.w);
  }
}

TEST_F(Render3DTest, RequestedSampleCountsMapToTargetFormats) {
  // A device that renders every count: the request gives the highest of 2,
  // 4 and 8 not above it.
  Render3DSetup s = setup_record();
  // Replaces the device's own answer, so the mapping does not depend on what the test machine
  // supports.
  s.sample_count_support = [](gpu::TextureFormat, gpu::SampleCount) { return true; };
  r3d.setup(std::move(s));
  const std::pair<uint32_t, gpu::SampleCount> cases[] = {
      {1, gpu::SampleCount::x1}, {2, gpu::SampleCount::x2}, {3, gpu::SampleCount::x2},
      {4, gpu::SampleCount::x4}, {8, gpu::SampleCount::x8}, {16, gpu::SampleCount::x8}};
  for (const auto& [samples, want] : cases) {
    AntiAliasingSettings aa;
    aa.msaa_3d = samples;
    r3d.apply_antialiasing_settings(aa);
    // The formats are read after a new scene has been opened, with the caches of the previous
    // sample count dropped.
    r3d.reset_scene_caches();
    ASSERT_TRUE(begin_scene());
    EXPECT_EQ(r3d.target_formats().samples, want) << samples;
    EXPECT_EQ(r3d.target_formats().depth, gpu::TextureFormat::D32_FLOAT);
  }
}

}  // namespace
}  // namespace game
