#pragma once
// game::PostSettings: the one record every post-processing effect of a frame
// reads. It is never edited in place: the window host's PostSettingsStack
// resolves it from the project's settings, the scene's layer, the command
// line's layer and the scripts' run-time overrides, and hands the result to
// Renderer::set_post_settings each time a layer changes. The parameter table
// names, bounds and groups what scripts and tweens may adjust at run time.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game {

enum class DofMode : uint8_t { tilt_shift = 0, depth = 1 };

enum class TonemapOperator : uint8_t { clamp = 0, knee = 1, aces = 2, agx = 3, neutral = 4 };

enum class DofStatus : uint8_t {
  complete = 0,
  no_mode = 1,
  depth_without_far_or_near = 2,
  tilt_shift_without_band = 3,
};

// The group of a parameter, or of an effect named in a message.
enum class PostEffectGroup : uint8_t {
  exposure = 0,
  bloom = 1,
  chromatic_aberration = 2,
  color_adjust = 3,
  lut = 4,
  vignette = 5,
  grain = 6,
  above_ui_bloom = 7,
  dof = 8,
  postprocess_material = 9,
  screen_material = 10,
};

// The 28 run-time adjustable parameters; a row's index in the table is its id.
enum class PostParamId : uint8_t {
  exposure = 0,
  bloom_intensity,
  bloom_threshold,
  bloom_radius,
  chromatic_aberration_intensity,
  color_adjust_brightness,
  color_adjust_contrast,
  color_adjust_saturation,
  lut_contribution,
  vignette_intensity,
  grain_intensity,
  above_ui_bloom_intensity,
  dof_blur,
  dof_far_distance,
  dof_far_transition,
  dof_near_distance,
  dof_near_transition,
  dof_band_center,
  dof_band_width,
  dof_band_feather,
  postprocess_param_0,
  postprocess_param_1,
  postprocess_param_2,
  postprocess_param_3,
  screen_material_param_0,
  screen_material_param_1,
  screen_material_param_2,
  screen_material_param_3,
};
inline constexpr size_t kPostParamCount = 28;

struct PostParamInfo {
  PostParamId id;
  const char* name;
  float min;
  float max;
  PostEffectGroup group;
};

// The caller guarantees an id below kPostParamCount.
const PostParamInfo& post_param_info(PostParamId id);

// "" for an unknown group, and for `exposure`.
const char* post_effect_name(PostEffectGroup group);
const char* post_effect_example(PostEffectGroup group);

// Run-time switches of the depth of field (RenderPost).
struct DofFlagOverrides {
  std::optional<bool> enabled;
  std::optional<bool> far_enabled;
  std::optional<bool> near_enabled;
  std::optional<DofMode> mode;
};

struct DofSettings {
  bool declared = false;  // some layer declared a "dof" block (also one that keeps it off)
  bool enabled = false;
  bool has_mode = false;  // some layer named the mode; `mode` is valid only with it
  DofMode mode = DofMode::tilt_shift;
  float blur = 6.4f;
  bool far_enabled = false;
  float far_distance = 10.0f;
  float far_transition = 5.0f;
  bool near_enabled = false;
  float near_distance = 2.0f;
  float near_transition = 1.0f;
  bool has_band = false;  // a layer declared a band, or a script set a band parameter
  float band_center = 0.5f;
  float band_width = 0.1f;
  float band_feather = 0.25f;

  // What the setting lacks for its mode; `declared` and `enabled` are not looked at.
  DofStatus status() const;
  DofSettings with_overrides(const DofFlagOverrides& flags) const;
  bool needs_scene_depth() const;
};

// "depth" for depth, "tilt_shift" for anything else.
const char* dof_mode_name(DofMode mode);
std::optional<DofMode> parse_dof_mode(std::string_view text);
// "" for complete.
const char* dof_status_name(DofStatus status);
// The JSON fragment that completes the setting; "" for complete.
const char* dof_fix_example(DofStatus status);

struct ScreenMaterialSettings {
  bool enabled = false;
  std::string shader;  // a fragment shader stem such as "project/scanlines.frag"
  std::array<float, 4> params{0, 0, 0, 0};
  bool operator==(const ScreenMaterialSettings&) const = default;
};

struct PostOverrides;

struct PostSettings {
  DofSettings dof;
  bool bloom_enabled = false;
  float bloom_threshold = 1.0f;
  float bloom_soft_knee = 0.5f;
  float bloom_intensity = 1.0f;
  float bloom_radius = 64.0f;
  uint32_t bloom_levels = 6;
  float exposure = 0.0f;  // stops
  TonemapOperator tonemap_operator = TonemapOperator::clamp;
  float tonemap_knee = 0.8f;
  float tonemap_white = 4.0f;
  bool postprocess_declared = false;
  std::array<float, 4> postprocess_params{0, 0, 0, 0};
  bool above_ui_bloom_enabled = false;
  std::array<float, 4> above_ui_bloom_sigma{8, 0, 0, 0};
  uint32_t above_ui_bloom_sigma_count = 1;
  float above_ui_bloom_intensity = 1.0f;
  bool chromatic_aberration_enabled = false;
  float chromatic_aberration_intensity = 0.25f;
  bool color_adjust_enabled = false;
  float color_adjust_brightness = 1.0f;
  float color_adjust_contrast = 1.0f;
  float color_adjust_saturation = 1.0f;
  bool lut_enabled = false;
  std::string lut_texture;
  float lut_contribution = 1.0f;
  bool vignette_enabled = false;
  float vignette_intensity = 0.4f;
  float vignette_radius = 0.5f;
  float vignette_roundness = 0.0f;
  std::array<float, 3> vignette_color{0, 0, 0};  // sRGB, as written
  bool grain_enabled = false;
  float grain_intensity = 0.1f;
  float grain_size = 1.0f;
  ScreenMaterialSettings screen_material;

  // Id 0 and any id past the table address `exposure`.
  float* param_ptr(PostParamId id);
  const float* param_ptr(PostParamId id) const;
  float param(PostParamId id) const { return *param_ptr(id); }
  bool group_enabled(PostEffectGroup group) const;
  void apply_overrides(const PostOverrides& layer);
};

// One layer over PostSettings: every value optional, all unset when cleared.
// The depth-of-field values count only when the layer read a "dof" object.
struct PostOverrides {
  bool dof_declared = false;
  std::optional<bool> enabled;
  std::optional<DofMode> mode;  // setting it names the mode (has_mode)
  std::optional<float> blur;
  std::optional<bool> far_enabled;
  std::optional<bool> near_enabled;
  std::optional<float> far_distance;
  std::optional<float> far_transition;
  std::optional<float> near_distance;
  std::optional<float> near_transition;
  bool band_declared = false;
  std::optional<float> band_center;
  std::optional<float> band_width;
  std::optional<float> band_feather;
  std::optional<bool> bloom_enabled;
  std::optional<float> bloom_threshold;
  std::optional<float> bloom_soft_knee;
  std::optional<float> bloom_intensity;
  std::optional<float> bloom_radius;
  std::optional<uint32_t> bloom_levels;
  std::optional<float> exposure;
  std::optional<TonemapOperator> tonemap_operator;
  std::optional<float> tonemap_knee;
  std::optional<float> tonemap_white;
  std::optional<bool> above_ui_bloom_enabled;
  std::optional<std::vector<float>> above_ui_bloom_sigma;  // 1 to 4 values
  std::optional<float> above_ui_bloom_intensity;
  std::optional<bool> chromatic_aberration_enabled;
  std::optional<float> chromatic_aberration_intensity;
  std::optional<bool> color_adjust_enabled;
  std::optional<float> color_adjust_brightness;
  std::optional<float> color_adjust_contrast;
  std::optional<float> color_adjust_saturation;
  std::optional<bool> lut_enabled;
  std::optional<std::string> lut_texture;
  std::optional<float> lut_contribution;
  std::optional<bool> vignette_enabled;
  std::optional<float> vignette_intensity;
  std::optional<float> vignette_radius;
  std::optional<float> vignette_roundness;
  std::optional<std::array<float, 3>> vignette_color;
  std::optional<bool> grain_enabled;
  std::optional<float> grain_intensity;
  std::optional<float> grain_size;
  std::optional<ScreenMaterialSettings> screen_material;
  std::optional<std::array<float, 4>> postprocess_params;  // setting them declares the postprocess Material

  void clear() { *this = PostOverrides{}; }
};

// The window host keeps it by value. Later layers win: the command line over
// the scene, the scene over the project; run-time overrides over all three.
struct PostSettingsStack {
  PostSettings base;           // the project's settings
  PostOverrides scene;         // the current scene's layer
  PostOverrides command_line;  // only exposure and tonemap_operator are ever set
  std::array<std::optional<float>, kPostParamCount> param_overrides{};
  DofFlagOverrides dof_flags;

  PostSettings resolve() const;
  // `base` with the scene and command-line layers only: what the project or
  // the scene declares, which scripts may then adjust.
  PostSettings resolve_layers() const;
  void clear_runtime_overrides();
};

}  // namespace game
