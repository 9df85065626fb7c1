// build/tavric-luau-analyze [--defs=FILE]... PATH...: the Luau checker that
// --validate runs over a project's scripts.
#include <cstdio>
#include <string>
#include <vector>

#include "luau/analyze/analyzer_cli.h"

// Copies the arguments after the program name and hands them to run_analyzer with the standard
// streams, whose result becomes the exit status. Help is printed, with status 0, only when
// `--help` or `-h` is the sole argument; beside other arguments it is passed on like them, and an
// empty list is passed on too.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(
        "usage: tavric-luau-analyze [--defs=FILE]... PATH...\n"
        "Type-checks the Luau files under each PATH against the declaration files. To check a project's scripts as\n"
        "--validate does, run tavric --project P --validate once (it writes P/generated/) and pass its\n"
        "definitions: luau/engine_defs.d.luau, luau/engine_globals.d.luau, luau/script_types.d.luau and those of\n"
        "the project's id files that it wrote: luau/input_types.d.luau, luau/locale_types.d.luau,\n"
        "luau/sorting_layer_types.d.luau, luau/anim_clip_types.d.luau, luau/master_types.d.luau,\n"
        "tween_types.d.luau and save_types.d.luau, then the scripts folder.\n",
        stdout);
    return 0;
  }
  return game::luau::run_analyzer(args, stdout, stderr);
}
