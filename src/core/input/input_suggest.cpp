/*
 * Guesses which accepted input name a misspelt or foreign one was meant to be, and words the hint
 * that offers it. Each suggest function first normalises the name, then tries exact hits in the
 * alias and name tables, with and without a leading word such as "button", and falls back to the
 * nearest name by edit distance only when those fail. The order matters, since an alias can be far
 * from its canonical name in spelling while a wrong name is near. An empty string means no guess,
 * and did_you_mean then leaves out the question.
 */
#include "core/input/input_suggest.h"

#include <algorithm>
#include <array>

#include "core/input/input_names.h"

namespace game {
namespace {

// find_alias compares exactly against normalised input, so the left column must hold no capitals,
// blanks, dots, hyphens or underscores, or the entry can never match. "Arrow-Up" becomes "arrowup"
// and so finds "up".
constexpr InputNameAlias kKeyAliases[] = {
    {"arrowup", "up"},           {"arrowdown", "down"},
    {"arrowleft", "left"},       {"arrowright", "right"},
    {"spacebar", "space"},       {"esc", "escape"},
    {"del", "delete"},           {"ins", "insert"},
    {"pageup", "page_up"},       {"pgup", "page_up"},
    {"pagedown", "page_down"},   {"pgdn", "page_down"},
    {"shiftleft", "left_shift"}, {"lshift", "left_shift"},
    {"shift", "left_shift"},     {"shiftright", "right_shift"},
    {"rshift", "right_shift"},   {"controlleft", "left_ctrl"},
    {"ctrlleft", "left_ctrl"},   {"lctrl", "left_ctrl"},
    {"ctrl", "left_ctrl"},       {"control", "left_ctrl"},
    {"controlright", "right_ctrl"}, {"ctrlright", "right_ctrl"},
    {"rctrl", "right_ctrl"},     {"altleft", "left_alt"},
    {"lalt", "left_alt"},        {"alt", "left_alt"},
    {"option", "left_alt"},      {"altright", "right_alt"},
    {"ralt", "right_alt"},       {"metaleft", "left_meta"},
    {"lgui", "left_meta"},       {"cmd", "left_meta"},
    {"command", "left_meta"},    {"super", "left_meta"},
    {"win", "left_meta"},        {"meta", "left_meta"},
    {"metaright", "right_meta"}, {"rgui", "right_meta"},
    {"backquote", "grave"},      {"tilde", "grave"},
    {"quote", "apostrophe"},     {"bracketleft", "left_bracket"},
    {"bracketright", "right_bracket"}, {"equal", "equals"},
};

// Aliases depend on the device: "back" is a side button here, but a button name of its own on a
// gamepad.
constexpr InputNameAlias kMouseAliases[] = {
    {"lmb", "left"},         {"primary", "left"},      {"leftbutton", "left"},
    {"leftclick", "left"},   {"rmb", "right"},         {"secondary", "right"},
    {"rightbutton", "right"}, {"rightclick", "right"}, {"mmb", "middle"},
    {"wheel", "middle"},     {"middlebutton", "middle"}, {"back", "x1"},
    {"xbutton1", "x1"},      {"forward", "x2"},        {"xbutton2", "x2"},
};

// Face buttons are mapped by position, so "a" and "cross" both give "south". Bare directions mean
// the d-pad here, not a stick.
constexpr InputNameAlias kButtonAliases[] = {
    {"a", "south"},         {"cross", "south"},       {"b", "east"},
    {"circle", "east"},     {"x", "west"},            {"square", "west"},
    {"y", "north"},         {"triangle", "north"},    {"select", "back"},
    {"view", "back"},       {"share", "back"},        {"create", "back"},
    {"minus", "back"},      {"options", "start"},     {"menu", "start"},
    {"plus", "start"},      {"home", "guide"},        {"ps", "guide"},
    {"xbox", "guide"},      {"logo", "guide"},        {"lb", "left_shoulder"},
    {"l1", "left_shoulder"}, {"leftbumper", "left_shoulder"}, {"bumperleft", "left_shoulder"},
    {"shoulderleft", "left_shoulder"}, {"l", "left_shoulder"}, {"rb", "right_shoulder"},
    {"r1", "right_shoulder"}, {"rightbumper", "right_shoulder"}, {"bumperright", "right_shoulder"},
    {"shoulderright", "right_shoulder"}, {"r", "right_shoulder"}, {"ls", "left_stick"},
    {"l3", "left_stick"},   {"leftthumb", "left_stick"}, {"thumbl", "left_stick"},
    {"leftstickclick", "left_stick"}, {"rs", "right_stick"}, {"r3", "right_stick"},
    {"rightthumb", "right_stick"}, {"thumbr", "right_stick"}, {"rightstickclick", "right_stick"},
    {"dpup", "dpad_up"},    {"up", "dpad_up"},        {"dpdown", "dpad_down"},
    {"down", "dpad_down"},  {"dpleft", "dpad_left"},  {"left", "dpad_left"},
    {"dpright", "dpad_right"}, {"right", "dpad_right"},
};

// Kept apart from the button aliases because these answers are axis names, which
// gamepad_button_from_name does not accept.
constexpr InputNameAlias kTriggerAliases[] = {
    {"lt", "left_trigger"},  {"l2", "left_trigger"},  {"zl", "left_trigger"},
    {"lefttrigger", "left_trigger"}, {"triggerleft", "left_trigger"},
    {"rt", "right_trigger"}, {"r2", "right_trigger"}, {"zr", "right_trigger"},
    {"righttrigger", "right_trigger"}, {"triggerright", "right_trigger"},
};

// Repeats the trigger aliases so that the axis lookup needs one table. A new trigger alias has to
// be added to both.
constexpr InputNameAlias kAxisAliases[] = {
    {"leftx", "left_x"},     {"lx", "left_x"},        {"leftstickx", "left_x"},
    {"thumbstick1x", "left_x"}, {"lefty", "left_y"},  {"ly", "left_y"},
    {"leftsticky", "left_y"}, {"thumbstick1y", "left_y"}, {"rightx", "right_x"},
    {"rx", "right_x"},       {"rightstickx", "right_x"}, {"thumbstick2x", "right_x"},
    {"righty", "right_y"},   {"ry", "right_y"},       {"rightsticky", "right_y"},
    {"thumbstick2y", "right_y"}, {"lt", "left_trigger"}, {"l2", "left_trigger"},
    {"zl", "left_trigger"},  {"lefttrigger", "left_trigger"}, {"triggerleft", "left_trigger"},
    {"rt", "right_trigger"}, {"r2", "right_trigger"}, {"zr", "right_trigger"},
    {"righttrigger", "right_trigger"}, {"triggerright", "right_trigger"},
};

// Returns null on a miss, so callers can test and use the result in one condition.
const char* find_alias(std::span<const InputNameAlias> table, std::string_view name) {
  for (const InputNameAlias& a : table) {
    if (name == a.alias) return a.canonical;
  }
  return nullptr;
}

// The normalised name without the first listed prefix it starts with (and is
// longer than); the name itself when none applies.
std::string strip_prefix(const std::string& normalized, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view p : prefixes) {
    // The name must be longer than the prefix, so "button" alone stays whole instead of becoming
    // empty. The first hit wins, so a longer prefix has to be listed before its own beginning:
    // with "joy" ahead of "joybutton", "joybuttona" would be cut to "buttona".
    if (normalized.size() > p.size() && std::string_view(normalized).starts_with(p)) {
      return normalized.substr(p.size());
    }
  }
  return normalized;
}

// The table entry whose normalised form equals `candidate`, or "".
std::string normalized_match(const std::string& candidate, const std::vector<std::string>& names) {
  for (const std::string& n : names) {
    // The table side is normalised too, since canonical names contain underscores: "LeftShoulder"
    // and "left_shoulder" meet at "leftshoulder". The original spelling is what gets returned.
    if (normalize_input_name(n) == candidate) return n;
  }
  return {};
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The largest number of edits at which a fallback guess is still offered.
constexpr int kSuggestDistance = 2;

}  // namespace

// The spans view constant tables with static lifetime, so they stay valid for the whole run.
std::span<const InputNameAlias> key_name_aliases() { return kKeyAliases; }
std::span<const InputNameAlias> mouse_button_aliases() { return kMouseAliases; }
std::span<const InputNameAlias> gamepad_button_aliases() { return kButtonAliases; }
std::span<const InputNameAlias> gamepad_trigger_aliases() { return kTriggerAliases; }
std::span<const InputNameAlias> gamepad_axis_aliases() { return kAxisAliases; }

std::string normalize_input_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (c == ' ' || c == '\t' || c == '-' || c == '.' || c == '_') continue;
    // Testing the ASCII range keeps the result independent of the locale and passes the bytes of
    // other letters through unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    out.push_back(c);
  }
  return out;
}

int edit_distance(std::string_view a, std::string_view b) {
  // Two rows of the distance table are enough, because each cell needs just its left, upper and
  // upper-left neighbours. prev[j] is the cost of turning the part of `a` handled so far into the
  // first j characters of `b`.
  std::vector<int> prev(b.size() + 1);
  std::vector<int> cur(b.size() + 1);
  // With nothing of `a` read, reaching j characters takes j insertions.
  for (size_t j = 0; j <= b.size(); ++j) prev[j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = static_cast<int>(i);
    for (size_t j = 1; j <= b.size(); ++j) {
      const int substitute = prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, substitute});
    }
    std::swap(prev, cur);
  }
  // The swap leaves the last finished row in prev. For an empty `a` the loop never runs, and this
  // is the starting row's b.size().
  return prev[b.size()];
}

std::string closest_name(std::string_view name, const std::vector<std::string>& names, int max_distance) {
  const std::string* best = nullptr;
  // Starting one above the limit lets a distance equal to max_distance pass the strict comparison
  // below, which also keeps the earlier of two equally near names.
  int best_distance = max_distance + 1;
  for (const std::string& candidate : names) {
    const int d = edit_distance(name, candidate);
    if (d < best_distance) {
      best_distance = d;
      best = &candidate;
    }
  }
  return best ? *best : std::string();
}

std::string suggest_gamepad_axis_name(std::string_view name) {
  const std::string n = normalize_input_name(name);
  const std::vector<std::string> axes = gamepad_axis_names();
  // The whole name is tried before the stripped one, so a prefix is dropped only if the full
  // spelling means nothing. "JoyAxisLeftX" fails as "joyaxisleftx", then matches as "leftx" and
  // gives "left_x".
  for (const std::string& candidate : {n, strip_prefix(n, {"joyaxis", "gamepadaxis", "axis"})}) {
    if (const char* canonical = find_alias(kAxisAliases, candidate)) return canonical;
    std::string match = normalized_match(candidate, axes);
    if (!match.empty()) return match;
  }
  // The normalised name has lost its underscores but the candidates have not, so restoring one
  // uses up an edit: "lefttriger" is 2 away from "left_trigger", one for the underscore and one
  // for the missing letter.
  return closest_name(n, axes, kSuggestDistance);
}

std::string suggest_gamepad_button_name(std::string_view name) {
  const std::string n = normalize_input_name(name);
  const std::vector<std::string> buttons = gamepad_button_names();
  for (const std::string& candidate :
       {n, strip_prefix(n, {"joybutton", "gamepadbutton", "button", "joy"})}) {
    if (const char* canonical = find_alias(kButtonAliases, candidate)) return canonical;
    // "L2" written as a button gives "left_trigger", so a caller must be ready for an axis name
    // here.
    if (const char* trigger = find_alias(kTriggerAliases, candidate)) return trigger;
    std::string match = normalized_match(candidate, buttons);
    if (!match.empty()) return match;
  }
  return closest_name(n, buttons, kSuggestDistance);
}

std::string suggest_mouse_button_name(std::string_view name) {
  const std::string n = normalize_input_name(name);
  if (const char* canonical = find_alias(kMouseAliases, n)) return canonical;
  const std::vector<std::string> buttons = mouse_button_names();
  const std::string m = strip_prefix(n, {"mousebutton", "mouse", "button"});
  // Mouse names contain no separators or capitals, so they already equal their normalised form and
  // can be compared directly. "Mouse Left" arrives here as "left".
  if (contains(buttons, m)) return m;
  if (const char* canonical = find_alias(kMouseAliases, m)) return canonical;
  return closest_name(n, buttons, kSuggestDistance);
}

std::string suggest_key_name(std::string_view name) {
  const std::vector<std::string>& keys = list_key_names();
  // Lower-cased but with separators kept, because key names such as "left_shift" contain
  // underscores that normalising would remove.
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (contains(keys, lower)) return lower;
  const std::string n = normalize_input_name(name);
  if (const char* canonical = find_alias(kKeyAliases, n)) return canonical;
  for (std::string_view prefix : {std::string_view("key"), std::string_view("digit")}) {
    // Exactly one character may follow the prefix, so "KeyA" gives "a" and "Digit1" gives "1",
    // while a word that merely begins with "key" is not cut.
    if (n.size() == prefix.size() + 1 && std::string_view(n).starts_with(prefix)) {
      const std::string rest = n.substr(prefix.size());
      if (contains(keys, rest)) return rest;
    }
  }
  // Catches stray separators in names that have none, such as "Back Space" for "backspace".
  if (contains(keys, n)) return n;
  // Measured on the spelling with separators, unlike the other fallbacks: "left bracket" is then
  // one substitution from "left_bracket". Ties go to list order, so "f13" gives "f1".
  return closest_name(lower, keys, kSuggestDistance);
}

std::string did_you_mean(std::string_view suggestion, const std::vector<std::string>& names,
                         std::string_view what) {
  std::string out;
  if (!suggestion.empty()) {
    out += "did you mean \"";
    out += suggestion;
    out += "\"? ";
  }
  out += what;
  out += " names: ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += names[i];
  }
  return out;
}

}  // namespace game
