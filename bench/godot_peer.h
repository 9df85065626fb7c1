// Runs the Godot 3 peer of a side-by-side benchmark: the project prints one
// "GODOT_BENCH <figures>" line, which the bench parses for its own fields.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bench {

inline bool godot3_installed() { return std::system("command -v godot3 >/dev/null 2>&1") == 0; }

struct GodotBenchOutput {
  bool started = false;
  bool found = false;
  std::string figures;  // what followed "GODOT_BENCH " on its last such line
};

// Reads the whole output, so the process is not cut off mid-write.
inline GodotBenchOutput run_godot3(const std::string& command) {
  GodotBenchOutput out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  out.started = true;
  static constexpr char kTag[] = "GODOT_BENCH ";
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    if (std::strncmp(line, kTag, sizeof kTag - 1) != 0) continue;
    out.found = true;
    out.figures = line + sizeof kTag - 1;
    if (!out.figures.empty() && out.figures.back() == '\n') out.figures.pop_back();
  }
  pclose(pipe);
  return out;
}

}  // namespace bench
