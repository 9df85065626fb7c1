#pragma once
// One UI document, HTML text and the path it came from, into a tree of UI
// widgets under a UIRoot: components expanded, parsed as a whole HTML5
// document, elements mapped to widget classes, attributes copied, loose text
// turned into text nodes, layer attributes read, style sheets and theme
// gathered and cascaded. Keeps nothing between loads; main thread only.
#include <memory>
#include <string>
#include <vector>

#include "ui/ui_node.h"

struct GumboInternalNode;

namespace game {

class UIImage;

// One load's view of its document.
struct DocumentContext {
  std::string base_dir;  // the path before its last "/"; empty without one
  std::string document_path;
  std::vector<std::string> stylesheet_hrefs;  // document order
  std::vector<std::string> style_texts;       // document order
  // Elements nested deeper than the loader builds were met (warned once).
  bool depth_warned = false;
};

// The markup and intrinsic size of an inline <svg>.
struct InlineSvg {
  std::string markup;
  float width = 24;
  float height = 24;
};

// Elements nested deeper than this are not built, so no document can
// exhaust the stack of the passes that recurse over the tree.
inline constexpr int kMaxDocumentDepth = 512;

class HtmlLoader {
 public:
  // Null on failure (logged). `quiet` leaves out the unresolved-class report.
  static std::unique_ptr<UIRoot> load(const std::string& html, const std::string& path, bool quiet = false);
  // Reads the file through the asset sources first.
  static std::unique_ptr<UIRoot> load_file(const std::string& path);
  // Custom elements replaced by their components' markup (see
  // ui_components.h); `files`, when given, receives every component file the
  // expansion read. False (logged) when the expansion fails.
  static bool expand_components_in(const std::string& html, const std::string& path, std::string& expanded,
                                   std::vector<std::string>* files);
  static bool expand_components(const std::string& html, const std::string& path, std::string& expanded);
  // Null for an element that makes no node.
  static std::unique_ptr<UINode> build_node(const GumboInternalNode* element, DocumentContext& context,
                                            int depth = 0);
};

// Layer attributes of the document's body on its root.
void read_layer_attributes(UIRoot& root);
InlineSvg read_inline_svg(const GumboInternalNode* svg);

std::string escape_html_attribute(const std::string& text);
std::string escape_html_text(const std::string& text);
// Every run of HTML white space becomes one space; leading white space and
// trailing spaces go.
std::string normalize_html_text(const std::string& text);

}  // namespace game
