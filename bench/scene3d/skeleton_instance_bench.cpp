// 300 skeleton instances of 64 bones, one fixed tick per iteration: every
// instance samples 64 rotation tracks into its pose, finishes it (globals,
// skinning matrices, bounds), then is blended for the frame and published
// back. The baseline multiplies the same 19,200 transforms in a plain loop;
// "vs_plain" is the tick's CPU time over the baseline's, measured side by
// side in the same iterations, and "allocs_per_tick" counts heap allocations
// after the first tick (there should be none).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

#include "scene3d/skeleton/skeleton_instance_3d.h"

namespace {
std::atomic<uint64_t> g_allocations{0};
}  // namespace

// Replaced for the whole executable to count allocations; kept out of line so
// that the compiler does not pair an inlined free with this new.
[[gnu::noinline]] void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace game {
namespace {

constexpr int kInstances = 300;
constexpr int kBones = 64;

std::shared_ptr<SkinData3D> make_skin() {
  auto skin = std::make_shared<SkinData3D>();
  for (int i = 0; i < kBones; ++i) {
    SkinBone3D bone;
    bone.name = "bone" + std::to_string(i);
    bone.parent = i == 0 ? -1 : (i - 1) / 2;  // a branching tree, parents first
    bone.rest.translation = {0.0, 0.1, 0.0};
    skin->bones.push_back(bone);
    SkinJoint3D joint;
    joint.bone = i;
    joint.inverse_bind.origin = {0.0, -0.1 * i, 0.0};
    joint.bounds = AABB{{-0.1, -0.1, -0.1}, {0.2, 0.2, 0.2}};
    joint.has_bounds = true;
    skin->joints.push_back(joint);
  }
  SkinClip3D clip;
  for (int i = 0; i < kBones; ++i) {
    SkinTrack3D track;
    track.bone = i;
    track.path = 1;
    for (int k = 0; k < 16; ++k) {
      track.times.push_back(0.1f * static_cast<float>(k));
      const double angle = 0.2 * std::sin(0.5 * k + i);
      track.values.insert(track.values.end(),
                          {0.0f, static_cast<float>(std::sin(angle / 2)), 0.0f, static_cast<float>(std::cos(angle / 2))});
    }
    clip.tracks.push_back(std::move(track));
  }
  skin->clips.push_back(std::move(clip));
  return skin;
}

struct Crowd {
  std::shared_ptr<SkinData3D> skin = make_skin();
  std::vector<SkeletonInstance3D> instances;
  float time = 0.0f;
  Crowd() {
    instances.reserve(kInstances);
    for (int i = 0; i < kInstances; ++i) instances.emplace_back(skin);
  }
  void tick() {
    time += 1.0f / 60.0f;
    if (time > 1.5f) time = 0.0f;
    const std::vector<SkinTrack3D>& tracks = skin->clips[0].tracks;
    for (size_t i = 0; i < instances.size(); ++i) {
      SkeletonInstance3D& s = instances[i];
      s.begin_pose_update(true);
      const float t = time + 0.001f * static_cast<float>(i);
      for (const SkinTrack3D& track : tracks) s.pose[static_cast<size_t>(track.bone)].rotation = sample_rotation_track(track, t);
      s.finish_pose_unless_modified();
      s.interpolate_pose(0.5);
      s.publish_pose();
    }
  }
};

// CPU time of this thread: the ratio holds on a busy machine too.
double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct PlainLoop {
  std::vector<Transform3D> a, b, out;
  PlainLoop() : a(kInstances * kBones), b(kInstances * kBones), out(kInstances * kBones) {
    for (size_t i = 0; i < a.size(); ++i) {
      a[i].basis = Basis::from_axis_angle({0.0, 1.0, 0.0}, 0.001 * static_cast<double>(i));
      a[i].origin = {0.0, 0.1 * static_cast<double>(i % kBones), 0.0};
      b[i].origin = {0.0, -0.1, 0.0};
    }
  }
  void run() {
    for (size_t i = 0; i < a.size(); ++i) out[i] = a[i] * b[i];
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
};

void BM_SkeletonTick300x64(benchmark::State& state) {
  Crowd crowd;
  PlainLoop plain;
  crowd.tick();  // the first tick grows every buffer to its size
  plain.run();
  uint64_t allocations = 0;
  double tick_seconds = 0.0, plain_seconds = 0.0;
  for (auto _ : state) {
    const uint64_t before = g_allocations.load();
    const double t0 = thread_seconds();
    crowd.tick();
    const double t1 = thread_seconds();
    allocations += g_allocations.load() - before;
    state.PauseTiming();
    plain.run();
    const double t2 = thread_seconds();
    state.ResumeTiming();
    tick_seconds += t1 - t0;
    plain_seconds += t2 - t1;
  }
  state.counters["vs_plain"] = plain_seconds > 0.0 ? tick_seconds / plain_seconds : 0.0;
  state.counters["allocs_per_tick"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  benchmark::DoNotOptimize(crowd.instances[0].skinning_matrices.data());
}
BENCHMARK(BM_SkeletonTick300x64)->Unit(benchmark::kMicrosecond);

void BM_PlainMatrixLoop19200(benchmark::State& state) {
  PlainLoop plain;
  for (auto _ : state) plain.run();
}
BENCHMARK(BM_PlainMatrixLoop19200)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace game
