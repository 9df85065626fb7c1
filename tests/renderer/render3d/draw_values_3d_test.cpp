// The per-draw value functions: blend code, quantising and the phase hash,
// wind sway, sway weights, UV scrolling; and the one-shot GPU buffer upload.
#include "renderer/render3d/draw_values_3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "gpu/commands.h"
#include "gpu/device.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

// Checks the per-draw value functions with tables of inputs and expected results, most rows
// standing for one rule or one odd input such as NaN, an overflow or an unknown kind. These tests
// are pure CPU work and share nothing but the two constants below. The upload tests at the end use
// a fixture that opens a small headless GPU device and captures the log; they are skipped where no
// device can be created.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(DrawValues3D, BlendCodeOnlyForBlendedDraws) {
  struct Case {
    uint8_t alpha_class;
    int blend;
    float code;
  };
  // Class 2 expects blend + 1, so blend 3 gives 4; values outside 0 to 3, here 7 and -1, fall back
  // to 1. Class 1 gives 0 even with blend 3 set.
  const Case cases[] = {{0, 0, 0.0f}, {1, 3, 0.0f}, {2, 0, 1.0f}, {2, 1, 2.0f},
                        {2, 2, 3.0f}, {2, 3, 4.0f}, {2, 7, 1.0f}, {2, -1, 1.0f}};
  for (const Case& c : cases) {
    EXPECT_EQ(mode_code_for_kind(c.alpha_class, c.blend), c.code) << int(c.alpha_class) << " " << c.blend;
  }
}

TEST(DrawValues3D, QuantiseClampsAndZeroesNonFinite) {
  struct Case {
    double x;
    int32_t q;
  };
  // The result is floor(x * 256) held to the int32 range: -0.001 * 256 = -0.256 goes down to -1,
  // where truncation would give 0. Infinities become 0 and are not clamped to an end.
  const Case cases[] = {{std::nan(""), 0},  {std::numeric_limits<double>::infinity(), 0},
                        {-std::numeric_limits<double>::infinity(), 0},
                        {1e12, 2147483647}, {-1e12, -2147483647 - 1}, {-0.001, -1}, {1.0, 256}, {0.00390625, 1}};
  for (const Case& c : cases) EXPECT_EQ(quantize_256(c.x), c.q) << c.x;
}

TEST(DrawValues3D, HashAngleIsStablePerCellAndInRange) {
  // 1.001 * 256 = 256.256 and 2.001 * 256 = 512.256 floor to 256 and 512, the same cell as 1 and
  // 2, so a tiny move keeps the phase.
  EXPECT_EQ(hash_angle_2d(1.0f, 2.0f), hash_angle_2d(1.001f, 2.001f));
  // Swapping x and z must change the angle, so the hash cannot combine the two symmetrically.
  EXPECT_NE(hash_angle_2d(1.0f, 2.0f), hash_angle_2d(2.0f, 1.0f));
  EXPECT_EQ(hash_angle_2d(kNaN, kNaN), hash_angle_2d(0.0f, 0.0f));
  // The finalised hash's top 24 bits as a fraction of a turn.
  const struct {
    float x, z, angle;
  } known[] = {{0.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 1.8436697f}, {3.0f, -7.0f, 5.2439885f}, {123.5f, -77.25f, 2.1056077f}};
  for (const auto& k : known) EXPECT_FLOAT_EQ(hash_angle_2d(k.x, k.z), k.angle) << k.x << ", " << k.z;
  const float inputs[][2] = {{0, 0}, {kNaN, 3}, {kInf, -kInf}, {-1e9f, 1e9f}, {123.5f, -77.25f}, {0.1f, 0.2f}};
  for (const auto& in : inputs) {
    const float a = hash_angle_2d(in[0], in[1]);
    EXPECT_GE(a, 0.0f);
    EXPECT_LT(a, 6.2831855f);
  }
}

TEST(DrawValues3D, SwayOffsetFollowsTheWind) {
  struct Case {
    const char* name;
    float amplitude, frequency, phase, dir_x, dir_z, strength;
    double time;
    Vec3d expect;
  };
  // The swing is amplitude * strength * sin(2 pi * frequency * time + phase) along the direction,
  // phase in radians. In the second row 0.5 * 2 * sin(2.5 pi) = 1, which gives 0.6 and 0.8. The
  // negative amplitude row sits at the sine's peak, so its zero comes from the amplitude and not
  // from the time.
  const Case cases[] = {
      {"quarter period", 0.08f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.25, {0.08, 0.0, 0.0}},
      {"along the direction", 0.5f, 1.0f, 0.0f, 0.6f, 0.8f, 2.0f, 1.25, {0.6, 0.0, 0.8}},
      {"phase shifts the swing", 0.1f, 1.0f, 1.5707963f, 1.0f, 0.0f, 1.0f, 0.0, {0.1, 0.0, 0.0}},
      {"no strength", 0.08f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.25, {}},
      {"negative amplitude", -1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.25, {}},
      {"at a zero crossing", 0.08f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0, {}},
  };
  for (const Case& c : cases) {
    SwaySettings3D s;
    s.amplitude = c.amplitude;
    s.frequency = c.frequency;
    s.phase = c.phase;
    const Vec3d v = sway_offset(s, c.dir_x, c.dir_z, c.strength, c.time);
    EXPECT_NEAR(v.x, c.expect.x, 1e-6) << c.name;
    EXPECT_EQ(v.y, 0.0) << c.name;
    EXPECT_NEAR(v.z, c.expect.z, 1e-6) << c.name;
  }
}

TEST(DrawValues3D, SwayWeightByKind) {
  struct Case {
    uint8_t kind;
    float a, b, c, weight;
  };
  // Kind 0 rises with a, kind 1 falls, kind 2 stays at 1 and the unknown kind 9 acts as kind 0;
  // results are held to 0..1. The last row shows that b and c are not the two ends of a ramp,
  // which would give 0.5.
  const Case cases[] = {{0, 0.5f, 0, 1, 0.5f}, {1, 0.5f, 0, 1, 0.5f}, {2, 0.5f, 0, 1, 1.0f},
                        {0, 3.0f, 0, 1, 1.0f}, {1, 3.0f, 0, 1, 0.0f}, {0, -2.0f, 0, 1, 0.0f},
                        {9, 0.25f, 0, 1, 0.25f}, {0, 1.5f, 1.0f, 2.0f, 1.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(sway_weight(c.kind, c.a, c.b, c.c), c.weight) << int(c.kind) << " " << c.a;
  // NaN passes through the clamp. It needs its own check because NaN compares unequal to itself.
  EXPECT_TRUE(std::isnan(sway_weight(0, kNaN, 0, 1)));
  // The pair reads as base and factor: 1 - t for kind 1, a constant 1 for kind 2, plain t for the
  // rest.
  EXPECT_EQ(kind_factor_pair(1), (std::array<float, 2>{1.0f, -1.0f}));
  EXPECT_EQ(kind_factor_pair(2), (std::array<float, 2>{1.0f, 0.0f}));
  EXPECT_EQ(kind_factor_pair(0), (std::array<float, 2>{0.0f, 1.0f}));
  EXPECT_EQ(kind_factor_pair(200), (std::array<float, 2>{0.0f, 1.0f}));
}

TEST(DrawValues3D, ScrollUvWrapsOnlyWhenAsked) {
  const float offset[2] = {0.5f, 0.0f};
  const float speed[2] = {1.0f, -0.25f};
  // Unwrapped, v is 0 - 0.25 * 2.25 = -0.5625. Wrapping subtracts the floor, -1, to give 0.4375,
  // so a negative scroll still lands in 0..1. These values are exact in binary, which allows
  // EXPECT_EQ.
  EXPECT_EQ(scroll_uv(offset, speed, 2.25, true), (std::array<float, 2>{0.75f, 0.4375f}));
  EXPECT_EQ(scroll_uv(offset, speed, 2.25, false), (std::array<float, 2>{2.75f, -0.5625f}));
}

TEST(DrawValues3D, UvAnimatedWhenAnyOffsetOrScrollIsNonZero) {
  DrawParams3D p;
  EXPECT_FALSE(is_vec4_nonzero(p));
  for (int i = 0; i < 4; ++i) {
    for (float v : {0.5f, -0.0001f, kNaN}) {
      // A fresh block each time, so a single non-zero component has to be enough.
      DrawParams3D q;
      (i < 2 ? q.uv_offset[i] : q.uv_scroll[i - 2]) = v;
      EXPECT_TRUE(is_vec4_nonzero(q)) << i << " " << v;
    }
  }
  // Negative zero compares equal to zero and must not count as animation.
  p.uv_offset[0] = -0.0f;
  EXPECT_FALSE(is_vec4_nonzero(p));
}

TEST(DrawValues3D, NonNegativeParamsReadNegativesAsZero) {
  UniformBlock3D<192> block;
  // Dirties the fourth float first, so the zero expected at 188 proves that the copy writes it.
  block.set(188, 7.0f);
  const float rgb[3] = {0.5f, -1.0f, kNaN};
  copy_nonnegative_params(rgb, block);
  EXPECT_EQ(block.at(176), 0.5f);
  EXPECT_EQ(block.at(180), 0.0f);
  EXPECT_EQ(block.at(184), 0.0f);
  EXPECT_EQ(block.at(188), 0.0f);
}

class UploadGpuBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gpu::DeviceDesc desc;
    desc.headless_width = 16;
    desc.headless_height = 16;
    std::string error;
    device = gpu::Device::create(desc, &error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  }
  void TearDown() override {
    // TearDown also runs after a skip in SetUp, when there is no device to wait for.
    if (device) device->wait_for_idle();
    device.reset();
  }
  std::unique_ptr<gpu::Device> device;
  testkit::LogCapture log;
};

TEST_F(UploadGpuBufferTest, UploadsTheDataIntoANewBuffer) {
  const uint32_t data[4] = {1, 2, 3, 0xDEADBEEF};
  gpu::Buffer b = upload_gpu_buffer(*device, data, sizeof(data), "multimesh instances", gpu::BufferUsage::Vertex);
  ASSERT_TRUE(b);
  // Read back on a later command buffer: the upload is there before it runs.
  gpu::TransferBuffer tb = device->create_transfer_buffer({gpu::TransferBufferUsage::Download, sizeof(data)});
  ASSERT_TRUE(tb);
  gpu::CommandBuffer* cb = device->acquire_command_buffer();
  ASSERT_NE(cb, nullptr);
  gpu::CopyPass* copy = gpu::begin_copy_pass(cb);
  gpu::download_from_buffer(copy, {b, 0, sizeof(data)}, {tb, 0});
  gpu::end_copy_pass(copy);
  gpu::Fence fence = device->submit_and_acquire_fence(cb);
  // The download is complete once the fence signals; mapping before that could read stale bytes.
  device->wait_for_fences(true, &fence, 1);
  device->release_fence(fence);
  uint32_t back[4] = {};
  std::memcpy(back, device->map_transfer_buffer(tb, false), sizeof(back));
  device->unmap_transfer_buffer(tb);
  device->release_transfer_buffer(tb);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(back[i], data[i]) << i;
  device->release_buffer(b);
  EXPECT_EQ(log.count("upload"), 0);
}

TEST_F(UploadGpuBufferTest, APastThirtyTwoBitSizeFailsAtSetUp) {
  const uint8_t byte = 0;
  // Widened before the addition, which would otherwise wrap to 0. The source holds one byte, so
  // the call has to refuse the size before it copies.
  const uint64_t too_big = uint64_t{std::numeric_limits<uint32_t>::max()} + 1;
  EXPECT_FALSE(upload_gpu_buffer(*device, &byte, too_big, "skinned mesh", gpu::BufferUsage::Vertex));
  EXPECT_TRUE(log.contains("[render3d] skinned mesh upload setup failed: "));
}

}  // namespace
}  // namespace game
