// CPU cost of the GPU layer: recording and submitting a frame of 1,000
// sprite draws with uniform pushes, and upload throughput through transfer
// buffers. Runs on whatever Vulkan device is there (lavapipe without a GPU).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "gpu/commands.h"
#include "gpu/device.h"

namespace {

using namespace game::gpu;

// Returns the file's raw bytes; binary mode keeps the SPIR-V words untouched. A path that cannot
// be opened gives an empty vector rather than an error.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Everything a benchmark draws with. init() has to succeed before frame() is called, since frame()
// uses the device, pipeline, buffers, texture and sampler it creates.
struct Scene {
  std::unique_ptr<Device> device;
  GraphicsPipeline pipeline;
  Buffer vb, ib;
  Texture white;
  Sampler sampler;

  // Builds the device, one blended pipeline and the quad's data. False means that the device or
  // the pipeline could not be made or that the final wait failed; each benchmark then skips
  // itself.
  bool init() {
    DeviceDesc desc;
    desc.headless_width = 256;
    desc.headless_height = 256;
    device = Device::create(desc);
    if (!device) return false;
    // The byte vector lives only inside this lambda, so info.code is valid just for the
    // create_shader call. Both stages declare one uniform buffer, the slot 0 that frame() pushes
    // to; only the fragment stage has a sampler.
    auto load = [&](const char* name, ShaderStage stage, uint32_t samplers) {
      auto code = read_file(std::string(TAVRIC_ENGINE_SHADERS) + name);
      ShaderCreateInfo info;
      info.code = code.data();
      info.code_size = code.size();
      info.stage = stage;
      info.num_samplers = samplers;
      info.num_uniform_buffers = 1;
      return device->create_shader(info);
    };
    Shader vs = load("quad.vert.spv", ShaderStage::Vertex, 0);
    Shader fs = load("quad.frag.spv", ShaderStage::Fragment, 1);
    // The stride of 8 bytes is one Float2, so the vertex layout has to change together with the
    // corners array below.
    VertexBufferDescription vbd{0, 8, VertexInputRate::Vertex, 0};
    VertexAttribute attr{0, 0, VertexElementFormat::Float2, 0};
    // frame() renders into the swapchain image, so the pipeline takes its colour format from
    // there; the two must agree.
    ColorTargetDescription ct{device->swapchain_texture_format(), {}};
    ct.blend_state.enable_blend = true;
    // Colour becomes source * a + target * (1 - a). With a = 0.5, a source of 1 over a target of 0
    // gives 0.5.
    ct.blend_state.src_color_blendfactor = BlendFactor::SrcAlpha;
    ct.blend_state.dst_color_blendfactor = BlendFactor::OneMinusSrcAlpha;
    ct.blend_state.dst_alpha_blendfactor = BlendFactor::OneMinusSrcAlpha;
    GraphicsPipelineCreateInfo pi;
    pi.vertex_shader = vs;
    pi.fragment_shader = fs;
    pi.vertex_input_state = {&vbd, 1, &attr, 1};
    pi.target_info = {&ct, 1, TextureFormat::Invalid, false};
    pipeline = device->create_graphics_pipeline(pi);
    // Released before the pipeline is checked, so the shaders are let go on the failing path too.
    device->release_shader(vs);
    device->release_shader(fs);
    if (!pipeline) return false;
    // Unit square as (0,0), (1,0), (0,1), (1,1); the two triangles share the edge between corners
    // 1 and 2.
    const float corners[] = {0, 0, 1, 0, 0, 1, 1, 1};
    const uint16_t indices[] = {0, 1, 2, 1, 3, 2};
    vb = device->create_buffer({BufferUsage::Vertex, sizeof corners, "quad"});
    ib = device->create_buffer({BufferUsage::Index, sizeof indices, "quad"});
    TextureCreateInfo ti;
    ti.usage = TextureUsage::Sampler;
    white = device->create_texture(ti);
    sampler = device->create_sampler({});
    // One staging buffer holds all three uploads: corners in bytes 0-31, indices in 32-43 and the
    // white texel in 48-51. These offsets are repeated in the copy pass below and have to match
    // it.
    TransferBuffer tb = device->create_transfer_buffer({TransferBufferUsage::Upload, 64});
    auto* p = static_cast<uint8_t*>(device->map_transfer_buffer(tb, false));
    std::memcpy(p, corners, sizeof corners);
    std::memcpy(p + 32, indices, sizeof indices);
    std::memset(p + 48, 255, 4);
    device->unmap_transfer_buffer(tb);
    CommandBuffer* cb = device->acquire_command_buffer();
    CopyPass* cp = begin_copy_pass(cb);
    upload_to_buffer(cp, {tb, 0}, {vb, 0, sizeof corners}, false);
    upload_to_buffer(cp, {tb, 32}, {ib, 0, sizeof indices}, false);
    TextureRegion r;
    r.texture = white;
    r.w = r.h = 1;
    upload_to_texture(cp, {tb, 48, 0, 0}, r, false);
    end_copy_pass(cp);
    device->submit(cb);
    device->release_transfer_buffer(tb);
    // Waiting here keeps the setup copies out of the first frame that is measured.
    return device->wait_for_idle();
  }

  // One frame: acquire, 1,000 sprites (vertex and fragment pushes, buffer
  // and sampler binds, an indexed draw each), submit. Returns the seconds
  // spent in the layer, without the wait for a free frame.
  double frame(int draws) {
    CommandBuffer* cb = device->acquire_command_buffer();
    Texture image{};
    uint32_t w, h;
    device->wait_and_acquire_swapchain_texture(cb, &image, &w, &h);
    // The clock starts after both acquires, so time spent blocked on a free swapchain image is not
    // counted.
    auto start = std::chrono::steady_clock::now();
    ColorTargetInfo cti;
    cti.texture = image;
    cti.load_op = LoadOp::Clear;
    RenderPass* pass = begin_render_pass(cb, &cti, 1, nullptr);
    bind_graphics_pipeline(pass, pipeline);
    BufferBinding vbb{vb, 0};
    TextureSamplerBinding tsb{white, sampler};
    // 24 floats: 16 for the matrix, 4 for the uv rectangle and 4 for the flags, which stay zero.
    float vertex_block[24] = {};
    float fragment_block[16] = {1, 1, 1, 0.5f};
    for (int i = 0; i < draws; ++i) {
      // A grid of 40 columns, and 25 rows for 1,000 draws; i / 40 is an integer division. Draw 999
      // is column 39, row 24: x = 39 / 20 - 1 = 0.95 and y = 24 / 12.5 - 1 = 0.92.
      float x = float(i % 40) / 20.0f - 1.0f, y = float(i / 40) / 12.5f - 1.0f;
      // mvp (column-major): scale 0.05, translate (x, y); uv rect; flags.
      vertex_block[0] = vertex_block[5] = 0.05f;
      vertex_block[10] = vertex_block[15] = 1.0f;
      vertex_block[12] = x;
      vertex_block[13] = y;
      vertex_block[16] = 0;
      vertex_block[17] = 0;
      vertex_block[18] = vertex_block[19] = 1;
      // Cycles through seven values, so neighbouring draws push different fragment data.
      fragment_block[0] = float(i % 7) / 7.0f;
      push_vertex_uniform_data(cb, 0, vertex_block, sizeof vertex_block);
      push_fragment_uniform_data(cb, 0, fragment_block, sizeof fragment_block);
      // The bindings are the same for each sprite but are set again inside the loop, so their cost
      // is part of the per-draw figure.
      bind_vertex_buffers(pass, 0, &vbb, 1);
      bind_index_buffer(pass, {ib, 0}, IndexElementSize::Bits16);
      bind_fragment_samplers(pass, 0, &tsb, 1);
      draw_indexed_primitives(pass, 6, 1, 0, 0, 0);
    }
    end_render_pass(pass);
    device->submit(cb);
    // The span ends once submit returns; nothing here waits for the GPU to finish the frame.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

void BM_FrameOf1000DrawsWithUniformPushes(benchmark::State& state) {
  Scene scene;
  if (!scene.init()) {
    state.SkipWithError("no Vulkan device");
    return;
  }
  // Three frames run before the loop, so first-use costs stay out of the result.
  for (int i = 0; i < 3; ++i) scene.frame(1000);
  // frame() supplies the iteration's time, which is why the registration needs UseManualTime.
  for (auto _ : state) state.SetIterationTime(scene.frame(1000));
  state.counters["draws_per_s"] = benchmark::Counter(1000.0 * state.iterations(), benchmark::Counter::kIsRate);
  scene.device->wait_for_idle();
}
BENCHMARK(BM_FrameOf1000DrawsWithUniformPushes)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same frame, wall clock including the wait for the GPU (lavapipe
// rasterises on the CPU, so this is mostly its cost, not the layer's).
void BM_FrameOf1000DrawsWallClock(benchmark::State& state) {
  Scene scene;
  if (!scene.init()) {
    state.SkipWithError("no Vulkan device");
    return;
  }
  // The returned seconds are dropped: the library's own clock covers the whole call, including the
  // wait for a swapchain image.
  for (auto _ : state) scene.frame(1000);
  scene.device->wait_for_idle();
}
BENCHMARK(BM_FrameOf1000DrawsWallClock)->Unit(benchmark::kMillisecond);

// Map (cycling), fill, upload to a 1024 x 1024 RGBA8 texture, submit and
// wait: bytes per second through the whole path.
void BM_TextureUpload(benchmark::State& state) {
  Scene scene;
  if (!scene.init()) {
    state.SkipWithError("no Vulkan device");
    return;
  }
  Device& d = *scene.device;
  const uint32_t side = static_cast<uint32_t>(state.range(0));
  // Four bytes a texel: side 256 gives 262,144 bytes and side 1024 gives 4,194,304.
  const uint32_t bytes = side * side * 4;
  TextureCreateInfo ti;
  ti.usage = TextureUsage::Sampler;
  ti.width = ti.height = side;
  Texture t = d.create_texture(ti);
  TransferBuffer tb = d.create_transfer_buffer({TransferBufferUsage::Upload, bytes});
  std::vector<uint8_t> pixels(bytes, 0x5a);
  for (auto _ : state) {
    void* p = d.map_transfer_buffer(tb, true);
    std::memcpy(p, pixels.data(), bytes);
    d.unmap_transfer_buffer(tb);
    CommandBuffer* cb = d.acquire_command_buffer();
    CopyPass* cp = begin_copy_pass(cb);
    TextureRegion r;
    r.texture = t;
    r.w = r.h = side;
    upload_to_texture(cp, {tb, 0, 0, 0}, r, true);
    end_copy_pass(cp);
    // The fence is waited on in each iteration, so only one upload is in flight and the time
    // includes the GPU's copy.
    Fence f = d.submit_and_acquire_fence(cb);
    d.wait_for_fences(true, &f, 1);
    d.release_fence(f);
  }
  // The product is formed in 64 bits; 1,024 uploads of 4 MiB already reach 2^32 bytes.
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
BENCHMARK(BM_TextureUpload)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

// Buffer uploads without waiting (cycled), as per-frame vertex data goes.
void BM_BufferUploadCycled(benchmark::State& state) {
  Scene scene;
  if (!scene.init()) {
    state.SkipWithError("no Vulkan device");
    return;
  }
  Device& d = *scene.device;
  // 4 MiB, the same amount as the 1024 x 1024 texture case, so the two throughputs can be set side
  // by side.
  const uint32_t bytes = 4u << 20;
  Buffer b = d.create_buffer({BufferUsage::Vertex, bytes, "stream"});
  TransferBuffer tb = d.create_transfer_buffer({TransferBufferUsage::Upload, bytes});
  std::vector<uint8_t> data(bytes, 0x33);
  for (auto _ : state) {
    void* p = d.map_transfer_buffer(tb, true);
    std::memcpy(p, data.data(), bytes);
    d.unmap_transfer_buffer(tb);
    CommandBuffer* cb = d.acquire_command_buffer();
    CopyPass* cp = begin_copy_pass(cb);
    // Nothing waits between iterations, so an earlier copy may still be pending. Cycling both the
    // transfer buffer and the target avoids overwriting data that is in use.
    upload_to_buffer(cp, {tb, 0}, {b, 0, bytes}, true);
    end_copy_pass(cp);
    d.submit(cb);
  }
  // Outside the timed loop: the throughput covers filling, recording and submitting, not the
  // draining of the last copies.
  d.wait_for_idle();
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
BENCHMARK(BM_BufferUploadCycled)->Unit(benchmark::kMillisecond);

}  // namespace
