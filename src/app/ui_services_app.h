#pragma once
// The application's side of the UI roots' loader context: the window's text
// input and the script host, handed to the scene loader once at start-up.
namespace game {

class SceneLoader;

void install_ui_services(SceneLoader& loader);

}  // namespace game
