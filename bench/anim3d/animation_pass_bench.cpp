// 100 AnimationPlayer3D nodes, each driving its own skinned MeshInstance3D
// of a 64-bone skin with two clips playing, in one scene tree with physics
// interpolation on: the animation pass of one 60 Hz tick (the tree's
// animation_ms), and the render-time blend and restore of a frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "anim3d/animation_pass.h"
#include "anim3d/animation_player_3d.h"
#include "scene/scene_tree.h"
#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/meshes/mesh_instance_3d.h"

namespace {

using namespace game;

// Fills a scene tree with skinned characters that share one mesh asset, each with a player child
// running both clips, and times two parts of their animation. One benchmark calls the animation
// pass directly and sums the time that the tree records for it. The other first moves the tree to
// a moment between ticks, then repeats the render-time blend and its restore. Each benchmark
// builds its own crowd, and the construction is not timed.
constexpr int kCharacters = 100;
constexpr int kBones = 64;

std::shared_ptr<SkinData3D> make_skin() {
  auto skin = std::make_shared<SkinData3D>();
  // Bone i hangs under bone i - 1, so the skin is a single chain 64 deep; bone 0 gets parent -1
  // and is the root.
  for (int i = 0; i < kBones; ++i) skin->bones.push_back({"b" + std::to_string(i), i - 1, {{0.0, 0.1, 0.0}, {}, {1, 1, 1}}});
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
        // The 16 keys run from 0 to 1.5 s, so the last one falls on the end of the clip.
        t.times.push_back(0.1f * static_cast<float>(k));
        // A swing of at most 0.3 rad about x, stored as a unit quaternion in x, y, z, w order.
        // Adding b and 3c to the phase makes bones and clips differ.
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

struct Crowd {
  SceneTree tree;
  Crowd() {
    tree.set_physics_interpolation(true);
    auto asset = std::make_shared<MeshAsset3D>();
    asset->name = "assets/hero.glb";
    asset->skin = make_skin();
    for (int i = 0; i < kCharacters; ++i) {
      auto mesh = std::make_unique<MeshInstance3D>("Hero" + std::to_string(i));
      mesh->set_mesh(asset);
      Node* m = tree.root()->add_child(std::move(mesh));
      auto* p = static_cast<AnimationPlayer3D*>(m->add_child(std::make_unique<AnimationPlayer3D>("Anim")));
      p->mixer.play_track(0, 0.0f, 1.0f, 1.0f);
      p->mixer.play_track(1, 0.0f, 0.5f, 1.0f);
    }
    // One full tick runs here, so the timed loops do not start from a tree that was never updated.
    tree.update(1.0f / 60.0f);
  }
};

void BM_AnimationPass100x64(benchmark::State& state) {
  Crowd crowd;
  double ms = 0.0;
  for (auto _ : state) {
    // Cleared before the pass, so the value read afterwards belongs to this pass alone, whether
    // the pass sets the field or adds to it.
    crowd.tree.animation_ms = 0.0f;
    update_animation_3d(crowd.tree, 1.0f / 60.0f);
    ms += crowd.tree.animation_ms;
  }
  state.counters["animation_ms"] = ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AnimationPass100x64)->Unit(benchmark::kMillisecond);

void BM_SkinnedBlendPerFrame100x64(benchmark::State& state) {
  Crowd crowd;
  crowd.tree.update(1.0f / 60.0f);
  // 0.004 s is about a quarter of the 0.0167 s tick.
  crowd.tree.update(0.004f);  // between two ticks
  for (auto _ : state) {
    interpolate_skinned_poses(crowd.tree);
    // Paired with the blend in each iteration, so its cost is part of the reported time.
    restore_skinned_poses(crowd.tree);
  }
}
BENCHMARK(BM_SkinnedBlendPerFrame100x64)->Unit(benchmark::kMillisecond);

}  // namespace
