// A game steering its 3D view and lights from a script, run headless: every
// refused write prints its text through pcall, the screen conversions work
// once a frame is drawn, and the typed declarations list the members.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_helpers.h"

namespace {

namespace fs = std::filesystem;

TEST(Script3DViewCli, TheCameraAndLightsAnswerAScriptAsTheGameRuns) {
  cli::ProjectCopy project(cli::fixture("script_3d_view"));
  testkit::ProcessOptions options;
  options.timeout_seconds = 60;
  const auto r = cli::run({"--project", project.root(), "--headless"}, options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string spot_shadow =
      ": a SpotLight3D with shadow = true needs spot_angle below 90 degrees (one perspective shadow map cannot see a "
      "180-degree cone; spot_angle ";
  const std::string order =
      "parallel_4_splits needs increasing splits: 0 < directional_shadow_split_1 < directional_shadow_split_2 < "
      "directional_shadow_split_3 < 1";
  const std::string mask =
      "a light's light_cull_mask / shadow_caster_mask must be an integer bit mask in [0, 4294967295] (bit 0 = render "
      "layer 1; got ";
  const std::string fov = "Camera3D.fov (vertical, degrees) must be a finite number in [1, 179] (got ";
  const std::vector<std::string> want = {
      "energy -0.5: Light3D.energy must be a finite number >= 0 (got -0.500000)",
      "energy 0: ok",
      "shadow at 90: Light3D.shadow = true" + spot_shadow + "90.000000)",
      "shadow at 89.9: ok",
      "spot_angle 95 shadowed: SpotLight3D.spot_angle" + spot_shadow + "95.000000)",
      "spot_angle 95: ok",
      "spot_angle 0: SpotLight3D.spot_angle (half angle, degrees) must be a finite number in (0, 180] (got 0.000000)",
      "spot_angle 180: ok",
      "spot_angle_attenuation 128: ok",
      "spot_angle_attenuation 0: SpotLight3D.spot_angle_attenuation must be a finite number in (0, 128] (got "
      "0.000000)",
      "shadow_color rgb: ok",
      "shadow_color a: Light3D.shadow_color must be a Color with r, g, b in [0, 1] and a = 1 (the colour the blocked "
      "light keeps; the strength is shadow_opacity), got (1.000000, 1.000000, 1.000000, 0.500000)",
      "mode: parallel_4_splits",
      "split_2 below split_1: DirectionalLight3D.directional_shadow_split_2 = 0.050000 would make the splits 0.100000 "
      "/ 0.050000 / 0.500000: " +
          order +
          " (set them from the near end when moving them all nearer, from the far end when moving them farther)",
      "four splits over 0.9: DirectionalLight3D.directional_shadow_mode = 'parallel_4_splits' with the splits "
      "0.900000 / 0.200000 / 0.500000: " +
          order + " (set the splits first)",
      "split_1 = 1: DirectionalLight3D.directional_shadow_split_1 = 1.000000 would make the splits 1.000000 / "
      "0.200000 / 0.500000: every split is a fraction of the shadowed view depth in (0, 1) (set them from the near "
      "end when moving them all nearer, from the far end when moving them farther)",
      "mode Orthogonal: DirectionalLight3D.directional_shadow_mode must be 'orthogonal', 'parallel_2_splits' or "
      "'parallel_4_splits', got 'Orthogonal'",
      "cull mask 2^32-1: ok",
      "cull mask 2^32: " + mask + "4294967296.000000)",
      "cull mask 1.5: " + mask + "1.500000)",
      "Tween.by energy -2: Tween.by(light, \"energy\"): the end value must be a finite number >= 0 (got -1.000000)",
      "Tween.to color: Tween.to(light, \"color\"): the end colour must have finite r, g, b >= 0 and a in [0, 1] (got "
      "5.000000, -1.000000, 0.000000, 1.000000)",
      "color: 5 -1 0 1",
      "fov 0.5: " + fov + "0.500000)",
      "fov 180: " + fov + "180.000000)",
      "fov 1: ok",
      "fov 179: ok",
      "near 250: Camera3D.near must be a finite number > 0 and < far (200), got 250.000000",
      "project_ray in ready: Camera3D.project_ray: the 3D viewport is not known until the first frame is drawn (call "
      "it from _process / an input handler, not _ready)",
      "current: true",
      "ray: origin 0 2 8 dir 0 0 -1",
      "behind: true",
      "ahead: 80 60 false",
      "ground: on the plane true ahead true",
      "plane_y nan: Camera3D.screen_to_ground: plane_y must be finite",
      "on a Node3D: Camera3D.project_ray: receiver is not a Camera3D",
  };
  EXPECT_EQ(cli::luau_lines(r.err_lines()), want) << r.err;
}

TEST(Script3DViewCli, TypedDeclarationsListTheCameraAndLightMembers) {
  cli::ProjectCopy project(cli::fixture("script_3d_view"));
  testkit::TempDir cwd;
  testkit::ProcessOptions options;
  options.cwd = cwd.path().string();
  const auto r = cli::run({"--project", project.root(), "--dump-typed-defs", "defs.d.luau"}, options);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string text = testkit::read_file(cwd.path() / "defs.d.luau");
  const std::string colour = "{ r: number, g: number, b: number, a: number }";
  const std::vector<std::string> fade = {"\tdistance_fade_enabled: boolean", "\tdistance_fade_begin: number",
                                         "\tdistance_fade_shadow: number", "\tdistance_fade_length: number"};
  struct Want {
    std::string header;
    std::vector<std::string> members;
  };
  const std::vector<Want> wants = {
      {"declare class Camera3D extends Node3D",
       {"\tprojection: \"perspective\" | \"orthographic\"", "\tfov: number", "\tsize: number", "\tnear: number",
        "\tfar: number", "\tread current: boolean", "\tfunction make_current(self): boolean",
        "\tfunction project_ray(self, screen_point: { x: number, y: number }): { origin: vector, dir: vector }",
        "\tfunction unproject(self, world_point: vector): { x: number, y: number, behind: boolean }",
        "\tfunction screen_to_ground(self, screen_point: { x: number, y: number }, plane_y: number): vector?"}},
      {"declare class Light3D extends Node3D",
       {"\tcolor: " + colour, "\tenergy: number", "\tshadow: boolean", "\tshadow_blur: number",
        "\tshadow_opacity: number", "\tshadow_color: " + colour, "\tlight_cull_mask: number",
        "\tshadow_caster_mask: number", "\tlight_volumetric_fog_energy: number"}},
      {"declare class DirectionalLight3D extends Light3D",
       {"\tdirectional_shadow_mode: \"orthogonal\" | \"parallel_2_splits\" | \"parallel_4_splits\"",
        "\tdirectional_shadow_split_1: number", "\tdirectional_shadow_split_2: number",
        "\tdirectional_shadow_split_3: number", "\tdirectional_shadow_blend_splits: boolean"}},
      {"declare class OmniLight3D extends Light3D",
       {"\trange: number", "\tattenuation: number", fade[0], fade[1], fade[2], fade[3]}},
      {"declare class SpotLight3D extends Light3D",
       {"\trange: number", "\tattenuation: number", "\tspot_angle: number", "\tspot_angle_attenuation: number",
        fade[0], fade[1], fade[2], fade[3]}},
  };
  for (const Want& w : wants) {
    std::vector<std::string> block = cli::class_block(text, w.header);
    // Later registrars may add members after these.
    if (block.size() > w.members.size()) block.resize(w.members.size());
    EXPECT_EQ(block, w.members) << w.header;
  }
}

}  // namespace
