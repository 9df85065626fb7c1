// CharacterBody3D's movement: a series of swept casts through the world's
// move_and_collide, sliding along what each cast meets, while the node keeps
// its floor, wall and ceiling state and the platform it stands on.
#include <algorithm>
#include <cmath>

#include "scene/bodies/physics_body_3d.h"

namespace game {
namespace {

// Small enough that a vector below it in every component counts as zero.
constexpr double kZero = 1e-5;
// Slack on floor_max_angle, so a floor at exactly the limit still counts.
constexpr float kAngleSlack = 0.01f;

// Removes the part of v along n; this holds only for a unit n. With n = (0,1,0), v = (3,-2,0)
// becomes (3,0,0).
Vec3d slide(const Vec3d& v, const Vec3d& n) { return v - n * n.dot(v); }
bool is_zero(const Vec3d& v) { return v.is_zero_approx(kZero); }
bool exactly_zero(const Vec3d& v) { return v.x == 0.0 && v.y == 0.0 && v.z == 0.0; }
// The part of v along the unit vector up.
Vec3d along(const Vec3d& up, const Vec3d& v) { return up * up.dot(v); }

MotionParams3D cast_params(float margin, int32_t max_collisions, uint32_t exclude = 0) {
  MotionParams3D p;
  p.margin = margin;
  p.max_collisions = max_collisions;
  p.recovery_as_collision = true;
  p.exclude_body = exclude;
  return p;
}

}  // namespace

double CharacterBody3D::step_length() {
  SceneTree* t = tree();
  if (!t) return 0.0;
  // Inside a physics tick the step is fixed, for example 1/60 s at 60 ticks per second; elsewhere
  // the scaled frame time is used.
  if (t->in_physics_tick()) return 1.0 / static_cast<double>(t->physics_clock().ticks_per_second());
  return static_cast<double>(t->scaled_frame_time());
}

Vec3d CharacterBody3D::get_gravity() const {
  const SceneTree* t = tree();
  return t ? t->gravity_3d() : Vec3d{0.0, static_cast<double>(-9.8f), 0.0};
}

bool CharacterBody3D::set_up_direction(const Vec3d& v) {
  // A rejected vector leaves the old up_direction in place. The stored one is normalized because
  // slide and along assume unit length.
  if (!v.is_finite() || v.is_zero_approx(kZero)) return false;
  up_direction = v.normalized();
  return true;
}

// Shifts only the body in the world; the node's own position follows when move_and_slide or
// apply_floor_snap calls set_position.
void CharacterBody3D::move_body_by(PhysicsServer3D& w, const Vec3d& offset) {
  Transform3D t = w.body_transform(body_id());
  t.origin += offset;
  w.set_body_transform(body_id(), t);
}

void CharacterBody3D::record_collisions(const MotionResult3D& r) {
  for (int i = 0; i < r.collision_count; ++i) contacts.push_back({r.collisions[i].position, r.collisions[i].normal});
  if (r.collision_count == 0) return;
  const MotionCollision3D& c = r.collisions[0];
  // One entry per cast, built from its first collision, while contacts receives every collision
  // point.
  slide_collisions.push_back(
      {c.position, c.normal, c.collider, c.collider_shape, c.collider_velocity, r.travel, r.remainder, c.depth});
}

// Sorts each collision of one cast into floor, ceiling or wall. The returned state covers this
// cast alone, while on_floor, on_wall and on_ceiling build up over the casts of a move. The apply
// flags choose which of the members may change.
CharacterBody3D::CollisionState CharacterBody3D::set_collision_state(const MotionResult3D& r, bool apply_floor,
                                                                     bool apply_wall, bool apply_ceiling) {
  CollisionState out;
  const Vec3d prev_wall_normal = wall_normal;
  const bool prev_on_wall = on_wall;
  // Starting at -1 lets a contact of depth 0 count. The deepest contact then supplies the normal,
  // and on equal depth the higher index wins, as the loop runs backwards.
  float deepest_floor = -1.0f;
  float deepest_wall = -1.0f;
  Vec3d wall_sum;
  int count = 0;
  Vec3d last_summed;
  PhysicsServer3D* w = world();
  const float limit = floor_max_angle + kAngleSlack;
  auto take_platform = [&](const MotionCollision3D& c) {
    const PhysicsServer3D::BodyRecord* other = w ? w->find_body(c.collider) : nullptr;
    // If the collider is no longer in the world, the earlier platform data stays.
    if (!other) return;
    platform_id = c.collider;
    platform_velocity = c.collider_velocity;
    platform_layer = other->collision_layer;
  };
  for (int i = r.collision_count - 1; i >= 0; --i) {
    const MotionCollision3D& c = r.collisions[i];
    const Vec3d& n = c.normal;
    if (motion_mode == Grounded) {
      if (angle_between(n, up_direction) <= limit) {
        out.floor = true;
        if (apply_floor && c.depth > deepest_floor) {
          on_floor = true;
          floor_normal = n;
          deepest_floor = c.depth;
          take_platform(c);
        }
        continue;
      }
      if (angle_between(n, up_direction * -1.0) <= limit) {
        out.ceiling = true;
        if (apply_ceiling) {
          platform_ceiling_velocity = c.collider_velocity;
          ceiling_normal = n;
          on_ceiling = true;
        }
        continue;
      }
    }
    out.wall = true;
    if (apply_wall && c.depth > deepest_wall) {
      on_wall = true;
      wall_normal = n;
      deepest_wall = c.depth;
      // Another character is a wall, never a platform.
      Node* owner = w ? w->body_node(c.collider) : nullptr;
      if (!dynamic_cast<CharacterBody3D*>(owner)) take_platform(c);
    }
    // A normal equal to the last one summed is skipped, so two neighbouring contacts on one flat
    // wall do not count as two walls.
    if (!(n - last_summed).is_zero_approx(kZero)) {
      wall_sum += n;
      ++count;
      last_summed = n;
    }
  }
  // Several walls leaning together can make a floor (a V-shaped ditch).
  if (motion_mode == Grounded && out.wall && count >= 2 && !out.floor) {
    // With up (0,1,0) and a limit near 0.8 rad, normals (0.8,0.6,0) and (-0.8,0.6,0) are each 0.93
    // rad off, yet their sum normalizes to (0,1,0), which is a floor.
    const Vec3d c = wall_sum.normalized();
    if (angle_between(c, up_direction) <= limit) {
      out.floor = true;
      if (apply_floor) {
        on_floor = true;
        floor_normal = c;
      }
      if (apply_wall) {
        wall_normal = prev_wall_normal;
        on_wall = prev_on_wall;
      }
    }
  }
  return out;
}

// Casts down by at least safe_margin and moves the body only if a floor is found. Wall and ceiling
// members stay as they were, because only the floor flag is applied.
bool CharacterBody3D::snap_to_floor(PhysicsServer3D& w) {
  if (on_floor) return false;
  const double length = static_cast<double>(std::max(floor_snap_length, safe_margin));
  MotionResult3D r;
  if (!w.move_and_collide(body_id(), up_direction * -length, cast_params(safe_margin, 4), r, true, false)) return false;
  if (!set_collision_state(r, true, false, false).floor) return false;
  Vec3d t = r.travel;
  // Keeps only the part along up_direction, so snapping cannot shift the body sideways; travel
  // within the margin is ignored.
  t = t.length() > static_cast<double>(safe_margin) ? along(up_direction, t) : Vec3d{};
  move_body_by(w, t);
  return true;
}

void CharacterBody3D::apply_floor_snap() {
  PhysicsServer3D* w = world();
  if (!w) return;
  push_transform();
  if (!snap_to_floor(*w)) return;
  const Vec3d origin = w->body_transform(body_id()).origin;
  auto* parent3d = dynamic_cast<Node3D*>(parent());
  set_position(parent3d ? parent3d->get_global_transform().affine_inverse().xform(origin) : origin);
}

// Runs in a fixed order: read the platform's velocity, reset the contact state, carry the body
// with the platform, move it by its own velocity, then write the result back to the node. Returns
// true if any cast was recorded as a collision.
bool CharacterBody3D::move_and_slide() {
  PhysicsServer3D* w = world();
  if (!w) return false;
  push_transform();
  const Vec3d start = w->body_transform(body_id()).origin;
  const double h = step_length();

  Vec3d pv = platform_velocity;
  if ((on_floor || on_wall) && platform_id != 0) {
    const uint32_t layers = on_floor ? platform_floor_layers : platform_wall_layers;
    if ((platform_layer & layers) == 0) {
      pv = {};
    } else if (w->has_body(platform_id)) {
      // Asks the world for the velocity at the body's position now, rather than using the one
      // stored at the last contact.
      pv = w->body_point_velocity(platform_id, start);
    } else {
      platform_id = 0;
      pv = {};
    }
  }

  contacts.clear();
  slide_collisions.clear();
  last_motion = {};
  // Must be read before the flags are cleared; move_grounded needs it for wall blocking and floor
  // snapping.
  const bool was_on_floor = on_floor;
  on_floor = on_wall = on_ceiling = false;

  if (!is_zero(pv)) {
    MotionResult3D r;
    // The platform is excluded from this cast so that it cannot block the body it carries.
    if (w->move_and_collide(body_id(), pv * h, cast_params(safe_margin, 1, platform_id), r, false, false)) {
      record_collisions(r);
      set_collision_state(r, true, true, true);
    }
  }

  if (motion_mode == Floating) {
    move_floating(*w, h);
  } else {
    move_grounded(*w, h, was_on_floor);
  }

  const Vec3d end = w->body_transform(body_id()).origin;
  // Measured from the actual displacement, so it includes the platform's carry and whatever
  // collisions stopped; a zero step gives zero instead of a division by zero.
  real_velocity = h > 0.0 ? (end - start) * (1.0 / h) : Vec3d{};

  if (platform_on_leave != DoNothing && !on_floor && !on_wall) {
    // When leaving a platform that moves at (2,-1,0) with up (0,1,0), this mode adds only (2,0,0).
    // The movers have zeroed platform_velocity by now, so later airborne calls do not add it
    // again.
    if (platform_on_leave == AddUpwardVelocity && up_direction.dot(pv) < 0.0) pv = slide(pv, up_direction);
    velocity += pv;
  }

  auto* parent3d = dynamic_cast<Node3D*>(parent());
  // set_position takes parent space, so the world position goes through the parent's inverse
  // transform.
  set_position(parent3d ? parent3d->get_global_transform().affine_inverse().xform(end) : end);
  return !slide_collisions.empty();
}

void CharacterBody3D::move_grounded(PhysicsServer3D& w, double h, bool was_on_floor) {
  Vec3d motion = velocity * h;
  // The sideways part of the requested motion, kept unchanged through the loop while motion is
  // rewritten after each hit.
  const Vec3d motion_slide_up = slide(motion, up_direction);
  // Saved before the reset below, since the corner slide needs the floor of the previous call.
  const Vec3d prev_floor_normal = floor_normal;
  platform_id = 0;
  platform_velocity = platform_ceiling_velocity = floor_normal = wall_normal = ceiling_normal = Vec3d{};
  // With floor_stop_on_slope the first cast runs without sliding; later casts slide, as the flag
  // is set at the end of each round.
  bool sliding_enabled = !floor_stop_on_slope;
  const bool vel_up = velocity.dot(up_direction) > 0.0;
  const double margin = static_cast<double>(safe_margin);

  for (int iteration = 0; iteration < max_slides; ++iteration) {
    MotionResult3D r;
    const bool hit = w.move_and_collide(body_id(), motion, cast_params(safe_margin, 6), r, false, !sliding_enabled);
    last_motion = r.travel;
    if (!hit) break;

    record_collisions(r);
    const bool prev_wall = on_wall;
    const CollisionState state = set_collision_state(r, true, true, true);
    const Vec3d nc = r.collisions[0].normal;

    // A ceiling platform moving down pushes the body down with it.
    if (on_ceiling && !exactly_zero(platform_ceiling_velocity) && up_direction.dot(platform_ceiling_velocity) < 0.0) {
      // The body may slip off only along a ceiling that is not flat, and only if it is not moving
      // down. A sum shorter than 0.01 means the ceiling normal points straight down.
      const bool slides_off = slide_on_ceiling && up_direction.dot(motion) >= 0.0 &&
                              (up_direction + ceiling_normal).length() >= 0.01;
      if (!slides_off) {
        const Vec3d cv = along(up_direction, platform_ceiling_velocity);
        const Vec3d mv = along(up_direction, velocity);
        // A body rising at 3 under a ceiling that sinks at 1 gets a vertical speed of -1; one
        // already falling at 2 keeps its -2.
        if (mv.dot(up_direction) > 0.0 || cv.length_squared() > mv.length_squared()) {
          velocity = slide(velocity, up_direction) + cv;
        }
      }
    }

    // Resting on a slope with nothing but gravity: stay put.
    if (on_floor && floor_stop_on_slope && (velocity.normalized() + up_direction).length() < 0.01) {
      // Undoing travel within the margin stops tiny shifts from adding up to a slow creep over
      // many calls.
      if (r.travel.length() <= margin + kZero) move_body_by(w, r.travel * -1.0);
      velocity = {};
      last_motion = {};
      break;
    }

    if (is_zero(r.remainder)) break;

    bool default_sliding = true;
    Vec3d travel = r.travel;
    if (state.wall && motion_slide_up.dot(wall_normal) <= 0.0) {
      if (floor_block_on_wall) {
        const Vec3d hn = slide(wall_normal, up_direction).normalized();
        // The angle is 0 when heading straight into the wall and a quarter turn when moving along
        // it, so motion along or away from the wall is not blocked.
        const float a = angle_between(hn * -1.0, slide(motion, up_direction).normalized());
        if (std::fabs(a) < 1.5707964f) {
          default_sliding = false;
          if (was_on_floor && !vel_up) {
            // Walking into a wall that rises from the floor: no climbing it.
            const double d = travel.length();
            // With a margin of 0.001, travel up to about 0.001 is undone entirely, travel below
            // 0.02 loses only its sideways part, and longer travel is kept with just the remainder
            // left to go.
            if (d <= margin + kZero) {
              move_body_by(w, travel * -1.0);
              travel = {};
            } else if (d < std::min(0.1, margin * 20.0)) {
              move_body_by(w, slide(travel, up_direction) * -1.0);
              travel = {};
              motion = slide(motion, up_direction);
            } else {
              travel = slide(travel, up_direction);
              motion = r.remainder;
            }
            if (!on_floor) snap_to_floor(w);
          } else {
            motion = r.remainder;
          }
          const Vec3d forward = hn;
          // Takes out the part into the wall, leaving sideways and vertical motion for the next
          // cast.
          motion = slide(motion, forward);
          if (vel_up) {
            // A rising body keeps its full vertical speed and loses only horizontal speed to the
            // wall.
            velocity = along(up_direction, velocity) + slide(slide(velocity, nc), up_direction);
          } else {
            velocity = slide(velocity, forward);
          }
          if (was_on_floor && !vel_up && motion.dot(up_direction) > 0.0) {
            // The cross product follows the corner between the old floor and the wall, which keeps
            // the body from being led up a leaning wall. It is zero when there was no floor
            // normal, and motion then stays as it is.
            const Vec3d s = prev_floor_normal.cross(wall_normal);
            if (!exactly_zero(s)) motion = s * motion.dot(s);
          }
          // A falling body may slide down the wall, but only if the slid motion still points down.
          // Otherwise a wall already touched by an earlier cast of this move stops the body, so it
          // does not bounce between two walls.
          if (!on_floor && motion.dot(up_direction) < 0.0 && slide(motion, wall_normal).dot(up_direction) < 0.0) {
            motion = slide(motion, wall_normal);
          } else if (prev_wall && !vel_up) {
            motion = {};
            velocity = {};
          }
        }
      }
      if (was_on_floor && wall_min_slide_angle > 0.0f) {
        const Vec3d hn = slide(wall_normal, up_direction).normalized();
        const float a = angle_between(hn * -1.0, motion_slide_up.normalized());
        // With a limit of 0.26 rad, a hit 0.1 rad from head-on keeps only vertical motion, while
        // one at 0.5 rad slides.
        if (wall_min_slide_angle > std::fabs(a)) {
          motion = along(up_direction, motion);
          velocity = along(up_direction, velocity);
          default_sliding = false;
        }
      }
    }

    if (default_sliding) {
      // Either the first cast met a floor and the remainder is retried with sliding on, or a
      // rising body met a ceiling it must not slide along and loses its upward part.
      if ((!sliding_enabled && on_floor) || (on_ceiling && !slide_on_ceiling && vel_up)) {
        motion = r.remainder;
        if (state.ceiling && !slide_on_ceiling && vel_up) {
          velocity = slide(velocity, up_direction);
          motion = slide(motion, up_direction);
        }
      } else {
        Vec3d sm = slide(r.remainder, nc);
        if (on_floor && !on_wall && !is_zero(motion_slide_up)) {
          // Along a slope keep the horizontal direction the body was given.
          sm = up_direction.cross(r.remainder).cross(floor_normal).normalized() * sm.length();
        }
        // Motion that would run against the velocity is dropped, so the body does not jitter back
        // and forth in a corner.
        motion = sm.dot(velocity) > 0.0 ? sm : Vec3d{};
        if (slide_on_ceiling && state.ceiling) {
          velocity = vel_up ? slide(velocity, nc) : along(up_direction, velocity);
        }
      }
    }

    if (is_zero(motion) || iteration + 1 == max_slides) break;
    sliding_enabled = true;
  }

  // Keeps a walking body on the ground over a downward slope or small step; a rising body is left
  // alone so that it can jump.
  if (!on_floor && was_on_floor && !vel_up) snap_to_floor(w);
  // Clears vertical speed on the floor, so that gravity added by the caller does not pile up
  // between calls.
  if (on_floor && !vel_up) velocity = slide(velocity, up_direction);
}

void CharacterBody3D::move_floating(PhysicsServer3D& w, double h) {
  platform_id = 0;
  platform_velocity = floor_normal = Vec3d{};
  Vec3d motion = velocity * h;
  bool first = true;
  const double margin = static_cast<double>(safe_margin);
  for (int iteration = 0; iteration < max_slides; ++iteration) {
    MotionResult3D r;
    const bool hit = w.move_and_collide(body_id(), motion, cast_params(safe_margin, 1), r, false, false);
    last_motion = r.travel;
    if (!hit) break;
    record_collisions(r);
    // Outside Grounded mode every collision counts as a wall, so wall_normal is the normal to
    // slide along.
    set_collision_state(r, true, true, true);
    if (is_zero(r.remainder)) break;
    if (wall_min_slide_angle != 0.0f &&
        angle_between(velocity.normalized() * -1.0, wall_normal) < wall_min_slide_angle + kAngleSlack) {
      // Head-on into a wall: stop rather than creep sideways.
      if (r.travel.length() < margin + kZero) move_body_by(w, r.travel * -1.0);
      motion = {};
    } else {
      motion = slide(r.remainder, wall_normal);
      // The first slide keeps the full speed: of a motion of 0.1 with 0.04 travelled, 0.06 is left
      // along the wall. Later slides keep just the projected length.
      if (first) motion = motion.normalized() * ((velocity * h).length() - r.travel.length());
    }
    if (motion.dot(velocity) <= 0.0) motion = {};
    if (is_zero(motion)) break;
    first = false;
  }
}

}  // namespace game
