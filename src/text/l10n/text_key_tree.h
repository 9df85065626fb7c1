#pragma once
// The tree of dotted catalogue keys from which the script table `Text` is
// built: "menu.start" is the leaf start under the namespace menu.
#include <map>
#include <string>

namespace game {

struct TextKeyNode {
  TextKeyNode() = default;
  // Frees the subtree without recursion: a key of thousands of dots nests as
  // deep.
  ~TextKeyNode();
  TextKeyNode(TextKeyNode&&) = default;
  TextKeyNode& operator=(TextKeyNode&&) = default;

  std::map<std::string, TextKeyNode> children;
  std::string key;  // the full key of a leaf; empty for a namespace
};

// Adds `key` (split at every "."; empty segments stay). False when the key
// or one of its namespaces collides with an existing leaf or namespace.
bool insert_text_key(TextKeyNode& root, const std::string& key);

}  // namespace game
