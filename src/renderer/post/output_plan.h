// The per-frame routing of the output chain (which target the scene output,
// the UI and the screen passes write) and the screen-effects uniform block.
// The pure parts live here so the routing can be checked without a device.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/math/vec2.h"
#include "gpu/types.h"
#include "renderer/post/post_settings.h"
#include "renderer/render_types.h"

namespace game {

// Where a step of the output chain draws.
enum OutputTarget : uint8_t {
  kOutputSwapchain = 0,
  kOutputWindowCapture = 1,
  kOutputScreenComposite = 2,  // "screen_post.composite"
  kOutputScreenImage = 3,      // "screen_post.image"
  kOutputDisplay = 4,
  kOutputUiLayer = 5,
};

struct OutputPlan {
  uint8_t scene_target = kOutputSwapchain;
  uint8_t ui_target = kOutputSwapchain;
  uint8_t composite_target = kOutputSwapchain;
  bool screen_post = false;
  uint8_t screen_post_target = kOutputSwapchain;
  bool screen_material = false;
  uint8_t present = 0;
  bool capture_copy = false;
  bool chromatic_aberration = false;
  bool color_adjust = false;
  bool lut = false;
  bool vignette = false;
  bool grain = false;
  gpu::GraphicsPipeline screen_post_pipeline{};
  uint8_t screen_post_stage = 3;
  gpu::GraphicsPipeline screen_material_pipeline{};
  gpu::Texture screen_composite_texture{};
  gpu::Texture screen_image_texture{};
  int32_t screen_composite_handle = -1;
  int32_t screen_image_handle = -1;
  std::array<uint32_t, 2> image_size{0, 0};
  int32_t lut_size = 0;
  float grain_scale_px = 1.0f;

  bool any_effect() const { return chromatic_aberration || color_adjust || lut || vignette || grain; }
};

// N for a strip N*N pixels wide and N high with N in [2, 64], else 0.
int32_t lut_strip_size(int32_t width, int32_t height);

// The effect flags of the settings; the LUT counts only with a usable strip.
void plan_effect_flags(OutputPlan& plan, const PostSettings& post, int32_t lut_size);

// The targets for display stage D, capture C, an image rectangle covering the
// whole window F and a runnable screen Material K (effect flags already set).
void plan_output_targets(OutputPlan& plan, bool display, bool capture, bool full_window, bool material);

// No screen passes: the chain writes the composite target directly.
void plan_output_fallback(OutputPlan& plan, bool display, bool capture);

// The 144-byte block of "screen_post.frag" (36 floats). `hdr_white` is the
// display's white scale when the effects write an HDR display stage, else 1.
void fill_screen_effects_block(float* block36, const OutputPlan& plan, const PostSettings& post, const Rect2& image,
                               Vec2 drawable, bool writes_image, uint64_t frame_index, float hdr_white);

// What this frame's output path did that an HDR display still shows in SDR
// range, for the statistics. Only a separate display stage (HDR output) can
// show more, so all are false without one.
struct HdrPathFlags {
  bool postprocess_material = false;  // the postprocess Material ran (set by its pass)
  bool screen_material = false;  // the screen Material ran
  bool aces = false;             // the tone-map operator is "aces"
  bool agx = false;              // ... "agx"
  bool neutral = false;          // ... "neutral"
};
HdrPathFlags hdr_path_flags(bool display_stage, bool screen_material, TonemapOperator tonemap);

// Whether a pass drawn into `image` writes every pixel of a `width` x
// `height` target, so the target needs no clear first (only letterbox bars do).
bool image_covers_target(const Rect2& image, uint32_t width, uint32_t height);

// The specialisation constants of the screen-effects pipeline: the five
// effect flags, whether the source and the target are sRGB-encoded, and
// whether the pass writes the composite target (a fragment reads its own
// texel).
std::vector<uint32_t> screen_post_constants(const OutputPlan& plan, bool source_encoded, bool target_encoded);

}  // namespace game
