#pragma once
// The `Environment` table: scripts read and change the running scene's live
// environment (ambient light, background, fog, wind, wetness, the sky's
// energy and rotation) and put it back as the scene declared it. Every
// setter checks its value against the live parameter row and refuses a bad
// one with the row's range and meaning, leaving the environment unchanged.
// The renderer reads the live record each frame, so a change shows in the
// next one.
#include <cstdint>
#include <string>

struct lua_State;

namespace game {

class SceneTree;
struct EnvironmentSettings;

// Builds and publishes the global table over `tree` (its host). Called by
// the global registration only when a scene tree exists.
void register_environment_table(lua_State* L, SceneTree* tree);

// Whether the current sky can take a change of live parameter `id`: empty
// when it can (and for every row but sky_energy and sky_rotation), else the
// row's name followed by why not (no sky; no rotation for an atmosphere).
std::string environment_set_error_text(const EnvironmentSettings& environment, uint8_t id);

}  // namespace game
