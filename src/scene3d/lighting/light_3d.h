#pragma once
// The scene's lights: a sun (DirectionalLight3D), point lamps (OmniLight3D)
// and cone lamps (SpotLight3D). A light shines along its node's local -Z
// axis; each frame the tree's 3D gather asks every visible light for one
// record, and in editor mode each light draws its outline.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/math/gizmo_lines.h"
#include "core/math/transform3d.h"
#include "core/math/vec2.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "scene/nodes3d/node3d.h"

namespace game {

// One gizmo segment: a pair of world points.
using LightGizmoSegment = DebugLine3D;

class Light3D : public Node3D {
 public:
  explicit Light3D(std::string name);
  ~Light3D() override = default;

  // Draws the gizmo, only while the node's tree has its light debug drawing on.
  void render_3d(Renderer& renderer) override;
  // Appends the light's gizmo segments in world space.
  virtual void gizmo_segments(std::vector<LightGizmoSegment>& out) = 0;

  // The part omni and spot records share: the orthonormalised global basis
  // and every field from `shadow` to the distance fade.
  void fill_positional_record(LightRecord3D& record);
  // The global basis without scale, with the global origin: gizmos keep
  // their size on a scaled node.
  Transform3D gizmo_transform();

  Color color{1, 1, 1, 1};
  float energy = 1.0f;
  bool shadow = false;
  float shadow_blur = 1.0f;
  float shadow_opacity = 1.0f;
  Color shadow_color{0, 0, 0, 1};
  uint32_t light_cull_mask = 0xFFFFFFFFu;
  uint32_t shadow_caster_mask = 0xFFFFFFFFu;
  float light_volumetric_fog_energy = 1.0f;
  bool distance_fade_enabled = false;
  float distance_fade_begin = 40.0f;
  float distance_fade_shadow = 50.0f;
  float distance_fade_length = 10.0f;
};

class OmniLight3D : public Light3D {
 public:
  explicit OmniLight3D(std::string name) : Light3D(std::move(name)) {}

  LightRecord3D light_record();
  void add_light_record(FrameLightSet3D& set, std::vector<LightRecord3D>& positional) override;
  // Three circles of radius `range`: 192 segments.
  void gizmo_segments(std::vector<LightGizmoSegment>& out) override;

  float range = 5.0f;
  float attenuation = 1.0f;
};

class SpotLight3D : public Light3D {
 public:
  explicit SpotLight3D(std::string name) : Light3D(std::move(name)) {}

  LightRecord3D light_record();
  void add_light_record(FrameLightSet3D& set, std::vector<LightRecord3D>& positional) override;
  // The cone: rim, eight spokes and the axis, 73 segments.
  void gizmo_segments(std::vector<LightGizmoSegment>& out) override;

  float range = 5.0f;
  float attenuation = 1.0f;
  float spot_angle = 45.0f;  // half angle, degrees
  float spot_angle_attenuation = 1.0f;
};

class DirectionalLight3D : public Light3D {
 public:
  explicit DirectionalLight3D(std::string name) : Light3D(std::move(name)) {}

  DirectionalLightRecord3D light_record();
  // The first visible sun fills the frame's slot; later ones are counted.
  void add_light_record(FrameLightSet3D& set, std::vector<LightRecord3D>& positional) override;
  // An arrow along the shine direction, drawn twice crossed: 14 segments.
  void gizmo_segments(std::vector<LightGizmoSegment>& out) override;

  uint8_t directional_shadow_mode = 0;  // see shadow_mode_name
  float directional_shadow_split_1 = 0.1f;
  float directional_shadow_split_2 = 0.2f;
  float directional_shadow_split_3 = 0.5f;
  bool directional_shadow_blend_splits = false;
};

// The light of exactly "DirectionalLight3D", "OmniLight3D" or "SpotLight3D"
// (case-sensitive) with its defaults; null for any other class name.
void make_light_node(std::unique_ptr<Node3D>& out, std::string_view class_name, const std::string& node_name);
bool is_light_class_name(std::string_view name);
// "DirectionalLight3D", "OmniLight3D" or "SpotLight3D" by dynamic type.
const char* light_class_name(const Light3D& light);

// The gizmo shapes, built in local space and moved by `transform`.
// 64 segments: centre + sin(t) * radius * u + cos(t) * radius * v.
void append_light_gizmo_circle(const Transform3D& transform, const Vec3d& centre, const Vec3d& u, const Vec3d& v,
                               float radius, std::vector<LightGizmoSegment>& out);
void append_light_arrow_gizmo(const Transform3D& transform, std::vector<LightGizmoSegment>& out);
void append_spot_cone_gizmo(const Transform3D& transform, float range, float spot_angle,
                            std::vector<LightGizmoSegment>& out);
// The light's hue at full brightness; white for black.
Color light_gizmo_color(const Color& light_color);

}  // namespace game
