/*
 * Reads CSS transition and animation declarations into the two motion lists of a UIStyle.
 * apply_css_motion picks the target by property name: shorthands go through apply_shorthand, which
 * builds whole items and replaces the list, and longhands through apply_longhand, which edits one
 * field of each item in place. A later shorthand therefore discards what earlier longhands set.
 * Unreadable pieces are skipped without a report.
 */
#include "ui/css/properties/css_motion.h"

#include <cmath>
#include <string>
#include <vector>

#include "ui/css/properties/css_text.h"

namespace game {
namespace {

struct PropertyName {
  std::string_view name;
  uint8_t id;
};

// Ids are stored explicitly and are not table positions. Two names share id 21, and
// transition_property_name returns the first match, "background-color". Names must be string
// literals, because that function hands out data() as a terminated C string.
constexpr PropertyName kTransitionProperties[] = {
    {"all", 0},           {"opacity", 1},         {"flex-grow", 2},     {"flex-shrink", 3},
    {"width", 4},         {"height", 5},          {"min-width", 6},     {"max-width", 7},
    {"min-height", 8},    {"max-height", 9},      {"padding-left", 10}, {"padding-top", 11},
    {"padding-right", 12}, {"padding-bottom", 13}, {"margin-left", 14},  {"margin-top", 15},
    {"margin-right", 16}, {"margin-bottom", 17},  {"border-radius", 18}, {"font-size", 19},
    {"transform", 20},    {"background-color", 21}, {"background", 21}, {"color", 22},
    {"border-color", 23},
};

// strtof over the whole leading number; no value when nothing converts.
std::optional<float> leading_number(std::string_view text) {
  // Text after the number is ignored, so "12abc" reads as 12. Callers that need a stricter form
  // check the word first.
  size_t consumed = 0;
  const float v = css_strtof(text, &consumed);
  if (consumed == 0) return std::nullopt;
  return v;
}

// Truncated toward zero; no value when not finite or outside int32.
std::optional<int32_t> iteration_count(float v) {
  // The upper test uses >= because 2147483648 is exact as a float while 2147483647 is not. The
  // range must be checked before the cast, since converting an out-of-range float is undefined.
  if (!std::isfinite(v) || v >= 2147483648.0f || v < -2147483648.0f) return std::nullopt;
  return static_cast<int32_t>(v);
}

// The result is the position in the table, which callers store or cast directly, so reordering a
// keyword table changes the meaning of the stored values.
template <typename T, size_t N>
std::optional<uint8_t> keyword_index(std::string_view text, const T (&words)[N]) {
  for (size_t i = 0; i < N; ++i) {
    if (css_ident_equals(text, words[i])) return static_cast<uint8_t>(i);
  }
  return std::nullopt;
}

constexpr std::string_view kDirections[] = {"normal", "reverse", "alternate", "alternate-reverse"};
constexpr std::string_view kFillModes[] = {"none", "forwards", "backwards", "both"};
constexpr std::string_view kPlayStates[] = {"running", "paused"};

// Keeps times and names away from the iteration count: leading_number alone would read "2s" as 2.
// A word with an exponent, such as "1e3", is not a count either.
bool is_count_text(std::string_view w) {
  for (char c : w) {
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return false;
  }
  return !w.empty();
}

// -1 stands for infinite, as in the shorthand. Fractions are cut, so "2.7" gives 2.
std::optional<int32_t> parse_iteration_longhand(std::string_view piece) {
  if (css_ident_equals(piece, "infinite")) return -1;
  auto n = leading_number(piece);
  if (!n) return std::nullopt;
  return iteration_count(*n);
}

// A shorthand's items replace the list when at least one reads; "none" sets
// it empty.
template <typename Item, typename Parse>
void apply_shorthand(UiList<Item>& list, std::string_view value, Parse parse) {
  if (css_ident_equals(css_trim(value), "none")) {
    list = std::vector<Item>();
    return;
  }
  std::vector<Item> items;
  for (std::string_view piece : split_css_commas(value)) {
    if (auto item = parse(piece)) items.push_back(std::move(*item));
  }
  if (!items.empty()) list = std::move(items);
}

// A longhand grows the list to its piece count (never shrinks it) and sets
// one field of item i from piece i when that piece reads.
template <typename Item, typename Set>
void apply_longhand(UiList<Item>& list, std::string_view value, Set set) {
  const auto pieces = split_css_commas(value);
  // The list is created and grown even when no piece reads. With one existing item, "1s, 2s" adds
  // a second whose other fields are defaults.
  if (!list) list = std::vector<Item>();
  if (list->size() < pieces.size()) list->resize(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) set((*list)[i], css_trim(pieces[i]));
}

}  // namespace

// The result is in seconds: "250ms" gives 0.25, and "2s" and a bare "2" both give 2.
std::optional<float> parse_css_time(std::string_view text) {
  text = css_trim(text);
  if (text.empty()) return std::nullopt;
  float scale = 1;
  // "ms" is tested before "s" because it also ends in s; otherwise "250ms" would lose one letter
  // and read as 250 seconds.
  if (text.size() > 2 && css_ident_equals(text.substr(text.size() - 2), "ms")) {
    text.remove_suffix(2);
    scale = 0.001f;
  } else if (text.back() == 's' || text.back() == 'S') {
    text.remove_suffix(1);
  }
  auto n = leading_number(css_trim(text));
  if (!n) return std::nullopt;
  return *n * scale;
}

std::optional<CssTimingKind> parse_css_timing_keyword(std::string_view text) {
  static constexpr std::string_view kKeywords[] = {"linear", "ease", "ease-in", "ease-out", "ease-in-out"};
  auto i = keyword_index(css_trim(text), kKeywords);
  if (!i) return std::nullopt;
  // The cast relies on kKeywords having the same order as the CssTimingKind values, starting at 0.
  return static_cast<CssTimingKind>(*i);
}

// timing is written only on success, so callers can pass a live field and ignore the result. A
// keyword changes just the kind and leaves the control points as they were.
bool parse_css_timing_function(std::string_view text, CssTimingFunction& timing) {
  text = css_trim(text);
  if (auto kind = parse_css_timing_keyword(text)) {
    timing.kind = *kind;
    return true;
  }
  // "cubic-bezier(" is 13 characters, so more than 14 means at least one character between the
  // parentheses.
  if (text.size() <= 14 || !starts_with_ci(text, "cubic-bezier(") || text.back() != ')') return false;
  const auto pieces = split_css_commas(text.substr(13, text.size() - 14));
  if (pieces.size() != 4) return false;
  float p[4];
  for (size_t i = 0; i < 4; ++i) {
    auto n = leading_number(css_trim(pieces[i]));
    if (!n) return false;
    p[i] = *n;
  }
  // Only the two x values are limited to 0 to 1; the y values may lie outside. The negated form
  // also refuses NaN, which fails every comparison.
  if (!(p[0] >= 0 && p[0] <= 1 && p[2] >= 0 && p[2] <= 1)) return false;
  timing.kind = CssTimingKind::CubicBezier;
  timing.x1 = p[0];
  timing.y1 = p[1];
  timing.x2 = p[2];
  timing.y2 = p[3];
  return true;
}

int css_timing_easing_id(CssTimingKind kind) {
  switch (kind) {
    case CssTimingKind::Linear: return 0;
    case CssTimingKind::Ease: return 11;
    case CssTimingKind::EaseIn: return 1;
    case CssTimingKind::EaseOut: return 2;
    case CssTimingKind::EaseInOut: return 3;
    case CssTimingKind::CubicBezier: return 31;
  }
  // Reached only for a value outside the listed kinds, which gets the same id as Ease.
  return 11;
}

std::optional<uint8_t> parse_transition_property(std::string_view text) {
  text = css_trim(text);
  for (const PropertyName& p : kTransitionProperties) {
    if (css_ident_equals(text, p.name)) return p.id;
  }
  return std::nullopt;
}

const char* transition_property_name(uint8_t id) {
  for (const PropertyName& p : kTransitionProperties) {
    if (p.id == id) return p.name.data();
  }
  return "?";
}

// Each word is tried as a property until one is found, then as a timing function, then as a time.
// "opacity 0.2s ease 100ms" gives property 1, duration 0.2 and delay 0.1. Words that fit nothing
// are ignored, so only blank text gives no value.
std::optional<CssTransition> parse_css_transition(std::string_view text) {
  text = css_trim(text);
  if (text.empty()) return std::nullopt;
  CssTransition t;
  bool property_taken = false, duration_taken = false;
  for (std::string_view w : split_css_spaces(text)) {
    if (!property_taken) {
      if (auto id = parse_transition_property(w)) {
        t.property = *id;
        property_taken = true;
        continue;
      }
    }
    if (parse_css_timing_function(w, t.timing)) continue;
    if (auto time = parse_css_time(w)) {
      (duration_taken ? t.delay : t.duration) = *time;
      duration_taken = true;
    }
  }
  return t;
}

// The order of tests decides what a word means, and the seen flags let each keyword group match
// once. The first "none" is a fill mode, while a second one falls through to the name. Timing
// functions have no flag, so a later one replaces an earlier one.
void classify_animation_token(std::string_view word, CssAnimation& item, CssAnimationTokenState& state) {
  word = css_trim(word);
  if (parse_css_timing_function(word, item.timing)) return;
  if (!state.direction_seen) {
    if (auto d = keyword_index(word, kDirections)) {
      item.direction = *d;
      state.direction_seen = true;
      return;
    }
  }
  if (!state.fill_seen) {
    if (auto f = keyword_index(word, kFillModes)) {
      item.fill_mode = *f;
      state.fill_seen = true;
      return;
    }
  }
  if (!state.play_state_seen) {
    if (auto p = keyword_index(word, kPlayStates)) {
      item.play_state = *p;
      state.play_state_seen = true;
      return;
    }
  }
  if (!state.iteration_seen) {
    if (css_ident_equals(word, "infinite")) {
      item.iteration_count = -1;
      state.iteration_seen = true;
      return;
    }
    if (is_count_text(word)) {
      if (auto n = leading_number(word)) {
        // A count past the 32-bit range is taken as the count word but writes nothing.
        if (auto count = iteration_count(*n)) item.iteration_count = *count;
        state.iteration_seen = true;
        return;
      }
    }
  }
  // A time needs its unit here, since a bare number is a count. A name ending in s, such as
  // "pulses", has no leading number and goes on to the name.
  if (!word.empty() && (word.back() == 's' || word.back() == 'S')) {
    if (auto time = parse_css_time(word)) {
      (state.duration_seen ? item.delay : item.duration) = *time;
      state.duration_seen = true;
      return;
    }
  }
  // Whatever matched nothing is the name, and the last such word wins.
  item.name = std::string(word);
}

std::optional<CssAnimation> parse_css_animation(std::string_view text) {
  text = css_trim(text);
  if (text.empty()) return std::nullopt;
  CssAnimation a;
  CssAnimationTokenState state;
  for (std::string_view w : split_css_spaces(text)) classify_animation_token(w, a, state);
  return a;
}

// False means only that the name is not in this family. An unreadable value still returns true, so
// the caller does not learn of it.
bool apply_css_motion(UIStyle& s, std::string_view name, std::string_view v) {
  if (css_ident_equals(name, "transition")) {
    apply_shorthand(s.transitions, v, parse_css_transition);
  } else if (css_ident_equals(name, "transition-property")) {
    apply_longhand(s.transitions, v, [](CssTransition& t, std::string_view p) {
      if (auto id = parse_transition_property(p)) t.property = *id;
    });
  } else if (css_ident_equals(name, "transition-duration")) {
    apply_longhand(s.transitions, v, [](CssTransition& t, std::string_view p) {
      if (auto time = parse_css_time(p)) t.duration = *time;
    });
  } else if (css_ident_equals(name, "transition-delay")) {
    apply_longhand(s.transitions, v, [](CssTransition& t, std::string_view p) {
      if (auto time = parse_css_time(p)) t.delay = *time;
    });
  } else if (css_ident_equals(name, "transition-timing-function")) {
    apply_longhand(s.transitions, v,
                   [](CssTransition& t, std::string_view p) { parse_css_timing_function(p, t.timing); });
  } else if (css_ident_equals(name, "animation")) {
    apply_shorthand(s.animations, v, parse_css_animation);
  } else if (css_ident_equals(name, "animation-name")) {
    apply_longhand(s.animations, v, [](CssAnimation& a, std::string_view p) {
      // Unlike the other longhands, this one always writes: "none" clears the name and any other
      // text is stored with its case kept.
      a.name = css_ident_equals(p, "none") ? std::string() : std::string(p);
    });
  } else if (css_ident_equals(name, "animation-duration")) {
    apply_longhand(s.animations, v, [](CssAnimation& a, std::string_view p) {
      if (auto time = parse_css_time(p)) a.duration = *time;
    });
  } else if (css_ident_equals(name, "animation-delay")) {
    apply_longhand(s.animations, v, [](CssAnimation& a, std::string_view p) {
      if (auto time = parse_css_time(p)) a.delay = *time;
    });
  } else if (css_ident_equals(name, "animation-timing-function")) {
    apply_longhand(s.animations, v,
                   [](CssAnimation& a, std::string_view p) { parse_css_timing_function(p, a.timing); });
  } else if (css_ident_equals(name, "animation-iteration-count")) {
    apply_longhand(s.animations, v, [](CssAnimation& a, std::string_view p) {
      if (auto n = parse_iteration_longhand(p)) a.iteration_count = *n;
    });
  } else if (css_ident_equals(name, "animation-direction")) {
    apply_longhand(s.animations, v, [](CssAnimation& a, std::string_view p) {
      if (auto d = keyword_index(p, kDirections)) a.direction = *d;
    });
  } else if (css_ident_equals(name, "animation-fill-mode")) {
    apply_longhand(s.animations, v, [](CssAnimation& a, std::string_view p) {
      if (auto f = keyword_index(p, kFillModes)) a.fill_mode = *f;
    });
  } else if (css_ident_equals(name, "animation-play-state")) {
    apply_longhand(s.animations, v, [](CssAnimation& a, std::string_view p) {
      if (auto st = keyword_index(p, kPlayStates)) a.play_state = *st;
    });
  } else {
    return false;
  }
  return true;
}

}  // namespace game
