#pragma once
// Compute pipelines: the reflection side file the shader build writes beside
// each compute blob ("<stem>.compute.json"), its checks against what the
// engine promises every device, pipeline creation, and the device self-test
// that proves a compute pipeline runs end to end (the device report's
// "compute" entry). Every failure comes back as text; nothing is logged here.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "gpu/types.h"

namespace game {

namespace gpu {
class Device;
}

// The nine counts of a reflection file, in the order of the pipeline
// creation record.
struct ComputeReflection {
  uint32_t samplers = 0;
  uint32_t readonly_storage_textures = 0;
  uint32_t readonly_storage_buffers = 0;
  uint32_t readwrite_storage_textures = 0;
  uint32_t readwrite_storage_buffers = 0;
  uint32_t uniform_buffers = 0;
  uint32_t threadcount_x = 0;
  uint32_t threadcount_y = 0;
  uint32_t threadcount_z = 0;
  bool operator==(const ComputeReflection&) const = default;
};

// True with `out` filled, or false with `error` saying why (without the
// file's path).
bool read_compute_reflection(std::string_view json_text, ComputeReflection& out, std::string& error);
// One required non-negative JSON integer (its low 32 bits).
bool read_reflection_count(const nlohmann::json& object, const char* key, uint32_t& out, std::string& error);
// The creation record for `blob` (which must outlive it), entry point "main".
gpu::ComputePipelineCreateInfo compute_pipeline_info(const std::vector<uint8_t>& blob,
                                                     const ComputeReflection& reflection);

// Reads "<dir><stem>.spv" and "<dir><stem>.compute.json" afresh and creates
// the pipeline, which the caller owns; null with `error` set.
gpu::ComputePipeline create_compute_pipeline(gpu::Device& device, const std::string& shader_dir,
                                             const std::string& stem, std::string& error);

// The self-test: 256 values i * 3 + 7 written by "compute_selftest.comp",
// read back and compared. The report is compact JSON with sorted keys.
inline constexpr const char* kComputeSelftestShader = "compute_selftest.comp";
inline constexpr uint32_t kComputeSelftestValues = 256;
std::array<uint32_t, kComputeSelftestValues> compute_selftest_expected();
std::string compute_selftest_json(gpu::Device& device, const std::string& shader_dir);
// Runs the test with `pipeline`; without one the report carries `error`.
std::string run_compute_selftest(gpu::Device& device, bool available, gpu::ComputePipeline pipeline,
                                 const std::string& error);

}  // namespace game
