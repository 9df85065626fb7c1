#pragma once
// The scene a run starts with: "--scene", else project.json `main_scene`,
// else "scenes/main.json" with a log line saying why.
#include <string>

namespace game {

inline constexpr const char* kDefaultStartupScene = "scenes/main.json";

// "--scene" in either form when it yields a non-empty value (taken as is,
// whether or not the file exists); otherwise project.json's non-empty string
// `main_scene`; otherwise the default scene.
std::string resolve_startup_scene(int argc, char** argv);

}  // namespace game
