#pragma once
// SDL events in editor mode: all go to the editor session and nothing else.
#include <functional>

#include <SDL.h>

#include "core/math/vec2.h"

namespace game {

class EditorSession;
class SceneTree;

// What the editor's handlers receive; the application owns it and fills the
// first two fields at start-up in editor mode.
struct EditorLinkContext {
  SceneTree* tree = nullptr;
  EditorSession* session = nullptr;
  // Window points to canvas coordinates (the window host's mapping).
  std::function<Vec2(Vec2)> window_to_canvas;
};

// The pointer-press modifier mask from SDL's modifier state.
uint32_t editor_mods_from_sdl(uint32_t sdl_mod);

// True when the event was consumed; false without a tree or session.
bool editor_event_hook(const SDL_Event& event, const EditorLinkContext& context);

}  // namespace game
