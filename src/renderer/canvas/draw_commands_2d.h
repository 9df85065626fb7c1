#pragma once
// The recorded 2D draws of a frame: one DrawCommand2D per sprite, quad, mesh
// or tile chunk, kept in per-canvas-layer draw lists until the frame's
// render graph executes them. Nothing here touches the GPU.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "renderer/graph/stage_record.h"

#include "core/math/mat4.h"
#include "core/math/transform2d.h"
#include "core/math/vec2.h"
#include "gpu/types.h"
#include "renderer/canvas/glyph_quad.h"
#include "renderer/render_types.h"
#include "renderer/renderer_records.h"

namespace game {

struct Texture;

enum DrawCommandKind : uint8_t {
  kDrawSprite = 0,
  kDrawMesh = 1,
  kDrawTexturedMesh = 2,
  kDrawWorldRect = 3,
  kDrawWorldText = 4,
  kDrawDebugSprite = 5,
  kDrawBackground = 6,
  kDrawTileChunk = 7,
};
// The trace name of a kind; "Sprite" for an unknown value.
const char* draw_command_kind_name(uint8_t kind);
// "linear_clamp", "linear_repeat", "nearest_clamp", "nearest_repeat"; "unknown" above 3.
const char* sampler_name(uint8_t sampler);

struct DrawCommand2D {
  uint8_t kind = kDrawSprite;
  int32_t layer = 0;
  bool above_ui = false;
  Mat4 mvp{};
  Transform2D camera{};
  Vec2 logical_size{};
  Rect2 viewport{};
  Transform2D transform{};
  Rect2 uv_rect{0.0f, 0.0f, 1.0f, 1.0f};
  Rect2 dest_rect{};
  bool transposed = false;
  const Texture* texture = nullptr;
  gpu::Texture gpu_texture{};
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
  uint32_t blend = 0;
  uint8_t sampler = 0;
  std::string shader;
  std::array<float, 4> params{0.0f, 0.0f, 0.0f, 0.0f};
  std::array<const Texture*, 4> material_textures{nullptr, nullptr, nullptr, nullptr};
  uint32_t first_vertex = 0;
  uint32_t vertex_count = 0;
  uint32_t first_index = 0;
  uint32_t index_count = 0;
  uint32_t chunk_id = 0;
  // WorldText: pen x, pen y, 0, font size; its glyphs and outline colour.
  Rect2 rect{};
  std::vector<GlyphQuad> glyphs;
  Color outline_color{0.0f, 0.0f, 0.0f, 0.0f};
  // WorldRect drawn as a styled box (rounded or bordered): a copy of its
  // style, alphas multiplied by the draw opacity; null for a plain quad.
  std::shared_ptr<const UIBoxStyle> box_style;
  // A sprite's mvp is only needed when it is drawn alone (a batch builds its
  // instances from `transform`): it records its model and the mvp is made
  // from it at draw time, with the same arithmetic as update_mvp.
  bool mvp_from_model = false;
  Transform2D model{};

  // mvp = ortho(logical_size) x (camera x model).
  void update_mvp(const Transform2D& model);
  // The mvp update_mvp would have stored for this command.
  Mat4 draw_mvp() const;
};

// A run of compatible sprites drawn as one instanced draw (count >= 2 with a
// pipeline), or one command drawn alone.
struct SpriteBatch {
  uint64_t first = 0;
  uint32_t count = 1;
  int32_t first_instance = 0;
  gpu::Texture texture{};
  gpu::GraphicsPipeline pipeline{};
  uint32_t sampler_count = 1;
  uint32_t uniform_buffers = 0;
};

// Per-instance vertex data of the sprite batch pipeline (76 bytes).
struct SpriteInstance {
  float a, b, c, d;
  float ox, oy;
  float u, v, du, dv;
  float r, g, bl, al;
  float p0, p1, p2, p3;
  float transposed;
};
static_assert(sizeof(SpriteInstance) == 76);

// One corner of a batched sprite quad (48 bytes): position in the camera's
// space, texture coordinate, colour and params.
struct SpriteQuadVertex {
  float x, y;
  float u, v;
  float r, g, b, a;
  float p0, p1, p2, p3;
};
static_assert(sizeof(SpriteQuadVertex) == 48);

struct LayerDrawList {
  std::vector<DrawCommand2D> commands;
  std::vector<SpriteBatch> batches;
  Vec2 logical_size{};
  Rect2 viewport{};
  float scale = 1.0f;
  bool viewport_valid = false;
  uint8_t stage = 0;  // the render stage its pass draws into

  void clear() {
    commands.clear();
    batches.clear();
    viewport_valid = false;
  }
};

// One sprite run as the batcher grouped it, kept while the command trace is
// on: the main texture's handle index, the run length, the shader stem and
// the sampler index.
struct BatchRun {
  uint32_t texture_id = 0;
  uint32_t count = 0;
  std::string frag;
  uint8_t sampler = 0;
};

// The per-frame counters of the 2D path (reset at frame begin).
// One canvas layer's 2D pass of the frame, as the statistics list it.
struct LayerSegment {
  uint32_t layer = 0;
  uint64_t commands = 0;
  Vec2 viewport_size{};
  Rect2 viewport_rect{};
  float stretch_scale = 1.0f;
};

struct FrameStats2D {
  uint64_t serial = 0;
  uint64_t command_count = 0;
  uint64_t sprite_commands = 0;
  uint64_t debug_sprite_commands = 0;
  uint64_t mesh_commands = 0;
  uint64_t tile_chunk_commands = 0;
  uint64_t world_rect_commands = 0;
  uint64_t world_text_commands = 0;
  uint64_t above_ui_commands = 0;
  uint64_t culled_commands = 0;
  uint64_t draw_calls = 0;
  uint64_t pipeline_binds = 0;
  uint64_t batched_draw_calls = 0;
  uint64_t batched_sprite_commands = 0;
  uint64_t largest_batch = 0;
  bool trace_on = false;
  bool trace_overflow = false;
  std::vector<std::string> trace;
  bool batch_runs_overflow = false;
  std::vector<BatchRun> batch_runs;
  std::vector<std::string> passes;  // the render passes begun, "name" or "name[index]"
  std::vector<StageRecord> stages;   // the same passes as records, in the same order
  std::vector<LayerSegment> segments;
  uint64_t staging_vbuf_bytes = 0;
  uint64_t staging_ibuf_bytes = 0;
  uint64_t queue_capacity_bytes = 0;  // reserved commands x kCommandCapacityBytes
};

// The statistics' estimate of one reserved command list entry, whatever the
// record's size in this build.
constexpr uint64_t kCommandCapacityBytes = 1000;

// sRGB transfer function per channel (alpha unchanged).
Color color_to_linear(const Color& c);

// Checks that every index addresses one of `vertex_count` vertices.
bool indices_in_range(const uint16_t* indices, int index_count, int vertex_count);

}  // namespace game
