#pragma once
// A textured board in the 3D world: a texture region (or an atlas sprite
// with trim, pivot and rotation) sized in world units, placed by pivot and
// offset, cut out or blended, optionally turned toward the camera (fully or
// about the world's up axis), lit flat, per pixel or not at all, and swaying.
// The texture is borrowed: the scene's pins keep it alive.
#include <cstdint>
#include <memory>
#include <string>

#include "core/math/transform3d.h"
#include "core/math/vec2.h"
#include "core/scene3d_diag.h"
#include "renderer/render3d/draw_record_3d.h"
#include "renderer/render_types.h"
#include "scene/nodes3d/billboard_3d.h"
#include "scene/nodes3d/geometry_instance_3d.h"
#include "scene/nodes3d/node3d.h"
#include "scene3d/materials/node_material_checks_3d.h"

namespace game {

struct Texture;

const char* shading_mode_name(uint8_t mode);     // 0 "unshaded", 2 "per_pixel", else "flat"
const char* alpha_cut_mode_name(uint8_t mode);   // 1 "discard", else "disabled"
const char* billboard_mode_name(uint8_t mode);   // 1 "enabled", 2 "y_axis", else "disabled"
const char* texture_filter_name(uint8_t filter);  // 1 "nearest", else "linear"
const char* on_off_name(uint8_t value);          // 1 "on", else "off"

// One board submission: the unit quad under `transform`, its UVs and material.
struct SpriteDraw3D {
  Transform3D transform{};
  UvTransform3D uv{};
  DrawParams3D params{};
};

class Sprite3D : public Node3D, public RenderLayers3D, public GeometryInstance3D {
 public:
  explicit Sprite3D(std::string name = {});
  ~Sprite3D() override;

  void render_3d(Renderer& renderer) override;
  const GeometryInstance3D* as_geometry_instance() const override { return this; }
  GeometryInstance3D* as_geometry_instance() override { return this; }
  // The quad's world box as drawn for the current camera; false when
  // nothing would be drawn.
  bool get_world_aabb(const WorldAabbContext* context, AABB& out) override;
  // The sway phase follows the next position the board enters at.
  void exit_tree_3d() override { instance_angle_ready = false; }

  // False when nothing is to be drawn. `camera` null: no billboard turn.
  bool build_draw(float tw, float th, const Transform3D* camera, SpriteDraw3D& out);
  // World units per texel: the set value, else the project's scale.
  float pixel_size() const;
  void set_pixel_size(float value) {
    pixel_size_ = value;
    pixel_size_set_ = true;
  }
  bool pixel_size_set() const { return pixel_size_set_; }

  bool centered() const { return pivot.x == 0.5f && pivot.y == 0.5f; }
  void set_centered(bool on) { pivot = on ? Vec2{0.5f, 0.5f} : Vec2{0.0f, 0.0f}; }
  // A region set by hand is a plain texture region: the atlas data goes.
  void set_region(const Rect2& r);

  // The normal map must suit the board's texture (none from an atlas).
  virtual bool check_normal_map(Scene3DDiag& diag) const;

  const Texture* texture = nullptr;
  Rect2 region{};
  Vec2 trim_offset{};
  Vec2 source_size{};
  Vec2 atlas_pivot{};
  bool has_atlas_pivot = false;
  bool rotated = false;
  std::string sprite_id;
  Vec2 pivot{0.5f, 0.5f};
  Vec2 offset{};  // texels, +y is up
  bool flip_h = false;
  bool flip_v = false;
  Color modulate{1.0f, 1.0f, 1.0f, 1.0f};
  uint8_t alpha_cut = 1;  // 0 "disabled", 1 "discard"
  float alpha_threshold = 0.5f;
  bool transparent = false;
  uint8_t billboard = kBillboardDisabled;
  bool double_sided = true;
  uint8_t texture_filter = 1;  // 0 "linear", 1 "nearest"
  int32_t render_priority = 0;
  uint8_t cast_shadow = 1;  // 0 "off", 1 "on"
  // Shading, blend mode, UV motion, sway, fog and the lit values.
  BoardSurface3D board{};
  std::shared_ptr<Texture> normal_texture;
  bool instance_angle_ready = false;

 protected:
  // The texture the normal map has to match.
  virtual const Texture* sheet_texture() const { return texture; }
  virtual void atlas_animations(std::vector<std::string>& /*out*/) const {}

 private:
  float pixel_size_ = 0.0f;
  bool pixel_size_set_ = false;
};

}  // namespace game
