#pragma once
// The main window as input sees it (relative mouse mode, cursor, gamepads);
// null in runs without a window.
struct SDL_Window;

namespace game {

void set_input_window(SDL_Window* window);
SDL_Window* input_window();

}  // namespace game
