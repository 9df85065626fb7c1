#pragma once
// The UI clip stack and colour-filter stack of a frame. Every UI draw
// command recorded under them carries the innermost clip (a rectangle for
// the scissor plus the rounded or transformed shapes the UI shaders test
// per pixel) and the innermost colour chain. At most 16 shapes and 16 colour
// functions are in force at once; past that the affected draws are hidden
// and the first overflow of the run is logged.
#include <cstdint>
#include <memory>
#include <vector>

#include "renderer/ui/ui_draw_command.h"

namespace game {

inline constexpr int kUIMaxClipShapes = 16;
inline constexpr int kUIMaxColorFilters = 16;

struct UIClipEntry {
  Rect2 rect{};  // bounds of everything the entry lets through (UI logical px)
  std::shared_ptr<const UIClipShapeList> shapes;  // shared until a push adds one
  // Pushed by a filter group: the content inside is not cut by the clips
  // outside; draws under it record no clip rectangle.
  bool unbounded = false;
  // Shapes of enclosing filter groups that still count against the limit.
  uint64_t outer_shape_count = 0;
};

class UIClipStack {
 public:
  void push_scissor(const Rect2& rect);
  // `radii`: radius_x[4] then radius_y[4]; all 0 for a plain rectangle.
  void push_clip_shape(const Transform2D& transform, float width, float height, const std::array<float, 8>& radii);
  // The entry a filter group pushes over its content.
  void push_unbounded();
  void pop() {
    if (!entries_.empty()) entries_.pop_back();
  }
  void clear() { entries_.clear(); }
  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  const UIClipEntry& top() const { return entries_.back(); }

 private:
  std::vector<UIClipEntry> entries_;
  bool warned_ = false;
};

struct UIColorFilterEntry {
  std::shared_ptr<const UIColorChain> chain;  // innermost node's functions first
  // Functions in force for draws under the entry, counting those enclosing
  // filter groups apply when they composite.
  uint64_t total = 0;
};

class UIColorFilterStack {
 public:
  // A chain over the limit is stored with 17 entries, the mark that hides
  // every draw carrying it.
  void push(const std::vector<ColorMatrix>& functions);
  // The entry a filter group pushes over its content: no chain of its own,
  // but the group's `functions` still count.
  void push_budget(uint64_t functions);
  void pop() {
    if (!entries_.empty()) entries_.pop_back();
  }
  void clear() { entries_.clear(); }
  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  const UIColorFilterEntry& top() const { return entries_.back(); }

 private:
  std::vector<UIColorFilterEntry> entries_;
  bool warned_ = false;
};

// The intersection of two rectangles; width and height at least 0.
Rect2 intersect_ui_rects(const Rect2& a, const Rect2& b);

}  // namespace game
