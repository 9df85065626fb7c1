/*
 * Tests the whole scatter pass of one node, first called directly and then as an asset loader job.
 * The pass starts with the explicit instances, runs the rules in order against one shared cap, and
 * sorts the outcome into chunks with a colour flag and counters per rule. If a rule is refused,
 * the pass falls back to the explicit instances. The job tests run the same input inline and on
 * workers and require identical bytes, so the result must not depend on the thread that computed
 * it.
 */
#include "scene3d/scatter/scatter_job_3d.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "assets/loader_settings.h"

namespace game {
namespace {

MultiMeshInstanceData3D explicit_at(float x, float z) {
  MultiMeshInstanceData3D inst;
  inst.rows[0][3] = x;
  inst.rows[2][3] = z;
  return inst;
}

// The low corner keeps its default of 0, 0. An area of 10 × 10 at density 1 then places exactly
// 100: 11 × 11 cells, of which the last row and column fall outside.
ScatterRule3D area_rule(float x1, float z1, float density = 1.0f) {
  ScatterRule3D rule;
  rule.has_area = true;
  rule.area[2] = x1;
  rule.area[3] = z1;
  rule.density = density;
  rule.seed = 3;
  return rule;
}

// Sizes are compared first because memcmp reads a.size() elements from both arrays. Comparing
// bytes also catches differences that a float comparison hides, such as 0 and -0.
bool same_instances(const std::vector<MultiMeshInstanceData3D>& a, const std::vector<MultiMeshInstanceData3D>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0;
}

TEST(ScatterExpandPass, ExplicitInstancesAloneAreOnlyChunked) {
  ScatterExpandInput3D input;
  input.instances = {explicit_at(20, 0), explicit_at(1, 1), explicit_at(2, 2)};
  const ScatterExpandResult3D r = expand_scatter(input);
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.rule_stats.empty());
  EXPECT_FALSE(r.has_colors);
  ASSERT_EQ(r.instances.size(), 3u);
  // Chunking reorders the instances: the two near the origin come first in their given order, and
  // the one at x = 20 moves from the front to the end as a chunk of its own.
  EXPECT_EQ(r.instances[0].rows[0][3], 1.0f);
  EXPECT_EQ(r.instances[2].rows[0][3], 20.0f);
  ASSERT_EQ(r.chunks.size(), 2u);
  EXPECT_EQ(r.chunks[0].count, 2);
  EXPECT_GE(r.elapsed_ms, 0.0);
  EXPECT_TRUE(r.code.empty());
}

TEST(ScatterExpandPass, ColourFlag) {
  struct Case {
    float color[4];
    bool coloured;
  };
  // The flag is set as soon as one component of one instance differs from 1, above or below. NAN
  // is unequal to everything, so it counts as a colour too.
  const Case cases[] = {{{1, 1, 1, 1}, false}, {{1, 1, 1, 0.5f}, true}, {{2, 1, 1, 1}, true}, {{1, NAN, 1, 1}, true}};
  for (const Case& c : cases) {
    ScatterExpandInput3D input;
    input.instances = {explicit_at(0, 0), explicit_at(1, 0)};
    std::memcpy(input.instances[1].color, c.color, sizeof(c.color));
    EXPECT_EQ(expand_scatter(input).has_colors, c.coloured) << c.color[1] << " " << c.color[3];
  }
}

TEST(ScatterExpandPass, ASecondRuleOverTheCapKeepsOnlyTheExplicitInstances) {
  ScatterExpandInput3D input;
  input.instances = {explicit_at(-5, -5)};
  // The first rule fits, the second is far too large, and the third would fit but must not run
  // after the failure.
  input.rules = {area_rule(10, 10), area_rule(1e30f, 1e30f), area_rule(10, 10)};
  const ScatterExpandResult3D r = expand_scatter(input);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.code, "scene3d.multimesh.too_many_instances");
  EXPECT_EQ(r.detail.rfind("scatter[1]: the rule would place about ", 0), 0u) << r.detail;
  // The room left is 1048576 - 1 explicit - 100 placed = 1048475.
  EXPECT_NE(r.detail.find(" more than the 1048475 left on"), std::string::npos) << r.detail;  // after 100 placed
  EXPECT_EQ(r.fix, "lower density, narrow the area / density_map, or split the scatter over several nodes");
  ASSERT_TRUE(same_instances(r.instances, input.instances));
  ASSERT_EQ(r.chunks.size(), 1u);
  ASSERT_EQ(r.rule_stats.size(), 3u);
  // The counters keep the 100 placements of the first rule although those instances were dropped
  // from the result. The list still has one entry per rule, with zeros for the third, which did
  // not run.
  EXPECT_EQ(r.rule_stats[0].placed, 100u);
  EXPECT_EQ(r.rule_stats[1].candidates, 0u);
  EXPECT_EQ(r.rule_stats[2].candidates, 0u);
}

TEST(ScatterExpandPass, RulesShareTheCapAndMissingSurfacesAreNoGround) {
  ScatterExpandInput3D input;
  // Leaves room for exactly 10. The first rule has 21 × 21 = 441 candidates, below 4 × 10 + 1024,
  // so it is accepted and stops after 10.
  input.instances.assign(kMultiMeshInstanceCap - 10, explicit_at(0, 0));
  input.rules = {area_rule(20, 20), area_rule(5, 5)};
  ScatterSurface3D none;
  input.surfaces = {none};  // the second rule has none
  const ScatterExpandResult3D r = expand_scatter(input);
  EXPECT_TRUE(r.ok) << r.detail;
  EXPECT_EQ(r.instances.size(), kMultiMeshInstanceCap);
  EXPECT_EQ(r.rule_stats[0].placed, 10u);
  EXPECT_EQ(r.rule_stats[1].placed, 0u);  // no room left: a small grid passes and places nothing
}

// Runs one job from request to release on its own loader. With 0 workers the decode happens on the
// calling thread.
ScatterExpandResult3D run_on_loader(int32_t workers, std::shared_ptr<const ScatterExpandInput3D> input) {
  LoaderSettings settings;
  settings.workers = workers;
  AssetLoader loader(settings);
  AssetSpec spec;
  make_scatter_job_spec(spec, std::move(input), "1#Grass", "MultiMeshInstance3D Grass");
  // These checks must come before the request, which moves the spec away.
  EXPECT_EQ(spec.key, "scatter:1#Grass");
  EXPECT_EQ(spec.kind, "scatter");
  EXPECT_EQ(spec.source, "MultiMeshInstance3D Grass");
  EXPECT_FALSE(spec.resident);
  EXPECT_FALSE(spec.finalize);
  const uint64_t handle = loader.request(std::move(spec), 0);
  // The loader makes progress through pump, so the wait has to keep calling it. The deadline turns
  // a stuck job into a failed status check instead of a hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!loader.is_done(handle) && std::chrono::steady_clock::now() < deadline) {
    loader.pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(loader.status(handle), kAssetReady);
  EXPECT_TRUE(loader.error(handle).code.empty());
  // The result is fetched while the handle is still held, and returned as a copy because the
  // loader ends with this function.
  auto result = loader.get_result<ScatterExpandResult3D>(handle);
  loader.release(handle);
  EXPECT_TRUE(loader.resident_list().empty());
  return result ? *result : ScatterExpandResult3D{};
}

TEST(ScatterJob, SameInstancesWithAndWithoutWorkers) {
  auto input = std::make_shared<ScatterExpandInput3D>();
  // At a chunk size of 8, x = 1e38 gives a chunk number of about 1.25e37, far beyond 64-bit
  // integers. Chunking has to cope with it, and in the same way on both paths.
  input->instances = {explicit_at(1e38f, 0), explicit_at(3, 3)};
  input->rules = {area_rule(40, 30, 2.0f), area_rule(20, 50, 0.5f)};
  input->rules[1].seed = 11;
  input->chunk_size = 8.0f;
  input->mesh_bounds = {{-1, 0, -1}, {2, 1, 2}};
  const ScatterExpandResult3D inline_run = run_on_loader(0, input);
  const ScatterExpandResult3D pooled = run_on_loader(8, input);
  EXPECT_FALSE(inline_run.ran_off_thread);
  EXPECT_TRUE(pooled.ran_off_thread);
  EXPECT_TRUE(inline_run.ok);
  // The rules cover 1200 m² × 2 and 1000 m² × 0.5, so about 2900 instances are expected.
  EXPECT_GT(inline_run.instances.size(), 2000u);
  EXPECT_TRUE(same_instances(inline_run.instances, pooled.instances));
  ASSERT_EQ(inline_run.chunks.size(), pooled.chunks.size());
  for (size_t k = 0; k < inline_run.chunks.size(); ++k) {
    EXPECT_EQ(inline_run.chunks[k].first, pooled.chunks[k].first);
    EXPECT_EQ(inline_run.chunks[k].bounds, pooled.chunks[k].bounds);
  }
  EXPECT_EQ(inline_run.rule_stats[1].placed, pooled.rule_stats[1].placed);
}

TEST(ScatterJob, TheDecodeCallableReportsTheSubmitter) {
  auto input = std::make_shared<const ScatterExpandInput3D>();
  AssetError error;
  // The job compares the id it is given with the thread it runs on. The result comes back as an
  // untyped pointer, hence the cast.
  auto here = std::static_pointer_cast<ScatterExpandResult3D>(run_scatter_job(input, std::this_thread::get_id(), error));
  ASSERT_TRUE(here);
  EXPECT_FALSE(here->ran_off_thread);
  // A default thread id belongs to no running thread, so this call looks as if someone else had
  // submitted it.
  auto elsewhere = std::static_pointer_cast<ScatterExpandResult3D>(run_scatter_job(input, std::thread::id{}, error));
  EXPECT_TRUE(elsewhere->ran_off_thread);
  EXPECT_TRUE(error.code.empty());
}

}  // namespace
}  // namespace game
