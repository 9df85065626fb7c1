/*
 * Checks how a driver name becomes a device tier, and how that tier decides which features are
 * allowed, which limits apply and what the report says. A GpuTiers object gets its tier and
 * backend name from set_device, and its other calls answer from that state and the shared feature
 * table. Shortfalls collect in the object until the next set_device empties them. No GPU is
 * needed, since a tier is a plain number; the log is captured where a test checks the lines
 * written.
 */
#include "renderer/device/gpu_tiers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "testkit/log_capture.h"

namespace game {
namespace {

using nlohmann::json;

TEST(GpuTiers, DriverNamesGiveTiers) {
  struct Case {
    const char* driver;
    int32_t tier;
  };
  // Only "gles3" gives tier 0. A null name, an unknown one and one in other letter case all fall
  // back to tier 1.
  for (const Case& c : {Case{"direct3d12", 1}, Case{"vulkan", 1}, Case{"gles3", 0}, Case{nullptr, 1},
                        Case{"unknown", 1}, Case{"Vulkan", 1}}) {
    EXPECT_EQ(device_tier_for_driver(c.driver), c.tier) << (c.driver ? c.driver : "null");
  }
}

TEST(GpuTiers, SetDeviceLogsTierAndBackend) {
  testkit::LogCapture log;
  GpuTiers tiers;
  tiers.set_device(device_tier_for_driver("direct3d12"), "direct3d12");
  EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                "[render] GPU tier: standard (backend 'direct3d12', schemas/gpu_tiers.json)"}));
  // A null backend name is stored as an empty string.
  tiers.set_device(1, nullptr);
  EXPECT_EQ(tiers.backend(), "");
}

TEST(GpuTiers, AllowsByTier) {
  // The size is fixed here and in the standard-tier report test, so a new table row means changing
  // both.
  ASSERT_EQ(gpu_tier_features().size(), 9u);
  for (int32_t tier : {0, 1, 2}) {
    GpuTiers t;
    t.set_device(tier, "x");
    // Every row starts at tier 1: tier 0 is refused all nine, and tier 2 gains nothing over tier
    // 1.
    for (const GpuTierFeature& f : gpu_tier_features()) EXPECT_EQ(t.allows(f.id.c_str()), tier >= 1) << f.id;
  }
  testkit::LogCapture log;
  GpuTiers t;
  // An id that is not in the table is allowed and logged, so a mistyped name does not switch
  // anything off. Null takes the same path and is logged as "(null)".
  EXPECT_TRUE(t.allows("teleport"));
  EXPECT_TRUE(t.allows(nullptr));
  EXPECT_EQ(log.count("[render] GPU tier: feature 'teleport' is not in schemas/gpu_tiers.json"), 1);
  EXPECT_EQ(log.count("feature '(null)'"), 1);
}

TEST(GpuTiers, ShortfallIsReportedOnceAndCounted) {
  GpuTiers t;
  t.set_device(0, "gles3");
  testkit::LogCapture log;
  // Three notes of one feature give one log line and one entry with a count of 3, so a shortfall
  // noted every frame does not flood the log.
  for (int i = 0; i < 3; ++i) t.note_shortfall("ssao", "environment.ssao", "");
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_EQ(log.records()[0].priority, platform::LogPriority::Warning);
  ASSERT_EQ(t.noted().size(), 1u);
  EXPECT_EQ(t.noted()[0].count, 3u);
  const json line = json::parse(log.records()[0].message);
  EXPECT_EQ(line["code"], "render.tier.degraded");
  const std::string message = line["message"];
  // The expected message is built from the table's own texts, so rewording the row does not break
  // the test.
  const GpuTierFeature* ssao = nullptr;
  for (const auto& f : gpu_tier_features()) {
    if (f.id == "ssao") ssao = &f;
  }
  ASSERT_TRUE(ssao);
  EXPECT_EQ(message, ssao->what + " is full from the standard tier; this device is web: " + ssao->below);

  log.clear();
  // This feature is required rather than an improvement, so it is logged as an error with another
  // code.
  t.note_shortfall("clustered_lights_forced", "project.json rendering.lights.mode", "rendering the forward path");
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_EQ(log.records()[0].priority, platform::LogPriority::Error);
  const json err = json::parse(log.records()[0].message);
  EXPECT_EQ(err["code"], "render.tier.unsupported");
  const std::string m = err["message"];
  EXPECT_EQ(m.rfind("rendering.lights.mode \"clustered\" needs the standard tier; this device is web: ", 0), 0u);
  // 29 is the length of the detail with its leading space and brackets: 26 + 3.
  EXPECT_EQ(m.substr(m.size() - 29), " (rendering the forward path)");
  // members in byte order
  EXPECT_EQ(log.records()[0].message.rfind("{\"code\":", 0), 0u);
}

TEST(GpuTiers, LimitsPerTier) {
  struct Case {
    int32_t tier;
    uint32_t samplers, storage;
    bool compute;
  };
  // Tier 7 shows that a number above the known tiers gets the same limits as tier 1.
  for (const Case& c : {Case{0, 15, 0, false}, Case{1, 16, 8, true}, Case{2, 16, 8, true}, Case{7, 16, 8, true}}) {
    const GpuTierLimits l = tier_limits(c.tier);
    EXPECT_EQ(l.fragment_samplers, c.samplers) << c.tier;
    EXPECT_EQ(l.storage_resources_per_pipeline, c.storage) << c.tier;
    EXPECT_EQ(l.compute, c.compute) << c.tier;
  }
}

TEST(GpuTiers, ReportOnStandardTier) {
  GpuTiers t;
  t.set_device(1, "vulkan");
  const json r = json::parse(t.report_json());
  EXPECT_EQ(r["tier"], "standard");
  EXPECT_EQ(r["driver"], "vulkan");
  ASSERT_EQ(r["features"].size(), 9u);
  for (const auto& f : r["features"]) EXPECT_EQ(f["status"], "full");
  EXPECT_TRUE(r["noted"].empty());
  EXPECT_EQ(t.report_json().rfind("{\"driver\":\"vulkan\",\"features\":", 0), 0u);
  // The free function writes a null driver as an empty string and needs no GpuTiers object.
  EXPECT_EQ(tier_json_text(0, nullptr),
            "{\"driver\":\"\",\"limits\":{\"compute\":false,\"fragment_samplers\":15,"
            "\"storage_resources_per_pipeline\":0},\"table\":\"schemas/gpu_tiers.json\",\"tier\":\"web\"}");
}

// Below a feature's tier a "requires" row is unavailable and an "improves"
// row degraded; the notes list what fell short, and a new device starts
// without them.
TEST(GpuTiers, ReportOnTheWebTierNamesWhatFellShort) {
  GpuTiers t;
  t.set_device(0, "gles3");
  testkit::LogCapture log;
  t.note_shortfall("ssao", "environment.ssao", "drawn without the screen-space ambient occlusion");
  // The second note carries another detail text, but the report keeps the first and only raises
  // the count to 2.
  t.note_shortfall("ssao", "environment.ssao", "again");
  const json r = json::parse(t.report_json());
  EXPECT_EQ(r["tier"], "web");
  // Keyed by id, so the checks do not depend on the order of the table's rows.
  std::map<std::string, std::string> status;
  for (const auto& f : r["features"]) status[f["id"].get<std::string>()] = f["status"].get<std::string>();
  EXPECT_EQ(status["compute"], "unavailable");
  EXPECT_EQ(status["clustered_lights_forced"], "unavailable");
  EXPECT_EQ(status["ssao"], "degraded");
  EXPECT_EQ(status["multimesh_gpu_cull"], "degraded");
  EXPECT_EQ(r["noted"], json::parse(R"([{"count":2,"detail":"drawn without the screen-space ambient occlusion",)"
                                    R"("feature":"ssao","where":"environment.ssao"}])"));
  // Even the same tier and driver count as a new device and clear the notes.
  t.set_device(0, "gles3");
  EXPECT_TRUE(json::parse(t.report_json())["noted"].empty());
}

}  // namespace
}  // namespace game
