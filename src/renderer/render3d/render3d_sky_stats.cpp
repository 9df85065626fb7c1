// The "sky" member of the render statistics: which sky is active, what it
// drew, baked and uploaded, how long it took and why it failed.
#include <ostream>

#include "core/sanitize_json_text.h"
#include "renderer/render3d/render3d.h"

namespace game {

void Render3D::write_sky_stats(std::ostream& out) const {
  const Sky3D& s = sky_;
  const auto flag = [](bool b) { return b ? "true" : "false"; };
  const SkyAtlasLayout& layout = sky_atlas_layout();
  out << ",\"sky\":{\"type\":\"" << sky_type_name(s.sky_type()) << "\",\"path\":";
  if (s.panorama_path().empty()) out << "null";
  else out << '"' << sanitize_json_text(s.panorama_path()) << '"';
  out << ",\"background\":" << flag(s.background_drawn())
      << ",\"background_drawn\":" << flag(s.background_drawn_this_frame())
      << ",\"background_blurriness\":" << s.background_blurriness()
      << ",\"background_blurred\":" << flag(s.background_blurred()) << ",\"ambient\":\""
      << (s.ambient_from_sky() ? "sky" : "color") << "\",\"ibl\":" << flag(s.ibl_active());
  const bool source = static_cast<bool>(s.source_texture());
  out << ",\"source\":[" << (source ? s.source_width() : 0) << ',' << (source ? s.source_height() : 0) << ']'
      << ",\"source_mips\":" << (source ? s.source_levels() : 0) << ",\"atlas\":";
  if (s.atlas_texture()) out << '[' << layout.width << ',' << layout.height << ']';
  else out << "null";
  // The atmosphere counts as no sky until its model exists, so its object stays null.
  out << ",\"atmosphere\":null,\"base_size\":" << layout.base_size << ",\"levels\":" << layout.levels.size()
      << ",\"samples\":" << layout.samples << ",\"generations\":" << s.generations()
      << ",\"generation_ms\":{\"cpu\":" << s.cpu_ms() << ",\"total\":" << s.total_ms() << "},\"error\":";
  if (s.error().empty()) out << "null";
  else out << '"' << sanitize_json_text(s.error()) << '"';
  out << '}';
}

}  // namespace game
