// 100 skinned characters of 64 bones, each with an AnimationPlayer3D playing
// two clips, two TwoBoneIK3D legs and two AlignUpModifier3D feet: the
// modifier pass of one 60 Hz tick, timed in the same iterations as the
// animation pass of the same characters without modifiers. "vs_animation" is
// the ratio of the two; "allocs_per_tick" counts heap allocations of the
// modifier pass after the first tick (there should be none).
// Then 200 LookAtModifier3D (secondary rotation, limits, a transition always
// running) against 200 TwoBoneIK3D on the same skins: the modifier step
// alone (apply and the global refresh the pass does after it), in
// microseconds per modifier per tick.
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
#include "scene3d/skeleton/align_up_modifier_3d.h"
#include "scene3d/skeleton/look_at_modifier_3d.h"
#include "scene3d/skeleton/skeleton_instance_3d.h"
#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/skeleton/skeleton_modifier_pass.h"
#include "scene3d/skeleton/two_bone_ik_3d.h"

namespace {
// Counts heap allocations through replaced global operators and measures skeleton modifiers in two
// ways. The first benchmark runs the whole modifier pass on one crowd and the plain animation pass
// on a twin crowd, alternating them in each iteration so that their ratio comes from the same
// conditions. The second skips the pass and drives single modifiers through a hand-built context,
// to compare two kinds by cost per step. Both rely on a warm start: constructors or a first pass
// do the one-off work before anything is counted.
std::atomic<uint64_t> g_allocations{0};
}  // namespace

// Replaced for the whole executable to count allocations.
[[gnu::noinline]] void* operator new(size_t size) {
  // Relaxed order is enough because only the total matters; no other data is published through the
  // counter.
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, but operator new must return a usable pointer, so a request for
  // zero bytes becomes one byte. Default new[] forwards here and is counted too; over-aligned
  // allocations take other overloads and are not.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Must release with free because the memory came from malloc. The sized overload below is needed
// for the same reason.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace game {
namespace {

constexpr int kCharacters = 100;
constexpr int kBones = 64;
constexpr float kTick = 1.0f / 60.0f;

// Measures the CPU time of the calling thread only; work handed to other threads would not show up
// in it.
double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Hips, two legs of three bones, and a spine chain with the rest.
std::shared_ptr<SkinData3D> make_skin() {
  auto skin = std::make_shared<SkinData3D>();
  auto bone = [&](const std::string& name, int parent, Vec3d at) {
    BonePose3D rest;
    rest.translation = at;
    skin->bones.push_back({name, parent, rest});
  };
  bone("hips", -1, {0.0, 1.0, 0.0});
  for (int side = 0; side < 2; ++side) {
    const std::string s = side == 0 ? "_l" : "_r";
    // Taken before the three pushes, so it is the index of this side's thigh: 1 on the left, 4 on
    // the right. The calf then hangs from base and the foot from base + 1.
    const int base = static_cast<int>(skin->bones.size());
    bone("thigh" + s, 0, {side == 0 ? 0.1 : -0.1, 0.0, 0.0});
    // The knee sits 0.02 in front of the line from hip to ankle, so the rest leg is slightly bent
    // rather than straight.
    bone("calf" + s, base, {0.0, -0.45, 0.02});
    bone("foot" + s, base + 1, {0.0, -0.45, -0.02});
  }
  while (skin->bones.size() < kBones) {
    const int i = static_cast<int>(skin->bones.size());
    std::string name = std::to_string(i);
    name.insert(name.begin(), 'b');  // (a literal + string here trips a false -Wrestrict in GCC 12)
    // Indices 0 to 6 are the hips and legs, so bone 7 starts the spine at the hips and each later
    // bone continues the chain up to b63.
    bone(name, i == 7 ? 0 : i - 1, {0.0, 0.05, 0.0});
  }
  for (int i = 0; i < kBones; ++i) skin->joints.push_back(SkinJoint3D{i, {}, {}, false});
  for (int c = 0; c < 2; ++c) {
    SkinClip3D clip;
    clip.name = clip.identifier = c == 0 ? "walk" : "wave";
    clip.duration = 1.5f;
    for (int b = 0; b < kBones; ++b) {
      SkinTrack3D t;
      t.bone = b;
      t.path = 1;
      for (int k = 0; k < 16; ++k) {
        t.times.push_back(0.1f * static_cast<float>(k));
        const double angle = 0.3 * std::sin(0.5 * k + b + 3.0 * c);
        t.values.insert(t.values.end(), {static_cast<float>(std::sin(angle / 2)), 0.0f, 0.0f,
                                         static_cast<float>(std::cos(angle / 2))});
      }
      clip.tracks.push_back(std::move(t));
    }
    skin->clips.push_back(std::move(clip));
  }
  return skin;
}

// Owns the tree and keeps borrowed pointers to the nodes that the benchmark drives. With or
// without modifiers, the meshes, players and target nodes are the same, so two crowds differ only
// in the modifier nodes.
struct Crowd {
  SceneTree tree;
  std::vector<AnimationPlayer3D*> players;
  std::vector<AlignUpModifier3D*> feet;

  explicit Crowd(bool modifiers) {
    tree.set_physics_interpolation(true);
    auto asset = std::make_shared<MeshAsset3D>();
    asset->name = "assets/hero.glb";
    asset->skin = make_skin();
    for (int i = 0; i < kCharacters; ++i) {
      const std::string n = std::to_string(i);
      auto target_l = std::make_unique<Node3D>("TL" + n);
      auto target_r = std::make_unique<Node3D>("TR" + n);
      auto pole = std::make_unique<Node3D>("P" + n);
      const double x = 2.0 * i;
      // The thighs stay at height 1.0, since the clips rotate the hips about x without moving
      // them. The left target is about 0.86 from its thigh, within the 0.90 leg; the right one is
      // about 0.96 away, beyond it. The solver therefore meets both a bent and a fully stretched
      // leg.
      target_l->set_position({x + 0.12, 0.15, 0.1});
      target_r->set_position({x - 0.12, 0.05, -0.1});
      pole->set_position({x, 0.5, 3.0});
      tree.root()->add_child(std::move(target_l));
      tree.root()->add_child(std::move(target_r));
      tree.root()->add_child(std::move(pole));
      auto mesh = std::make_unique<MeshInstance3D>("Hero" + n);
      mesh->set_mesh(asset);
      mesh->set_position({x, 0.0, 0.0});
      Node* m = tree.root()->add_child(std::move(mesh));
      auto* p = static_cast<AnimationPlayer3D*>(m->add_child(std::make_unique<AnimationPlayer3D>("Anim")));
      p->mixer.play_track(0, 0.0f, 1.0f, 1.0f);
      p->mixer.play_track(1, 0.0f, 0.5f, 1.0f);
      players.push_back(p);
      if (!modifiers) continue;
      for (int side = 0; side < 2; ++side) {
        const std::string s = side == 0 ? "_l" : "_r";
        auto ik = std::make_unique<TwoBoneIK3D>("IK" + s);
        ik->root_bone_name = "thigh" + s;
        ik->middle_bone_name = "calf" + s;
        ik->end_bone_name = "foot" + s;
        // The first step up leads from the modifier to its mesh and the second to the root, where
        // the targets are siblings of the mesh.
        ik->target_path = std::string(side == 0 ? "../../TL" : "../../TR") + n;
        ik->pole_path = "../../P" + n;
        m->add_child(std::move(ik));
      }
      // A separate loop, so that both IK nodes come before both align nodes among the children: in
      // child order the legs are solved before the feet are turned.
      for (int side = 0; side < 2; ++side) {
        auto align = std::make_unique<AlignUpModifier3D>(side == 0 ? "AlignL" : "AlignR");
        align->bone_name = side == 0 ? "foot_l" : "foot_r";
        // A unit vector tilted 0.3 rad from y towards z, so the feet have a real rotation to make.
        align->set_up_direction({0.0, std::cos(0.3), std::sin(0.3)});
        feet.push_back(static_cast<AlignUpModifier3D*>(m->add_child(std::move(align))));
      }
    }
    tree.update(kTick);
  }
  void run_players() {
    // Updates the players alone and leaves the modifier pass to the caller, who can then time it
    // by itself.
    for (AnimationPlayer3D* p : players) update_player(*p, kTick);
  }
};

void BM_ModifierPass100x64(benchmark::State& state) {
  Crowd plain(false);
  Crowd modified(true);
  modified.run_players();
  apply_skeleton_modifiers(modified.tree, kTick);  // the first pass grows the scratch
  uint64_t allocations = 0;
  double modifier_seconds = 0.0, animation_seconds = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    // Gives the modifiers newly animated poses each tick, with the benchmark's timer paused so
    // that this work is not charged to them.
    modified.run_players();
    // The counters use this separate clock: t0 to t1 spans the modifier pass and t1 to t2 the
    // animation pass. The benchmark's own timer covers only the modifier part.
    const double t0 = thread_seconds();
    state.ResumeTiming();
    const uint64_t before = g_allocations.load();
    apply_skeleton_modifiers(modified.tree, kTick);
    // The difference is taken right around the pass, so allocations made by the players or the
    // plain crowd are left out.
    allocations += g_allocations.load() - before;
    const double t1 = thread_seconds();
    state.PauseTiming();
    update_animation_3d(plain.tree, kTick);
    const double t2 = thread_seconds();
    state.ResumeTiming();
    modifier_seconds += t1 - t0;
    animation_seconds += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["modifier_ms"] = 1000.0 * modifier_seconds / n;
  state.counters["animation_ms"] = 1000.0 * animation_seconds / n;
  state.counters["vs_animation"] = animation_seconds > 0.0 ? modifier_seconds / animation_seconds : 0.0;
  state.counters["allocs_per_tick"] = static_cast<double>(allocations) / n;
  // feet is filled only in a crowd built with modifiers, so index 0 is valid here but would not be
  // for the plain one.
  benchmark::DoNotOptimize(modified.feet[0]->applied());
}
BENCHMARK(BM_ModifierPass100x64)->Unit(benchmark::kMillisecond);

constexpr int kSteps = 200;

// 200 skinned meshes, each with one modifier made by `make`, and two marker
// nodes per mesh the modifiers aim at.
struct StepRig {
  SceneTree tree;
  std::vector<MeshInstance3D*> meshes;
  std::vector<SkeletonModifier3D*> modifiers;
  // Two per mesh, in mesh order: mesh i has markers 2i and 2i + 1.
  std::vector<Node3D*> markers;
  std::vector<BonePose3D> scratch;
  // Members rather than locals, so their storage is reused from one modifier and tick to the next.
  std::vector<uint8_t> touched, stale;

  template <class F>
  explicit StepRig(F make) {
    auto asset = std::make_shared<MeshAsset3D>();
    asset->skin = make_skin();
    for (int i = 0; i < kSteps; ++i) {
      const std::string n = std::to_string(i);
      const double x = 2.0 * i;
      for (int k = 0; k < 2; ++k) {
        auto m = std::make_unique<Node3D>("M" + n + "_" + std::to_string(k));
        // Relative to its mesh, marker 0 is high and to one side at (0.7, 1.9, 0.8), and marker 1
        // low on the other at (-0.9, 0.2, 1.2). Switching between them is a large change of aim.
        m->set_position({x + (k ? -0.9 : 0.7), k ? 0.2 : 1.9, k ? 1.2 : 0.8});
        markers.push_back(static_cast<Node3D*>(tree.root()->add_child(std::move(m))));
      }
      auto mesh = std::make_unique<MeshInstance3D>("Mesh" + n);
      mesh->set_mesh(asset);
      mesh->set_position({x, 0.0, 0.0});
      auto* m = static_cast<MeshInstance3D*>(tree.root()->add_child(std::move(mesh)));
      meshes.push_back(m);
      modifiers.push_back(static_cast<SkeletonModifier3D*>(m->add_child(make(n))));
    }
  }
  // One tick of every modifier; returns the seconds spent in the steps alone.
  double step() {
    // Done for all meshes before the clock starts, so preparing the poses is not counted as
    // modifier time.
    for (MeshInstance3D* m : meshes) m->skeleton()->begin_modifiers();
    const double t0 = thread_seconds();
    for (size_t i = 0; i < meshes.size(); ++i) {
      SkeletonInstance3D& s = *meshes[i]->skeleton();
      const Transform3D world = meshes[i]->get_global_transform();
      SkeletonModifierContext c{*s.skin, s.modified_pose, s.global_poses, s.animated_global_poses, world,
                                world.affine_inverse(), kTick, touched, &stale};
      // One flag per bone, cleared for each mesh so that marks left by the previous modifier do
      // not carry over.
      touched.assign(s.modified_pose.size(), 0);
      modifiers[i]->apply_modifier(c);
      // Inside the timed span on purpose: a modifier that changes more bones also pays for the
      // refresh it causes.
      c.update_global_poses();
    }
    return thread_seconds() - t0;
  }
};

void BM_LookAtVsTwoBoneStep200(benchmark::State& state) {
  StepRig look([](const std::string& n) {
    auto m = std::make_unique<LookAtModifier3D>("Look");
    m->bone_name = "b40";
    m->target_path = "../../M" + n + "_0";
    m->use_secondary_rotation = true;
    m->limits.use_limitation = true;
    m->limits.primary_limit = 2.0f;
    m->limits.primary_damp = 0.6f;
    m->limits.secondary_limit = 1.2f;
    m->limits.secondary_damp = 0.5f;
    // Half a second is 30 ticks, three times the interval at which the loop below changes the
    // target, so no transition gets to finish.
    m->duration = 0.5f;
    m->ease = 6;  // in_out_sine
    return m;
  });
  StepRig ik([](const std::string& n) {
    auto m = std::make_unique<TwoBoneIK3D>("IK");
    m->root_bone_name = "thigh_l";
    m->middle_bone_name = "calf_l";
    m->end_bone_name = "foot_l";
    // The low marker is the foot's target and the high one the pole, so both rigs use the same
    // marker layout.
    m->target_path = "../../M" + n + "_1";
    m->pole_path = "../../M" + n + "_0";
    return m;
  });
  double look_seconds = 0.0, ik_seconds = 0.0;
  int tick = 0;
  for (auto _ : state) {
    // A new aim every 10 ticks keeps a transition running.
    if (tick % 10 == 0) {
      // Alternates the pair of each mesh: ticks 0 to 9 aim at marker 0, 10 to 19 at marker 1, then
      // back. It runs outside step, so the reported microseconds leave it out.
      for (size_t i = 0; i < look.modifiers.size(); ++i)
        static_cast<LookAtModifier3D*>(look.modifiers[i])->set_target_node(look.markers[2 * i + (tick / 10) % 2]);
    }
    ++tick;
    look_seconds += look.step();
    ik_seconds += ik.step();
  }
  // Turns summed seconds into microseconds per modifier per tick: 0.2 s over 100 iterations is 0.2
  // * 1e6 / 20000 = 10 us.
  const double per = 1e6 / (static_cast<double>(state.iterations()) * kSteps);
  state.counters["look_at_us"] = look_seconds * per;
  state.counters["two_bone_us"] = ik_seconds * per;
  state.counters["vs_two_bone"] = ik_seconds > 0.0 ? look_seconds / ik_seconds : 0.0;
  // Read after the last tick as a check on the setup: 1 means the first modifier was still in a
  // transition, as the comparison intends.
  state.counters["interpolating"] = static_cast<LookAtModifier3D*>(look.modifiers[0])->is_interpolating() ? 1 : 0;
}
BENCHMARK(BM_LookAtVsTwoBoneStep200)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace game
