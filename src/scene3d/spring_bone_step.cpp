#include "scene3d/spring_bone_simulator_3d.h"

namespace game {

// The chains hold the animated pose until the step lands.
void SpringBoneSimulator3D::apply_modifier(SkeletonModifierContext& /*context*/) { applied_ = false; }

}  // namespace game
