/*
 * Builds small node trees for cascade tests without loading a document. NodeShape carries one
 * element's data, fill copies it into a node, and make_root and add both go through fill. The root
 * holds the sheets, theme and media context, so cascade needs just the root; it runs once the tree
 * is built and before dump reads a style back.
 */
#pragma once
// Small UI trees built in code for the cascade tests.
#include <initializer_list>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "ui/css/cascade/css_stylesheet.h"
#include "ui/css/ui_style.h"
#include "ui/style/ui_cascade.h"
#include "ui/ui_node.h"

namespace game::ui_test {

struct NodeShape {
  NodeShape(std::string t = "", std::string i = "", std::string c = "", std::string st = "", uint8_t bits = 0,
       bool anon = false)
      : tag(std::move(t)), id(std::move(i)), cls(std::move(c)), style(std::move(st)), state(bits), anonymous(anon) {}
  std::string tag;
  std::string id;
  std::string cls;
  std::string style;
  uint8_t state = 0;
  bool anonymous = false;
};

inline void fill(UINode& n, const NodeShape& s) {
  n.attributes["__tag"] = s.tag;
  if (!s.id.empty()) n.attributes["id"] = s.id;
  if (!s.style.empty()) n.attributes["style"] = s.style;
  if (s.anonymous) n.attributes["__inline_anonymous"] = "1";
  std::string word;
  // The added space flushes the last word: "a b" gives a and b. Empty words are skipped, so an
  // empty class string or doubled spaces add no class.
  for (char c : s.cls + " ") {
    if (c == ' ') {
      if (!word.empty()) n.classes.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  n.state_flags = s.state;
  n.document_path = "ui/doc.html";
}

// The parent owns the child; the returned pointer is borrowed.
inline UINode* add(UINode& parent, const NodeShape& s) {
  auto child = std::make_unique<UINode>();
  fill(*child, s);
  return static_cast<UINode*>(parent.add_child(std::move(child)));
}

inline std::unique_ptr<UIRoot> make_root(std::initializer_list<const char*> sheets, const NodeShape& s = {"body"}) {
  auto root = std::make_unique<UIRoot>();
  fill(*root, s);
  int i = 0;
  // Sheets keep the list's order and are named ui/s0.css, ui/s1.css and so on.
  for (const char* text : sheets) root->stylesheets.push_back(parse_stylesheet(text, "ui/s" + std::to_string(i++) + ".css"));
  return root;
}

inline void cascade(UIRoot& root) { apply_stylesheet_to_node(root.sheet_list(), &root.theme, root, root.media_context); }

inline nlohmann::json dump(const UINode& n) { return nlohmann::json::parse(ui_style_to_json(n.style)); }
inline nlohmann::json px(float v) { return {{"unit", "Px"}, {"value", v}}; }

}  // namespace game::ui_test
