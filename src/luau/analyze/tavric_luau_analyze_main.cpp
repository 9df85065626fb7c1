// build/tavric-luau-analyze [--defs=FILE]... PATH...: the Luau checker that
// --validate runs over a project's scripts.
#include <cstdio>
#include <string>
#include <vector>

#include "luau/analyze/analyzer_cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return game::luau::run_analyzer(args, stdout, stderr);
}
