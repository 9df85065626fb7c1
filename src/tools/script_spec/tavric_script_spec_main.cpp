// build/tavric-script-spec --project <root> --out <file>: the script spec
// that --validate's type check reads.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/script_spec/script_spec.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return game::tools::run_script_spec_tool(args, stderr);
}
