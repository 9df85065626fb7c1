#pragma once
// A modal error box with no parent window, for start-up failures that a
// player (who has no terminal) must see.
#include <string>

namespace game::platform {

// Shows the box and waits until it is dismissed; false when it could not be
// shown (no display, for example).
bool show_error_message_box(const std::string& title, const std::string& body);

}  // namespace game::platform
