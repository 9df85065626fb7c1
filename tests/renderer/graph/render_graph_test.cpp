// The frame graph on its own (validation messages, culling, lifetimes,
// histories, the dump) and the graph a renderer frame declares.
#include "renderer/graph/render_graph.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>

#include "gpu/device.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

using nlohmann::json;

// Mode 1 sizes the texture from the frame's scene extents, and each downscale step halves both
// sides. With extents() below, downscale 0 resolves to 1920x1080 and downscale 1 to 960x540.
RGTextureDesc scene_desc(uint8_t downscale = 0) {
  RGTextureDesc d;
  d.format = gpu::TextureFormat::R16G16B16A16_FLOAT;
  d.size.mode = 1;
  d.size.downscale = downscale;
  return d;
}

// Reads come before writes in the arguments, so pass("x", {t}, {}) only reads t. The index and the
// execute callback keep their defaults; a test that needs them sets them on the result before
// moving it into add_pass().
RGPass pass(const char* name, std::vector<int32_t> reads, std::vector<int32_t> writes, bool side = false) {
  RGPass p;
  p.name = name;
  p.reads = std::move(reads);
  p.writes = std::move(writes);
  p.side_effect = side;
  return p;
}

// Scene, window and image get three different sizes, so a size mode that picks the wrong extents
// shows up in the resolved width and height.
RGSize::Extents extents() {
  RGSize::Extents e;
  e.scene_w = 1920;
  e.scene_h = 1080;
  e.window_w = 800;
  e.window_h = 600;
  e.image_w = 640;
  e.image_h = 480;
  return e;
}

// Checks that the label and the resolved size of one RGSize agree. Modes 1, 2 and 3 take the
// scene, window and image extents and shift them by the downscale; mode 0 takes its own width and
// height.
TEST(RenderGraph, SizeLabelsAndResolution) {
  struct Case {
    RGSize size;
    const char* label;
    uint32_t w, h;
  };
  // Each size is {mode, downscale, w, h}. "image/8" is 640x480 over 2^3, so 80x60. The fixed row
  // ignores its downscale of 1 and stays 7x9. Mode 9 is unknown and yields an empty label and 0x0.
  // 1920x1080 over 2^12 would fall below one pixel, and each side stops at 1.
  const Case cases[] = {
      {{1, 0, 0, 0}, "scene", 1920, 1080}, {{1, 1, 0, 0}, "scene/2", 960, 540},
      {{1, 2, 0, 0}, "scene/4", 480, 270}, {{2, 0, 0, 0}, "window", 800, 600},
      {{3, 3, 0, 0}, "image/8", 80, 60},   {{0, 1, 7, 9}, "fixed", 7, 9},
      {{9, 0, 0, 0}, "", 0, 0},            {{1, 12, 0, 0}, "scene/4096", 1, 1},
      // An odd side rounds up: 1080 halves to 540, 270, 135, then 68.
      {{1, 4, 0, 0}, "scene/16", 120, 68},
  };
  for (const Case& c : cases) {
    uint32_t w = 0, h = 0;
    c.size.resolve(extents(), w, h);
    EXPECT_EQ(rg_size_label(c.size), c.label);
    EXPECT_EQ(w, c.w) << c.label;
    EXPECT_EQ(h, c.h) << c.label;
  }
}

// Every message is compared word for word, and the messages come in pass order, with a pass's
// reads before its writes. All passes carry a side effect, so culling can't remove the one that a
// message is about.
TEST(RenderGraph, ValidationMessagesNameThePassAndTheResource) {
  RenderGraph g;
  // The second argument is the callback that supplies textures, as the pool slot test further down
  // uses it. Left empty, the graph still validates, culls and dumps, so these tests need no GPU
  // device.
  g.begin_frame(extents(), {});
  const int32_t t = g.create_transient("t", scene_desc());
  const RGHistoryHandles hist = g.declare_history("taa.color", scene_desc());
  RGPass a = pass("early", {t}, {}, true);
  // A pass with an index is named with it, hence "early[2]" in the message below; the passes
  // without one appear by name alone.
  a.index = 2;
  g.add_pass(std::move(a));
  // Neither handle was handed out by this graph: 12 lies past the declared resources and -7 is
  // negative. Both have to be caught before they are used to look up a resource.
  g.add_pass(pass("bad", {12}, {-7}, true));
  g.add_pass(pass("history", {}, {hist.previous}, true));
  // Last frame's history, a persistent and an imported texture hold content
  // from before this frame: reading them unwritten is no error.
  const int32_t kept = g.create_persistent("kept", {}, scene_desc());
  // The final false says that the texture is no output of the frame. The culling test passes true
  // there to keep the passes that write it.
  const int32_t outside = g.import_texture("outside", {}, scene_desc(), false);
  const RGHistoryHandles other = g.declare_history("other", scene_desc());
  g.add_pass(pass("late", {kept, outside, other.previous}, {}, true));
  // compile() reports the errors through its result and keeps the texts in errors(). The pass
  // "late" must add none, so the count stays at four.
  EXPECT_FALSE(g.compile());
  ASSERT_EQ(g.errors().size(), 4u);
  EXPECT_EQ(g.errors()[0], "early[2] reads t before any pass wrote it this frame");
  EXPECT_EQ(g.errors()[1], "bad reads an undeclared resource (handle 12)");
  EXPECT_EQ(g.errors()[2], "bad writes an undeclared resource (handle -7)");
  EXPECT_EQ(g.errors()[3], "history writes taa.color.previous (last frame's history is read-only)");
  int runs = 0;
  // Errors do not stop the frame.
  for (const RGPass& p : g.passes()) EXPECT_FALSE(p.culled) << p.name;
  // The callback is called for each pass that runs, whether or not the pass has an execute
  // function of its own. None of these four has one, and the count still reaches 4.
  g.execute([&](const RGPass&, size_t) { ++runs; });
  EXPECT_EQ(runs, 4);
  const json dump = json::parse(g.dump_json());
  // passes[1] is "bad", whose read handle 12 has no resource to name. The dump writes "?" in its
  // place, so it can still be parsed after a failed validation.
  EXPECT_EQ(dump["passes"][1]["reads"], json::array({"?"}));
}

// A writes t1, and B reads t1 and writes t2. A has no side effect and writes no output, so it
// lives only if B does: the need is traced backwards from the outputs through the reads.
TEST(RenderGraph, CullingFollowsWhatTheOutputsNeed) {
  struct Case {
    bool side_effect_on_b;
    bool output_t2;
    bool a_runs, b_runs;
  };
  // In the first case nobody needs t2, so B goes and then A with it. A side effect on B, or t2
  // being an output, is enough by itself to keep both.
  for (const Case& c : {Case{false, false, false, false}, Case{true, false, true, true}, Case{false, true, true, true}}) {
    RenderGraph g;
    g.begin_frame(extents(), {});
    const int32_t t1 = g.create_transient("t1", scene_desc());
    // t2 is the same texture to pass B either way. Only the import with a final true makes it an
    // output that the frame must produce; a transient that no one reads is not needed.
    const int32_t t2 = c.output_t2 ? g.import_texture("t2", {}, scene_desc(), true) : g.create_transient("t2", scene_desc());
    bool a = false, b = false;
    RGPass pa = pass("A", {}, {t1});
    // The flags are captured by reference and outlive execute() in this loop body. The callbacks
    // must be set before the passes are moved into the graph.
    pa.execute = [&] { a = true; };
    RGPass pb = pass("B", {t1}, {t2}, c.side_effect_on_b);
    pb.execute = [&] { b = true; };
    g.add_pass(std::move(pa));
    g.add_pass(std::move(pb));
    // There is no compile() call before this one, yet the culling checked below has been applied,
    // so execute() can be called directly after the passes are added.
    g.execute();
    EXPECT_EQ(a, c.a_runs);
    EXPECT_EQ(b, c.b_runs);
    const json dump = json::parse(g.dump_json());
    EXPECT_EQ(dump["culled"].size(), c.a_runs ? 0u : 2u);
    // resources[0] is t1, written by pass 0 and read by pass 1. When both passes are culled it has
    // no lifetime, which the dump shows as -1 for both ends.
    EXPECT_EQ(dump["resources"][0]["first_pass"], c.a_runs ? 0 : -1);
    EXPECT_EQ(dump["resources"][0]["last_pass"], c.a_runs ? 1 : -1);
  }
}

// A culled pass keeps its declaration position: the lifetimes of what runs
// after it count it.
TEST(RenderGraph, LifetimesCountCulledPassesPositions) {
  RenderGraph g;
  g.begin_frame(extents(), {});
  const int32_t unused = g.create_transient("unused", scene_desc());
  const int32_t out = g.import_texture("out", {}, scene_desc(), true);
  // Nothing reads "unused", so this pass at position 0 is culled. "draw" still counts as position
  // 1 and "overlay" as 2; renumbering the survivors would give 0 and 1 instead.
  g.add_pass(pass("dropped", {}, {unused}));
  g.add_pass(pass("draw", {}, {out}));
  // Reading and writing the same texture in one pass is allowed once an earlier pass has written
  // it. It extends the lifetime of "out" to position 2.
  g.add_pass(pass("overlay", {out}, {out}));
  g.execute();
  const json dump = json::parse(g.dump_json());
  EXPECT_EQ(dump["culled"], json::array({"dropped"}));
  EXPECT_EQ(dump["resources"][1]["first_pass"], 1);
  EXPECT_EQ(dump["resources"][1]["last_pass"], 2);
  EXPECT_EQ(dump["resources"][0]["first_pass"], -1);
}

// A history is valid when the frame just before wrote it with the same format and resolved size. A
// skipped declaration, a skipped write, a new format or a new extent each break that, and the next
// frame has to start afresh.
TEST(RenderGraph, HistoriesAreValidOnlyAfterAnUnbrokenRunOfWrites) {
  struct Case {
    std::vector<bool> declare;  // per frame
    std::vector<bool> valid;
  };
  // Plays one graph through a row of frames and returns what each declaration reported. The graph
  // lives across the loop because the history state is carried from frame to frame inside it.
  auto run = [](const std::vector<bool>& declare, bool change_format_in_3) {
    RenderGraph g;
    std::vector<bool> valid;
    for (size_t f = 0; f < declare.size(); ++f) {
      g.begin_frame(extents(), {});
      if (declare[f]) {
        RGTextureDesc d = scene_desc();
        // f counts from zero, so f == 2 is the third frame, the one the parameter's name means.
        if (change_format_in_3 && f == 2) d.format = gpu::TextureFormat::R8G8B8A8_UNORM;
        const RGHistoryHandles h = g.declare_history("taa.color", d);
        // The flag is read before the pass is added: it speaks of what the previous frame left in
        // h.previous, not of what this frame is about to write into h.current.
        valid.push_back(h.valid);
        g.add_pass(pass("resolve", {h.previous}, {h.current}));
      } else {
        // A frame without a declaration has no flag to read. It records false so that the result
        // keeps one entry per frame.
        valid.push_back(false);
      }
      g.execute();
      // This comes after execute(), once the frame's declarations are complete. A history that
      // this frame did not declare is dropped here, so the frame after a gap finds no old content.
      g.release_stale_histories({});
    }
    return valid;
  };
  // The first frame has nothing before it and is invalid; each later one follows a written frame.
  EXPECT_EQ(run({true, true, true}, false), (std::vector<bool>{false, true, true}));
  {
    // Declared every frame but written only in frames 1 and 3: frame 2 sees
    // frame 1's content, frame 3 nothing from frame 2.
    RenderGraph g;
    std::vector<bool> valid;
    for (int f = 0; f < 4; ++f) {
      g.begin_frame(extents(), {});
      const RGHistoryHandles h = g.declare_history("taa.color", scene_desc());
      valid.push_back(h.valid);
      // The pass is left out only at f == 1. The frame at f == 2 is therefore invalid although the
      // history was declared throughout, and its own write makes f == 3 valid again.
      if (f != 1) g.add_pass(pass("resolve", {h.previous}, {h.current}));
      g.execute();
      g.release_stale_histories({});
    }
    EXPECT_EQ(valid, (std::vector<bool>{false, true, false, true}));
  }
  {
    // The same description at a new scene size no longer matches.
    RenderGraph g;
    std::vector<bool> valid;
    for (int f = 0; f < 3; ++f) {
      RGSize::Extents e = extents();
      // The description stays mode 1 with the same format, but it now resolves to 1280x1080
      // instead of 1920x1080. Validity compares the resolved size, so old content of the wrong
      // size is not offered.
      if (f == 2) e.scene_w = 1280;
      g.begin_frame(e, {});
      const RGHistoryHandles h = g.declare_history("taa.color", scene_desc());
      valid.push_back(h.valid);
      g.add_pass(pass("resolve", {h.previous}, {h.current}));
      g.execute();
    }
    EXPECT_EQ(valid, (std::vector<bool>{false, true, false}));
  }
  // One frame without a declaration is enough: the third frame starts as invalid as the first one
  // did.
  EXPECT_EQ(run({true, false, true}, false), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(run({true, true, true}, true), (std::vector<bool>{false, true, false}));
}

// Each history owns a pair of pool slots: "a" gets 0 and 1, "b" gets 2 and 3. The roles of the two
// slots swap every frame, so last frame's current becomes this frame's previous without a copy.
TEST(RenderGraph, HistoriesTakePoolSlotsAndSwapThemEachFrame) {
  RenderGraph g;
  std::vector<std::pair<std::string, int>> asked;
  // Stands in for the renderer's texture pool. It records which name asked for which slot, in
  // order, and returns a made-up texture handle, so no device is touched.
  auto alloc = [&](const RGResource& r) {
    asked.emplace_back(r.name, r.desc.pool_index);
    return gpu::Texture{static_cast<uint32_t>(r.desc.pool_index), 1};
  };
  g.begin_frame(extents(), alloc);
  g.declare_history("a", scene_desc());
  g.declare_history("b", scene_desc());
  // Previous is asked for before current. On the first frame current sits in the lower slot of
  // each pair.
  EXPECT_EQ(asked, (std::vector<std::pair<std::string, int>>{
                       {"a.previous", 1}, {"a.current", 0}, {"b.previous", 3}, {"b.current", 2}}));
  g.execute();
  // Only the requests of the second frame are to be compared next.
  asked.clear();
  g.begin_frame(extents(), alloc);
  g.declare_history("a", scene_desc());
  // Slot 0 was a.current in the frame before and is a.previous now. No pass was added to that
  // frame, so the swap does not depend on a write.
  EXPECT_EQ(asked, (std::vector<std::pair<std::string, int>>{{"a.previous", 0}, {"a.current", 1}}));
  std::vector<int> released;
  g.execute();
  // "b" was not declared in this second frame, so both of its slots are handed to the callback.
  // The slots of "a" must not appear, as they are still in use.
  g.release_stale_histories([&](const RGResource& r) { released.push_back(r.desc.pool_index); });
  EXPECT_EQ(released, (std::vector<int>{2, 3}));
}

// Covers the bookkeeping that outlives a single call: how often each pass name ran, the frame
// number, and the members the dump writes for passes and resources.
TEST(RenderGraph, PassRunsCountOncePerFrameAndTheDumpListsEverything) {
  RenderGraph g;
  g.begin_frame(extents(), {});
  const int32_t out = g.import_texture("swapchain", {}, RGTextureDesc{4, gpu::TextureFormat::B8G8R8A8_UNORM, false, {2, 0, 0, 0}}, true);
  // The lambda is called on the spot to build the description. It starts from scene_desc(1), so
  // the size resolves to half the scene, 960 wide, and naming a pool makes the dump add the "pool"
  // member with its slot.
  const int32_t t = g.create_transient("bloom.level[0]", [] {
    RGTextureDesc d = scene_desc(1);
    d.pool = kPoolBloomLevel;
    d.samples = 4;
    return d;
  }());
  g.add_pass(pass("draw", {}, {t}));
  for (int i = 0; i < 3; ++i) {
    // The three blur passes share a name and differ by index. Each reads and writes t, which is no
    // error because "draw" has written it first.
    RGPass blur = pass("blur", {t}, {t});
    blur.index = i;
    g.add_pass(std::move(blur));
  }
  g.add_pass(pass("present", {t}, {out}));
  // Compiling twice before execute() must not count the passes again: blur is expected at 3 runs,
  // one per pass, not at a multiple of that.
  g.compile();
  g.compile();
  g.execute();
  const json dump = json::parse(g.dump_json());
  EXPECT_EQ(dump["pass_runs"], (json{{"blur", 3}, {"draw", 1}, {"present", 1}}));
  EXPECT_EQ(dump["frame"], 1);
  EXPECT_EQ(dump["extents"]["scene"], json::array({1920, 1080}));
  const json& r1 = dump["resources"][1];
  EXPECT_EQ(r1["pool"], "bloom.level[0]");
  EXPECT_EQ(r1["size"], "scene/2");
  EXPECT_EQ(r1["w"], 960);
  EXPECT_EQ(r1["samples"], 4);
  EXPECT_EQ(r1["format"], "rgba16_float");
  EXPECT_EQ(r1["kind"], "transient");
  // resources[0] is the imported swapchain. It was given no pool, and the member is left out
  // rather than written empty.
  EXPECT_FALSE(dump["resources"][0].contains("pool"));
  EXPECT_EQ(dump["resources"][0]["format"], "bgra8_unorm");
  // passes[4] is "present", after "draw" at 0 and the three blurs at 1 to 3. It has an order like
  // every pass but no index, since none was set.
  EXPECT_EQ(dump["passes"][4]["order"], 4);
  EXPECT_FALSE(dump["passes"][4].contains("index"));
  EXPECT_EQ(dump["passes"][2]["index"], 1);
  // Keys in ascending order, compact.
  EXPECT_EQ(g.dump_json().rfind("{\"culled\":[],\"errors\":[],\"extents\":", 0), 0u);
}

// The first value picks the kind, and the pool and slot matter only for kind 6. A history name
// carries its slot, while post_display ignores the 3. An unknown pool reads "unknown", and an
// unknown kind gives an empty string.
TEST(RenderTextureRef, Names) {
  EXPECT_EQ(texture_ref_name({1, 0, 0}), "scene");
  EXPECT_EQ(texture_ref_name({4, 0, 0}), "swapchain");
  EXPECT_EQ(texture_ref_name({6, kPoolHistory, 3}), "history[3]");
  EXPECT_EQ(texture_ref_name({6, kPoolPostDisplay, 3}), "post_display");
  EXPECT_EQ(texture_ref_name({6, 20, 0}), "unknown");
  EXPECT_EQ(texture_ref_name({9, 0, 0}), "");
}

// The passes a 2D frame declares, by what it draws.
class FrameGraphTest : public ::testing::Test {
 protected:
  // GTEST_SKIP in SetUp keeps the test body from running, but TearDown still runs. That is why
  // TearDown has to cope with a renderer that was never created.
  void SetUp() override {
    gpu::DeviceDesc desc;
    desc.headless_width = 64;
    desc.headless_height = 32;
    device = gpu::Device::create(desc);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device";
  }
  // The renderer holds a raw pointer to the device, so it is shut down and destroyed first. The
  // test body has already called shutdown() on its last renderer, so a second call must be
  // harmless.
  void TearDown() override {
    if (renderer) renderer->shutdown();
    renderer.reset();
    device.reset();
  }
  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  testkit::LogCapture log;
};

// GCC 12 at -O3 warns falsely (-Wrestrict) on std::string operator+ and
// assignment with a short literal (GCC bug 105329); off for this test only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
TEST_F(FrameGraphTest, PassListFollowsTheDrawnLayersAndStretch) {
  struct Case {
    const char* what;
    std::vector<int> layers_drawn;  // layers selected; odd ids get a draw
    bool layer_overrides;
    std::vector<std::string> passes;
  };
  // scene[0] appears even when nothing is drawn. Another layer gets a pass only if something was
  // drawn on it, and the passes follow the order of selection, not of the ids: 3 before 1 in the
  // fourth case.
  const Case cases[] = {
      {"nothing drawn", {}, false, {"upload", "scene[0]", "output_transform"}},
      {"layer 1 with draws", {1}, false, {"upload", "scene[0]", "scene[1]", "output_transform"}},
      {"layer 2 without draws", {2}, false, {"upload", "scene[0]", "output_transform"}},
      {"layers 3 and 1, in selection order", {3, 1}, false,
       {"upload", "scene[0]", "scene[3]", "scene[1]", "output_transform"}},
      {"per-layer stretch", {1}, true, {"upload", "scene[0]", "scene[1]", "output_transform"}},
  };
  for (const Case& c : cases) {
    // Each case starts with a new renderer, so no layer or stretch setting carries over. The one
    // it replaces was shut down at the end of the previous round.
    renderer = std::make_unique<SDLGpuRenderer>();
    ASSERT_TRUE(renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", Vec2{64, 32}, {}));
    if (c.layer_overrides) {
      RendererStretch s;
      // The override is for layer 1, the layer this case draws on. The expected pass list equals
      // the one without an override: a stretch of its own changes no pass.
      s.layer_overrides.push_back({1, true, 1, false, 1.0f});
      renderer->set_stretch(s);
    }
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    renderer->select_canvas_layer(0);
    for (int layer : c.layers_drawn) {
      renderer->select_canvas_layer(layer);
      // Layer 2 is selected without a draw, which is how the third case tells selecting a layer
      // from using it.
      if (layer % 2 == 1) renderer->draw_quad(Transform2D{}, Rect2{0, 0, 4, 4}, Color{1, 1, 1, 1}, nullptr);
    }
    renderer->end_frame();
    std::vector<std::string> names;
    const json dump = json::parse(renderer->render_graph().dump_json());
    for (const json& p : dump["passes"]) {
      std::string n = p["name"];
      // Appending the index in brackets gives the form that frame_stats() uses, so both lists can
      // be compared with the same expectation.
      if (p.contains("index")) n += "[" + std::to_string(p["index"].get<int>()) + "]";
      names.push_back(n);
    }
    EXPECT_EQ(names, c.passes) << c.what;
    // The dump lists what was declared and the statistics list what ran. They have to match here
    // because no pass of these frames is culled.
    EXPECT_EQ(renderer->frame_stats().passes, c.passes) << c.what;
    EXPECT_TRUE(dump["errors"].empty()) << c.what;
    EXPECT_EQ(dump["resources"][0]["name"], "scene");
    EXPECT_EQ(dump["resources"][1]["name"], "swapchain");
    renderer->shutdown();
  }
}
#pragma GCC diagnostic pop

}  // namespace
}  // namespace game

namespace game {
namespace {

// The settings are read from a renderer that was never initialized, so this runs without a GPU.
// Changing a default changes the look of every project that leaves the value out.
TEST(PostSettingsDefaults, AsTheRendererStartsWithThem) {
  SDLGpuRenderer r;
  const PostSettings p = r.post_settings();
  // One failing flag fails the whole expression, and the message does not tell which one it was.
  EXPECT_FALSE(p.bloom_enabled || p.dof.enabled || p.vignette_enabled || p.grain_enabled || p.lut_enabled ||
               p.screen_material.enabled || p.color_adjust_enabled || p.chromatic_aberration_enabled ||
               p.above_ui_bloom_enabled || p.postprocess_declared);
  EXPECT_EQ(p.tonemap_operator, TonemapOperator::clamp);
  EXPECT_EQ(p.bloom_levels, 6u);
  EXPECT_TRUE(p.lut_texture.empty());
  EXPECT_TRUE(p.screen_material.shader.empty());
  EXPECT_EQ(p.vignette_color, (std::array<float, 3>{0, 0, 0}));
  const struct {
    const char* name;
    float got, want;
  } values[] = {
      {"exposure", p.exposure, 0.0f},
      {"tonemap_knee", p.tonemap_knee, 0.8f},
      {"tonemap_white", p.tonemap_white, 4.0f},
      {"bloom_threshold", p.bloom_threshold, 1.0f},
      {"bloom_soft_knee", p.bloom_soft_knee, 0.5f},
      {"bloom_intensity", p.bloom_intensity, 1.0f},
      {"bloom_radius", p.bloom_radius, 64.0f},
      {"chromatic_aberration_intensity", p.chromatic_aberration_intensity, 0.25f},
      {"color_adjust_brightness", p.color_adjust_brightness, 1.0f},
      {"color_adjust_contrast", p.color_adjust_contrast, 1.0f},
      {"color_adjust_saturation", p.color_adjust_saturation, 1.0f},
      {"lut_contribution", p.lut_contribution, 1.0f},
      {"vignette_intensity", p.vignette_intensity, 0.4f},
      {"vignette_radius", p.vignette_radius, 0.5f},
      {"vignette_roundness", p.vignette_roundness, 0.0f},
      {"grain_intensity", p.grain_intensity, 0.1f},
      {"grain_size", p.grain_size, 1.0f},
      {"above_ui_bloom_intensity", p.above_ui_bloom_intensity, 1.0f},
  };
  // The name is printed on failure, since the values alone would not show which setting has moved.
  for (const auto& v : values) EXPECT_FLOAT_EQ(v.got, v.want) << v.name;
}

}  // namespace
}  // namespace game
