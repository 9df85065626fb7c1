#pragma once
// What a UI document needs of the layers above it, as small interfaces the
// application fills: the script host serves handler calls, the window serves
// text input and the mapping of pointer positions to canvas pixels. The UI
// library includes no app or script header.
#include <cstdint>
#include <string>

#include "core/math/vec2.h"
#include "renderer/render_types.h"

namespace game {

class Renderer;
class UINode;
struct TextInputAttributes;

// The table a handler receives, built on the script side: pointer, hover,
// focus and escape handlers get type, x, y, button, tag, id and target;
// change and submit handlers get type, the node's value, tag, id and target.
struct UiHandlerEvent {
  enum class Table : uint8_t { Input, Change, Animation, Transition };
  enum class Value : uint8_t { None, Text, Number, Checked };
  Table table = Table::Input;
  const char* type = "";
  float x = 0;
  float y = 0;
  int64_t button = 0;
  UINode* node = nullptr;
  Value value_kind = Value::None;
  std::string text_value;
  double number_value = 0;
  bool checked = false;
  // Animation tables: name and iter; transition tables: propertyName (in
  // `name`) and elapsedTime.
  std::string name;
  int64_t iteration = 0;
  double elapsed = 0;
};

enum class UiHandlerCall : uint8_t { NotFunction, Called, Raised };

class UiScriptHost {
 public:
  virtual ~UiScriptHost() = default;
  // False without a Luau state: handlers then silently do nothing.
  virtual bool ready() const { return false; }
  // The script of an absolute path, loaded once and cached by the host;
  // null when it does not load (the host logs why).
  virtual const void* load_handler_script(const std::string& /*resolved_path*/) { return nullptr; }
  // Calls the field `function` of the script's returned table with the
  // event table; `error` holds the message of a raised error ("(no
  // message)" when the error value is not a string).
  virtual UiHandlerCall call_handler(const void* /*script*/, const std::string& /*function*/,
                                     const UiHandlerEvent& /*event*/, std::string& /*error*/) {
    return UiHandlerCall::NotFunction;
  }
  // Calls the method `method` of the script instance of `component` with the
  // instance and the event table (the handler receives self and the event);
  // NotFunction when the instance has no such function.
  virtual UiHandlerCall call_component_method(UINode& /*component*/, const std::string& /*method*/,
                                              const UiHandlerEvent& /*event*/, std::string& /*error*/) {
    return UiHandlerCall::NotFunction;
  }
};

class UiWindowServices {
 public:
  virtual ~UiWindowServices() = default;
  // Ends the text-input session of the focused input.
  virtual void stop_text_input() = 0;
  // Starts the text-input session when an input takes focus, told the
  // input's value, caret, selection and input attributes.
  virtual void start_text_input(const TextInputAttributes& /*input*/) {}
  // The player's reduced-motion preference, for prefers-reduced-motion.
  virtual bool prefers_reduced_motion() const { return false; }
  // A window point (in points) in the logical pixels of a canvas layer, and
  // back. False, with the point unchanged, without a window of positive size.
  virtual bool window_to_canvas(int32_t /*layer*/, Vec2& /*point*/) { return false; }
  virtual bool canvas_to_window(int32_t /*layer*/, Vec2& /*point*/) { return false; }
  // Where the IME candidate window goes, in window points.
  virtual void set_text_input_area(const Rect2& /*rect*/) {}
  // The system clipboard. False when it cannot be read.
  virtual bool read_clipboard(std::string& out);
  virtual void write_clipboard(const std::string& text);
};

// Handed to a root by whoever spawns it, before it enters a tree.
struct UiLoaderContext {
  UiScriptHost* script_host = nullptr;
  Renderer* renderer = nullptr;
  UiWindowServices* window = nullptr;
};

}  // namespace game
