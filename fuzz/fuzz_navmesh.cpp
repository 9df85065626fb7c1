// The .navmesh reader and the Detour tile behind it: a file either loads and
// answers queries, or fails with one reason; never a read outside the tile.
// The system's Detour is not instrumented, so its buffers end at a guard
// page: a read past a tile's end faults there.
#include <string>
#include <vector>

#include "fuzz_readers.h"
#include "physics/navigation/navmesh_3d.h"
#include "physics/navigation/navmesh_file.h"
#include "testkit/detour_guard_alloc.h"

namespace fuzz {

void fuzz_navmesh(const uint8_t* data, size_t size) {
  static const testkit::DetourGuardAlloc guard;
  game::NavmeshFileHeader header;
  std::string reason;
  if (!game::read_navmesh_file(data, size, header, reason)) {
    if (reason.empty()) __builtin_trap();
    return;
  }
  const std::unique_ptr<game::NavMesh3D> mesh = game::add_navmesh_tile(header.tile, reason);
  if (!mesh) {
    if (reason.empty()) __builtin_trap();
    return;
  }
  const game::AABB b = mesh->bounds;
  std::vector<game::Vec3d> path;
  bool reached = false;
  mesh->find_path(b.position, b.end(), path, reached);
  mesh->find_path(b.center() + game::Vec3d{0, 50, 0}, b.position - game::Vec3d{3, 0, 3}, path, reached);
  game::Vec3d nearest;
  mesh->closest_point(b.center(), nearest);
  std::vector<game::DebugLine3D> lines;
  game::collect_navmesh_lines(*mesh, lines);
}

}  // namespace fuzz
