#pragma once
// The 2D transform base: a local transform, a lazily computed global one, and
// the drawing attributes every 2D node shares. A chain of global transforms
// runs only through Node2D parents; any other parent starts a new chain.
#include <cstdint>

#include "core/math/transform2d.h"
#include "core/math/vec2.h"
#include "scene/node.h"

namespace game {

class Node2D : public Node {
 public:
  explicit Node2D(std::string name = {});

  void parent_changed() override { mark_global_transform_dirty(); }
  // FadeRegion2D overrides it.
  virtual float get_opacity() const { return opacity_; }

  Transform2D get_global_transform();
  // Every writer of position, rotation or scale calls it after the write.
  void mark_global_transform_dirty();
  // The first Node2D up the chain (this one included) with a layer >= 0,
  // else the sorting-layer table's default layer.
  int32_t effective_sorting_layer() const;

  Vec2 position() const { return position_; }
  float rotation() const { return rotation_; }
  Vec2 scale() const { return scale_; }
  void set_position(Vec2 p) { position_ = p; mark_global_transform_dirty(); }
  void set_rotation(float r) { rotation_ = r; mark_global_transform_dirty(); }
  void set_scale(Vec2 s) { scale_ = s; mark_global_transform_dirty(); }

  int32_t sorting_layer() const { return sorting_layer_; }
  void set_sorting_layer(int32_t layer) { sorting_layer_ = layer; }
  int32_t order_in_layer() const { return order_in_layer_; }
  void set_order_in_layer(int32_t order) { order_in_layer_ = order; }
  int32_t canvas_layer() const { return canvas_layer_; }
  void set_canvas_layer(int32_t layer) { canvas_layer_ = layer; }
  float opacity() const { return opacity_; }
  void set_opacity(float opacity) { opacity_ = opacity; }
  // 0 inherit, 1 linear, 2 nearest.
  uint8_t texture_filter() const { return texture_filter_; }
  void set_texture_filter(uint8_t filter) { texture_filter_ = filter; }
  bool global_dirty() const { return global_dirty_; }

 private:
  Vec2 position_{0.0f, 0.0f};
  float rotation_ = 0.0f;
  Vec2 scale_{1.0f, 1.0f};
  int32_t sorting_layer_ = -1;
  int32_t order_in_layer_ = 0;
  int32_t canvas_layer_ = 0;
  float opacity_ = 1.0f;
  uint8_t texture_filter_ = 0;
  Transform2D global_{};
  bool global_dirty_ = true;
};

}  // namespace game
