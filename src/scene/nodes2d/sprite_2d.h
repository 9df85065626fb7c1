#pragma once
// A textured quad in the 2D pass: a texture region (or an atlas sprite with
// trim, pivot and rotation) placed by pivot and offset, flipped, tinted and
// drawn with an optional material. Texture and material are borrowed: the
// loader's pins keep them alive.
#include <string>

#include "core/math/vec2.h"
#include "renderer/render_types.h"
#include "scene/nodes2d/node2d.h"

namespace game {

struct Texture;

// The quad's local rectangle of a sprite, shared by every sprite-like node.
Rect2 sprite_quad_rect(Vec2 offset, Vec2 pivot, Vec2 region_size, Vec2 trim_offset, Vec2 source_size, bool flip_h,
                       bool flip_v, bool rotated, Vec2 atlas_pivot, bool has_atlas_pivot);

// UV rectangle of `region` on a texture of (tw, th); a region without area is
// the whole texture. Flips are applied on the axes the rotation leaves them.
Rect2 sprite_uv_rect(const Rect2& region, float tw, float th, bool flip_h, bool flip_v, bool rotated,
                     Rect2* source_out = nullptr);

class Sprite2D : public Node2D {
 public:
  explicit Sprite2D(std::string name = {});

  void draw_2d(Renderer& renderer) override;

  bool centered() const { return pivot.x == 0.5f && pivot.y == 0.5f; }
  void set_centered(bool on) { pivot = on ? Vec2{0.5f, 0.5f} : Vec2{0.0f, 0.0f}; }
  // A region set by hand is a plain texture region: the atlas data goes.
  void set_region(const Rect2& r);

  const Texture* texture = nullptr;
  Rect2 region{};
  Vec2 trim_offset{};
  Vec2 source_size{};
  Vec2 atlas_pivot{};
  bool has_atlas_pivot = false;
  bool rotated = false;
  std::string sprite_id;
  Vec2 pivot{0.5f, 0.5f};
  Vec2 offset{};
  bool flip_h = false;
  bool flip_v = false;
  Color modulate{1.0f, 1.0f, 1.0f, 1.0f};
  Material* material = nullptr;  // scripts adjust its parameters (MaterialHandle)
};

}  // namespace game
