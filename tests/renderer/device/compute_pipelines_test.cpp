// Compute reflection files and their refusals, pipeline creation from the
// blob and its side file, and the device self-test of the device report.
#include "renderer/device/compute_pipelines.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>

#include "gpu/device.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/temp_dir.h"

namespace game {
namespace {

using nlohmann::json;

// The path ends in a slash because callers append the shader stem to it directly. The temporary
// directories below get their own trailing slash for the same reason.
const char* kEngineShaders = TAVRIC_BINARY_DIR "/shaders/";

// A good reflection with one member replaced (or removed when `value` is null).
std::string reflection_with(const char* key, const char* value) {
  // One storage buffer, one uniform buffer and 64x1x1 threads stay within every limit, so a test
  // that changes one member is refused for that member alone.
  json j = {{"samplers", 0},
            {"readonly_storage_textures", 0},
            {"readonly_storage_buffers", 0},
            {"readwrite_storage_textures", 0},
            {"readwrite_storage_buffers", 1},
            {"uniform_buffers", 1},
            {"threadcount_x", 64},
            {"threadcount_y", 1},
            {"threadcount_z", 1}};
  // A null key leaves the record untouched, which gives the accepted baseline.
  if (key) {
    // The value is JSON text, so its spelling picks the type: 64.0 becomes a float, a quoted 1 a
    // string, and the text null a member that is present but holds null. Only a null pointer
    // removes the member.
    if (value) j[key] = json::parse(value);
    else j.erase(key);
  }
  return j.dump();
}

TEST(ComputeReflection, RefusalsOfBrokenSideFiles) {
  struct Case {
    std::string text;
    const char* error;  // null: accepted
  };
  // The cases keep pointers into this string, so it has to be declared before them and outlive
  // them.
  const std::string kNotObject = "not a JSON object (shadercross -d JSON -t compute writes one)";
  // The limits are tested from both sides. Storage textures and buffers are added up, read-only
  // and read-write together: 0 + 4 + 4 + 0 = 8 is accepted, 1 + 4 + 4 + 0 = 9 is refused. The
  // accepted case also has 12 samplers, which shows that samplers stay out of that sum, and 4
  // uniform buffers, one below the refused 5.
  const Case cases[] = {
      {reflection_with(nullptr, nullptr), nullptr},
      {reflection_with("threadcount_x", "64.0"), "\"threadcount_x\" is not a non-negative integer"},
      {reflection_with("samplers", "-1"), "\"samplers\" is not a non-negative integer"},
      {reflection_with("uniform_buffers", "\"1\""), "\"uniform_buffers\" is not a non-negative integer"},
      {reflection_with("readonly_storage_buffers", "true"),
       "\"readonly_storage_buffers\" is not a non-negative integer"},
      {reflection_with("readwrite_storage_textures", "null"),
       "\"readwrite_storage_textures\" is not a non-negative integer"},
      {"", kNotObject.c_str()},
      {"[1, 2]", kNotObject.c_str()},
      {"{\"samplers\": 0,", kNotObject.c_str()},
      // The first missing key is named even when later checks would fail too.
      {R"({"samplers":0,"readonly_storage_textures":0,"readonly_storage_buffers":0,"readwrite_storage_textures":0,
          "readwrite_storage_buffers":9,"uniform_buffers":7,"threadcount_x":0,"threadcount_y":1})",
       "missing \"threadcount_z\""},
      {reflection_with("threadcount_y", "0"), "a thread-group dimension is 0"},
      {R"({"samplers":12,"readonly_storage_textures":0,"readonly_storage_buffers":4,"readwrite_storage_textures":4,
          "readwrite_storage_buffers":0,"uniform_buffers":4,"threadcount_x":8,"threadcount_y":8,"threadcount_z":1,
          "extra":"ignored"})",
       nullptr},
      {R"({"samplers":0,"readonly_storage_textures":1,"readonly_storage_buffers":4,"readwrite_storage_textures":4,
          "readwrite_storage_buffers":0,"uniform_buffers":0,"threadcount_x":8,"threadcount_y":8,"threadcount_z":1})",
       "9 storage resources: the standard tier promises at most 8 per pipeline (schemas/gpu_tiers.json, D3D12 "
       "resource binding Tier 1)"},
      {reflection_with("uniform_buffers", "5"), "5 uniform buffers: SDL_GPU binds at most 4"},
  };
  for (const Case& c : cases) {
    // A new record and message for each case keep one refusal from leaking into the next.
    ComputeReflection r;
    std::string error;
    const bool ok = read_compute_reflection(c.text, r, error);
    // A null expectation has to be sorted out first, since comparing a std::string with a null
    // pointer is undefined.
    if (c.error == nullptr) {
      EXPECT_TRUE(ok) << c.text << ": " << error;
    } else {
      EXPECT_FALSE(ok) << c.text;
      EXPECT_EQ(error, c.error) << c.text;
    }
  }
}

TEST(ComputeReflection, CountsKeepTheirLowThirtyTwoBitsAndFillTheCreationRecord) {
  ComputeReflection r;
  std::string error;
  // 4294967298 is 2^32 + 2, so the low 32 bits leave 2.
  ASSERT_TRUE(read_compute_reflection(reflection_with("samplers", "4294967298"), r, error)) << error;
  EXPECT_EQ(r.samplers, 2u);
  const std::vector<uint8_t> blob = {1, 2, 3, 4};
  const gpu::ComputePipelineCreateInfo info = compute_pipeline_info(blob, r);
  // Pointer equality shows that the record borrows the blob's bytes instead of copying them, so
  // the blob must stay alive until the pipeline has been created.
  EXPECT_EQ(info.code, blob.data());
  EXPECT_EQ(info.code_size, 4u);
  EXPECT_STREQ(info.entrypoint, "main");
  EXPECT_EQ(info.num_samplers, 2u);
  EXPECT_EQ(info.num_readwrite_storage_buffers, 1u);
  EXPECT_EQ(info.num_uniform_buffers, 1u);
  EXPECT_EQ(info.threadcount_x, 64u);
  EXPECT_EQ(info.threadcount_z, 1u);
}

TEST(ComputeSelftest, ExpectedValuesAreITimesThreePlusSeven) {
  const auto expected = compute_selftest_expected();
  // 0 * 3 + 7 = 7, 1 * 3 + 7 = 10, and the last of the 256 values is 255 * 3 + 7 = 772.
  EXPECT_EQ(expected[0], 7u);
  EXPECT_EQ(expected[1], 10u);
  EXPECT_EQ(expected[255], 772u);
}

class ComputeDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gpu::DeviceDesc desc;
    desc.headless_width = 16;
    desc.headless_height = 16;
    std::string error;
    device = gpu::Device::create(desc, &error);
    // A skip in SetUp keeps the test body from running, so the tests can dereference the device
    // without checking it.
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  }
  std::unique_ptr<gpu::Device> device;
};

// The steps share one directory and build on each other: each repairs the previous failure and
// sets up the next, so their order matters.
TEST_F(ComputeDeviceTest, PipelineCreationReadsTheBlobThenItsReflection) {
  testkit::TempDir dir;
  const std::string d = dir.path().string() + "/";
  std::string error;
  // No blob: said before the reflection is looked at.
  dir.write("c.comp.compute.json", "[]");
  EXPECT_FALSE(SDLGpuRenderer::create_compute_pipeline(*device, d, "c.comp", error));
  EXPECT_EQ(error, "cannot read " + d +
                       "c.comp.spv (a compute shader is built for the standard tier's formats only: CMakeLists.txt "
                       "compile_hlsl_compute_shader)");
  // A real blob with its side file removed leaves the reflection as the only thing that can fail.
  std::filesystem::copy_file(std::string(kEngineShaders) + "compute_selftest.comp.spv", d + "c.comp.spv");
  std::filesystem::remove(d + "c.comp.compute.json");
  EXPECT_FALSE(SDLGpuRenderer::create_compute_pipeline(*device, d, "c.comp", error));
  EXPECT_EQ(error, "cannot read " + d + "c.comp.compute.json");
  dir.write("c.comp.compute.json", reflection_with("uniform_buffers", "5"));
  EXPECT_FALSE(SDLGpuRenderer::create_compute_pipeline(*device, d, "c.comp", error));
  EXPECT_EQ(error, d + "c.comp.compute.json: 5 uniform buffers: SDL_GPU binds at most 4");
  // A blob the device refuses names the stem.
  dir.write("junk.comp.spv", "not spir-v at all");
  // The reflection is valid here, so the refusal can only come from creating the pipeline.
  dir.write("junk.comp.compute.json", reflection_with(nullptr, nullptr));
  EXPECT_FALSE(SDLGpuRenderer::create_compute_pipeline(*device, d, "junk.comp", error));
  // Only the prefix is compared, because the rest of the message is the device's own text.
  EXPECT_EQ(error.rfind("CreateGPUComputePipeline (junk.comp): ", 0), 0u) << error;
  // The good pair gives a pipeline the caller owns.
  dir.write("c.comp.compute.json", reflection_with(nullptr, nullptr));
  // Clears the text of the last refusal, so a failure here prints only its own message.
  error.clear();
  gpu::ComputePipeline p = SDLGpuRenderer::create_compute_pipeline(*device, d, "c.comp", error);
  EXPECT_TRUE(p) << error;
  // The handle does not release itself; it goes back while the fixture's device still exists.
  device->release_compute_pipeline(p);
}

TEST_F(ComputeDeviceTest, TheSelfTestRunsOnTheDevice) {
  const json good = json::parse(compute_selftest_json(*device, kEngineShaders));
  EXPECT_EQ(good["available"], true);
  EXPECT_TRUE(good["error"].is_null()) << good.dump();
  EXPECT_EQ(good["mismatches"], 0);
  EXPECT_TRUE(good["ms"].is_number());
  EXPECT_GE(good["ms"].get<double>(), 0.0);
  EXPECT_EQ(good["shader"], "compute_selftest.comp");
  EXPECT_EQ(good["verified"], true);

  // These shaders load and run but give wrong results, so the failure shows up in the comparison
  // and not as a read error. All 256 values have to differ.
  const json wrong = json::parse(compute_selftest_json(*device, TAVRIC_WRONG_SELFTEST_SHADERS));
  EXPECT_EQ(wrong["verified"], false);
  EXPECT_EQ(wrong["mismatches"], 256);
  EXPECT_EQ(wrong["error"], "256 of 256 values differ from i * 3 + 7");

  testkit::TempDir empty;
  const json missing = json::parse(compute_selftest_json(*device, empty.path().string() + "/"));
  // Available describes the device and not the outcome: it stays true when the shader files cannot
  // be read.
  EXPECT_EQ(missing["available"], true);
  EXPECT_EQ(missing["verified"], false);
  // Null means nothing was compared or timed; a 0 here would read like a perfect match.
  EXPECT_TRUE(missing["mismatches"].is_null());
  EXPECT_TRUE(missing["ms"].is_null());
  EXPECT_EQ(missing["error"].get<std::string>().rfind("cannot read ", 0), 0u);

  // A tier without compute: the report the capability table shows.
  EXPECT_EQ(run_compute_selftest(*device, false, {}, "this device's GPU tier has no compute (schemas/gpu_tiers.json)"),
            "{\"available\":false,\"error\":\"this device's GPU tier has no compute (schemas/gpu_tiers.json)\","
            "\"mismatches\":null,\"ms\":null,\"shader\":\"compute_selftest.comp\",\"verified\":false}");
}

}  // namespace
}  // namespace game
