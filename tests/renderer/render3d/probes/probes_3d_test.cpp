// The probe bake on the headless device: the textures a bake makes for a
// volume, for reflection probes and for both, how the GI bounces alternate
// between the two atlases over frames, publication and release, and the
// failures that stop a bake before it starts. The probe shaders themselves
// are stood in for by the sky's fragment shader: only their pipelines'
// existence matters here.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gpu/device.h"
#include "renderer/render3d/probes/probes_3d.h"
#include "../render3d_fixture.h"
#include "testkit/log_capture.h"

namespace {

using game::ProbeBakeState;
using game::Probes3D;
namespace gpu = game::gpu;

// Drives Probes3D with no renderer around it: a test calls release(config()), submits records,
// start(), then in each frame submit(), plan_frame() and an advance call. No draw is issued
// between plan and advance, so the tests check the bake's scheduling and its textures, not pixels.
class Probes3DTest : public game::testkit3d::HeadlessRender3DTest {
 protected:
  // `missing`: a probe shader stem the loader refuses.
  game::Probes3DConfig config(const std::string& missing = {}) {
    const game::Render3DSetup s = game::testkit3d::headless_setup(device.get());
    game::Probes3DConfig c;
    c.device = device.get();
    c.depth_format = gpu::TextureFormat::D32_FLOAT;
    // Comes back as the width of capture_shadow() in the two-bounce test, so the two numbers
    // change together.
    c.shadow_size = 256;
    c.vertex_shader = s.vertex_shader;
    // A copy of the shared pointer goes into the lambda, so the counter stays valid for as long as
    // a Probes3D keeps the loader.
    auto loads = fragment_loads;
    c.fragment_shader = [fragment = s.fragment_shader, missing, loads](const std::string& stem, uint32_t uniforms,
                                                                        uint32_t storage) -> gpu::Shader {
      // Counted before the refusal below, so a failed load counts too. The retry check at the end
      // of FailuresBeforeTheBakeStart depends on this.
      ++*loads;
      if (stem == missing) return {};
      const bool probe = stem == "probes_integrate.frag" || stem == "probes_equirect.frag";
      return fragment(probe ? "sky3d.frag" : stem, uniforms, storage);
    };
    return c;
  }
  // Submits one whole frame of records. Each baking frame has to submit them again, because a
  // plan_frame() that follows begin_frame() with no records drops the probes and their atlas.
  // `bounces` applies to the volumes only.
  void submit(int volumes, int reflections, int32_t bounces = 2) {
    probes.begin_frame();
    for (int i = 0; i < volumes; ++i) {
      game::ProbeGIRecord3D v;
      v.bounces = bounces;
      probes.submit_probe_gi(v);
    }
    for (int i = 0; i < reflections; ++i) probes.submit_reflection_probe({});
  }
  // Waiting, laid out and started, as the renderer does in one frame.
  bool start() { return probes.check_signature() && probes.prepare_layout() && probes.start_bake(); }
  // The textures come from the fixture's device, so the probes let go of them before the base
  // class tears down. The member itself lives on until after TearDown().
  void TearDown() override {
    probes.destroy();
    HeadlessRender3DTest::TearDown();
  }

  // Shared by every config() of one test and never reset, so a test compares it with an earlier
  // reading instead of an absolute count.
  std::shared_ptr<int> fragment_loads = std::make_shared<int>(0);
  Probes3D probes;
};

TEST_F(Probes3DTest, TwoBouncesAlternateAtlasesAndEndInTheSecond) {
  probes.release(config());
  submit(1, 0, 2);
  // start() chains its steps with &&, so a false may come from any of the three; error() in the
  // message helps tell which.
  ASSERT_TRUE(start()) << probes.error();
  EXPECT_EQ(probes.state(), ProbeBakeState::Baking);
  // Bounce 1 writes atlas 0 and bounce 2 writes atlas 1, so an even bounce count of two ends in
  // atlas 1.
  EXPECT_EQ(probes.final_atlas(), 1);
  EXPECT_EQ(probes.gi_capture().width, 96u);
  EXPECT_EQ(probes.gi_capture().height, 1024u);
  EXPECT_TRUE(probes.gi_capture_depth().texture);
  EXPECT_FALSE(probes.reflection_capture().texture) << "no reflection probe, no reflection capture";
  EXPECT_FALSE(probes.equirect(0).texture);
  EXPECT_EQ(probes.capture_shadow().width, 256u);
  EXPECT_EQ(probes.atlas(0).width, 666u);
  EXPECT_EQ(probes.atlas(0).height, 1008u);
  ASSERT_TRUE(probes.atlas(1).texture);
  // Kept by value because the bake's end clears atlas(0), while the checks in and after the loop
  // still need both handles.
  const gpu::Texture atlas0 = probes.atlas(0).texture, atlas1 = probes.atlas(1).texture;

  int frames = 0;
  int first_bounce_frames = 0;
  // The frame limit turns a bake that never finishes into a failed expectation instead of a hang.
  while (probes.state() == ProbeBakeState::Baking && frames < 1000) {
    submit(1, 0, 2);
    const game::ProbeFramePlan& plan = probes.plan_frame(100);
    ASSERT_TRUE(plan.gi_batch);
    EXPECT_LE(plan.probe_count, 40);
    EXPECT_EQ(plan.shadow_pending, frames == 0) << "the shadow step clears it";
    // No shadow pass runs here, so the test clears the flag in its place. Left set, it would break
    // the expectation above from the second frame on.
    probes.set_shadow_pending(false);
    if (plan.bounce == 1) {
      ++first_bounce_frames;
      // The first bounce reads no probes and writes atlas 0.
      EXPECT_FALSE(probes.bake_output_texture());
      EXPECT_EQ(probes.bake_atlas_target(), atlas0);
    } else {
      EXPECT_EQ(probes.bake_output_texture(), atlas0);
      EXPECT_EQ(probes.bake_atlas_target(), atlas1);
    }
    // Moves past the batch that plan_frame() just chose, so it has to follow the plan. After the
    // last batch of the last bounce it also makes the bake Ready.
    probes.advance_gi();
    ++frames;
  }
  // 33 batches of 40 and one of 11, twice.
  EXPECT_EQ(first_bounce_frames, 34);
  // The default volume has 11 x 11 x 11 = 1331 probes. 33 x 40 + 11 = 1331 gives 34 frames a
  // bounce, and two bounces give 68.
  EXPECT_EQ(frames, 68);
  EXPECT_EQ(probes.bake_frames(), 68u);
  EXPECT_EQ(probes.state(), ProbeBakeState::Ready);
  EXPECT_EQ(probes.bakes(), 1u);
  EXPECT_EQ(probes.atlas(1).texture, atlas1) << "the final atlas stays";
  EXPECT_FALSE(probes.atlas(0).texture) << "the other one goes";
  EXPECT_FALSE(probes.gi_capture().texture);
  EXPECT_FALSE(probes.capture_shadow().texture);
  // Elapsed time differs from run to run, so only its sign is checked.
  EXPECT_GE(probes.bake_ms(), 0.0);

  // Ready and unchanged: no more work.
  submit(1, 0, 2);
  EXPECT_FALSE(probes.check_signature());
  EXPECT_FALSE(probes.plan_frame(100).gi_batch);
  EXPECT_EQ(probes.bake_frames(), 68u);
  // Every probe removed: none, and the atlas is released.
  probes.begin_frame();
  probes.plan_frame(0);
  EXPECT_EQ(probes.state(), ProbeBakeState::None);
  EXPECT_FALSE(probes.atlas(1).texture);
}

// With a single bounce the first atlas is also the final one, so it must survive publication,
// where the two-bounce bake releases it.
TEST_F(Probes3DTest, OneBounceMakesOnlyTheFirstAtlas) {
  probes.release(config());
  submit(1, 0, 1);
  ASSERT_TRUE(start()) << probes.error();
  EXPECT_EQ(probes.final_atlas(), 0);
  EXPECT_TRUE(probes.atlas(0).texture);
  EXPECT_FALSE(probes.atlas(1).texture);
  int frames = 0;
  while (probes.state() == ProbeBakeState::Baking && frames < 100) {
    submit(1, 0, 1);
    // The batch follows the frame's draws: one probe at 5000, then 40 at 100.
    probes.plan_frame(frames == 0 ? 5000 : 100);
    EXPECT_FALSE(probes.bake_output_texture()) << "one bounce reads no probes";
    probes.advance_gi();
    ++frames;
  }
  // One probe, then 33 batches of 40 (1320 more), then the last 10.
  EXPECT_EQ(frames, 35);
  EXPECT_EQ(probes.state(), ProbeBakeState::Ready);
  EXPECT_TRUE(probes.atlas(0).texture);
}

TEST_F(Probes3DTest, ReflectionProbesAloneCaptureOneAFrame) {
  probes.release(config());
  submit(0, 3);
  ASSERT_TRUE(start()) << probes.error();
  EXPECT_FALSE(probes.gi_capture().texture) << "no volume, no GI capture";
  EXPECT_FALSE(probes.atlas(1).texture);
  EXPECT_EQ(probes.reflection_capture().width, 1536u);
  EXPECT_EQ(probes.reflection_capture().height, 256u);
  EXPECT_TRUE(probes.reflection_capture_depth().texture);
  EXPECT_EQ(probes.equirect(1).width, 1024u);
  EXPECT_EQ(probes.atlas(0).width, 1164u);
  EXPECT_EQ(probes.atlas(0).height, 264u);
  const gpu::Texture atlas0 = probes.atlas(0).texture;
  for (int i = 0; i < 3; ++i) {
    submit(0, 3);
    const game::ProbeFramePlan& plan = probes.plan_frame(10);
    ASSERT_TRUE(plan.reflection_capture) << i;
    EXPECT_FALSE(plan.gi_batch);
    // The index moves on only through advance_reflection(), one probe for each planned frame, so
    // it keeps step with `i`.
    EXPECT_EQ(plan.reflection_index, i);
    EXPECT_EQ(probes.bake_atlas_target(), atlas0);
    EXPECT_FALSE(probes.bake_output_texture());
    // GI advancing does nothing in a reflection frame.
    probes.advance_gi();
    probes.advance_reflection();
  }
  EXPECT_EQ(probes.state(), ProbeBakeState::Ready);
  // Three, not six: the advance_gi() calls in the loop must not count as bake frames.
  EXPECT_EQ(probes.bake_frames(), 3u);
  EXPECT_TRUE(probes.atlas(0).texture);
  EXPECT_FALSE(probes.reflection_capture().texture);
  EXPECT_FALSE(probes.equirect(0).texture);
}

TEST_F(Probes3DTest, ReflectionsComeAfterTheLastBounceAndSeeTheFinishedGi) {
  probes.release(config());
  game::ProbeGIRecord3D small;
  // Two metres at the default spacing of 2 m puts two probes on each axis, 2 x 2 x 2 = 8. That
  // fits in one batch of up to 40, so each bounce takes a single frame and the expected order
  // stays short.
  small.size = {2, 2, 2};
  small.bounces = 2;
  const auto frame = [&] {
    probes.begin_frame();
    probes.submit_probe_gi(small);
    probes.submit_reflection_probe({});
  };
  frame();
  ASSERT_TRUE(start()) << probes.error();
  ASSERT_EQ(probes.grid().total, 8);
  const gpu::Texture final_atlas = probes.atlas(1).texture;
  std::string order;
  for (int i = 0; i < 10 && probes.state() == ProbeBakeState::Baking; ++i) {
    frame();
    const game::ProbeFramePlan& plan = probes.plan_frame(1);
    if (plan.gi_batch) {
      order += "g";
      probes.advance_gi();
    } else if (plan.reflection_capture) {
      order += "r";
      // Source and target are the same texture here: the capture reads the finished GI from the
      // final atlas, and its own result goes into that atlas as well. In the reflection-only bake
      // the source is empty.
      EXPECT_EQ(probes.bake_output_texture(), final_atlas);
      EXPECT_EQ(probes.bake_atlas_target(), final_atlas);
      // The advance call has to match the planned kind of work; advance_gi() would leave a
      // reflection frame where it is.
      probes.advance_reflection();
    }
  }
  EXPECT_EQ(order, "ggr");
  EXPECT_EQ(probes.state(), ProbeBakeState::Ready);
  EXPECT_TRUE(probes.atlas(1).texture);
  EXPECT_FALSE(probes.atlas(0).texture);
}

TEST_F(Probes3DTest, FailuresBeforeTheBakeStart) {
  testkit::LogCapture logs;
  struct Case {
    const char* name;
    std::string missing;
    bool depth;
    int volumes, reflections;
    const char* error;
  };
  // One message covers both shaders, so the first two cases differ only in which stem is refused
  // and which kind of probe needs it.
  const char* kPipelines =
      "the probes' pipelines (probes_integrate.frag / probes_equirect.frag + sky3d.vert) could not be made";
  const Case cases[] = {
      {"no integrate shader", "probes_integrate.frag", true, 1, 0, kPipelines},
      {"no equirect shader with a reflection probe", "probes_equirect.frag", true, 0, 1, kPipelines},
      {"no depth format", "", false, 1, 1, "no depth format the GPU both renders and samples"},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so the count of 1 below means one log line per failed start, not a
    // running total.
    logs.clear();
    game::Probes3DConfig cfg = config(c.missing);
    if (!c.depth) cfg.depth_format = gpu::TextureFormat::Invalid;
    // All cases reuse the same Probes3D; releasing it with a new config clears the previous case's
    // failure.
    probes.release(cfg);
    submit(c.volumes, c.reflections);
    EXPECT_FALSE(start()) << c.name;
    EXPECT_EQ(probes.state(), ProbeBakeState::Failed) << c.name;
    EXPECT_EQ(probes.error(), c.error) << c.name;
    EXPECT_FALSE(probes.atlas(0).texture) << c.name;
    EXPECT_EQ(logs.count("render3d.probes.unavailable"), 1) << c.name;
  }

  // A missing equirect shader does not matter without a reflection probe.
  probes.release(config("probes_equirect.frag"));
  submit(1, 0);
  EXPECT_TRUE(start()) << probes.error();

  // A failed pipeline is not tried again until set-up.
  probes.release(config("probes_integrate.frag"));
  submit(1, 0);
  EXPECT_FALSE(start());
  // Read after the first failure, so it already includes the refused load.
  const int loads = *fragment_loads;
  // Asks for a fresh attempt although the records are the same. The unchanged load count then
  // shows that the remembered failure stopped it, before the loader was called.
  probes.force_reevaluation();
  submit(1, 0);
  EXPECT_FALSE(start());
  EXPECT_TRUE(probes.integrate_failed());
  EXPECT_EQ(*fragment_loads, loads);
  probes.release(config());
  // Set-up alone clears the remembered failure, before any new attempt, and the start below then
  // succeeds with the full set of shaders.
  EXPECT_FALSE(probes.integrate_failed());
  submit(1, 0);
  EXPECT_TRUE(start()) << probes.error();
}

}  // namespace
