// The "scene3d" member of the render statistics: what the last frame held.
#include <ostream>

#include "renderer/render3d/render3d.h"

namespace game {
namespace {

const char* flag(bool v) { return v ? "true" : "false"; }

}  // namespace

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
      << ",\"omni\":" << (lit ? frame_env_.omni_count : 0) << ",\"spot\":" << (lit ? frame_env_.spot_count : 0)
      << ",\"dropped\":" << (lit ? frame_env_.dropped : 0) << ",\"culled\":" << (lit ? frame_env_.culled : 0)
      << ",\"faded\":" << (lit ? frame_env_.faded : 0) << '}';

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
      << ",\"surface_shader\":{\"drawn\":" << c.surface_shader_drawn << ",\"shaders\":0,\"pipeline_sets\":0}"
      << ",\"terrain_layers\":{\"drawn\":" << c.terrain_layers_drawn << '}';
  write_sky_stats(out);
  out << '}';
}

}  // namespace game
