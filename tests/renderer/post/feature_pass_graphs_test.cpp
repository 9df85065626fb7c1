// The 3D feature builders against recording module doubles: which passes
// and resources each declares for its switches, their reads and writes,
// formats and sizes, what they return, which steps run (in declaration
// order, with the frame's command buffer) and what the graph keeps.
#include "renderer/post/feature_pass_graphs.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "testkit/effect_module_doubles.h"

namespace game {
namespace {

using gpu::TextureFormat;
using Names = std::vector<std::string>;

// A pass carries its index apart from its name, so name ssao.denoise with index 1 becomes
// "ssao.denoise[1]". A negative index means the pass is not one of a series. Resources need no
// such step, as the brackets are part of their names.
std::string label(const RGPass& p) {
  return p.index >= 0 ? std::string(p.name) + "[" + std::to_string(p.index) + "]" : std::string(p.name);
}

// One graph with the handles, the log and the command buffer a builder needs, and readers that
// turn handles into names. It is a plain class, so a test can make a new one per case or keep two
// side by side. Create it before the module doubles: they hold a pointer to its log.
class GraphFixture {
 public:
  GraphFixture() {
    RGSize::Extents e;
    e.scene_w = 320;
    e.scene_h = 180;
    // The extents are what a "scene" sized texture resolves to, 320 by 180. The callback answers a
    // request for a texture with an empty one, since nothing here is really drawn.
    graph.begin_frame(e, [](const RGResource&) { return gpu::Texture{}; });
  }
  // Hands out pointers into this object, so what a builder stores in the frame's handles can be
  // read back from `handles`, and handles set beforehand are seen by the builder.
  FeatureGraphFrame frame() { return {&graph, &handles, cb}; }
  Names passes() const {
    Names out;
    for (const RGPass& p : graph.passes()) out.push_back(label(p));
    return out;
  }
  Names resources() const {
    Names out;
    // Handles count up from 0 and resource() gives null past the last one, so this walks the
    // resources in the order they were declared.
    for (int32_t h = 0; graph.resource(h) != nullptr; ++h) out.push_back(graph.resource(h)->name);
    return out;
  }
  const RGPass& pass(const std::string& name) const {
    for (const RGPass& p : graph.passes()) {
      if (label(p) == name) return p;
    }
    // The function returns a reference, so ASSERT cannot be used. It records a failure and returns
    // an empty pass, static so that the reference stays valid, and the caller's comparison then
    // goes on with empty lists.
    ADD_FAILURE() << "no pass " << name;
    static const RGPass none;
    return none;
  }
  const RGResource* resource(const std::string& name) const {
    for (int32_t h = 0; graph.resource(h) != nullptr; ++h) {
      if (graph.resource(h)->name == name) return graph.resource(h);
    }
    return nullptr;
  }
  Names names(const std::vector<int32_t>& handles_in) const {
    Names out;
    // An invalid handle in a pass becomes "?", so it shows up in the failed comparison instead of
    // crashing the test.
    for (int32_t h : handles_in) out.push_back(graph.resource(h) != nullptr ? graph.resource(h)->name : "?");
    return out;
  }
  Names reads(const std::string& p) const { return names(pass(p).reads); }
  Names writes(const std::string& p) const { return names(pass(p).writes); }
  // An invalid handle such as -1 gives an empty string, so one comparison covers both a result and
  // its absence.
  std::string name_of(int32_t h) const { return graph.resource(h) != nullptr ? graph.resource(h)->name : ""; }
  // A pass that needs `h` for the frame's output, as the scene pass does.
  void consume(int32_t h) {
    RGPass p;
    p.name = "consumer";
    p.reads = {h};
    // Writing an output of the frame keeps this pass alive, and through its read the passes that
    // produce `h`. Call it after the builder and before run(). The pass has no step of its own, so
    // it never appears in the log.
    p.writes = {graph.import_texture("out", {}, RGTextureDesc{}, true)};
    graph.add_pass(std::move(p));
  }
  // Compiles, executes and returns the log of the steps that ran. The passes' culled flags are
  // worth reading only after this.
  Names run() {
    EXPECT_TRUE(graph.compile()) << (graph.errors().empty() ? "" : graph.errors()[0]);
    graph.execute();
    return log;
  }

  RenderGraph graph;
  FeatureGraphHandles handles;
  testkit::StepLog log;
  // Never dereferenced. Its value just has to be recognisable, so a test can tell that the builder
  // passed the frame's command buffer on to the module.
  gpu::CommandBuffer* cb = reinterpret_cast<gpu::CommandBuffer*>(0x40);  // opaque to the doubles
};

// The order is occlusion, contact shadows, prepass wanted. Any one of them brings in the prepass,
// and switches(false, false, true) is the way to get the prepass alone.
ScreenEffectSwitches3D switches(bool ao, bool cs, bool pw) {
  return {static_cast<uint8_t>(ao), static_cast<uint8_t>(cs), static_cast<uint8_t>(pw)};
}

TEST(SsfxPassGraph, DenoiseChainFollowsTheBlurPasses) {
  struct Case {
    int32_t blur_passes;
    Names chain;  // each denoise pass: "reads -> writes"
  };
  // The passes alternate between two term textures: even ones read term[0], odd ones term[1], and
  // the last writes ssfx.result instead of the other term. The count is held between 1 and 6, so 0
  // and -4 give one pass and 9 gives six.
  const std::string t0 = "ssao.term[0],ssao.edges -> ", t1 = "ssao.term[1],ssao.edges -> ";
  const Case cases[] = {
      {0, {t0 + "ssfx.result"}},
      {-4, {t0 + "ssfx.result"}},
      {1, {t0 + "ssfx.result"}},
      {2, {t0 + "ssao.term[1]", t1 + "ssfx.result"}},
      {9,
       {t0 + "ssao.term[1]", t1 + "ssao.term[0]", t0 + "ssao.term[1]", t1 + "ssao.term[0]", t0 + "ssao.term[1]",
        t1 + "ssfx.result"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blur_passes);
    GraphFixture g;
    testkit::RecordingOcclusion m(&g.log, 100);
    const int32_t result = declare_ssfx_graph(g.frame(), true, m, switches(true, false, false), c.blur_passes, {});
    EXPECT_EQ(g.name_of(result), "ssfx.result");
    Names chain;
    for (const RGPass& p : g.graph.passes()) {
      if (std::string(p.name) != "ssao.denoise") continue;
      // The index must count up from 0 without gaps, in declaration order.
      EXPECT_EQ(p.index, static_cast<int32_t>(chain.size()));
      std::string text;
      for (const std::string& r : g.names(p.reads)) text += (text.empty() ? "" : ",") + r;
      // at(0) throws if a denoise pass has no writes, which fails the test instead of reading past
      // the end of the list.
      chain.push_back(text + " -> " + g.names(p.writes).at(0));
    }
    EXPECT_EQ(chain, c.chain);
  }
}

TEST(SsfxPassGraph, SwitchesChooseThePassesTheResourcesAndTheResult) {
  struct Case {
    const char* name;
    bool enabled;
    ScreenEffectSwitches3D on;
    Names passes;
    Names resources;
    std::string result;
  };
  const Names prepass_textures = {"prepass3d.depth", "prepass3d.normal_roughness"};
  // Both term textures are declared even in the cases below with a single denoise pass, which uses
  // term[0] alone.
  const Names occlusion_textures = {"ssao.edges", "ssao.term[0]", "ssao.term[1]", "ssfx.result"};
  const auto join = [](std::vector<Names> parts) {
    Names out;
    for (const Names& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // The result is the last texture of the chain: ssfx.result with occlusion, the contact shadow
  // texture when that is all there is, and nothing for the bare prepass, although its handles are
  // still set.
  const Case cases[] = {
      {"everything off", true, switches(false, false, false), {}, {}, ""},
      {"the frame's flag off", false, switches(true, true, true), {}, {}, ""},
      {"contact shadows only", true, switches(false, true, false),
       {"prepass3d", "ssfx.depth_mips", "contact_shadow"},
       join({prepass_textures, {"ssfx.view_depth", "contact_shadow"}}), "contact_shadow"},
      {"the prepass wanted only", true, switches(false, false, true), {"prepass3d"}, prepass_textures, ""},
      {"occlusion", true, switches(true, false, false),
       {"prepass3d", "ssfx.depth_mips", "ssao.gtao", "ssao.denoise[0]"},
       join({prepass_textures, {"ssfx.view_depth"}, occlusion_textures}), "ssfx.result"},
      {"occlusion and contact shadows", true, switches(true, true, true),
       {"prepass3d", "ssfx.depth_mips", "contact_shadow", "ssao.gtao", "ssao.denoise[0]"},
       join({prepass_textures, {"ssfx.view_depth", "contact_shadow"}, occlusion_textures}), "ssfx.result"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GraphFixture g;
    testkit::RecordingOcclusion m(&g.log, 100);
    const int32_t result = declare_ssfx_graph(g.frame(), c.enabled, m, c.on, 1, {});
    EXPECT_EQ(g.passes(), c.passes);
    EXPECT_EQ(g.resources(), c.resources);
    EXPECT_EQ(g.name_of(result), c.result);
    // name_of() gives an empty string for any invalid handle, so the exact value -1 is checked
    // separately.
    if (c.result.empty()) {
      EXPECT_EQ(result, -1);
    }
    // In this table every case that declares a pass at all begins with the prepass, so a non-empty
    // list is enough to expect its two handles.
    const bool prepass = !c.passes.empty();
    EXPECT_EQ(g.name_of(g.handles.prepass_depth_handle), prepass ? "prepass3d.depth" : "");
    EXPECT_EQ(g.name_of(g.handles.prepass_normal_handle), prepass ? "prepass3d.normal_roughness" : "");
  }
  // With contact shadows on, the last denoise pass also reads them.
  GraphFixture g;
  testkit::RecordingOcclusion m(&g.log, 100);
  declare_ssfx_graph(g.frame(), true, m, switches(true, true, false), 2, {});
  // Two denoise passes are needed to see the difference: the first must not read the contact
  // shadows, as they are merged in by the last one alone.
  EXPECT_EQ(g.reads("ssao.denoise[0]"), (Names{"ssao.term[0]", "ssao.edges"}));
  EXPECT_EQ(g.reads("ssao.denoise[1]"), (Names{"ssao.term[1]", "ssao.edges", "contact_shadow"}));
  EXPECT_EQ(g.reads("ssao.gtao"), (Names{"ssfx.view_depth", "prepass3d.normal_roughness"}));
  EXPECT_EQ(g.writes("ssao.gtao"), (Names{"ssao.term[0]", "ssao.edges"}));
  EXPECT_EQ(g.reads("ssfx.depth_mips"), (Names{"prepass3d.depth", "prepass3d.normal_roughness"}));
  EXPECT_EQ(g.reads("contact_shadow"), (Names{"ssfx.view_depth"}));
}

TEST(SsfxPassGraph, PrepassReadsTheClusteredDecalsOnlyWithTheirBuffer) {
  struct Case {
    bool clusters, buffer, atlas;
    Names reads;
  };
  // The decal buffer decides. Without it neither the clusters nor the atlas is read, even when
  // both exist; with it, the atlas is still optional.
  const Case cases[] = {
      {true, false, true, {}},
      {false, false, false, {}},
      {true, true, true, {"lights.clusters", "decals.buffer", "decals.atlas"}},
      {true, true, false, {"lights.clusters", "decals.buffer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.clusters << c.buffer << c.atlas);
    GraphFixture g;
    // The handles are set before the builder runs, as it reads them while declaring. The atlas
    // gets the lowest handle here but is expected last in the reads, so the order comes from the
    // builder and not from the handles.
    if (c.atlas) g.handles.decals_atlas_handle = g.graph.create_persistent("decals.atlas", {}, RGTextureDesc{});
    if (c.clusters) g.handles.lights_clusters_handle = g.graph.import_buffer("lights.clusters", {}, 64, false);
    if (c.buffer) g.handles.decals_buffer_handle = g.graph.import_buffer("decals.buffer", {}, 64, false);
    testkit::RecordingOcclusion m(&g.log, 100);
    declare_ssfx_graph(g.frame(), true, m, switches(false, false, true), 1, {});
    EXPECT_EQ(g.reads("prepass3d"), c.reads);
    EXPECT_EQ(g.writes("prepass3d"), (Names{"prepass3d.depth", "prepass3d.normal_roughness"}));
  }
}

// One expected texture. The size is checked twice, as the label of the rule ("scene" or "fixed")
// and as the width and height it resolves to.
struct TextureRow {
  const char* name;
  TextureFormat format;
  bool depth;
  const char* size;
  uint32_t w, h;
  // The double's base number plus an offset for the texture: base 100 gives 101 for the prepass
  // depth. Tests with two doubles in one graph use different bases, so their textures cannot be
  // mistaken for each other.
  uint32_t texture;  // the double's handle index
  uint8_t kind = kRGImported;
};

void expect_textures(const GraphFixture& g, const std::vector<TextureRow>& rows) {
  for (const TextureRow& row : rows) {
    SCOPED_TRACE(row.name);
    const RGResource* r = g.resource(row.name);
    // A missing texture ends this helper, since the checks below would dereference a null pointer.
    // The calling test goes on.
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind, row.kind);
    EXPECT_FALSE(r->output);
    EXPECT_EQ(r->desc.format, row.format);
    EXPECT_EQ(r->desc.depth, row.depth);
    EXPECT_EQ(rg_size_label(r->desc.size), row.size);
    EXPECT_EQ(r->width, row.w);
    EXPECT_EQ(r->height, row.h);
    EXPECT_EQ(r->texture.index, row.texture);
    // These textures belong to the modules, so the graph must not tie them to one of its stages or
    // take them from a pool.
    EXPECT_EQ(r->desc.stage, 0);
    EXPECT_EQ(r->desc.samples, 1);
    EXPECT_EQ(r->desc.pool, kPoolNone);
  }
}

TEST(SsfxPassGraph, TexturesAreTheModulesWithTheirFormatsAndSizes) {
  GraphFixture g;
  testkit::RecordingOcclusion m(&g.log, 100);
  // Half of the scene's 320 by 180, so a texture at the module's resolution can be told from one
  // at scene size. Set before the builder reads it.
  m.resolution = {160, 90};
  declare_ssfx_graph(g.frame(), true, m, switches(true, true, false), 2, {});
  expect_textures(g, {
                         {"prepass3d.depth", TextureFormat::D32_FLOAT, true, "scene", 320, 180, 101},
                         {"prepass3d.normal_roughness", TextureFormat::R8G8B8A8_UNORM, false, "scene", 320, 180, 102},
                         {"ssfx.view_depth", TextureFormat::R32_FLOAT, false, "fixed", 160, 90, 110},
                         {"contact_shadow", TextureFormat::R8G8B8A8_UNORM, false, "scene", 320, 180, 111},
                         {"ssao.edges", TextureFormat::R8_UNORM, false, "fixed", 160, 90, 112},
                         {"ssao.term[0]", TextureFormat::R8_UNORM, false, "fixed", 160, 90, 113},
                         {"ssao.term[1]", TextureFormat::R8_UNORM, false, "fixed", 160, 90, 114},
                         {"ssfx.result", TextureFormat::R8G8B8A8_UNORM, false, "scene", 320, 180, 115},
                     });
}

TEST(SsfxPassGraph, StepsRunInOrderOnlyForALiveResult) {
  GraphFixture g;
  testkit::RecordingOcclusion m(&g.log, 100);
  // The prepass is drawn by a function the caller supplies, not by the occlusion module. It writes
  // to the same log as the double, so its place in the order can be checked too.
  auto prepass = [&g] { g.log.push_back("prepass3d"); };
  const int32_t result = declare_ssfx_graph(g.frame(), true, m, switches(true, true, false), 2, prepass);
  // Consuming the result alone also keeps the contact shadows, because the last denoise pass reads
  // them.
  g.consume(result);
  EXPECT_EQ(g.run(), (Names{"prepass3d", "ssfx.depth_mips", "contact_shadow", "ssao.gtao", "ssao.denoise[0]",
                            "ssao.denoise[1]"}));
  EXPECT_EQ(m.last_command_buffer, g.cb);

  // Nothing reads the result: no step is a side effect, so none runs.
  GraphFixture idle;
  testkit::RecordingOcclusion m2(&idle.log, 100);
  declare_ssfx_graph(idle.frame(), true, m2, switches(true, true, true), 2, [&idle] { idle.log.push_back("prepass3d"); });
  // The graph still has to compile here: run() expects that even when all of its passes are
  // dropped.
  EXPECT_EQ(idle.run(), Names{});
}

TEST(FogPassGraph, TheFilterChoosesWhatTheIntegrationReads) {
  struct Case {
    bool use_filter;
    Names passes;
    Names resources;
    Names integrate_reads;
  };
  // The history is declared with or without the filter. The two filter textures are added after
  // these three when it is used.
  const Names volumes = {"volfog.density", "volfog.density.history", "volfog.fog"};
  const Case cases[] = {
      {false, {"volfog.density", "volfog.integrate"}, volumes, {"volfog.density"}},
      {true,
       {"volfog.density", "volfog.filter[0]", "volfog.filter[1]", "volfog.integrate"},
       {"volfog.density", "volfog.density.history", "volfog.fog", "volfog.filter[0]", "volfog.filter[1]"},
       {"volfog.filter[1]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.use_filter);
    GraphFixture g;
    testkit::RecordingFog m(&g.log, 100);
    // The three -1 stand for no shadow map, no light buffer and no light clusters.
    const int32_t fog = declare_volumetric_fog_graph(g.frame(), true, m, c.use_filter, -1, -1, -1);
    EXPECT_EQ(g.name_of(fog), "volfog.fog");
    EXPECT_EQ(g.passes(), c.passes);
    EXPECT_EQ(g.resources(), c.resources);
    EXPECT_EQ(g.reads("volfog.integrate"), c.integrate_reads);
    EXPECT_EQ(g.writes("volfog.integrate"), Names{"volfog.fog"});
    g.consume(fog);
    // The consumer was added after the passes were compared and logs nothing, so the steps that
    // ran must equal the list of declared passes.
    Names expected = c.passes;
    EXPECT_EQ(g.run(), expected);
    EXPECT_EQ(m.last_command_buffer, g.cb);
  }
  GraphFixture g;
  testkit::RecordingFog m(&g.log, 100);
  declare_volumetric_fog_graph(g.frame(), true, m, true, -1, -1, -1);
  // A pass and its target share a name here: filter[0] turns the density into texture filter[0],
  // and filter[1] reads that and writes the texture the integration takes.
  EXPECT_EQ(g.reads("volfog.filter[0]"), Names{"volfog.density"});
  EXPECT_EQ(g.writes("volfog.filter[0]"), Names{"volfog.filter[0]"});
  EXPECT_EQ(g.reads("volfog.filter[1]"), Names{"volfog.filter[0]"});
  // The fixed size of 160 by 90 comes from the double itself, as this test sets none. The density
  // history is an imported texture like the others, unlike the persistent history of the
  // reflections.
  expect_textures(g, {
                         {"volfog.density", TextureFormat::R16G16B16A16_FLOAT, false, "fixed", 160, 90, 130},
                         {"volfog.density.history", TextureFormat::R16G16B16A16_FLOAT, false, "fixed", 160, 90, 131},
                         {"volfog.filter[0]", TextureFormat::R16G16B16A16_FLOAT, false, "fixed", 160, 90, 132},
                         {"volfog.filter[1]", TextureFormat::R16G16B16A16_FLOAT, false, "fixed", 160, 90, 133},
                         {"volfog.fog", TextureFormat::R16G16B16A16_FLOAT, false, "fixed", 160, 90, 134},
                     });

  GraphFixture off;
  testkit::RecordingFog m2(&off.log, 100);
  // Switched off, the builder returns -1 and leaves the graph untouched, so a later pass can test
  // the handle and skip the read.
  EXPECT_EQ(declare_volumetric_fog_graph(off.frame(), false, m2, true, -1, -1, -1), -1);
  EXPECT_EQ(off.resources(), Names{});
  EXPECT_EQ(off.passes(), Names{});
}

TEST(FogPassGraph, DensityReadsTheFramesShadowLightsAndDecalsWhenDeclared) {
  struct Case {
    bool shadow, lights, atlas;
    Names reads;
  };
  // The density's own history is read in each case and comes first. The rest follows in a fixed
  // order, and a missing input is left out without a gap: shadow map and atlas alone give three
  // reads.
  const Case cases[] = {
      {false, false, false, {"volfog.density.history"}},
      {true, true, true,
       {"volfog.density.history", "shadow_map", "lights.buffer", "lights.clusters", "decals.atlas"}},
      {true, false, true, {"volfog.density.history", "shadow_map", "decals.atlas"}},
      {false, true, false, {"volfog.density.history", "lights.buffer", "lights.clusters"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.shadow << c.lights << c.atlas);
    GraphFixture g;
    // The shadow map and the two light buffers are passed as arguments, while the decal atlas is
    // found through the frame's handles.
    const int32_t shadow = c.shadow ? g.graph.import_texture("shadow_map", {}, RGTextureDesc{}, false) : -1;
    const int32_t buffer = c.lights ? g.graph.import_buffer("lights.buffer", {}, 64, false) : -1;
    const int32_t clusters = c.lights ? g.graph.import_buffer("lights.clusters", {}, 64, false) : -1;
    if (c.atlas) g.handles.decals_atlas_handle = g.graph.create_persistent("decals.atlas", {}, RGTextureDesc{});
    testkit::RecordingFog m(&g.log, 100);
    declare_volumetric_fog_graph(g.frame(), true, m, false, shadow, buffer, clusters);
    EXPECT_EQ(g.reads("volfog.density"), c.reads);
    EXPECT_EQ(g.writes("volfog.density"), Names{"volfog.density"});
  }
}

TEST(SsrPassGraph, WithoutThePrepassNothingIsDeclaredNotEvenTheCapture) {
  struct Case {
    const char* name;
    bool enabled;
    bool prepass;
    bool normal_lost;  // the depth alone is not enough
  };
  // The third case has a prepass whose depth handle is valid but whose normal handle is taken
  // away, so a builder that tested the depth alone would go on.
  for (const Case& c : {Case{"no prepass", true, false, false}, Case{"the frame's flag off", false, true, false},
                        Case{"no normal target", true, true, true}}) {
    SCOPED_TRACE(c.name);
    GraphFixture g;
    testkit::RecordingOcclusion occlusion(&g.log, 100);
    if (c.prepass) declare_ssfx_graph(g.frame(), true, occlusion, switches(false, false, true), 1, {});
    if (c.normal_lost) g.handles.prepass_normal_handle = -1;
    const size_t before = g.resources().size();
    // 0 is a valid handle, and in the cases with a prepass it names a real texture. If the builder
    // left it in place, the capture declared below could take that texture for its history.
    g.handles.ssr_history_handle = 0;  // last frame's value must not survive
    testkit::RecordingReflection m(&g.log, 200);
    EXPECT_EQ(declare_ssr_graph(g.frame(), c.enabled, m), -1);
    EXPECT_EQ(g.handles.ssr_history_handle, -1);
    // The capture is told that the scene pass began, so it is the missing inputs that must hold it
    // back and not that condition.
    declare_ssr_capture_graph(g.frame(), m, -1, {}, [] { return true; });
    EXPECT_EQ(g.resources().size(), before);
    // With position 0, rfind finds a match only at the start, so npos means the name does not
    // begin with "ssr".
    for (const std::string& p : g.passes()) EXPECT_EQ(p.rfind("ssr", 0), std::string::npos) << p;
  }
}

TEST(SsrPassGraph, DeclaresTheTraceChainOverThePrepass) {
  GraphFixture g;
  testkit::RecordingOcclusion occlusion(&g.log, 100);
  declare_ssfx_graph(g.frame(), true, occlusion, switches(false, false, true), 1, {});
  // Base 200 keeps the numbers of the reflection textures apart from those of the occlusion
  // double, which start at 100.
  testkit::RecordingReflection m(&g.log, 200);
  const int32_t result = declare_ssr_graph(g.frame(), true, m);
  EXPECT_EQ(g.name_of(result), "ssr.result");
  EXPECT_EQ(g.name_of(g.handles.ssr_history_handle), "ssr.history");
  EXPECT_EQ(g.resources(), (Names{"prepass3d.depth", "prepass3d.normal_roughness", "ssr.hiz0", "ssr.hiz1",
                                  "ssr.chain0", "ssr.chain1", "ssr.aux", "ssr.history", "ssr.result"}));
  EXPECT_EQ(g.passes(), (Names{"prepass3d", "ssr.hiz", "ssr.trace", "ssr.mips", "ssr.resolve"}));
  EXPECT_EQ(g.reads("ssr.hiz"), Names{"prepass3d.depth"});
  // One pass fills both depth levels. The colour chain is split instead: the trace writes level 0
  // and the mips pass makes level 1 from it, so the resolve, which reads both, depends on the two
  // passes.
  EXPECT_EQ(g.writes("ssr.hiz"), (Names{"ssr.hiz0", "ssr.hiz1"}));
  EXPECT_EQ(g.reads("ssr.trace"),
            (Names{"prepass3d.depth", "prepass3d.normal_roughness", "ssr.hiz0", "ssr.hiz1", "ssr.history"}));
  EXPECT_EQ(g.writes("ssr.trace"), (Names{"ssr.chain0", "ssr.aux"}));
  EXPECT_EQ(g.reads("ssr.mips"), Names{"ssr.chain0"});
  EXPECT_EQ(g.writes("ssr.mips"), Names{"ssr.chain1"});
  EXPECT_EQ(g.reads("ssr.resolve"), (Names{"prepass3d.depth", "prepass3d.normal_roughness", "ssr.hiz0", "ssr.aux",
                                           "ssr.chain0", "ssr.chain1"}));
  EXPECT_EQ(g.writes("ssr.resolve"), Names{"ssr.result"});
  // The history takes the auxiliary texture's size, not the one it reports.
  expect_textures(g, {
                         {"ssr.hiz0", TextureFormat::R32_FLOAT, false, "fixed", 64, 32, 220},
                         {"ssr.hiz1", TextureFormat::R32_FLOAT, false, "fixed", 32, 16, 221},
                         {"ssr.chain0", TextureFormat::R16G16B16A16_FLOAT, false, "fixed", 64, 32, 222},
                         {"ssr.chain1", TextureFormat::R16G16B16A16_FLOAT, false, "fixed", 64, 32, 223},
                         {"ssr.aux", TextureFormat::R8G8B8A8_UNORM, false, "fixed", 48, 24, 224},
                         {"ssr.history", TextureFormat::R16G16B16A16_FLOAT, false, "fixed", 48, 24, 225, kRGPersistent},
                         {"ssr.result", TextureFormat::R16G16B16A16_FLOAT, false, "scene", 320, 180, 226},
                     });
  g.consume(result);
  // The prepass is missing from this list because it was declared with an empty step: there is
  // nothing in it that could write to the log.
  EXPECT_EQ(g.run(), (Names{"ssr.hiz", "ssr.trace", "ssr.mips", "ssr.resolve"}));
}

TEST(SsrPassGraph, TheCaptureIsNeverCulledAndRunsOnlyAfterTheScenePass) {
  // Whether the scene pass began is asked through a function. The capture stays in the graph
  // either way; the answer just decides whether it copies anything.
  for (const bool began : {false, true}) {
    SCOPED_TRACE(began);
    GraphFixture g;
    // Any non-empty texture would do. It differs from a default one, so the comparison below shows
    // that the capture was given this texture.
    const gpu::Texture scene_texture{7, 3};
    const int32_t scene = g.graph.import_texture("scene", scene_texture, RGTextureDesc{}, true);
    testkit::RecordingOcclusion occlusion(&g.log, 100);
    declare_ssfx_graph(g.frame(), true, occlusion, switches(false, false, true), 1, {});
    testkit::RecordingReflection m(&g.log, 200);
    declare_ssr_graph(g.frame(), true, m);
    // Nothing reads the reflections this frame: only the capture is kept.
    declare_ssr_capture_graph(g.frame(), m, scene, scene_texture, [began] { return began; });
    EXPECT_EQ(g.reads("ssr.capture"), Names{"scene"});
    EXPECT_EQ(g.writes("ssr.capture"), Names{"ssr.history"});
    EXPECT_EQ(g.run(), began ? Names{"ssr.capture"} : Names{});
    EXPECT_FALSE(g.pass("ssr.capture").culled);
    // The trace reads the history, but the capture that writes it is declared later and does not
    // need the trace, so keeping the capture does not keep the trace alive.
    EXPECT_TRUE(g.pass("ssr.trace").culled);
    if (began) {
      EXPECT_EQ(m.captured_from, scene_texture);
      EXPECT_EQ(m.last_command_buffer, g.cb);
    }
  }
}

TEST(WaterPassGraph, TheCopyReadsWhatItSamples) {
  struct Case {
    const char* name;
    bool msaa, motion;
    Names reads;
  };
  // Single-sampled, the copy reads the scene's depth and ignores motion vectors even if they
  // exist. With MSAA it never reads the depth: it takes the motion texture when there is one and
  // otherwise the colour alone.
  const Case cases[] = {
      {"single-sampled", false, false, {"scene", "depth"}},
      {"single-sampled with motion vectors", false, true, {"scene", "depth"}},
      {"MSAA with motion vectors", true, true, {"scene", "scene3d.motion"}},
      {"MSAA without motion vectors", true, false, {"scene"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GraphFixture g;
    WaterGraphInputs in;
    in.scene_color = g.graph.import_texture("scene", {}, RGTextureDesc{}, true);
    in.depth = g.graph.import_texture("depth", {}, RGTextureDesc{}, true);
    in.motion = c.motion ? g.graph.import_texture("scene3d.motion", {}, RGTextureDesc{}, false) : -1;
    in.msaa = c.msaa;
    testkit::RecordingWater m(&g.log, 100);
    // The inputs are moved into the builder, so `in` must not be used after this. What the pass
    // reads is looked up in the graph instead.
    declare_water_graph(g.frame(), m, std::move(in));
    EXPECT_EQ(g.reads("water.copy"), c.reads);
    EXPECT_EQ(g.writes("water.copy"), Names{"water.refraction"});
  }
}

TEST(WaterPassGraph, TheWaterPassExtendsTheScenePassAndReportsWhatRan) {
  struct Case {
    bool copy_ok, water_ok;
    std::vector<std::pair<std::string, uint64_t>> records;
  };
  // The two steps report independently: a failed copy leaves its own record out, but the water
  // pass still runs and reports its draws.
  const Case cases[] = {
      {true, true, {{"water.copy", 0}, {"scene3d.water", 3}}},
      {false, true, {{"scene3d.water", 3}}},
      {true, false, {{"water.copy", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.copy_ok << c.water_ok);
    GraphFixture g;
    // Starts above 0 so that a total can be told from a difference: three more draws bring the
    // counter to 13, and the record must say 3.
    uint64_t draws = 10;
    testkit::RecordingWater m(&g.log, 100);
    m.copy_ok = c.copy_ok;
    m.water_ok = c.water_ok;
    m.draw_counter = &draws;
    m.draws = 3;
    const int32_t shadow = g.graph.import_texture("shadow_map", {}, RGTextureDesc{}, false);
    WaterGraphInputs in;
    in.scene_color = g.graph.import_texture("scene", {}, RGTextureDesc{}, true);
    in.depth = g.graph.import_texture("depth", {}, RGTextureDesc{}, true);
    // The scene pass's own reads and writes are handed over. The water pass repeats them and adds
    // the refraction copy as its last read, so it draws into the same targets with the same
    // inputs.
    in.scene_reads = {shadow};
    in.scene_writes = {in.scene_color, in.depth};
    // Captured by reference, so each call sees the counter as it stands at that moment, and the
    // count before the water can be subtracted from the count after it.
    in.draw_counter = [&draws] { return draws; };
    std::vector<std::pair<std::string, uint64_t>> records;
    in.ran = [&records](const char* pass, uint64_t n) { records.emplace_back(pass, n); };
    declare_water_graph(g.frame(), m, std::move(in));
    EXPECT_EQ(g.passes(), (Names{"water.copy", "scene3d.water"}));
    EXPECT_EQ(g.reads("scene3d.water"), (Names{"shadow_map", "water.refraction"}));
    EXPECT_EQ(g.writes("scene3d.water"), (Names{"scene", "depth"}));
    expect_textures(g, {{"water.refraction", TextureFormat::R16G16B16A16_FLOAT, false, "scene", 320, 180, 140}});
    // No consumer is added here: the water pass writes the scene, which was imported as an output,
    // and that keeps it and the copy it reads.
    EXPECT_EQ(g.run(), (Names{"water.copy", "scene3d.water"})) << "the steps run either way";
    EXPECT_EQ(records, c.records);
  }
}

}  // namespace
}  // namespace game
