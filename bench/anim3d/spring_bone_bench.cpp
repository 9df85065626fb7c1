// 50 skinned characters, each with an AnimationPlayer3D playing two clips and
// one SpringBoneSimulator3D of four chains of eight joints (hair, cloak and
// two tails) with four colliders (two capsules on bones, a sphere, a floor
// plane): the spring step of one 60 Hz tick (the modifier pass with the
// simulators only), timed in the same iterations as the animation pass of
// the same characters without simulators. "vs_animation" is the ratio;
// "allocs_per_tick" counts heap allocations of the spring pass after the
// first tick (there should be none).
#include <benchmark/benchmark.h>
#include <time.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "anim3d/animation_pass.h"
#include "anim3d/animation_player_3d.h"
#include "scene/scene_tree.h"
#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/skeleton/skeleton_instance_3d.h"
#include "scene3d/skeleton/skeleton_modifier_pass.h"
#include "scene3d/skeleton/spring_bone_collision_3d.h"
#include "scene3d/skeleton/spring_bone_simulator_3d.h"

namespace {
std::atomic<uint64_t> g_allocations{0};
}  // namespace

// Replaced for the whole executable to count allocations.
[[gnu::noinline]] void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace game {
namespace {

constexpr int kCharacters = 50;
constexpr int kChains = 4;
constexpr int kJoints = 8;
constexpr float kTick = 1.0f / 60.0f;

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string chain_bone(int chain, int joint) {
  std::string name = std::to_string(chain * 10 + joint);
  name.insert(name.begin(), 'c');
  return name;
}

// Hips, a spine, a head, and four chains of eight hanging from the spine;
// the clips turn the hips, spine and head.
std::shared_ptr<SkinData3D> make_skin() {
  auto skin = std::make_shared<SkinData3D>();
  auto bone = [&](const std::string& name, int parent, Vec3d at) {
    BonePose3D rest;
    rest.translation = at;
    skin->bones.push_back({name, parent, rest});
  };
  bone("hips", -1, {0.0, 1.0, 0.0});
  bone("spine", 0, {0.0, 0.3, 0.0});
  bone("head", 1, {0.0, 0.4, 0.0});
  for (int c = 0; c < kChains; ++c) {
    const int first = static_cast<int>(skin->bones.size());
    const double x = -0.15 + 0.1 * c;
    bone(chain_bone(c, 0), 1, {x, 0.3, -0.12});
    for (int j = 1; j < kJoints; ++j) bone(chain_bone(c, j), first + j - 1, {0.0, -0.1, -0.005});
  }
  const int bones = static_cast<int>(skin->bones.size());
  for (int i = 0; i < bones; ++i) skin->joints.push_back(SkinJoint3D{i, {}, {}, false});
  for (int c = 0; c < 2; ++c) {
    SkinClip3D clip;
    clip.name = clip.identifier = c == 0 ? "run" : "look";
    clip.duration = 1.5f;
    for (int b = 0; b < bones; ++b) {
      SkinTrack3D t;
      t.bone = b;
      t.path = 1;
      for (int k = 0; k < 16; ++k) {
        t.times.push_back(0.1f * static_cast<float>(k));
        const double angle = (b < 3 ? 0.3 : 0.05) * std::sin(0.5 * k + b + 3.0 * c);
        t.values.insert(t.values.end(), {static_cast<float>(std::sin(angle / 2)), 0.0f, 0.0f,
                                         static_cast<float>(std::cos(angle / 2))});
      }
      clip.tracks.push_back(std::move(t));
    }
    skin->clips.push_back(std::move(clip));
  }
  return skin;
}

struct Crowd {
  SceneTree tree;
  std::vector<AnimationPlayer3D*> players;
  std::vector<MeshInstance3D*> meshes;
  std::vector<SpringBoneSimulator3D*> springs;

  explicit Crowd(bool springs_on) {
    tree.set_physics_interpolation(true);
    auto asset = std::make_shared<MeshAsset3D>();
    asset->name = "assets/hero.glb";
    asset->skin = make_skin();
    for (int i = 0; i < kCharacters; ++i) {
      auto mesh = std::make_unique<MeshInstance3D>("Hero" + std::to_string(i));
      mesh->set_mesh(asset);
      mesh->set_position({2.0 * i, 0.0, 0.0});
      auto* m = static_cast<MeshInstance3D*>(tree.root()->add_child(std::move(mesh)));
      meshes.push_back(m);
      auto* p = static_cast<AnimationPlayer3D*>(m->add_child(std::make_unique<AnimationPlayer3D>("Anim")));
      p->mixer.play_track(0, 0.0f, 1.0f, 1.0f);
      p->mixer.play_track(1, 0.0f, 0.5f, 1.0f);
      players.push_back(p);
      if (!springs_on) continue;
      auto sim = std::make_unique<SpringBoneSimulator3D>("Spring");
      for (int c = 0; c < kChains; ++c) {
        SpringBoneSetting s;
        s.root_bone_name = chain_bone(c, 0);
        s.end_bone_name = chain_bone(c, kJoints - 1);
        s.extend_end_bone = true;
        s.end_bone_length = 0.1f;
        s.defaults.gravity = 0.5f;
        s.defaults.rotation_axis = c == 3 ? 0 : kSpringAxisAll;  // one hinged tail
        sim->settings.push_back(std::move(s));
      }
      for (int k = 0; k < 2; ++k) {
        auto cap = std::make_unique<SpringBoneCollisionCapsule3D>(k == 0 ? "Back" : "Head");
        cap->bone_name = k == 0 ? "spine" : "head";
        cap->position_offset = {0.0, 0.15, 0.0};
        cap->radius = k == 0 ? 0.1f : 0.12f;
        cap->height = 0.4f;
        sim->add_child(std::move(cap));
      }
      auto ball = std::make_unique<SpringBoneCollisionSphere3D>("Ball");
      ball->set_position({0.0, 0.9, -0.1});
      ball->radius = 0.15f;
      sim->add_child(std::move(ball));
      sim->add_child(std::make_unique<SpringBoneCollisionPlane3D>("Floor"));
      springs.push_back(static_cast<SpringBoneSimulator3D*>(m->add_child(std::move(sim))));
    }
    tree.update(kTick);
  }
  void run_players(double t) {
    // The characters run back and forth, so the chains keep swinging.
    for (size_t i = 0; i < meshes.size(); ++i)
      meshes[i]->set_position({2.0 * static_cast<double>(i) + 0.5 * std::sin(3.0 * t), 0.0, 0.0});
    for (AnimationPlayer3D* p : players) update_player(*p, kTick);
  }
};

void BM_SpringStep50x4x8(benchmark::State& state) {
  Crowd plain(false);
  Crowd springy(true);
  double t = 0.0;
  springy.run_players(t);
  apply_skeleton_modifiers(springy.tree, kTick);  // the first pass grows the scratch
  uint64_t allocations = 0;
  double spring_seconds = 0.0, animation_seconds = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    t += kTick;
    springy.run_players(t);
    const double t0 = thread_seconds();
    state.ResumeTiming();
    const uint64_t before = g_allocations.load();
    apply_skeleton_modifiers(springy.tree, kTick);
    allocations += g_allocations.load() - before;
    const double t1 = thread_seconds();
    state.PauseTiming();
    update_animation_3d(plain.tree, kTick);
    const double t2 = thread_seconds();
    state.ResumeTiming();
    spring_seconds += t1 - t0;
    animation_seconds += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["spring_ms"] = 1000.0 * spring_seconds / n;
  state.counters["animation_ms"] = 1000.0 * animation_seconds / n;
  state.counters["vs_animation"] = animation_seconds > 0.0 ? spring_seconds / animation_seconds : 0.0;
  state.counters["allocs_per_tick"] = static_cast<double>(allocations) / n;
  benchmark::DoNotOptimize(springy.springs[0]->applied());
}
BENCHMARK(BM_SpringStep50x4x8)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace game
