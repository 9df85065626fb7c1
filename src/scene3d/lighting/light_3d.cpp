/*
 * Turns light nodes into the records a frame's lighting is built from, and creates and names light
 * nodes by class. Omni and spot lights build their record in two shared steps and append it to a
 * list, while directional lights compete for the single slot in the frame set. Each record is
 * built from the node's current fields and global transform, and nothing is cached between calls.
 */
#include "scene3d/lighting/light_3d.h"

#include <cmath>

namespace game {
namespace {

// A script stores any four numbers as a light's colour; a non-finite one
// would light every pixel it reaches NaN, so the frame gets no light from it.
Color drawable_color(const Color& c) {
  // One bad channel blackens the whole colour: (NaN, 1, 1, 1) becomes (0, 0, 0, 1). The record is
  // still added, but it contributes nothing.
  const bool finite = std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
  return finite ? c : Color{0.0f, 0.0f, 0.0f, 1.0f};
}

// The fields omni and spot records take before their own.
LightRecord3D start_record(Light3D& light, uint8_t kind, float range, float attenuation) {
  // `kind` is 0 for omni and 1 for spot. Range and attenuation come in as arguments because each
  // subclass declares its own; Light3D has neither.
  LightRecord3D r;
  r.kind = kind;
  r.position = light.get_global_transform().origin;
  r.color = drawable_color(light.color);
  r.energy = light.energy;
  r.range = range;
  r.attenuation = attenuation;
  return r;
}

}  // namespace

Light3D::Light3D(std::string name) : Node3D(std::move(name)) {}

// Completes a record from start_record, which has already set position, colour, energy and
// falloff. The scale is stripped from the basis, so it carries orientation only.
void Light3D::fill_positional_record(LightRecord3D& r) {
  r.basis = get_global_transform().basis.orthonormalized();
  r.shadow = shadow ? 1 : 0;
  r.shadow_blur = shadow_blur;
  r.shadow_opacity = shadow_opacity;
  r.shadow_color = shadow_color;
  r.light_cull_mask = light_cull_mask;
  r.shadow_caster_mask = shadow_caster_mask;
  r.volumetric_fog_energy = light_volumetric_fog_energy;
  r.distance_fade = distance_fade_enabled ? 1 : 0;
  r.fade_begin = distance_fade_begin;
  r.fade_shadow = distance_fade_shadow;
  r.fade_length = distance_fade_length;
}

Transform3D Light3D::gizmo_transform() {
  const Transform3D g = get_global_transform();
  return Transform3D{g.basis.orthonormalized(), g.origin};
}

LightRecord3D OmniLight3D::light_record() {
  LightRecord3D r = start_record(*this, 0, range, attenuation);
  fill_positional_record(r);
  return r;
}

void OmniLight3D::add_light_record(FrameLightSet3D&, std::vector<LightRecord3D>& positional) {
  positional.push_back(light_record());
}

LightRecord3D SpotLight3D::light_record() {
  LightRecord3D r = start_record(*this, 1, range, attenuation);
  const Vec3d d = (-get_global_transform().basis.z_axis).normalized();
  // A degenerate basis (zero scale) shines along the default -Z.
  const bool degenerate = std::abs(d.x) < 1e-5 && std::abs(d.y) < 1e-5 && std::abs(d.z) < 1e-5;
  // The largest component of a unit vector is at least 0.577, so three components below 1e-5 mean
  // there was no length to normalise.
  r.direction = degenerate ? Vec3d{0.0, 0.0, -1.0} : d;
  r.spot_angle = spot_angle;
  r.spot_angle_attenuation = spot_angle_attenuation;
  fill_positional_record(r);
  return r;
}

void SpotLight3D::add_light_record(FrameLightSet3D&, std::vector<LightRecord3D>& positional) {
  positional.push_back(light_record());
}

// The record's direction is +Z, pointing back against the shine, whereas a spot's record holds -Z.
// That is why the fallback (0, 1, 0) means light falling straight down.
DirectionalLightRecord3D DirectionalLight3D::light_record() {
  DirectionalLightRecord3D r;
  const Basis global = get_global_transform().basis;
  Vec3d d = global.z_axis;
  const double len2 = d.length_squared();
  // Dividing a zero vector by its length would give NaN, and NaN fails every `<` test below, so
  // the fallback would be skipped.
  d = len2 == 0.0 ? Vec3d{} : d / std::sqrt(len2);
  // A degenerate light shines straight down.
  if (std::abs(d.x) < 1e-5 && std::abs(d.y) < 1e-5 && std::abs(d.z) < 1e-5) d = {0.0, 1.0, 0.0};
  r.direction = d;
  r.color = drawable_color(color);
  r.energy = energy;
  r.shadow = shadow ? 1 : 0;
  r.shadow_blur = shadow_blur;
  r.shadow_opacity = shadow_opacity;
  r.shadow_color = shadow_color;
  r.shadow_mode = directional_shadow_mode;
  r.split_1 = directional_shadow_split_1;
  r.split_2 = directional_shadow_split_2;
  r.split_3 = directional_shadow_split_3;
  r.blend_splits = directional_shadow_blend_splits ? 1 : 0;
  r.light_cull_mask = light_cull_mask;
  r.shadow_caster_mask = shadow_caster_mask;
  r.volumetric_fog_energy = light_volumetric_fog_energy;

  const Basis b = global.orthonormalized();
  bool finite = true;
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < 3; ++k) finite = finite && std::isfinite(b.at(k, c));
  }
  // An orthonormal basis has determinant 1 or -1, so 0.5 separates a usable one, mirrored or not,
  // from a collapsed one.
  if (finite && std::abs(b.determinant()) > 0.5) {
    r.basis = b;
  } else {
    // The shadow views need a rotation even when the node has none.
    const double near_vertical = static_cast<double>(0.99f);
    // The up vector must not be parallel to the view direction. For the fallback d = (0, 1, 0),
    // |d.y| is above 0.99, so Z is used as up.
    const Vec3d up = std::abs(d.y) > near_vertical ? Vec3d{0.0, 0.0, 1.0} : Vec3d{0.0, 1.0, 0.0};
    r.basis = Basis::looking_at(-d, up, false);
  }
  return r;
}

void DirectionalLight3D::add_light_record(FrameLightSet3D& set, std::vector<LightRecord3D>&) {
  // The first light to be added wins, so the order of the calls matters. For later ones no record
  // is built; only the counter grows. The set must start each frame with directional_count at 0.
  if (set.directional_count == 0) {
    set.directional = light_record();
    set.directional_count = 1;
  } else {
    ++set.extra_directional;
  }
}

void make_light_node(std::unique_ptr<Node3D>& out, std::string_view class_name, const std::string& node_name) {
  // Frees whatever `out` owned, so an unknown class name leaves null rather than the earlier node.
  out.reset();
  if (class_name == "DirectionalLight3D") {
    out = std::make_unique<DirectionalLight3D>(node_name);
  } else if (class_name == "OmniLight3D") {
    out = std::make_unique<OmniLight3D>(node_name);
  } else if (class_name == "SpotLight3D") {
    out = std::make_unique<SpotLight3D>(node_name);
  }
}

// Keep these names in step with make_light_node and light_class_name.
bool is_light_class_name(std::string_view name) {
  return name == "DirectionalLight3D" || name == "OmniLight3D" || name == "SpotLight3D";
}

// Omni is the fallback, not a tested case: a new Light3D subclass would be called OmniLight3D
// until it gets its own line here.
const char* light_class_name(const Light3D& light) {
  if (dynamic_cast<const DirectionalLight3D*>(&light)) return "DirectionalLight3D";
  if (dynamic_cast<const SpotLight3D*>(&light)) return "SpotLight3D";
  return "OmniLight3D";
}

}  // namespace game
