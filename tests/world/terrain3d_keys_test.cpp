// The Terrain3D key reader: the first problem in check order, with the
// texts a game author reads; accepted values land in the TerrainSpec.
#include "world/terrain3d_keys.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace game {
namespace {

using Json = nlohmann::json;

// The parser throws on malformed text, so a typo in a descriptor fails the test and is not
// mistaken for a refusal.
Json node(const char* text) { return Json::parse(text); }

TEST(Terrain3DKeys, RefusesTheFirstProblemInCheckOrder) {
  // The code is compared for every case; an empty key or detail is skipped. Cases whose detail is
  // empty mostly add a second bad value to a rule whose text is already checked.
  struct Case {
    const char* descriptor;
    const char* code;
    const char* key;
    const char* detail;  // exact, or empty to skip
  };
  // Values sit just outside their ranges: mesh_lods 0 and 11 around [1, 10], mesh_size 258 above
  // 256, and collision_mask 4294967296, which is one more than 32 bits hold. mesh_size 47 is in
  // range but odd, and 48.0 is refused because it is a JSON float even though its value is whole.
  const Case cases[] = {
      // `size` comes first, even beside both data keys.
      {R"({"size": 64, "heightmap": "a.png", "data_directory": "d"})", "terrain.key.renamed", "size", ""},
      {R"({"chunk_cells": 8, "heightmap": "a.png"})", "terrain.key.renamed", "chunk_cells",
       "Terrain3D draws a camera-centred clipmap: 'chunk_cells' is gone"},
      {R"({})", "terrain.data.missing", "data_directory", ""},
      {R"({"data_directory": "d", "heightmap": "a.png"})", "terrain.data.conflict", "heightmap",
       "a Terrain3D takes 'data_directory' or 'heightmap', not both"},
      {R"({"heightmap": ""})", "scene3d.heightmap.invalid", "heightmap",
       "'heightmap' must be a project-relative PNG path, got \"\""},
      {R"({"heightmap": 3})", "scene3d.heightmap.invalid", "heightmap", ""},
      {R"({"heightmap": "a.png", "height_scale": -1})", "scene3d.height_scale.invalid", "height_scale",
       "'height_scale' must be a number in [0, 10000] (metres at white), got -1"},
      {R"({"data_directory": ["d"]})", "scene3d.data_directory.invalid", "data_directory",
       "'data_directory' must be a project-relative directory holding terrain.json, got [\"d\"]"},
      // height_scale beside a data directory fails whatever its value.
      {R"({"data_directory": "d", "height_scale": 1})", "terrain.height_scale.data_directory", "height_scale",
       "height_scale scales an inline heightmap; a data_directory's heights are metres"},
      {R"({"heightmap": "a.png", "vertex_spacing": 0})", "scene3d.vertex_spacing.invalid", "vertex_spacing",
       "'vertex_spacing' must be a number in (0, 10000] (metres between samples, Terrain3D), got 0"},
      {R"({"heightmap": "a.png", "mesh_size": 47})", "scene3d.mesh_size.invalid", "mesh_size",
       "'mesh_size' must be an even integer in [8, 256] (the clipmap tile's cells, Terrain3D), got 47"},
      {R"({"heightmap": "a.png", "mesh_size": 258})", "scene3d.mesh_size.invalid", "mesh_size", ""},
      {R"({"heightmap": "a.png", "mesh_size": 48.0})", "scene3d.mesh_size.invalid", "mesh_size", ""},
      {R"({"heightmap": "a.png", "mesh_lods": 0})", "scene3d.mesh_lods.invalid", "mesh_lods",
       "'mesh_lods' must be an integer in [1, 10] (the clipmap's levels, Terrain3D), got 0"},
      {R"({"heightmap": "a.png", "mesh_lods": 11})", "scene3d.mesh_lods.invalid", "mesh_lods", ""},
      {R"({"heightmap": "a.png", "material": 5})", "scene3d.material.invalid", "material", ""},
      {R"({"heightmap": "a.png", "material": {"terrain_layers": 3}})", "scene3d.terrain.layers.invalid", "", ""},
      {R"({"heightmap": "a.png", "cast_shadow": "yes"})", "scene3d.cast_shadow.invalid", "cast_shadow",
       "'cast_shadow' must be \"on\" | \"off\", got \"yes\""},
      {R"({"heightmap": "a.png", "collision_layer": -1})", "scene3d.collision_layer.invalid", "collision_layer",
       "'collision_layer' must be an integer bit mask in [0, 4294967295], got -1"},
      {R"({"heightmap": "a.png", "collision_layer": 2, "collision_mask": 4294967296})",
       "scene3d.collision_mask.invalid", "collision_mask", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.descriptor);
    // A new spec and diag for each case keep a code or text from the previous refusal from passing
    // for this one.
    TerrainSpec spec;
    Scene3DDiag diag;
    EXPECT_FALSE(parse_terrain3d(node(c.descriptor), spec, diag, true));
    EXPECT_EQ(diag.code, c.code);
    // Tests the first character, so "" means no check. The terrain_layers case uses this for its
    // key.
    if (*c.key) {
      EXPECT_EQ(diag.key, c.key);
    }
    if (*c.detail) {
      EXPECT_EQ(diag.detail, c.detail);
    }
    // A refusal must come with advice for the author as well, whichever rule failed.
    EXPECT_FALSE(diag.fix.empty());
  }
}

TEST(Terrain3DKeys, InvalidValueFixRepeatsTheExpectedText) {
  TerrainSpec spec;
  Scene3DDiag diag;
  ASSERT_FALSE(parse_terrain3d(node(R"({"heightmap": "a.png", "mesh_lods": 11})"), spec, diag, true));
  // The wording after "as" is the same as after "must be" in the mesh_lods detail, so both texts
  // have to change together.
  EXPECT_EQ(diag.fix, "write 'mesh_lods' as an integer in [1, 10] (the clipmap's levels, Terrain3D)");
}

TEST(Terrain3DKeys, AcceptedValuesFillTheSpec) {
  TerrainSpec spec;
  Scene3DDiag diag;
  // Several values sit on a limit that still counts as valid: vertex_spacing 10000, mesh_lods 10,
  // and the bit masks 4294967295 and 0.
  ASSERT_TRUE(parse_terrain3d(node(R"({"heightmap": "maps/hill.png", "height_scale": 100, "vertex_spacing": 10000,
                                       "mesh_size": 48, "mesh_lods": 10, "cast_shadow": "off",
                                       "collision_layer": 4294967295, "collision_mask": 0})"),
                              spec, diag, true))
      << diag.code << " " << diag.detail;
  EXPECT_EQ(spec.heightmap, "maps/hill.png");
  EXPECT_TRUE(spec.data_directory.empty());
  EXPECT_FLOAT_EQ(spec.height_scale, 100.0f);
  EXPECT_FLOAT_EQ(spec.vertex_spacing, 10000.0f);
  EXPECT_EQ(spec.mesh_size, 48);
  EXPECT_EQ(spec.mesh_lods, 10);
  EXPECT_FALSE(spec.cast_shadow);
  // All 32 bits set does not fit a signed 32-bit integer, so the value has to be read through a
  // wider or unsigned type to arrive unchanged.
  EXPECT_EQ(spec.collision_layer, 4294967295u);
  EXPECT_EQ(spec.collision_mask, 0u);

  // The same spec is passed again on purpose. It still holds spacing 10000, 10 levels, no shadow
  // and a mask of 0, so the defaults checked below appear only if the parser resets keys that the
  // descriptor leaves out.
  ASSERT_TRUE(parse_terrain3d(node(R"({"data_directory": "land"})"), spec, diag, true));
  EXPECT_EQ(spec.data_directory, "land");
  EXPECT_FLOAT_EQ(spec.vertex_spacing, 1.0f);
  EXPECT_EQ(spec.mesh_size, 48);
  EXPECT_EQ(spec.mesh_lods, 7);
  EXPECT_TRUE(spec.cast_shadow);
  EXPECT_EQ(spec.collision_layer, 1u);
  EXPECT_EQ(spec.collision_mask, 1u);
}

TEST(Terrain3DKeys, TheOrdinaryMaterialIsReadBesideTheLayers) {
  TerrainSpec spec;
  Scene3DDiag diag;
  // One material object feeds two parts of the spec: the colour goes to spec.material, while
  // terrain_layers and height_blend go to spec.layers.
  ASSERT_TRUE(parse_terrain3d(node(R"({"heightmap": "a.png", "material": {"albedo_color": [0.5, 0.5, 0.5, 1],
      "terrain_layers": [{"albedo_texture": "g.png"}], "height_blend": 0.2}})"),
                              spec, diag, true))
      << diag.code << " " << diag.detail;
  EXPECT_TRUE(spec.layers.present);
  EXPECT_FLOAT_EQ(spec.layers.height_blend, 0.2f);
  EXPECT_FLOAT_EQ(spec.material.albedo_color.r, 0.5f);

  // The spec still has its layers from the call above, so a material without terrain_layers must
  // turn layers.present back to false.
  ASSERT_TRUE(parse_terrain3d(node(R"({"heightmap": "a.png", "material": {"roughness": 0.25}})"), spec, diag, true));
  EXPECT_FALSE(spec.layers.present);
  EXPECT_FLOAT_EQ(spec.material.normal_specular.roughness, 0.25f);

  // The material's own refusal comes before a later key's.
  EXPECT_FALSE(parse_terrain3d(node(R"({"heightmap": "a.png", "material": {"roughness": 7}, "cast_shadow": 1})"),
                               spec, diag, true));
  // Both roughness 7 and cast_shadow 1 are wrong, and only the first is reported. The key of a
  // nested problem carries its parent's name with a dot, so the author can find it inside the
  // material.
  EXPECT_EQ(diag.key, "material.roughness");
}

}  // namespace
}  // namespace game
