#pragma once
// The node that draws a mesh: a loaded glTF mesh surface by surface, or a
// primitive shape built from its description. Each surface's material is
// combined with the node's own settings and overrides; a mesh with bones is
// skinned through the node's skeleton instance; each placed copy sways out
// of step with its neighbours.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/vec2.h"
#include "renderer/render3d/draw_record_3d.h"
#include "renderer/rendering_config.h"
#include "scene/nodes3d/geometry_instance_3d.h"
#include "scene/nodes3d/node3d.h"
#include "scene3d/meshes/primitive_mesh_3d.h"

namespace game {

struct MeshAsset3D;
struct SkeletonInstance3D;
struct SurfaceMaterial3D;
struct Texture;

// The node's material settings, as the scene loader and the script
// properties write them. Colours are sRGB.
struct MeshMaterialSettings3D {
  std::shared_ptr<Texture> albedo_texture;
  Color albedo_color{1.0f, 1.0f, 1.0f, 1.0f};
  bool nearest = false;
  bool unshaded = false;
  uint8_t cull = 0;         // 0 back faces culled, 1 front faces culled, 2 none
  uint8_t alpha_class = 0;  // 0 opaque, 1 alpha-test, 2 blended
  float alpha_threshold = 0.5f;
  Vec2 uv_scale{1.0f, 1.0f};
  uint8_t cast_shadow = 1;  // 1 "on"
  uint32_t blend_mode = 0;  // 0 "normal", 1 "additive", 2 "multiply", 3 "screen"
  Vec2 uv_offset{};
  Vec2 uv_scroll{};
  SwaySettings3D sway{};  // the phase is the node's own, set on its first draw
  std::shared_ptr<Texture> normal_texture;
  float normal_scale = 1.0f;
  float specular = 0.0f;
  float roughness = 0.5f;
  float wet_response = 0.0f;
  bool disable_fog = false;
  float metallic = 0.0f;
  std::shared_ptr<Texture> metallic_roughness_texture;
  Color emission{0.0f, 0.0f, 0.0f, 1.0f};
  float emission_energy = 1.0f;
  std::shared_ptr<Texture> emission_texture;
  std::shared_ptr<Texture> occlusion_texture;
  float occlusion_strength = 1.0f;
  SurfaceShaderParams3D shader{};
  float backlight_color[3] = {0.0f, 0.0f, 0.0f};
  bool thin_occluder = false;
  float bounds_margin = 0.0f;
};

// A material that replaces the mesh's own: on every surface, or on one.
struct MeshMaterialOverride3D {
  bool present = false;
  MeshMaterialSettings3D material;
};

// A node material as a whole draw material (the base of a primitive mesh,
// an override, a terrain's surface).
DrawParams3D draw_params_from_settings(const MeshMaterialSettings3D& s);

// `surface` colour times `node` colour multiplied in linear space (alpha
// too) and encoded back to sRGB; the node's shading, blend, UV motion,
// normal scale, fog, shader, backlight and thin-occluder settings over the
// surface's; under a non-PBR model the node's specular and roughness.
DrawParams3D combine_surface_material(const SurfaceMaterial3D& surface, const MeshMaterialSettings3D& node,
                                      ShadingModel model);

class MeshInstance3D : public Node3D, public RenderLayers3D, public GeometryInstance3D {
 public:
  explicit MeshInstance3D(std::string name = {});
  ~MeshInstance3D() override;

  void render_3d(Renderer& renderer) override;
  const GeometryInstance3D* as_geometry_instance() const override { return this; }
  GeometryInstance3D* as_geometry_instance() override { return this; }
  // False until the local bounds are known; grown by the skeleton's valid
  // pose bounds.
  bool get_world_aabb(const WorldAabbContext* context, AABB& out) override;
  void enter_tree_3d() override;
  void exit_tree_3d() override;

  // A new mesh or primitive forgets the bounds, the skeleton instance and
  // the primitive's GPU mesh; inside the tree they are set up again.
  void set_mesh(std::shared_ptr<const MeshAsset3D> mesh);
  const std::shared_ptr<const MeshAsset3D>& mesh() const { return mesh_; }
  void set_primitive(const PrimitiveSpec3D& primitive);
  const PrimitiveSpec3D& primitive() const { return primitive_; }

  // The override that applies to surface i: the node-wide one wins.
  const MeshMaterialOverride3D* surface_override(size_t i) const;
  DrawParams3D base_draw_params() const;
  DrawParams3D surface_draw_params(size_t i) const;
  DrawParams3D asset_surface_draw_params(const MeshAsset3D& asset, size_t i) const;

  SkeletonInstance3D* skeleton() { return skeleton_.get(); }
  uint32_t primitive_mesh_id() const { return primitive_mesh_; }

  std::string mesh_path;
  MeshMaterialSettings3D material;
  MeshMaterialOverride3D material_override;
  std::vector<MeshMaterialOverride3D> surface_overrides;  // by surface index

 private:
  // The node's shadow, sway, margin and layers over a material's, then the
  // evaluated visibility.
  void finish_params(DrawParams3D& params) const;
  void release_primitive_mesh();
  UvTransform3D uv_transform(const Vec2& scale) const;
  uint64_t draw_key(size_t surface) const;

  std::shared_ptr<const MeshAsset3D> mesh_;
  PrimitiveSpec3D primitive_;
  Renderer* primitive_renderer_ = nullptr;
  uint32_t primitive_mesh_ = 0;
  std::unique_ptr<SkeletonInstance3D> skeleton_;
  AABB local_bounds_{};
  bool bounds_known_ = false;
  bool sway_phase_set_ = false;
};

}  // namespace game
