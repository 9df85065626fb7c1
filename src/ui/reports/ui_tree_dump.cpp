/*
 * Logs a node tree depth first, one log call per node and each parent before its children, with
 * two spaces of indent per level. Every call builds its parts from the node alone and passes down
 * only the depth.
 */
#include "ui/reports/ui_tree_dump.h"

#include <cstdio>
#include <string>

#include "platform/log.h"
#include "ui/ui_node.h"

namespace game {

void dump_ui_tree(const UINode& node, int depth) {
  // A negative depth indents like zero, which also keeps the cast to an unsigned size from turning
  // it into a huge count.
  const std::string indent(static_cast<size_t>(depth < 0 ? 0 : depth) * 2, ' ');
  const char* tag = node.class_name();
  std::string id_part;
  if (const std::string* id = node.find_attribute("id")) id_part = " id=\"" + *id + "\"";
  std::string class_part;
  if (!node.classes.empty()) {
    class_part = " class=\"";
    for (size_t i = 0; i < node.classes.size(); ++i) {
      if (i > 0) class_part += ' ';
      class_part += node.classes[i];
    }
    class_part += '"';
  }
  // Stays empty for a node without a flex node, so no box is printed.
  char rect[80] = "";
  if (node.flex_node) {
    const UiRect box = node.layout_box();
    std::snprintf(rect, sizeof rect, " [%.0f,%.0f %.0fx%.0f]", static_cast<double>(box.x), static_cast<double>(box.y),
                  static_cast<double>(box.width), static_cast<double>(box.height));
  }
  // With text, the box follows it before the closing tag, as in "hi [0,0 100x20]"; without text no
  // closing tag is written.
  if (!node.text.empty()) {
    platform::log_info("%s<%s%s%s>%s%s</%s>", indent.c_str(), tag, id_part.c_str(), class_part.c_str(),
                       node.text.c_str(), rect, tag);
  } else {
    platform::log_info("%s<%s%s%s>%s", indent.c_str(), tag, id_part.c_str(), class_part.c_str(), rect);
  }
  for (const auto& c : node.children())
    if (const auto* child = dynamic_cast<const UINode*>(c.get())) dump_ui_tree(*child, depth + 1);
}

}  // namespace game
