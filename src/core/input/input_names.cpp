/*
 * Translates the names of keys, mouse buttons and gamepad controls into numeric codes, and gamepad
 * button ids back into names. Single letters and digits are computed from the character, while
 * other keys are searched in a table that stores their scancodes. Mouse and gamepad tables store
 * no code: an entry's position gives it, so moving an entry changes what the name means. The
 * listing functions read the same tables, so a name added to one is both accepted and listed.
 */
#include "core/input/input_names.h"

#include <array>
#include <utility>

namespace game {
namespace {

struct NamedKey {
  const char* name;
  int scancode;
};

// The named keys after the letters and digits, in the order fix texts list
// them. The numbers are SDL scancodes (the USB HID usage ids).
constexpr std::array<NamedKey, 47> kNamedKeys{{
    {"left", 80},        {"right", 79},        {"up", 82},          {"down", 81},
    {"space", 44},       {"return", 40},       {"enter", 88},       {"escape", 41},
    {"tab", 43},         {"backspace", 42},    {"delete", 76},      {"insert", 73},
    {"home", 74},        {"end", 77},          {"page_up", 75},     {"page_down", 78},
    {"slash", 56},       {"backslash", 49},    {"period", 55},      {"comma", 54},
    {"minus", 45},       {"equals", 46},       {"semicolon", 51},   {"apostrophe", 52},
    {"grave", 53},       {"left_bracket", 47}, {"right_bracket", 48},
    {"f1", 58},          {"f2", 59},           {"f3", 60},          {"f4", 61},
    {"f5", 62},          {"f6", 63},           {"f7", 64},          {"f8", 65},
    {"f9", 66},          {"f10", 67},          {"f11", 68},         {"f12", 69},
    {"left_shift", 225}, {"right_shift", 229}, {"left_ctrl", 224},  {"right_ctrl", 228},
    {"left_alt", 226},   {"right_alt", 230},   {"left_meta", 227},  {"right_meta", 231},
}};

// Position plus one is the button code, so "left" is 1 and "x2" is 5.
constexpr std::array<const char*, 5> kMouseButtons{"left", "middle", "right", "x1", "x2"};

// The index is the engine button id: "dpad_up" is 11. The array length comes from
// kGamepadButtonCount, so a shorter list would still compile and leave null entries, which
// index_of must not compare.
constexpr std::array<const char*, kGamepadButtonCount> kGamepadButtons{
    "south",         "east",          "west",          "north",         "back",
    "guide",         "start",         "left_stick",    "right_stick",   "left_shoulder",
    "right_shoulder", "dpad_up",      "dpad_down",     "dpad_left",     "dpad_right",
    "misc1",         "right_paddle1", "left_paddle1",  "right_paddle2", "left_paddle2",
    "touchpad",      "misc2",         "misc3",         "misc4",         "misc5",
    "misc6"};

// is_trigger_axis tests for the triggers by number, so they must stay at indexes 4 and 5.
constexpr std::array<const char*, kGamepadAxisCount> kGamepadAxes{
    "left_x", "left_y", "right_x", "right_y", "left_trigger", "right_trigger"};

template <size_t N>
int index_of(const std::array<const char*, N>& table, std::string_view name) {
  for (size_t i = 0; i < N; ++i) {
    if (name == table[i]) return static_cast<int>(i);
  }
  return -1;
}

template <size_t N>
std::vector<std::string> to_strings(const std::array<const char*, N>& table) {
  return std::vector<std::string>(table.begin(), table.end());
}

}  // namespace

int key_code_from_name(std::string_view name) {
  if (name.size() == 1) {
    const char c = name[0];
    // Letters run from 4 and the digits 1 to 9 from 30, so "c" gives 6 and "9" gives 38. Zero
    // follows nine at 39 and cannot share the digit formula.
    if (c >= 'a' && c <= 'z') return 4 + (c - 'a');
    if (c >= '1' && c <= '9') return 30 + (c - '1');
    if (c == '0') return 39;
  }
  for (const NamedKey& k : kNamedKeys) {
    if (name == k.name) return k.scancode;
  }
  return 0;
}

const std::vector<std::string>& list_key_names() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // returned reference.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (char c = 'a'; c <= 'z'; ++c) out.emplace_back(1, c);
    for (char c = '0'; c <= '9'; ++c) out.emplace_back(1, c);
    for (const NamedKey& k : kNamedKeys) out.emplace_back(k.name);
    return out;
  }();
  return names;
}

int mouse_button_from_name(std::string_view name) {
  const int i = index_of(kMouseButtons, name);
  // Turns the miss value -1 into 0, which is free because button codes start at 1.
  return i < 0 ? 0 : i + 1;
}

int gamepad_button_from_name(std::string_view name) { return index_of(kGamepadButtons, name); }

const char* gamepad_button_name(int index) {
  if (index < 0 || index >= kGamepadButtonCount) return nullptr;
  return kGamepadButtons[static_cast<size_t>(index)];
}

int gamepad_axis_from_name(std::string_view name) { return index_of(kGamepadAxes, name); }

bool is_trigger_axis(int axis) { return axis == 4 || axis == 5; }

std::vector<std::string> mouse_button_names() { return to_strings(kMouseButtons); }
std::vector<std::string> gamepad_button_names() { return to_strings(kGamepadButtons); }
std::vector<std::string> gamepad_axis_names() { return to_strings(kGamepadAxes); }

}  // namespace game
