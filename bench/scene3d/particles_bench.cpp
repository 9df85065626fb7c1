// One 2D emitter at its steady count (10,000 and 50,000 particles), one
// process step of 1/60 s per iteration; the items rate is particles simulated
// per second. The LÖVE comparison of the same effect is bench/particles_vs_love.
#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "particles/particles_2d.h"

namespace game {
namespace {

std::string effect(int n) {
  return R"({"main": {"duration": 5, "start_lifetime": {"random": [1, 2]}, "start_speed": {"random": [50, 150]},
             "start_size": 8, "start_rotation_deg": {"random": [0, 360]}, "max_particles": )" +
         std::to_string(n) + R"(, "gravity": [0, 98], "seed": 1},
    "emission": {"rate_over_time": )" + std::to_string(n / 1.5) + R"(},
    "shape": {"type": "cone", "angle_deg": 45},
    "color_over_lifetime": {"color": {"gradient": [[0, [1, 0.8, 0.3, 1]], [1, [0.3, 0.3, 0.3, 0]]]}},
    "size_over_lifetime": {"size": {"curve": {"keys": [[0, 1, 0, 0], [1, 0.5, 0, 0]]}}},
    "rotation_over_lifetime": {"angular_velocity_deg": 90},
    "renderer": {"texture": "t.png"}})";
}

void BM_Particles2DStep(benchmark::State& state) {
  Particles2D node("Bench");
  ParticleDiags diags;
  if (!parse_particles_document(nlohmann::json::parse(effect(static_cast<int>(state.range(0)))), node.resource,
                                diags)) {
    state.SkipWithError("effect refused");
    return;
  }
  node.ready();
  for (int i = 0; i < 120; ++i) node.process(1.0f / 60.0f);
  int64_t simulated = 0;
  for (auto _ : state) {
    node.process(1.0f / 60.0f);
    simulated += node.alive_count;
  }
  state.SetItemsProcessed(simulated);
}
BENCHMARK(BM_Particles2DStep)->Arg(10000)->Arg(50000);

}  // namespace
}  // namespace game
