#pragma once
// The value records a style record holds: backgrounds and masks, border
// images, shadows and strokes, transforms and effect layers, clip paths, grid
// tracks, transitions and animations. The runtime reads them to lay out and
// draw; the property parsers fill them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/math/vec2.h"
#include "ui/css/values/css_length.h"

namespace game {

// ---- images, gradients and backgrounds --------------------------------------
enum class CssGradientKind : uint8_t { Linear = 0, Radial = 1, Conic = 2 };
enum class CssRadialSize : int32_t { FarthestCorner = 0, ClosestCorner = 1, FarthestSide = 2, ClosestSide = 3 };

struct CssGradientStop {
  Color color{0, 0, 0, 0};
  OptionalCssLength position;
};

struct CssGradient {
  float direction_x = 0;
  float direction_y = 1;
  Color first_color{0, 0, 0, 0};
  Color middle_color{0, 0, 0, 0};
  Color last_color{0, 0, 0, 0};
  bool has_middle_color = false;
  std::vector<CssGradientStop> stops;
  bool to_keywords = false;
  CssGradientKind kind = CssGradientKind::Linear;
  float conic_from = 0;
  bool circle = false;
  CssRadialSize radial_size = CssRadialSize::FarthestCorner;
  CssLength center_x{50, CssLengthUnit::Percent};
  CssLength center_y{50, CssLengthUnit::Percent};

  // Normalises (x, y) into the direction when longer than 1e-6; returns the length.
  float set_direction(float x, float y);
};

struct CssPosition {
  CssLength x;
  CssLength y;
};

enum class CssAxisHint : uint8_t { Either = 0, Horizontal = 1, Vertical = 2 };

enum class CssSizeKind : uint8_t { Auto = 0, Cover = 1, Contain = 2, Explicit = 3 };

struct CssBackgroundSize {
  CssSizeKind kind = CssSizeKind::Auto;
  CssLength width;
  CssLength height;
  bool width_auto = true;
  bool height_auto = true;
};

enum class CssRepeat : uint8_t { Repeat = 0, NoRepeat = 1, RepeatX = 2, RepeatY = 3, Round = 4 };

struct CssImageSource {
  std::string url;
  std::optional<CssGradient> gradient;
};

enum class CssMaskMode : uint8_t { MatchSource = 0, Alpha = 1, Luminance = 2 };

// One unitless border-image number (a slice, or a width multiplier).
struct CssBoxNumber {
  float number = 0;
  bool set = false;
};

struct CssBorderImage {
  uint8_t set_mask = 0;  // 1 source, 2 slice, 4 width, 8 repeat
  std::string source;
  std::array<float, 4> slice{100, 100, 100, 100};  // top, right, bottom, left
  std::array<bool, 4> slice_percent{true, true, true, true};
  bool fill = false;
  std::array<OptionalCssLength, 4> width_length;
  std::array<CssBoxNumber, 4> width_number;  // -1 stands for auto
  uint8_t repeat_x = 0;                      // stretch 0, repeat 1, round 2
  uint8_t repeat_y = 0;
};

// One border-image width while it is parsed.
struct CssBorderImageWidth {
  OptionalCssLength length;
  float number = 0;
  bool number_set = false;
};

// One to four entries to four by the CSS box rule (top, right, bottom,
// left); false for any other count.
bool expand_box_numbers(const std::vector<CssBoxNumber>& in, std::array<CssBoxNumber, 4>& out);
bool expand_box_widths(const std::vector<CssBorderImageWidth>& in, std::array<CssBorderImageWidth, 4>& out);

// ---- borders, shadows and text stroke ---------------------------------------
struct CssBoxShadow {
  CssLength offset_x;
  CssLength offset_y;
  CssLength blur;
  CssLength spread;
  Color color{0, 0, 0, 0.25f};
  bool inset = false;
  bool tintable = false;
};

struct CssTextShadow {
  CssLength offset_x;
  CssLength offset_y;
  CssLength blur;
  Color color{0, 0, 0, 0.5f};
};

struct CssTextStroke {
  CssLength width;
  Color color{0, 0, 0, 1};
};

struct CssTextDecoration {
  std::optional<uint8_t> line;  // none 0, underline 1, line-through 2, overline 3
  std::optional<Color> color;
  OptionalCssLength thickness;
};

// ---- transforms, filters and effect layers ----------------------------------
enum class CssTransformOpKind : uint8_t { Scale = 0, Translate = 1, Rotate = 2 };

struct CssTransformOp {
  CssTransformOpKind kind = CssTransformOpKind::Scale;
  float a = 0;
  float b = 0;
  bool a_percent = false;
  bool b_percent = false;
};

struct CssTransform {
  std::vector<CssTransformOp> ops;
  float scale_x = 1;
  float scale_y = 1;
  float translate_x = 0;
  float translate_y = 0;
  float rotation = 0;
  float translate_x_percent = 0;
  float translate_y_percent = 0;
};

struct CssOriginComponent {
  float value = 0;
  CssAxisHint axis = CssAxisHint::Either;
  bool is_px = false;
};

// The origin of a box of size (w, h) is (x_fraction w + x_px, y_fraction h + y_px).
struct CssTransformOrigin {
  float x_fraction = 0.5f;
  float y_fraction = 0.5f;
  float x_px = 0;
  float y_px = 0;

  // Axis 1 is x, 2 is y: a pixel component sets that axis's pixels and zeroes
  // its fraction, a fraction component the other way round.
  void set_axis(const CssOriginComponent& component, int axis);
};

enum class CssEffectKind : uint8_t { Blur = 0, DropShadow = 1, Bloom = 2 };

struct CssEffectLayer {
  CssEffectKind kind = CssEffectKind::Blur;
  CssLength radius;
  CssLength offset_x;
  CssLength offset_y;
  Color color{0, 0, 0, 0};
  bool has_color = false;
  float amount = 1;
};

// ---- clip paths and overflow ------------------------------------------------
enum class CssClipShape : uint8_t { None = 0, Inset = 1, Circle = 2, Ellipse = 3 };
enum class CssShapeRadius : uint8_t { Length = 0, ClosestSide = 1, FarthestSide = 2 };

struct CssClipPath {
  CssClipShape shape = CssClipShape::None;
  std::array<CssLength, 4> inset;                // top, right, bottom, left
  std::array<OptionalCssLength, 4> corner_radius;  // top-left, top-right, bottom-right, bottom-left
  CssShapeRadius radius_x_kind = CssShapeRadius::ClosestSide;
  CssShapeRadius radius_y_kind = CssShapeRadius::ClosestSide;
  CssLength radius_x;
  CssLength radius_y;
  CssLength center_x{50, CssLengthUnit::Percent};
  CssLength center_y{50, CssLengthUnit::Percent};
};

enum class CssOverflow : uint8_t { Visible = 0, Hidden = 1, Scroll = 2 };

// ---- grid tracks ------------------------------------------------------------
enum class GridTrackKind : int32_t { Length = 0, Auto = 1, Fr = 2 };

struct GridTrack {
  GridTrackKind kind = GridTrackKind::Auto;
  CssLength length;
  float fr = 1;
  bool min_auto = true;
};

// ---- timing functions, transitions and animations ---------------------------
enum class CssTimingKind : uint8_t { Linear = 0, Ease = 1, EaseIn = 2, EaseOut = 3, EaseInOut = 4, CubicBezier = 5 };

struct CssTimingFunction {
  CssTimingKind kind = CssTimingKind::Ease;
  float x1 = 0;
  float y1 = 0;
  float x2 = 1;
  float y2 = 1;
};

struct CssTransition {
  uint8_t property = 0;  // transition property id, 0 "all"
  float duration = 0;
  float delay = 0;
  CssTimingFunction timing;
};

struct CssAnimation {
  std::string name;
  float duration = 0;
  float delay = 0;
  int32_t iteration_count = 1;  // -1 infinite
  uint8_t direction = 0;
  uint8_t fill_mode = 0;
  uint8_t play_state = 0;
  CssTimingFunction timing;
};

}  // namespace game
