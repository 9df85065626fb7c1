// The pre-pass walk over descriptors as a scene writes them: what is listed,
// in which order, and what is skipped without a word.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "loader/meshes3d/asset_keys_3d.h"

namespace {

using game::AssetPrefetchKey;
using game::AssetPrefetchKind;
using nlohmann::json;

constexpr AssetPrefetchKind kTexture = AssetPrefetchKind::Texture;
constexpr AssetPrefetchKind kPixels = AssetPrefetchKind::Pixels;
constexpr AssetPrefetchKind kMesh = AssetPrefetchKind::Mesh;
constexpr AssetPrefetchKind kHeightmap = AssetPrefetchKind::Heightmap;
constexpr AssetPrefetchKind kTerrain = AssetPrefetchKind::TerrainData;
constexpr AssetPrefetchKind kDensity = AssetPrefetchKind::DensityMap;

// Parses the text first, so malformed JSON in a table row throws here and is not mistaken for an
// empty list.
std::vector<AssetPrefetchKey> walk(const std::string& text) {
  std::vector<AssetPrefetchKey> keys;
  game::collect_asset_keys_3d(json::parse(text), keys);
  return keys;
}

// Turns a list into one string of kind:path:encoding:mip entries, so that a single comparison
// covers every field, the order and the length, and a failure prints both lists readably. An entry
// for t.png with encoding 1 and mipmaps ends in ":t.png:1:mip".
std::string describe(const std::vector<AssetPrefetchKey>& keys) {
  std::string out;
  for (const AssetPrefetchKey& k : keys) {
    out += std::to_string(static_cast<int>(k.kind)) + ":" + k.path + ":" + std::to_string(k.encoding) + ":" +
           (k.mipmaps ? "mip" : "nomip") + " ";
  }
  return out;
}

// Each row gives a descriptor and the exact list expected from it. Entries that give just a kind
// and a path rely on the default encoding and mipmap values of AssetPrefetchKey, so changing those
// defaults shifts many rows at once.
TEST(AssetKeys3D, DescriptorsListTheirFilesOnceInWalkOrder) {
  struct Case {
    const char* name;
    const char* descriptor;
    std::vector<AssetPrefetchKey> keys;
  };
  // Some rows hide a finer rule. ".png" is listed and "png" is not, so the dot is part of the
  // test. Among terrain layers a bare string is skipped, while an image inside a layer object
  // counts even under a key such as "x". In the row on member order, texture_normal is written
  // first but comes out last, because the parsed object is walked by sorted name; "children" sorts
  // before "heightmap", so o.png leads.
  const Case cases[] = {
      {"a mesh named by a node and its child is one entry",
       R"({"mesh": "props/crate.glb", "children": [{"mesh": "props/crate.glb"}, {"mesh": "props/Barrel.GLTF"}]})",
       {{kMesh, "props/crate.glb"}, {kMesh, "props/Barrel.GLTF"}}},
      {"the image test ignores case; webp and svg are not listed",
       R"({"children": [{"texture": "ui/A.PNG"}, {"texture": "ui/b.webp"}, {"texture": "ui/c.svg"},
                        {"texture": "ui/d.Jpeg"}, {"texture": ".png"}, {"texture": "png"}]})",
       {{kTexture, "ui/A.PNG"}, {kTexture, "ui/d.Jpeg"}, {kTexture, ".png"}}},
      {"nearest and plain materials ask for two textures; albedo and normal of one file are two",
       R"({"children": [{"material": {"texture_filter": "nearest", "albedo_texture": "t/rock.png"}},
                        {"material": {"albedo_texture": "t/rock.png"}},
                        {"material_override": {"normal_texture": "t/rock.png", "texture_filter": "linear"}}]})",
       {{kTexture, "t/rock.png", 0, false}, {kTexture, "t/rock.png", 0, true}, {kTexture, "t/rock.png", 1, true}}},
      {"material keys in their fixed order, whatever the file's",
       R"({"material": {"splat_map": "s.png", "ao_texture": "ao.png", "emission_texture": "e.png",
                        "metallic_roughness_texture": "mr.png", "albedo_texture": "a.png", "normal_texture": "n.png",
                        "terrain_layers": [{"albedo": "l0.png", "scale": 4}, "l1.png", {"x": "l2.jpg"}]}})",
       {{kTexture, "a.png", 0, true}, {kTexture, "e.png", 0, true}, {kTexture, "n.png", 1, true},
        {kTexture, "mr.png", 1, true}, {kTexture, "ao.png", 1, true}, {kTexture, "s.png", 1, true},
        {kPixels, "l0.png"}, {kPixels, "l2.jpg"}}},
      {"a primitive lod is skipped",
       R"({"lods": [{"mesh": "m/rock_lod1.gltf"}, {"mesh": {"type": "box"}}, "m/x.glb"]})",
       {{kMesh, "m/rock_lod1.gltf"}}},
      {"an empty data directory is not listed; one without an extension is",
       R"({"children": [{"data_directory": ""}, {"data_directory": "terrain/island"}, {"data_directory": 3}]})",
       {{kTerrain, "terrain/island"}}},
      {"children given as an object are ignored",
       R"({"children": {"Door": {"mesh": "door.glb"}}, "mesh": "house.glb"})",
       {{kMesh, "house.glb"}}},
      {"the override textures of a surface-indexed object are listed",
       R"({"surface_material_override": {"0": {"albedo_texture": "a.png"}, "1": {"normal_texture": "n.png"}}})",
       {{kTexture, "a.png", 0, true}, {kTexture, "n.png", 1, true}}},
      {"an override array is walked too (its reader refuses it later)",
       R"({"surface_material_override": [{"albedo_texture": "a.png"}, "m.material.json"]})",
       {{kTexture, "a.png", 0, true}}},
      {"members in name order, children where they stand",
       R"({"texture_normal": "n.png", "texture_albedo": "a.png", "scatter": [{"density_map": "d.png"}, {"x": 1}],
           "heightmap": "h.png", "children": [{"texture_orm": "o.png"}], "texture_emission": "e.jpg"})",
       {{kPixels, "o.png"}, {kHeightmap, "h.png"}, {kDensity, "d.png"}, {kPixels, "a.png"}, {kPixels, "e.jpg"},
        {kPixels, "n.png"}}},
      {"a primitive mesh and a material file are not listed",
       R"({"mesh": {"type": "sphere"}, "material": "m/rock.material.json", "mesh_lods": "x.glb"})",
       {}},
      {"an array descriptor lists nothing", R"([{"mesh": "a.glb"}])", {}},
      {"a string descriptor lists nothing", R"("a.glb")", {}},
  };
  for (const Case& c : cases) {
    // Both sides go through describe(), so they are compared as text and the key type needs no
    // equality or printing of its own here.
    EXPECT_EQ(describe(walk(c.descriptor)), describe(c.keys)) << c.name;
  }
}

// Five calls leave three entries. For a pixel request, encoding and mipmaps mean nothing and are
// reset before the comparison, so the first two calls are one request. For textures they matter:
// the third and fourth differ in mipmaps and both stay, and the fifth repeats the third.
TEST(AssetKeys3D, AddClearsTextureFieldsForOtherKindsAndKeepsDistinctRequests) {
  std::vector<AssetPrefetchKey> keys;
  game::add_asset_key(keys, kPixels, "a.png", 1, true);
  game::add_asset_key(keys, kPixels, "a.png", 0, false);  // equal once the texture fields are cleared
  game::add_asset_key(keys, kTexture, "a.png", 1, true);
  game::add_asset_key(keys, kTexture, "a.png", 1, false);
  game::add_asset_key(keys, kTexture, "a.png", 1, true);
  EXPECT_EQ(describe(keys), describe({{kPixels, "a.png"}, {kTexture, "a.png", 1, true}, {kTexture, "a.png", 1, false}}));
}

// The comparison is by exact string. An absent key, another case or another word leaves mipmaps
// on, and so does the number 0, which must be tolerated without throwing since descriptors are
// written by hand.
TEST(AssetKeys3D, MipmapsAreOffOnlyForExactlyNearest) {
  EXPECT_FALSE(game::material_wants_mipmaps(json::parse(R"({"texture_filter": "nearest"})")));
  for (const char* m : {R"({})", R"({"texture_filter": "Nearest"})", R"({"texture_filter": "linear"})",
                        R"({"texture_filter": 0})"}) {
    EXPECT_TRUE(game::material_wants_mipmaps(json::parse(m))) << m;
  }
}

}  // namespace
