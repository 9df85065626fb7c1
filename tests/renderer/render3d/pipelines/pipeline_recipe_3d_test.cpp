// Pipeline recipes: the kind names and keys, the stem variants, the blend
// states, the self-contained description copy, and a fragment shader shared
// by concurrent builds compiled once.
#include "renderer/render3d/pipelines/pipeline_recipe_3d.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace game {
namespace {

// Checks the pure helpers that name, key and describe a 3D pipeline, then the two types that carry
// a build across threads. The helper tests run tables of literal inputs against exact results, so
// a change to an index layout, a key bit or a blend factor shows up as one failing row. The last
// two tests cover lifetime and concurrency: a stored description is read back after its source is
// destroyed, and four threads ask one shared fragment for its shader. No device is created;
// shaders here are plain handle values.
TEST(PipelineRecipe3DTest, KindNames) {
  struct Case {
    uint32_t index;
    bool skinned, instanced, clipmap, clustered, motion;
    const char* name;
  };
  // Indices 0 to 2 are the opaque culls back, front and none; from 3 on, index - 3 splits into
  // blend mode (divided by 3) and cull (the remainder). So 14 gives 11, which is mode 3 (screen)
  // and cull 2 (none). Index 20 gives 17, mode 5, which is held at screen while the cull still
  // reads none.
  const Case cases[] = {
      {0, false, false, false, false, false, "opaque/back"},
      {2, false, false, false, false, false, "opaque/none"},
      {14, false, true, false, true, false, "blend:screen/none instanced clustered"},
      {7, true, false, false, false, true, "blend:additive/front skinned motion"},
      {3, false, false, true, false, false, "blend:normal/back clipmap"},
      {20, false, false, false, false, false, "blend:screen/none"},  // beyond screen still reads screen
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pipeline_kind_name(c.index, c.skinned, c.instanced, c.clipmap, c.clustered, c.motion), c.name);
  }
}

TEST(PipelineRecipe3DTest, StemVariants) {
  struct Case {
    const char* stem;
    const char* clustered;
    const char* motion;
  };
  // The variant word goes in before a trailing ".frag", and a directory prefix is kept. A vertex
  // stem, or a bare "frag" without the dot, comes back unchanged.
  const Case cases[] = {
      {"mesh3d_pbr.frag", "mesh3d_pbr.clustered.frag", "mesh3d_pbr.motion.frag"},
      {"mesh3d.frag", "mesh3d.clustered.frag", "mesh3d.motion.frag"},
      {"project/water.frag", "project/water.clustered.frag", "project/water.motion.frag"},
      {"mesh3d.vert", "mesh3d.vert", "mesh3d.vert"},
      {"frag", "frag", "frag"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clustered_stem(c.stem), c.clustered) << c.stem;
    EXPECT_EQ(motion_stem(c.stem), c.motion) << c.stem;
  }
}

// The index sits in the low byte, six flags in bits 8 to 13 and the stem id from bit 16 up. Stem
// id 7 with no flags gives 0x70100, since the pbr bit 8 is set as well; index 14 with all six
// flags gives 0x3F0E. Fields that overlapped would let two kinds share a key.
TEST(PipelineRecipe3DTest, KindKeyBits) {
  EXPECT_EQ(pipeline_kind_key(5, false, false, false, false, false, false, 0), 5u);
  EXPECT_EQ(pipeline_kind_key(0, false, false, false, false, false, false, 7), (7u << 16) | (1u << 8))
      << "a stem id forces the pbr bit";
  EXPECT_EQ(pipeline_kind_key(14, true, true, true, true, true, true, 0), 14u | 0x3F00u);
}

TEST(PipelineRecipe3DTest, ColorTargetForBlend) {
  using F = gpu::BlendFactor;
  struct Case {
    bool blended;
    uint32_t mode;
    F src_c, dst_c, src_a, dst_a;
  };
  // Mode 1 takes alpha factors Zero and One, so the target's alpha stays as it was while colour is
  // added. Mode 3 computes src + dst * (1 - src): 0.5 over 0.5 gives 0.75. The other modes
  // accumulate alpha as src + dst * (1 - src).
  const Case cases[] = {
      {true, 0, F::SrcAlpha, F::OneMinusSrcAlpha, F::One, F::OneMinusSrcAlpha},
      {true, 1, F::SrcAlpha, F::One, F::Zero, F::One},
      {true, 2, F::DstColor, F::OneMinusSrcAlpha, F::One, F::OneMinusSrcAlpha},
      {true, 3, F::One, F::OneMinusSrcColor, F::One, F::OneMinusSrcAlpha},
  };
  for (const Case& c : cases) {
    const gpu::ColorTargetDescription d = color_target_for_blend(gpu::TextureFormat::R16G16B16A16_FLOAT, c.blended, c.mode);
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(d.format, gpu::TextureFormat::R16G16B16A16_FLOAT);
    EXPECT_TRUE(d.blend_state.enable_blend);
    EXPECT_EQ(d.blend_state.src_color_blendfactor, c.src_c);
    EXPECT_EQ(d.blend_state.dst_color_blendfactor, c.dst_c);
    EXPECT_EQ(d.blend_state.src_alpha_blendfactor, c.src_a);
    EXPECT_EQ(d.blend_state.dst_alpha_blendfactor, c.dst_a);
    EXPECT_EQ(d.blend_state.color_blend_op, gpu::BlendOp::Add);
    EXPECT_EQ(d.blend_state.alpha_blend_op, gpu::BlendOp::Add);
  }
  // Mode 2 is passed on purpose: with blended false the mode must not matter, and the format must
  // still come through.
  const gpu::ColorTargetDescription opaque = color_target_for_blend(gpu::TextureFormat::R8G8B8A8_UNORM, false, 2);
  EXPECT_FALSE(opaque.blend_state.enable_blend);
  EXPECT_EQ(opaque.format, gpu::TextureFormat::R8G8B8A8_UNORM);
}

// The source arrays are longer than the stored ones, so this covers both the copy and the cut: 3
// buffers become 2, 12 attributes 10 and 3 targets 2. The counts must shrink with the arrays, or a
// reader would walk past the stored entries.
TEST(PipelineRecipe3DTest, StoredDescriptionOutlivesItsSourceAndCutsLongArrays) {
  PipelineCreateInfo3D stored;
  {
    std::vector<gpu::VertexBufferDescription> buffers(3);
    // Distinct values per element show that the entries kept are the first ones in their order:
    // buffer 1 must read back pitch 11 and attribute 9 location 9.
    for (uint32_t i = 0; i < 3; ++i) buffers[i].pitch = 10 + i;
    std::vector<gpu::VertexAttribute> attributes(12);
    for (uint32_t i = 0; i < 12; ++i) attributes[i].location = i;
    std::vector<gpu::ColorTargetDescription> targets(3);
    targets[1].format = gpu::TextureFormat::R16G16B16A16_FLOAT;
    gpu::GraphicsPipelineCreateInfo info;
    info.vertex_input_state = {buffers.data(), 3, attributes.data(), 12};
    info.target_info.color_target_descriptions = targets.data();
    info.target_info.num_color_targets = 3;
    info.primitive_type = gpu::PrimitiveType::LineList;
    // The label lives in a string that dies with this block, so store() has to keep the characters
    // and not the pointer.
    std::string label = "scene3d mesh";
    info.label = label.c_str();
    stored.store(info);
  }  // every array the source pointed at is gone
  const gpu::GraphicsPipelineCreateInfo out = stored.materialize(gpu::Shader{}, gpu::Shader{});
  EXPECT_EQ(out.vertex_input_state.num_vertex_buffers, 2u);
  EXPECT_EQ(out.vertex_input_state.num_vertex_attributes, 10u);
  EXPECT_EQ(out.target_info.num_color_targets, 2u);
  EXPECT_EQ(out.vertex_input_state.vertex_buffer_descriptions[1].pitch, 11u);
  EXPECT_EQ(out.vertex_input_state.vertex_attributes[9].location, 9u);
  EXPECT_EQ(out.target_info.color_target_descriptions[1].format, gpu::TextureFormat::R16G16B16A16_FLOAT);
  EXPECT_EQ(out.primitive_type, gpu::PrimitiveType::LineList);
  EXPECT_STREQ(out.label, "scene3d mesh");

  PipelineCreateInfo3D empty;
  empty.store(gpu::GraphicsPipelineCreateInfo{});
  // With no colour targets the pointer comes back null, not aimed at unused storage.
  EXPECT_EQ(empty.materialize(gpu::Shader{}, gpu::Shader{}).target_info.color_target_descriptions, nullptr);
}

TEST(PipelineRecipe3DTest, SharedFragmentCompilesOnceForConcurrentBuilds) {
  std::atomic<int> compiles{0};
  auto job = std::make_shared<FragmentShaderJob3D>();
  job->stem = "mesh3d_pbr.frag";
  job->compile = [&compiles] {
    ++compiles;
    // The sleep keeps the first compile running while the other threads arrive, so they meet a
    // compile in progress and not a finished result.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gpu::Shader s;
    s.index = 42;
    s.generation = 1;
    return s;
  };
  SharedFragment3D shared(job);
  std::vector<std::thread> workers;
  std::atomic<int> got{0};
  for (int i = 0; i < 4; ++i) {
    workers.emplace_back([&] {
      if (shared.shader().index == 42) ++got;
    });
  }
  // The workers hold references to locals of this test, so they are joined before the counts are
  // read and before those locals go away.
  for (std::thread& t : workers) t.join();
  EXPECT_EQ(compiles.load(), 1);
  EXPECT_EQ(got.load(), 4);

  SharedFragment3D none(nullptr);
  EXPECT_FALSE(none.shader()) << "no job: unavailable";
}

}  // namespace
}  // namespace game
