#include "loader/nodes3d/water_surface_loading.h"

#include <nlohmann/json.hpp>

#include "assets/asset_paths.h"
#include "assets/asset_resolver.h"
#include "assets/texture_content.h"
#include "loader/scene_loader.h"
#include "renderer/rendering_settings.h"
#include "scene3d/environment/water_surface_3d.h"

namespace game {

bool build_water_surface_3d(SceneLoader& loader, const nlohmann::json& d, WaterSurface3D& node, Scene3DDiag& diag) {
  WaterSurfaceSettings settings;
  const int model = project_shading_model() == ShadingModel::Pbr ? 1 : 0;
  if (!parse_water_surface(d, settings, diag, model)) return false;
  const Texture* ripples = nullptr;
  if (!settings.ripple_normal_texture.empty()) {
    const std::string& written = settings.ripple_normal_texture;
    std::string path;
    // A path that leaves the project is refused before it is resolved or read.
    const bool inside = !is_absolute_path(written) && normalize_relative_path(written, path);
    if (inside) {
      // An edit of the file reloads the scene, even when it does not load now.
      loader.watch_path(resolve_project_path(path));
      ripples = loader.load_texture_pinned(path, TextureContent::Data, true);
    }
    if (ripples == nullptr) {
      make_scene3d_diag(diag, "scene3d.water.ripple_normal_texture.missing", "ripple_normal_texture",
                        "'" + (inside ? path : written) + "' could not be loaded",
                        "check the path (a project-root-relative PNG: a tiling tangent-space normal map, OpenGL +Y)");
      return false;
    }
  }
  node.set_settings(settings, ripples);
  return true;
}

}  // namespace game
