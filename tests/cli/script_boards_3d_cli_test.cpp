// A game changing its 3D boards and meshes from a script, run headless:
// every refused write prints its text through pcall and leaves the node as
// it was, the animated board follows its clips, a surface shader's numbers
// round-trip, a bone of a skinned glTF is found in the world, and the typed
// declarations list every member.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli_helpers.h"

namespace {

const std::string board_fix =
    "set shading = \"per_pixel\" first (or clear specular / wet_response; a normal-mapped board stays per_pixel)";
const std::string mesh_fix = "set unshaded = false first (or clear specular / wet_response)";

TEST(ScriptBoards3DCli, BoardsAndMeshesAnswerAScriptAsTheGameRuns) {
  cli::ProjectCopy project(cli::fixture("script_boards_3d"));
  testkit::ProcessOptions options;
  options.timeout_seconds = 60;
  const auto r = cli::run({"--project", project.root(), "--headless"}, options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string priority =
      "Sprite3D.render_priority must be an integer in [-128, 127] (lower draws first among transparent 3D draws, got ";
  const std::string layers =
      "layers must be an integer bit mask of the 20 render layers in [0, 1048575] (bit 0 = layer 1; got ";
  const std::string bone = "MeshInstance3D:get_bone_global_position";
  const std::string bones = " (bones: hips, spine, tip, tip)";
  const std::string no_shader =
      "this MeshInstance3D's material names no surface shader \xE2\x80\x94 add \"shader\": \"project/<name>.frag\" to "
      "its scene JSON `material` (docs/3d-general.md\xE3\x80\x8CSSHADER\xE3\x80\x8D)";
  // pixel_size reads 1 / world_3d.pixels_per_unit (32 by default) until written.
  const std::vector<std::string> want = {
      "centered: true pivot 0.5 0.5",
      "off-centre pivot: false",
      "not centered: pivot 0 0",
      "pixel_size before: 0.0313",
      "pixel_size after: 0.0200",
      "pixel_size 0: Sprite3D.pixel_size (metres per texel) must be a finite number > 0 (got 0.000000)",
      "modulate: 0.5 1 1 1",
      "alpha_threshold 1.5: Sprite3D.alpha_threshold must be a finite number in [0, 1] (got 1.500000)",
      "render_priority -128: ok",
      "render_priority 128: " + priority + "128.000000)",
      "render_priority 1.5: " + priority + "1.500000)",
      "render_priority: -128",
      "alpha_cut: Sprite3D.alpha_cut must be 'discard' or 'disabled', got 'cut'",
      "billboard: Sprite3D.billboard must be 'disabled', 'enabled' or 'y_axis', got 'Enabled'",
      "texture_filter: Sprite3D.texture_filter must be 'nearest' or 'linear', got 'bilinear'",
      "enums: discard enabled linear",
      "sprite nope: ok",
      "sprite after nope: nil",
      "sprite coin: coin region 0 0 16 16",
      "region array: 16 0 32 32 sprite coin",
      "region fields: 1 2 3 4",
      "texture: sprite nil region 0 0 0 0",
      "lit sprite coin: Sprite3D.sprite = 'coin': Sprite3D 'Lit' has a normal map: an atlas sprite carries none (set .texture to a PNG the size of the normal map instead)",
      "lit texture sheet: Sprite3D.texture = 'assets/hero_sheet.png': Sprite3D 'Lit' has a 32 x 32 normal map: the new texture is 64 x 16 (the board samples both with one uv; make the normal map from the same PNG)",
      "lit texture same size: ok",
      "flat specular 0.5: Sprite3D 'specular' needs the draw lit per pixel, but it is shaded \"flat\": " + board_fix,
      "flat specular 1.5: Sprite3D.specular must be a finite number in [0, 1] (0 = no highlight), got 1.500000",
      "shading Flat: Sprite3D.shading must be 'flat', 'per_pixel' or 'unshaded', got 'Flat'",
      "per_pixel specular 0.5: ok",
      "shading unshaded: Sprite3D.shading = 'unshaded': Sprite3D 'specular' needs the draw lit per pixel, but it is unshaded: " + board_fix,
      "after refusals: per_pixel specular 0.5",
      "lit shading flat: Sprite3D.shading = 'flat': Sprite3D 'normal_texture' needs the draw lit per pixel, but it is shaded \"flat\": " + board_fix,
      "lit flat with all three: Sprite3D.shading = 'flat': Sprite3D 'normal_texture' needs the draw lit per pixel, but it is shaded \"flat\": " + board_fix,
      "specular and wet unshaded: Sprite3D.shading = 'unshaded': Sprite3D 'specular' needs the draw lit per pixel, but it is unshaded: " + board_fix,
      "cast_shadow maybe: Sprite3D.cast_shadow must be 'on' or 'off', got 'maybe'",
      "layers 2^20-1: ok",
      "layers 2^20: " + layers + "1048576.000000)",
      "layers -1: " + layers + "-1.000000)",
      "light rows: off 1048575",
      "blend Normal: Sprite3D.blend_mode must be 'normal', 'additive', 'multiply' or 'screen', got 'Normal'",
      "uv_scroll inf: uv_offset / uv_scroll must be finite UV numbers, got (inf, 0.000000)",
      "blend rows: additive 0.25 -1 true",
      // The animated board: a clip its frames lack changes nothing; play()
      // without a name resumes the current clip.
      "hero: walk playing true",
      "play nope: 'walk' playing true",
      "play without a name: playing true",
      "frame: 1 region 0 0 16 16",  // the index only: the board shows it at the next step
      "resume: playing true frame 1",
      "idle: idle frame 0 region 48 0 16 16",
      "speed_scale: 2",
      // The mesh; its skinned twin rests at (2, 0, 0) turned 90 degrees about
      // y, with the spine bone at (1, 2, 0) in the model.
      "albedo: 0.25 0.5 1 1",
      "unshaded with specular: MeshInstance3D.unshaded = true: MeshInstance3D 'specular' needs the draw lit per pixel, but it is unshaded: " + mesh_fix,
      "unshaded without: ok",
      "unshaded wet 0.3: MeshInstance3D 'wet_response' needs the draw lit per pixel, but it is unshaded: " + mesh_fix,
      "unshaded wet 0: ok",
      "unshaded 1: invalid argument #3 to 'NodeHandle.__newindex' (boolean expected, got number)",
      "normal_scale -16: ok",
      "normal_scale -16.5: MeshInstance3D.normal_scale must be a finite number in [-16, 16] (1 = the map as drawn, negative inverts it), got -16.500000",
      "normal_scale: -16",
      "mesh blend Normal: MeshInstance3D.blend_mode must be 'normal', 'additive', 'multiply' or 'screen', got 'Normal'",
      "mesh cast_shadow: MeshInstance3D.cast_shadow must be 'on' or 'off', got 'yes'",
      "uv_scale: 2 3",
      "shader: ''",
      "shader write: MeshInstance3D.shader is read-only (the surface shader is the scene JSON material's `shader`; set its numbers with set_shader_param)",
      "no shader set: MeshInstance3D.set_shader_param: " + no_shader,
      "no shader get: MeshInstance3D.shader_param: " + no_shader,
      "bone 5: " + bone + " takes one bone name (a string)",
      "bone none: " + bone + " takes one bone name (a string)",
      "bone arm: " + bone + ": 'arm' is not a bone of the mesh" + bones,
      "bone tip: " + bone + ": 'tip' is the name of more than one node" + bones,
      "bone empty: " + bone + ": '' is not a bone of the mesh" + bones,
      "spine: 2.000 2.000 -1.000",
      "box bone: " + bone + ": 'Box' draws no glTF skeleton (its \"mesh\" has no skin / animation)",
      "bone on a board: " + bone + ": receiver is not a MeshInstance3D",
      "first frame",
  };
  EXPECT_EQ(cli::luau_lines(r.err_lines()), want) << r.err;

  // An id no atlas holds is not a script error: one line says why.
  bool logged = false;
  for (const nlohmann::json& j : cli::json_lines(r.err_lines())) {
    if (j.value("code", "") != "sprite.reference.unknown") continue;
    logged = true;
    EXPECT_EQ(j.value("sprite", ""), "nope");
    EXPECT_EQ(j.value("node", ""), "Flat");
    EXPECT_EQ(j.value("fix", ""), "check the id against `atlas_pack.py info`, or rebuild atlases (cmake --build)");
  }
  EXPECT_TRUE(logged) << r.err;
}

// The same members under the "pbr" shading model, and a mesh drawing with a
// project surface shader.
TEST(ScriptBoards3DCli, UnderPbrTheHighlightIsRefusedAndShaderNumbersRoundTrip) {
  cli::ProjectCopy project(cli::fixture("script_boards_3d"));
  project.write("project.json",
                R"({"main_scene": "scenes/pbr.json", "application": {"name": "pbr boards"},
                    "rendering": {"shading_model": "pbr"},
                    "display": {"window": {"size": {"viewport_width": 160, "viewport_height": 120}}}})");
  testkit::ProcessOptions options;
  options.timeout_seconds = 60;
  const auto r = cli::run({"--project", project.root(), "--headless"}, options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string set = "MeshInstance3D.set_shader_param: ";
  const std::string index = "index must be an integer 0..3 (shader_params[i] in the shader), got ";
  const std::string values = "the four values must be finite numbers (x, y, z, w), got ";
  const std::vector<std::string> want = {
      "mesh specular 0: MeshInstance3D 'Tinted'.specular is the HD-2D Look highlight (Blinn-Phong); this project's "
      "rendering.shading_model is \"pbr\": a mesh's highlight comes from its metallic / roughness (a glossy "
      "dielectric = a lower roughness, a metal = metallic 1; plan D3)",
      "mesh specular 1.5: MeshInstance3D.specular must be a finite number in [0, 1] (0 = no highlight), got 1.500000",
      "primitive roughness: ok",
      "gltf roughness: MeshInstance3D 'Rig' draws the glTF file 'assets/rig.gltf': under \"pbr\" its roughness is "
      "the file's roughnessFactor per surface (set it in the glTF material and re-export)",
      "board specular: ok",
      "shader: project/tint.frag",
      "index 4: " + set + index + "4.000000",
      "index 1.5: " + set + index + "1.500000",
      "index -1: MeshInstance3D.shader_param: " + index + "-1.000000",
      "param 2: 0 0 0 0",
      "param 0: 0.5 0.25 0 1",
      "param 1: 1 2 3 4",
      "three values: missing argument #6 to 'MeshInstance3D.set_shader_param' (number expected)",
      "past float: " + set + values + "999999999999999939709166371603178586112.000000 at 4",
      "inf: " + set + values + "inf at 2",
      "six values: " + set + "too many arguments (expected index, x, y, z, w)",
      "get extra: MeshInstance3D.shader_param: too many arguments (expected index)",
      "param 0 kept: 0.5 0.25 0 1",
      "on a board: MeshInstance3D.shader_param: receiver is not a MeshInstance3D",
      "first frame",
  };
  EXPECT_EQ(cli::luau_lines(r.err_lines()), want) << r.err;
}

TEST(ScriptBoards3DCli, TypedDeclarationsAndTheMemberCatalogueListEveryRow) {
  cli::ProjectCopy project(cli::fixture("script_boards_3d"));
  testkit::TempDir cwd;
  testkit::ProcessOptions options;
  options.cwd = cwd.path().string();
  const auto r = cli::run({"--project", project.root(), "--dump-typed-defs", "defs.d.luau"}, options);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string text = testkit::read_file(cwd.path() / "defs.d.luau");
  const std::string colour = "{ r: number, g: number, b: number, a: number }";
  const std::string vec2 = "{ x: number, y: number }";
  const std::vector<std::string> shared = {
      "\tcast_shadow: \"on\" | \"off\"",
      "\tlayers: number",
      "\tblend_mode: \"normal\" | \"additive\" | \"multiply\" | \"screen\"",
      "\tuv_offset: " + vec2,
      "\tuv_scroll: " + vec2,
      "\tdisable_fog: boolean",
      "\tnormal_scale: number",
      "\tspecular: number",
      "\troughness: number",
      "\twet_response: number",
  };
  std::vector<std::string> sprite = {
      "\tmodulate: " + colour, "\tpivot: " + vec2, "\tcentered: boolean", "\toffset: " + vec2, "\tflip_h: boolean",
      "\tflip_v: boolean", "\tregion: { number }", "\tsprite: string?", "\ttexture: string?", "\tpixel_size: number",
      "\talpha_cut: \"discard\" | \"disabled\"", "\talpha_threshold: number", "\ttransparent: boolean",
      "\tbillboard: \"disabled\" | \"enabled\" | \"y_axis\"", "\tdouble_sided: boolean",
      "\ttexture_filter: \"nearest\" | \"linear\"", "\trender_priority: number",
      "\tshading: \"flat\" | \"per_pixel\" | \"unshaded\""};
  sprite.insert(sprite.end(), shared.begin(), shared.end());
  std::vector<std::string> mesh = {"\talbedo_color: " + colour, "\tunshaded: boolean", "\tuv_scale: " + vec2};
  mesh.insert(mesh.end(), shared.begin(), shared.end());
  for (const char* m : {"\tread shader: string",
                        "\tfunction set_shader_param(self, index: number, x: number, y: number, z: number, w: number): ()",
                        "\tfunction shader_param(self, index: number): (number, number, number, number)",
                        "\tfunction get_bone_global_position(self, bone: string): vector"}) {
    mesh.push_back(m);
  }
  const std::vector<std::string> animated = {
      "\tanimation: string", "\tframe: number", "\tplaying: boolean", "\tspeed_scale: number",
      "\tfunction play(self, name: string?): ()", "\tfunction stop(self): ()"};
  EXPECT_EQ(cli::class_block(text, "declare class Sprite3D extends Node3D"), sprite);
  EXPECT_EQ(cli::class_block(text, "declare class AnimatedSprite3D extends Sprite3D"), animated);
  EXPECT_EQ(cli::class_block(text, "declare class MeshInstance3D extends Node3D"), mesh);

  const auto names = cli::run({"--dump-node-members"}).out_lines();
  for (const char* name : {"billboard", "alpha_cut", "render_priority", "shading", "wet_response", "uv_scroll",
                           "albedo_color", "unshaded", "set_shader_param", "shader_param", "get_bone_global_position",
                           "speed_scale", "disable_fog"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
}

}  // namespace
