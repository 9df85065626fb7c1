#pragma once
// @media conditions: orientation, min/max width, min/max aspect ratio and
// prefers-reduced-motion. Media types, "not", "only" and other features make
// a query invalid; it is noted and its block never applies.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace game {

struct CssStylesheet;

enum class CssMediaFeatureKind : uint8_t {
  OrientationPortrait = 0,
  OrientationLandscape = 1,
  MinWidth = 2,
  MaxWidth = 3,
  MinAspectRatio = 4,
  MaxAspectRatio = 5,
  ReducedMotion = 6,
  NoMotionPreference = 7,
};

struct CssMediaFeature {
  CssMediaFeatureKind kind = CssMediaFeatureKind::OrientationPortrait;
  float value = 0;  // pixels for the widths, width/height for the ratios
};

// Every feature must hold; an empty query always holds.
using CssMediaQuery = std::vector<CssMediaFeature>;

struct CssMediaContext {
  float viewport_width = 0;
  float viewport_height = 0;
  bool prefers_reduced_motion = false;
};

// The valid queries of an @media prelude, in order; invalid ones are noted.
std::vector<CssMediaQuery> parse_media_query_list(std::string_view prelude);
std::optional<CssMediaQuery> parse_media_query(std::string_view text);
std::optional<CssMediaFeature> read_media_feature(std::string_view text);
// Pixels: the leading number, whatever unit follows it (40em is 40).
std::optional<float> parse_media_length(std::string_view text);
std::optional<float> parse_media_ratio(std::string_view text);
// Appends the body's rules to the sheet, each under a copy of `query`.
void parse_media_block(CssStylesheet& sheet, std::string_view body, const CssMediaQuery& query);
bool media_query_matches(const CssMediaQuery& query, const CssMediaContext& context);

}  // namespace game
