// The "scene3d" member of the render statistics: what the last frame held.
#include <ostream>

#include "renderer/render3d/render3d.h"
#include "renderer/render3d/pipelines/shader_stems.h"
#include "renderer/render3d/shadows/shadow_cascades_3d.h"

namespace game {
namespace {

const char* flag(bool v) { return v ? "true" : "false"; }

}  // namespace

// The "shadow" object up to "allocated"; write_shadow_stats adds the rest.
void Render3D::write_shadow_head(std::ostream& out) const {
  const bool lit = active_;
  const RenderView3D& c0 = frame_env_.cascade0;
  const float blur = lit ? frame_env_.directional_blur : 0.0f;
  out << ",\"shadow\":{\"enabled\":" << flag(lit && sun_casts_) << ",\"active\":" << flag(shadow_counters_.directional_ran)
      << ",\"size\":" << setup_.settings.shadow_size << ",\"format\":";
  if (shadow_depth_.chosen == gpu::TextureFormat::Invalid) out << "null";
  else out << '"' << depth_format_name(shadow_depth_.chosen) << '"';
  out << ",\"blur\":" << blur << ",\"taps\":" << shadow_filter_taps(blur)
      << ",\"max_distance\":" << (lit && c0.valid ? c0.shadow_distance : 0.0f)
      << ",\"texel_m\":" << (lit && c0.valid ? c0.texel_size : 0.0f) << ",\"casters\":" << shadow_counters_.casters
      << ",\"culled\":" << shadow_counters_.culled << ",\"masked\":" << shadow_counters_.masked
      << ",\"allocated\":" << flag(static_cast<bool>(shadow_map_));
}

void Render3D::write_scene3d_stats(std::ostream& out) const {
  const Scene3DCounters& c = counters_;
  out << ",\"scene3d\":{\"active\":" << flag(active_) << ",\"drawn\":" << c.drawn << ",\"opaque\":" << c.opaque
      << ",\"alpha_test\":" << c.alpha_test << ",\"transparent\":" << c.transparent << ",\"culled\":" << c.culled
      << ",\"meshes\":" << c.meshes << ",\"sprites\":" << c.sprites << ",\"lines\":" << c.lines
      << ",\"draw_calls\":" << c.draw_calls << ",\"mesh_handles\":" << meshes_.size()
      << ",\"queue_capacity_bytes\":" << c.queue_capacity_bytes;

  const DepthFormatChoice3D& d = scene_depth_;
  const bool none = d.chosen == gpu::TextureFormat::Invalid;
  out << ",\"depth\":{\"requested\":\"" << depth_format_name(d.requested) << "\",\"actual\":";
  if (none) out << "null";
  else out << '"' << depth_format_name(d.chosen) << '"';
  out << ",\"degraded\":" << flag(d.chosen != d.requested) << ",\"reason\":";
  if (d.chosen == d.requested) out << "null";
  else out << '"' << d.reason << '"';
  out << ",\"allocated\":" << flag(static_cast<bool>(depth_texture_)) << ",\"w\":" << depth_w_ << ",\"h\":" << depth_h_
      << '}';
  write_antialiasing_stats(out);
  write_pipeline_stats(out);

  // The frame's light counters are those of the last scene begun this frame.
  const bool lit = active_;
  out << ",\"lights\":{\"directional\":" << (lit ? frame_env_.has_directional : 0)
      << ",\"omni\":" << (lit ? clusters_.omni : 0) << ",\"spot\":" << (lit ? clusters_.spot : 0)
      << ",\"dropped\":" << (lit ? clusters_.dropped : 0) << ",\"culled\":" << (lit ? frame_env_.culled : 0)
      << ",\"faded\":" << (lit ? frame_env_.faded : 0);
  write_light_stats(out);
  write_shadow_head(out);
  write_shadow_stats(out);
  out << "}}";

  out << ",\"shading_steps\":" << setup_.settings.shading_steps
      << ",\"fog\":" << flag(lit && frame_env_.block.at(28) != 0.0f) << ",\"fog_disabled\":" << c.fog_disabled
      << ",\"blend\":{\"normal\":" << c.blend[0] << ",\"additive\":" << c.blend[1] << ",\"multiply\":" << c.blend[2]
      << ",\"screen\":" << c.blend[3] << "},\"swaying\":" << c.swaying << ",\"uv_animated\":" << c.uv_animated
      << ",\"material\":{\"normal_mapped\":" << c.normal_mapped << ",\"specular\":" << c.specular
      << ",\"wet\":" << c.wet << ",\"vertex_colored\":" << c.vertex_colored
      << ",\"wetness\":" << (lit ? frame_env_.wetness : 0.0f) << '}'
      << ",\"skin\":{\"draws\":" << c.skin_draws << ",\"casters\":" << c.skin_casters
      << ",\"palettes\":" << c.skin_palettes << '}'
      << ",\"shading_model\":\"" << (setup_.settings.shading_model == ShadingModel::Pbr ? "pbr" : "lambert") << '"'
      << ",\"pbr\":{\"drawn\":" << c.pbr_drawn << ",\"emissive\":" << c.pbr_emissive
      << ",\"metallic_roughness_textured\":" << c.pbr_metallic_roughness_textured
      << ",\"emission_textured\":" << c.pbr_emission_textured << ",\"ao_textured\":" << c.pbr_ao_textured
      << ",\"backlit\":" << c.pbr_backlit << '}' << ",\"thin_occluders\":" << c.thin_occluders
      << ",\"surface_shader\":{\"drawn\":" << c.surface_shader_drawn
      << ",\"shaders\":" << surface_shader_stem_count() << ",\"pipeline_sets\":" << surface_pipelines_.size() << '}'
      << ",\"terrain_layers\":{\"drawn\":" << c.terrain_layers_drawn << '}';
  write_vertex_hook_stats(out);
  water_.write_stats(out);
  ssao_.write_stats(out);
  fog_.write_stats(out);
  ssr_.write_stats(out);
  write_probe_stats(out);
  decals_.write_stats(out);
  write_sky_stats(out);
  write_multimesh_stats(out);
  terrain_.write_stats(out, terrains_);
  write_lod_stats(out);
  out << '}';
  particles_.write_stats(out);
}

}  // namespace game
