// The 3D pipelines on a headless device: builds waited for inside a frame
// and their log priority, kinds built ahead on the workers, a reset during
// a build, a missing PBR shader, and the debug line buffers' growth.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gpu/commands.h"
#include "gpu/device.h"
#include "../render3d_fixture.h"
#include "renderer/render3d/draw_fill_3d.h"
#include "renderer/render3d/render3d.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

// Drives a whole Render3D on a headless device and reads the outcome from its counters, its
// statistics and the captured log. A test calls start() once to choose the worker count and set up
// the renderer, target and mesh, then runs frame() with its draws, or uses open_scene() and draw()
// alone when it needs to stop before the passes. With "0" workers a missing pipeline is built
// inside the frame and counted as a wait; with workers, drawing queues the kind and a later step
// installs it. The last test needs no device and checks the line buffer's capacity function by
// itself.
class Render3DPipelinesTest : public testkit3d::HeadlessRender3DTest {
 protected:
  // The variable is process-wide, so it is cleared before the base sets up and again after
  // teardown. A value from the shell or from an earlier test would otherwise change the worker
  // count here.
  void SetUp() override {
    ::unsetenv("TAVRIC_DEBUG_PIPELINE_WORKERS");
    HeadlessRender3DTest::SetUp();
  }
  void TearDown() override {
    HeadlessRender3DTest::TearDown();
    ::unsetenv("TAVRIC_DEBUG_PIPELINE_WORKERS");
  }
  // A null workers leaves the variable unset. The ASSERT at the end returns from this helper
  // alone; the calling test is marked failed but carries on.
  void start(const char* workers, ShadingModel shading = ShadingModel::Lambert) {
    if (workers != nullptr) ::setenv("TAVRIC_DEBUG_PIPELINE_WORKERS", workers, 1);
    // The renderer's setup gets the address of missing, so a test names the shader to withhold
    // before it calls start().
    Render3DSetup s = testkit3d::headless_setup(device.get(), &missing);
    s.settings.shading_model = shading;
    r3d.setup(std::move(s));
    gpu::TextureCreateInfo t;
    t.format = gpu::TextureFormat::R16G16B16A16_FLOAT;
    t.usage = gpu::TextureUsage::ColorTarget | gpu::TextureUsage::Sampler;
    t.width = t.height = 32;
    color = device->create_texture(t);
    MeshVertex3D v[3];
    v[0].position[0] = -1;
    v[1].position[1] = 1;
    v[2].position[0] = 1;
    const uint32_t idx[3] = {0, 1, 2};
    mesh = r3d.create_mesh_3d(v, 3, idx, 3);
    ASSERT_GT(mesh, 0);
  }
  // Returns a bool so that callers can assert on it. The camera stands 3 units from the origin
  // with a 60 degree view, which spans about 1.73 units either side there, so the triangle
  // reaching from -1 to 1 is in view and not culled.
  bool open_scene() {
    r3d.begin_frame();
    const RenderView3D camera(Transform3D::looking_at({0, 0, 3}, {}, {0, 1, 0}),
                              Mat4d::perspective(60.0, 1.0, 0.05, 100.0), false, 0.05f, 100.0f);
    return r3d.begin_scene(camera, EnvironmentSettings{}, FrameLightSet3D{}, {0, 0, 32, 32}, 0.0);
  }
  // The cull value picks the opaque kind: 0 is "opaque/back", 1 is front and 2 is "opaque/none".
  // Tests use a new value to bring in a pipeline not yet built.
  void draw(uint8_t cull = 0) {
    DrawParams3D p;
    p.cull = cull;
    r3d.draw_mesh(Transform3D{}, static_cast<uint32_t>(mesh), p, UvTransform3D{}, 0);
  }
  // One whole 3D frame: scene, draws, upload, colour pass, submission.
  void frame(const std::function<void()>& draws) {
    ASSERT_TRUE(open_scene());
    draws();
    Frame3DFeatures f;
    // Runs after the draws, because what the frame needs is known only once they are recorded.
    r3d.prepare_frame_resources(f, color, 32, 32);
    ASSERT_EQ(f.ready, 1);
    gpu::CommandBuffer* cb = device->acquire_command_buffer();
    // The copy pass has to end before the colour pass begins on the same command buffer, and the
    // colour pass reads the line vertices uploaded here.
    gpu::CopyPass* copy = gpu::begin_copy_pass(cb);
    r3d.upload_debug_lines(copy);
    gpu::end_copy_pass(copy);
    EXPECT_TRUE(r3d.scene3d_pass(cb, color, 32, 32));
    EXPECT_TRUE(device->submit(cb)) << device->error();
  }
  static int count_at(const testkit::LogCapture& log, const std::string& needle, platform::LogPriority priority) {
    int n = 0;
    // The comparison binds tighter than &&, so each record adds 1 when both its priority and its
    // text match, else 0.
    for (const auto& r : log.records()) n += r.priority == priority && r.message.find(needle) != std::string::npos;
    return n;
  }

  std::string missing;
  int mesh = 0;
};

TEST_F(Render3DPipelinesTest, WithoutWorkersTheFirstFrameWaitsAtInfoAndLaterFramesWarn) {
  start("0");
  testkit::LogCapture log;
  frame([&] { draw(0); });
  EXPECT_EQ(r3d.counters().drawn, 1u);
  EXPECT_EQ(count_at(log, "\"code\":\"render3d.pipeline.created\"", platform::LogPriority::Info), 1);
  EXPECT_TRUE(log.contains("\"fix\":\"the scene's first frame builds what it shows (its load)\""));
  EXPECT_TRUE(log.contains("\"variant\":\"opaque/back\""));
  EXPECT_EQ(r3d.frame_pipeline_waits(), 1);
  // Clearing the capture makes the next count cover the second frame alone, which repeats the
  // first frame's kind.
  log.clear();
  frame([&] { draw(0); });
  EXPECT_EQ(log.count("render3d.pipeline.created"), 0) << "the built pipeline is kept";
  EXPECT_EQ(r3d.frame_pipeline_waits(), 0);
  // A new cull value needs a second pipeline. The scene's first frame is over, so the same wait is
  // now logged as a warning.
  frame([&] { draw(2); });
  EXPECT_EQ(count_at(log, "\"variant\":\"opaque/none\"", platform::LogPriority::Warning), 1);
  EXPECT_TRUE(log.contains("spawned / streamed in view"));
  // This total runs over the renderer's life, one wait for each of the two kinds, while
  // frame_pipeline_waits() starts again with each frame and read 0 after the second.
  EXPECT_EQ(r3d.pipelines_waited(), 2u);
  EXPECT_EQ(r3d.pipelines_built_ahead(), 0u);
  EXPECT_EQ(r3d.pipeline_kind_count(), 0u) << "no workers: nothing is warmed";
}

// The "pipelines" member of the statistics after two frames without
// workers, each of which waited for one build: its members in order, the
// counters, this frame's waits and the last wait.
TEST_F(Render3DPipelinesTest, ThePipelineStatisticsCountTheWaitsAndNameTheLast) {
  start("0");
  frame([&] { draw(0); });
  frame([&] { draw(2); });
  std::ostringstream out;
  r3d.write_scene3d_stats(out);
  // The writer emits a fragment meant to follow other members, so its first character is dropped
  // and braces are put round it. Parsing with exceptions off turns bad text into a discarded value
  // that the next line can report. The ordered type matters: plain json sorts its keys and would
  // hide a change of member order.
  const nlohmann::ordered_json whole = nlohmann::ordered_json::parse("{" + out.str().substr(1) + "}", nullptr, false);
  ASSERT_FALSE(whole.is_discarded()) << out.str();
  const nlohmann::ordered_json& p = whole["scene3d"]["pipelines"];
  std::vector<std::string> keys;
  for (auto it = p.begin(); it != p.end(); ++it) {
    if (it.key() != "load") keys.push_back(it.key());  // the load's own record is checked with the load
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"workers", "pending", "kinds", "clustered_warm", "decal_warm", "warmed",
                                            "built_ahead", "waited", "waited_ms", "frame", "scene_frames", "last"}));
  EXPECT_EQ(p["workers"], 0);
  EXPECT_EQ(p["pending"], 0);
  EXPECT_EQ(p["kinds"], 0);
  EXPECT_EQ(p["clustered_warm"], false);
  EXPECT_EQ(p["decal_warm"], false);
  EXPECT_EQ(p["warmed"], 0);
  EXPECT_EQ(p["built_ahead"], 0);
  EXPECT_EQ(p["waited"], 2);
  EXPECT_EQ(p["frame"]["waited"], 1) << "this frame's waits only";
  EXPECT_EQ(p["scene_frames"], 2);
  const nlohmann::ordered_json& last = p["last"];
  EXPECT_EQ(last["kind"], "mesh");
  EXPECT_EQ(last["stem"], "mesh3d.frag");
  EXPECT_EQ(last["variant"], "opaque/none");
  EXPECT_EQ(last["frame"], 2);
  const double last_ms = last["ms"].get<double>();
  EXPECT_GT(last_ms, 0.0);
  // The second frame waited for one build, so its sum and the last wait are the same number. The
  // running total also holds the first frame's wait and must therefore be larger.
  EXPECT_DOUBLE_EQ(p["frame"]["waited_ms"].get<double>(), last_ms);
  EXPECT_GT(p["waited_ms"].get<double>(), last_ms) << "the first frame's wait is in the total";
}

TEST_F(Render3DPipelinesTest, AKindSubmittedInOneFrameIsInstalledByTheNext) {
  start("2");
  // The variable asks for two workers, but a pool may fail to start threads on some machines.
  // Without a worker nothing is built ahead, so the test has nothing to measure.
  if (r3d.pipeline_jobs()->worker_count() == 0) GTEST_SKIP() << "the job pool started no worker";
  testkit::LogCapture log;
  ASSERT_TRUE(open_scene());
  // Recording the draw is enough to queue its kind; no pass has run yet when the counts below are
  // read.
  draw(1);
  EXPECT_EQ(r3d.pipeline_kind_count(), 1u);
  EXPECT_EQ(r3d.pipelines_warmed(), 1u);
  // Frames go by until the worker is done; the next frame's start installs it.
  for (int i = 0; i < 400 && r3d.pipeline_jobs()->pending_count() != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    r3d.begin_frame();
  }
  ASSERT_EQ(r3d.pipeline_jobs()->pending_count(), 0u);
  EXPECT_EQ(r3d.pipelines_built_ahead(), 1u);
  frame([&] { draw(1); });
  EXPECT_EQ(r3d.counters().drawn, 1u);
  EXPECT_EQ(r3d.pipelines_waited(), 0u);
  // The "created" message belongs to builds a frame waited for, so a kind installed ahead leaves
  // none.
  EXPECT_EQ(log.count("render3d.pipeline.created"), 0);
  EXPECT_EQ(r3d.pipeline_kind_count(), 1u) << "a kind is warmed once";
}

TEST_F(Render3DPipelinesTest, TheScenesFirstFrameBuildsWhatItDrawsBeforeItsPasses) {
  start("2");
  if (r3d.pipeline_jobs()->worker_count() == 0) GTEST_SKIP() << "the job pool started no worker";
  testkit::LogCapture log;
  // The same first draw as in the test without workers, yet no wait is counted: the load finishes
  // the queued build before the passes ask for it.
  frame([&] { draw(0); });
  EXPECT_EQ(r3d.counters().drawn, 1u);
  EXPECT_EQ(log.count("render3d.pipeline.created"), 0) << "the load built it";
  EXPECT_EQ(r3d.frame_pipeline_waits(), 0);
  EXPECT_EQ(r3d.pipelines_waited(), 0u);
  // Kept as a baseline and compared with "at least", since the load may build more than the mesh
  // pipeline. The second frame must leave it unchanged.
  const uint64_t loaded = r3d.pipelines_built_by_load();
  EXPECT_GE(loaded, 1u);
  EXPECT_FALSE(r3d.loading_scene());
  // A kind first seen later is no part of the load: its build is the
  // frame's own (waited for, or installed ahead when the worker was quicker).
  frame([&] { draw(2); });
  EXPECT_EQ(r3d.counters().drawn, 1u);
  EXPECT_EQ(r3d.pipelines_built_by_load(), loaded);
  EXPECT_FALSE(r3d.loading_scene());
}

// The load builds the first frame's particle blend itself, in the frame:
// that is a frame's wait as any other (logged at info with the load's fix),
// and the stats' "pipelines" object holds the table's members only.
TEST_F(Render3DPipelinesTest, TheLoadsOwnBuildsAreTheFirstFramesWaitsAndTheStatsKeepTheirMembers) {
  start("2");
  if (r3d.pipeline_jobs()->worker_count() == 0) GTEST_SKIP() << "the job pool started no worker";
  testkit::LogCapture log;
  frame([&] {
    draw(0);
    // Announces a particle blend without drawing any particle, so the build counted below can come
    // only from the load acting on the announcement.
    r3d.particle_batch().expect(1, false);
  });
  ASSERT_EQ(r3d.particle_batch().pipeline_builds(), 1u) << "the load builds the announced blend";
  EXPECT_EQ(count_at(log, "\"kind\":\"particles\"", platform::LogPriority::Info), 1);
  EXPECT_TRUE(log.contains("\"fix\":\"the scene's first frame builds what it shows (its load)\""));
  EXPECT_EQ(r3d.pipelines_waited(), 1u);
  EXPECT_EQ(r3d.frame_pipeline_waits(), 1);
  EXPECT_EQ(log.count("\"variant\":\"opaque/back\""), 0) << "the queued colour build was finished ahead";
  std::ostringstream out;
  r3d.write_pipeline_stats(out);
  const std::string text = out.str();
  // rfind with position 0 looks at the start alone, so this is a prefix test. It also confirms the
  // leading comma that the next line strips.
  ASSERT_EQ(text.rfind(",\"pipelines\":{", 0), 0u) << text;
  const nlohmann::ordered_json j = nlohmann::ordered_json::parse("{" + text.substr(1) + "}", nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << text;
  std::vector<std::string> keys;
  for (auto it = j["pipelines"].begin(); it != j["pipelines"].end(); ++it) keys.push_back(it.key());
  // No "load" key is filtered out here: write_pipeline_stats() must not write one itself, unlike
  // the full scene statistics, where the earlier test skips that key.
  EXPECT_EQ(keys, (std::vector<std::string>{"workers", "pending", "kinds", "clustered_warm", "decal_warm", "warmed",
                                            "built_ahead", "waited", "waited_ms", "frame", "scene_frames", "last"}));
  // The mesh pipeline was built by a worker and is not counted; the single wait is the particle
  // build.
  EXPECT_EQ(j["pipelines"]["waited"], 1);
  EXPECT_EQ(j["pipelines"]["last"]["kind"], "particles");
  EXPECT_EQ(j["pipelines"]["last"]["frame"], 1);
}

TEST_F(Render3DPipelinesTest, AResetDuringABuildReleasesItsResultAndLeavesTheSlotEmpty) {
  start("1");
  ASSERT_TRUE(open_scene());
  draw(0);
  // Called with the kind queued and no later begin_frame() to install it. Whether the worker is
  // still compiling or already done, the result must be dropped, not counted as built ahead, and
  // nothing may stay pending.
  r3d.reset_pipelines();
  EXPECT_EQ(r3d.pipeline_jobs()->pending_count(), 0u);
  EXPECT_EQ(r3d.pipelines_built_ahead(), 0u);
  EXPECT_EQ(r3d.pipeline_kind_count(), 0u);
  // The slot was neither filled nor marked failed: asking builds it anew.
  testkit::LogCapture log;
  // Asks for the slot directly. A slot wrongly marked failed would return false, and one wrongly
  // filled would log no new build; the capture begins after the reset, so the single message
  // belongs to this call.
  EXPECT_TRUE(r3d.mesh_pipeline(0, false, false, 0, false, false, false, false));
  EXPECT_EQ(log.count("render3d.pipeline.created"), 1);
}

TEST_F(Render3DPipelinesTest, TwoRecipesOfOneStemCompileItOnceAndAdoptItOnce) {
  ::setenv("TAVRIC_DEBUG_PIPELINE_WORKERS", "2", 1);
  // Sets up the renderer by hand instead of through start(), because the fragment job has to be
  // wrapped before setup() takes the settings.
  Render3DSetup s = testkit3d::headless_setup(device.get());
  // Shared pointers keep the counters alive for as long as the renderer holds the lambdas. The
  // compile count is atomic because that step runs on worker threads; the adopt count is a plain
  // int, so adoption must not run on two threads at once.
  auto compiles = std::make_shared<std::atomic<int>>(0);
  auto adopts = std::make_shared<int>(0);
  auto load = s.fragment_shader;
  s.fragment_job = [load, compiles, adopts](const std::string& stem, uint32_t ub, uint32_t sb) {
    auto job = std::make_shared<FragmentShaderJob3D>();
    job->stem = stem;
    job->compile = [load, compiles, stem, ub, sb] {
      ++*compiles;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));  // both builds queue behind it
      return load(stem, ub, sb);
    };
    // Adoption hands the compiled shader over to the renderer. Doing it once per recipe instead of
    // once per stem would give one shader two owners.
    job->adopt = [adopts](gpu::Shader shader) {
      ++*adopts;
      return shader;
    };
    return job;
  };
  r3d.setup(std::move(s));
  if (r3d.pipeline_jobs()->worker_count() == 0) GTEST_SKIP() << "the job pool started no worker";
  MeshVertex3D v[3];
  const uint32_t idx[3] = {0, 1, 2};
  mesh = r3d.create_mesh_3d(v, 3, idx, 3);
  ASSERT_TRUE(open_scene());
  // Two culls make two kinds, but both use the same fragment stem, so one compile has to serve
  // both builds.
  draw(0);
  draw(1);
  EXPECT_EQ(r3d.pipeline_kind_count(), 2u);
  EXPECT_EQ(r3d.fragment_cache_size(), 1u) << "both recipes share the compiling stem";
  r3d.pipeline_jobs()->wait_all();
  EXPECT_EQ(compiles->load(), 1);
  EXPECT_EQ(*adopts, 1);
  EXPECT_EQ(r3d.fragment_cache_size(), 0u) << "adopted: the stem leaves the cache";
  // Each kind was built with the frame's feature set for it.
  const uint32_t features = select_draw_pipeline_keys(r3d.frame_environment(), DrawParams3D{}, 0).features;
  // The feature set is part of what is asked for, so the look-up passes the one computed from this
  // frame's environment, as the queued builds did.
  EXPECT_TRUE(r3d.mesh_pipeline(0, false, false, 0, false, false, false, true, features));
  EXPECT_TRUE(r3d.mesh_pipeline(1, false, false, 0, false, false, false, true, features));
}

TEST_F(Render3DPipelinesTest, AMissingPbrShaderIsReportedOnceAndItsDrawsAreSkipped) {
  // Set before start(), so the shader is already withheld when the renderer first asks for it.
  missing = "mesh3d_pbr.frag";
  start("0", ShadingModel::Pbr);
  testkit::LogCapture log;
  // Each frame must still succeed, since frame() checks the pass and the submission: a missing
  // shader drops the draws and does not fail the frame. Three frames show that the report is not
  // repeated.
  for (int i = 0; i < 3; ++i) frame([&] { draw(0); });
  EXPECT_EQ(log.count("\"code\":\"render3d.pbr.shader_unavailable\""), 1);
  EXPECT_TRUE(log.contains("\"shader\":\"mesh3d_pbr.frag\""));
  EXPECT_EQ(r3d.counters().drawn, 0u);
}

// A surface whose motion fragment is missing while the motion vertex
// shaders load: the build falls back to the plain variant, and the renderer
// says so once, however many kinds fall back.
TEST_F(Render3DPipelinesTest, ABuildWithoutItsMotionVariantWarnsOnceForTheRenderer) {
  missing = "mesh3d.motion.frag";
  start("0");
  ASSERT_TRUE(r3d.ensure_core_resources());
  TargetFormats3D formats = r3d.target_formats();
  formats.color = gpu::TextureFormat::R16G16B16A16_FLOAT;
  // A motion format makes the builds ask for the motion variant; here its fragment cannot load
  // although its vertex shaders can.
  formats.motion = gpu::TextureFormat::R16G16_FLOAT;
  r3d.set_target_formats(formats);
  testkit::LogCapture log;
  EXPECT_TRUE(r3d.mesh_pipeline(0, false, false, 0, false, false, false, false)) << "the plain variant stands in";
  EXPECT_TRUE(r3d.mesh_pipeline(1, false, false, 0, false, false, false, false));
  // Third kind, this time skinned, with a different vertex shader. The flag that silences the
  // warning belongs to the renderer and not to a kind, so the count stays at one.
  EXPECT_TRUE(r3d.mesh_pipeline(0, false, true, 0, false, false, false, false));
  ASSERT_EQ(log.count("\"code\":\"render3d.motion.shader_unavailable\""), 1);
  EXPECT_TRUE(log.contains("\"shader\":\"mesh3d.motion.frag\",\"vertex\":\"mesh3d_motion.vert\""));
  // A second renderer has its own once.
  Render3D other;
  other.setup(testkit3d::headless_setup(device.get(), &missing));
  ASSERT_TRUE(other.ensure_core_resources());
  other.set_target_formats(formats);
  // Asks for the skinned kind first, so this renderer's message names the skinned vertex shader
  // and can be told from the first one's. The capture was not cleared, hence a total of 2.
  EXPECT_TRUE(other.mesh_pipeline(0, false, true, 0, false, false, false, false));
  EXPECT_EQ(log.count("\"code\":\"render3d.motion.shader_unavailable\""), 2);
  EXPECT_TRUE(log.contains("\"vertex\":\"mesh3d_skinned_motion.vert\""));
  // This renderer is local to the test, so the test tears it down itself while the device is still
  // there.
  other.teardown();
}

// A colour pipeline the device refuses names its family, stem and index,
// so a skinned, an instanced and a terrain failure can be told apart.
TEST_F(Render3DPipelinesTest, AFailedColourPipelineNamesItsFamily) {
  start("0");
  ASSERT_TRUE(r3d.ensure_core_resources());
  TargetFormats3D formats = r3d.target_formats();
  formats.color = gpu::TextureFormat::R16G16B16A16_FLOAT;
  formats.depth = gpu::TextureFormat::R8G8B8A8_UNORM;  // not a depth format: every build fails
  r3d.set_target_formats(formats);
  struct Case {
    uint32_t index;
    bool skinned, instanced, terrain;
    const char* line;
  };
  // The words before the stem give the family, with nothing for a plain mesh. The number is the
  // pipeline index unchanged, so 4 on the skinned row is a blended kind.
  const Case cases[] = {
      {0, false, false, false, "[render3d] mesh3d.frag pipeline 0: "},
      {4, true, false, false, "[render3d] skinned mesh3d.frag pipeline 4: "},
      {2, false, true, false, "[render3d] instanced mesh3d.frag pipeline 2: "},
      {1, false, false, true, "[render3d] terrain mesh3d.frag pipeline 1: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A new capture for each row keeps the counts from seeing the lines of the rows before.
    testkit::LogCapture log;
    EXPECT_FALSE(r3d.mesh_pipeline(c.index, false, c.skinned, 0, false, c.instanced, c.terrain, false));
    int lines = 0;
    for (const auto& r : log.records()) {
      // Other messages may share the log, so a line counts only if it starts with the renderer's
      // tag and mentions a pipeline.
      if (r.message.rfind("[render3d] ", 0) != 0 || r.message.find(" pipeline ") == std::string::npos) continue;
      ++lines;
      EXPECT_EQ(r.message.rfind(c.line, 0), 0u) << r.message;
      EXPECT_NE(r.message.find("depth"), std::string::npos) << "the device's reason: " << r.message;
    }
    EXPECT_EQ(lines, 1);
    // The second request must fail without another attempt. A slot that forgot its failure would
    // retry the build, and log it, on each draw.
    EXPECT_FALSE(r3d.mesh_pipeline(c.index, false, c.skinned, 0, false, c.instanced, c.terrain, false));
    EXPECT_EQ(log.count(c.line), 1) << "a failed slot is not built again";
  }
}

TEST_F(Render3DPipelinesTest, LineBuffersGrowByDoublingAndAreReused) {
  start("0");
  const auto lines = [&](int segments) {
    // Two points per segment, so 150 segments make 300 vertices. Capacity doubles from 256 to 512
    // for them, 200 segments (400 vertices) fit, and 300 segments (600) move it to 1024.
    std::vector<Vec3d> points(2 * static_cast<size_t>(segments), Vec3d{0, 0, -1});
    r3d.draw_lines(points.data(), segments, Color{1, 1, 1, 1}, 1);
  };
  frame([&] { lines(150); });
  EXPECT_EQ(r3d.line_capacity(), 512u);
  EXPECT_EQ(r3d.line_index_uploads(), 1u);
  frame([&] { lines(200); });
  EXPECT_EQ(r3d.line_capacity(), 512u) << "400 vertices fit";
  EXPECT_EQ(r3d.line_index_uploads(), 1u) << "no new indices";
  frame([&] { lines(300); });
  EXPECT_EQ(r3d.line_capacity(), 1024u);
  // Indices are uploaded again only when the buffer grows, so three frames with two growths give
  // 2.
  EXPECT_EQ(r3d.line_index_uploads(), 2u);
}

TEST(DebugLineCapacityTest, DoublesFrom256AndStopsAtTheGpuLimit) {
  struct Case {
    uint64_t vertices;
    uint32_t capacity;
  };
  // Exact powers stay as they are and one vertex more doubles: 256 gives 256, 257 gives 512. At
  // 2^26 vertices of 32 bytes the buffer takes 2 GiB. A request beyond that yields 0, which means
  // no capacity, not a shortened buffer. The 2^40 row needs the 64-bit parameter, since cut to 32
  // bits it would read as zero vertices.
  const Case cases[] = {{1, 256}, {256, 256}, {257, 512}, {300, 512}, {400, 512}, {1u << 20, 1u << 20},
                        {1ull << 26, 1u << 26},  // 32 bytes a vertex: the next doubling passes 4 GiB
                        {(1ull << 26) + 1, 0}, {1ull << 40, 0}};
  for (const Case& c : cases) EXPECT_EQ(debug_line_capacity_for(c.vertices), c.capacity) << c.vertices;
}

}  // namespace
}  // namespace game
