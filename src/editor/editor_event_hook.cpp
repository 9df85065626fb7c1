/*
 * Turns SDL events into calls on the editor session and reports whether each was consumed. Pointer
 * events are passed on in two forms, the canvas point and the raw window point. Text and touch
 * events are swallowed without effect, while event types not listed return false.
 */
#include "editor/editor_event_hook.h"

#include "editor/editor_session.h"

namespace game {
namespace {

Vec2 to_canvas(const EditorLinkContext& context, Vec2 window) {
  // Calling an empty std::function throws, so without a mapping the window point is used as it is.
  return context.window_to_canvas ? context.window_to_canvas(window) : window;
}

}  // namespace

uint32_t editor_mods_from_sdl(uint32_t sdl_mod) {
  uint32_t mods = 0;
  // Each KMOD mask covers the left and right key, so either one held is enough to set the bit.
  if ((sdl_mod & KMOD_ALT) != 0) mods |= kEditorModAlt;
  if ((sdl_mod & KMOD_SHIFT) != 0) mods |= kEditorModShift;
  if ((sdl_mod & KMOD_CTRL) != 0) mods |= kEditorModCtrl;
  if ((sdl_mod & KMOD_GUI) != 0) mods |= kEditorModMeta;
  return mods;
}

bool editor_event_hook(const SDL_Event& event, const EditorLinkContext& context) {
  if (context.tree == nullptr || context.session == nullptr) return false;
  SceneTree& tree = *context.tree;
  EditorSession& session = *context.session;
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      session.on_key(tree, SDL_GetKeyName(event.key.keysym.sym), event.type == SDL_KEYDOWN);
      return true;
    case SDL_TEXTEDITING:
    case SDL_TEXTINPUT:
      return true;
    case SDL_MOUSEMOTION: {
      const Vec2 window{static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)};
      session.on_pointer_move(tree, to_canvas(context, window), window);
      return true;
    }
    case SDL_MOUSEBUTTONDOWN: {
      const Vec2 window{static_cast<float>(event.button.x), static_cast<float>(event.button.y)};
      // SDL's button event carries no modifiers, so the keyboard state is read while the press is
      // handled.
      session.on_pointer_down(tree, to_canvas(context, window), window, event.button.button,
                              editor_mods_from_sdl(static_cast<uint32_t>(SDL_GetModState())));
      return true;
    }
    case SDL_MOUSEBUTTONUP: {
      const Vec2 window{static_cast<float>(event.button.x), static_cast<float>(event.button.y)};
      session.on_pointer_up(tree, to_canvas(context, window), window, event.button.button);
      return true;
    }
    case SDL_MOUSEWHEEL:
      session.zoom(event.wheel.preciseY);
      return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
      return true;
    default:
      return false;
  }
}

}  // namespace game
