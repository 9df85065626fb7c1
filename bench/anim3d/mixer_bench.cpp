// 100 clip mixers of a 64-bone skin, each with three weighted clips on two
// layers, advanced and posed once per 60 Hz tick.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cmath>
#include <memory>
#include <vector>

#include "anim3d/animation_mixer_3d.h"

namespace {

using namespace game;

// Gives each mixer its own playback state and pose buffer over one shared skin, then runs advance
// and sample_pose on them in turn as one tick. Two full-body clips blend on the lower layer, and a
// half-body clip plays above them. Root motion is taken from bone 0. CPU time is summed by hand
// around the mixer loop and turned into a cost per mixer and a share of the tick.
constexpr int kMixers = 100;
constexpr int kBones = 64;
constexpr float kTick = 1.0f / 60.0f;

SkinTrack3D rotation_track(int bone, double phase) {
  SkinTrack3D t;
  t.bone = bone;
  t.path = 1;
  for (int k = 0; k < 16; ++k) {
    t.times.push_back(0.1f * static_cast<float>(k));
    const double angle = 0.3 * std::sin(0.5 * k + phase);
    t.values.insert(t.values.end(), {static_cast<float>(std::sin(angle / 2)), 0.0f, 0.0f, static_cast<float>(std::cos(angle / 2))});
  }
  return t;
}

std::shared_ptr<SkinData3D> make_skin() {
  auto skin = std::make_shared<SkinData3D>();
  for (int i = 0; i < kBones; ++i) skin->bones.push_back({std::to_string(i), i - 1, {{0.0, 0.1, 0.0}, {}, {1, 1, 1}}});
  for (int c = 0; c < 3; ++c) {
    SkinClip3D clip;
    clip.name = clip.identifier = std::to_string(c);
    clip.duration = 1.5f;
    // The upper-body action clip animates half of the bones.
    for (int b = (c == 2 ? kBones / 2 : 0); b < kBones; ++b) clip.tracks.push_back(rotation_track(b, b + 3.0 * c));
    SkinTrack3D move;
    move.bone = 0;
    move.times = {0.0f, 1.5f};
    // Two keys of three floats: bone 0 travels from the origin to z = 3 in 1.5 s, or 2 units a
    // second, which gives the root motion something to extract.
    move.values = {0, 0, 0, 0, 0, 3};
    // The action clip gets no travel track, so only the two full-body clips move the root.
    if (c < 2) clip.tracks.push_back(move);
    skin->clips.push_back(std::move(clip));
  }
  return skin;
}

// CPU time of the calling thread, so time spent preempted by other processes is not counted.
double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_Mixers100x64(benchmark::State& state) {
  auto skin = make_skin();
  std::vector<AnimationMixer3D> mixers(kMixers);
  std::vector<std::vector<BonePose3D>> poses(kMixers);
  for (int i = 0; i < kMixers; ++i) {
    std::vector<ClipSettings3D> settings(3);
    // Raises clip 2 above the default priority of the other two, which puts it on a layer of its
    // own.
    settings[2].priority = 3;
    mixers[i].set_clips(skin.get(), settings);
    mixers[i].set_root_motion(0, kRootMotionXzYaw);
    // This track and the next are given 0.7 and 0.3, which add up to 1 on the lower layer.
    mixers[i].play_track(0, 0.0f, 0.7f, 1.0f);
    mixers[i].play_track(1, 0.0f, 0.3f, 1.1f);
    mixers[i].play_track(2, 0.0f, 0.5f, 0.9f);
    // Offsets track 0 by 10 ms per mixer, up to 0.99 s for the last, so the mixers do not all
    // sample the same moment.
    mixers[i].set_track_time(0, 0.01 * i);
  }
  std::vector<AnimationEvent3D> events;
  double seconds = 0.0;
  for (auto _ : state) {
    const double t0 = thread_seconds();
    for (int i = 0; i < kMixers; ++i) {
      events.clear();
      mixers[i].advance(kTick, events);
      mixers[i].sample_pose(poses[i]);
      benchmark::DoNotOptimize(mixers[i].root_motion_delta());
    }
    seconds += thread_seconds() - t0;
    benchmark::DoNotOptimize(poses.data());
  }
  const double per_tick = seconds / static_cast<double>(state.iterations());
  // For example, 1 ms per tick is 10 us per mixer and 0.06 of a 60 Hz tick.
  state.counters["us_per_mixer"] = per_tick * 1e6 / kMixers;
  state.counters["share_of_60hz_tick"] = per_tick / (1.0 / 60.0);
}
BENCHMARK(BM_Mixers100x64)->Unit(benchmark::kMicrosecond);

}  // namespace
