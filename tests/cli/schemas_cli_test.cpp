// The JSON Schemas under schemas/ that fix texts send authors to: each says
// what the engine reads, no more and no less.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "cli_helpers.h"
#include "core/feature_manifest.h"
#include "scene3d/gridmap/grid_map_keys.h"
#include "scene3d/materials/material_block_3d.h"
#include "scene3d/meshes/mesh_library_file.h"
#include "scene3d/skeleton/bone_map_3d.h"
#include "particles/particles_resource.h"
#include "scene/nodes2d/tile_map_documents.h"
#include "scene3d/terrain/terrain_data_file.h"
#include "world/world_manifest.h"

namespace {

using nlohmann::json;

// Reads one schema of the checkout named by TAVRIC_SOURCE_DIR. The checks are EXPECT and not
// ASSERT because gtest's ASSERT macros return void and cannot stand in a function with a result.
// The `$id` must repeat the file name, so a new schema has to carry it.
json schema(const std::string& name) {
  std::ifstream in(std::filesystem::path(TAVRIC_SOURCE_DIR) / "schemas" / name);
  EXPECT_TRUE(in.good()) << name;
  // The false turns exceptions off: text that does not parse gives a discarded value, which is not
  // an object, so the next check names the file.
  json j = json::parse(in, nullptr, false);
  EXPECT_TRUE(j.is_object()) << name;
  EXPECT_EQ(j.value("$id", ""), name);
  return j;
}

// Gives the keys as a set, so two objects compare by their keys alone, whatever their order or
// values. A null has no entries and gives the empty set.
std::set<std::string> keys_of(const json& object) {
  std::set<std::string> out;
  for (auto it = object.begin(); it != object.end(); ++it) out.insert(it.key());
  return out;
}

// Repeated entries fold into one. An element that is not a string makes get throw, which fails the
// calling test.
std::set<std::string> strings_of(const json& array) {
  std::set<std::string> out;
  for (const json& v : array) out.insert(v.get<std::string>());
  return out;
}

// The type enum is exactly the set the node factory builds: every class of
// the engine's declarations (and every enum entry) is put in a scene of its
// own, and the sweep says which types are unknown.
TEST(Schemas, SceneTypeEnumIsTheFactorysTypes) {
  // The schemas are held const throughout these tests: operator[] on a const json adds nothing, so
  // each key looked up by it has to be in the schema already.
  const json s = schema("scene.json");
  const std::set<std::string> listed = strings_of(s["definitions"]["node"]["properties"]["type"]["enum"]);
  // Starting from the listed types puts a schema entry that no class declares into the sweep as
  // well. The declarations then add the classes the schema may have left out, so the final
  // comparison works in both directions.
  std::set<std::string> candidates = listed;
  std::ifstream defs(std::filesystem::path(TAVRIC_SOURCE_DIR) / "schemas/luau/engine_defs.d.luau");
  for (std::string line; std::getline(defs, line);) {
    // The prefix is 14 characters long, so "declare class Foo extends Bar" leaves "Foo extends
    // Bar", cut at the first space to "Foo". With no space find gives npos and the whole rest is
    // the name.
    if (line.rfind("declare class ", 0) != 0) continue;
    const std::string rest = line.substr(14);
    candidates.insert(rest.substr(0, rest.find(' ')));
  }
  candidates.insert("Sprite");  // another engine's spelling: never a type
  testkit::TempDir project;
  project.write("project.json", R"({"main_scene": "scenes/main.json"})");
  project.write("scenes/main.json", R"({"nodes": []})");
  for (const std::string& type : candidates) {
    // Writes {"nodes": [{"type": ..., "name": "n"}]}: the innermost braces make the node object,
    // the pair around them the array of one. The main scene stays empty, so the types come in only
    // through --all-scenes.
    project.write("scenes/types/" + type + ".json", json({{"nodes", {{{"type", type}, {"name", "n"}}}}}).dump());
  }
  // The report has to be one line of JSON on stdout. The exit code is not looked at, as the sweep
  // is meant to bring up at least one unknown type; stderr is cut to 3000 characters in the
  // failure text.
  const auto r = cli::run({"--project", project.path().string(), "--validate", "--all-scenes"});
  ASSERT_EQ(r.out_lines().size(), 1u) << r.err.substr(0, 3000);
  const json report = json::parse(r.out_lines()[0]);
  std::set<std::string> unknown;
  for (const json& d : report["diagnostics"]) {
    // The diagnostic's own `type` field ties it to its candidate, so other findings about these
    // bare nodes, such as a key one of them lacks, do not count against the type.
    if (d.value("code", "") == "scene.node_type.unknown") unknown.insert(d.value("type", ""));
  }
  // Without this stop, a run that checked no scene would report nothing unknown and every
  // candidate would pass as accepted.
  ASSERT_TRUE(unknown.count("Sprite")) << "the sweep did not reach the scenes";
  std::set<std::string> accepted;
  for (const std::string& type : candidates) {
    if (!unknown.count(type)) accepted.insert(type);
  }
  // A type listed but not built shows up only on the left, one built but not listed only on the
  // right.
  EXPECT_EQ(listed, accepted);
}

// Every scene of the examples and the docs is valid under the schema's per-
// type keys, keys it does not list are let through, and a key of the wrong
// JSON type is not.
TEST(Schemas, SceneSchemaTakesTheShippedScenes) {
  // The script's output is what the test reads: a lone SKIP without jsonschema, otherwise one line
  // for each violation or wrongly judged case and then "scenes N" as the last line. Files without
  // a top-level "nodes" are passed over. The cases at its end pair a node with whether the schema
  // should take it, so the schema is held to refusing as well as accepting.
  const char* check = R"(
import glob, json, os, sys
try:
    import jsonschema
except ImportError:
    print('SKIP'); sys.exit(0)
root = sys.argv[1]
v = jsonschema.Draft202012Validator(json.load(open(os.path.join(root, 'schemas/scene.json'))))
scenes = 0
for f in sorted(glob.glob(os.path.join(root, 'examples/**/*.json'), recursive=True) +
                glob.glob(os.path.join(root, 'docs/**/*.json'), recursive=True)):
    doc = json.load(open(f))
    if not isinstance(doc, dict) or 'nodes' not in doc:
        continue
    scenes += 1
    for e in v.iter_errors(doc):
        print('%s %s: %s' % (os.path.relpath(f, root), list(e.absolute_path), e.message[:200]))
cases = [({'type': 'Sprite2D', 'flip_h': True, 'made_up': 1}, True), ({'type': 'Sprite2D', 'flip_h': 'yes'}, False),
         ({'type': 'Camera2D', 'zoom': {'x': 2}}, True), ({'type': 'Camera2D', 'zoom': 2}, False),
         ({'type': 'AnimatedSprite2D', 'animations': {'run': {'fps': 'fast'}}}, False),
         ({'type': 'InteractiveMusic', 'stems': [{'name': 'a', 'volume': 'loud'}]}, False),
         ({'type': 'Node2D', 'children': {'-Old': None, 'New': {'type': 'Sprite2D'}}}, True)]
for node, valid in cases:
    if v.is_valid({'nodes': [node]}) != valid:
        print('%s should be %s' % (json.dumps(node), 'valid' if valid else 'refused'))
print('scenes', scenes)
)";
  // The python of the PATH first (the validator may be installed for it
  // alone), then the system's, which the set-up script gives python3-jsonschema.
  auto r = testkit::run_process("/usr/bin/env", {"python3", "-c", check, TAVRIC_SOURCE_DIR});
  // Violations are printed and leave the exit code at 0, as does SKIP; another code means the
  // script itself broke, for instance on a file that is not JSON.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  if (r.out == "SKIP\n" && std::filesystem::exists("/usr/bin/python3")) {
    r = testkit::run_process("/usr/bin/python3", {"-c", check, TAVRIC_SOURCE_DIR});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  if (r.out == "SKIP\n") GTEST_SKIP() << "python3 has no jsonschema";
  const auto lines = r.out_lines();
  ASSERT_FALSE(lines.empty());
  // Everything before the last line is a violation. Comparing with an empty vector, rather than
  // testing the size, prints them all when it fails.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1), std::vector<std::string>{});
  // "scenes " is 7 characters, so "scenes 12" yields 12. The floor keeps the test from passing
  // when the glob patterns match hardly anything.
  EXPECT_GE(std::stoi(lines.back().substr(7)), 5) << lines.back();
}

// The bone names are the profile's; the keys are those the reader takes.
TEST(Schemas, BoneMapSchemaIsTheReadersShape) {
  const json s = schema("bonemap.json");
  const auto profile = cli::run({"--dump-humanoid-profile"});
  std::set<std::string> bones;
  const json dumped = json::parse(profile.out);
  for (const json& b : dumped["bones"]) bones.insert(b["name"].get<std::string>());
  // The same list of bones stands twice in the schema, as the names allowed for keys of `bones`
  // and as the entries of `filter`, and both have to follow the dumped profile.
  EXPECT_EQ(strings_of(s["properties"]["bones"]["propertyNames"]["enum"]), bones);
  EXPECT_EQ(strings_of(s["properties"]["fix_silhouette"]["properties"]["filter"]["items"]["enum"]), bones);

  // Each call starts with a fresh map and fresh diagnostics, so no result depends on an earlier
  // document.
  auto reads = [](const json& file) {
    game::BoneMap3D map;
    std::vector<game::Scene3DDiag> diags;
    return game::read_bone_map(file.dump(), "m.bonemap.json", map, diags);
  };
  // The smallest document used here that reads. The checks below change one thing in a copy of it,
  // so a refusal can be put down to that change.
  const json base = {{"profile", "humanoid"}, {"bones", {{"Hips", "hips"}}}};
  ASSERT_TRUE(reads(base));
  for (const std::string& key : keys_of(s["properties"])) {
    json file = base;
    // Keys the base already has keep their good value; another gets {} if it is fix_silhouette and
    // the string "x" if not. A key added to the schema with a different type needs its own value
    // here.
    if (!file.contains(key)) file[key] = key == "fix_silhouette" ? json::object() : json("x");
    EXPECT_TRUE(reads(file)) << key;
  }
  json extra = base;
  extra["version"] = 1;
  EXPECT_FALSE(reads(extra));
  const json& fix = s["properties"]["fix_silhouette"]["properties"];
  for (const std::string& key : keys_of(fix)) {
    json file = base;
    // The value is chosen from the type the schema gives: true for a boolean, the schema's maximum
    // for a number, and a list with one bone for the rest. The number case thus also shows that
    // the maximum itself is taken.
    file["fix_silhouette"][key] = fix[key]["type"] == "boolean" ? json(true)
                                  : fix[key]["type"] == "number" ? json(fix[key]["maximum"])
                                                                 : json::array({"Hips"});
    EXPECT_TRUE(reads(file)) << key;
  }
  json over = base;
  // Half a unit beyond the maximum, read from the schema, so a limit changed in only one of the
  // two places fails either here or in the loop above.
  over["fix_silhouette"]["threshold"] = fix["threshold"]["maximum"].get<double>() + 0.5;
  EXPECT_FALSE(reads(over));
  json unknown = base;
  unknown["fix_silhouette"]["strength"] = 1;
  EXPECT_FALSE(reads(unknown));
}

// Each cell bound of the schema is where the reader stops taking a value.
TEST(Schemas, GridCellsSchemaBoundsAreTheReaders) {
  const json s = schema("grid_cells.json");
  EXPECT_EQ(keys_of(s["properties"]), (std::set<std::string>{"$schema", "cells"}));
  const json& cell = s["definitions"]["cell"];
  auto reads = [](const json& file) {
    std::vector<game::GridCellSpec3D> cells;
    game::Scene3DDiag diag;
    return game::read_grid_cells_file(file, cells, diag);
  };
  // Five zeros, one for each position the loop may write to. Only position i is moved away from
  // zero, so the verdict is about that one bound.
  const json ok_cell = {0, 0, 0, 0, 0};
  for (size_t i = 0; i < cell["prefixItems"].size(); ++i) {
    const json& item = cell["prefixItems"][i];
    for (const char* bound : {"minimum", "maximum"}) {
      json at = ok_cell, past = ok_cell;
      at[i] = item[bound];
      // One step outside: a minimum of 0 would be tried as 0 and -1, a maximum of 100 as 100 and
      // 101. The first has to read and the second must not, which pins the reader's limit exactly.
      past[i] = item[bound].get<int>() + (std::string(bound) == "minimum" ? -1 : 1);
      EXPECT_TRUE(reads({{"cells", {at}}})) << i << " " << bound;
      EXPECT_FALSE(reads({{"cells", {past}}})) << i << " " << bound;
    }
  }
  // Cells of four and five numbers are taken, as this line's next check and the loop above show;
  // one fewer than minItems and one more than maxItems are refused. The zeros are good values, so
  // only the length can be at fault.
  const size_t min_items = cell["minItems"].get<size_t>(), max_items = cell["maxItems"].get<size_t>();
  EXPECT_TRUE(reads({{"cells", {json::array({1, 2, 3, 4})}}}));
  EXPECT_FALSE(reads({{"cells", {std::vector<int>(min_items - 1, 0)}}}));
  EXPECT_FALSE(reads({{"cells", {std::vector<int>(max_items + 1, 0)}}}));
  // A file with no cells at all is valid, and `$schema` is let through at the top, whereas a
  // foreign key beside `cells` is not.
  EXPECT_TRUE(reads({{"$schema", "../schemas/grid_cells.json"}, {"cells", json::array()}}));
  EXPECT_FALSE(reads({{"cells", json::array()}, {"size", 1}}));
}

// The manifest's own "$schema" names this file, and its objects carry
// exactly the keys the schema lists.
TEST(Schemas, FeatureManifestSchemaDescribesTheManifest) {
  const json s = schema("feature-manifest.json");
  const json manifest = json::parse(game::feature_manifest_json());
  EXPECT_EQ(manifest["$schema"], "../schemas/feature-manifest.json");
  // Together these two comparisons make every property a required one: a manifest key that is only
  // sometimes written could not satisfy both.
  EXPECT_EQ(keys_of(manifest), keys_of(s["properties"]));
  EXPECT_EQ(keys_of(manifest), strings_of(s["required"]));
  const json& feature = s["definitions"]["feature"];
  // An empty list would let the loop below pass without comparing a single feature.
  ASSERT_FALSE(manifest["enabled_features"].empty());
  for (const json& f : manifest["enabled_features"]) {
    EXPECT_EQ(keys_of(f), keys_of(feature["properties"])) << f;
    EXPECT_EQ(keys_of(f), strings_of(feature["required"])) << f;
  }
}

}  // namespace

namespace {

// terrain.json: each key the schema lists is one the reader takes (at each
// level), a key it does not list is refused, and the region size bounds are
// where the reader stops.
TEST(Schemas, TerrainDataSchemaIsTheReadersShape) {
  const json s = schema("terrain_data.json");
  // Only the verdict is passed on; the parsed data and the diagnostic are dropped, so these checks
  // do not depend on message wording.
  auto reads = [](const json& file) {
    game::TerrainDataFile out;
    game::Scene3DDiag diag;
    return game::parse_terrain_json(file, out, diag);
  };
  const json region = {{"location", {0, 0}}, {"heights", "r_0_0.png"}, {"height_range", {-2, 6}}};
  const json far = {{"heights", "far.png"}, {"splat", "far_splat.png"}, {"origin", {0, 0}}, {"step", 4},
                    {"height_range", {-2, 6}}};
  // This document has to carry every key the schema lists, optional ones included, since its keys
  // are compared with the schema's further down. A key added to the schema must be added here too.
  const json full = {{"$schema", "x"},      {"format", 1},  {"region_size", 32},
                     {"regions", {region}}, {"far", far}, {"source", {{"heightmap", "big.png"}}}};
  ASSERT_TRUE(reads(full));
  // `properties` is a reference into the schema `s`, which therefore has to outlive the table. The
  // file is a copy.
  struct Level {
    const char* name;
    json file;              // a whole file
    json::json_pointer at;  // the object of this level in it
    const json& properties;
  };
  const Level levels[] = {
      {"root", full, json::json_pointer(""), s["properties"]},
      {"region", full, json::json_pointer("/regions/0"), s["definitions"]["region"]["properties"]},
      {"far", full, json::json_pointer("/far"), s["definitions"]["far"]["properties"]},
  };
  for (const Level& level : levels) {
    SCOPED_TRACE(level.name);
    // This equality and the successful read of `full` work as a pair: the document holds exactly
    // the listed keys, and the reader took them all, so each listed key is known to the reader.
    EXPECT_EQ(keys_of(level.file.at(level.at)), keys_of(level.properties));
    json foreign = level.file;
    // "heightmap" is a real key, but of `source`, so it is foreign at each of the three levels.
    // Indexing with the pointer writes into the nested object, and the empty pointer means the
    // whole document.
    foreign[level.at]["heightmap"] = "x";
    EXPECT_FALSE(reads(foreign));
  }
  // One key is removed at a time, so each has to be enough on its own to have the file refused.
  // Only the required keys of the root are tried.
  for (const std::string& key : strings_of(s["required"])) {
    json without = full;
    without.erase(key);
    EXPECT_FALSE(reads(without)) << key;
  }
  const json& size = s["properties"]["region_size"];
  for (const char* bound : {"minimum", "maximum"}) {
    json at = full, past = full;
    at["region_size"] = size[bound];
    // The neighbour is worked out in int, so a bound in the schema has to leave room for one step
    // more within that type.
    past["region_size"] = size[bound].get<int>() + (std::string(bound) == "minimum" ? -1 : 1);
    EXPECT_TRUE(reads(at)) << bound;
    EXPECT_FALSE(reads(past)) << bound;
  }
  json step = full;
  // Here only the upper limit is tried, with twice the schema's maximum and not the next number.
  step["far"]["step"] = s["definitions"]["far"]["properties"]["step"]["maximum"].get<int>() * 2;
  EXPECT_FALSE(reads(step));
}

// A world manifest: the keys the schema lists at each level are those the
// reader takes, any other is refused, and the layer names are its layers.
TEST(Schemas, WorldSchemaIsTheManifestReadersShape) {
  const json s = schema("world.json");
  // Stricter than the parser's own result: a manifest that parses but leaves any diagnostic counts
  // as refused. `full` must therefore read without a single finding.
  auto reads = [](const json& file) {
    game::WorldManifest manifest;
    std::vector<game::WorldDiag> diags;
    return game::parse_world_manifest(file, "worlds/field.world.json", manifest, diags) && diags.empty();
  };
  const json layer = {{"$comment", "near"}, {"range", 64}, {"range_margin", 8}, {"directory", "worlds/field/near"},
                      {"cells", {{0, 0}, {1, 0}}}};
  // Carries every key of the schema at each level compared below. The three layers are copies of
  // one object, which is why looking at `collision` alone is enough for the layer level.
  const json full = {{"$schema", "x"},
                     {"$comment", "x"},
                     {"format", 1},
                     {"dimension", "3d"},
                     {"cell_size", 32},
                     {"origin", {0, 0}},
                     {"focus", "Hero"},
                     {"guard", 8},
                     {"layers", {{"collision", layer}, {"visual", layer}, {"hlod", layer}}},
                     {"terrain", {{{"$comment", "x"}, {"node", "Ground"}, {"range", 64}, {"range_margin", 8}}}}};
  ASSERT_TRUE(reads(full));
  struct Level {
    const char* name;
    json::json_pointer at;
    const json& properties;
  };
  const Level levels[] = {
      {"root", json::json_pointer(""), s["properties"]},
      {"layers", json::json_pointer("/layers"), s["properties"]["layers"]["properties"]},
      {"layer", json::json_pointer("/layers/collision"), s["definitions"]["layer"]["properties"]},
      {"terrain", json::json_pointer("/terrain/0"), s["definitions"]["terrain"]["properties"]},
  };
  for (const Level& level : levels) {
    SCOPED_TRACE(level.name);
    EXPECT_EQ(keys_of(full.at(level.at)), keys_of(level.properties));
    json foreign = full;
    // "size" must stay a name that no level of this schema uses; a level that gained it would no
    // longer have a foreign key here.
    foreign[level.at]["size"] = json::object();
    EXPECT_FALSE(reads(foreign));
  }
  for (const std::string& key : strings_of(s["required"])) {
    json without = full;
    without.erase(key);
    EXPECT_FALSE(reads(without)) << key;
  }
  // The loop above covers the root's required keys; those inside a layer and a terrain entry are
  // taken out by hand. Here just one of the three layers loses its cells, and the whole manifest
  // has to be refused for it.
  json no_cells = full;
  no_cells["layers"]["visual"].erase("cells");
  EXPECT_FALSE(reads(no_cells));
  json no_node = full;
  no_node["terrain"][0].erase("node");
  EXPECT_FALSE(reads(no_node));
}

// A material file's keys are the material block's (no terrain key), and the
// enumerations and number bounds the schema gives are where the block reader
// takes and refuses a value.
TEST(Schemas, Material3DSchemaIsTheMaterialBlock) {
  const json s = schema("material3d.json");
  std::set<std::string> keys = keys_of(s["properties"]);
  // These two belong to the file around the block, not to the block, so they come out before the
  // comparison with the engine's key list.
  keys.erase("$schema");
  keys.erase("$extends");
  std::set<std::string> block;
  for (std::string_view k : game::MATERIAL_BLOCK_KEYS) block.insert(std::string(k));
  EXPECT_EQ(keys, block);
  for (std::string_view k : game::TERRAIN_ONLY_KEYS) EXPECT_FALSE(keys.count(std::string(k))) << k;
  // Taken under one of the two shading models (specular is lambert's, metallic pbr's).
  auto reads = [](const json& material) {
    // The last argument switches the shading model. With the two calls joined by "or", a value
    // counts as taken if either model takes it and as refused only if both do.
    game::MaterialSpec3D out;
    game::Scene3DDiag diag;
    return game::parse_material_3d(material, out, diag, true) || game::parse_material_3d(material, out, diag, false);
  };
  ASSERT_TRUE(reads(json::object()));
  // The empty block above reads, so no key is required; "albedo" shows that an unlisted name is
  // refused and not skipped.
  EXPECT_FALSE(reads({{"albedo", {1, 1, 1, 1}}}));
  size_t checked = 0;
  for (const std::string& key : keys) {
    const json& p = s["properties"][key];
    SCOPED_TRACE(key);
    if (p.contains("enum")) {
      for (const json& v : p["enum"]) EXPECT_TRUE(reads({{key, v}})) << v;
      // The refused word must not become an entry of any enumeration in this schema.
      EXPECT_FALSE(reads({{key, "sideways"}}));
      ++checked;
    }
    // A key with a minimum is expected to have a maximum as well, as both are read here. For a
    // range of 0 to 1 the values tried are 0 and 1, taken, then -0.5 and 1.5, refused. Half steps
    // serve whole and fractional ranges alike.
    if (p.contains("minimum")) {
      EXPECT_TRUE(reads({{key, p["minimum"]}}));
      EXPECT_TRUE(reads({{key, p["maximum"]}}));
      EXPECT_FALSE(reads({{key, p["minimum"].get<double>() - 0.5}}));
      EXPECT_FALSE(reads({{key, p["maximum"].get<double>() + 0.5}}));
      ++checked;
    }
  }
  // Counts the enumerations and ranges actually tried. If the schema came to state its limits in
  // another form, the branches above would be passed over and this floor would show it.
  EXPECT_GT(checked, 8u);
}

// A MeshLibrary file: the keys at each level are the reader's, the others
// are refused, and the id bounds and enumerations are where it stops.
TEST(Schemas, MeshLibrarySchemaIsTheReadersShape) {
  const json s = schema("mesh_library.json");
  const json& item_schema = s["definitions"]["item"]["properties"];
  // The shading model is fixed to Lambert, so the material in the sample item has to be one that
  // model accepts.
  auto reads = [](const json& file) {
    std::vector<game::MeshLibraryItem3D> items;
    game::Scene3DDiag diag;
    return game::read_mesh_library(file, items, diag, game::ShadingModel::Lambert);
  };
  // Holds every key an item may have, as its keys are compared with the schema's below. `mesh` and
  // `material` appear only as valid samples: their inner keys are not compared in this test.
  const json item = {{"id", 0},
                     {"name", "grass"},
                     {"mesh", {{"primitive", "box"}, {"size", {1, 1, 1}}}},
                     {"material", {{"albedo_color", {1, 1, 1, 1}}}},
                     {"mesh_transform", {{"position", {0, 0, 0}}, {"rotation", {0, 90, 0}}, {"scale", {1, 1, 1}}}},
                     {"collision", "box"},
                     {"cast_shadow", "on"}};
  const json full = {{"$schema", "x"}, {"items", {item}}};
  ASSERT_TRUE(reads(full));
  struct Level {
    const char* name;
    json::json_pointer at;
    const json& properties;
  };
  const Level levels[] = {
      {"root", json::json_pointer(""), s["properties"]},
      {"item", json::json_pointer("/items/0"), item_schema},
      {"mesh_transform", json::json_pointer("/items/0/mesh_transform"), item_schema["mesh_transform"]["properties"]},
  };
  for (const Level& level : levels) {
    SCOPED_TRACE(level.name);
    EXPECT_EQ(keys_of(full.at(level.at)), keys_of(level.properties));
    json foreign = full;
    // "size" is a key inside `mesh`, but foreign to the root, to an item and to a mesh_transform,
    // the three places it is written to.
    foreign[level.at]["size"] = 1;
    EXPECT_FALSE(reads(foreign));
  }
  for (const std::string& key : strings_of(s["definitions"]["item"]["required"])) {
    json without = full;
    without["items"][0].erase(key);
    EXPECT_FALSE(reads(without)) << key;
  }
  // Every entry of the two enumerations is tried in an otherwise complete item, then a word in
  // neither of them.
  for (const char* key : {"collision", "cast_shadow"}) {
    for (const json& v : item_schema[key]["enum"]) {
      json file = full;
      file["items"][0][key] = v;
      EXPECT_TRUE(reads(file)) << key << " " << v;
    }
    json bad = full;
    bad["items"][0][key] = "maybe";
    EXPECT_FALSE(reads(bad)) << key;
  }
  // The id is moved to each bound and then one step past it, with the rest of the item left as it
  // was.
  for (const char* bound : {"minimum", "maximum"}) {
    json at = full, past = full;
    at["items"][0]["id"] = item_schema["id"][bound];
    past["items"][0]["id"] = item_schema["id"][bound].get<int>() + (std::string(bound) == "minimum" ? -1 : 1);
    EXPECT_TRUE(reads(at)) << bound;
    EXPECT_FALSE(reads(past)) << bound;
  }
}

// The tilemap and tileset documents: each schema's keys are the parser's,
// the inline tileset is the file's without "$schema", required keys are
// required, any other key is refused, and the bounds are the parser's.
TEST(Schemas, TileMapAndTilesetSchemasAreTheParsersShape) {
  const json map_schema = schema("tilemap.json");
  const json set_schema = schema("tileset.json");
  auto map_reads = [](const json& file) {
    game::TileMapData out;
    game::TileDiagnostics findings;
    return game::parse_tilemap_document(file, out, findings);
  };
  auto set_reads = [](const json& file) {
    game::TilesetData out;
    game::TileDiagnostics findings;
    return game::parse_tileset_document(file, out, findings);
  };
  // Carries every key of the tileset schema, and the inline form is derived from it, so a new
  // tileset key is added once, here, and reaches both comparisons.
  const json set = {{"$schema", "x"},    {"texture", "tiles.png"}, {"tile_size", {16, 16}},
                    {"columns", 8},      {"margin", {0, 0}},       {"separation", {1, 1}}};
  json inline_set = set;
  inline_set.erase("$schema");
  // Two cells go with the size of 2 by 1. A change to one has to keep the other in step.
  const json map = {{"$schema", "x"}, {"tile_size", {16, 16}}, {"size", {2, 1}}, {"tileset", inline_set},
                    {"cells", {0, -1}}};
  ASSERT_TRUE(set_reads(set));
  ASSERT_TRUE(map_reads(map));
  EXPECT_EQ(keys_of(set), keys_of(set_schema["properties"]));
  EXPECT_EQ(keys_of(map), keys_of(map_schema["properties"]));
  EXPECT_EQ(keys_of(inline_set), keys_of(map_schema["definitions"]["tileset"]["properties"]));
  // `file` and `required` refer to documents that live to the end of the test. The reader is a
  // std::function because the two lambdas have different types and could not share a plain member.
  struct Doc {
    const char* name;
    const json& file;
    const json& required;
    std::function<bool(const json&)> reads;
  };
  const Doc docs[] = {{"tileset", set, set_schema["required"], set_reads},
                      {"tilemap", map, map_schema["required"], map_reads}};
  for (const Doc& d : docs) {
    SCOPED_TRACE(d.name);
    json foreign = d.file;
    foreign["width"] = 3;
    EXPECT_FALSE(d.reads(foreign));
    for (const std::string& key : strings_of(d.required)) {
      json without = d.file;
      without.erase(key);
      EXPECT_FALSE(d.reads(without)) << key;
    }
  }
  json inline_schema = map;
  inline_schema["tileset"]["$schema"] = "x";
  EXPECT_FALSE(map_reads(inline_schema)) << "the inline tileset takes no $schema";
  // A tileset may also be given as a path. This test writes no such file: the document is judged
  // by its shape.
  json path = map;
  path["tileset"] = "tiles.tileset.json";
  EXPECT_TRUE(map_reads(path));
  // The array keeps its two entries and only the first goes to the minimum or one below it, so the
  // length cannot be what is refused.
  const json& cell = map_schema["properties"]["cells"]["items"];
  json lowest = map, below = map;
  lowest["cells"] = {cell["minimum"], 0};
  below["cells"] = {cell["minimum"].get<int>() - 1, 0};
  EXPECT_TRUE(map_reads(lowest));
  EXPECT_FALSE(map_reads(below));
  // One below the schema's minimum for `columns`, again read from the schema so the two cannot
  // drift apart.
  json no_columns = set;
  no_columns["columns"] = set_schema["properties"]["columns"]["minimum"].get<int>() - 1;
  EXPECT_FALSE(set_reads(no_columns));
  // Zero is allowed for a margin but not for a side of a tile; one zero side is enough for a
  // refusal.
  json zero_margin = set, zero_tile = set;
  zero_margin["margin"] = {0, 0};
  zero_tile["tile_size"] = {0, 16};
  EXPECT_TRUE(set_reads(zero_margin));
  EXPECT_FALSE(set_reads(zero_tile));
}

// A particle resource, module by module: every key the schema lists is one
// its module reads (never an unknown key in either dimension), and a key it
// does not list is an unknown key of that module (in the dimension that
// reads the module).
TEST(Schemas, ParticlesSchemaListsEachModulesKeys) {
  const json s = schema("particles.json");
  // Whether `doc` (under both dimensions) reports `key` as unknown.
  auto unknown_in = [](json doc, const std::string& key) {
    int dims = 0;
    for (const char* dim : {"2d", "3d"}) {
      doc["dimension"] = dim;
      game::ParticlesResource out;
      game::ParticleDiags diags;
      game::parse_particles_document(doc, out, diags);
      for (const game::ParticleDiag& d : diags) {
        // Matches the wording of the message, closing quote included, so a longer key that begins
        // alike is not mistaken for this one. If the wording changed, the checks for 0 would still
        // hold, and the ones for the foreign key would fail and show it.
        if (d.code == "particles.unknown_key" && d.message.find("unknown key '" + key + "'") != std::string::npos) {
          ++dims;
          break;
        }
      }
    }
    return dims;
  };
  // Used as the value of every key tried. It need not be a valid one: the test asks only whether
  // the name is known, and complaints about the value are not counted.
  const json junk = json::object({{"?", 1}});
  // Each object of the schema with its place in a document.
  struct Place {
    std::string name;
    json::json_pointer at;
    json properties;
  };
  std::vector<Place> places = {{"document", json::json_pointer(""), s["properties"]}};
  // One level down only: a property that is itself an object with listed keys is a module. Deeper
  // objects, array items and the variants of `shape` are not reached this way and are added below.
  for (const auto& [name, module] : s["properties"].items()) {
    if (module.contains("properties")) places.push_back({name, json::json_pointer("/" + name), module["properties"]});
  }
  for (const char* sub : {"stretched", "material"}) {
    places.push_back({std::string("renderer.") + sub, json::json_pointer(std::string("/renderer/") + sub),
                      s["properties"]["renderer"]["properties"][sub]["properties"]});
  }
  places.push_back({"burst", json::json_pointer("/emission/bursts/0"), s["definitions"]["burst"]["properties"]});
  // Each shape has its own set of keys, so each becomes a place of its own, named after its
  // `type`.
  for (const json& shape : s["definitions"]["shape"]["oneOf"]) {
    Place p{"shape " + shape["properties"]["type"]["const"].get<std::string>(), json::json_pointer("/shape"),
            shape["properties"]};
    places.push_back(p);
  }
  for (const Place& p : places) {
    SCOPED_TRACE(p.name);
    json base = json::object();
    // The type has to be in the document for the shape's own keys to be judged. "shape " is 6
    // characters, so the rest of the name is the type.
    if (p.name.rfind("shape ", 0) == 0) base["shape"]["type"] = p.name.substr(6);
    for (const auto& [key, unused] : p.properties.items()) {
      // Junk written to `type` would replace the shape's type set just above, and the keys would
      // no longer be judged for that shape.
      if (key == "$schema" || key == "type") continue;
      json doc = base;
      // The pointer creates what is missing on its way: a name makes an object and a number an
      // array, so "/emission/bursts/0" gives an `emission` holding a list with one burst.
      doc[p.at][key] = junk;
      EXPECT_EQ(unknown_in(doc, key), 0) << key;
    }
    json doc = base;
    doc[p.at]["zz_foreign"] = junk;
    // At least one and not two, because a module read in only one dimension reports its unknown
    // keys only there.
    EXPECT_GE(unknown_in(doc, "zz_foreign"), 1);
  }
  EXPECT_GT(places.size(), 20u);

  // The other way: every key of the committed resources is one the schema lists.
  std::function<void(const json&, const json&, const std::string&)> covered = [&](const json& value, const json& at,
                                                                                   const std::string& where) {
    // The walk ends at a value that is not an object or at a schema node without listed
    // properties. Arrays are therefore not entered, and the keys of a burst are not checked on
    // this side.
    if (!value.is_object() || !at.contains("properties")) return;
    for (const auto& [key, v] : value.items()) {
      ASSERT_TRUE(at["properties"].contains(key)) << where << "." << key;
      covered(v, at["properties"][key], where + "." + key);
    }
  };
  size_t files = 0;
  for (const char* dir : {"examples", "tests/fixtures"}) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(std::filesystem::path(TAVRIC_SOURCE_DIR) / dir)) {
      const std::string name = e.path().filename().string();
      // The suffix ".particles.json" is 15 characters; the length test comes first so that the
      // subtraction cannot wrap round on a short name.
      if (name.size() < 15 || name.compare(name.size() - 15, 15, ".particles.json") != 0) continue;
      std::ifstream in(e.path());
      const json doc = json::parse(in, nullptr, false);
      if (!doc.is_object()) continue;
      game::ParticlesResource out;
      game::ParticleDiags diags;
      if (!game::parse_particles_document(doc, out, diags)) continue;  // a fixture of a fault
      ++files;
      for (const auto& [key, v] : doc.items()) {
        SCOPED_TRACE(e.path().string());
        ASSERT_TRUE(s["properties"].contains(key)) << key;
        // The keys of a shape depend on its type and stand under the schema's variants, so this
        // walk by plain properties leaves them out.
        if (key != "shape") covered(v, s["properties"][key], key);
      }
    }
  }
  EXPECT_GT(files, 4u);
}

// Every schemas/ and tools/ path, every docs/, help/ and ai/ page and every "tavric <command>"
// that the engine's messages or the docs name
// exists in the checkout, but for the few listed here that are still to be
// written: a new text cannot point at nothing unnoticed, and making one of
// these real means taking it off the list.
TEST(Schemas, NamedSchemaToolPathsAndCommandsExist) {
  const std::set<std::string> not_yet = {};
  const std::filesystem::path root(TAVRIC_SOURCE_DIR);
  std::vector<std::filesystem::path> files = {root / "README.md"};
  for (const char* dir : {"src", "docs", "help", "ai"}) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(root / dir)) {
      const std::string ext = e.path().extension().string();
      if (e.is_regular_file() && (ext == ".cpp" || ext == ".h" || ext == ".md" || ext == ".inc")) files.push_back(e.path());
    }
  }
  std::set<std::string> missing;
  std::set<std::string> commands;
  size_t named = 0;
  for (const auto& file : files) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      // Include lines hold paths too, but those are resolved by the compiler's search folders and
      // not from the root of the checkout.
      if (line.rfind("#include", 0) == 0) continue;
      for (const std::string& c : cli::unknown_word_commands(line)) commands.insert(c + " (" + file.filename().string() + ")");
      for (const std::string prefix : {"schemas/", "tools/", "docs/", "help/", "ai/"}) {
        for (size_t at = line.find(prefix); at != std::string::npos; at = line.find(prefix, at + 1)) {
          // A letter, digit or underscore before the prefix means it is the tail of a longer word.
          // A slash does not stop the match, so "a/docs/b.md" is looked up as "docs/b.md" from the
          // root.
          if (at > 0 && (std::isalnum(static_cast<unsigned char>(line[at - 1])) || line[at - 1] == '_')) continue;
          // Because a slash is let through, the folder "src/tools/" would be taken for the
          // top-level one without this.
          if (prefix == "tools/" && at >= 4 && line.compare(at - 4, 4, "src/") == 0) continue;
          size_t end = at;
          while (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '/' ||
                                       line[end] == '_' || line[end] == '.' || line[end] == '-')) {
            ++end;
          }
          // The run of path characters also takes in the full stop of a sentence: "see docs/a.md."
          // gives "docs/a.md." and the loop below trims it to "docs/a.md".
          std::string path = line.substr(at, end - at);
          while (!path.empty() && path.back() == '.') path.pop_back();
          if (path.size() > 2 && path.compare(path.size() - 2, 2, ".h") == 0) continue;  // a source header
          // The 4 stands for one character of a name and ".md": "docs/a.md" is 9 characters, just
          // the 5 of the prefix plus 4. For schemas/ and tools/ any path counts, folders included.
          if (prefix != "schemas/" && prefix != "tools/" &&
              (path.size() < prefix.size() + 4 || path.compare(path.size() - 3, 3, ".md") != 0)) {
            continue;  // a folder or another file of these trees, not a page
          }
          // Counted before the lookup, so the floor below measures how many names the scan
          // recognised, not how many were right.
          ++named;
          if (!std::filesystem::exists(root / path) && !not_yet.count(path)) missing.insert(path + " (" + file.filename().string() + ")");
        }
      }
    }
  }
  EXPECT_GT(named, 20u);
  for (const std::string& path : not_yet) EXPECT_FALSE(std::filesystem::exists(root / path)) << path << " is there now";
  // Both sets are compared with an empty one, so a failure prints every missing name with the file
  // that mentions it.
  EXPECT_EQ(missing, std::set<std::string>{});
  EXPECT_EQ(commands, std::set<std::string>{});
  for (const char* made : {"schemas/scene.json", "schemas/bonemap.json", "schemas/grid_cells.json",
                           "schemas/feature-manifest.json"}) {
    EXPECT_TRUE(std::filesystem::exists(root / made)) << made;
    EXPECT_FALSE(not_yet.count(made)) << made;
  }
}

}  // namespace

namespace {

// The text of a source file with adjacent string literals joined and the
// \xHH and \uHHHH escapes decoded, so that a message split over literals
// reads as it prints.
std::string printed_text(const std::string& source) {
  // Joining comes before decoding. In the other order a quote that came out of an escape could be
  // taken for the end of a literal.
  std::string joined;
  for (size_t i = 0; i < source.size(); ++i) {
    if (source[i] == '"') {
      size_t j = i + 1;
      while (j < source.size() && std::isspace(static_cast<unsigned char>(source[j]))) ++j;
      // Some space between the two quotes is required, which leaves an empty literal alone. `"see
      // docs/" "a.md"` becomes `"see docs/a.md"`: jumping to the second quote drops both quotes
      // and the gap.
      if (j < source.size() && source[j] == '"' && j > i + 1) {
        i = j;
        continue;
      }
    }
    joined += source[i];
  }
  std::string out;
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  for (size_t i = 0; i < joined.size(); ++i) {
    // Exactly two digits are read. The index moves by 3 and the loop adds the fourth step, past
    // the whole escape.
    if (joined[i] == '\\' && i + 3 < joined.size() && joined[i + 1] == 'x' && hex(joined[i + 2]) && hex(joined[i + 3])) {
      out += static_cast<char>(std::stoi(joined.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else if (joined[i] == '\\' && i + 5 < joined.size() && joined[i + 1] == 'u' && hex(joined[i + 2]) &&
               hex(joined[i + 3]) && hex(joined[i + 4]) && hex(joined[i + 5])) {
      const unsigned cp = static_cast<unsigned>(std::stoi(joined.substr(i + 2, 4), nullptr, 16));
      if (cp < 0x80) {
        out += static_cast<char>(cp);
      } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        // Four hex digits reach no higher than FFFF, so three bytes are enough and there is no
        // four-byte case.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      }
      i += 5;
    } else {
      out += joined[i];
    }
  }
  return out;
}

// Every section a message or a doc names after a docs/, help/ or ai/ page (「NAME」,
// " §N.M", or " NAME" in capitals) is a heading of that page: a fix that
// sends an author to a section sends them somewhere.
TEST(Schemas, NamedDocSectionsExist) {
  const std::filesystem::path root(TAVRIC_SOURCE_DIR);
  std::vector<std::filesystem::path> files = {root / "README.md"};
  for (const char* dir : {"src", "docs", "help", "ai"}) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(root / dir)) {
      const std::string ext = e.path().extension().string();
      if (e.is_regular_file() && (ext == ".cpp" || ext == ".h" || ext == ".md" || ext == ".inc")) files.push_back(e.path());
    }
  }
  const std::string open = "\xE3\x80\x8C", close = "\xE3\x80\x8D";  // the corner brackets
  std::set<std::string> missing;
  size_t named = 0;
  for (const auto& file : files) {
    // Opened as binary and read whole: a message and the section it names may be on different
    // lines, which reading line by line would separate.
    std::ifstream in(file, std::ios::binary);
    const std::string text = printed_text(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    for (const std::string prefix : {"docs/", "help/", "ai/"})
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
      if (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_')) continue;
      const size_t md = text.find(".md", at);
      // The nearest ".md" may belong to a later mention. The limit of 40 and the check below for
      // spaces and quotes keep only a path written in one piece.
      if (md == std::string::npos || md - at > 40) continue;
      const std::string doc = text.substr(at, md + 3 - at);
      if (doc.find_first_of(" \n\"'`") != std::string::npos) continue;
      size_t p = md + 3;
      std::string section;
      bool numbered = false;
      // The bracket has to follow ".md" directly. The name is taken without its brackets, and a
      // closing one 80 bytes or more away is not counted as belonging to it.
      if (text.compare(p, open.size(), open) == 0) {
        const size_t end = text.find(close, p);
        if (end != std::string::npos && end - p < 80) section = text.substr(p + open.size(), end - p - open.size());
      } else if (p < text.size() && text[p] == ' ') {
        size_t q = p + 1;
        // The two bytes are the section sign in UTF-8. The sign stays part of the name, so "
        // §3.2." gives "§3.2", with the sentence's full stop trimmed, and a sign without a number
        // gives nothing.
        if (text.compare(q, 2, "\xC2\xA7") == 0) {
          size_t e = q + 2;
          while (e < text.size() && (std::isdigit(static_cast<unsigned char>(text[e])) || text[e] == '.')) ++e;
          while (e > q + 2 && text[e - 1] == '.') --e;
          if (e > q + 2) section = text.substr(q, e - q), numbered = true;
        } else {
          size_t e = q;
          while (e < text.size() && (std::isupper(static_cast<unsigned char>(text[e])) || text[e] == '_')) ++e;
          const bool word_ends = e == text.size() || !std::isalnum(static_cast<unsigned char>(text[e]));
          // Three capitals or more, with no letter or digit straight after: " NODES" is a section,
          // while " See" stops after one capital and is ordinary prose.
          if (e - q >= 3 && word_ends) section = text.substr(q, e - q);
        }
      }
      if (section.empty()) continue;
      ++named;
      // A page that cannot be opened yields no lines, so its section is reported as missing too.
      std::ifstream page_in(root / doc);
      bool found = false;
      for (std::string line; std::getline(page_in, line) && !found;) {
        // Only lines that begin with "#" are headings here; the same words in the body of the page
        // do not count. The search within a heading is case-sensitive.
        if (line.empty() || line[0] != '#') continue;
        const size_t hit = line.find(section);
        if (hit == std::string::npos) continue;
        // For a number, the character after the hit decides: a digit or a dot means the heading
        // has a longer number. Names in words need no such check and may be just part of the
        // heading.
        const size_t after = hit + section.size();
        // "§1" is not "§15.12"
        found = !numbered || after == line.size() ||
                !(std::isdigit(static_cast<unsigned char>(line[after])) || line[after] == '.');
      }
      if (!found) missing.insert(doc + " " + section + " (" + file.filename().string() + ")");
    }
  }
  // Guards the scan itself: if the patterns stopped recognising mentions, nothing would be missing
  // and the next check would pass on no evidence.
  EXPECT_GT(named, 20u);
  EXPECT_EQ(missing, std::set<std::string>{});
}

}  // namespace

