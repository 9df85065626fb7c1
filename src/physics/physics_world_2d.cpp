/*
 * Simulates 2D bodies with a uniform grid as broad phase, and answers swept moves and ray casts
 * against the same grid. A step integrates the awake rigid bodies, rebuilds the grid from their
 * new poses, pushes touching pairs apart with impulses, then refreshes what each area overlaps.
 * Bodies sit in one vector sorted by id, while the grid and the pair list hold indices into it, so
 * code that adds, removes or moves bodies marks the grid dirty for a later rebuild. Callers of
 * query share one scratch list and must finish with it before the next query. begin_frame belongs
 * before a frame's steps and moves, since it retires the old contacts.
 */
#include "physics/physics_world_2d.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace game {
namespace {

// The most cells one body may be entered in, for example a block of 256 by 256. A larger body goes
// to the oversized list, which keeps a huge floor from filling the grid.
constexpr double kMaxCells = 65536.0;
constexpr float kPi = 3.1415927f;

Vec2 rotate(Vec2 v, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

bool finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Both sides must agree. Layer 1 with mask 2 meets layer 2 with mask 1, but not layer 2 with mask
// 0.
bool layers_meet(uint32_t layer_a, uint32_t mask_a, uint32_t layer_b, uint32_t mask_b) {
  return (mask_a & layer_b) != 0 && (mask_b & layer_a) != 0;
}

bool layers_meet(const Body2D& a, const Body2D& b) {
  return layers_meet(a.collision_layer, a.collision_mask, b.collision_layer, b.collision_mask);
}

bool awake_rigid(const Body2D& b) { return b.kind == BodyKind2D::Rigid && !b.sleeping; }

void wake(Body2D& b) {
  b.sleeping = false;
  // Without this reset a slow body would keep its full timer and fall asleep again on its next
  // integration.
  b.sleep_timer = 0.0f;
}

// The velocity that spin w adds at arm r, by components: w = 2 at r = (3, 0) gives (0, 6).
float cross_wr_x(float w, Vec2 r) { return -w * r.y; }
float cross_wr_y(float w, Vec2 r) { return w * r.x; }

uint64_t cell_key(int32_t cx, int32_t cy) {
  // The step through uint32_t prevents sign extension: cell (0, -1) must give 0x00000000FFFFFFFF,
  // not a key whose upper half is overwritten by ones.
  return (static_cast<uint64_t>(static_cast<uint32_t>(cx)) << 32) | static_cast<uint32_t>(cy);
}

uint64_t pair_key(uint32_t a, uint32_t b) {
  // Swapping makes the key independent of argument order. Ids 7 and 3 give 3 in the upper half and
  // 7 in the lower, so sorting by key sorts by smaller id, then larger.
  if (a > b) std::swap(a, b);
  return (static_cast<uint64_t>(a) << 32) | b;
}

// The cells a box covers: false when the box is not finite or its cells
// cannot be counted in 32 bits (then it cannot be kept in the grid).
struct CellRange {
  // Both ends are inclusive. The count is a double because the product of two 32-bit spans could
  // overflow an integer.
  int32_t x0, x1, y0, y1;
  double count;
};

bool cell_range(Vec2 min, Vec2 max, float cell, CellRange& out) {
  // Floor, not truncation, so that -0.5 falls in cell -1 instead of sharing cell 0. With a cell of
  // 64, a box from x = -10 to 70 covers columns -1 to 1, three in all.
  const double x0 = std::floor(static_cast<double>(min.x) / cell);
  const double x1 = std::floor(static_cast<double>(max.x) / cell);
  const double y0 = std::floor(static_cast<double>(min.y) / cell);
  const double y1 = std::floor(static_cast<double>(max.y) / cell);
  constexpr double lo = std::numeric_limits<int32_t>::min();
  constexpr double hi = std::numeric_limits<int32_t>::max();
  if (!(x0 >= lo && x1 <= hi && y0 >= lo && y1 <= hi)) return false;  // NaN fails too
  out = {static_cast<int32_t>(x0), static_cast<int32_t>(x1), static_cast<int32_t>(y0), static_cast<int32_t>(y1),
         (x1 - x0 + 1.0) * (y1 - y0 + 1.0)};
  return true;
}

}  // namespace

// ---- bodies ------------------------------------------------------------------

uint32_t PhysicsWorld2D::index_of(uint32_t id) const {
  // The binary search relies on bodies_ being sorted by id, which holds because create_body
  // appends rising ids and erase keeps the order. A result equal to bodies_.size() means not
  // found.
  const auto it = std::lower_bound(bodies_.begin(), bodies_.end(), id,
                                   [](const Body2D& b, uint32_t value) { return b.id < value; });
  if (it == bodies_.end() || it->id != id) return static_cast<uint32_t>(bodies_.size());
  return static_cast<uint32_t>(it - bodies_.begin());
}

Body2D* PhysicsWorld2D::find(uint32_t id) {
  const uint32_t i = index_of(id);
  return i < bodies_.size() ? &bodies_[i] : nullptr;
}

const Body2D* PhysicsWorld2D::find(uint32_t id) const {
  const uint32_t i = index_of(id);
  return i < bodies_.size() ? &bodies_[i] : nullptr;
}

const Body2D* PhysicsWorld2D::body(uint32_t id) const { return find(id); }

uint32_t PhysicsWorld2D::create_body(BodyKind2D kind) {
  Body2D b;
  b.id = next_body_id_++;
  b.kind = kind;
  // The vector may reallocate here, so a pointer or reference to a body must not be kept across
  // this call.
  bodies_.push_back(std::move(b));
  grid_dirty_ = true;
  return bodies_.back().id;
}

void PhysicsWorld2D::remove_body(uint32_t id) {
  const uint32_t i = index_of(id);
  // Erasing shifts every later body down one index, which makes the indices stored in the grid
  // stale until it is rebuilt.
  if (i < bodies_.size()) bodies_.erase(bodies_.begin() + i);
  grid_dirty_ = true;
}

void PhysicsWorld2D::add_body_shape(uint32_t id, const BodyShape2D& shape) {
  if (Body2D* b = find(id)) {
    b->shapes.push_back(shape);
    b->mass_dirty = true;
    grid_dirty_ = true;
  }
}

void PhysicsWorld2D::clear_body_shapes(uint32_t id) {
  if (Body2D* b = find(id)) {
    b->shapes.clear();
    b->mass_dirty = true;
    grid_dirty_ = true;
  }
}

void PhysicsWorld2D::set_body_transform(uint32_t id, Vec2 position, float rotation) {
  Body2D* b = find(id);
  if (!b) return;
  // Only a real change wakes a sleeper: more than 0.001 units of distance (1e-6 squared) or 1e-4
  // radians. Writing the same pose back each frame therefore lets the body sleep on.
  if (b->sleeping &&
      ((position - b->position).length_squared() > 1e-6f || std::fabs(rotation - b->rotation) > 1e-4f)) {
    wake(*b);
  }
  b->position = position;
  b->rotation = rotation;
  grid_dirty_ = true;
}

void PhysicsWorld2D::set_body_layers(uint32_t id, uint32_t layer, uint32_t mask) {
  if (Body2D* b = find(id)) {
    // The grid stays valid, because layers are not used to fill it but are compared when
    // candidates are examined.
    b->collision_layer = layer;
    b->collision_mask = mask;
  }
}

void PhysicsWorld2D::set_body_node(uint32_t id, void* node) {
  if (Body2D* b = find(id)) b->node = node;
}

void PhysicsWorld2D::set_body_friction(uint32_t id, float f) {
  if (Body2D* b = find(id)) b->friction = std::max(f, 0.0f);
}

void PhysicsWorld2D::set_body_mass(uint32_t id, float m) {
  if (Body2D* b = find(id)) {
    b->mass = m;
    b->mass_dirty = true;
  }
}

void PhysicsWorld2D::set_body_inertia(uint32_t id, float i) {
  if (Body2D* b = find(id)) {
    // Zero, which a negative value is clamped to, means that the inertia is derived from the
    // shapes and the mass.
    b->inertia = std::max(i, 0.0f);
    b->mass_dirty = true;
  }
}

void PhysicsWorld2D::set_body_gravity_scale(uint32_t id, float s) {
  if (Body2D* b = find(id)) b->gravity_scale = s;
}
void PhysicsWorld2D::set_body_restitution(uint32_t id, float r) {
  if (Body2D* b = find(id)) b->restitution = r;
}
void PhysicsWorld2D::set_body_linear_damping(uint32_t id, float d) {
  if (Body2D* b = find(id)) b->linear_damping = d;
}
void PhysicsWorld2D::set_body_angular_damping(uint32_t id, float d) {
  if (Body2D* b = find(id)) b->angular_damping = d;
}
void PhysicsWorld2D::set_body_ccd(uint32_t id, bool enabled) {
  if (Body2D* b = find(id)) b->ccd_enabled = enabled;
}

void PhysicsWorld2D::set_body_linear_velocity(uint32_t id, Vec2 v) {
  if (Body2D* b = find(id)) {
    b->linear_velocity = v;
    // Setting a zero velocity does not disturb a sleeping body.
    if (v.length_squared() > 0.0f) wake(*b);
  }
}

void PhysicsWorld2D::set_body_angular_velocity(uint32_t id, float w) {
  if (Body2D* b = find(id)) {
    b->angular_velocity = w;
    if (w != 0.0f) wake(*b);
  }
}

void PhysicsWorld2D::apply_impulse(uint32_t id, Vec2 impulse, Vec2 offset) {
  Body2D* b = find(id);
  if (!b || b->mass <= 0.0f) return;
  b->linear_velocity += impulse / b->mass;
  const bool nonzero = impulse.x != 0.0f || impulse.y != 0.0f;
  // The offset is given in the body's own frame and the impulse in world axes, so the arm is
  // turned first. Offset (1, 0) with impulse (0, 2) gives torque 2 on an unrotated body, and 0
  // once the body has turned a quarter circle.
  const Vec2 r = rotate(offset, b->rotation);
  const float torque = r.x * impulse.y - r.y * impulse.x;
  const float inertia = effective_inertia(*b);
  if (inertia > 0.0f) {
    b->angular_velocity += torque / inertia;
    if (torque != 0.0f) wake(*b);
  }
  if (nonzero) wake(*b);
}

void PhysicsWorld2D::apply_torque_impulse(uint32_t id, float t) {
  Body2D* b = find(id);
  if (!b || b->mass <= 0.0f) return;
  const float inertia = effective_inertia(*b);
  if (inertia <= 0.0f) return;
  wake(*b);
  b->angular_velocity += t / inertia;
}

void PhysicsWorld2D::wake_body(uint32_t id) {
  if (Body2D* b = find(id)) wake(*b);
}

Vec2 PhysicsWorld2D::body_position(uint32_t id) const {
  const Body2D* b = find(id);
  return b ? b->position : Vec2{};
}
float PhysicsWorld2D::body_rotation(uint32_t id) const {
  const Body2D* b = find(id);
  return b ? b->rotation : 0.0f;
}
Vec2 PhysicsWorld2D::body_linear_velocity(uint32_t id) const {
  const Body2D* b = find(id);
  return b ? b->linear_velocity : Vec2{};
}
float PhysicsWorld2D::body_angular_velocity(uint32_t id) const {
  const Body2D* b = find(id);
  return b ? b->angular_velocity : 0.0f;
}
float PhysicsWorld2D::body_inertia(uint32_t id) {
  Body2D* b = find(id);
  return b ? effective_inertia(*b) : 0.0f;
}
bool PhysicsWorld2D::body_sleeping(uint32_t id) const {
  const Body2D* b = find(id);
  return b && b->sleeping;
}
void* PhysicsWorld2D::body_node(uint32_t id) const {
  const Body2D* b = find(id);
  return b ? b->node : nullptr;
}

const std::vector<Contact2D>& PhysicsWorld2D::body_contacts(uint32_t id) const {
  const Body2D* b = find(id);
  if (!b) return empty_contacts_;
  // Until this frame has recorded a contact, the previous frame's list is returned, so a frame in
  // which no step ran can still report contacts.
  return b->contacts.empty() ? b->previous_contacts : b->contacts;
}

const std::vector<uint32_t>& PhysicsWorld2D::area_overlaps(uint32_t id) const {
  const Body2D* b = find(id);
  return b && b->kind == BodyKind2D::Area ? b->overlaps : empty_ids_;
}

float PhysicsWorld2D::effective_inertia(Body2D& b) {
  // An explicit inertia wins and leaves mass_dirty set, so switching back to a derived value later
  // still recomputes it. Otherwise the cached result serves until the mass or the shapes change.
  if (b.inertia > 0.0f) return b.inertia;
  if (!b.mass_dirty) return b.derived_inertia;
  b.derived_inertia = 0.0f;
  if (b.mass > 0.0f && !b.shapes.empty()) {
    auto area_of = [](const BodyShape2D& s) {
      const float a = s.kind == kShapeRectangle2D ? std::fabs(s.size.x) * std::fabs(s.size.y)
                                                  : kPi * s.radius * s.radius;
      return std::max(a, 0.0f);
    };
    float total = 0.0f;
    for (const BodyShape2D& s : b.shapes) total += area_of(s);
    // Mass is shared out by area, and each share adds its own inertia plus m * d² for its distance
    // from the body origin. A 2 by 4 rectangle of mass 3 gives 3 * (4 + 16) / 12 = 5; moved 1 unit
    // off centre it gives 8. The guard avoids dividing by a zero area, in which case the inertia
    // stays 0 and the body gains no spin.
    if (total > 0.0f) {
      for (const BodyShape2D& s : b.shapes) {
        const float m = area_of(s) / total * b.mass;
        const float own = s.kind == kShapeRectangle2D ? m * (s.size.x * s.size.x + s.size.y * s.size.y) / 12.0f
                                                      : m * s.radius * s.radius / 2.0f;
        b.derived_inertia += own + m * s.offset.length_squared();
      }
    }
  }
  b.mass_dirty = false;
  return b.derived_inertia;
}

// ---- broad phase ---------------------------------------------------------------

PhysicsWorld2D::Bounds PhysicsWorld2D::bounds_of(const Body2D& b) const {
  if (b.shapes.empty()) return {b.position, {}};
  // The box starts inside out, so the first shape always replaces both corners.
  Vec2 lo{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
  Vec2 hi = -lo;
  for (const BodyShape2D& s : b.shapes) {
    const Vec2 centre = rotate(s.offset, b.rotation) + b.position;
    Vec2 half;
    if (s.kind == kShapeCircle2D) {
      const float r = std::fabs(s.radius);
      half = {r, r};
    } else {
      const float a = b.rotation + s.rotation;
      const float c = std::fabs(std::cos(a));
      const float n = std::fabs(std::sin(a));
      const float hx = std::fabs(s.size.x) * 0.5f;
      const float hy = std::fabs(s.size.y) * 0.5f;
      // Half extents of the box around a turned rectangle: size 4 by 2 turned a quarter circle has
      // c = 0 and n = 1, giving (1, 2).
      half = {c * hx + n * hy, n * hx + c * hy};
    }
    // NaN must spread, so no std::min here.
    const Vec2 smin = centre - half;
    const Vec2 smax = centre + half;
    // Comparisons with NaN are false, so isnan lets it in and no later shape can replace it.
    // rebuild_grid then sees bounds that are not finite and leaves the body out.
    lo = {smin.x < lo.x || std::isnan(smin.x) ? smin.x : lo.x, smin.y < lo.y || std::isnan(smin.y) ? smin.y : lo.y};
    hi = {smax.x > hi.x || std::isnan(smax.x) ? smax.x : hi.x, smax.y > hi.y || std::isnan(smax.y) ? smax.y : hi.y};
  }
  return {lo, hi - lo};
}

void PhysicsWorld2D::rebuild_grid() {
  if (!grid_dirty_) return;
  // Only the cells filled last time are emptied, and their map entries stay, so the vectors can
  // reuse their storage.
  for (uint64_t key : used_cells_) grid_[key].clear();
  used_cells_.clear();
  oversized_.clear();
  in_grid_.assign(bodies_.size(), 0);
  for (uint32_t i = 0; i < bodies_.size(); ++i) {
    const Body2D& b = bodies_[i];
    if (b.shapes.empty()) continue;
    bool usable = true;
    // One unusable shape keeps the whole body out of the grid, not just that shape.
    for (const BodyShape2D& s : b.shapes) usable = usable && shape_is_usable_2d(s);
    if (!usable) continue;
    const Bounds bounds = bounds_of(b);
    const Vec2 max = bounds.min + bounds.size;
    // Bounds that are not finite take part in nothing until they are again.
    if (!finite(bounds.min) || !finite(max)) continue;
    CellRange r;
    // r.count is read only if cell_range succeeded and filled r. An oversized body is entered in
    // no cell but still marked in in_grid_, since it does take part in pairs.
    if (!cell_range(bounds.min, max, cell_size_, r) || r.count > kMaxCells) {
      oversized_.push_back(i);
      in_grid_[i] = 1;
      continue;
    }
    in_grid_[i] = 1;
    for (int32_t cy = r.y0; cy <= r.y1; ++cy) {
      for (int32_t cx = r.x0; cx <= r.x1; ++cx) {
        const uint64_t key = cell_key(cx, cy);
        std::vector<uint32_t>& cell = grid_[key];
        // The key is noted when its list gets a first entry, so used_cells_ holds it once. Bodies
        // are visited by rising index, which leaves each cell's list sorted too.
        if (cell.empty()) used_cells_.push_back(key);
        cell.push_back(i);
      }
    }
  }
  grid_dirty_ = false;
}

void PhysicsWorld2D::query(Vec2 min, Vec2 max, std::vector<uint32_t>& out) {
  // The result is a list of candidate indices without duplicates. It can include bodies that only
  // share a cell with the box, so callers must test the shapes themselves.
  out.clear();
  rebuild_grid();
  if (query_marks_.size() < bodies_.size()) query_marks_.resize(bodies_.size(), 0);
  // A mark equal to the current stamp means already taken, which saves clearing the marks for each
  // query. When the counter wraps to 0 they are cleared once, or marks from the previous round
  // could match again; 0 is skipped because it means never taken.
  if (++query_stamp_ == 0) {
    std::fill(query_marks_.begin(), query_marks_.end(), 0);
    query_stamp_ = 1;
  }
  auto take = [&](uint32_t i) {
    if (query_marks_[i] == query_stamp_) return;
    query_marks_[i] = query_stamp_;
    out.push_back(i);
  };
  CellRange r;
  if (!finite(min) || !finite(max)) return;
  // Walking the box cell by cell is allowed up to the number of used cells plus 65536; with 100
  // used cells that is 65636. Beyond that, walking the used cells is cheaper.
  if (cell_range(min, max, cell_size_, r) && r.count <= static_cast<double>(used_cells_.size()) + kMaxCells) {
    for (int32_t cy = r.y0; cy <= r.y1; ++cy) {
      for (int32_t cx = r.x0; cx <= r.x1; ++cx) {
        // find instead of operator[], so that looking at an empty cell does not add it to the map.
        const auto it = grid_.find(cell_key(cx, cy));
        if (it == grid_.end()) continue;
        for (uint32_t i : it->second) take(i);
      }
    }
  } else {
    // A box over more cells than exist: the cells themselves, in body order.
    for (uint64_t key : used_cells_) {
      for (uint32_t i : grid_[key]) {
        // These cells were not chosen by the box, so each body's bounds must be compared with it.
        // Touching edges count as overlap.
        const Bounds b = bounds_of(bodies_[i]);
        if (b.min.x <= max.x && b.min.x + b.size.x >= min.x && b.min.y <= max.y && b.min.y + b.size.y >= min.y) {
          take(i);
        }
      }
    }
    std::sort(out.begin(), out.end());
  }
  // Oversized bodies are in no cell, so they are added to every query with a finite box, without a
  // bounds test.
  for (uint32_t i : oversized_) take(i);
}

// ---- narrow phase between bodies --------------------------------------------------

bool PhysicsWorld2D::sweep_body(const Body2D& a, Vec2 motion, const Body2D& b, ShapeCastHit2D& best) const {
  bool found = false;
  for (const BodyShape2D& sa : a.shapes) {
    const Vec2 offset = rotate(sa.offset, a.rotation);
    const Vec2 ca = offset + a.position;
    for (const BodyShape2D& sb : b.shapes) {
      const ShapeCastHit2D h = sweep_shape_2d(sa, ca, a.rotation + sa.rotation, motion, sb,
                                              rotate(sb.offset, b.rotation) + b.position, b.rotation + sb.rotation);
      // Keeps the earliest hit over all shape pairs; on a tie the first pair found stays. `best`
      // is written only when something is hit.
      if (!h.hit || (found && !(h.time < best.time))) continue;
      best = h;
      // The sweep reports where the shape's centre rests, and taking off its turned offset gives
      // the body origin. A centre resting at (5, 0) with offset (1, 0) puts the body at (4, 0).
      best.resting_position = h.resting_position - offset;
      found = true;
    }
  }
  return found;
}

ContactManifold2D PhysicsWorld2D::collide(const Body2D& a, const Body2D& b) const {
  for (const BodyShape2D& sa : a.shapes) {
    const Vec2 ca = rotate(sa.offset, a.rotation) + a.position;
    for (const BodyShape2D& sb : b.shapes) {
      const ContactManifold2D m = shape_contact_2d(sa, ca, a.rotation + sa.rotation, sb,
                                                   rotate(sb.offset, b.rotation) + b.position, b.rotation + sb.rotation);
      // The first touching shape pair speaks for both bodies, so one solver pass handles one
      // contact per body pair. The normal points from b towards a, as the solver's push along it
      // shows.
      if (m.touching) return m;
    }
  }
  return {};
}

// ---- stepping ------------------------------------------------------------------------

void PhysicsWorld2D::begin_frame() {
  for (Body2D& b : bodies_) {
    // The swap keeps both buffers alive. Contacts from several steps in one frame then add up in
    // b.contacts.
    b.previous_contacts.swap(b.contacts);
    b.contacts.clear();
  }
}

void PhysicsWorld2D::step(float dt, Vec2 gravity) {
  // The order matters: pairs must come from the new poses, and areas come last to see the
  // positions after the solver's push.
  for (uint32_t i = 0; i < bodies_.size(); ++i) integrate(bodies_[i], dt, gravity);
  grid_dirty_ = true;
  rebuild_grid();
  solve_contacts();
  refresh_areas();
}

void PhysicsWorld2D::integrate(Body2D& b, float dt, Vec2 gravity) {
  if (b.kind != BodyKind2D::Rigid || b.mass <= 0.0f || b.sleeping) return;
  Vec2& v = b.linear_velocity;
  float& w = b.angular_velocity;
  // Both speeds must stay below their limits for time_to_sleep_ without a break; one faster step
  // restarts the timer. The test runs before gravity is added, so it sees the velocity left by the
  // last solve.
  if (v.length_squared() < sleep_linear_velocity_ * sleep_linear_velocity_ && std::fabs(w) < sleep_angular_velocity_) {
    b.sleep_timer += dt;
    if (b.sleep_timer >= time_to_sleep_) {
      b.sleeping = true;
      v = {};
      w = 0.0f;
      return;
    }
  } else {
    b.sleep_timer = 0.0f;
  }
  // The exponential cannot reverse the velocity and does not depend on the step size: damping 1
  // over two steps of 0.5 gives the same factor as one step of 1.
  if (b.linear_damping > 0.0f) v = v * std::exp(-b.linear_damping * dt);
  if (b.angular_damping > 0.0f) w = w * std::exp(-b.angular_damping * dt);
  // Velocity is updated before position, and the new velocity moves the body. From rest with
  // gravity 10 and dt 0.1, v becomes 1 and the body moves 0.1 in this same step.
  v += gravity * b.gravity_scale * dt;
  const Vec2 d = v * dt;
  if (b.ccd_enabled && d.length_squared() > 1e-8f && !b.shapes.empty() && finite(d)) {
    const Bounds bounds = bounds_of(b);
    Vec2 lo = bounds.min;
    Vec2 hi = bounds.min + bounds.size;
    // Stretches the box to cover both the start and the end of the move, so bodies in between are
    // found.
    lo = {std::min(lo.x, lo.x + d.x), std::min(lo.y, lo.y + d.y)};
    hi = {std::max(hi.x, hi.x + d.x), std::max(hi.y, hi.y + d.y)};
    // The index comes from the address, so b must be an element of bodies_.
    const uint32_t self = static_cast<uint32_t>(&b - bodies_.data());
    query(lo, hi, scratch_);
    ShapeCastHit2D best;
    uint32_t other = 0;
    bool found = false;
    for (uint32_t i : scratch_) {
      const Body2D& o = bodies_[i];
      // Only static and character bodies stop the sweep. Integration does not move those, so the
      // grid is good enough here even though rigid bodies earlier in the loop have already moved.
      if (i == self || (o.kind != BodyKind2D::Static && o.kind != BodyKind2D::Character) || !layers_meet(b, o)) {
        continue;
      }
      ShapeCastHit2D h;
      if (!sweep_body(b, d, o, h) || (found && !(h.time < best.time))) continue;
      best = h;
      other = i;
      found = true;
    }
    if (found) {
      Body2D& o = bodies_[other];
      b.position = best.resting_position;
      const Vec2 n = best.normal;
      const float vn = v.dot(n);
      // Removes the approach speed and returns a share of it: vn = -4 with restitution 0.5 adds 6
      // along n, leaving +2. Speed along the surface is untouched.
      if (vn < 0.0f) v = v - n * vn * (1.0f + std::max(b.restitution, o.restitution));
      b.contacts.push_back({o.id, n, b.position, 0.0f});
      o.contacts.push_back({b.id, -n, b.position, 0.0f});
      b.rotation += w * dt;
      // The body stops at the contact, and the rest of this step's motion is dropped; moving by d
      // as well would carry it into the obstacle.
      return;
    }
  }
  b.position += d;
  b.rotation += w * dt;
}

void PhysicsWorld2D::build_pairs() {
  pairs_.clear();
  pair_keys_.clear();
  auto consider = [&](uint32_t i, uint32_t j) {
    const Body2D& a = bodies_[i];
    const Body2D& b = bodies_[j];
    if (a.kind == BodyKind2D::Area || b.kind == BodyKind2D::Area || !layers_meet(a, b)) return;
    // At least one side must be rigid, or the solver would have nothing to move. Areas are left to
    // refresh_areas.
    if (a.kind != BodyKind2D::Rigid && b.kind != BodyKind2D::Rigid) return;
    pairs_.push_back({i, j, pair_key(a.id, b.id)});
  };
  for (uint64_t key : used_cells_) {
    const std::vector<uint32_t>& cell = grid_[key];
    for (size_t i = 0; i + 1 < cell.size(); ++i) {
      for (size_t j = i + 1; j < cell.size(); ++j) consider(cell[i], cell[j]);
    }
  }
  // The oversized bodies meet every other body that takes part.
  for (uint32_t big : oversized_) {
    for (uint32_t i = 0; i < bodies_.size(); ++i) {
      if (i == big || !in_grid_[i]) continue;
      // Two oversized bodies are paired once, from the smaller index.
      if (std::find(oversized_.begin(), oversized_.end(), i) != oversized_.end() && i < big) continue;
      // Smaller index first, as in the sorted cell lists, so a pair has the same first and second
      // body whichever route found it.
      consider(std::min(i, big), std::max(i, big));
    }
  }
  // Each unordered pair once (a pair shares several cells), in id order.
  std::sort(pairs_.begin(), pairs_.end(), [](const Pair& a, const Pair& b) { return a.key < b.key; });
  pairs_.erase(std::unique(pairs_.begin(), pairs_.end(), [](const Pair& a, const Pair& b) { return a.key == b.key; }),
               pairs_.end());
}

void PhysicsWorld2D::solve_contacts() {
  // Pairs are collected once per step. Bodies that come together through the corrections below are
  // not paired before the next step.
  build_pairs();
  bool corrected = false;
  const int32_t passes = std::max(solver_iterations_, 1);
  // A pass in which no pair touches changes nothing, so neither would the
  // passes after it: with no contacts a step costs no iterations, whatever
  // the count (a script may set it to 2147483647).
  bool touching = true;
  for (int32_t pass = 0; pass < passes && touching && !pairs_.empty(); ++pass) {
    touching = false;
    for (const Pair& p : pairs_) {
      Body2D& a = bodies_[p.first];
      Body2D& b = bodies_[p.second];
      const ContactManifold2D m = collide(a, b);
      if (!m.touching) continue;
      touching = true;
      if (!awake_rigid(a)) {
        // Contact with an awake rigid body wakes a sleeping one, but two sleepers, or a sleeper on
        // a static body, are left at rest.
        if (!awake_rigid(b)) continue;
        if (a.sleeping) wake(a);
      } else if (b.kind == BodyKind2D::Rigid && b.sleeping) {
        wake(b);
      }
      const Vec2 n = m.normal;
      // Contacts are reported in the first pass only, so a pair is recorded once per step however
      // many passes run. The listener runs while a and b refer into bodies_, so it must not create
      // or remove bodies.
      if (pass == 0) {
        if (contact_listener_) contact_listener_(a.id, b.id, m);
        a.contacts.push_back({b.id, n, m.point, m.depth});
        b.contacts.push_back({a.id, -n, m.point, m.depth});
      }
      const bool a_moves = a.kind == BodyKind2D::Rigid && a.mass > 0.0f;
      const bool b_moves = b.kind == BodyKind2D::Rigid && b.mass > 0.0f;
      // An inverse mass of 0 stands for a body that cannot be pushed, so the formulas below need
      // no special case for it.
      const float ma = a_moves ? 1.0f / a.mass : 0.0f;
      const float mb = b_moves ? 1.0f / b.mass : 0.0f;
      const float s = ma + mb;
      if (s <= 0.0f) continue;
      // The overlap is shared by inverse mass: with masses 1 and 3 and depth 0.4, the light body
      // moves 0.3 and the heavy one 0.1.
      a.position += n * (m.depth * ma / s);
      b.position -= n * (m.depth * mb / s);
      corrected = true;

      const Vec2 ra = m.point - a.position;
      const Vec2 rb = m.point - b.position;
      const Vec2 va{a.linear_velocity.x + cross_wr_x(a.angular_velocity, ra),
                    a.linear_velocity.y + cross_wr_y(a.angular_velocity, ra)};
      const Vec2 vb{b.linear_velocity.x + cross_wr_x(b.angular_velocity, rb),
                    b.linear_velocity.y + cross_wr_y(b.angular_velocity, rb)};
      const Vec2 vr = va - vb;
      const float vn = vr.dot(n);
      // The bodies are already separating, so an impulse would pull them together. The position
      // correction above still stands.
      if (vn >= 0.0f) continue;
      const float ia_inertia = a_moves ? effective_inertia(a) : 0.0f;
      const float ib_inertia = b_moves ? effective_inertia(b) : 0.0f;
      const float ia = ia_inertia > 0.0f ? 1.0f / ia_inertia : 0.0f;
      const float ib = ib_inertia > 0.0f ? 1.0f / ib_inertia : 0.0f;
      const float ca = ra.x * n.y - ra.y * n.x;
      const float cb = rb.x * n.y - rb.y * n.x;
      // How much the normal speed changes per unit of impulse, including the spin that an
      // off-centre hit causes. If the normal passes through both origins, ca and cb are 0 and only
      // the masses count.
      const float k = s + ca * ca * ia + cb * cb * ib;
      if (k <= 0.0f) continue;
      const float e = std::max(a.restitution, b.restitution);
      // Mass 1 hitting a static body head on with vn = -5 has k = 1. With e = 0, j = 5 stops it;
      // with e = 0.5, j = 7.5 sends it back at 2.5.
      const float j = -(1.0f + e) * vn / k;
      if (a_moves) {
        a.linear_velocity += n * (j * ma);
        a.angular_velocity += j * ca * ia;
      }
      if (b_moves) {
        b.linear_velocity -= n * (j * mb);
        b.angular_velocity -= j * cb * ib;
      }
      // The smaller friction of the two counts, while for restitution above it is the larger.
      const float mu = std::min(a.friction, b.friction);
      if (mu > 0.0f && j > 0.0f) {
        const Vec2 t{-n.y, n.x};
        // For the tangent t = (-n.y, n.x), the cross product of arm and t reduces to this dot
        // product.
        const float aa = ra.dot(n);
        const float ab = rb.dot(n);
        const float kt = s + aa * aa * ia + ab * ab * ib;
        if (kt > 0.0f) {
          const float vt = vr.dot(t);
          // Friction aims to cancel the sliding speed but is limited by the normal impulse: with
          // mu = 0.5 and j = 4, a needed impulse of 3 is cut to 2 and the bodies go on sliding.
          const float jt = std::clamp(-vt / kt, -mu * j, mu * j);
          if (a_moves) {
            a.linear_velocity += t * (jt * ma);
            a.angular_velocity += jt * aa * ia;
          }
          if (b_moves) {
            b.linear_velocity -= t * (jt * mb);
            b.angular_velocity -= jt * ab * ib;
          }
        }
      }
    }
  }
  // The pushes moved bodies after the grid was built, so the area queries that follow need a fresh
  // one.
  if (corrected) grid_dirty_ = true;
}

void PhysicsWorld2D::refresh_areas() {
  for (uint32_t i = 0; i < bodies_.size(); ++i) {
    if (bodies_[i].kind != BodyKind2D::Area) continue;
    // The list is rebuilt on each step, so an area without shapes ends up with an empty one.
    bodies_[i].overlaps.clear();
    if (bodies_[i].shapes.empty()) continue;
    const Bounds bounds = bounds_of(bodies_[i]);
    query(bounds.min, bounds.min + bounds.size, scratch_);
    // An area that is not in the grid (bounds not finite) lists nothing.
    if (std::find(scratch_.begin(), scratch_.end(), i) == scratch_.end()) continue;
    for (uint32_t j : scratch_) {
      const Body2D& area = bodies_[i];
      const Body2D& o = bodies_[j];
      if (j == i || o.kind == BodyKind2D::Area || !layers_meet(area, o)) continue;
      // The query gave only candidates; a body is listed once its shapes really touch the area's.
      if (collide(area, o).touching) bodies_[i].overlaps.push_back(o.id);
    }
  }
}

// ---- queries --------------------------------------------------------------------------

MoveCollision2D PhysicsWorld2D::move_and_collide(uint32_t id, Vec2 motion) {
  MoveCollision2D r;
  const uint32_t self = index_of(id);
  // An unknown id or a motion that is not finite moves nothing and hands the whole motion back as
  // remainder.
  if (self >= bodies_.size() || !finite(motion)) {
    r.remainder = motion;
    return r;
  }
  if (!bodies_[self].shapes.empty()) {
    const Bounds bounds = bounds_of(bodies_[self]);
    const Vec2 min = bounds.min;
    const Vec2 max = bounds.min + bounds.size;
    query({std::min(min.x, min.x + motion.x), std::min(min.y, min.y + motion.y)},
          {std::max(max.x, max.x + motion.x), std::max(max.y, max.y + motion.y)}, scratch_);
  } else {
    // A body without shapes can hit nothing. Emptying the list drops the candidates of an earlier
    // query, and the body moves the full distance.
    scratch_.clear();
  }
  ShapeCastHit2D best;
  uint32_t hit_index = 0;
  bool found = false;
  for (uint32_t i : scratch_) {
    const Body2D& me = bodies_[self];
    const Body2D& o = bodies_[i];
    // Rigid bodies block this move as well, unlike the sweep in integrate; areas never do.
    if (i == self || o.kind == BodyKind2D::Area || !layers_meet(me, o)) continue;
    ShapeCastHit2D h;
    if (!sweep_body(me, motion, o, h) || (found && !(h.time < best.time))) continue;
    best = h;
    hit_index = i;
    found = true;
  }
  Body2D& me = bodies_[self];
  grid_dirty_ = true;
  if (!found) {
    me.position += motion;
    r.travel = motion;
    return r;
  }
  Body2D& o = bodies_[hit_index];
  me.position = best.resting_position;
  // The hit time is a fraction of the motion: (10, 0) stopped at 0.3 gives travel (3, 0) and
  // remainder (7, 0), which a caller can use for a further move.
  r.travel = motion * best.time;
  r.remainder = motion * (1.0f - best.time);
  r.collided = true;
  r.normal = best.normal;
  r.collider = o.id;
  // Both bodies get the contact, with opposite normals, so body_contacts reports it from either
  // side.
  me.contacts.push_back({o.id, best.normal, me.position, 0.0f});
  o.contacts.push_back({me.id, -best.normal, me.position, 0.0f});
  return r;
}

RayHit2D PhysicsWorld2D::cast_ray(Vec2 from, Vec2 to, uint32_t layer, uint32_t mask, uint32_t exclude) {
  RayHit2D r;
  const Vec2 d = to - from;
  const float length = d.length();
  // Written as a negation so that a NaN length is refused together with zero.
  if (!(length > 0.0f) || !std::isfinite(length) || !finite(from)) return r;
  const Vec2 u = d / length;
  query({std::min(from.x, to.x), std::min(from.y, to.y)}, {std::max(from.x, to.x), std::max(from.y, to.y)}, scratch_);
  for (uint32_t i : scratch_) {
    const Body2D& b = bodies_[i];
    // There is no test of the body's kind, so a ray can hit areas too if the layers agree.
    if (b.id == exclude || !layers_meet(layer, mask, b.collision_layer, b.collision_mask)) continue;
    for (const BodyShape2D& s : b.shapes) {
      const RayShapeHit2D h =
          ray_shape_2d(from, u, length, s, rotate(s.offset, b.rotation) + b.position, b.rotation + s.rotation);
      // Keeps the nearest hit over all shapes, since candidates come in no order of distance.
      // Because u has length 1, h.distance compares directly across bodies.
      if (!h.hit || (r.hit && !(h.distance < r.distance))) continue;
      r = {true, b.id, h.point, h.normal, h.distance};
    }
  }
  return r;
}

}  // namespace game
