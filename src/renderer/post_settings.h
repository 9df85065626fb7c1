#pragma once
// game::PostSettings: the effective post-processing settings the renderer
// holds one copy of (replaced whole by Renderer::set_post_settings), and
// PostOverrides / PostSettingsStack that resolve them from the project's
// base, the scene's overrides and the configuration overrides.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace game {

struct PostSettings {
  struct Dof {
    bool on = false;
    uint8_t mode = 0;  // 0 none, 1 "tilt_shift", 2 "depth"
    float blur = 0.0f;
    bool far_set = false;
    float far_distance = 0.0f, far_transition = 0.0f;
    bool near_set = false;
    float near_distance = 0.0f, near_transition = 0.0f;
    bool band_set = false;
    float band_center = 0.0f, band_width = 0.0f, band_feather = 0.0f;
  } dof;
  struct Bloom {
    bool on = false;
    float threshold = 1.0f;
    float soft_knee = 0.5f;
    float intensity = 1.0f;
    float radius = 64.0f;
    uint32_t levels = 6;
  } bloom;
  float exposure = 0.0f;  // stops
  struct Tonemap {
    uint8_t op = 0;  // 0 clamp, 1 knee, 2 aces, 3 agx, 4 neutral
    float knee = 0.8f;
    float white = 4.0f;
  } tonemap;
  struct PostprocessMaterial {
    bool on = false;
    std::array<float, 4> params{0, 0, 0, 0};
  } postprocess;
  struct AboveUiBloom {
    bool on = false;
    std::array<float, 4> sigma{8, 0, 0, 0};
    uint32_t count = 1;
    float intensity = 1.0f;
  } above_ui_bloom;
  struct Chromatic {
    bool on = false;
    float intensity = 0.25f;
  } chromatic_aberration;
  struct ColorAdjust {
    bool on = false;
    float brightness = 1.0f, contrast = 1.0f, saturation = 1.0f;
  } color_adjust;
  struct Lut {
    bool on = false;
    std::string texture;
    float contribution = 1.0f;
  } lut;
  struct Vignette {
    bool on = false;
    float intensity = 0.4f, radius = 0.5f, roundness = 0.0f;
    std::array<float, 3> color{0, 0, 0};
  } vignette;
  struct Grain {
    bool on = false;
    float intensity = 0.1f, size = 1.0f;
  } grain;
  struct ScreenMaterial {
    bool on = false;
    std::string shader;
    std::array<float, 4> params{0, 0, 0, 0};
  } screen_material;
};

// Every field optional; a cleared layer has none set. The fields the
// overrides carry today are the scalar groups the frame passes read.
struct PostOverrides {
  std::optional<float> exposure;
  std::optional<uint8_t> tonemap_op;
  std::optional<float> tonemap_knee, tonemap_white;
  std::optional<bool> bloom_on;
  std::optional<float> bloom_intensity, bloom_threshold, bloom_radius;
  void clear() { *this = PostOverrides{}; }
  void apply_to(PostSettings& s) const;
};

class PostSettingsStack {
 public:
  void set_base(const PostSettings& base) { base_ = base; ++changes_; }
  PostOverrides& scene_overrides() { ++changes_; return scene_; }
  PostOverrides& config_overrides() { ++changes_; return config_; }
  // base, then the scene layer, then the configuration layer.
  PostSettings resolve() const;
  uint64_t changes() const { return changes_; }

 private:
  PostSettings base_{};
  PostOverrides scene_{};
  PostOverrides config_{};
  uint64_t changes_ = 0;
};

}  // namespace game
