// An effect's section of the stats JSON, read back as parsed JSON: the
// member order, the reason rule and the value kinds.
#include "renderer/render3d/effects/effect_stats_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

namespace game {
namespace {

using nlohmann::ordered_json;

// The section inside the object the renderer's writer opened.
ordered_json section(const std::string& written, const char* name) {
  // What the writer emits starts with its own comma, so it can only be parsed after an earlier
  // member. The outer "active" provides that member and is separate from the section's own.
  // ordered_json keeps the members as written, which a plain json object would sort by name.
  const ordered_json whole = ordered_json::parse("{\"active\":true" + written + "}");
  return whole.at(name);
}

// A reason needs three things at once: enabled, not active and a non-empty text. "tier" is
// therefore dropped for a disabled effect, and "unavailable" for one that is enabled and active.
TEST(EffectStatsWriter, ReasonIsWrittenOnlyForAnEnabledEffectThatIsNotActive) {
  struct Case {
    bool enabled, active;
    const char* reason;
    bool has_reason;
  };
  const Case cases[] = {
      {true, false, "tier", true},    {true, false, "", false},    {false, false, "tier", false},
      {true, true, "unavailable", false}, {false, true, "", false},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    { EffectStatsWriter w(out, "ssao", c.enabled, c.active, c.reason); }
    const ordered_json s = section(out.str(), "ssao");
    // Stepping through the iterator checks position as well as value; a lookup by name would pass
    // in any order.
    auto it = s.begin();
    EXPECT_EQ(it.key(), "enabled");
    EXPECT_EQ(it.value(), c.enabled);
    ++it;
    EXPECT_EQ(it.key(), "active");
    EXPECT_EQ(it.value(), c.active);
    EXPECT_EQ(s.contains("reason"), c.has_reason) << c.enabled << c.active << c.reason;
    if (c.has_reason) {
      EXPECT_EQ(s["reason"], c.reason);
    }
  }
}

TEST(EffectStatsWriter, ModuleMembersFollowInTheirOrder) {
  std::ostringstream out;
  {
    EffectStatsWriter w(out, "standin", true, false, "no_sun");
    // These values and 1.25 below are exact in binary, so the parsed numbers can be compared
    // without a tolerance.
    const float fade[] = {50.0f, 300.5f};
    const int64_t work[] = {1920, 1080};
    w.number("radius", 1.25f)
        .text("quality", "me\"dium")
        .integer("slices", 3)
        .numbers("fadeout", fade)
        .integers("work", work)
        .begin_object("temporal")
        .boolean("enabled", true)
        .number("amount", 0.9f)
        .end_object()
        .number("bad", std::numeric_limits<double>::quiet_NaN())
        .text("algorithm", "gtao");
  }
  const ordered_json s = section(out.str(), "standin");
  std::vector<std::string> keys;
  // Only the section's top level is walked. "amount" stays inside "temporal", while "bad" must
  // appear here, which shows that end_object returned to the section.
  for (auto it = s.begin(); it != s.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"enabled", "active", "reason", "radius", "quality", "slices", "fadeout",
                                            "work", "temporal", "bad", "algorithm"}));
  EXPECT_EQ(s["reason"], "no_sun");
  EXPECT_DOUBLE_EQ(s["radius"].get<double>(), 1.25);
  EXPECT_EQ(s["quality"], "me\"dium");
  EXPECT_TRUE(s["slices"].is_number_integer());
  EXPECT_EQ(s["fadeout"], ordered_json::parse("[50, 300.5]"));
  EXPECT_EQ(s["work"], ordered_json::parse("[1920, 1080]"));
  EXPECT_EQ(s["temporal"]["enabled"], true);
  // JSON has no NaN. The member keeps its key and place with a null value, so the text still
  // parses.
  EXPECT_TRUE(s["bad"].is_null());
}

// The section is closed when the writer is destroyed. A temporary lives until the end of its full
// statement, so the chained member is written before the closing brace.
TEST(EffectStatsWriter, TwoSectionsInARowStayOneValidObject) {
  std::ostringstream out;
  { EffectStatsWriter(out, "ssao", false, false, "").integer("denoise_ran", 0); }
  { EffectStatsWriter(out, "contact_shadow", true, true, "").integer("steps", 16); }
  const ordered_json whole = ordered_json::parse("{\"active\":true" + out.str() + "}");
  EXPECT_EQ(whole["ssao"]["denoise_ran"], 0);
  EXPECT_EQ(whole["contact_shadow"]["steps"], 16);
}

}  // namespace
}  // namespace game
