#pragma once
// Lays one bone (a foot) on sloped ground: the bone keeps its animated world
// orientation, tilted by the turn from world +Y to `up_direction` (the
// ground normal a script writes each tick). It starts from the animated
// pose, so an IK before it that turned the parents does not tilt it.
#include <cstdint>
#include <string>

#include "scene3d/skeleton/skeleton_modifier_3d.h"

namespace game {

class AlignUpModifier3D : public SkeletonModifier3D {
 public:
  explicit AlignUpModifier3D(std::string name = {});

  void apply_modifier(SkeletonModifierContext& context) override;
  const char* class_name() const override { return "AlignUpModifier3D"; }
  bool resolve_bones(const SkinData3D& skin) override;

  const Vec3d& up_direction() const { return up_direction_; }
  // Stored normalised; false (and nothing stored) for a vector that is not
  // finite or has a squared length below 1e-12.
  bool set_up_direction(const Vec3d& up);

  std::string bone_name;
  int32_t bone = -1;

 private:
  Vec3d up_direction_{0.0, 1.0, 0.0};
};

}  // namespace game
