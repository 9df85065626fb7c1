/*
 * Turns UI findings into JSON records held by a collector, which can then be tested for errors or
 * joined into one array. Findings come from two sides: the aggregate of a style scan, and a
 * recursive walk over a node tree that checks masks, layer effects and inline fragments. Both end
 * in the same writer, which shortens paths against the collector's root and drops a record whose
 * full text was already written. The walk and the effect list share one bloom budget rule, so the
 * warning agrees with what the list leaves out.
 */
#include "ui/reports/ui_diagnostic_report.h"

#include <algorithm>

#include "assets/asset_resolver.h"
#include "ui/ui_node.h"

namespace game {
namespace {

std::string forward_slashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// A trailing slash shows up as an empty filename. "/" has one too but no relative part, so it is
// kept whole.
std::filesystem::path normal_root(const std::filesystem::path& root) {
  std::filesystem::path r = root.lexically_normal();
  // "/project/" and "/project" are the same root.
  if (r.has_relative_path() && r.filename().empty()) r = r.parent_path();
  return r;
}

bool is_absolute_source(std::string_view path) { return !path.empty() && path.front() == '/'; }

void warn(UiDiagnosticCollector& c, std::string_view code, std::string_view message, std::string_view path) {
  write_ui_diagnostic_json(c, "warning", code, message, path, {});
}

// Shared by the mask and filter checks; their different codes keep the two records apart in the
// collector.
constexpr const char* kGroupDepthMessage = "mask / filter group nesting exceeds 4; affected group will be transparent";
constexpr size_t kMaxLayerEffects = 4;
constexpr int kMaxGroupDepth = 4;

}  // namespace

std::string ui_diagnostic_path(const UiDiagnosticCollector& collector, std::string_view source_path) {
  if (!is_absolute_source(source_path)) return forward_slashes(std::string(source_path));
  // Purely lexical, so the file need not exist. With root "/project", "/project/ui/../a.css"
  // becomes "a.css" and "/other/a.css" becomes "../other/a.css".
  const std::filesystem::path p = std::filesystem::path(std::string(source_path)).lexically_normal();
  return forward_slashes(p.lexically_relative(normal_root(collector.root)).generic_string());
}

void write_ui_diagnostic_json(UiDiagnosticCollector& collector, std::string_view severity, std::string_view code,
                              std::string_view message, std::string_view source_path,
                              const std::vector<std::string>& sources, const JsonLine& extra) {
  JsonLine line;
  line.str("severity", severity)
      .str("code", code)
      .str("message", message)
      .str("path", ui_diagnostic_path(collector, source_path))
      .str("hint", kUiDiagnosticHint);
  line.merge(extra);
  if (!sources.empty()) {
    std::string list = "[";
    for (size_t i = 0; i < sources.size(); ++i) {
      if (i > 0) list += ',';
      list += json_quote(ui_diagnostic_path(collector, sources[i]));
    }
    list += ']';
    line.raw("sources", std::move(list));
  }
  // The whole record is the duplicate key, path and sources included: the same message for another
  // path is a new record. The set takes a copy, so the text can still be moved into the list.
  std::string text = line.build();
  if (!collector.written.insert(text).second) return;
  collector.diagnostics.push_back(UiDiagnostic{std::string(severity), std::move(text)});
}

void collect_ui_support_diagnostics(const UiDiagnosticAggregate& aggregate, std::string_view source_path,
                                    void* context) {
  if (context == nullptr) return;
  auto& collector = *static_cast<UiDiagnosticCollector*>(context);
  struct ListCode {
    const std::vector<UiIssueEntry>* list;
    const char* code;
    const char* severity;
  };
  // Pairs each list with its code and severity; the loop below uses the entry's name as the
  // message. Of these lists only stylesheet failures are errors, so the others leave
  // ui_diagnostics_ok true.
  const ListCode lists[] = {
      {&aggregate.unsupported_properties, "ui.css.unsupported_property", "warning"},
      {&aggregate.skipped_at_rules, "ui.css.unsupported_at_rule", "warning"},
      {&aggregate.unknown_media_features, "ui.css.unsupported_media", "warning"},
      {&aggregate.invalid_selectors, "ui.css.unsupported_selector", "warning"},
      {&aggregate.unsupported_values, "ui.css.unsupported_value", "warning"},
      {&aggregate.stylesheet_failures, "ui.stylesheet_missing", "error"},
      {&aggregate.noop_properties, "ui.css.noop_property", "info"},
  };
  for (const ListCode& l : lists)
    for (const UiIssueEntry& e : *l.list)
      write_ui_diagnostic_json(collector, l.severity, l.code, e.name, source_path, e.sources);
  for (const std::string& tag : aggregate.plain_panel_tags)
    warn(collector, "ui.html.unsupported_tag", "<" + tag + ">", source_path);
  // The node id is part of the record text, so the same finding on two nodes with different ids
  // stays two records.
  for (const UiDiagnosticRecord& r : aggregate.records) {
    JsonLine extra;
    extra.str("element_id", r.element_id).raw("node_id", std::to_string(r.node_id));
    write_ui_diagnostic_json(collector, "warning", r.code, r.message, source_path, {}, extra);
  }
}

std::vector<CssEffectLayer> collect_layer_effects(const UIStyle& style) {
  std::vector<CssEffectLayer> effects;
  // A written filter list holds its effects in order; the utility slots are
  // read only when there is none.
  if (style.filter_layers || style.filter_matrices_pre || style.filter_matrices_post) {
    if (style.filter_layers) effects = *style.filter_layers;
  } else {
    if (style.filter_blur) effects.push_back(*style.filter_blur);
    if (style.filter_drop_shadows)
      effects.insert(effects.end(), style.filter_drop_shadows->begin(), style.filter_drop_shadows->end());
  }
  // Bloom goes in whole or not at all. At this point the list holds no layers from bloom_layers,
  // so its size is the count the budget needs.
  if (style.bloom_layers && !style.bloom_layers->empty() &&
      !bloom_exceeds_layer_budget(style, effects.size()))
    effects.insert(effects.end(), style.bloom_layers->begin(), style.bloom_layers->end());
  return effects;
}

bool bloom_exceeds_layer_budget(const UIStyle& style, size_t blur_and_shadow_count) {
  if (!style.bloom_layers || style.bloom_layers->empty()) return false;
  // Three blur or shadow effects plus one bloom layer make 4 and fit; three plus two make 5 and
  // exceed.
  return blur_and_shadow_count + style.bloom_layers->size() > kMaxLayerEffects;
}

// Depth is a by-value count of the groups above the node, so what a node adds reaches its
// descendants but not its siblings. A node with both a mask and effects adds two: entered at depth
// 3, its mask makes 4 and passes, its effects make 5 and warn. Deeper groups warn again, but the
// identical records collapse into one per code and path.
void check_ui_render_limits(const UINode& node, UiDiagnosticCollector& collector, std::string_view source_path,
                            int depth, bool inline_fragment) {
  const UIStyle& s = node.style;
  if (s.mask_image && (s.mask_image->gradient || !s.mask_image->url.empty())) {
    // The short circuit matters: an inline fragment's mask opens no group, so depth must not grow
    // for it.
    if (!inline_fragment && ++depth > kMaxGroupDepth) warn(collector, "ui.mask.depth", kGroupDepthMessage, source_path);
    const std::string& url = s.mask_image->url;
    if (!url.empty() && !asset_exists((collector.root / url).string()))
      write_ui_diagnostic_json(collector, "error", "ui.mask.image_missing", "mask image unavailable: " + url,
                               source_path, {});
    if (inline_fragment)
      warn(collector, "ui.mask.inline", "mask-image on an inline fragment is not supported; mask the paragraph box",
           source_path);
  }
  const std::vector<CssEffectLayer> effects = collect_layer_effects(s);
  size_t blur_and_shadow = 0;
  // Bloom layers that fit are already in the list and must not be counted twice. One shadow with
  // two bloom layers gives a list of 3; passing 3 would make 5 and warn falsely, while passing 1
  // makes 3.
  for (const CssEffectLayer& e : effects) blur_and_shadow += e.kind != CssEffectKind::Bloom;
  if (s.bloom_layers && !s.bloom_layers->empty() && bloom_exceeds_layer_budget(s, blur_and_shadow))
    warn(collector, "ui.bloom.budget",
         "filter blur()/drop-shadow() + -tavric-bloom exceed 4 layer effects; -tavric-bloom is ignored", source_path);
  if (!effects.empty()) {
    if (!inline_fragment) {
      if (++depth > kMaxGroupDepth) warn(collector, "ui.filter.depth", kGroupDepthMessage, source_path);
    } else {
      warn(collector, "ui.filter.inline",
           "filter blur() / drop-shadow() on an inline fragment is not supported; filter the paragraph box",
           source_path);
    }
  }
  // Once inside an inline fragment, the whole subtree stays inline; only a node outside one asks
  // whether it starts an inline context for its children.
  bool children_inline = true;
  if (!inline_fragment) {
    children_inline = node.is_inline_formatting_context();
  } else if (s.clip_path && s.clip_path->shape != CssClipShape::None) {
    warn(collector, "ui.clip_path.inline", "clip-path on an inline fragment is not supported; clip the paragraph box",
         source_path);
  }
  for (const auto& c : node.children())
    if (const auto* child = dynamic_cast<const UINode*>(c.get()))
      check_ui_render_limits(*child, collector, source_path, depth, children_inline);
}

// An empty list passes.
bool ui_diagnostics_ok(const std::vector<UiDiagnostic>& diagnostics) {
  for (const UiDiagnostic& d : diagnostics)
    if (d.severity == "error") return false;
  return true;
}

std::string ui_diagnostics_json(const std::vector<UiDiagnostic>& diagnostics) {
  std::string out = "[";
  for (size_t i = 0; i < diagnostics.size(); ++i) {
    if (i > 0) out += ',';
    // Each record is already JSON text, so it is joined without quoting; no records give "[]".
    out += diagnostics[i].json;
  }
  out += ']';
  return out;
}

}  // namespace game
