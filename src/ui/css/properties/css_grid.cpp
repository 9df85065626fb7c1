/*
 * Parses grid track lists, repeat counts and item spans into GridTrack vectors and integers.
 * parse_grid_track_list checks the parentheses, then parse_grid_tracks sends each word to
 * read_repeat or read_track, which append to one shared vector. read_repeat calls back into
 * parse_grid_tracks for its body, with a flag that stops a second level. A false result can leave
 * tracks already appended, so a caller must discard the vector.
 */
#include "ui/css/properties/css_grid.h"

#include <cmath>

#include "ui/css/properties/css_text.h"

namespace game {
namespace {

constexpr int kMaxGridDepth = 8;

// The depth may not drop below zero, so ")(" is refused although its counts match.
bool parentheses_balanced(std::string_view text) {
  int depth = 0;
  for (char c : text) {
    if (c == '(') {
      if (++depth > kMaxGridDepth) return false;
    } else if (c == ')') {
      if (depth == 0) return false;
      --depth;
    }
  }
  return depth == 0;
}

// For "repeat(3, 1fr 2fr)" the body appends k = 2 tracks once, and two more copies bring the total
// to 6.
bool read_repeat(std::vector<GridTrack>& out, std::string_view word, bool inside_repeat) {
  constexpr std::string_view kOpen = "repeat(";
  if (inside_repeat || word.size() == kOpen.size() || word.back() != ')') return false;
  const auto pieces = split_css_commas(word.substr(kOpen.size(), word.size() - kOpen.size() - 1));
  if (pieces.size() != 2) return false;
  auto count = parse_grid_count(pieces[0]);
  if (!count) return false;
  const size_t before = out.size();
  if (!parse_grid_tracks(out, css_trim(pieces[1]), true)) return false;
  const size_t k = out.size() - before;
  // Tested before copying, so a large count cannot grow the vector past the limit first. An empty
  // body gives k = 0 and is refused.
  if (k == 0 || before + k * static_cast<size_t>(*count) > kMaxGridTracks) return false;
  // The body parse already wrote the first copy, so this starts at 1. Source tracks are found by
  // index because push_back may reallocate.
  for (int32_t i = 1; i < *count; ++i) {
    for (size_t j = 0; j < k; ++j) out.push_back(out[before + j]);
  }
  return true;
}

bool read_track(std::vector<GridTrack>& out, std::string_view word) {
  GridTrack track;
  bool in_minmax = false;
  constexpr std::string_view kMinmax = "minmax(";
  if (starts_with_ci(word, kMinmax)) {
    if (word.size() <= kMinmax.size() || word.back() != ')') return false;
    const auto pieces = split_css_commas(word.substr(kMinmax.size(), word.size() - kMinmax.size() - 1));
    if (pieces.size() != 2) return false;
    auto min = parse_css_length_text(css_trim(pieces[0]));
    // The minimum has to be a plain zero in pixels; min_auto = false then records that the track
    // had one.
    if (!min || !min->is_plain() || min->unit != CssLengthUnit::Px || min->value != 0) return false;
    word = css_trim(pieces[1]);
    track.min_auto = false;
    in_minmax = true;
  }
  // Three characters ensure there is something before "fr".
  if (word.size() >= 3 && css_ident_equals(word.substr(word.size() - 2), "fr")) {
    const std::string_view number = word.substr(0, word.size() - 2);
    if (!is_css_number_text(number)) return false;
    auto fr = parse_css_number_text(number, true);
    if (!fr || !std::isfinite(*fr) || *fr < 0) return false;
    track.kind = GridTrackKind::Fr;
    track.fr = *fr;
  } else if (in_minmax) {
    return false;
  } else if (css_ident_equals(word, "auto")) {
    track.kind = GridTrackKind::Auto;
  } else {
    auto len = parse_css_length_text(word);
    if (!len || !len->is_plain() || len->is_auto() || !std::isfinite(len->value) || len->value < 0) return false;
    track.kind = GridTrackKind::Length;
    track.length = *len;
  }
  if (out.size() >= kMaxGridTracks) return false;
  out.push_back(std::move(track));
  return true;
}

}  // namespace

std::optional<std::vector<GridTrack>> parse_grid_track_list(std::string_view text, bool allow_none) {
  text = css_trim(text);
  if (allow_none && css_ident_equals(text, "none")) return std::vector<GridTrack>();
  if (!parentheses_balanced(text) || text.empty()) return std::nullopt;
  std::vector<GridTrack> out;
  if (!parse_grid_tracks(out, text, false) || out.empty()) return std::nullopt;
  return out;
}

bool parse_grid_tracks(std::vector<GridTrack>& out, std::string_view text, bool inside_repeat) {
  for (std::string_view word : split_css_whitespace(text)) {
    const bool ok = starts_with_ci(word, "repeat(") ? read_repeat(out, word, inside_repeat) : read_track(out, word);
    if (!ok) return false;
  }
  return true;
}

std::optional<int32_t> parse_grid_count(std::string_view text) {
  text = css_trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Checking after every digit keeps value at 256 or less before the next multiplication, so
    // long input cannot overflow. "300" passes 3 and 30, then stops at 300.
    if (value > static_cast<int32_t>(kMaxGridTracks)) return std::nullopt;
  }
  if (value < 1) return std::nullopt;
  return value;
}

std::optional<int32_t> parse_grid_span(std::string_view text) {
  if (css_ident_equals(css_trim(text), "auto")) return 1;
  const auto words = split_css_whitespace(text);
  if (words.size() != 2 || !css_ident_equals(words[0], "span")) return std::nullopt;
  return parse_grid_count(words[1]);
}

}  // namespace game
