#pragma once
// Turning a camera-facing board toward the camera: shared by every board
// drawn in 3D (sprites, particles), so they all face the same way.
#include <cstdint>

#include "core/math/transform3d.h"

namespace game {

inline constexpr uint8_t kBillboardDisabled = 0;
inline constexpr uint8_t kBillboardEnabled = 1;
inline constexpr uint8_t kBillboardYAxis = 2;

// The basis a board draws with: "enabled" faces the camera fully, "y_axis"
// turns about the world up axis only; both keep the node's axis lengths.
// Any other mode gives `node` unchanged. Columns: right, up, facing normal.
Basis billboard_basis(uint8_t mode, const Basis& node, const Transform3D& camera);

}  // namespace game
