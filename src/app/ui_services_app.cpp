#include "app/ui_services_app.h"

#include <SDL2/SDL_keyboard.h>

#include "app/window_host_services.h"
#include "loader/scene_loader.h"
#include "ui/ui_services.h"

namespace game {

namespace {

class AppUiWindowServices final : public UiWindowServices {
 public:
  void stop_text_input() override { SDL_StopTextInput(); }
  bool prefers_reduced_motion() const override { return game::prefers_reduced_motion(); }
};

// Handler calls reach the script host through here once UI events land.
class AppUiScriptHost final : public UiScriptHost {};

}  // namespace

void install_ui_services(SceneLoader& loader) {
  // Process-long: roots keep the pointers for as long as they live.
  static AppUiWindowServices window;
  static AppUiScriptHost script_host;
  loader.set_ui_services(&script_host, &window);
}

}  // namespace game
