/*
 * Draws a node's mesh, either a shared asset or a primitive the node builds and owns; the asset
 * wins when both are set. Each frame the drawing code makes a parameter record per surface from
 * the surface's material, the node's material and any override, then corrects its culling for
 * mirrored transforms. GPU meshes are made at the first draw, while bounds and skeleton are
 * prepared on entering the tree. Changing the mesh or primitive frees the node's own GPU mesh and
 * invalidates the bounds.
 */
#include "scene3d/meshes/mesh_instance_3d.h"

#include <algorithm>
#include <cmath>

#include "renderer/canvas/draw_commands_2d.h"
#include "renderer/render3d/draw_values_3d.h"
#include "renderer/render3d/meshes/joint_palette_3d.h"
#include "renderer/renderer.h"
#include "renderer/rendering_settings.h"
#include "scene3d/materials/material_override.h"
#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/skeleton/skeleton_instance_3d.h"

namespace game {

namespace {

// The sRGB transfer curve from linear to encoded: a straight line near black, a power curve above.
// 0.25 gives about 0.537. Nothing is clamped, so values above 1 stay above 1.
float encode_srgb(float c) { return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f; }

// Copied field by field: a field added to the surface material has no effect on drawing until it
// is copied here as well.
DrawParams3D draw_params_from_surface(const SurfaceMaterial3D& m) {
  DrawParams3D p;
  p.albedo_texture = m.albedo_texture;
  p.albedo_color = Color{m.albedo_color[0], m.albedo_color[1], m.albedo_color[2], m.albedo_color[3]};
  p.nearest = m.nearest;
  p.clamp = m.clamp;
  p.shading = m.shading;
  p.cull = m.cull;
  p.alpha_class = m.alpha_class;
  p.alpha_threshold = m.alpha_threshold;
  p.priority = m.priority;
  p.casts_shadows = m.casts_shadows;
  p.blend_mode = m.blend_mode;
  p.uv_offset[0] = m.uv_offset[0];
  p.uv_offset[1] = m.uv_offset[1];
  p.uv_scroll[0] = m.uv_scroll[0];
  p.uv_scroll[1] = m.uv_scroll[1];
  p.uv_scroll_mode = m.uv_scroll_mode;
  // The four floats are amplitude, frequency, weight kind and phase; the third holds a small
  // integer and is cast back to one.
  p.sway = SwaySettings3D{m.sway[0], m.sway[1], static_cast<uint8_t>(m.sway[2]), m.sway[3]};
  p.normal_texture = m.normal_texture;
  p.normal_scale = m.normal_scale;
  p.specular = m.specular;
  p.roughness = m.roughness;
  p.wet_response = m.wet_response;
  p.fog_disabled = m.fog_disabled;
  p.metallic = m.metallic;
  p.metallic_roughness_texture = m.metallic_roughness_texture;
  for (int k = 0; k < 4; ++k) p.emission_color[k] = m.emission_color[k];
  p.emission_energy = m.emission_energy;
  p.emission_texture = m.emission_texture;
  p.occlusion_texture = m.occlusion_texture;
  p.occlusion_strength = m.occlusion_strength;
  p.surface_shader.id = m.surface_shader;
  for (int k = 0; k < 16; ++k) p.surface_shader.params[k] = m.surface_shader_params[k];
  p.terrain_layers = m.terrain_layers;
  for (int k = 0; k < 3; ++k) p.backlight_color[k] = m.backlight_color[k];
  p.backlight_word = m.backlight_word;
  p.thin_occluder = m.thin_occluder;
  p.bounds_margin = m.bounds_margin;
  p.water_surface = m.water_surface;
  p.render_layers = m.render_layers;
  p.lod_bias = m.lod_bias;
  p.fade = m.fade;
  p.hidden = m.hidden;
  return p;
}

}  // namespace

// The record takes plain pointers from the shared handles, so the settings must keep their
// textures alive for as long as it is used.
DrawParams3D draw_params_from_settings(const MeshMaterialSettings3D& s) {
  DrawParams3D p;
  p.lod_bias = 1.0f;
  p.albedo_texture = s.albedo_texture.get();
  p.albedo_color = s.albedo_color;
  p.nearest = s.nearest ? 1 : 0;
  // Two of the shading values are used here: 0 for unshaded and 2 for lit.
  p.shading = s.unshaded ? 0 : 2;
  p.cull = s.cull;
  p.alpha_class = s.alpha_class;
  p.alpha_threshold = s.alpha_threshold;
  // Only the setting 1 casts in this record; all other values turn casting off.
  p.casts_shadows = s.cast_shadow == 1 ? 1 : 0;
  p.blend_mode = s.blend_mode;
  p.uv_offset[0] = s.uv_offset.x;
  p.uv_offset[1] = s.uv_offset.y;
  p.uv_scroll[0] = s.uv_scroll.x;
  p.uv_scroll[1] = s.uv_scroll.y;
  p.sway = s.sway;
  p.normal_texture = s.normal_texture.get();
  p.normal_scale = s.normal_scale;
  p.specular = s.specular;
  p.roughness = s.roughness;
  p.wet_response = s.wet_response;
  p.fog_disabled = s.disable_fog ? 1 : 0;
  p.metallic = s.metallic;
  p.metallic_roughness_texture = s.metallic_roughness_texture.get();
  p.emission_color[0] = s.emission.r;
  p.emission_color[1] = s.emission.g;
  p.emission_color[2] = s.emission.b;
  p.emission_color[3] = s.emission.a;
  p.emission_energy = s.emission_energy;
  p.emission_texture = s.emission_texture.get();
  p.occlusion_texture = s.occlusion_texture.get();
  p.occlusion_strength = s.occlusion_strength;
  p.surface_shader = s.shader;
  for (int k = 0; k < 3; ++k) p.backlight_color[k] = s.backlight_color[k];
  p.thin_occluder = s.thin_occluder ? 1 : 0;
  p.bounds_margin = s.bounds_margin;
  return p;
}

namespace {

// The pipelines take clockwise triangles as front faces; a mirroring
// transform turns them counter-clockwise on screen, so the culled side
// swaps with it (else the far, inner faces would show).
DrawParams3D facing(DrawParams3D p, bool mirrored) {
  // Swaps 0 and 1 and leaves values from 2 up alone, so a cull of 2 is the same for a mirrored and
  // an unmirrored node.
  if (mirrored && p.cull < 2) p.cull = p.cull == 0 ? 1 : 0;
  return p;
}

}  // namespace

DrawParams3D combine_surface_material(const SurfaceMaterial3D& surface, const MeshMaterialSettings3D& node,
                                      ShadingModel model) {
  DrawParams3D p = draw_params_from_surface(surface);
  // Colours are multiplied in linear light and encoded again, because the record holds encoded
  // colour: linear 0.5 by 0.5 is 0.25, stored as about 0.537. Alpha is multiplied as it is.
  const Color a = color_to_linear(p.albedo_color);
  const Color b = color_to_linear(node.albedo_color);
  p.albedo_color = Color{encode_srgb(a.r * b.r), encode_srgb(a.g * b.g), encode_srgb(a.b * b.b), a.a * b.a};
  // The node can make a surface unshaded but cannot light an unshaded one. Blend mode 0 likewise
  // means that the surface's own mode stays.
  if (node.unshaded) p.shading = 0;
  if (node.blend_mode != 0) p.blend_mode = node.blend_mode;
  // Offset and scroll are replaced, not added, so the node's defaults also displace what the
  // surface had.
  p.uv_offset[0] = node.uv_offset.x;
  p.uv_offset[1] = node.uv_offset.y;
  p.uv_scroll[0] = node.uv_scroll.x;
  p.uv_scroll[1] = node.uv_scroll.y;
  p.normal_scale = surface.normal_scale * node.normal_scale;
  // Under Pbr the surface's own specular and roughness stay; in other models the node's values
  // replace them.
  if (model != ShadingModel::Pbr) {
    p.specular = node.specular;
    p.roughness = node.roughness;
  }
  p.wet_response = node.wet_response;
  if (node.disable_fog) p.fog_disabled = 1;
  if (node.shader.id != 0) p.surface_shader = node.shader;
  // One channel above 0 replaces all three: a node value of 0, 0.2, 0 also clears the surface's
  // red and blue. All zeros keep the surface's colour.
  if (node.backlight_color[0] > 0.0f || node.backlight_color[1] > 0.0f || node.backlight_color[2] > 0.0f)
    for (int k = 0; k < 3; ++k) p.backlight_color[k] = node.backlight_color[k];
  if (node.thin_occluder) p.thin_occluder = 1;
  return p;
}

MeshInstance3D::MeshInstance3D(std::string name) : Node3D(std::move(name)) {}

MeshInstance3D::~MeshInstance3D() { release_primitive_mesh(); }

void MeshInstance3D::release_primitive_mesh() {
  // Frees through the renderer that made the mesh, which must still be alive. Both members are
  // then cleared, so a second call does nothing.
  if (primitive_mesh_ != 0 && primitive_renderer_ != nullptr)
    primitive_renderer_->destroy_mesh_3d(static_cast<int>(primitive_mesh_));
  primitive_mesh_ = 0;
  primitive_renderer_ = nullptr;
}

void MeshInstance3D::set_mesh(std::shared_ptr<const MeshAsset3D> mesh) {
  release_primitive_mesh();
  mesh_ = std::move(mesh);
  // The skeleton belongs to the old mesh's skin and must go before enter_tree_3d, which makes a
  // new one only when there is none. Outside the tree this waits until the node enters.
  skeleton_.reset();
  bounds_known_ = false;
  if (is_inside_tree()) enter_tree_3d();
}

// Leaves `mesh_` alone: while an asset is set, it is still what gets drawn and measured.
void MeshInstance3D::set_primitive(const PrimitiveSpec3D& primitive) {
  release_primitive_mesh();
  primitive_ = primitive;
  bounds_known_ = false;
  if (is_inside_tree()) enter_tree_3d();
}

void MeshInstance3D::enter_tree_3d() {
  if (!bounds_known_) {
    // For a primitive this builds the whole geometry just for its bounds, so that get_world_aabb
    // can answer before the first draw.
    local_bounds_ = mesh_ ? mesh_->bounds : build_primitive_mesh(primitive_).bounds;
    bounds_known_ = true;
  }
  if (mesh_ && mesh_->skin && !skeleton_) skeleton_ = std::make_unique<SkeletonInstance3D>(mesh_->skin);
}

void MeshInstance3D::exit_tree_3d() {
  // Only the primitive's GPU mesh is dropped, to be rebuilt at the next draw; the bounds and
  // skeleton stay for a return to the tree.
  release_primitive_mesh();
  sway_phase_set_ = false;  // a moved node sways with a new phase
}

bool MeshInstance3D::get_world_aabb(const WorldAabbContext* /*context*/, AABB& out) {
  if (!bounds_known_) return false;
  AABB local = local_bounds_;
  // Merged before the transform, as both boxes are in mesh space. The result covers the asset's
  // bounds and the skeleton's current ones.
  if (skeleton_ && skeleton_->has_bounds) local = local.merged(skeleton_->bounds);
  out = local.transformed(get_global_transform());
  return true;
}

// Null means no override applies and the surface's own material is combined with the node's. The
// pointer refers to the node's members and is not to be kept across a change of them.
const MeshMaterialOverride3D* MeshInstance3D::surface_override(size_t i) const {
  // A surface beyond the override slots has none of its own.
  const bool own = i < surface_overrides.size() && surface_overrides[i].present;
  switch (override_choice(material_override.present, own)) {
    case kOverrideUseNodeWide: return &material_override;
    case kOverrideUseSurface: return &surface_overrides[i];
    default: return nullptr;
  }
}

// These values come from the node even when an override supplied the rest, replacing what the
// override's settings put there. apply_to_draw goes last so that its changes are not overwritten.
void MeshInstance3D::finish_params(DrawParams3D& p) const {
  p.casts_shadows = material.cast_shadow == 1 ? 1 : 0;
  p.sway = material.sway;
  p.bounds_margin = material.bounds_margin;
  p.render_layers = render_layers;
  apply_to_draw(p);
}

// Shadows, sway and margin already come from the node's material here, so only the layers and the
// final step are added.
DrawParams3D MeshInstance3D::base_draw_params() const {
  DrawParams3D p = draw_params_from_settings(material);
  p.render_layers = render_layers;
  apply_to_draw(p);
  return p;
}

DrawParams3D MeshInstance3D::surface_draw_params(size_t i) const {
  if (!mesh_) return base_draw_params();
  return asset_surface_draw_params(*mesh_, i);
}

DrawParams3D MeshInstance3D::asset_surface_draw_params(const MeshAsset3D& asset, size_t i) const {
  if (i >= asset.surfaces.size()) return base_draw_params();
  DrawParams3D p;
  // An override replaces the surface's material as a whole: neither that material nor the node's
  // colour is multiplied in.
  if (const MeshMaterialOverride3D* o = surface_override(i)) {
    p = draw_params_from_settings(o->material);
  } else {
    p = combine_surface_material(asset.surfaces[i].material, material, project_shading_model());
  }
  finish_params(p);
  return p;
}

UvTransform3D MeshInstance3D::uv_transform(const Vec2& scale) const {
  UvTransform3D uv;
  uv.row0[0] = scale.x;
  uv.row1[1] = scale.y;
  return uv;
}

uint64_t MeshInstance3D::draw_key(size_t surface) const {
  const uint64_t id = node_id();
  // Leaves 256 keys per node: node 3, surface 2 gives 770. Surface 256 wraps round to the key of
  // surface 0. A node without an id gets key 0 for all surfaces.
  return id == 0 ? 0 : id * 256 + (surface % 256);
}

void MeshInstance3D::render_3d(Renderer& renderer) {
  const Transform3D world = get_global_transform();
  const bool mirrored = world.basis.determinant() < 0.0;
  if (!sway_phase_set_) {
    // Hashed from the world x and z at the first draw, so nodes in different places tend to swing
    // out of step. Set before the parameters are built, which copy it, and kept while the node
    // moves within the tree.
    material.sway.phase = hash_angle_2d(static_cast<float>(world.origin.x), static_cast<float>(world.origin.z));
    sway_phase_set_ = true;
  }
  if (!mesh_) {
    if (primitive_mesh_ == 0) {
      const MeshData3D data = build_primitive_mesh(primitive_);
      local_bounds_ = data.bounds;
      bounds_known_ = true;
      const int id = renderer.create_mesh_3d(data.vertices.data(), static_cast<uint32_t>(data.vertices.size()),
                                             data.indices.data(), static_cast<int>(data.indices.size()));
      if (id <= 0) return;  // refused: tried again next frame
      primitive_mesh_ = static_cast<uint32_t>(id);
      primitive_renderer_ = &renderer;
    }
    renderer.draw_mesh_3d(world, primitive_mesh_, facing(base_draw_params(), mirrored), uv_transform(material.uv_scale),
                          draw_key(0));
    return;
  }
  const MeshAsset3D& asset = *mesh_;
  // Without a skeleton the static ids are requested, even if the asset has a skin.
  const std::vector<uint32_t>& ids = asset.gpu_mesh_ids(renderer, skeleton_ != nullptr);
  if (!bounds_known_) {
    local_bounds_ = asset.bounds;
    bounds_known_ = true;
  }
  JointPalette3D palette;
  if (skeleton_) {
    palette.matrices = skeleton_->skinning_matrices.data();
    palette.joint_count = asset.skin ? static_cast<int32_t>(asset.skin->joints.size()) : 0;
    // Until the skeleton has bounds of its own, the asset's serve for the palette.
    const AABB& b = skeleton_->has_bounds ? skeleton_->bounds : asset.bounds;
    const double bounds[6] = {b.position.x, b.position.y, b.position.z, b.size.x, b.size.y, b.size.z};
    for (int k = 0; k < 6; ++k) palette.bounds[k] = bounds[k];
  }
  const size_t count = std::min(ids.size(), asset.surfaces.size());
  for (size_t i = 0; i < count; ++i) {
    if (ids[i] == 0) continue;
    const MeshMaterialOverride3D* o = surface_override(i);
    const UvTransform3D uv = uv_transform(o ? o->material.uv_scale : material.uv_scale);
    const DrawParams3D params = facing(surface_draw_params(i), mirrored);
    // Must agree with gpu_mesh_ids, which gives a surface without influences its static mesh even
    // in the skinned list; such a surface has to go through the plain draw.
    if (skeleton_ && !asset.surfaces[i].influences.empty()) {
      renderer.draw_skinned_mesh_3d(world, ids[i], params, uv, palette, draw_key(i));
    } else {
      renderer.draw_mesh_3d(world, ids[i], params, uv, draw_key(i));
    }
  }
}

}  // namespace game
