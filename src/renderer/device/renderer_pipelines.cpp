// The 2D and full-screen pipelines, built on first use and cached per render
// stage's format slot and blend mode. A pipeline that failed to build is not
// cached: the next request tries again (and reports again).
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {
namespace {

using gpu::BlendFactor;

// Maps a blend number to colour and alpha factors. The premultiplied flag changes just the source
// colour factor of add and of the default mode; multiply and screen ignore it. With alpha 0.5, a
// straight source of 0.8 over 0.4 gives 0.8 x 0.5 + 0.4 x 0.5 = 0.6; the same source premultiplied
// is already 0.4, so it takes factor One and gives 0.6 again.
gpu::ColorTargetBlendState blend_state(uint32_t blend, bool premultiplied) {
  gpu::ColorTargetBlendState b;
  b.enable_blend = true;
  const BlendFactor src = premultiplied ? BlendFactor::One : BlendFactor::SrcAlpha;
  switch (blend) {
    case 1:  // add
      b.src_color_blendfactor = src;
      b.dst_color_blendfactor = BlendFactor::One;
      // Zero and One keep the destination's alpha as it was, so adding light does not make a
      // translucent target more opaque.
      b.src_alpha_blendfactor = BlendFactor::Zero;
      b.dst_alpha_blendfactor = BlendFactor::One;
      break;
    case 2:  // multiply
      // Gives source x destination + destination x (1 - alpha). An opaque 0.5 over 0.8 gives 0.4;
      // where the source colour and alpha are both 0 the destination stays unchanged.
      b.src_color_blendfactor = BlendFactor::DstColor;
      b.dst_color_blendfactor = BlendFactor::OneMinusSrcAlpha;
      b.src_alpha_blendfactor = BlendFactor::One;
      b.dst_alpha_blendfactor = BlendFactor::OneMinusSrcAlpha;
      break;
    case 3:  // screen
      // Gives source + destination x (1 - source), so 0.5 over 0.5 becomes 0.75 and the result
      // cannot pass 1 while both inputs are within 0 to 1.
      b.src_color_blendfactor = BlendFactor::One;
      b.dst_color_blendfactor = BlendFactor::OneMinusSrcColor;
      b.src_alpha_blendfactor = BlendFactor::One;
      b.dst_alpha_blendfactor = BlendFactor::OneMinusSrcAlpha;
      break;
    // Mode 0 and any number above 3 land here as plain alpha blending, which agrees with the
    // folding in slot_key and cached_pipeline.
    default:
      b.src_color_blendfactor = src;
      b.dst_color_blendfactor = BlendFactor::OneMinusSrcAlpha;
      b.src_alpha_blendfactor = BlendFactor::One;
      b.dst_alpha_blendfactor = BlendFactor::OneMinusSrcAlpha;
      break;
  }
  return b;
}

}  // namespace

// Decides whether srgb_variant_stem swaps in the encoded shader variant, and whether
// stage_accepts_shader turns a shader away. It reads stages_, so the stage table must be filled
// before a pipeline is requested.
bool SDLGpuRenderer::stage_encoded(RenderStage stage) const {
  return stages_[stage].encoding == StageEncoding::SrgbEncoded;
}

// Returns false just for what a frame cannot do without: the quad vertex shaders, the sprite and
// output pipelines, and the HDR present pipeline when HDR is on. Meshes, batching and tiles clear
// their own flag instead and the run goes on. The vertex shaders are loaded here because the
// pipeline getters look them up in vertex_shaders_ and do not load them.
bool SDLGpuRenderer::create_core_pipelines() {
  // The unit-quad vertex shaders; the sprite path cannot draw without them.
  if (!engine_vertex_shader("quad.vert", 1) || !engine_vertex_shader("quad_fullscreen.vert", 0)) {
    platform::log_error("[renderer] the quad vertex shaders are missing under %s", shader_root_.c_str());
    return false;
  }
  // Textured meshes (Line2D, Polygon2D); the two-colour mesh pair belongs to
  // a skeletal-animation feature this engine does not ship.
  // Without them the straight-alpha mesh draws are skipped; the run goes on.
  mesh2d_shaders_ok_ = engine_vertex_shader("textured_mesh.vert", 1) &&
                       stage_fragment_shader("textured_mesh.frag", RenderStage::Scene);
  if (!mesh2d_shaders_ok_) {
    platform::log_error("[mesh] textured_mesh shaders unavailable \xE2\x80\x94 straight-alpha dynamic mesh draws disabled");
  }
  // A renderer that cannot draw a sprite or the output transform cannot
  // show a frame. (The output transform's pipeline is specialised per tone
  // map; the plain one stands for them here.)
  if (!sprite_pipeline("quad.frag", 0, RenderStage::Scene)) {
    platform::log_error("[renderer] the sprite pipeline (%s) could not be built", "quad.frag");
    return false;
  }
  // Building it here also fills the cache for the operator that white scale 1.0 selects; another
  // operator gets its own pipeline on first use.
  if (!output_pipeline(RenderStage::Composite, 1.0f)) {
    platform::log_error("[renderer] the output pipeline (%s) could not be built", "post_output.frag");
    return false;
  }
  // An HDR output that could never present is refused at start.
  if (hdr_output_.active && !fullscreen_pipeline("present_hdr.frag", RenderStage::Swapchain)) {
    platform::log_error("[render] HDR output is on but the hdr_present pipeline (%s) could not be built",
                        "present_hdr.frag");
    return false;
  }
  // Sprite batching.
  // (The instanced "sprite_batch.vert" draws the UI's glyph runs.)
  batch_shaders_ok_ = engine_vertex_shader("sprite_batch.vert", 1) &&
                      engine_vertex_shader("sprite_batch_quads.vert", 1) &&
                      material_shader(srgb_variant_stem("sprite_batch.frag", RenderStage::Scene), 0, 0);
  // Loaded shaders do not prove that a pipeline can be made from them, so blend mode 0 is built as
  // a trial and stays cached. The other blend modes are built when first drawn.
  if (batch_shaders_ok_) batch_shaders_ok_ = static_cast<bool>(sprite_batch_pipeline(0, RenderStage::Scene));
  if (!batch_shaders_ok_) platform::log_error("[batch] sprite_batch shaders unavailable — sprite batching disabled this run");
  // Tile chunks.
  tile_shaders_ok_ = engine_vertex_shader("tile_chunk.vert", 1) && material_shader("tile_chunk.frag", 1, 0);
  // The flag ends up true just when both shaders loaded and the scene pipeline was built from
  // them.
  if (tile_shaders_ok_) tile_shaders_ok_ = static_cast<bool>(tilemap_pipeline(RenderStage::Scene));
  if (!tile_shaders_ok_) platform::log_error("[tilemap] tile_chunk shaders unavailable — TileMap rendering disabled this run");
  return true;
}

// The common builder behind the getters. The key alone identifies a pipeline: on a hit the other
// arguments are ignored, so whatever changes the result (vertex layout, shader variant, target
// format, blend, constants) has to be part of the key or be fixed by its kind prefix. Returns an
// empty handle when the device or a shader is missing or the build fails.
gpu::GraphicsPipeline SDLGpuRenderer::cached_pipeline(const std::string& key, PipelineKind kind, gpu::Shader vs,
                                                      gpu::Shader fs, RenderStage stage, uint32_t blend,
                                                      const char* label, int fullscreen_blend,
                                                      const gpu::ColorTargetBlendState* blend_override,
                                                      const std::vector<uint32_t>& fragment_constants) {
  auto it = pipelines_.find(key);
  if (it != pipelines_.end()) return it->second;
  if (device_ == nullptr || !vs || !fs) return {};
  // Must fold in the same way as slot_key: blend 7 is keyed as 0, so it has to be built as 0 too.
  if (blend > 3) blend = 0;

  gpu::VertexBufferDescription buffers[2];
  // Eight is exactly what UIBoxBatch fills, one corner plus seven vec4; a layout with more
  // attributes needs a larger array.
  gpu::VertexAttribute attrs[8];
  uint32_t nb = 1, na = 0;
  // The default layout is one slot of tightly packed two-float corners, 8 bytes a vertex. Cases
  // with fatter vertices overwrite the pitch, and the instanced cases add slot 1 beside it.
  buffers[0] = {0, 8, gpu::VertexInputRate::Vertex, 0};
  switch (kind) {
    case PipelineKind::Sprite:
    case PipelineKind::Fullscreen:
      attrs[na++] = {0, 0, gpu::VertexElementFormat::Float2, 0};
      break;
    // One 48-byte vertex without gaps: 8 + 8 + 16 + 16 bytes, hence the offsets 0, 8, 16 and 32.
    // The code that writes the vertices must keep this layout.
    case PipelineKind::SpriteQuads:
      buffers[0].pitch = 48;
      attrs[na++] = {0, 0, gpu::VertexElementFormat::Float2, 0};
      attrs[na++] = {1, 0, gpu::VertexElementFormat::Float2, 8};
      attrs[na++] = {2, 0, gpu::VertexElementFormat::Float4, 16};
      attrs[na++] = {3, 0, gpu::VertexElementFormat::Float4, 32};
      break;
    case PipelineKind::SpriteBatch:
      nb = 2;
      // An instance record is 16 + 8 + 16 + 16 + 16 + 4 = 76 bytes. Slot 1 steps once per instance
      // while slot 0 walks the corners of the quad, so a sprite needs one record instead of
      // repeated vertices.
      buffers[1] = {1, 76, gpu::VertexInputRate::Instance, 0};
      attrs[na++] = {0, 0, gpu::VertexElementFormat::Float2, 0};
      attrs[na++] = {1, 1, gpu::VertexElementFormat::Float4, 0};
      attrs[na++] = {2, 1, gpu::VertexElementFormat::Float2, 16};
      attrs[na++] = {3, 1, gpu::VertexElementFormat::Float4, 24};
      attrs[na++] = {4, 1, gpu::VertexElementFormat::Float4, 40};
      attrs[na++] = {5, 1, gpu::VertexElementFormat::Float4, 56};
      attrs[na++] = {6, 1, gpu::VertexElementFormat::Float, 72};
      break;
    case PipelineKind::UIBoxBatch:  // seven vec4 a box, two sprite instance records apart
      nb = 2;
      // The stride is 2 x 76 = 152, while the seven vec4 cover just the first 112 bytes; the
      // remaining 40 are skipped. A change to the sprite record size has to be made here as well.
      buffers[1] = {1, 152, gpu::VertexInputRate::Instance, 0};
      attrs[na++] = {0, 0, gpu::VertexElementFormat::Float2, 0};
      // Location 0 is the corner, so the vec4 start at location 1. The last, i = 6, is location 7
      // at offset 96 and ends at byte 112.
      for (uint32_t i = 0; i < 7; ++i) attrs[na++] = {i + 1, 1, gpu::VertexElementFormat::Float4, i * 16};
      break;
    // Both kinds share one 48-byte vertex. TexturedMesh leaves the last 16 bytes undeclared, and
    // Mesh reads them as location 3.
    case PipelineKind::TexturedMesh:
    case PipelineKind::Mesh:
      buffers[0].pitch = 48;
      attrs[na++] = {0, 0, gpu::VertexElementFormat::Float2, 0};
      attrs[na++] = {1, 0, gpu::VertexElementFormat::Float2, 8};
      attrs[na++] = {2, 0, gpu::VertexElementFormat::Float4, 16};
      if (kind == PipelineKind::Mesh) attrs[na++] = {3, 0, gpu::VertexElementFormat::Float4, 32};
      break;
    case PipelineKind::Tilemap:
      buffers[0].pitch = 16;
      attrs[na++] = {0, 0, gpu::VertexElementFormat::Float2, 0};
      attrs[na++] = {1, 0, gpu::VertexElementFormat::Float2, 8};
      break;
  }
  gpu::ColorTargetDescription target;
  // The target format is baked into the pipeline, which is why the keys carry the stage's format
  // slot: stages with the same slot share a pipeline.
  target.format = stages_[stage].format;
  // Full-screen passes have their own blend numbering, apart from the sprite modes. A value other
  // than 1 or 2 leaves the description's default blend state in place.
  if (kind == PipelineKind::Fullscreen) {
    if (fullscreen_blend == 1) {  // additive over the destination (bloom composite)
      target.blend_state.enable_blend = true;
      target.blend_state.src_color_blendfactor = BlendFactor::One;
      target.blend_state.dst_color_blendfactor = BlendFactor::One;
      target.blend_state.src_alpha_blendfactor = BlendFactor::Zero;
      target.blend_state.dst_alpha_blendfactor = BlendFactor::One;
    } else if (fullscreen_blend == 2) {  // source + destination x source alpha (bloom up-sampling)
      target.blend_state.enable_blend = true;
      target.blend_state.src_color_blendfactor = BlendFactor::One;
      // The source alpha weighs the destination: source 0.2 with alpha 0.5 over 0.6 gives 0.2 +
      // 0.3 = 0.5.
      target.blend_state.dst_color_blendfactor = BlendFactor::SrcAlpha;
      target.blend_state.src_alpha_blendfactor = BlendFactor::One;
      target.blend_state.dst_alpha_blendfactor = BlendFactor::SrcAlpha;
    }
  } else {
    // Tiles use plain alpha blending whatever blend was passed in, and Mesh is the one kind whose
    // colours are taken as premultiplied.
    target.blend_state = blend_state(kind == PipelineKind::Tilemap ? 0 : blend, kind == PipelineKind::Mesh);
  }
  // Comes last so that a caller's own state replaces whichever one was chosen above.
  if (blend_override != nullptr) target.blend_state = *blend_override;
  gpu::GraphicsPipelineCreateInfo info;
  info.vertex_shader = vs;
  info.fragment_shader = fs;
  // The create info holds pointers to the local arrays, to the local target and to the caller's
  // constants. They are valid for the create call below and must not be kept after it.
  info.vertex_input_state = {buffers, nb, attrs, na};
  info.target_info.color_target_descriptions = &target;
  info.target_info.num_color_targets = 1;
  // The constants are matched by their position in the vector, so their order is a contract with
  // the fragment shader. Most callers pass none and the count is then 0.
  info.fragment_constants = fragment_constants.data();
  info.num_fragment_constants = static_cast<uint32_t>(fragment_constants.size());
  info.label = label;
  gpu::GraphicsPipeline p = device_->create_graphics_pipeline(info);
  if (!p) {
    platform::log_error("[SDL] %s failed: %s", (std::string("SDL_CreateGPUGraphicsPipeline (") + label + ")").c_str(),
                        device_->error().c_str());
    return {};
  }
  // The map owns the pipeline until release_pipelines_and_shaders; callers get a copy of the
  // handle and must not release it.
  pipelines_[key] = p;
  return p;
}

namespace {
// Joins the parts with bars: kind "sprite", stem "quad.frag", slot 1 and blend 7 give
// "sprite|quad.frag|1|0". A negative full-screen blend cast to unsigned is also above 3 and
// becomes 0.
std::string slot_key(const char* kind, const std::string& stem, uint8_t slot, uint32_t blend) {
  return std::string(kind) + "|" + stem + "|" + std::to_string(slot) + "|" + std::to_string(blend > 3 ? 0 : blend);
}
}  // namespace

// Looks in the cache before it asks for a shader, so a repeated draw costs one key and one lookup.
// The stem is mapped to its stage variant first, which keeps encoded and plain targets under
// separate keys.
gpu::GraphicsPipeline SDLGpuRenderer::sprite_pipeline(const std::string& stem, uint32_t blend, RenderStage stage) {
  const std::string variant = srgb_variant_stem(stem, stage);
  const std::string key = slot_key("sprite", variant, stages_[stage].format_slot, blend);
  auto it = pipelines_.find(key);
  if (it != pipelines_.end()) return it->second;
  gpu::Shader fs = material_shader(variant, 1, 0);
  if (!fs) return {};
  // Relies on create_core_pipelines having loaded quad.vert.
  return cached_pipeline(key, PipelineKind::Sprite, vertex_shaders_["quad.vert"], fs, stage, blend, "sprite");
}

// Must follow the same flag as sprite_run_kind: the shader's inputs and the vertex layout have to
// describe the same data.
const char* SDLGpuRenderer::sprite_run_vertex_shader() const {
  return sprite_runs_instanced_ ? "sprite_batch.vert" : "sprite_batch_quads.vert";
}

SDLGpuRenderer::PipelineKind SDLGpuRenderer::sprite_run_kind() const {
  return sprite_runs_instanced_ ? PipelineKind::SpriteBatch : PipelineKind::SpriteQuads;
}

// The key names the instanced form separately, because the same fragment shader and blend need
// another vertex layout there. A failed fragment shader is not checked here; cached_pipeline
// returns an empty handle for it.
gpu::GraphicsPipeline SDLGpuRenderer::sprite_batch_pipeline(uint32_t blend, RenderStage stage) {
  const std::string variant = srgb_variant_stem("sprite_batch.frag", stage);
  const std::string key = slot_key(sprite_runs_instanced_ ? "sprite_batch.instanced" : "sprite_batch", variant,
                                   stages_[stage].format_slot, blend);
  auto it = pipelines_.find(key);
  if (it != pipelines_.end()) return it->second;
  auto vs = vertex_shaders_.find(sprite_run_vertex_shader());
  if (vs == vertex_shaders_.end()) return {};
  gpu::Shader fs = material_shader(variant, 0, 0);
  return cached_pipeline(key, sprite_run_kind(), vs->second, fs, stage, blend, "sprite_batch");
}

gpu::GraphicsPipeline SDLGpuRenderer::textured_mesh_pipeline(uint32_t blend, RenderStage stage) {
  const std::string variant = srgb_variant_stem("textured_mesh.frag", stage);
  const std::string key = slot_key("textured_mesh", variant, stages_[stage].format_slot, blend);
  auto it = pipelines_.find(key);
  if (it != pipelines_.end()) return it->second;
  auto vs = vertex_shaders_.find("textured_mesh.vert");
  if (vs == vertex_shaders_.end()) return {};
  // Takes the base stem, since stage_fragment_shader applies the same variant mapping that made
  // the key above.
  gpu::Shader fs = stage_fragment_shader("textured_mesh.frag", stage);
  return cached_pipeline(key, PipelineKind::TexturedMesh, vs->second, fs, stage, blend, "textured_mesh");
}

// Guards shaders that are drawn under one fixed stem with no encoded variant. A refusal is
// returned on each call but logged once per stem, whichever stage asked first, until the reported
// keys are cleared.
bool SDLGpuRenderer::stage_accepts_shader(const char* stem, RenderStage stage) {
  if (!stage_encoded(stage)) return true;
  if (reported_keys_.insert(std::string("stage_accepts:") + stem).second) {
    platform::log_error("[render] %s has no sRGB-encoded target variant and cannot be drawn into the %s stage", stem,
                        render_stage_name(stage));
  }
  return false;
}

// Uses the plain stem in the key because no variant is ever chosen for tiles; an encoded stage is
// refused before a shader is looked up.
gpu::GraphicsPipeline SDLGpuRenderer::tilemap_pipeline(RenderStage stage) {
  const std::string key = slot_key("tilemap", "tile_chunk.frag", stages_[stage].format_slot, 0);
  auto it = pipelines_.find(key);
  if (it != pipelines_.end()) return it->second;
  if (!stage_accepts_shader("tile_chunk.frag", stage)) return {};
  auto vs = vertex_shaders_.find("tile_chunk.vert");
  if (vs == vertex_shaders_.end()) return {};
  gpu::Shader fs = material_shader("tile_chunk.frag", 1, 0);
  return cached_pipeline(key, PipelineKind::Tilemap, vs->second, fs, stage, 0, "tilemap");
}

// Here blend is the full-screen numbering (1 additive, 2 source plus scaled destination). It goes
// into the key and into fullscreen_blend, while the sprite blend argument stays 0.
gpu::GraphicsPipeline SDLGpuRenderer::fullscreen_pipeline(const std::string& frag_stem, RenderStage stage, int blend) {
  const std::string variant = srgb_variant_stem(frag_stem, stage);
  const std::string key = slot_key("fullscreen", variant, stages_[stage].format_slot, static_cast<uint32_t>(blend));
  auto it = pipelines_.find(key);
  if (it != pipelines_.end()) return it->second;
  gpu::Shader fs = material_shader(variant, 1, 0);
  if (!fs) return {};
  return cached_pipeline(key, PipelineKind::Fullscreen, vertex_shaders_["quad_fullscreen.vert"], fs, stage, 0,
                         "fullscreen", blend);
}

// The stem is used as given, without the mapping to an encoded variant, so the caller has to pass
// the stem that suits the stage.
gpu::GraphicsPipeline SDLGpuRenderer::postprocess_pipeline(const std::string& stem, RenderStage stage) {
  const std::string key = slot_key("postprocess", stem, stages_[stage].format_slot, 0);
  auto it = pipelines_.find(key);
  if (it != pipelines_.end()) return it->second;
  gpu::Shader fs = material_shader(stem, 1, 0);
  if (!fs) return {};
  // A Material that writes alpha below 1 lets the cleared target show
  // through, as a straight-alpha draw over it.
  gpu::ColorTargetBlendState blend;
  // With alpha 0.25 the result is a quarter of the Material's colour and three quarters of what
  // the target was cleared to. None of the numbered full-screen modes does this, so it is passed
  // as an override.
  blend.enable_blend = true;
  blend.src_color_blendfactor = BlendFactor::SrcAlpha;
  blend.dst_color_blendfactor = BlendFactor::OneMinusSrcAlpha;
  blend.src_alpha_blendfactor = BlendFactor::One;
  blend.dst_alpha_blendfactor = BlendFactor::OneMinusSrcAlpha;
  return cached_pipeline(key, PipelineKind::Fullscreen, vertex_shaders_["quad_fullscreen.vert"], fs, stage, 0,
                         "postprocess", 0, &blend);
}

// White scales that yield the same operator share one pipeline. The operator and the byte flag are
// compiled in as constants, so both are in the key, which is built by hand because slot_key has no
// place for them.
gpu::GraphicsPipeline SDLGpuRenderer::output_pipeline(RenderStage stage, float white_scale, bool encoded_bytes) {
  const uint32_t op = output_operator(white_scale);
  const std::string variant = srgb_variant_stem("post_output.frag", stage);
  const std::string key = "output|" + variant + "|" + std::to_string(stages_[stage].format_slot) + "|" +
                          std::to_string(op) + (encoded_bytes ? "|bytes" : "");
  auto it = pipelines_.find(key);
  if (it != pipelines_.end()) return it->second;
  gpu::Shader fs = material_shader(variant, 1, 0);
  if (!fs) return {};
  // The order is fixed: constant 0 is the operator, constant 1 is 1 for encoded bytes and 0
  // otherwise.
  return cached_pipeline(key, PipelineKind::Fullscreen, vertex_shaders_["quad_fullscreen.vert"], fs, stage, 0,
                         "output_transform", 0, nullptr, {op, encoded_bytes ? 1u : 0u});
}

// Picks how a run of sprites with this command's material is batched. Plain sprites share the
// common batch pipeline; a custom material needs its own batch shader. An empty pipeline in the
// result means the run cannot be batched.
SDLGpuRenderer::BatchChoice SDLGpuRenderer::batch_pipeline_for(const DrawCommand2D& cmd, RenderStage stage) {
  BatchChoice out;
  if (cmd.shader.empty() || cmd.shader == "quad.frag") {
    out.pipeline = sprite_batch_pipeline(cmd.blend, stage);
    return out;
  }
  const std::string variant = srgb_variant_stem(cmd.shader, stage);
  auto it = batch_records_.find(variant);
  if (it == batch_records_.end()) {
    // First request: look for the material's batch variant once; the record
    // is kept (shader or none) so a missing variant is not looked up again.
    BatchRecord rec;
    // The length test demands a name in front of ".frag", and the comparison keeps the substr
    // below from cutting off something else.
    if (vertex_shaders_.count("sprite_batch.vert") && cmd.shader.size() > 5 &&
        cmd.shader.compare(cmd.shader.size() - 5, 5, ".frag") == 0) {
      // "project/glow.frag" becomes "project/glow.batch.frag", and on an encoded stage
      // "project/glow.batch.srgb_encoded.frag".
      const std::string b = srgb_variant_stem(cmd.shader.substr(0, cmd.shader.size() - 5) + ".batch.frag", stage);
      // Asks first because load_shader logs an error for a file it cannot read, and a material
      // without a batch variant is a normal case.
      if (shader_blob_exists(b)) {
        rec.samplers = read_sampler_count(b);
        // The reader returns 0 or 1, so the count is 1 in the end even when the side file says 0.
        rec.uniform_buffers = std::max<uint32_t>(read_uniform_buffer_count(b), 1);
        rec.shader = load_shader(shader_path(b, ".spv"), gpu::ShaderStage::Fragment, rec.samplers,
                                 rec.uniform_buffers, 0);
      }
    }
    if (!rec.shader) {
      platform::log_info("[batch] no batch variant for material '%s' \xE2\x80\x94 its sprites use the single-sprite path",
                         variant.c_str());
    }
    // The record owns its shader; it is not entered in fragment_shaders_, so the release step
    // walks this map separately.
    it = batch_records_.emplace(variant, rec).first;
  }
  if (!it->second.shader) return out;
  auto vs = vertex_shaders_.find(sprite_run_vertex_shader());
  if (vs == vertex_shaders_.end()) return out;
  const std::string key = slot_key(sprite_runs_instanced_ ? "material_batch.instanced" : "material_batch", variant,
                                   stages_[stage].format_slot, cmd.blend);
  out.pipeline = cached_pipeline(key, sprite_run_kind(), vs->second, it->second.shader, stage, cmd.blend,
                                 "sprite_batch");
  // The counts are filled in even if the pipeline failed to build, so test the pipeline and not
  // the counts.
  out.sampler_count = it->second.samplers;
  out.uniform_buffers = it->second.uniform_buffers;
  return out;
}

// Ends the life of all cached handles, including copies that callers still hold. Afterwards the
// vertex shaders have to be loaded again, as create_core_pipelines does, before the pipeline
// getters can succeed. Without a device the maps are just emptied.
void SDLGpuRenderer::release_pipelines_and_shaders() {
  if (device_ != nullptr) {
    for (auto& [k, b] : batch_records_) device_->release_shader(b.shader);
    for (auto& [k, p] : pipelines_) device_->release_graphics_pipeline(p);
    for (auto& [k, s] : vertex_shaders_) device_->release_shader(s);
    for (auto& [k, f] : fragment_shaders_) device_->release_shader(f.shader);
  }
  pipelines_.clear();
  batch_records_.clear();
  vertex_shaders_.clear();
  fragment_shaders_.clear();
  // Problems that were reported once may be reported again after a reload.
  reported_keys_.clear();
}

}  // namespace game
