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

// Length of the valid UTF-8 sequence at `i`, or 0 (a stray continuation
// byte, an overlong form, a surrogate, past U+10FFFF, or cut short).
size_t utf8_sequence_length(std::string_view t, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(t[k]); };
  const unsigned char c = byte(i);
  size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
  else return 0;
  if (i + n > t.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return n;
}

}  // namespace

// A display name is whatever the system gives; a byte outside a valid UTF-8
// sequence would make the whole report unreadable JSON, so it becomes U+FFFD.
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

std::string json_escape(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      clean += text[i++];
      continue;
    }
    const size_t n = utf8_sequence_length(text, i);
    if (n == 0) {
      clean += "\xEF\xBF\xBD";
      ++i;
    } else {
      clean.append(text.substr(i, n));
      i += n;
    }
  }
  std::string out;
  out.reserve(clean.size() + 8);
  append_json_escaped(out, clean);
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
