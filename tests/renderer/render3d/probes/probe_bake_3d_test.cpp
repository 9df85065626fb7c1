// The probe bake's GPU-free half: batch sizes, the change signature and what
// restarts a bake, the state names, the capture camera and the state
// machine's transitions that need no texture.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "renderer/render3d/probes/probe_bake_3d.h"
#include "renderer/render3d/probes/probes_3d.h"
#include "testkit/log_capture.h"

namespace {

using game::ProbeBakeState;
using game::Probes3D;

TEST(ProbeBake3D, BatchStaysUnderTheDrawBudget) {
  struct Case {
    uint64_t draws;
    int32_t batch;
  };
  const Case cases[] = {
      {100, 40}, {1000, 4}, {5000, 1},
      {0, 64},       // no draws count as one: 4000 probes, clamped to the capture's 64 rows
      {62, 64},      // 24000 / 372 = 64.5
      {63, 63},      // 24000 / 378 = 63.5
      {4001, 1},     // under one probe a frame still bakes one
      {1ull << 40, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(game::probe_batch_size(c.draws), c.batch) << c.draws;
}

TEST(ProbeBake3D, StateNames) {
  EXPECT_STREQ(game::probe_bake_state_name(ProbeBakeState::None), "none");
  EXPECT_STREQ(game::probe_bake_state_name(ProbeBakeState::Waiting), "waiting");
  EXPECT_STREQ(game::probe_bake_state_name(ProbeBakeState::Baking), "baking");
  EXPECT_STREQ(game::probe_bake_state_name(ProbeBakeState::Ready), "ready");
  EXPECT_STREQ(game::probe_bake_state_name(ProbeBakeState::Failed), "failed");
  EXPECT_STREQ(game::probe_bake_state_name(static_cast<ProbeBakeState>(9)), "none");
}

TEST(ProbeBake3D, SignatureStartsFromItsOwnValue) {
  // No records: only the two zero counts are hashed from the start value.
  uint64_t h = 0x14650fb0739d0383ull;
  for (int i = 0; i < 8; ++i) {
    h ^= 0;
    h *= 1099511628211ull;
  }
  EXPECT_EQ(game::probe_signature({}, {}), h);
  // Doubles go in as floats: a change below float precision is no change.
  game::ProbeGIRecord3D a, b;
  a.transform.origin.x = 1.0;
  b.transform.origin.x = 1.0 + 1e-12;
  EXPECT_EQ(game::probe_signature({a}, {}), game::probe_signature({b}, {}));
}

struct Records {
  std::vector<game::ProbeGIRecord3D> volumes{game::ProbeGIRecord3D{}};
  std::vector<game::ReflectionProbeRecord3D> reflections{game::ReflectionProbeRecord3D{}};
};

void submit(Probes3D& probes, const Records& r) {
  probes.begin_frame();
  for (const auto& v : r.volumes) probes.submit_probe_gi(v);
  for (const auto& p : r.reflections) probes.submit_reflection_probe(p);
}

// A failed bake stays failed until its records change: what changes them
// restarts, what only acts when the probes are read does not.
TEST(ProbeBake3D, OnlyAChangeOfWhatIsBakedRestarts) {
  struct Case {
    const char* name;
    std::function<void(Records&)> change;
    bool restarts;
  };
  const Case cases[] = {
      {"moving the volume", [](Records& r) { r.volumes[0].transform.origin.x += 1; }, true},
      {"resizing the volume", [](Records& r) { r.volumes[0].size.y = 10; }, true},
      {"the spacing", [](Records& r) { r.volumes[0].spacing = 1; }, true},
      {"the bounces", [](Records& r) { r.volumes[0].bounces = 3; }, true},
      {"the bounce energy", [](Records& r) { r.volumes[0].bounce_indirect_energy = 2; }, true},
      {"a second volume", [](Records& r) { r.volumes.push_back({}); }, true},
      {"the volume's energy", [](Records& r) { r.volumes[0].energy = 3; }, false},
      {"the volume's bias", [](Records& r) { r.volumes[0].bias = 1; }, false},
      {"the volume's rotation", [](Records& r) { r.volumes[0].transform.basis = game::Basis::from_scale({2, 2, 2}); },
       false},
      {"moving the reflection probe", [](Records& r) { r.reflections[0].transform.origin.z = 4; }, true},
      {"turning it", [](Records& r) { r.reflections[0].transform.basis = game::Basis::from_axis_angle({0, 1, 0}, 1); },
       true},
      {"its size", [](Records& r) { r.reflections[0].size.x = 4; }, true},
      {"its origin offset", [](Records& r) { r.reflections[0].origin_offset.x = 1; }, true},
      {"its max distance", [](Records& r) { r.reflections[0].max_distance = 30; }, true},
      {"its intensity", [](Records& r) { r.reflections[0].intensity = 0.5f; }, false},
      {"its blend distance", [](Records& r) { r.reflections[0].blend_distance = 4; }, false},
      {"its box projection", [](Records& r) { r.reflections[0].box_projection = true; }, false},
      {"a seventeenth reflection probe",
       [](Records& r) {
         r.reflections.resize(16);
         r.reflections.push_back({});
       },
       true},  // the count of 16 itself changed
  };
  testkit::LogCapture quiet;
  for (const Case& c : cases) {
    Probes3D probes;
    Records r;
    submit(probes, r);
    ASSERT_TRUE(probes.check_signature()) << c.name;
    probes.fail("test");
    submit(probes, r);
    EXPECT_FALSE(probes.check_signature()) << c.name << ": unchanged records";
    c.change(r);
    submit(probes, r);
    EXPECT_EQ(probes.check_signature(), c.restarts) << c.name;
    EXPECT_EQ(probes.state(), c.restarts ? ProbeBakeState::Waiting : ProbeBakeState::Failed) << c.name;
  }

  // Past the first 16, a reflection probe is not baked: changing it is no change.
  Records many;
  many.reflections.resize(17);
  Probes3D probes;
  submit(probes, many);
  probes.check_signature();
  probes.fail("test");
  many.reflections[16].transform.origin.x = 50;
  submit(probes, many);
  EXPECT_FALSE(probes.check_signature());
}

TEST(ProbeBake3D, SceneLoadAndRemovalMoveTheState) {
  testkit::LogCapture logs;
  Probes3D probes;
  Records r;
  // No record: nothing to wait for.
  probes.begin_frame();
  EXPECT_FALSE(probes.check_signature());
  EXPECT_EQ(probes.state(), ProbeBakeState::None);

  submit(probes, r);
  EXPECT_TRUE(probes.check_signature());
  // Waiting plans no work and counts no bake frame.
  const game::ProbeFramePlan& plan = probes.plan_frame(10);
  EXPECT_FALSE(plan.gi_batch || plan.reflection_capture || plan.shadow_pending);
  EXPECT_EQ(probes.bake_frames(), 0u);

  probes.fail("the capture pass could not begin: lost");
  EXPECT_EQ(probes.state(), ProbeBakeState::Failed);
  EXPECT_EQ(probes.error(), "the capture pass could not begin: lost");
  probes.fail("again");
  EXPECT_EQ(logs.count("render3d.probes.unavailable"), 1) << "once a bake";

  // A scene load re-evaluates the same records.
  probes.force_reevaluation();
  submit(probes, r);
  EXPECT_TRUE(probes.check_signature());
  probes.fail("a third time");
  EXPECT_EQ(logs.count("render3d.probes.unavailable"), 2) << "a new bake logs again";

  // Every probe gone: back to none, the signature forgotten.
  probes.begin_frame();
  probes.plan_frame(0);
  EXPECT_EQ(probes.state(), ProbeBakeState::None);
  EXPECT_EQ(probes.signature(), 0u);
}

TEST(ProbeBake3D, LayoutFailuresAndTheReflectionLimit) {
  testkit::LogCapture logs;
  Probes3D probes;
  Records r;
  r.volumes[0].size = {100, 100, 100};
  r.volumes[0].spacing = 0.5f;
  submit(probes, r);
  probes.check_signature();
  EXPECT_FALSE(probes.prepare_layout());
  EXPECT_EQ(probes.state(), ProbeBakeState::Failed);
  EXPECT_EQ(probes.error(), "ProbeGI: size / spacing makes 8120601 probes, more than 8192");
  EXPECT_EQ(probes.grid().total, 0);
  ASSERT_EQ(logs.count("render3d.probes.unavailable"), 1);
  EXPECT_TRUE(logs.contains("\"error\":\"ProbeGI: size / spacing makes 8120601 probes, more than 8192\""));

  // Seventeen reflection probes: the first 16 are laid out, the warning
  // comes once in the renderer's life.
  Records many;
  many.volumes.clear();
  many.reflections.resize(17);
  for (int frame = 0; frame < 3; ++frame) {
    submit(probes, many);
    ASSERT_TRUE(probes.prepare_layout());
  }
  EXPECT_EQ(probes.reflection_count(), 16);
  EXPECT_EQ(probes.atlas_layout().reflection_count, 16);
  EXPECT_EQ(probes.grid().total, 0);
  ASSERT_EQ(logs.count("render3d.probes.reflection_limit"), 1);
  // The whole line, its members in the line's own order.
  EXPECT_EQ(logs.count("{\"code\":\"render3d.probes.reflection_limit\",\"max\":16,\"probes\":17,\"message\":\"more "
                       "ReflectionProbe nodes than one scene bakes: the ones after the first 16 (tree order) reflect "
                       "nothing\",\"fix\":\"merge neighbouring boxes into one larger probe (box_projection keeps a long "
                       "room right)\"}"),
            1);
}

TEST(ProbeBake3D, CaptureCameraLooksDownOntoTheBox) {
  const game::RenderView3D v = game::ortho_view_over_box({{-2, 0, -10}, {4, 6, 20}});
  EXPECT_TRUE(v.orthographic);
  EXPECT_EQ(v.camera.basis, game::Basis{});
  EXPECT_EQ(v.camera.origin, (game::Vec3d{0, 3, 10.5}));
  EXPECT_FLOAT_EQ(v.near_plane, 0.5f);
  EXPECT_FLOAT_EQ(v.far_plane, 20.5f);
  // The box's corners land on the edges of clip space.
  const game::Vec4d corner = v.projection * game::Vec4d{2.0, 3.0, -10.5, 1.0};
  EXPECT_NEAR(corner.x, 1.0, 1e-12);
  EXPECT_NEAR(corner.y, 1.0, 1e-12);
  // A flat box still gets a 1 cm view.
  const game::RenderView3D flat = game::ortho_view_over_box({{0, 0, 0}, {0, 0, 0}});
  EXPECT_NEAR((flat.projection * game::Vec4d{0.01, 0.0, -1.0, 1.0}).x, 1.0, 1e-9);
  EXPECT_FLOAT_EQ(flat.far_plane, 0.52f);
}

}  // namespace
