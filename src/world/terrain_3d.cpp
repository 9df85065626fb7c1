/*
 * Keeps three views of the resident regions in step: the heights, the list of collision fields and
 * the physics bodies, the last two found by region key. Finished reads enter through
 * attach_finished, which builds field and body per region and then merges the batch into the
 * heights; evict_region takes a region out of all three. Bodies exist only while the node is in a
 * tree, so entering the tree creates them from the list and leaving removes them. Changes to the
 * resident data set the dirty flags for the drawing. The hooks at the top let physics sync, lint,
 * scatter and navmesh code reach a terrain through a plain node reference.
 */
#include "world/terrain_3d.h"

#include <cmath>

#include "core/json_line.h"
#include "physics/physics_server_3d.h"
#include "platform/log.h"
#include "scene3d/meshes/multimesh_instance_3d.h"
#include "scene3d/navigation/navmesh_source.h"
#include "scene/bodies/physics_body_3d.h"
#include "scene/bodies/physics_lint_collect.h"
#include "scene/scene_tree.h"

namespace game {

namespace {

// Allowed deviation per basis component: a scale of 1.000005 still counts as identity, 1.001 does
// not.
constexpr double kIdentityTolerance = 1e-5;

bool basis_is_identity(const Basis& b) {
  const Basis id{};
  const Vec3d* got[3] = {&b.x_axis, &b.y_axis, &b.z_axis};
  const Vec3d* want[3] = {&id.x_axis, &id.y_axis, &id.z_axis};
  for (int i = 0; i < 3; ++i) {
    // Written as !(a < b) so that a NaN component also counts as not identity.
    if (!(std::fabs(got[i]->x - want[i]->x) < kIdentityTolerance)) return false;
    if (!(std::fabs(got[i]->y - want[i]->y) < kIdentityTolerance)) return false;
    if (!(std::fabs(got[i]->z - want[i]->z) < kIdentityTolerance)) return false;
  }
  return true;
}

void report_transform_ignored(const std::string& node_name) {
  JsonLine line;
  line.str("code", "terrain.transform_ignored")
      .str("detail",
           "the terrain (or an ancestor) is rotated or scaled; a Terrain3D takes its position only (its grid is the "
           "world's x / z: the drawn surface and the collision ignore the rotation / scale)")
      .str("fix",
           "keep the terrain unrotated at scale [1, 1, 1]: size it with vertex_spacing / height_scale (or the data's "
           "heights), place it with position")
      .str("node", node_name);
  log_json_line(platform::LogPriority::Warning, line);
}

// Lets a moved terrain re-place its bodies at once instead of at its next process(). The result
// tells whether the node was a terrain, not whether anything moved.
bool sync_terrain_physics(Node3D& node) {
  auto* terrain = dynamic_cast<Terrain3D*>(&node);
  if (!terrain) return false;
  terrain->check_transform();
  return true;
}

bool read_terrain_lint_layers(const Node& node, uint32_t& layer, uint32_t& mask) {
  const auto* terrain = dynamic_cast<const Terrain3D*>(&node);
  if (!terrain) return false;
  layer = terrain->collision_layer();
  mask = terrain->collision_mask();
  return true;
}

}  // namespace

namespace {

// What a scatter rule reads of a terrain it lies on.
bool scatter_terrain_view(Node& node, ScatterTerrainView3D& view) {
  auto* terrain = dynamic_cast<Terrain3D*>(&node);
  if (terrain == nullptr) return false;
  // The view points into the terrain's own members, so it must not outlive the node, and it sees
  // later attaches and evictions.
  view.heights = &terrain->heights();
  view.vertex_spacing = terrain->vertex_spacing;
  view.cells[0] = terrain->bounds_min()[0];
  view.cells[1] = terrain->bounds_min()[1];
  view.cells[2] = terrain->bounds_max()[0];
  view.cells[3] = terrain->bounds_max()[1];
  view.global_origin = terrain->get_global_transform().origin;
  view.data_regions = &terrain->data_regions();
  // Captures nothing and casts without a check, so it may only be called with the terrain this
  // view was filled from.
  view.region_failed = [](const Node& n, TerrainRegionCoord3D coord) {
    return static_cast<const Terrain3D&>(n).region_failed(coord);
  };
  return true;
}

// The resident regions' height fields as navmesh source. Like the drawing
// and the collision, the grid takes the terrain's global origin only.
bool add_terrain_navmesh_source(Node& node, NavmeshSourceWalk& walk) {
  auto* terrain = dynamic_cast<Terrain3D*>(&node);
  if (terrain == nullptr) return false;
  // True although nothing is added: the node was recognised as a terrain, it just does not take
  // part in this walk.
  if (!walk.takes_meshes() && !walk.takes_colliders(terrain->collision_layer())) return true;
  // Goes from terrain space to the navigation region's space. The identity basis drops the node's
  // rotation and scale, so the navmesh matches the bodies placed by body_transform.
  const Transform3D to_region = walk.region_inverse * Transform3D{Basis{}, terrain->get_global_transform().origin};
  for (const Terrain3D::AttachedRegion& entry : terrain->attached()) {
    if (!entry.field) continue;
    const Transform3D region{Basis{}, {entry.offset[0], entry.offset[1], entry.offset[2]}};
    append_shape_triangles(BodyShape3D::height_field(entry.field), to_region * region, walk.source);
  }
  return true;
}

}  // namespace

void install_terrain_hooks() {
  add_static_body_physics_sync(sync_terrain_physics);
  set_terrain_lint_layers(read_terrain_lint_layers);
  set_scatter_terrain_hook(scatter_terrain_view);
  set_navmesh_source_hook(NavmeshSourceSeam::Terrain, add_terrain_navmesh_source);
}

Terrain3D::Terrain3D(std::string name) : Node3D(std::move(name)) {}

Terrain3D::~Terrain3D() { release_gpu(); }

// Null outside a tree, which callers have to test before using the world.
PhysicsServer3D* Terrain3D::physics() const { return tree() ? &tree()->physics_server_3d() : nullptr; }

void Terrain3D::set_collision_layer(uint32_t layer) {
  collision_layer_ = layer;
  // Outside a tree the value is only stored; give_body applies it when it creates the bodies.
  if (PhysicsServer3D* w = physics()) {
    for (const auto& [key, body] : bodies_) w->set_body_layers(body, collision_layer_, collision_mask_);
  }
}

void Terrain3D::set_collision_mask(uint32_t mask) {
  collision_mask_ = mask;
  if (PhysicsServer3D* w = physics()) {
    for (const auto& [key, body] : bodies_) w->set_body_layers(body, collision_layer_, collision_mask_);
  }
}

void Terrain3D::set_data(int32_t region_size, std::shared_ptr<const TerrainFar3D> far, const int64_t bounds_min[2],
                         const int64_t bounds_max[2], std::unique_ptr<TerrainRegionReader3D> reader,
                         std::vector<TerrainRegionCoord3D> coords, bool preload) {
  // Has to come before the list and heights are replaced: the bodies belong to the old regions,
  // and a leftover key would make give_body reuse one of them.
  remove_bodies();
  attached_.clear();
  attached_index_.clear();
  heights_ = TerrainHeights3D{};
  heights_.region_size = region_size;
  heights_.far = std::move(far);
  bounds_min_[0] = bounds_min[0];
  bounds_min_[1] = bounds_min[1];
  bounds_max_[0] = bounds_max[0];
  bounds_max_[1] = bounds_max[1];
  // Destroys the previous reader, so results it still held cannot be attached to the new data.
  reader_ = std::move(reader);
  data_regions_ = std::move(coords);
  failed_regions_.clear();
  first_error_code_.clear();
  first_error_message_.clear();
  upload_dirty = true;
  meshes_dirty = true;
  // All requests go out before the single wait, so the reader has the whole list instead of one
  // region at a time.
  if (reader_ && preload) {
    for (const TerrainRegionCoord3D& c : data_regions_) reader_->request_region(c);
    reader_->wait_pending();
  }
  attach_finished();
}

void Terrain3D::request_region(TerrainRegionCoord3D coord) {
  if (reader_ && !heights_.find_region(coord)) reader_->request_region(coord);
}

bool Terrain3D::evict_region(TerrainRegionCoord3D coord) {
  // The heights decide what is resident; when they do not hold the region, body and list stay
  // untouched.
  if (!heights_.remove_region(coord)) return false;
  const auto it = bodies_.find(region_key(coord));
  if (it != bodies_.end()) {
    if (PhysicsServer3D* w = physics()) w->remove_body(it->second);
    bodies_.erase(it);
  }
  const auto at = attached_index_.find(region_key(coord));
  if (at != attached_index_.end()) {
    // The last entry takes the freed slot: no shifting of the whole list.
    const size_t slot = at->second;
    // The slot was copied first because erasing invalidates `at`. With [A, B, C] and A evicted, C
    // moves to slot 0, its index entry becomes 0 and the tail is popped. Evicting C itself skips
    // the move, which would assign the entry to itself.
    attached_index_.erase(at);
    if (slot + 1 != attached_.size()) {
      attached_[slot] = std::move(attached_.back());
      attached_index_[region_key(attached_[slot].coord)] = slot;
    }
    attached_.pop_back();
  }
  upload_dirty = true;
  meshes_dirty = true;
  return true;
}

int Terrain3D::attach_finished() {
  if (!reader_) return 0;
  std::vector<TerrainRegionResult3D> results;
  reader_->poll_results(results);
  int attached = 0;
  std::vector<TerrainRegionRef> batch;
  for (TerrainRegionResult3D& r : results) {
    if (r.region) {
      // A successful read clears an earlier failure of the same region, so region_failed reflects
      // the latest result.
      failed_regions_.erase(region_key(r.coord));
      attach_region(r.region);
      // Moved only after attach_region has used it; the heights then take over the reference.
      batch.push_back(std::move(r.region));
      ++attached;
      continue;
    }
    failed_regions_.insert(region_key(r.coord));
    // The first error is kept until set_data clears it; later failures only add their key.
    if (first_error_code_.empty()) {
      first_error_code_ = r.code;
      first_error_message_ = r.message;
    }
  }
  // One merge for the whole batch: a preload of many regions stays linear.
  heights_.add_regions(std::move(batch));
  return attached;
}

int Terrain3D::wait_and_attach() {
  if (reader_) reader_->wait_pending();
  return attach_finished();
}

void Terrain3D::attach_region(const TerrainRegionRef& region) {
  const int32_t n = region->size;
  const float s = vertex_spacing;
  AttachedRegion entry;
  entry.coord = region->coord;
  // n cells need n + 1 samples per side, so the field reaches the edge where the next region
  // starts.
  entry.field = make_heightfield_shape_3d(n + 1, n + 1, s, s, holes_as_nan(*region));
  // Single precision, as the drawing places the region.
  const float half = static_cast<float>(n) * 0.5f * s;
  // The field is centred, hence the added half. With size 64, spacing 2 and coord.x = -1 this is
  // -1 * 64 * 2 + 64 = -64, the middle of the span from -128 to 0.
  entry.offset[0] = static_cast<double>(static_cast<float>(region->coord.x) * static_cast<float>(n) * s + half);
  entry.offset[1] = 0.0;
  entry.offset[2] = static_cast<double>(static_cast<float>(region->coord.z) * static_cast<float>(n) * s + half);
  // The current size is the slot a new entry is about to get. For a known key try_emplace changes
  // nothing and yields the old slot, so a region read again replaces its entry and at->second is
  // right in both cases.
  const auto [at, added] = attached_index_.try_emplace(region_key(entry.coord), attached_.size());
  if (added) {
    attached_.push_back(std::move(entry));
  } else {
    attached_[at->second] = std::move(entry);
  }
  give_body(attached_[at->second]);
  upload_dirty = true;
  meshes_dirty = true;
}

Transform3D Terrain3D::body_transform(const AttachedRegion& entry) {
  const Vec3d o = get_global_transform().origin;
  return {Basis{}, {o.x + entry.offset[0], o.y + entry.offset[1], o.z + entry.offset[2]}};
}

void Terrain3D::give_body(AttachedRegion& entry) {
  PhysicsServer3D* w = physics();
  // Without a world the entry simply waits in the list; enter_tree_3d gives it a body later.
  if (!w || !entry.field) return;
  const uint64_t key = region_key(entry.coord);
  auto it = bodies_.find(key);
  uint32_t body = 0;
  if (it == bodies_.end()) {
    body = w->create_body(PhysicsServer3D::Static);
    w->set_body_layers(body, collision_layer_, collision_mask_);
    w->set_body_node(body, this);
    bodies_[key] = body;
  } else {
    body = it->second;
    // The body keeps its id and layers and gets a new shape. Without clearing, the old and the new
    // surface would both collide.
    w->clear_body_shapes(body);
  }
  w->add_body_shape(body, BodyShape3D::height_field(entry.field), Transform3D{});
  w->set_body_transform(body, body_transform(entry));
}

void Terrain3D::remove_bodies() {
  // Without a tree only the ids are forgotten, so the bodies have to be removed while the node can
  // still reach its physics world.
  if (PhysicsServer3D* w = physics()) {
    for (const auto& [key, body] : bodies_) w->remove_body(body);
  }
  bodies_.clear();
}

uint32_t Terrain3D::region_body(TerrainRegionCoord3D coord) const {
  const auto it = bodies_.find(region_key(coord));
  return it == bodies_.end() ? 0 : it->second;
}

void Terrain3D::check_transform() {
  const Transform3D g = get_global_transform();
  // Makes the per-frame call cheap for a terrain at rest. seen_valid_ is false after entering or
  // leaving a tree, which forces one full pass even at an unchanged transform.
  if (seen_valid_ && g == seen_transform_) return;
  if (!transform_reported_ && !basis_is_identity(g.basis)) {
    // Not reset on leaving the tree, so a node reports at most once in its lifetime.
    transform_reported_ = true;
    report_transform_ignored(name());
  }
  seen_transform_ = g;
  seen_valid_ = true;
  PhysicsServer3D* w = physics();
  if (!w) return;
  for (const AttachedRegion& entry : attached_) {
    const uint32_t body = region_body(entry.coord);
    if (body != 0) w->set_body_transform(body, body_transform(entry));
  }
}

void Terrain3D::process(float /*dt*/) {
  // Regions attached here get their bodies at the current transform; the check after it moves the
  // older ones.
  attach_finished();
  check_transform();
}

bool Terrain3D::get_world_aabb(const WorldAabbContext* /*context*/, AABB& out) {
  int64_t x0 = 0, z0 = 0, x1 = 0, z1 = 0;
  float lo = 0.0f, hi = 0.0f;
  // False while there are no sample or height bounds to build a box from; intersect_ray then
  // reports a miss. Otherwise samples 0 to 64 at spacing 2 and origin x 10 give a box from x = 10
  // to 138.
  if (!heights_.sample_bounds(x0, z0, x1, z1) || !heights_.height_bounds(lo, hi)) return false;
  const Vec3d o = get_global_transform().origin;
  const double s = vertex_spacing;
  out.position = {static_cast<double>(x0) * s + o.x, static_cast<double>(lo) + o.y, static_cast<double>(z0) * s + o.z};
  out.size = {static_cast<double>(x1 - x0) * s, static_cast<double>(hi) - static_cast<double>(lo),
              static_cast<double>(z1 - z0) * s};
  return true;
}

int Terrain3D::intersect_ray(const Vec3d& from, const Vec3d& direction, double& distance) {
  PhysicsServer3D* w = physics();
  AABB box;
  if (!w || bodies_.empty() || !get_world_aabb(nullptr, box)) return kRayMissed;
  const Vec3d c = box.center();
  // Distance to the box centre plus the full diagonal and a metre, so with a unit direction the
  // segment ends beyond the box wherever the ray starts.
  const float reach = static_cast<float>((from - c).length() + box.size.length() + 1.0);
  const Vec3d to = from + direction * static_cast<double>(reach);
  const double segment = (to - from).length();
  // A zero direction gives a segment of no length, and a NaN fails the comparison too; both count
  // as a miss and avoid the division below.
  if (!(segment > 0.0)) return kRayMissed;
  bool hit = false;
  double best = 0.0;
  for (const auto& [key, body] : bodies_) {
    const RayHit3D h = w->cast_ray_body(body, from, to);
    if (!h.hit) continue;
    // Converts the hit's length along the segment into a multiple of `direction`, which need not
    // be a unit vector. With a direction of length 2 and reach 10 the segment is 20 long, and a
    // hit at 6 gives 6 / 20 * 10 = 3.
    const double t = static_cast<double>(h.distance) / segment * static_cast<double>(reach);
    if (!hit || t < best) best = t;
    hit = true;
  }
  if (!hit) return kRayMissed;
  // Written on a hit only; on a miss the caller's value stays as it was.
  distance = best;
  return kRayHit;
}

void Terrain3D::enter_tree_3d() {
  // The node may have moved while it was outside a tree, so the remembered transform no longer
  // counts.
  seen_valid_ = false;
  for (AttachedRegion& entry : attached_) give_body(entry);
  check_transform();
}

// Drops the GPU data and the bodies but keeps heights, list and reader, so entering a tree again
// needs no new reads.
void Terrain3D::exit_tree_3d() {
  release_gpu();
  remove_bodies();
  seen_valid_ = false;
}

}  // namespace game
