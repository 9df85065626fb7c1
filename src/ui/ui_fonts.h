#pragma once
// Font size, line height and length context of every node, resolved from
// the root down before each layout, and the face a node's font settings pick.
#include <array>

#include "ui/css/css_length.h"

namespace game {

class Renderer;
class UINode;

// The node's eight length-context floats as the length resolver takes them.
CssLengthContext to_css_length_context(const std::array<float, 8>& context);
std::array<float, 8> from_css_length_context(const CssLengthContext& context);

// The font-family name, weight (400 when unset) and italic flag through the
// renderer's font library; generic families and unknown names give the
// default face.
int resolve_font_family(Renderer& renderer, const UINode& node);

// Whether a family name stands for no family in particular.
bool is_generic_font_family(const char* name);

// Whether a layout may skip the style copy of a node whose record shows the
// copy would change nothing, and read only the font fields the record names
// (on by default; off, every processed node is copied and read in full, as a
// reference for tests).
void set_ui_style_copy_records_enabled(bool enabled);

}  // namespace game
