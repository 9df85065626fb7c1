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

// One run of a generated project whose script prints "GODOT_BENCH <frame
// ms> <adapter name>", in an 800 x 600 Xvfb screen on GLES3. Empty `error`
// on success.
struct GodotFrameTime {
  double frame_ms = 0.0;
  std::string adapter;
  std::string error;
};
inline GodotFrameTime run_godot3_frame_time(const std::string& project_dir) {
  GodotFrameTime out;
  if (!godot3_installed()) {
    out.error = "godot3 is not installed (apt-get install godot3)";
    return out;
  }
  const std::string cmd = "xvfb-run -a -s '-screen 0 800x600x24' godot3 --audio-driver Dummy --video-driver GLES3 "
                          "--resolution 800x600 --path '" +
                          project_dir + "' 2>&1";
  const GodotBenchOutput run = run_godot3(cmd);
  char name[256] = {};
  if (!run.started) {
    out.error = "could not start godot3";
  } else if (!run.found || std::sscanf(run.figures.c_str(), "%lf %255[^\n]", &out.frame_ms, name) < 1) {
    out.error = "godot3 printed no timing";
  }
  out.adapter = name;
  return out;
}

}  // namespace bench
