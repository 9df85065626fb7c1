// The "sky" member of the render statistics: which sky is active, what it
// drew, baked and uploaded, how long it took and why it failed.
#include <ostream>

#include "core/sanitize_json_text.h"
#include "renderer/render3d/render3d.h"

namespace game {
namespace {

// Writes a JSON array of three numbers from anything indexable by 0 to 2, so arrays and colour
// triples share it.
template <typename T>
void write_triple(std::ostream& out, const T& v) {
  out << '[' << v[0] << ',' << v[1] << ',' << v[2] << ']';
}

// Writes just the object; the caller has already written its key and handles the case without
// clouds. The layer's values come from the frame record, the timings and counters from the cloud
// state around it.
void write_cloud_object(std::ostream& out, const Sky3D& sky) {
  const SkyCloudState& c = sky.clouds();
  const CloudLayer3D& l = c.layer;
  // Spelled out because a stream prints a bool as 1 or 0 by default, which JSON would read as a
  // number.
  const auto flag = [](bool b) { return b ? "true" : "false"; };
  // The layer is stored as a distance from the planet's centre, so the ground radius is subtracted
  // to report an altitude. A layer radius of 0 reports 0 instead of a large negative height. The
  // active flag below is read from the uniform data, not from the layer record, so its index has
  // to follow any change in the uniform layout.
  const double R = sky.atmosphere().model.bottom_radius;
  out << "{\"active\":" << flag(sky.uniforms().at(368) > 0.5f) << ",\"mode\":\""
      << (c.texture_mode != 0 ? "texture" : "procedural") << "\",\"below_camera\":"
      << flag(c.layer_above_camera == 0) << ",\"coverage\":" << l.coverage_share << ",\"density\":" << l.density
      << ",\"thickness_km\":" << l.thickness
      << ",\"altitude_km\":" << (l.layer_radius > 0.0 ? l.layer_radius - R : 0.0) << ",\"origin_km\":["
      << l.offset_x << ',' << l.offset_z << "],\"ibl_origin_km\":[" << c.composite_origin[0] << ','
      << c.composite_origin[1] << "],\"lut\":[" << kCloudLutWidth << ',' << kCloudLutHeight
      << "],\"lut_uploaded\":" << flag(sky.cloud_lookup_uploaded()) << ",\"map\":";
  // The map's size doubles as its presence flag: no map gives null, not a pair of zeros.
  if (const CloudMap* map = sky.cloud_map()) out << '[' << map->width << ',' << map->height << ']';
  else out << "null";
  out << ",\"map_uploaded\":" << flag(sky.cloud_map_uploaded()) << ",\"map_error\":";
  // An empty message means no error and becomes null. The quotes are written here, around the
  // sanitised text.
  if (c.map_error.empty()) out << "null";
  else out << '"' << sanitize_json_text(c.map_error) << '"';
  out << ",\"ms\":{\"lut\":" << c.lut_ms << ",\"map\":" << c.map_ms << ",\"bake\":" << c.bake_ms
      << "},\"lut_generations\":" << c.lut_generations << ",\"map_generations\":" << c.map_generations
      << ",\"bakes\":" << c.bakes << '}';
}

// Also writes a bare object. The cloud object is nested in it, so clouds are reported for an
// atmosphere sky and for no other type.
void write_atmosphere_object(std::ostream& out, const Sky3D& sky) {
  const SkyAtmosphereState& a = sky.atmosphere();
  const bool sky_view_uploaded = sky.sky_view_uploaded();
  const auto flag = [](bool b) { return b ? "true" : "false"; };
  out << "{\"sun\":" << flag(a.sun.present != 0) << ",\"sun_dir\":";
  write_triple(out, a.sun.direction);
  out << ",\"illuminance\":";
  write_triple(out, a.sun.illuminance);
  out << ",\"altitude_km\":" << a.camera_altitude << ",\"view_altitude_km\":" << a.last_sky_view_altitude
      << ",\"sun_transmittance\":";
  write_triple(out, a.sun.transmittance);
  out << ",\"multiscatter\":";
  write_triple(out, a.sun.multiscatter);
  out << ",\"sun_light\":" << flag(a.sun_light != 0) << ",\"sun_light_scale\":";
  // When the atmosphere does not drive the sun light, the scale is reported as 1, 1, 1, meaning
  // unchanged. The transmittance itself is printed above in either case.
  write_triple(out, a.sun_light != 0 ? a.sun.transmittance : Rgb3d{1.0, 1.0, 1.0});
  // Active is derived from the scale: 0.5 reports true, while 0 or less reports false with the raw
  // number still beside it.
  out << ",\"aerial_perspective\":{\"active\":" << flag(a.aerial_distance_scale > 0.0f)
      << ",\"distance_scale\":" << a.aerial_distance_scale << "},\"luts\":{\"transmittance\":["
      << kTransmittanceLutWidth << ',' << kTransmittanceLutHeight << "],\"multi_scattering\":["
      << kMultiscatteringLutSize << ',' << kMultiscatteringLutSize << "],\"sky_view\":[" << kSkyViewLutWidth << ','
      << kSkyViewLutHeight << "]},\"lut_ms\":{\"transmittance\":" << a.transmittance_ms
      << ",\"multi_scattering\":" << a.multiscattering_ms << ",\"sky_view\":" << a.sky_view_ms
      << ",\"bake\":" << a.bake_ms << "},\"media_generations\":" << a.media_generations
      << ",\"view_generations\":" << a.view_generations << ",\"sky_view_uploaded\":" << flag(sky_view_uploaded)
      << ",\"clouds\":";
  if (sky.clouds().present != 0) write_cloud_object(out, sky);
  else out << "null";
  out << '}';
}

}  // namespace

// Starts with a comma, so it must be called inside an open JSON object that already has a member;
// the caller closes that object. Numbers take whatever precision the stream is set to.
void Render3D::write_sky_stats(std::ostream& out) const {
  const Sky3D& s = sky_;
  const auto flag = [](bool b) { return b ? "true" : "false"; };
  // The layout does not depend on whether an atlas exists, so base size, levels and samples are
  // printed even while the atlas itself is null.
  const SkyAtlasLayout& layout = sky_atlas_layout();
  out << ",\"sky\":{\"type\":\"" << sky_type_name(s.sky_type()) << "\",\"path\":";
  if (s.panorama_path().empty()) out << "null";
  else out << '"' << sanitize_json_text(s.panorama_path()) << '"';
  out << ",\"background\":" << flag(s.background_drawn())
      << ",\"background_drawn\":" << flag(s.background_drawn_this_frame())
      << ",\"background_blurriness\":" << s.background_blurriness()
      << ",\"background_blurred\":" << flag(s.background_blurred()) << ",\"ambient\":\""
      << (s.ambient_from_sky() ? "sky" : "color") << "\",\"ibl\":" << flag(s.ibl_active());
  // Without a source texture the size and mip count are written as zeros, whatever the sky object
  // still holds for them.
  const bool source = static_cast<bool>(s.source_texture());
  out << ",\"source\":[" << (source ? s.source_width() : 0) << ',' << (source ? s.source_height() : 0) << ']'
      << ",\"source_mips\":" << (source ? s.source_levels() : 0) << ",\"atlas\":";
  if (s.atlas_texture()) out << '[' << layout.width << ',' << layout.height << ']';
  else out << "null";
  out << ",\"atmosphere\":";
  // The key is present for each sky type, with null for the others, so a reader need not test for
  // it.
  if (s.sky_type() == SkyType::Atmosphere) write_atmosphere_object(out, s);
  else out << "null";
  out << ",\"base_size\":" << layout.base_size << ",\"levels\":" << layout.levels.size()
      << ",\"samples\":" << layout.samples << ",\"generations\":" << s.generations()
      << ",\"generation_ms\":{\"cpu\":" << s.cpu_ms() << ",\"total\":" << s.total_ms() << "},\"error\":";
  if (s.error().empty()) out << "null";
  else out << '"' << sanitize_json_text(s.error()) << '"';
  // Closes the "sky" object opened at the top, leaving the enclosing one open for further members.
  out << '}';
}

}  // namespace game
