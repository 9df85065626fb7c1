// 200 AudioPlayer2D nodes circling a 640 x 360 screen under a 2D camera,
// each looping its own voice, for 60 s of 60 Hz frames offline. Reports the
// microseconds per frame of their spatial updates (the tree's process pass)
// and of the mix (800 frames at 48 kHz). Target: the spatial updates of 200
// nodes under 200 us a frame.
// Run: build-bench/tavric_audio_nodes_bench (make bench).
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "audio/audio_server.h"
#include "audio_nodes/audio_player.h"
#include "scene/nodes2d/camera_2d.h"
#include "scene/scene_tree.h"

namespace {

// Measures two costs per frame over one simulated minute: the scene tree update that moves the
// players' sound, and the offline mix that follows it. make_project writes the looping sound to a
// temporary folder, which the asset roots then point at. Within a frame the nodes are moved first,
// then the tree is updated, then the server renders, with clock readings around the last two. The
// server outlives the tree, which is built anew in each iteration.
constexpr int kNodes = 200;
constexpr int kFrames = 60 * 60;
constexpr int kMixFrames = 48000 / 60;

// A project folder holding one second of a quiet tone.
std::string make_project() {
  // The process id in the name keeps benchmarks running at the same time out of each other's
  // folder.
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("tavric_audio_nodes_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(root / "sfx");
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open((root / "sfx/hum.wav").c_str(), SFM_WRITE, &info);
  std::vector<float> s(44100);
  // 440 whole cycles fit the one second, so the loop point makes no click.
  for (size_t i = 0; i < s.size(); ++i) s[i] = 0.01f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * i / 44100));
  sf_writef_float(f, s.data(), static_cast<sf_count_t>(s.size()));
  sf_close(f);
  return root.string() + "/";
}

void BM_AudioPlayer2DFrames(benchmark::State& state) {
  const std::string project = make_project();
  game::set_project_roots({.project = project, .base = ""});
  game::AssetResolver::instance().set_roots({}, {}, {project});
  game::AudioServer server;
  server.initialize({}, {}, 0, true);
  game::active_audio_server = &server;
  std::vector<float> mix(static_cast<size_t>(kMixFrames) * 2);

  for (auto _ : state) {
    game::SceneTree tree;
    tree.set_viewport_size_2d({640.0f, 360.0f});
    auto* camera = static_cast<game::Camera2D*>(tree.root()->add_child(std::make_unique<game::Camera2D>("eye")));
    camera->set_position({320.0f, 180.0f});
    camera->make_current();
    std::vector<game::AudioPlayer2D*> players;
    for (int i = 0; i < kNodes; ++i) {
      auto p = std::make_unique<game::AudioPlayer2D>("p" + std::to_string(i));
      p->set_stream("sfx/hum.wav");
      p->set_loop(true);
      // The tree owns the nodes; these raw pointers are usable only while it lives, which is until
      // the end of the iteration.
      players.push_back(static_cast<game::AudioPlayer2D*>(tree.root()->add_child(std::move(p))));
    }
    // A zero-length update lets the tree run one pass over the new nodes before play is called on
    // them.
    tree.update(0.0f);
    for (game::AudioPlayer2D* p : players) p->play();

    double spatial_us = 0.0;
    double mix_us = 0.0;
    for (int frame = 0; frame < kFrames; ++frame) {
      const float t = static_cast<float>(frame) / 60.0f;
      for (int i = 0; i < kNodes; ++i) {
        // 200 steps of 0.0314 rad add up to 6.28, spreading the nodes evenly over one lap. At 1
        // rad/s they make about 9.5 laps in 60 s, and the radii 300 and 170 keep them inside the
        // screen.
        const float a = t + static_cast<float>(i) * 0.0314f;
        players[static_cast<size_t>(i)]->set_position({320.0f + 300.0f * std::cos(a), 180.0f + 170.0f * std::sin(a)});
      }
      // The clock starts after the moves, so calling set_position is not counted as spatial cost.
      const auto t0 = std::chrono::steady_clock::now();
      tree.update(1.0f / 60.0f);
      const auto t1 = std::chrono::steady_clock::now();
      server.render_offline(mix.data(), kMixFrames);
      const auto t2 = std::chrono::steady_clock::now();
      spatial_us += std::chrono::duration<double, std::micro>(t1 - t0).count();
      mix_us += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    state.counters["spatial_us_per_frame"] = spatial_us / kFrames;
    state.counters["mix_us_per_frame"] = mix_us / kFrames;
    // Voices are given back while the tree, its nodes and the server still exist.
    for (game::AudioPlayer2D* p : players) p->release_voices();
  }
  // The global pointer is cleared before the server it points to shuts down.
  game::active_audio_server = nullptr;
  server.shutdown();
  std::filesystem::remove_all(project);
}
// One iteration already covers 3600 frames. Its reported time includes building the tree and
// moving the nodes, so the two counters are the figures to compare with the target.
BENCHMARK(BM_AudioPlayer2DFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
