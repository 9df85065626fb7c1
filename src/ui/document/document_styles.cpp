/*
 * Gathers the style sheets and utility theme that a document load needs. The tree walk stores
 * hrefs and style texts in the DocumentContext; gather_document_styles then loads the linked
 * sheets with their imports, parses the style blocks and picks a theme config. The @apply
 * expansion comes last because it needs both the sheets and the theme. Sheet files and theme
 * candidates must pass ui_path_inside_project before they are opened.
 */
#include "ui/document/document_styles.h"

#include <filesystem>
#include <utility>

#include <gumbo.h>

#include "assets/asset_paths.h"
#include "assets/asset_read.h"
#include "assets/asset_resolver.h"
#include "platform/log.h"
#include "ui/css/reports/ui_diagnostics.h"
#include "ui/document/html_loader.h"
#include "ui/ui_seams.h"
#include "ui/css/utilities/utility_variants.h"

namespace game {

namespace {

const GumboAttribute* attr(const GumboNode* n, const char* name) {
  return gumbo_get_attribute(&n->v.element.attributes, name);
}

std::string child_text(const GumboNode* n) {
  std::string out;
  const GumboVector& kids = n->v.element.children;
  for (unsigned i = 0; i < kids.length; ++i) {
    const auto* c = static_cast<const GumboNode*>(kids.data[i]);
    if (c->type == GUMBO_NODE_TEXT || c->type == GUMBO_NODE_CDATA || c->type == GUMBO_NODE_WHITESPACE)
      out += c->v.text.text;
  }
  return out;
}

}  // namespace

void collect_linked_stylesheets(const GumboNode* document, DocumentContext& context) {
  // An explicit stack: the walk must not recurse as deep as a document nests.
  std::vector<const GumboNode*> stack{document};
  while (!stack.empty()) {
    const GumboNode* n = stack.back();
    stack.pop_back();
    if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_TEMPLATE && n->type != GUMBO_NODE_DOCUMENT) continue;
    const GumboVector* kids = nullptr;
    if (n->type == GUMBO_NODE_DOCUMENT) {
      kids = &n->v.document.children;
    } else {
      const GumboTag tag = n->v.element.tag;
      // The body is left out because HtmlLoader::build_node collects its links and style blocks
      // into the same context; walking it here would list them twice.
      if (tag == GUMBO_TAG_BODY) continue;
      if (tag == GUMBO_TAG_LINK) {
        const GumboAttribute* rel = attr(n, "rel");
        const GumboAttribute* href = attr(n, "href");
        if (rel && href && std::string(rel->value) == "stylesheet") context.stylesheet_hrefs.emplace_back(href->value);
        continue;
      }
      if (tag == GUMBO_TAG_STYLE) {
        context.style_texts.push_back(child_text(n));
        continue;
      }
      kids = &n->v.element.children;
    }
    // Pushed in reverse so the first child is popped first. The sheets then keep document order,
    // on which the cascade depends.
    for (unsigned i = kids->length; i-- > 0;) stack.push_back(static_cast<const GumboNode*>(kids->data[i]));
  }
}

// With base `ui/menus`, `a.css` becomes `ui/menus/a.css`. An href with a leading slash, or any
// href when the base is empty, is returned unchanged.
std::string resolve_stylesheet_href(const std::string& base_dir, const std::string& href) {
  if (href.empty() || href.front() == '/' || base_dir.empty()) return href;
  if (base_dir.back() == '/') return base_dir + href;
  return base_dir + "/" + href;
}

bool ui_path_inside_project(const std::string& path) {
  if (path.empty()) return false;
  if (!is_absolute_path(path)) return !normalize_pak_path(path).empty();
  // The folding works on the text alone, so `/proj/../x` is tested as `/x` and cannot pass by its
  // prefix.
  const std::string folded = std::filesystem::path(path).lexically_normal().generic_string();
  AssetResolver& resolver = AssetResolver::instance();
  if (!resolver.configured()) resolver.refresh();
  return is_under_known_root(folded);
}

void load_stylesheet_recursive(const std::string& path, std::vector<CssStylesheet>& sheets,
                               std::unordered_set<std::string>& visited) {
  // Marked before the file is read, so sheets that import each other end the recursion, and a path
  // that fails is reported once per load.
  if (!visited.insert(path).second) return;
  std::string text;
  if (!ui_path_inside_project(path) || !read_asset_text(path, text)) {
    note_stylesheet_issue("stylesheet not readable", path);
    platform::log_error("HtmlLoader: failed to read CSS '%s'", path.c_str());
    return;
  }
  CssStylesheet sheet = parse_stylesheet(text, path);
  const std::vector<std::string> imports = sheet.imports;
  for (const std::string& target : imports) load_stylesheet_recursive(target, sheets, visited);
  sheets.push_back(std::move(sheet));
}

// For `ui/menus` the candidates are `ui/menus/tailwind.config.json` and then
// `ui/tailwind.config.json`. A base without a slash gives one candidate, an empty base none.
std::vector<std::string> theme_config_candidates(const std::string& base_dir) {
  std::vector<std::string> out;
  if (base_dir.empty()) return out;
  out.push_back(base_dir + "/tailwind.config.json");
  if (const size_t slash = base_dir.rfind('/'); slash != std::string::npos)
    out.push_back(base_dir.substr(0, slash) + "/tailwind.config.json");
  return out;
}

DocumentStyles gather_document_styles(const DocumentContext& context) {
  DocumentStyles out;
  std::unordered_set<std::string> visited;
  for (const std::string& href : context.stylesheet_hrefs)
    load_stylesheet_recursive(resolve_stylesheet_href(context.base_dir, href), out.sheets, visited);
  for (const std::string& block : context.style_texts) {
    // Parsed under the document's path so its URLs and notes refer to it;
    // its @import rules are not followed.
    CssStylesheet sheet = parse_stylesheet(block, context.document_path);
    // An empty source marks a sheet that has no file of its own; HtmlLoader::load skips such
    // sheets when it fills the root's source_files.
    sheet.source.clear();
    out.sheets.push_back(std::move(sheet));
  }
  // The lookup stops at the project: a folder above it is not searched.
  for (const std::string& candidate : theme_config_candidates(context.base_dir)) {
    // A candidate that is outside the project or absent is passed over without a message, and the
    // next one is tried.
    if (!ui_path_inside_project(candidate) || !asset_exists(candidate)) continue;
    out.theme = load_tailwind_theme(candidate);
    out.theme_path = candidate;
    break;
  }
  // Must follow the theme lookup, since the expansion reads the theme, and it covers linked
  // sheets, imports and style blocks alike.
  for (CssStylesheet& sheet : out.sheets) expand_apply_rules(sheet, &out.theme);
  return out;
}

}  // namespace game
