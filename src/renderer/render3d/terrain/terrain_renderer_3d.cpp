// The terrain part of the 3D renderer that outlives frames: the terrain
// vertex shaders and pipeline slots, the per-piece bindings of the colour,
// prepass and shadow passes, the layered material's fragment bindings, the
// statistics and teardown.
#include <cstring>
#include <ostream>

#include "assets/texture.h"
#include "core/json_line.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/render3d/draw_record_3d.h"
#include "renderer/render3d/terrain/terrain_clipmap_3d.h"
#include "renderer/render3d/terrain/terrain_gpu_3d.h"

namespace game {
namespace {

constexpr const char* kTerrainVertexStem = "mesh3d_terrain.vert";
constexpr const char* kTerrainMotionStem = "mesh3d_terrain_motion.vert";
constexpr const char* kTerrainShadowStem = "shadow3d_terrain.vert";
constexpr uint32_t kTerrainVertexSamplers = 5;
constexpr uint32_t kTerrainVertexUniforms = 4;
// The piece record's vertex uniform slot.
constexpr uint32_t kPieceUniformSlot = 3;

// Empties the handle even without a device, so the slot reads as empty afterwards and a second
// call does nothing.
void release(gpu::Device* device, gpu::GraphicsPipeline& p) {
  if (device != nullptr && p) device->release_graphics_pipeline(p);
  p = {};
}

}  // namespace

// Piece indices hold for one frame only: bind_piece looks them up in the list emptied here.
void TerrainRenderer3D::begin_frame() {
  piece_uniforms_.clear();
  counters_ = TerrainCounters3D{};
}

bool TerrainRenderer3D::ensure_pipelines(const VertexShaderLoader& load) {
  if (vertex_ && motion_vertex_ && shadow_vertex_) return true;
  // A missing loader is not remembered as a failure, so a later call with one can still succeed. A
  // failed load is remembered and stops further tries until destroy().
  if (shaders_failed_ || !load) return false;
  const auto get = [&load](gpu::Shader& slot, const char* stem) {
    // Only an empty slot is loaded, so a shader that is already there is neither loaded twice nor
    // overwritten.
    if (!slot) slot = load(stem, gpu::ShaderStage::Vertex, kTerrainVertexSamplers, kTerrainVertexUniforms);
  };
  get(vertex_, kTerrainVertexStem);
  get(motion_vertex_, kTerrainMotionStem);
  get(shadow_vertex_, kTerrainShadowStem);
  if (vertex_ && motion_vertex_ && shadow_vertex_) return true;
  // One missing shader of the three fails the whole step. With this flag set the next calls return
  // early, so the error is logged once and not on each call.
  shaders_failed_ = true;
  JsonLine line = JsonLine::in_order();
  line.str("code", "render3d.terrain.shaders_unavailable")
      .boolean("mesh3d_terrain_vert", static_cast<bool>(vertex_))
      .boolean("mesh3d_terrain_motion_vert", static_cast<bool>(motion_vertex_))
      .boolean("shadow3d_terrain_vert", static_cast<bool>(shadow_vertex_))
      .str("message", "Terrain3D is not drawn")
      .str("fix",
           "rebuild the engine so build/shaders holds mesh3d_terrain.vert / mesh3d_terrain_motion.vert / "
           "shadow3d_terrain.vert (CMakeLists.txt compile_hlsl_shader); an exported game.pak ships them with the 3D "
           "shaders (tools/game_pak.py)");
  platform::log_error("%s", line.build().c_str());
  return false;
}

// Index 0 to 14 picks a slot; 15 and up give null, which the caller has to test. The slot is
// returned even when no pipeline has been put into it yet.
gpu::GraphicsPipeline* TerrainRenderer3D::color_slot(bool pbr, bool clustered, uint32_t index,
                                                     uint16_t surface_shader) {
  if (index >= 15) return nullptr;
  // A nonzero surface shader has a family of its own, and pbr then plays no part. The lookup by []
  // adds an empty family on the first request, so asking alone grows the map.
  Family& family = surface_shader != 0 ? surface_pipelines_[surface_shader] : color_pipelines_[pbr ? 1 : 0];
  return &family[clustered ? 1 : 0][index];
}

// Covers the colour pipelines alone; those of the shadow pass and prepass are released in
// destroy().
void TerrainRenderer3D::release_pipelines(gpu::Device* device) {
  for (Family& family : color_pipelines_) {
    for (auto& set : family) {
      for (gpu::GraphicsPipeline& p : set) release(device, p);
    }
  }
  for (auto& [id, family] : surface_pipelines_) {
    for (auto& set : family) {
      for (gpu::GraphicsPipeline& p : set) release(device, p);
    }
  }
  surface_pipelines_.clear();
}

size_t TerrainRenderer3D::color_pipeline_count() const {
  size_t n = 0;
  const auto count = [&n](const Family& family) {
    for (const auto& set : family) {
      for (const gpu::GraphicsPipeline& p : set) n += p ? 1 : 0;
    }
  };
  for (const Family& family : color_pipelines_) count(family);
  for (const auto& [id, family] : surface_pipelines_) count(family);
  return n;
}

bool TerrainRenderer3D::bind_piece(gpu::RenderPass* pass, gpu::CommandBuffer* cb, int32_t piece,
                                   const TerrainGpu3D* record, gpu::Sampler nearest_clamp,
                                   gpu::Sampler linear_clamp) const {
  // With three records the valid pieces are 0, 1 and 2. On false nothing was bound or pushed, so
  // the piece has no data to draw with.
  if (record == nullptr || piece < 0 || static_cast<size_t>(piece) >= piece_uniforms_.size()) return false;
  const gpu::TextureSamplerBinding samplers[kTerrainVertexSamplers] = {
      {record->heights, nearest_clamp},
      {record->region_map, nearest_clamp},
      {record->far_heights, nearest_clamp},
      {record->color, linear_clamp},
      {record->holes, nearest_clamp},
  };
  gpu::bind_vertex_samplers(pass, 0, samplers, kTerrainVertexSamplers);
  gpu::push_vertex_uniform_data(cb, kPieceUniformSlot, piece_uniforms_[static_cast<size_t>(piece)].v.data(),
                                sizeof(TerrainPieceUniform3D));
  return true;
}

// Builds the list without touching the GPU. `standard` needs 13 entries, as 0 to 4 and 6 to 12 are
// read, and `out` needs room for 15 or 16. Zero means the layers cannot be drawn, with `out` left
// as it was.
uint32_t TerrainRenderer3D::layer_bindings(const DrawRecord3D& draw, const gpu::TextureSamplerBinding* standard,
                                           gpu::Sampler material, gpu::Sampler linear_clamp, gpu::Texture fallback,
                                           bool sixteenth, gpu::TextureSamplerBinding* out) {
  const TerrainLayers3D* layers = draw.terrain_layers;
  if (layers == nullptr || layers->albedo_height_array == nullptr || layers->normal_array == nullptr ||
      !layers->albedo_height_array->texture || !layers->normal_array->texture) {
    return 0;
  }
  const gpu::Texture splat =
      layers->splat_texture != nullptr && layers->splat_texture->texture ? layers->splat_texture->texture : fallback;
  // The occlusion texture (standard binding 5) gives its place to the
  // decal atlas: the layers carry their own occlusion.
  const gpu::TextureSamplerBinding b[16] = {
      standard[0],  standard[1],  standard[2],  standard[3],
      standard[4],  standard[12], standard[6],  standard[7],
      standard[8],  {layers->albedo_height_array->texture, material},
      {layers->normal_array->texture, material}, {splat, linear_clamp},
      standard[9],  standard[10], standard[11], {fallback, linear_clamp},
  };
  // Slot 15 holds just the fallback texture, so it is written only when the caller asks for a
  // sixteenth binding.
  const uint32_t count = sixteenth ? 16 : 15;
  for (uint32_t i = 0; i < count; ++i) out[i] = b[i];
  return count;
}

bool TerrainRenderer3D::bind_terrain_layers(gpu::RenderPass* pass, gpu::CommandBuffer* cb, const DrawRecord3D& draw,
                                            const gpu::TextureSamplerBinding* standard, gpu::Sampler material,
                                            gpu::Sampler linear_clamp, gpu::Texture fallback, bool sixteenth) {
  gpu::TextureSamplerBinding b[16];
  const uint32_t count = layer_bindings(draw, standard, material, linear_clamp, fallback, sixteenth, b);
  // Leaves before anything is bound or pushed. Past this test draw.terrain_layers is known to be
  // non-null, which the copy below relies on.
  if (count == 0) return false;
  gpu::bind_fragment_samplers(pass, 0, b, count);
  float block[kTerrainLayerFragmentBytes / 4];
  // 192 bytes fill floats 0 to 47, so the layer parameters start at float 48. They have to fit in
  // what kTerrainLayerFragmentBytes leaves after those 192 bytes.
  std::memcpy(block, draw.fragment2.f.data(), 192);
  std::memcpy(block + 48, draw.terrain_layers->params.data(), sizeof draw.terrain_layers->params);
  gpu::push_fragment_uniform_data(cb, 2, block, kTerrainLayerFragmentBytes);
  return true;
}

// The text starts with a comma: it has to follow another member inside a JSON object that is
// already open.
void TerrainRenderer3D::write_stats(std::ostream& out, const std::unordered_map<int, TerrainGpu3D>& terrains) const {
  int64_t regions = 0, bytes = 0;
  for (const auto& [handle, t] : terrains) {
    regions += t.region_count;
    bytes += t.gpu_bytes;
  }
  const TerrainCounters3D& c = counters_;
  out << ",\"terrain\":{\"terrains\":" << terrains.size() << ",\"regions\":" << regions << ",\"gpu_bytes\":" << bytes
      << ",\"draws\":" << c.draws << ",\"pieces\":" << c.pieces << ",\"outside\":" << c.outside
      << ",\"culled\":" << c.culled << ",\"drawn\":" << c.drawn << ",\"vertices\":" << c.vertices
      << ",\"vertices_drawn\":" << c.vertices_drawn << ",\"shadow_draws\":" << c.shadow_draws << '}';
}

// Returns the object to an empty state from which ensure_pipelines can start over. Without a
// device the handles are dropped with no release call.
void TerrainRenderer3D::destroy(gpu::Device* device) {
  release_pipelines(device);
  for (gpu::GraphicsPipeline& p : shadow_pipelines_) release(device, p);
  for (gpu::GraphicsPipeline& p : prepass_pipelines_) release(device, p);
  for (gpu::Shader* s : {&vertex_, &motion_vertex_, &shadow_vertex_}) {
    if (device != nullptr && *s) device->release_shader(*s);
    *s = {};
  }
  // Lets the shaders be tried again after a teardown.
  shaders_failed_ = false;
  // The mesh ids are only forgotten; no mesh is destroyed here.
  piece_meshes_.clear();
  part_meshes_.clear();
  pieces_.clear();
  block_parts_.clear();
  piece_uniforms_.clear();
  counters_ = TerrainCounters3D{};
}

}  // namespace game
