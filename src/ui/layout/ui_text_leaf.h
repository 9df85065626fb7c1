#pragma once
// Text leaves: which string a node shows, script-side text access, and the
// flex measure function that breaks a leaf's text into lines for a width.
#include <string>

#include "ui/flex/node.h"

namespace game {

class Renderer;
class UINode;
struct UIStyle;

// The renderer measure functions use; the layout pass sets it around a
// layout (thread-local: a measure never sees another thread's renderer).
void set_current_text_renderer(Renderer* renderer);
Renderer* current_text_renderer();

// The measure function of text leaves (the UI node is the flex node's
// context); it stores the broken lines in the node.
flex::Size measure_text_leaf(flex::Node* node, float width, flex::MeasureMode width_mode, float height,
                             flex::MeasureMode height_mode);

// The set-up walk's step for a text leaf, once its face and font metrics are
// set: compares the measure key with the leaf's text and settings, keeps the
// new key and drops the lines when they differ (true: the leaf must be
// measured again), and leaves the settings a line break reads for the layout
// running on this thread.
bool set_up_text_leaf(UINode& node);
// The node is no text leaf (any more): the next set-up finds a new key.
void reset_text_leaf_key(UINode& node);
// Whether the style sets any of the text settings a leaf's set-up reads
// from it; the style copy records the answer for the set-up.
bool style_sets_text_settings(const UIStyle& style);

// Whether a node's text was cut at its last layout: a paragraph laid out
// inline answers with its inline layout's clamp or ellipsis; another node
// when a line clamp dropped lines, or when it ends overflowing text with an
// ellipsis and its text is wider than its content box. False before layout.
bool ui_text_truncated(const UINode& node);

}  // namespace game
