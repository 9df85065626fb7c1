// 100 CharacterBody3D nodes walking over a triangle-mesh level of slopes and
// steps, each calling move_and_slide once per tick with gravity added, as a
// game script does. Counters: microseconds per move_and_slide, the share of a
// 60 Hz tick the 100 moves take, and the machine's 1-minute load average
// (the machine the figures come from is often shared).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <vector>

#include "scene/bodies/physics_body_3d.h"
#include "scene/scene_tree.h"

namespace {

using game::BodyShape3D;
using game::CharacterBody3D;
using game::Vec3d;

constexpr int kCharacters = 100;
constexpr float kTick = 1.0f / 60.0f;

// Rolling ground: slopes up to about 25 degrees.
double ground_height(double x, double z) { return 1.2 * std::sin(x * 0.35) + 0.8 * std::cos(z * 0.3); }

// Two triangles of the quad p0 p1 p2 p3, wound so the face looks along
// `outward` (a triangle's front side is where its corners run clockwise).
void add_quad(std::vector<Vec3d>& v, std::vector<uint32_t>& idx, const Vec3d (&p)[4], const Vec3d& outward) {
  const uint32_t base = static_cast<uint32_t>(v.size());
  for (const Vec3d& q : p) v.push_back(q);
  const bool flip = (p[1] - p[0]).cross(p[2] - p[0]).dot(outward) > 0.0;
  if (flip) {
    idx.insert(idx.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
  } else {
    idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
}

// The top and the four sides of a block centred at c with half sizes h.
void add_block(std::vector<Vec3d>& v, std::vector<uint32_t>& idx, const Vec3d& c, const Vec3d& h) {
  const double x0 = c.x - h.x, x1 = c.x + h.x, y0 = c.y - h.y, y1 = c.y + h.y, z0 = c.z - h.z, z1 = c.z + h.z;
  add_quad(v, idx, {{x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}}, {0, 1, 0});
  add_quad(v, idx, {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}}, {0, 0, -1});
  add_quad(v, idx, {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}, {0, 0, 1});
  add_quad(v, idx, {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}}, {-1, 0, 0});
  add_quad(v, idx, {{x1, y0, z0}, {x1, y0, z1}, {x1, y1, z1}, {x1, y1, z0}}, {1, 0, 0});
}

struct Level {
  game::SceneTree tree;
  std::vector<CharacterBody3D*> characters;

  Level() {
    tree.services().physics_3d_step = [this](float h, Vec3d g) { tree.physics_server_3d().step(h, g); };
    const int n = 60;
    const double cell = 100.0 / n;
    std::vector<Vec3d> vertices;
    std::vector<uint32_t> indices;
    for (int z = 0; z <= n; ++z) {
      for (int x = 0; x <= n; ++x) {
        const double wx = -50.0 + cell * x, wz = -50.0 + cell * z;
        vertices.push_back({wx, ground_height(wx, wz), wz});
      }
    }
    for (int z = 0; z < n; ++z) {
      for (int x = 0; x < n; ++x) {
        const uint32_t a = static_cast<uint32_t>(z * (n + 1) + x), b = a + 1, c = a + n + 1, d = c + 1;
        indices.insert(indices.end(), {a, b, c, b, d, c});
      }
    }
    // Steps: raised blocks in the same mesh, which the characters walk into
    // and along.
    for (int i = 0; i < 200; ++i) {
      const double x = -45.0 + 7.0 * (i % 14), z = -45.0 + 6.5 * (i / 14);
      add_block(vertices, indices, {x, ground_height(x, z) + 0.25, z}, {0.75, 0.6, 0.75});
    }
    auto floor = std::make_unique<game::StaticBody3D>("Level");
    auto mesh = std::make_unique<game::CollisionShape3D>("Mesh");
    mesh->shape = BodyShape3D::triangle_mesh(game::make_trimesh_shape_3d(vertices, indices));
    floor->add_child(std::move(mesh));
    tree.root()->add_child(std::move(floor));
    for (int i = 0; i < kCharacters; ++i) {
      auto c = std::make_unique<CharacterBody3D>("Walker");
      auto s = std::make_unique<game::CollisionShape3D>("Shape");
      s->shape = BodyShape3D::capsule(0.4f, 1.8f);
      c->add_child(std::move(s));
      const double x = -42.0 + 8.4 * (i % 10), z = -40.0 + 8.4 * (i / 10);
      c->set_position({x, ground_height(x, z) + 1.2, z});
      characters.push_back(static_cast<CharacterBody3D*>(tree.root()->add_child(std::move(c))));
    }
    tree.update(kTick);
  }
};

double load_average() {
  std::ifstream f("/proc/loadavg");
  double load = 0.0;
  f >> load;
  return load;
}

void BM_CharacterMoveAndSlide(benchmark::State& state) {
  Level l;
  double total = 0.0;
  int64_t moves = 0;
  int64_t ticks = 0;
  const double load_before = load_average();
  for (auto _ : state) {
    l.tree.update(kTick);
    // Each walker turns slowly in its own circle at 4 m/s.
    const double t = 0.02 * static_cast<double>(ticks);
    const auto start = std::chrono::steady_clock::now();
    int hits = 0;
    for (size_t i = 0; i < l.characters.size(); ++i) {
      CharacterBody3D* c = l.characters[i];
      const double a = t + 0.6 * static_cast<double>(i);
      c->velocity = Vec3d{4.0 * std::cos(a), c->velocity.y, 4.0 * std::sin(a)} +
                    c->get_gravity() * static_cast<double>(kTick);
      hits += c->move_and_slide() ? 1 : 0;
    }
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    moves += kCharacters;
    ++ticks;
    benchmark::DoNotOptimize(hits);
  }
  int on_floor = 0;
  for (const CharacterBody3D* c : l.characters) on_floor += c->on_floor ? 1 : 0;
  state.counters["us_per_move"] = total * 1e6 / static_cast<double>(moves);
  state.counters["tick_share_pct"] = total / static_cast<double>(ticks) / (1.0 / 60.0) * 100.0;
  state.counters["on_floor_at_end"] = on_floor;
  state.counters["load_1min"] = (load_before + load_average()) * 0.5;
}

BENCHMARK(BM_CharacterMoveAndSlide)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace
