/*
 * Turns a node's filter, bloom, mask and clip-path styles into renderer records. The collectors
 * choose between two forms of filter data, and begin_node_filter_group resolves the resulting
 * layer effects into one group. The three functions that take a Renderer return true only after
 * they have pushed or begun something, so the caller can tell whether there is anything to close.
 * Some results also stay on the node: the clip shape, the mask texture lookup and the bloom report
 * flag.
 */
#include "ui/draw/ui_draw_effects.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "assets/texture.h"
#include "renderer/renderer.h"
#include "renderer/ui/ui_corner_radii.h"
#include "ui/css/reports/ui_diagnostics.h"
#include "ui/reports/ui_diagnostic_report.h"
#include "ui/draw/ui_gradient.h"
#include "ui/ui_node.h"

namespace game {

namespace {

constexpr size_t kMaxLayerEffects = 4;

// One of these three fields being set is enough to switch to the ordered form. The separate blur,
// drop-shadow and slot fields are then ignored by the collectors here, even if the ordered field
// they want is empty.
bool ordered_filter(const UIStyle& s) {
  return s.filter_matrices_pre || s.filter_layers || s.filter_matrices_post;
}

std::vector<CssEffectLayer> filter_effects(const UIStyle& s) {
  std::vector<CssEffectLayer> out;
  if (ordered_filter(s)) {
    if (s.filter_layers) out = *s.filter_layers;
    return out;
  }
  if (s.filter_blur) out.push_back(*s.filter_blur);
  if (s.filter_drop_shadows) out.insert(out.end(), s.filter_drop_shadows->begin(), s.filter_drop_shadows->end());
  return out;
}

}  // namespace

std::vector<ColorMatrix> collect_color_matrices(const UIStyle& s) {
  if (ordered_filter(s)) return s.filter_matrices_pre.value_or(std::vector<ColorMatrix>{});
  std::vector<ColorMatrix> out;
  for (const auto& m : s.filter_slots)
    if (m) out.push_back(*m);
  return out;
}

std::vector<ColorMatrix> collect_post_color_matrices(const UIStyle& s) {
  if (ordered_filter(s)) return s.filter_matrices_post.value_or(std::vector<ColorMatrix>{});
  return {};
}

// The result holds x, y, width and height, then four horizontal and four vertical corner radii,
// then a flag that is 1 when there is a shape. Positions are relative to the box, and None leaves
// all 13 values at zero.
std::array<float, 13> resolve_clip_path_shape(const CssClipPath& c, float w, float h, const CssLengthContext& ctx) {
  std::array<float, 13> shape{};
  auto radius_kind = [](CssShapeRadius kind, const CssLength& len, float near_a, float near_b, float base,
                        const CssLengthContext& lc) {
    if (kind == CssShapeRadius::ClosestSide) return std::min(near_a, near_b);
    if (kind == CssShapeRadius::FarthestSide) return std::max(near_a, near_b);
    return len.resolve(lc, base);
  };
  switch (c.shape) {
    case CssClipShape::None:
      return shape;
    case CssClipShape::Inset: {
      // Top and bottom resolve against the height, left and right against the width. Insets of 10%
      // on a 200 by 100 box give x 20, y 10 and a size of 160 by 80; insets that overlap give size
      // 0.
      const float top = c.inset[0].resolve(ctx, h), right = c.inset[1].resolve(ctx, w);
      const float bottom = c.inset[2].resolve(ctx, h), left = c.inset[3].resolve(ctx, w);
      const float rw = std::max(w - left - right, 0.0f), rh = std::max(h - top - bottom, 0.0f);
      shape[0] = left;
      shape[1] = top;
      shape[2] = rw;
      shape[3] = rh;
      CornerRadii r{};
      for (size_t i = 0; i < 4; ++i) {
        if (!c.corner_radius[i]) continue;
        r[i] = c.corner_radius[i]->resolve(ctx, rw);
        r[i + 4] = c.corner_radius[i]->resolve(ctx, rh);
      }
      r = fit_corner_radii(r, rw, rh);
      std::copy(r.begin(), r.end(), shape.begin() + 4);
      break;
    }
    case CssClipShape::Circle:
    case CssClipShape::Ellipse: {
      const float cx = c.center_x.resolve(ctx, w), cy = c.center_y.resolve(ctx, h);
      const float dl = std::fabs(cx), dr = std::fabs(w - cx), dt = std::fabs(cy), db = std::fabs(h - cy);
      float rx = 0, ry = 0;
      if (c.shape == CssClipShape::Circle) {
        const float closest = std::min(std::min(dl, dr), std::min(dt, db));
        const float farthest = std::max(std::max(dl, dr), std::max(dt, db));
        if (c.radius_x_kind == CssShapeRadius::ClosestSide) {
          rx = closest;
        } else if (c.radius_x_kind == CssShapeRadius::FarthestSide) {
          rx = farthest;
        } else {
          // A circle's percentage radius is taken of the diagonal divided by the square root of 2.
          // For a 30 by 40 box that is 50 / 1.414 = 35.4, so 50% gives about 17.7.
          rx = c.radius_x.resolve(ctx, std::sqrt(w * w + h * h) / 1.4142135f);
        }
        ry = rx;
      } else {
        rx = radius_kind(c.radius_x_kind, c.radius_x, dl, dr, w, ctx);
        ry = radius_kind(c.radius_y_kind, c.radius_y, dt, db, h, ctx);
      }
      rx = std::max(rx, 0.0f);
      ry = std::max(ry, 0.0f);
      shape[0] = cx - rx;
      shape[1] = cy - ry;
      shape[2] = 2 * rx;
      shape[3] = 2 * ry;
      // Radii of half the width and half the height turn the rounded rectangle into the circle or
      // ellipse, so one clip record serves the different shapes.
      for (size_t i = 0; i < 4; ++i) {
        shape[4 + i] = rx;
        shape[8 + i] = ry;
      }
      break;
    }
  }
  shape[12] = 1;
  return shape;
}

bool push_node_mask(Renderer& renderer, UINode& node, const Transform2D& transform, float w, float h,
                    const CssLengthContext& ctx) {
  const UIStyle& s = node.style;
  if (!s.mask_image || (!s.mask_image->gradient && s.mask_image->url.empty())) return false;
  const CssImageSource& source = *s.mask_image;
  const Texture* texture = nullptr;
  // A gradient takes precedence over a url. If the lookup fails, the texture stays null, the box
  // size stands in for the image size and the mask is still pushed.
  if (!source.gradient && resolve_cached_texture(node, source.url, node.mask_image_key, node.mask_texture))
    texture = node.mask_texture;
  const float iw = texture ? static_cast<float>(texture->width) : w;
  const float ih = texture ? static_cast<float>(texture->height) : h;
  const CssBackgroundSize size = s.mask_size.value_or(CssBackgroundSize{});
  const CssPosition position =
      s.mask_position.value_or(CssPosition{CssLength{0, CssLengthUnit::Percent}, CssLength{0, CssLengthUnit::Percent}});
  const CssRepeat repeat = s.mask_repeat.value_or(CssRepeat::Repeat);
  const UiTile tile = place_layer_image(w, h, iw, ih, size, position, repeat, ctx, !source.gradient);
  auto mask = std::make_shared<Renderer::UIMask>();
  mask->transform = transform;
  mask->width = w;
  mask->height = h;
  mask->image_rect = Rect2{tile.x, tile.y, tile.w, tile.h};
  mask->image = texture;
  bool rx = false, ry = false;
  ui_repeat_flags(repeat, rx, ry);
  mask->repeat_x = rx ? 1 : 0;
  mask->repeat_y = ry ? 1 : 0;
  mask->luminance = s.mask_mode && *s.mask_mode == CssMaskMode::Luminance ? 1 : 0;
  // The gradient is built for the tile's size, not the box's, so that it matches image_rect.
  if (source.gradient) mask->gradient = build_gradient_data(*source.gradient, tile.w, tile.h, 1.0f, ctx);
  renderer.push_ui_mask(std::move(mask));
  return true;
}

bool push_node_clip_path(Renderer& renderer, UINode& node, const UIPlacement& placement,
                         const CssLengthContext& ctx) {
  // Cleared before the early return, so a node whose clip-path was removed does not keep its old
  // shape. The stored shape is relative to the box; the placement offset is added only for the
  // renderer.
  node.clip_path_shape.fill(0);
  node.clip_path_active = 0;
  if (!node.style.clip_path || node.style.clip_path->shape == CssClipShape::None) return false;
  const std::array<float, 13> shape =
      resolve_clip_path_shape(*node.style.clip_path, placement.w, placement.h, ctx);
  std::copy(shape.begin(), shape.begin() + 12, node.clip_path_shape.begin());
  node.clip_path_active = 1;
  CornerRadii radii{};
  std::copy(shape.begin() + 4, shape.begin() + 12, radii.begin());
  renderer.push_clip_shape(Rect2{placement.x + shape[0], placement.y + shape[1], shape[2], shape[3]}, radii,
                           placement.ui_transform());
  return true;
}

bool begin_node_filter_group(Renderer& renderer, UINode& node, const Transform2D& transform,
                             const CssLengthContext& ctx) {
  const UIStyle& s = node.style;
  if (!s.filter_layers && !s.filter_blur && !s.filter_drop_shadows && !s.bloom_layers) {
    node.bloom_budget_reported = 0;
    return false;
  }
  const bool over = bloom_exceeds_layer_budget(s, filter_effects(s).size());
  // The flag limits the report to one for each stretch of being over budget. It is cleared once
  // the effects fit again or are gone, so a later overrun is reported anew.
  if (over && !node.bloom_budget_reported) {
    const std::string* id = node.find_attribute("id");
    report_ui_diagnostic("ui.bloom.budget",
                         "filter blur()/drop-shadow() + -tavric-bloom exceed 4 layer effects; -tavric-bloom ignored. "
                         "See docs/ui-system.md §15.12",
                         node.document_path, id ? *id : std::string(), node.node_id());
  }
  node.bloom_budget_reported = over ? 1 : 0;
  const std::vector<CssEffectLayer> effects = collect_layer_effects(s);
  if (effects.empty()) return false;
  auto group = std::make_shared<Renderer::UIFilterGroup>();
  group->transform = transform;
  for (const CssEffectLayer& e : effects) {
    Renderer::UIFilterEffect out;
    out.kind = static_cast<uint8_t>(e.kind);
    out.sigma = std::max(e.radius.resolve(ctx, 0), 0.0f);
    out.strength = 1.0f;
    if (e.kind == CssEffectKind::DropShadow) {
      out.offset_x = e.offset_x.resolve(ctx, 0);
      out.offset_y = e.offset_y.resolve(ctx, 0);
      // A drop shadow written without a colour takes the node's inherited text colour.
      out.color = e.has_color ? e.color : node.inherited_color();
    } else if (e.kind == CssEffectKind::Bloom) {
      out.strength = e.amount;
    }
    group->effects.push_back(out);
  }
  // Only the matrices that follow the layer effects travel with the group; those from
  // collect_color_matrices are not applied here.
  group->color_filters = collect_post_color_matrices(s);
  renderer.begin_filter_group(std::move(group));
  return true;
}

}  // namespace game
