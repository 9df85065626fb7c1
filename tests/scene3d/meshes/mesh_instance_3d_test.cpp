// MeshInstance3D: draw keys, material overrides, the colour combined in
// linear space, the primitive's GPU mesh over the node's life, the skinned
// branch, world bounds and the two geometry operations under a mirror.
#include "scene3d/meshes/mesh_instance_3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "renderer/render3d/draw_values_3d.h"
#include "renderer/rendering_settings.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/scene_tree.h"
#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/skeleton/skeleton_instance_3d.h"
#include "testkit/recording_renderer.h"

namespace game {
namespace {

// The red channel is the only thing that differs between surfaces, so a draw can be traced back to
// its surface by colour. The bounds are written by hand to match the three corners.
MeshSurface3D triangle(float red) {
  MeshSurface3D s;
  s.vertices.resize(3);
  s.vertices[1].position[0] = 1.0f;
  s.vertices[2].position[1] = 1.0f;
  s.indices = {0, 1, 2};
  s.bounds = AABB{{0, 0, 0}, {1, 1, 0}};
  s.material.albedo_color[0] = red;
  return s;
}

// Three surfaces told apart by their red channel (0.1, 0.2, 0.3).
std::shared_ptr<MeshAsset3D> three_surfaces() {
  auto mesh = std::make_shared<MeshAsset3D>();
  for (int i = 1; i <= 3; ++i) mesh->surfaces.push_back(triangle(0.1f * static_cast<float>(i)));
  mesh->bounds = AABB{{0, 0, 0}, {1, 1, 0}};
  return mesh;
}

// Shared setup for the tests that render a whole tree: nodes go in through `add`, `tree.render`
// walks them, and the recording renderer keeps the draws and the created and destroyed mesh ids
// for checking. Draws pile up over frames, so tests that render again clear the list first or
// count the sum.
class MeshInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    renderer.available_3d = true;
    static_cast<Camera3D*>(tree.root()->add_child(std::make_unique<Camera3D>("eye")))->make_current();
  }
  // The tree takes ownership. The returned pointer is only a view and stays valid until the node
  // is removed and its owner dropped.
  MeshInstance3D* add(std::unique_ptr<MeshInstance3D> node) {
    return static_cast<MeshInstance3D*>(tree.root()->add_child(std::move(node)));
  }
  // Members are destroyed in reverse order of declaration, so this one has to stay above `tree`.
  testkit::RecordingRenderer renderer;  // outlives the tree: nodes free their meshes through it
  SceneTree tree;
};

TEST_F(MeshInstanceTest, DrawKeysCountFromTheNodeIdTimes256) {
  // Adds fillers until one has received id 4, which leaves 5 for the crate whatever ids the root
  // and the camera took.
  while (tree.ensure_node_id(tree.root()->add_child(std::make_unique<Node>("filler"))) < 4) {
  }
  auto node = std::make_unique<MeshInstance3D>("crate");
  node->set_mesh(three_surfaces());
  MeshInstance3D* mi = add(std::move(node));
  ASSERT_EQ(mi->node_id(), 5u);
  tree.render(renderer);
  ASSERT_EQ(renderer.mesh_draws_3d.size(), 3u);
  // 5 * 256 = 1280 is the key of the first surface; the surface index is added to it, giving 1280,
  // 1281 and 1282.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(renderer.mesh_draws_3d[i].key, 1280u + i);

  // A node without an id (never in a tree) submits key 0 for every surface.
  renderer.mesh_draws_3d.clear();
  MeshInstance3D loose("loose");
  loose.set_mesh(three_surfaces());
  // Called directly, since a node outside a tree is not reached by `tree.render`.
  loose.render_3d(renderer);
  ASSERT_EQ(renderer.mesh_draws_3d.size(), 3u);
  for (const auto& d : renderer.mesh_draws_3d) EXPECT_EQ(d.key, 0u);
}

TEST_F(MeshInstanceTest, OverridesApplyToTheirSurfaceAndTheNodeWideOneWins) {
  auto node = std::make_unique<MeshInstance3D>("crate");
  node->set_mesh(three_surfaces());
  // The list is indexed by surface, and an entry counts only once `present` is set: entries 0 and
  // 1 exist here but leave the file's colours alone.
  node->surface_overrides.resize(3);
  node->surface_overrides[2].present = true;
  node->surface_overrides[2].material.albedo_color = {0, 1, 0, 1};
  node->surface_overrides[2].material.uv_scale = {3, 4};
  MeshInstance3D* mi = add(std::move(node));
  tree.render(renderer);
  ASSERT_EQ(renderer.mesh_draws_3d.size(), 3u);
  EXPECT_NEAR(renderer.mesh_draws_3d[0].params.albedo_color.r, 0.1f, 1e-5);
  EXPECT_NEAR(renderer.mesh_draws_3d[1].params.albedo_color.r, 0.2f, 1e-5);
  EXPECT_EQ(renderer.mesh_draws_3d[2].params.albedo_color, (Color{0, 1, 0, 1}));
  // The uv scale lands on the diagonal of the uv transform, x in row 0 and y in row 1; surface 0
  // keeps its 1.
  EXPECT_EQ(renderer.mesh_draws_3d[2].uv.row0[0], 3.0f);
  EXPECT_EQ(renderer.mesh_draws_3d[2].uv.row1[1], 4.0f);
  EXPECT_EQ(renderer.mesh_draws_3d[0].uv.row0[0], 1.0f);
  EXPECT_EQ(mi->surface_override(7), nullptr);  // past the list

  // Surface 2 still has its own green override, so blue on all three draws shows which of the two
  // takes precedence.
  mi->material_override.present = true;
  mi->material_override.material.albedo_color = {0, 0, 1, 1};
  renderer.mesh_draws_3d.clear();
  tree.render(renderer);
  ASSERT_EQ(renderer.mesh_draws_3d.size(), 3u);
  for (const auto& d : renderer.mesh_draws_3d) EXPECT_EQ(d.params.albedo_color, (Color{0, 0, 1, 1}));
}

TEST_F(MeshInstanceTest, NodeShadowLayersAndRangeReachEveryDraw) {
  auto node = std::make_unique<MeshInstance3D>("crate");
  node->set_mesh(three_surfaces());
  node->material.cast_shadow = 0;
  node->render_layers = 6;
  node->lod_bias = 2.0f;
  // Surface 0 gets an override left at its defaults. It must not displace the node's shadow, layer
  // and range settings, which the loop expects on all three draws.
  node->surface_overrides.resize(1);
  node->surface_overrides[0].present = true;
  add(std::move(node));
  tree.render(renderer);
  ASSERT_EQ(renderer.mesh_draws_3d.size(), 3u);
  for (const auto& d : renderer.mesh_draws_3d) {
    EXPECT_EQ(d.params.casts_shadows, 0);
    EXPECT_EQ(d.params.render_layers, 6u);
    EXPECT_EQ(d.params.lod_bias, 2.0f);
    EXPECT_EQ(d.params.hidden, 0);
  }
}

TEST(MeshMaterial, ColourIsMultipliedInLinearSpace) {
  SurfaceMaterial3D surface;
  surface.albedo_color[3] = 0.5f;
  surface.specular = 0.9f;
  surface.roughness = 0.1f;
  MeshMaterialSettings3D node;
  node.albedo_color = {0.5f, 0.5f, 0.5f, 1.0f};
  node.specular = 0.2f;
  node.roughness = 0.7f;
  node.normal_scale = 2.0f;
  node.blend_mode = 1;
  // The surface's colour is white here, so the node's 0.5 comes back unchanged after the trip
  // through linear light. Alpha is multiplied as it is: 0.5 * 1. Under Lambert, specular and
  // roughness come from the node.
  const DrawParams3D lambert = combine_surface_material(surface, node, ShadingModel::Lambert);
  EXPECT_NEAR(lambert.albedo_color.r, 0.5f, 1e-3);
  EXPECT_NEAR(lambert.albedo_color.b, 0.5f, 1e-3);
  EXPECT_NEAR(lambert.albedo_color.a, 0.5f, 1e-6);
  EXPECT_EQ(lambert.specular, 0.2f);
  EXPECT_EQ(lambert.roughness, 0.7f);
  EXPECT_EQ(lambert.normal_scale, 2.0f);
  EXPECT_EQ(lambert.blend_mode, 1u);
  // A PBR project keeps the file's specular and roughness.
  const DrawParams3D pbr = combine_surface_material(surface, node, ShadingModel::Pbr);
  EXPECT_EQ(pbr.specular, 0.9f);
  EXPECT_EQ(pbr.roughness, 0.1f);
  // Half of a dark channel: the product is taken in linear light, not in sRGB.
  SurfaceMaterial3D dark;
  dark.albedo_color[0] = 0.02f;
  MeshMaterialSettings3D half;
  half.albedo_color = {0.5f, 1, 1, 1};
  // In linear light 0.5 is about 0.214. The dark channel lies on the straight part of the sRGB
  // curve, where scaling the linear value scales the encoded one equally: 0.02 * 0.214 = 0.00428.
  EXPECT_NEAR(combine_surface_material(dark, half, ShadingModel::Lambert).albedo_color.r, 0.00428f, 1e-4);  // 0.01 in sRGB
}

TEST_F(MeshInstanceTest, RefusedPrimitiveIsRetriedAndLeavingDestroysIt) {
  auto node = std::make_unique<MeshInstance3D>("box");
  node->material.sway.amplitude = 0.2f;
  node->set_position({3, 0, 7});
  MeshInstance3D* mi = add(std::move(node));
  AABB box;
  ASSERT_TRUE(mi->get_world_aabb(nullptr, box));  // measured on entering
  // The default box is 1 m wide and centred on the node, so at (3, 0, 7) it starts at (2.5, -0.5,
  // 6.5). This is known before any frame has been drawn.
  EXPECT_EQ(box, (AABB{{2.5, -0.5, 6.5}, {1, 1, 1}}));

  renderer.refuse_meshes = true;
  tree.render(renderer);
  EXPECT_TRUE(renderer.mesh_draws_3d.empty());
  // Id 0 means that there is no mesh yet. It is not remembered as a final answer, so the next
  // frame asks the renderer again and gets id 1.
  EXPECT_EQ(mi->primitive_mesh_id(), 0u);
  renderer.refuse_meshes = false;
  tree.render(renderer);
  ASSERT_EQ(renderer.mesh_draws_3d.size(), 1u);
  EXPECT_EQ(renderer.created_meshes, (std::vector<int>{1}));
  EXPECT_EQ(renderer.mesh_draws_3d[0].mesh, 1u);
  EXPECT_EQ(renderer.mesh_draws_3d[0].key, mi->node_id() * 256);
  // The phase is hashed from the node's x and z, which lets equal objects at different places sway
  // out of step.
  EXPECT_EQ(renderer.mesh_draws_3d[0].params.sway.phase, hash_angle_2d(3.0f, 7.0f));
  tree.render(renderer);
  EXPECT_EQ(renderer.created_meshes.size(), 1u);  // kept between frames

  // `out` keeps the node alive, so `mi` stays usable. The GPU mesh goes when the node leaves the
  // tree and not when it is deleted.
  std::unique_ptr<Node> out = tree.root()->remove_child(mi);
  EXPECT_EQ(renderer.destroyed_meshes, (std::vector<int>{1}));
  // Moved while outside the tree: coming back must build a new mesh, id 2, and take the phase from
  // the new position.
  mi->set_position({40, 0, -9});
  tree.root()->add_child(std::move(out));
  renderer.mesh_draws_3d.clear();
  tree.render(renderer);
  ASSERT_EQ(renderer.mesh_draws_3d.size(), 1u);
  EXPECT_EQ(renderer.mesh_draws_3d[0].mesh, 2u);
  EXPECT_EQ(renderer.mesh_draws_3d[0].params.sway.phase, hash_angle_2d(40.0f, -9.0f));
}

TEST_F(MeshInstanceTest, SkinnedSurfacesHandThePaletteOver) {
  auto skin = std::make_shared<SkinData3D>();
  skin->bones.push_back(SkinBone3D{"root", -1, {}});
  SkinJoint3D joint;
  joint.bone = 0;
  joint.bounds = AABB{{-2, 0, 0}, {4, 3, 1}};
  joint.has_bounds = true;
  skin->joints.push_back(joint);
  auto mesh = three_surfaces();
  mesh->skin = skin;
  // Having a skin on the mesh is not enough. Only this surface has influences, so only draw 1 is
  // skinned and draw 0 stays static.
  mesh->surfaces[1].influences.resize(3);
  auto node = std::make_unique<MeshInstance3D>("hero");
  node->set_mesh(mesh);
  MeshInstance3D* mi = add(std::move(node));
  ASSERT_NE(mi->skeleton(), nullptr);
  tree.render(renderer);
  ASSERT_EQ(renderer.mesh_draws_3d.size(), 3u);
  EXPECT_FALSE(renderer.mesh_draws_3d[0].skinned);
  const auto& skinned = renderer.mesh_draws_3d[1];
  ASSERT_TRUE(skinned.skinned);
  // The draw carries the address of the skeleton's own matrices and not a copy, so that array must
  // not be moved or freed while the draw is still in use.
  EXPECT_EQ(skinned.joints.matrices, mi->skeleton()->skinning_matrices.data());
  EXPECT_EQ(skinned.joints.joint_count, 1);
  ASSERT_TRUE(mi->skeleton()->has_bounds);
  EXPECT_EQ(skinned.joints.bounds[0], -2.0);
  EXPECT_EQ(skinned.joints.bounds[4], 3.0);
  // The pose bounds grow the node's world box.
  AABB box;
  ASSERT_TRUE(mi->get_world_aabb(nullptr, box));
  // The joint's box, from (-2, 0, 0) to (2, 3, 1), already contains the mesh's own box, so the
  // union equals the joint's.
  EXPECT_EQ(box, (AABB{{-2, 0, 0}, {4, 3, 1}}));
}

TEST_F(MeshInstanceTest, AMirroredNodeCullsTheOtherSide) {
  // One negative scale axis turns the winding round, so cull 0 is drawn as 1 and 1 as 0, while 2
  // maps to itself. Two negative axes cancel out, and the last case keeps its 0.
  struct Case {
    Vec3d scale;
    uint8_t cull;
    uint8_t drawn;
  } cases[] = {
      {{1, 1, 1}, 0, 0}, {{-1, 1, 1}, 0, 1}, {{-1, 1, 1}, 1, 0}, {{-1, 1, 1}, 2, 2}, {{-1, -1, 1}, 0, 0},
  };
  for (const Case& c : cases) {
    auto node = std::make_unique<MeshInstance3D>("box");
    node->set_scale(c.scale);
    node->material.cull = c.cull;
    MeshInstance3D* mi = add(std::move(node));
    renderer.mesh_draws_3d.clear();
    tree.render(renderer);
    ASSERT_EQ(renderer.mesh_draws_3d.size(), 1u);
    EXPECT_EQ(renderer.mesh_draws_3d[0].params.cull, c.drawn) << c.scale.x << " " << c.scale.y << " " << int{c.cull};
    EXPECT_EQ(mi->base_draw_params().cull, c.cull);  // the node's own setting is left alone
    // Dropping the returned owner deletes the node, so the next case draws a single mesh; `mi`
    // must not be used after this.
    tree.root()->remove_child(mi);
  }
}

TEST_F(MeshInstanceTest, HundredNodesOfOneMeshUploadItOnce) {
  auto mesh = three_surfaces();
  for (int i = 0; i < 100; ++i) {
    auto node = std::make_unique<MeshInstance3D>("crate");
    node->set_mesh(mesh);
    add(std::move(node));
  }
  tree.render(renderer);
  tree.render(renderer);
  EXPECT_EQ(renderer.created_meshes.size(), 3u);
  // Two frames of 100 nodes with 3 surfaces each give 600 draws, yet the 3 GPU meshes belong to
  // the shared asset and are created once.
  EXPECT_EQ(renderer.mesh_draws_3d.size(), 600u);
}

TEST(MeshInstanceBounds, UnknownUntilEnteredOrDrawn) {
  MeshInstance3D mi("box");
  AABB box;
  // A node that was neither entered nor drawn has measured nothing, so it answers false instead of
  // handing out an empty box.
  EXPECT_FALSE(mi.get_world_aabb(nullptr, box));
}

// The outward face normal of a clockwise triangle.
Vec3d outward(const Vec3d& a, const Vec3d& b, const Vec3d& c) {
  // The edges are crossed as (c - a) x (b - a) because front faces are clockwise. For a at the
  // origin, b at +Y and c at +X the result is +Z, towards the viewer who sees them clockwise.
  const Vec3d u = c - a, v = b - a;
  return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

TEST(MeshGeometry, MirroredTransformsKeepTheWindingOutward) {
  MeshSurface3D box;
  const MeshData3D data = build_primitive_mesh(PrimitiveSpec3D{});
  box.vertices = data.vertices;
  box.indices = data.indices;
  Transform3D mirror;
  mirror.basis = Basis::from_scale({-1.0, 2.0, 1.0});
  mirror.origin = {5, 0, 0};
  const Vec3d centre{5, 0, 0};
  // The asserts inside need a lambda that returns void; a failed one ends this check but not the
  // test around it.
  const auto check = [&](const std::vector<Vec3d>& p, const std::vector<uint32_t>& idx, const char* what) {
    ASSERT_EQ(idx.size(), 36u) << what;
    for (size_t t = 0; t < idx.size(); t += 3) {
      const Vec3d n = outward(p[idx[t]], p[idx[t + 1]], p[idx[t + 2]]);
      // Measured from the box centre, the middle of a face points outward, so its dot product with
      // the normal is positive exactly when the triangle faces out. This holds because the box is
      // convex.
      const Vec3d mid = (p[idx[t]] + p[idx[t + 1]] + p[idx[t + 2]]) / 3.0 - centre;
      ASSERT_GT(n.x * mid.x + n.y * mid.y + n.z * mid.z, 0.0) << what << " triangle " << t / 3;
    }
  };
  std::vector<Vec3d> points{{9, 9, 9}};  // a point already there: indices are offset past it
  std::vector<uint32_t> indices;
  box.append_world_triangles(mirror, points, indices);
  // 4 corners on each of 6 faces make 24 points, plus the one that was already there.
  EXPECT_EQ(points.size(), 25u);
  EXPECT_EQ(indices[0], 1u);
  check(points, indices, "world triangles");

  MeshSurface3D baked;
  // The same mirror goes through the second operation, which bakes into a new surface instead of
  // world-space lists, and must pass the same check.
  baked.append_transformed(box, mirror);
  std::vector<Vec3d> baked_points;
  for (const MeshVertex3D& v : baked.vertices) baked_points.push_back({v.position[0], v.position[1], v.position[2]});
  check(baked_points, baked.indices, "transformed");
}

}  // namespace
}  // namespace game
