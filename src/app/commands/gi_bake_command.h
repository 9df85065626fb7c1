#pragma once
// tavric --bake-gi: runs the scene until its probes are loaded or baked,
// then writes the bake as the scene's cache under generated/probes/ when its
// bytes change (or, with --check, only tells whether the committed cache
// still matches) and prints one JSON report line.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/atomic_file.h"

namespace game {

class Renderer;

// The state of one --bake-gi run.
struct GiBakeTool {
  bool check = false;
  bool force = false;
  std::string scene;          // the --scene argument, unchanged
  uint64_t frames = 0;        // ticks seen, the current one counted
  uint64_t start_counter = 0; // the clock at the first tick; 0 before
  // The clock (ticks of `frequency` a second); the performance counter
  // unless a test sets its own.
  std::function<uint64_t()> counter;
  uint64_t frequency = 0;
  platform::FileOps* ops = nullptr;  // the file system; the plain one when null
};

// Frames a check waits for its first cache check, and the bake's limits.
inline constexpr uint64_t kGiBakeStartFrames = 600;
inline constexpr uint64_t kGiBakeMaxFrames = 200000;
inline constexpr double kGiBakeMaxSeconds = 1800.0;

// One tick: false while the run goes on; true once it is over, with the
// report printed and `exit_code` 0 or 1.
bool bake_probes_command(GiBakeTool& tool, Renderer& renderer, int32_t& exit_code);

}  // namespace game
