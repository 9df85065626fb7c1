// The anti-aliasing settings of the 3D renderer on a headless device: the
// sample choice under a stand-in support query, the motion rule, the TAA
// history reset and the pipeline drop on a change of target formats.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "gpu/commands.h"
#include "gpu/device.h"
#include "render3d_fixture.h"
#include "renderer/render3d/meshes/motion_history_3d.h"
#include "renderer/render3d/multimesh/multimesh_3d.h"
#include "renderer/render3d/render3d.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

class Render3DAntiAliasingTest : public testkit3d::HeadlessRender3DTest {
 protected:
  // `usable` answers for the scene colour; `depth_multisamples` for the depth format.
  void start(std::set<int> usable = {2, 4, 8}, bool depth_multisamples = true) {
    Render3DSetup s = testkit3d::headless_setup(device.get());
    const gpu::TextureFormat scene = s.scene_format;
    s.sample_count_support = [usable, depth_multisamples, scene](gpu::TextureFormat f, gpu::SampleCount c) {
      const int n = c == gpu::SampleCount::x2 ? 2 : c == gpu::SampleCount::x4 ? 4 : c == gpu::SampleCount::x8 ? 8 : 1;
      if (f != scene && !depth_multisamples) return n == 1;
      return n == 1 || usable.count(n) != 0;
    };
    r3d.setup(std::move(s));
  }
  static AntiAliasingSettings settings(uint32_t msaa, bool taa = false) {
    AntiAliasingSettings a;
    a.msaa_3d = msaa;
    a.use_taa = taa;
    return a;
  }
  // One triangle in the z = 0 plane.
  int triangle() {
    std::vector<MeshVertex3D> v(3);
    v[0].position[0] = -1;
    v[1].position[1] = 1;
    v[2].position[0] = 1;
    const uint32_t idx[3] = {0, 1, 2};
    return r3d.create_mesh_3d(v.data(), 3, idx, 3);
  }
  // The 32 x 32 colour target into `color`; returns a motion target of the same shape.
  gpu::Texture make_targets() {
    gpu::TextureCreateInfo t;
    t.format = gpu::TextureFormat::R16G16B16A16_FLOAT;
    t.usage = gpu::TextureUsage::ColorTarget | gpu::TextureUsage::Sampler;
    t.width = t.height = 32;
    color = device->create_texture(t);
    return device->create_texture(t);
  }
  bool open_scene(const EnvironmentSettings& environment = EnvironmentSettings{}) {
    r3d.begin_frame();
    const RenderView3D camera(Transform3D::looking_at({0, 0, 3}, {}, {0, 1, 0}),
                              Mat4d::perspective(60.0, 1.0, 0.05, 100.0), false, 0.05f, 100.0f);
    return r3d.begin_scene(camera, environment, FrameLightSet3D{}, {0, 0, 32, 32}, 0.0);
  }
};

TEST_F(Render3DAntiAliasingTest, SampleChoiceTakesTheHighestUsableCountUpToTheRequest) {
  struct Case {
    const char* name;
    std::set<int> usable;
    bool depth_multisamples;
    uint32_t request;
    int32_t effective;
    const char* warning;  // null: none
  };
  const Case cases[] = {
      {"2 and 8 but not 4", {2, 8}, true, 8, 8, nullptr},
      {"only 2 and 4", {2, 4}, true, 8, 4, "\"requested\":\"8x\",\"used\":\"4x\""},
      {"depth without multisampling", {2, 4, 8}, false, 4, 1, "\"requested\":\"4x\",\"used\":\"disabled\""},
      {"all of them", {2, 4, 8}, true, 2, 2, nullptr},
      {"disabled", {}, true, 1, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::LogCapture log;
    start(c.usable, c.depth_multisamples);
    r3d.apply_antialiasing_settings(settings(c.request));
    r3d.apply_antialiasing_settings(settings(c.request));
    EXPECT_EQ(r3d.effective_samples(), c.effective);
    EXPECT_EQ(log.count("render3d.msaa.unsupported"), c.warning != nullptr ? 1 : 0);
    if (c.warning != nullptr) {
      EXPECT_TRUE(log.contains(c.warning)) << log.messages().front();
    }
    r3d.teardown();
  }
}

TEST_F(Render3DAntiAliasingTest, WarningOncePerDistinctRequest) {
  testkit::LogCapture log;
  start({2, 4});
  for (uint32_t request : {8u, 4u, 8u, 2u, 8u}) r3d.apply_antialiasing_settings(settings(request));
  // 8 is warned once; 4 and 2 are usable.
  EXPECT_EQ(log.count("render3d.msaa.unsupported"), 1);
}

TEST_F(Render3DAntiAliasingTest, MotionRuleFollowsTaaAndMsaaWithDepthReads) {
  start();
  struct Case {
    uint32_t msaa;
    bool taa, depth;
    bool motion;
  };
  for (const Case& c : {Case{1, false, false, false}, Case{1, true, false, true}, Case{4, false, false, false},
                        Case{4, false, true, true}, Case{1, false, true, false}}) {
    r3d.apply_antialiasing_settings(settings(c.msaa, c.taa));
    r3d.set_depth_sampling(c.depth);
    EXPECT_EQ(r3d.needs_depth_copy(), c.motion) << c.msaa << "x taa " << c.taa << " depth " << c.depth;
  }
  EXPECT_TRUE(r3d.motion_supported()) << "the headless device renders RGBA16F";
}

TEST_F(Render3DAntiAliasingTest, SwitchingTaaOnResetsTheHistoryOnce) {
  start();
  r3d.apply_antialiasing_settings(settings(1, true));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(open_scene());
  EXPECT_EQ(r3d.taa_frame_index(), 3u);
  EXPECT_NE(r3d.jitter(), std::make_pair(0.0f, 0.0f));
  r3d.apply_antialiasing_settings(settings(1, true));
  EXPECT_EQ(r3d.taa_frame_index(), 3u) << "keeping TAA on resets nothing";
  r3d.apply_antialiasing_settings(settings(1, false));
  ASSERT_TRUE(open_scene());
  EXPECT_EQ(r3d.jitter(), std::make_pair(0.0f, 0.0f));
  r3d.apply_antialiasing_settings(settings(1, true));
  EXPECT_EQ(r3d.taa_frame_index(), 0u);
}

TEST_F(Render3DAntiAliasingTest, MultisamplingDrawsWithoutTheSingleSampleDepthAndASceneLessFrameFreesItsTargets) {
  start();
  r3d.apply_antialiasing_settings(settings(4));
  r3d.set_depth_sampling(false);
  device->release_texture(make_targets());
  ASSERT_TRUE(open_scene());
  Frame3DFeatures f;
  r3d.prepare_frame_resources(f, color, 32, 32);
  ASSERT_EQ(f.msaa, 1);
  EXPECT_FALSE(r3d.depth_texture()) << "a multisampled pass keeps no single-sample depth";
  EXPECT_TRUE(r3d.msaa_depth());
  EXPECT_EQ(r3d.scene_depth_target(), r3d.msaa_depth());
  gpu::CommandBuffer* cb = device->acquire_command_buffer();
  EXPECT_TRUE(r3d.scene3d_pass(cb, color, 32, 32)) << "the pass draws into the multisampled depth";
  device->submit(cb);
  // Back to single sampling the depth texture returns.
  r3d.apply_antialiasing_settings(settings(1));
  ASSERT_TRUE(open_scene());
  r3d.prepare_frame_resources(f, color, 32, 32);
  EXPECT_EQ(f.msaa, 0);
  EXPECT_TRUE(r3d.depth_texture());
  EXPECT_FALSE(r3d.msaa_depth());
  // A frame without a scene lets go of the multisample targets too.
  r3d.apply_antialiasing_settings(settings(4));
  ASSERT_TRUE(open_scene());
  r3d.prepare_frame_resources(f, color, 32, 32);
  ASSERT_TRUE(r3d.msaa_depth());
  r3d.begin_frame();
  r3d.prepare_frame_resources(f, color, 32, 32);
  EXPECT_EQ(f.ready, 0);
  EXPECT_FALSE(r3d.msaa_depth());
  EXPECT_FALSE(r3d.depth_texture());
  EXPECT_FALSE(r3d.scene_depth_target());
}

TEST_F(Render3DAntiAliasingTest, SameTargetFormatsTwiceDropNoPipeline) {
  start();
  ASSERT_TRUE(open_scene());  // the core shaders
  const TargetFormats3D f = r3d.target_formats();
  const gpu::GraphicsPipeline p = r3d.mesh_pipeline(0, false, false, 0, false, false, false, false);
  ASSERT_TRUE(p);
  r3d.set_target_formats(f);
  EXPECT_EQ(r3d.mesh_pipeline(0, false, false, 0, false, false, false, false), p);
  EXPECT_EQ(r3d.pipelines_waited(), 1u);
  TargetFormats3D motion = f;
  motion.motion = gpu::TextureFormat::R16G16B16A16_FLOAT;
  r3d.set_target_formats(motion);
  EXPECT_TRUE(r3d.mesh_pipeline(0, false, false, 0, false, false, false, false));
  EXPECT_EQ(r3d.pipelines_waited(), 2u) << "a motion target rebuilds the pipeline";
}

TEST_F(Render3DAntiAliasingTest, DrawKeyZeroHasNoMotionAndAMovedDrawHasSome) {
  start();
  const int mesh = triangle();
  const gpu::Texture motion = make_targets();
  r3d.apply_antialiasing_settings(settings(4));
  r3d.set_depth_sampling(true);  // MSAA with depth reads: motion without TAA, no jitter
  Transform3D at;
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_TRUE(open_scene());
    at.origin.x = 0.1 * frame;
    r3d.draw_mesh(at, static_cast<uint32_t>(mesh), DrawParams3D{}, UvTransform3D{}, 0);
    r3d.draw_mesh(at, static_cast<uint32_t>(mesh), DrawParams3D{}, UvTransform3D{}, 256);
    r3d.set_motion_texture(motion);
    Frame3DFeatures f;
    r3d.prepare_frame_resources(f, color, 32, 32);
    EXPECT_EQ(f.motion, 1);
    EXPECT_EQ(f.msaa, 1);
    r3d.finish_scene_pass();
  }
  EXPECT_EQ(r3d.jitter(), std::make_pair(0.0f, 0.0f));
  ASSERT_EQ(r3d.draws().size(), 2u);
  // Previous MVP x translation (column 3) against this frame's: key 0 keeps its own.
  const float now = r3d.draws()[0].vertex0.at(48);
  EXPECT_NEAR(r3d.draws()[0].motion.at(48), now, 1e-5);
  EXPECT_GT(std::abs(r3d.draws()[1].motion.at(48) - now), 0.01f);
  EXPECT_EQ(r3d.motion_history().tracked(), 1u);
  r3d.teardown();
  device->release_texture(motion);
}

TEST_F(Render3DAntiAliasingTest, ACulledOrHiddenDrawKeepsItsTransformForTheFrameItReturns) {
  start();
  const int mesh = triangle();
  const gpu::Texture motion = make_targets();
  r3d.apply_antialiasing_settings(settings(4));
  r3d.set_depth_sampling(true);  // motion vectors without TAA jitter
  struct Case {
    const char* name;
    bool sprite;
    bool hidden;  // else culled: far outside the view
  };
  const Case cases[] = {{"a culled mesh", false, false}, {"a culled sprite", true, false}, {"a hidden sprite", true, true},
                        {"a hidden mesh", false, true}};
  uint64_t key = 256;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    key += 256;
    // Visible, then away for a frame (at x = 0.5 or out of view), then visible at the origin.
    for (int frame = 0; frame < 3; ++frame) {
      ASSERT_TRUE(open_scene());
      Transform3D at;
      DrawParams3D params;
      if (frame == 1) {
        at.origin.x = c.hidden ? 0.5 : 500.0;
        params.hidden = c.hidden ? 1 : 0;
      }
      if (c.sprite) {
        r3d.draw_sprite(at, params, UvTransform3D{}, key);
      } else {
        r3d.draw_mesh(at, static_cast<uint32_t>(mesh), params, UvTransform3D{}, key);
      }
      EXPECT_EQ(r3d.draws().size(), frame == 1 ? 0u : 1u);
      r3d.set_motion_texture(motion);
      Frame3DFeatures f;
      r3d.prepare_frame_resources(f, color, 32, 32);
      ASSERT_EQ(f.motion, 1);
      r3d.finish_scene_pass();
    }
    ASSERT_EQ(r3d.draws().size(), 1u);
    // The previous model-view-projection is the away frame's, not this one's.
    const DrawRecord3D& d = r3d.draws()[0];
    EXPECT_GT(std::abs(d.motion.at(48) - d.vertex0.at(48)), 0.01f);
  }
  r3d.teardown();
  device->release_texture(motion);
}

// A moving multimesh keeps its key's history while a frame culls it, so the
// frame it comes back has that frame's motion; two chunks of one key in a
// frame share one previous-frame block.
TEST_F(Render3DAntiAliasingTest, AMultimeshKeepsItsMotionThroughACulledFrameAndItsChunksShareOneBlock) {
  start();
  const int mesh = triangle();
  const MultiMeshInstanceData3D one[1] = {};
  const int set = r3d.create_multimesh(one, 1);
  ASSERT_NE(set, 0);
  const gpu::Texture motion = make_targets();
  r3d.apply_antialiasing_settings(settings(4));
  r3d.set_depth_sampling(true);  // motion vectors without TAA jitter
  MultiMeshDrawArgs3D args;
  args.multimesh_id = set;
  args.count = 1;
  args.bounds = AABB{{-1, 0, 0}, {2, 1, 0}};
  const uint64_t key = 768;
  // The wind grows each frame, so each frame has its own sway offset:
  // 0.25 m per unit of strength along x.
  DrawParams3D params;
  params.sway.amplitude = 0.25f;
  const auto sway_of = [](int frame) { return Vec3d{0.25 * (1 + frame), 0.0, 0.0}; };
  // The block a chunk of this frame should carry: last frame's transform and
  // sway through last frame's view-projection.
  const auto expected = [&](double x, int frame) {
    Transform3D t;
    t.origin.x = x;
    return motion_block(r3d.motion_history().previous(), t, sway_of(frame), r3d.jitter()).f;
  };
  // Visible at 0, out of view at 500, back at 0.2 and 0.3.
  const double xs[] = {0.0, 500.0, 0.2, 0.3};
  for (int frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE(frame);
    EnvironmentSettings windy;
    windy.wind.strength = static_cast<float>(1 + frame);
    ASSERT_TRUE(open_scene(windy));
    Transform3D at;
    at.origin.x = xs[frame];
    for (int chunk = 0; chunk < 2; ++chunk) {
      r3d.draw_multimesh(at, static_cast<uint32_t>(mesh), params, UvTransform3D{}, args, key);
    }
    ASSERT_EQ(r3d.draws().size(), frame == 1 ? 0u : 2u);
    if (frame >= 2) {
      EXPECT_EQ(r3d.draws()[0].motion.f, expected(xs[frame - 1], frame - 1))
          << "the previous frame's transform and sway";
      EXPECT_EQ(r3d.draws()[1].motion.f, r3d.draws()[0].motion.f) << "one block per key and frame";
    }
    r3d.set_motion_texture(motion);
    Frame3DFeatures f;
    r3d.prepare_frame_resources(f, color, 32, 32);
    ASSERT_EQ(f.motion, 1);
    r3d.finish_scene_pass();
  }
  r3d.teardown();
  device->release_texture(motion);
}

}  // namespace
}  // namespace game
