// The cloud layer's frame step inside the atmosphere sky: whether the layer
// is drawn this frame, its table and map (redone only when their keys
// change), the layer record the shader and the lighting read, the composite
// into the lighting panorama and the cloud section of the background block.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "core/json_line.h"
#include "platform/log.h"
#include "renderer/render3d/sky/cloud_noise.h"
#include "renderer/render3d/sky/sky3d.h"

namespace game {
namespace {

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

constexpr int32_t kCloudMapMaxWidth = 8192;

// Kilometres as the warning prints them: "%g" of the float.
std::string g_text(float v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
  return std::isfinite(v) ? std::string(buffer) : std::string("null");
}

}  // namespace

std::string Sky3D::cloud_sky_key(const EnvironmentSettings& env, const RenderView3D& view, double time) {
  SkyCloudState& c = cloud_;
  const CloudLayerSettings& s = env.sky.atmosphere.cloud_layer;
  // 1-2. No layer: nothing of the clouds in the key.
  c.present = s.declared ? 1 : 0;
  c.texture_mode = s.declared && !s.texture.empty() ? 1 : 0;
  c.layer = CloudLayer3D{};
  if (!s.declared) {
    c.layer_above_camera = 0;
    return "";
  }
  // 3. The layer is seen from below only.
  const float K = s.altitude;
  const float camera_altitude = static_cast<float>(view.camera.origin.y * 0.001);
  const float L = atmosphere_.sky_view_altitude;
  if (!(K > camera_altitude && K > L)) {
    c.layer_above_camera = 0;
    if (cloud_below_logged_ == 0) {
      cloud_below_logged_ = 1;
      JsonLine line = JsonLine::in_order();
      line.str("code", "render3d.sky.cloud_layer_below_camera")
          .str("key", "environment.sky.cloud_layer.altitude")
          .raw("altitude_km", g_text(K))
          .raw("camera_altitude_km", g_text(camera_altitude))
          .str("message",
               "the camera is at or above the cloud layer: it is drawn from below only, so this frame has no clouds")
          .str("fix", "raise environment.sky.cloud_layer.altitude (km) above the camera's y / 1000");
      platform::log_warning("%s", line.build().c_str());
    }
    return "|clouds:below";
  }
  c.layer_above_camera = 1;
  const CloudLayerGeometry geometry = cloud_layer_geometry(atmosphere_.model, L, K);

  // 5. The table follows the air and the two altitudes.
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "|%.9g|%.9g", static_cast<double>(L), static_cast<double>(K));
  std::string table_key = atmosphere_.model_key + buffer;
  if (table_key != c.table_key || c.table.empty()) {
    const auto start = std::chrono::steady_clock::now();
    c.table = bake_cloud_lut(atmosphere_.model, atmosphere_.transmittance, atmosphere_.multiscattering, geometry);
    c.lut_ms = ms_since(start);
    c.table_key = std::move(table_key);
    c.table_dirty = 1;
    ++c.lut_generations;
  }

  // 6. The map, read again only when its path or file changed.
  if (c.texture_mode != 0) {
    const std::string map_key = s.texture + "|" + std::to_string(static_cast<int64_t>(s.texture_stamp));
    if (map_key != c.map_key) {
      c.map_key = map_key;
      c.map_loaded = 0;
      c.map = CloudMap{};
      c.map_error.clear();
      const auto start = std::chrono::steady_clock::now();
      std::string bytes;
      if (!init_.read_file || !init_.read_file(s.texture, bytes)) {
        c.map_error = "'" + s.texture + "' could not be read";
      } else {
        std::string message;
        if (decode_cloud_map(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), c.map, message)) {
          c.map_loaded = 1;
          c.map_dirty = 1;
          ++c.map_generations;
        } else {
          c.map_error = "'" + s.texture + "': " + message;
        }
      }
      c.map_ms = ms_since(start);
    }
    if (c.map_loaded == 0 && c.map_key != c.reported_map_key) {
      c.reported_map_key = c.map_key;
      JsonLine line = JsonLine::in_order();
      line.str("code", "render3d.sky.cloud_map_failed")
          .str("key", "environment.sky.cloud_layer.texture")
          .str("detail", c.map_error)
          .str("message", "the cloud layer is not drawn")
          .str("fix", "a readable PNG (latlong of the upper hemisphere, at most " + std::to_string(kCloudMapMaxWidth) +
                          " wide) at a project-relative path, or leave texture out for procedural clouds");
      platform::log_error("%s", line.build().c_str());
    }
  } else {
    c.map_key.clear();
    c.map_loaded = 0;
    // Built here, on the render thread, before any parallel loop reads it.
    (void)cloud_noise_table();
  }

  // 7. The frame's record.
  const std::array<double, 2> drift = cloud_drift(env.wind, s.wind_speed, time);
  c.layer = build_cloud_layer(s, geometry, view.camera.origin, drift, init_.convert_color);
  if (c.texture_mode != 0) {
    if (c.map_loaded != 0) {
      c.layer.map_width = c.map.width;
      c.layer.map_height = c.map.height;
    } else {
      c.layer.active = 0;
    }
  }
  // 8. Not drawn: the map key alone tells a later repair apart.
  if (c.layer.active == 0) return "|clouds:off|" + c.map_key;

  // 9. The lighting composite moves with the noise only in steps of a
  // quarter of the largest feature, so drifting clouds rebake rarely.
  if (c.texture_mode != 0) {
    c.ibl_origin = {0.0f, 0.0f};
    c.ibl_origin_set = 1;
  } else {
    const float dx = c.layer.offset_x - c.ibl_origin[0], dz = c.layer.offset_z - c.ibl_origin[1];
    if (c.ibl_origin_set == 0 || std::sqrt(dx * dx + dz * dz) > 0.25f / std::max(c.layer.frequency, 0.0001f)) {
      c.ibl_origin = {c.layer.offset_x, c.layer.offset_z};
      c.ibl_origin_set = 1;
    }
  }

  // 10. Every value that changes the composite.
  const CloudLayer3D& l = c.layer;
  std::snprintf(buffer, sizeof buffer, "|%.9g,%.9g,%.9g,%.9g,%.9g,%d,%.9g,%d|%.9g,%.9g|%.9g,%.9g,%.9g|%.9g,%.9g",
                static_cast<double>(l.coverage_share), static_cast<double>(l.opacity),
                static_cast<double>(l.density), static_cast<double>(l.thickness), static_cast<double>(l.frequency),
                l.octaves, static_cast<double>(l.gain), l.steps, static_cast<double>(l.rotation_cos),
                static_cast<double>(l.rotation_sin), l.tint[0], l.tint[1], l.tint[2],
                static_cast<double>(c.ibl_origin[0]), static_cast<double>(c.ibl_origin[1]));
  return "|clouds|" + c.table_key + "|" + c.map_key + buffer;
}

void Sky3D::composite_cloud_panorama(RgbFloatImage& panorama) {
  SkyCloudState& c = cloud_;
  if (c.layer.active == 0) return;
  CloudLayer3D layer = c.layer;
  layer.offset_x = c.ibl_origin[0];
  layer.offset_z = c.ibl_origin[1];
  const auto start = std::chrono::steady_clock::now();
  composite_clouds_equirect(panorama, layer, c.table, cloud_map(), atmosphere_.sun.direction,
                            atmosphere_.sun.illuminance);
  c.bake_ms = ms_since(start);
  c.composite_origin = c.ibl_origin;
  ++c.bakes;
}

bool Sky3D::prepare_cloud_textures() {
  const CloudLayer3D& l = cloud_.layer;
  if (l.active == 0) return false;
  const int32_t levels = static_cast<int32_t>(cloud_.map.levels.size());
  return ensure_cloud_textures(l.texture_mode != 0, cloud_map() ? cloud_.map.width : 0,
                               cloud_map() ? cloud_.map.height : 0, levels);
}

void Sky3D::write_frame_cloud_uniforms() {
  CloudLayer3D l = cloud_.layer;
  const bool on_gpu = lookup_uploaded_ != 0 && (l.texture_mode != 0 ? map_uploaded_ != 0 : noise_uploaded_ != 0);
  l.active = l.active != 0 && on_gpu ? 1 : 0;
  write_cloud_uniforms(uniforms_, l);
}

}  // namespace game
