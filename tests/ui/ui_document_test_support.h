#pragma once
// A throw-away project for document tests, the UI diagnostics a load
// flushes, and a body built straight from gumbo (before any cascade).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gumbo.h>

#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "testkit/temp_dir.h"
#include "ui/css/reports/ui_diagnostics.h"
#include "ui/document/html_loader.h"

namespace game::ui_doc_test {

// Every aggregate flushed while alive: its path, unsupported tags and
// stylesheet failures.
struct DiagnosticsSink {
  struct Flush {
    std::string path;
    std::vector<std::string> tags;
    std::vector<std::string> sheet_failures;
    std::vector<std::string> unsupported_properties;
  };
  std::vector<Flush> flushes;

  // Notes left by earlier work are dropped first.
  DiagnosticsSink() {
    take_ui_diagnostics();
    set_ui_diagnostic_sink(&DiagnosticsSink::receive, this);
  }
  ~DiagnosticsSink() { set_ui_diagnostic_sink(nullptr, nullptr); }

  static void receive(const UiDiagnosticAggregate& a, std::string_view path, void* context) {
    Flush f;
    f.path = std::string(path);
    f.tags = a.plain_panel_tags;
    for (const UiIssueEntry& e : a.stylesheet_failures)
      for (const std::string& s : e.sources) f.sheet_failures.push_back(s);
    for (const UiIssueEntry& e : a.unsupported_properties) f.unsupported_properties.push_back(e.name);
    static_cast<DiagnosticsSink*>(context)->flushes.push_back(std::move(f));
  }
  std::vector<std::string> all_tags() const {
    std::vector<std::string> out;
    for (const Flush& f : flushes) out.insert(out.end(), f.tags.begin(), f.tags.end());
    return out;
  }
  std::vector<std::string> all_sheet_failures() const {
    std::vector<std::string> out;
    for (const Flush& f : flushes) out.insert(out.end(), f.sheet_failures.begin(), f.sheet_failures.end());
    return out;
  }
};

// The body of `html` built by the loader's element builder, before styling.
inline std::unique_ptr<UINode> build_body(const std::string& html, DocumentContext* out_context = nullptr) {
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
  const GumboNode* body = nullptr;
  const GumboNode* html_el = output->root;
  for (unsigned i = 0; i < html_el->v.element.children.length; ++i) {
    const auto* c = static_cast<const GumboNode*>(html_el->v.element.children.data[i]);
    if (c->type == GUMBO_NODE_ELEMENT && c->v.element.tag == GUMBO_TAG_BODY) body = c;
  }
  DocumentContext ctx;
  ctx.document_path = "ui/doc.html";
  ctx.base_dir = "ui";
  std::unique_ptr<UINode> node = body ? HtmlLoader::build_node(body, ctx) : nullptr;
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  if (out_context) *out_context = ctx;
  return node;
}

inline UINode* ui_child(Node* n, size_t i) { return dynamic_cast<UINode*>(n->child(i)); }

// A project folder whose files the asset sources read.
class ProjectDir {
 public:
  ProjectDir() {
    unsetenv(kAssetOverrideEnv);
    root_ = std::filesystem::canonical(dir_.path()).string() + "/";
    set_project_roots({.project = root_, .base = ""});
    AssetResolver::instance().set_roots({}, {}, {root_});
  }
  void write(const std::string& relative, const std::string& text) const { dir_.write(relative, text); }
  const std::string& root() const { return root_; }

 private:
  testkit::TempDir dir_;
  std::string root_;
};

}  // namespace game::ui_doc_test
