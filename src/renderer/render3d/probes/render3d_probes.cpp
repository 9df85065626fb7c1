// The 3D renderer's side of the probe bake: recording the frame's opaque
// draws for the capture, the capture's frame constants, the per-frame
// state machine step with its feature flags, and the status record.
#include <chrono>
#include <cstring>

#include "gpu/device.h"
#include "renderer/render3d/render3d.h"
#include "renderer/render3d/sky/sky_blocks.h"
#include "renderer/renderer_records.h"

namespace game {

// Draws and the ready flag are reset even when nothing will be recorded, so a frame without a
// recording never hands plan_frame the draw count of an earlier one. The environment and lights
// are copied because prepare_capture_frame reads them later, in update_probe_bake.
void Render3D::begin_probe_capture_recording(const EnvironmentSettings& environment, const FrameLightSet3D& lights) {
  probe_capture_.draws.clear();
  probe_capture_.probes_ready = false;
  const ProbeBakeState state = probes_.state();
  probe_capture_.for_bake = state == ProbeBakeState::Waiting || state == ProbeBakeState::Baking;
  // scene_start turns recording on even when the bake neither waits nor runs. update_probe_bake
  // clears it, so on its own it lasts only until that step.
  probe_capture_.recording = probe_capture_.for_bake || probe_capture_.scene_start;
  if (!probe_capture_.recording) return;
  probe_capture_.environment = environment;
  probe_capture_.lights = lights;
}

void Render3D::record_probe_capture_draw(uint8_t kind, uint32_t mesh_id, const Transform3D& transform,
                                         const AABB& bounds, const DrawParams3D& params, const UvTransform3D& uv,
                                         bool vertex_colored) {
  if (!probe_capture_.recording) return;
  // Blended draws go to the blend queue, which the capture does not draw.
  if (params.blend_mode != 0 || params.alpha_class == 2) return;
  ProbeCaptureDraw& d = probe_capture_.draws.emplace_back();
  d.kind = kind;
  d.mesh_id = mesh_id;
  d.transform = transform;
  d.local_bounds = bounds;
  d.params = params;
  d.uv = uv;
  d.vertex_colored = vertex_colored ? 1 : 0;
}

// Needs the lights and environment copied by begin_probe_capture_recording and the probe bounds,
// so update_probe_bake calls it only while recording and after prepare_layout has succeeded.
void Render3D::prepare_capture_frame() {
  FrameLightSet3D lights = capture_light_set(probe_capture_.lights, probes_.bounds());
  // One map fitted to the probe bounds: no cascades.
  lights.directional.shadow_mode = 0;
  // A copy, so the probe shadow size applies to the capture alone and the renderer's own settings
  // keep theirs.
  Render3DSettings settings = setup_.settings;
  settings.shadow_size = probes_.config().shadow_size;
  const RenderView3D camera = ortho_view_over_box(probes_.bounds());
  probe_capture_.frame = build_environment_uniforms(camera, probe_capture_.environment, lights,
                                                    setup_.default_background, setup_.convert_color, settings,
                                                    frame_env_.time);
  // What the sky set this frame (its ambient, the sun's colour in the draw
  // template rows, the aerial perspective in the atmosphere slot): the
  // capture sees the same light and air.
  probe_capture_.frame.draw_template = frame_env_.draw_template;
  // The slot offset is in bytes and the block is indexed in four-byte floats: a byte offset of 64
  // would be index 16. The copy must follow build_environment_uniforms, whose result replaces the
  // whole frame.
  constexpr size_t kAir = kAtmosphereSlotOffset3D / 4;
  std::memcpy(&probe_capture_.frame.block.f[kAir], &frame_env_.block.f[kAir], AerialPerspectiveBlock::size());
}

void Render3D::update_probe_bake(Frame3DFeatures& out) {
  probe_capture_.probes_ready = probes_.state() == ProbeBakeState::Ready;
  probe_capture_.scene_start = false;
  // The order of the tests matters: prepare_layout runs only once the signature check has passed
  // and draws were recorded this frame.
  if (probes_.check_signature() && probe_capture_.recording && probes_.prepare_layout()) {
    const auto t0 = std::chrono::steady_clock::now();
    prepare_capture_frame();
    const uint64_t key = probe_bake_scene_key();
    const std::string path = probe_cache_path(probe_capture_.scene);
    std::string text;
    std::vector<uint8_t> bytes;
    // An empty path, an unset reader and a failed read all count as not found and reach
    // resolve_cache as null. A file that exists but is empty arrives as an empty vector instead.
    const bool found = !path.empty() && setup_.read_file && setup_.read_file(path, text);
    if (found) bytes.assign(text.begin(), text.end());
    // The time covers the capture frame, the key and the file read, but not resolve_cache, which
    // receives it.
    const double key_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    probes_.resolve_cache(key, found ? &bytes : nullptr, probe_capture_.cache_mode, path, key_ms);
    // Read again because resolve_cache may have changed the state since the top of the method.
    probe_capture_.probes_ready = probes_.state() == ProbeBakeState::Ready;
  }
  const ProbeFramePlan& plan = probes_.plan_frame(probe_capture_.draws.size());
  const bool work = plan.gi_batch || plan.reflection_capture;
  // Without a valid first cascade the capture has no sun map to draw, so the shadow step is
  // skipped and its request withdrawn. With a GI batch due, that gives probes 0 and probe_capture
  // 1. When neither shadow nor work is due, both flags stay as the caller set them.
  if (plan.shadow_pending) {
    const bool shadowed = probe_capture_.frame.cascade0.valid != 0;
    out.probes = shadowed ? 1 : 0;
    if (!shadowed) probes_.set_shadow_pending(false);
    out.probe_capture = work ? 1 : 0;
    if (work) probe_capture_.shadow_ready = false;
  } else if (work) {
    out.probes = 0;
    out.probe_capture = 1;
  }
}

ProbeBakeStatus Render3D::probe_bake_status() const {
  ProbeBakeStatus s;
  s.active = probes_.has_records();
  s.state = probe_bake_state_name(probes_.state());
  s.cache_path = probes_.cache_path();
  // Until a key was computed or a cache loaded there is no verdict to tell, so these three fields
  // keep their defaults.
  if (probes_.key_computed() || probes_.cache_loaded()) {
    s.cache_verdict = probe_cache_verdict_name(probes_.cache_verdict());
    s.cache_detail = probes_.cache_detail();
    s.stored_key = probes_.stored_key();
  }
  s.key = probes_.cache_key();
  s.gi_probes = probes_.grid().total;
  s.reflection_probes = probes_.atlas_layout().reflection_count;
  s.bake_ms = probes_.bake_ms();
  s.load_ms = probes_.load_ms();
  s.key_ms = probes_.key_ms();
  s.bake_frames = probes_.bake_frames();
  s.error = probes_.error();
  return s;
}

// Reads setup_.device, so teardown must call it before it clears setup_. The handles are reset
// even without a device, so none is released twice.
void Render3D::release_capture_pipelines() {
  if (setup_.device != nullptr) {
    for (auto& family : capture_pipelines_) {
      for (gpu::GraphicsPipeline& p : family) {
        if (p) setup_.device->release_graphics_pipeline(p);
      }
    }
  }
  capture_pipelines_ = {};
}

}  // namespace game
