#pragma once
// Turns one bone (a head, an eye, a turret) so a chosen local axis faces a
// target node: first about a primary local axis, then optionally about the
// secondary one, each within an optional range approached softly. A new
// target, or an aim that would jump to the other side, is reached over
// `duration` seconds along an easing curve.
#include <cstdint>
#include <string>

#include "core/math/basis.h"
#include "scene3d/skeleton/skeleton_modifier_3d.h"

namespace game {

// The limit fields of one turn and the choice of which apply.
struct LookAtLimits {
  bool use_limitation = false;
  bool symmetry = true;
  float primary_limit = 6.2831855f;
  float primary_damp = 1.0f;
  float primary_positive_limit = 3.1415927f;
  float primary_positive_damp = 1.0f;
  float primary_negative_limit = 3.1415927f;
  float primary_negative_damp = 1.0f;
  float secondary_limit = 6.2831855f;
  float secondary_damp = 1.0f;
  float secondary_positive_limit = 3.1415927f;
  float secondary_positive_damp = 1.0f;
  float secondary_negative_limit = 3.1415927f;
  float secondary_negative_damp = 1.0f;
};

class LookAtModifier3D : public SkeletonModifier3D {
 public:
  // forward_axis values: 0 "+X", 1 "-X", 2 "+Y", 3 "-Y", 4 "+Z", 5 "-Z";
  // rotation axes: 0 X, 1 Y, 2 Z.
  explicit LookAtModifier3D(std::string name = {});

  void ready() override;
  void apply_modifier(SkeletonModifierContext& context) override;
  const char* class_name() const override { return "LookAtModifier3D"; }
  bool resolve_bones(const SkinData3D& skin) override;

  Node3D* target_node() const { return find_node_3d(target_id); }
  // A changed target eases over `duration` (when there is one).
  void set_target_node(const Node3D* node);
  void start_transition();
  bool is_interpolating() const { return remaining > 0.0f; }

  std::string bone_name;
  std::string target_path;
  uint8_t forward_axis = 4;
  uint8_t primary_rotation_axis = 1;
  bool use_secondary_rotation = true;
  bool relative = false;
  float duration = 0.0f;
  int ease = 0;
  LookAtLimits limits;

  int32_t bone = -1;
  uint64_t target_id = 0;
  Vec3d aim;  // last target direction in the bone's frame; zero along the primary axis
  Quat transition_start;
  Quat last_output;
  float remaining = 0.0f;
  bool is_target_within_limitation = false;
};

Vec3d axis_unit_vector(uint8_t forward_axis);
Vec3d basis_axis_vector(const Basis& basis, uint8_t forward_axis);
// The rotation axis that is neither the forward's nor the primary one.
uint8_t secondary_axis_for(uint8_t forward_axis, uint8_t primary);
// The bone basis turned so `forward_axis` faces direction `v` (in the
// parent's frame); `within` turns false when a limit cut the turn.
Basis aim_basis(const Basis& origin, const Vec3d& v, uint8_t forward_axis, uint8_t primary, bool use_secondary,
                const LookAtLimits& limits, bool& within);
// |x| clamped to [from, to] with its sign, approached along a quadratic
// B-spline past the fraction `t` of the range.
float damp_to_limit(float from, float to, float t, float x);
// Whether the aim crossed to the other side along `flip` while lying near
// the `check` axis (or, with `plane_test`, near the plane across it).
bool axis_flipped_near(const Vec3d& prev, const Vec3d& cur, int flip, int check, bool plane_test);

}  // namespace game
