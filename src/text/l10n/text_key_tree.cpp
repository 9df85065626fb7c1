/*
 * Builds a tree from dotted keys, one level per segment, and tears it down with an explicit work
 * list in place of nested destructor calls.
 */
#include "text/l10n/text_key_tree.h"

#include <utility>
#include <vector>

namespace game {

TextKeyNode::~TextKeyNode() {
  std::vector<std::map<std::string, TextKeyNode>> pending;
  pending.push_back(std::move(children));
  children.clear();
  while (!pending.empty()) {
    std::map<std::string, TextKeyNode> level = std::move(pending.back());
    pending.pop_back();
    for (auto& entry : level) {
      if (!entry.second.children.empty()) {
        // Taking the grandchildren out before `level` is destroyed is what keeps each nested
        // destructor call shallow.
        pending.push_back(std::move(entry.second.children));
        entry.second.children.clear();
      }
    }
  }  // each level's nodes die childless
}

bool insert_text_key(TextKeyNode& root, const std::string& key) {
  TextKeyNode* node = &root;
  size_t start = 0;
  while (true) {
    const size_t dot = key.find('.', start);
    const std::string segment = key.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // Creates missing nodes on the way down. A collision can only occur at a node that existed
    // before, so a rejected key leaves the tree unchanged.
    TextKeyNode& child = node->children[segment];
    if (dot == std::string::npos) {
      if (!child.children.empty() || !child.key.empty()) return false;
      child.key = key;
      return true;
    }
    if (!child.key.empty()) return false;
    node = &child;
    start = dot + 1;
  }
}

}  // namespace game
