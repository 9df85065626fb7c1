#pragma once
// The style sheets and utility theme of one document load, in the order the
// cascade takes them: linked sheets after the sheets they import, then the
// style blocks; the theme from the nearest tailwind.config.json.
#include <string>
#include <unordered_set>
#include <vector>

#include "ui/css/cascade/css_stylesheet.h"
#include "ui/css/utilities/tailwind_theme.h"

struct GumboInternalNode;

namespace game {

struct DocumentContext;

// Links and style blocks outside the body, depth first.
void collect_linked_stylesheets(const GumboInternalNode* document, DocumentContext& context);
std::string resolve_stylesheet_href(const std::string& base_dir, const std::string& href);
// Appends the file's sheet after those it imports; each path is tried once
// per load (`visited`, compared as written).
void load_stylesheet_recursive(const std::string& path, std::vector<CssStylesheet>& sheets,
                               std::unordered_set<std::string>& visited);
// False for a path outside the project: absolute outside every known root,
// or climbing out once "." and ".." are folded. Such a file is never read.
bool ui_path_inside_project(const std::string& path);

struct DocumentStyles {
  std::vector<CssStylesheet> sheets;
  TailwindTheme theme;
  std::string theme_path;  // empty when the default theme is used
};
// Steps 1 to 5 of a load's styling: sheets, blocks, theme, @apply.
DocumentStyles gather_document_styles(const DocumentContext& context);
// The theme config files a document looks for, nearest first.
std::vector<std::string> theme_config_candidates(const std::string& base_dir);

}  // namespace game
