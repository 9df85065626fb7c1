/*
 * Turns the "input" section of a parsed JSON document into a list of InputAction values, gathering
 * diagnostics rather than stopping at the first problem. parse_input_map clears the list and works
 * down through read_input_map, read_action and parse_input_event, which extend the key path as
 * they go so that a message names the exact spot. Success means that no diagnostic was added
 * during the call, so after a false answer the list may still hold partly read actions. Smaller
 * helpers resolve names into codes and word the hints on how to repair an entry.
 */
#include "core/input/input_map.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "core/input/input_names.h"
#include "core/input/input_suggest.h"

namespace game {
namespace {

using nlohmann::json;

// Slots count from 0, so the highest one an event may name is one below the slot count.
constexpr int kMaxPlayer = kGamepadPlayerSlots - 1;

// The offending value as it would be written in the file, compactly.
std::string compact(const json& value) {
  // An indent of -1 keeps the text on one line. The replace handler matters for strings with
  // invalid UTF-8: by default the library throws when dumping them, and the diagnostic being built
  // would be lost.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Compares against ASCII ranges, so the result does not depend on the locale and accented letters
// are refused. A digit passes only after the first character: "slot2" is accepted, "2slot" and the
// empty name are not.
bool is_identifier(const std::string& name) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

// Supplies a valid name for the hint shown when an event's value is not a string. The final return
// serves "gamepad_axis", the one kind left.
const char* example_name(const std::string& kind) {
  if (kind == "key") return "space";
  if (kind == "mouse_button") return "left";
  if (kind == "gamepad_button") return "south";
  return "left_x";
}

std::string key_fix(const std::string& name) {
  return did_you_mean(suggest_key_name(name), list_key_names(), "key") +
         " (\"enter\" is the keypad Enter; the main Enter key is \"return\")";
}

std::string gamepad_button_fix(const std::string& name) {
  const std::string s = suggest_gamepad_button_name(name);
  // The suggestion may turn out to be an axis name. Listing button names would not help then, so
  // the hint spells out a whole axis event instead.
  if (gamepad_axis_from_name(s) >= 0) {
    return "a trigger is an axis (0..1) in SDL: write { \"gamepad_axis\": \"" + s +
           "\", \"direction\": \"positive\" }";
  }
  return did_you_mean(s, gamepad_button_names(), "gamepad button") +
         " (positional SDL names: Xbox A / PlayStation cross = south, B / circle = east, X / square = west, "
         "Y / triangle = north)";
}

// Resolves the kind member's name into `binding.code`; reports an unknown name.
void resolve_name(InputBinding& binding, const std::string& kind, const std::string& name, const std::string& e,
                  ConfigDiagnostics& diagnostics) {
  const std::string key = e + "." + kind;
  if (kind == "key") {
    binding.kind = InputBindingKind::Key;
    binding.code = key_code_from_name(name);
    // For keys and mouse buttons the unknown code is 0. The gamepad branches below test for a
    // negative code instead, because 0 is a real button or axis id there.
    if (binding.code == 0) {
      push_config_diagnostic(diagnostics, "project.input.event.key.unknown", key,
                             "unknown key name '" + name + "'", key_fix(name));
    }
  } else if (kind == "mouse_button") {
    binding.kind = InputBindingKind::MouseButton;
    binding.code = mouse_button_from_name(name);
    if (binding.code == 0) {
      push_config_diagnostic(diagnostics, "project.input.event.mouse_button.unknown", key,
                             "unknown mouse button '" + name + "'",
                             did_you_mean(suggest_mouse_button_name(name), mouse_button_names(), "mouse button"));
    }
  } else if (kind == "gamepad_button") {
    binding.kind = InputBindingKind::GamepadButton;
    binding.code = gamepad_button_from_name(name);
    if (binding.code < 0) {
      push_config_diagnostic(diagnostics, "project.input.event.gamepad_button.unknown", key,
                             "unknown gamepad button '" + name + "'", gamepad_button_fix(name));
    }
  } else {
    binding.kind = InputBindingKind::GamepadAxis;
    binding.code = gamepad_axis_from_name(name);
    if (binding.code < 0) {
      push_config_diagnostic(diagnostics, "project.input.event.gamepad_axis.unknown", key,
                             "unknown gamepad axis '" + name + "'",
                             did_you_mean(suggest_gamepad_axis_name(name), gamepad_axis_names(), "gamepad axis"));
    }
  }
}

constexpr const char* kDirectionFix =
    "stick up / left = \"negative\", down / right = \"positive\"; a trigger only moves \"positive\"";

// Sets the direction to -1 or +1. A missing or unrecognised value is reported and leaves it at 0.
void read_axis_direction(const json& event, const std::string& name, InputBinding& binding, const std::string& e,
                         ConfigDiagnostics& diagnostics) {
  const std::string key = e + ".direction";
  const auto it = event.find("direction");
  if (it == event.end()) {
    push_config_diagnostic(diagnostics, "project.input.event.direction.invalid", key,
                           "a gamepad_axis event needs a direction", kDirectionFix);
  } else if (it->is_string() && it->get_ref<const std::string&>() == "negative") {
    binding.direction = -1;
  } else if (it->is_string() && it->get_ref<const std::string&>() == "positive") {
    binding.direction = 1;
  } else {
    push_config_diagnostic(diagnostics, "project.input.event.direction.invalid", key,
                           "direction must be \"negative\" or \"positive\", got " + compact(*it), kDirectionFix);
  }
  // An unknown axis name has a negative code and was already reported, so the trigger test is
  // skipped for it. This check comes after the word has been read because "negative" is valid in
  // itself and wrong only for a trigger.
  if (binding.code >= 0 && is_trigger_axis(binding.code) && binding.direction == -1) {
    push_config_diagnostic(diagnostics, "project.input.event.direction.invalid", key,
                           "'" + name + "' is a trigger (0..1): it never moves \"negative\"",
                           "write \"direction\": \"positive\"");
  }
}

void read_player(const json& value, bool gamepad, InputBinding& binding, const std::string& e,
                 ConfigDiagnostics& diagnostics) {
  const std::string key = e + ".player";
  // On a key or mouse event the member itself is the mistake, so its value is not examined and
  // only one diagnostic results.
  if (!gamepad) {
    push_config_diagnostic(diagnostics, "project.input.event.player.invalid", key,
                           "player only applies to gamepad events", "remove \"player\"");
    return;
  }
  bool ok = false;
  // is_number_integer is true for unsigned values as well, so the unsigned test has to come first:
  // a huge number read as int64_t could wrap to a negative one. With slots 0..7, 7 is taken while
  // 8 and -1 are refused; 1.0 is refused too, since it is stored as a float.
  if (value.is_number_unsigned()) {
    const uint64_t p = value.get<uint64_t>();
    ok = p <= static_cast<uint64_t>(kMaxPlayer);
    if (ok) binding.player = static_cast<int32_t>(p);
  } else if (value.is_number_integer()) {
    const int64_t p = value.get<int64_t>();
    ok = p >= 0 && p <= kMaxPlayer;
    if (ok) binding.player = static_cast<int32_t>(p);
  }
  if (!ok) {
    push_config_diagnostic(diagnostics, "project.input.event.player.invalid", key,
                           "player must be an integer 0.." + std::to_string(kMaxPlayer) + ", got " + compact(value),
                           "the player slot of the pad (0 = first connected); omit it to listen to every pad");
  }
}

// Both ends of the range are allowed. A refused value is reported and the action keeps the
// deadzone it came with, the default 0.2.
void read_deadzone(const json& value, InputAction& action, const std::string& p, ConfigDiagnostics& diagnostics) {
  if (value.is_number()) {
    const double d = value.get<double>();
    // The range is checked on the double, before narrowing. A value such as 1.00000001 would round
    // to 1.0 as a float and slip through if the order were reversed.
    if (std::isfinite(d) && d >= 0.0 && d <= 1.0) {
      action.deadzone = static_cast<float>(d);
      return;
    }
  }
  push_config_diagnostic(diagnostics, "project.input.action.deadzone.invalid", p + ".deadzone",
                         "deadzone must be a number in [0, 1], got " + compact(value),
                         "how far an axis must move before the action counts as pressed (Godot's default 0.2)");
}

// A bad name or a value that is not an object drops the whole action. Later problems are reported
// too, but the action is still added with whatever could be read, so that one run shows as many
// mistakes as possible.
void read_action(const std::string& name, const json& value, std::vector<InputAction>& actions,
                 ConfigDiagnostics& diagnostics) {
  const std::string p = "input.actions." + name;
  if (!is_identifier(name)) {
    push_config_diagnostic(diagnostics, "project.input.action.name.invalid", p,
                           "action name '" + name + "' is not an identifier",
                           "use letters, digits and _ (not starting with a digit), e.g. move_left");
    return;
  }
  if (!value.is_object()) {
    push_config_diagnostic(diagnostics, "project.input.action.parse.error", p,
                           "an action must be an object, got " + compact(value),
                           "write { \"events\": [ { \"key\": \"space\" } ] }");
    return;
  }
  InputAction action;
  action.name = name;
  // An unknown key does not stop the reading. With "event" written for "events", the typo is
  // reported here and the action goes on without bindings.
  for (const auto& [k, v] : value.items()) {
    if (k == "deadzone" || k == "events") continue;
    push_config_diagnostic(diagnostics, "project.input.action.unknown_key", p + "." + k,
                           "'" + k + "' is not an action key", "an action has: deadzone, events");
  }
  if (const auto dz = value.find("deadzone"); dz != value.end()) read_deadzone(*dz, action, p, diagnostics);
  // Leaving "events" out, or giving an empty array, is accepted: the action then exists with no
  // bindings and no diagnostic.
  if (const auto events = value.find("events"); events != value.end()) {
    if (events->is_array()) {
      for (size_t i = 0; i < events->size(); ++i) {
        // The index becomes part of the path, so a problem in the second event of jump is reported
        // under input.actions.jump.events[1].
        parse_input_event((*events)[i], p + ".events[" + std::to_string(i) + "]", action, diagnostics);
      }
    } else {
      push_config_diagnostic(diagnostics, "project.input.action.events.invalid", p + ".events",
                             "events must be an array, got " + compact(*events),
                             "write \"events\": [ { \"key\": \"space\" } ]");
    }
  }
  actions.push_back(std::move(action));
}

// The argument first is the number of diagnostics on entry; comparing against it at the end shows
// whether this section added one.
bool read_input_map(const json& root, std::vector<InputAction>& actions, ConfigDiagnostics& diagnostics,
                    size_t first) {
  // A root that is not an object, or one with no "input" member, counts as an empty map and not as
  // an error.
  if (!root.is_object()) return true;
  const auto input = root.find("input");
  if (input == root.end()) return true;
  if (!input->is_object()) {
    push_config_diagnostic(diagnostics, "project.input.parse.error", "input",
                           "'input' must be an object, got " + compact(*input),
                           "write \"input\": { \"actions\": { \"jump\": { \"events\": [ { \"key\": \"space\" } ] } } }");
    return false;
  }
  for (const auto& [k, v] : input->items()) {
    if (k == "actions") continue;
    push_config_diagnostic(diagnostics, "project.input.unknown_key", "input." + k,
                           "'input." + k + "' is not an input setting", "remove it, or use: actions");
  }
  const auto list = input->find("actions");
  // A missing "actions" is fine in itself, but the answer is still false if the loop above
  // reported an unknown key.
  if (list == input->end()) return diagnostics.size() == first;
  if (!list->is_object()) {
    push_config_diagnostic(diagnostics, "project.input.actions.parse.error", "input.actions",
                           "'input.actions' must be an object (action name -> action), got " + compact(*list),
                           "write \"actions\": { \"jump\": { \"events\": [ { \"key\": \"space\" } ] } }");
    return false;
  }
  // The default json type keeps object keys unique and sorted, so no name comes up twice and the
  // actions are stored in name order, not in the order of the file.
  for (const auto& [name, value] : list->items()) read_action(name, value, actions, diagnostics);
  return diagnostics.size() == first;
}

}  // namespace

// Appends at most one binding to the action. An event of the wrong shape returns early and adds
// nothing, whereas a refused name, direction or player is reported and the binding is still
// appended, possibly with a code of 0 or -1.
void parse_input_event(const json& event, const std::string& key_path, InputAction& action,
                       ConfigDiagnostics& diagnostics) {
  static constexpr const char* kKinds[] = {"key", "mouse_button", "gamepad_button", "gamepad_axis"};
  if (!event.is_object()) {
    push_config_diagnostic(diagnostics, "project.input.event.invalid", key_path,
                           "an input event must be an object, got " + compact(event),
                           "write { \"key\": \"space\" }, { \"mouse_button\": \"left\" }, { \"gamepad_button\": "
                           "\"south\" } or { \"gamepad_axis\": \"left_x\", \"direction\": \"negative\" }");
    return;
  }
  // Remembers the first kind found and counts them all. For { "key": "space", "mouse_button":
  // "left" } the count is 2 and kind is "key", which is why kind may be used only after the count
  // has been checked.
  int count = 0;
  std::string kind;
  for (const char* k : kKinds) {
    if (event.contains(k)) {
      if (count == 0) kind = k;
      ++count;
    }
  }
  // Runs before the count check so that a misspelt kind is named as well: { "keys": "space" }
  // yields one diagnostic for the unknown key and another for the missing input.
  for (const auto& [k, v] : event.items()) {
    if (k == "key" || k == "mouse_button" || k == "gamepad_button" || k == "gamepad_axis" || k == "direction" ||
        k == "player") {
      continue;
    }
    push_config_diagnostic(diagnostics, "project.input.event.unknown_key", key_path + "." + k,
                           "'" + k + "' is not an input event key",
                           "an event has one of key / mouse_button / gamepad_button / gamepad_axis, plus direction "
                           "(axis) and player (gamepad)");
  }
  if (count != 1) {
    push_config_diagnostic(diagnostics, "project.input.event.invalid", key_path,
                           std::string(count == 0 ? "the event names no input (" : "the event names several inputs (") +
                               compact(event) + ")",
                           "one event = one input: split it into several events of the action");
    return;
  }
  // Exactly one kind was found, so kind names a member that exists and at() does not throw.
  const json& value = event.at(kind);
  if (!value.is_string()) {
    push_config_diagnostic(diagnostics, "project.input.event." + kind + ".unknown", key_path + "." + kind,
                           "'" + kind + "' must be a name string, got " + compact(value),
                           "write the name, e.g. { \"" + kind + "\": \"" + example_name(kind) + "\" }");
    return;
  }
  const std::string& name = value.get_ref<const std::string&>();
  InputBinding binding;
  // Sets binding.kind even when the name is unknown, so the direction and player checks below
  // still work and can report their own problems.
  resolve_name(binding, kind, name, key_path, diagnostics);
  if (binding.kind == InputBindingKind::GamepadAxis) {
    read_axis_direction(event, name, binding, key_path, diagnostics);
  } else if (event.contains("direction")) {
    push_config_diagnostic(diagnostics, "project.input.event.direction.invalid", key_path + ".direction",
                           "direction only applies to a gamepad_axis event", "remove \"direction\"");
  }
  // Without this member binding.player stays at -1, which listens to every connected pad.
  if (const auto player = event.find("player"); player != event.end()) {
    const bool gamepad =
        binding.kind == InputBindingKind::GamepadButton || binding.kind == InputBindingKind::GamepadAxis;
    read_player(*player, gamepad, binding, key_path, diagnostics);
  }
  action.events.push_back(binding);
}

bool parse_input_map(const json& root, std::vector<InputAction>& actions, ConfigDiagnostics& diagnostics) {
  // Cleared before anything can fail, so actions from an earlier call never mix with the new ones.
  actions.clear();
  // The list may already hold entries on arrival. If it has 3 now and still 3 after the section is
  // read, the answer is true.
  const size_t first = diagnostics.size();
  try {
    return read_input_map(root, actions, diagnostics, first);
  } catch (const std::exception& e) {
    // Nothing above should throw on a parsed document; if it does, the
    // section is reported rather than let the failure out of the reader.
    push_config_diagnostic(diagnostics, "project.input.parse.error", "input",
                           std::string("'input' could not be read: ") + e.what(),
                           "write \"input\": { \"actions\": { \"jump\": { \"events\": [ { \"key\": \"space\" } ] } } }");
    return false;
  }
}

}  // namespace game
