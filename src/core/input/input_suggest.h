#pragma once
// "Did you mean" for misspelt input names: normalisation, alias tables of
// other engines' and pads' names, and a nearest-name fallback. Used to build
// fix texts only; the lookups of input_names.h stay exact.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace game {

// One alias, already in normalised form, and the canonical name it stands for.
struct InputNameAlias {
  const char* alias;
  const char* canonical;
};

std::span<const InputNameAlias> key_name_aliases();
std::span<const InputNameAlias> mouse_button_aliases();
std::span<const InputNameAlias> gamepad_button_aliases();
std::span<const InputNameAlias> gamepad_trigger_aliases();
std::span<const InputNameAlias> gamepad_axis_aliases();

// Drops blanks, '-', '.' and '_' and lower-cases ASCII letters.
std::string normalize_input_name(std::string_view name);

// Levenshtein distance (insert, delete, substitute each cost 1).
int edit_distance(std::string_view a, std::string_view b);

// The first entry of `names` at the smallest distance to `name`, provided
// that distance is at most `max_distance`; empty otherwise.
std::string closest_name(std::string_view name, const std::vector<std::string>& names, int max_distance);

// Each answers a canonical name for `name` as written, or "" when none fits.
std::string suggest_key_name(std::string_view name);
std::string suggest_mouse_button_name(std::string_view name);
// May answer "left_trigger" or "right_trigger": a trigger is an axis.
std::string suggest_gamepad_button_name(std::string_view name);
std::string suggest_gamepad_axis_name(std::string_view name);

// "did you mean \"S\"? " (when `suggestion` is not empty) + what + " names: "
// + the names joined by ", ".
std::string did_you_mean(std::string_view suggestion, const std::vector<std::string>& names,
                         std::string_view what);

}  // namespace game
