// The atmosphere sky's frame step: its model tables (re-baked only when the
// model changed), the sun seen through the air at the camera, the sky-view
// altitude with its hysteresis, the panorama bake of a restart and the sun
// tint and aerial block handed to the lit surfaces.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/json_line.h"
#include "platform/log.h"
#include "renderer/render3d/sky/sky3d.h"

namespace game {
namespace {

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A climb or descent of at most this many km keeps the last sky view.
constexpr float kSkyViewHysteresis = 0.05f;

}  // namespace

std::string Sky3D::atmosphere_sky_key(const EnvironmentSettings& env, const DirectionalLightRecord3D* light,
                                      const RenderView3D& view, double time) {
  SkyAtmosphereState& a = atmosphere_;
  // 1-2. The model and, when it changed, both of its tables.
  const AtmosphereModel model = build_atmosphere_model(env.sky.atmosphere, init_.convert_color);
  std::string model_key = atmosphere_model_key(model);
  if (model_key != a.model_key || a.transmittance.empty() || a.multiscattering.empty()) {
    a.model = model;
    auto start = std::chrono::steady_clock::now();
    a.transmittance = bake_transmittance_lut(model);
    a.transmittance_ms = ms_since(start);
    start = std::chrono::steady_clock::now();
    a.multiscattering = bake_multiscattering_lut(model, a.transmittance);
    a.multiscattering_ms = ms_since(start);
    a.model_key = std::move(model_key);
    a.last_sky_view_altitude = -1.0f;
    ++a.media_generations;
  }

  // 3-4. The sun: the frame's first directional light.
  a.sun = SkySunState{};
  if (light != nullptr) {
    const Vec3d& dir = light->direction;
    const double len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    Rgb3d d = len > 0.0 ? Rgb3d{dir.x / len, dir.y / len, dir.z / len} : Rgb3d{};
    if (std::abs(d[0]) < 0.00001 && std::abs(d[1]) < 0.00001 && std::abs(d[2]) < 0.00001) d = {0.0, 1.0, 0.0};
    a.sun.direction = d;
    const Color authored{light->color.r, light->color.g, light->color.b, 1.0f};
    const Color c = init_.convert_color ? init_.convert_color(authored) : authored;
    const double energy = std::max(light->energy, 0.0f);
    const double pi = static_cast<double>(3.1415927f);
    a.sun.illuminance = {c.r * energy * pi, c.g * energy * pi, c.b * energy * pi};
    a.sun.present = 1;
  } else if (no_sun_logged_ == 0) {
    no_sun_logged_ = 1;
    JsonLine line = JsonLine::in_order();
    line.str("code", "render3d.sky.atmosphere_no_sun")
        .str("key", "environment.sky.type")
        .str("message", "environment.sky is an atmosphere but the frame has no DirectionalLight3D: nothing lights the "
                        "atmosphere, the sky is black (night)")
        .str("fix", "add a DirectionalLight3D (the sun: its rotation is the time of day, its colour x energy the light "
                    "above the atmosphere), or use a procedural / panorama sky");
    platform::log_warning("%s", line.build().c_str());
  }

  // 5-6. The camera's altitude and the sun as it reaches the camera.
  a.camera_altitude = a.model.clamp_view_altitude(static_cast<float>(view.camera.origin.y * 0.001));
  if (a.sun.present != 0) {
    const float r = a.model.bottom_radius + a.camera_altitude;
    const float mu_s = static_cast<float>(a.sun.direction[1]);
    a.sun.transmittance = sun_transmittance(a.model, a.transmittance, r, mu_s);
    a.sun.multiscatter = multiscattering_at(a.model, a.multiscattering, r, mu_s);
  }

  // 7. Small climbs keep the last sky view.
  const bool keep = a.last_sky_view_altitude >= 0.0f &&
                    std::abs(a.camera_altitude - a.last_sky_view_altitude) <= kSkyViewHysteresis;
  a.sky_view_altitude = keep ? a.last_sky_view_altitude : a.camera_altitude;

  // 8. The key: the model, the sun, the sky-view altitude and the clouds.
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "|%.9g,%.9g,%.9g|%.9g,%.9g,%.9g|%.9g", a.sun.direction[0], a.sun.direction[1],
                a.sun.direction[2], a.sun.illuminance[0], a.sun.illuminance[1], a.sun.illuminance[2],
                static_cast<double>(a.sky_view_altitude));
  return "atmosphere|" + a.model_key + buffer + cloud_sky_key(env, view, time);
}

RgbFloatImage Sky3D::bake_atmosphere_panorama() {
  SkyAtmosphereState& a = atmosphere_;
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, "|%.9g|%.9g", a.sun.direction[1], static_cast<double>(a.sky_view_altitude));
  std::string key = a.model_key + suffix;
  if (key != a.sky_view_key || a.sky_view.empty()) {
    const auto start = std::chrono::steady_clock::now();
    a.horizon = sky_view_horizon(a.sky_view_altitude, a.model.bottom_radius, a.model.top_radius);
    a.sky_view = bake_sky_view_lut(a.model, a.transmittance, a.multiscattering, a.sky_view_altitude,
                                   static_cast<float>(a.sun.direction[1]));
    a.last_sky_view_altitude = a.sky_view_altitude;
    a.sky_view_ms = ms_since(start);
    a.sky_view_key = std::move(key);
    ++a.view_generations;
  }
  a.sun_azimuth = sun_azimuth(a.sun.direction[0], a.sun.direction[1], a.sun.direction[2]);
  const auto start = std::chrono::steady_clock::now();
  RgbFloatImage panorama =
      sky_view_to_equirect(a.sky_view, a.horizon, a.sun.direction, a.sun.illuminance, kAtmospherePanoramaWidth);
  a.bake_ms = ms_since(start);
  return panorama;
}

void Sky3D::apply_sun_lighting(FrameEnvironment3D& frame) const {
  if (sky_active_ == 0 || type_ != SkyType::Atmosphere) return;
  if (atmosphere_.sun_light != 0) {
    for (size_t ch = 0; ch < 3; ++ch) {
      frame.draw_template[3][ch] =
          static_cast<float>(frame.draw_template[3][ch] * atmosphere_.sun.transmittance[ch]);
    }
  }
  std::memcpy(&frame.block.f[kAtmosphereSlotOffset3D / 4], aerial_.data(), AerialPerspectiveBlock::size());
}

}  // namespace game
