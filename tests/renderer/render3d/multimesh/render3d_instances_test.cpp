// Instance sets and chunk draws on the headless device: ids and failures
// of the store, the GPU instance records, the range report, the band test,
// the sway of chunks, a closed scene, and the "multimesh" and "lod" members.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "../render3d_fixture.h"
#include "renderer/render3d/draw_values_3d.h"
#include "renderer/render3d/multimesh/multimesh_3d.h"
#include "renderer/render3d/render3d.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

using ordered = nlohmann::ordered_json;

// The rows hold a 3 x 4 matrix with the translation in column 3, so only those three cells are
// written; the rest of the record keeps its defaults.
MultiMeshInstanceData3D instance_at(float x, float y, float z) {
  MultiMeshInstanceData3D d;
  d.rows[0][3] = x;
  d.rows[1][3] = y;
  d.rows[2][3] = z;
  return d;
}

TEST(MultiMeshGpuInstance, ColourAlphaAndAngle) {
  MultiMeshInstanceData3D d = instance_at(3.0f, 1.0f, -7.0f);
  d.color[0] = 2.0f;
  d.color[1] = 0.5f;
  d.color[2] = 0.25f;
  // Only alpha is clamped to 0..1: 1.5 comes out as 1, while red keeps its 2.0 because colours may
  // exceed 1.
  d.color[3] = 1.5f;
  d.custom[2] = 9.0f;
  const MultiMeshGpuInstance3D g = build_gpu_instance(d, nullptr);
  EXPECT_EQ(g.color[0], 2.0f);
  EXPECT_EQ(g.color[1], 0.5f);
  EXPECT_EQ(g.color[2], 0.25f);
  EXPECT_EQ(g.color[3], 1.0f);
  EXPECT_EQ(g.custom[2], 9.0f);
  EXPECT_EQ(g.rows[2][3], -7.0f);
  d.color[3] = -0.5f;
  EXPECT_EQ(build_gpu_instance(d, nullptr).color[3], 0.0f);
  // The converter sees (r, g, b, 1); its alpha is not used.
  const ColorConverter3D half = [](const Color& c) { return Color{c.r * 0.5f, c.g * 0.5f, c.b * 0.5f, 7.0f}; };
  d.color[3] = 0.25f;
  const MultiMeshGpuInstance3D h = build_gpu_instance(d, half);
  // Red is still 2.0 in the input, so the converter makes it 1.0; alpha is the input's 0.25 and
  // not the converter's 7.
  EXPECT_EQ(h.color[0], 1.0f);
  EXPECT_EQ(h.color[3], 0.25f);
  // Equal ground positions give equal angles whatever the height.
  EXPECT_EQ(build_gpu_instance(instance_at(3.0f, 50.0f, -7.0f), nullptr).angle, g.angle);
  EXPECT_NE(build_gpu_instance(instance_at(4.0f, 1.0f, -7.0f), nullptr).angle, g.angle);
  EXPECT_GE(g.angle, 0.0f);
  EXPECT_LT(g.angle, 6.2831855f);
  // The angle depends on x and z alone and lies in [0, 2 pi). The equality is exact, so the hash
  // must get the same floats here as in the record.
  EXPECT_EQ(g.angle, hash_angle_2d(3.0f, -7.0f));
}

TEST(InstancedVertexBlock, BandRowsAndSwayPhases) {
  MultiMeshDrawArgs3D args;
  args.begin = 10.0f;
  args.begin_margin = 2.0f;
  args.end = 50.0f;
  args.end_margin = 0.0f;
  args.fade_self = true;
  Transform3D t;
  t.origin = {100.0, 0.0, 0.0};
  const InstancedVertexBlock3D b = instanced_vertex_block(t, {101.0, 2.0, 3.0}, args, 0.25, 0.0, 1.0, {100.0, 0, 0});
  // Both the model and the eye are stored relative to the last argument: 100 - 100 = 0 for the
  // translation, and 101 - 100 = 1 for the eye's x below. Small differences keep float precision
  // far from the world's origin.
  EXPECT_EQ(b.f[12], 0.0f);  // the model's translation is relative to the origin
  EXPECT_EQ(b.f[16], 1.0f);
  EXPECT_EQ(b.f[17], 2.0f);
  // Each band edge takes four floats: where the fade starts, where it ends, whether the edge is
  // on, and whether it fades. Begin 10 with margin 2 gives 8 and 12.
  const std::vector<float> begin(b.f.begin() + 20, b.f.begin() + 24), end(b.f.begin() + 24, b.f.begin() + 28);
  EXPECT_EQ(begin, (std::vector<float>{8.0f, 12.0f, 1.0f, 1.0f}));
  EXPECT_EQ(end, (std::vector<float>{50.0f, 50.0f, 1.0f, 0.0f}));  // no margin: no fade
  // Sway phases are fractions of a turn stored as sine and cosine: 0.25 gives (1, 0), and phase 0
  // gives (0, 1) in the next pair.
  EXPECT_NEAR(b.f[28], 1.0f, 1e-6f);  // a quarter turn
  EXPECT_NEAR(b.f[29], 0.0f, 1e-6f);
  EXPECT_NEAR(b.f[30], 0.0f, 1e-6f);
  EXPECT_NEAR(b.f[31], 1.0f, 1e-6f);
  args.fade_self = false;
  args.end = 0.0f;
  const InstancedVertexBlock3D open = instanced_vertex_block(t, {}, args, 0.0, 0.0, 1.0, {});
  // Margin 2 is still set, but without fade_self it is ignored: both limits fall on begin itself
  // and the fade flag is 0.
  EXPECT_EQ(open.f[20], 10.0f);
  EXPECT_EQ(open.f[21], 10.0f);
  EXPECT_EQ(open.f[23], 0.0f);
  // An end of 0 means no far limit, so the flag that switches this edge on must be 0.
  EXPECT_EQ(open.f[26], 0.0f);  // end off
}

// The first logged line with the code, parsed.
nlohmann::json logged(const std::string& code, const testkit::LogCapture& log) {
  for (const std::string& m : log.messages()) {
    // The quotes are part of the search, so a longer code that merely contains this one does not
    // match.
    if (m.find("\"" + code + "\"") == std::string::npos) continue;
    // Parsing runs without exceptions; a message that is not JSON comes back discarded and the
    // search goes on.
    nlohmann::json j = nlohmann::json::parse(m, nullptr, false);
    if (!j.is_discarded()) return j;
  }
  ADD_FAILURE() << "no " << code << " in " << ::testing::PrintToString(log.messages());
  return nlohmann::json::object();
}

// Set-up is left to start() instead of running for each test, because one test has to call the
// renderer before it has a device. The usual order is start(), then mesh and set, then begin() for
// each frame before drawing.
class Render3DInstancesTest : public testkit3d::HeadlessRender3DTest {
 protected:
  void start() { r3d.setup(testkit3d::headless_setup(device.get())); }
  // Opens a frame and its scene with an unrotated camera, which looks along -z. Gusts are off so
  // that the wind strength alone decides the sway. The result tells whether the scene opened;
  // assert it, since draws in a closed scene are dropped.
  bool begin(const Vec3d& eye = {0.0, 1.0, 0.0}, float wind = 0.0f, bool sun = false) {
    Transform3D t;
    t.origin = eye;
    RenderView3D camera(t, Mat4d::perspective(90.0, 1.0, 0.5, 500.0), false, 0.5f, 500.0f);
    EnvironmentSettings env;
    env.wind.strength = wind;
    env.wind.gust_amplitude = 0.0f;
    FrameLightSet3D lights;
    if (sun) {
      lights.directional_count = 1;
      lights.directional.direction = {0.0, -1.0, 0.0};
      lights.directional.shadow = 1;
    }
    r3d.begin_frame();
    return r3d.begin_scene(camera, env, lights, {0, 0, 32, 32}, 1.0);
  }
  int box() {
    MeshVertex3D v[8];
    // The bits of k choose the corner: bit 0 for x, bit 1 for y, bit 2 for z, so k = 5 is (0.5, 0,
    // 0.5). Y runs from 0 to 1, and the sway test relies on that lowest point and height.
    for (int k = 0; k < 8; ++k) {
      v[k].position[0] = (k & 1) ? 0.5f : -0.5f;
      v[k].position[1] = (k & 2) ? 1.0f : 0.0f;
      v[k].position[2] = (k & 4) ? 0.5f : -0.5f;
    }
    const uint32_t idx[6] = {0, 1, 2, 4, 5, 6};
    return r3d.create_mesh_3d(v, 8, idx, 6);
  }
  // A row of `n` instances along -z from 2 m to 2 + n m ahead.
  int row(int n) {
    std::vector<MultiMeshInstanceData3D> in;
    // Instance i stands at z = -2 - i, so row(8) covers -2 to -9. The chunk() calls in the tests
    // pass matching z values.
    for (int i = 0; i < n; ++i) in.push_back(instance_at(0.0f, 0.0f, -2.0f - static_cast<float>(i)));
    return r3d.create_multimesh(in.data(), n);
  }
  static MultiMeshDrawArgs3D chunk(int set, uint32_t first, uint32_t count, float z0, float z1) {
    MultiMeshDrawArgs3D a;
    a.multimesh_id = set;
    a.first = first;
    a.count = count;
    // Boxes are a corner and a size, so z0 must be the larger z. For -2 and -9 the origins start
    // at z -9 with length 7; the bounds add the mesh's half width on each side and its height,
    // giving -9.5 and length 8.
    a.origins = AABB{{0.0, 0.0, z1}, {0.0, 0.0, z0 - z1}};
    a.bounds = AABB{{-0.5, 0.0, z1 - 0.5}, {1.0, 1.0, z0 - z1 + 1.0}};
    return a;
  }
  ordered stats() const {
    std::ostringstream out;
    r3d.write_scene3d_stats(out);
    // The writer emits a member to be appended to an object, so its leading separator is dropped
    // and braces are added. The ordered type keeps the keys in written order.
    ordered j = ordered::parse("{" + out.str().substr(1) + "}", nullptr, false);
    return j.is_discarded() ? ordered::object() : j["scene3d"];
  }
  const MultiMeshCounters3D& counters() const { return r3d.multimesh_store().counters; }
};

TEST_F(Render3DInstancesTest, IdsCountsAndFailures) {
  // Before set-up there is no device: nothing is made.
  const MultiMeshInstanceData3D one[1] = {instance_at(0, 0, 0)};
  EXPECT_EQ(r3d.create_multimesh(one, 1), 0);
  start();
  EXPECT_EQ(r3d.create_multimesh(one, 0), 0);
  EXPECT_EQ(r3d.create_multimesh(one, -1), 0);
  EXPECT_EQ(r3d.create_multimesh(nullptr, 1), 0);
  // The refused calls above used up no id: the first set that succeeds gets 1.
  EXPECT_EQ(r3d.create_multimesh(one, 1), 1);
  EXPECT_EQ(r3d.create_multimesh(one, 1), 2);
  r3d.destroy_multimesh(1);
  r3d.destroy_multimesh(1);   // gone already: ignored
  r3d.destroy_multimesh(77);  // never made: ignored
  // Ids are not reused. Set 1 is gone, yet the next id is 3, so a stale id cannot reach a newer
  // set.
  EXPECT_EQ(r3d.create_multimesh(one, 1), 3);
  EXPECT_EQ(r3d.multimesh_count(), 2u);
  // Uploads count the sets ever made, so destroying one does not lower the number, and refused
  // calls add nothing.
  EXPECT_EQ(r3d.multimesh_store().uploads, 3u);
}

TEST_F(Render3DInstancesTest, ASetPastThe32BitBufferSizeFailsAtItsSetUp) {
  start();
  testkit::LogCapture log;
  // 44739243 x 96 bytes is just past 4 GiB: refused before any memory is taken.
  const MultiMeshInstanceData3D one[1] = {instance_at(0, 0, 0)};
  // The product is 4294967328, 32 bytes above 2^32. The array holds a single record, so the
  // refusal must also come before any instance is read.
  EXPECT_EQ(r3d.create_multimesh(one, 44739243), 0);
  EXPECT_TRUE(log.contains("multimesh instances upload setup failed")) << ::testing::PrintToString(log.messages());
  EXPECT_EQ(r3d.multimesh_count(), 0u);
}

TEST_F(Render3DInstancesTest, ARangePastTheSetIsReportedOnceForTheRenderersLife) {
  start();
  const int mesh = box();
  const int set = row(8);
  testkit::LogCapture log;
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_TRUE(begin());
    // First 4 plus count 5 is 9, one past the 8 instances. The whole draw is dropped, not
    // shortened to fit.
    r3d.draw_multimesh(Transform3D{}, static_cast<uint32_t>(mesh), DrawParams3D{}, UvTransform3D{},
                       chunk(set, 4, 5, -6, -9), 0);
    EXPECT_EQ(counters().chunk_draws, 0u);
    EXPECT_TRUE(r3d.draws().empty());
  }
  // Two frames made the same mistake but logged one line, so a bad chunk drawn each frame cannot
  // flood the log.
  EXPECT_EQ(log.count("render3d.multimesh.range"), 1);
  const nlohmann::json line = logged("render3d.multimesh.range", log);
  EXPECT_EQ(line["first"], 4);
  EXPECT_EQ(line["count"], 5);
  EXPECT_EQ(line["instances"], 8);
  // The last instance itself is in range.
  ASSERT_TRUE(begin());
  r3d.draw_multimesh(Transform3D{}, static_cast<uint32_t>(mesh), DrawParams3D{}, UvTransform3D{},
                     chunk(set, 4, 4, -6, -9), 0);
  EXPECT_EQ(counters().chunk_draws, 1u);
  ASSERT_EQ(r3d.draws().size(), 1u);
  // The draw record holds an index into the frame's instance ranges. Range 0 has the chunk's 4
  // instances; indexes outside the list, 1 and -1 here, answer 0.
  EXPECT_EQ(r3d.draws()[0].instance_range, 0);
  EXPECT_EQ(r3d.multimesh_instance_count(0), 4u);
  EXPECT_EQ(r3d.multimesh_instance_count(1), 0u);
  EXPECT_EQ(r3d.multimesh_instance_count(-1), 0u);
}

TEST_F(Render3DInstancesTest, BandTestHiddenDrawsAndAClosedScene) {
  start();
  const int mesh = box();
  const int set = row(8);
  const auto draw = [&](const MultiMeshDrawArgs3D& a, const DrawParams3D& p = {}) {
    r3d.draw_multimesh(Transform3D{}, static_cast<uint32_t>(mesh), p, UvTransform3D{}, a, 0);
  };
  // A closed scene moves no counter.
  r3d.begin_frame();
  draw(chunk(set, 0, 8, -2, -9));
  EXPECT_EQ(counters().chunk_draws, 0u);
  EXPECT_TRUE(r3d.draws().empty());

  ASSERT_TRUE(begin());
  // Origins 2 to 9 m away, begin 20: wholly nearer, culled by the band.
  MultiMeshDrawArgs3D near = chunk(set, 0, 8, -2, -9);
  // The band is tested against the instance origins. The eye is 1 m up, so they lie about 2.2 to
  // 9.1 m away, all short of 20.
  near.begin = 20.0f;
  draw(near);
  EXPECT_EQ(counters().band_culled, 1u);
  EXPECT_TRUE(r3d.multimesh_store().draws.empty());
  // With the fade the margin reaches back to 9 m: drawn.
  near.begin = 12.0f;
  // The fade starts at 12 - 3.5 = 8.5 m, and the farthest origin at about 9.1 m is beyond it, so
  // the chunk has something to show.
  near.begin_margin = 3.5f;
  near.fade_self = true;
  draw(near);
  EXPECT_EQ(counters().band_culled, 1u);
  EXPECT_EQ(r3d.multimesh_store().draws.size(), 1u);
  // Ends nearer than the chunk: culled.
  MultiMeshDrawArgs3D far = chunk(set, 0, 8, -2, -9);
  far.end = 1.0f;
  draw(far);
  EXPECT_EQ(counters().band_culled, 2u);
  // Behind the camera: passes the band, fails the frustum.
  draw(chunk(set, 0, 8, 20, 12));
  EXPECT_EQ(counters().frustum_culled, 1u);
  // A hidden draw counts for the LOD statistics only.
  DrawParams3D hidden;
  hidden.hidden = 1;
  draw(chunk(set, 0, 8, -2, -9), hidden);
  // The four are the near, faded, far and behind draws: culled chunks count too, since the counter
  // moves before the tests. The hidden one does not.
  EXPECT_EQ(counters().chunk_draws, 4u);
  const ordered s = stats();
  EXPECT_EQ(s["lod"]["visibility_hidden"], 1);
  EXPECT_EQ(s["multimesh"]["band_culled"], 2);
  EXPECT_EQ(s["multimesh"]["chunk_draws"], 4);
  // An unknown mesh or set: nothing at all.
  r3d.draw_multimesh(Transform3D{}, 999u, DrawParams3D{}, UvTransform3D{}, chunk(set, 0, 8, -2, -9), 0);
  draw(chunk(set + 5, 0, 8, -2, -9));
  // Unknown ids are turned away before the counter moves, so it stays at 4.
  EXPECT_EQ(counters().chunk_draws, 4u);
}

TEST_F(Render3DInstancesTest, ChunkSwayComesFromTheWindAndTheAmplitude) {
  start();
  const int mesh = box();
  const int set = row(8);
  DrawParams3D swaying;
  swaying.sway.amplitude = 0.5f;
  DrawParams3D still;  // amplitude 0
  struct Case {
    float wind;
    const DrawParams3D* params;
    bool sways;
  };
  const Case cases[] = {{1.0f, &swaying, true}, {0.0f, &swaying, false}, {1.0f, &still, false}};
  for (const Case& c : cases) {
    // The sun is on because the shadow draws checked below need a light that casts shadows. Each
    // begin() also starts an empty draw list, hence one draw per case.
    ASSERT_TRUE(begin({0.0, 1.0, 0.0}, c.wind, true));
    r3d.draw_multimesh(Transform3D{}, static_cast<uint32_t>(mesh), *c.params, UvTransform3D{},
                       chunk(set, 0, 8, -2, -9), 0);
    ASSERT_EQ(r3d.draws().size(), 1u) << c.wind;
    const DrawRecord3D& r = r3d.draws()[0];
    EXPECT_EQ(r.swaying, c.sways ? 1 : 0) << c.wind;
    // The offsets are in bytes, four to a float. Sway needs both wind and amplitude, and either
    // one at zero must leave this value at exactly 0.
    EXPECT_EQ(r.vertex1.at(96) != 0.0f, c.sways) << c.wind;
    // The shadow draws of the chunk carry the same sway.
    ASSERT_FALSE(r3d.shadow_draws().empty());
    for (const ShadowDraw3D& d : r3d.shadow_draws()) {
      EXPECT_EQ(d.instance_buffer, 0);
      EXPECT_EQ(d.vertex.at(96) != 0.0f || d.vertex.at(100) != 0.0f, c.sways) << c.wind;
    }
    if (c.sways) {
      // Height weighting of kind "top": lowest y 0, 1 / height 1, (0, 1).
      EXPECT_EQ(r.vertex1.at(112), 0.0f);
      EXPECT_EQ(r.vertex1.at(116), 1.0f);
      EXPECT_EQ(r.vertex1.at(120), 0.0f);
      EXPECT_EQ(r.vertex1.at(124), 1.0f);
    }
  }
}

TEST_F(Render3DInstancesTest, MembersHaveTheirKeysInOrder) {
  start();
  box();
  row(8);
  // No scene is opened, so the members must be complete even in a frame without draws.
  r3d.begin_frame();
  const ordered s = stats();
  std::vector<std::string> keys;
  for (auto it = s["multimesh"].begin(); it != s["multimesh"].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"streams", "instances_allocated", "stream_bytes", "chunk_draws",
                                            "band_culled", "frustum_culled", "draws", "instances_drawn",
                                            "shadow_draws", "shadow_instances", "cpu_ms", "uploads", "upload_ms",
                                            "upload_max_ms", "gpu_cull"}));
  EXPECT_EQ(s["multimesh"]["streams"], 1);
  EXPECT_EQ(s["multimesh"]["instances_allocated"], 8);
  // 8 instances at 96 bytes each.
  EXPECT_EQ(s["multimesh"]["stream_bytes"], 768);
  keys.clear();
  for (auto it = s["lod"].begin(); it != s["lod"].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"threshold_pixels", "meshes_with_lods", "triangles", "draws",
                                            "triangles_by_lod", "shadow_draws", "visibility_hidden",
                                            "visibility_fading", "cpu_ms"}));
  // Nothing was drawn, so the 8 is the fixed length of the array, not a number of draws.
  EXPECT_EQ(s["lod"]["draws"].size(), 8u);
}

TEST_F(Render3DInstancesTest, InvalidLodSetsKeepFullDetail) {
  start();
  const int mesh = box();  // 8 vertices, 6 indices
  testkit::LogCapture log;
  MeshLodSet3D bad;
  // Index 8 is one past the last of the 8 vertices, which makes the whole set invalid.
  bad.indices = {0, 1, 8};
  bad.levels = {{0, 3, 0.1f}};
  r3d.set_mesh_lods(mesh, bad);
  const nlohmann::json line = logged("render3d.mesh_lod.invalid", log);
  EXPECT_EQ(line["levels"], 1);
  EXPECT_EQ(line["indices"], 3);
  EXPECT_EQ(line["vertices"], 8);
  EXPECT_TRUE(r3d.find_mesh(mesh)->lod_levels.empty());
  MeshLodSet3D good;
  good.indices = {0, 1, 2};
  good.levels = {{0, 3, 0.1f}};
  r3d.set_mesh_lods(mesh, good);
  EXPECT_EQ(r3d.find_mesh(mesh)->lod_levels.size(), 1u);
  EXPECT_TRUE(r3d.find_mesh(mesh)->lod_index_buffer);
  // A later invalid set replaces the good one: full detail again.
  r3d.set_mesh_lods(mesh, bad);
  EXPECT_TRUE(r3d.find_mesh(mesh)->lod_levels.empty());
  EXPECT_FALSE(r3d.find_mesh(mesh)->lod_index_buffer);
  // Each rejected set is reported, unlike the range error, which is logged once.
  EXPECT_EQ(log.count("render3d.mesh_lod.invalid"), 2);
}

}  // namespace
}  // namespace game
