/*
 * Gathers contacts between a probe object and the bodies of a Bullet world, and measures how far a
 * convex shape can travel before touching one. Candidates come from a broad-phase box query sorted
 * by id; each then goes through Bullet's pair test, whose callback filters the contacts and turns
 * them to the probe's point of view. The swept cast reuses that pair test with a shape stretched
 * along the motion and bisects the stretch. Contacts are appended to the caller's list and the
 * capacity counts what it already holds, so a reused list must be cleared first.
 */
#include "physics/shape_cast_3d.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>

#include <algorithm>
#include <cmath>

#include "physics/bullet_world_3d.h"

namespace game {
namespace {

// The compound child a wrapper chain comes from, -1 when the top shape is
// not a compound.
int top_child(const btCollisionObjectWrapper* w) {
  // Climbs to the root wrapper while remembering the one just below it, whose index is the
  // compound child. For a triangle of a mesh inside a compound that is the mesh's index, not the
  // triangle's.
  const btCollisionObjectWrapper* below = nullptr;
  while (w->m_parent) {
    below = w;
    w = w->m_parent;
  }
  return below && w->getCollisionShape()->isCompound() ? below->m_index : -1;
}

// A triangle whose plane has `origin` behind it.
bool back_facing(const btCollisionObjectWrapper* w, const btVector3& origin) {
  if (w->getCollisionShape()->getShapeType() != TRIANGLE_SHAPE_PROXYTYPE) return false;
  const auto* tri = static_cast<const btTriangleShape*>(w->getCollisionShape());
  const btTransform& t = w->getWorldTransform();
  const btVector3 v0 = t * tri->m_vertices1[0];
  // The winding gives the front side: corners (0,0,0), (1,0,0), (0,1,0) yield normal (0,0,1), so
  // an origin at z = -1 is behind. An origin exactly on the plane counts as in front.
  const btVector3 n = (t * tri->m_vertices1[1] - v0).cross(t * tri->m_vertices1[2] - v0);
  return n.dot(origin - v0) < 0;
}

struct ProbeCallback : btCollisionWorld::ContactResultCallback {
  ProbeCallback(const btCollisionObject& probe, const ContactQuery3D& query, std::vector<ProbeContact3D>& out)
      : probe(probe), query(query), out(out) {
    m_closestDistanceThreshold = std::max<btScalar>(query.max_distance, 0);
  }

  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int part1, int index1) override {
    if (out.size() >= query.capacity) return 0;
    // Bullet may hand over the pair in either order, so everything below is sorted into the
    // probe's side and the other's.
    const bool probe_first = w0->getCollisionObject() == &probe;
    const btCollisionObjectWrapper* mine = probe_first ? w0 : w1;
    const btCollisionObjectWrapper* theirs = probe_first ? w1 : w0;
    // Judged from the probe's own convex piece, not the body's origin: a
    // character's origin sits at its feet, below a slope its capsule rests on.
    if (back_facing(theirs, mine->getWorldTransform().getOrigin())) return 0;
    // The edge utility reads the mesh as the manifold's B side.
    if (query.smooth_edges && probe_first) btAdjustInternalEdgeContacts(cp, w1, w0, part1, index1);
    // Read after the edge adjustment, which may alter the contact point.
    const btScalar distance = cp.getDistance();
    if (distance > query.max_distance) return 0;
    ProbeContact3D c;
    c.other = theirs->getCollisionObject();
    c.on_probe = probe_first ? cp.m_positionWorldOnA : cp.m_positionWorldOnB;
    c.on_other = probe_first ? cp.m_positionWorldOnB : cp.m_positionWorldOnA;
    // Bullet's normal points from B towards A. That is already towards the probe when it is A, and
    // needs negating when it is B.
    const btVector3 n = probe_first ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
    c.normal = n.length2() > 1.1754944e-38 ? n.normalized() : btVector3(0, 1, 0);
    c.distance = distance;
    c.probe_entry = entry_of_child(probe, top_child(mine));
    c.other_entry = entry_of_child(*c.other, top_child(theirs));
    out.push_back(c);
    return 0;
  }

  const btCollisionObject& probe;
  const ContactQuery3D& query;
  std::vector<ProbeContact3D>& out;
};

// Bodies whose broad-phase box overlaps [lo, hi] and whom the filter sees,
// in ascending id order.
struct BoxCandidates : btBroadphaseAabbCallback {
  explicit BoxCandidates(const QueryFilter3D& filter) : filter(filter) {}
  bool process(const btBroadphaseProxy* proxy) override {
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    const PhysicsServer3D::BodyRecord* r = record_of(object);
    if (r && filter.sees_layers(*r) && filter.accepts(id_of(object))) found.push_back(object);
    // True keeps the broad phase going; a rejected body must not end the search.
    return true;
  }
  const QueryFilter3D& filter;
  std::vector<const btCollisionObject*> found;
};

std::vector<const btCollisionObject*> candidates_in(btCollisionWorld& world, const btVector3& lo, const btVector3& hi,
                                                    const QueryFilter3D& filter) {
  BoxCandidates box(filter);
  world.getBroadphase()->aabbTest(lo, hi, box);
  // Broad-phase order depends on its internal tree. Sorting by id makes the results repeatable
  // where order matters: which contacts fit the capacity and which body wins a tie.
  std::sort(box.found.begin(), box.found.end(),
            [](const btCollisionObject* a, const btCollisionObject* b) { return id_of(a) < id_of(b); });
  return std::move(box.found);
}

}  // namespace

// Keeps only a reference, so the inner shape must outlive this one. The custom convex type makes
// Bullet work through the support function instead of a routine for a particular shape.
MotionShape3D::MotionShape3D(const btConvexShape& inner) : inner_(inner) { m_shapeType = CUSTOM_CONVEX_SHAPE_TYPE; }

btVector3 MotionShape3D::localGetSupportingVertexWithoutMargin(const btVector3& dir) const {
  btVector3 p = inner_.localGetSupportingVertexWithoutMargin(dir);
  // With an inner support of (1,0,0) and a motion of (3,0,0), direction +x gives (4,0,0), while
  // direction -x keeps the inner shape's own point.
  if (motion_.dot(dir) > 0) p += motion_;
  return p;
}

void MotionShape3D::batchedUnitVectorGetSupportingVertexWithoutMargin(const btVector3* dirs, btVector3* out,
                                                                      int count) const {
  for (int i = 0; i < count; ++i) out[i] = localGetSupportingVertexWithoutMargin(dirs[i]);
}

void MotionShape3D::getAabb(const btTransform& t, btVector3& aabb_min, btVector3& aabb_max) const {
  inner_.getAabb(t, aabb_min, aabb_max);
  // The motion is in the shape's frame and the box in the world's, so it is rotated first. Each
  // axis then grows only on the side moved towards: -1..1 moved by 3 becomes -1..4.
  const btVector3 moved = t.getBasis() * motion_;
  for (int k = 0; k < 3; ++k) {
    aabb_min[k] = std::min(aabb_min[k], aabb_min[k] + moved[k]);
    aabb_max[k] = std::max(aabb_max[k], aabb_max[k] + moved[k]);
  }
}

int entry_of_child(const btCollisionObject& body, int child) {
  const PhysicsServer3D::BodyRecord* r = record_of(&body);
  // Objects without a record, a child of -1 and indices past the table all give 0, which is also a
  // real first entry.
  if (!r || child < 0 || static_cast<size_t>(child) >= r->compound_entries.size()) return 0;
  return r->compound_entries[static_cast<size_t>(child)];
}

void probe_contacts(btCollisionWorld& world, btCollisionObject& probe, const btCollisionObject& body,
                    const ContactQuery3D& query, std::vector<ProbeContact3D>& out) {
  if (out.size() >= query.capacity) return;
  ProbeCallback callback(probe, query, out);
  world.contactPairTest(&probe, const_cast<btCollisionObject*>(&body), callback);
}

void probe_world_contacts(btCollisionWorld& world, btCollisionObject& probe, const QueryFilter3D& filter,
                          const ContactQuery3D& query, std::vector<ProbeContact3D>& out) {
  btVector3 lo, hi;
  probe.getCollisionShape()->getAabb(probe.getWorldTransform(), lo, hi);
  // Widens the box by the allowed gap; otherwise bodies within max_distance but outside the
  // probe's own box would be missed.
  const btVector3 reach(query.max_distance, query.max_distance, query.max_distance);
  for (const btCollisionObject* body : candidates_in(world, lo - reach, hi + reach, filter)) {
    probe_contacts(world, probe, *body, query, out);
    if (out.size() >= query.capacity) return;
  }
}

int motion_bisection_steps(float length) {
  const float millimetres = length * 1000.0f;
  // The guard keeps zero length away from the logarithm. For example, 10 m is 10000 mm, whose log2
  // of 13.3 gives 13 steps, while 0.01 m gives 3 and is raised to 4.
  const int n = millimetres > 1.0f ? static_cast<int>(std::log(millimetres) / 0.6931472f) : 0;
  return std::clamp(n, 4, 16);
}

bool cast_motion(btCollisionWorld& world, const btConvexShape& shape, const btTransform& start,
                 const btVector3& motion, const QueryFilter3D& filter, float& safe, float& unsafe,
                 bool skip_initial_overlap, const btCollisionObject** hit_object) {
  // Set before any early return, so a cast that finds no bodies reports the whole motion as free.
  safe = 1.0f;
  unsafe = 1.0f;
  const float length = static_cast<float>(motion.length());
  if (skip_initial_overlap && length == 0.0f) return false;
  btVector3 lo, hi;
  shape.getAabb(start, lo, hi);
  for (int k = 0; k < 3; ++k) {
    lo[k] = std::min(lo[k], lo[k] + motion[k]);
    hi[k] = std::max(hi[k], hi[k] + motion[k]);
  }
  const std::vector<const btCollisionObject*> bodies = candidates_in(world, lo, hi, filter);
  if (bodies.empty()) return false;

  MotionShape3D swept(shape);
  // MotionShape3D expects the motion in the shape's frame; the transpose undoes the rotation,
  // which holds for a basis without scale.
  const btVector3 local_motion = start.getBasis().transpose() * motion;
  btCollisionObject probe;
  probe.setCollisionShape(&swept);
  probe.setWorldTransform(start);
  const ContactQuery3D touch{0, false, 1};
  std::vector<ProbeContact3D> contacts;
  // Tests the whole path from the start to the fraction, not just the pose there, so a thin body
  // cannot be jumped over and the bisection can rely on longer stretches touching too.
  auto collides = [&](const btCollisionObject& body, float fraction) {
    swept.set_motion(local_motion * fraction);
    // With a capacity of 1, a leftover contact would make probe_contacts return at once and read
    // as a touch.
    contacts.clear();
    probe_contacts(world, probe, body, touch, contacts);
      return !contacts.empty();
  };

  const int steps = motion_bisection_steps(length);
  bool seen = false;
  for (const btCollisionObject* body : bodies) {
    if (!collides(*body, 1.0f)) continue;
    if (skip_initial_overlap && collides(*body, 0.0f)) continue;
    // The coefficient leans towards the end not yet bracketed. Touches at 0.5 and 0.25 leave low
    // at 0, so the next try is 0.0625; misses at 0.5 and 0.75 leave high at 1, so the next is
    // 0.9375.
    float low = 0.0f, high = 1.0f, coefficient = 0.5f;
    for (int i = 0; i < steps; ++i) {
      const float f = low + (high - low) * coefficient;
      if (collides(*body, f)) {
        high = f;
        seen = true;
        coefficient = (i == 0 || low > 0.0f) ? 0.5f : 0.25f;
      } else {
        low = f;
        coefficient = (i == 0 || high < 1.0f) ? 0.5f : 0.75f;
      }
    }
    // low ends below 1, so the first body bisected is recorded. Both fractions come from the same
    // body, and hit_object stays untouched when no body gets this far.
    if (safe > low) {
      safe = low;
      unsafe = high;
      if (hit_object) *hit_object = body;
    }
  }
  return seen;
}

}  // namespace game
