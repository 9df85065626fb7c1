// The render statistics report: one line of JSON describing the last frame,
// written piece by piece in a fixed order. Floats use the stream's default
// notation; only the "gpu" section goes through the JSON library.
#include <cmath>
#include <ostream>
#include <sstream>

#include "renderer/device/device_report.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {
namespace {

// A stream prints a bool as 0 or 1 by default, so JSON literals are chosen here.
const char* boolean(bool v) { return v ? "true" : "false"; }

// The range check comes before the cast because a render target slot can carry a stage number
// outside the enum's range.
const char* stage_name(int stage) {
  return stage >= 0 && stage < kRenderStageCount ? render_stage_name(static_cast<RenderStage>(stage)) : "unknown";
}

// The position in the table is the operator's numeric value, so the order must follow the operator
// enum. The bound 5 has to grow together with the table.
const char* tonemap_name(int op) {
  static const char* const names[] = {"clamp", "knee", "aces", "agx", "neutral"};
  return op >= 0 && op < 5 ? names[op] : "unknown";
}

// Indexed by the target values stored in the output plan. An unlisted value gives an empty string
// here, not "unknown" as in the neighbouring lookups.
const char* output_target_name(uint8_t t) {
  static const char* const names[] = {"swapchain", "window_capture", "screen_post.composite",
                                      "screen_post.image", "display",        "ui_layer"};
  return t < 6 ? names[t] : "";
}

// The JSON text of a float array, [a,b,...].
template <typename It>
void floats(std::ostream& out, It first, It last) {
  out << '[';
  // The comma goes before each element but the first, so an empty range comes out as [].
  for (It it = first; it != last; ++it) out << (it == first ? "" : ",") << *it;
  out << ']';
}

// A list of notes: the names whose condition holds.
class Notes {
 public:
  // The constructor opens the array and the destructor closes it. Callers therefore put the object
  // in its own block, which must end before they write the enclosing brace; otherwise the bracket
  // would land after it.
  explicit Notes(std::ostream& out) : out_(out) { out_ << "\"notes\":["; }
  ~Notes() { out_ << ']'; }
  Notes(const Notes&) = delete;
  Notes& operator=(const Notes&) = delete;
  // The note is written without escaping, so pass only names that need none in a JSON string.
  void add(bool condition, const char* note) {
    if (!condition) return;
    out_ << (first_ ? "" : ",") << '"' << note << '"';
    first_ = false;
  }

 private:
  std::ostream& out_;
  bool first_ = true;
};

}  // namespace

// Writes the "passes" array from the recorded stages of the last frame. GPU means are first
// arranged by position in the frame graph, so each record can look up its own time while its
// object is being written.
void SDLGpuRenderer::write_stage_records(std::ostream& out) const {
  const std::vector<TimedPassEntry> entries = timed_pass_list(graph_);
  const std::vector<double> by_position =
      gpu_ms_by_graph_position(graph_.pass_count(), entries, pass_gpu_means(gpu_window_, entries));
  const auto texture = [&out](const RenderTextureRef& ref) {
    // Category 0 marks a record with no texture on that side and is reported as null, so the key
    // is still present.
    if (ref.category == 0) out << "null";
    else out << '"' << texture_ref_name(ref) << '"';
  };
  out << ",\"passes\":[";
  for (size_t i = 0; i < stats_.stages.size(); ++i) {
    const StageRecord& r = stats_.stages[i];
    out << (i ? "," : "") << "{\"name\":\"" << r.name << '"';
    // A negative index means the key is left out altogether, unlike input, output and format,
    // which fall back to null.
    if (r.index >= 0) out << ",\"index\":" << r.index;
    out << ",\"input\":";
    texture(r.input);
    out << ",\"output\":";
    texture(r.output);
    out << ",\"format\":";
    if (r.format == 0) out << "null";
    else out << '"' << texture_format_name(static_cast<gpu::TextureFormat>(r.format)) << '"';
    // The depth format is optional too: its key appears only for records that have one.
    if (r.depth_format != 0) out << ",\"depth_format\":\"" << depth_format_name(static_cast<gpu::TextureFormat>(r.depth_format)) << '"';
    out << ",\"w\":" << r.width << ",\"h\":" << r.height;
    // Has to run before the closing brace, since the timing belongs inside this record's object.
    write_pass_gpu_time(out, r, stats_.stages, by_position);
    out << '}';
  }
  out << ']';
}

// Writes the sibling sections from hdr to above_ui_bloom and then hands over to the screen post
// section. Settings supply what was asked for, while plans and recorded state supply what is in
// effect, so "enabled" and "active" can differ.
void SDLGpuRenderer::write_output_sections(std::ostream& out) const {
  const PostSettings& p = post_settings_;
  // The brightest output value relative to SDR white: the display's headroom when HDR output is
  // active, otherwise 1. The tonemap fallback further down depends on it as well.
  const float peak = hdr_output_.active ? display_hdr_.headroom : 1.0f;
  // Judged by the format really in use, not the requested one, so a scene that fell back to a
  // non-float format reports requested true and active false.
  const bool scene_hdr = is_float_scene_format(scene_format_.actual);
  // hdr
  out << ",\"hdr\":{\"requested\":" << boolean(scene_format_.hdr_requested) << ",\"active\":" << boolean(scene_hdr)
      << ",\"scene_format_requested\":\"" << texture_format_name(scene_format_.requested) << "\",\"scene_format\":\""
      << texture_format_name(scene_format_.actual) << "\",\"degraded\":" << boolean(!scene_format_.fallback_reason.empty())
      << ",\"degrade_reason\":";
  // The fallback reason doubles as the degraded flag: an empty one gives degraded false and a null
  // reason.
  if (scene_format_.fallback_reason.empty()) out << "null";
  else out << '"' << scene_format_.fallback_reason << '"';
  out << '}';
  // hdr_output
  const uint8_t op = static_cast<uint8_t>(p.tonemap_operator);
  out << ",\"hdr_output\":{\"requested\":\"" << (hdr_output_.requested ? "auto" : "off") << "\",\"active\":"
      << boolean(hdr_output_.active) << ",\"composition\":\"" << (hdr_output_.active ? "hdr_extended_linear" : "sdr")
      << "\",\"swapchain_format\":\"" << texture_format_name(stages_[RenderStage::Swapchain].format)
      << "\",\"display_hdr_enabled\":" << boolean(display_hdr_.enabled) << ",\"headroom\":" << display_hdr_.headroom
      << ",\"sdr_white_level\":" << display_hdr_.sdr_white_level << ",\"headroom_forced\":"
      << boolean(display_hdr_.forced) << ",\"degraded\":" << boolean(!hdr_output_.reason.empty())
      << ",\"degrade_reason\":";
  if (hdr_output_.reason.empty()) out << "null";
  else out << '"' << hdr_output_.reason << '"';
  // The trailing comma is needed because Notes begins directly with its own key.
  out << ",\"peak\":" << peak << ',';
  {
    Notes notes(out);
    // What the last frame's output path did, not what the settings say now.
    notes.add(hdr_path_.postprocess_material, "hdr_output.postprocess_material_sdr_range");
    notes.add(hdr_path_.screen_material, "hdr_output.screen_material_sdr_range");
    notes.add(hdr_path_.aces, "hdr_output.aces_sdr_range");
    notes.add(hdr_path_.agx, "hdr_output.agx_sdr_range");
    notes.add(hdr_path_.neutral, "hdr_output.neutral_sdr_range");
    notes.add(above_ui_hdr_blend_warned_, "hdr_output.above_ui_blend_ui_only");
  }
  out << '}';
  // output_transform: the operator the output pass applied last, else the
  // one it would apply at this peak.
  int effective = last_tonemap_effective_;
  // A negative value means no operator has been recorded yet, so it is predicted. Operator 1, the
  // knee, counts as clamp unless the knee lies below 1 and the peak below white. With knee 0.8 and
  // white 4, a peak of 1 keeps the knee, but a peak of 4 gives clamp. Other operators stay as set.
  if (effective < 0) effective = op == 1 && !(p.tonemap_knee < 1.0f && peak < p.tonemap_white) ? 0 : op;
  // Exposure is set in stops and applied as a power of two: 1 stop doubles the light, -1 halves it
  // and 0 leaves a multiplier of 1.
  out << ",\"output_transform\":{\"exposure_stops\":" << p.exposure << ",\"exposure_multiplier\":"
      << std::exp2(p.exposure) << ",\"tonemap\":\"" << tonemap_name(op) << "\",\"tonemap_effective\":\""
      << tonemap_name(effective) << "\",\"knee\":" << p.tonemap_knee << ",\"white\":" << p.tonemap_white << '}';
  // bloom
  const BloomPlan& b = bloom_plan_;
  // Active follows the planned level count, so bloom can be enabled yet inactive. "levels" is the
  // setting and "levels_used" the plan's count; the weight is reported as 0 when there are no
  // levels.
  out << ",\"bloom\":{\"enabled\":" << boolean(p.bloom_enabled) << ",\"active\":" << boolean(b.levels > 0)
      << ",\"threshold\":" << p.bloom_threshold << ",\"soft_knee\":" << p.bloom_soft_knee << ",\"intensity\":"
      << p.bloom_intensity << ",\"radius\":" << p.bloom_radius << ",\"levels\":" << p.bloom_levels
      << ",\"levels_used\":" << b.levels << ",\"coarsest_weight\":" << (b.levels > 0 ? b.last_level_weight : 0.0f)
      << ",\"radius_px\":" << b.sigma_px << ",\"target_format\":\""
      << texture_format_name(stages_[RenderStage::Scene].format) << "\",";
  {
    // A scene format that is not floating point cannot hold values above 1, so highlights are cut
    // off before bloom sees them. A threshold of 1 or more then leaves nothing to pass it, which
    // the last note reports separately.
    const bool clips = p.bloom_enabled && !is_float_scene_format(stages_[RenderStage::Scene].format);
    Notes notes(out);
    // The negated comparison also catches a NaN intensity, along with zero and negative ones.
    notes.add(p.bloom_enabled && !(p.bloom_intensity > 0.0f), "bloom.skipped_intensity_zero");
    notes.add(b.capped, "bloom.radius_capped_by_levels");
    notes.add(clips, "bloom.sdr_scene_values_clip_at_1");
    notes.add(clips && p.bloom_threshold >= 1.0f, "bloom.threshold_unreachable_in_sdr_scene");
  }
  out << '}';
  // above_ui_bloom
  const std::vector<float>& sigmas = ui_pass_stats_.above_ui_bloom_sigmas;
  // The list of blur sigmas serves as evidence that the effect ran: empty means inactive and
  // prints as [].
  out << ",\"above_ui_bloom\":{\"enabled\":" << boolean(p.above_ui_bloom_enabled) << ",\"active\":"
      << boolean(!sigmas.empty()) << ",\"intensity\":" << p.above_ui_bloom_intensity << ",\"sigma\":";
  floats(out, sigmas.begin(), sigmas.end());
  out << ',';
  {
    Notes notes(out);
    notes.add(p.above_ui_bloom_enabled && !(p.above_ui_bloom_intensity > 0.0f), "above_ui_bloom.skipped_intensity_zero");
    notes.add(p.above_ui_bloom_enabled && stats_.above_ui_commands == 0, "above_ui_bloom.no_above_ui_particles");
    notes.add(above_ui_blend_warned_, "above_ui_bloom.blend_needs_colour_underneath");
  }
  out << '}';
  // Called after the closing brace, so screen_post becomes a sibling of above_ui_bloom and not a
  // member of it.
  write_screen_post_section(out);
}

// Writes one object per screen effect inside "screen_post", pairing the values from the settings
// with the flags from the output plan. The outer object stays open until the notes are done.
void SDLGpuRenderer::write_screen_post_section(std::ostream& out) const {
  const PostSettings& p = post_settings_;
  const OutputPlan& o = output_plan_;
  // True as soon as one effect or the material is switched on in the settings, even if its values
  // leave the image unchanged. Add new effects here too, or the "resting" note will miss them.
  const bool declared = p.chromatic_aberration_enabled || p.color_adjust_enabled || p.lut_enabled ||
                        p.vignette_enabled || p.grain_enabled || p.screen_material.enabled;
  const bool active = o.screen_post || o.screen_material;
  out << ",\"screen_post\":{\"declared\":" << boolean(declared) << ",\"active\":" << boolean(active)
      << ",\"composite\":\"" << output_target_name(o.scene_target) << "\",\"finished\":\""
      << output_target_name(o.composite_target) << '"';
  // An effect's own flag counts only while the built-in screen pass is planned, hence the pairing
  // with o.screen_post here and in the effects below. The material depends on its own flag alone.
  out << ",\"chromatic_aberration\":{\"enabled\":" << boolean(p.chromatic_aberration_enabled) << ",\"active\":"
      << boolean(o.screen_post && o.chromatic_aberration) << ",\"intensity\":" << p.chromatic_aberration_intensity
      << '}';
  out << ",\"color_adjust\":{\"enabled\":" << boolean(p.color_adjust_enabled) << ",\"active\":"
      << boolean(o.screen_post && o.color_adjust) << ",\"brightness\":" << p.color_adjust_brightness
      << ",\"contrast\":" << p.color_adjust_contrast << ",\"saturation\":" << p.color_adjust_saturation << '}';
  // The texture path is free text from the settings, so it is escaped; a quote or backslash in it
  // would otherwise break the JSON line.
  out << ",\"lut\":{\"enabled\":" << boolean(p.lut_enabled) << ",\"active\":" << boolean(o.screen_post && o.lut)
      << ",\"texture\":\"" << json_escape(p.lut_texture) << "\",\"size\":" << o.lut_size
      << ",\"contribution\":" << p.lut_contribution << '}';
  out << ",\"vignette\":{\"enabled\":" << boolean(p.vignette_enabled) << ",\"active\":"
      << boolean(o.screen_post && o.vignette) << ",\"intensity\":" << p.vignette_intensity << ",\"radius\":"
      << p.vignette_radius << ",\"roundness\":" << p.vignette_roundness << ",\"color\":";
  floats(out, p.vignette_color.begin(), p.vignette_color.end());
  out << '}';
  // The frame number wraps at 16777216, so it stays in the range where a 32-bit float holds every
  // integer exactly. Frame 16777217 is reported as 1.
  out << ",\"grain\":{\"enabled\":" << boolean(p.grain_enabled) << ",\"active\":" << boolean(o.screen_post && o.grain)
      << ",\"intensity\":" << p.grain_intensity << ",\"size\":" << p.grain_size << ",\"cell_px\":" << o.grain_scale_px
      << ",\"frame\":" << (frame_index_ % (1u << 24)) << '}';
  out << ",\"material\":{\"enabled\":" << boolean(p.screen_material.enabled) << ",\"active\":"
      << boolean(o.screen_material) << ",\"shader\":\"" << json_escape(p.screen_material.shader) << "\"},";
  {
    Notes notes(out);
    // Something is switched on, but the plan runs neither the built-in pass nor the material.
    notes.add(declared && !active, "screen_post.resting");
    // A size of 0 in the plan means no table is in use although the settings ask for one.
    notes.add(p.lut_enabled && o.lut_size == 0, "screen_post.lut_unavailable");
    notes.add(p.screen_material.enabled && !o.screen_material, "screen_post.material_unavailable");
    // The built-in pass is planned without an effect of its own; the note's name gives its
    // remaining job, cropping for the material.
    notes.add(o.screen_post && !o.any_effect(), "screen_post.builtin_pass_is_crop_for_material");
  }
  out << '}';
}

// Writes the last members: live render targets, layer segments, draw and buffer counters, and the
// optional command trace. Each piece closes the array left open by the one before it, so the order
// of the statements matters.
void SDLGpuRenderer::write_frame_tail(std::ostream& out) const {
  out << ",\"render_targets\":[";
  // A separate flag is needed because empty slots are skipped, so the loop counters cannot tell
  // which entry is written first.
  bool first = true;
  for (uint8_t kind = 0; kind < kRenderTargetPools; ++kind) {
    for (uint8_t slot = 0; slot < kRenderTargetSlots; ++slot) {
      const RenderTargetSlot& t = rt_pools_[kind][slot];
      if (!t.texture) continue;
      // A slot's own format wins. If it is Invalid, the format of the slot's stage is used,
      // provided that the stage number is in range; otherwise Invalid is reported. The range check
      // also protects the array index.
      const gpu::TextureFormat f = t.format != gpu::TextureFormat::Invalid ? t.format
                                   : t.stage >= 0 && t.stage < kRenderStageCount
                                       ? stages_.stages[static_cast<size_t>(t.stage)].format
                                       : gpu::TextureFormat::Invalid;
      // Named through the same function as the inputs and outputs of the passes, so the naming
      // scheme is shared between the two lists.
      out << (first ? "" : ",") << "{\"name\":\"" << texture_ref_name(RenderTextureRef{6, kind, slot})
          << "\",\"stage\":\"" << stage_name(t.stage) << "\",\"format\":\"" << texture_format_name(f)
          << "\",\"w\":" << t.width << ",\"h\":" << t.height << '}';
      first = false;
    }
  }
  out << "],\"layer_segments\":[";
  for (size_t i = 0; i < stats_.segments.size(); ++i) {
    const LayerSegment& s = stats_.segments[i];
    out << (i ? "," : "") << "{\"layer\":" << s.layer << ",\"commands\":" << s.commands << ",\"viewport_size\":["
        << s.viewport_size.x << ',' << s.viewport_size.y << "],\"viewport_rect\":{\"x\":" << s.viewport_rect.x
        << ",\"y\":" << s.viewport_rect.y << ",\"w\":" << s.viewport_rect.w << ",\"h\":" << s.viewport_rect.h
        << "},\"stretch_scale\":" << s.stretch_scale << '}';
  }
  const FrameStats2D& s = stats_;
  out << "],\"draw_calls\":" << s.draw_calls << ",\"staging_vbuf_bytes\":" << s.staging_vbuf_bytes
      << ",\"staging_ibuf_bytes\":" << s.staging_ibuf_bytes << ",\"queue_capacity_bytes\":" << s.queue_capacity_bytes
      << ",\"command_count_high_water\":" << command_high_water_;
  // The overflow flag counts only while tracing is on, so a value left in it cannot report a
  // truncated trace that was never taken.
  out << ",\"command_trace_enabled\":" << boolean(s.trace_on) << ",\"command_trace_truncated\":"
      << boolean(s.trace_on && s.trace_overflow) << ",\"command_trace\":";
  // Null means tracing was off, while [] means it was on and recorded nothing. The batch runs
  // below keep the same distinction.
  if (!s.trace_on) {
    out << "null";
  } else {
    out << '[';
    for (size_t i = 0; i < s.trace.size(); ++i) out << (i ? "," : "") << s.trace[i];
    out << ']';
  }
  out << ",\"batch_runs_truncated\":" << boolean(s.trace_on && s.batch_runs_overflow) << ",\"batch_runs\":";
  if (!s.trace_on) {
    out << "null";
  } else {
    out << '[';
    for (size_t i = 0; i < s.batch_runs.size(); ++i) {
      const BatchRun& r = s.batch_runs[i];
      out << (i ? "," : "") << "{\"texture_id\":" << r.texture_id << ",\"count\":" << r.count << ",\"frag\":\""
          << json_escape(r.frag) << "\",\"sampler\":\"" << sampler_name(r.sampler) << "\"}";
    }
    out << ']';
  }
}

// Builds the whole report in one string stream. It opens the root object, writes the general
// counters, lets the section writers append their members and closes the root at the end.
std::string SDLGpuRenderer::inspect_render_stats() {
  const FrameStats2D& s = stats_;
  // A fresh stream prints floats with six significant digits, so 1234567.0f would appear as
  // 1.23457e+06. Integer counters are written in full.
  std::ostringstream out;
  out << "{\"schema_version\":1,\"frame_id\":" << s.serial << ",\"command_count\":" << s.command_count
      << ",\"scene_commands\":" << s.command_count << ",\"sprite_commands\":" << s.sprite_commands
      << ",\"debug_sprite_commands\":" << s.debug_sprite_commands << ",\"mesh_commands\":" << s.mesh_commands
      << ",\"tile_chunk_commands\":" << s.tile_chunk_commands << ",\"world_rect_commands\":" << s.world_rect_commands
      << ",\"world_text_commands\":" << s.world_text_commands << ",\"pipeline_binds\":" << s.pipeline_binds
      << ",\"batched_draw_calls\":" << s.batched_draw_calls << ",\"batched_sprite_commands\":"
      << s.batched_sprite_commands << ",\"largest_batch\":" << s.largest_batch << ",\"culled_commands\":"
      << s.culled_commands << ",\"above_ui_commands\":" << s.above_ui_commands;
  out << ",\"texture_filter\":\""
      << (texture_filter_ == 0 ? "inherit" : texture_filter_ == 1 ? "linear" : texture_filter_ == 2 ? "nearest" : "unknown")
      << "\",\"snap_2d_transforms_to_pixel\":" << boolean(snap_2d_);
  // "enabled" is the setting and "active" the renderer's current state; the reason is null when
  // none is stored. Both camera origins are given so that the drawn one can be compared with the
  // requested one.
  out << ",\"subpixel_scroll\":{\"enabled\":" << boolean(stretch_.subpixel_scroll) << ",\"active\":"
      << boolean(subpixel_active_) << ",\"remain\":[" << subpixel_offset_.x << ',' << subpixel_offset_.y
      << "],\"extent\":[" << subpixel_base_size_.x << ',' << subpixel_base_size_.y << "],\"camera_origin\":["
      << subpixel_camera_origin_.x << ',' << subpixel_camera_origin_.y << "],\"camera_origin_drawn\":["
      << subpixel_camera_origin_drawn_.x << ',' << subpixel_camera_origin_drawn_.y << "],\"reason\":";
  if (subpixel_inactive_reason_.empty()) out << "null";
  else out << '"' << subpixel_inactive_reason_ << '"';
  // The tier report is inserted unquoted, so it must be a complete JSON value by itself.
  out << "},\"gpu_tier\":" << gpu_tiers_.report_json() << ",\"render_stages\":[";
  // Goes through every stage in enum order, so an entry's position in the array equals its stage
  // number. The casts print the format fields as plain numbers.
  for (int i = 0; i < kRenderStageCount; ++i) {
    const StageFormat& f = stages_.stages[static_cast<size_t>(i)];
    out << (i ? "," : "") << "{\"stage\":\"" << stage_name(i) << "\",\"format\":\"" << texture_format_name(f.format)
        << "\",\"encoding\":\"" << stage_encoding_name(f.encoding) << "\",\"format_id\":"
        << static_cast<uint32_t>(f.format) << ",\"format_slot\":" << static_cast<uint32_t>(f.format_slot) << '}';
  }
  out << ']';
  // A section added to this sequence must start with a comma and leave the root object open, as
  // the root is closed only after the last one. Reordering the calls changes the member order of
  // the report.
  write_output_sections(out);
  render3d_.write_scene3d_stats(out);
  out << dof_stats_member();
  write_stage_records(out);
  write_gpu_timing_section(out);
  write_frame_tail(out);
  out << '}';
  return out.str();
}

}  // namespace game
