/*
 * Feeds JSON text to the scatter rule reader and the exclusion reader, then checks both the values
 * they store and the diagnostics they give on refusal. Most tests go through one helper that
 * parses the text, calls read_scatter_rule and hands back the verdict, the rule and the diagnostic
 * together. Refusals are compared by code, key path and wording, so a reworded message fails here
 * just as changed behaviour does. Exclusions are read either inside a whole rule, where the rule
 * reader builds the path, or directly with a path the test picks.
 */
#include "scene3d/scatter/scatter_rule_3d.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/vocab/vocab_hint.h"
#include "scene3d/scatter/scatter_placement_3d.h"

namespace game {
namespace {

using nlohmann::json;

// The reader returns only a verdict and writes the rest through references, so this keeps all
// three together. A fresh one for each read means no value or diagnostic carries over from an
// earlier case.
struct ReadOutcome {
  bool ok = false;
  ScatterRule3D rule;
  Scene3DDiag diag;
};

// json::parse throws on malformed text, so every literal passed here must be valid JSON; the
// subject is wrong values, not syntax. The index turns up in the diagnostics: 3 gives the key
// "scatter[3]".
ReadOutcome read_rule(const char* text, int index = 0) {
  ReadOutcome out;
  out.ok = read_scatter_rule(json::parse(text), index, out.rule, out.diag);
  return out;
}

// The whole fix text for an unknown rule key. It is compared in full, so adding, renaming or
// reordering a key means changing this string too.
constexpr const char* kRuleKeyList =
    "use one of: seed, surface, area, density, density_map, slope, height, scale, scale_y, rotation_y, "
    "align_to_normal, offset_y, color, custom, exclude";

TEST(ScatterRuleReader, AnAreaAloneIsACompleteRuleWithTheDefaults) {
  const ReadOutcome r = read_rule(R"({"area": [0, 0, 10, 10]})");
  ASSERT_TRUE(r.ok) << r.diag.detail;
  EXPECT_TRUE(r.rule.has_area);
  // The area is [x0, z0, x1, z1], so element 2 is x1. Apart from the area, the values checked
  // below are defaults that the JSON never mentions.
  EXPECT_EQ(r.rule.area[2], 10.0f);
  EXPECT_EQ(r.rule.seed, 0);
  EXPECT_EQ(r.rule.density, 1.0f);
  EXPECT_EQ(r.rule.slope[0], 0.0f);
  EXPECT_EQ(r.rule.slope[1], 90.0f);
  EXPECT_EQ(r.rule.scale[0], 1.0f);
  EXPECT_EQ(r.rule.rotation_y[1], 360.0f);
  // Height has a flag where slope and scale have default ranges: without the key there is no
  // height limit to apply.
  EXPECT_FALSE(r.rule.has_height);
  EXPECT_TRUE(r.rule.exclusions.empty());
}

TEST(ScatterRuleReader, EveryKeyIsStored) {
  // A surface stands in for the area here, so has_area must stay false. The two colours are
  // written in different forms, an array and an r/g/b/a object, and both must be read.
  const ReadOutcome r = read_rule(R"({"seed": 7, "surface": "../Ground", "density": 4, "density_map": "m.png",
      "slope": [5, 40], "height": [-2, 30], "scale": [0.5, 2], "scale_y": [1, 3], "rotation_y": [-90, 90],
      "align_to_normal": 0.5, "offset_y": -0.25, "color": [[1, 0, 0, 1], {"r": 0, "g": 1, "b": 0, "a": 0.5}],
      "custom": [[1], [2, 3]], "exclude": [{"circle": [1, 2, 3]}, {"path": [[0, 0], [4, 0]]}]})");
  ASSERT_TRUE(r.ok) << r.diag.detail;
  const ScatterRule3D& rule = r.rule;
  EXPECT_EQ(rule.seed, 7);
  EXPECT_EQ(rule.surface, "../Ground");
  EXPECT_FALSE(rule.has_area);
  EXPECT_EQ(rule.density, 4.0f);
  EXPECT_EQ(rule.density_map, "m.png");
  EXPECT_EQ(rule.slope[1], 40.0f);
  EXPECT_TRUE(rule.has_height);
  EXPECT_EQ(rule.height[0], -2.0f);
  EXPECT_EQ(rule.scale[0], 0.5f);
  EXPECT_EQ(rule.scale_y[1], 3.0f);
  EXPECT_EQ(rule.rotation_y[0], -90.0f);
  EXPECT_EQ(rule.align_to_normal, 0.5f);
  EXPECT_EQ(rule.offset_y, -0.25f);
  EXPECT_EQ(rule.color[0], (Color{1, 0, 0, 1}));
  EXPECT_EQ(rule.color[1], (Color{0, 1, 0, 0.5f}));
  // A custom entry may hold fewer than four numbers and the rest become 0: [1] is stored as 1, 0,
  // 0, 0 and [2, 3] as 2, 3, 0, 0.
  const float custom0[4] = {1, 0, 0, 0}, custom1[4] = {2, 3, 0, 0};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(rule.custom[0][k], custom0[k]);
    EXPECT_EQ(rule.custom[1][k], custom1[k]);
  }
  ASSERT_EQ(rule.exclusions.size(), 2u);
  EXPECT_EQ(rule.exclusions[0].kind, uint8_t(ScatterExclusionKind3D::Circle));
  EXPECT_EQ(rule.exclusions[1].kind, uint8_t(ScatterExclusionKind3D::Path));
  // The JSON gives this path no width, so 1 is the default.
  EXPECT_EQ(rule.exclusions[1].width, 1.0f);
  EXPECT_EQ(rule.exclusions[1].points.size(), 2u);
}

// Values at and just past the edges of each accepted form.
TEST(ScatterRuleReader, ValueEdges) {
  struct Case {
    const char* entry;
    const char* failing_key;  // empty: accepted
  };
  // Neighbouring entries sit on either side of a limit: seed 2147483647, the largest signed 32-bit
  // integer, passes and one more fails. A seed of 1.0 fails because the parser keeps it as a
  // floating-point number, not an integer. 1e39 fits a double but lies beyond the largest float,
  // about 3.4e38, and the area refuses it. An empty exclude list is accepted, while a lone object
  // in its place is not.
  const Case cases[] = {
      {R"({"area": [0, 0, 1, 1], "seed": 2147483647})", ""},
      {R"({"area": [0, 0, 1, 1], "seed": 2147483648})", "seed"},
      {R"({"area": [0, 0, 1, 1], "seed": -1})", "seed"},
      {R"({"area": [0, 0, 1, 1], "seed": 1.0})", "seed"},
      {R"({"area": [0, 0, 1, 1], "seed": "1"})", "seed"},
      {R"({"area": [0, 0, 0, 5]})", "area"},
      {R"({"area": [0, 0, 5]})", "area"},
      {R"({"area": [0, 0, 5, "5"]})", "area"},
      {R"({"area": [0, 0, 1e39, 5]})", "area"},
      {R"({"area": [0, 0, 1, 1], "density": 0})", "density"},
      {R"({"area": [0, 0, 1, 1], "density": 10000})", ""},
      {R"({"area": [0, 0, 1, 1], "density": 10000.5})", "density"},
      {R"({"area": [0, 0, 1, 1], "density": 0.000001})", ""},
      {R"({"surface": ""})", "surface"},
      {R"({"surface": 3})", "surface"},
      {R"({"area": [0, 0, 1, 1], "density_map": ""})", "density_map"},
      {R"({"area": [0, 0, 1, 1], "slope": [30, 10]})", "slope"},
      {R"({"area": [0, 0, 1, 1], "slope": [0, 181]})", "slope"},
      {R"({"area": [0, 0, 1, 1], "slope": [0, 180]})", ""},
      {R"({"area": [0, 0, 1, 1], "slope": [10]})", "slope"},
      {R"({"area": [0, 0, 1, 1], "height": [-1e30, 1e30]})", ""},
      {R"({"area": [0, 0, 1, 1], "height": null})", "height"},
      {R"({"area": [0, 0, 1, 1], "scale": [0, 1]})", "scale"},
      {R"({"area": [0, 0, 1, 1], "scale_y": [1, 10001]})", "scale_y"},
      {R"({"area": [0, 0, 1, 1], "rotation_y": [-3600, 3600]})", ""},
      {R"({"area": [0, 0, 1, 1], "rotation_y": [0, 3601]})", "rotation_y"},
      {R"({"area": [0, 0, 1, 1], "align_to_normal": 1.5})", "align_to_normal"},
      {R"({"area": [0, 0, 1, 1], "offset_y": -10001})", "offset_y"},
      {R"({"area": [0, 0, 1, 1], "color": [[1, 1, 1, 1]]})", "color"},
      {R"({"area": [0, 0, 1, 1], "color": [[1, 1, 1, 1], [1, 1, 1, 2]]})", "color"},
      {R"({"area": [0, 0, 1, 1], "custom": [[1, 2, 3, 4, 5], [0]]})", "custom"},
      {R"({"area": [0, 0, 1, 1], "custom": [[], [0]]})", "custom"},
      {R"({"area": [0, 0, 1, 1], "exclude": []})", ""},
      {R"({"area": [0, 0, 1, 1], "exclude": {"rect": [0, 0, 1, 1]}})", "exclude"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const ReadOutcome r = read_rule(c.entry);
    if (c.failing_key[0] == '\0') {
      EXPECT_TRUE(r.ok) << r.diag.detail;
      continue;
    }
    // An ASSERT leaves the whole test, so cases after a wrongly accepted one are not run.
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.diag.code, "scene3d.scatter.invalid");
    EXPECT_EQ(r.diag.key, std::string("scatter[0].") + c.failing_key);
    // rfind with position 0 can match only at the start, which makes this a prefix test. The words
    // after "must be " differ from key to key and are left to ExactDiagnostics.
    EXPECT_EQ(r.diag.detail.rfind(std::string("'") + c.failing_key + "' of scatter[0] must be ", 0), 0u)
        << r.diag.detail;
  }
}

// Where ValueEdges compares just the opening of a detail, whole texts are pinned here: a bad
// member, a rule with nowhere to scatter, an entry that is no object, and an exclude value of the
// wrong type.
TEST(ScatterRuleReader, ExactDiagnostics) {
  {
    const ReadOutcome r = read_rule(R"({"area": [0, 0, 1, 1], "seed": 1.0})");
    EXPECT_EQ(r.diag.code, "scene3d.scatter.invalid");
    EXPECT_EQ(r.diag.key, "scatter[0].seed");
    EXPECT_EQ(r.diag.detail, "'seed' of scatter[0] must be an integer in [0, 2147483647]");
    EXPECT_EQ(r.diag.fix, "write it as an integer in [0, 2147483647]");
  }
  {
    // The density is valid, so what fails is the entry as a whole; its key is therefore the bare
    // "scatter[3]" with no member after it.
    const ReadOutcome r = read_rule(R"({"density": 2})", 3);
    EXPECT_EQ(r.diag.code, "scene3d.scatter.area_missing");
    EXPECT_EQ(r.diag.key, "scatter[3]");
    EXPECT_EQ(r.diag.detail, "scatter[3] names no surface and no area: there is nowhere to scatter");
    EXPECT_EQ(r.diag.fix,
              "add \"surface\": \"../Ground\" (a Terrain3D / MeshInstance3D) or \"area\": [x0, z0, x1, z1] (the "
              "node's ground plane y = 0)");
  }
  {
    const ReadOutcome r = read_rule("[1]", 2);
    EXPECT_EQ(r.diag.code, "scene3d.scatter.invalid");
    EXPECT_EQ(r.diag.key, "scatter[2]");
    EXPECT_EQ(r.diag.detail, "scatter[2] must be an object");
    EXPECT_EQ(r.diag.fix,
              "write {\"surface\": \"../Ground\", \"density\": 4, \"seed\": 1, ...} (docs/3d-look.md「SCATTER」)");
  }
  {
    const ReadOutcome r = read_rule(R"({"area": [0, 0, 1, 1], "exclude": 5})");
    EXPECT_EQ(r.diag.detail,
              "'exclude' of scatter[0] must be an array of {\"rect\"} / {\"circle\"} / {\"path\", \"width\"}");
  }
}

TEST(ScatterRuleReader, AnUnknownKeyIsReportedFirstWithTheKeyListAndHint) {
  // "zebra" sorts after every other key and "density" is bad too: the
  // unknown key still wins.
  const ReadOutcome r = read_rule(R"({"density": 0, "zebra": 1, "random_yaw": true})");
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.diag.code, "scene3d.scatter.invalid");
  EXPECT_EQ(r.diag.key, "scatter[0].random_yaw");
  // The hint is fetched and not spelled out, so rewording it in the vocabulary does not break this
  // test. The check that it is not empty keeps the comparison below from passing on bare
  // parentheses.
  const std::string hint = vocab_hint("scatter", "random_yaw");
  ASSERT_FALSE(hint.empty());
  EXPECT_EQ(r.diag.detail, "'random_yaw' is not a key of a scatter entry (" + hint + ")");
  EXPECT_EQ(r.diag.fix, kRuleKeyList);

  // A name without a hint gets the same sentence with no parentheses.
  const ReadOutcome plain = read_rule(R"({"area": [0, 0, 1, 1], "zebra": 1})");
  EXPECT_EQ(plain.diag.detail, "'zebra' is not a key of a scatter entry");
}

TEST(ScatterRuleReader, EmptySurfaceFailsOnSurfaceNotAsAreaMissing) {
  // The key is present with a bad value, so the message must point at it and not say that no
  // surface was named.
  const ReadOutcome r = read_rule(R"({"surface": ""})");
  EXPECT_EQ(r.diag.code, "scene3d.scatter.invalid");
  EXPECT_EQ(r.diag.key, "scatter[0].surface");
}

// Each bad exclusion with the detail its step gives.
TEST(ScatterExclusionReader, ShapeDiagnostics) {
  struct Case {
    const char* exclusion;
    const char* detail;
  };
  // None of the three shapes and two at once get the same detail. A wrong count and a wrong type
  // are told apart: three numbers for a rect give the plain form, four with a string among them
  // give the text ending in "numbers". In a path, too few points is the first kind, and a point of
  // the wrong length such as [1] the second.
  const Case cases[] = {
      {R"(3)", "scatter[0].exclude[1] must be an object"},
      {R"({})", "scatter[0].exclude[1] must name exactly one of rect / circle / path"},
      {R"({"rect": [0, 0, 1, 1], "path": [[0, 0], [1, 1]]})",
       "scatter[0].exclude[1] must name exactly one of rect / circle / path"},
      {R"({"rect": [0, 0, 1]})", "rect must be [x0, z0, x1, z1]"},
      {R"({"rect": [0, 0, 1, "a"]})", "rect must be [x0, z0, x1, z1] numbers"},
      {R"({"circle": [0, 0]})", "circle must be [x, z, radius]"},
      {R"({"circle": [0, null, 1]})", "circle must be [x, z, radius] numbers"},
      {R"({"circle": [0, 0, 0]})", "circle's radius must be > 0"},
      {R"({"path": [[0, 0]]})", "path must be 2 or more [x, z] points"},
      {R"({"path": [[0, 0], [1]]})", "path must be [[x, z], ...] numbers"},
      {R"({"circle": [0, 0, 1], "width": 2})", "width belongs to a path"},
      {R"({"rect": [0, 0, 1, 1], "width": 2})", "width belongs to a path"},
      {R"({"path": [[0, 0], [1, 1]], "width": 0})", "width must be a number > 0 (the path's full width, m)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exclusion);
    // A good circle goes first, so the bad exclusion has index 1. That shows the reader gets past
    // a valid element and counts from 0.
    const std::string entry =
        std::string(R"({"area": [0, 0, 1, 1], "exclude": [{"circle": [0, 0, 1]}, )") + c.exclusion + "]}";
    const ReadOutcome r = read_rule(entry.c_str());
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.diag.code, "scene3d.scatter.invalid");
    // The key stops at the exclusion even when a single member such as width is at fault; the
    // detail names the member.
    EXPECT_EQ(r.diag.key, "scatter[0].exclude[1]");
    EXPECT_EQ(r.diag.detail, c.detail);
    EXPECT_EQ(r.diag.fix,
              "write an exclusion as {\"rect\": [x0, z0, x1, z1]} | {\"circle\": [x, z, radius]} | {\"path\": [[x, "
              "z], ...], \"width\": m} (the node's x / z)");
  }
}

TEST(ScatterExclusionReader, AnUnknownKeyComesBeforeShapeErrors) {
  ScatterExclusion3D e;
  Scene3DDiag diag;
  // Called directly, so the key must begin with exactly the path passed in. The rect has too few
  // numbers and would fail by itself, yet the unknown radius is what gets reported.
  ASSERT_FALSE(read_scatter_exclusion(json::parse(R"({"radius": 1, "rect": [1]})"), "scatter[2].exclude[0]", e, diag));
  EXPECT_EQ(diag.key, "scatter[2].exclude[0].radius");
  EXPECT_EQ(diag.detail, "'radius' is not a key of a scatter entry");
  EXPECT_EQ(diag.fix, "use one of: rect, circle, path, width");
}

TEST(ScatterExclusionReader, AReversedRectCoversItsSpanAndAPathKeepsItsWidth) {
  ScatterExclusion3D rect, path;
  Scene3DDiag diag;
  // The corners come in reverse, yet the rect must cover 0 to 5 on both axes. (0, 5) is a corner,
  // so the edges count as inside, while x = 5.01 is just past one.
  ASSERT_TRUE(read_scatter_exclusion(json::parse(R"({"rect": [5, 5, 0, 0]})"), "p", rect, diag));
  EXPECT_TRUE(scatter_exclusion_contains(rect, 0.0f, 5.0f));
  EXPECT_TRUE(scatter_exclusion_contains(rect, 2.5f, 2.5f));
  EXPECT_FALSE(scatter_exclusion_contains(rect, 5.01f, 2.0f));
  ASSERT_TRUE(read_scatter_exclusion(json::parse(R"({"path": [[0, 0], [1, 0], [1, 1]], "width": 0.5})"), "p", path,
                                     diag));
  // 0.5 differs from the default of 1, so this can pass only if the written width was kept.
  EXPECT_EQ(path.width, 0.5f);
  ASSERT_EQ(path.points.size(), 3u);
  EXPECT_EQ(path.points[2][1], 1.0f);
}

}  // namespace
}  // namespace game
