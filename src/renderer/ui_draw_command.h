#pragma once
// The entries of the renderer's UI draw list, appended by the UI drawing
// slots while a frame is open and replayed into the UI pass after the
// scene. Text layers append text_glyph entries.
#include <array>
#include <cstdint>

#include "core/math/transform2d.h"
#include "gpu/types.h"
#include "renderer/render_types.h"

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

struct UIDrawCommand {
  Rect2 rect{};
  // left, top, right, bottom
  std::array<float, 4> uv{0.0f, 0.0f, 1.0f, 1.0f};
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
  gpu::Texture texture{};  // null: the white texture
  bool has_clip_rect = false;
  Rect2 clip_rect{};
  uint8_t kind = kUIPlain;
  // text_glyph: pixel range, outline, softness (source pixels), outline colour r, g, b, a
  std::array<float, 7> text_params{};
  bool has_transform = false;
  Transform2D transform{};
};

}  // namespace game
