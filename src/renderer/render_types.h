#pragma once
// Records that cross the renderer interface.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/math/transform2d.h"
#include "core/math/vec2.h"

namespace game {

// x, y, width, height.
struct Rect2 {
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;
  constexpr bool operator==(const Rect2&) const = default;
};

struct Texture;

// A fragment shader stem, four parameters and up to four extra textures
// (bound after the main texture; not owned); shared between the nodes that
// use it.
struct Material {
  std::string shader;
  std::array<float, 4> params{0.0f, 0.0f, 0.0f, 0.0f};
  std::array<const Texture*, 4> textures{nullptr, nullptr, nullptr, nullptr};
};

// One sprite of a run drawn with Renderer::draw_sprites: where it goes, the
// part of the texture it shows and its colour.
struct SpriteDraw2D {
  Transform2D transform{};
  Rect2 uv_rect{0.0f, 0.0f, 1.0f, 1.0f};
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
};

// 2D blend modes of the sprite and mesh draws.
enum BlendMode2D : uint32_t { kBlendNormal = 0, kBlendAdd = 1, kBlendMultiply = 2, kBlendScreen = 3 };

// GPU vertex of 2D meshes (48 bytes): position, uv, colour, second colour.
struct MeshVertex2D {
  float x = 0.0f, y = 0.0f;
  float u = 0.0f, v = 0.0f;
  float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
  float r2 = 0.0f, g2 = 0.0f, b2 = 0.0f, a2 = 0.0f;
};
static_assert(sizeof(MeshVertex2D) == 48);

// GPU vertex of tile map chunks (16 bytes).
struct TileChunkVertex {
  float x = 0.0f, y = 0.0f;
  float u = 0.0f, v = 0.0f;
};
static_assert(sizeof(TileChunkVertex) == 16);

// Maps a canvas layer's logical size to its world-to-layer camera transform.
using CameraFunction = std::function<Transform2D(Vec2 logical_size)>;

struct AntiAliasingSettings {
  uint32_t msaa_3d = 1;  // 1 disabled, 2, 4 or 8
  bool use_taa = false;
  uint8_t screen_space_aa = 0;  // 0 disabled, 1 fxaa
  constexpr bool operator==(const AntiAliasingSettings&) const = default;
};

// The state every 2D draw call reads while a node draws; the scene tree sets
// it before each node's draw and resets it after each sorting layer.
struct DrawState2D {
  float alpha = 1.0f;
  uint32_t texture_filter = 0;  // 0 inherit, 1 linear, 2 nearest
  float snap_offset_x = 0.0f;
  float snap_offset_y = 0.0f;
};

}  // namespace game
