// One 16-point 2D blend space (a 4 x 4 strafe grid) on a 64-bone skin:
// setting its position against one tick's advance and sample of it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "anim3d/animation_mixer_3d.h"
#include "anim3d/blend_space_decl.h"

namespace {

using namespace game;

// Sets up one mixer that plays a single blend space over sixteen generated clips, and times its
// two costs apart. One benchmark only moves the blend position along a changing path. The other
// fixes the position once and then advances and samples the mixer as a tick would. The rig must
// install the clips before the blend space whose points index them, and start playback last.
constexpr int kBones = 64;
constexpr int kSide = 4;
constexpr float kTick = 1.0f / 60.0f;

std::shared_ptr<SkinData3D> make_skin() {
  auto skin = std::make_shared<SkinData3D>();
  for (int i = 0; i < kBones; ++i) skin->bones.push_back({std::to_string(i), i - 1, {{0.0, 0.1, 0.0}, {}, {1, 1, 1}}});
  for (int c = 0; c < kSide * kSide; ++c) {
    SkinClip3D clip;
    clip.name = clip.identifier = "c" + std::to_string(c);
    // Lengths run from 0.8 s to 1.55 s, so no two points of the blend space have clips of equal
    // length.
    clip.duration = 0.8f + 0.05f * static_cast<float>(c);
    for (int b = 0; b < kBones; ++b) {
      SkinTrack3D t;
      t.bone = b;
      t.path = 1;
      for (int k = 0; k < 16; ++k) {
        // Keys are spread over the clip's own length, so key 15 lands on its end whatever the
        // duration.
        t.times.push_back(clip.duration * static_cast<float>(k) / 15.0f);
        const double angle = 0.3 * std::sin(0.5 * k + b + c);
        t.values.insert(t.values.end(), {static_cast<float>(std::sin(angle / 2)), 0.0f, 0.0f, static_cast<float>(std::cos(angle / 2))});
      }
      clip.tracks.push_back(std::move(t));
    }
    skin->clips.push_back(std::move(clip));
  }
  return skin;
}

struct Rig {
  // The mixer is given a raw pointer to this skin. Declared first, the skin is destroyed after the
  // mixer.
  std::shared_ptr<SkinData3D> skin = make_skin();
  AnimationMixer3D mixer;
  std::vector<BonePose3D> pose;
  std::vector<AnimationEvent3D> events;

  Rig() {
    std::vector<ClipSettings3D> settings(skin->clips.size());
    mixer.set_clips(skin.get(), settings);
    BlendSpaceDecl d;
    d.name = "strafe";
    d.dimension = 2;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        // Points lie at -1.5, -0.5, 0.5 and 1.5 on both axes, with clips numbered row by row: x =
        // 3, y = 1 is clip 7 at (1.5, -0.5).
        d.points.push_back(BlendPoint{"a.c", y * kSide + x, static_cast<float>(x) - 1.5f, static_cast<float>(y) - 1.5f});
      }
    }
    d.triangles = delaunay_triangulate(d.points);
    mixer.set_blend_spaces({std::move(d)});
    mixer.play_blend_space(0, 0.0f, 1.0f, 1.0f);
  }
};

void BM_SetBlendPosition16(benchmark::State& state) {
  Rig rig;
  float t = 0.0f;
  for (auto _ : state) {
    t += 0.01f;
    // The amplitude of 1.4 keeps the position inside the grid's 1.5 edge, and the unequal
    // frequencies carry it through different triangles.
    rig.mixer.set_blend_position(0, 1.4f * std::sin(t), 1.4f * std::cos(0.7f * t));
    benchmark::DoNotOptimize(rig.mixer.blend_space_at(0).cycle_length);
  }
}
BENCHMARK(BM_SetBlendPosition16);

void BM_TickAdvanceAndSample16(benchmark::State& state) {
  Rig rig;
  // The point is in the central cell, which spans -0.5 to 0.5, and off both of its diagonals, so
  // it is inside a triangle whichever way the cell is split.
  rig.mixer.set_blend_position(0, 0.3f, 0.2f);  // inside a triangle: three weighted points
  for (auto _ : state) {
    // Emptied each tick so that events do not pile up over the iterations; the vector keeps its
    // capacity.
    rig.events.clear();
    rig.mixer.advance(kTick, rig.events);
    rig.mixer.sample_pose(rig.pose);
    benchmark::DoNotOptimize(rig.pose.data());
  }
}
BENCHMARK(BM_TickAdvanceAndSample16);

}  // namespace
