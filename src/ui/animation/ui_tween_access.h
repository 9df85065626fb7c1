#pragma once
// How tweens reach UI nodes: one reader and one writer of the UI property
// ids (opacity, the script effect transform, box lengths, flex factors and
// colours), handed to the tween engine at start-up.
#include <cstdint>

#include "anim/tween_types.h"
#include "ui/css/ui_style.h"

namespace game {

class Node;
class UINode;

// False when the node is no UI node or the id is not a UI property.
bool get_ui_tween_property(Node& node, uint16_t property_id, TweenValue& out);
bool set_ui_tween_property(Node& node, uint16_t property_id, const TweenValue& value);

// Replaces a computed length with a plain pixel length; the first also marks
// the node's document for a new layout.
void set_style_length_px(UINode& node, UiLen& length, float value);
void set_style_length_px_no_relayout(UiLen& length, float value);

// Installs the two functions above as the tween engine's UI hooks.
void set_ui_tween_property_hooks();

}  // namespace game
