/*
 * Builds two stacks of UI state, one for clipping and one for color filters. Each push derives a
 * complete entry from the current top, so the back entry alone describes the combined state. Shape
 * lists and filter chains are held by shared pointer and replaced with new ones when they grow.
 * Both stacks also carry counts past entries that drop the inherited state, and each logs its
 * limit error once per stack object.
 */
#include "renderer/ui/ui_state_stacks.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"

namespace game {

Rect2 intersect_ui_rects(const Rect2& a, const Rect2& b) {
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  // Disjoint inputs give zero size, not negative: spans 0..10 and 20..30 yield x0 = 20, x1 = 10,
  // width 0.
  return Rect2{x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f)};
}

void UIClipStack::push_scissor(const Rect2& rect) {
  UIClipEntry e;
  e.rect = rect;
  if (!entries_.empty()) {
    const UIClipEntry& top = entries_.back();
    e.outer_shape_count = top.outer_shape_count;
    e.shapes = top.shapes;
    if (!top.unbounded) e.rect = intersect_ui_rects(rect, top.rect);
  }
  entries_.push_back(std::move(e));
}

void UIClipStack::push_clip_shape(const Transform2D& t, float width, float height, const std::array<float, 8>& radii) {
  const float w = width > 0.0f ? width : 0.0f, h = height > 0.0f ? height : 0.0f;
  // Bounds of all four corners are needed because rotation or mirroring can make any corner the
  // minimum.
  const Vec2 corners[4] = {t.xform({0, 0}), t.xform({w, 0}), t.xform({w, h}), t.xform({0, h})};
  float x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
  for (const Vec2& p : corners) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  UIClipEntry e;
  e.rect = Rect2{x0, y0, x1 - x0, y1 - y0};
  if (!entries_.empty()) {
    const UIClipEntry& top = entries_.back();
    if (!top.unbounded) e.rect = intersect_ui_rects(e.rect, top.rect);
    e.shapes = top.shapes;
    e.outer_shape_count = top.outer_shape_count;
  }
  UIClipShape shape;
  shape.transform = t;
  shape.width = w;
  shape.height = h;
  bool rounded = false;
  for (int i = 0; i < 4; ++i) {
    float rx = radii[static_cast<size_t>(i)] > 0.0f ? radii[static_cast<size_t>(i)] : 0.0f;
    float ry = radii[static_cast<size_t>(i + 4)] > 0.0f ? radii[static_cast<size_t>(i + 4)] : 0.0f;
    // A corner needs both radii to be round; 5 by 0 becomes square.
    if (rx == 0.0f || ry == 0.0f) rx = ry = 0.0f;
    shape.radius_x[static_cast<size_t>(i)] = rx;
    shape.radius_y[static_cast<size_t>(i)] = ry;
    rounded = rounded || rx > 0.0f;
  }
  const float det = t.y_axis.y * t.x_axis.x - t.x_axis.y * t.y_axis.x;
  bool needed = false;
  // The negated comparison also catches a NaN determinant, which a plain less-than test would let
  // through.
  if (w <= 0.0f || h <= 0.0f || !(std::fabs(det) >= 1e-12f)) {
    e.rect.w = e.rect.h = 0.0f;  // nothing under it draws
  } else {
    // Without rounding or off-diagonal terms the bounding rect is already exact, so no shape slot
    // is spent. A 90 degree turn still takes one.
    needed = rounded || std::fabs(t.x_axis.y) > 1e-6f || std::fabs(t.y_axis.x) > 1e-6f;
  }
  if (needed) {
    const size_t inherited = e.shapes ? e.shapes->size() : 0;
    if (inherited + e.outer_shape_count < static_cast<size_t>(kUIMaxClipShapes)) {
      auto list = std::make_shared<UIClipShapeList>();
      // Copy first: the inherited list is shared with the entry below, which must not gain this
      // shape.
      if (e.shapes) *list = *e.shapes;
      list->push_back(shape);
      e.shapes = std::move(list);
    } else {
      // Later bounded pushes intersect with this empty rect, so they stay empty too.
      e.rect.w = e.rect.h = 0.0f;
      if (!warned_) {
        warned_ = true;
        platform::log(platform::LogCategory::Render, platform::LogPriority::Error,
                      "UI clip nesting exceeds %d rounded/transformed shapes; subtree hidden", kUIMaxClipShapes);
      }
    }
  }
  entries_.push_back(std::move(e));
}

void UIClipStack::push_unbounded() {
  UIClipEntry e;
  e.unbounded = true;
  if (!entries_.empty()) {
    const UIClipEntry& top = entries_.back();
    // Rect and shapes are dropped but still counted: 2 shapes above an outer count of 1 give 3.
    e.outer_shape_count = (top.shapes ? top.shapes->size() : 0) + top.outer_shape_count;
  }
  entries_.push_back(std::move(e));
}

void UIColorFilterStack::push(const std::vector<ColorMatrix>& functions) {
  UIColorFilterEntry e;
  const UIColorFilterEntry* top = entries_.empty() ? nullptr : &entries_.back();
  e.total = (top != nullptr ? top->total : 0) + functions.size();
  if (!functions.empty() || (top != nullptr && top->chain)) {
    auto chain = std::make_shared<UIColorChain>(functions);
    // Newest functions go first: pushing A, then B, gives B, A.
    if (top != nullptr && top->chain) chain->insert(chain->end(), top->chain->begin(), top->chain->end());
    if (e.total > static_cast<uint64_t>(kUIMaxColorFilters)) {
      if (!warned_) {
        warned_ = true;
        platform::log(platform::LogCategory::Render, platform::LogPriority::Error,
                      "UI color filter chain exceeds %d functions; affected draws are hidden", kUIMaxColorFilters);
      }
      // Budget entries can push the total over the limit while the chain is short; padding makes
      // its length exceed the limit as well.
      if (chain->size() <= static_cast<size_t>(kUIMaxColorFilters)) chain->resize(kUIMaxColorFilters + 1);
    }
    e.chain = std::move(chain);
  }
  entries_.push_back(std::move(e));
}

// Leaves the chain null, so later pushes inherit only the count: total 2 plus budget 3 gives 5.
void UIColorFilterStack::push_budget(uint64_t functions) {
  UIColorFilterEntry e;
  e.total = (entries_.empty() ? 0 : entries_.back().total) + functions;
  entries_.push_back(std::move(e));
}

}  // namespace game
