// Shaders and pipelines made on several threads at once (the 3D renderer's
// pipeline workers) while the render thread keeps creating and releasing
// objects; each thread sees its own error text.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "gpu_fixture.h"

namespace gputest {
namespace {

// Creates shaders and pipelines on four threads while the main thread creates and releases
// textures on the same device. The workers share only the device, the read-only shader code and an
// atomic failure count, and they store their results in slots of their own. The main thread looks
// at those slots only after joining all workers.
class GpuThreadsTest : public GpuTest {};

TEST_F(GpuThreadsTest, WorkersCreateShadersAndPipelinesWhileTheRenderThreadWorks) {
  const std::vector<uint8_t> vs_code = read_file(std::string(TAVRIC_GPU_TEST_SHADERS) + "rect.vert.spv");
  const std::vector<uint8_t> fs_code = read_file(std::string(TAVRIC_GPU_TEST_SHADERS) + "solid.frag.spv");
  ASSERT_FALSE(vs_code.empty());
  ASSERT_FALSE(fs_code.empty());
  constexpr int kThreads = 4;
  constexpr int kEach = 8;
  // Sized before any thread starts, so each worker touches only its own element and no lock is
  // needed.
  std::vector<std::vector<GraphicsPipeline>> made(kThreads);
  std::vector<std::string> worker_errors(kThreads);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it; the other captures outlive the
    // threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        ShaderCreateInfo vi;
        vi.code = vs_code.data();
        vi.code_size = vs_code.size();
        vi.stage = ShaderStage::Vertex;
        vi.num_uniform_buffers = 1;
        ShaderCreateInfo fi = vi;
        fi.code = fs_code.data();
        fi.code_size = fs_code.size();
        fi.stage = ShaderStage::Fragment;
        fi.num_uniform_buffers = 1;
        const Shader vs = device->create_shader(vi);
        const Shader fs = device->create_shader(fi);
        const VertexBufferDescription vb{0, 8, VertexInputRate::Vertex, 0};
        const VertexAttribute attr{0, 0, VertexElementFormat::Float2, 0};
        const ColorTargetDescription ct{TextureFormat::R8G8B8A8_UNORM, {}};
        GraphicsPipelineCreateInfo info;
        info.vertex_shader = vs;
        info.fragment_shader = fs;
        // Points at locals, so vb, attr and ct have to live until the pipeline has been created.
        info.vertex_input_state = {&vb, 1, &attr, 1};
        info.target_info.color_target_descriptions = &ct;
        info.target_info.num_color_targets = 1;
        const GraphicsPipeline p = device->create_graphics_pipeline(info);
        // Counted and checked after the join, since an ASSERT here would only leave the lambda and
        // not stop the test.
        if (!vs || !fs || !p) ++failures;
        made[static_cast<size_t>(t)].push_back(p);
        // The pipeline does not need its shaders any more once it is made.
        device->release_shader(vs);
        device->release_shader(fs);
      }
      // A refused call leaves its text on this thread only.
      const uint8_t junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
      ShaderCreateInfo bad;
      bad.code = junk;
      bad.code_size = sizeof junk;
      if (device->create_shader(bad)) ++failures;
      worker_errors[static_cast<size_t>(t)] = device->error();
    });
  }
  // Empties this thread's error text, so whatever is found after the join would come from the loop
  // below or leak from a worker's refused call.
  device->clear_error();
  for (int i = 0; i < 64; ++i) {
    const Texture tex = target(8, 8);
    device->release_texture(tex);
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_TRUE(device->error().empty()) << device->error();
  for (const std::string& e : worker_errors) EXPECT_EQ(e, "create_shader: the code is not a SPIR-V module");
  std::vector<GraphicsPipeline> all;
  for (auto& v : made) all.insert(all.end(), v.begin(), v.end());
  ASSERT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
  // Compares all 496 pairs of the 32 pipelines. Two threads given the same slot would show here as
  // equal handles.
  for (size_t i = 0; i < all.size(); ++i) {
    for (size_t j = i + 1; j < all.size(); ++j) ASSERT_FALSE(all[i] == all[j]) << "two pipelines share a handle";
  }
  for (GraphicsPipeline p : all) device->release_graphics_pipeline(p);
}

}  // namespace
}  // namespace gputest
