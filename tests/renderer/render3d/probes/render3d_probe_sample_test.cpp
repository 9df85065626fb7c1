// The probe sample tool of the 3D renderer on the headless device: it
// refuses a frame whose lit draws read something about to change (no frame,
// a running bake, a bake published after the draws, a failed bake, a sky
// being uploaded when its atlas is needed) and reads back only the atlases
// the asked points need.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpu/device.h"
#include "../render3d_fixture.h"
#include "renderer/render3d/probes/probe_sample_3d.h"
#include "renderer/render3d/render3d.h"
#include "renderer/renderer_records.h"

namespace {

using namespace game;

class Render3DProbeSampleTest : public testkit3d::HeadlessRender3DTest {
 protected:
  // `stand_in`: the probe shaders load as the sky's fragment shader (a bake
  // starts but draws nothing useful); otherwise they do not load at all.
  void start(bool stand_in, ShadingModel shading = ShadingModel::Lambert) {
    Render3DSetup s = testkit3d::headless_setup(device.get());
    s.settings.shading_model = shading;
    s.fragment_shader = [inner = s.fragment_shader, stand_in](const std::string& stem, uint32_t u, uint32_t st) {
      const bool probe = stem == "probes_integrate.frag" || stem == "probes_equirect.frag";
      if (probe && !stand_in) return gpu::Shader{};
      return inner(probe ? "sky3d.frag" : stem, u, st);
    };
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
  // One frame seen from (0, 0, 3) with `volumes` default ProbeGIs (probes
  // every 2 m from -10 to 10) and one opaque draw; the graph does not run.
  void frame(bool camera, int volumes, const EnvironmentSettings& env = EnvironmentSettings{}) {
    r3d.begin_frame();
    if (camera) {
      const RenderView3D view(Transform3D::looking_at({0, 0, 3}, {}, {0, 1, 0}),
                              Mat4d::perspective(60.0, 1.0, 0.05, 100.0), false, 0.05f, 100.0f);
      ASSERT_TRUE(r3d.begin_scene(view, env, FrameLightSet3D{}, {0, 0, 32, 32}, 0.0));
    }
    for (int i = 0; i < volumes; ++i) r3d.submit_probe_gi(ProbeGIRecord3D{});
    r3d.draw_mesh(Transform3D{}, mesh, DrawParams3D{}, UvTransform3D{}, 0);
    Frame3DFeatures f;
    r3d.prepare_frame_resources(f, camera ? color : gpu::Texture{}, 32, 32);
    if (camera) r3d.finish_scene_pass();
  }
  static ProbeSampleRequest at(std::vector<Vec3d> points, bool rough = false) {
    ProbeSampleRequest r;
    r.points = std::move(points);
    r.has_roughness = rough;
    r.roughness = 0.5f;
    return r;
  }
  void expect_failure(const ProbeSampleRequest& request, const std::string& state, const std::string& code,
                      const std::string& message, const std::string& hint) {
    ProbeSampleReport report;
    EXPECT_FALSE(r3d.sample_probes(request, report)) << code;
    EXPECT_EQ(report.state, state) << code;
    EXPECT_EQ(report.code, code);
    EXPECT_EQ(report.message, message);
    EXPECT_EQ(report.hint, hint);
    EXPECT_TRUE(report.points.empty()) << code;
    EXPECT_EQ(report.bytes_read_back, 0u) << code;
  }

  uint32_t mesh = 0;
};

const char* const kNoFrameMessage = "no 3D frame was drawn (the scene has no Camera3D, or no frame ran yet)";
const char* const kNoFrameHint = "load a 3D scene and step a frame (step-frames --frames=1) first";

TEST_F(Render3DProbeSampleTest, ABakeIsSampledOnlyOnceTheFrameDrewWithIt) {
  start(true);
  const ProbeSampleRequest inside = at({{1, 1, 1}, {30, 0, 0}});
  expect_failure(inside, "none", "probes.sample.no_frame", kNoFrameMessage, kNoFrameHint);
  // Records without a camera: the bake waits and there is still no 3D frame.
  frame(false, 1);
  expect_failure(inside, "waiting", "probes.sample.no_frame", kNoFrameMessage, kNoFrameHint);

  // Twelve bake frames (each frame's integration stood in for).
  for (int f = 0; f < 12; ++f) {
    frame(true, 1);
    ASSERT_EQ(r3d.probe_bake_status().state, "baking") << r3d.probe_bake_status().error;
    r3d.probes().advance_gi();
  }
  ASSERT_EQ(r3d.probe_bake_status().bake_frames, 12u);
  expect_failure(inside, "baking", "probes.sample.baking",
                 "the probes are baking (12 bake frames so far): until the bake is published the lit shaders read "
                 "the sky / ambient, a value that is about to change",
                 "step-frames until inspect-render-stats scene3d.probes.state is \"ready\" (a scene with a baked "
                 "cache = `tavric gi bake` is ready on its first frame)");

  // Published inside the frame, after its lit draws.
  r3d.probes().publish_bake();
  expect_failure(inside, "ready", "probes.sample.baking",
                 "the bake was published after the last frame's lit draws: they read it from the next frame",
                 "step-frames --frames=1");

  // The next frame reads it.
  frame(true, 1);
  ProbeSampleReport report;
  ASSERT_TRUE(r3d.sample_probes(inside, report)) << report.code << ": " << report.message;
  EXPECT_EQ(report.state, "ready");
  EXPECT_EQ(report.code, "");
  EXPECT_EQ(report.shading, "lambert");
  EXPECT_EQ(report.environment, "ambient");
  EXPECT_TRUE(report.gi_volume);
  const ProbeAtlasLayout& layout = r3d.probes().atlas_layout();
  EXPECT_EQ(report.bytes_read_back, static_cast<uint64_t>(layout.width) * layout.height * 8);
  EXPECT_EQ(report.probe_counts[0], 11);
  EXPECT_EQ(report.probe_counts[2], 11);
  EXPECT_DOUBLE_EQ(report.grid_origin.x, -10.0);
  EXPECT_DOUBLE_EQ(report.grid_spacing.y, 2.0);
  EXPECT_DOUBLE_EQ(report.volume_size.z, 20.0);
  EXPECT_FLOAT_EQ(report.gi_energy, 1.0f);
  EXPECT_FLOAT_EQ(report.bias_distance, 2.0f * 0.75f * 0.3f);
  EXPECT_DOUBLE_EQ(report.camera_position.z, 3.0);
  EXPECT_GE(report.elapsed_ms, 0.0);
  ASSERT_EQ(report.points.size(), 2u);
  EXPECT_EQ(report.points[0].source, "probes");
  EXPECT_EQ(report.points[0].gi_contributions.size(), 8u) << "an interior point between eight probes";
  EXPECT_EQ(report.points[1].source, "environment") << "points keep their request order";

  // Points all more than one spacing outside read nothing back.
  ASSERT_TRUE(r3d.sample_probes(at({{30, 0, 0}, {0, -14, 0}}), report));
  EXPECT_EQ(report.bytes_read_back, 0u);
  for (const ProbePointReport& p : report.points) {
    EXPECT_EQ(p.note, "outside the ProbeGI volume (more than one spacing beyond its probes)");
  }
}

TEST_F(Render3DProbeSampleTest, AFailedBakeAndASceneWithoutProbes) {
  start(false);
  frame(true, 1);
  ASSERT_EQ(r3d.probe_bake_status().state, "failed");
  expect_failure(at({{0, 0, 0}}), "failed", "probes.sample.failed",
                 "the probes' bake failed (" + r3d.probe_bake_status().error + "): the scene draws without them",
                 "see the render3d.probes.unavailable log line (tail-logs)");

  // Without probe nodes the environment alone answers, with nothing read back.
  EnvironmentSettings env;
  env.ambient_color = {0.5f, 0.5f, 0.5f, 1.0f};
  env.ambient_energy = 2.0f;
  frame(true, 0, env);
  ASSERT_EQ(r3d.probe_bake_status().state, "none");
  ProbeSampleReport report;
  ASSERT_TRUE(r3d.sample_probes(at({{0, 0, 0}, {5, 5, 5}}, true), report)) << report.message;
  EXPECT_EQ(report.bytes_read_back, 0u);
  EXPECT_FALSE(report.gi_volume);
  EXPECT_EQ(report.reflection_probes, 0);
  EXPECT_EQ(report.environment, "ambient");
  EXPECT_GT(report.ambient.x, 0.1) << "the frame's ambient light times its energy";
  ASSERT_EQ(report.points.size(), 2u);
  for (const ProbePointReport& p : report.points) {
    EXPECT_EQ(p.source, "environment");
    EXPECT_EQ(p.note, "no ProbeGI volume in the frame (or its bake is not published)");
    EXPECT_EQ(p.normals.size(), 6u);
    EXPECT_DOUBLE_EQ(p.result.x, report.ambient.x);
    EXPECT_FALSE(p.specular_evaluated) << "lambert shading has no specular part";
  }
}

TEST_F(Render3DProbeSampleTest, OnlyARoughnessReadsTheSkyAtlasAndWaitsForItsUpload) {
  start(false, ShadingModel::Pbr);
  EnvironmentSettings env;
  env.sky.type = SkyType::Procedural;
  env.sky.sky_top_color = {0.2f, 0.4f, 1.0f, 1.0f};
  frame(true, 0, env);
  ASSERT_TRUE(r3d.sky().upload_pending());
  ASSERT_TRUE(r3d.sky().ibl_active());
  const std::vector<Vec3d> points = {{0, 0, 0}};
  // The diffuse needs no read back: fine while the sky uploads.
  ProbeSampleReport report;
  ASSERT_TRUE(r3d.sample_probes(at(points), report)) << report.message;
  EXPECT_EQ(report.shading, "pbr");
  EXPECT_EQ(report.environment, "sky_sh9");
  EXPECT_EQ(report.bytes_read_back, 0u);
  ASSERT_EQ(report.points.size(), 1u);
  EXPECT_GT(report.points[0].normals[2].environment.z, 0.0) << "+y sees the blue sky";
  expect_failure(at(points, true), "none", "probes.sample.baking",
                 "the sky's IBL atlas is being regenerated this frame (a new sky source)", "step-frames --frames=1");

  // The upload and prefilter done (as the frame's sky step does them).
  gpu::CommandBuffer* cb = device->acquire_command_buffer();
  ASSERT_NE(cb, nullptr);
  ASSERT_TRUE(r3d.prepare_sky(cb));
  ASSERT_TRUE(device->submit(cb));
  ASSERT_FALSE(r3d.sky().upload_pending());
  ASSERT_TRUE(r3d.sample_probes(at(points, true), report)) << report.message;
  EXPECT_EQ(report.bytes_read_back, 388u * 264u * 8u);
  const ProbePointReport& p = report.points[0];
  EXPECT_TRUE(p.specular_evaluated);
  EXPECT_GT(p.specular.z, 0.0) << "the prefiltered sky reflects";
  EXPECT_TRUE(p.reflections.empty());
}

}  // namespace
