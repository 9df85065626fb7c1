#include "ui/ui_field_keys.h"

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_keycode.h>

#include "ui/ui_node.h"
#include "ui/ui_widgets.h"

namespace game {
namespace {

// The focused text field of the first document (pre-order) that has one.
const UIInput* focused_field(const Node* node) {
  if (const auto* root = dynamic_cast<const UIRoot*>(node)) {
    const auto* in = dynamic_cast<const UIInput*>(root->focused);
    return in != nullptr && in->passes_visibility_chain() ? in : nullptr;
  }
  for (const auto& child : node->children()) {
    if (const UIInput* in = focused_field(child.get())) return in;
  }
  return nullptr;
}

// Keys whose press gives text: SDL2 names them by the character they type;
// the keypad's digits and operators type too.
bool types_text(SDL_Keycode key) {
  if ((key & SDLK_SCANCODE_MASK) != 0) return key >= SDLK_KP_DIVIDE && key <= SDLK_KP_PERIOD;
  return key >= SDLK_SPACE && key != SDLK_DELETE;
}

bool edits_text(SDL_Keycode key, bool command) {
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_BACKSPACE:
    case SDLK_DELETE:
    case SDLK_HOME:
    case SDLK_END:
    case SDLK_LEFT:
    case SDLK_RIGHT:
      return true;
    case SDLK_a:
    case SDLK_c:
    case SDLK_x:
    case SDLK_v:
      return command;
    default:
      return false;
  }
}

}  // namespace

bool focused_text_field_takes_key(const Node* root, const SDL_Event& event) {
  if (event.type != SDL_KEYDOWN || root == nullptr) return false;
  const UIInput* in = focused_field(root);
  if (in == nullptr) return false;
  const SDL_Keycode key = event.key.keysym.sym;
  if (key == SDLK_ESCAPE) return false;
  if (!in->composition.empty()) return true;
  const bool command = (event.key.keysym.mod & (KMOD_CTRL | KMOD_GUI)) != 0;
  return edits_text(key, command) || (!command && types_text(key));
}

}  // namespace game
