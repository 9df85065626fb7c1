// The render statistics report: its members in their fixed order, before the
// first frame and after a frame with sprites, a tile chunk and bloom, and
// the notes and decisions it names.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gpu/device.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/gpu_texture.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

using ordered = nlohmann::ordered_json;

const std::vector<std::string> kOrder = {
    "schema_version", "frame_id", "command_count", "scene_commands", "sprite_commands", "debug_sprite_commands",
    "mesh_commands", "tile_chunk_commands", "world_rect_commands", "world_text_commands", "pipeline_binds",
    "batched_draw_calls", "batched_sprite_commands", "largest_batch", "culled_commands", "above_ui_commands",
    "texture_filter", "snap_2d_transforms_to_pixel", "subpixel_scroll", "gpu_tier", "render_stages", "hdr",
    "hdr_output", "output_transform", "bloom", "above_ui_bloom", "screen_post", "scene3d", "particles3d", "trail3d",
    "dof", "passes", "gpu", "render_targets", "layer_segments", "draw_calls", "staging_vbuf_bytes", "staging_ibuf_bytes",
    "queue_capacity_bytes", "command_count_high_water", "command_trace_enabled", "command_trace_truncated",
    "command_trace", "batch_runs_truncated", "batch_runs"};

class RenderStatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gpu::DeviceDesc desc;
    desc.headless_width = 320;
    desc.headless_height = 180;
    std::string error;
    device = gpu::Device::create(desc, &error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  }
  void TearDown() override {
    texture.reset();
    if (renderer) renderer->shutdown();
    renderer.reset();
    device.reset();
  }
  void start(RendererStretch stretch = {}, Vec2 design = {320, 180}) {
    renderer = std::make_unique<SDLGpuRenderer>();
    ASSERT_TRUE(renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", design, RenderingConfig{}));
    renderer->set_stretch(stretch);
  }
  ordered report() const {
    const std::string text = renderer->inspect_render_stats();
    ordered j = ordered::parse(text, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << text;
    return j;
  }
  static std::vector<std::string> keys(const ordered& j) {
    std::vector<std::string> out;
    for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
    return out;
  }

  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::unique_ptr<Texture> texture;
  testkit::LogCapture log;
};

TEST_F(RenderStatsTest, BeforeTheFirstFrameEverythingIsZeroOrEmpty) {
  start();
  const ordered j = report();
  EXPECT_EQ(keys(j), kOrder);
  EXPECT_EQ(j["frame_id"], 0);
  for (const char* k : {"command_count", "sprite_commands", "mesh_commands", "tile_chunk_commands", "pipeline_binds",
                        "draw_calls", "culled_commands"}) {
    EXPECT_EQ(j[k], 0) << k;
  }
  EXPECT_TRUE(j["passes"].empty());
  EXPECT_TRUE(j["layer_segments"].empty());
  EXPECT_TRUE(j["render_targets"].empty());
  EXPECT_TRUE(j["command_trace"].is_null());
  EXPECT_TRUE(j["batch_runs"].is_null());
  EXPECT_FALSE(j["command_trace_truncated"].get<bool>());
  EXPECT_FALSE(j["batch_runs_truncated"].get<bool>());
  EXPECT_EQ(j["scene3d"]["active"], false);
  EXPECT_EQ(j["scene3d"]["meshes"], 0);
  EXPECT_EQ(j["scene3d"]["depth"]["requested"], "d32_float");
  EXPECT_EQ(j["dof"]["reason"], "not_declared");
}

TEST_F(RenderStatsTest, AFrameWithSpritesATileChunkAndBloomIsDescribed) {
  start();
  texture = testkit::upload_rgba8_texture(*device, 2, 2,
                                          std::vector<uint8_t>(16, 255).data());
  const TileChunkVertex tv[4] = {{0, 0, 0, 0}, {16, 0, 1, 0}, {0, 16, 0, 1}, {16, 16, 1, 1}};
  const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
  const int chunk = renderer->create_tile_chunk_mesh(tv, 4, idx, 6);
  ASSERT_NE(chunk, 0);
  PostSettings post;
  post.bloom_enabled = true;
  post.bloom_radius = 16.0f;
  post.bloom_threshold = 1.2f;
  post.tonemap_operator = TonemapOperator::knee;
  post.tonemap_knee = 1.0f;
  renderer->set_post_settings(post);
  renderer->begin_frame([](Vec2) { return Transform2D{}; });
  renderer->select_canvas_layer(0);
  for (int i = 0; i < 3; ++i) {
    renderer->draw_sprite(Transform2D{}, *texture, Rect2{0, 0, 1, 1}, Rect2{i * 20.0f, 0, 16, 16},
                          Color{1, 1, 1, 1}, nullptr, false, 0);
  }
  renderer->draw_tile_chunk(Transform2D{}, *texture, chunk, Color{1, 1, 1, 1});
  renderer->end_frame();
  const ordered j = report();
  EXPECT_EQ(keys(j), kOrder);
  EXPECT_EQ(j["frame_id"], 1);
  EXPECT_EQ(j["sprite_commands"], 3);
  EXPECT_EQ(j["tile_chunk_commands"], 1);
  EXPECT_EQ(j["command_count"], j["scene_commands"]);
  EXPECT_GE(j["batched_sprite_commands"].get<int>(), 1);
  EXPECT_GT(j["staging_vbuf_bytes"].get<int>() + j["staging_ibuf_bytes"].get<int>() +
                j["queue_capacity_bytes"].get<int>(),
            0);
  EXPECT_GE(j["command_count_high_water"].get<int>(), 4);
  // Bloom: the levels of the plan, and the notes of an SDR scene with a threshold above 1.
  const ordered& b = j["bloom"];
  EXPECT_TRUE(b["active"].get<bool>());
  EXPECT_EQ(b["levels"], 6);
  EXPECT_EQ(b["levels_used"], renderer->bloom_plan().levels);
  EXPECT_EQ(b["target_format"], "rgba8_unorm_srgb");
  EXPECT_EQ(b["notes"], (ordered{"bloom.sdr_scene_values_clip_at_1", "bloom.threshold_unreachable_in_sdr_scene"}));
  // A threshold of exactly 1 is out of an SDR scene's reach too; just below it is not.
  for (const auto& [threshold, notes] :
       {std::pair{1.0f, ordered{"bloom.sdr_scene_values_clip_at_1", "bloom.threshold_unreachable_in_sdr_scene"}},
        std::pair{0.99f, ordered{"bloom.sdr_scene_values_clip_at_1"}}}) {
    PostSettings at = post;
    at.bloom_threshold = threshold;
    renderer->set_post_settings(at);
    EXPECT_EQ(report()["bloom"]["notes"], notes) << threshold;
  }
  renderer->set_post_settings(post);
  // Knee 1 is no knee: the output pass applied clamp.
  EXPECT_EQ(j["output_transform"]["tonemap"], "knee");
  EXPECT_EQ(j["output_transform"]["tonemap_effective"], "clamp");
  // No HDR output on this device.
  EXPECT_EQ(j["hdr_output"]["peak"], 1);
  EXPECT_EQ(j["hdr_output"]["composition"], "sdr");
  EXPECT_FALSE(j["hdr_output"]["active"].get<bool>());
  // No screen effects: the output transform writes the swapchain directly.
  EXPECT_EQ(j["screen_post"]["composite"], "swapchain");
  EXPECT_EQ(j["screen_post"]["finished"], "swapchain");
  EXPECT_FALSE(j["screen_post"]["declared"].get<bool>());
  ASSERT_EQ(j["layer_segments"].size(), 1u);
  const ordered& seg = j["layer_segments"][0];
  EXPECT_EQ(seg["layer"], 0);
  EXPECT_EQ(seg["commands"], 4);
  EXPECT_EQ(seg["viewport_size"], (ordered{320, 180}));
  EXPECT_EQ(seg["viewport_rect"]["w"], 320);
  // The stage records: a pass without a source has "input": null, none has a depth format.
  bool saw_scene = false, saw_bloom_prefilter = false;
  for (const ordered& p : j["passes"]) {
    EXPECT_FALSE(p.contains("depth_format")) << p.dump();
    if (p["name"] == "scene") {
      saw_scene = true;
      EXPECT_TRUE(p["input"].is_null());
      EXPECT_EQ(p["output"], "scene");
    }
    if (p["name"] == "bloom.prefilter") {
      saw_bloom_prefilter = true;
      EXPECT_EQ(p["input"], "scene");
      EXPECT_EQ(p["output"], "bloom.level[0]");
    }
  }
  EXPECT_TRUE(saw_scene);
  EXPECT_TRUE(saw_bloom_prefilter);
  // The pooled bloom levels are listed in pool order.
  ASSERT_FALSE(j["render_targets"].empty());
  EXPECT_EQ(j["render_targets"][0]["name"], "bloom.level[0]");
  EXPECT_EQ(j["render_targets"][0]["stage"], "scene");
  EXPECT_EQ(j["render_targets"][0]["format"], "rgba8_unorm_srgb");
  ASSERT_EQ(j["render_stages"].size(), 5u);
  EXPECT_EQ(j["render_stages"][0]["stage"], "scene");
  EXPECT_EQ(j["command_trace_enabled"], false);
  EXPECT_TRUE(j["command_trace"].is_null());
  renderer->destroy_tile_chunk_mesh(chunk);
}

// A plain 2D frame (identity output transform, no effects): the scene is
// drawn into its own target and the output pass moves it to the swapchain,
// and each pass object carries exactly the members of a stage record, in
// their order, with no member of its own.
TEST_F(RenderStatsTest, APlainFramesPassesCarryOnlyTheMembersOfAStageRecord) {
  start();
  texture = testkit::upload_rgba8_texture(*device, 2, 2, std::vector<uint8_t>(16, 255).data());
  for (int frame = 0; frame < 2; ++frame) {
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    renderer->select_canvas_layer(0);
    for (int i = 0; i < 3; ++i) {
      renderer->draw_sprite(Transform2D{}, *texture, Rect2{0, 0, 1, 1}, Rect2{i * 20.0f, 0, 16, 16},
                            Color{1, 1, 1, 1}, nullptr, false, 0);
    }
    renderer->end_frame();
  }
  const ordered j = report();
  EXPECT_EQ(j["render_stages"][0]["format"], "rgba8_unorm_srgb");
  const ordered& passes = j["passes"];
  ASSERT_EQ(passes.size(), 3u) << passes.dump();
  const std::vector<std::string> indexed = {"name", "index", "input", "output", "format", "w", "h", "gpu_pass",
                                            "gpu_ms"};
  const std::vector<std::string> single = {"name", "input", "output", "format", "w", "h", "gpu_pass", "gpu_ms"};
  EXPECT_EQ(passes[0]["name"], "upload");
  EXPECT_EQ(keys(passes[0]), single);
  EXPECT_EQ(passes[1]["name"], "scene");
  EXPECT_EQ(keys(passes[1]), indexed);
  EXPECT_EQ(passes[1]["output"], "scene");
  EXPECT_EQ(passes[1]["format"], "rgba8_unorm_srgb");
  EXPECT_EQ(passes[2]["name"], "output_transform");
  EXPECT_EQ(keys(passes[2]), single);
  EXPECT_EQ(passes[2]["input"], "scene");
  EXPECT_EQ(passes[2]["output"], "swapchain");
  EXPECT_EQ(passes[2]["format"], "bgra8_unorm");
  EXPECT_EQ(passes[2]["w"], 320);
  EXPECT_EQ(passes[2]["h"], 180);
  // Each record names the graph pass that made it: the three of their own.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(passes[i]["gpu_pass"], i) << passes[i].dump();
}

// "draw_calls" counts the draws of the 2D draw lists only: three sprites in
// one batch, a lone tile chunk, a quad and a styled world box, 4 draws (the
// box draws with the UI box pipeline, but from the 2D list), while the frame also
// draws UI boxes (the UI pass's own draws and binds), bloom's and the
// output transform's full-screen passes. The batch and bind counters are
// the 2D list's too.
TEST_F(RenderStatsTest, DrawCallsCountTheDrawsOfThe2DDrawListsOnly) {
  start();
  texture = testkit::upload_rgba8_texture(*device, 2, 2, std::vector<uint8_t>(16, 255).data());
  const TileChunkVertex tv[4] = {{0, 0, 0, 0}, {16, 0, 1, 0}, {0, 16, 0, 1}, {16, 16, 1, 1}};
  const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
  const int chunk = renderer->create_tile_chunk_mesh(tv, 4, idx, 6);
  ASSERT_NE(chunk, 0);
  PostSettings post;
  post.bloom_enabled = true;
  post.bloom_threshold = 0.5f;
  post.exposure = 0.5f;  // an output transform that is no identity
  renderer->set_post_settings(post);
  renderer->begin_frame([](Vec2) { return Transform2D{}; });
  renderer->select_canvas_layer(0);
  for (int i = 0; i < 3; ++i) {
    renderer->draw_sprite(Transform2D{}, *texture, Rect2{0, 0, 1, 1}, Rect2{i * 20.0f, 0, 16, 16},
                          Color{1, 1, 1, 1}, nullptr, false, 0);
  }
  renderer->draw_tile_chunk(Transform2D{}, *texture, chunk, Color{1, 1, 1, 1});
  renderer->draw_quad(Transform2D{}, Rect2{0, 40, 32, 32}, Color{1, 0, 0, 1}, nullptr);
  UIBoxStyle rounded;
  rounded.radii = {6, 6, 6, 6, 6, 6, 6, 6};
  renderer->draw_world_ui_box(Transform2D{}, 40, 40, 30, 20, Color{0, 1, 1, 1}, rounded);
  renderer->draw_ui_box(100, 20, 60, 30, Color{0, 0, 1, 1}, rounded, UITransform{});
  renderer->draw_ui_box(100, 60, 60, 30, Color{0, 1, 0, 1}, UIBoxStyle{}, UITransform{});
  renderer->draw_ui_rect(180, 20, 30, 30, Color{1, 1, 0, 1});
  renderer->end_frame();
  EXPECT_GT(renderer->ui_pass_stats().draw_calls, 0u) << "the UI pass drew";
  const ordered j = report();
  std::vector<std::string> names;
  for (const ordered& p : j["passes"]) names.push_back(p["name"]);
  ASSERT_NE(std::find(names.begin(), names.end(), "output_transform"), names.end()) << j["passes"].dump();
  ASSERT_NE(std::find(names.begin(), names.end(), "bloom.prefilter"), names.end()) << j["passes"].dump();
  EXPECT_EQ(j["draw_calls"], 4) << j["passes"].dump();
  EXPECT_EQ(j["batched_draw_calls"], 1);
  EXPECT_EQ(j["batched_sprite_commands"], 3);
  // Sprite batch, tile chunk, quad and box pipelines: each bound once.
  EXPECT_EQ(j["pipeline_binds"], 4);
  renderer->destroy_tile_chunk_mesh(chunk);
}

// While the command trace is on, every run the batcher formed is listed in
// draw order, a lone sprite as a run of one; past 4096 runs the list stops
// and says so; with the trace off again the list is null.
TEST_F(RenderStatsTest, BatchRunsListEachSpriteRunWhileTracing) {
  start();
  texture = testkit::upload_rgba8_texture(*device, 2, 2, std::vector<uint8_t>(16, 255).data());
  auto sprite = [&](float x) {
    renderer->draw_sprite(Transform2D{}, *texture, Rect2{0, 0, 1, 1}, Rect2{x, 0, 8, 8}, Color{1, 1, 1, 1}, nullptr,
                          false, 0);
  };
  auto quad = [&](float x) { renderer->draw_quad(Transform2D{}, Rect2{x, 20, 8, 8}, Color{1, 0, 0, 1}, nullptr); };
  renderer->set_command_trace_enabled(true);
  renderer->begin_frame([](Vec2) { return Transform2D{}; });
  renderer->select_canvas_layer(0);
  for (int i = 0; i < 3; ++i) sprite(i * 10.0f);
  quad(0);
  quad(10);
  sprite(40);
  renderer->end_frame();
  ordered j = report();
  ASSERT_TRUE(j["command_trace"].is_array());
  ASSERT_EQ(j["command_trace"].size(), 6u);
  ASSERT_TRUE(j["batch_runs"].is_array()) << j["batch_runs"].dump();
  ASSERT_EQ(j["batch_runs"].size(), 3u) << j["batch_runs"].dump();
  EXPECT_FALSE(j["batch_runs_truncated"].get<bool>());
  const ordered& runs = j["batch_runs"];
  const std::vector<int> counts = {3, 2, 1};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(runs[i]["count"], counts[i]) << i;
    EXPECT_EQ(runs[i]["frag"], "quad.frag") << i;
    EXPECT_EQ(runs[i]["sampler"], j["command_trace"][0]["sampler"]) << i;
    EXPECT_EQ(keys(runs[i]), (std::vector<std::string>{"texture_id", "count", "frag", "sampler"}));
  }
  EXPECT_EQ(runs[0]["texture_id"], runs[2]["texture_id"]);
  EXPECT_NE(runs[0]["texture_id"], runs[1]["texture_id"]);
  EXPECT_EQ(j["batched_draw_calls"], 2);

  // Alternating textures make one run per sprite: 4100 runs overflow the list.
  renderer->begin_frame([](Vec2) { return Transform2D{}; });
  renderer->select_canvas_layer(0);
  for (int i = 0; i < 4100; ++i) (i % 2 == 0) ? sprite(0) : quad(0);
  renderer->end_frame();
  j = report();
  EXPECT_EQ(j["batch_runs"].size(), 4096u);
  EXPECT_TRUE(j["batch_runs_truncated"].get<bool>());

  renderer->set_command_trace_enabled(false);
  renderer->begin_frame([](Vec2) { return Transform2D{}; });
  renderer->select_canvas_layer(0);
  sprite(0);
  sprite(10);
  renderer->end_frame();
  j = report();
  EXPECT_TRUE(j["batch_runs"].is_null());
  EXPECT_FALSE(j["batch_runs_truncated"].get<bool>());
}

TEST_F(RenderStatsTest, SubpixelScrollingPrintsItsExtentInWholeNumbers) {
  device->set_headless_size(1366, 768);
  RendererStretch s;
  s.mode = 2;
  s.aspect = 1;
  s.scale_mode = 1;
  s.subpixel_scroll = true;
  start(s);
  renderer->begin_frame([](Vec2) {
    Transform2D t;
    t.origin = {-10.25f, 3.5f};
    return t;
  });
  renderer->end_frame();
  const std::string text = renderer->inspect_render_stats();
  EXPECT_NE(text.find("\"extent\":[320,180]"), std::string::npos) << text;
  const ordered j = report();
  EXPECT_TRUE(j["subpixel_scroll"]["active"].get<bool>());
  EXPECT_EQ(j["subpixel_scroll"]["remain"], (ordered{0.25, 0.5}));
  EXPECT_TRUE(j["subpixel_scroll"]["reason"].is_null());
  EXPECT_EQ(j["subpixel_scroll"]["camera_origin"], (ordered{-10.25, 3.5}));
}

}  // namespace
}  // namespace game
