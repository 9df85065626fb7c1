#pragma once
// The fragment uniform blocks of the UI shaders, byte for byte as the shader
// files declare them (std140 with vec4 / mat4 members), and the functions
// that fill their clip and colour sections.
#include <array>
#include <cstddef>
#include <cstdint>

#include "renderer/canvas/text_block.h"
#include "renderer/ui/ui_draw_command.h"

namespace game {

// ui_plain.frag
struct UIPlainBlock {
  float color[4] = {0, 0, 0, 0};
  UIClipFilterPart clip;
};
static_assert(sizeof(UIPlainBlock) == 2352);

// ui_rect.frag: boxes, both shadow kinds and styled world boxes.
struct UIBoxBlock {
  float color[4] = {0, 0, 0, 0};
  float border_color[4] = {0, 0, 0, 0};
  float radius_x[4] = {0, 0, 0, 0};
  float radius_y[4] = {0, 0, 0, 0};
  float shape_size[2] = {0, 0};
  float border_width = 0.0f;
  float softness = 0.0f;
  float quad_size[2] = {0, 0};
  float mode = 0.0f;  // 0 box, 1 outer shadow, 2 inset shadow
  float pad0 = 0.0f;
  UIClipFilterPart clip;
  float gradient_colors[12] = {};
  float has_gradient = 0.0f;
  float gradient_a = 0.0f;
  float gradient_b = 0.0f;
  float gradient_flag = 0.0f;
  float gradient_table[48] = {};
  // box: image mode, params[3], rect[4], slice[4], width[4], tint[4];
  // inset shadow: 0 x 4, then the inset rectangle[4], radius_x[4], radius_y[4].
  float image[20] = {};
};
static_assert(sizeof(UIBoxBlock) == 2768);
static_assert(offsetof(UIBoxBlock, clip) == 96);
static_assert(offsetof(UIBoxBlock, gradient_colors) == 2432);
static_assert(offsetof(UIBoxBlock, has_gradient) == 2480);
static_assert(offsetof(UIBoxBlock, gradient_table) == 2496);
static_assert(offsetof(UIBoxBlock, image) == 2688);

// ui_backdrop.frag
struct UIBackdropBlock {
  float opacity = 0.0f;
  float pad0[3] = {0, 0, 0};
  float radius_x[4] = {0, 0, 0, 0};
  float radius_y[4] = {0, 0, 0, 0};
  float size[2] = {0, 0};
  float softness = 1.0f;
  float pad1 = 0.0f;
  UIClipFilterPart clip;
  float map_x[4] = {0, 0, 0, 0};  // UI target pixel -> backdrop uv
  float map_y[4] = {0, 0, 0, 0};
  float tonemap[4] = {1, 0, 0, 0};  // exposure multiplier, operator, knee, white
};
static_assert(sizeof(UIBackdropBlock) == 2448);
static_assert(offsetof(UIBackdropBlock, clip) == 64);
static_assert(offsetof(UIBackdropBlock, map_x) == 2400);

// A project UI shader (kind material).
struct UIMaterialBlock {
  float color[4] = {0, 0, 0, 0};
  float params[4] = {0, 0, 0, 0};
  float time = 0.0f, delta = 0.0f;
  float width = 0.0f, height = 0.0f;
  float mouse_x = 0.0f, mouse_y = 0.0f;
  float pad[2] = {0, 0};
  UIClipFilterPart clip;
};
static_assert(sizeof(UIMaterialBlock) == 2400);

// ui_group.frag: group copies, drop shadows, bloom and composites.
struct UIGroupBlock {
  float texel[2] = {0, 0};
  float offset[2] = {0, 0};
  float color[4] = {0, 0, 0, 0};
  float mode = 0.0f;  // 0 copy, 1 drop shadow, 2 composite, 3 bloom
  float pad[3] = {0, 0, 0};
  UIClipFilterPart clip;
};
static_assert(sizeof(UIGroupBlock) == 2384);
static_assert(offsetof(UIGroupBlock, clip) == 48);

// ui_mask.frag
struct UIMaskBlock {
  float row_x[4] = {0, 0, 0, 0};  // a, c, tx, mask width
  float row_y[4] = {0, 0, 0, 0};  // b, d, ty, mask height
  float image_rect[4] = {0, 0, 0, 0};
  float mode[4] = {0, 0, 0, 0};  // mode, repeat x, repeat y, luminance
  float target[4] = {0, 0, 0, 0};
  float gradient[48] = {};
};
static_assert(sizeof(UIMaskBlock) == 272);

// ui_blur_down.frag
struct UIBlurDownBlock {
  float step_uv[2] = {0, 0};
  float step = 0.0f;
  float pad0 = 0.0f;
  float texel[2] = {0, 0};
  float pad1[2] = {0, 0};
};
static_assert(sizeof(UIBlurDownBlock) == 32);

// Logical UI pixels to target pixels: p_px = origin + scale * p.
struct UILayerMapping {
  float origin_x = 0.0f, origin_y = 0.0f;
  float scale_x = 1.0f, scale_y = 1.0f;
  Transform2D transform() const { return Transform2D{{scale_x, 0}, {0, scale_y}, {origin_x, origin_y}}; }
};

// The clip section: each shape as the affine from a target pixel to its
// local space, its size and radii; no shapes without a list.
void fill_clip_section(UIClipFilterPart& part, const UIClipShapeList* shapes, const UILayerMapping& mapping);
// The colour section: count (-1 over the limit), then the matrices as five
// column vectors (red, green, blue, alpha weights, offset); the identity
// after the chain.
void fill_color_section(UIClipFilterPart& part, const UIColorChain* chain);

}  // namespace game
