// The shared walk of the effect modules' `rendering.<section>` readers, over
// a stand-in section with one key of each kind: strays, wrong types, ranges,
// the checks between keys and the all-or-nothing rule.
#include "renderer/render3d/effects/effect_settings_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "renderer/rendering_settings.h"

namespace game {
namespace {

using nlohmann::json;

// The defaults are what a refused section must come back to. quality is an index into kQualities,
// so 1 is "medium". The member order matters to the brace-initialised value in the first test.
struct StandInSettings {
  uint8_t quality = 1;
  int32_t passes = 2;
  float near_m = 10.0f;
  float far_m = 100.0f;
  bool half = true;
  bool operator==(const StandInSettings&) const = default;
};

// The order here is the order in which the fix text for an unknown key lists them.
constexpr std::array<std::string_view, 5> kKeys = {"quality", "passes", "near", "far", "half"};
constexpr std::array<std::string_view, 3> kQualities = {"low", "medium", "high"};
// The text is appended as it stands to the unknown-key message for that key, hence its leading
// space.
constexpr std::array<EffectKeyHint, 1> kHints = {{{"radius", " (another engine's setting; here it is the scene's)"}}};

const EffectSettingsSection kSection{
    .name = "standin",
    .keys = kKeys,
    .sample = "\"standin\": { \"quality\": \"medium\" }",
    .setting_kind = "a stand-in setting",
    .keys_note = "",
    .hints = kHints,
};

// ok is the reader's return value; settings and findings are what it left behind.
struct Read {
  bool ok = false;
  StandInSettings settings;
  ConfigDiagnostics findings;
};

// Runs the reader over the text of a whole rendering value. The steps write into r through
// references, so they are used up before r is returned. Text that is not JSON throws in
// json::parse and fails the test.
Read read(const std::string& rendering) {
  Read r;
  const EffectSettingsSteps steps{
      .read_keys =
          [&r](EffectSectionBlock& b) {
            // Stores the index of the matching name, not the name: "high" becomes 2.
            b.read_choice("quality", kQualities, "\"quality\": \"medium\"", r.settings.quality);
            // The last two texts are fixes for different mistakes: 2.0 has the wrong type and gets
            // the sample "passes": 2, while 7 is out of range and gets "use 2".
            b.read_integer("passes", 0, 6, "passes", "\"passes\": 2", "use 2", r.settings.passes);
            b.read_number("near", 0, 1000000, "m", "\"near\": 10", "use a depth in metres", r.settings.near_m);
            b.read_number("far", 0, 1000000, "m", "\"far\": 100", "use a depth in metres", r.settings.far_m);
            b.read_bool("half", "\"half\": true", r.settings.half);
          },
      .check_keys =
          [&r](EffectSectionBlock& b) {
            // Equal depths are refused too, so 300 and 300 give a finding. Adding one makes the
            // section fail, and restore_defaults then undoes the values already stored.
            if (r.settings.far_m <= r.settings.near_m) {
              b.add_range_finding("far", "'" + b.path("far") + "' (" + format_config_number(r.settings.far_m) +
                                             ") must be beyond 'near'",
                                  "e.g. 10 and 100");
            }
          },
      .restore_defaults = [&r] { r.settings = StandInSettings{}; },
  };
  r.ok = read_effect_settings_section(json::parse(rendering), kSection, steps, r.findings);
  return r;
}

// passes, near and far sit exactly on a limit (6, 0 and 1000000), which shows that the ranges
// include their ends.
TEST(EffectSettingsReader, GoodKeysAreStored) {
  const Read r = read(R"({"standin": {"quality": "high", "passes": 6, "near": 0, "far": 1000000, "half": false}})");
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.findings.empty());
  EXPECT_EQ(r.settings, (StandInSettings{2, 6, 0.0f, 1000000.0f, false}));
}

// The last two texts make the rendering value itself an array and a string. The section reader
// reports neither.
TEST(EffectSettingsReader, AnAbsentSectionOrRenderingThatIsNoObjectKeepsTheDefaults) {
  for (const char* text : {R"({})", R"({"other": 1})", R"([1, 2])", R"("rendering")"}) {
    const Read r = read(text);
    EXPECT_TRUE(r.ok) << text;
    EXPECT_TRUE(r.findings.empty()) << text;
    EXPECT_EQ(r.settings, StandInSettings{}) << text;
  }
}

// The 5 is valid by itself, yet passes ends at 2 because one finding refuses the whole section.
TEST(EffectSettingsReader, AStrayKeyBesideAGoodOneSendsTheGoodOneBackToItsDefault) {
  const Read r = read(R"({"standin": {"passes": 5, "zoom": 2}})");
  EXPECT_FALSE(r.ok);
  ASSERT_EQ(r.findings.size(), 1u);
  EXPECT_EQ(r.findings[0].code, "project.rendering.unknown_key");
  EXPECT_EQ(r.findings[0].key, "rendering.standin.zoom");
  EXPECT_EQ(r.findings[0].message, "'rendering.standin.zoom' is not a stand-in setting");
  EXPECT_EQ(r.findings[0].fix, "remove it, or use one of: quality, passes, near, far, half");
  EXPECT_EQ(r.settings.passes, 2);
}

// The array holds an object with passes 99, which would be out of range; getting one finding shows
// that the reader does not look inside. A null section counts as present with the wrong type,
// unlike an absent one.
TEST(EffectSettingsReader, ASectionThatIsNoObjectGivesOneTypeFindingAndNothingElse) {
  for (const char* text : {R"({"standin": [{"passes": 99}]})", R"({"standin": true})", R"({"standin": null})"}) {
    const Read r = read(text);
    EXPECT_FALSE(r.ok) << text;
    ASSERT_EQ(r.findings.size(), 1u) << text;
    EXPECT_EQ(r.findings[0].code, "project.rendering.type");
    EXPECT_EQ(r.findings[0].key, "rendering.standin");
    EXPECT_EQ(r.findings[0].message, "'rendering.standin' must be an object");
    EXPECT_EQ(r.findings[0].fix, "\"standin\": { \"quality\": \"medium\" }");
    EXPECT_EQ(r.settings, StandInSettings{});
  }
}

// nlohmann::json keeps object members sorted by key, so zeta, radius, alpha is reported as alpha,
// radius, zeta. Only the key with a hint gets the extra text.
TEST(EffectSettingsReader, StraysComeInKeyOrderWithTheirHints) {
  const Read r = read(R"({"standin": {"zeta": 1, "radius": 2, "alpha": 3}})");
  ASSERT_EQ(r.findings.size(), 3u);
  EXPECT_EQ(r.findings[0].key, "rendering.standin.alpha");
  EXPECT_EQ(r.findings[1].message,
            "'rendering.standin.radius' is not a stand-in setting (another engine's setting; here it is the scene's)");
  EXPECT_EQ(r.findings[2].key, "rendering.standin.zeta");
}

TEST(EffectSettingsReader, EachRefusedValueNamesItsPathAndTheAcceptedValues) {
  struct Case {
    const char* block;
    const char* code;
    const char* key;
    const char* message;
    const char* fix;
  };
  // Some rows need care. "Medium" is a string but not a listed one, so it is a range finding,
  // while 3 is a type finding. 2.0 and 1e1 parse as floating point and are refused as integers
  // despite their whole values. 18446744073709551615 is the largest unsigned 64-bit value;
  // narrowed to a signed type before the check it would turn into -1 and the message would show
  // the wrong number.
  const Case cases[] = {
      {R"({"quality": "Medium"})", "project.rendering.range", "rendering.standin.quality",
       R"('rendering.standin.quality' is "Medium": expected "low", "medium" or "high")", "\"quality\": \"medium\""},
      {R"({"quality": 3})", "project.rendering.type", "rendering.standin.quality",
       R"('rendering.standin.quality' is 3: expected "low", "medium" or "high")", "\"quality\": \"medium\""},
      {R"({"passes": 2.0})", "project.rendering.type", "rendering.standin.passes",
       "'rendering.standin.passes' must be an integer (passes)", "\"passes\": 2"},
      {R"({"passes": 1e1})", "project.rendering.type", "rendering.standin.passes",
       "'rendering.standin.passes' must be an integer (passes)", "\"passes\": 2"},
      {R"({"passes": 7})", "project.rendering.range", "rendering.standin.passes",
       "'rendering.standin.passes' is 7: expected [0, 6]", "use 2"},
      {R"({"passes": -1})", "project.rendering.range", "rendering.standin.passes",
       "'rendering.standin.passes' is -1: expected [0, 6]", "use 2"},
      {R"({"passes": 18446744073709551615})", "project.rendering.range", "rendering.standin.passes",
       "'rendering.standin.passes' is 18446744073709551615: expected [0, 6]", "use 2"},
      {R"({"near": "10"})", "project.rendering.type", "rendering.standin.near",
       "'rendering.standin.near' must be a number (m)", "\"near\": 10"},
      {R"({"near": -5})", "project.rendering.range", "rendering.standin.near",
       "'rendering.standin.near' is -5: expected [0, 1000000] (m)", "use a depth in metres"},
      {R"({"far": 1e300})", "project.rendering.range", "rendering.standin.far", nullptr, "use a depth in metres"},
      {R"({"half": "yes"})", "project.rendering.type", "rendering.standin.half",
       "'rendering.standin.half' must be true or false", "\"half\": true"},
  };
  for (const Case& c : cases) {
    // Wraps the block into a whole rendering value, for example {"standin": {"passes": 7}}.
    const Read r = read(std::string(R"({"standin": )") + c.block + "}");
    EXPECT_FALSE(r.ok) << c.block;
    ASSERT_EQ(r.findings.size(), 1u) << c.block;
    EXPECT_EQ(r.findings[0].code, c.code) << c.block;
    EXPECT_EQ(r.findings[0].key, c.key) << c.block;
    // The 1e300 row has a null message, so how such a number is written is left open; its code,
    // key and fix are still checked.
    if (c.message) {
      EXPECT_EQ(r.findings[0].message, c.message) << c.block;
    }
    EXPECT_EQ(r.findings[0].fix, c.fix) << c.block;
    // No refused value may remain, not even a clamped one.
    EXPECT_EQ(r.settings, StandInSettings{}) << c.block;
  }
}

// The first read has two valid numbers in the wrong relation, so its single finding comes from
// check_keys.
TEST(EffectSettingsReader, ChecksBetweenKeysRunOnlyOnACleanRead) {
  const Read equal = read(R"({"standin": {"near": 300, "far": 300}})");
  ASSERT_EQ(equal.findings.size(), 1u);
  EXPECT_EQ(equal.findings[0].key, "rendering.standin.far");
  EXPECT_EQ(equal.findings[0].message, "'rendering.standin.far' (300) must be beyond 'near'");
  EXPECT_EQ(equal.settings, StandInSettings{});

  // The refused near leaves 10 in place, which would fail the order check
  // against far 5 too: only the range finding is reported.
  const Read refused = read(R"({"standin": {"near": -5, "far": 5}})");
  ASSERT_EQ(refused.findings.size(), 1u);
  EXPECT_EQ(refused.findings[0].key, "rendering.standin.near");
}

// The list starts with a finding from another key. The section must judge itself by what it added,
// or its valid 4 would be put back to 2.
TEST(EffectSettingsReader, AnEarlierFindingInTheListDoesNotCountAgainstTheSection) {
  Read r;
  r.findings.push_back({"project.rendering.type", "rendering.hdr", "earlier", ""});
  // check_keys is left empty, so a section without rules between its keys need not supply one.
  const EffectSettingsSteps steps{.read_keys = [&r](EffectSectionBlock& b) {
                                    b.read_integer("passes", 0, 6, "passes", "", "", r.settings.passes);
                                  },
                                  .check_keys = {},
                                  .restore_defaults = [&r] { r.settings = StandInSettings{}; }};
  EXPECT_TRUE(read_effect_settings_section(json::parse(R"({"standin": {"passes": 4}})"), kSection, steps, r.findings));
  EXPECT_EQ(r.findings.size(), 1u);
  EXPECT_EQ(r.settings.passes, 4);
}

// With a single key the fix reads "use:" instead of "use one of:", and keys_note follows the name
// directly. All the steps are empty here, and the unknown key is still found.
TEST(EffectSettingsReader, OneKeySectionsOfferItByName) {
  constexpr std::array<std::string_view, 1> one = {"half_size"};
  const EffectSettingsSection section{.name = "mirror",
                                      .keys = one,
                                      .sample = "",
                                      .setting_kind = "a mirror setting",
                                      .keys_note = " (the mirror itself is the scene's)",
                                      .hints = {}};
  ConfigDiagnostics findings;
  EXPECT_FALSE(read_effect_settings_section(json::parse(R"({"mirror": {"quality": 1}})"), section, {}, findings));
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].fix, "remove it, or use: half_size (the mirror itself is the scene's)");
}

// Numbers in the effect messages are written the short way.
TEST(EffectSettingsReader, NumbersInMessagesAreShort) {
  // A stream's default format would write 1000000 as 1e+06, and a fixed one would pad 300 with
  // zeros; both are ruled out here.
  const std::pair<double, const char*> cases[] = {{300, "300"}, {12.25, "12.25"}, {0.5, "0.5"}, {0, "0"},
                                                  {-5, "-5"},   {1000000, "1000000"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(format_config_number(value), text) << value;
}

}  // namespace
}  // namespace game
