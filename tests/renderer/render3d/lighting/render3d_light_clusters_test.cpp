// The frame's light path on the headless device: the mode table, the limit
// warning, the compute denial and its fallback, the statistics, and the
// binning pass's lists and uploaded records read back.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "gpu/commands.h"
#include "../render3d_fixture.h"
#include "renderer/device/compute_pipelines.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

using json = nlohmann::json;

// A test picks a mode with start(), prepares a frame of lamps with frame(), and may then execute
// the binning with run_pass(), which also copies the GPU buffers back. The order matters for
// lights_stats(): a clustered frame is still reported as forward until its pass has run. The
// compute denial variable is cleared around each test, so only the test that sets it sees it.
class Render3DLightClustersTest : public testkit3d::HeadlessRender3DTest {
 protected:
  void SetUp() override {
    ::unsetenv("TAVRIC_DEBUG_DENY_COMPUTE");
    HeadlessRender3DTest::SetUp();
  }
  void TearDown() override {
    ::unsetenv("TAVRIC_DEBUG_DENY_COMPUTE");
    HeadlessRender3DTest::TearDown();
  }
  // May be called again after r3d.teardown(), as the table tests do for each case; the colour
  // target is then reused.
  void start(LightsMode mode, int32_t max_per_view = 256) {
    Render3DSetup s = testkit3d::headless_setup(device.get());
    s.settings.lights_mode = mode;
    s.settings.lights_max_per_view = max_per_view;
    gpu::Device* d = device.get();
    s.compute_pipeline = [d](const std::string& stem, std::string& error) {
      return create_compute_pipeline(*d, TAVRIC_BINARY_DIR "/shaders/", stem, error);
    };
    r3d.setup(std::move(s));
    if (!color) {
      gpu::TextureCreateInfo t;
      t.format = gpu::TextureFormat::R16G16B16A16_FLOAT;
      t.usage = gpu::TextureUsage::ColorTarget | gpu::TextureUsage::Sampler;
      t.width = t.height = 32;
      color = device->create_texture(t);
    }
  }
  static RenderView3D camera() {
    return RenderView3D(Transform3D{}, Mat4d::perspective(60.0, 1.0, 0.1, 100.0), false, 0.1f, 100.0f);
  }
  // `n` lamps in a row in front of the camera (down -z), nearest first.
  static FrameLightSet3D lamps(int n) {
    std::vector<LightRecord3D> all;
    for (int i = 0; i < n; ++i) {
      LightRecord3D l;
      // Indices 2, 5, 8 and so on get kind 1 and the others kind 0, so any list of three or more
      // lamps mixes both kinds.
      l.kind = i % 3 == 2 ? 1 : 0;
      l.position = {0.0, 0.0, -2.0 - i};
      // Lamp i covers depths 1.5 + i to 2.5 + i, so neighbours touch but do not overlap.
      l.range = 0.5f;
      l.direction = {0, 0, -1};
      all.push_back(l);
    }
    FrameLightSet3D set;
    build_frame_lights(all, camera(), set);
    return set;
  }
  // Only prepares the frame. The path is chosen and the light records are collected here, but no
  // list exists until run_pass().
  Frame3DFeatures frame(const FrameLightSet3D& lights) {
    r3d.begin_frame();
    EXPECT_TRUE(r3d.begin_scene(camera(), EnvironmentSettings{}, lights, {0, 0, 32, 32}, 0.0));
    Frame3DFeatures f;
    r3d.prepare_frame_resources(f, color, 32, 32);
    return f;
  }
  json lights_stats() const {
    std::ostringstream out;
    r3d.write_scene3d_stats(out);
    return json::parse("{" + out.str().substr(1) + "}")["scene3d"]["lights"];
  }
  // The light buffer and the cluster lists after one pass.
  bool run_pass(std::vector<float>& records, std::vector<uint32_t>& lists) {
    const LightClusters3D& c = r3d.light_clusters();
    gpu::CommandBuffer* cb = device->acquire_command_buffer();
    // On the forward path light_cluster_pass returns false and both outputs stay as they were. The
    // mode table uses this result to check the path.
    if (cb == nullptr || !r3d.light_cluster_pass(cb)) return false;
    // One download buffer holds both results: the light records first, then the cluster lists at
    // offset light_buffer_bytes.
    gpu::TransferBuffer down =
        device->create_transfer_buffer({gpu::TransferBufferUsage::Download, c.light_buffer_bytes + c.cluster_list_bytes});
    gpu::CopyPass* copy = gpu::begin_copy_pass(cb);
    gpu::download_from_buffer(copy, {c.light_buffer, 0, c.light_buffer_bytes}, {down, 0});
    gpu::download_from_buffer(copy, {c.cluster_list_buffer, 0, c.cluster_list_bytes}, {down, c.light_buffer_bytes});
    gpu::end_copy_pass(copy);
    gpu::Fence fence = device->submit_and_acquire_fence(cb);
    if (!fence) return false;
    // The copy is complete only once the fence has signalled; mapping earlier could read stale
    // bytes.
    device->wait_for_fences(true, &fence, 1);
    device->release_fence(fence);
    const auto* mapped = static_cast<const uint8_t*>(device->map_transfer_buffer(down, false));
    // Both buffers hold 32-bit words, so byte sizes divide by 4.
    records.resize(c.light_buffer_bytes / 4);
    lists.resize(c.cluster_list_bytes / 4);
    std::memcpy(records.data(), mapped, c.light_buffer_bytes);
    std::memcpy(lists.data(), mapped + c.light_buffer_bytes, c.cluster_list_bytes);
    device->unmap_transfer_buffer(down);
    device->release_transfer_buffer(down);
    return true;
  }
};

TEST_F(Render3DLightClustersTest, ModeTablePicksThePathAndWarnsOnceAboutDroppedLights) {
  struct Case {
    const char* name;
    LightsMode mode;
    int32_t max_per_view;
    int lights;
    const char* path;
    const char* reason;  // null: no reason member
    // Lights uploaded for clustering; zero on the forward path.
    int records;
    int warned_max;  // 0: no limit warning
    const char* fix_part;
  };
  // Eight lights in view is the last count Auto draws forward, nine the first it clusters. Both
  // limit cases drop 20 - 8 = 12 lights, one through the forward slots and one through
  // max_per_view, and the suggested fix must name the setting responsible.
  const Case cases[] = {
      {"auto, 8 in view", LightsMode::Auto, 256, 8, "forward", "few_lights", 0, 0, ""},
      {"auto, 9 in view", LightsMode::Auto, 256, 9, "clustered", nullptr, 9, 0, ""},
      {"forward, 20 in view", LightsMode::Forward, 256, 20, "forward", "mode", 0, 8, "rendering.lights.mode"},
      {"max_per_view 8, 20 in view", LightsMode::Auto, 8, 20, "clustered", nullptr, 8, 8, "max_per_view"},
      {"clustered, 3 in view", LightsMode::Clustered, 256, 3, "clustered", nullptr, 3, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.mode, c.max_per_view);
    // A new capture for each case starts its warning count at zero.
    testkit::LogCapture log;
    const Frame3DFeatures f = frame(lamps(c.lights));
    const bool clustered = std::string(c.path) == "clustered";
    EXPECT_EQ(f.clustered_lights, clustered ? 1 : 0);
    EXPECT_EQ(static_cast<int>(r3d.light_clusters().gpu_lights.size()), c.records);
    std::vector<float> records;
    std::vector<uint32_t> lists;
    // Must run before the statistics are read, or the clustered cases would still report the
    // forward path.
    EXPECT_EQ(run_pass(records, lists), clustered);
    const json l = lights_stats();
    EXPECT_EQ(l["in_view"], c.lights);
    EXPECT_EQ(l["path"], c.path);
    if (c.reason != nullptr) {
      EXPECT_EQ(l["reason"], c.reason);
    } else {
      EXPECT_FALSE(l.contains("reason"));
    }
    // Clustered drops what exceeds the uploaded records, forward what exceeds eight: 9 - 9 = 0 for
    // nine lamps in Auto, 20 - 8 = 12 in Forward mode.
    EXPECT_EQ(l["dropped"], c.lights - (clustered ? c.records : std::min(c.lights, 8)));
    EXPECT_EQ(l["cluster"]["lights"], c.records);
    EXPECT_EQ(l["cluster"]["grid"], json::parse("[16,9,24]"));
    if (clustered) {
      // The buffer is sized by the limit and not by the lights in view: 256 * 80 = 20480 bytes
      // even for three lamps.
      EXPECT_EQ(l["cluster"]["buffer_bytes"], c.max_per_view * 80);
      // Without decals a cluster is one count and 32 light slots, 33 words. The grid has 16 * 9 *
      // 24 = 3456 clusters, which gives 456192 bytes.
      EXPECT_EQ(l["cluster"]["list_bytes"], 33 * 3456 * 4);
      EXPECT_EQ(l["omni"].get<int>() + l["spot"].get<int>(), c.records);
    }
    EXPECT_EQ(log.count("render3d.lights.limit"), c.warned_max > 0 ? 1 : 0);
    for (const auto& r : log.records()) {
      const json line = json::parse(r.message, nullptr, false);
      // Log lines that are not JSON parse to a discarded value because exceptions are off. That
      // test has to come first, since value() throws on anything but an object.
      if (line.is_discarded() || line.value("code", "") != "render3d.lights.limit") continue;
      EXPECT_EQ(line["path"], c.path);
      EXPECT_EQ(line["max"], c.warned_max);
      EXPECT_EQ(line["in_view"], c.lights);
      EXPECT_EQ(line["dropped"], 12);
      EXPECT_NE(line["fix"].get<std::string>().find(c.fix_part), std::string::npos) << line["fix"];
    }
    // The same overload in a second frame must not warn again. The teardown below ends this
    // set-up, so the next case can warn anew.
    frame(lamps(c.lights));
    EXPECT_EQ(log.count("render3d.lights.limit"), c.warned_max > 0 ? 1 : 0) << "once per set-up";
    r3d.teardown();
  }
}

TEST_F(Render3DLightClustersTest, DeniedComputeFallsBackForGoodAndZeroDeniesNothing) {
  struct Case {
    const char* value;
    bool denied;
  };
  for (const Case& c : {Case{"1", true}, Case{"0", false}, Case{"", false}}) {
    SCOPED_TRACE(c.value);
    ::setenv("TAVRIC_DEBUG_DENY_COMPUTE", c.value, 1);
    start(LightsMode::Auto);
    testkit::LogCapture log;
    // The second frame shows that the fallback holds and that the failure is logged once and not
    // per frame.
    for (int i = 0; i < 2; ++i) {
      const Frame3DFeatures f = frame(lamps(12));
      EXPECT_EQ(f.clustered_lights, c.denied ? 0 : 1);
      const json l = lights_stats();
      // This test never calls run_pass(), so even the cases with compute allowed report forward
      // here, while their frame features already say clustered.
      EXPECT_EQ(l["path"], "forward") << "the pass has not run yet";
      if (c.denied) {
        EXPECT_EQ(l["reason"], "unavailable");
        // Twelve lamps less the eight forward slots leave four.
        EXPECT_EQ(l["dropped"], 4) << "the forward path's count";
      }
    }
    EXPECT_EQ(log.count("\"code\":\"render3d.lights.cluster_unavailable\""), c.denied ? 1 : 0);
    for (const auto& r : log.records()) {
      const json line = json::parse(r.message, nullptr, false);
      if (line.is_discarded() || line.value("code", "") != "render3d.lights.cluster_unavailable") continue;
      EXPECT_EQ(line["error"], "TAVRIC_DEBUG_DENY_COMPUTE is set");
      EXPECT_NE(line["fix"].get<std::string>().find("tavric --render-caps --json"), std::string::npos);
    }
    r3d.teardown();
    ::unsetenv("TAVRIC_DEBUG_DENY_COMPUTE");
  }
}

TEST_F(Render3DLightClustersTest, AMissingComputeShaderIsReportedWithTheLoadersError) {
  Render3DSetup s = testkit3d::headless_setup(device.get());
  // A null pipeline counts as a failure even though this loader writes no error text; the report
  // must still carry a reason.
  s.compute_pipeline = [](const std::string&, std::string&) { return gpu::ComputePipeline{}; };
  r3d.setup(std::move(s));
  testkit::LogCapture log;
  EXPECT_FALSE(r3d.setup_light_clusters());
  // The failure is remembered: the second call also returns false, and the log count below stays
  // at one.
  EXPECT_FALSE(r3d.setup_light_clusters()) << "no second try";
  ASSERT_EQ(log.count("\"code\":\"render3d.lights.cluster_unavailable\""), 1);
  EXPECT_TRUE(log.contains("\"error\":\"no compute loader\""));
}

TEST_F(Render3DLightClustersTest, PassListsEachLampInItsClusterAndClearsSlotsWithoutShadows) {
  start(LightsMode::Clustered);
  FrameLightSet3D set = lamps(10);
  frame(set);
  std::vector<float> records;
  std::vector<uint32_t> lists;
  ASSERT_TRUE(run_pass(records, lists));
  // Lamp i sits on the view axis at depth 2 + i: the centre tiles (7 or 8, 4)
  // of its depth slice list it, a corner tile does not.
  const ClusterGrid3D grid = ClusterGrid3D::build(camera(), {0, 0, 32, 32});
  const uint32_t stride = 33;
  for (uint32_t i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    const float depth = 2.0f + static_cast<float>(i);
    // Slices are spaced by the logarithm of depth, and the cast rounds down to the slice index.
    // The scale and bias come from a grid built with the same camera and viewport as the frame, or
    // the test would look in the wrong slice.
    const uint32_t slice = static_cast<uint32_t>(std::log(depth) * grid.slice_scale + grid.slice_bias);
    const auto listed = [&](uint32_t tx, uint32_t ty) {
      // Clusters run along x, then y, then depth, with 16 * 9 = 144 tiles a slice. Tile (7, 4) of
      // slice s is cluster 7 + 64 + 144 * s, and its count is at 33 times that index.
      const uint32_t base = (tx + ty * 16 + slice * 144) * stride;
      for (uint32_t k = 0; k < lists[base] && k < 32; ++k) {
        if (lists[base + 1 + k] == i) return true;
      }
      return false;
    };
    // With 16 columns the view axis falls on the border of tiles 7 and 8, so both must list the
    // lamp; with 9 rows it runs through the middle of row 4.
    EXPECT_TRUE(listed(7, 4) && listed(8, 4));
    EXPECT_FALSE(listed(0, 0));
    // A record is 20 floats, the 80 bytes a light seen in the buffer size. Float 14 is the shadow
    // slot and float 2 the z position.
    EXPECT_EQ(records[i * 20 + 14], 0.0f) << "no positional shadows this frame: no slot";
    EXPECT_FLOAT_EQ(records[i * 20 + 2], -depth) << "relative to the camera";
  }
}

}  // namespace
}  // namespace game
