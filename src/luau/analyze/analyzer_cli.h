#pragma once
// tavric-luau-analyze [--defs=FILE]... PATH...
// Loads the declaration files in command-line order, checks every script
// (a directory is walked for .luau and .lua files), prints one line
// "path(line,col): Kind: message" per finding on `out`, usage and read
// errors on `err`. Returns 0 with no error line, 1 with one, 2 for bad usage
// or an unreadable input.
#include <cstdio>
#include <string>
#include <vector>

namespace game::luau {

int run_analyzer(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace game::luau
