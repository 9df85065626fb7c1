// Skinned meshes and surface shader vertex hooks in the 3D renderer on the
// headless device: the joint limit of the skin stream, the frame's palette
// blocks, the pose kept for motion vectors, the skinned pipelines and their
// missing shaders, and what a vertex hook does and refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../render3d_fixture.h"
#include "renderer/render3d/render3d.h"
#include "renderer/render3d/pipelines/shader_stems.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

// A quad in the XY plane, its top two vertices on joint 1.
struct SkinnedQuad {
  MeshVertex3D v[4];
  SkinInfluence3D s[4];
  // Two triangles that share the diagonal from vertex 0 to vertex 2.
  uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
  SkinnedQuad() {
    const float xy[4][2] = {{-0.5f, 0}, {-0.5f, 1}, {0.5f, 1}, {0.5f, 0}};
    for (int i = 0; i < 4; ++i) {
      v[i].position[0] = xy[i][0];
      v[i].position[1] = xy[i][1];
      // The corners run bottom left, top left, top right, bottom right, so vertices 1 and 2 go on
      // joint 1 and vertices 0 and 3 on joint 0. The refusal test counts on vertex 1 being the
      // first on the top joint.
      s[i].joints[0] = xy[i][1] > 0 ? 1 : 0;
      // The full weight sits on the first influence, so each vertex follows one joint rigidly.
      s[i].weights[0] = 1.0f;
    }
  }
};

// n joints of identity matrices (3 x 4 rows), joint j's translation x = j.
std::vector<float> palette_of(int n) {
  // Twelve floats per joint, so two joints make 24 floats. The zero fill covers what the loop
  // leaves alone, the off-diagonal terms and the y and z translations.
  std::vector<float> p(static_cast<size_t>(n) * 12, 0.0f);
  for (int j = 0; j < n; ++j) {
    float* m = p.data() + 12 * j;
    // Rows are four floats wide, which puts the diagonal of the 3 x 3 part at 0, 5 and 10 and the
    // translations at 3, 7 and 11.
    m[0] = m[5] = m[10] = 1.0f;
    // A different x per joint lets a test tell which joints were copied: joint 127 leaves 127 at
    // float 127 * 12 + 3 = 1527.
    m[3] = static_cast<float>(j);
  }
  return p;
}

// Wraps a float vector as a palette without copying it. The result points into p, so p has to
// outlive every draw that is given the palette; the tests keep their vectors in named locals for
// this reason.
JointPalette3D joints(const std::vector<float>& p) {
  JointPalette3D j;
  j.matrices = p.data();
  // The count follows from the vector's length: 24 floats give 2 joints, 2400 give 200.
  j.joint_count = static_cast<int32_t>(p.size() / 12);
  // The first three bounds are the minimum corner and the last three the size, so the box runs
  // from -1 to 1 on each axis around the node.
  j.bounds[0] = -1;
  j.bounds[1] = -1;
  j.bounds[2] = -1;
  j.bounds[3] = j.bounds[4] = j.bounds[5] = 2;
  return j;
}

// Loads vertex shaders from the build, with stand-ins for one project
// surface shader's vertex variants: "<stem>" -> the engine shader it names.
Render3DSetup setup_with(gpu::Device* device, ShadingModel model, const std::string* missing,
                         std::map<std::string, std::string> stand_ins = {}) {
  // A null missing pointer means no engine shader is withheld.
  Render3DSetup s = testkit3d::headless_setup(device, missing);
  s.settings.shading_model = model;
  // The loader is copied before the member is replaced. The lambda below calls this copy; going
  // through s.vertex_shader instead would call the lambda itself.
  auto engine = s.vertex_shader;
  s.vertex_shader = [engine, stand_ins](const std::string& stem, gpu::ShaderStage stage, uint32_t samplers,
                                        uint32_t uniform_buffers) -> gpu::Shader {
    auto it = stand_ins.find(stem);
    if (it != stand_ins.end()) return it->second.empty() ? gpu::Shader{} : engine(it->second, stage, samplers, uniform_buffers);
    return engine(stem, stage, samplers, uniform_buffers);
  };
  s.shader_exists = [stand_ins](const std::string& stem) { return stand_ins.count(stem) != 0; };
  return s;
}

// Shared start-up for the tests: start() sets the renderer up, open_scene() begins a frame with a
// fixed camera, and quad_mesh() makes the small skinned mesh. The order is start first, then
// meshes, then scenes and draws.
class Render3DSkinningTest : public testkit3d::HeadlessRender3DTest {
 protected:
  void start(ShadingModel model = ShadingModel::Lambert, const std::string* missing = nullptr,
             std::map<std::string, std::string> stand_ins = {}) {
    r3d.setup(setup_with(device.get(), model, missing, std::move(stand_ins)));
  }
  // Starts a new frame and its scene in a 32 x 32 view, with the camera at z 3 looking at the
  // origin. The result is that of begin_scene, and time is the scene time that a vertex hook gets
  // in its block.
  bool open_scene(double time = 0.0) {
    r3d.begin_frame();
    const RenderView3D camera(Transform3D::looking_at({0, 0, 3}, {}, {0, 1, 0}),
                              Mat4d::perspective(60.0, 1.0, 0.05, 100.0), false, 0.05f, 100.0f);
    return r3d.begin_scene(camera, EnvironmentSettings{}, FrameLightSet3D{}, {0, 0, 32, 32}, time);
  }
  int quad_mesh(uint8_t top_joint = 1) {
    SkinnedQuad q;
    // Moves the two top vertices from joint 1 to the joint asked for and leaves the bottom ones on
    // joint 0. The returned id is 0 when the mesh is refused.
    for (int i = 0; i < 4; ++i) {
      if (q.s[i].joints[0] == 1) q.s[i].joints[0] = top_joint;
    }
    return r3d.create_skinned_mesh_3d(q.v, q.s, 4, q.idx, 6);
  }
};

TEST_F(Render3DSkinningTest, SkinStreamJointsMustBeBelow128) {
  start();
  testkit::LogCapture log;
  struct Case {
    uint8_t joint;
    bool accepted;
  };
  // 127 and 128 sit on either side of the limit, and 255 is the largest value the 8-bit joint
  // index can hold.
  for (const Case c : {Case{0, true}, Case{127, true}, Case{128, false}, Case{255, false}}) {
    // Cleared per case so that the counts below belong to this joint alone.
    log.clear();
    const int id = quad_mesh(c.joint);
    EXPECT_EQ(id != 0, c.accepted) << int(c.joint);
    if (c.accepted) {
      ASSERT_NE(r3d.find_mesh(id), nullptr);
      EXPECT_TRUE(r3d.find_mesh(id)->skin_buffer);
      // Accepted meshes are destroyed here, which is what lets the mesh count after the loop show
      // whether a refused one was left behind.
      r3d.destroy_mesh(id);
      EXPECT_EQ(r3d.find_mesh(id), nullptr);
    } else {
      // Vertex 1 is the first on the top joint; only the first bad joint is named.
      EXPECT_EQ(log.count("[render3d] create_skinned_mesh_3d: vertex 1 joint " + std::to_string(c.joint) + " >= 128"),
                1)
          << int(c.joint);
      EXPECT_EQ(log.count("create_skinned_mesh_3d"), 1);
    }
  }
  EXPECT_EQ(r3d.mesh_count(), 0u) << "a refused mesh leaves nothing in the store";
  SkinnedQuad q;
  // A missing skin stream and a vertex count of zero are refused with id 0 too.
  EXPECT_EQ(r3d.create_skinned_mesh_3d(q.v, nullptr, 4, q.idx, 6), 0);
  EXPECT_EQ(r3d.create_skinned_mesh_3d(q.v, q.s, 0, q.idx, 6), 0);
}

TEST_F(Render3DSkinningTest, OnePaletteIsOneBlockAndAtMost128JointsAreCopied) {
  start();
  const int mesh = quad_mesh();
  ASSERT_NE(mesh, 0);
  // shared and other hold equal numbers in separate vectors, so the test can tell sharing by
  // palette from sharing by content. big has 200 joints, 72 more than a block holds.
  const std::vector<float> shared = palette_of(2), other = palette_of(2), big = palette_of(200);
  ASSERT_TRUE(open_scene());
  Transform3D left, right;
  left.origin.x = -0.5;
  right.origin.x = 0.5;
  r3d.draw_skinned_mesh(left, mesh, DrawParams3D{}, UvTransform3D{}, joints(shared), 256);
  r3d.draw_skinned_mesh(right, mesh, DrawParams3D{}, UvTransform3D{}, joints(shared), 512);
  r3d.draw_skinned_mesh(right, mesh, DrawParams3D{}, UvTransform3D{}, joints(other), 768);
  r3d.draw_skinned_mesh(left, mesh, DrawParams3D{}, UvTransform3D{}, joints(big), 1024);
  JointPalette3D none = joints(shared);
  // This palette keeps the matrices pointer of shared and changes just the count. It still gets a
  // block of its own, so the pointer alone does not decide sharing.
  none.joint_count = -3;
  r3d.draw_skinned_mesh(left, mesh, DrawParams3D{}, UvTransform3D{}, none, 1280);
  ASSERT_EQ(r3d.draws().size(), 5u);
  // The first two draws passed the same matrices and count, so they refer to one block although
  // their transforms and ids differ.
  EXPECT_EQ(r3d.draws()[0].palette_index, r3d.draws()[1].palette_index);
  EXPECT_NE(r3d.draws()[1].palette_index, r3d.draws()[2].palette_index) << "another palette, another block";
  // Five draws make four blocks: shared (used twice), other, big and the one with the negative
  // count.
  EXPECT_EQ(r3d.counters().skin_palettes, 4u);
  // A block has a fixed size of 128 joints * 12 floats = 1536 floats, however few joints the
  // palette has. Four blocks are 6144 floats.
  EXPECT_EQ(r3d.palette_blocks().size(), 4u * 1536);
  const float* b = r3d.vertex_uniform_block(r3d.draws()[3].palette_index);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::memcmp(b, big.data(), 1536 * sizeof(float)), 0) << "joints 0 to 127";
  // The last joint that fits. Joint 128 and above of the 200 are cut off, and the draw is still
  // recorded.
  EXPECT_EQ(b[127 * 12 + 3], 127.0f);
  const float* zero = r3d.vertex_uniform_block(r3d.draws()[4].palette_index);
  ASSERT_NE(zero, nullptr);
  for (int i = 0; i < 1536; ++i) ASSERT_EQ(zero[i], 0.0f) << "a negative joint count uploads nothing";
  // Four blocks have the indices 0 to 3, so 4 is the first one past the end; an index out of range
  // gives null.
  EXPECT_EQ(r3d.vertex_uniform_block(4), nullptr);
  EXPECT_EQ(r3d.vertex_uniform_block(-1), nullptr);

  // The blocks live for one frame.
  ASSERT_TRUE(open_scene());
  EXPECT_TRUE(r3d.palette_blocks().empty());
  r3d.draw_skinned_mesh(left, mesh, DrawParams3D{}, UvTransform3D{}, joints(shared), 256);
  // Indices start again at 0 with the new scene, so an index kept from an earlier frame would
  // point at another palette.
  EXPECT_EQ(r3d.draws()[0].palette_index, 0);
  EXPECT_EQ(r3d.counters().skin_palettes, 1u);
}

TEST_F(Render3DSkinningTest, CulledOrHiddenDrawKeepsItsPoseForNextFramesMotion) {
  start();
  const int mesh = quad_mesh();
  gpu::TextureCreateInfo t;
  t.format = gpu::TextureFormat::R16G16B16A16_FLOAT;
  t.usage = gpu::TextureUsage::ColorTarget | gpu::TextureUsage::Sampler;
  t.width = t.height = 32;
  color = device->create_texture(t);
  const gpu::Texture motion = device->create_texture(t);
  AntiAliasingSettings aa;
  aa.msaa_3d = 4;
  r3d.apply_antialiasing_settings(aa);
  // This makes motion_wanted() true below, and the renderer keeps poses from one frame to the
  // next.
  r3d.set_depth_sampling(true);  // motion vectors without TAA's jitter
  const std::vector<float> before = palette_of(2), after = palette_of(3);
  std::vector<float> moved = palette_of(2);
  // Joint 1 starts at float 12 and its y translation is float 7 of the joint. The palette
  // therefore differs from before at float 19, which the comparison at the end would notice.
  moved[12 + 7] = 0.5f;  // joint 1 rises
  Transform3D behind;
  behind.origin.z = 10.0;  // behind the camera at z 3
  DrawParams3D hidden;
  hidden.hidden = 1;
  // The first frame leaves a pose for each of the ids 256, 512 and 768. The second draws the same
  // ids again and should find those poses as its previous ones.
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_TRUE(open_scene());
    ASSERT_TRUE(r3d.motion_wanted());
    if (frame == 0) {
      r3d.draw_skinned_mesh(behind, mesh, DrawParams3D{}, UvTransform3D{}, joints(before), 256);
      r3d.draw_skinned_mesh(Transform3D{}, mesh, hidden, UvTransform3D{}, joints(before), 512);
      r3d.draw_skinned_mesh(Transform3D{}, mesh, DrawParams3D{}, UvTransform3D{}, joints(before), 768);
      // Of three draws one is recorded; the one behind the camera and the hidden one are counted
      // apart, but both must still leave their pose.
      EXPECT_EQ(r3d.draws().size(), 1u);
      EXPECT_EQ(r3d.counters().culled, 1u);
      EXPECT_EQ(r3d.counters().visibility_hidden, 1u);
    } else {
      // The id 256 was culled and the id 512 hidden a frame ago; both are now in view with the
      // moved pose.
      r3d.draw_skinned_mesh(Transform3D{}, mesh, DrawParams3D{}, UvTransform3D{}, joints(moved), 256);
      r3d.draw_skinned_mesh(Transform3D{}, mesh, DrawParams3D{}, UvTransform3D{}, joints(moved), 512);
      // A joint count that changed has no previous palette of its size.
      r3d.draw_skinned_mesh(Transform3D{}, mesh, DrawParams3D{}, UvTransform3D{}, joints(after), 768);
    }
    // Each frame is taken through to the end of its scene pass, with the motion texture set before
    // the frame's resources are prepared.
    r3d.set_motion_texture(motion);
    Frame3DFeatures f;
    r3d.prepare_frame_resources(f, color, 32, 32);
    r3d.finish_scene_pass();
  }
  ASSERT_EQ(r3d.draws().size(), 3u);
  for (int i = 0; i < 2; ++i) {
    const DrawRecord3D& d = r3d.draws()[static_cast<size_t>(i)];
    ASSERT_GE(d.previous_palette_index, 0) << "draw " << i;
    // Previous palettes use the same block size of 1536 floats, so the index is scaled by that.
    // The comparison covers the 24 floats of the two joints.
    const float* previous = r3d.previous_palettes().data() + d.previous_palette_index * 1536;
    EXPECT_EQ(std::memcmp(previous, before.data(), before.size() * sizeof(float)), 0) << "draw " << i;
  }
  // The culled draw's transform was kept too: its previous MVP is the one behind the camera.
  EXPECT_GT(std::abs(r3d.draws()[0].motion.at(60) - r3d.draws()[0].vertex0.at(60)), 1.0f);
  // The third draw went from two joints to three. It gets no previous palette, since joint 2 would
  // have nothing to move from.
  EXPECT_EQ(r3d.draws()[2].previous_palette_index, -1);
  // The renderer was handed the motion texture, so it is torn down before the texture is released.
  r3d.teardown();
  device->release_texture(motion);
}

// A skinned mesh with a generated level draws it far away, in its colour
// record and in every shadow draw, and full detail near the camera.
TEST_F(Render3DSkinningTest, AFarSkinnedDrawTakesItsCoarserLevelInColourAndShadow) {
  start();
  const int mesh = quad_mesh();
  ASSERT_NE(mesh, 0);
  MeshLodSet3D lods;
  // The coarser level is one triangle: three indices from offset 0, with an error of 0.1 m.
  lods.indices = {0, 1, 2};
  lods.levels = {{0, 3, 0.1f}};
  r3d.set_mesh_lods(mesh, lods);
  ASSERT_EQ(r3d.find_mesh(mesh)->lod_levels.size(), 1u);
  const std::vector<float> p = palette_of(2);
  FrameLightSet3D sun;
  sun.directional_count = 1;
  sun.directional.shadow = 1;
  sun.directional.basis = Basis::looking_at(Vec3d{0.2, -1.0, 0.1}.normalized());
  sun.directional.direction = -sun.directional.basis.z_axis;
  const RenderView3D camera(Transform3D::looking_at({0, 0, 3}, {}, {0, 1, 0}),
                            Mat4d::perspective(60.0, 1.0, 0.05, 100.0), false, 0.05f, 100.0f);
  // The animated box reaches 0.5 m from the camera near, 12 m far: 0.1 m of
  // error is 5.5 px near and under half a pixel far in the 32 px view. The
  // last case stretches the animated box (not the mesh) back to 1 m away.
  const struct {
    // With the box's near face 1 m in front of the node, z 1.5 puts it at 2.5, half a metre from
    // the camera at 3, and z -10 puts it at -9, which is 12 m away.
    double z;
    double depth;  // of the animated box, from 1 m behind the node
    uint8_t level;
  } cases[] = {{1.5, 2.0, 0}, {-10.0, 2.0, 1}, {-10.0, 13.0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.z << " " << c.depth);
    // Built anew per case, so the depth set below does not carry over to the next one.
    JointPalette3D pose = joints(p);
    // Float 5 is the box's size in z. At 13 the box reaches from -11 to 2 around a node at z -10,
    // so the level follows the animated bounds and not the node's distance.
    pose.bounds[5] = c.depth;
    r3d.begin_frame();
    ASSERT_TRUE(r3d.begin_scene(camera, EnvironmentSettings{}, sun, {0, 0, 32, 32}, 0.0));
    Transform3D at;
    at.origin.z = c.z;
    DrawParams3D params;
    params.lod_bias = 1.0f;  // the node's default
    r3d.draw_skinned_mesh(at, mesh, params, UvTransform3D{}, pose, 256);
    ASSERT_EQ(r3d.draws().size(), 1u);
    EXPECT_EQ(r3d.draws()[0].lod_level, c.level);
    ASSERT_FALSE(r3d.shadow_draws().empty());
    // A shadow draw on another level than the colour draw would cast an outline that does not
    // match the mesh.
    for (const ShadowDraw3D& d : r3d.shadow_draws()) EXPECT_EQ(d.lod_level, c.level) << "view " << d.view;
  }
}

TEST_F(Render3DSkinningTest, SkinnedPipelinesUseTheirOwnSlotsAndLayouts) {
  start();
  ASSERT_TRUE(open_scene());
  // The third argument chooses the skinned variant; the rest is the same in both calls, so a slot
  // shared by the two would show up as equal handles.
  const gpu::GraphicsPipeline plain = r3d.mesh_pipeline(0, false, false, 0, false, false, false, false);
  const gpu::GraphicsPipeline skinned = r3d.mesh_pipeline(0, false, true, 0, false, false, false, false);
  ASSERT_TRUE(plain);
  ASSERT_TRUE(skinned);
  EXPECT_FALSE(plain == skinned);
  EXPECT_TRUE(r3d.mesh_pipeline(0, false, true, 0, false, false, false, false) == skinned) << "cached";
  // Another value of the first argument has to lead to another pipeline within the skinned set as
  // well.
  const gpu::GraphicsPipeline blended = r3d.mesh_pipeline(4, false, true, 0, false, false, false, false);
  EXPECT_TRUE(blended);
  EXPECT_FALSE(blended == skinned);
}

TEST_F(Render3DSkinningTest, MissingSkinnedShaderIsSaidOnceAndNoSkinnedPipelineIsBuilt) {
  const std::string missing = "shadow3d_skinned.vert";
  start(ShadingModel::Lambert, &missing);
  // The capture begins after start(), so the message counted below comes from the first request
  // for a skinned pipeline and not from setup.
  testkit::LogCapture log;
  ASSERT_TRUE(open_scene());
  // The colour pipelines fail as well, although just the shadow shader is missing. The skinned
  // shaders count as one set, so a mesh cannot appear without being able to cast its shadow.
  EXPECT_FALSE(r3d.mesh_pipeline(0, false, true, 0, false, false, false, false));
  EXPECT_FALSE(r3d.mesh_pipeline(1, false, true, 0, false, false, false, false));
  EXPECT_FALSE(r3d.shadow_pipeline(0, true, false, 0, false, false));
  EXPECT_FALSE(r3d.ensure_skinned_shaders());
  EXPECT_TRUE(r3d.mesh_pipeline(0, false, false, 0, false, false, false, false)) << "static meshes still draw";
  // Four requests were refused above and one message was logged, so the failure is remembered
  // rather than tried and reported again.
  EXPECT_EQ(log.count("\"code\":\"render3d.skin.shaders_unavailable\""), 1);
  EXPECT_TRUE(log.contains("\"mesh3d_skinned_vert\":true,\"shadow3d_skinned_vert\":false"));
}

// A project surface shader whose vertex variants stand in as engine shaders.
const char* kHookStem = "project/skin_hook_test.frag";
// The names replace .frag with .vertex.vert, .vertex.motion.vert and .vertex.shadow.vert, one
// variant each for the mesh, motion and shadow stages.
std::map<std::string, std::string> hook_stand_ins() {
  return {{"project/skin_hook_test.vertex.vert", "mesh3d.vert"},
          {"project/skin_hook_test.vertex.motion.vert", "mesh3d_motion.vert"},
          {"project/skin_hook_test.vertex.shadow.vert", "shadow3d.vert"}};
}

TEST_F(Render3DSkinningTest, HookBlockWithoutMotionRepeatsTheCurrentState) {
  start(ShadingModel::Pbr, nullptr, hook_stand_ins());
  std::vector<MeshVertex3D> v(3);
  v[0].position[0] = -1;
  v[1].position[1] = 1;
  v[2].position[0] = 1;
  const uint32_t idx[3] = {0, 1, 2};
  const int mesh = r3d.create_mesh_3d(v.data(), 3, idx, 3);
  DrawParams3D p;
  p.surface_shader.id = intern_shader_stem(kHookStem);
  p.surface_shader.params[5] = 0.75f;
  Transform3D at;
  at.origin = {0.25, 0.5, 0.0};
  // Two frames at different times. Without motion vectors the previous time must equal 1.5 as
  // well, so a leftover 1.0 from the first frame would fail the test.
  for (double time : {1.0, 1.5}) {
    ASSERT_TRUE(open_scene(time));
    r3d.draw_mesh(at, static_cast<uint32_t>(mesh), p, UvTransform3D{}, 256);
  }
  ASSERT_EQ(r3d.draws().size(), 1u);
  const DrawRecord3D& d = r3d.draws()[0];
  ASSERT_GE(d.surface_params_index, 0);
  uint32_t length = 0;
  const float* b = r3d.hook_arena().block(d.surface_params_index, &length);
  ASSERT_NE(b, nullptr);
  // 368 bytes are 92 floats: two view-projections in 0 to 31, two models in 32 to 63, the two
  // times at 64 and 65, and the shader's parameters from 68 on.
  EXPECT_EQ(length, 368u);
  EXPECT_EQ(std::memcmp(b, b + 16, 64), 0) << "previous view-projection = current";
  EXPECT_EQ(std::memcmp(b + 32, b + 48, 64), 0) << "previous model = current";
  EXPECT_EQ(b[64], 1.5f);
  EXPECT_EQ(b[65], 1.5f);
  // Float 12 of a model matrix is its x translation, here the 0.25 of the node's origin.
  EXPECT_EQ(b[32 + 12], 0.25f) << "the camera sits at x 0";
  // Parameter 5 lands at float 68 + 5 = 73.
  EXPECT_EQ(b[68 + 5], 0.75f);
  // Two frames were drawn, yet the count is 1, so it covers the current frame.
  EXPECT_EQ(r3d.hook_draws(), 1u);
  std::ostringstream stats;
  r3d.write_vertex_hook_stats(stats);
  EXPECT_EQ(stats.str(), ",\"vertex_hook\":{\"shaders\":1,\"drawn\":1,\"casters\":0,\"blocks\":1}");
}

// With motion vectors the block carries last frame's model and last frame's
// time: the hook time moves on by one frame at every scene start.
TEST_F(Render3DSkinningTest, HookBlockWithMotionCarriesThePreviousFrame) {
  start(ShadingModel::Pbr, nullptr, hook_stand_ins());
  std::vector<MeshVertex3D> v(3);
  v[0].position[0] = -1;
  v[1].position[1] = 1;
  v[2].position[0] = 1;
  const uint32_t idx[3] = {0, 1, 2};
  const int mesh = r3d.create_mesh_3d(v.data(), 3, idx, 3);
  gpu::TextureCreateInfo t;
  t.format = gpu::TextureFormat::R16G16B16A16_FLOAT;
  t.usage = gpu::TextureUsage::ColorTarget | gpu::TextureUsage::Sampler;
  t.width = t.height = 32;
  color = device->create_texture(t);
  const gpu::Texture motion = device->create_texture(t);
  AntiAliasingSettings aa;
  aa.msaa_3d = 4;
  r3d.apply_antialiasing_settings(aa);
  r3d.set_depth_sampling(true);  // motion vectors without TAA's jitter
  DrawParams3D p;
  p.surface_shader.id = intern_shader_stem(kHookStem);
  // The steps of 0.5 and 0.75 are uneven on purpose of the check: a previous time worked out from
  // a fixed step could not match both.
  const double times[] = {1.0, 1.5, 2.25};
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_TRUE(open_scene(times[frame]));
    ASSERT_TRUE(r3d.motion_wanted());
    Transform3D at;
    // The node moves 0.25 per frame. In frame 2 the block should hold x 0.5 with 0.25 as the
    // previous value, and time 2.25 with 1.5.
    at.origin = {0.25 * frame, 0.0, 0.0};
    r3d.draw_mesh(at, static_cast<uint32_t>(mesh), p, UvTransform3D{}, 256);
    ASSERT_EQ(r3d.draws().size(), 1u);
    uint32_t length = 0;
    const float* b = r3d.hook_arena().block(r3d.draws()[0].surface_params_index, &length);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b[64], static_cast<float>(times[frame])) << frame;
    // The first frame has no history: both times and both models are the current ones.
    EXPECT_EQ(b[65], static_cast<float>(times[frame == 0 ? 0 : frame - 1])) << frame;
    EXPECT_FLOAT_EQ(b[32 + 12], 0.25f * frame) << frame;
    EXPECT_FLOAT_EQ(b[48 + 12], 0.25f * (frame == 0 ? 0 : frame - 1)) << frame;
    r3d.set_motion_texture(motion);
    Frame3DFeatures f;
    r3d.prepare_frame_resources(f, color, 32, 32);
    r3d.finish_scene_pass();
  }
  r3d.teardown();
  device->release_texture(motion);
}

TEST_F(Render3DSkinningTest, HookedSkinnedDrawIsWarnedOnceAndDrawsUnmoved) {
  start(ShadingModel::Pbr, nullptr, hook_stand_ins());
  testkit::LogCapture log;
  const int mesh = quad_mesh();
  const std::vector<float> pose = palette_of(2);
  DrawParams3D p;
  p.surface_shader.id = intern_shader_stem(kHookStem);
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_TRUE(open_scene());
    r3d.draw_skinned_mesh(Transform3D{}, mesh, p, UvTransform3D{}, joints(pose), 256);
    ASSERT_EQ(r3d.draws().size(), 1u);
    // No hook block is made, but the record keeps the surface shader's id, so the mesh loses the
    // displacement and not its surface.
    EXPECT_EQ(r3d.draws()[0].surface_params_index, -1);
    EXPECT_EQ(r3d.draws()[0].surface_shader, p.surface_shader.id);
  }
  EXPECT_EQ(log.count("\"code\":\"render3d.surface_shader.vertex_unsupported\""), 1);
  EXPECT_TRUE(log.contains("\"draw\":\"skinned\""));
  EXPECT_TRUE(log.contains("this skinned mesh draws unmoved"));
  EXPECT_EQ(r3d.hook_draws(), 0u);

  // An instanced record is refused the same way, once in another renderer's life.
  Render3D other;
  other.setup(setup_with(device.get(), ShadingModel::Pbr, nullptr, hook_stand_ins()));
  // Drops the skinned mesh's message, so the count below is that of the second renderer.
  log.clear();
  for (int i = 0; i < 2; ++i) {
    DrawRecord3D record;
    record.surface_shader = p.surface_shader.id;
    // An instance range marks the record as instanced. The hook is called directly here, without a
    // scene or a mesh.
    record.instance_range = 0;
    other.surface_vertex_hook(record, Transform3D{}, p, 256, false);
    EXPECT_EQ(record.surface_params_index, -1);
  }
  EXPECT_EQ(log.count("\"code\":\"render3d.surface_shader.vertex_unsupported\""), 1);
  EXPECT_TRUE(log.contains("this instanced mesh draws unmoved"));
  other.teardown();
}

TEST_F(Render3DSkinningTest, UnloadableVertexVariantIsSaidOncePerStem) {
  struct Case {
    const char* stem;
    const char* missing_variant;
    bool hooked;
    const char* stage;
  };
  const Case cases[] = {
      {"project/hook_no_plain.frag", "project/hook_no_plain.vertex.vert", false, "\"stage\":\"mesh\""},
      {"project/hook_no_shadow.frag", "project/hook_no_shadow.vertex.shadow.vert", true, "\"stage\":\"shadow\""},
  };
  for (const Case& c : cases) {
    // Cuts the five characters of .frag, so project/hook_no_plain.frag becomes
    // project/hook_no_plain.
    const std::string base = std::string(c.stem).substr(0, std::strlen(c.stem) - 5);
    std::map<std::string, std::string> stand_ins = {{base + ".vertex.vert", "mesh3d.vert"},
                                                    {base + ".vertex.motion.vert", "mesh3d_motion.vert"},
                                                    {base + ".vertex.shadow.vert", "shadow3d.vert"}};
    stand_ins[c.missing_variant] = "";  // exists, but will not load
    start(ShadingModel::Pbr, nullptr, stand_ins);
    testkit::LogCapture log;
    const uint16_t id = intern_shader_stem(c.stem);
    EXPECT_EQ(r3d.resolve_surface_vertex_hook(id), c.hooked) << c.stem;
    // The second call must give the same answer without another message, which the count of 1
    // below checks.
    EXPECT_EQ(r3d.resolve_surface_vertex_hook(id), c.hooked) << c.stem;
    EXPECT_EQ(log.count("\"code\":\"render3d.surface_shader.vertex_unavailable\""), 1) << c.stem;
    EXPECT_TRUE(log.contains(c.stage)) << c.stem;
    EXPECT_EQ(log.contains("draw without the displacement in the shadow pass"), c.hooked) << c.stem;
    EXPECT_EQ(static_cast<bool>(r3d.surface_vertex_hook_shader(id, 2)), false) << c.stem;
    r3d.teardown();
  }
  // A surface shader without vertex() is no hook and no message.
  start(ShadingModel::Pbr);
  testkit::LogCapture log;
  EXPECT_FALSE(r3d.resolve_surface_vertex_hook(intern_shader_stem("project/no_hook.frag")));
  // Id 0 stands for no surface shader and is answered quietly.
  EXPECT_FALSE(r3d.resolve_surface_vertex_hook(0));
  EXPECT_EQ(log.count("render3d.surface_shader"), 0);
}

}  // namespace
}  // namespace game
