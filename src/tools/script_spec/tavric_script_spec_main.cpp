// build/tavric-script-spec --project <root> --out <file>: the script spec
// that --validate's type check reads.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/script_spec/script_spec.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs("usage: tavric-script-spec --project <root> --out <file>\nWrites the project's scripts (layer, class, "
               "fields, methods, signals, requires) as one JSON file.\n",
               stdout);
    return 0;
  }
  return game::tools::run_script_spec_tool(args, stderr);
}
