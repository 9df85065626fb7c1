#pragma once
// Times, timing functions, and the items of the transition and animation
// lists. Readers give no value rather than a partial one and report nothing.
#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/css/values/css_value_records.h"
#include "ui/css/ui_style.h"

namespace game {

// Seconds: "300ms", "2s", or a bare number (seconds); characters after the
// number are ignored. Negative times stay negative.
std::optional<float> parse_css_time(std::string_view text);

// linear, ease, ease-in, ease-out, ease-in-out.
std::optional<CssTimingKind> parse_css_timing_keyword(std::string_view text);
// A keyword (control points untouched) or cubic-bezier(x1, y1, x2, y2) with
// x1 and x2 in [0, 1]; false leaves `timing` as it was.
bool parse_css_timing_function(std::string_view text, CssTimingFunction& timing);

// The easing id of the tween system a transition of this kind runs with:
// linear 0, ease 11 (out_cubic), ease-in 1, ease-out 2, ease-in-out 3,
// cubic-bezier 31 (with the item's four control points).
int css_timing_easing_id(CssTimingKind kind);

// Transitionable property names and their ids ("all" 0 ... "border-color" 23;
// "background" shares 21 with "background-color").
std::optional<uint8_t> parse_transition_property(std::string_view text);
// The first name of an id; "?" for an unknown one.
const char* transition_property_name(uint8_t id);

// One comma piece of the transition shorthand; a value whenever the text is
// not empty, even when no word was understood.
std::optional<CssTransition> parse_css_transition(std::string_view text);

// Which field one word of an animation item fills; the flags say which
// one-shot fields were already taken.
struct CssAnimationTokenState {
  bool direction_seen = false;
  bool fill_seen = false;
  bool play_state_seen = false;
  bool iteration_seen = false;
  bool duration_seen = false;
};
void classify_animation_token(std::string_view word, CssAnimation& item, CssAnimationTokenState& state);
// One comma piece of the animation shorthand.
std::optional<CssAnimation> parse_css_animation(std::string_view text);

// The transition and animation shorthands and longhands; false when `name`
// is none of them.
bool apply_css_motion(UIStyle& style, std::string_view name, std::string_view value);

}  // namespace game
