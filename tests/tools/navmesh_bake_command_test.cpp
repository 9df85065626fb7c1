/*
 * Runs the navmesh bake command on scene trees built in memory and checks its exit status, its
 * JSON report and the file left on disk. File access goes through an operations object passed to
 * the command, so a test can make one step of the save fail. The helpers that collect regions,
 * name them and compare bytes are tested directly.
 */
#include "tools/navmesh_bake_command.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <memory>

#include <nlohmann/json.hpp>

#include "assets/project_roots.h"
#include "scene/scene_tree.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/navigation/navigation_region_3d.h"
#include "scene3d/meshes/primitive_mesh_3d.h"
#include "testkit/temp_dir.h"
#include "tools/tool_report.h"

namespace game {
namespace {

// The parent owns the new node; the returned pointer is borrowed and lives as long as the tree.
// The cast relies on add_child returning the node it was given.
template <class T>
T* add(Node& parent, const char* name) {
  return static_cast<T*>(parent.add_child(std::make_unique<T>(name)));
}

// Gives the region geometry to bake: a thin slab, 10 by 0.2 by 10.
void add_floor(Node& region) {
  auto* floor = add<MeshInstance3D>(region, "Floor");
  PrimitiveSpec3D box;
  box.kind = static_cast<uint8_t>(PrimitiveKind3D::Box);
  box.box_size[0] = 10;
  box.box_size[1] = 0.2;
  box.box_size[2] = 10;
  floor->set_primitive(box);
}

// Fails the step it is told to, like a full disk or a lost folder would.
class FailingOps : public platform::FileOps {
 public:
  // Sets errno before failing because the report's `detail` quotes the system's reason. The real
  // write is skipped.
  bool write_all(int fd, const uint8_t* data, size_t size) override {
    if (fail_write) {
      errno = ENOSPC;
      return false;
    }
    return FileOps::write_all(fd, data, size);
  }
  // Fails after the temporary file has been written, which makes its removal testable.
  bool rename_replace(const std::string& from, const std::string& to) override {
    if (fail_rename) {
      errno = EACCES;
      return false;
    }
    return FileOps::rename_replace(from, to);
  }
  bool fail_write = false;
  bool fail_rename = false;
};

// What the command prints on standard output.
std::string run_command(SceneTree& tree, bool check, platform::FileOps& ops, int& status) {
  ::testing::internal::CaptureStdout();
  status = bake_navmesh_command(tree, "scenes/s.json", true, check, ops);
  return ::testing::internal::GetCapturedStdout();
}

TEST(NavmeshBakeCommandTest, RegionsAreFoundPreOrderAndNamedByTheirPath) {
  SceneTree tree;
  auto* a = add<Node3D>(*tree.root(), "A");
  auto* b = add<Node3D>(*a, "B");
  auto* r = add<NavigationRegion3D>(*b, "R");
  auto* inner = add<NavigationRegion3D>(*r, "Inner");
  auto* second = add<NavigationRegion3D>(*a, "Second");
  std::vector<NavigationRegion3D*> found;
  // Inner sits inside another region and is still collected, after its parent R and before Second.
  collect_navigation_regions(tree.root(), found);
  EXPECT_EQ(found, (std::vector<NavigationRegion3D*>{r, inner, second}));
  EXPECT_EQ(node_path_of(r), "/A/B/R");
  EXPECT_EQ(node_path_of(inner), "/A/B/R/Inner");
  EXPECT_EQ(node_path_of(tree.root()), "/");
  EXPECT_FALSE(bytes_differ({1, 2}, {1, 2}));
  EXPECT_TRUE(bytes_differ({1, 2}, {1, 3}));
  EXPECT_TRUE(bytes_differ({1, 2}, {1, 2, 0}));
}

TEST(NavmeshBakeCommandTest, AFailedWriteLeavesTheOldFileWhole) {
  testkit::TempDir project;
  // The region's relative `navmesh_file` resolves against this root, so it is set before the
  // command runs.
  set_project_roots({.project = project.path().string() + "/", .base = ""});
  const std::string old_bytes = "the navmesh committed earlier";
  const auto target = project.write("nav/floor.navmesh", old_bytes);
  SceneTree tree;
  auto* region = add<NavigationRegion3D>(*tree.root(), "Nav");
  region->navmesh_file = "nav/floor.navmesh";
  add_floor(*region);

  // The first pass breaks the write, the second the rename; both must leave the old bytes in
  // place.
  for (bool rename : {false, true}) {
    FailingOps ops;
    ops.fail_write = !rename;
    ops.fail_rename = rename;
    int status = -1;
    const std::string out = run_command(tree, false, ops, status);
    EXPECT_EQ(status, 1) << out;
    const nlohmann::json report = nlohmann::json::parse(out);
    EXPECT_EQ(report["regions"][0]["code"], "navmesh.file.write_failed") << out;
    // The system's reason and the step that failed, as a full disk says it.
    EXPECT_EQ(report["regions"][0]["detail"],
              "could not write " + target.string() + ": " +
                  (rename ? "Permission denied (rename temp\u2192target)" : "No space left on device (write temp)"))
        << out;
    EXPECT_EQ(report["regions"][0]["written"], false);
    std::vector<uint8_t> now;
    ASSERT_TRUE(platform::read_whole_file(target.string(), now));
    EXPECT_EQ(std::string(now.begin(), now.end()), old_bytes) << (rename ? "rename" : "write") << " failed";
    // A failed save must also clean up its temporary file.
    for (const auto& e : std::filesystem::directory_iterator(target.parent_path()))
      EXPECT_NE(e.path().extension(), ".tmp") << e.path();
  }

  // With both flags off the same tree bakes, so the failures above came from the injected errors
  // and not from the scene.
  FailingOps sound;
  int status = -1;
  const std::string out = run_command(tree, false, sound, status);
  EXPECT_EQ(status, 0) << out;
  std::vector<uint8_t> now;
  ASSERT_TRUE(platform::read_whole_file(target.string(), now));
  EXPECT_EQ(nlohmann::json::parse(out)["regions"][0]["bytes"], now.size());
  EXPECT_EQ(std::string(now.begin(), now.begin() + 8), "TVNAVMSH");
}

}  // namespace
}  // namespace game
