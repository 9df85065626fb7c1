#include "platform/log.h"

int main(int, char**) {
  game::platform::install_log_output();
  game::platform::log_info("[app] tavric: start-up is not built yet");
  return 0;
}
