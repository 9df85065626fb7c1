// project.json's world_streaming section: the budget in (0, 1000] or the
// default 2 with one finding naming the key.
#include "world/world_streaming_settings.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace game {
namespace {

using nlohmann::json;

// Reads the streaming budget from project documents and checks the value, the return flag and the
// findings together. Each row gets a fresh list and a budget preset to a marker, so the function
// must write the budget itself whether it accepts or refuses. The second test puts several
// mistakes into one section to see them ordered and named.
TEST(WorldStreamingSettings, BudgetIsReadOrRefused) {
  struct Case {
    std::string project;
    bool ok;
    double budget;
    std::vector<std::string> codes;
    std::string message;  // of the first finding, when not empty
  };
  const std::string invalid = "project.world_streaming.attach_budget_ms.invalid";
  // The range is open at 0 and closed at 1000: 1000 passes, 0 and 1000.5 do not. A key set to null
  // counts as present and is refused, unlike a missing key, and the string "2" is not converted to
  // a number.
  const std::vector<Case> cases = {
      {R"({})", true, 2.0, {}, ""},
      {R"({"world_streaming": {}})", true, 2.0, {}, ""},
      {R"({"world_streaming": {"attach_budget_ms": 1000}})", true, 1000.0, {}, ""},
      {R"({"world_streaming": {"attach_budget_ms": 0.25}})", true, 0.25, {}, ""},
      {R"({"world_streaming": {"attach_budget_ms": 0}})", false, 2.0, {invalid},
       "attach_budget_ms must be a number in (0, 1000], got 0"},
      {R"({"world_streaming": {"attach_budget_ms": -1}})", false, 2.0, {invalid}, ""},
      {R"({"world_streaming": {"attach_budget_ms": 1000.5}})", false, 2.0, {invalid}, ""},
      {R"({"world_streaming": {"attach_budget_ms": "2"}})", false, 2.0, {invalid},
       "attach_budget_ms must be a number in (0, 1000], got \"2\""},
      {R"({"world_streaming": {"attach_budget_ms": null}})", false, 2.0, {invalid}, ""},
      {R"({"world_streaming": {"attach_budget": 2}})", false, 2.0, {"project.world_streaming.unknown_key"},
       "'world_streaming.attach_budget' is not a world streaming setting"},
      {R"({"world_streaming": []})", false, 2.0, {"project.world_streaming.parse.error"},
       "'world_streaming' must be an object, got []"},
  };
  for (const Case& c : cases) {
    // Neither a valid budget nor the default, so it would show if a refusal left the value
    // unwritten.
    double budget = -7.0;
    ConfigDiagnostics list;
    EXPECT_EQ(read_world_streaming_settings(json::parse(c.project), budget, list), c.ok) << c.project;
    EXPECT_EQ(budget, c.budget) << c.project;
    std::vector<std::string> codes;
    for (const ConfigDiagnostic& d : list) codes.push_back(d.code);
    EXPECT_EQ(codes, c.codes) << c.project;
    // The list may be empty when the code comparison above has failed, so it is checked before its
    // first element is read.
    if (!c.message.empty() && !list.empty()) {
      EXPECT_EQ(list[0].message, c.message) << c.project;
    }
  }
}

TEST(WorldStreamingSettings, FindingsNameTheirKeys) {
  double budget = 0;
  ConfigDiagnostics list;
  read_world_streaming_settings(json::parse(R"({"world_streaming": {"b": 1, "a": 1, "attach_budget_ms": 0}})"),
                                budget, list);
  // The text has b before a, but the unknown keys are reported by name, and the bad value of the
  // known key follows them. One mistake does not hide the others.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].key, "world_streaming.a");
  EXPECT_EQ(list[1].key, "world_streaming.b");
  EXPECT_EQ(list[2].key, "world_streaming.attach_budget_ms");
  EXPECT_EQ(list[0].fix, "remove it, or use attach_budget_ms (docs/open-world.md「WORLD」)");
}

}  // namespace
}  // namespace game
