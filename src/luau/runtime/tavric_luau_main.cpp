// build/tavric-luau FILE...: runs Luau scripts on the engine's script runtime
// (the same libraries game scripts see, without the engine's globals).
#include <cstdio>
#include <string>

#include "luau/runtime/script_runner.h"
#include "platform/log.h"

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs("usage: tavric-luau FILE...\nRuns each Luau file on the engine's Luau layer (its libraries, without "
               "the engine's globals); status 1 when one fails.\n",
               stdout);
    return 0;
  }
  if (argc < 2) {
    game::platform::log_error("usage: tavric-luau FILE...");
    return 2;
  }
  game::luau::ScriptRunner runner;
  if (!runner.ok()) {
    game::platform::log_error("tavric-luau: cannot create the Luau state");
    return 1;
  }
  int failed = 0;
  for (int i = 1; i < argc; ++i) {
    if (!runner.run_file(argv[i])) {
      std::fflush(stdout);
      game::platform::log_error("%s", runner.last_error().c_str());
      ++failed;
    }
  }
  return failed ? 1 : 0;
}
