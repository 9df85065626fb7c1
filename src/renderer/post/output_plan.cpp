/*
 * Plans how the composited image reaches the screen and packs the parameters of the screen
 * effects. plan_effect_flags has to run before plan_output_targets, which asks the plan whether
 * any effect is on to route the scene through intermediate targets. If those passes can't be used,
 * plan_output_fallback rewrites the plan to draw straight to the final target. The remaining
 * functions turn the finished plan into uniform values, shader constants and flags.
 */
#include "renderer/post/output_plan.h"

#include <algorithm>
#include <cmath>

namespace game {

// Accepts a strip of N tiles of N by N: 256x16 gives 16, while 256x32 gives 0. Checking the height
// first keeps the product at 4096 or less, so it can't overflow.
int32_t lut_strip_size(int32_t width, int32_t height) {
  if (height < 2 || height > 64 || width != height * height) return 0;
  return height;
}

// An effect counts only when it would change the image: an enabled colour adjustment with all
// three values at 1 stays off, as does a LUT of size 0.
void plan_effect_flags(OutputPlan& plan, const PostSettings& p, int32_t lut_size) {
  plan.chromatic_aberration = p.chromatic_aberration_enabled && p.chromatic_aberration_intensity > 0.0f;
  plan.color_adjust = p.color_adjust_enabled && (p.color_adjust_brightness != 1.0f ||
                                                 p.color_adjust_contrast != 1.0f || p.color_adjust_saturation != 1.0f);
  plan.lut = p.lut_enabled && lut_size > 0 && p.lut_contribution > 0.0f;
  plan.vignette = p.vignette_enabled && p.vignette_intensity > 0.0f;
  plan.grain = p.grain_enabled && p.grain_intensity > 0.0f;
  plan.lut_size = lut_size;
}

void plan_output_targets(OutputPlan& plan, bool display, bool capture, bool full_window, bool material) {
  // The display stage takes precedence over the window capture; when both are wanted, capture_copy
  // asks for the capture separately.
  const uint8_t t = static_cast<uint8_t>(display ? kOutputDisplay : capture ? kOutputWindowCapture : kOutputSwapchain);
  plan.composite_target = t;
  plan.present = display ? 2 : capture ? 1 : 0;
  plan.capture_copy = display && capture;
  plan.screen_material = material;
  // A Material alone over the whole window samples the composite directly;
  // over a letterboxed image (or into a display stage) the built-in pass
  // first cuts the image out at its own size.
  plan.screen_post = plan.any_effect() || (material && (!full_window || display));
  // With effects and a Material the image goes from the composite to the screen image and then to
  // t; with effects alone it goes from the composite to t; with neither, the scene draws into t
  // directly.
  plan.scene_target = (plan.screen_post || material) ? uint8_t{kOutputScreenComposite} : t;
  plan.screen_post_target = material ? uint8_t{kOutputScreenImage} : t;
  // Without a display stage the UI shares the scene's target, so it goes through the same screen
  // passes.
  plan.ui_target = display ? uint8_t{kOutputUiLayer} : plan.scene_target;
  plan.screen_post_stage = material ? 1 : 3;
}

// Picks t by the same rule as plan_output_targets, and leaves composite_target, present and
// capture_copy as that function set them.
void plan_output_fallback(OutputPlan& plan, bool display, bool capture) {
  const uint8_t t = static_cast<uint8_t>(display ? kOutputDisplay : capture ? kOutputWindowCapture : kOutputSwapchain);
  plan.screen_post = false;
  plan.screen_material = false;
  plan.chromatic_aberration = plan.color_adjust = plan.lut = plan.vignette = plan.grain = false;
  plan.scene_target = plan.screen_post_target = t;
  plan.ui_target = display ? uint8_t{kOutputUiLayer} : t;
  plan.screen_composite_handle = plan.screen_image_handle = -1;
  plan.screen_composite_texture = {};
  plan.screen_image_texture = {};
  plan.screen_post_pipeline = {};
  plan.screen_material_pipeline = {};
}

void fill_screen_effects_block(float* b, const OutputPlan& plan, const PostSettings& p, const Rect2& r, Vec2 drawable,
                               bool writes_image, uint64_t frame_index, float hdr_white) {
  // The caller's block must hold 36 floats. Clearing it first leaves the slots of effects that are
  // off at 0.
  std::fill(b, b + 36, 0.0f);
  const float w = drawable.x > 0.0f ? drawable.x : 1.0f;
  const float h = drawable.y > 0.0f ? drawable.y : 1.0f;
  // The image rectangle as fractions of the drawable: x = 320 and w = 1920 in a width of 2560 give
  // 0.125 and 0.75.
  b[0] = r.x / w;
  b[1] = r.y / h;
  b[2] = r.w / w;
  b[3] = r.h / h;
  // The screen image is cut out at its own size and starts at its own corner, so the pixel offset
  // stays 0 there.
  if (!writes_image) {
    b[4] = r.x;
    b[5] = r.y;
  }
  b[6] = plan.grain_scale_px;
  // A float holds integers exactly up to 2^24; wrapping keeps consecutive frames distinct.
  b[7] = static_cast<float>(frame_index % (uint64_t{1} << 24));
  if (plan.chromatic_aberration) b[8] = p.chromatic_aberration_intensity * 0.02f;
  if (plan.color_adjust) {
    b[12] = p.color_adjust_brightness;
    b[13] = p.color_adjust_contrast;
    b[14] = p.color_adjust_saturation;
    b[15] = 1.0f;
  }
  if (plan.lut) {
    b[16] = static_cast<float>(plan.lut_size);
    b[17] = p.lut_contribution;
  }
  if (plan.vignette) {
    const float ratio = r.h > 0.0f ? r.w / r.h : 1.0f;
    // Roundness blends between 1 and the aspect ratio: at 16:9, 0 gives a = 1 and 1 gives about
    // 1.78. b[23] is the inverse length of (a, 1), about 0.707 and 0.49 for these.
    const float a = (ratio - 1.0f) * p.vignette_roundness + 1.0f;
    b[20] = p.vignette_intensity;
    b[21] = p.vignette_radius;
    b[22] = a;
    b[23] = 1.0f / std::sqrt(a * a + 1.0f);
    b[24] = p.vignette_color[0];
    b[25] = p.vignette_color[1];
    b[26] = p.vignette_color[2];
  }
  if (plan.grain) b[28] = p.grain_intensity;
  float white = 1.0f;
  // White above 1 is stored sRGB-encoded, so 2 becomes about 1.353; otherwise it stays 1.
  if (hdr_white > 1.0f) {
    white = hdr_white <= 0.0031308f ? 12.92f * hdr_white : 1.055f * std::pow(hdr_white, 1.0f / 2.4f) - 0.055f;
  }
  b[32] = white;
}

std::vector<uint32_t> screen_post_constants(const OutputPlan& plan, bool source_encoded, bool target_encoded) {
  // Writing the composite target, whose size is the source's, a fragment's
  // own texel is the one its nearest sample reads.
  const bool aligned = plan.screen_post_target != kOutputScreenImage;
  return {plan.chromatic_aberration, plan.color_adjust, plan.lut, plan.vignette, plan.grain, source_encoded,
          target_encoded, aligned};
}

// Without a display stage every flag stays false, the Material's included. At most one tonemap
// flag is set.
HdrPathFlags hdr_path_flags(bool display_stage, bool screen_material, TonemapOperator tonemap) {
  HdrPathFlags f;
  if (!display_stage) return f;
  f.screen_material = screen_material;
  f.aces = tonemap == TonemapOperator::aces;
  f.agx = tonemap == TonemapOperator::agx;
  f.neutral = tonemap == TonemapOperator::neutral;
  return f;
}

// An image larger than the target also covers it, but a left edge at 0.5 does not.
bool image_covers_target(const Rect2& r, uint32_t width, uint32_t height) {
  return r.x <= 0.0f && r.y <= 0.0f && r.x + r.w >= static_cast<float>(width) && r.y + r.h >= static_cast<float>(height);
}

}  // namespace game
