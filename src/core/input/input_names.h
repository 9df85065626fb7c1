#pragma once
// The names a project (and a script) may write for keys, mouse buttons and
// gamepad controls, and the codes they stand for. Matching is exact and
// case-sensitive; the lenient guesses for fix texts live in input_suggest.h.
#include <string>
#include <string_view>
#include <vector>

namespace game {

inline constexpr int kGamepadButtonCount = 26;  // engine button ids 0..25
inline constexpr int kGamepadAxisCount = 6;     // engine axis ids 0..5
inline constexpr int kGamepadPlayerSlots = 8;   // player slots 0..7

// SDL scancode of a key name, 0 when the name is unknown.
int key_code_from_name(std::string_view name);
// Every accepted key name: a..z, 0..9, then the named keys.
const std::vector<std::string>& list_key_names();

// 1..5 ("left", "middle", "right", "x1", "x2"), 0 when unknown.
int mouse_button_from_name(std::string_view name);
// 0..25, -1 when unknown.
int gamepad_button_from_name(std::string_view name);
// The name of button 0..25; null for any other value.
const char* gamepad_button_name(int index);
// 0..5, -1 when unknown.
int gamepad_axis_from_name(std::string_view name);
// The triggers (axes 4 and 5) rest at 0 and only move towards +1.
bool is_trigger_axis(int axis);

// The tables in index order (mouse buttons from 1).
std::vector<std::string> mouse_button_names();
std::vector<std::string> gamepad_button_names();
std::vector<std::string> gamepad_axis_names();

}  // namespace game
