#pragma once
// The debug dump of a UI tree: one info log line per node, depth first.

namespace game {

class UINode;

// "<Tag id=\"..\" class=\"..\">text [x,y wxh]</Tag>", two spaces per level.
void dump_ui_tree(const UINode& node, int depth);

}  // namespace game
