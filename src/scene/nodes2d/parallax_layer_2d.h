#pragma once
// A Sprite2D for backgrounds: its region repeats as a grid of tiles that
// follows the 2D camera by a fraction per axis, scrolls by itself, and
// repeats endlessly, over a length, or not at all. Only tiles meeting the
// camera's view are drawn.
#include <cstdint>

#include "scene/nodes2d/sprite_2d.h"

namespace game {

// Tile index range [first, last] on one axis (see ParallaxLayer::draw_2d).
void parallax_tile_range(float tile, float repeat, float view_min, float view_size, float origin, bool view_known,
                         int64_t& first, int64_t& last);
// Fraction of tile `index` inside a repeat length, in [0, 1].
float parallax_tile_fraction(float tile, float repeat, int64_t index);

class ParallaxLayer : public Sprite2D {
 public:
  explicit ParallaxLayer(std::string name = {});

  void process(float dt) override;
  void draw_2d(Renderer& renderer) override;

  // Any negative value is stored as -1 (endless).
  void set_repeat_size(Vec2 size);

  Vec2 motion_scale{1.0f, 1.0f};
  Vec2 repeat_size{0.0f, 0.0f};
  Vec2 scroll_offset{0.0f, 0.0f};
  Vec2 autoscroll{0.0f, 0.0f};
  bool repeat_mirror_x = false;
  bool repeat_mirror_y = false;
  Vec2 autoscroll_offset{0.0f, 0.0f};

 private:
  Vec2 tile_size() const;
};

}  // namespace game
