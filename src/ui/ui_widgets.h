#pragma once
// The widget classes of UI documents. Panels, scroll views, texts (also line
// breaks), buttons and checkboxes differ only in their class; inputs,
// sliders and images carry fields of their own.
#include <array>
#include <cstdint>
#include <string>

#include "ui/ui_node.h"

namespace game {

class UIPanel : public UINode {
 public:
  // A panel that scrolls on either axis reports itself as a scroll view.
  const char* class_name() const override { return scrolls_x() || scrolls_y() ? "UIScrollView" : "UIPanel"; }
};

class UIScrollView : public UIPanel {
 public:
  const char* class_name() const override { return "UIScrollView"; }
};

class UIText : public UINode {
 public:
  const char* class_name() const override { return "UIText"; }
};

class UIButton : public UINode {
 public:
  const char* class_name() const override { return "UIButton"; }
};

class UICheckbox : public UINode {
 public:
  const char* class_name() const override { return "UICheckbox"; }
};

class UIInput final : public UINode {
 public:
  const char* class_name() const override { return "UIInput"; }

  std::string value;
  std::string placeholder;
  // Byte offsets into `value`; the selection lies between them.
  uint64_t caret = 0;
  uint64_t anchor = 0;
  float text_scroll = 0;
  std::string composition;  // being composed by an input method
  uint64_t composition_start = 0;
  uint64_t composition_length = 0;
  std::array<float, 4> caret_rect{};
  uint8_t caret_rect_valid = 0;
  Vec2 pending_click{0, 0};
  uint8_t pending_click_set = 0;

  // After `value` was replaced: the shown text follows it; the caret goes to
  // the end unless `keep_caret`.
  void set_value(bool keep_caret);
  // The IME's preedit text; `start` and `length` count characters, a
  // negative start puts the IME cursor at the end.
  void set_composition(const std::string& text, int64_t start, int64_t length);
};

class UISlider : public UINode {
 public:
  const char* class_name() const override { return "UISlider"; }

  float min = 0;
  float max = 100;
  float step = 1;
  float value = 0;

  // After `value` changed: the node's text shows it.
  void sync_value_text();
};

class UIImage final : public UINode {
 public:
  const char* class_name() const override { return "UIImage"; }

  std::string src;
  std::string alt;
  std::string shader;
  std::array<float, 4> shader_params{};
  const Texture* texture = nullptr;
  std::string svg_source;  // inline <svg> markup
  float svg_width = 0;
  float svg_height = 0;
  // The rasterised SVG used currentColor: drawing tints it with the text colour.
  uint8_t tint_with_text_color = 0;
};

// What the text-input service is told about the focused input.
struct TextInputAttributes {
  std::string value;
  // In code points.
  uint64_t caret = 0;
  uint64_t selection_start = 0;
  uint64_t selection_end = 0;
  std::string type;
  std::string inputmode;
  std::string enterkeyhint;
  std::string autocapitalize;
  std::string autocomplete;
};

// Clamps the input's caret and anchor first.
TextInputAttributes read_input_attributes(UIInput& input);

}  // namespace game
