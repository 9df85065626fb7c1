#pragma once
// The application's side of the UI roots' loader context: the window's text
// input and the script host, handed to the scene loader once at start-up.
namespace game {

class SceneLoader;
class WindowHost;

// `host` maps pointer positions and the IME area between the window and the
// documents' canvas layers; without one positions are used as they are.
void install_ui_services(SceneLoader& loader, WindowHost* host = nullptr);

}  // namespace game
