#pragma once
// The content steps of the UI drawing pass: the picture of an image, the
// text of a text node (its wrapped lines with alignment, decoration and
// ellipsis) and what an input shows (value or placeholder, composition,
// selection, the blinking caret, horizontal scrolling and the caret
// rectangle the IME candidate window follows).
#include <string>

#include "renderer/renderer_records.h"
#include "ui/css/ui_style.h"
#include "ui/draw/ui_draw.h"

namespace game {

class Renderer;
class UINode;
class UIImage;
class UIInput;

// Up to four text-shadow layers, lengths times `scale`, alphas times `opacity`.
void collect_shadow_layers(const UIStyle& style, const CssLengthContext& ctx, float scale, float opacity,
                           UITextStyle& out);
// The longest prefix (at character boundaries, trailing spaces dropped) that
// fits `max_width` with "…" appended; the ellipsis alone when nothing fits.
std::string ellipsize_text(Renderer& renderer, const std::string& line, float font_size, float max_width, int face,
                           float letter_spacing);
// `value` with `composition` inserted at min(caret, its length).
std::string compose_ime_text(const std::string& value, const std::string& composition, uint64_t caret);

void draw_node_image(Renderer& renderer, UIImage& image, const UIPlacement& placement, float opacity,
                     const CssLengthContext& ctx);
// The node's own text, or an input's.
void draw_node_text(Renderer& renderer, UINode& node, const UIPlacement& placement, float opacity,
                    const CssLengthContext& ctx);

}  // namespace game
