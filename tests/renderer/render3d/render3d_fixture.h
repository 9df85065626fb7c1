#pragma once
// The 3D renderer's set-up record for tests on the headless device: vertex
// shaders loaded from the build's shader folder, one stem refusable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <iterator>
#include <string>
#include <vector>

#include "gpu/device.h"
#include "renderer/render3d/render3d.h"

namespace game::testkit3d {

inline Render3DSetup headless_setup(gpu::Device* device, const std::string* missing_shader = nullptr) {
  Render3DSetup s;
  s.device = device;
  s.scene_format = gpu::TextureFormat::R16G16B16A16_FLOAT;
  s.vertex_shader = [device, missing_shader](const std::string& stem, gpu::ShaderStage stage, uint32_t samplers,
                                             uint32_t uniform_buffers) -> gpu::Shader {
    if (missing_shader != nullptr && stem == *missing_shader) return {};
    std::ifstream in(TAVRIC_BINARY_DIR "/shaders/" + stem + ".spv", std::ios::binary);
    const std::vector<char> code{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (code.empty()) return {};
    gpu::ShaderCreateInfo info;
    info.code = reinterpret_cast<const uint8_t*>(code.data());
    info.code_size = code.size();
    info.stage = stage;
    info.num_samplers = samplers;
    info.num_uniform_buffers = uniform_buffers;
    return device->create_shader(info);
  };
  // Fragment shaders with the sampler count of their side file, one
  // creation a stem (as the renderer's loader caches them).
  auto cache = std::make_shared<std::map<std::string, gpu::Shader>>();
  s.fragment_shader = [device, missing_shader, cache](const std::string& stem, uint32_t uniform_buffers,
                                                      uint32_t storage_buffers) -> gpu::Shader {
    if (missing_shader != nullptr && stem == *missing_shader) return {};
    auto it = cache->find(stem);
    if (it != cache->end()) return it->second;
    const std::string base = TAVRIC_BINARY_DIR "/shaders/" + stem;
    std::ifstream in(base + ".spv", std::ios::binary);
    const std::vector<char> code{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (code.empty()) return {};
    uint32_t samplers = 0;
    std::ifstream(base + ".samplers") >> samplers;
    gpu::ShaderCreateInfo info;
    info.code = reinterpret_cast<const uint8_t*>(code.data());
    info.code_size = code.size();
    info.stage = gpu::ShaderStage::Fragment;
    info.num_samplers = samplers;
    info.num_uniform_buffers = uniform_buffers;
    info.num_storage_buffers = storage_buffers;
    const gpu::Shader shader = device->create_shader(info);
    (*cache)[stem] = shader;
    return shader;
  };
  return s;
}

// A headless device (the test skips without one) and a 3D renderer torn
// down before the device goes.
class HeadlessRender3DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("TAVRIC_DEBUG_DENY_DEPTH_FORMATS");
    gpu::DeviceDesc desc;
    desc.headless_width = 32;
    desc.headless_height = 32;
    std::string error;
    device = gpu::Device::create(desc, &error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  }
  void TearDown() override {
    ::unsetenv("TAVRIC_DEBUG_DENY_DEPTH_FORMATS");
    r3d.teardown();
    if (device) {
      device->release_texture(color);
      device->wait_for_idle();
    }
    device.reset();
  }

  std::unique_ptr<gpu::Device> device;
  Render3D r3d;
  gpu::Texture color{};
};

}  // namespace game::testkit3d
