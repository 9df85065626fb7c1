// The 3D particle batch without a device: the frame's 4000-quad room and its
// clamp line, trails beside it, culling, camera-relative vertices, the merge
// with the blended meshes, flat shading with shading_steps and the
// statistics text.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/texture.h"
#include "renderer/render3d/frame_environment_3d.h"
#include "renderer/render3d/particles/particle_batch_3d.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

// A camera at `eye` looking down -Z, with the given lights and shading steps.
FrameEnvironment3D frame_at(const Vec3d& eye, const FrameLightSet3D& lights = {}, int32_t steps = 0,
                            const Color& ambient = {0, 0, 0, 1}) {
  const RenderView3D view(Transform3D{Basis{}, eye}, Mat4d::perspective(60.0, 1.0, 0.05, 100.0), false, 0.05f, 100.0f);
  EnvironmentSettings env;
  env.ambient_color = ambient;
  env.ambient_energy = 1.0f;
  Render3DSettings settings;
  settings.shading_steps = steps;
  // The argument is const and the positional records go to build_frame_lights as a list of their
  // own, so the set is copied here and its first positional_count entries are pulled out. A test
  // that fills lights.positional has to set positional_count too, or its lamp is left behind.
  FrameLightSet3D set = lights;
  std::vector<LightRecord3D> positional(set.positional.begin(), set.positional.begin() + set.positional_count);
  build_frame_lights(positional, view, set);
  return build_environment_uniforms(view, env, set, Color{0, 0, 0, 1}, nullptr, settings, 0.0);
}

// All n quads are identical, since the tests that use this care about counts and not positions.
// The axes are half extents, so 0.5 on both gives a quad 1 m on a side.
std::vector<ParticleQuad3D> quads_at(int n, const Vec3d& centre) {
  ParticleQuad3D q;
  q.centre = centre;
  q.axis_a = {0.5, 0.0, 0.0};
  q.axis_b = {0.0, 0.5, 0.0};
  return std::vector<ParticleQuad3D>(static_cast<size_t>(n), q);
}

// The fixture's batch keeps its draws, staging and statistics across pushes until begin_frame, so
// the tests read accumulated totals. googletest builds a new fixture for each test, and nothing
// carries over between them. The texture is default-made, with no device behind it; the tests need
// little more than its address.
class ParticleBatch3DTest : public ::testing::Test {
 protected:
  ParticleBatchParams3D params_at(const Vec3d& at) {
    ParticleBatchParams3D p;
    p.texture = &texture;
    p.origin = at;
    // The box is a 2 m cube centred on the position, larger than the quads inside it. It is what
    // places a submission in or out of view: at z = 20 it spans 19 to 21, entirely behind a camera
    // at the origin.
    p.world_box = AABB{at - Vec3d{1, 1, 1}, {2, 2, 2}};
    return p;
  }
  // Returns what push_quads returns: true when a draw was queued, even one cut short by the room,
  // and false when the submission was dropped whole.
  bool push(int n, const Vec3d& at = {0, 0, -5}, int32_t sequence = 0) {
    const std::vector<ParticleQuad3D> q = quads_at(n, at);
    return batch.push_quads(env, params_at(at), q.data(), n, sequence);
  }

  Texture texture;
  FrameEnvironment3D env = frame_at({});
  ParticleBatch3D batch;
};

// The room is 4000 quads. The first push leaves 1000, the second is cut to those 1000 and loses
// 2000, and the third finds nothing left and loses all 3000.
TEST_F(ParticleBatch3DTest, TheFrameRoomClampsTheSecondSubmissionAndRefusesTheThird) {
  testkit::LogCapture log;
  EXPECT_TRUE(push(3000));
  EXPECT_TRUE(push(3000));
  EXPECT_FALSE(push(3000));
  ASSERT_EQ(batch.draws().size(), 2u);
  EXPECT_EQ(batch.draws()[0].quads, 3000);
  EXPECT_EQ(batch.draws()[1].quads, 1000);
  // Each quad takes four vertices, so the second draw starts after 3000 * 4 = 12000 and the
  // staging ends at 4000 * 4 = 16000.
  EXPECT_EQ(batch.draws()[1].first_vertex, 12000);
  EXPECT_EQ(batch.stats().clamped, 2000 + 3000);
  // The refused third push counts as queued as well, so queued can exceed the number of draws.
  EXPECT_EQ(batch.stats().queued, 3);
  EXPECT_EQ(batch.staging().size(), 16000u);
  // Two submissions were clamped but one line is logged per frame, and it carries the numbers of
  // the first clamp: 3000 asked for, 1000 left.
  ASSERT_EQ(log.count("render3d.particles.clamped"), 1);
  const nlohmann::json line = nlohmann::json::parse(log.messages().at(0));
  EXPECT_EQ(line.at("quads"), 3000);
  EXPECT_EQ(line.at("room"), 1000);
  EXPECT_EQ(line.at("max"), 4000);
  // A new frame has its room back and may log again.
  batch.begin_frame();
  // Exactly 4000 fits without a clamp. The single quad after it meets a room of zero, which brings
  // the second log line.
  EXPECT_TRUE(push(4000));
  EXPECT_FALSE(push(1));
  EXPECT_EQ(log.count("render3d.particles.clamped"), 2);
}

TEST_F(ParticleBatch3DTest, ATrailOfFiveThousandQuadsDrawsFourThousandAndLeavesTheRoom) {
  std::vector<TrailRibbonVertex3D> ribbon(5000 * 4);
  // The 20000 vertices run along x from 0 to 199.99 at z = -5, so the bounds set below enclose
  // them and reach into the view.
  for (size_t i = 0; i < ribbon.size(); ++i) ribbon[i] = {0.01 * static_cast<double>(i), 0.0, -5.0};
  TrailRibbonParams3D trail;
  trail.bounds = AABB{{0, -1, -6}, {200, 2, 2}};
  trail.brightness = 2.0f;
  trail.light_emission = 3.0f;
  // The ribbon is cut to the limit and still reported as accepted.
  ASSERT_TRUE(batch.push_trail(env, trail, ribbon.data(), 5000, 0));
  EXPECT_EQ(batch.draws()[0].quads, 4000);
  EXPECT_TRUE(batch.draws()[0].is_trail);
  EXPECT_EQ(batch.draws()[0].fragment.at(0), 2.0f);   // brightness
  EXPECT_EQ(batch.draws()[0].fragment.at(24), 1.0f);  // light emission clamped
  // Trails do not draw on the particles' room: after 4000 trail quads a full 4000 particle quads
  // still fit.
  EXPECT_TRUE(push(4000));
  EXPECT_EQ(batch.draws()[1].quads, 4000);
  // The 1000 quads cut from the trail are not added to this counter, which stays at zero because
  // the particle push fitted.
  EXPECT_EQ(batch.stats().clamped, 0);
  EXPECT_EQ(batch.stats().trail_quads, 4000);
  EXPECT_EQ(batch.stats().trail_textured, 0);
}

TEST_F(ParticleBatch3DTest, SubmissionsOutsideTheViewOrWithoutQuadsOrTextureAreDropped) {
  EXPECT_FALSE(push(10, {0, 0, 20}));  // behind the camera
  EXPECT_EQ(batch.stats().culled, 1);
  EXPECT_FALSE(push(0));
  ParticleBatchParams3D none = params_at({0, 0, -5});
  none.texture = nullptr;
  const std::vector<ParticleQuad3D> q = quads_at(1, {0, 0, -5});
  EXPECT_FALSE(batch.push_quads(env, none, q.data(), 1, 0));
  // A dropped submission must leave neither a draw nor vertices behind, whichever of the three
  // reasons dropped it.
  EXPECT_TRUE(batch.draws().empty());
  EXPECT_TRUE(batch.staging().empty());
}

TEST_F(ParticleBatch3DTest, VerticesAreCameraRelativeWithTheirCornersUvsAndClampedAlpha) {
  // The camera is moved to x = 100, level with the quad, so the camera's position must be
  // subtracted: the centre's 100 becomes 0 and the corners lie at x = -1 and 1. With the camera at
  // the origin the test could not tell world from relative positions.
  env = frame_at({100.0, 0.0, 0.0});
  ParticleQuad3D q;
  q.centre = {100.0, 2.0, -5.0};
  q.axis_a = {1.0, 0.0, 0.0};
  q.axis_b = {0.0, 0.5, 0.0};
  q.uv[0] = 0.25f;
  q.uv[1] = 0.5f;
  q.uv[2] = 0.75f;
  q.uv[3] = 1.0f;
  q.color[3] = 1.5f;
  struct Case {
    bool rotated;
    float uv[4][2];
  };
  // uv holds two opposite corners, (0.25, 0.5) and (0.75, 1.0). Rotation moves the coordinates on
  // by one corner and leaves the positions alone: vertex 0 takes the pair vertex 1 has without it.
  const Case cases[] = {
      {false, {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.75f, 1.0f}, {0.25f, 1.0f}}},
      {true, {{0.75f, 0.5f}, {0.75f, 1.0f}, {0.25f, 1.0f}, {0.25f, 0.5f}}},
  };
  // The corners run -a+b, +a+b, +a-b, -a-b around the centre. For y that is 2 + 0.5 twice, then 2
  // - 0.5 twice.
  const float corners[4][3] = {{-1.0f, 2.5f, -5.0f}, {1.0f, 2.5f, -5.0f}, {1.0f, 1.5f, -5.0f}, {-1.0f, 1.5f, -5.0f}};
  for (const Case& c : cases) {
    // Starting a new frame empties the staging, so the second case also finds exactly four
    // vertices, beginning at index 0.
    batch.begin_frame();
    ParticleBatchParams3D p = params_at(q.centre);
    p.uv_rotated = c.rotated;
    ASSERT_TRUE(batch.push_quads(env, p, &q, 1, 0));
    ASSERT_EQ(batch.staging().size(), 4u);
    for (int k = 0; k < 4; ++k) {
      const ParticleVertex3D& v = batch.staging()[static_cast<size_t>(k)];
      EXPECT_FLOAT_EQ(v.x, corners[k][0]) << k;
      EXPECT_FLOAT_EQ(v.y, corners[k][1]) << k;
      EXPECT_FLOAT_EQ(v.z, corners[k][2]) << k;
      EXPECT_EQ(v.u, c.uv[k][0]) << c.rotated << k;
      EXPECT_EQ(v.v, c.uv[k][1]) << c.rotated << k;
      EXPECT_EQ(v.a, 1.0f);
    }
  }
}

TEST(ParticleMerge3D, BlendedMeshesAndParticleDrawsGoBackToFront) {
  Texture texture;
  const FrameEnvironment3D env = frame_at({});
  ParticleBatch3D batch;
  // Meshes: one opaque, blended ones at depths 5 (priority 0), 10 (priority 0, submitted after
  // the particles) and 3 (priority 1).
  std::vector<DrawRecord3D> meshes(4);
  meshes[0].alpha_class = 0;
  meshes[1].alpha_class = 2, meshes[1].view_depth = 5.0f, meshes[1].submission_index = 1;
  meshes[2].alpha_class = 2, meshes[2].view_depth = 10.0f, meshes[2].submission_index = 2;
  meshes[3].alpha_class = 2, meshes[3].view_depth = 3.0f, meshes[3].priority = 1, meshes[3].submission_index = 3;
  // The order passed in is already sorted: the opaque mesh first, then the blended ones at depths
  // 10, 5 and 3. The merge has to slot the particle draws into it.
  const std::vector<uint32_t> order = {0, 2, 1, 3};
  // Particles at 5 m submitted after mesh 1 and at 10 m submitted before mesh 2.
  const auto push = [&](double z, int32_t sequence) {
    ParticleBatchParams3D p;
    p.texture = &texture;
    p.origin = {0, 0, z};
    p.world_box = AABB{{-1, -1, z - 1}, {2, 2, 2}};
    const std::vector<ParticleQuad3D> q = quads_at(1, p.origin);
    ASSERT_TRUE(batch.push_quads(env, p, q.data(), 1, sequence));
  };
  // The near draw is pushed first, so draw 0 lies at 5 m and draw 1 at 10 m, and the merge has to
  // reverse them. In the expected list the flag marks a particle draw, and the number indexes
  // draws() or meshes, not order.
  push(-5.0, 2);
  push(-10.0, 2);
  ASSERT_FLOAT_EQ(batch.draws()[0].depth, 5.0f);
  ASSERT_FLOAT_EQ(batch.draws()[1].depth, 10.0f);
  std::vector<MergedDraw3D> merged;
  batch.build_draw_list(meshes, order, merged);
  // Equal depth 10: mesh 2 came after the particles (sequence 2 is not below 2).
  // Equal depth 5: mesh 1 came first.
  const std::vector<MergedDraw3D> expected = {{false, 0}, {true, 1}, {false, 2}, {false, 1},
                                              {true, 0},  {false, 3}};
  EXPECT_EQ(merged, expected);
}

TEST(ParticleShading3D, ShadingStepsQuantiseEveryTerm) {
  FrameLightSet3D lights;
  lights.directional_count = 1;
  lights.directional.direction = {0.0, 0.0, 1.0};
  struct Case {
    int32_t steps;
    double angle_deg;  // between the facing normal and the light
    float expected;
  };
  // With three steps the cosines 1, 0.5 and 0.17 land on 1, 0.5 and 0. With two, cos 61 = 0.48
  // falls to 0. Step counts 0 and 1 leave the cosine as it is, and at 95 degrees the negative
  // cosine gives no light.
  const Case cases[] = {{3, 0.0, 1.0f},  {3, 60.0, 0.5f},          {3, 80.0, 0.0f}, {3, 95.0, 0.0f},
                        {0, 60.0, 0.5f}, {1, 80.0, 0.17364818f}, {2, 61.0, 0.0f}};
  for (const Case& c : cases) {
    const FrameEnvironment3D env = frame_at({}, lights, c.steps);
    const double a = c.angle_deg * 3.14159265358979323846 / 180.0;
    // Tilting the normal by the angle in the XZ plane makes its dot product with the light's +Z
    // direction the cosine of that angle. The ambient is black by default, so the result is the
    // light's term alone.
    const Color lit = shade_particle_emitter(env, {0, 0, -5}, {std::sin(a), 0.0, std::cos(a)}, 1);
    EXPECT_NEAR(lit.r, c.expected, 1e-5) << c.steps << " " << c.angle_deg;
    EXPECT_EQ(lit.g, lit.r);
  }
}

TEST(ParticleShading3D, PositionalLightsReachOnlyEmittersInRangeAndLayers) {
  FrameLightSet3D lights;
  lights.directional_count = 1;
  lights.directional.direction = {0.0, 0.0, 1.0};
  lights.directional.energy = 0.25f;
  LightRecord3D lamp;
  // The lamp reaches 3 m from z = -4. The emitter at -6 is 2 m away and faces it, while the one at
  // -40 is 36 m away. Mask 0x2 shares a bit with layers 0x3 but none with 0x1.
  lamp.position = {0.0, 0.0, -4.0};
  lamp.range = 3.0f;
  lamp.light_cull_mask = 0x2u;
  lights.positional[0] = lamp;
  lights.positional_count = 1;
  const FrameEnvironment3D env = frame_at({}, lights, 0, Color{0.1f, 0.1f, 0.1f, 1.0f});
  const Vec3d facing{0.0, 0.0, 1.0};
  const float outside = shade_particle_emitter(env, {0.0, 0.0, -40.0}, facing, 0x3u).r;
  EXPECT_NEAR(outside, 0.1f + 0.25f, 1e-5);  // ambient and the sun only
  const float inside = shade_particle_emitter(env, {0.0, 0.0, -6.0}, facing, 0x3u).r;
  EXPECT_GT(inside, outside + 0.05f);
  // Off the lamp's layers, and a zero normal faces +Z.
  EXPECT_NEAR(shade_particle_emitter(env, {0.0, 0.0, -6.0}, facing, 0x1u).r, outside, 1e-5);
  EXPECT_NEAR(shade_particle_emitter(env, {0.0, 0.0, -40.0}, {}, 0x1u).r, outside, 1e-5);
}

TEST_F(ParticleBatch3DTest, FlatShadedDrawsCarryTheirLightAndTheStatisticsListEveryKey) {
  ParticleBatchParams3D p = params_at({0, 0, -5});
  p.flat_shading = true;
  p.blend = 1;
  p.linear_filter = true;
  p.disable_fog = true;
  p.build_ms = 0.5;
  const std::vector<ParticleQuad3D> q = quads_at(2, p.origin);
  ASSERT_TRUE(batch.push_quads(env, p, q.data(), 2, 0));
  const ParticleDraw3D& d = batch.draws()[0];
  // The parameter's blend 1 reaches the fragment data as code 2, so the two numberings must not be
  // mixed up.
  EXPECT_EQ(d.fragment.at(16), 2.0f);  // blend code of additive
  EXPECT_EQ(d.fragment.at(20), 1.0f);  // fog off
  std::ostringstream out;
  batch.write_stats(out);
  const std::string text = out.str();
  // write_stats emits a fragment that begins with a comma, to be appended inside an object that is
  // already open. The test drops the comma and adds braces so that it parses by itself.
  ASSERT_EQ(text.rfind(",\"particles3d\":{", 0), 0u) << text;
  const nlohmann::json j = nlohmann::json::parse("{" + text.substr(1) + "}");
  const std::vector<std::string> particle_keys = {"queued",  "draws",        "culled", "quads",    "vertices",
                                                  "clamped", "flat",         "fog_disabled",       "linear",
                                                  "blend",   "build_ms",     "vertex_ms",          "upload_ms",
                                                  "alive",   "limit",        "dropped",            "dropped_total",
                                                  "process_ms"};
  const std::vector<std::string> trail_keys = {"queued", "draws", "culled", "quads", "textured", "build_ms",
                                               "vertex_ms"};
  // The text keeps its own order: find the keys one after the other.
  size_t at = 0;
  // Order is checked on the text because nlohmann::json sorts object keys when parsing. Each
  // search starts at the previous hit, so a misplaced key is not found, and the closing quote
  // keeps "dropped" from matching "dropped_total".
  for (const std::string& k : particle_keys) {
    const size_t next = text.find("\"" + k + "\":", at);
    ASSERT_NE(next, std::string::npos) << k;
    at = next;
  }
  // Moving on to the trail object first matters, since keys such as "queued" and "draws" occur in
  // both objects.
  at = text.find("\"trail3d\"");
  ASSERT_NE(at, std::string::npos);
  for (const std::string& k : trail_keys) {
    const size_t next = text.find("\"" + k + "\":", at);
    ASSERT_NE(next, std::string::npos) << k;
    at = next;
  }
  const nlohmann::json& s = j.at("particles3d");
  EXPECT_EQ(s.at("quads"), 2);
  EXPECT_EQ(s.at("vertices"), 8);
  EXPECT_EQ(s.at("flat"), 1);
  EXPECT_EQ(s.at("fog_disabled"), 1);
  EXPECT_EQ(s.at("linear"), 1);
  EXPECT_EQ(s.at("blend").at("additive"), 1);
  EXPECT_DOUBLE_EQ(s.at("build_ms").get<double>(), 0.5);
  // The trail object is written in full even when no trail was submitted.
  EXPECT_EQ(j.at("trail3d").at("queued"), 0);
}

}  // namespace
}  // namespace game
