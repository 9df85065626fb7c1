// Board draw and lit keys, the board normal-map checks and the run-time
// texts the script setters raise.
#include "scene3d/materials/node_material_checks_3d.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "assets/texture.h"
#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/meshes/mesh_instance_3d.h"

namespace {

using Json = nlohmann::json;

// A texture record of the given size (no GPU image).
struct Sized {
  // Sets only the two sizes that the normal-map checks compare. The tests take the address of
  // `texture`, so the object has to be a named local that outlives those pointers.
  Sized(int32_t w, int32_t h) {
    texture.width = w;
    texture.height = h;
  }
  game::Texture texture;
};

TEST(BoardKeys, DrawAndLitKeysReadOrFailWithTheirWords) {
  struct Case {
    const char* descriptor;
    // An empty detail next to a code means that the text is not checked for that row.
    std::string code, key, detail;  // "" code: read
  };
  // A blending mode conflicts with either key that asks for an opaque board: alpha_cut "discard",
  // or transparent false even when alpha_cut is "disabled". "Additive" with a capital is refused,
  // so the names are case-sensitive. A normal map needs per_pixel shading, and its message adds
  // "(the Sprite3D default)" for the row that writes no shading. A specular of 0 passes on a flat
  // board because it asks for no highlight.
  const Case cases[] = {
      {R"({"extra_cull_margin": 1})", "scene3d.extra_cull_margin.unsupported", "extra_cull_margin",
       "'extra_cull_margin' is not a Sprite3D node property"},
      {R"({"blend_mode": "additive", "alpha_cut": "discard"})", "scene3d.blend_mode.conflict", "blend_mode",
       "'blend_mode' \"additive\" composites the board over the world (the blend queue), but 'alpha_cut' "
       "\"discard\" asks for the opaque (cut-out) board"},
      {R"({"blend_mode": "screen", "alpha_cut": "disabled", "transparent": false})", "scene3d.blend_mode.conflict",
       "blend_mode",
       "'blend_mode' \"screen\" composites the board over the world (the blend queue), but 'transparent' false asks "
       "for the opaque (cut-out) board"},
      {R"({"blend_mode": "additive", "alpha_cut": "disabled", "transparent": true})", "", "", ""},
      {R"({"blend_mode": "Additive"})", "scene3d.blend_mode.invalid", "blend_mode", ""},
      {R"({"uv_offset": [0, 1], "metallic": 1})", "scene3d.metallic.unsupported", "metallic",
       "'metallic' is not a Sprite3D / AnimatedSprite3D property"},
      {R"({"uv_scroll": "fast"})", "scene3d.uv_scroll.invalid", "uv_scroll",
       "'uv_scroll' must be [u, v] numbers (UV per second, GAME time), got \"fast\""},
      {R"({"normal_texture": "n.png"})", "scene3d.normal_texture.conflict", "normal_texture",
       "'normal_texture' needs the board lit per pixel, but its 'shading' is \"flat\" (the Sprite3D default): a flat "
       "board takes one light value, an unshaded one none"},
      {R"({"normal_texture": "n.png", "shading": "unshaded"})", "scene3d.normal_texture.conflict", "normal_texture",
       "'normal_texture' needs the board lit per pixel, but its 'shading' is \"unshaded\": a flat board takes one "
       "light value, an unshaded one none"},
      {R"({"normal_texture": "n.png", "shading": "per_pixel"})", "", "", ""},
      {R"({"specular": 0, "shading": "flat"})", "", "", ""},
      {R"({"roughness": 2})", "scene3d.roughness.invalid", "roughness", ""},
  };
  for (const Case& c : cases) {
    const Json d = Json::parse(c.descriptor);
    game::BoardSurface3D board;
    // The two readers take the shading from the board record, so the test fills it in beforehand.
    // A missing key counts as "flat", and so does any word other than the two compared below.
    const std::string shading = d.value("shading", "flat");
    board.shading = shading == "per_pixel" ? game::kBoardShadingPerPixel
                    : shading == "unshaded" ? game::kBoardShadingUnshaded
                                            : game::kBoardShadingFlat;
    game::LitSurfaceSpec3D lit;
    game::Scene3DDiag diag;
    // The draw keys are read first, and && skips the lit keys after a failure, so the diagnostic
    // is that of the first reader that refused.
    const bool ok = game::read_board_draw_keys(d, board, diag) && game::read_board_lit_keys(d, board, lit, diag);
    EXPECT_EQ(ok, c.code.empty()) << c.descriptor << " " << diag.detail;
    // The rows that read have no diagnostic to compare.
    if (c.code.empty()) continue;
    EXPECT_EQ(diag.code, c.code) << c.descriptor;
    EXPECT_EQ(diag.key, c.key) << c.descriptor;
    if (!c.detail.empty()) {
      EXPECT_EQ(diag.detail, c.detail) << c.descriptor;
    }
  }
  // A read board keeps what it read; the lit spec starts from the board.
  game::BoardSurface3D board;
  // Set on the board before reading, and the JSON below has no roughness key, so the 0.7 expected
  // in the lit spec can only have come from the board.
  board.roughness = 0.7f;
  game::LitSurfaceSpec3D lit;
  game::Scene3DDiag diag;
  const Json d = Json::parse(R"({"blend_mode": "multiply", "uv_offset": [0.5, 0], "disable_fog": true,
                                 "sway": {"amplitude": 0.1}, "specular": 0})");
  ASSERT_TRUE(game::read_board_draw_keys(d, board, diag) && game::read_board_lit_keys(d, board, lit, diag));
  // The word is stored as a number, and "multiply" is 2.
  EXPECT_EQ(board.blend_mode, 2u);
  EXPECT_EQ(board.uv_offset, (game::Vec2{0.5f, 0.0f}));
  EXPECT_TRUE(board.disable_fog);
  EXPECT_EQ(board.sway.amplitude, 0.1f);
  EXPECT_EQ(lit.roughness, 0.7f);
}

TEST(BoardKeys, NormalMapMustMatchTheBoardTexture) {
  // same_texture is a second object with the size of the normal map, so a match proves that sizes
  // are compared and not addresses.
  const Sized normal_texture(256, 256), wide_texture(256, 128), same_texture(256, 256);
  const game::Texture* normal = &normal_texture.texture;
  const game::Texture* wide = &wide_texture.texture;
  const game::Texture* same = &same_texture.texture;
  struct Case {
    // The rows fill the view in this order: normal map, atlas sprite name, names of animations
    // that use atlas sprites, board texture.
    game::BoardNormalMapView3D view;
    std::string code, detail;
  };
  // Without a normal map nothing is refused, and without a board texture there is no size to
  // compare, so both pass. Otherwise width and height must both agree: 256 x 256 against 256 x 128
  // fails on the height alone. An atlas sprite or an atlas animation is refused even though the
  // sizes match. For "walk" and "idle" the message names 'idle', although 'walk' is listed first.
  const Case cases[] = {
      {{nullptr, "", {}, wide}, "", ""},
      {{normal, "", {}, same}, "", ""},
      {{normal, "", {}, nullptr}, "", ""},
      {{normal, "", {}, wide},
       "scene3d.normal_texture.size_mismatch",
       "the normal map is 256 x 256 texels but the board's texture is 256 x 128: the board samples both with one uv "
       "(region / sheet / frames / flip)"},
      {{normal, "hero", {}, same},
       "scene3d.normal_texture.unsupported",
       "the board takes its texture from the atlas sprite 'hero': an atlas page carries no normal map"},
      {{normal, "", {"walk", "idle"}, same},
       "scene3d.normal_texture.unsupported",
       "the animation 'idle' takes its frames from atlas sprites (`sprites`): an atlas page carries no normal map"},
  };
  for (const Case& c : cases) {
    game::Scene3DDiag diag;
    EXPECT_EQ(game::check_board_normal_map_view(c.view, diag), c.code.empty()) << c.detail;
    // Passing rows have an empty code and detail, so this also checks that a success writes
    // nothing into the record.
    EXPECT_EQ(diag.code, c.code);
    EXPECT_EQ(diag.detail, c.detail);
  }
}

TEST(RuntimeChecks, SetterMessagesAreExact) {
  // One node has no mesh asset and the other gets one named after a glTF file. The roughness check
  // below answers differently for the two.
  game::MeshInstance3D primitive("Rock");
  game::MeshInstance3D tree("Tree");
  auto asset = std::make_shared<game::MeshAsset3D>();
  asset->name = "props/tree.glb";
  tree.set_mesh(asset);
  using game::ShadingModel;
  // These checks return their message as a string, and an empty one means that the value is
  // accepted.
  EXPECT_EQ(game::check_specular_vs_shading_model(primitive, "specular", ShadingModel::Lambert), "");
  EXPECT_EQ(game::check_specular_vs_shading_model(primitive, "specular", ShadingModel::Pbr),
            "MeshInstance3D 'Rock'.specular is the HD-2D Look highlight (Blinn-Phong); this project's "
            "rendering.shading_model is \"pbr\": a mesh's highlight comes from its metallic / roughness (a glossy "
            "dielectric = a lower roughness, a metal = metallic 1; plan D3)");
  // Roughness stays settable under Pbr on this node, while specular was refused just above. The
  // next check refuses roughness too, because the surfaces of a glTF mesh take it from the file.
  EXPECT_EQ(game::check_specular_vs_shading_model(primitive, "roughness", ShadingModel::Pbr), "");
  EXPECT_EQ(game::check_specular_vs_shading_model(tree, "roughness", ShadingModel::Pbr),
            "MeshInstance3D 'Tree' draws the glTF file 'props/tree.glb': under \"pbr\" its roughness is the file's "
            "roughnessFactor per surface (set it in the glTF material and re-export)");

  game::NormalMapBinding3D lit;
  lit.specular = 0.5f;
  // The same specular of 0.5 is tried against all three shadings. Unshaded and flat each have
  // their own advice, and per pixel accepts it.
  EXPECT_EQ(game::check_lit_material_keys(lit, game::kBoardShadingUnshaded, "MeshInstance3D"),
            "MeshInstance3D 'specular' needs the draw lit per pixel, but it is unshaded: set unshaded = false first "
            "(or clear specular / wet_response)");
  EXPECT_EQ(game::check_lit_material_keys(lit, game::kBoardShadingFlat, "Sprite3D"),
            "Sprite3D 'specular' needs the draw lit per pixel, but it is shaded \"flat\": set shading = \"per_pixel\" "
            "first (or clear specular / wet_response; a normal-mapped board stays per_pixel)");
  EXPECT_EQ(game::check_lit_material_keys(lit, game::kBoardShadingPerPixel, "Sprite3D"), "");
  // Back to zero, so that wet_response is the only value left that can cause the refusal.
  lit.specular = 0.0f;
  lit.wet_response = 0.2f;
  // Only the key named in the message is checked: find returns npos when the text is absent, so
  // "not equal" means that it was found.
  EXPECT_NE(game::check_lit_material_keys(lit, game::kBoardShadingFlat, "Sprite3D").find("'wet_response'"),
            std::string::npos);
  lit.wet_response = 0.0f;
  // With both values at zero even an unshaded draw passes, so the rule concerns values in use and
  // not the keys as such.
  EXPECT_EQ(game::check_lit_material_keys(lit, game::kBoardShadingUnshaded, "Sprite3D"), "");

  const Sized normal_texture(256, 256), wide_texture(256, 128);
  const game::Texture* normal = &normal_texture.texture;
  const game::Texture* wide = &wide_texture.texture;
  // The last argument is true for a board that takes an atlas sprite. Without a normal map that is
  // accepted as well.
  EXPECT_EQ(game::check_board_normal_map("Hero", nullptr, wide, true), "");
  // With a normal map the atlas flag decides, and the missing texture does not matter.
  EXPECT_EQ(game::check_board_normal_map("Hero", normal, nullptr, true),
            "Sprite3D 'Hero' has a normal map: an atlas sprite carries none (set .texture to a PNG the size of the "
            "normal map instead)");
  // The normal map also serves as the board texture here, which is the simplest pair of equal
  // sizes.
  EXPECT_EQ(game::check_board_normal_map("Hero", normal, normal, false), "");
  // The message gives both sizes, the map's first and the new texture's second, so swapped
  // arguments would show up here.
  EXPECT_EQ(game::check_board_normal_map("Hero", normal, wide, false),
            "Sprite3D 'Hero' has a 256 x 256 normal map: the new texture is 256 x 128 (the board samples both with "
            "one uv; make the normal map from the same PNG)");
}

}  // namespace
