#pragma once
// The tween engine's way into the 3D scene: one getter and one setter for
// every scene3d row (decals 540 to 542 here; the environment and light rows
// join as their classes land). The application installs them once.
namespace game {

void install_scene3d_tween_hooks();

}  // namespace game
