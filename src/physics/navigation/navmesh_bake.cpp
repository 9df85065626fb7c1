/*
 * Turns one region's triangles and agent settings into a Detour tile in a single pass. The
 * settings are first converted from metres to voxels and the grid size is tested; then Bake::run
 * takes the geometry through Recast's height field, compact field, regions, contours, polygon mesh
 * and detail mesh, and create_tile packs the last two. Each stage reads what an earlier one made,
 * so the order is fixed. One result object is filled along the way, and both success and failure
 * leave through finish, which stamps the time.
 */
#include "physics/navigation/navmesh_bake.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/Recast.h>

#include "physics/navigation/nav_bake_context.h"

namespace game {
namespace {

// Each fix text goes with a failure in Bake::run. Recast and Detour failures share the code
// navmesh.bake.failed, so only the detail and the fix tell them apart.
constexpr const char* kFixNoSource =
    "put the floor / walls under the NavigationRegion3D (MeshInstance3D, GridMap, Terrain3D or StaticBody3D shapes; "
    "navigation_mesh.parsed_geometry_type picks which)";
constexpr const char* kFixBadSource = "an engine bug in the source collection: report it";
constexpr const char* kFixTooLarge = "raise navigation_mesh.cell_size (and cell_height), or bake a smaller region";
constexpr const char* kFixRecast =
    "check the navigation_mesh values (cell_size / agent_* within the source's scale); a failure on a sane source is a "
    "bug to report";
constexpr const char* kFixEmpty =
    "check agent_max_slope (floors steeper are cut), agent_radius (narrow floors erode away) and agent_height (low "
    "ceilings), or the floor's winding (front faces up)";
constexpr const char* kFixTooManyVertices = "raise navigation_mesh.cell_size, or bake the level as several regions";
constexpr const char* kFixDetour =
    "lower vertices_per_polygon (<= 6) or raise cell_size; a failure on a sane source is a bug to report";

// One overload per Recast type lets the single RecastPtr alias free each object with the rcFree
// call that matches its rcAlloc, on early returns as well.
struct RecastDeleter {
  void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
  void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
  void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
  void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
  void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};
template <typename T>
using RecastPtr = std::unique_ptr<T, RecastDeleter>;

// Truncation toward zero that saturates instead of overflowing (a bake with
// a zero cell size must fail, not misbehave).
int to_int(float v) {
  // Only NaN differs from itself; 0 / 0 from a zero cell size ends up here and gives 0.
  if (!(v == v)) return 0;
  // 2147483520 is the largest float below 2^31. Casting a float outside int's range is undefined,
  // so both ends are caught before the cast.
  if (v >= 2147483520.0f) return std::numeric_limits<int>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// The tolerance is 1e-5, or relative once the configured value exceeds 1, and the negated test
// makes a NaN count as a loss. With agent_height 1.5 and cell_height 0.4, ceil(3.75) is 4 voxels,
// so 1.6 comes in as configured and the gap of 0.1 is reported.
bool loses_precision(float configured, float setting) {
  const float d = std::fabs(configured - setting);
  return !(d < std::max(1e-5f, 1e-5f * std::fabs(configured)));
}

// Holds the caller's source and settings by reference, so it must not outlive them; bake_navmesh
// keeps it for one call. result_ collects state as the steps go, and a second run on the same
// object would append the warnings again.
class Bake {
 public:
  Bake(const NavmeshSource& source, const NavmeshBakeSettings& settings)
      : source_(source), settings_(settings), start_(std::chrono::steady_clock::now()) {}

  NavmeshBakeResult run();

 private:
  // Clears the tile and the counts so that a failed result carries no geometry, but leaves the
  // warnings gathered so far.
  NavmeshBakeResult& fail(const char* code, std::string detail, const char* fix) {
    result_.ok = false;
    result_.code = code;
    result_.detail = std::move(detail);
    result_.fix = fix;
    result_.tile.clear();
    result_.polygons = result_.vertices = result_.detail_triangles = 0;
    return finish();
  }
  // The step name is in the detail even when the context has no error text to add.
  NavmeshBakeResult& recast_failed(const char* step) {
    std::string detail = std::string("Recast failed at ") + step;
    if (!context_.error_text().empty()) detail += ": " + context_.error_text();
    return fail("navmesh.bake.failed", std::move(detail), kFixRecast);
  }
  // The steady clock keeps a change of system time during the bake out of the figure, which counts
  // from the constructor.
  NavmeshBakeResult& finish() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_);
    result_.milliseconds = static_cast<double>(ns.count()) / 1e6;
    return result_;
  }
  bool build_regions(rcCompactHeightfield& chf, const NavmeshVoxelConfig& cfg, const char*& failed_step);
  bool create_tile(const rcPolyMesh& mesh, const rcPolyMeshDetail& detail);

  const NavmeshSource& source_;
  const NavmeshBakeSettings& settings_;
  std::chrono::steady_clock::time_point start_;
  NavBakeContext context_;
  NavmeshBakeResult result_;
};

// Splits the walkable cells into the regions that the contours are traced around. failed_step is
// set only when this returns false, and run hands it straight to recast_failed.
bool Bake::build_regions(rcCompactHeightfield& chf, const NavmeshVoxelConfig& cfg, const char*& failed_step) {
  switch (settings_.sample_partition_type) {
    case 0:
      // Watershed partitioning grows its regions from the distance field, so that has to be built
      // first; the other two partitions do without it.
      if (!rcBuildDistanceField(&context_, chf)) {
        failed_step = "rcBuildDistanceField";
        return false;
      }
      if (!rcBuildRegions(&context_, chf, cfg.border_size, cfg.min_region_area, cfg.merge_region_area)) {
        failed_step = "rcBuildRegions";
        return false;
      }
      return true;
    case 1:
      if (!rcBuildRegionsMonotone(&context_, chf, cfg.border_size, cfg.min_region_area, cfg.merge_region_area)) {
        failed_step = "rcBuildRegionsMonotone";
        return false;
      }
      return true;
    case 2:
      // This call takes no merge area, so region_merge_size has no effect on layers.
      if (!rcBuildLayerRegions(&context_, chf, cfg.border_size, cfg.min_region_area)) {
        failed_step = "rcBuildLayerRegions";
        return false;
      }
      return true;
    default:
      return true;  // an unknown partition builds no regions
  }
}

// params only borrows the arrays of both meshes, so they must stay alive until dtCreateNavMeshData
// returns; the tile it makes is a separate block.
bool Bake::create_tile(const rcPolyMesh& mesh, const rcPolyMeshDetail& detail) {
  dtNavMeshCreateParams params;
  // Fields not set below stay zero, which means no off-mesh connections and a tile at grid
  // position 0, 0.
  std::memset(&params, 0, sizeof(params));
  params.verts = mesh.verts;
  params.vertCount = mesh.nverts;
  params.polys = mesh.polys;
  params.polyAreas = mesh.areas;
  params.polyFlags = mesh.flags;
  params.polyCount = mesh.npolys;
  // Detour takes at most 6 vertices per polygon, so a larger count that Recast accepted makes
  // dtCreateNavMeshData fail.
  params.nvp = mesh.nvp;
  params.detailMeshes = detail.meshes;
  params.detailVerts = detail.verts;
  params.detailVertsCount = detail.nverts;
  params.detailTris = detail.tris;
  params.detailTriCount = detail.ntris;
  // Detour wants these three in world units, so they come from the settings and not from the voxel
  // counts.
  params.walkableHeight = settings_.agent_height;
  params.walkableRadius = settings_.agent_radius;
  params.walkableClimb = settings_.agent_max_climb;
  rcVcopy(params.bmin, mesh.bmin);
  rcVcopy(params.bmax, mesh.bmax);
  params.cs = mesh.cs;
  params.ch = mesh.ch;
  params.buildBvTree = true;

  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&params, &data, &size) || !data || size <= 0) {
    if (data) dtFree(data);
    return false;
  }
  // The block belongs to Detour's allocator and must go back through dtFree, so the result keeps
  // its own copy.
  result_.tile.assign(data, data + size);
  dtFree(data);
  return true;
}

NavmeshBakeResult Bake::run() {
  const size_t triangles = source_.triangle_count();
  if (source_.vertices.size() < 3 || triangles < 1) {
    return fail("navmesh.bake.no_source", "the region has no source triangles (nothing under it to walk on)",
                kFixNoSource);
  }
  const size_t vertex_count = source_.vertices.size();
  // Recast counts in int and steps through three values per vertex or triangle, so three times
  // either count must fit: at most 715,827,882.
  if (vertex_count > static_cast<size_t>(std::numeric_limits<int>::max() / 3) ||
      triangles > static_cast<size_t>(std::numeric_limits<int>::max() / 3)) {
    return fail("navmesh.bake.too_large", "the source spans more vertices than one bake takes", kFixTooLarge);
  }

  // Recast's triangles face along (b - a) x (c - a): the second and third
  // corners swap so that a floor facing up stays walkable.
  std::vector<int> tris(triangles * 3);
  for (size_t t = 0; t < triangles; ++t) {
    const uint32_t* in = &source_.indices[t * 3];
    for (int k = 0; k < 3; ++k) {
      // Recast follows these indices without a range test, so a bad one has to stop the bake here.
      if (in[k] >= vertex_count) {
        return fail("navmesh.bake.bad_source", "a source index is out of range", kFixBadSource);
      }
    }
    // Example: a = (0,0,0), b = (1,0,0), c = (0,0,1) faces up in the source, since (c - a) x (b -
    // a) = (0,1,0). Passed on as a, c, b, it gives the same upward normal under Recast's rule.
    tris[t * 3] = static_cast<int>(in[0]);
    tris[t * 3 + 1] = static_cast<int>(in[2]);
    tris[t * 3 + 2] = static_cast<int>(in[1]);
  }
  std::vector<float> verts(vertex_count * 3);
  for (size_t i = 0; i < vertex_count; ++i) {
    verts[i * 3] = static_cast<float>(source_.vertices[i].x);
    verts[i * 3 + 1] = static_cast<float>(source_.vertices[i].y);
    verts[i * 3 + 2] = static_cast<float>(source_.vertices[i].z);
  }
  const int nv = static_cast<int>(vertex_count);
  const int nt = static_cast<int>(triangles);

  // Done before the grid test so that a navmesh.bake.too_large result from that test still carries
  // the precision warnings. The failures above return without them.
  const NavmeshVoxelConfig cfg = navmesh_voxel_config(settings_, &result_.warnings);

  float bmin[3];
  float bmax[3];
  rcCalcBounds(verts.data(), nv, bmin, bmax);
  // Recast's bounds skip a NaN and keep an infinity; either way the grid
  // cannot be counted, so the bounds carry it to the size test.
  for (float v : verts) {
    if (!std::isfinite(v)) {
      // navmesh_grid_size measures only x and z, so marking these two also catches a bad y.
      bmax[0] = bmax[2] = std::numeric_limits<float>::quiet_NaN();
      break;
    }
  }
  double width = 0.0;
  double height = 0.0;
  if (!navmesh_grid_size(bmin, bmax, cfg.cs, width, height)) {
    char detail[160];
    std::snprintf(detail, sizeof(detail), "the source spans %.0f x %.0f cells (godot stops above 30,000,000)", width,
                  height);
    return fail("navmesh.bake.too_large", detail, kFixTooLarge);
  }

  RecastPtr<rcHeightfield> solid(rcAllocHeightfield());
  // The grid test has capped each count at 30,000,000, so the casts to int cannot overflow.
  if (!solid || !rcCreateHeightfield(&context_, *solid, static_cast<int>(width), static_cast<int>(height), bmin, bmax,
                                     cfg.cs, cfg.ch)) {
    return recast_failed("rcCreateHeightfield");
  }
  {
    // rcMarkWalkableTriangles writes only the triangles within the slope limit, so the rest must
    // already hold 0, the unwalkable area.
    std::vector<unsigned char> areas(triangles, 0);
    rcMarkWalkableTriangles(&context_, cfg.walkable_slope_angle, verts.data(), nv, tris.data(), nt, areas.data());
    if (!rcRasterizeTriangles(&context_, verts.data(), nv, tris.data(), areas.data(), nt, *solid, cfg.walkable_climb)) {
      return recast_failed("rcRasterizeTriangles");
    }
  }
  // The filters work on the finished height field, and this one goes first: it can make spans
  // walkable that the next two may have to rule out again.
  if (settings_.filter_low_hanging_obstacles) rcFilterLowHangingWalkableObstacles(&context_, cfg.walkable_climb, *solid);
  if (settings_.filter_ledge_spans) rcFilterLedgeSpans(&context_, cfg.walkable_height, cfg.walkable_climb, *solid);
  if (settings_.filter_walkable_low_height_spans) rcFilterWalkableLowHeightSpans(&context_, cfg.walkable_height, *solid);

  RecastPtr<rcCompactHeightfield> chf(rcAllocCompactHeightfield());
  if (!chf || !rcBuildCompactHeightfield(&context_, cfg.walkable_height, cfg.walkable_climb, *solid, *chf)) {
    return recast_failed("rcBuildCompactHeightfield");
  }
  // The compact field holds what the later steps need, so the voxel grid is freed before they
  // allocate more.
  solid.reset();
  // Erosion comes before the regions so that the mesh border already keeps the agent's centre
  // clear of walls: a radius of 0.5 at cell_size 0.25 removes 2 cells.
  if (!rcErodeWalkableArea(&context_, cfg.walkable_radius, *chf)) return recast_failed("rcErodeWalkableArea");
  const char* failed_step = nullptr;
  if (!build_regions(*chf, cfg, failed_step)) return recast_failed(failed_step);

  RecastPtr<rcContourSet> contours(rcAllocContourSet());
  if (!contours || !rcBuildContours(&context_, *chf, cfg.max_simplification_error, cfg.max_edge_length, *contours,
                                    RC_CONTOUR_TESS_WALL_EDGES)) {
    return recast_failed("rcBuildContours");
  }
  RecastPtr<rcPolyMesh> mesh(rcAllocPolyMesh());
  if (!mesh || !rcBuildPolyMesh(&context_, *contours, cfg.max_vertices_per_polygon, *mesh)) {
    return recast_failed("rcBuildPolyMesh");
  }
  RecastPtr<rcPolyMeshDetail> detail(rcAllocPolyMeshDetail());
  if (!detail || !rcBuildPolyMeshDetail(&context_, *mesh, *chf, cfg.detail_sample_distance,
                                        cfg.detail_sample_max_error, *detail)) {
    return recast_failed("rcBuildPolyMeshDetail");
  }
  // The detail mesh samples its heights from the compact field, so this cannot be freed any
  // earlier.
  chf.reset();
  contours.reset();

  // Recast can succeed with no polygons at all, for example when every floor is too steep, so
  // emptiness gets its own code and advice.
  if (mesh->npolys <= 0) {
    return fail("navmesh.bake.empty",
                "the source has no walkable surface for this agent (" + std::to_string(triangles) +
                    " source triangles, 0 polygons)",
                kFixEmpty);
  }
  // Detour's vertex indices are 16 bits wide; testing here gives a clearer message than a failed
  // dtCreateNavMeshData.
  if (mesh->nverts >= 65535) {
    return fail("navmesh.bake.too_many_vertices",
                "the navmesh has " + std::to_string(mesh->nverts) + " vertices (Detour's single tile holds < 65535)",
                kFixTooManyVertices);
  }
  // Recast leaves the flags to its caller, and Detour's default filter rejects a polygon whose
  // flags are 0, so walkable polygons need a bit set.
  for (int i = 0; i < mesh->npolys; ++i) mesh->flags[i] = mesh->areas[i] == RC_WALKABLE_AREA ? 1 : 0;

  if (!create_tile(*mesh, *detail)) {
    return fail("navmesh.bake.failed", "Detour could not build the tile (dtCreateNavMeshData)", kFixDetour);
  }
  result_.ok = true;
  result_.polygons = mesh->npolys;
  result_.vertices = mesh->nverts;
  result_.detail_triangles = detail->ntris;
  return finish();
}

}  // namespace

// Height and radius round up so the voxels cover the whole agent; climb rounds down so that no
// higher step is allowed than was set. The defaults give height 1.5 / 0.25 = 6, climb 1 and radius
// 2. A zero cell size yields infinity or NaN, which to_int turns into an int limit or 0.
NavmeshVoxelConfig navmesh_voxel_config(const NavmeshBakeSettings& s, std::vector<std::string>* warnings) {
  NavmeshVoxelConfig c;
  c.cs = s.cell_size;
  c.ch = s.cell_height;
  c.border_size = s.border_size > 0.0f ? to_int(std::ceil(s.border_size / c.cs)) : 0;
  c.walkable_slope_angle = s.agent_max_slope;
  c.walkable_height = to_int(std::ceil(s.agent_height / c.ch));
  c.walkable_climb = to_int(std::floor(s.agent_max_climb / c.ch));
  c.walkable_radius = to_int(std::ceil(s.agent_radius / c.cs));
  c.max_edge_length = to_int(s.edge_max_length / c.cs);
  c.max_simplification_error = s.edge_max_error;
  // Recast takes region sizes as areas in cells, so the defaults 2 and 20 become 4 and 400.
  c.min_region_area = to_int(s.region_min_size * s.region_min_size);
  c.merge_region_area = to_int(s.region_merge_size * s.region_merge_size);
  c.max_vertices_per_polygon = to_int(s.vertices_per_polygon);
  const float detail_distance = c.cs * s.detail_sample_distance;
  // The default 0.25 x 6 = 1.5 is kept, while 0.25 x 0.2 = 0.05 would be raised to 0.1.
  c.detail_sample_distance = detail_distance < 0.1f ? 0.1f : detail_distance;
  c.detail_sample_max_error = c.ch * s.detail_sample_max_error;
  if (!warnings) return c;

  // Most checks turn the whole number back into the setting's unit and compare the two. They only
  // report; the configuration is already final.
  auto warn = [&](bool when, const char* text) {
    if (when) warnings->emplace_back(text);
  };
  warn(s.border_size > 0.0f && std::fabs(std::fmod(s.border_size, c.cs)) > 1e-5f,
       "border_size is ceiled to cell_size voxel units and loses precision");
  warn(loses_precision(static_cast<float>(c.walkable_height) * c.ch, s.agent_height),
       "agent_height is ceiled to cell_height voxel units and loses precision");
  warn(loses_precision(static_cast<float>(c.walkable_climb) * c.ch, s.agent_max_climb),
       "agent_max_climb is floored to cell_height voxel units and loses precision");
  warn(loses_precision(static_cast<float>(c.walkable_radius) * c.cs, s.agent_radius),
       "agent_radius is ceiled to cell_size voxel units and loses precision");
  warn(loses_precision(static_cast<float>(c.max_edge_length) * c.cs, s.edge_max_length),
       "edge_max_length is rounded to cell_size voxel units and loses precision");
  warn(loses_precision(static_cast<float>(c.min_region_area), s.region_min_size * s.region_min_size),
       "region_min_size is converted to int and loses precision");
  warn(loses_precision(static_cast<float>(c.merge_region_area), s.region_merge_size * s.region_merge_size),
       "region_merge_size is converted to int and loses precision");
  warn(loses_precision(static_cast<float>(c.max_vertices_per_polygon), s.vertices_per_polygon),
       "vertices_per_polygon is converted to int and loses precision");
  warn(detail_distance < 0.1f,
       "detail_sample_distance is clamped to 0.1 world units as the resulting value from multiplying with cell_size is "
       "too low");
  return c;
}

// Bounds 10 apart at cell size 0.25 give 40.5, truncated to 40 cells. A zero cell size gives
// infinity or NaN and is refused, and trunc is skipped for such values so the caller can still
// print them.
bool navmesh_grid_size(const float* bmin, const float* bmax, float cs, double& width, double& height) {
  // Recast's own rounding, (max - min) / cs + 0.5 truncated, but in double:
  // the int version overflows for a far-off vertex.
  const double w = (static_cast<double>(bmax[0]) - bmin[0]) / cs + 0.5;
  const double h = (static_cast<double>(bmax[2]) - bmin[2]) / cs + 0.5;
  width = std::isfinite(w) ? std::trunc(w) : w;
  height = std::isfinite(h) ? std::trunc(h) : h;
  if (!std::isfinite(width) || !std::isfinite(height) || width < 0.0 || height < 0.0) return false;
  // Each axis is tested as well as the product: 3e9 x 0 cells has a product of 0 but would not fit
  // the int that run casts to.
  if (width > kNavmeshMaxGridCells || height > kNavmeshMaxGridCells) return false;
  return width * height <= kNavmeshMaxGridCells;
}

NavmeshBakeResult bake_navmesh(const NavmeshSource& source, const NavmeshBakeSettings& settings) {
  Bake bake(source, settings);
  return bake.run();
}

}  // namespace game
