// The probe sample tool between frames: refuses a frame whose lit draws read
// something about to change, takes a snapshot of what they read (the probe
// blocks filled for the world origin, the sky block), reads back the atlases
// the asked points need and evaluates each point on the CPU.
#include <algorithm>
#include <chrono>
#include <string>

#include "renderer/render3d/probes/probe_sample_3d.h"
#include "renderer/render3d/render3d.h"
#include "renderer/render3d/texture_read_back_3d.h"
#include "renderer/renderer_records.h"

namespace game {

// Answers what probe, sky and ambient light the last frame's lit surfaces get at given points. It
// first turns away states in which the answer would be stale or about to change, then copies the
// frame's inputs into a snapshot. Atlases are read back only if the request needs them, and
// evaluate_probe_points works from that snapshot. A refusal goes through report.fail with a code,
// a reason and a remedy, and may leave the report partly filled.
bool Render3D::sample_probes(const ProbeSampleRequest& request, ProbeSampleReport& report) {
  report = ProbeSampleReport{};
  const auto start = std::chrono::steady_clock::now();
  const ProbeBakeStatus status = probe_bake_status();
  report.state = status.state;
  if (!scene_open_) {
    return report.fail("probes.sample.no_frame",
                       "no 3D frame was drawn (the scene has no Camera3D, or no frame ran yet)",
                       "load a 3D scene and step a frame (step-frames --frames=1) first");
  }
  const ProbeBakeState state = probes_.state();
  if (state == ProbeBakeState::Waiting || state == ProbeBakeState::Baking) {
    return report.fail("probes.sample.baking",
                       "the probes are " + status.state + " (" + std::to_string(status.bake_frames) +
                           " bake frames so far): until the bake is published the lit shaders read the sky / "
                           "ambient, a value that is about to change",
                       "step-frames until inspect-render-stats scene3d.probes.state is \"ready\" (a scene with a "
                       "baked cache = `tavric gi bake` is ready on its first frame)");
  }
  // The state can turn Ready after the lit draws were recorded. Sampling now would show light that
  // is not in the last frame.
  if (state == ProbeBakeState::Ready && !probe_capture_.probes_ready) {
    return report.fail("probes.sample.baking",
                       "the bake was published after the last frame's lit draws: they read it from the next frame",
                       "step-frames --frames=1");
  }
  // Any state that gets past these checks is sampled, so a bake that is neither running nor failed
  // still gives an answer from sky or ambient.
  if (state == ProbeBakeState::Failed) {
    return report.fail("probes.sample.failed",
                       "the probes' bake failed (" + status.error + "): the scene draws without them",
                       "see the render3d.probes.unavailable log line (tail-logs)");
  }

  ProbeSampleSnapshot snap;
  snap.pbr = setup_.settings.shading_model == ShadingModel::Pbr;
  const std::array<float, 4>& ambient = frame_env_.draw_template[1];
  snap.ambient = {ambient[0], ambient[1], ambient[2]};
  snap.sky = sky_.environment_block();
  snap.camera_position = frame_env_.camera.camera.origin;
  const EnvironmentBlock3D& frame_block = frame_env_.block;
  // The direction comes from bytes 32, 36 and 40 of the block the frame's draws used.
  snap.camera_forward = {frame_block.at(32), frame_block.at(36), frame_block.at(40)};
  snap.orthographic = frame_env_.camera.orthographic;
  {
    // A separate block is filled with a zero origin, so the asked points can be compared with the
    // grid in world coordinates and the frame's own block stays untouched. The byte offsets are
    // divided by 4 to index floats.
    EnvironmentBlock3D block;
    fill_probe_uniforms(block, Vec3d{});
    std::copy_n(block.f.begin() + kProbeGIOffset3D / 4, snap.gi.f.size(), snap.gi.f.begin());
    std::copy_n(block.f.begin() + kReflectionProbesOffset3D / 4, snap.reflections.f.size(), snap.reflections.f.begin());
  }

  const bool sh9 = snap.pbr && snap.sky.at(0) > 0.5f;  // the sky block's IBL flag
  report.shading = snap.pbr ? "pbr" : "lambert";
  // The first match names the source: sky harmonics need PBR and the sky flag, then comes the
  // sky's average colour, then plain ambient.
  report.environment = sh9 ? "sky_sh9" : (sky_.ambient_from_sky() ? "sky_average" : "ambient");
  report.ambient = snap.ambient;
  report.camera_position = snap.camera_position;
  report.orthographic = snap.orthographic;
  if (snap.gi.at(12) > 0.0f) {  // the GI block's max distance: zero without a published volume
    report.gi_volume = true;
    // The grid is rebuilt from the uniforms and not taken from probes_, so the report shows what
    // the shader would read.
    const ProbeGrid3D grid = grid_from_gi_uniforms(snap.gi);
    report.grid_origin = grid.origin;
    report.grid_spacing = grid.spacing;
    std::copy(std::begin(grid.counts), std::end(grid.counts), report.probe_counts);
    report.gi_energy = snap.gi.at(44);      // counts row, w
    report.bias_distance = snap.gi.at(28);  // spacing row, w
    if (!probes_.gi_records().empty()) {
      report.volume_origin = probes_.gi_records().front().transform.origin;
      report.volume_size = probes_.gi_records().front().size;
    }
  }
  // Adding 0.5 rounds to the nearest whole number, so 2.9999 becomes 3 instead of being cut to 2.
  report.reflection_probes = static_cast<int32_t>(snap.reflections.at(0) + 0.5f);  // the block's count

  // Without a roughness in the request, or with Lambert shading, no specular is evaluated and
  // reflections need no read back.
  const bool specular = request.has_roughness && snap.pbr;
  const bool covered = std::any_of(request.points.begin(), request.points.end(),
                                   [&](const Vec3d& p) { return point_coverage(snap.gi, p) > 0.0f; });
  // Reading a texture back is slow, so it is skipped when no point lies in the volume and no
  // reflection probe is needed.
  if (covered || (specular && report.reflection_probes > 0)) {
    const ProbeTexture3D& atlas = probes_.atlas(probes_.final_atlas());
    const gpu::Texture texture = state == ProbeBakeState::Ready ? atlas.texture : gpu::Texture{};
    const ProbeAtlasLayout& layout = probes_.atlas_layout();
    std::string error;
    if (!read_back_texture(setup_.device, texture, static_cast<int32_t>(layout.width),
                           static_cast<int32_t>(layout.height), snap.probe_atlas, error)) {
      return report.fail("probes.sample.read_back_failed", "the probes atlas: " + error,
                         "run on a native build (WebGL2 cannot read a half-float texture back)");
    }
    // A texel is four half floats, 8 bytes, so a 1024 by 512 atlas adds 4194304. The cast comes
    // first so that the product is computed in 64 bits.
    report.bytes_read_back += static_cast<uint64_t>(layout.width) * layout.height * 8;
  }
  if (specular && sh9) {
    // The atlas would not match the sky block already in the snapshot, so the request is refused
    // with the same code as a running bake.
    if (sky_.upload_pending()) {
      return report.fail("probes.sample.baking",
                         "the sky's IBL atlas is being regenerated this frame (a new sky source)",
                         "step-frames --frames=1");
    }
    const SkyAtlasLayout& layout = sky_atlas_layout();
    std::string error;
    if (!read_back_texture(setup_.device, sky_.atlas_texture(), layout.width, layout.height, snap.sky_atlas, error)) {
      return report.fail("probes.sample.read_back_failed", "the sky's IBL atlas: " + error,
                         "run on a native build, or leave --roughness out (the diffuse needs no read back of the sky)");
    }
    report.bytes_read_back += static_cast<uint64_t>(layout.width) * static_cast<uint64_t>(layout.height) * 8;
  }

  evaluate_probe_points(snap, request, probes_.reflection_records(), report);
  // The time includes the read backs as well as the evaluation; a refused request does not get
  // this far.
  report.elapsed_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return true;
}

}  // namespace game
