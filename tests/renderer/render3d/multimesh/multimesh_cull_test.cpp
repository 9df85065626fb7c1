// The GPU culling of multimesh instances: the per-instance rule and its
// ambiguity, the buffer growth, the side comparison of the verification,
// and, on the headless device, how chunk draws become entries, commands
// and jobs, the set-up failures and the "gpu_cull" member.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "../render3d_fixture.h"
#include "renderer/device/compute_pipelines.h"
#include "renderer/render3d/multimesh/multimesh_cull_3d.h"
#include "renderer/render3d/render3d.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

MultiMeshGpuInstance3D instance_at(float x, float y, float z, float scale = 1.0f) {
  MultiMeshGpuInstance3D g{};
  g.rows[0][0] = g.rows[1][1] = g.rows[2][2] = scale;
  g.rows[0][3] = x;
  g.rows[1][3] = y;
  g.rows[2][3] = z;
  return g;
}

// A camera at the origin looking down -z with a 90 degree frustum from
// 0.5 to 100 m; the node transform is the identity.
MultiMeshCullUniforms3D uniforms() {
  std::array<Plane, 6> planes;
  Mat4d::get_frustum_planes(Mat4d::perspective(90.0, 1.0, 0.5, 100.0), Transform3D{}, planes);
  return make_cull_uniforms(Transform3D{}, {0, 0, 0}, planes, {0, 0, 0}, 0);
}

MultiMeshCullEntry3D entry(float begin, float begin_margin, float end, bool fade) {
  MultiMeshDrawArgs3D band;
  band.begin = begin;
  band.begin_margin = begin_margin;
  band.end = end;
  band.end_margin = begin_margin;
  band.fade_self = fade;
  // A unit box around the instance origin.
  MultiMeshCullEntry3D e = make_cull_entry(0, 1, band, AABB{{-0.5, -0.5, -0.5}, {1, 1, 1}}, 0.0);
  e.camera_base = 0;
  e.shadow_base = 0;
  return e;
}

TEST(CullInstance, BandsFrustumAndSides) {
  const MultiMeshCullUniforms3D u = uniforms();
  struct Case {
    const char* name;
    MultiMeshCullEntry3D e;
    MultiMeshGpuInstance3D g;
    bool camera, shadow;
  };
  const Case cases[] = {
      {"no band: in view", entry(0, 0, 0, false), instance_at(0, 0, -10), true, true},
      // Shadow views are culled per chunk: the shadow side has no frustum test.
      {"no band: behind", entry(0, 0, 0, false), instance_at(0, 0, 10), false, true},
      {"no band: far off to the side", entry(0, 0, 0, false), instance_at(40, 0, -10), false, true},
      // The sphere reaches into the view though the origin lies outside.
      {"sphere over the side plane", entry(0, 0, 0, false), instance_at(10.5, 0, -10), true, true},
      {"nearer than begin", entry(20, 0, 0, false), instance_at(0, 0, -10), false, false},
      {"past begin", entry(20, 0, 0, false), instance_at(0, 0, -30), true, true},
      {"past end", entry(0, 0, 20, false), instance_at(0, 0, -30), false, false},
      // Fading band begin 20 +- 4: the camera keeps from 16, shadows from 20.
      {"inside the begin margin", entry(20, 4, 0, true), instance_at(0, 0, -18), true, false},
      {"below the begin margin", entry(20, 4, 0, true), instance_at(0, 0, -15), false, false},
      // Fading end 20 +- 4: the camera keeps to 24, shadows to 20.
      {"inside the end margin", entry(0, 4, 20, true), instance_at(0, 0, -22), true, false},
  };
  for (const Case& c : cases) {
    const CullFlags3D f = cull_instance(c.g, c.e, u, 1.0f, 0.0f);
    EXPECT_EQ(f.camera, c.camera) << c.name;
    EXPECT_EQ(f.shadow, c.shadow) << c.name;
    const CullFlags3D checked = cull_instance_checked(c.g, c.e, u);
    EXPECT_FALSE(checked.ambiguous) << c.name;
  }
  // A side without output is never kept.
  MultiMeshCullEntry3D none = entry(0, 0, 0, false);
  none.camera_base = -1;
  none.shadow_base = -1;
  const CullFlags3D f = cull_instance(instance_at(0, 0, -10), none, u, 1.0f, 0.0f);
  EXPECT_FALSE(f.camera);
  EXPECT_FALSE(f.shadow);
}

TEST(CullInstance, ScaleAndSwayWidenTheSphere) {
  const MultiMeshCullUniforms3D u = uniforms();
  MultiMeshCullEntry3D e = entry(0, 0, 0, false);
  // 12.5 m to the side at 10 m depth: 1.77 m outside the side plane.
  EXPECT_FALSE(cull_instance(instance_at(12.5, 0, -10), e, u, 1, 0).camera);
  EXPECT_TRUE(cull_instance(instance_at(12.5, 0, -10, 4.0f), e, u, 1, 0).camera);  // radius 3.46
  e.sway_reach = 1.0f;
  EXPECT_TRUE(cull_instance(instance_at(12.5, 0, -10), e, u, 1, 0).camera);
}

TEST(CullInstance, AnInstanceOnABoundaryIsAmbiguous) {
  const MultiMeshCullUniforms3D u = uniforms();
  const MultiMeshCullEntry3D e = entry(20, 0, 0, false);
  // Exactly at begin + its tolerance: a nudge of the distance flips it.
  const float d = 20.0f;
  float z = d;
  // The camera keeps it while begin <= d + tol; put d + tol right at 20.
  z = (20.0f - 0.001f) / 1.001f;
  const CullFlags3D f = cull_instance_checked(instance_at(0, 0, -z), e, u);
  EXPECT_TRUE(f.ambiguous);
  EXPECT_FALSE(cull_instance_checked(instance_at(0, 0, -z - 0.5f), e, u).ambiguous);
  // A sphere touching a side plane within the reach tolerances.
  const MultiMeshCullEntry3D open = entry(0, 0, 0, false);
  const float reach = (std::sqrt(3.0f) / 2.0f) * 1.001f + 0.001f;
  // Side plane x = -z through the origin (normal (1, 0, 1) / sqrt 2): outside by exactly the reach.
  const float x = 10.0f + reach * std::sqrt(2.0f);
  bool any = false;
  for (float dx = -0.0004f; dx <= 0.0004f; dx += 0.0001f) {
    any = any || cull_instance_checked(instance_at(x + dx, 0, -10), open, u).ambiguous;
  }
  EXPECT_TRUE(any);
}

TEST(CullBuffers, GrowthRule) {
  struct Case {
    uint64_t capacity, needed, minimum, expect;
  };
  const Case cases[] = {
      {0, 70000, 65536, 98560},  // 65536 + 65536 / 2 + 256
      {0, 10, 65536, 65536},
      {98560, 98560, 65536, 98560},  // holds it: unchanged
      {200000, 100, 65536, 200000},  // never shrinks
      {65536, 65537, 65536, 98560},
  };
  for (const Case& c : cases) EXPECT_EQ(grown_capacity(c.capacity, c.needed, c.minimum), c.expect) << c.needed;
  // Sizes past 32 bits are computed, not wrapped.
  EXPECT_GT(grown_capacity(0, uint64_t{5} << 30, 1048576), uint64_t{5} << 30);
}

// A read-back of `commands` counts and an output of `records` records
// drawn from a stream of ten instances.
struct ReadBack {
  std::vector<uint8_t> commands, output, stream;
  CullReadBack3D view() const {
    CullReadBack3D b;
    b.commands = commands.data();
    b.command_count = commands.size() / kCullCommandBytes3D;
    b.output = output.data();
    b.output_count = output.size() / sizeof(MultiMeshGpuInstance3D);
    b.stream = stream.data();
    b.stream_count = static_cast<uint32_t>(stream.size() / sizeof(MultiMeshGpuInstance3D));
    return b;
  }
};

ReadBack read_back(const std::vector<uint32_t>& counts, const std::vector<uint32_t>& output_instances) {
  ReadBack r;
  r.commands.resize(counts.size() * kCullCommandBytes3D);
  for (size_t i = 0; i < counts.size(); ++i) std::memcpy(&r.commands[i * kCullCommandBytes3D + 4], &counts[i], 4);
  for (uint32_t i = 0; i < 10; ++i) {
    const MultiMeshGpuInstance3D g = instance_at(static_cast<float>(i), 0, 0);
    const auto* p = reinterpret_cast<const uint8_t*>(&g);
    r.stream.insert(r.stream.end(), p, p + sizeof(g));
  }
  for (uint32_t i : output_instances) {
    r.output.insert(r.output.end(), r.stream.begin() + i * 96, r.stream.begin() + (i + 1) * 96);
  }
  return r;
}

TEST(CompareCullSide, CountsOrderAndAmbiguity) {
  MultiMeshCullEntry3D e;
  e.first = 0;
  e.count = 10;
  const int32_t one[4] = {0, -1, -1, -1};
  const int32_t two[4] = {0, 1, -1, -1};
  const int32_t never[4] = {-1, -1, -1, -1};
  struct Case {
    const char* name;
    const int32_t* slots;
    std::vector<uint32_t> counts, output, cpu;
    uint64_t ambiguous;
    uint64_t mismatched, order_checked, order_mismatches;
  };
  const Case cases[] = {
      {"same", one, {3}, {1, 4, 7}, {1, 4, 7}, 0, 0, 1, 0},
      {"wrong order", one, {3}, {4, 1, 7}, {1, 4, 7}, 0, 0, 1, 1},
      {"count off by one", one, {2}, {1, 4}, {1, 4, 7}, 0, 1, 0, 0},
      // One instance on a boundary: off by one is accepted, order is not checked.
      {"ambiguous count", one, {2}, {1, 4}, {1, 4, 7}, 1, 0, 0, 0},
      {"off by two with one ambiguous", one, {1}, {1}, {1, 4, 7}, 1, 1, 0, 0},
      {"second command disagrees", two, {3, 2}, {1, 4, 7}, {1, 4, 7}, 0, 1, 0, 0},
      {"never drawn", never, {}, {}, {1, 4, 7}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const ReadBack r = read_back(c.counts, c.output);
    CullSideTotals3D totals;
    CullReport3D report;
    compare_cull_side("camera", c.slots, 0, c.cpu, c.ambiguous, e, 5, r.view(), totals, report);
    EXPECT_EQ(report.mismatched_entries, c.mismatched) << c.name;
    EXPECT_EQ(report.order_checked, c.order_checked) << c.name;
    EXPECT_EQ(report.order_mismatches, c.order_mismatches) << c.name;
    if (c.slots[0] != -1) {
      EXPECT_EQ(totals.gpu, c.counts[0]) << c.name;
      EXPECT_EQ(totals.cpu, c.cpu.size()) << c.name;
      EXPECT_EQ(totals.ambiguous, c.ambiguous) << c.name;
    } else {
      EXPECT_EQ(totals.cpu, 0u) << c.name;
    }
    if (c.mismatched != 0) {
      ASSERT_EQ(report.mismatches.size(), 1u) << c.name;
      EXPECT_EQ(report.mismatches[0].entry, 5);
      EXPECT_EQ(report.mismatches[0].gpu, c.counts[0]);
      EXPECT_STREQ(report.mismatches[0].side, "camera");
    }
  }
  // Ten mismatched sides: all counted, eight listed.
  const ReadBack r = read_back({0}, {});
  CullSideTotals3D totals;
  CullReport3D report;
  for (int i = 0; i < 10; ++i) compare_cull_side("shadow", one, 0, {1, 2}, 0, e, i, r.view(), totals, report);
  EXPECT_EQ(report.mismatched_entries, 10u);
  EXPECT_EQ(report.mismatches.size(), 8u);
  EXPECT_EQ(report.mismatches[7].entry, 7);
}

// ---- the renderer side on the headless device ----------------------------------

using ordered = nlohmann::ordered_json;

class MultiMeshCullTest : public testkit3d::HeadlessRender3DTest {
 protected:
  void TearDown() override {
    ::unsetenv("TAVRIC_DEBUG_DENY_COMPUTE");
    testkit3d::HeadlessRender3DTest::TearDown();
  }
  void start() {
    Render3DSetup s = testkit3d::headless_setup(device.get());
    gpu::Device* d = device.get();
    s.compute_pipeline = [d](const std::string& stem, std::string& error) {
      return create_compute_pipeline(*d, TAVRIC_BINARY_DIR "/shaders/", stem, error);
    };
    r3d.setup(s);
  }
  bool begin() {
    Transform3D t;
    t.origin = {0.0, 1.0, 0.0};
    RenderView3D camera(t, Mat4d::perspective(90.0, 1.0, 0.5, 500.0), false, 0.5f, 500.0f);
    r3d.begin_frame();
    return r3d.begin_scene(camera, EnvironmentSettings{}, FrameLightSet3D{}, {0, 0, 32, 32}, 1.0);
  }
  // A box 1 m wide and `h` high.
  int box(float h = 1.0f) {
    MeshVertex3D v[8];
    for (int k = 0; k < 8; ++k) {
      v[k].position[0] = (k & 1) ? 0.5f : -0.5f;
      v[k].position[1] = (k & 2) ? h : 0.0f;
      v[k].position[2] = (k & 4) ? 0.5f : -0.5f;
    }
    const uint32_t idx[6] = {0, 1, 2, 4, 5, 6};
    return r3d.create_mesh_3d(v, 8, idx, 6);
  }
  int row(int n) {
    std::vector<MultiMeshInstanceData3D> in(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) in[static_cast<size_t>(i)].rows[2][3] = -2.0f - static_cast<float>(i);
    for (auto& d : in) d.rows[0][0] = d.rows[1][1] = d.rows[2][2] = 1.0f;
    return r3d.create_multimesh(in.data(), n);
  }
  static MultiMeshDrawArgs3D chunk(int set, uint32_t first, uint32_t count) {
    MultiMeshDrawArgs3D a;
    a.multimesh_id = set;
    a.first = first;
    a.count = count;
    a.origins = AABB{{0.0, 0.0, -2.0 - count}, {0.0, 0.0, static_cast<double>(count)}};
    a.bounds = AABB{{-0.5, 0.0, -2.5 - count}, {1.0, 1.0, count + 1.0}};
    return a;
  }
  void draw(int mesh, const MultiMeshDrawArgs3D& a, const Transform3D& t = {}) {
    r3d.draw_multimesh(t, static_cast<uint32_t>(mesh), DrawParams3D{}, UvTransform3D{}, a, 0);
  }
  ordered gpu_cull() const {
    std::ostringstream out;
    r3d.write_scene3d_stats(out);
    ordered j = ordered::parse("{" + out.str().substr(1) + "}", nullptr, false);
    return j.is_discarded() ? ordered::object() : j["scene3d"]["multimesh"]["gpu_cull"];
  }
  const MultiMeshCullLists3D& lists() const { return r3d.multimesh_cull().frame; }
};

TEST_F(MultiMeshCullTest, NotWantedEveryDrawIsPlain) {
  start();
  const int mesh = box();
  const int set = row(8);
  r3d.set_multimesh_gpu_cull(false);
  EXPECT_FALSE(r3d.multimesh_gpu_cull());
  ASSERT_TRUE(begin());
  draw(mesh, chunk(set, 0, 8));
  ASSERT_EQ(r3d.multimesh_store().draws.size(), 1u);
  EXPECT_EQ(r3d.multimesh_store().draws[0].cull_entry, -1);
  EXPECT_EQ(r3d.multimesh_store().draws[0].camera_command, -1);
  EXPECT_TRUE(lists().entries.empty());
  const ordered g = gpu_cull();
  EXPECT_EQ(g["enabled"], false);
  EXPECT_EQ(g["active"], false);
  EXPECT_EQ(g["reason"], "off");
  std::vector<std::string> keys;
  for (auto it = g.begin(); it != g.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"enabled", "active", "reason", "entries", "dispatches", "commands",
                                            "out_slots", "out_bytes", "camera_draws", "shadow_draws",
                                            "plain_draws", "cpu_ms"}));
  // Wanted again: active from the next frame on, no reason.
  r3d.set_multimesh_gpu_cull(true);
  ASSERT_TRUE(begin());
  draw(mesh, chunk(set, 0, 8));
  EXPECT_EQ(lists().entries.size(), 1u);
  EXPECT_FALSE(gpu_cull().contains("reason"));
  EXPECT_EQ(gpu_cull()["enabled"], true);
}

TEST_F(MultiMeshCullTest, DenyingComputeLogsOnceAndZeroDeniesNothing) {
  start();
  const int mesh = box();
  const int set = row(8);
  ::setenv("TAVRIC_DEBUG_DENY_COMPUTE", "1", 1);
  testkit::LogCapture log;
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_TRUE(begin());
    draw(mesh, chunk(set, 0, 8));
    EXPECT_EQ(r3d.multimesh_store().draws[0].cull_entry, -1);
  }
  EXPECT_EQ(log.count("render3d.multimesh.cull_unavailable"), 1);
  for (const std::string& m : log.messages()) {
    if (m.find("cull_unavailable") == std::string::npos) continue;
    const nlohmann::json j = nlohmann::json::parse(m, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << m;
    EXPECT_EQ(j["error"], "TAVRIC_DEBUG_DENY_COMPUTE is set");
    EXPECT_NE(j["fix"].get<std::string>().find("`tavric --render-caps --json`"), std::string::npos);
  }
  EXPECT_EQ(gpu_cull()["reason"], "unavailable");
  // The failure holds until the culling is released; "0" denies nothing.
  r3d.release_multimesh_cull();
  ::setenv("TAVRIC_DEBUG_DENY_COMPUTE", "0", 1);
  ASSERT_TRUE(begin());
  draw(mesh, chunk(set, 0, 8));
  EXPECT_EQ(r3d.multimesh_store().draws[0].cull_entry, 0);
  EXPECT_EQ(log.count("render3d.multimesh.cull_unavailable"), 1);
}

TEST_F(MultiMeshCullTest, WithoutALoaderTheErrorSaysSo) {
  r3d.setup(testkit3d::headless_setup(device.get()));
  const int mesh = box();
  const int set = row(8);
  testkit::LogCapture log;
  ASSERT_TRUE(begin());
  draw(mesh, chunk(set, 0, 8));
  EXPECT_TRUE(log.contains("\"error\":\"no compute loader\"")) << ::testing::PrintToString(log.messages());
}

TEST_F(MultiMeshCullTest, SurfacesShareAnEntryLevelsWithOtherBandsDoNot) {
  start();
  const int small = box(1.0f), tall = box(3.0f);
  const int set = row(8);
  ASSERT_TRUE(begin());
  // Two surfaces of one chunk with one band: one entry, its sphere grown.
  draw(small, chunk(set, 0, 8));
  const float radius = lists().entries.at(0).radius;
  draw(tall, chunk(set, 0, 8));
  ASSERT_EQ(lists().entries.size(), 1u);
  EXPECT_GT(lists().entries[0].radius, radius);
  // |size| / 2 of the tall box plus the distance between the centres.
  EXPECT_NEAR(lists().entries[0].radius, std::sqrt(11.0) / 2.0 + 1.0, 1e-5);
  const MultiMeshCullEntry3D& e = lists().entries[0];
  EXPECT_EQ(e.camera_commands[0], 0);
  EXPECT_EQ(e.camera_commands[1], 1);
  EXPECT_EQ(e.camera_commands[2], -1);
  EXPECT_EQ(e.camera_base, 0);
  EXPECT_EQ(lists().output_total, 8u);  // the side reserves its count once
  ASSERT_EQ(lists().command_count(), 2u);
  EXPECT_EQ(lists().commands[0], 6u);  // index count, instances 0, first index
  EXPECT_EQ(lists().commands[1], 0u);
  // Begin 0 and a negative begin both key as -1: the same entry.
  MultiMeshDrawArgs3D negative = chunk(set, 0, 8);
  negative.begin = -3.0f;
  draw(small, negative);
  EXPECT_EQ(lists().entries.size(), 1u);
  EXPECT_EQ(lists().entries[0].begin_row[2], 0.0f);
  EXPECT_EQ(lists().entries[0].end_row[2], 0.0f);
  // Another level of the chunk with its own band: a second entry, same job.
  MultiMeshDrawArgs3D level = chunk(set, 0, 8);
  level.end = 6.0f;
  draw(small, level);
  ASSERT_EQ(lists().entries.size(), 2u);
  ASSERT_EQ(lists().jobs.size(), 1u);
  EXPECT_EQ(lists().jobs[0].uniforms.entry_count, 2u);
  EXPECT_EQ(lists().entries[1].end_row[0], 6.0f);
  // Another node transform: a job of its own, starting at the next entry.
  Transform3D moved;
  moved.origin = {0.1, 0.0, 0.0};
  level.end = 7.0f;
  draw(small, level, moved);
  ASSERT_EQ(lists().jobs.size(), 2u);
  EXPECT_EQ(lists().jobs[1].uniforms.first_entry, 2u);
  EXPECT_NEAR(lists().jobs[1].uniforms.rows[0][3], 0.1f, 1e-6f);
}

TEST_F(MultiMeshCullTest, AFifthSurfaceGetsNoCommand) {
  start();
  const int mesh = box();
  const int set = row(8);
  ASSERT_TRUE(begin());
  for (int s = 0; s < 5; ++s) draw(mesh, chunk(set, 0, 8));
  ASSERT_EQ(lists().entries.size(), 1u);
  ASSERT_EQ(r3d.multimesh_store().draws.size(), 5u);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(r3d.multimesh_store().draws[static_cast<size_t>(s)].camera_command, s);
  EXPECT_EQ(r3d.multimesh_store().draws[4].camera_command, -1);
  EXPECT_EQ(r3d.multimesh_store().draws[4].cull_entry, 0);
  EXPECT_EQ(r3d.add_cull_command(0, 0, 6, 0), -1);
  EXPECT_EQ(r3d.add_cull_command(-1, 0, 6, 0), -1);
  EXPECT_EQ(r3d.add_cull_command(1, 0, 6, 0), -1);
}

TEST_F(MultiMeshCullTest, EntriesWithoutOutputMakeNoBuffersAndNoPass) {
  start();
  const int mesh = box();
  const int set = row(8);
  ASSERT_TRUE(begin());
  // Behind the camera: registered, then frustum culled, so no command.
  MultiMeshDrawArgs3D behind = chunk(set, 0, 8);
  behind.origins.position.z = 10.0;
  behind.bounds.position.z = 9.5;
  draw(mesh, behind);
  ASSERT_EQ(lists().entries.size(), 1u);
  EXPECT_EQ(lists().output_total, 0u);
  EXPECT_FALSE(r3d.prepare_multimesh_cull_buffers());
  EXPECT_FALSE(r3d.multimesh_cull().output_buffer);
  EXPECT_FALSE(r3d.multimesh_cull().entry_buffer);
  // Once a side has output the four objects are made at their minimums.
  draw(mesh, chunk(set, 0, 8));
  EXPECT_TRUE(r3d.prepare_multimesh_cull_buffers());
  EXPECT_EQ(r3d.multimesh_cull().entry_capacity, 65536u);
  EXPECT_EQ(r3d.multimesh_cull().command_capacity, 16384u);
  EXPECT_EQ(r3d.multimesh_cull().output_capacity, 1048576u);
  EXPECT_EQ(r3d.multimesh_cull().upload_capacity, 81920u);
  EXPECT_EQ(gpu_cull()["out_bytes"], 1048576);
}

TEST_F(MultiMeshCullTest, AnOutputPastTheStorageRangeDrawsWhole) {
  start();
  const int mesh = box();
  const int set = row(20000);
  testkit::LogCapture log;
  ASSERT_TRUE(begin());
  // 145 chunks of 10,000 instances each reserve their count: 139.2 MB of
  // output, past the 128 MiB a storage buffer binds.
  const auto draw_all = [&] {
    for (uint32_t first = 0; first < 145; ++first) {
      MultiMeshDrawArgs3D a = chunk(set, first, 10000);
      a.origins = AABB{{0.0, 0.0, -5.0}, {}};
      a.bounds = AABB{{-0.5, 0.0, -5.5}, {1.0, 1.0, 1.0}};
      draw(mesh, a);
    }
  };
  draw_all();
  EXPECT_EQ(lists().output_total, 1450000u);
  EXPECT_FALSE(r3d.prepare_multimesh_cull_buffers());
  EXPECT_EQ(log.count("render3d.multimesh.cull_unavailable"), 1);
  EXPECT_TRUE(log.contains("buffer creation (16240 + 2900 + 139200000 bytes)")) << ::testing::PrintToString(log.messages());
  EXPECT_FALSE(r3d.multimesh_cull().pipeline);
  EXPECT_FALSE(r3d.multimesh_cull().entry_buffer);
  // Unavailable for the rest of the run.
  ASSERT_TRUE(begin());
  draw_all();
  EXPECT_EQ(r3d.multimesh_store().draws[0].cull_entry, -1);
  EXPECT_EQ(gpu_cull()["reason"], "unavailable");
  EXPECT_EQ(log.count("render3d.multimesh.cull_unavailable"), 1);
}

}  // namespace
}  // namespace game
