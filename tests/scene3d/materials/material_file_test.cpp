// Material files and "$extends" chains, read from a fixture project folder.
#include "scene3d/materials/material_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testkit/temp_dir.h"

namespace game {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// An absolute path from the source root, so the tests find the fixtures whatever the working
// directory is.
const fs::path kFixture = fs::path(TAVRIC_SOURCE_DIR) / "tests/fixtures/material_files";

// The loader's reader in small: normalises the project-relative path, refuses
// one that leaves the project, reads the file under `root`.
MaterialReadCallback folder_reader(fs::path root) {
  // root is captured by value because the callback is used after this function has returned. The
  // results go out through the three references: normalized and text on success, error on failure.
  return [root](const std::string& path, std::string& normalized, std::string& text, std::string& error) {
    // Works on the text alone, without touching the disk. "assets/../../stone.material3d.json"
    // becomes "../stone.material3d.json", which shows that it leaves the project; "./assets/x"
    // becomes "assets/x".
    const fs::path n = fs::path(path).lexically_normal();
    // empty() has to come first, since an empty path has no first element to read. After
    // normalising, steps that climb out of the root stand at the front, so looking at the first
    // element is enough.
    if (n.empty() || n.is_absolute() || *n.begin() == "..") {
      // Written to follow the quoted path: the resolver's detail reads
      // "'../outside/stone.material3d.json' is not a path inside the project".
      error = "is not a path inside the project";
      return false;
    }
    std::ifstream in(root / n, std::ios::binary);
    if (!in) {
      error = "could not be read";
      return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    // Forward slashes on every platform, so the names in the file lists and messages compare equal
    // to the expected texts.
    normalized = n.generic_string();
    text = s.str();
    return true;
  };
}

struct Resolved {
  bool ok;
  Json block;
  std::vector<std::string> files;
  Scene3DDiag diag;
};

// The default reader is created anew for each call that leaves it out and lives until that call
// has finished. The label "material" is fixed here, which is why the expected keys start with it.
Resolved resolve(const Json& value, const MaterialReadCallback& read = folder_reader(kFixture)) {
  Resolved r;
  r.ok = resolve_material_json(value, "material", read, r.block, &r.files, r.diag);
  return r;
}

// Asks only whether a value has to go through the resolver, not whether it is right: {"$extends":
// 5} needs it, and the wrong type is reported when it is resolved. The key is matched exactly, so
// "$Extends" does not count.
TEST(MaterialFiles, NeedsResolve) {
  EXPECT_TRUE(material_json_needs_resolve(Json("assets/materials/stone.material3d.json")));
  EXPECT_TRUE(material_json_needs_resolve(Json::parse(R"({"$extends": 5})")));
  EXPECT_FALSE(material_json_needs_resolve(Json::parse(R"({"albedo_color": [1, 0, 0, 1]})")));
  EXPECT_FALSE(material_json_needs_resolve(Json::parse(R"({"$Extends": "x"})")));
  EXPECT_FALSE(material_json_needs_resolve(Json::parse("[1, 2]")));
  EXPECT_FALSE(material_json_needs_resolve(Json(3)));
}

TEST(MaterialFiles, FileNamedByTheSceneDropsItsSchema) {
  const Resolved r = resolve(Json("assets/materials/stone.material3d.json"));
  ASSERT_TRUE(r.ok) << r.diag.detail;
  // $schema describes the file and is no material key, so it must not reach the merged block.
  EXPECT_FALSE(r.block.contains("$schema"));
  EXPECT_EQ(r.block["roughness"], 0.8);
  EXPECT_EQ(r.files, std::vector<std::string>{"assets/materials/stone.material3d.json"});
}

// Three levels that show the merge rules together. The inline null removes the inherited
// roughness, so the key is missing from the result and not present as null. The inline uv_scale
// replaces the one below it, and the inline block keeps its own $schema, unlike the material
// files.
TEST(MaterialFiles, ChainNearestBlockWins) {
  // The scene's inline block over a mossy stone over a stone.
  const Resolved r = resolve(Json::parse(R"({
    "$extends": "assets/materials/mossy_stone.material3d.json",
    "$schema": "kept: the scene's own block",
    "roughness": null,
    "uv_scale": [4, 4]
  })"));
  ASSERT_TRUE(r.ok) << r.diag.detail;
  EXPECT_EQ(r.block, Json::parse(R"({
    "$schema": "kept: the scene's own block",
    "albedo_texture": "assets/textures/stone.png",
    "albedo_color": [0.42, 0.55, 0.36, 1],
    "uv_scale": [4, 4],
    "shader_params": [[9, 9, 9, 9]],
    "layer": {"tint": [1, 1, 1, 1], "depth": 0.9}
  })")) << r.block.dump();
  // The nearest file comes first. The inline block has no path and so is not in the list.
  EXPECT_EQ(r.files, (std::vector<std::string>{"assets/materials/mossy_stone.material3d.json",
                                               "assets/materials/stone.material3d.json"}));
}

// Reads the material files of the example project itself, so editing those values means updating
// the block expected here.
TEST(MaterialFiles, ExampleMossyStoneExtendsItsStone) {
  const Resolved r = resolve(Json("assets/materials/mossy_stone.material3d.json"),
                             folder_reader(fs::path(TAVRIC_SOURCE_DIR) / "examples/hello"));
  ASSERT_TRUE(r.ok) << r.diag.detail;
  EXPECT_EQ(r.block, Json::parse(R"({"albedo_color": [0.42, 0.52, 0.34, 1], "roughness": 0.85, "specular": 0.05,
                                     "uv_scale": [2, 2], "wet_response": 0.4})"));
  EXPECT_EQ(r.files.size(), 2u);
}

TEST(MaterialFiles, InlineExtendsOverABase) {
  testkit::TempDir dir;
  dir.write("base.material3d.json", R"({"albedo_color": [0, 1, 0, 1], "roughness": 0.8})");
  const MaterialReadCallback read = folder_reader(dir.path());
  Resolved r = resolve(Json::parse(R"({"$extends": "base.material3d.json", "albedo_color": [1, 0, 0, 1]})"), read);
  ASSERT_TRUE(r.ok);
  // The key named on both levels takes the inline colour, and the one named only in the base comes
  // through unchanged.
  EXPECT_EQ(r.block, Json::parse(R"({"albedo_color": [1, 0, 0, 1], "roughness": 0.8})"));
  r = resolve(Json::parse(R"({"$extends": "base.material3d.json", "roughness": null})"), read);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.block, Json::parse(R"({"albedo_color": [0, 1, 0, 1]})")) << "null removes the base's key";
}

TEST(MaterialFiles, PlainValuesPassThrough) {
  for (const char* text : {"5", "[1, 0, 0, 1]", R"({"albedo_color": [1, 0, 0, 1]})", "null"}) {
    // No reader is passed: none of these values names a file, so they resolve without one. Even
    // the number and the null come back as they are, as judging them is left to the block parser.
    const Resolved r = resolve(Json::parse(text), nullptr);
    EXPECT_TRUE(r.ok) << text;
    EXPECT_EQ(r.block, Json::parse(text));
    EXPECT_TRUE(r.files.empty());
  }
}

// Each problem is reported at the key the scene wrote, "material", even when it lies deeper in the
// chain; the detail then names the file concerned. Only a bad $extends value points one level
// further, to "material.$extends".
TEST(MaterialFiles, Failures) {
  struct Case {
    const char* value;  // the scene's `material` value
    const char* code;
    const char* key;
    const char* detail;
  };
  // The ending is matched with its leading dot and exact case, which refuses both
  // "material3d.json" and "Stone.Material3D.json". A cycle lists the path from the first file to
  // the one that repeats; for the inline block it starts at b, the first file named. The row with
  // "./assets" expects the normalised path in its message.
  const Case cases[] = {
      {R"("assets/materials/stone.json")", "material3d.file.invalid", "material",
       "'assets/materials/stone.json' is not a material file (a material file ends in .material3d.json)"},
      {R"("assets/materials/Stone.Material3D.json")", "material3d.file.invalid", "material",
       "'assets/materials/Stone.Material3D.json' is not a material file (a material file ends in .material3d.json)"},
      {R"("material3d.json")", "material3d.file.invalid", "material",
       "'material3d.json' is not a material file (a material file ends in .material3d.json)"},
      {R"("assets/materials/nowhere.material3d.json")", "material3d.file.missing", "material",
       "'assets/materials/nowhere.material3d.json' could not be read"},
      {R"("../outside/stone.material3d.json")", "material3d.file.missing", "material",
       "'../outside/stone.material3d.json' is not a path inside the project"},
      {R"("assets/../../stone.material3d.json")", "material3d.file.missing", "material",
       "'assets/../../stone.material3d.json' is not a path inside the project"},
      {R"("assets/materials/missing_base.material3d.json")", "material3d.file.missing", "material",
       "'assets/materials/nowhere.material3d.json' could not be read"},
      {R"("assets/materials/self.material3d.json")", "material3d.extends.cycle", "material",
       "'assets/materials/self.material3d.json' -> 'assets/materials/self.material3d.json' extends itself"},
      {R"("assets/materials/a.material3d.json")", "material3d.extends.cycle", "material",
       "'assets/materials/a.material3d.json' -> 'assets/materials/b.material3d.json' -> "
       "'assets/materials/a.material3d.json' extends itself"},
      {R"({"$extends": "assets/materials/b.material3d.json"})", "material3d.extends.cycle", "material",
       "'assets/materials/b.material3d.json' -> 'assets/materials/a.material3d.json' -> "
       "'assets/materials/b.material3d.json' extends itself"},
      {R"("assets/materials/trailing_comma.material3d.json")", "material3d.parse.failed", "material",
       "'assets/materials/trailing_comma.material3d.json' is not valid JSON"},
      {R"("./assets/materials/comment.material3d.json")", "material3d.parse.failed", "material",
       "'assets/materials/comment.material3d.json' is not valid JSON"},
      {R"("assets/materials/array.material3d.json")", "material3d.invalid", "material",
       "'assets/materials/array.material3d.json' must be a JSON object (one material block)"},
      {R"({"$extends": 5})", "material3d.invalid", "material.$extends",
       "'$extends' must be the path of a *.material3d.json"},
      {R"({"$extends": ""})", "material3d.invalid", "material.$extends",
       "'$extends' must be the path of a *.material3d.json"},
  };
  for (const Case& c : cases) {
    const Resolved r = resolve(Json::parse(c.value));
    EXPECT_FALSE(r.ok) << c.value;
    EXPECT_EQ(r.diag.code, c.code) << c.value;
    EXPECT_EQ(r.diag.key, c.key) << c.value;
    EXPECT_EQ(r.diag.detail, c.detail) << c.value;
  }
  // The table leaves out the fixes, so one missing file and one cycle are checked separately.
  const Resolved r = resolve(Json("assets/materials/nowhere.material3d.json"));
  EXPECT_EQ(r.diag.fix,
            "name a project-root-relative *.material3d.json (schemas/material3d.json), e.g. \"material\": "
            "\"assets/materials/stone.material3d.json\"");
  EXPECT_EQ(resolve(Json("assets/materials/a.material3d.json")).diag.fix,
            "break the $extends chain: a material file cannot (indirectly) extend itself");
}

// An absent reader gives the same code and detail as a file that can't be read, so callers have
// one failure to handle and not two.
TEST(MaterialFiles, NoReaderIsAFailedRead) {
  const Resolved r = resolve(Json("assets/materials/stone.material3d.json"), nullptr);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.diag.code, "material3d.file.missing");
  EXPECT_EQ(r.diag.detail, "'assets/materials/stone.material3d.json' could not be read");
}

TEST(MaterialFiles, NestedTooDeepIsAParseFailure) {
  // Merging recurses per level; the nesting limit keeps that off the stack.
  testkit::TempDir dir;
  // Builds {"layer": [[...]]} with 300 nested arrays. The brackets are balanced, so the depth is
  // the only thing wrong with the text, although it is reported as invalid JSON.
  std::string deep = R"({"layer": )";
  for (int i = 0; i < 300; ++i) deep += "[";
  for (int i = 0; i < 300; ++i) deep += "]";
  deep += "}";
  dir.write("deep.material3d.json", deep);
  const Resolved r = resolve(Json("deep.material3d.json"), folder_reader(dir.path()));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.diag.code, "material3d.parse.failed");
  EXPECT_EQ(r.diag.detail, "'deep.material3d.json' is not valid JSON");
}

TEST(MaterialFiles, Provenance) {
  const std::vector<std::string> files = {"assets/materials/mossy_stone.material3d.json",
                                          "assets/materials/stone.material3d.json"};
  Scene3DDiag d;
  // Sets up the diagnostic that append_material_provenance then extends. The note goes at the end
  // of the detail, after the original message.
  make_scene3d_diag(d, "scene3d.material.invalid", "material.albedo_color", "'material.albedo_color' is bad", "");
  append_material_provenance(files, "material", d);
  EXPECT_EQ(d.detail,
            "'material.albedo_color' is bad (the block is built from the material file "
            "'assets/materials/mossy_stone.material3d.json', which extends 'assets/materials/stone.material3d.json')");

  // Only diagnostics about the label's key are extended.
  for (const char* key : {"materials", "mesh", "material_override.albedo_color"}) {
    make_scene3d_diag(d, "scene3d.x.invalid", key, "bad", "");
    append_material_provenance(files, "material", d);
    EXPECT_EQ(d.detail, "bad") << key;
  }
  make_scene3d_diag(d, "material3d.invalid", "material", "bad", "");
  // With no files the block came from the scene alone, so there is nothing to add even though the
  // key matches.
  append_material_provenance({}, "material", d);
  EXPECT_EQ(d.detail, "bad");
  // d still holds the plain "bad", because the call before left it alone. A single file gets the
  // note without the part about what it extends.
  append_material_provenance({"one.material3d.json"}, "material", d);
  EXPECT_EQ(d.detail, "bad (the block is built from the material file 'one.material3d.json')");
}

}  // namespace
}  // namespace game
