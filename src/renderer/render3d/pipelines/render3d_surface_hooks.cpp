// Surface shader vertex hooks: resolving a stem's three compiled vertex
// variants once, the per-draw hook blocks of the frame and their statistics.
#include <ostream>

#include "core/json_line.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/render3d/draw_fill_3d.h"
#include "renderer/render3d/render3d.h"

namespace game {

// The answer is cached per stem, so the loader runs and a failure is logged only on the first
// call. Later calls return has_hook until release_surface_hooks() empties the map. Stem 0 means no
// surface shader and returns before an entry is made for it.
bool Render3D::resolve_surface_vertex_hook(uint16_t stem_id) {
  if (stem_id == 0) return false;
  SurfaceHook3D& hook = surface_hooks_[stem_id];
  if (hook.resolved) return hook.has_hook;
  // Set before any load is tried, so a stem whose load fails counts as resolved too and is not
  // retried on every draw.
  hook.resolved = true;
  const std::string stem = surface_shader_stem_3d(stem_id);
  const std::string plain = surface_shader_hook_stems(stem, 0);
  // Most surface shaders define no vertex(): nothing to say about them.
  if (plain.empty() || !setup_.vertex_shader || (setup_.shader_exists && !setup_.shader_exists(plain))) {
    // With no shader_exists callback this exit is not taken for lack of a file: the stem goes on
    // to the loads below, and an empty result there decides.
    hook.has_hook = false;
    return false;
  }
  for (int v = 0; v < 3; ++v) {
    hook.shaders[static_cast<size_t>(v)] =
        setup_.vertex_shader(surface_shader_hook_stems(stem, v), gpu::ShaderStage::Vertex, 0, 4);
  }
  // Variant 0 alone decides. If it loads and variant 2 does not, has_hook stays true and the log
  // names the shadow stage; if both are missing, the log names only the mesh stage.
  hook.has_hook = static_cast<bool>(hook.shaders[0]);
  if (!hook.shaders[0] || !hook.shaders[2]) {
    const bool mesh = !hook.shaders[0];
    JsonLine line = JsonLine::in_order();
    line.str("code", "render3d.surface_shader.vertex_unavailable")
        .str("shader", stem)
        .str("stage", mesh ? "mesh" : "shadow")
        .str("message", std::string("the surface shader defines vertex() but its compiled vertex variant could not "
                                    "be loaded: the meshes that use it draw without the displacement") +
                            (mesh ? "" : " in the shadow pass"))
        .str("fix",
             "tavric shaders build (a project shader: <base>.vertex.vert / .vertex.motion.vert / .vertex.shadow.vert "
             "are built from the same source; an engine surface: rebuild the engine)");
    platform::log_error("%s", line.build().c_str());
  }
  return hook.has_hook;
}

// Resolves the stem on first use. The result can be empty even for a stem with a hook, as when its
// shadow variant failed to load, so callers have to test it.
gpu::Shader Render3D::surface_vertex_hook_shader(uint16_t stem_id, int variant) {
  if (variant < 0 || variant > 2 || !resolve_surface_vertex_hook(stem_id)) return {};
  return surface_hooks_[stem_id].shaders[static_cast<size_t>(variant)];
}

// Builds this draw's uniform block and leaves its arena index in the record. On an early return
// the record's surface_params_index stays as it was. It reads the frame's view, wind and hook
// times, so those must be set first.
void Render3D::surface_vertex_hook(DrawRecord3D& record, const Transform3D& transform, const DrawParams3D& params,
                                   uint64_t draw_id, bool skinned) {
  if (record.surface_shader == 0 || !resolve_surface_vertex_hook(record.surface_shader)) return;
  if (skinned || record.instance_range >= 0) {
    // One flag serves both kinds and all shaders: after a skinned draw has been reported, an
    // instanced one stays silent.
    if (!hook_unsupported_reported_) {
      hook_unsupported_reported_ = true;
      const char* kind = skinned ? "skinned" : "instanced";
      JsonLine line = JsonLine::in_order();
      line.str("code", "render3d.surface_shader.vertex_unsupported")
          .str("shader", surface_shader_stem_3d(record.surface_shader))
          .str("draw", kind)
          .str("message", std::string("vertex() moves the vertices of unskinned MeshInstance3D / GridMap / terrain "
                                      "meshes; this ") +
                              kind + " mesh draws unmoved (its vertex stream takes the hook's slots)")
          .str("fix",
               "move the vertices of a skinned mesh with its animation, of a MultiMeshInstance3D with its sway "
               "(vertex() does not reach them)");
      platform::log_warning("%s", line.build().c_str());
    }
    return;
  }
  HookBlockInputs3D in;
  in.view_projection = frame_env_.view_projection;
  in.transform = transform;
  in.time = hook_time_;
  in.surface_params = params.surface_shader.params;
  in.origin = frame_env_.origin;
  // Without motion the previous state equals the current one, so the block describes no movement.
  if (!motion_wanted_) {
    in.previous_view_projection = in.view_projection;
    in.previous_transform = transform;
    in.previous_time = hook_time_;
  } else {
    in.previous_view_projection = motion_history_.previous();
    const MotionEntry3D* e = motion_history_.find(draw_id);
    // A draw missing from the history takes its current transform and the current time together.
    // Pairing the current transform with the older time would give it wave movement from a frame
    // it has no record of.
    in.previous_transform = e != nullptr ? e->transform : transform;
    in.previous_time = e != nullptr ? hook_previous_time_ : hook_time_;
  }
  // A water surface's waves, blown by the wind, follow the hook block.
  std::array<float, kWaterWaveBlockBytes3D / 4> waves{};
  if (record.water_surface != nullptr) waves = water_wave_block(*record.water_surface);
  const std::vector<float> block = build_hook_uniforms(in, record.water_surface != nullptr ? &waves : nullptr);
  // The arena takes a length in bytes, not floats: a block of 60 floats is passed as 240.
  record.surface_params_index =
      append_hook_block(block.data(), static_cast<uint32_t>(block.size() * sizeof(float)));
  ++hook_draws_;
}

// The caster's counterpart of surface_vertex_hook(), using the shadow's own view projection.
// Previous and current values are the same here, since no history is consulted. The caller has to
// keep the returned index, as nothing else records it.
int32_t Render3D::shadow_hook_block(const Transform3D& transform, const DrawParams3D& params,
                                    const Mat4d& shadow_view_projection) {
  HookBlockInputs3D in;
  in.view_projection = in.previous_view_projection = shadow_view_projection;
  in.transform = in.previous_transform = transform;
  in.time = in.previous_time = hook_time_;
  in.surface_params = params.surface_shader.params;
  in.origin = frame_env_.origin;
  std::array<float, kWaterWaveBlockBytes3D / 4> waves{};
  if (params.water_surface != nullptr) waves = water_wave_block(*params.water_surface);
  const std::vector<float> block = build_hook_uniforms(in, params.water_surface != nullptr ? &waves : nullptr);
  ++hook_casters_;
  return append_hook_block(block.data(), static_cast<uint32_t>(block.size() * sizeof(float)));
}

// Both the visible draw and its shadow caster get their waves here from the same frame wind, which
// keeps the shadow in step with the surface.
std::array<float, kWaterWaveBlockBytes3D / 4> Render3D::water_wave_block(const WaterSurfaceState& state) const {
  return pack_water_waves(build_water_waves(state.settings, {frame_env_.wind_x, frame_env_.wind_z})).f;
}

int32_t Render3D::append_hook_block(const void* bytes, uint32_t length) { return hook_arena_.append(bytes, length); }

// The index is one returned by append_hook_block() in the current frame. When the arena yields no
// block for it, or there is no command buffer, nothing is pushed.
void Render3D::push_hook_block(gpu::CommandBuffer* cb, int32_t index) const {
  uint32_t length = 0;
  const float* words = hook_arena_.block(index, &length);
  if (words != nullptr && cb != nullptr) gpu::push_vertex_uniform_data(cb, 3, words, length);
}

void Render3D::begin_hook_frame(double time) {
  hook_previous_time_ = hook_has_time_ ? hook_time_ : time;
  hook_time_ = time;
  hook_has_time_ = true;
  hook_arena_.clear();
  hook_draws_ = hook_casters_ = 0;
}

// Pipelines and shaders are released only while a device exists, but the map is emptied either
// way. Stems then resolve afresh, and the next begin_hook_frame() starts without a previous time.
void Render3D::release_surface_hooks() {
  gpu::Device* device = setup_.device;
  for (auto& [id, hook] : surface_hooks_) {
    if (device == nullptr) continue;
    for (gpu::GraphicsPipeline& p : hook.pipelines) {
      if (p) device->release_graphics_pipeline(p);
    }
    for (gpu::Shader& s : hook.shaders) {
      if (s) device->release_shader(s);
    }
  }
  surface_hooks_.clear();
  hook_arena_.clear();
  hook_has_time_ = false;
}

// Writes a fragment with a leading comma, so the caller must already have an object open with a
// member in it. The draw, caster and block figures cover the time since the last
// begin_hook_frame().
void Render3D::write_vertex_hook_stats(std::ostream& out) const {
  size_t shaders = 0;
  // Stems without a vertex hook have map entries as well, so the map's size would overcount.
  for (const auto& [id, hook] : surface_hooks_) shaders += hook.resolved && hook.has_hook ? 1 : 0;
  out << ",\"vertex_hook\":{\"shaders\":" << shaders << ",\"drawn\":" << hook_draws_ << ",\"casters\":" << hook_casters_
      << ",\"blocks\":" << hook_arena_.size() << '}';
}

}  // namespace game
