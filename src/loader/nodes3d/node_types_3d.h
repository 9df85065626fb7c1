#pragma once
// The 3D node types of the scene format: the names the 3D node factory
// builds, exact and case-sensitive. A type outside this list is not a 3D
// type, whatever its name ends with ("GPUParticles3D" is another engine's).
#include <span>
#include <string_view>

namespace game {

bool is_node3d_type(std::string_view type);
// Every name is_node3d_type takes, in the order the factory asks them.
std::span<const std::string_view> node3d_type_names();

}  // namespace game
