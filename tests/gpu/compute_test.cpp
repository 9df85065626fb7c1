// Compute dispatches writing a storage buffer and a storage texture, with
// the reflection side file the build writes beside each compute shader.
#include "gpu_fixture.h"

namespace gputest {
namespace {

// Adds one helper to the shared fixture. Each dispatch test here builds its pipeline through it
// from a compiled shader, records dispatches in one command buffer, submits, and compares what
// came back with a formula of the element or pixel index.
class ComputeTest : public GpuTest {
 protected:
  // The resource counts and thread counts come from the caller by hand, so they must agree with
  // the shader at the path; fields without a parameter, such as the Z thread count, keep their
  // defaults.
  ComputePipeline pipeline(const std::string& path, uint32_t rw_textures, uint32_t rw_buffers, uint32_t uniforms,
                           uint32_t tx, uint32_t ty) {
    auto code = read_file(path);
    ComputePipelineCreateInfo info;
    // info borrows this memory, so code has to stay alive until create_compute_pipeline has
    // returned.
    info.code = code.data();
    info.code_size = code.size();
    info.num_readwrite_storage_textures = rw_textures;
    info.num_readwrite_storage_buffers = rw_buffers;
    info.num_uniform_buffers = uniforms;
    info.threadcount_x = tx;
    info.threadcount_y = ty;
    ComputePipeline p = device->create_compute_pipeline(info);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void. The
    // caller therefore tests the returned handle itself before using it.
    EXPECT_TRUE(p) << path << ": " << device->error();
    return p;
  }
};

TEST_F(ComputeTest, BuildWritesTheReflectionOfEachComputeShader) {
  // The comparison is of whole text, so key order, the lack of spaces and the final newline all
  // count, not just the numbers.
  EXPECT_EQ(read_text(std::string(TAVRIC_ENGINE_SHADERS) + "compute_selftest.comp.compute.json"),
            "{\"samplers\":0,\"readonly_storage_textures\":0,\"readonly_storage_buffers\":0,"
            "\"readwrite_storage_textures\":0,\"readwrite_storage_buffers\":1,\"uniform_buffers\":1,"
            "\"threadcount_x\":64,\"threadcount_y\":1,\"threadcount_z\":1}\n");
  EXPECT_EQ(read_text(std::string(TAVRIC_GPU_TEST_SHADERS) + "fill_image.comp.compute.json"),
            "{\"samplers\":0,\"readonly_storage_textures\":0,\"readonly_storage_buffers\":0,"
            "\"readwrite_storage_textures\":1,\"readwrite_storage_buffers\":0,\"uniform_buffers\":0,"
            "\"threadcount_x\":8,\"threadcount_y\":8,\"threadcount_z\":1}\n");
  // For graphics stages the side file is a bare count and a newline, one file per kind of
  // resource.
  EXPECT_EQ(read_text(std::string(TAVRIC_GPU_TEST_SHADERS) + "sample_array.frag.samplers"), "1\n");
  EXPECT_EQ(read_text(std::string(TAVRIC_GPU_TEST_SHADERS) + "solid_big.frag.ubuffers"), "2\n");
  EXPECT_EQ(read_text(std::string(TAVRIC_ENGINE_SHADERS) + "quad.vert.ubuffers"), "1\n");
}

TEST_F(ComputeTest, DispatchWritesAStorageBuffer) {
  ComputePipeline p = pipeline(std::string(TAVRIC_ENGINE_SHADERS) + "compute_selftest.comp.spv", 0, 1, 1, 64, 1);
  ASSERT_TRUE(p);
  // 1024 bytes hold 256 values of 4 bytes, which is what four groups of 64 threads cover, one
  // value per thread.
  Buffer values = device->create_buffer({BufferUsage::ComputeStorageWrite, 1024, "values"});
  TransferBuffer dl = device->create_transfer_buffer({TransferBufferUsage::Download, 1024});
  CommandBuffer* cb = device->acquire_command_buffer();
  StorageBufferReadWriteBinding rw{values, false};
  ComputePass* pass = begin_compute_pass(cb, nullptr, 0, &rw, 1);
  ASSERT_NE(pass, nullptr) << device->error();
  bind_compute_pipeline(pass, p);
  // 3 and 7 are the factor and offset of the check below: element 10 must read 10 * 3 + 7 = 37,
  // and the last one, 255, must read 772.
  const uint32_t params[4] = {256, 3, 7, 0};
  push_compute_uniform_data(cb, 0, params, sizeof params);
  dispatch_compute(pass, 4, 1, 1);
  end_compute_pass(pass);
  // The copy goes in the same command buffer after the compute pass has ended, so it is ordered
  // behind the dispatch whose output it fetches.
  CopyPass* cp = begin_copy_pass(cb);
  download_from_buffer(cp, {values, 0, 1024}, {dl, 0});
  end_copy_pass(cp);
  Fence f = device->submit_and_acquire_fence(cb);
  ASSERT_TRUE(f) << device->error();
  // The download buffer may be mapped only once the GPU has finished the copy; without this wait
  // the loop could read old bytes.
  ASSERT_TRUE(device->wait_for_fences(true, &f, 1));
  EXPECT_TRUE(device->query_fence(f));
  device->release_fence(f);
  const auto* out = static_cast<const uint32_t*>(device->map_transfer_buffer(dl, false));
  int mismatches = 0;
  // Each comparison adds 0 or 1, so a broken shader gives one failure with a count instead of up
  // to 256 messages.
  for (uint32_t i = 0; i < 256; ++i) mismatches += out[i] != i * 3 + 7;
  device->unmap_transfer_buffer(dl);
  EXPECT_EQ(mismatches, 0);
}

TEST_F(ComputeTest, DispatchWritesAStorageTexture) {
  ComputePipeline p = pipeline(std::string(TAVRIC_GPU_TEST_SHADERS) + "fill_image.comp.spv", 1, 0, 0, 8, 8);
  ASSERT_TRUE(p);
  TextureCreateInfo info;
  info.format = TextureFormat::R8G8B8A8_UNORM;
  info.usage = TextureUsage::ComputeStorageWrite | TextureUsage::Sampler;
  info.width = info.height = 16;
  Texture t = device->create_texture(info);
  ASSERT_TRUE(t) << device->error();
  CommandBuffer* cb = device->acquire_command_buffer();
  StorageTextureReadWriteBinding rw;
  rw.texture = t;
  ComputePass* pass = begin_compute_pass(cb, &rw, 1, nullptr, 0);
  ASSERT_NE(pass, nullptr) << device->error();
  bind_compute_pipeline(pass, p);
  // Two by two groups of 8x8 threads cover the 16x16 texture exactly.
  dispatch_compute(pass, 2, 2, 1);
  end_compute_pass(pass);
  ASSERT_TRUE(device->submit(cb)) << device->error();
  auto px = read_back(t, 16, 16);
  // The sampled points touch all four groups, for example x = 9 lies in the second column. The
  // largest value is 15 * 16 = 240, so the casts to uint8_t lose nothing.
  for (uint32_t y : {0u, 5u, 15u})
    for (uint32_t x : {0u, 9u, 15u})
      EXPECT_TRUE(near(pixel(px, 16, x, y), {uint8_t(x * 16), uint8_t(y * 16), 0, 255}, 1)) << x << "," << y;
}

// Between two passes one barrier is recorded: a pass's closing barriers wait
// for the next command, and a target that would go back to its resting
// layout and straight out again stays where it is, its contents kept.
TEST_F(ComputeTest, PassesShareOneBarrierAndKeepTheirContents) {
  ComputePipeline p = pipeline(std::string(TAVRIC_GPU_TEST_SHADERS) + "fill_image.comp.spv", 1, 0, 0, 8, 8);
  ASSERT_TRUE(p);
  TextureCreateInfo info;
  info.format = TextureFormat::R8G8B8A8_UNORM;
  info.usage = TextureUsage::ColorTarget | TextureUsage::Sampler;
  info.width = info.height = 16;
  Texture target = device->create_texture(info);
  info.usage = TextureUsage::ComputeStorageWrite | TextureUsage::Sampler;
  Texture image = device->create_texture(info);
  ASSERT_TRUE(target && image) << device->error();
  // The counter runs on across submissions, so the test takes a difference. It starts after the
  // textures exist and is read before the read-backs, which keeps it to this one command buffer.
  const uint64_t before = device->stats().barriers;
  CommandBuffer* cb = device->acquire_command_buffer();
  ColorTargetInfo ct;
  ct.texture = target;
  ct.load_op = LoadOp::Clear;
  ct.clear_color = {1.0f, 0.0f, 0.0f, 1.0f};
  // Nothing is drawn: the clear on load alone makes the target red, and the second pass loads that
  // red and must leave it intact.
  end_render_pass(begin_render_pass(cb, &ct, 1, nullptr));
  ct.load_op = LoadOp::Load;
  end_render_pass(begin_render_pass(cb, &ct, 1, nullptr));
  StorageTextureReadWriteBinding rw;
  rw.texture = image;
  ComputePass* pass = begin_compute_pass(cb, &rw, 1, nullptr, 0);
  ASSERT_NE(pass, nullptr) << device->error();
  bind_compute_pipeline(pass, p);
  // This dispatch fills the left 8 columns and the next one fills the whole image again. Both
  // write the same texture, which is why a barrier is needed between them.
  dispatch_compute(pass, 1, 2, 1);
  dispatch_compute(pass, 2, 2, 1);
  end_compute_pass(pass);
  ASSERT_TRUE(device->submit(cb)) << device->error();
  // Before each render pass, before each dispatch, and one at the end
  // (each pass on its own would record 3 or 4).
  EXPECT_EQ(device->stats().barriers - before, 5u);
  auto red = read_back(target, 16, 16);
  for (uint32_t y : {0u, 7u, 15u})
    for (uint32_t x : {0u, 9u, 15u}) EXPECT_TRUE(near(pixel(red, 16, x, y), {255, 0, 0, 255}, 1)) << x << "," << y;
  auto px = read_back(image, 16, 16);
  for (uint32_t y : {0u, 15u})
    for (uint32_t x : {0u, 15u})
      EXPECT_TRUE(near(pixel(px, 16, x, y), {uint8_t(x * 16), uint8_t(y * 16), 0, 255}, 1)) << x << "," << y;
}

}  // namespace
}  // namespace gputest
