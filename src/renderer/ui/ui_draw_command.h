#pragma once
// The entries of the renderer's UI draw list, appended by the UI drawing
// slots while a frame is open and replayed into the UI pass after the
// scene. Text layers append text_glyph entries.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/color_matrix.h"
#include "core/math/transform2d.h"
#include "gpu/types.h"
#include "renderer/render_types.h"
#include "renderer/renderer.h"

namespace game {

enum UIDrawKind : uint8_t {
  kUIPlain = 0,
  kUIBox = 1,
  kUIOuterShadow = 2,
  kUITextGlyph = 3,
  kUIBackdrop = 4,
  kUIGroupBegin = 5,
  kUIGroupEnd = 6,
  kUIMaterial = 7,
  kUIInsetShadow = 8,
};

using UIClipShapeList = std::vector<UIClipShape>;
using UIColorChain = std::vector<ColorMatrix>;

// A plain record, copied by value; the clip shapes, colour chain and group
// records are shared, not copied.
struct UIDrawCommand {
  Rect2 rect{};
  // left, top, right, bottom
  std::array<float, 4> uv{0.0f, 0.0f, 1.0f, 1.0f};
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
  gpu::Texture texture{};  // null: the white texture
  bool has_clip_rect = false;
  Rect2 clip_rect{};
  uint8_t kind = kUIPlain;
  std::string shader_name;                  // material
  std::array<float, 4> material_params{};  // material
  // text_glyph: pixel range, outline, softness (source pixels), outline colour r, g, b, a
  std::array<float, 7> text_params{};
  float backdrop_blur = 0.0f;  // backdrop
  float opacity = 1.0f;        // backdrop
  std::array<float, 4> radius_x{};
  std::array<float, 4> radius_y{};
  float border_width = 0.0f;
  Color border_color{0, 0, 0, 0};
  float shadow_blur = 0.0f;    // outer and inset shadows
  float shadow_margin = 0.0f;  // outer shadow
  bool has_gradient = false;
  bool gradient_flag = false;
  float gradient_a = 0.0f;
  float gradient_b = 1.0f;
  std::array<float, 60> gradient_data{};
  float image_mode = 0.0f;  // 0 none, 1 background image, 2 border image
  std::array<float, 3> image_params{};
  std::array<float, 4> image_rect{};
  std::array<float, 4> image_slice{};  // inset shadow: the inset shape's radius_x
  std::array<float, 4> image_width{};  // inset shadow: the inset shape's radius_y
  Color image_tint{1, 1, 1, 1};
  bool has_transform = false;
  Transform2D transform{};
  std::shared_ptr<const UIClipShapeList> clip_shapes;
  std::shared_ptr<const UIColorChain> color_filters;
  std::shared_ptr<const Renderer::UIMask> mask;
  std::shared_ptr<const Renderer::UIFilterGroup> filter_group;
};

}  // namespace game
