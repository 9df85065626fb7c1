/*
 * Reads the sections of project.json strictly, one after the other, and stops at the first that
 * reports an error. Results go two ways: some into StartupState for the Application, others into
 * process-wide settings as soon as their section is accepted. What earlier sections installed is
 * not rolled back when a later one fails.
 */
#include "app/startup/section_readers.h"

#include <nlohmann/json.hpp>

#include "app/startup/startup_seams.h"
#include "assets/asset_read.h"
#include "core/config_diagnostic.h"
#include "core/display_config.h"
#include "core/input/input.h"
#include "core/input/input_map.h"
#include "core/sorting_layers.h"
#include "core/world_3d_settings.h"
#include "physics/physics_settings.h"
#include "core/json_depth.h"

namespace game {
namespace {

bool fail(const ConfigDiagnostics& list, const std::string& file) {
  print_config_diagnostics(list, file, DiagnosticSeverity::Error);
  return false;
}

}  // namespace

bool run_section_readers(const nlohmann::json& root, const std::string& file, StartupState& state) {
  {
    std::vector<SortingLayerDiagnostic> list;
    SortingLayerTable table;
    if (!read_sorting_layers(root, table, list)) {
      print_config_diagnostics(list, file, DiagnosticSeverity::Error);
      return false;
    }
    install_sorting_layers(table);
  }
  {
    // Both always run and share one list.
    ConfigDiagnostics list;
    // Both results are stored before the test; calling the readers inside the `||` would skip the
    // second after a failure of the first and lose its diagnostics.
    const bool scroll_ok = check_subpixel_scroll(root, list);
    const bool rendering_ok = seam_read_rendering_settings(root, state.rendering, list);
    if (!scroll_ok || !rendering_ok) return fail(list, file);
  }
  // Post settings only warn; nothing they report stops the start-up.
  print_config_diagnostics(seam_validate_post_settings(root), file, DiagnosticSeverity::Warning);
  // Needs state.rendering as filled by the reader above.
  seam_set_project_shading_model(state.rendering);
  {
    ConfigDiagnostics list;
    // Read into a local first, so a failed section never reaches the process-wide scale. The
    // physics blocks follow the same pattern.
    float pixels_per_unit = kDefaultPixelsPerUnit;
    if (!read_world_3d(root, pixels_per_unit, list)) return fail(list, file);
    apply_pixels_per_unit(pixels_per_unit);
  }
  {
    ConfigDiagnostics list;
    Physics3DConfig physics3d;
    if (!read_physics3d_settings(root, physics3d, list)) return fail(list, file);
    apply_physics3d_settings(physics3d);
  }
  {
    ConfigDiagnostics list;
    PhysicsConfig physics;
    if (!read_physics_settings(root, physics, list)) return fail(list, file);
    apply_physics_settings(physics);
  }
  {
    ConfigDiagnostics list;
    // Writes directly into the state, whose defaults read_lenient_settings() has set before this
    // phase.
    if (!read_loader_settings(root, state.loader, list)) return fail(list, file);
  }
  {
    ConfigDiagnostics list;
    if (!seam_read_world_streaming_settings(root, state.world_streaming_attach_budget_ms, list)) {
      return fail(list, file);
    }
  }
  {
    ConfigDiagnostics list;
    std::vector<InputAction> actions;
    if (!parse_input_map(root, actions, list)) return fail(list, file);
    Input::instance().set_actions(std::move(actions));
  }
  return true;
}

bool run_strict_phase(const std::string& file, StartupState& state) {
  std::string text;
  if (!read_asset_text(file, text)) return true;
  const nlohmann::json root = parse_project_json<nlohmann::json>(text, false);
  // Arrays, scalars and a discarded parse result all fail this test, so they skip the phase and
  // count as success.
  if (!root.is_object()) return true;
  return run_section_readers(root, file, state);
}

}  // namespace game
