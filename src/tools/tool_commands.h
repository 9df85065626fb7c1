#pragma once
// The word commands of the executable: `tavric validate`,
// `tavric navmesh bake` and `tavric gi bake` are the run options they name;
// `tavric shaders build` compiles a project's surface shaders.
#include <string>
#include <vector>

namespace game {

// When argv[1..] starts with a word command that stands for a run option,
// `out` receives the argument vector with the option in its place (argv[0]
// kept) and the result is true.
bool expand_word_command(int argc, char** argv, std::vector<std::string>& out);

// True when argv[1] and argv[2] are "shaders" "build".
bool is_shaders_build_command(int argc, char** argv);

// `tavric shaders build [--project <dir> | <dir>] [--glslc <path>]`: every
// <project>/shaders/<name>.frag.hlsl into generated/shaders/spirv/ with the
// variants and binding-count files the renderer loads. The exit status.
int run_shaders_build(int argc, char** argv);

}  // namespace game
