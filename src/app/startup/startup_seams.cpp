/*
 * Connects the start-up to the renderer, script, UI, animation and streaming code through plain
 * functions. Many just forward; the others convert the subsystem's types into the rows and pairs
 * of the header, or fix the order of two calls. apply_render_overrides_to() is the point where the
 * collected overrides meet the project's rendering record.
 */
#include "app/startup/startup_seams.h"

#include <nlohmann/json.hpp>

#include "anim/tween_registry.h"
#include "app/window/window_host.h"
#include "app/window/window_host_services.h"
#include "assets/gltf/gltf_support_table.h"
#include "core/json_line.h"
#include "renderer/render3d/effects/cpu_device_effects.h"
#include "renderer/rendering_settings.h"
#include "scene3d/skeleton/humanoid_profile_3d.h"
#include "script/api/node_classes.h"
#include "script/api/modules/open_url.h"
#include "script/bind/node_class_bind.h"
#include "ui/css/utilities/tailwind_theme.h"
#include "ui/css/reports/ui_support_report.h"
#include "ui/document/ui_source_scan.h"
#include "world/world_streaming_settings.h"

namespace game {

bool seam_set_default_log_priorities() { return set_default_log_priorities(); }

std::optional<bool> seam_probe_render_caps(std::string& text) { return probe_render_caps(text); }
std::optional<std::vector<std::string>> seam_reserved_script_member_names() {
  // The registrar is installed before the names are asked for, so the lookup runs with it in
  // place.
  install_node_class_registrar();
  return reserved_script_member_names();
}
std::optional<std::string> seam_write_tween_registry_json() { return write_tween_registry_json(); }
// True means the registry matches `expected`. On false, `diff` is valid JSON in either case: a
// patch passes through, while a text such as unexpected end is not JSON and becomes the quoted
// string "unexpected end".
std::optional<bool> seam_check_tween_registry(const std::string& expected, std::string& diff) {
  if (check_tween_registry(expected, diff)) return true;
  // The caller writes `diff` as JSON: a patch is, a parse error text is not.
  if (!nlohmann::json::accept(diff)) diff = json_quote(diff);
  return false;
}

std::vector<GltfSupportRow> seam_gltf_support_table() {
  std::vector<GltfSupportRow> rows;
  // The table's `note` fills the row's `lost` field; the braces rely on the member order of
  // GltfSupportRow.
  for (const GltfSupportEntry& e : gltf_support_table()) rows.push_back({e.name, e.kind, e.status, e.note});
  return rows;
}
std::vector<HumanoidBone> seam_humanoid_profile() {
  std::vector<HumanoidBone> rows;
  for (const HumanoidBone3D& b : humanoid_profile()) rows.push_back({b.name, b.parent, b.group, b.required != 0});
  return rows;
}

std::optional<UiVocabReport> seam_ui_vocab_report(const std::string& tailwind_config_path) {
  // The configuration affects the tailwind report only; the CSS report takes no theme.
  const TailwindTheme theme = load_tailwind_theme(tailwind_config_path);
  return UiVocabReport{write_css_support_report(), write_tailwind_support_report(theme)};
}
std::optional<std::string> seam_scan_ui_sources(const std::string& project_root) {
  return scan_ui_sources(project_root);
}
std::vector<std::pair<std::string, std::string>> seam_take_tailwind_theme_failures() {
  std::vector<std::pair<std::string, std::string>> out;
  // The non-const reference lets both strings be moved out instead of copied.
  for (TailwindThemeFailure& f : take_tailwind_theme_failures()) out.emplace_back(std::move(f.path), std::move(f.message));
  return out;
}

void seam_set_open_url_suppressed(bool suppressed) { set_open_url_suppressed(suppressed); }

bool seam_read_rendering_settings(const nlohmann::json& root, RenderingConfig& out, ConfigDiagnostics& diagnostics) {
  return read_rendering_settings(root, out, diagnostics);
}
ConfigDiagnostics seam_validate_post_settings(const nlohmann::json& root) { return validate_post_settings(root); }
void seam_set_project_shading_model(const RenderingConfig& rendering) {
  set_project_shading_model(rendering.render_3d.shading_model);
}
// An unset override leaves the project's value as it is. Tonemap and exposure go into
// post_command_line, apart from the other fields: "--render-tonemap aces" arrives as 2 and is cast
// to TonemapOperator. The casts do no range check and rely on the parsers having refused anything
// else.
void apply_render_overrides_to(const RenderOverrides& o, RenderingConfig& r) {
  if (o.hdr) r.hdr = *o.hdr;
  if (o.hdr_output) r.hdr_output = *o.hdr_output;
  if (o.tonemap) r.post_command_line.tonemap_operator = static_cast<TonemapOperator>(*o.tonemap);
  if (o.exposure) r.post_command_line.exposure = *o.exposure;
  if (o.msaa_3d) r.anti_aliasing.msaa_3d = static_cast<uint32_t>(*o.msaa_3d);
  if (o.taa) r.anti_aliasing.use_taa = *o.taa;
  if (o.screen_space_aa) r.anti_aliasing.screen_space_aa = static_cast<uint8_t>(*o.screen_space_aa);
  // A run on a CPU device draws the cheaper effects unless its environment asks for the full ones.
  r.render_3d.cpu_device_reductions = cpu_effect_reductions_allowed_by_env();
}
bool seam_read_world_streaming_settings(const nlohmann::json& root, double& attach_budget_ms,
                                        ConfigDiagnostics& diagnostics) {
  return read_world_streaming_settings(root, attach_budget_ms, diagnostics);
}


}  // namespace game
