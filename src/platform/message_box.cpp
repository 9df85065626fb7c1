/*
 * Passes both texts to SDL and turns its zero for success into true.
 */
#include "platform/message_box.h"

#include <SDL.h>

namespace game::platform {

bool show_error_message_box(const std::string& title, const std::string& body) {
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), body.c_str(), nullptr) == 0;
}

}  // namespace game::platform
