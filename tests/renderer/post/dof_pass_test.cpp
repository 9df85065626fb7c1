// The depth-of-field pass object on its own: the parameters and their
// reasons, the 96-byte block, the repeat count, the statistics member, and
// the frame body against recording callbacks (which passes run with which
// textures, the once-only line, the target released while undeclared).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "gpu/device.h"
#include "renderer/post/dof_pass.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

// A declared, enabled tilt-shift setting that is complete as it stands. Mode and band are declared
// through separate flags, so a test can clear one flag to make exactly that gap. Blur, band
// numbers and zones keep their defaults; the default blur is the 6.4 that later expectations rely
// on.
DofSettings tilt_shift() {
  DofSettings s;
  s.declared = true;
  s.enabled = true;
  s.has_mode = true;
  s.mode = DofMode::tilt_shift;
  s.has_band = true;
  return s;
}

// Depth mode needs at least one zone and no band, so the band flag is cleared and the far zone
// switched on. Clearing far_enabled again gives the depth_without_far_or_near gap.
DofSettings depth_mode() {
  DofSettings s = tilt_shift();
  s.mode = DofMode::depth;
  s.has_band = false;
  s.far_enabled = true;
  return s;
}

// The pixel scale of 1 makes radius_px equal to the blur setting, so the expected radii can be
// read straight from the settings. Passing false removes the depth alone and leaves the 3D view in
// place.
DofFrameContext frame_3d(bool depth = true) {
  DofFrameContext f;
  f.has_3d = 1;
  f.depth_readable = depth ? 1 : 0;
  f.pixel_scale = 1.0f;
  f.target_width = 320;
  f.target_height = 180;
  f.viewport = {0, 0, 320, 180};
  return f;
}

// Walks the checks that can keep the pass from running. Apart from the disabled and incomplete
// row, each inactive row spoils one thing in a setup that would otherwise be active, so the reason
// can be tied to that one change.
TEST(DofParamsTest, ReasonsComeInTheirOrder) {
  struct Case {
    const char* what;
    DofSettings settings;
    DofFrameContext frame;
    DofReason reason;
    DofStatus gap;
    float radius_px;
  };
  DofSettings undeclared = tilt_shift();
  // The blur is still 6.4 here, yet the expected radius is 0: undeclared settings report no radius
  // at all.
  undeclared.declared = false;
  DofSettings blur0 = tilt_shift();
  blur0.blur = 0.0f;
  DofSettings blur4 = tilt_shift();
  blur4.blur = 4.0f;
  DofFrameContext tenth = frame_3d();
  // With blur 4 this gives 4 x 0.1 = 0.4 px, under the half-pixel limit. The reason is blur_zero,
  // but the radius is still reported as 0.4 and not rounded down to 0.
  tenth.pixel_scale = 0.1f;
  DofFrameContext negative = frame_3d();
  // The plain product would be 6.4 x -2 = -12.8 px. The expected radius is 0, so a negative result
  // must be clamped before it is reported.
  negative.pixel_scale = -2.0f;
  // Two faults at once: the disabled check has to win over the missing mode, and the gap then
  // stays complete because completeness is reported for the incomplete reason alone.
  DofSettings off_incomplete;  // declared, disabled, and no mode at all
  off_incomplete.declared = true;
  DofSettings no_mode = tilt_shift();
  no_mode.has_mode = false;
  DofSettings no_band = tilt_shift();
  no_band.has_band = false;
  DofSettings no_zone = depth_mode();
  no_zone.far_enabled = false;
  DofFrameContext half_px = frame_3d();
  // A viewport less than one pixel wide or tall counts as having no 3D, even though has_3d is set
  // and the size is above zero. The 0.9 height below tests the other axis.
  half_px.viewport[2] = 0.5f;
  DofFrameContext flat = frame_3d();
  flat.viewport[3] = 0.9f;
  DofFrameContext no_3d = frame_3d();
  no_3d.has_3d = 0;
  DofFrameContext no_target = frame_3d();
  no_target.target_height = 0;
  DofFrameContext scale2 = frame_3d();
  scale2.pixel_scale = 2.0f;
  DofSettings blur1 = tilt_shift();
  blur1.blur = 1.0f;
  DofFrameContext half_scale = frame_3d();
  // 1 x 0.5 is exactly 0.5 px, the smallest radius that is still active. A comparison that also
  // rejected equality would fail this row.
  half_scale.pixel_scale = 0.5f;
  const Case cases[] = {
      {"not declared", undeclared, frame_3d(), DofReason::not_declared, DofStatus::complete, 0.0f},
      {"blur 0", blur0, frame_3d(), DofReason::blur_zero, DofStatus::complete, 0.0f},
      {"radius 0.4", blur4, tenth, DofReason::blur_zero, DofStatus::complete, 0.4f},
      {"radius exactly 0.5 blurs", blur1, half_scale, DofReason::active, DofStatus::complete, 0.5f},
      {"negative pixel scale", tilt_shift(), negative, DofReason::blur_zero, DofStatus::complete, 0.0f},
      {"disabled, incomplete", off_incomplete, frame_3d(), DofReason::disabled, DofStatus::complete, 6.4f},
      {"no mode", no_mode, frame_3d(), DofReason::incomplete, DofStatus::no_mode, 6.4f},
      {"tilt-shift without band", no_band, frame_3d(), DofReason::incomplete, DofStatus::tilt_shift_without_band,
       6.4f},
      {"depth without zone", no_zone, frame_3d(), DofReason::incomplete, DofStatus::depth_without_far_or_near, 6.4f},
      {"0.5-px viewport", tilt_shift(), half_px, DofReason::no_3d, DofStatus::complete, 6.4f},
      {"0.9-px-tall viewport", tilt_shift(), flat, DofReason::no_3d, DofStatus::complete, 6.4f},
      {"no 3D", tilt_shift(), no_3d, DofReason::no_3d, DofStatus::complete, 6.4f},
      {"no target", tilt_shift(), no_target, DofReason::no_3d, DofStatus::complete, 6.4f},
      {"depth mode without depth", depth_mode(), frame_3d(false), DofReason::depth_unreadable, DofStatus::complete,
       6.4f},
      {"tilt-shift without depth", tilt_shift(), frame_3d(false), DofReason::active, DofStatus::complete, 6.4f},
      {"depth mode", depth_mode(), scale2, DofReason::active, DofStatus::complete, 12.8f},
  };
  for (const Case& c : cases) {
    // Reason, gap and radius are checked for each row because they vary separately: a disabled
    // effect still reports its 6.4 px radius.
    const DofParams p = compute_dof_params(c.settings, c.frame);
    EXPECT_EQ(p.reason, c.reason) << c.what;
    EXPECT_EQ(p.gap, c.gap) << c.what;
    EXPECT_FLOAT_EQ(p.radius_px, c.radius_px) << c.what;
    if (p.reason != DofReason::active) {
      // An inactive result must not carry half-filled uniforms, so each float of the block is
      // compared with zero.
      for (float v : p.block) EXPECT_EQ(v, 0.0f) << c.what << ": the block is zero unless active";
    }
  }
}

// Reads one float by its byte offset, the way the shader's layout addresses it. The offset must be
// at most 92, since four bytes are read from a 96-byte copy. The memcpy calls avoid alignment and
// aliasing trouble.
float block_float(const DofParams& p, size_t offset) {
  unsigned char bytes[96];
  std::memcpy(bytes, p.block.data(), sizeof bytes);
  float v;
  std::memcpy(&v, bytes + offset, sizeof v);
  return v;
}

TEST(DofParamsTest, TheBlockHoldsTheFrameAndTheSettingsAtTheirOffsets) {
  // The values are chosen to differ from the defaults, so a setting that was never copied into the
  // block shows up as a wrong number.
  DofSettings depth = depth_mode();
  depth.near_enabled = true;
  depth.far_distance = 30.0f;
  depth.far_transition = 7.5f;
  depth.near_distance = 1.5f;
  depth.near_transition = 0.25f;
  depth.blur = 3.0f;
  DofFrameContext ortho = frame_3d();
  // The viewport is offset and smaller than the 400 x 200 target, which keeps the two sizes apart:
  // offsets 8 and 12 must hold 256 and 128, while 16 and 20 hold 1/400 and 1/200.
  ortho.viewport = {16, 8, 256, 128};
  ortho.target_width = 400;
  ortho.target_height = 200;
  // Offset 24 holds the radius in pixels, not the raw blur: 3 x 2 = 6. The tilt-shift case has
  // scale 1 and so expects 6.4.
  ortho.pixel_scale = 2.0f;
  ortho.near = 0.5f;
  ortho.far = 500.0f;
  ortho.orthographic = 1;
  DofSettings band = tilt_shift();
  band.band_center = 0.6f;
  band.band_width = 0.12f;
  band.band_feather = 0.3f;
  struct Case {
    const char* what;
    DofSettings settings;
    DofFrameContext frame;
    std::vector<std::pair<size_t, float>> values;  // byte offset, value
  };
  // Settings the mode does not use are written all the same. The depth case has no declared band
  // but expects the band defaults 0.5, 0.1 and 0.25; the tilt-shift case has both zones off (0 at
  // 48 and 64) but expects their default distances and transitions.
  const Case cases[] = {
      {"depth, orthographic, both zones",
       depth,
       ortho,
       {{0, 16},     {4, 8},      {8, 256},  {12, 128}, {16, 1.0f / 400}, {20, 1.0f / 200}, {24, 6},     {28, 1},
        {32, 0.5f},  {36, 500},   {40, 1},   {44, 0},   {48, 1},          {52, 30},         {56, 7.5f},  {60, 0},
        {64, 1},     {68, 1.5f},  {72, 0.25f}, {76, 0}, {80, 0.5f},       {84, 0.1f},       {88, 0.25f}, {92, 0}}},
      {"tilt-shift, perspective, no zones",
       band,
       frame_3d(false),
       {{0, 0},    {4, 0},     {8, 320},  {12, 180}, {16, 1.0f / 320}, {20, 1.0f / 180}, {24, 6.4f}, {28, 0},
        {32, 0.05f}, {36, 200}, {40, 0},   {44, 0},   {48, 0},          {52, 10},         {56, 5},    {60, 0},
        {64, 0},   {68, 2},    {72, 1},   {76, 0},   {80, 0.6f},       {84, 0.12f},      {88, 0.3f}, {92, 0}}},
  };
  for (const Case& c : cases) {
    const DofParams p = compute_dof_params(c.settings, c.frame);
    // An inactive result has a zero block, so without this stop one wrong reason would be buried
    // under many offset failures.
    ASSERT_EQ(p.reason, DofReason::active) << c.what;
    // 24 floats of 4 bytes make up the whole 96-byte block, so the padding at 44, 60, 76 and 92 is
    // checked too.
    ASSERT_EQ(c.values.size(), 24u) << c.what;
    for (const auto& [offset, value] : c.values) EXPECT_FLOAT_EQ(block_float(p, offset), value) << c.what << " @" << offset;
  }
}

// std140 gives every vec4 16 bytes: six vec4 members in this order are the
// block's six groups (viewport at 0, target 16, camera 32, far 48, near 64,
// band 80). Both shaders take two samplers and the one block.
TEST(DofParamsTest, BothShadersDeclareTheBlockAsSixVec4s) {
  // The C++ block and the GLSL block are written separately and nothing in the compiler ties them
  // together. Reading the shader source makes a reordered or retyped member fail here.
  for (const char* shader : {"dof_coc.frag", "dof_gather.frag"}) {
    std::ifstream in(std::string(TAVRIC_SOURCE_DIR) + "/shaders/" + shader);
    ASSERT_TRUE(in) << shader;
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string src = ss.str();
    std::smatch block;
    // The capture runs to the first closing brace, so the block body must not contain nested
    // braces. The source is kept in a named string because the match results point into it.
    ASSERT_TRUE(std::regex_search(src, block, std::regex(R"(layout\(set = 3, binding = 0\) uniform \w+ \{([^}]*)\})")))
        << shader;
    std::vector<std::string> members;
    // The regex iterators refer to this string while they run, so it has to be a named copy that
    // outlives the loop.
    const std::string body = block[1].str();
    const std::regex member(R"((\w+)\s+(\w+);)");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), member); it != std::sregex_iterator(); ++it) {
      EXPECT_EQ((*it)[1].str(), "vec4") << shader << " member " << (*it)[2].str();
      members.push_back((*it)[2].str());
    }
    // Comparing the whole list checks names, count and order together. Order matters because it
    // alone decides the offsets: far_zone is fourth, so it starts at 3 x 16 = 48.
    EXPECT_EQ(members, (std::vector<std::string>{"viewport", "target", "camera", "far_zone", "near_zone", "band"}))
        << shader;
    const std::regex sampler(R"(layout\(set = 2, binding = (\d)\) uniform sampler2D)");
    // The distance between the first match and the end iterator is the number of matches, which
    // must agree with the two samplers the pass asks for when it loads each shader.
    EXPECT_EQ(std::distance(std::sregex_iterator(src.begin(), src.end(), sampler), std::sregex_iterator()), 2)
        << shader;
  }
}

// A null text stands for an unset variable. Text that is no number, zero and negative numbers give
// 1, so the gather still runs once. The last entry is too large for 64 bits and must end at 64
// instead of wrapping round to some small or negative count.
TEST(DofParamsTest, TheRepeatCountIsClampedToOneToSixtyFour) {
  const struct {
    const char* text;
    int32_t repeat;
  } cases[] = {{nullptr, 1}, {"0", 1}, {"abc", 1}, {"-5", 1}, {"1000", 64}, {"3", 3}, {"64", 64},
               {"99999999999999999999", 64}};
  for (const auto& c : cases) EXPECT_EQ(dof_repeat_from_text(c.text), c.repeat) << (c.text ? c.text : "unset");
}

TEST(DofParamsTest, ReasonNames) {
  // Active has an empty name because it is no reason at all; the statistics write null in that
  // case.
  EXPECT_STREQ(dof_reason_name(DofReason::active), "");
  EXPECT_STREQ(dof_reason_name(DofReason::depth_unreadable), "depth_unreadable");
  EXPECT_STREQ(dof_reason_name(DofReason::unavailable), "unavailable");
}

// A pass object whose callbacks record what it asks for. Its shaders,
// pipelines and target are handles no device object has, so releasing them
// through the (real, headless) device is a no-op.
class DofPassTest : public ::testing::Test {
 protected:
  // A repeat value left in the caller's shell would change how many gathers run, so it is cleared
  // before each test and again afterwards. Without a usable device the skip here keeps the test
  // body from running, so the bodies may use the device unchecked.
  void SetUp() override {
    ::unsetenv("TAVRIC_DEBUG_DOF_REPEAT");
    gpu::DeviceDesc desc;
    desc.headless_width = 16;
    desc.headless_height = 16;
    std::string error;
    device = gpu::Device::create(desc, &error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  }
  void TearDown() override { ::unsetenv("TAVRIC_DEBUG_DOF_REPEAT"); }

  // Hands the pass its recording callbacks. A test may call it again on the same pass to pick up a
  // changed environment; the recorded lists are not cleared by that. The device is declared before
  // the pass and so is destroyed after it, which keeps the raw pointer valid.
  void start() {
    DofPassContext c;
    c.device = device.get();
    c.color_format = gpu::TextureFormat::R16G16B16A16_FLOAT;
    c.sampler = gpu::Sampler{900, 3};
    c.load_shader = [this](const char* stem, uint32_t samplers, uint32_t ubos) -> gpu::Shader {
      // Recorded before the missing check, so the list counts attempts, failed ones included. An
      // entry reads stem/samplers/blocks, such as dof_coc.frag/2/1.
      loads.push_back(std::string(stem) + "/" + std::to_string(samplers) + "/" + std::to_string(ubos));
      // An empty handle is how a failed load is told to the pass.
      if (missing.count(stem)) return {};
      return gpu::Shader{900, static_cast<uint32_t>(loads.size())};
    };
    c.create_pipeline = [this](gpu::Shader, const gpu::ColorTargetDescription& t) {
      // Kept in creation order, so index 0 is the coc pipeline and index 1 the gather.
      targets.push_back(t);
      return gpu::GraphicsPipeline{900, static_cast<uint32_t>(targets.size())};
    };
    c.acquire_target = [this](uint32_t w, uint32_t h) -> gpu::Texture {
      // The request is noted even when no texture is handed out.
      acquired.push_back({w, h});
      return no_target ? gpu::Texture{} : kTarget;
    };
    c.release_target = [this] { ++releases; };
    c.run_pass = [this](const DofPass::Pass& p) {
      runs.push_back(p);
      // The uniforms arrive as a bare pointer, so the 24 floats are copied during the call and not
      // read later through the stored pass.
      blocks.emplace_back(static_cast<const float*>(p.uniforms), static_cast<const float*>(p.uniforms) + 24);
      // The run is already in the list, so its zero-based index is size minus one. With
      // fail_run_at = 2 the third call sees size 3 = 2 + 1 and returns false. A failed run is
      // therefore recorded too, and clearing the list restarts the numbering.
      return fail_run_at < 0 || static_cast<int>(runs.size()) != fail_run_at + 1;
    };
    pass.initialize(std::move(c));
  }
  // A full-target 64 x 32 view. Without depth the texture is left as an empty handle, which the
  // pass must take as depth not readable.
  DofFrameView view(bool depth) const {
    DofFrameView v;
    v.scene_color = kColor;
    v.scene_depth = depth ? kDepth : gpu::Texture{};
    v.has_3d = true;
    v.target_width = 64;
    v.target_height = 32;
    v.viewport = {0, 0, 64, 32};
    return v;
  }
  std::vector<std::string> run_names() const {
    std::vector<std::string> out;
    for (const auto& r : runs) out.push_back(r.name);
    return out;
  }

  // The three textures have different handle numbers, so binding one in place of another fails the
  // comparison.
  static constexpr gpu::Texture kColor{901, 1};
  static constexpr gpu::Texture kDepth{902, 1};
  static constexpr gpu::Texture kTarget{903, 1};
  std::unique_ptr<gpu::Device> device;
  DofPass pass;
  std::set<std::string> missing;
  bool no_target = false;
  // Zero-based index into runs of the call that shall fail; negative lets them all succeed.
  int fail_run_at = -1;
  std::vector<std::string> loads;
  std::vector<gpu::ColorTargetDescription> targets;
  std::vector<std::array<uint32_t, 2>> acquired;
  int releases = 0;
  std::vector<DofPass::Pass> runs;
  std::vector<std::vector<float>> blocks;
  testkit::LogCapture log;
};

TEST_F(DofPassTest, TiltShiftWithoutDepthBindsTheColourThenTheTargetInSlotOne) {
  start();
  pass.render(tilt_shift(), view(false));
  EXPECT_EQ(pass.params().reason, DofReason::active);
  EXPECT_FALSE(pass.depth_readable());
  ASSERT_EQ(run_names(), (std::vector<std::string>{"dof.coc", "dof.gather"}));
  const DofPass::Pass& coc = runs[0];
  const DofPass::Pass& gather = runs[1];
  EXPECT_EQ(coc.source0, kColor);
  // The shader declares two samplers, so slot one needs a texture even when there is no depth. The
  // pass repeats its first source there, and the gather does the same with the target.
  EXPECT_EQ(coc.source1, kColor);
  EXPECT_EQ(coc.target, kTarget);
  // The first pass does not need the target's old contents. The gather loads the scene colour
  // instead, because its colour mask leaves alpha unwritten and that alpha has to survive.
  EXPECT_EQ(coc.load, gpu::LoadOp::DontCare);
  EXPECT_EQ(gather.source0, kTarget);
  EXPECT_EQ(gather.source1, kTarget);
  // The result goes back into the scene colour. A pass cannot safely sample the image it is
  // drawing into, which is why the first pass writes to a separate target that the gather reads.
  EXPECT_EQ(gather.target, kColor);
  EXPECT_EQ(gather.load, gpu::LoadOp::Load);
  EXPECT_EQ(coc.source0_ref, (RenderTextureRef{1, 0, 0}));
  EXPECT_EQ(gather.source0_ref, (RenderTextureRef{6, kPoolDofCoc, 0}));
  for (const auto& r : runs) {
    EXPECT_EQ(r.target_width, 64u);
    EXPECT_EQ(r.target_height, 32u);
    // The view gives four numbers; the pass adds the depth range 0 to 1.
    EXPECT_EQ(r.viewport, (std::array<float, 6>{0, 0, 64, 32, 0, 1}));
    EXPECT_EQ(r.uniform_size, 96u);
    EXPECT_EQ(r.sampler, (gpu::Sampler{900, 3}));
  }
  // Both passes get the same block, and it is the one params() reports.
  for (const auto& b : blocks) EXPECT_TRUE(std::equal(b.begin(), b.end(), pass.params().block.begin()));
  EXPECT_EQ(acquired, (std::vector<std::array<uint32_t, 2>>{{64, 32}}));
  EXPECT_EQ(loads, (std::vector<std::string>{"dof_coc.frag/2/1", "dof_gather.frag/2/1"}));
  // Both pipelines write the scene colour's format; the gather keeps alpha.
  ASSERT_EQ(targets.size(), 2u);
  for (const auto& t : targets) {
    EXPECT_EQ(t.format, gpu::TextureFormat::R16G16B16A16_FLOAT);
    EXPECT_FALSE(t.blend_state.enable_blend);
  }
  EXPECT_FALSE(targets[0].blend_state.enable_color_write_mask);
  EXPECT_TRUE(targets[1].blend_state.enable_color_write_mask);
  EXPECT_EQ(targets[1].blend_state.color_write_mask,
            gpu::ColorComponent::R | gpu::ColorComponent::G | gpu::ColorComponent::B);

  // Only the runs are cleared. The load and release counts carry on, so the checks below cover
  // both frames together.
  runs.clear();
  pass.render(depth_mode(), view(true));
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].source1, kDepth);
  EXPECT_EQ(runs[1].source1, kDepth);
  EXPECT_TRUE(pass.depth_readable());
  EXPECT_EQ(loads.size(), 2u) << "pipelines are made once";
  EXPECT_EQ(releases, 0) << "a declared depth of field keeps its target";
}

// Follows a lasting failure through its whole life: first frame, later frames, release and
// recovery.
TEST_F(DofPassTest, AMissingGatherShaderIsSaidOnceAndNotRetriedUntilRelease) {
  missing = {"dof_gather.frag"};
  start();
  pass.render(tilt_shift(), view(false));
  EXPECT_EQ(pass.params().reason, DofReason::unavailable);
  EXPECT_TRUE(pass.coc_shader_loaded());
  EXPECT_FALSE(pass.gather_shader_loaded());
  EXPECT_TRUE(pass.failed());
  EXPECT_TRUE(runs.empty());
  // The shaders are tried before the target is asked for, so a failed pipeline never takes a
  // texture.
  EXPECT_TRUE(acquired.empty());
  ASSERT_EQ(log.count("render.dof.unavailable"), 1);
  std::string line;
  for (const std::string& m : log.messages()) {
    if (m.find("render.dof.unavailable") != std::string::npos) line = m;
  }
  const nlohmann::json j = nlohmann::json::parse(line);
  EXPECT_EQ(j["coc_shader"], true);
  EXPECT_EQ(j["gather_shader"], false);
  EXPECT_EQ(j["pipelines"], false);
  EXPECT_EQ(j["target"], false);
  EXPECT_EQ(j["message"], "the depth of field could not create its GPU objects; the 3D world is drawn without it");
  // The line's members keep their fixed order: code, the four flags, message, fix.
  EXPECT_EQ(line.rfind("{\"code\":\"render.dof.unavailable\",\"coc_shader\":true,\"gather_shader\":false,"
                       "\"pipelines\":false,\"target\":false,\"message\":",
                       0),
            0u)
      << line;
  EXPECT_NE(line.find("\",\"fix\":\"rebuild the engine so build/shaders holds"), std::string::npos) << line;

  const size_t loads_before = loads.size();
  for (int i = 0; i < 3; ++i) pass.render(tilt_shift(), view(false));
  EXPECT_EQ(pass.params().reason, DofReason::unavailable);
  EXPECT_EQ(loads.size(), loads_before) << "not retried";
  EXPECT_EQ(log.count("render.dof.unavailable"), 1);

  // After release the pass tries again, and still says nothing more.
  missing.clear();
  // Release clears the failure and the last result but not the memory of having logged, so the
  // count stays at 1 to the end of the test.
  pass.release();
  EXPECT_FALSE(pass.failed());
  EXPECT_EQ(pass.params().reason, DofReason::not_declared);
  pass.render(tilt_shift(), view(false));
  EXPECT_EQ(pass.params().reason, DofReason::active);
  EXPECT_EQ(run_names(), (std::vector<std::string>{"dof.coc", "dof.gather"}));
  EXPECT_EQ(log.count("render.dof.unavailable"), 1);
}

TEST_F(DofPassTest, NoTargetOrNoColourIsUnavailableWithReadyPipelines) {
  no_target = true;
  start();
  pass.render(tilt_shift(), view(false));
  EXPECT_EQ(pass.params().reason, DofReason::unavailable);
  EXPECT_TRUE(runs.empty());
  ASSERT_EQ(log.count("render.dof.unavailable"), 1);
  const std::string line = log.messages().back();
  // Parsing starts at the first brace, so text in front of the object would not matter.
  const nlohmann::json j = nlohmann::json::parse(line.substr(line.find('{')));
  EXPECT_EQ(j["pipelines"], true);
  EXPECT_EQ(j["target"], false);
  // The target may come back in a later frame: only the pipelines' failure sticks.
  no_target = false;
  // The pipelines were created in the failed frame, so once a texture is handed out the next
  // render becomes active without a release in between.
  pass.render(tilt_shift(), view(false));
  EXPECT_EQ(pass.params().reason, DofReason::active);
  DofFrameView colourless = view(false);
  // An empty scene colour leaves nothing to read or draw into. It gives the same reason as a
  // missing target, and the single log line is already spent although a good frame came between.
  colourless.scene_color = {};
  pass.render(tilt_shift(), colourless);
  EXPECT_EQ(pass.params().reason, DofReason::unavailable);
  EXPECT_EQ(log.count("render.dof.unavailable"), 1);
}

TEST_F(DofPassTest, NotDeclaredReleasesTheTargetEveryFrameAndDrawsNothing) {
  start();
  DofSettings off = tilt_shift();
  off.declared = false;
  for (int i = 0; i < 3; ++i) pass.render(off, view(true));
  // The pass calls the release callback in each undeclared frame without checking whether it holds
  // a target, so the callback must accept repeated calls.
  EXPECT_EQ(releases, 3);
  EXPECT_TRUE(runs.empty());
  EXPECT_EQ(pass.params().reason, DofReason::not_declared);
  DofSettings disabled = tilt_shift();
  disabled.enabled = false;
  pass.render(disabled, view(true));
  EXPECT_EQ(releases, 3) << "declared, even switched off, keeps it";
  EXPECT_EQ(pass.params().reason, DofReason::disabled);
  DofSettings still = tilt_shift();
  still.blur = 0.0f;
  pass.render(still, view(true));
  EXPECT_EQ(releases, 3) << "declared with no blur keeps it too";
  EXPECT_EQ(pass.params().reason, DofReason::blur_zero);
  // None of the five frames was active, so shaders are loaded on first real use and a scene
  // without the effect pays nothing for them.
  EXPECT_TRUE(loads.empty()) << "nothing is made before an active frame";
}

TEST_F(DofPassTest, TheRepeatRunsTheGatherOverTheSameTargetAndStopsAtAFailure) {
  ::setenv("TAVRIC_DEBUG_DOF_REPEAT", "3", 1);
  start();
  EXPECT_EQ(pass.repeat(), 3);
  pass.render(tilt_shift(), view(false));
  // The repeat count applies to the gather alone: one coc run, then three gathers.
  EXPECT_EQ(run_names(), (std::vector<std::string>{"dof.coc", "dof.gather", "dof.gather", "dof.gather"}));
  // Starts at 1 to skip the coc run. Because each gather reads the untouched target and not the
  // previous gather's output, repeating adds work without adding blur.
  for (size_t i = 1; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].source0, runs[1].source0) << "every gather reads the one target";
    EXPECT_EQ(runs[i].target, runs[1].target);
  }
  runs.clear();
  // Calls 0 and 1 succeed and call 2 fails, so the third gather is never started. The list shows
  // three runs because the failed one is recorded.
  fail_run_at = 2;  // the second gather
  pass.render(tilt_shift(), view(false));
  EXPECT_EQ(run_names(), (std::vector<std::string>{"dof.coc", "dof.gather", "dof.gather"}));
  runs.clear();
  fail_run_at = 1;  // the first gather
  pass.render(tilt_shift(), view(false));
  EXPECT_EQ(run_names(), (std::vector<std::string>{"dof.coc", "dof.gather"}));
  runs.clear();
  fail_run_at = 0;  // the coc pass: no gather
  pass.render(tilt_shift(), view(false));
  EXPECT_EQ(run_names(), (std::vector<std::string>{"dof.coc"}));
  ::setenv("TAVRIC_DEBUG_DOF_REPEAT", "1000", 1);
  start();
  EXPECT_EQ(pass.repeat(), 64);
  ::setenv("TAVRIC_DEBUG_DOF_REPEAT", "abc", 1);
  start();
  EXPECT_EQ(pass.repeat(), 1);
}

// The outcome comes from the pass's last render and the declared values from the settings
// argument, so a caller should pass the settings it has just rendered with.
std::string stats(const DofPass& pass, const DofSettings& s) {
  std::ostringstream out;
  pass.dof_stats_json(out, s);
  return out.str();
}

// GCC 12 at -O3 warns falsely (-Wrestrict) on std::string operator+ and
// assignment with a short literal (GCC bug 105329); off for this test only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
TEST_F(DofPassTest, TheStatisticsMemberNamesEachReason) {
  start();
  struct Case {
    const char* what;
    DofSettings settings;
    DofFrameView view;
    const char* reason;  // null: active
    const char* gap;
  };
  DofSettings undeclared;
  DofSettings disabled = tilt_shift();
  disabled.enabled = false;
  DofSettings no_band = tilt_shift();
  no_band.has_band = false;
  DofSettings blur0 = tilt_shift();
  blur0.blur = 0;
  DofFrameView no_3d = view(true);
  no_3d.has_3d = false;
  const Case cases[] = {
      {"not declared", undeclared, view(true), "not_declared", nullptr},
      {"disabled", disabled, view(true), "disabled", nullptr},
      {"incomplete", no_band, view(true), "incomplete", "tilt_shift_without_band"},
      {"blur 0", blur0, view(true), "blur_zero", nullptr},
      {"no 3D", tilt_shift(), no_3d, "no_3d", nullptr},
      {"no depth", depth_mode(), view(false), "depth_unreadable", nullptr},
      {"active", tilt_shift(), view(true), nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // Render has to come first, since the statistics describe the latest frame.
    pass.render(c.settings, c.view);
    const std::string text = stats(pass, c.settings);
    // The member starts with a comma because it is appended to an object that already has members.
    ASSERT_EQ(text.rfind(",\"dof\":{", 0), 0u) << c.what << ": " << text;
    // Dropping the comma and adding braces turns the fragment into a full object that can be
    // parsed.
    const nlohmann::json j = nlohmann::json::parse("{" + text.substr(1) + "}")["dof"];
    if (c.reason) EXPECT_EQ(j["reason"], c.reason) << c.what;
    else EXPECT_TRUE(j["reason"].is_null()) << c.what;
    EXPECT_EQ(j["active"], c.reason == nullptr) << c.what;
    if (c.gap) EXPECT_EQ(j["gap"], c.gap) << c.what;
    else EXPECT_TRUE(j["gap"].is_null()) << c.what;
  }

  // The whole text of one member, in the fixed order.
  DofSettings s = tilt_shift();
  // 0.6 and the default 6.4 have no exact float value, so the text below also checks that they are
  // printed in short form and not as 0.60000002. The width 0.125 is exact.
  s.band_center = 0.6f;
  s.band_width = 0.125f;
  // This view has depth but no 3D, so the text shows that an inactive frame still reports its 6.4
  // px radius and readable depth.
  pass.render(s, no_3d);
  EXPECT_EQ(stats(pass, s),
            ",\"dof\":{\"declared\":true,\"enabled\":true,\"mode\":\"tilt_shift\",\"active\":false,\"reason\":\"no_3d\","
            "\"gap\":null,\"blur\":6.4,\"radius_px\":6.4,\"far\":{\"enabled\":false,\"distance\":10,\"transition\":5},"
            "\"near\":{\"enabled\":false,\"distance\":2,\"transition\":1},\"band\":{\"declared\":true,\"center\":0.6,"
            "\"width\":0.125,\"feather\":0.25},\"taps\":28,\"repeat\":1,\"depth_readable\":true,"
            "\"target_format\":\"rgba16_float\"}");
  // Declared without a mode: the member must say null instead of naming the mode field's default
  // value.
  DofSettings unnamed;
  unnamed.declared = true;
  pass.render(unnamed, view(false));
  EXPECT_NE(stats(pass, unnamed).find("\"mode\":null"), std::string::npos);
}
#pragma GCC diagnostic pop

}  // namespace
}  // namespace game
