// GPU pass timing: the window and the frame-time list, matching pass times
// to graph passes, the "gpu" section (unavailable on this GPU layer, and
// fed by a timer that measures), the stage records' gpu_pass and gpu_ms.
#include "renderer/device/gpu_pass_timing.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gpu/commands.h"
#include "gpu/device.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

using nlohmann::json;

// Builds one frame by hand. A negative time stands for "not measured", and a frame with no passes
// given has only its total.
GpuFrameTiming timed(uint64_t frame, double gpu_ms, std::vector<GpuPassTiming> passes = {}) {
  GpuFrameTiming f;
  f.frame = frame;
  f.gpu_ms = gpu_ms;
  f.passes = std::move(passes);
  return f;
}

TEST(GpuTimingWindowTest, SixtyFramesAreKeptAndOnlyMeasuredOnesReachTheTimeList) {
  GpuTimingWindow window;
  std::deque<float> times;
  std::vector<GpuFrameTiming> frames;
  // Frame 30 is the unmeasured one. The two sizes of 60 below have different causes: the window
  // receives 61 frames and drops frame 1, while the time list receives 61 - 1 measured values and
  // drops nothing.
  for (uint64_t i = 1; i <= 61; ++i) frames.push_back(timed(i, i == 30 ? -1.0 : 2.0));
  append_gpu_frames(frames, window, times);
  ASSERT_EQ(window.size(), 60u) << "the 61st frame drops the oldest";
  EXPECT_EQ(window.front().frame, 2u);
  EXPECT_EQ(window.back().frame, 61u);
  EXPECT_EQ(times.size(), 60u) << "frame 30 was not measured: it is in the window only";
  frames.clear();
  // The list already holds 60 times, so 600 more make 660 and the oldest 60 must go. The values
  // equal their loop index, so a front of 0 and a back of 599 prove that exactly the new ones
  // remain.
  for (uint64_t i = 0; i < 600; ++i) frames.push_back(timed(100 + i, static_cast<double>(i)));
  append_gpu_frames(frames, window, times);
  EXPECT_EQ(times.size(), 600u);
  EXPECT_EQ(times.front(), 0.0f) << "the list holds the newest 600";
  EXPECT_EQ(times.back(), 599.0f);
}

TEST(GpuTimingWindowTest, EqualNamesAndIndicesAreMatchedByTheirOrderWithinAFrame) {
  // In frame 1 a "scene" pass lies between the two "bloom.up" passes, so an occurrence cannot be a
  // plain offset from the first match. In frame 2 the pass with index 2 must not count as a third
  // occurrence of index 1.
  const GpuTimingWindow window = {
      timed(1, 5, {{"bloom.up", 1, 1.0}, {"scene", 0, 0.5}, {"bloom.up", 1, 3.0}}),
      timed(2, 5, {{"bloom.up", 1, 2.0}, {"bloom.up", 1, 5.0}, {"bloom.up", 2, 9.0}}),
      timed(3, 5, {{"bloom.up", 1, -1.0}}),  // not measured: no sample
  };
  const struct {
    uint32_t occurrence;
    double mean, max;
    // Occurrence 0 takes 1.0 and 2.0, mean 1.5; occurrence 1 takes 3.0 and 5.0, mean 4.0.
    // Occurrence 2 is in no frame and gives zeros, so only the sample count tells it from a pass
    // that took no time.
    uint64_t samples;
  } cases[] = {{0, 1.5, 2.0, 2}, {1, 4.0, 5.0, 2}, {2, 0.0, 0.0, 0}};
  for (const auto& c : cases) {
    const PassGpuStats s = pass_gpu_stats(window, "bloom.up", 1, c.occurrence);
    EXPECT_DOUBLE_EQ(s.mean, c.mean) << c.occurrence;
    EXPECT_DOUBLE_EQ(s.max, c.max) << c.occurrence;
    EXPECT_EQ(s.samples, c.samples) << c.occurrence;
  }
  // Positions 0, 2 and 4 share name and index and are numbered 0, 1, 2. Position 3 differs in its
  // index and starts its own count at 0.
  const std::vector<TimedPassEntry> entries = {
      {0, "bloom.up", 1}, {1, "scene", 0}, {2, "bloom.up", 1}, {3, "bloom.up", 2}, {4, "bloom.up", 1}};
  EXPECT_EQ(pass_occurrence_numbers(entries), (std::vector<uint32_t>{0, 0, 1, 0, 2}));
  // One mean for each entry, in entry order. Without samples the value here is -1, not the 0 that
  // pass_gpu_stats gives, as the last entry shows.
  EXPECT_EQ(pass_gpu_means(window, entries), (std::vector<double>{1.5, 0.5, 4.0, 9.0, -1.0}));
}

TEST(GpuTimingWindowTest, ACulledPassHasNoEntryAndKeepsMinusOne) {
  RenderGraph g;
  RGSize::Extents e;
  e.scene_w = e.scene_h = 4;
  g.begin_frame(e, {});
  RGTextureDesc d;
  d.size.mode = 1;
  const int32_t out = g.import_texture("swapchain", gpu::Texture{}, d, true);
  const int32_t unused = g.create_transient("unused", d);
  RGPass a;
  a.name = "first";
  a.writes = {out};
  g.add_pass(a);
  RGPass b;
  b.name = "nobody_reads_it";
  // No other pass reads this texture, so compile() drops the pass from the timed list although it
  // keeps its place among the graph's passes.
  b.writes = {unused};
  g.add_pass(b);
  RGPass c;
  c.name = "last";
  c.index = 3;
  // Reading what "first" wrote makes this pass depend on it.
  c.reads = {out};
  c.writes = {out};
  g.add_pass(c);
  g.compile();
  const std::vector<TimedPassEntry> entries = timed_pass_list(g);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "first");
  // A position counts the culled pass too: "last" is the second entry but the third pass added, so
  // its position is 2.
  EXPECT_EQ(entries[1].position, 2u);
  EXPECT_EQ(entries[1].index, 3);
  const GpuTimingWindow window = {timed(1, 3, {{"first", -1, 1.25}, {"last", 3, 0.75}})};
  // The two means are spread over three graph positions, and the culled pass's slot is filled with
  // -1.
  EXPECT_EQ(gpu_ms_by_graph_position(g.pass_count(), entries, pass_gpu_means(window, entries)),
            (std::vector<double>{1.25, -1.0, 0.75}));
}

TEST(GpuTimingWindowTest, AStageRecordShowsItsPassTimeOnlyWhenItIsTheOnlyOne) {
  // Indexed by graph position; pass 1 ran but has no measured time.
  const std::vector<double> by_position = {2.5, -1.0, 4.0};
  std::vector<StageRecord> records(4);
  records[0].gpu_pass = 0;   // alone, measured
  records[1].gpu_pass = -1;  // outside the graph
  records[2].gpu_pass = 2;   // two records of pass 2
  records[3].gpu_pass = 2;
  const auto text = [&](const StageRecord& r) {
    std::ostringstream out;
    // The writer needs the whole record list to see whether another record names the same pass. If
    // two do, neither shows the time, since a reader adding up the records would count it twice.
    write_pass_gpu_time(out, r, records, by_position);
    return out.str();
  };
  EXPECT_EQ(text(records[0]), ",\"gpu_pass\":0,\"gpu_ms\":2.5");
  EXPECT_EQ(text(records[1]), ",\"gpu_pass\":null,\"gpu_ms\":null");
  EXPECT_EQ(text(records[2]), ",\"gpu_pass\":2,\"gpu_ms\":null");
  EXPECT_EQ(text(records[3]), ",\"gpu_pass\":2,\"gpu_ms\":null");
  StageRecord unmeasured;
  // Here null comes from the -1 in by_position, not from sharing: no record in the list names pass
  // 1.
  unmeasured.gpu_pass = 1;
  EXPECT_EQ(text(unmeasured), ",\"gpu_pass\":1,\"gpu_ms\":null");
  StageRecord beyond;
  // Position 9 lies past the three known times. The pass number is still written, but the time
  // must become null without indexing the list.
  beyond.gpu_pass = 9;
  EXPECT_EQ(text(beyond), ",\"gpu_pass\":9,\"gpu_ms\":null");
}

TEST(GpuTimingWindowTest, TheSectionSumsAMeasuringWindow) {
  GpuPassTimer timer;
  timer.available = timer.passes_available = true;
  timer.backend = "test";
  timer.method = "timestamps";
  // Frame 7 is fully measured, frame 8 lacks the time of "ui", and frame 9 has neither a total nor
  // passes.
  const GpuTimingWindow window = {timed(7, 4.0, {{"scene", 0, 1.0}, {"ui", -1, 2.0}}),
                                  timed(8, 6.0, {{"scene", 0, 3.0}, {"ui", -1, -1.0}}),  // not all measured
                                  timed(9, -1.0)};
  const json j = json::parse(gpu_timing_json(timer, window, {{0, "scene", 0}, {4, "ui", -1}}, 11));
  EXPECT_EQ(j["frames"], 3);
  // The current frame is 11 and the newest in the window is 9, so the latency is 2. Frame 9 counts
  // here although it was not measured.
  EXPECT_EQ(j["latency_frames"], 2);
  // The mean covers measured frames only: (4.0 + 6.0) / 2 = 5.0. Counting frame 9 in the divisor
  // would lower it.
  EXPECT_DOUBLE_EQ(j["frame_ms"].get<double>(), 5.0);
  EXPECT_DOUBLE_EQ(j["frame_max_ms"].get<double>(), 6.0);
  EXPECT_DOUBLE_EQ(j["passes_ms"].get<double>(), 3.0) << "only frame 7 has every pass measured";
  EXPECT_EQ(j["method"], "timestamps");
  EXPECT_TRUE(j["reason"].is_null());
  EXPECT_EQ(j["passes"][0], json::parse(R"({"order":0,"name":"scene","index":0,"gpu_ms":2.0,"max_ms":3.0,"samples":2})"));
  // "order" is the graph position 4, not the place in this array, and an index of -1 leaves the
  // "index" key out.
  EXPECT_EQ(j["passes"][1], json::parse(R"({"order":4,"name":"ui","gpu_ms":2.0,"max_ms":2.0,"samples":1})"));
  EXPECT_TRUE(json::parse(gpu_timing_json(timer, window, {}, 5))["latency_frames"].is_null()) << "frame before the window";
}

// Runs the real renderer on a 64x64 headless device. A test calls start() itself, so it can set
// the environment first, then draws with frame() and reads the results as JSON through stats().
class GpuTimingRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("TAVRIC_DEBUG_DOF_REPEAT");
    gpu::DeviceDesc desc;
    desc.headless_width = 64;
    desc.headless_height = 64;
    std::string error;
    device = gpu::Device::create(desc, &error);
    // A skip in SetUp leaves out the test body, but TearDown still runs, which is why it checks
    // each pointer before use.
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  }
  // The renderer goes first because it works on the raw device pointer. The texture is released
  // through the device, so the device must go last.
  void TearDown() override {
    if (renderer) renderer->shutdown();
    renderer.reset();
    if (device && color) device->release_texture(color);
    device.reset();
    ::unsetenv("TAVRIC_DEBUG_DOF_REPEAT");
  }
  void start() {
    renderer = std::make_unique<SDLGpuRenderer>();
    ASSERT_TRUE(renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", Vec2{64, 64},
                                     RenderingConfig{}));
    RendererStretch st;
    st.aspect = 4;
    renderer->set_stretch(st);
  }
  void frame() {
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    renderer->select_canvas_layer(0);
    renderer->draw_quad(Transform2D{}, Rect2{0, 0, 32, 32}, Color{1, 1, 1, 1}, nullptr);
    renderer->end_frame();
  }
  json stats() const { return json::parse(renderer->inspect_render_stats()); }
  // Gives the position of the first pass with this name, or -1 if there is none, in the numbering
  // that "gpu_pass" uses.
  int graph_position(const std::string& name) const {
    const std::vector<RGPass>& passes = renderer->render_graph().passes();
    for (size_t i = 0; i < passes.size(); ++i) {
      if (name == passes[i].name) return static_cast<int>(i);
    }
    return -1;
  }

  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  gpu::Texture color{};
  testkit::LogCapture log;
};

TEST_F(GpuTimingRenderTest, WithoutTimestampsTheSectionSaysWhyAndTimesNothing) {
  start();
  frame();
  // Key order is checked on the raw text, because a parsed object sorts its keys and would hide a
  // wrong order.
  const std::string text = renderer->inspect_render_stats();
  const size_t at = text.find(",\"gpu\":{");
  ASSERT_NE(at, std::string::npos) << text;
  // Keys ascending, as the JSON library writes them.
  size_t last = at;
  for (const char* key : {"available", "backend", "frame_max_ms", "frame_ms", "frames", "latency_frames", "method",
                          "passes", "passes_available", "passes_ms", "reason", "window_frames"}) {
    // Each search starts at the previous key, so the keys must follow one another. The closing
    // quote and colon keep "passes" from matching "passes_available".
    const size_t p = text.find(std::string("\"") + key + "\":", last);
    ASSERT_NE(p, std::string::npos) << key;
    last = p;
  }
  const json g = stats()["gpu"];
  EXPECT_FALSE(g["available"].get<bool>());
  EXPECT_FALSE(g["passes_available"].get<bool>());
  EXPECT_EQ(g["backend"], "vulkan");
  EXPECT_TRUE(g["method"].is_null());
  EXPECT_EQ(g["reason"], "SDL_GPU has no timestamp queries; the native path is Metal only (driver: vulkan)");
  EXPECT_EQ(g["window_frames"], 60);
  EXPECT_EQ(g["frames"], 0);
  for (const char* k : {"latency_frames", "frame_ms", "frame_max_ms", "passes_ms"}) EXPECT_TRUE(g[k].is_null()) << k;
  // The passes are listed even when nothing can be timed; only their times are null.
  ASSERT_FALSE(g["passes"].empty());
  EXPECT_EQ(g["passes"].size(), timed_pass_list(renderer->render_graph()).size());
  for (const json& p : g["passes"]) {
    EXPECT_TRUE(p["gpu_ms"].is_null());
    EXPECT_TRUE(p["max_ms"].is_null());
    EXPECT_EQ(p["samples"], 0);
  }
  // The value already in the list shows that the call appends and neither clears nor replaces.
  std::vector<float> times{42.0f};
  renderer->take_gpu_times(times);
  EXPECT_EQ(times, (std::vector<float>{42.0f})) << "nothing measured, nothing appended";
}

TEST_F(GpuTimingRenderTest, StageRecordsCarryTheGraphPassThatMadeThem) {
  start();
  frame();
  const json passes = stats()["passes"];
  // Stops the test before passes[1] and passes[2] are read from a list that is too short.
  ASSERT_GE(passes.size(), 3u);
  std::vector<std::string> names;
  for (const json& p : passes) {
    names.push_back(p["name"]);
    EXPECT_EQ(p["gpu_pass"], graph_position(p["name"])) << p.dump();
    EXPECT_TRUE(p["gpu_ms"].is_null());
  }
  EXPECT_EQ(names.front(), "upload");
  const json& scene = passes[1];
  EXPECT_EQ(scene["name"], "scene");
  EXPECT_EQ(scene["index"], 0);
  EXPECT_TRUE(scene["input"].is_null());
  EXPECT_EQ(scene["output"], "scene");
  EXPECT_EQ(scene["format"], "rgba8_unorm_srgb");
  EXPECT_EQ(scene["w"], 64);
  ASSERT_EQ(passes[2]["name"], "output_transform");
  EXPECT_EQ(passes[2]["input"], "scene");
  EXPECT_EQ(passes[0].count("index"), 0u) << "no index key for a single pass";
}

TEST_F(GpuTimingRenderTest, AMeasuringTimerFeedsTheWindowTheTimeListAndTheRecords) {
  ::setenv("TAVRIC_DEBUG_DOF_REPEAT", "3", 1);
  // The repeat count is set before the renderer exists, and TearDown clears it again for the next
  // test.
  start();
  // A stand-in 3D view so the "dof" graph pass makes four records (one
  // circle-of-confusion pass, three gathers).
  gpu::TextureCreateInfo info;
  info.format = renderer->stages()[RenderStage::Scene].format;
  info.usage = gpu::TextureUsage::Sampler | gpu::TextureUsage::ColorTarget;
  info.width = info.height = 64;
  color = device->create_texture(info);
  DofFrameView view;
  view.scene_color = color;
  view.has_3d = true;
  view.target_width = view.target_height = 64;
  view.viewport = {0, 0, 64, 64};
  renderer->set_3d_view_stand_in(view);
  PostSettings post;
  post.dof.declared = post.dof.enabled = post.dof.has_mode = post.dof.has_band = true;
  renderer->set_post_settings(post);
  uint64_t next = 1;
  renderer->set_gpu_timing_source([&next](std::vector<GpuFrameTiming>& out) {
    // The frame total grows by 2 with each call (2, 4, 6) while the pass times stay the same, so
    // the expected values show which frames arrived and how they were averaged.
    out.push_back(timed(next, 2.0 * static_cast<double>(next), {{"upload", -1, 0.25}, {"scene", 0, 1.5}, {"dof", -1, 3.0}}));
    ++next;
  });
  frame();
  frame();
  frame();
  std::vector<float> times;
  renderer->take_gpu_times(times);
  EXPECT_EQ(times, (std::vector<float>{2.0f, 4.0f, 6.0f}));
  renderer->take_gpu_times(times);
  EXPECT_EQ(times.size(), 3u) << "a second take returns nothing more";
  // Taking the times empties only the pending list; the window keeps its frames for the
  // statistics.
  EXPECT_EQ(renderer->gpu_timing_window().size(), 3u);

  const json s = stats();
  const json& g = s["gpu"];
  EXPECT_EQ(g["frames"], 3);
  // (2 + 4 + 6) / 3 = 4.
  EXPECT_DOUBLE_EQ(g["frame_ms"].get<double>(), 4.0);
  int dof_records = 0;
  for (const json& p : s["passes"]) {
    const std::string name = p["name"];
    if (name == "scene") {
      EXPECT_DOUBLE_EQ(p["gpu_ms"].get<double>(), 1.5);
    }
    if (name == "upload") {
      EXPECT_DOUBLE_EQ(p["gpu_ms"].get<double>(), 0.25);
    }
    // rfind with position 0 tests for a prefix. The records are named "dof." plus a part, while
    // the graph pass is plain "dof".
    if (name.rfind("dof.", 0) == 0) {
      ++dof_records;
      EXPECT_EQ(p["gpu_pass"], graph_position("dof"));
      EXPECT_TRUE(p["gpu_ms"].is_null()) << "one graph pass, four GPU passes: no time shown twice";
    }
  }
  EXPECT_EQ(dof_records, 4);
}

TEST_F(GpuTimingRenderTest, TheGraphDumpCarriesItsSchemaVersionInItsSortedPlace) {
  start();
  frame();
  const std::string text = renderer->inspect_render_graph();
  const json j = json::parse(text);
  EXPECT_EQ(j["schema_version"], 1);
  std::vector<std::string> keys;
  // The parsed object yields its keys in ascending order whatever the text held, so comparing
  // their places in the raw text checks that the dump was written sorted.
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  size_t last = 0;
  for (const std::string& k : keys) {
    const size_t p = text.find("\"" + k + "\":");
    EXPECT_GE(p, last) << k;
    last = p;
  }
}

}  // namespace
}  // namespace game
