/*
 * Supplies free functions of which two do real work: one forwards to set_default_log_priorities
 * and one to probe_render_caps. The others ignore their arguments and give a fixed answer: an
 * empty optional, an empty list, empty diagnostics, true, or nothing at all.
 */
#include "app/startup_seams.h"

#include "app/window_host.h"
#include "app/window_host_services.h"

namespace game {

bool seam_set_default_log_priorities() { return set_default_log_priorities(); }

std::optional<bool> seam_probe_render_caps(std::string& text) { return probe_render_caps(text); }
// An empty optional is not the same answer as an empty list or false, so callers must test
// has_value() first.
std::optional<std::vector<std::string>> seam_reserved_script_member_names() { return std::nullopt; }
std::optional<std::string> seam_write_tween_registry_json() { return std::nullopt; }
std::optional<bool> seam_check_tween_registry(const std::string&, std::string&) { return std::nullopt; }

std::vector<GltfSupportRow> seam_gltf_support_table() { return {}; }
std::vector<HumanoidBone> seam_humanoid_profile() { return {}; }

std::optional<UiVocabReport> seam_ui_vocab_report(const std::string&) { return std::nullopt; }
std::optional<std::string> seam_scan_ui_sources(const std::string&) { return std::nullopt; }

void seam_set_open_url_suppressed(bool) {}

bool seam_read_rendering_settings(const nlohmann::json&, ConfigDiagnostics&) { return true; }
ConfigDiagnostics seam_validate_post_settings(const nlohmann::json&) { return {}; }
void seam_set_project_shading_model() {}
// Returns true without writing the two doubles, so they keep the values the caller put in.
bool seam_read_world_streaming_settings(const nlohmann::json&, double&, ConfigDiagnostics&) { return true; }

void seam_install_validate_log_capture() {}

}  // namespace game
