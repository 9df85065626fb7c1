#pragma once
// Inline formatting contexts: a paragraph whose children are all inline
// elements is one flex leaf; its subtree becomes runs, the runs are broken
// into lines (cached by width) and the lines are read back into a box per
// line for every element.
#include "ui/flex/node.h"
#include "ui/layout/inline_layout.h"

namespace game {

class Renderer;
class UINode;

// Turns `node` into a context: runs, fonts and parameters rebuilt, the
// cache updated (the flex node is dirtied only when they changed) and the
// measure and baseline functions installed.
void setup_inline_context(UINode& node, Renderer& renderer);
// Drops a former context's runs, participants and cache.
void clear_inline_context(UINode& node);
// Appends the runs of `node` and its subtree to `context`.
void build_inline_runs(UINode& context, UINode& node, Renderer& renderer, float parent_shift);
// The layout of the context's runs at `width` (negative: unbounded), from
// the cache when it holds that width.
const InlineLayout& layout_inline_content(UINode& context, Renderer& renderer, float width, bool ellipsis);
flex::Size measure_inline_node(flex::Node* node, float width, flex::MeasureMode width_mode, float height,
                               flex::MeasureMode height_mode);
// The first baseline of a node from the top of its border box.
float ui_node_baseline(UINode& node, float box_height);
float baseline_ui_node(flex::Node* node, float width, float height);
// After the flex calculation: the lines at the content width, a rectangle
// per line for every participant and its fixed box.
void read_back_inline_context(UINode& context, Renderer& renderer);

}  // namespace game
