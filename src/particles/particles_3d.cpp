/*
 * Connects a 3D particle system to its scene node and turns the live particles into camera-facing
 * quads. Before each step, restart or burst, sync_system copies the node's transform, flags,
 * budget and wind into the system, which does the simulation. Drawing and bounds both go through
 * update_emitters, which rebuilds the quads for a given camera and measures their box. They share
 * the quads_ list, so its contents last only until the next of these calls.
 */
#include "particles/particles_3d.h"

#include <algorithm>
#include <cmath>

#include "assets/texture.h"
#include "core/world_3d_settings.h"
#include "renderer/renderer.h"
#include "scene/nodes3d/billboard_3d.h"
#include "scene/scene_tree.h"
#include "scene/nodes2d/sprite_2d.h"
#include "particles/particles_resource.h"

namespace game {
namespace {

static_assert(Particles3DBudget{}.limit == kParticles3DMaxAlive, "the tree's budget is the 3D alive limit");

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// A zero vector stays zero instead of becoming NaN through a division by zero.
Vec3d unit_or_zero(const Vec3d& v) {
  const double l = v.length();
  return l > 0.0 ? v / l : Vec3d{};
}

// The billboard's right, up and normal on the camera basis, turned as every
// 3D board turns: parallel to the view plane, or upright about world +Y.
void billboard_axes(const Basis& camera, bool y_axis, Vec3d& right, Vec3d& up, Vec3d& normal) {
  const Basis board = billboard_basis(y_axis ? kBillboardYAxis : kBillboardEnabled, Basis{}, Transform3D{camera, {}});
  right = unit_or_zero(board.x_axis);
  up = unit_or_zero(board.y_axis);
  normal = unit_or_zero(board.z_axis);
}

}  // namespace

Particles3D::Particles3D(std::string name) : Node3D(std::move(name)) {}

Particles3D::~Particles3D() = default;

// Must run before the system is stepped or spawns, because the system reads these copies and not
// the node. Outside a tree the budget is null, while the frame number, game time and wind keep
// their last values.
void Particles3D::sync_system() {
  SceneTree* t = tree();
  system.global_transform = get_global_transform();
  system.emitting = emitting;
  system.in_scene_tree = t != nullptr;
  system.budget = t != nullptr ? &t->particles3d_budget() : nullptr;
  system.budget_node = &name();
  if (t != nullptr) {
    system.budget_frame = t->frame_counter();
    system.game_time = t->elapsed_time();
    const WindSettings& w = t->environment().wind;
    system.wind = {w.direction_x, w.direction_z, w.strength, w.gust_amplitude, w.gust_frequency};
  }
}

void Particles3D::ready() {
  sync_system();
  system.ready();
}

void Particles3D::process(float dt) {
  if (!system.active() || !(dt > 0.0f)) return;
  const int64_t start = steady_now_ns();
  sync_system();
  system.process(dt);
  if (SceneTree* t = tree()) {
    Particles3DBudget& b = t->particles3d_budget();
    // The budget belongs to the tree and is shared by its emitters. The first one to step in a new
    // frame resets the sum and the others add to it: 0.4 ms and 0.3 ms give 0.7 ms.
    if (b.process_frame != t->frame_counter()) {
      b.process_frame = t->frame_counter();
      b.process_ms = 0.0;
    }
    b.process_ms += elapsed_ms_since(start);
  }
}

void Particles3D::restart() {
  sync_system();
  system.restart();
  // The next sync copies this flag into the system, so leaving it false would stop emission again
  // after a restart.
  emitting = true;
}

void Particles3D::burst(int32_t n) {
  // A burst can come between steps, so it needs the node's present transform.
  sync_system();
  system.burst(n);
}

// Lists the live slots in pool order and then sorts them as the resource asks; equal keys keep
// pool order. `node` matters only for depth sorting of a system that is not in world space.
const std::vector<int32_t>& Particles3D::build_draw_order(const Vec3d& camera_z, const Transform3D& node) {
  const std::vector<ParticleState3D>& pool = system.pool();
  draw_order_.clear();
  for (size_t i = 0; i < pool.size(); ++i) {
    if (pool[i].alive) draw_order_.push_back(static_cast<int32_t>(i));
  }
  const ParticleDrawOrder order = system.resource.draw_order;
  if (order == ParticleDrawOrder::OldestFirst) {
    std::stable_sort(draw_order_.begin(), draw_order_.end(),
                     [&pool](int32_t a, int32_t b) { return pool[a].age > pool[b].age; });
  } else if (order == ParticleDrawOrder::YoungestFirst) {
    std::stable_sort(draw_order_.begin(), draw_order_.end(),
                     [&pool](int32_t a, int32_t b) { return pool[a].age < pool[b].age; });
  } else if (order == ParticleDrawOrder::ViewDepth) {
    // Indexed by slot, not by place in the list, so the keys stay valid while the list is being
    // sorted. Entries of dead slots may be stale, but no listed slot refers to them.
    depth_keys_.resize(pool.size());
    const bool local = system.resource.space != ParticleSpace::World;
    for (int32_t slot : draw_order_) {
      const Vec3d at = local ? node.xform(pool[slot].position) : pool[slot].position;
      // The camera's position is left out: it would shift all keys by the same amount. With
      // camera_z at (0, 0, 1), particles at z = -10 and z = -2 get keys -10 and -2, so the farther
      // one is drawn first.
      depth_keys_[static_cast<size_t>(slot)] = static_cast<float>(at.dot(camera_z));
    }
    // The camera looks down -Z: the smallest key is the farthest.
    std::stable_sort(draw_order_.begin(), draw_order_.end(), [this](int32_t a, int32_t b) {
      return depth_keys_[static_cast<size_t>(a)] < depth_keys_[static_cast<size_t>(b)];
    });
  }
  return draw_order_;
}

// Fills `out` with one quad per live particle and returns their number. On 0 the list and the box
// are empty and `facing` may be left unset, so callers must check the result before using it.
int32_t Particles3D::update_emitters(int32_t texture_w, int32_t texture_h, const Transform3D& camera,
                                     std::vector<ParticleQuad3D>& out, AABB& box, Vec3d& facing) {
  out.clear();
  box = AABB{};
  if (!system.active() || system.alive_count <= 0 || texture_w < 1 || texture_h < 1) return 0;
  const ParticlesResource& r = system.resource;
  // Removes any scale from the camera, which would otherwise carry over into the stretched quads'
  // axes.
  const Basis cam = camera.basis.orthonormalized();

  // The sprite as a Particles2D draws it: region, first sheet cell, quad.
  const float tw = static_cast<float>(texture_w), th = static_cast<float>(texture_h);
  const float* reg = draw_texture.region;
  const bool rotated = (draw_texture.flags & kParticleTextureRotated) != 0;
  const Rect2 region = (reg[2] > 0.0f && reg[3] > 0.0f) ? Rect2{reg[0], reg[1], reg[2], reg[3]} : Rect2{0, 0, tw, th};
  const bool sheet = r.has_sheet && !rotated;
  const int32_t tiles_x = std::max(r.sheet_tiles_x, 1);
  const int32_t tiles_y = std::max(r.sheet_tiles_y, 1);
  const Vec2 cell = sheet ? Vec2{region.w / static_cast<float>(tiles_x), region.h / static_cast<float>(tiles_y)}
                          : Vec2{region.w, region.h};
  const float uv_x = region.x / tw, uv_y = region.y / th, uv_w = cell.x / tw, uv_h = cell.y / th;
  const Vec2 source = draw_texture.source_size;
  const Vec2 trim = sheet ? Vec2{} : draw_texture.source_offset;
  const Vec2 untrimmed = sheet ? Vec2{} : source;
  const Rect2 rect = sprite_quad_rect({0.0f, 0.0f}, {0.5f, 0.5f}, cell, trim, untrimmed, false, false, rotated, {}, false);
  // The longest side in pixels, which becomes a length of 1 below. A 64 x 32 rectangle gives hx =
  // 0.5 and hy = 0.25, so a particle of size 2 is 2 units wide and 1 high.
  const float c_px = (!sheet && source.x > 0.0f && source.y > 0.0f) ? std::max(source.x, source.y)
                                                                       : std::max(cell.x, cell.y);
  if (!(c_px > 0.0f)) return 0;
  // The rectangle's centre relative to the particle. It is not zero when the sprite was trimmed
  // unevenly, and it keeps the picture in its untrimmed place.
  const double cx = (rect.w / 2.0f + rect.x) / c_px;
  const double cy = -(rect.y + rect.h / 2.0f) / c_px;  // pixel rows grow down, world Y up
  const double hx = (rect.w / 2.0f) / c_px;
  const double hy = (rect.h / 2.0f) / c_px;
  // Used for particles without a start size: 64 pixels at 100 pixels per unit would give 0.64.
  const float default_size = c_px / world_3d_pixels_per_unit();

  Vec3d right, up;
  const bool stretched = r.has_stretched;
  // Stretched quads turn about their velocity, so the upright mode does not apply to them.
  billboard_axes(cam, r.billboard == ParticleBillboard::YAxis && !stretched, right, up, facing);
  const Vec3d camera_z = cam.z_axis;

  // Without these four modules size and colour keep their start values for life, so the evaluation
  // per particle can be skipped. Another module that changes size or colour has to join this test,
  // or it would have no effect here.
  const bool fast = !r.has_size_over_lifetime && !r.has_size_by_speed && !r.has_color_over_lifetime &&
                    !r.has_color_by_speed;
  const bool local = r.space != ParticleSpace::World;
  // A local system follows its node as it stands now, not as it stood at the step.
  const Transform3D node = local ? get_global_transform() : Transform3D{};
  const std::vector<ParticleState3D>& pool = system.pool();
  Vec3d lo{}, hi{};
  const auto emit_quad = [&](const ParticleState3D& p) {
    float size = 0.0f;
    ParticleRgba color{};
    if (fast) {
      size = p.start_size > 0.0f ? p.start_size : default_size;
      color = p.color;
    } else {
      const ParticleSizeColor sc = system.evaluate_size_color(p, default_size);
      size = sc.size;
      color = sc.color;
    }
    const Vec3d at = local ? node.xform(p.position) : p.position;
    Vec3d a_dir = right, b_dir = up;
    double length = size;
    if (stretched) {
      // A direction needs only the basis, since the node's origin must not shift it.
      const Vec3d vel = local ? node.basis * p.final_velocity : p.final_velocity;
      const double speed = vel.length();
      length = speed * r.speed_scale + static_cast<double>(size) * r.length_scale;
      if (speed > 1e-4) {
        a_dir = vel / speed;
        // Perpendicular to both the view axis and the motion, so the strip shows its face to the
        // camera. With camera_z (0, 0, 1) and motion along +X, the side is +Y.
        const Vec3d side = camera_z.cross(a_dir);
        // Flying straight at the camera keeps the billboard's up.
        if (side.length() > 1e-6) b_dir = side.normalized();
      }
    } else if (r.has_rotation_over_lifetime || p.rotation != 0.0f) {
      const double angle = static_cast<double>(p.rotation) * kDegToRad;
      const double c = std::cos(angle), s = std::sin(angle);
      // Turns both axes together, so they stay perpendicular. At 90 degrees a_dir becomes -up and
      // b_dir becomes right: clockwise as seen from the camera.
      a_dir = right * c - up * s;
      b_dir = up * c + right * s;
    }
    ParticleQuad3D q;
    // The centre offset follows the turned axes and the stretched length, so a trimmed sprite
    // stays in place under rotation.
    q.centre = at + a_dir * (length * cx) + b_dir * (static_cast<double>(size) * cy);
    q.axis_a = a_dir * (length * hx);
    q.axis_b = b_dir * (static_cast<double>(size) * hy);
    float u0 = uv_x, v0 = uv_y;
    if (sheet) {
      const float t = p.lifetime > 0.0f ? p.age / p.lifetime : 0.0f;
      const int32_t frame = r.sheet_frame(t, p.start_frame, p.random[kRand3SheetFrame]);
      u0 += static_cast<float>(frame % tiles_x) * uv_w;
      v0 += static_cast<float>(frame / tiles_x) * uv_h;
    }
    q.uv[0] = u0;
    q.uv[1] = v0;
    q.uv[2] = u0 + uv_w;
    q.uv[3] = v0 + uv_h;
    for (int k = 0; k < 4; ++k) q.color[k] = color[k];
    // The half extent of the quad's box: the corners lie at centre ± axis_a ± axis_b, so the sum
    // of absolute values per axis reaches the farthest one.
    const Vec3d e{std::fabs(q.axis_a.x) + std::fabs(q.axis_b.x), std::fabs(q.axis_a.y) + std::fabs(q.axis_b.y),
                  std::fabs(q.axis_a.z) + std::fabs(q.axis_b.z)};
    const Vec3d qlo = q.centre - e, qhi = q.centre + e;
    // The first quad sets the bounds. Starting from zero would stretch the box to the world
    // origin.
    if (out.empty()) {
      lo = qlo;
      hi = qhi;
    } else {
      lo = {std::min(lo.x, qlo.x), std::min(lo.y, qlo.y), std::min(lo.z, qlo.z)};
      hi = {std::max(hi.x, qhi.x), std::max(hi.y, qhi.y), std::max(hi.z, qhi.z)};
    }
    out.push_back(q);
  };
  // Without a draw order the pool is walked directly and no list of slots is built.
  if (r.draw_order == ParticleDrawOrder::Absent) {
    for (const ParticleState3D& p : pool) {
      if (p.alive) emit_quad(p);
    }
  } else {
    for (int32_t slot : build_draw_order(camera_z, node)) emit_quad(pool[static_cast<size_t>(slot)]);
  }
  if (!out.empty()) box = AABB{lo, hi - lo};
  return static_cast<int32_t>(out.size());
}

void Particles3D::render_3d(Renderer& renderer) {
  SceneTree* t = tree();
  const Texture* texture = draw_texture.texture;
  if (!system.active() || texture == nullptr || !texture->has_gpu_texture() || t == nullptr) return;
  // The gather hands culled nodes on where 3D runs; the emitter switches
  // whole at its range (or with its visibility parent), so it draws nothing.
  if (state.culled) return;
  if (system.alive_count <= 0) {
    renderer.expect_particles_3d(static_cast<int32_t>(system.resource.blend), false);
    return;
  }
  Transform3D camera;
  // Quads are built to face the current camera, so without one there is nothing to draw.
  if (!t->current_camera_3d_transform(camera)) return;
  const int64_t start = steady_now_ns();
  ParticleBatchParams3D params;
  // The box and the facing normal are written straight into params; the remaining fields are
  // filled only once there is something to draw.
  const int32_t count = update_emitters(texture->width, texture->height, camera, quads_, params.world_box,
                                        params.facing_normal);
  if (count <= 0) return;
  const ParticlesResource& r = system.resource;
  params.texture = texture;
  params.blend = static_cast<int32_t>(r.blend);
  params.uv_rotated = (draw_texture.flags & kParticleTextureRotated) != 0 && !r.has_sheet;
  params.flat_shading = r.shading == ParticleShading::Flat;
  params.layers = render_layers;
  params.disable_fog = r.disable_fog;
  params.linear_filter = r.texture_filter == ParticleTextureFilter::Linear;
  params.origin = get_global_transform().origin;
  params.render_priority = render_priority;
  params.alive = system.alive_count;
  // Measured after the quads are built, so the time covers the build but not the renderer's own
  // work.
  params.build_ms = elapsed_ms_since(start);
  renderer.draw_particles_3d(params, quads_.data(), count);
}

// The box depends on the camera, because the quads turn toward it. Without a context an identity
// camera stands in. False means there is nothing to bound, and `out` should then be ignored.
bool Particles3D::get_world_aabb(const WorldAabbContext* context, AABB& out) {
  const Texture* texture = draw_texture.texture;
  if (texture == nullptr || !texture->has_gpu_texture() || system.alive_count <= 0) return false;
  Vec3d facing;
  const Transform3D camera = context != nullptr ? context->camera : Transform3D{};
  return update_emitters(texture->width, texture->height, camera, quads_, out, facing) > 0;
}

}  // namespace game
