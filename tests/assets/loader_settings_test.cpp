/*
 * Feeds JSON text to the loader settings reader and compares the diagnostics, the return value and
 * the resulting settings with a table. Separate tests cover the advice attached to diagnostics and
 * the step from settings to a worker count. The expected messages are exact, so a change of
 * wording or of a range in the reader has to be matched here.
 */
#include "assets/loader_settings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "assets/job_pool.h"

namespace game {
namespace {

using nlohmann::json;

// Holds no advice text: the table test only requires that to be non-empty, and FixTexts checks the
// wording.
struct Expected {
  std::string code, key, message;
};

// The settings are compared even when diagnostics are expected, because a rejected key falls back
// to its default while valid neighbours are kept: memory_budget_mb -1 beside workers 3 gives {3,
// 2, 32, 512}.
struct Case {
  const char* name;
  const char* root;  // project.json text
  std::vector<Expected> diagnostics;
  LoaderSettings settings;
};

TEST(LoaderSettings, ReadsAndReportsEveryProblem) {
  const LoaderSettings d{};
  // Limits are tried from both sides: workers 64 passes and 65 fails, and upload_budget_ms accepts
  // 1000 but not 0. Workers must be a JSON integer, so 2.0 is refused, and 18446744073709551615,
  // the largest uint64, must be reported unchanged rather than wrapped into range. Unknown keys
  // come first, in nlohmann::json's sorted key order rather than file order, so "Workers" precedes
  // "alpha" because capitals sort lower. Value problems follow in the order workers,
  // upload_budget_ms, upload_budget_mb, memory_budget_mb.
  const std::vector<Case> cases = {
      {"no section", R"({"display": {}})", {}, d},
      {"root not object", R"([1])", {}, d},
      {"all valid", R"({"loader": {"workers": 64, "upload_budget_ms": 1000, "upload_budget_mb": 0.5, "memory_budget_mb": 0}})",
       {}, LoaderSettings{64, 1000, 0.5, 0}},
      {"workers zero", R"({"loader": {"workers": 0}})", {}, LoaderSettings{0, 2, 32, 512}},
      {"empty array", R"({"loader": []})",
       {{"project.loader.parse.error", "loader", "'loader' must be an object, got []"}}, d},
      {"string", R"({"loader": "fast"})",
       {{"project.loader.parse.error", "loader", "'loader' must be an object, got \"fast\""}}, d},
      {"workers -1", R"({"loader": {"workers": -1}})",
       {{"project.loader.workers.invalid", "loader.workers", "workers must be an integer in [0, 64], got -1"}}, d},
      {"workers 2.0", R"({"loader": {"workers": 2.0}})",
       {{"project.loader.workers.invalid", "loader.workers", "workers must be an integer in [0, 64], got 2.0"}}, d},
      {"workers 65", R"({"loader": {"workers": 65}})",
       {{"project.loader.workers.invalid", "loader.workers", "workers must be an integer in [0, 64], got 65"}}, d},
      {"workers huge", R"({"loader": {"workers": 18446744073709551615}})",
       {{"project.loader.workers.invalid", "loader.workers",
         "workers must be an integer in [0, 64], got 18446744073709551615"}},
       d},
      {"workers bool", R"({"loader": {"workers": true}})",
       {{"project.loader.workers.invalid", "loader.workers", "workers must be an integer in [0, 64], got true"}}, d},
      {"ms zero", R"({"loader": {"upload_budget_ms": 0}})",
       {{"project.loader.upload_budget_ms.invalid", "loader.upload_budget_ms",
         "upload_budget_ms must be a number in (0, 1000], got 0"}},
       d},
      {"ms above", R"({"loader": {"upload_budget_ms": 1000.5}})",
       {{"project.loader.upload_budget_ms.invalid", "loader.upload_budget_ms",
         "upload_budget_ms must be a number in (0, 1000], got 1000.5"}},
       d},
      {"mb string", R"({"loader": {"upload_budget_mb": "32 MB"}})",
       {{"project.loader.upload_budget_mb.invalid", "loader.upload_budget_mb",
         "upload_budget_mb must be a number in (0, 4096], got \"32 MB\""}},
       d},
      {"memory negative", R"({"loader": {"memory_budget_mb": -1, "workers": 3}})",
       {{"project.loader.memory_budget_mb.invalid", "loader.memory_budget_mb",
         "memory_budget_mb must be a number in [0, 1048576], got -1"}},
       LoaderSettings{3, 2, 32, 512}},
      {"memory null", R"({"loader": {"memory_budget_mb": null}})",
       {{"project.loader.memory_budget_mb.invalid", "loader.memory_budget_mb",
         "memory_budget_mb must be a number in [0, 1048576], got null"}},
       d},
      {"unknown keys in order, then values", R"({"loader": {"zeta": 1, "alpha": "é", "workers": 99, "Workers": 1}})",
       {{"project.loader.unknown_key", "loader.Workers", "'loader.Workers' is not a loader setting"},
        {"project.loader.unknown_key", "loader.alpha", "'loader.alpha' is not a loader setting"},
        {"project.loader.unknown_key", "loader.zeta", "'loader.zeta' is not a loader setting"},
        {"project.loader.workers.invalid", "loader.workers", "workers must be an integer in [0, 64], got 99"}},
       d},
      {"every key wrong", R"({"loader": {"workers": "4", "upload_budget_ms": [], "upload_budget_mb": {}, "memory_budget_mb": 2e6}})",
       {{"project.loader.workers.invalid", "loader.workers", "workers must be an integer in [0, 64], got \"4\""},
        {"project.loader.upload_budget_ms.invalid", "loader.upload_budget_ms",
         "upload_budget_ms must be a number in (0, 1000], got []"},
        {"project.loader.upload_budget_mb.invalid", "loader.upload_budget_mb",
         "upload_budget_mb must be a number in (0, 4096], got {}"},
        {"project.loader.memory_budget_mb.invalid", "loader.memory_budget_mb",
         "memory_budget_mb must be a number in [0, 1048576], got 2000000.0"}},
       d},
  };
  for (const Case& c : cases) {
    // An entry already present shows that the reader appends and leaves earlier diagnostics alone.
    ConfigDiagnostics diags{{"earlier", "x", "kept", ""}};
    // No settings written out in the table contain a 7, so a field the reader failed to reset to
    // its default would show up.
    LoaderSettings out{7, 7, 7, 7};
    const bool ok = read_loader_settings(json::parse(c.root), out, diags);
    // A missing section or a root that is not an object counts as success with defaults; one
    // diagnostic is enough to make the result false.
    EXPECT_EQ(ok, c.diagnostics.empty()) << c.name;
    // This must be an ASSERT, since the loop below indexes diags by the expected count. The extra
    // 1 is the entry put in beforehand, which also shifts the indices.
    ASSERT_EQ(diags.size(), c.diagnostics.size() + 1) << c.name;
    EXPECT_EQ(diags[0].code, "earlier") << c.name;
    for (size_t i = 0; i < c.diagnostics.size(); ++i) {
      EXPECT_EQ(diags[i + 1].code, c.diagnostics[i].code) << c.name;
      EXPECT_EQ(diags[i + 1].key, c.diagnostics[i].key) << c.name;
      EXPECT_EQ(diags[i + 1].message, c.diagnostics[i].message) << c.name;
      EXPECT_FALSE(diags[i + 1].fix.empty()) << c.name;
    }
    EXPECT_EQ(out.workers, c.settings.workers) << c.name;
    EXPECT_EQ(out.upload_budget_ms, c.settings.upload_budget_ms) << c.name;
    EXPECT_EQ(out.upload_budget_mb, c.settings.upload_budget_mb) << c.name;
    EXPECT_EQ(out.memory_budget_mb, c.settings.memory_budget_mb) << c.name;
  }
}

TEST(LoaderSettings, FixTexts) {
  ConfigDiagnostics diags;
  LoaderSettings out;
  read_loader_settings(json::parse(R"({"loader": 1})"), out, diags);
  // Both calls append to the same list: one entry for the section that is not an object, then
  // three for the unknown key, workers and upload_budget_ms, in that order. The indices below
  // depend on it.
  read_loader_settings(json::parse(R"({"loader": {"x": 1, "workers": -2, "upload_budget_ms": 0}})"), out, diags);
  ASSERT_EQ(diags.size(), 4u);
  EXPECT_EQ(diags[0].fix, "write \"loader\": { \"memory_budget_mb\": 512 } (docs/open-world.md「LOADER」)");
  EXPECT_EQ(diags[1].fix,
            "remove it, or use one of: workers, upload_budget_ms, upload_budget_mb, memory_budget_mb "
            "(docs/open-world.md「LOADER」)");
  EXPECT_EQ(diags[2].fix,
            "remove it for the default (the processor count minus 2, at most 8), or 0 to decode on the main thread "
            "inside the frame budget (godot threading/worker_pool/max_threads)");
  EXPECT_EQ(diags[3].fix,
            "milliseconds of main-thread time a frame may spend putting loaded assets on the GPU (Unity's "
            "asyncUploadTimeSlice; default 2)");
}

// Untouched settings defer to the processor-based default. An explicit 0 is kept as 0 and not
// taken for unset, and 12 passes through although the automatic choice stops at 8.
TEST(LoaderSettings, WorkerCount) {
  EXPECT_EQ(loader_worker_count(LoaderSettings{}), default_worker_count());
  EXPECT_EQ(loader_worker_count(LoaderSettings{0, 2, 32, 512}), 0);
  EXPECT_EQ(loader_worker_count(LoaderSettings{12, 2, 32, 512}), 12);
}

}  // namespace
}  // namespace game
