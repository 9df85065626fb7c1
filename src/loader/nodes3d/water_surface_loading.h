#pragma once
// The scene factory's WaterSurface3D step: the water keys with the project's
// shading model, the ripple normal map (a data texture with mipmaps, pinned
// for the scene and watched), then the node's settings.
#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"

namespace game {

class SceneLoader;
class WaterSurface3D;

// False with `diag` filled when the keys are refused or the ripple map does
// not load; the node keeps its previous settings then.
bool build_water_surface_3d(SceneLoader& loader, const nlohmann::json& d, WaterSurface3D& node, Scene3DDiag& diag);

}  // namespace game
