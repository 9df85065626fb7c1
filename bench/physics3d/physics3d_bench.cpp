// A pile of 1,000 bodies (boxes and spheres, sleeping off) dropped on a static
// floor for 600 ticks at 60 Hz: once through PhysicsServer3D, once in a bare
// btDiscreteDynamicsWorld set up with the same shapes, masses, damping and
// friction. Counters: ms per step and bodies per ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "physics/layer_filter_3d.h"
#include "physics/physics_server_3d.h"

namespace {

using game::BodyShape3D;
using game::PhysicsServer3D;

constexpr int kBodies = 1000;
constexpr int kTicks = 600;
constexpr float kTick = 1.0f / 60.0f;
// Only the bare Bullet world reads this, through bullet_damping_factor; the server's bodies keep
// their own default, which it has to match.
constexpr double kDefaultDamp = 0.1;

// Body i: a unit box when i is even, else a sphere of radius 0.5, on a
// 10 x 10 x 10 grid 1.5 m apart starting 1 m above the floor.
btVector3 grid_point(int i) {
  // The units digit of i sets x, the tens digit z and the hundreds digit the layer. Body 345 is at
  // x = -7 + 7.5 = 0.5, y = 1 + 4.5 = 5.5, z = -7 + 6 = -1.
  return btVector3(-7.0 + 1.5 * (i % 10), 1.0 + 1.5 * (i / 100), -7.0 + 1.5 * ((i / 10) % 10));
}

// A total of 3,000 ms is 5 ms per step and 200 bodies per ms. The counters are assigned, not
// summed, so more than one iteration would show just the last.
void report(benchmark::State& state, double total_ms) {
  const double ms_per_step = total_ms / kTicks;
  state.counters["ms_per_step"] = ms_per_step;
  state.counters["bodies_per_ms"] = kBodies / ms_per_step;
}

void BM_PhysicsServer3D(benchmark::State& state) {
  for (auto _ : state) {
    PhysicsServer3D world;
    const uint32_t floor = world.create_body(PhysicsServer3D::Static);
    world.add_body_shape(floor, BodyShape3D::box({200, 1, 200}), {});
    // The floor is 1 m thick, so a centre at -0.5 puts its top at y = 0.
    world.set_body_transform(floor, {game::Basis{}, {0, -0.5, 0}});
    game::RigidBodyParams3D awake;
    awake.can_sleep = 0;
    for (int i = 0; i < kBodies; ++i) {
      const uint32_t id = world.create_body(PhysicsServer3D::Rigid);
      world.add_body_shape(id, i % 2 == 0 ? BodyShape3D::box({1, 1, 1}) : BodyShape3D::sphere(0.5f), {});
      const btVector3 p = grid_point(i);
      world.set_body_transform(id, {game::Basis{}, {p.x(), p.y(), p.z()}});
      world.set_body_dynamics(id, awake);
    }
    // Called before the clock starts, so its work is not charged to the first step.
    world.flush();
    const auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < kTicks; ++t) world.step(kTick, world.gravity());
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    report(state, ms);
    benchmark::DoNotOptimize(world.body_transform(2));
  }
}

void BM_BareBullet(benchmark::State& state) {
  for (auto _ : state) {
    // Bullet's world keeps raw pointers to these four helpers, so they are declared before it and
    // destroyed after it.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    // The float is widened on purpose to keep its rounding; a plain double -9.8 is a slightly
    // different number.
    world.setGravity(btVector3(0, static_cast<double>(-9.8f), 0));

    // btBoxShape takes half extents, so this is the 200 x 1 x 200 floor. One shape object serves
    // all bodies of its kind.
    btBoxShape floor_shape(btVector3(100, 0.5, 100));
    floor_shape.setMargin(0);
    btBoxShape box_shape(btVector3(0.5, 0.5, 0.5));
    box_shape.setMargin(0.04);
    btSphereShape sphere_shape(0.5);
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    // Mass 0 makes the body static. With no motion state, Bullet takes the start transform from
    // this struct.
    btRigidBody::btRigidBodyConstructionInfo floor_info(0, nullptr, &floor_shape);
    floor_info.m_startWorldTransform.setOrigin(btVector3(0, -0.5, 0));
    floor_info.m_friction = 1.0;
    bodies.push_back(std::make_unique<btRigidBody>(floor_info));
    world.addRigidBody(bodies.back().get());
    const double damp = game::bullet_damping_factor(kDefaultDamp);
    for (int i = 0; i < kBodies; ++i) {
      btCollisionShape* shape = i % 2 == 0 ? static_cast<btCollisionShape*>(&box_shape) : &sphere_shape;
      btVector3 inertia(0, 0, 0);
      // Without this the inertia stays zero, which Bullet treats as a body that cannot be turned.
      shape->calculateLocalInertia(1.0, inertia);
      btRigidBody::btRigidBodyConstructionInfo info(1.0, nullptr, shape, inertia);
      info.m_startWorldTransform.setIdentity();
      info.m_startWorldTransform.setOrigin(grid_point(i));
      info.m_friction = 1.0;
      info.m_linearDamping = damp;
      info.m_angularDamping = damp;
      bodies.push_back(std::make_unique<btRigidBody>(info));
      // The counterpart of can_sleep = 0 in the server's run.
      bodies.back()->setActivationState(DISABLE_DEACTIVATION);
      world.addRigidBody(bodies.back().get());
    }
    const auto start = std::chrono::steady_clock::now();
    // With 0 substeps Bullet advances once by exactly kTick, rather than splitting time into its
    // own fixed steps.
    for (int t = 0; t < kTicks; ++t) world.stepSimulation(kTick, 0);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    report(state, ms);
    benchmark::DoNotOptimize(bodies[2]->getWorldTransform());
    // The vector is destroyed before the world, so the bodies must leave the world first or it
    // would hold dangling pointers.
    for (auto& body : bodies) world.removeRigidBody(body.get());
  }
}

}  // namespace

BENCHMARK(BM_PhysicsServer3D)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareBullet)->Iterations(1)->Unit(benchmark::kMillisecond);
