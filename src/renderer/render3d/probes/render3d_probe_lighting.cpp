// The probes as lit surfaces read them: the two probe blocks of the frame's
// fragment block, the atlas binding, the limit diagnostics and the "probes"
// statistics.
#include <cinttypes>
#include <cstdio>
#include <ostream>

#include "core/json_line.h"
#include "core/sanitize_json_text.h"
#include "platform/log.h"
#include "renderer/render3d/probes/probe_uniforms_3d.h"
#include "renderer/render3d/render3d.h"

namespace game {

// Gives lit draws the baked probes and reports on them. The uniforms and the atlas binding use the
// same test, a Ready bake that is also marked in probe_capture_.probes_ready, so block values and
// texture switch together. Failing that test leaves cleared blocks and a white texture, and during
// a capture the binding follows the capture's own texture instead. The warnings and statistics
// read the same records but change no lighting.
void Render3D::fill_probe_uniforms(EnvironmentBlock3D& block, const Vec3d& origin) const {
  clear_probe_blocks(block);
  const ProbeTexture3D& atlas = probes_.atlas(probes_.final_atlas());
  if (!probe_capture_.probes_ready || probes_.state() != ProbeBakeState::Ready || !atlas.texture) return;
  if (!probes_.gi_records().empty()) probes_.fill_gi_uniforms(probes_.gi_records().front().energy, block, origin);
  if (probes_.reflection_count() > 0) {
    // The selection depends on the frame camera's position, while the values are written relative
    // to the given origin.
    const std::vector<int32_t> selection =
        select_reflection_probes(probes_.reflection_records(), frame_env_.camera.camera.origin);
    fill_reflection_probe_uniforms(probes_.reflection_records(), selection, probes_.atlas_layout(), block, origin);
  }
}

// The capture case is tested first, because a bake in progress must read the output chosen in
// begin_capture and not the published atlas. White stands in for a missing texture, so the
// shader's slot is filled in each case.
gpu::TextureSamplerBinding Render3D::probe_texture_binding() const {
  gpu::TextureSamplerBinding b;
  if (probe_capture_.capturing) {
    b.texture = probe_capture_.probe_texture;
  } else if (probe_capture_.probes_ready && probes_.state() == ProbeBakeState::Ready) {
    b.texture = probes_.atlas(probes_.final_atlas()).texture;
  }
  if (!b.texture) b.texture = setup_.white_texture;
  b.sampler = probes_.sampler(1) ? probes_.sampler(1) : get_sampler(0, 1);
  return b;
}

// Each warning sets its own flag before logging, so repeated calls do not fill the log.
void Render3D::report_probe_limits() {
  const int32_t reflections = probes_.reflection_count();
  if (reflections > 0 && setup_.settings.shading_model != ShadingModel::Pbr && !probe_pbr_limit_logged_) {
    probe_pbr_limit_logged_ = true;
    JsonLine line = JsonLine::in_order();
    line.str("code", "render3d.probes.reflection_needs_pbr")
        .integer("probes", reflections)
        .str("message",
             "the scene has ReflectionProbe nodes but rendering.shading_model is lambert: no surface reflects them")
        .str("fix",
             "set project.json rendering.shading_model to \"pbr\" (the metallic-roughness surfaces reflect), or "
             "remove the probes");
    platform::log_warning("%s", line.build().c_str());
  }
  const size_t volumes = probes_.gi_records().size();
  // Lighting, capture and statistics all take the front record, so further volumes have no effect.
  if (volumes > 1 && !probe_gi_limit_logged_) {
    probe_gi_limit_logged_ = true;
    JsonLine line = JsonLine::in_order();
    line.str("code", "render3d.probes.gi_limit")
        .integer("volumes", static_cast<int64_t>(volumes))
        .str("message", "the scene has more than one ProbeGI: only the first one is baked and read")
        .str("fix", "make one ProbeGI whose size covers the area (spacing sets the density)");
    platform::log_warning("%s", line.build().c_str());
  }
}

// Writes a JSON fragment that starts with a comma, so the caller must have an object open with at
// least one member in it, and must close that object itself.
void Render3D::write_probe_stats(std::ostream& out) const {
  const Probes3D& p = probes_;
  const ProbeBakeState state = p.state();
  out << ",\"probes\":{\"state\":\"" << probe_bake_state_name(state) << '"';
  if (!p.gi_records().empty()) {
    const ProbeGIRecord3D& v = p.gi_records().front();
    const ProbeGrid3D& g = p.grid();
    // The volume is finished once the bounce counter has passed its last bounce, even if
    // reflections are still baking. With 2 bounces and the counter at 3, it reports bounce 2 and
    // all grid probes as baked.
    const bool finished = state == ProbeBakeState::Ready || v.bounces < p.bounce();
    out << ",\"gi\":{\"volumes\":" << p.gi_records().size() << ",\"probes\":" << g.total << ",\"counts\":["
        << g.counts[0] << ',' << g.counts[1] << ',' << g.counts[2] << "],\"spacing\":[" << g.spacing.x << ','
        << g.spacing.y << ',' << g.spacing.z << "],\"bounces\":" << v.bounces
        << ",\"bounce_indirect_energy\":" << v.bounce_indirect_energy << ",\"energy\":" << v.energy
        << ",\"bias\":" << v.bias << ",\"bounce\":" << (finished ? v.bounces : p.bounce())
        << ",\"baked\":" << (finished ? g.total : p.next_probe())
        << ",\"batch\":" << (p.plan().gi_batch ? p.plan().probe_count : 0)
        << ",\"face_size\":16,\"irradiance_size\":8,\"distance_size\":16}";
  }
  if (!p.reflection_records().empty()) {
    // This count is written beside the number of records, so a reader can see when the two differ.
    const int32_t count = p.reflection_count();
    out << ",\"reflection\":{\"probes\":" << count << ",\"declared\":" << p.reflection_records().size()
        << ",\"baked\":" << (state == ProbeBakeState::Ready ? count : p.reflection_index())
        << ",\"face_size\":256,\"equirect\":[1024,512],\"levels\":7}";
  }
  out << ",\"atlas\":";
  if (p.atlas(0).texture || p.atlas(1).texture) {
    out << '[' << p.atlas_layout().width << ',' << p.atlas_layout().height << ']';
  } else {
    out << "null";
  }
  out << ",\"cache\":{\"path\":\"" << sanitize_json_text(p.cache_path()) << "\",\"status\":";
  // Before a key is computed or a cache loaded there is no verdict, so status is null and detail
  // is left out.
  if (p.key_computed() || p.cache_loaded()) {
    out << '"' << probe_cache_verdict_name(p.cache_verdict()) << "\",\"detail\":\"" << sanitize_json_text(p.cache_detail())
        << '"';
  } else {
    out << "null";
  }
  // Sixteen hex digits and the terminator fit in 24 bytes. The key is written as a string because
  // many JSON readers hold numbers as doubles, which are exact only up to 53 bits.
  char key[24];
  std::snprintf(key, sizeof(key), "%016llx", static_cast<unsigned long long>(p.cache_key()));
  out << ",\"key\":\"" << key << "\",\"loaded\":" << (p.cache_loaded() ? "true" : "false")
      << ",\"load_ms\":" << p.load_ms() << ",\"key_ms\":" << p.key_ms() << '}';
  out << ",\"bake_ms\":" << p.bake_ms() << ",\"bake_frames\":" << p.bake_frames() << ",\"bakes\":" << p.bakes()
      << ",\"capture\":{\"draws\":" << p.capture_draws() << ",\"culled_small\":" << p.culled_small() << '}'
      << ",\"error\":";
  if (p.error().empty()) {
    out << "null";
  } else {
    out << '"' << sanitize_json_text(p.error()) << '"';
  }
  out << '}';
}

}  // namespace game
