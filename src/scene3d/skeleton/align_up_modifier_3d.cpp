/*
 * Turns a bone's animated global rotation by the tilt from world +Y to the stored up direction,
 * then writes it back as a rotation relative to the bone's parent. resolve_bones must have found
 * the bone first, or apply_modifier leaves the pose alone and applied_ false.
 */
#include "scene3d/skeleton/align_up_modifier_3d.h"

#include <cmath>

namespace game {

AlignUpModifier3D::AlignUpModifier3D(std::string name) : SkeletonModifier3D(std::move(name)) {}

bool AlignUpModifier3D::set_up_direction(const Vec3d& up) {
  if (!std::isfinite(up.x) || !std::isfinite(up.y) || !std::isfinite(up.z)) return false;
  const double len2 = up.length_squared();
  // The negated test also rejects NaN. Finite components can still overflow when squared, as 1e200
  // does, hence the second check.
  if (!(len2 >= 1e-12) || !std::isfinite(len2)) return false;
  up_direction_ = up / std::sqrt(len2);
  return true;
}

bool AlignUpModifier3D::resolve_bones(const SkinData3D& skin) {
  bone = resolve_bone(skin, bone_name, "bone_name");
  return bone >= 0;
}

void AlignUpModifier3D::apply_modifier(SkeletonModifierContext& context) {
  applied_ = false;
  if (!context.has_bone(bone) || static_cast<size_t>(bone) >= context.animated_global_poses.size()) return;
  const size_t b = static_cast<size_t>(bone);
  const Quat m = basis_rotation(context.mesh_transform.basis);
  const Quat s = rotation_between(Vec3d{0.0, 1.0, 0.0}, up_direction_);
  // Conjugating by the mesh rotation expresses the world-space tilt in the skeleton's own space,
  // where the bone poses live.
  const Quat a = (m.conjugate() * s * m).normalized();
  const Quat g = basis_rotation(context.animated_global_poses[b].basis);
  const int32_t parent = b < context.skin.bones.size() ? context.skin.bones[b].parent : -1;
  // The parent comes from global_poses, not the animated poses, so that dividing its rotation out
  // cancels whatever turn it has by now. A root bone uses identity.
  const Quat p = context.has_bone(parent) ? basis_rotation(context.global_poses[static_cast<size_t>(parent)].basis)
                                          : Quat::identity();
  context.set_bone_rotation(bone, (p.conjugate() * (a * g)).normalized());
  applied_ = true;
}

}  // namespace game
