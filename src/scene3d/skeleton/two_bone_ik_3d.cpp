/*
 * Solves a two-bone limb by geometry, then applies the answer as two rotations. `resolve_bones`
 * fixes the three bone indices and `ready` the target and pole ids; each tick `apply_modifier`
 * measures the limb in the current pose, asks `solve_two_bone_positions` for the joint positions,
 * and turns the root and then the middle bone. The solver works on plain positions in whatever
 * space its caller uses, here the mesh's.
 */
#include "scene3d/skeleton/two_bone_ik_3d.h"

#include <cmath>

namespace game {

namespace {

// True when walking up from `bone`'s parent meets `above` (a bone is not above itself).
bool is_above(const SkinData3D& skin, int32_t above, int32_t bone) {
  // Parents come before children, so the walk ends within the bone count.
  int32_t b = skin.bones[static_cast<size_t>(bone)].parent;
  // The step count bounds the walk even if the parent links form a loop.
  for (size_t steps = 0; b >= 0 && static_cast<size_t>(b) < skin.bones.size() && steps < skin.bones.size(); ++steps) {
    if (b == above) return true;
    b = skin.bones[static_cast<size_t>(b)].parent;
  }
  return false;
}

}  // namespace

TwoBoneIK3D::TwoBoneIK3D(std::string name) : SkeletonModifier3D(std::move(name)) {}

void TwoBoneIK3D::ready() {
  SkeletonModifier3D::ready();
  // Both ids are overwritten here, so a node given through the setters before ready is replaced by
  // what the path resolves to.
  target_id = resolve_node(target_path, "target_node");
  pole_id = resolve_node(pole_path, "pole_node");
}

bool TwoBoneIK3D::resolve_bones(const SkinData3D& skin) {
  const int32_t root = resolve_bone(skin, root_bone_name, "root_bone_name");
  const int32_t middle = resolve_bone(skin, middle_bone_name, "middle_bone_name");
  const int32_t end = resolve_bone(skin, end_bone_name, "end_bone_name");
  // The fields are cleared before any check and set together at the end, so a failed call cannot
  // leave a half-resolved limb.
  root_bone = middle_bone = end_bone = -1;
  if (root < 0 || middle < 0 || end < 0) return false;
  static const char* kFix =
      "name three bones of one limb from the body outward: root_bone_name = the thigh / upper arm, "
      "middle_bone_name = the calf / forearm, end_bone_name = the foot / hand";
  static const char* kChain = "' in the skeleton (the chain is root > middle > end, parent to child)";
  // Bones may lie between the named ones, since any ancestor counts. Naming the same bone twice
  // fails, as a bone is not above itself.
  if (!is_above(skin, root, middle)) {
    report("ik.chain.invalid", "middle_bone_name",
           "'" + middle_bone_name + "' is not below '" + root_bone_name + kChain, kFix);
    return false;
  }
  if (!is_above(skin, middle, end)) {
    report("ik.chain.invalid", "end_bone_name", "'" + end_bone_name + "' is not below '" + middle_bone_name + kChain,
           kFix);
    return false;
  }
  root_bone = root;
  middle_bone = middle;
  end_bone = end;
  return true;
}

void TwoBoneIK3D::apply_modifier(SkeletonModifierContext& context) {
  applied_ = false;
  if (!context.has_bone(root_bone) || !context.has_bone(middle_bone) || !context.has_bone(end_bone)) return;
  Node3D* target = target_node();
  Node3D* pole = pole_node();
  if (!target || !pole) return;
  // Target and pole are moved from world into mesh space to match the origins in `global_poses`.
  const Vec3d t = context.mesh_inverse.xform(target->get_global_transform().origin);
  const Vec3d p = context.mesh_inverse.xform(pole->get_global_transform().origin);
  // `g` is a reference, so it shows the refreshed poses further down, while `r0`, `m0` and `e0`
  // are copies that must keep the positions from before the turn.
  const std::vector<Transform3D>& g = context.global_poses;
  const Vec3d r0 = g[static_cast<size_t>(root_bone)].origin;
  const Vec3d m0 = g[static_cast<size_t>(middle_bone)].origin;
  const Vec3d e0 = g[static_cast<size_t>(end_bone)].origin;
  const float upper = static_cast<float>((m0 - r0).length());
  const float lower = static_cast<float>((e0 - m0).length());
  if (upper < 1e-6f || lower < 1e-6f) return;
  const TwoBoneSolution s = solve_two_bone_positions(r0, upper, lower, t, p);
  if (!s.ok) return;
  context.rotate_bone_toward(root_bone, m0 - r0, s.middle - r0);
  // Turning the root carries the lower bone along. Without this refresh, `e1 - m1` would be the
  // old direction and the middle bone would turn by the wrong amount.
  context.update_global_poses();
  const Vec3d m1 = g[static_cast<size_t>(middle_bone)].origin;
  const Vec3d e1 = g[static_cast<size_t>(end_bone)].origin;
  context.rotate_bone_toward(middle_bone, e1 - m1, s.end - s.middle);
  applied_ = true;
}

TwoBoneSolution solve_two_bone_positions(const Vec3d& root, float upper, float lower, const Vec3d& target,
                                         const Vec3d& pole) {
  TwoBoneSolution out;
  const Vec3d d = target - root;
  if (std::abs(d.x) < 1e-5 && std::abs(d.y) < 1e-5 && std::abs(d.z) < 1e-5) return out;
  const double l1 = static_cast<double>(upper);
  const double l2 = static_cast<double>(lower);
  const double m = d.length_squared();
  const Vec3d u = d / std::sqrt(m);
  out.ok = true;
  // Out of reach, the limb is laid straight at the target and the pole has no say. With lengths 1
  // and 1 and a target 3 away, the middle lands at 1 and the end at 2.
  if (m >= (l1 + l2) * (l1 + l2)) {
    out.middle = root + u * l1;
    out.end = out.middle + u * l2;
    return out;
  }
  Vec3d reach = target;
  // A target nearer than the difference of the lengths cannot be met either, so the end stops at
  // that distance. Lengths 3 and 1 with a target 1 away give an end at 2 and the middle at 3,
  // folded back.
  if (m < (l1 - l2) * (l1 - l2)) reach = root + u * static_cast<double>(static_cast<float>(std::abs(l1 - l2)));
  out.end = reach;
  const double dist = (reach - root).length();
  const Vec3d dir = dist > 0.0 ? (reach - root) / dist : Vec3d{};
  const Vec3d bend = pole_bend_direction(root, reach, pole);
  // `a` is how far along the root-to-end line the middle joint sits, and `h` how far off it.
  // Lengths 5 and 5 with a reach of 6 give a = 36 / 12 = 3 and h = sqrt(25 - 9) = 4.
  double a = dist > 0.0 ? (dist * dist + l1 * l1 - l2 * l2) / (2.0 * dist) : 0.0;
  double h2 = l1 * l1 - a * a;
  // Rounding near a straight or folded limb can push this just below zero, and the square root
  // would then be NaN.
  if (h2 < 0.0) h2 = 0.0;
  a = static_cast<double>(static_cast<float>(a));
  const Vec3d foot = root + dir * a;
  const double h = static_cast<double>(static_cast<float>(std::sqrt(h2)));
  const Vec3d m1 = foot + bend * h;
  const Vec3d m2 = foot - bend * h;
  // Takes the candidate nearer the pole. With a zero bend both are the same point.
  out.middle = (pole - m2).length_squared() > (pole - m1).length_squared() ? m1 : m2;
  return out;
}

Vec3d pole_bend_direction(const Vec3d& a, const Vec3d& b, const Vec3d& c) {
  const Vec3d ab = b - a;
  const float f = static_cast<float>(ab.length_squared());
  if (f < 1e-10f) return {};
  // `t` is not clamped, so the closest point may lie beyond a or b. For a = (0,0,0), b = (2,0,0),
  // c = (1,3,0), t is 2 / 4 = 0.5 and the result is (0,1,0).
  const double t = static_cast<double>(static_cast<float>((c - a).dot(ab) / static_cast<double>(f)));
  const Vec3d off = c - (a + ab * t);
  // A pole on the line gives no bend. The single-precision t leaves a sliver
  // along the line (at most about 6e-8 of |C - A|), which normalised would
  // bend the knee along the limb itself.
  const double reach = (c - a).length();
  // The limit scales with the distance from a to c. `<=` matters when c equals a: both sides are 0
  // and a zero vector is returned instead of being normalised.
  if (off.length_squared() <= (reach * 1e-6) * (reach * 1e-6)) return {};
  return off.normalized();
}

}  // namespace game
