/*
 * Turns the text of a media condition into lists of features and tests them against the viewport
 * and the motion preference. parse_media_query_list cuts at commas, parse_media_query collects the
 * parenthesised features of one alternative, and read_media_feature turns each into a kind and,
 * where needed, a number. Parsing is strict within an alternative: one unreadable feature rejects
 * it whole, and the list parser notes it and goes on with the next. media_query_matches runs later
 * on the parsed form and needs no text.
 */
#include "ui/css/cascade/css_media.h"

#include <cmath>

#include "ui/css/properties/css_cursor.h"
#include "ui/css/properties/css_text.h"
#include "ui/css/reports/ui_diagnostics.h"

namespace game {

// Returns the accepted alternatives in source order. Empty pieces are skipped without a note, so
// an empty prelude and one whose alternatives were all refused both give an empty list.
std::vector<CssMediaQuery> parse_media_query_list(std::string_view prelude) {
  std::vector<CssMediaQuery> out;
  int depth = 0;
  size_t start = 0;
  auto piece = [&](std::string_view p) {
    p = css_trim(p);
    if (p.empty()) return;
    if (auto q = parse_media_query(p)) out.push_back(std::move(*q));
    else note_media_feature_issue(p, "");
  };
  for (size_t i = 0; i < prelude.size(); ++i) {
    char c = prelude[i];
    // Depth keeps a comma inside parentheses from cutting an alternative in two.
    if (c == '(') ++depth;
    else if (c == ')') --depth;
    else if (c == ',' && depth == 0) {
      piece(prelude.substr(start, i - start));
      start = i + 1;
    }
  }
  // The last alternative has no comma after it, so it is handed over here.
  piece(prelude.substr(start));
  return out;
}

// Every feature in the result must hold. Blank text gives an empty query, which
// media_query_matches accepts for any context. Text outside parentheses other than "and" refuses
// the query, so "screen and (min-width: 600px)" fails at its first letter.
std::optional<CssMediaQuery> parse_media_query(std::string_view text) {
  text = css_trim(text);
  CssMediaQuery q;
  size_t i = 0;
  const size_t n = text.size();
  while (true) {
    while (i < n && css_is_space(text[i])) ++i;
    if (i >= n) return q;
    if (n - i >= 3 && starts_with_ci(text.substr(i), "and")) {
      i += 3;
      while (i < n && css_is_space(text[i])) ++i;
      if (i >= n) return q;
    }
    if (text[i] != '(') return std::nullopt;
    int depth = 0;
    size_t j = i;
    for (; j < n; ++j) {
      // The depth drops only on a closing parenthesis, and the loop stops at the one that matches
      // the opening at i, so nested pairs stay inside the feature.
      if (text[j] == '(') ++depth;
      else if (text[j] == ')' && --depth == 0) break;
    }
    // The text ended before the parenthesis was closed.
    if (j >= n) return std::nullopt;
    auto f = read_media_feature(text.substr(i, j + 1 - i));
    if (!f) return std::nullopt;
    q.push_back(*f);
    i = j + 1;
  }
}

// Takes a feature with or without its outer parentheses. A name without a colon is refused, as is
// any name not compared below.
std::optional<CssMediaFeature> read_media_feature(std::string_view text) {
  text = css_trim(text);
  if (!text.empty() && text.front() == '(') text.remove_prefix(1);
  if (!text.empty() && text.back() == ')') text.remove_suffix(1);
  text = css_trim(text);
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view name = css_trim(text.substr(0, colon));
  std::string_view value = css_trim(text.substr(colon + 1));
  CssMediaFeature f;
  if (css_ident_equals(name, "orientation")) {
    if (css_ident_equals(value, "portrait")) f.kind = CssMediaFeatureKind::OrientationPortrait;
    else if (css_ident_equals(value, "landscape")) f.kind = CssMediaFeatureKind::OrientationLandscape;
    else return std::nullopt;
    // Keyword kinds carry their whole meaning in the kind; value is not assigned and the matcher
    // does not read it for them.
    return f;
  }
  if (css_ident_equals(name, "prefers-reduced-motion")) {
    if (css_ident_equals(value, "reduce")) f.kind = CssMediaFeatureKind::ReducedMotion;
    else if (css_ident_equals(value, "no-preference")) f.kind = CssMediaFeatureKind::NoMotionPreference;
    else return std::nullopt;
    return f;
  }
  bool min_w = css_ident_equals(name, "min-width"), max_w = css_ident_equals(name, "max-width");
  if (min_w || max_w) {
    auto v = parse_media_length(value);
    if (!v) return std::nullopt;
    f.kind = min_w ? CssMediaFeatureKind::MinWidth : CssMediaFeatureKind::MaxWidth;
    f.value = *v;
    return f;
  }
  bool min_r = css_ident_equals(name, "min-aspect-ratio"), max_r = css_ident_equals(name, "max-aspect-ratio");
  if (min_r || max_r) {
    auto v = parse_media_ratio(value);
    if (!v) return std::nullopt;
    f.kind = min_r ? CssMediaFeatureKind::MinAspectRatio : CssMediaFeatureKind::MaxAspectRatio;
    f.value = *v;
    return f;
  }
  return std::nullopt;
}

std::optional<float> parse_media_length(std::string_view text) {
  text = css_trim(text);
  if (text.size() >= 2 && (text.substr(text.size() - 2) == "px" || text.substr(text.size() - 2) == "PX"))
    text.remove_suffix(2);
  // The count of characters read is the only sign of failure, since a result of 0 may also be a
  // real zero.
  size_t consumed = 0;
  float v = css_strtof(text, &consumed);
  if (consumed == 0) return std::nullopt;
  return v;  // what follows the number is not read: any unit counts as px
}

// Reads "16/9" as about 1.778 and a bare "1.5" as itself. Both sides of a slash must be numbers.
std::optional<float> parse_media_ratio(std::string_view text) {
  size_t slash = text.find('/');
  auto read = [](std::string_view t) -> std::optional<float> {
    t = css_trim(t);
    size_t consumed = 0;
    float v = css_strtof(t, &consumed);
    if (consumed == 0) return std::nullopt;
    return v;
  };
  if (slash == std::string_view::npos) return read(text);
  auto num = read(text.substr(0, slash));
  auto den = read(text.substr(slash + 1));
  // A zero divisor is refused, which keeps an infinite or NaN ratio from being stored as a limit.
  if (!num || !den || *den == 0) return std::nullopt;
  return *num / *den;
}

// Features are joined by "and": the first that fails decides, and an empty query matches.
bool media_query_matches(const CssMediaQuery& query, const CssMediaContext& ctx) {
  for (const CssMediaFeature& f : query) {
    // Motion features are settled before the viewport is looked at, so they work even while its
    // size is unknown. The continue moves on to the next feature of the loop, not out of the
    // switch.
    switch (f.kind) {
      case CssMediaFeatureKind::ReducedMotion:
        if (!ctx.prefers_reduced_motion) return false;
        continue;
      case CssMediaFeatureKind::NoMotionPreference:
        if (ctx.prefers_reduced_motion) return false;
        continue;
      default:
        break;
    }
    const float w = ctx.viewport_width, h = ctx.viewport_height;
    // Written as a negated comparison so that a NaN size fails as well as zero or a negative one.
    // It also guards the division by the height.
    if (!(w > 0) || !(h > 0)) return false;
    const float ratio = w / h;
    bool ok = false;
    switch (f.kind) {
      // A square viewport counts as portrait, so exactly one orientation matches any usable size.
      case CssMediaFeatureKind::OrientationPortrait: ok = w <= h; break;
      case CssMediaFeatureKind::OrientationLandscape: ok = w > h; break;
      case CssMediaFeatureKind::MinWidth: ok = w >= f.value; break;
      case CssMediaFeatureKind::MaxWidth: ok = w <= f.value; break;
      // Limits are inclusive: a 1920 by 1080 viewport satisfies both a minimum and a maximum ratio
      // of 16/9.
      case CssMediaFeatureKind::MinAspectRatio: ok = ratio >= f.value; break;
      case CssMediaFeatureKind::MaxAspectRatio: ok = ratio <= f.value; break;
      default: ok = false; break;
    }
    if (!ok) return false;
  }
  return true;
}

}  // namespace game
