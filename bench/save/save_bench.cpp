// Saving and loading a full slot: 64 sections of 16 KiB each (1 MiB of JSON),
// written through the atomic write with backup and read back with checks.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "save/save_system.h"
#include "save/save_system_builder.h"

namespace {

constexpr int kSections = 64;
constexpr size_t kSectionBytes = 16 * 1024;

// One section's payload: a JSON object of about kSectionBytes.
std::string section_json(int index) {
  std::string s = "{\"id\":" + std::to_string(index) + ",\"items\":[";
  for (int i = 0; s.size() + 40 < kSectionBytes; ++i) {
    if (i) s += ',';
    s += "{\"n\":" + std::to_string(i * 7 + index) + ",\"k\":\"item\"}";
  }
  s += "],\"pad\":\"";
  s.append(kSectionBytes - s.size() - 2, 'x');
  s += "\"}";
  return s;
}

struct Slot {
  std::filesystem::path dir;
  std::vector<std::string> live;
  std::unique_ptr<game::save::SaveSystem> system;

  Slot() {
    char templ[] = "/tmp/tavric-save-bench-XXXXXX";
    dir = mkdtemp(templ);
    live.resize(kSections);
    game::save::SaveSystemBuilder b;
    b.WithPaths(game::save::resolve_paths_under(dir.string() + "/", "bench"));
    for (int i = 0; i < kSections; ++i) {
      live[i] = section_json(i);
      b.RegisterSection(
          i, 1, [this, i](game::save::Bytes& out) { out.assign(live[i].begin(), live[i].end()); },
          [this, i](const uint8_t* d, size_t n) { live[i].assign(d, d + n); },
          // The state is a plain string: the rollback keeps a copy instead of serializing.
          [this, i] { return [this, i, copy = live[i]] { live[i] = copy; }; });
    }
    system = b.build();
    system->load();
  }
  ~Slot() {
    system.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

void BM_SaveFullSlot(benchmark::State& state) {
  Slot slot;
  for (auto _ : state) {
    slot.system->mark_all_dirty();
    if (!slot.system->save()) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSections * kSectionBytes);
}
BENCHMARK(BM_SaveFullSlot)->Unit(benchmark::kMillisecond);

void BM_LoadFullSlot(benchmark::State& state) {
  Slot slot;
  slot.system->mark_all_dirty();
  slot.system->save();
  for (auto _ : state) {
    if (slot.system->load() != game::save::SaveLoadResult::success) {
      state.SkipWithError("load failed");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSections * kSectionBytes);
}
BENCHMARK(BM_LoadFullSlot)->Unit(benchmark::kMillisecond);

}  // namespace
