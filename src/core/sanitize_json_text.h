#pragma once
// A text made safe to paste between the quotes of a JSON string: bytes below
// 0x20 are dropped, a backslash goes before every '"' and '\'; every other
// byte (UTF-8 included) is copied.
#include <string>
#include <string_view>

namespace game {

std::string sanitize_json_text(std::string_view text);

}  // namespace game
