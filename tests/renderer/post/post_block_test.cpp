// The post block reader: what each key fills, the findings with their codes,
// keys, messages and fixes, a block taken whole or not at all, and the two
// checks that run on layered settings.
#include "renderer/post/post_block.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <nlohmann/json.hpp>

namespace game {
namespace {

using nlohmann::json;

// Feeds small JSON texts to the post block reader and compares the optional values it fills and
// the findings it reports. A helper gives every text its own layer, findings list and context, so
// one case cannot see the findings of another. Tables then take wrong blocks one mistake at a time
// and walk numeric settings past and onto the ends of their intervals. The last test goes around
// the reader: it builds settings by hand and calls the checks that need the merged result, reusing
// one list that has to be cleared between checks.
struct Parsed {
  bool ok = false;
  PostOverrides layer;
  ConfigDiagnostics findings;
};

// The context writes into p.findings, so the findings travel back with the result. The flag picks
// the wording: a scene reports codes like scene.post.range with keys under "post", a project
// reports project.rendering codes with keys under "rendering.post". The text must be valid JSON,
// because json::parse throws on a syntax error before the reader runs.
Parsed parse(const std::string& text, bool scene = true) {
  Parsed p;
  const PostBlockContext c = scene ? scene_post_context(p.findings) : project_post_context(p.findings);
  p.ok = parse_post_block(json::parse(text), c, p.layer);
  return p;
}

TEST(PostBlock, GoodBlocksFillTheirValues) {
  Parsed p = parse(R"({"bloom":{}})");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.layer.bloom_enabled, true);
  // A key that was not written leaves its optional empty instead of holding a default, so a layer
  // shows which values it really sets.
  EXPECT_FALSE(p.layer.bloom_intensity.has_value());

  p = parse(R"({"exposure":1.5,"tonemap":{"operator":"knee","knee":0.7,"white":64},
    "dof":{"mode":"tilt_shift","band":{"center":0.6}},
    "above_ui":{"bloom":{"sigma":[4,14],"enabled":false}},
    "screen":{"vignette":{"color":[0.8,0,0]},"lut":{"texture":"assets/luts/sepia.png"},"material":null,
              "grain":{"enabled":false,"size":0.5}}})");
  ASSERT_TRUE(p.ok) << (p.findings.empty() ? "" : p.findings[0].message);
  EXPECT_EQ(p.layer.exposure, 1.5f);
  EXPECT_EQ(p.layer.tonemap_operator, TonemapOperator::knee);
  EXPECT_EQ(p.layer.tonemap_white, 64.0f);
  EXPECT_TRUE(p.layer.dof_declared && p.layer.band_declared);
  // The block never writes "enabled" for dof; declaring it with a mode is enough to switch it on.
  // The lut below is switched on by its texture in the same way.
  EXPECT_EQ(p.layer.enabled, true);
  EXPECT_EQ(p.layer.mode, DofMode::tilt_shift);
  EXPECT_EQ(p.layer.band_center, 0.6f);
  // An explicit false wins over the switching on that the object itself would cause, and the sigma
  // list beside it is still kept.
  EXPECT_EQ(p.layer.above_ui_bloom_enabled, false);
  EXPECT_EQ(p.layer.above_ui_bloom_sigma, (std::vector<float>{4, 14}));
  EXPECT_EQ(p.layer.vignette_color, (std::array<float, 3>{0.8f, 0, 0}));
  EXPECT_EQ(p.layer.lut_enabled, true);
  EXPECT_EQ(p.layer.lut_texture, "assets/luts/sepia.png");
  // An optional equals a plain value only when it holds one. So "material": null must store a
  // default ScreenMaterialSettings, which keeps it apart from a block that does not mention the
  // material at all.
  EXPECT_EQ(p.layer.screen_material, ScreenMaterialSettings{});
  EXPECT_EQ(p.layer.grain_enabled, false);
  EXPECT_EQ(p.layer.grain_size, 0.5f);

  // An empty zone object switches its zone on; a single sigma is a list of one.
  p = parse(R"({"dof":{"mode":"depth","far":{}},"above_ui":{"bloom":{"sigma":8}}})");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.layer.far_enabled, true);
  // The zone that was not written has no value, which is different from false: this layer says
  // nothing about it.
  EXPECT_FALSE(p.layer.near_enabled.has_value());
  EXPECT_EQ(p.layer.above_ui_bloom_sigma, (std::vector<float>{8}));
  p = parse(R"({"dof":{"mode":"depth","near":{"distance":3}}})");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.layer.near_enabled, true);
  EXPECT_FALSE(p.layer.far_enabled.has_value());
  EXPECT_EQ(p.layer.near_distance, 3.0f);

  p = parse(R"({"screen":{"material":{"shader":"project/scanlines.frag","params":[1,2,3,4]}}})");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.layer.screen_material, (ScreenMaterialSettings{true, "project/scanlines.frag", {1, 2, 3, 4}}));
}

TEST(PostBlock, FindingsCarryTheirCodeKeyMessageAndFix) {
  struct Case {
    const char* block;
    bool scene;
    const char* code;
    const char* key;
    const char* message;
    const char* fix;  // checked when not null
  };
  // Each block holds exactly one mistake, because the loop expects exactly one finding. Note the
  // two levels rows: 6.0 is a type finding, since the JSON library stores a number with a decimal
  // point as floating point even when it is whole, while 0 is an integer and so gets as far as the
  // range check against [1, 8].
  const Case cases[] = {
      {"[]", true, "scene.post.type", "post", "'post' must be an object", nullptr},
      {R"({"blom":{}})", false, "project.rendering.unknown_key", "rendering.post.blom",
       "'rendering.post.blom' is not a post setting",
       "remove it, or use one of: dof, bloom, exposure, tonemap, above_ui, screen"},
      {R"({"bloom":{"intensity":9}})", true, "scene.post.range", "post.bloom.intensity",
       "'post.bloom.intensity' = 9.000000 is outside [0.000000, 8.000000]", "use a value inside the range"},
      {R"({"bloom":{"levels":6.0}})", true, "scene.post.type", "post.bloom.levels",
       "'post.bloom.levels' must be an integer", "write a whole number in [1, 8]"},
      {R"({"bloom":{"levels":0}})", true, "scene.post.range", "post.bloom.levels",
       "'post.bloom.levels' = 0 is outside [1, 8]", nullptr},
      {R"({"bloom":{"enabled":1}})", true, "scene.post.type", "post.bloom.enabled",
       "'post.bloom.enabled' must be true or false",
       "\"enabled\": false switches a bloom declared by the project off for this scene"},
      {R"({"tonemap":{"knee":1}})", true, "scene.post.range", "post.tonemap.knee",
       "'post.tonemap.knee' = 1.000000 is outside [0.000000, 1.000000)", nullptr},
      {R"({"tonemap":{"white":1}})", true, "scene.post.range", "post.tonemap.white",
       "'post.tonemap.white' = 1.000000 is outside (1.000000, 64.000000]", nullptr},
      {R"({"exposure":"bright"})", true, "scene.post.type", "post.exposure", "'post.exposure' must be a number",
       "write a number inside [-16.000000, 16.000000]"},
      {R"({"dof":{"mode":"bokeh"}})", true, "scene.post.mode", "post.dof.mode",
       "'post.dof.mode' must be \"depth\" or \"tilt_shift\"", nullptr},
      {R"({"above_ui":{"bloom":{"sigma":[]}}})", true, "scene.post.type", "post.above_ui.bloom.sigma",
       "'post.above_ui.bloom.sigma' must be a number or an array of 1 to 4 numbers", nullptr},
      {R"({"above_ui":{"bloom":{"sigma":[1,2,3,4,5]}}})", true, "scene.post.type", "post.above_ui.bloom.sigma",
       nullptr, nullptr},
      {R"({"above_ui":{"bloom":{"sigma":[0]}}})", true, "scene.post.range", "post.above_ui.bloom.sigma",
       "'post.above_ui.bloom.sigma' holds a value outside (0, 64.000000]",
       "\"sigma\": 8 or up to 4 numbers in (0, 64.000000] base-size units (core + halo: [4, 14])"},
      {R"({"screen":{"vignette":{"color":[1.5,0,0]}}})", true, "scene.post.range", "post.screen.vignette.color",
       "'post.screen.vignette.color'[0] = 1.500000 is outside [0, 1]", nullptr},
      {R"({"screen":{"vignette":{"color":[0,0]}}})", true, "scene.post.type", "post.screen.vignette.color",
       "'post.screen.vignette.color' must be an array of three numbers", nullptr},
      {R"({"screen":{"lut":{"texture":""}}})", true, "scene.post.type", "post.screen.lut.texture",
       "'post.screen.lut.texture' must be a project-relative image path", nullptr},
      {R"({"screen":{"material":{"shader":"project/x.frag","channels":["a.png"]}}})", true, "scene.post.unknown_key",
       "post.screen.material.channels", nullptr,
       "remove `channels` (the built-in `lut` covers the lookup-texture case)"},
      {R"({"screen":{"material":{"params":[0,0,0,0]}}})", true, "scene.post.type", "post.screen.material.shader",
       "'post.screen.material.shader' must be a fragment shader stem", nullptr},
      {R"({"screen":{"material":5}})", true, "scene.post.type", "post.screen.material",
       "'post.screen.material' must be an object or null", nullptr},
      {R"({"bloom":{"radiance":1}})", true, "scene.post.unknown_key", "post.bloom.radiance",
       "'post.bloom.radiance' is not a post setting",
       "remove it, or use one of: enabled, threshold, soft_knee, intensity, radius, levels"},
      {R"({"dof":{"band":{"enabled":true}}})", true, "scene.post.unknown_key", "post.dof.band.enabled", nullptr,
       "remove it, or use one of: center, width, feather"},
      {R"({"screen":{"chromatic_aberration":{"enabled":"yes"}}})", true, "scene.post.type",
       "post.screen.chromatic_aberration.enabled", "'post.screen.chromatic_aberration.enabled' must be true or false",
       "\"enabled\": false switches an effect declared by the project off for this scene"},
      {R"({"above_ui":{"bloom":{"enabled":0}}})", true, "scene.post.type", "post.above_ui.bloom.enabled", nullptr,
       "\"enabled\": false switches an above_ui bloom declared by the project off for this scene"},
      {R"({"dof":{"far":[]}})", true, "scene.post.type", "post.dof.far", "'post.dof.far' must be an object",
       "\"far\": { \"distance\": 18, \"transition\": 12 }"},
      {R"({"screen":{"vignette":{"color":[0,-0.5,0]}}})", true, "scene.post.range", "post.screen.vignette.color",
       "'post.screen.vignette.color'[1] = -0.500000 is outside [0, 1]", nullptr},
      {R"({"screen":{"material":{"shader":"project/x.frag","params":[1,2,3,4,5]}}})", true, "scene.post.type",
       "post.screen.material.params", "'post.screen.material.params' must be an array of four numbers",
       "\"params\": [0, 0, 0, 0] (the shader's params0)"},
      {R"({"screen":[]})", true, "scene.post.type", "post.screen", "'post.screen' must be an object",
       "\"screen\": { \"vignette\": { \"intensity\": 0.4 } }"},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.block, c.scene);
    EXPECT_FALSE(p.ok) << c.block;
    // This has to be an ASSERT, as the lines below read findings[0]. The streamed text is built
    // only on failure, and an empty list is one of those failures, hence the test for empty before
    // indexing.
    ASSERT_EQ(p.findings.size(), 1u) << c.block << " first: " << (p.findings.empty() ? "" : p.findings[0].message);
    const ConfigDiagnostic& d = p.findings[0];
    EXPECT_EQ(d.code, c.code) << c.block;
    EXPECT_EQ(d.key, c.key) << c.block;
    // A null message means the row does not check it. The guard is required, since comparing a
    // std::string with a null char pointer is undefined.
    if (c.message) {
      EXPECT_EQ(d.message, c.message) << c.block;
    }
    if (c.fix) {
      EXPECT_EQ(d.fix, c.fix) << c.block;
    }
    // A block with a finding is dropped whole.
    EXPECT_FALSE(p.layer.bloom_enabled || p.layer.exposure || p.layer.dof_declared || p.layer.screen_material)
        << c.block;
  }
}

// Every number of the block with its interval: a value just past either end
// is a range finding that prints the interval, and the ends themselves are
// accepted unless the interval leaves them out.
TEST(PostBlock, EveryNumberKeepsItsInterval) {
  struct Row {
    const char* path;
    double min, max;
    bool min_open, max_open;
  };
  // bloom.levels has no row because block_of writes doubles, and a value such as 1.0 is a type
  // finding for that integer key before its range is looked at. A new row must name a setting that
  // takes a single floating-point number.
  const Row rows[] = {
      {"dof.blur", 0, 32, false, false},
      {"dof.far.distance", 0.01, 8192, false, false},
      {"dof.far.transition", 0, 8192, false, false},
      {"dof.near.distance", 0.01, 8192, false, false},
      {"dof.near.transition", 0, 8192, false, false},
      {"dof.band.center", 0, 1, false, false},
      {"dof.band.width", 0, 1, false, false},
      {"dof.band.feather", 0, 1, false, false},
      {"bloom.threshold", 0, 64, false, false},
      {"bloom.soft_knee", 0, 1, false, false},
      {"bloom.intensity", 0, 8, false, false},
      {"bloom.radius", 1, 512, false, false},
      {"exposure", -16, 16, false, false},
      {"tonemap.knee", 0, 1, false, true},
      {"tonemap.white", 1, 64, true, false},
      {"above_ui.bloom.intensity", 0, 8, false, false},
      {"screen.chromatic_aberration.intensity", 0, 1, false, false},
      {"screen.color_adjust.brightness", 0, 4, false, false},
      {"screen.color_adjust.contrast", 0, 4, false, false},
      {"screen.color_adjust.saturation", 0, 4, false, false},
      {"screen.lut.contribution", 0, 1, false, false},
      {"screen.vignette.intensity", 0, 1, false, false},
      {"screen.vignette.radius", 0, 1, false, true},
      {"screen.vignette.roundness", 0, 1, false, false},
      {"screen.grain.intensity", 0, 1, false, false},
      {"screen.grain.size", 0.5, 64, false, false},
  };
  // {"a":{"b":{"c":v}}} for the path a.b.c.
  auto block_of = [](const std::string& path, double v) {
    // Starts with the bare number and wraps it from the last name outwards. For "dof.far.distance"
    // and 0.01 the passes give {"distance":0.01}, then {"far":{...}}, then {"dof":{...}}.
    json value = v;
    size_t end = path.size();
    while (true) {
      // end is the position of the dot handled last, so searching from end - 1 steps over it. In
      // "dof.far.distance" end goes 16, 7, 3, and the search from 2 finds no dot, which ends the
      // loop. A path must not begin with a dot: end would become 0 and end - 1 would wrap round.
      const size_t dot = path.rfind('.', end - 1);
      // The name runs from just after the dot up to end. With the dot at 3 and end at 7 it is 7 -
      // 4 = 3 characters from position 4, "far". Without a dot it is everything before end.
      const std::string key = path.substr(dot == std::string::npos ? 0 : dot + 1, end - (dot == std::string::npos ? 0 : dot + 1));
      // The library reads a braced list of pairs that start with a string as an object, so this
      // makes an object with one key, not an array.
      value = json{{key, value}};
      if (dot == std::string::npos) break;
      end = dot;
    }
    return value.dump();
  };
  // Six decimals, as the findings print their numbers: 0.01 becomes 0.010000. The expected
  // messages are compared whole, so both sides must format alike.
  auto f = [](double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", v);
    return std::string(buf);
  };
  for (const Row& r : rows) {
    const std::string interval =
        std::string(r.min_open ? "(" : "[") + f(r.min) + ", " + f(r.max) + (r.max_open ? ")" : "]");
    // A full step of 1 is far larger than any rounding to float, so both values are clearly
    // outside whether the end is open or closed. For screen.grain.size they are -0.5 and 65.
    for (const double v : {r.min - 1.0, r.max + 1.0}) {
      const Parsed p = parse(block_of(r.path, v));
      ASSERT_EQ(p.findings.size(), 1u) << r.path << " = " << v;
      EXPECT_EQ(p.findings[0].code, "scene.post.range") << r.path << " = " << v;
      EXPECT_EQ(p.findings[0].message, "'post." + std::string(r.path) + "' = " + f(v) + " is outside " + interval)
          << r.path;
    }
    // The exact end is the delicate value. 0.01 has no exact binary form and 0.01f is slightly
    // below the double 0.01, so a value narrowed to float before the comparison would be rejected
    // here. A dof block without a mode still parses as ok, because completeness is left to
    // check_dof_complete.
    EXPECT_EQ(parse(block_of(r.path, r.min)).ok, !r.min_open) << r.path << " at its lower end";
    EXPECT_EQ(parse(block_of(r.path, r.max)).ok, !r.max_open) << r.path << " at its upper end";
  }
}

TEST(PostBlock, AnOperatorFromAnotherEngineGetsItsHint) {
  const Parsed p = parse(R"({"tonemap":{"operator":"reinhard"}})");
  ASSERT_EQ(p.findings.size(), 1u);
  EXPECT_EQ(p.findings[0].code, "scene.post.operator");
  const std::string& m = p.findings[0].message;
  // rfind with position 0 can match only at the start, so a result of 0 means "begins with this
  // text". The hint that follows is left open, apart from its closing bracket checked below.
  EXPECT_EQ(m.rfind("'post.tonemap.operator' must be \"clamp\", \"knee\", \"aces\", \"agx\" or \"neutral\"", 0), 0u) << m;
  EXPECT_EQ(m.back(), ')') << m;
}

TEST(PostBlock, ChecksOnLayeredSettings) {
  ConfigDiagnostics list;
  const PostBlockContext scene = scene_post_context(list);
  PostSettings s;
  s.dof.declared = true;
  s.dof.enabled = true;
  // The mode is marked as named but its value is left at the default. The message expected below
  // speaks of tilt_shift, so this case relies on that being the default of DofMode in the
  // settings.
  s.dof.has_mode = true;
  EXPECT_FALSE(check_dof_complete(s, scene));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].code, "scene.post.incomplete");
  EXPECT_EQ(list[0].key, "post.dof.band");
  EXPECT_EQ(list[0].message,
            "'post.dof' switches depth of field on, but the tilt_shift mode has no `band` (tilt_shift_without_band)");
  EXPECT_EQ(list[0].fix.rfind("write \"band\": {", 0), 0u);
  // Declared off, it is accepted as it is.
  s.dof.enabled = false;
  EXPECT_TRUE(check_dof_complete(s, scene));

  // Each incomplete status points at the key to write, in the project's words too.
  struct Incomplete {
    bool has_mode;
    DofMode mode;
    const char* key;
    const char* message;
    const char* fix_start;
  };
  // The first row holds depth as its mode but has_mode is false. It must report the missing mode
  // and not the missing zones, so the flag is judged before the mode value is used.
  const Incomplete incomplete[] = {
      {false, DofMode::depth, "rendering.post.dof.mode",
       "'rendering.post.dof' switches depth of field on, but no layer names its mode (no_mode)", "write \"mode\": "},
      {true, DofMode::depth, "rendering.post.dof",
       "'rendering.post.dof' switches depth of field on, but the depth mode has neither `far` nor `near` to blur "
       "(depth_without_far_or_near)",
       "write \"far\": {"},
  };
  for (const Incomplete& c : incomplete) {
    // A fresh list for each row keeps the count of one exact and leaves the scene list above
    // untouched.
    ConfigDiagnostics project_list;
    PostSettings d;
    d.dof.declared = d.dof.enabled = true;
    d.dof.has_mode = c.has_mode;
    d.dof.mode = c.mode;
    EXPECT_FALSE(check_dof_complete(d, project_post_context(project_list))) << c.key;
    ASSERT_EQ(project_list.size(), 1u) << c.key;
    EXPECT_EQ(project_list[0].code, "project.rendering.incomplete");
    EXPECT_EQ(project_list[0].key, c.key);
    EXPECT_EQ(project_list[0].message, c.message);
    EXPECT_EQ(project_list[0].fix.rfind(c.fix_start, 0), 0u) << project_list[0].fix;
    EXPECT_NE(project_list[0].fix.find(", or \"enabled\": false to declare it off"), std::string::npos);
  }

  // The list still holds the band finding from the start of the test, and the check adds to the
  // list, so the count of one below needs it emptied.
  list.clear();
  PostOverrides layer;
  // The two arguments play different parts. The layer tells which tonemap values were written
  // here, and the merged settings tell which operator is in effect. Only the knee is written, so
  // only the knee can be reported.
  layer.tonemap_knee = 0.7f;
  PostSettings layered;
  check_tonemap_unused(layer, layered, scene);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].code, "scene.post.unused");
  EXPECT_EQ(list[0].key, "post.tonemap.knee");
  EXPECT_NE(list[0].message.find("the operator here is \"clamp\" (the default). aces"), std::string::npos);
  // Under another operator both values are reported, knee first, without "(the default)".
  layer.tonemap_white = 8.0f;
  // Only the merged settings change operator; the layer still names none. The words "(the
  // default)" must disappear all the same, so they follow the operator in effect and not whether
  // this layer wrote it.
  layered.tonemap_operator = TonemapOperator::aces;
  list.clear();
  check_tonemap_unused(layer, layered, scene);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].key, "post.tonemap.knee");
  EXPECT_EQ(list[1].key, "post.tonemap.white");
  EXPECT_NE(list[1].message.find("the operator here is \"aces\". aces"), std::string::npos) << list[1].message;
  // The fix names the key without its path and repeats the current operator, so it is compared in
  // full for the second finding.
  EXPECT_EQ(list[1].fix,
            "remove 'white', or write \"operator\": \"knee\" to use it. To brighten or darken under aces use "
            "post.exposure (stops)");
  // The knee operator is the one that uses both values, so the same layer that gave two findings
  // under aces must now give none.
  layered.tonemap_operator = TonemapOperator::knee;
  list.clear();
  check_tonemap_unused(layer, layered, scene);
  EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace game
