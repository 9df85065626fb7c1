/*
 * Turns style values into numbers ready for drawing, by two separate routes. For gradients, a
 * style is first resolved to one gradient record, which is then packed for one box size into a
 * flat float array. For images, the fitting functions choose a tile size and then share one
 * placement step that turns a position into an offset. Nothing is cached, so a change of box size,
 * opacity or length context needs a fresh call.
 */
#include "ui/draw/ui_gradient.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace game {

namespace {

// Lower bound for lengths used as divisors, so an empty box or a zero direction does not divide by
// zero.
constexpr float kMinLength = 0.0001f;

// False for NaN as well, so the size checks below reject it together with zero and negative
// values.
bool positive(float v) { return v > 0.0f; }

}  // namespace

// Must keep the same condition as resolve_background_gradient, or callers would expect a gradient
// that is not built.
bool has_background_gradient(const UIStyle& style) {
  return style.background_gradient ||
         (style.gradient_direction && (style.gradient_from_color || style.gradient_to_color));
}

std::optional<CssGradient> resolve_background_gradient(const UIStyle& style) {
  if (style.background_gradient) return *style.background_gradient;
  if (!style.gradient_direction || (!style.gradient_from_color && !style.gradient_to_color)) return std::nullopt;
  CssGradient g;
  g.kind = CssGradientKind::Linear;
  g.direction_x = style.gradient_direction->x;
  g.direction_y = style.gradient_direction->y;
  // The utilities' directions are side and corner keywords.
  g.to_keywords = true;
  Color from = style.gradient_from_color.value_or(Color{});
  Color to = style.gradient_to_color.value_or(Color{});
  // A missing end takes the other end's colour at zero alpha, so the gradient fades out without
  // drifting towards black. At least one end is set here, so the two lines never both apply.
  if (!style.gradient_from_color) from = Color{to.r, to.g, to.b, 0.0f};
  if (!style.gradient_to_color) to = Color{from.r, from.g, from.b, 0.0f};
  g.first_color = from;
  g.last_color = to;
  g.has_middle_color = style.gradient_via_color.has_value();
  if (g.has_middle_color) g.middle_color = *style.gradient_via_color;
  const bool positioned =
      style.gradient_from_position || style.gradient_via_position || style.gradient_to_position;
  if (positioned) {
    // Positions need the stop list; the simple form then is its default.
    g.stops.push_back(CssGradientStop{from, style.gradient_from_position});
    if (g.has_middle_color) {
      OptionalCssLength via = style.gradient_via_position;
      // Without this default the middle stop would be spread between its neighbours: with the
      // first at 20% and the last at 100% it would land on 60% instead of 50%.
      if (!via) via = CssLength{50, CssLengthUnit::Percent};
      g.stops.push_back(CssGradientStop{g.middle_color, via});
    }
    g.stops.push_back(CssGradientStop{to, style.gradient_to_position});
  }
  return g;
}

// Picks the stops, then the geometry, then the positions. The order matters: g, the length that
// positions are divided by, is only known once the geometry of the kind is worked out.
UIGradientData build_gradient_data(const CssGradient& gradient, float w, float h, float opacity,
                                   const CssLengthContext& ctx) {
  UIGradientData data{};
  std::vector<CssGradientStop> stops = gradient.stops;
  if (stops.empty()) {
    stops.push_back(CssGradientStop{gradient.first_color, CssLength{0, CssLengthUnit::Percent}});
    if (gradient.has_middle_color) {
      stops.push_back(CssGradientStop{gradient.middle_color, CssLength{50, CssLengthUnit::Percent}});
    }
    stops.push_back(CssGradientStop{gradient.last_color, CssLength{100, CssLengthUnit::Percent}});
  }
  // The array has room for eight stops: colours fill 8 to 39 and positions 40 to 47. If the list
  // is cut, the eighth stop becomes the last one and defaults to position 1.
  if (stops.size() > 8) stops.resize(8);
  if (stops.size() < 2) return data;
  const size_t n = stops.size();
  data[0] = static_cast<float>(n);
  data[1] = static_cast<float>(static_cast<uint8_t>(gradient.kind));

  float g = 1.0f;
  auto centre = [&](float& cx, float& cy) {
    cx = gradient.center_x.resolve(ctx, w);
    cy = gradient.center_y.resolve(ctx, h);
  };
  switch (gradient.kind) {
    case CssGradientKind::Linear: {
      float dx = gradient.direction_x, dy = gradient.direction_y;
      // Only keyword corners are adjusted; a written angle keeps its direction. For a 200 by 100
      // box and direction (1, 1) this gives (100, 200), which normalises to about (0.447, 0.894).
      if (gradient.to_keywords && dx != 0.0f && dy != 0.0f) {
        // Perpendicular to the box diagonal, as CSS's corner directions are.
        const float nx = std::copysign(h, dx), ny = std::copysign(w, dy);
        dx = nx;
        dy = ny;
      }
      const float len = std::max(std::sqrt(dx * dx + dy * dy), kMinLength);
      const float nx = dx / len, ny = dy / len;
      // The box's extent along the direction, so that 0 and 1 fall on its outermost corners. The
      // example above gives 0.894 * 100 + 0.447 * 200, about 179.
      g = std::max(std::fabs(ny) * h + std::fabs(nx) * w, kMinLength);
      data[4] = nx;
      data[5] = ny;
      data[6] = g;
      break;
    }
    case CssGradientKind::Radial: {
      float cx = 0, cy = 0;
      centre(cx, cy);
      // Absolute distances, because the centre may lie outside the box.
      const float left = std::fabs(cx), right = std::fabs(w - cx);
      const float top = std::fabs(cy), bottom = std::fabs(h - cy);
      const bool closest =
          gradient.radial_size == CssRadialSize::ClosestCorner || gradient.radial_size == CssRadialSize::ClosestSide;
      const bool corner =
          gradient.radial_size == CssRadialSize::FarthestCorner || gradient.radial_size == CssRadialSize::ClosestCorner;
      const float hx = closest ? std::min(left, right) : std::max(left, right);
      const float hy = closest ? std::min(top, bottom) : std::max(top, bottom);
      float rx = 0, ry = 0;
      if (gradient.circle) {
        const float r = corner ? std::sqrt(hx * hx + hy * hy) : (closest ? std::min(hx, hy) : std::max(hx, hy));
        rx = ry = r;
      } else {
        // Scaling both side radii by the square root of 2 keeps their ratio and makes the ellipse
        // pass through the corner, as 1/2 + 1/2 = 1.
        const float k = corner ? 1.4142135f : 1.0f;
        rx = hx * k;
        ry = hy * k;
      }
      rx = std::max(rx, kMinLength);
      ry = std::max(ry, kMinLength);
      g = rx;
      data[4] = cx;
      data[5] = cy;
      data[6] = rx;
      data[7] = ry;
      break;
    }
    case CssGradientKind::Conic: {
      float cx = 0, cy = 0;
      centre(cx, cy);
      data[4] = cx;
      data[5] = cy;
      // Keeps only the fraction of a turn, also for negative angles: -0.25 becomes 0.75.
      data[6] = gradient.conic_from - std::floor(gradient.conic_from);
      g = 1.0f;
      break;
    }
  }

  std::vector<std::optional<float>> pos(n);
  float highest = -INFINITY;
  for (size_t i = 0; i < n; ++i) {
    const Color& c = stops[i].color;
    data[8 + 4 * i + 0] = c.r;
    data[8 + 4 * i + 1] = c.g;
    data[8 + 4 * i + 2] = c.b;
    data[8 + 4 * i + 3] = c.a * opacity;
    if (stops[i].position) {
      // Lengths and percentages both become fractions of g: 50px on a 200px line gives 0.25. A
      // radial gradient measures along its horizontal radius.
      pos[i] = stops[i].position->resolve(ctx, g) / g;
    } else if (i == 0) {
      pos[i] = 0.0f;
    } else if (i + 1 == n) {
      pos[i] = 1.0f;
    }
    // Positions never decrease.
    if (pos[i]) {
      // A stop written before an earlier one is moved up to it: 0.6 followed by 0.3 becomes 0.6
      // twice, a hard edge.
      pos[i] = std::max(*pos[i], highest);
      highest = *pos[i];
    }
  }
  // Runs of missing positions spread evenly between their known neighbours.
  for (size_t i = 0; i < n;) {
    if (pos[i]) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < n && !pos[j]) ++j;
    // Both neighbours exist because the first and last stops always have a position by now. Two
    // gaps between 0.2 and 0.8 become 0.4 and 0.6.
    const float a = *pos[i - 1], b = *pos[j];
    const size_t k = j - i;
    for (size_t m = 0; m < k; ++m)
      pos[i + m] = a + (b - a) * static_cast<float>(m + 1) / static_cast<float>(k + 1);
    i = j;
  }
  for (size_t i = 0; i < n; ++i) data[40 + i] = *pos[i];
  return data;
}

// Percentages apply to the space left over, so 50% centres: an 80 wide tile in 200 starts at 60. A
// tile larger than the area gets a negative offset, 150 in 100 starting at -25.
UiTile place_by_position(float area_w, float area_h, float tile_w, float tile_h, const CssPosition& position,
                         const CssLengthContext& ctx) {
  return UiTile{position.x.resolve(ctx, area_w - tile_w), position.y.resolve(ctx, area_h - tile_h), tile_w, tile_h};
}

UiTile place_layer_image(float area_w, float area_h, float image_w, float image_h, const CssBackgroundSize& size,
                         const CssPosition& position, CssRepeat repeat, const CssLengthContext& ctx,
                         bool keep_aspect) {
  if (!positive(area_w) || !positive(area_h) || !positive(image_w) || !positive(image_h)) return {};
  float tw = image_w, th = image_h;
  switch (size.kind) {
    case CssSizeKind::Auto:
      break;
    case CssSizeKind::Cover:
    case CssSizeKind::Contain: {
      const float sx = area_w / image_w, sy = area_h / image_h;
      // The larger scale leaves no part of the area uncovered; the smaller one keeps the whole
      // image inside it.
      const float s = size.kind == CssSizeKind::Cover ? std::max(sx, sy) : std::min(sx, sy);
      tw = image_w * s;
      th = image_h * s;
      break;
    }
    case CssSizeKind::Explicit: {
      const bool wa = size.width_auto || size.width.is_auto();
      const bool ha = size.height_auto || size.height.is_auto();
      if (!wa) tw = std::max(size.width.resolve(ctx, area_w), 0.0f);
      if (!ha) th = std::max(size.height.resolve(ctx, area_h), 0.0f);
      if (keep_aspect) {
        // One given side sets the other from the image's proportions: a 200 by 100 image at width
        // 50 becomes 25 high. With both sides auto the image size stands.
        if (!wa && ha) th = tw * image_h / image_w;
        if (wa && !ha) tw = th * image_w / image_h;
      }
      break;
    }
  }
  if (!positive(tw) || !positive(th)) return {};
  if (repeat == CssRepeat::Round) {
    // Resizes the tile so that a whole number fits: 30 in 100 gives 3 tiles of 33.3. The minimum
    // of 1 stops a tile over twice the area's size from dividing by zero.
    tw = area_w / std::max(std::round(area_w / tw), 1.0f);
    th = area_h / std::max(std::round(area_h / th), 1.0f);
  }
  return place_by_position(area_w, area_h, tw, th, position, ctx);
}

UiTile place_background_image(float area_w, float area_h, float image_w, float image_h, const UIStyle& style,
                              const CssLengthContext& ctx) {
  const CssBackgroundSize size = style.background_size.value_or(CssBackgroundSize{});
  const CssPosition position = style.background_position.value_or(
      CssPosition{CssLength{0, CssLengthUnit::Percent}, CssLength{0, CssLengthUnit::Percent}});
  return place_layer_image(area_w, area_h, image_w, image_h, size, position,
                           style.background_repeat.value_or(CssRepeat::Repeat), ctx, true);
}

UiTile place_object_fit(float box_w, float box_h, float image_w, float image_h, uint8_t fit,
                        const CssPosition& position, const CssLengthContext& ctx) {
  if (!positive(box_w) || !positive(box_h) || !positive(image_w) || !positive(image_h)) return {};
  float tw = box_w, th = box_h;
  const float contain = std::min(box_w / image_w, box_h / image_h);
  switch (fit) {
    case 0:  // fill
      break;
    case 2: {  // cover
      const float s = std::max(box_w / image_w, box_h / image_h);
      tw = image_w * s;
      th = image_h * s;
      break;
    }
    case 3:  // none
      tw = image_w;
      th = image_h;
      break;
    case 4: {  // scale-down
      // Capping at 1 means a small image is never enlarged: 50 by 50 in a larger box stays as it
      // is.
      const float s = std::min(contain, 1.0f);
      tw = image_w * s;
      th = image_h * s;
      break;
    }
    default:  // contain
      tw = image_w * contain;
      th = image_h * contain;
      break;
  }
  return place_by_position(box_w, box_h, tw, th, position, ctx);
}

}  // namespace game
