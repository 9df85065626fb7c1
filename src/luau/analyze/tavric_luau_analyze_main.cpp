// build/tavric-luau-analyze [--defs=FILE]... PATH...: the Luau checker that
// --validate runs over a project's scripts.
#include <cstdio>
#include <string>
#include <vector>

#include "luau/analyze/analyzer_cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(
        "usage: tavric-luau-analyze [--defs=FILE]... PATH...\n"
        "Type-checks the Luau files under each PATH against the declaration files. To check a project's scripts as\n"
        "--validate does, run tavric --project P --validate once (it writes P/generated/luau/) and pass its\n"
        "definitions: engine_defs.d.luau, script_globals.d.luau, script_types.d.luau and the project's generated\n"
        "id files (input_actions, l10n_keys, sorting_layers, anim_clips, tween_types .d.luau) there.\n",
        stdout);
    return 0;
  }
  return game::luau::run_analyzer(args, stdout, stderr);
}
