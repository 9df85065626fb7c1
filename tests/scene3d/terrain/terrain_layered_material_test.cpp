// The layered terrain material: the order its checks run in and the exact
// diagnostic of each refusal.
#include "scene3d/terrain/terrain_layered_material.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/vocab/vocab_hint.h"

namespace game {
namespace {

using Json = nlohmann::json;

Json diag_json(const Scene3DDiag& d) { return {{"code", d.code}, {"key", d.key}, {"detail", d.detail}, {"fix", d.fix}}; }

constexpr const char* kLayerKeyList =
    "use one of: albedo_texture, height_texture, normal_texture, metallic_roughness_texture, ao_texture, "
    "albedo_color, roughness, normal_scale, ao_strength, uv_scale, slope_min, slope_max, slope_fade, height_min, "
    "height_max, height_fade, noise_scale, noise_coverage";

// A material of the given layers text and extra members.
std::string layered(const std::string& layers, const std::string& extra = "") {
  return R"({"terrain_layers": )" + layers + extra + "}";
}

Json invalid(const std::string& key, const std::string& detail, const std::string& fix) {
  return {{"code", "scene3d.terrain.layers.invalid"}, {"key", key}, {"detail", detail}, {"fix", fix}};
}

// The value diagnostic of a refused number or vector.
Json value_diag(const std::string& key, const std::string& expected, const std::string& got) {
  return invalid(key, "'" + key + "' must be " + expected + ", got " + got, "fix " + key + " (" + expected + ")");
}

TEST(TerrainLayeredMaterial, RefusalsInTheirOrder) {
  struct Case {
    const char* name;
    std::string material;
    bool pbr;
    Json diag;  // null: accepted
  };
  const std::string fade_fix = "add the range (slope_min / slope_max, height_min / height_max) or remove the fade";
  const std::string l0 = "material.terrain_layers[0].";
  const Json renamed = {
      {"code", "terrain.key.renamed"},
      {"key", "material.layers"},
      {"detail",
       "a Terrain3D's layered material is 'material.terrain_layers' ('layers' is the node's render layers, "
       "\u30A2\u30AF\u30B7\u30E7\u30F3\u6226\u95D8 LIGHTMASK)"},
      {"fix", "rename \"layers\" to \"terrain_layers\" inside the material block"}};
  const Case cases[] = {
      {"layers renamed", R"({"layers": [{}]})", true,
       renamed},
      {"layers renamed beside terrain_layers", R"({"layers": 3, "terrain_layers": [{}]})", true,
       renamed},
      {"splat_map reported before macro_scale", R"({"macro_scale": 20, "splat_map": "s.png"})", true,
       {{"code", "scene3d.terrain.layers.missing"},
        {"key", "material.splat_map"},
        {"detail", "'material.splat_map' is a key of a layered terrain material, but the material has no 'terrain_layers'"},
        {"fix", "add \"terrain_layers\": [{...}, ...] (1 to 4 terrain layers) or remove 'splat_map'"}}},
      {"needs pbr before any layer is read", layered(R"([42, "not a layer"])"), false,
       {{"code", "scene3d.terrain.layers.needs_pbr"},
        {"key", "material.terrain_layers"},
        {"detail",
         "a layered terrain material is PBR surfaces (metallic-roughness), but the project's rendering.shading_model "
         "is \"lambert\""},
        {"fix",
         "set project.json rendering.shading_model to \"pbr\", or give the terrain one material (albedo_texture / "
         "normal_texture) without terrain_layers"}}},
      {"emission_energy before metallic", layered("[{}]", R"(, "metallic": 0, "emission_energy": 2)"), true,
       {{"code", "scene3d.terrain.layers.conflict"},
        {"key", "material.emission_energy"},
        {"detail", "'material.emission_energy' does not apply to a layered terrain (material.terrain_layers)"},
        {"fix", "remove 'emission_energy': a layered terrain does not emit"}}},
      {"metallic", layered("[{}]", R"(, "metallic": 0)"), true,
       {{"code", "scene3d.terrain.layers.conflict"},
        {"key", "material.metallic"},
        {"detail", "'material.metallic' does not apply to a layered terrain (material.terrain_layers)"},
        {"fix",
         "remove 'metallic': terrain layers are dielectric (metallic 0; a metallic_roughness_texture's B channel "
         "multiplies that 0)"}}},
      {"a material-level normal_texture", layered("[{}]", R"(, "normal_texture": "n.png")"), true,
       {{"code", "scene3d.terrain.layers.conflict"},
        {"key", "material.normal_texture"},
        {"detail", "'material.normal_texture' does not apply to a layered terrain (material.terrain_layers)"},
        {"fix",
         "move 'normal_texture' into each layer (material.terrain_layers[i].normal_texture): a layered terrain's "
         "surface is its layers'"}}},
      {"shader_params", layered("[{}]", R"(, "shader_params": {})"), true,
       {{"code", "scene3d.terrain.layers.conflict"},
        {"key", "material.shader_params"},
        {"detail", "'material.shader_params' does not apply to a layered terrain (material.terrain_layers)"},
        {"fix",
         "remove 'shader_params' (a layered terrain draws with the engine's terrain surface), or remove 'layers' and "
         "paint the terrain with the surface shader"}}},
      {"any other key", layered("[{}]", R"(, "unshaded": true)"), true,
       {{"code", "scene3d.terrain.layers.conflict"},
        {"key", "material.unshaded"},
        {"detail", "'material.unshaded' does not apply to a layered terrain (material.terrain_layers)"},
        {"fix",
         "remove 'unshaded': a layered terrain is an opaque surface lit per pixel (it keeps albedo_color, "
         "texture_filter, cull, wet_response, disable_fog)"}}},
      {"kept keys and $extends pass",
       layered("[{}]",
               R"(, "$extends": "m.material3d.json", "albedo_color": [1, 1, 1, 1], "texture_filter": "nearest", "cull": "none", "wet_response": 0.5, "disable_fog": true)"),
       true, nullptr},
      {"0 layers", layered("[]"), true,
       invalid("material.terrain_layers", "'material.terrain_layers' must be an array of 1 to 4 terrain layers, got 0 entries",
               "keep at most 4 layers (the splat map's R / G / B / A); layer 0 is the base")},
      {"4 layers", layered("[{}, {}, {}, {}]"), true, nullptr},
      {"5 layers", layered("[{}, {}, {}, {}, {}]"), true,
       invalid("material.terrain_layers", "'material.terrain_layers' must be an array of 1 to 4 terrain layers, got 5 entries",
               "keep at most 4 layers (the splat map's R / G / B / A); layer 0 is the base")},
      {"layers as a string", layered(R"("grass")"), true,
       invalid("material.terrain_layers",
               "'material.terrain_layers' must be an array of 1 to 4 terrain layers, got \"grass\"",
               "keep at most 4 layers (the splat map's R / G / B / A); layer 0 is the base")},
      {"a layer that is no object", layered(R"([{}, [1]])"), true,
       invalid("material.terrain_layers[1]", "a terrain layer must be an object, got [1]",
               "write {\"albedo_texture\": \"assets/terrain/grass.png\", \"uv_scale\": [32, 32]}")},
      {"Metallic gets no dielectric note", layered(R"([{"Metallic": 0}])"), true,
       invalid(l0 + "Metallic", "'Metallic' is not a key of a terrain layer", kLayerKeyList)},
      {"metallic gets it", layered(R"([{"metallic": 0, "zz": 1}])"), true,
       invalid(l0 + "metallic", "'metallic' is not a key of a terrain layer (terrain layers are dielectric: metallic 0)",
               kLayerKeyList)},
      {"a texture that is no path", layered(R"([{"albedo_texture": 5}])"), true,
       invalid(l0 + "albedo_texture", "'" + l0 + "albedo_texture' must be a non-empty project-relative PNG path, got 5",
               "write '" + l0 + "albedo_texture' as \"assets/terrain/grass_albedo_texture.png\"")},
      {"an empty texture path", layered(R"([{"ao_texture": ""}])"), true,
       invalid(l0 + "ao_texture", "'" + l0 + "ao_texture' must be a non-empty project-relative PNG path, got \"\"",
               "write '" + l0 + "ao_texture' as \"assets/terrain/grass_ao_texture.png\"")},
      {"albedo_color of three", layered(R"([{"albedo_color": [1, 1, 1]}])"), true,
       value_diag(l0 + "albedo_color", "[r, g, b, a] (sRGB)", "[1,1,1]")},
      {"roughness 2", layered(R"([{"roughness": 2}])"), true,
       value_diag(l0 + "roughness", "a number in [0, 1] (perceptual, glTF)", "2")},
      {"normal_scale -17", layered(R"([{"normal_scale": -17}])"), true,
       value_diag(l0 + "normal_scale", "a number in [-16, 16]", "-17")},
      {"uv_scale [32, 0]", layered(R"([{"uv_scale": [32, 0]}])"), true,
       value_diag(l0 + "uv_scale", "[u, v] numbers > 0 (texture repeats across the whole terrain)", "[32,0]")},
      {"uv_scale [32, 32]", layered(R"([{"uv_scale": [32, 32]}])"), true, nullptr},
      {"slope_fade alone", layered(R"([{"slope_fade": 10}])"), true,
       invalid(l0 + "slope_fade", "a fade without its range has no effect", fade_fix)},
      {"height_fade alone", layered(R"([{"height_fade": 2}])"), true,
       invalid(l0 + "height_fade", "a fade without its range has no effect", fade_fix)},
      {"slope_fade with noise_scale", layered(R"([{"slope_fade": 10, "noise_scale": 4}])"), true, nullptr},
      {"slope_fade 0", layered(R"([{"slope_fade": 0, "slope_min": 10}])"), true,
       value_diag(l0 + "slope_fade", "degrees in [0.1, 90] (the edges' width)", "0")},
      {"noise_coverage without noise_scale", layered(R"([{"noise_coverage": 0.3, "slope_min": 10}])"), true,
       invalid(l0 + "noise_coverage", "'" + l0 + "noise_coverage' has no effect without noise_scale",
               "add \"noise_scale\": 8 (metres per patch) or remove noise_coverage")},
      {"slope_min 60 over slope_max 30", layered(R"([{}, {"slope_min": 60, "slope_max": 30}])"), true,
       invalid("material.terrain_layers[1].slope_min",
               "'material.terrain_layers[1].slope_min' (60.000000) is above slope_max (30.000000)",
               "write slope_min <= slope_max (degrees: 0 = flat, 90 = vertical)")},
      {"height_min over height_max", layered(R"([{"height_min": 5, "height_max": -5}])"), true,
       invalid(l0 + "height_min", "'" + l0 + "height_min' is above height_max",
               "write height_min <= height_max (the terrain's local metres)")},
      {"an empty splat_map", layered("[{}]", R"(, "splat_map": "")"), true,
       invalid("material.splat_map", "'material.splat_map' must be a non-empty project-relative PNG path, got \"\"",
               "write 'material.splat_map' as \"assets/terrain/grass_splat_map.png\"")},
      {"height_blend 0", layered("[{}]", R"(, "height_blend": 0)"), true,
       value_diag("material.height_blend",
                  "a number in [0.01, 1] (the blend depth: small = sharp edges that follow the layers' heights, 1 = "
                  "nearly a linear mix)",
                  "0")},
      {"anti_tiling hexagon", layered("[{}]", R"(, "anti_tiling": "hexagon")"), true,
       value_diag("material.anti_tiling", "\"hex\" | \"none\"", "\"hexagon\"")},
      {"triplanar [45, 45]", layered("[{}]", R"(, "triplanar_slope": [45, 45])"), true,
       value_diag("material.triplanar_slope",
                  "[start, end] degrees, 0 <= start < end <= 90 (the side projections fade in from start and take over "
                  "at end)",
                  "[45,45]")},
      {"triplanar [-1, 30]", layered("[{}]", R"(, "triplanar_slope": [-1, 30])"), true,
       value_diag("material.triplanar_slope",
                  "[start, end] degrees, 0 <= start < end <= 90 (the side projections fade in from start and take over "
                  "at end)",
                  "[-1,30]")},
      {"macro_variation 2", layered("[{}]", R"(, "macro_variation": 2)"), true,
       value_diag("material.macro_variation",
                  "a number in [0, 1] (how much the large-scale brightness / saturation varies)", "2")},
      {"macro_scale 0", layered("[{}]", R"(, "macro_scale": 0, "macro_variation": 0.25)"), true,
       value_diag("material.macro_scale", "metres > 0 (the variation's feature size)", "0")},
      {"macro_scale without macro_variation", layered("[{}]", R"(, "macro_scale": 20)"), true,
       invalid("material.macro_scale", "'material.macro_scale' has no effect without macro_variation > 0",
               "add \"macro_variation\": 0.25 or remove macro_scale")},
      {"macro_scale with macro_variation 0.25", layered("[{}]", R"(, "macro_scale": 20, "macro_variation": 0.25)"), true,
       nullptr},
  };
  for (const Case& c : cases) {
    TerrainLayeredMaterial3D out;
    Scene3DDiag diag;
    const bool ok = parse_terrain_layered_material(Json::parse(c.material), out, diag, c.pbr);
    EXPECT_EQ(ok, c.diag.is_null()) << c.name;
    if (!c.diag.is_null()) {
      EXPECT_EQ(diag_json(diag), c.diag) << c.name;
    }
  }
}

TEST(TerrainLayeredMaterial, MaterialsWithoutLayersAreLeftToTheOrdinaryReader) {
  for (const char* text : {"\"grass.material3d.json\"", "null", "{}", R"({"albedo_texture": "a.png", "metallic": 1})"}) {
    TerrainLayeredMaterial3D out;
    out.present = true;
    out.height_blend = 0.7f;
    Scene3DDiag diag;
    EXPECT_TRUE(parse_terrain_layered_material(Json::parse(text), out, diag, false)) << text;
    EXPECT_FALSE(out.present) << text;
    EXPECT_FLOAT_EQ(out.height_blend, 0.1f) << "reset to the defaults: " << text;
  }
}

TEST(TerrainLayeredMaterial, AcceptedBlockAndItsDefaults) {
  TerrainLayeredMaterial3D out;
  Scene3DDiag diag;
  ASSERT_TRUE(parse_terrain_layered_material(Json::parse(R"({
      "terrain_layers": [
        {"albedo_texture": "assets/terrain/grass.png", "uv_scale": [32, 16]},
        {"albedo_texture": "assets/terrain/rock.png", "albedo_color": [0.5, 0.4, 0.3, 1], "roughness": 0.8,
         "normal_scale": -2, "ao_strength": 0.5, "height_texture": "h.png", "normal_texture": "n.png",
         "metallic_roughness_texture": "mr.png", "ao_texture": "ao.png",
         "slope_min": 30, "slope_max": 90, "slope_fade": 4, "height_min": -10, "height_max": 200,
         "height_fade": 3, "noise_scale": 8, "noise_coverage": 0.25}],
      "splat_map": "assets/terrain/splat.png", "height_blend": 0.3, "anti_tiling": "none",
      "triplanar_slope": [30, 60], "macro_variation": 0.25, "macro_scale": 20})"),
                                             out, diag, true))
      << diag.detail;
  ASSERT_TRUE(out.present);
  ASSERT_EQ(out.layers.size(), 2u);
  const TerrainLayerSpec3D& base = out.layers[0];
  EXPECT_EQ(base.albedo_texture, "assets/terrain/grass.png");
  EXPECT_EQ(base.uv_scale, (Vec2{32, 16}));
  EXPECT_FALSE(base.has_mask);
  EXPECT_EQ(base.slope_min, -1e30f);
  EXPECT_EQ(base.slope_max, 1e30f);
  EXPECT_EQ(base.roughness, 1.0f);
  const TerrainLayerSpec3D& rock = out.layers[1];
  EXPECT_EQ(rock.albedo_color, (Color{0.5f, 0.4f, 0.3f, 1.0f}));
  EXPECT_EQ(rock.metallic_roughness_texture, "mr.png");
  EXPECT_FLOAT_EQ(rock.normal_scale, -2.0f);
  EXPECT_TRUE(rock.has_mask);
  EXPECT_FLOAT_EQ(rock.slope_min, 30.0f);
  EXPECT_FLOAT_EQ(rock.height_max, 200.0f);
  EXPECT_FLOAT_EQ(rock.noise_coverage, 0.25f);
  EXPECT_EQ(out.splat_map, "assets/terrain/splat.png");
  EXPECT_FLOAT_EQ(out.height_blend, 0.3f);
  EXPECT_FALSE(out.anti_tiling_hex);
  EXPECT_TRUE(out.triplanar);
  EXPECT_FLOAT_EQ(out.triplanar_start, 30.0f);
  EXPECT_FLOAT_EQ(out.triplanar_end, 60.0f);
  EXPECT_FLOAT_EQ(out.macro_scale, 20.0f);

  // Four layers, one for each channel of the splat map, are the most.
  ASSERT_TRUE(parse_terrain_layered_material(Json::parse(R"({"terrain_layers": [{}, {}, {}, {"roughness": 0.5}]})"),
                                             out, diag, true))
      << diag.detail;
  ASSERT_EQ(out.layers.size(), 4u);
  EXPECT_FLOAT_EQ(out.layers[3].roughness, 0.5f);

  // Absent keys keep the defaults.
  ASSERT_TRUE(parse_terrain_layered_material(Json::parse(R"({"terrain_layers": [{}]})"), out, diag, true));
  EXPECT_EQ(out.layers[0].uv_scale, (Vec2{1, 1}));
  EXPECT_TRUE(out.anti_tiling_hex);
  EXPECT_FALSE(out.triplanar);
  EXPECT_FLOAT_EQ(out.macro_scale, 40.0f);
}

TEST(TerrainLayeredMaterial, AnUnknownLayerKeyCarriesItsVocabularyHint) {
  const std::string hint = vocab_hint("material", "diffuseTexture");
  ASSERT_FALSE(hint.empty());
  TerrainLayerSpec3D layer;
  Scene3DDiag diag;
  EXPECT_FALSE(read_terrain_layer(Json::parse(R"({"diffuseTexture": "g.png"})"), 2, layer, diag));
  EXPECT_EQ(diag.key, "material.terrain_layers[2].diffuseTexture");
  EXPECT_EQ(diag.detail, "'diffuseTexture' is not a key of a terrain layer (" + hint + ")");
  EXPECT_EQ(diag.fix, kLayerKeyList);
}

TEST(TerrainLayeredMaterial, StripRemovesTheSevenLayerKeysOnly) {
  const Json material = Json::parse(R"({"terrain_layers": [{}], "splat_map": "s.png", "height_blend": 0.2,
      "anti_tiling": "hex", "triplanar_slope": [1, 2], "macro_variation": 0.1, "macro_scale": 3,
      "albedo_color": [1, 1, 1, 1], "cull": "none", "$extends": "base.material3d.json"})");
  EXPECT_EQ(strip_terrain_layer_keys(material),
            Json::parse(R"({"albedo_color": [1, 1, 1, 1], "cull": "none", "$extends": "base.material3d.json"})"));
}

}  // namespace
}  // namespace game
