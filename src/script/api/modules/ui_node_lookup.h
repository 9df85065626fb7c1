#pragma once
// The UI side of the script layer's node questions: an element by its id,
// the data-ref elements a script binds, and the class names of UI widgets.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace game {

class Node;
class SceneTree;
class UINode;

// The node itself, then its UI children depth first in order; a non-UI child
// and everything below it is skipped. The first exact "id" match wins.
UINode* find_ui_node_by_id(Node* node, std::string_view id);

// data-ref name to element, first in walk order winning; component roots
// below the start contribute their own data-ref but nothing inside them.
std::vector<std::pair<std::string, Node*>> collect_ui_data_refs(Node* start);

// The most specific UI class name of the node, or null for a non-UI node.
const char* ui_node_type_name(Node* node);
// The class test over the whole class-name table (UI classes by cast).
bool ui_node_is_of_type(Node* node, const std::string& class_name);

// Engine.find_ui: the first UI node in the tree with the id, pre-order. The
// answer is cached per id; a miss is searched again once nodes entered or
// left the tree, a hit once its node left or lost the id.
Node* find_ui_in_tree(SceneTree& tree, const std::string& id);
// The cache is emptied when it holds this many ids.
inline constexpr size_t kFindUiCacheLimit = 1024;
// An id attribute changed: the old id (null when there was none) and the new
// one are searched again.
void forget_find_ui_ids(SceneTree& tree, const std::string* old_id, const std::string& new_id);

// Installs the namer, the data-ref collector and the find_ui lookup.
void install_ui_node_lookups();

}  // namespace game
