// A terrain is in render layers but has no visibility range: its clipmap
// draws coarser far away by itself.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "scene3d/meshes/render_layer_keys_3d.h"
#include "scene3d/meshes/visibility_range_keys_3d.h"
#include "world/terrain_3d.h"

namespace game {
namespace {

TEST(TerrainDrawableKeys, LayersAreReadAndARangeIsRefused) {
  Terrain3D terrain("Ground");
  Scene3DDiag diag;
  EXPECT_TRUE(parse_render_layers(nlohmann::json::parse(R"({"layers": 6})"), terrain, "Terrain3D", diag));
  EXPECT_EQ(terrain.render_layers, 6u);
  EXPECT_FALSE(
      parse_visibility_range(nlohmann::json::parse(R"({"visibility_range_begin": 20})"), terrain, "Terrain3D", diag));
  EXPECT_EQ(diag.code, "scene3d.visibility_range_begin.unsupported");
  EXPECT_EQ(diag.fix, "move it onto the drawable (a Terrain3D has none: its clipmap draws coarser far away by itself)");
  // Any 3D node may name a visibility parent.
  EXPECT_TRUE(parse_visibility_range(nlohmann::json::parse(R"({"visibility_parent": "../Proxy"})"), terrain,
                                     "Terrain3D", diag));
  EXPECT_EQ(terrain.visibility_parent_path(), "../Proxy");
}

}  // namespace
}  // namespace game
