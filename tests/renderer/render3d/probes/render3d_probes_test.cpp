// The 3D renderer's side of the probe bake on the headless device: records
// without a camera keep the bake waiting, a camera frame arms the capture
// recording (opaque draws only), a bake that cannot start says so once and
// leaves the frame without probe steps, and a bake that starts adds the
// probe section to the frame graph.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "gpu/device.h"
#include "../render3d_fixture.h"
#include "renderer/graph/probe_graph_passes.h"
#include "renderer/render3d/render3d.h"
#include "renderer/renderer_records.h"
#include "testkit/log_capture.h"

namespace {

using namespace game;

class Render3DProbesTest : public testkit3d::HeadlessRender3DTest {
 protected:
  // `stand_in`: the probe shaders load as the sky's fragment shader;
  // `missing`: they do not load at all.
  void start(bool stand_in, bool missing = false) {
    Render3DSetup s = testkit3d::headless_setup(device.get());
    if (stand_in || missing) {
      s.fragment_shader = [inner = s.fragment_shader, missing](const std::string& stem, uint32_t u, uint32_t st) {
        const bool probe = stem == "probes_integrate.frag" || stem == "probes_equirect.frag";
        if (probe && missing) return gpu::Shader{};
        return inner(probe ? "sky3d.frag" : stem, u, st);
      };
    }
    r3d.setup(std::move(s));
    gpu::TextureCreateInfo t;
    t.format = gpu::TextureFormat::R16G16B16A16_FLOAT;
    t.usage = gpu::TextureUsage::ColorTarget | gpu::TextureUsage::Sampler;
    t.width = t.height = 32;
    color = device->create_texture(t);
    MeshVertex3D v[3];
    v[1].position[1] = 1;
    v[2].position[0] = 1;
    const uint32_t idx[3] = {0, 1, 2};
    mesh = static_cast<uint32_t>(r3d.create_mesh_3d(v, 3, idx, 3));
  }
  // One frame: with a camera, the probe records, an opaque and a blended draw.
  Frame3DFeatures frame(bool camera, int volumes = 1, int reflections = 0) {
    r3d.begin_frame();
    if (camera) {
      const RenderView3D view(Transform3D::looking_at({0, 0, 3}, {}, {0, 1, 0}),
                              Mat4d::perspective(60.0, 1.0, 0.05, 100.0), false, 0.05f, 100.0f);
      EXPECT_TRUE(r3d.begin_scene(view, EnvironmentSettings{}, FrameLightSet3D{}, {0, 0, 32, 32}, 0.0));
    }
    for (int i = 0; i < volumes; ++i) r3d.submit_probe_gi(ProbeGIRecord3D{});
    for (int i = 0; i < reflections; ++i) r3d.submit_reflection_probe(ReflectionProbeRecord3D{});
    recording = r3d.probe_capture_recording();
    r3d.draw_mesh(Transform3D{}, mesh, DrawParams3D{}, UvTransform3D{}, 0);
    DrawParams3D blended;
    blended.alpha_class = 2;
    r3d.draw_mesh(Transform3D{}, mesh, blended, UvTransform3D{}, 0);
    DrawParams3D added;
    added.blend_mode = 1;
    r3d.draw_mesh(Transform3D{}, mesh, added, UvTransform3D{}, 0);
    Frame3DFeatures f;
    r3d.prepare_frame_resources(f, camera ? color : gpu::Texture{}, 32, 32);
    if (camera) r3d.finish_scene_pass();
    return f;
  }

  // The "probes" member of the statistics.
  nlohmann::json probe_stats() const {
    std::ostringstream out;
    r3d.write_scene3d_stats(out);
    const nlohmann::json scene = nlohmann::json::parse("{" + out.str().substr(1) + "}");
    return scene.at("scene3d").at("probes");
  }

  uint32_t mesh = 0;
  bool recording = false;
};

TEST_F(Render3DProbesTest, WithoutACameraTheBakeWaits) {
  start(false);
  for (int i = 0; i < 3; ++i) frame(false);
  const ProbeBakeStatus s = r3d.probe_bake_status();
  EXPECT_TRUE(s.active);
  EXPECT_EQ(s.state, "waiting");
  EXPECT_EQ(s.error, "");
  EXPECT_FALSE(recording);
  EXPECT_TRUE(r3d.probe_capture().draws.empty());
  // No probe node any more: nothing to report.
  frame(false, 0);
  EXPECT_FALSE(r3d.probe_bake_status().active);
  EXPECT_EQ(r3d.probe_bake_status().state, "none");
}

TEST_F(Render3DProbesTest, WithoutProbeShadersTheBakeFailsOnceAndTheFrameDrawsOn) {
  testkit::LogCapture logs;
  start(false, true);
  // A scene's first camera frame records for the probes (a cached bake
  // would load in it) and so starts the bake at once.
  const Frame3DFeatures first = frame(true);
  EXPECT_TRUE(recording) << "the scene's first frame records";
  EXPECT_EQ(first.ready, 1);
  EXPECT_EQ(first.probes, 0);
  EXPECT_EQ(first.probe_capture, 0);
  // The opaque draw is kept; the two blended ones are not.
  EXPECT_EQ(r3d.probe_capture().draws.size(), 1u);
  EXPECT_EQ(r3d.probe_bake_status().state, "failed");
  for (int i = 0; i < 3; ++i) {
    const Frame3DFeatures f = frame(true);
    EXPECT_EQ(f.probe_capture, 0);
    EXPECT_FALSE(recording) << "a failed bake records nothing";
  }
  const ProbeBakeStatus s = r3d.probe_bake_status();
  EXPECT_TRUE(s.active);
  EXPECT_EQ(s.state, "failed");
  EXPECT_EQ(s.error,
            "the probes' pipelines (probes_integrate.frag / probes_equirect.frag + sky3d.vert) could not be made");
  EXPECT_EQ(s.gi_probes, 1331);
  EXPECT_NE(s.key, 0u) << "the key is computed before the bake starts";
  EXPECT_EQ(logs.count("render3d.probes.unavailable"), 1);

  // A scene load looks again with the same records; the new attempt logs again.
  r3d.reset_scene_caches();
  frame(false);
  EXPECT_EQ(r3d.probe_bake_status().state, "waiting");
  frame(true);
  EXPECT_EQ(r3d.probe_bake_status().state, "failed");
  EXPECT_EQ(logs.count("render3d.probes.unavailable"), 2);
}

TEST_F(Render3DProbesTest, AStartedBakePlansItsStepsInTheSameFrame) {
  start(true);
  frame(false, 1, 2);
  const Frame3DFeatures f = frame(true, 1, 2);
  const ProbeBakeStatus s = r3d.probe_bake_status();
  ASSERT_EQ(s.state, "baking") << s.error;
  EXPECT_EQ(s.gi_probes, 1331);
  EXPECT_EQ(s.reflection_probes, 2);
  EXPECT_EQ(s.bake_frames, 1u) << "the first frame of a bake already works";
  // No shadowed sun: no shadow step, and nothing left pending for it.
  EXPECT_EQ(f.probes, 0);
  EXPECT_EQ(f.probe_capture, 1);
  EXPECT_FALSE(r3d.probes().shadow_pending());
  const ProbeFramePlan& plan = r3d.probes().plan();
  EXPECT_TRUE(plan.gi_batch);
  EXPECT_EQ(plan.probe_count, 64) << "one recorded draw: the capture's 64 rows";

  RenderGraph graph;
  graph.begin_frame({}, [](const RGResource&) { return gpu::Texture{}; });
  int capture_runs = 0, integrate_runs = 0;
  ProbeGraphPasses steps;
  steps.capture = [&] { ++capture_runs; };
  steps.integrate = [&] { ++integrate_runs; };
  EXPECT_EQ(declare_probe_passes(graph, r3d, f, steps), -1) << "no finished atlas to read yet";
  EXPECT_TRUE(graph.compile()) << (graph.errors().empty() ? "" : graph.errors()[0]);
  graph.execute();
  EXPECT_EQ(capture_runs, 1);
  EXPECT_EQ(integrate_runs, 1);
  const std::string dump = graph.dump_json();
  for (const char* name : {"\"probes.capture\"", "\"probes.integrate\"", "\"probes.capture_depth\"",
                           "\"probes.atlas.bake\"", "\"probes.shadow_map\""}) {
    EXPECT_NE(dump.find(name), std::string::npos) << name << " in " << dump;
  }
  EXPECT_EQ(dump.find("\"probes.shadow\""), std::string::npos) << dump;
  EXPECT_EQ(dump.find("\"probes.equirect\""), std::string::npos) << "a GI frame, not a reflection one";
  EXPECT_EQ(dump.find("\"probes.atlas.previous\""), std::string::npos) << "the first bounce reads no probes";

  // The steps stay out of a frame that bakes nothing.
  RenderGraph idle;
  idle.begin_frame({}, [](const RGResource&) { return gpu::Texture{}; });
  declare_probe_passes(idle, r3d, Frame3DFeatures{}, steps);
  EXPECT_EQ(idle.pass_count(), 0u);
  EXPECT_EQ(idle.resource(0), nullptr) << "not even the capture shadow map";
}

// While a bake records its captures nothing is warmed ahead; the frames
// before it (the scene's first, which may load a cached bake) and after it warm.
TEST_F(Render3DProbesTest, NoKindIsWarmedWhileABakeRecords) {
  ::setenv("TAVRIC_DEBUG_PIPELINE_WORKERS", "2", 1);
  start(true);
  ::unsetenv("TAVRIC_DEBUG_PIPELINE_WORKERS");
  if (r3d.pipeline_jobs() == nullptr || r3d.pipeline_jobs()->worker_count() == 0) GTEST_SKIP() << "no worker";
  frame(true, 0);
  EXPECT_GT(r3d.pipeline_kind_count(), 0u) << "an ordinary frame warms its kinds";
  r3d.reset_scene_caches();
  frame(false);
  ASSERT_EQ(r3d.probe_bake_status().state, "waiting");
  frame(true);
  EXPECT_TRUE(recording);
  ASSERT_EQ(r3d.probe_bake_status().state, "baking");
  EXPECT_EQ(r3d.pipeline_kind_count(), 0u) << "recorded for the bake: nothing queued ahead";
  r3d.pipeline_jobs()->wait_all();
}

TEST_F(Render3DProbesTest, AReflectionCaptureWritesTheEquirectBeforeTheBakeAtlas) {
  start(true);
  frame(false, 0, 2);
  const Frame3DFeatures f = frame(true, 0, 2);
  ASSERT_EQ(r3d.probe_bake_status().state, "baking") << r3d.probe_bake_status().error;
  ASSERT_TRUE(r3d.probes().plan().reflection_capture);
  ASSERT_EQ(f.probe_capture, 1);
  RenderGraph graph;
  graph.begin_frame({}, [](const RGResource&) { return gpu::Texture{}; });
  declare_probe_passes(graph, r3d, f, ProbeGraphPasses{});
  EXPECT_TRUE(graph.compile());
  const RGPass* integrate = nullptr;
  for (const RGPass& p : graph.passes()) {
    if (std::string(p.name) == "probes.integrate") integrate = &p;
    EXPECT_FALSE(p.culled) << p.name << ": probe textures outlive the frame";
  }
  ASSERT_NE(integrate, nullptr);
  std::vector<std::string> writes;
  for (int32_t h : integrate->writes) writes.push_back(graph.resource(h)->name);
  EXPECT_EQ(writes, (std::vector<std::string>{"probes.equirect", "probes.atlas.bake"}));
  for (int32_t h = 0; graph.resource(h) != nullptr; ++h) {
    EXPECT_EQ(graph.resource(h)->kind, kRGPersistent) << graph.resource(h)->name;
  }
}

TEST_F(Render3DProbesTest, TheReportFollowsTheBakeProbeByProbe) {
  start(true);
  // Before any key: no status, no detail, sixteen zero digits.
  frame(false);
  nlohmann::json p = probe_stats();
  EXPECT_EQ(p.at("state"), "waiting");
  EXPECT_TRUE(p.at("cache").at("status").is_null());
  EXPECT_FALSE(p.at("cache").contains("detail"));
  EXPECT_EQ(p.at("cache").at("key"), "0000000000000000");
  EXPECT_TRUE(p.at("atlas").is_null());
  EXPECT_TRUE(p.at("error").is_null());
  EXPECT_FALSE(p.contains("reflection"));
  const std::vector<std::string> order = {"state", "gi", "atlas", "cache", "bake_ms", "bake_frames", "bakes",
                                          "capture", "error"};
  std::vector<std::string> keys;
  std::ostringstream raw;
  r3d.write_scene3d_stats(raw);
  const std::string text = raw.str();
  size_t last = text.find("\"probes\":");
  ASSERT_NE(last, std::string::npos);
  EXPECT_LT(text.find("\"pbr\":{"), last) << "after the scene's own members";
  for (const std::string& k : order) {
    const size_t at = text.find("\"" + k + "\":", last);
    EXPECT_NE(at, std::string::npos) << k;
    EXPECT_GT(at, last) << k << " in order";
    last = at;
  }

  // 1331 probes, two bounces and 100 recorded draws: batches of 40. The
  // graph does not run here, so each frame's integration is stood in for.
  for (int f = 0; f < 10; ++f) {
    r3d.begin_frame();
    const RenderView3D view(Transform3D::looking_at({0, 0, 3}, {}, {0, 1, 0}),
                            Mat4d::perspective(60.0, 1.0, 0.05, 100.0), false, 0.05f, 100.0f);
    ASSERT_TRUE(r3d.begin_scene(view, EnvironmentSettings{}, FrameLightSet3D{}, {0, 0, 32, 32}, 0.0));
    r3d.submit_probe_gi(ProbeGIRecord3D{});
    for (int i = 0; i < 100; ++i) r3d.draw_mesh(Transform3D{}, mesh, DrawParams3D{}, UvTransform3D{}, 0);
    Frame3DFeatures features;
    r3d.prepare_frame_resources(features, color, 32, 32);
    r3d.finish_scene_pass();
    ASSERT_EQ(r3d.probes().plan().probe_count, 40);
    r3d.probes().advance_gi();
  }
  p = probe_stats();
  EXPECT_EQ(p.at("state"), "baking");
  const nlohmann::json& gi = p.at("gi");
  EXPECT_EQ(gi.at("volumes"), 1);
  EXPECT_EQ(gi.at("probes"), 1331);
  EXPECT_EQ(gi.at("counts"), nlohmann::json::parse("[11,11,11]"));
  EXPECT_EQ(gi.at("spacing"), nlohmann::json::parse("[2,2,2]"));
  EXPECT_EQ(gi.at("bounces"), 2);
  EXPECT_EQ(gi.at("bounce"), 1);
  EXPECT_EQ(gi.at("baked"), 400);
  EXPECT_EQ(gi.at("batch"), 40);
  EXPECT_EQ(gi.at("face_size"), 16);
  EXPECT_EQ(gi.at("irradiance_size"), 8);
  EXPECT_EQ(gi.at("distance_size"), 16);
  EXPECT_EQ(p.at("bake_frames"), 10);
  EXPECT_TRUE(p.at("atlas").is_array()) << "the bake's atlas exists";
  EXPECT_FALSE(p.at("cache").at("loaded"));

  // Until the bake is published the frame's probe blocks stay zero.
  EnvironmentBlock3D block;
  block.f.fill(1.0f);
  r3d.fill_probe_uniforms(block, Vec3d{});
  for (uint32_t at = 4848; at < 5808; at += 4) ASSERT_EQ(block.at(at), 0.0f) << at;
  ASSERT_TRUE(r3d.probes().atlas(0).texture);
  EXPECT_NE(r3d.probe_texture_binding().texture, r3d.probes().atlas(0).texture)
      << "the fallback texture while nothing is published";
}

TEST_F(Render3DProbesTest, LimitWarningsComeOncePerRenderer) {
  testkit::LogCapture logs;
  start(true);
  // Two volumes and a reflection probe under the default lambert shading.
  for (int i = 0; i < 4; ++i) frame(true, 2, 1);
  EXPECT_EQ(logs.count("render3d.probes.gi_limit"), 1);
  EXPECT_EQ(logs.count("\"volumes\":2"), 1);
  EXPECT_EQ(logs.count("render3d.probes.reflection_needs_pbr"), 1);
  // The whole lines, their members in the lines' own order.
  EXPECT_EQ(logs.count("{\"code\":\"render3d.probes.gi_limit\",\"volumes\":2,\"message\":\"the scene has more than "
                       "one ProbeGI: only the first one is baked and read\",\"fix\":\"make one ProbeGI whose size covers "
                       "the area (spacing sets the density)\"}"),
            1);
  EXPECT_EQ(logs.count("{\"code\":\"render3d.probes.reflection_needs_pbr\",\"probes\":1,\"message\":\"the scene has "
                       "ReflectionProbe nodes but rendering.shading_model is lambert: no surface reflects them\",\"fix\":"
                       "\"set project.json rendering.shading_model to \\\"pbr\\\" (the metallic-roughness surfaces "
                       "reflect), or remove the probes\"}"),
            1);
  const nlohmann::json p = probe_stats();
  EXPECT_EQ(p.at("gi").at("volumes"), 2);
  EXPECT_EQ(p.at("reflection").at("probes"), 1);
  EXPECT_EQ(p.at("reflection").at("declared"), 1);
  EXPECT_EQ(p.at("reflection").at("equirect"), nlohmann::json::parse("[1024,512]"));
  EXPECT_EQ(p.at("reflection").at("levels"), 7);
  // A new bake (other records) does not repeat them.
  for (int i = 0; i < 3; ++i) frame(true, 3, 2);
  EXPECT_EQ(logs.count("render3d.probes.gi_limit"), 1);
  EXPECT_EQ(logs.count("render3d.probes.reflection_needs_pbr"), 1);
}

}  // namespace
