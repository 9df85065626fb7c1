// What a sound from a file costs the main thread: create_sound of a 2 s
// Ogg Vorbis file held decoded (the whole file decoded, then the voice
// freed so every call decodes again) and streamed (opened with its first
// page), and Audio.play of a 0.2 s WAV from a script. The peer is
// libsndfile's own decode loop (sf_open, sf_readf_float to the end) over
// the same file: the engine's decoded create_sound should add at most 10 %.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "audio/audio_server.h"
#include "audio/decoded_sound.h"
#include "luau/runtime/luau_state.h"
#include "platform/log.h"
#include "scene/scene_tree.h"
#include "script/api/script_globals.h"
#include "script/host/script_host.h"
#include "script/host/script_vm.h"

namespace {

using namespace game;

bool write_file(const std::string& path, int format, int rate, int frames, int channels) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (f == nullptr) return false;
  std::vector<float> data(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      data[static_cast<size_t>(i) * channels + c] =
          0.4f * static_cast<float>(std::sin(2 * std::numbers::pi * (220.0 + 3.0 * c) * i / rate));
    }
  }
  const bool ok = sf_writef_float(f, data.data(), frames) == frames;
  sf_close(f);
  return ok;
}

// A project folder with music.ogg (2 s, 44.1 kHz stereo) and blip.wav
// (0.2 s, 44.1 kHz mono).
struct Project {
  Project() {
    platform::set_log_quiet(true);
    root = std::filesystem::temp_directory_path() / "tavric_audio_files_bench";
    std::filesystem::create_directories(root);
    music = (root / "music.ogg").string();
    blip = (root / "blip.wav").string();
    ok = write_file(music, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 88200, 2) &&
         write_file(blip, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 8820, 1);
    const std::string dir = root.string() + "/";
    set_project_roots({.project = dir, .base = ""});
    AssetResolver::instance().set_roots({}, {}, {dir});
  }
  ~Project() { std::filesystem::remove_all(root); }
  std::filesystem::path root;
  std::string music;
  std::string blip;
  bool ok = false;
};

Project& project() {
  static Project p;
  return p;
}

void BM_LibsndfileDecodeLoop(benchmark::State& state) {
  Project& p = project();
  std::vector<float> out;
  for (auto _ : state) {
    SF_INFO info{};
    SNDFILE* f = sf_open(p.music.c_str(), SFM_READ, &info);
    out.resize(static_cast<size_t>(info.frames) * info.channels);
    sf_count_t done = 0;
    while (done < info.frames) {
      const sf_count_t n = sf_readf_float(f, out.data() + done * info.channels, info.frames - done);
      if (n <= 0) break;
      done += n;
    }
    sf_close(f);
    benchmark::DoNotOptimize(out.data());
  }
}

// The decode alone, through the asset stream, without a voice.
void BM_DecodeThroughAssetStream(benchmark::State& state) {
  Project& p = project();
  for (auto _ : state) {
    std::string error;
    auto sound = decode_sound_file(p.music, error);
    benchmark::DoNotOptimize(sound.get());
  }
}

void create_sounds(benchmark::State& state, bool streamed) {
  Project& p = project();
  AudioServer server;
  server.initialize({}, {}, 0, true);
  for (auto _ : state) {
    const AudioSoundId id = server.create_sound(p.music, false, 1.0f, "", streamed);
    if (!id) {
      state.SkipWithError("create_sound failed");
      return;
    }
    server.destroy_sound(id);  // frees the decoded copy: the next call decodes again
  }
}

void BM_CreateSoundDecoded(benchmark::State& state) { create_sounds(state, false); }
void BM_CreateSoundStreamed(benchmark::State& state) { create_sounds(state, true); }

void BM_AudioPlayFromScript(benchmark::State& state) {
  project();  // sets up the project the script host resolves against
  AudioServer server;
  server.initialize({}, {}, 0, true);
  active_audio_server = &server;
  ScriptVM vm;
  vm.initialize();
  install_script_host(vm);
  SceneTree tree;
  register_script_globals(vm, nullptr, &tree, nullptr);
  lua_State* L = vm.state();
  constexpr int kPlays = 64;
  if (vm.compile_and_load(L, "bench", "return function() for i = 1, 64 do Audio.play(\"blip.wav\") end end") != 0 ||
      lua_pcall(L, 0, 1, 0) != 0) {
    state.SkipWithError("the script did not load");
    return;
  }
  const int ref = luau::lua_ref(L, -1);
  lua_pop(L, 1);
  std::vector<float> mix(static_cast<size_t>(11025) * 2);
  for (auto _ : state) {
    luau::lua_getref(L, ref);
    if (lua_pcall(L, 0, 0, 0) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    // The plays end and are reaped, as frames would do in a game.
    state.PauseTiming();
    server.render_offline(mix.data(), 11025);
    server.update(0.0f);
    state.ResumeTiming();
  }
  state.counters["per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPlays,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  uninstall_script_host(vm);
  active_audio_server = nullptr;
}

BENCHMARK(BM_LibsndfileDecodeLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeThroughAssetStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateSoundDecoded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateSoundStreamed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AudioPlayFromScript)->Unit(benchmark::kMillisecond);

}  // namespace
