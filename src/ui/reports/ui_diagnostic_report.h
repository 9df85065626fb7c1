#pragma once
// UI findings as JSON records: the collector that writes each distinct
// record once, the sink that turns the CSS engine's aggregate into records,
// and the render-limit check of a loaded tree (mask and filter group depth,
// missing mask images, effects on inline fragments, the bloom budget).
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_line.h"
#include "ui/css/reports/ui_diagnostics.h"
#include "ui/css/ui_style.h"

namespace game {

class UINode;

// One record: its severity, and the compact JSON object itself
// (keys in byte order: code, element_id, hint, message, node_id, path,
// severity, sources).
struct UiDiagnostic {
  std::string severity;
  std::string json;
};

struct UiDiagnosticCollector {
  std::filesystem::path root;  // the project root, lexically normal
  std::vector<UiDiagnostic> diagnostics;
  std::set<std::string> written;
};

inline constexpr const char* kUiDiagnosticHint = "See docs/ui-css-support.md; native pixel/input QA is still required.";

// Appends a record unless an identical one was written before. Sources and
// the path are shortened against the collector's root; `extra` members are
// merged in last.
void write_ui_diagnostic_json(UiDiagnosticCollector& collector, std::string_view severity, std::string_view code,
                              std::string_view message, std::string_view source_path,
                              const std::vector<std::string>& sources, const JsonLine& extra = {});
// An absolute path relative to the root (lexically; another root gives the
// empty text), any other path unchanged; backslashes become slashes.
std::string ui_diagnostic_path(const UiDiagnosticCollector& collector, std::string_view source_path);
// The diagnostic sink of a scan: `context` is the collector.
void collect_ui_support_diagnostics(const UiDiagnosticAggregate& aggregate, std::string_view source_path,
                                    void* context);
// `inline_fragment`: the node lies inside an inline formatting context.
void check_ui_render_limits(const UINode& node, UiDiagnosticCollector& collector, std::string_view source_path,
                            int depth, bool inline_fragment);
// The blur and drop-shadow effects in draw order, then the bloom layers
// when all of them fit into the four layer effects.
std::vector<CssEffectLayer> collect_layer_effects(const UIStyle& style);
// Whether `blur_and_shadow_count` plus the bloom layers exceed four.
bool bloom_exceeds_layer_budget(const UIStyle& style, size_t blur_and_shadow_count);
// No record has the severity "error".
bool ui_diagnostics_ok(const std::vector<UiDiagnostic>& diagnostics);
// The records as one compact JSON array.
std::string ui_diagnostics_json(const std::vector<UiDiagnostic>& diagnostics);

}  // namespace game
