// Environment as a game author meets it: build/tavric runs a game whose
// script tries each setter at and past its edges in a scene without a sky,
// resets to what the scene declared, tweens the fog, and moves on to a scene
// under an atmosphere sky that the previous scene's tweens do not follow
// into. The editor tooling declares the table and the type check accepts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli_helpers.h"

namespace {

const char* kNoSky =
    "the scene has no environment.sky (declare {\"type\": \"panorama\", \"path\": ..} or {\"type\": \"procedural\"} "
    "in the scene JSON, or add one with set-environment)";

TEST(EnvironmentScriptCli, AGameSetsTheMoodAndIsToldWhatEachValueMayBe) {
  testkit::ProcessOptions options;
  options.timeout_seconds = 60;
  const auto r = cli::run({"--project", cli::fixture("environment_script"), "--headless"}, options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> got;
  for (const std::string& line : r.err_lines()) {
    if (line.rfind("[luau] env: ", 0) == 0) got.push_back(line.substr(12));
  }
  const std::vector<std::string> expected = {
      "ambient 64\tok",
      "ambient 64.5\tEnvironment.set_ambient_energy: ambient_energy must be a finite number in [0, 64] (got 64.5): "
      "multiplier of ambient_color (1 = as authored)",
      "curve 0\tEnvironment.set_fog_curve: fog_curve must be a finite number in [0.0001, 16] (got 0): depth fog's "
      "easing exponent (1 = linear ramp)",
      "height density -16\tok",
      "ambient 2,2,2\tok",
      "ambient alpha 1.5\tEnvironment.set_ambient_color: ambient_color must be a Color with finite r, g, b >= 0 and "
      "a in [0, 1] (got 2, 2, 2, 1.5): the ambient light's colour (sRGB) that lights every shaded surface from all "
      "sides",
      "fog colour\t1\t1\t1\t1",
      "wind\t0.600 0.800",
      "wind 0,0\tEnvironment.set_wind_direction: wind_direction must be a finite, non-zero Vec2(x, z) (got 0, 0): the "
      "way the wind blows toward on the ground plane, Vec2(x, z) (for still air set wind_strength to 0)",
      "wind x only\tinvalid argument #1 to 'Environment.set_wind_direction' (field 'y' must be a number, got nil)",
      "mode Depth\tEnvironment.set_fog_mode: mode must be \"depth\" or \"exponential\", got 'Depth'",
      std::string("sky energy 1\tEnvironment.set_sky_energy: ") + kNoSky,
      "sky energy 70\tEnvironment.set_sky_energy: sky_energy must be a finite number in [0, 64] (got 70): the sky's "
      "brightness: the background and the light it gives (1 = as authored)",
      "sky energy 1, 2\tEnvironment.set_sky_energy: too many arguments",
      // Every declared value back, the fog switch and mode and the clear colour's flag included.
      "reset\t2\ttrue\tdepth\t0.5\t80\t0.25\t0.000 1.000\t0.10196078568696976",
      "tween ended\t16",
      "atmosphere energy 2\tok",
      "atmosphere rotation\tEnvironment.set_sky_rotation: an atmosphere sky has no rotation (its up is "
      "the world's +Y and its sun is the DirectionalLight3D: turn the light to move the sun)",
      // The wind tween of the first scene ended with its load.
      "dusk\t0.125\t2\t1.000 0.000",
  };
  EXPECT_EQ(got, expected) << r.err;
}

TEST(EnvironmentScriptCli, EditorToolingDeclaresTheTableAndTheTypeCheckAcceptsIt) {
  cli::ProjectCopy project(cli::example("hello"));
  const std::string defs = (project.dir.path() / "engine_defs.d.luau").string();
  const auto r = cli::run({"--project", project.root(), "--dump-typed-defs", defs});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string text = testkit::read_file(defs);
  for (const char* line : {
           "declare Environment: {",
           "\tset_ambient_color: (color: { r: number, g: number, b: number, a: number }) -> (),",
           "\tfog_mode: () -> \"depth\" | \"exponential\",",
           "\tset_wind_direction: (direction: { x: number, y: number }) -> (),",
           "\tset_sky_energy: (energy: number) -> (),",
           "\tset_sky_rotation: (degrees: vector) -> (),",
           "\tsky_rotation: () -> vector,",
           "\treset: () -> (),",
       }) {
    EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos) << line;
  }

  const std::string globals = (project.dir.path() / "engine_globals.d.luau").string();
  const auto g = cli::run({"--project", project.root(), "--dump-script-globals", globals});
  ASSERT_EQ(g.exit_code, 0) << g.err;
  // A typed global: declared once, by the typed definitions, never as `any`.
  EXPECT_EQ(testkit::read_file(globals).find("Environment"), std::string::npos);

  project.write("scripts/mood.luau",
                "--!strict\nlocal M = {}\nfunction M._ready(self)\n"
                "\tEnvironment.set_fog_density(0.05)\n"
                "\tEnvironment.set_ambient_color({ r = 1, g = 0.5, b = 0.2, a = 1 })\n"
                "\tlocal d: number = Environment.fog_density()\n"
                "\tlocal m: \"depth\" | \"exponential\" = Environment.fog_mode()\n"
                "\tEnvironment.set_sky_rotation(Vec3(0, d, 0))\n"
                "\tprint(m, Environment.wind_direction().x)\n"
                "\tEnvironment.reset()\nend\nreturn M\n");
  const auto v = cli::run({"--project", project.root(), "--validate"});
  EXPECT_EQ(v.exit_code, 0) << v.out << v.err;
  EXPECT_EQ(v.out.find("mood.luau"), std::string::npos) << v.out;
}

}  // namespace
