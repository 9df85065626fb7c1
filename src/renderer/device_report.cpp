// SDLGpuRenderer::device_report_json: what a GPU device can do for the
// engine, for --render-caps. Needs a device only (no window, no renderer).
#include "renderer/device_report.h"

#include <SDL.h>

#include "core/command_line.h"
#include "core/json_line.h"
#include "gpu/device.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {
namespace {

using gpu::TextureFormat;

// Tries the formats from the most precise down and returns the first one that neither the deny
// text nor the device rules out. With d32_float unsupported and "d24_unorm" denied, the result is
// d16_unorm. The reason depends on which format won, so a denied d32_float reads as unsupported
// too. When nothing passes, the format keeps DepthChoice's default and just the reason is set.
DepthChoice choose_depth(const gpu::Device& device, const std::string& deny, bool sampled) {
  struct Candidate {
    const char* name;
    TextureFormat format;
  };
  const Candidate candidates[] = {{"d32_float", TextureFormat::D32_FLOAT},
                                  {"d24_unorm", TextureFormat::D24_UNORM},
                                  {"d16_unorm", TextureFormat::D16_UNORM}};
  gpu::TextureUsageFlags usage = gpu::TextureUsage::DepthStencilTarget;
  // The device must support both usages together, so the shadow choice can end up on a different
  // format than the scene choice.
  if (sampled) usage |= gpu::TextureUsage::Sampler;
  DepthChoice out;
  for (const Candidate& c : candidates) {
    // A plain substring test: the separator does not matter, and an empty text denies nothing.
    // "d32_float,d24_unorm" leaves d16_unorm as the one candidate.
    if (deny.find(c.name) != std::string::npos) continue;
    if (!device.texture_supports_format(c.format, gpu::TextureType::Tex2D, usage)) continue;
    out.format = c.name;
    out.reason = out.format == "d32_float" ? "" : "d32_float_unsupported";
    return out;
  }
  out.reason = "no_depth_format";
  return out;
}

const char* b(bool v) { return v ? "true" : "false"; }

}  // namespace

std::string json_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  append_json_escaped(out, text);
  return out;
}

std::string SDLGpuRenderer::device_report_json(gpu::Device& device, const std::string& shader_dir) {
  (void)shader_dir;  // the compute self-test reads its shader from here
  const bool f16 = float_render_target_ok(device, TextureFormat::R16G16B16A16_FLOAT);
  const bool srgb8 = float_render_target_ok(device, TextureFormat::R8G8B8A8_UNORM_SRGB);
  // A null name becomes an empty string here, because building a string_view from null is
  // undefined.
  const char* driver = device.driver_name() ? device.driver_name() : "";

  std::string out = "{\"schema_version\":1";
  out += ",\"driver\":\"" + json_escape(driver) + "\"";
  out += ",\"hdr_tier\":\"";
  // Float16 wins when both formats are usable; sdr8 is reported when it is the one that works.
  out += f16 ? "float16" : srgb8 ? "sdr8" : "none";
  out += "\"";
  out += ",\"gpu_tier\":" + tier_json_text(device_tier_for_driver(driver), driver);
  // The compute self-test comes with the compute pipelines; until then the
  // section says so instead of claiming a result.
  out += ",\"compute\":" + JsonLine()
                               .boolean("available", false)
                               .str("error", "compute self-test not built yet")
                               .integer("mismatches", 0)
                               .num("ms", 0)
                               .str("shader", "compute_selftest.comp")
                               .boolean("verified", false)
                               .build();
  out += ",\"scene_formats\":[{\"format\":\"rgba16_float\",\"range\":\"hdr\",\"supported\":";
  out += b(f16);
  out += "},{\"format\":\"rgba8_unorm_srgb\",\"range\":\"sdr\",\"supported\":";
  out += b(srgb8);
  out += "}]";

  const std::string deny = env_value("TAVRIC_DEBUG_DENY_DEPTH_FORMATS").value_or(std::string());
  const DepthChoice scene = choose_depth(device, deny, false);
  const DepthChoice shadow = choose_depth(device, deny, true);
  out += ",\"depth_tier\":\"" + scene.format + "\"";
  out += ",\"depth\":{\"requested\":\"d32_float\",\"degraded\":";
  // True for every outcome but d32_float, so finding no depth format at all also counts as
  // degraded.
  out += b(scene.format != "d32_float");
  out += ",\"reason\":\"" + json_escape(scene.reason) + "\"}";
  out += ",\"shadow_depth\":\"" + shadow.format + "\"";
  out += ",\"3d_available\":";
  out += b(scene.format != "none" && shadow.format != "none");

  // SDL2 reports no per-display HDR state: every display reads as SDR.
  out += ",\"displays\":[";
  // A report made without the video subsystem lists no displays. SDL returns a negative count on
  // error, which skips the loop as well and leaves an empty array.
  const int displays = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetNumVideoDisplays() : 0;
  for (int i = 0; i < displays; ++i) {
    if (i) out += ',';
    // SDL can return null for a display name; it is written as an empty name.
    const char* name = SDL_GetDisplayName(i);
    out += "{\"name\":\"" + json_escape(name ? name : "") + "\",\"hdr_enabled\":false}";
  }
  out += "]}";
  return out;
}

}  // namespace game
