// Compute pipelines and the compute self-test (see compute_pipelines.h).
#include "renderer/device/compute_pipelines.h"

#include <SDL.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "assets/asset_read.h"
#include "core/json_line.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "renderer/device/gpu_tiers.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {
namespace {

using nlohmann::json;

constexpr const char* kBlobExtension = ".spv";
constexpr uint32_t kStandardTier = 1;
constexpr uint32_t kMaxUniformBuffers = 4;

std::string quoted(const char* key) { return std::string("\"") + key + "\""; }

}  // namespace

bool read_reflection_count(const json& object, const char* key, uint32_t& out, std::string& error) {
  auto it = object.find(key);
  if (it == object.end()) {
    error = "missing " + quoted(key);
    return false;
  }
  // A whole float (64.0) is refused too: the build writes integers.
  if (it->is_number_unsigned()) {
    out = static_cast<uint32_t>(it->get<uint64_t>());
    return true;
  }
  if (it->is_number_integer() && it->get<int64_t>() >= 0) {
    out = static_cast<uint32_t>(it->get<int64_t>());
    return true;
  }
  error = quoted(key) + " is not a non-negative integer";
  return false;
}

bool read_compute_reflection(std::string_view text, ComputeReflection& out, std::string& error) {
  const json doc = json::parse(text, nullptr, false);
  if (!doc.is_object()) {
    error = "not a JSON object (shadercross -d JSON -t compute writes one)";
    return false;
  }
  ComputeReflection r;
  struct Field {
    const char* key;
    uint32_t ComputeReflection::*member;
  };
  static constexpr Field kFields[] = {
      {"samplers", &ComputeReflection::samplers},
      {"readonly_storage_textures", &ComputeReflection::readonly_storage_textures},
      {"readonly_storage_buffers", &ComputeReflection::readonly_storage_buffers},
      {"readwrite_storage_textures", &ComputeReflection::readwrite_storage_textures},
      {"readwrite_storage_buffers", &ComputeReflection::readwrite_storage_buffers},
      {"uniform_buffers", &ComputeReflection::uniform_buffers},
      {"threadcount_x", &ComputeReflection::threadcount_x},
      {"threadcount_y", &ComputeReflection::threadcount_y},
      {"threadcount_z", &ComputeReflection::threadcount_z},
  };
  for (const Field& f : kFields) {
    if (!read_reflection_count(doc, f.key, r.*f.member, error)) return false;
  }
  if (r.threadcount_x == 0 || r.threadcount_y == 0 || r.threadcount_z == 0) {
    error = "a thread-group dimension is 0";
    return false;
  }
  // Whatever this device is, a shader must fit the standard tier, so a
  // project that runs here runs on every supported device.
  const uint64_t storage = uint64_t{r.readonly_storage_textures} + r.readonly_storage_buffers +
                           r.readwrite_storage_textures + r.readwrite_storage_buffers;
  const uint32_t limit = tier_limits(kStandardTier).storage_resources_per_pipeline;
  if (storage > limit) {
    error = std::to_string(storage) + " storage resources: the standard tier promises at most " +
            std::to_string(limit) + " per pipeline (schemas/gpu_tiers.json, D3D12 resource binding Tier 1)";
    return false;
  }
  if (r.uniform_buffers > kMaxUniformBuffers) {
    error = std::to_string(r.uniform_buffers) + " uniform buffers: SDL_GPU binds at most 4";
    return false;
  }
  out = r;
  return true;
}

gpu::ComputePipelineCreateInfo compute_pipeline_info(const std::vector<uint8_t>& blob, const ComputeReflection& r) {
  gpu::ComputePipelineCreateInfo info;
  info.code = blob.data();
  info.code_size = blob.size();
  info.entrypoint = "main";
  info.format = gpu::ShaderFormat::SPIRV;
  info.num_samplers = r.samplers;
  info.num_readonly_storage_textures = r.readonly_storage_textures;
  info.num_readonly_storage_buffers = r.readonly_storage_buffers;
  info.num_readwrite_storage_textures = r.readwrite_storage_textures;
  info.num_readwrite_storage_buffers = r.readwrite_storage_buffers;
  info.num_uniform_buffers = r.uniform_buffers;
  info.threadcount_x = r.threadcount_x;
  info.threadcount_y = r.threadcount_y;
  info.threadcount_z = r.threadcount_z;
  return info;
}

gpu::ComputePipeline create_compute_pipeline(gpu::Device& device, const std::string& shader_dir,
                                             const std::string& stem, std::string& error) {
  const std::string blob_path = shader_dir + stem + kBlobExtension;
  // Both files come through the asset service, so a shipped game's pack
  // (or the override folder) holds them as well as the shader folder.
  const std::vector<uint8_t> blob = read_blob_bytes(blob_path);
  if (blob.empty()) {
    error = "cannot read " + blob_path +
            " (a compute shader is built for the standard tier's formats only: CMakeLists.txt "
            "compile_hlsl_compute_shader)";
    return {};
  }
  const std::string reflection_path = shader_dir + stem + ".compute.json";
  std::vector<uint8_t> text;
  if (!read_asset_bytes(reflection_path, text)) {
    error = "cannot read " + reflection_path;
    return {};
  }
  ComputeReflection reflection;
  std::string why;
  if (!read_compute_reflection(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), reflection,
                               why)) {
    error = reflection_path + ": " + why;
    return {};
  }
  gpu::ComputePipeline pipeline = device.create_compute_pipeline(compute_pipeline_info(blob, reflection));
  if (!pipeline) {
    error = "CreateGPUComputePipeline (" + stem + "): " + device.error();
    return {};
  }
  return pipeline;
}

gpu::ComputePipeline SDLGpuRenderer::create_compute_pipeline(gpu::Device& device, const std::string& shader_dir,
                                                             const std::string& stem, std::string& error) {
  return game::create_compute_pipeline(device, shader_dir, stem, error);
}

std::array<uint32_t, kComputeSelftestValues> compute_selftest_expected() {
  std::array<uint32_t, kComputeSelftestValues> out{};
  for (uint32_t i = 0; i < kComputeSelftestValues; ++i) out[i] = i * 3 + 7;
  return out;
}

namespace {

std::string selftest_report(bool available, const std::string* error, const uint32_t* mismatches, const double* ms,
                            bool verified) {
  JsonLine line;
  line.boolean("available", available);
  if (error) line.str("error", *error);
  else line.raw("error", "null");
  if (mismatches) line.integer("mismatches", *mismatches);
  else line.raw("mismatches", "null");
  if (ms) line.num("ms", *ms);
  else line.raw("ms", "null");
  line.str("shader", kComputeSelftestShader);
  line.boolean("verified", verified);
  return line.build();
}

}  // namespace

std::string run_compute_selftest(gpu::Device& device, bool available, gpu::ComputePipeline pipeline,
                                 const std::string& error_in) {
  if (!pipeline) return selftest_report(available, &error_in, nullptr, nullptr, false);
  constexpr uint32_t kBytes = kComputeSelftestValues * 4;
  const uint64_t start = SDL_GetPerformanceCounter();
  std::string error;
  bool verified = false;
  bool have_mismatches = false;
  uint32_t mismatches = 0;

  gpu::Buffer values = device.create_buffer({gpu::BufferUsage::ComputeStorageWrite, kBytes, "compute_selftest"});
  gpu::TransferBuffer download = device.create_transfer_buffer({gpu::TransferBufferUsage::Download, kBytes});
  gpu::CommandBuffer* cb = (values && download) ? device.acquire_command_buffer() : nullptr;
  if (!values || !download || !cb) {
    error = "buffers / command buffer: " + device.error();
  } else {
    const gpu::StorageBufferReadWriteBinding rw{values, false};
    gpu::ComputePass* pass = gpu::begin_compute_pass(cb, nullptr, 0, &rw, 1);
    if (pass) {
      gpu::bind_compute_pipeline(pass, pipeline);
      const uint32_t params[4] = {kComputeSelftestValues, 3, 7, 0};
      gpu::push_compute_uniform_data(cb, 0, params, sizeof params);
      gpu::dispatch_compute(pass, 4, 1, 1);
      gpu::end_compute_pass(pass);
      gpu::CopyPass* copy = gpu::begin_copy_pass(cb);
      gpu::download_from_buffer(copy, {values, 0, kBytes}, {download, 0});
      gpu::end_copy_pass(copy);
    } else {
      error = "BeginGPUComputePass: " + device.error();
    }
    gpu::Fence fence = device.submit_and_acquire_fence(cb);
    if (fence) {
      if (!device.wait_for_fences(true, &fence, 1) && error.empty()) error = "WaitForGPUFences: " + device.error();
      device.release_fence(fence);
    } else if (error.empty()) {
      error = "SubmitGPUCommandBufferAndAcquireFence: " + device.error();
    }
    if (error.empty()) {
      const void* mapped = device.map_transfer_buffer(download, false);
      if (!mapped) {
        error = "MapGPUTransferBuffer: " + device.error();
      } else {
        std::array<uint32_t, kComputeSelftestValues> got{};
        std::memcpy(got.data(), mapped, kBytes);
        device.unmap_transfer_buffer(download);
        const auto expected = compute_selftest_expected();
        for (uint32_t i = 0; i < kComputeSelftestValues; ++i) mismatches += got[i] != expected[i] ? 1 : 0;
        have_mismatches = true;
        verified = mismatches == 0;
        if (!verified) {
          error = std::to_string(mismatches) + " of " + std::to_string(kComputeSelftestValues) +
                  " values differ from i * 3 + 7";
        }
      }
    }
  }
  if (download) device.release_transfer_buffer(download);
  if (values) device.release_buffer(values);
  const double ms = static_cast<double>(SDL_GetPerformanceCounter() - start) * 1000.0 /
                    static_cast<double>(SDL_GetPerformanceFrequency());
  return selftest_report(available, error.empty() ? nullptr : &error, have_mismatches ? &mismatches : nullptr, &ms,
                         verified);
}

std::string compute_selftest_json(gpu::Device& device, const std::string& shader_dir) {
  const char* driver = device.driver_name() ? device.driver_name() : "";
  if (!tier_limits(device_tier_for_driver(driver)).compute) {
    return run_compute_selftest(device, false, {}, "this device's GPU tier has no compute (schemas/gpu_tiers.json)");
  }
  // The build writes SPIR-V only.
  if ((device.shader_formats() & gpu::ShaderFormat::SPIRV) == 0) {
    return run_compute_selftest(device, true, {}, "the device takes none of the build's shader formats");
  }
  std::string error;
  gpu::ComputePipeline pipeline = create_compute_pipeline(device, shader_dir, kComputeSelftestShader, error);
  std::string report = run_compute_selftest(device, true, pipeline, error);
  if (pipeline) device.release_compute_pipeline(pipeline);
  return report;
}

}  // namespace game
