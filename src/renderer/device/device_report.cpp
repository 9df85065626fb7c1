// SDLGpuRenderer::device_report_json: what a GPU device can do for the
// engine, for --render-caps. Needs a device only (no window, no renderer).
#include "renderer/device/device_report.h"
#include "renderer/render3d/depth_format_3d.h"
#include "renderer/render3d/effects/cpu_fog_probes_3d.h"

#include <SDL.h>

#include "core/command_line.h"
#include "core/json_line.h"
#include "gpu/device.h"
#include "renderer/device/compute_pipelines.h"
#include "renderer/render3d/effects/cpu_device_effects.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {
namespace {

using gpu::TextureFormat;

const char* b(bool v) { return v ? "true" : "false"; }

}  // namespace

DepthChoice choose_depth_format(const gpu::Device& device, const std::string& deny, bool sampled) {
  gpu::TextureUsageFlags usage = gpu::TextureUsage::DepthStencilTarget;
  if (sampled) usage |= gpu::TextureUsage::Sampler;
  const DepthFormatChoice3D c = choose_depth_format([&](TextureFormat f) {
    return deny.find(depth_format_name(f)) == std::string::npos &&
           device.texture_supports_format(f, gpu::TextureType::Tex2D, usage);
  });
  DepthChoice out;
  out.format = depth_format_name(c.chosen);
  out.reason = c.reason;
  return out;
}

// A display name is whatever the system gives; a byte outside a valid UTF-8
// sequence would make the whole report unreadable JSON, so the shared escaper
// writes it as U+FFFD.
std::string json_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  append_json_escaped(out, text);
  return out;
}

std::string SDLGpuRenderer::device_report_json(gpu::Device& device, const std::string& shader_dir) {
  const bool f16 = float_render_target_ok(device, TextureFormat::R16G16B16A16_FLOAT);
  const bool srgb8 = float_render_target_ok(device, TextureFormat::R8G8B8A8_UNORM_SRGB);
  const char* driver = device.driver_name() ? device.driver_name() : "";

  std::string out = "{\"schema_version\":1";
  out += ",\"driver\":\"" + json_escape(driver) + "\"";
  out += ",\"hdr_tier\":\"";
  out += f16 ? "float16" : srgb8 ? "sdr8" : "none";
  out += "\"";
  out += ",\"gpu_tier\":" + tier_json_text(device_tier_for_driver(driver), driver);
  // Runs on the device now and waits for its read-back.
  out += ",\"compute\":" + compute_selftest_json(device, shader_dir);
  out += ",\"scene_formats\":[{\"format\":\"rgba16_float\",\"range\":\"hdr\",\"supported\":";
  out += b(f16);
  out += "},{\"format\":\"rgba8_unorm_srgb\",\"range\":\"sdr\",\"supported\":";
  out += b(srgb8);
  out += "}]";

  const std::string deny = env_value("TAVRIC_DEBUG_DENY_DEPTH_FORMATS").value_or(std::string());
  const DepthChoice scene = choose_depth_format(device, deny, false);
  const DepthChoice shadow = choose_depth_format(device, deny, true);
  out += ",\"depth_tier\":\"" + scene.format + "\"";
  out += ",\"depth\":{\"requested\":\"d32_float\",\"degraded\":";
  out += b(scene.format != "d32_float");
  out += ",\"reason\":\"" + json_escape(scene.reason) + "\"}";
  out += ",\"shadow_depth\":\"" + shadow.format + "\"";
  out += ",\"3d_available\":";
  out += b(scene.format != "none" && shadow.format != "none");
  out += ",\"device\":{\"name\":\"" + json_escape(device.device_name()) + "\",\"type\":\"";
  out += device.is_software() ? "cpu" : "gpu";
  out += "\"}";
  // The 3D materials' linear samplers; a software rasteriser samples trilinear.
  const float aniso = linear_sampler_anisotropy(device.is_software());
  out += ",\"samplers_3d\":{\"linear_anisotropy\":" + std::to_string(static_cast<int>(aniso));
  out += ",\"reason\":";
  out += device.is_software() ? "\"software_rasteriser\"" : "null";
  out += "}";
  // What an engine run's screen-space effects give up on this device.
  const CpuDeviceEffects effects =
      choose_cpu_device_effects(device.is_software(), cpu_effect_reductions_allowed_by_env());
  out += ",\"effects_3d\":" + cpu_device_effects_json(effects);
  out += "," + cpu_fog_probes_json(cpu_fog_probes_for(effects));

  // SDL2 reports no per-display HDR state: every display reads as SDR.
  out += ",\"displays\":[";
  const int displays = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetNumVideoDisplays() : 0;
  for (int i = 0; i < displays; ++i) {
    if (i) out += ',';
    const char* name = SDL_GetDisplayName(i);
    out += "{\"name\":\"" + json_escape(name ? name : "") + "\",\"hdr_enabled\":false}";
  }
  out += "]}";
  return out;
}

}  // namespace game
