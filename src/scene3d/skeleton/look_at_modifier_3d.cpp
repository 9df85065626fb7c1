/*
 * Turns one bone towards a target on each apply_modifier run and smooths over sudden changes. The
 * target direction is brought into the parent's frame, aim_basis turns the starting basis in one
 * or two steps, and damp_to_limit cuts each step when limits are on. The direction is also kept in
 * aim, so the next run can compare old and new and start a transition when the result would jump.
 * While remaining is above zero, the output is blended from transition_start instead of being
 * written directly.
 */
#include "scene3d/skeleton/look_at_modifier_3d.h"

#include <algorithm>
#include <cmath>

#include "anim/ease.h"

namespace game {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTau = 6.2831855f;

// The values come in pairs, positive then negative: 4 (+Z) and 5 (-Z) both give 2, and an odd
// value means the negative direction.
int axis_index(uint8_t forward_axis) { return forward_axis / 2; }

Vec3d rotation_axis_vector(int axis) {
  return axis == 0 ? Vec3d{1.0, 0.0, 0.0} : (axis == 1 ? Vec3d{0.0, 1.0, 0.0} : Vec3d{0.0, 0.0, 1.0});
}

// Bᵀw: the dot products with the basis columns.
Vec3d transposed_times(const Basis& b, const Vec3d& w) { return {b.x_axis.dot(w), b.y_axis.dot(w), b.z_axis.dot(w)}; }

// A direction in the plane across a rotation axis; it stays (0, 0) when the vector had no part in
// that plane.
struct Flat {
  float x = 0.0f;
  float y = 0.0f;
};

// The vector seen along rotation axis k, normalised.
Flat flat(const Vec3d& w, int k) {
  Flat f;
  // The component order differs per axis so that one angle formula serves all three and a positive
  // angle is a right-handed turn about any of them.
  if (k == 0) f = {static_cast<float>(w.z), static_cast<float>(w.y)};
  else if (k == 1) f = {static_cast<float>(w.x), static_cast<float>(w.z)};
  else f = {static_cast<float>(w.y), static_cast<float>(w.x)};
  const float len = std::sqrt(f.x * f.x + f.y * f.y);
  if (len > 0.0f) f = {f.x / len, f.y / len};
  return f;
}

// The signed turn, from -pi to pi, that brings d onto s. About Y with forward +Z and a target on
// +X, d is (0,1) and s is (1,0), giving atan2(1, 0), or +90 degrees.
float flat_angle(const Flat& s, const Flat& d) { return std::atan2(s.x * d.y - s.y * d.x, s.x * d.x + s.y * d.y); }

// The limit and damping threshold that apply to a turn of `angle`.
void pick_limit(const LookAtLimits& l, bool primary, float angle, float& limit, float& damp) {
  if (l.symmetry) {
    // The symmetric limit is the whole range, so half of it applies to each side: the default of 2
    // pi allows pi either way. The damp value is a fraction of the range and is not halved.
    limit = (primary ? l.primary_limit : l.secondary_limit) * 0.5f;
    damp = primary ? l.primary_damp : l.secondary_damp;
  } else if (std::signbit(angle)) {
    limit = primary ? l.primary_negative_limit : l.secondary_negative_limit;
    damp = primary ? l.primary_negative_damp : l.secondary_negative_damp;
  } else {
    limit = primary ? l.primary_positive_limit : l.secondary_positive_limit;
    damp = primary ? l.primary_positive_damp : l.secondary_positive_damp;
  }
}

// An exact comparison is enough, because apply_modifier stores a plain zero vector as its marker
// for a target along the primary axis.
bool is_zero(const Vec3d& v) { return v.x == 0.0 && v.y == 0.0 && v.z == 0.0; }

}  // namespace

Vec3d axis_unit_vector(uint8_t forward_axis) {
  const Vec3d v = rotation_axis_vector(axis_index(forward_axis) % 3);
  return forward_axis % 2 == 1 ? -v : v;
}

Vec3d basis_axis_vector(const Basis& basis, uint8_t forward_axis) {
  const int k = axis_index(forward_axis) % 3;
  const Vec3d v = k == 0 ? basis.x_axis : (k == 1 ? basis.y_axis : basis.z_axis);
  return forward_axis % 2 == 1 ? -v : v;
}

// The sum of two different axis vectors is zero in just the remaining component: forward +Z and
// primary Y give (0,1,1), so the answer is 0, the X axis. resolve_bones rejects a primary axis
// equal to the forward's.
uint8_t secondary_axis_for(uint8_t forward_axis, uint8_t primary) {
  const Vec3d s = axis_unit_vector(forward_axis) + rotation_axis_vector(primary);
  if (std::abs(s.x) < 1e-5) return 0;
  if (std::abs(s.y) < 1e-5) return 1;
  return 2;
}

// Works on |x| and puts the sign back at the end. Past the fraction t the output bends and reaches
// the limit only when |x| is pi. With limit pi/2 and t 0.5, an input of 1.767 gives a = 0.5, b = 1
// and u = 0.5, so y = 0.875 and the output is 1.374, still below 1.571.
float damp_to_limit(float from, float to, float t, float x) {
  const double sign = std::signbit(x) ? -1.0 : 1.0;
  const double ax = std::abs(static_cast<double>(x));
  const double f = from, hi = to, td = t;
  // A plain clamp covers t near 1 (no bend), a limit near zero, which the code below would divide
  // by, and inputs still inside the undamped part.
  if (std::abs(td - 1.0) < std::max(1e-5, std::abs(td) * 1e-5) || std::abs(hi) < 1e-5 || (ax - f) / (hi - f) <= td)
    return static_cast<float>(sign * std::clamp(ax, std::min(f, hi), std::max(f, hi)));
  // This is a fraction of the range because both calls in aim_basis pass 0 as from.
  const double xs = ax / hi;
  const double a = td - 2.0 + static_cast<double>(kPi) / hi;
  const double b = 2.0 - 2.0 * td;
  const double c = td - xs;
  double u;
  // The equation is then linear. b is not zero here, since t near 1 has already returned.
  if (std::abs(a) < 1e-5) {
    u = -c / b;
  } else {
    // The max keeps a rounding error below zero from turning the square root into NaN.
    const double disc = std::sqrt(std::max(0.0, b * b - 4.0 * a * c));
    u = (disc - b) / (2.0 * a);
    if (!(u >= 0.0 && u <= 1.0)) u = (-b - disc) / (2.0 * a);
  }
  const double y = (1.0 - u) * (1.0 - u) * td + 2.0 * (1.0 - u) * u + u * u;
  return static_cast<float>(sign * (y * (hi - f) + f));
}

// Without plane_test, near means a component along check of at most 0.1; with it, a distance from
// the check axis of at most 0.1. One of the two directions being near is enough, and then the sign
// along flip decides.
bool axis_flipped_near(const Vec3d& prev, const Vec3d& cur, int flip, int check, bool plane_test) {
  if (!plane_test) {
    if (std::abs(static_cast<float>(prev[check])) > 0.1f && std::abs(static_cast<float>(cur[check])) > 0.1f)
      return false;
  } else {
    const int o1 = (check + 1) % 3, o2 = (check + 2) % 3;
    auto rest = [&](const Vec3d& v) {
      const float a = static_cast<float>(v[o1]), b = static_cast<float>(v[o2]);
      return std::sqrt(a * a + b * b);
    };
    if (rest(prev) > 0.1f && rest(cur) > 0.1f) return false;
  }
  return std::signbit(static_cast<float>(prev[flip])) != std::signbit(static_cast<float>(cur[flip]));
}

// Measures each turn in the bone's own frame, which is why the rotations are multiplied on the
// right. within is only ever set to false, so the caller must start it at true.
Basis aim_basis(const Basis& origin, const Vec3d& v, uint8_t forward_axis, uint8_t primary, bool use_secondary,
                const LookAtLimits& limits, bool& within) {
  const Vec3d p_axis = rotation_axis_vector(primary);
  const Vec3d f = basis_axis_vector(origin, forward_axis).normalized();
  float theta = flat_angle(flat(transposed_times(origin, v), primary), flat(transposed_times(origin, f), primary));
  // r1 keeps the full primary turn while c gets the limited one. The second angle is measured from
  // r1 and applied to c, so cutting the first turn does not distort the second.
  const Basis r1 = origin * Basis::from_axis_angle(p_axis, static_cast<double>(theta));
  Basis c = r1;
  if (limits.use_limitation) {
    float limit = 0.0f, damp = 1.0f;
    pick_limit(limits, true, theta, limit, damp);
    // Judged on the raw angle before damping, so a turn that is merely softened still counts as
    // within the limit.
    if (limit < std::abs(theta)) within = false;
    theta = damp_to_limit(0.0f, limit, damp, theta);
    c = origin * Basis::from_axis_angle(p_axis, static_cast<double>(theta));
  }
  if (!use_secondary) return c;
  const uint8_t s = secondary_axis_for(forward_axis, primary);
  const Vec3d f2 = basis_axis_vector(r1, forward_axis).normalized();
  float phi = flat_angle(flat(transposed_times(r1, v), s), flat(transposed_times(r1, f2), s));
  if (limits.use_limitation) {
    float limit = 0.0f, damp = 1.0f;
    pick_limit(limits, false, phi, limit, damp);
    if (limit < std::abs(phi)) within = false;
    phi = damp_to_limit(0.0f, limit, damp, phi);
  }
  return c * Basis::from_axis_angle(rotation_axis_vector(s), static_cast<double>(phi));
}

LookAtModifier3D::LookAtModifier3D(std::string name) : SkeletonModifier3D(std::move(name)) {}

void LookAtModifier3D::ready() {
  SkeletonModifier3D::ready();
  // Sets the id directly rather than through set_target_node, so the initial target starts no
  // transition.
  target_id = resolve_node(target_path, "target_node");
}

bool LookAtModifier3D::resolve_bones(const SkinData3D& skin) {
  bone = resolve_bone(skin, bone_name, "bone_name");
  if (bone < 0) return false;
  if (axis_index(forward_axis) == primary_rotation_axis) {
    report("ik.look_at.parallel_axes", "primary_rotation_axis",
           "forward_axis and primary_rotation_axis are the same axis (the bone cannot turn its forward about it)",
           "turn about an axis across the forward: forward \"+Z\" with primary \"Y\" (a head that looks left / right "
           "first) or \"X\"");
    bone = -1;
    return false;
  }
  return true;
}

// Null becomes id 0. Setting the current target again changes nothing and does not restart a
// running transition.
void LookAtModifier3D::set_target_node(const Node3D* node) {
  const uint64_t id = node ? node->node_id() : 0;
  const bool changed = id != target_id;
  target_id = id;
  if (changed) start_transition();
}

void LookAtModifier3D::start_transition() {
  // A duration near zero starts nothing, so the bone snaps; the negated comparison also turns away
  // NaN.
  if (!(std::abs(duration) >= 1e-5f)) return;
  // Starts from the last rotation written, so a restart in mid-transition carries on without a
  // jump.
  transition_start = last_output;
  remaining = 1.0f;
}

void LookAtModifier3D::apply_modifier(SkeletonModifierContext& context) {
  applied_ = false;
  if (!context.has_bone(bone) || static_cast<size_t>(bone) >= context.skin.bones.size()) return;
  const size_t b = static_cast<size_t>(bone);
  const BonePose3D& w = context.working_pose[b];
  // relative decides whether the turn starts from the incoming animated pose or from the rest
  // pose; the bone's position is taken from the same source.
  const Transform3D o = bone_pose_to_transform(relative ? w : context.skin.bones[b].rest);
  const int32_t parent = context.skin.bones[b].parent;
  Transform3D pw = context.mesh_transform;
  if (context.has_bone(parent)) pw = context.mesh_transform * context.global_poses[static_cast<size_t>(parent)];
  const Vec3d p = pw.basis * o.origin + pw.origin;

  is_target_within_limitation = true;
  // Must be copied before aim is overwritten below. Without a target aim stays as it was, so the
  // flip tests see no change.
  const Vec3d prev = aim;
  Quat q = w.rotation;
  Node3D* target = target_node();
  if (target) {
    // Scale is removed so that the transpose really is the inverse in the next step.
    const Basis pn = pw.basis.orthonormalized();
    const Vec3d v = transposed_times(pn, target->get_global_transform().origin - p).normalized();
    const Vec3d a = rotation_axis_vector(primary_rotation_axis);
    // True when the target lies along the primary axis in either direction. No turn about that
    // axis can be chosen then, so q keeps the incoming rotation.
    if (std::abs(std::abs(v.x) - a.x) < 1e-5 && std::abs(std::abs(v.y) - a.y) < 1e-5 &&
        std::abs(std::abs(v.z) - a.z) < 1e-5) {
      aim = Vec3d{};
    } else {
      bool within = true;
      const Basis r = aim_basis(o.basis, v, forward_axis, primary_rotation_axis, use_secondary_rotation, limits, within);
      q = basis_rotation(r);
      is_target_within_limitation = within;
      aim = transposed_times(o.basis, v);
    }
  }

  const Vec3d& cur = aim;
  const int fa = axis_index(forward_axis);
  const int sa = secondary_axis_for(forward_axis, primary_rotation_axis);
  const int pa = primary_rotation_axis;
  const bool limited = limits.use_limitation || influence < 1.0f;
  // The last test catches the target entering or leaving the direction along the primary axis,
  // where the output switches between aimed and unaimed.
  if (axis_flipped_near(prev, cur, fa, sa, false) || axis_flipped_near(prev, cur, pa, pa, true) ||
      axis_flipped_near(prev, cur, sa, fa, false) || is_zero(prev) != is_zero(cur)) {
    start_transition();
  } else if (limited && std::signbit(static_cast<float>(prev[sa])) != std::signbit(static_cast<float>(cur[sa]))) {
    // Handles a target passing behind the bone. With 60 degrees allowed each way, a move from 170
    // to -170 degrees would throw the output from +60 to -60. With full influence and a full 2 pi
    // range the two sides meet, so no transition is needed.
    const Vec3d f = axis_unit_vector(forward_axis);
    const float full = limits.symmetry ? limits.primary_limit
                                       : limits.primary_negative_limit + limits.primary_positive_limit;
    const bool partial = std::abs(full - kTau) >= std::max(1e-5f, std::abs(full) * 1e-5f);
    if ((influence < 1.0f || partial) && f.dot(prev) < 0.0 && f.dot(cur) < 0.0) start_transition();
  }

  if (remaining > 0.0f) {
    const float step = std::abs(duration) < 1e-5f ? 0.0f : context.delta / duration;
    // remaining falls from 1 to 0: a delta of 0.1 with a duration of 0.5 takes off 0.2 per run.
    remaining = std::max(0.0f, remaining - step);
    const double e = static_cast<double>(ease_simple(ease, 1.0f - remaining));
    if (limited) {
      const Quat oq = basis_rotation(o.basis);
      const Quat oc = oq.conjugate();
      // Blends by way of the starting rotation o instead of the shortest arc, which could swing
      // through the range the limits exclude. At e = 0 the product is transition_start; at e = 1
      // the first part is oq and the product is q.
      const Quat from = (oq * Quat::slerp(Quat::identity(), oc * transition_start, 1.0 - e)).normalized();
      q = (from * Quat::slerp(Quat::identity(), oc * q, e)).normalized();
    } else {
      q = Quat::slerp(transition_start, q, e).normalized();
    }
  }
  context.set_bone_rotation(bone, q);
  last_output = q;
  // Without a target the rotation is still written above, which lets a transition finish, but the
  // run does not count as applied.
  applied_ = target != nullptr;
}

}  // namespace game
