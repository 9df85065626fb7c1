// The walk collects the file names first and sorts them, so the report does
// not depend on the order the file system lists entries in.
#include "ui/document/ui_source_scan.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "assets/asset_read.h"
#include "assets/asset_resolver.h"
#include "ui/css/cascade/css_stylesheet.h"
#include "ui/css/reports/ui_diagnostics.h"
#include "ui/css/utilities/tailwind_theme.h"
#include "ui/document/html_loader.h"
#include "ui/reports/ui_diagnostic_report.h"
#include "ui/ui_node.h"

namespace game {
namespace {

namespace fs = std::filesystem;

bool skipped_directory(const fs::path& dir) {
  const std::string name = dir.filename().string();
  static constexpr std::string_view kExcluded[] = {"artifacts", "generated", "node_modules", "logs",  "tests",
                                                   "docs",      "plan",      "handover",     "vendor"};
  if (name.starts_with(".") || name.starts_with("build") || dir.extension() == ".app") return true;
  if (std::find(std::begin(kExcluded), std::end(kExcluded), name) != std::end(kExcluded)) return true;
  std::error_code probe;
  return fs::exists(dir / "project.json", probe);
}

// Undoes the scan's hooks into the CSS engine on every way out, so that
// later loads log their findings again.
struct SinkScope {
  explicit SinkScope(UiDiagnosticCollector& collector) {
    (void)take_ui_diagnostics();
    (void)take_tailwind_theme_failures();
    set_ui_diagnostic_sink(&collect_ui_support_diagnostics, &collector);
    set_ui_diagnostics_keep_paths(true);
  }
  ~SinkScope() {
    set_ui_diagnostics_keep_paths(false);
    set_ui_diagnostic_sink(nullptr, nullptr);
    (void)take_ui_diagnostics();
  }
  SinkScope(const SinkScope&) = delete;
  SinkScope& operator=(const SinkScope&) = delete;
};

void scan_css(UiDiagnosticCollector& collector, const std::string& path) {
  std::string text;
  if (!read_asset_text(path, text)) {
    write_ui_diagnostic_json(collector, "error", "ui.css.read", "CSS file not readable", path, {});
  } else {
    const CssStylesheet sheet = parse_stylesheet(text, path);
    for (const std::string& target : sheet.imports)
      if (!asset_exists(target))
        write_ui_diagnostic_json(collector, "error", "ui.stylesheet_missing", "CSS import not readable: " + target,
                                 path, {});
  }
  flush_ui_diagnostics_to_sink(path);
}

void scan_html(UiDiagnosticCollector& collector, const std::string& path) {
  std::unique_ptr<UIRoot> root = HtmlLoader::load_file(path);
  // The document loads on the default theme, but its theme file is broken;
  // one finding per file however many documents use it.
  for (const TailwindThemeFailure& f : take_tailwind_theme_failures())
    write_ui_diagnostic_json(collector, "error", "ui.tailwind.parse_error", f.message, f.path, {});
  if (!root) {
    write_ui_diagnostic_json(collector, "error", "ui.html.load", "HTML/component expansion failed", path, {});
    return;
  }
  check_ui_render_limits(*root, collector, path, 0, false);
}

}  // namespace

std::string scan_ui_sources(const std::string& project_root) {
  UiDiagnosticCollector collector;
  collector.root = fs::path(project_root).lexically_normal();
  std::vector<fs::path> files;
  std::error_code ec;
  // Without options: links to folders are not followed; the first error
  // ends the walk, and what was found until then is still examined.
  fs::recursive_directory_iterator it(collector.root, ec);
  const fs::recursive_directory_iterator end;
  while (!ec && it != end) {
    std::error_code status_ec;
    const fs::file_status status = it->status(status_ec);
    if (fs::is_directory(status)) {
      if (skipped_directory(it->path())) it.disable_recursion_pending();
    } else if (fs::is_regular_file(status)) {
      const fs::path ext = it->path().extension();
      if (ext == ".html" || ext == ".css") files.push_back(it->path());
    }
    it.increment(ec);
  }
  {
    SinkScope scope(collector);
    if (ec)
      write_ui_diagnostic_json(collector, "error", "ui.source_scan", ec.message(), collector.root.string(), {});
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      const std::string path = file.string();
      if (file.extension() == ".css")
        scan_css(collector, path);
      else
        scan_html(collector, path);
    }
  }
  JsonLine report;
  report.integer("checked_files", static_cast<int64_t>(files.size()))
      .raw("diagnostics", ui_diagnostics_json(collector.diagnostics))
      .boolean("headless", true)
      .boolean("ok", ui_diagnostics_ok(collector.diagnostics))
      .integer("version", 1);
  return report.build();
}

}  // namespace game
