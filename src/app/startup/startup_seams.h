#pragma once
// The start-up's calls into subsystems that are not built yet, one named
// function each, in the order the start-up makes them. Each stands in for the
// real call and is replaced by it when its subsystem lands; until then each
// does the least that keeps the start-up honest (a reader accepts, a catalogue
// is empty, a command says it is not available).
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/startup/run_overrides.h"
#include "core/config_diagnostic.h"
#include "renderer/rendering_config.h"

namespace game {

// Quiets SDL's log categories unless the user configured them (window host).
bool seam_set_default_log_priorities();

// Immediate commands. Each optional is nullopt while the subsystem is missing.
std::optional<bool> seam_probe_render_caps(std::string& text);                    // renderer
std::optional<std::vector<std::string>> seam_reserved_script_member_names();      // node-class bindings
std::optional<std::string> seam_write_tween_registry_json();                      // tweens
std::optional<bool> seam_check_tween_registry(const std::string& expected, std::string& diff);  // tweens

struct GltfSupportRow {
  std::string name, kind, status, lost;
};
struct HumanoidBone {
  std::string name, parent, group;
  bool required = false;
};
// The glTF importer's support table; the humanoid bone profile.
std::vector<GltfSupportRow> seam_gltf_support_table();
std::vector<HumanoidBone> seam_humanoid_profile();

// "--dump-ui-vocab": the css and tailwind reports as JSON text, and their
// drift counts (CSS style engine). "--validate-ui": the UI scan report (UI).
struct UiVocabReport {
  std::string css_json;
  std::string tailwind_json;
};
std::optional<UiVocabReport> seam_ui_vocab_report(const std::string& tailwind_config_path);
std::optional<std::string> seam_scan_ui_sources(const std::string& project_root);
// The utility theme files that failed to parse since the last call, as
// (path, reader's message) pairs (CSS style engine).
std::vector<std::pair<std::string, std::string>> seam_take_tailwind_theme_failures();

// Engine.open_url suppression (script API bindings).
void seam_set_open_url_suppressed(bool suppressed);

// Strict section readers of other subsystems; each accepts while missing.
bool seam_read_rendering_settings(const nlohmann::json& root, RenderingConfig& out,
                                  ConfigDiagnostics& diagnostics);                  // renderer
ConfigDiagnostics seam_validate_post_settings(const nlohmann::json& root);          // post-processing
void seam_set_project_shading_model(const RenderingConfig& rendering);              // renderer
// The command line's and the environment's render overrides onto the
// project's rendering record.
void apply_render_overrides_to(const RenderOverrides& overrides, RenderingConfig& rendering);
bool seam_read_world_streaming_settings(const nlohmann::json& root, double& attach_budget_ms,
                                        ConfigDiagnostics& diagnostics);  // world streaming


}  // namespace game
