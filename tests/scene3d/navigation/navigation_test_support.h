#pragma once
// What the navigation node tests share: a box floor to bake under a region
// and a renderer that keeps the 3D line batches it is handed.
#include <memory>
#include <vector>

#include "core/math/vec3d.h"
#include "scene/node.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/meshes/primitive_mesh_3d.h"
#include "testkit/recording_renderer.h"

namespace navtest {

// A box `x` by 0.2 by `z` metres with its top at y = 0.1, centred at `at`.
inline game::MeshInstance3D* add_floor(game::Node& parent, double x = 20, double z = 20,
                                       const game::Vec3d& at = {}, const char* name = "Floor") {
  auto floor = std::make_unique<game::MeshInstance3D>(name);
  game::PrimitiveSpec3D box;
  box.kind = static_cast<uint8_t>(game::PrimitiveKind3D::Box);
  box.box_size[0] = x;
  box.box_size[1] = 0.2;
  box.box_size[2] = z;
  floor->set_primitive(box);
  floor->set_position(at);
  return static_cast<game::MeshInstance3D*>(parent.add_child(std::move(floor)));
}

struct LineRecorder : testkit::RecordingRenderer {
  struct Batch {
    std::vector<game::Vec3d> segments;
    game::Color color;
    int depth_tested = -1;
  };
  void draw_lines_3d(const game::Vec3d* segments, int count, const game::Color& color, int depth_tested) override {
    lines_3d.push_back({std::vector<game::Vec3d>(segments, segments + 2 * count), color, depth_tested});
  }
  std::vector<Batch> lines_3d;
};

}  // namespace navtest
