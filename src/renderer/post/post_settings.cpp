// The post parameter table, the effect groups' texts, the depth-of-field
// status and the layering of the post settings stack.
#include "renderer/post/post_settings.h"

#include <algorithm>
#include <cfloat>
#include <iterator>

namespace game {

namespace {

using G = PostEffectGroup;
using P = PostParamId;

// post_param_info() indexes this table by the enum's value and does not search the id column, so
// the rows must stay in PostParamId order. The limits are closed and repeat the intervals in the
// block reader, as with 1 to 512 for the bloom radius; a change to one belongs in the other.
// Material parameters have no meaning of their own here and get the full finite float range.
constexpr PostParamInfo kParams[kPostParamCount] = {
    {P::exposure, "exposure", -16.0f, 16.0f, G::exposure},
    {P::bloom_intensity, "bloom_intensity", 0.0f, 8.0f, G::bloom},
    {P::bloom_threshold, "bloom_threshold", 0.0f, 64.0f, G::bloom},
    {P::bloom_radius, "bloom_radius", 1.0f, 512.0f, G::bloom},
    {P::chromatic_aberration_intensity, "chromatic_aberration_intensity", 0.0f, 1.0f, G::chromatic_aberration},
    {P::color_adjust_brightness, "color_adjust_brightness", 0.0f, 4.0f, G::color_adjust},
    {P::color_adjust_contrast, "color_adjust_contrast", 0.0f, 4.0f, G::color_adjust},
    {P::color_adjust_saturation, "color_adjust_saturation", 0.0f, 4.0f, G::color_adjust},
    {P::lut_contribution, "lut_contribution", 0.0f, 1.0f, G::lut},
    {P::vignette_intensity, "vignette_intensity", 0.0f, 1.0f, G::vignette},
    {P::grain_intensity, "grain_intensity", 0.0f, 1.0f, G::grain},
    {P::above_ui_bloom_intensity, "above_ui_bloom_intensity", 0.0f, 8.0f, G::above_ui_bloom},
    {P::dof_blur, "dof_blur", 0.0f, 32.0f, G::dof},
    {P::dof_far_distance, "dof_far_distance", 0.01f, 8192.0f, G::dof},
    {P::dof_far_transition, "dof_far_transition", 0.0f, 8192.0f, G::dof},
    {P::dof_near_distance, "dof_near_distance", 0.01f, 8192.0f, G::dof},
    {P::dof_near_transition, "dof_near_transition", 0.0f, 8192.0f, G::dof},
    {P::dof_band_center, "dof_band_center", 0.0f, 1.0f, G::dof},
    {P::dof_band_width, "dof_band_width", 0.0f, 1.0f, G::dof},
    {P::dof_band_feather, "dof_band_feather", 0.0f, 1.0f, G::dof},
    {P::postprocess_param_0, "postprocess_param_0", -FLT_MAX, FLT_MAX, G::postprocess_material},
    {P::postprocess_param_1, "postprocess_param_1", -FLT_MAX, FLT_MAX, G::postprocess_material},
    {P::postprocess_param_2, "postprocess_param_2", -FLT_MAX, FLT_MAX, G::postprocess_material},
    {P::postprocess_param_3, "postprocess_param_3", -FLT_MAX, FLT_MAX, G::postprocess_material},
    {P::screen_material_param_0, "screen_material_param_0", -FLT_MAX, FLT_MAX, G::screen_material},
    {P::screen_material_param_1, "screen_material_param_1", -FLT_MAX, FLT_MAX, G::screen_material},
    {P::screen_material_param_2, "screen_material_param_2", -FLT_MAX, FLT_MAX, G::screen_material},
    {P::screen_material_param_3, "screen_material_param_3", -FLT_MAX, FLT_MAX, G::screen_material},
};

// Texts for messages about an effect group: a readable name and the JSON that declares the effect.
struct GroupTexts {
  const char* name;
  const char* example;
};

// Looked up by the value of PostEffectGroup, so the row order must follow that enum. The first row
// is blank on purpose to keep the others at their index. Several examples declare an effect with
// intensity 0, or switched off in the case of depth of field, which makes the group present
// without a visible change.
constexpr GroupTexts kGroups[] = {
    {"", ""},
    {"bloom", "\"bloom\": {}"},
    {"chromatic aberration", "\"screen\": { \"chromatic_aberration\": { \"intensity\": 0 } }"},
    {"colour adjust", "\"screen\": { \"color_adjust\": {} }"},
    {"LUT", "\"screen\": { \"lut\": { \"texture\": \"<strip.png>\" } }"},
    {"vignette", "\"screen\": { \"vignette\": { \"intensity\": 0 } }"},
    {"grain", "\"screen\": { \"grain\": { \"intensity\": 0 } }"},
    {"above_ui bloom", "\"above_ui\": { \"bloom\": { \"intensity\": 0 } }"},
    {"depth of field", "\"dof\": { \"enabled\": false, \"mode\": \"tilt_shift\", \"band\": { \"center\": 0.6 } }"},
    {"postprocess Material",
     "a scene-root \"postprocess\": { \"shader\": \"project/<stem>.frag\", \"params\": [0, 0, 0, 0] }"},
    {"screen Material",
     "\"screen\": { \"material\": { \"shader\": \"project/<stem>.frag\", \"params\": [0, 0, 0, 0] } }"},
};

// Layering rests on this: an unset optional leaves the target alone, while a set one overwrites it
// even when it holds false or 0. That is how "enabled": false in a scene beats true in the
// project.
template <class T>
void copy_if(const std::optional<T>& from, T& to) {
  if (from) to = *from;
}

// Shared by with_overrides() and resolve(), so a trial copy and the resolved settings treat the
// flags alike. `mode` and `has_mode` are set together, because status() ignores the mode until
// has_mode is true. `declared` is not touched: flags alone do not declare a depth of field.
void apply_dof_flags(DofSettings& dof, const DofFlagOverrides& flags) {
  copy_if(flags.enabled, dof.enabled);
  if (flags.mode) {
    dof.mode = *flags.mode;
    dof.has_mode = true;
  }
  copy_if(flags.far_enabled, dof.far_enabled);
  copy_if(flags.near_enabled, dof.near_enabled);
}

}  // namespace

// There is no bounds check, so `id` must be a real parameter below kPostParamCount.
const PostParamInfo& post_param_info(PostParamId id) { return kParams[static_cast<size_t>(id)]; }

// Unlike the parameter lookup, a group past the table gives an empty string and not an invalid
// read.
const char* post_effect_name(PostEffectGroup group) {
  const auto i = static_cast<size_t>(group);
  return i < std::size(kGroups) ? kGroups[i].name : "";
}

const char* post_effect_example(PostEffectGroup group) {
  const auto i = static_cast<size_t>(group);
  return i < std::size(kGroups) ? kGroups[i].example : "";
}

// Judges whether the settings are complete, whatever `declared` and `enabled` say; callers test
// those themselves. The missing mode comes first, because `mode` holds a value even when no layer
// chose one. Depth is satisfied by one enabled zone, tilt-shift by a band.
DofStatus DofSettings::status() const {
  if (!has_mode) return DofStatus::no_mode;
  if (mode == DofMode::depth) {
    return far_enabled || near_enabled ? DofStatus::complete : DofStatus::depth_without_far_or_near;
  }
  return has_band ? DofStatus::complete : DofStatus::tilt_shift_without_band;
}

// Changes a copy, so a caller can ask status() what a set of flags would lead to before storing
// them.
DofSettings DofSettings::with_overrides(const DofFlagOverrides& flags) const {
  DofSettings copy = *this;
  apply_dof_flags(copy, flags);
  return copy;
}

// Tilt-shift works from a band in the picture and needs no depth. The status test is still
// required beside the mode test: it excludes a mode that no layer named, and the depth mode with
// both zones off.
bool DofSettings::needs_scene_depth() const {
  return declared && enabled && mode == DofMode::depth && status() == DofStatus::complete;
}

const char* dof_mode_name(DofMode mode) { return mode == DofMode::depth ? "depth" : "tilt_shift"; }

// The match is exact and case-sensitive. The two spellings must agree with dof_mode_name().
std::optional<DofMode> parse_dof_mode(std::string_view text) {
  if (text == "depth") return DofMode::depth;
  if (text == "tilt_shift") return DofMode::tilt_shift;
  return std::nullopt;
}

// The complete status has no name and gives an empty string, as it does in dof_fix_example().
const char* dof_status_name(DofStatus status) {
  switch (status) {
    case DofStatus::no_mode: return "no_mode";
    case DofStatus::depth_without_far_or_near: return "depth_without_far_or_near";
    case DofStatus::tilt_shift_without_band: return "tilt_shift_without_band";
    default: return "";
  }
}

const char* dof_fix_example(DofStatus status) {
  switch (status) {
    case DofStatus::no_mode:
      return "\"mode\": \"tilt_shift\" (a band across the picture stays sharp) or \"depth\" (distances from the camera)";
    case DofStatus::depth_without_far_or_near:
      return "\"far\": { \"distance\": 18, \"transition\": 12 } and / or \"near\": { \"distance\": 2, \"transition\": "
             "1.5 } (depth blurs only what they reach)";
    case DofStatus::tilt_shift_without_band:
      return "\"band\": { \"center\": 0.6, \"width\": 0.12, \"feather\": 0.25 } (UV of the 3D picture, 0 = top; where "
             "it sits depends on the camera, so there is no default band)";
    default: return "";
  }
}

// One switch maps an id to its field for both reading and writing. Exposure has no case of its own
// and is reached through the default, so the result is never null. An id added to the enum without
// a case here would read and write exposure.
const float* PostSettings::param_ptr(PostParamId id) const {
  switch (id) {
    case P::bloom_intensity: return &bloom_intensity;
    case P::bloom_threshold: return &bloom_threshold;
    case P::bloom_radius: return &bloom_radius;
    case P::chromatic_aberration_intensity: return &chromatic_aberration_intensity;
    case P::color_adjust_brightness: return &color_adjust_brightness;
    case P::color_adjust_contrast: return &color_adjust_contrast;
    case P::color_adjust_saturation: return &color_adjust_saturation;
    case P::lut_contribution: return &lut_contribution;
    case P::vignette_intensity: return &vignette_intensity;
    case P::grain_intensity: return &grain_intensity;
    case P::above_ui_bloom_intensity: return &above_ui_bloom_intensity;
    case P::dof_blur: return &dof.blur;
    case P::dof_far_distance: return &dof.far_distance;
    case P::dof_far_transition: return &dof.far_transition;
    case P::dof_near_distance: return &dof.near_distance;
    case P::dof_near_transition: return &dof.near_transition;
    case P::dof_band_center: return &dof.band_center;
    case P::dof_band_width: return &dof.band_width;
    case P::dof_band_feather: return &dof.band_feather;
    case P::postprocess_param_0: return &postprocess_params[0];
    case P::postprocess_param_1: return &postprocess_params[1];
    case P::postprocess_param_2: return &postprocess_params[2];
    case P::postprocess_param_3: return &postprocess_params[3];
    case P::screen_material_param_0: return &screen_material.params[0];
    case P::screen_material_param_1: return &screen_material.params[1];
    case P::screen_material_param_2: return &screen_material.params[2];
    case P::screen_material_param_3: return &screen_material.params[3];
    default: return &exposure;
  }
}

float* PostSettings::param_ptr(PostParamId id) {
  // Casting const away is valid because this overload runs on a non-const object. It keeps the
  // long switch in one place.
  return const_cast<float*>(static_cast<const PostSettings*>(this)->param_ptr(id));
}

// Tells whether a group is present in these settings, which is not the same as having a visible
// effect. Exposure has no switch and is always present.
bool PostSettings::group_enabled(PostEffectGroup group) const {
  switch (group) {
    case G::exposure: return true;
    case G::bloom: return bloom_enabled;
    case G::chromatic_aberration: return chromatic_aberration_enabled;
    case G::color_adjust: return color_adjust_enabled;
    case G::lut: return lut_enabled;
    case G::vignette: return vignette_enabled;
    case G::grain: return grain_enabled;
    case G::above_ui_bloom: return above_ui_bloom_enabled;
    // A declared but switched-off depth of field counts as present.
    case G::dof: return dof.declared;
    case G::postprocess_material: return postprocess_declared;
    case G::screen_material: return screen_material.enabled;
    default: return false;
  }
}

// Lays one layer over the current values, so the layer applied last wins. Fields that the layer
// leaves unset keep what is already there.
void PostSettings::apply_overrides(const PostOverrides& o) {
  // The depth-of-field fields count only when the layer declared the section. `declared` is not
  // reset here, so a later layer switches the effect off with enabled = false and not by leaving
  // it out.
  if (o.dof_declared) {
    dof.declared = true;
    copy_if(o.enabled, dof.enabled);
    copy_if(o.blur, dof.blur);
    copy_if(o.far_enabled, dof.far_enabled);
    copy_if(o.far_distance, dof.far_distance);
    copy_if(o.far_transition, dof.far_transition);
    copy_if(o.near_enabled, dof.near_enabled);
    copy_if(o.near_distance, dof.near_distance);
    copy_if(o.near_transition, dof.near_transition);
    copy_if(o.band_center, dof.band_center);
    copy_if(o.band_width, dof.band_width);
    copy_if(o.band_feather, dof.band_feather);
    if (o.mode) {
      dof.mode = *o.mode;
      dof.has_mode = true;
    }
    // Band values merge one by one: if the project gives a width and the scene only a centre, both
    // apply. Once a layer has a band, later layers cannot take it away.
    if (o.band_declared) dof.has_band = true;
  }
  // Parameters in the layer are what declares the postprocess Material, and the four values are
  // replaced together.
  if (o.postprocess_params) {
    postprocess_declared = true;
    postprocess_params = *o.postprocess_params;
  }
  copy_if(o.bloom_enabled, bloom_enabled);
  copy_if(o.bloom_threshold, bloom_threshold);
  copy_if(o.bloom_soft_knee, bloom_soft_knee);
  copy_if(o.bloom_intensity, bloom_intensity);
  copy_if(o.bloom_radius, bloom_radius);
  copy_if(o.bloom_levels, bloom_levels);
  copy_if(o.exposure, exposure);
  copy_if(o.tonemap_operator, tonemap_operator);
  copy_if(o.tonemap_knee, tonemap_knee);
  copy_if(o.tonemap_white, tonemap_white);
  copy_if(o.above_ui_bloom_enabled, above_ui_bloom_enabled);
  copy_if(o.above_ui_bloom_intensity, above_ui_bloom_intensity);
  if (o.above_ui_bloom_sigma) {
    // The reader gives 1 to 4 values; more are never stored.
    above_ui_bloom_sigma = {0, 0, 0, 0};
    // The array was zeroed first so that a shorter list leaves no old values behind. With [4, 14]
    // below and [8] in this layer the result is {8, 0, 0, 0} with count 1.
    const size_t n = std::min<size_t>(o.above_ui_bloom_sigma->size(), above_ui_bloom_sigma.size());
    std::copy_n(o.above_ui_bloom_sigma->begin(), n, above_ui_bloom_sigma.begin());
    above_ui_bloom_sigma_count = static_cast<uint32_t>(n);
  }
  copy_if(o.chromatic_aberration_enabled, chromatic_aberration_enabled);
  copy_if(o.chromatic_aberration_intensity, chromatic_aberration_intensity);
  copy_if(o.color_adjust_enabled, color_adjust_enabled);
  copy_if(o.color_adjust_brightness, color_adjust_brightness);
  copy_if(o.color_adjust_contrast, color_adjust_contrast);
  copy_if(o.color_adjust_saturation, color_adjust_saturation);
  copy_if(o.lut_enabled, lut_enabled);
  copy_if(o.lut_texture, lut_texture);
  copy_if(o.lut_contribution, lut_contribution);
  copy_if(o.vignette_enabled, vignette_enabled);
  copy_if(o.vignette_intensity, vignette_intensity);
  copy_if(o.vignette_radius, vignette_radius);
  copy_if(o.vignette_roundness, vignette_roundness);
  copy_if(o.vignette_color, vignette_color);
  copy_if(o.grain_enabled, grain_enabled);
  copy_if(o.grain_intensity, grain_intensity);
  copy_if(o.grain_size, grain_size);
  // Replaces shader, parameters and switch together. An empty Material, which the reader stores
  // for null, therefore removes the one below.
  copy_if(o.screen_material, screen_material);
}

// The written layers without the runtime overrides, from weakest to strongest. With exposure 0 in
// the base, 1 in the scene and -1 on the command line, the result is -1.
PostSettings PostSettingsStack::resolve_layers() const {
  PostSettings s = base;
  s.apply_overrides(scene);
  s.apply_overrides(command_line);
  return s;
}

// Starts from the written layers on every call and puts the runtime overrides on top. The stack
// itself is not changed, so an override that is removed lets the written value show again.
PostSettings PostSettingsStack::resolve() const {
  PostSettings s = resolve_layers();
  for (size_t i = 0; i < kPostParamCount; ++i) {
    // The slot number is the value of the PostParamId. Values are stored as they are, with no
    // clamping to the limits in the parameter table.
    if (!param_overrides[i]) continue;
    const auto id = static_cast<PostParamId>(i);
    *s.param_ptr(id) = *param_overrides[i];
    // A script-placed band completes a tilt-shift depth of field.
    if (id == P::dof_band_center || id == P::dof_band_width || id == P::dof_band_feather) s.dof.has_band = true;
  }
  // Coming after the layers, the runtime flags win over their switches and mode. A mode given here
  // can complete a depth of field whose layers named none.
  apply_dof_flags(s.dof, dof_flags);
  return s;
}

// Drops the runtime values and flags and keeps the base, scene and command-line layers. After
// this, resolve() gives the same result as resolve_layers().
void PostSettingsStack::clear_runtime_overrides() {
  param_overrides = {};
  dof_flags = DofFlagOverrides{};
}

}  // namespace game
