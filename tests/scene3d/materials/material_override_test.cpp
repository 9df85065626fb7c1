// Material overrides of a glTF mesh node: the keys' checks, the re-keying of
// a block's diagnostic and which override draws a surface.
#include "scene3d/materials/material_override.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace game {
namespace {

using Json = nlohmann::json;

// The position in the vector is the surface index, so this is a mesh of two surfaces whose second
// material has no name. The expected texts further down spell this list out as "0 = 'Body', 1 =
// (unnamed)", so a changed name here has to be changed in those strings too.
const std::vector<std::string> kBodyAndUnnamed = {"Body", ""};
// Surface 1 has the name that one case writes as its key, which lets the fix text point from
// 'Glass' to index 1.
const std::vector<std::string> kWithGlass = {"Body", "Glass"};

TEST(MaterialOverride, DescribeSurfaces) {
  // A name is put in quotes and an empty one becomes (unnamed) without quotes, so a material
  // really called "(unnamed)" would still look different.
  EXPECT_EQ(describe_surfaces(kBodyAndUnnamed), "0 = 'Body', 1 = (unnamed)");
  // No surfaces gives an empty text, not a placeholder.
  EXPECT_EQ(describe_surfaces({}), "");
}

TEST(MaterialOverride, BothKeysGiveEntriesNodeWideFirst) {
  // Key "1" is written before "0" on purpose. The default nlohmann object keeps its keys sorted,
  // so the entries are expected as node-wide, 0, 1 whatever the order in the text. The document is
  // a named variable because the entries point into it.
  const Json node = Json::parse(R"({
    "material_override": "assets/materials/stone.material3d.json",
    "surface_material_override": {"1": {"albedo_color": [1, 0, 0, 1]}, "0": {"$extends": "x.material3d.json"}}
  })");
  // The leftover entry shows that the parser replaces the content of the vector: three entries are
  // expected below, not four.
  std::vector<MaterialOverrideEntry> entries = {{"stale", 7, nullptr}};
  Scene3DDiag d;
  // ASSERT stops the test here on failure, since the lines below index into the vector and would
  // read past its end.
  ASSERT_TRUE(parse_material_override(node, kBodyAndUnnamed, entries, d)) << d.detail;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].label, "material_override");
  // The node-wide entry belongs to no single surface and carries -1, a value no real surface index
  // can have.
  EXPECT_EQ(entries[0].surface, -1);
  // This compares addresses, not contents: the entry refers to the value inside the node's JSON,
  // so that JSON must outlive the entries and stay unchanged while they are in use.
  EXPECT_EQ(entries[0].value, &node["material_override"]);
  EXPECT_EQ(entries[1].label, "surface_material_override.0");
  EXPECT_EQ(entries[1].surface, 0);
  EXPECT_EQ(entries[2].label, "surface_material_override.1");
  EXPECT_EQ(entries[2].surface, 1);
  // Compared by content through the pointer, which proves that key "1" kept its own value when the
  // two keys changed places.
  EXPECT_EQ(*entries[2].value, Json::parse(R"({"albedo_color": [1, 0, 0, 1]})"));

  entries.clear();
  // A node without either key is a success with no entries. The temporary JSON dies at the end of
  // this statement, which is harmless here because no entry points into it.
  EXPECT_TRUE(parse_material_override(Json::parse(R"({"mesh": "a.glb"})"), kBodyAndUnnamed, entries, d));
  EXPECT_TRUE(entries.empty());
}

TEST(MaterialOverride, KeyAndValueChecks) {
  // Expected for the malformed keys in the table, apart from the one that matches a material name
  // and gets a hint of its own. The surface list inside it is that of kBodyAndUnnamed, so it fits
  // only cases using that mesh.
  const std::string kNotAnIndexFix =
      "key it by the surface index as a decimal string (\"0\", \"1\"); the mesh's surfaces: 0 = 'Body', 1 = "
      "(unnamed) (inspect-scene surface_materials lists them)";
  // Common start of the fix for a value of the wrong type. The number case expects it as it is,
  // while the null case and the node-wide case each append a different ending.
  const std::string kW =
      "write a 3D material block \u2014 inline {\"albedo_color\": [0.2, 0.2, 0.22, 1], \"metallic\": 1, "
      "\"roughness\": 0.35} (the keys a primitive mesh's `material` takes), a *.material3d.json path, or "
      "{\"$extends\": \"<path>.material3d.json\", <keys>}";
  struct Case {
    const char* node;
    // Points at one of the two lists at the top, which live as long as the program, so the table
    // may hold plain pointers.
    const std::vector<std::string>* surfaces;
    const char* code;  // empty: accepted
    const char* key;
    std::string detail;
    std::string fix;  // empty: not checked
  };
  // Two failures are kept apart: a key that is not a plain decimal index is "invalid", and a
  // well-formed index not below the surface count is "out_of_range". With two surfaces "1" passes
  // and "2" is the first one out of range, while "01", "-1", "1.0" and "" are not indices at all.
  // Length counts too: the nine digits of 999999999 still read as an index, the ten of 1234567890
  // do not. An empty object passes, so this step looks at the type of a value and not at its keys.
  const Case cases[] = {
      {R"({"surface_material_override": {"1": {}}})", &kBodyAndUnnamed, "", "", "", ""},
      {R"({"surface_material_override": {"0": "a.material3d.json"}})", &kBodyAndUnnamed, "", "", "", ""},
      {R"({"surface_material_override": {"2": {}}})", &kBodyAndUnnamed,
       "scene3d.surface_material_override.out_of_range", "surface_material_override.2",
       "surface 2 does not exist: the mesh has 2 surface(s): 0 = 'Body', 1 = (unnamed)",
       "use an index below 2 (inspect-scene surface_materials lists the surfaces), or \"material_override\" for "
       "every surface"},
      {R"({"surface_material_override": {"01": {}}})", &kBodyAndUnnamed, "scene3d.surface_material_override.invalid",
       "surface_material_override.01", "'01' is not a surface index", kNotAnIndexFix},
      {R"({"surface_material_override": {"-1": {}}})", &kBodyAndUnnamed, "scene3d.surface_material_override.invalid",
       "surface_material_override.-1", "'-1' is not a surface index", kNotAnIndexFix},
      {R"({"surface_material_override": {"1.0": {}}})", &kBodyAndUnnamed,
       "scene3d.surface_material_override.invalid", "surface_material_override.1.0", "'1.0' is not a surface index",
       kNotAnIndexFix},
      {R"({"surface_material_override": {"": {}}})", &kBodyAndUnnamed, "scene3d.surface_material_override.invalid",
       "surface_material_override.", "'' is not a surface index", kNotAnIndexFix},
      {R"({"surface_material_override": {"1234567890": {}}})", &kBodyAndUnnamed,
       "scene3d.surface_material_override.invalid", "surface_material_override.1234567890",
       "'1234567890' is not a surface index", kNotAnIndexFix},
      {R"({"surface_material_override": {"999999999": {}}})", &kBodyAndUnnamed,
       "scene3d.surface_material_override.out_of_range", "surface_material_override.999999999",
       "surface 999999999 does not exist: the mesh has 2 surface(s): 0 = 'Body', 1 = (unnamed)", ""},
      {R"({"surface_material_override": {"Glass": {}}})", &kWithGlass, "scene3d.surface_material_override.invalid",
       "surface_material_override.Glass", "'Glass' is not a surface index",
       "surface 1 draws the glTF material 'Glass': write \"1\" (a surface is named by its index, godot's "
       "surface_material_override/<i>)"},
      // "10" sorts before "2": the first bad key in byte order is reported.
      {R"({"surface_material_override": {"2": 5, "10": {}}})", &kBodyAndUnnamed,
       "scene3d.surface_material_override.out_of_range", "surface_material_override.10",
       "surface 10 does not exist: the mesh has 2 surface(s): 0 = 'Body', 1 = (unnamed)", ""},
      {R"({"surface_material_override": {"1": null}})", &kBodyAndUnnamed,
       "scene3d.surface_material_override.invalid", "surface_material_override.1",
       "'surface_material_override.1' must be a material object or a *.material3d.json path, got null",
       kW + " \u2014 or remove the key (no override = the file's material)"},
      {R"({"surface_material_override": {"1": 3}})", &kBodyAndUnnamed, "scene3d.surface_material_override.invalid",
       "surface_material_override.1",
       "'surface_material_override.1' must be a material object or a *.material3d.json path, got 3", kW},
      {R"({"surface_material_override": [{}]})", &kBodyAndUnnamed, "scene3d.surface_material_override.invalid",
       "surface_material_override",
       "'surface_material_override' must be an object {\"<surface index>\": <material>}, got [{}]",
       "key it by the surface index (the mesh's surfaces: 0 = 'Body', 1 = (unnamed)): "
       "\"surface_material_override\": {\"1\": <material>}"},
      {R"({"material_override": [1, 0, 0, 1]})", &kBodyAndUnnamed, "scene3d.material_override.invalid",
       "material_override",
       "'material_override' must be a material object or a *.material3d.json path, got [1,0,0,1]",
       kW + " (it replaces the material of every surface)"},
  };
  for (const Case& c : cases) {
    std::vector<MaterialOverrideEntry> entries;
    // A fresh record for each case matters: accepted rows expect an empty code, key and detail, so
    // a success must leave the diagnostic untouched.
    Scene3DDiag d;
    // The parsed JSON is a temporary that is gone after this line, so nothing below may follow the
    // value pointers in `entries`.
    const bool ok = parse_material_override(Json::parse(c.node), *c.surfaces, entries, d);
    // The first character of an empty C string is its terminator, so success is expected exactly
    // for the rows without a code.
    EXPECT_EQ(ok, *c.code == '\0') << c.node;
    EXPECT_EQ(d.code, c.code) << c.node;
    EXPECT_EQ(d.key, c.key) << c.node;
    EXPECT_EQ(d.detail, c.detail) << c.node;
    if (!c.fix.empty()) {
      EXPECT_EQ(d.fix, c.fix) << c.node;
    }
  }
}

TEST(MaterialOverride, RefusedWhereThereIsNoFileMaterial) {
  Scene3DDiag d;
  // Only the two override keys are looked for, so a plain `material` passes.
  EXPECT_TRUE(refuse_material_override_keys(Json::parse(R"({"material": {}})"), kOverrideOnPrimitive,
                                            kOverrideOnPrimitiveFix, d));
  // Both values are empty objects, which the parser would accept as such: here the presence of a
  // key is enough to refuse it. The surface key comes first in the text, yet the node-wide one is
  // reported.
  EXPECT_FALSE(refuse_material_override_keys(
      Json::parse(R"({"surface_material_override": {}, "material_override": {}})"), kOverrideOnPrimitive,
      kOverrideOnPrimitiveFix, d));
  EXPECT_EQ(d.code, "scene3d.material_override.unsupported") << "the first of the two keys";
  EXPECT_EQ(d.key, "material_override");
  EXPECT_EQ(d.detail, "'material_override' replaces a glTF mesh's file materials; a primitive mesh has none to replace");
  EXPECT_EQ(d.fix, kOverrideOnPrimitiveFix);

  // The owner phrase brings its own article and goes into the detail as given: "a Sprite3D" gives
  // "a Sprite3D has none to replace". The record still holds the previous failure, so the call
  // also has to overwrite every field checked below.
  EXPECT_FALSE(refuse_material_override_keys(Json::parse(R"({"surface_material_override": {}})"),
                                             std::string("a ") + "Sprite3D", kOverrideOnNodeTypeFix, d));
  EXPECT_EQ(d.code, "scene3d.surface_material_override.unsupported");
  EXPECT_EQ(d.detail,
            "'surface_material_override' replaces a glTF mesh's file materials; a Sprite3D has none to replace");
  // Written out in full, so this line pins the wording of kOverrideOnNodeTypeFix, while the
  // primitive case above compares its fix only with the constant itself.
  EXPECT_EQ(d.fix, "only a MeshInstance3D whose `mesh` is a glTF file takes it");
}

TEST(MaterialOverride, RekeyOntoTheEntryLabel) {
  Scene3DDiag d;
  // A diagnostic as it looks when the block is called "material". The user wrote it under another
  // key, so the path must be renamed in the key, the detail and the fix alike.
  make_scene3d_diag(d, "scene3d.material.invalid", "material.albedo_color",
                    "'material.albedo_color' must be [r, g, b, a], got [1]", "fix material.albedo_color ([r, g, b, a])");
  rekey_material_diag("surface_material_override.3", d);
  // The leading "material" gives way to the label and the rest of the path stays:
  // material.albedo_color becomes surface_material_override.3.albedo_color.
  EXPECT_EQ(d.key, "surface_material_override.3.albedo_color");
  EXPECT_EQ(d.detail, "'surface_material_override.3.albedo_color' must be [r, g, b, a], got [1]");
  // The path stands here without quotes and is still renamed. The new label itself contains
  // "material", and that part must not be replaced a second time.
  EXPECT_EQ(d.fix, "fix surface_material_override.3.albedo_color ([r, g, b, a])");

  // Here the key is the bare root, so the result is the label alone with no dot after it, while
  // the fix names a path below the root. Both forms have to be handled in one call.
  make_scene3d_diag(d, "scene3d.material.invalid", "material", "'material' must be an object, got 3",
                    "write 'material.albedo_color' here");
  rekey_material_diag("material_override", d);
  EXPECT_EQ(d.key, "material_override");
  EXPECT_EQ(d.detail, "'material_override' must be an object, got 3");
  EXPECT_EQ(d.fix, "write 'material_override.albedo_color' here");

  // The key is not under "material" and stays, but the texts are still rewritten. Only the whole
  // quoted word counts: 'materials' has one more letter before its closing quote and is left
  // alone.
  make_scene3d_diag(d, "scene3d.mesh.invalid", "mesh", "'materials' is not 'material'", "x");
  rekey_material_diag("material_override", d);
  EXPECT_EQ(d.key, "mesh") << "another key stays";
  EXPECT_EQ(d.detail, "'materials' is not 'material_override'");
}

TEST(MaterialOverride, ReplaceAll) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* replacement;
    const char* result;
  };
  // An empty pattern must return the text unchanged, because it would match at every position and
  // the search would never advance. An empty replacement deletes: "abab" without "ab" leaves
  // nothing.
  const Case cases[] = {
      {"a.a.a", "a", "b", "b.b.b"},
      {"aa", "a", "aa", "aaaa"},  // a replacement holding the pattern does not loop
      {"abc", "", "x", "abc"},
      {"abab", "ab", "", ""},
      {"xyz", "q", "r", "xyz"},
  };
  for (const Case& c : cases) {
    std::string s = c.text;
    // The text is edited in place, hence the copy into a string of its own.
    replace_all(s, c.pattern, c.replacement);
    EXPECT_EQ(s, c.result) << c.text;
  }
}

TEST(MaterialOverride, Choice) {
  // The four calls cover every combination. The first argument says whether a node-wide override
  // exists, the second whether the surface has its own. Node-wide wins whenever it is present, and
  // the file's material is used only when both are missing.
  EXPECT_EQ(override_choice(true, true), kOverrideUseNodeWide);
  EXPECT_EQ(override_choice(true, false), kOverrideUseNodeWide);
  EXPECT_EQ(override_choice(false, true), kOverrideUseSurface);
  EXPECT_EQ(override_choice(false, false), kOverrideUseFile);
}

}  // namespace
}  // namespace game
