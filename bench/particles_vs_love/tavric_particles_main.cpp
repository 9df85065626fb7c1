// One 2D emitter holding about N particles (rate over time, lifetime 1 to 2 s,
// start speed and spread, gravity, colour and size over lifetime, rotation),
// stepped at 1/60 s. The timed figure is the simulation (the node's process
// step), as LÖVE's update is timed; a second figure adds the pass that works
// out every live particle's size and colour, which LÖVE's update stores but
// Tavric leaves to drawing. The same effect as love/main.lua.
//
//   tavric_particles_vs_love [particles=10000] [frames=600] [warmup=120]
//
// Prints: tavric particles=N frames=F ms=T alive_mean=A particles_per_ms=X
//         with_appearance_per_ms=Y
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "particles/particles_2d.h"

namespace game {
namespace {

std::string effect(int n) {
  // Mean lifetime 1.5 s: this rate keeps about n alive.
  const double rate = n / 1.5;
  return R"({"main": {"duration": 5, "start_lifetime": {"random": [1, 2]}, "start_speed": {"random": [50, 150]},
             "start_size": 8, "start_rotation_deg": {"random": [0, 360]}, "max_particles": )" +
         std::to_string(n) + R"(, "gravity": [0, 98], "seed": 1},
    "emission": {"rate_over_time": )" + std::to_string(rate) + R"(},
    "shape": {"type": "cone", "angle_deg": 45},
    "color_over_lifetime": {"color": {"gradient": [[0, [1, 0.8, 0.3, 1]], [0.5, [1, 0.4, 0.1, 0.8]],
                                                   [1, [0.3, 0.3, 0.3, 0]]]}},
    "size_over_lifetime": {"size": {"curve": {"keys": [[0, 1, 0, 0], [1, 0.5, 0, 0]]}}},
    "rotation_over_lifetime": {"angular_velocity_deg": 90},
    "renderer": {"texture": "t.png"}})";
}

int run(int n, int frames, int warmup) {
  Particles2D node("Bench");
  ParticleDiags diags;
  if (!parse_particles_document(nlohmann::json::parse(effect(n)), node.resource, diags)) {
    std::fprintf(stderr, "effect refused: %s\n", diags.empty() ? "" : diags.front().message.c_str());
    return 1;
  }
  node.ready();
  constexpr float kDt = 1.0f / 60.0f;
  float sink = 0.0f;
  auto appearance = [&] {
    for (const ParticleState2D& p : node.pool()) {
      if (!p.alive) continue;
      const ParticleSizeColor v = node.evaluate_size_color(p, 1.0f);
      sink += v.size + v.color[3];
    }
  };
  for (int i = 0; i < warmup; ++i) node.process(kDt);
  double alive_sum = 0.0;
  double step_seconds = 0.0;
  double look_seconds = 0.0;
  using Clock = std::chrono::steady_clock;
  for (int i = 0; i < frames; ++i) {
    const auto start = Clock::now();
    node.process(kDt);
    const auto stepped = Clock::now();
    appearance();
    step_seconds += std::chrono::duration<double>(stepped - start).count();
    look_seconds += std::chrono::duration<double>(Clock::now() - stepped).count();
    alive_sum += node.alive_count;
  }
  const double ms = step_seconds * 1000.0;
  const double with_look_ms = (step_seconds + look_seconds) * 1000.0;
  std::printf(
      "tavric particles=%d frames=%d ms=%.3f alive_mean=%.0f particles_per_ms=%.1f with_appearance_per_ms=%.1f "
      "check=%g\n",
      n, frames, ms, alive_sum / frames, alive_sum / ms, alive_sum / with_look_ms, static_cast<double>(sink));
  return 0;
}

}  // namespace
}  // namespace game

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int frames = argc > 2 ? std::atoi(argv[2]) : 600;
  const int warmup = argc > 3 ? std::atoi(argv[3]) : 120;
  return game::run(n, frames, warmup);
}
