#pragma once
// What a UI document needs of the layers above it, as small interfaces the
// application fills: the script host serves handler calls, the window serves
// text input and the mapping of pointer positions to canvas pixels. The UI
// library includes no app or script header.
namespace game {

class Renderer;

class UiScriptHost {
 public:
  virtual ~UiScriptHost() = default;
};

class UiWindowServices {
 public:
  virtual ~UiWindowServices() = default;
  // Ends the text-input session of the focused input.
  virtual void stop_text_input() = 0;
  // The player's reduced-motion preference, for prefers-reduced-motion.
  virtual bool prefers_reduced_motion() const { return false; }
};

// Handed to a root by whoever spawns it, before it enters a tree.
struct UiLoaderContext {
  UiScriptHost* script_host = nullptr;
  Renderer* renderer = nullptr;
  UiWindowServices* window = nullptr;
};

}  // namespace game
