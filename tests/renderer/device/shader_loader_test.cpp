// Fragment shaders as the loader reads them: the ".samplers" and ".ubuffers"
// side files of a project shader, a stem that fails and is tried again once
// its blob appears, and the background job that loads through the snapshot
// and registers on the main thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gpu/device.h"
#include "renderer/render3d/pipelines/pipeline_recipe_3d.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/log_capture.h"
#include "testkit/temp_dir.h"

namespace game {
namespace {

namespace fs = std::filesystem;

// A compiled test fragment shader (one sampler, one uniform block).
const fs::path kBlob = fs::path(TAVRIC_RENDER_TEST_SHADERS) / "invert.frag.spv";

class ShaderLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gpu::DeviceDesc desc;
    desc.headless_width = 16;
    desc.headless_height = 16;
    std::string error;
    device = gpu::Device::create(desc, &error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    renderer = std::make_unique<SDLGpuRenderer>();
    ASSERT_TRUE(renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", Vec2{16, 16},
                                     RenderingConfig{}));
    renderer->set_project_shader_dir(dir.path().string());
  }
  void TearDown() override {
    if (renderer) renderer->shutdown();
    renderer.reset();
    device.reset();
  }
  // "<name>.frag" with its blob and, when given, its side files.
  void add_shader(const std::string& name, const char* samplers, const char* ubuffers) {
    fs::copy_file(kBlob, dir.path() / (name + ".frag.spv"), fs::copy_options::overwrite_existing);
    if (samplers != nullptr) dir.write(name + ".frag.samplers", samplers);
    if (ubuffers != nullptr) dir.write(name + ".frag.ubuffers", ubuffers);
  }
  int warnings(const testkit::LogCapture& log, const std::string& needle) const {
    int n = 0;
    for (const platform::LogRecord& r : log.records()) {
      n += r.priority == platform::LogPriority::Warning && r.category == platform::LogCategory::Application &&
           r.message.find(needle) != std::string::npos;
    }
    return n;
  }

  testkit::TempDir dir;
  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
};

TEST_F(ShaderLoaderTest, TheSamplerSideFileGivesTheCountWithinZeroToSixteen) {
  struct Case {
    const char* name;
    const char* text;  // null: no file
    uint32_t samplers;
    const char* warning;  // null: none
  };
  const Case cases[] = {
      {"zero", "0", 0, nullptr},
      {"sixteen", "16\n", 16, nullptr},
      {"seventeen", "17", 16, "[shader] sampler metadata for project/seventeen.frag exceeds renderer limit: 17"},
      {"letters", "x", 1, "[shader] invalid sampler metadata for project/letters.frag"},
      {"missing", nullptr, 1, nullptr},
      {"word", "2 word", 2, nullptr},
      {"spaced", "  \t3", 3, nullptr},
      {"minus", "-1", 16, "[shader] sampler metadata for project/minus.frag exceeds renderer limit: 4294967295"},
      {"huge", "99999999999", 16, "exceeds renderer limit: 4294967295"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    add_shader(c.name, c.text, "1");
    testkit::LogCapture log;
    const std::string stem = std::string("project/") + c.name + ".frag";
    ASSERT_TRUE(renderer->material_shader(stem, 1, 0));
    EXPECT_EQ(renderer->registered_samplers(stem), c.samplers);
    if (c.warning != nullptr) {
      EXPECT_EQ(warnings(log, c.warning), 1);
    } else {
      EXPECT_EQ(warnings(log, "sampler metadata"), 0);
    }
  }
}

// A project fragment shader always has its uniform block: "0", a missing or
// a bad file give one (the last two warned); a request of two keeps two and
// never reads the file.
TEST_F(ShaderLoaderTest, AProjectStemHasOneUniformBufferUnlessAskedForMore) {
  struct Case {
    const char* name;
    const char* text;
    uint32_t requested;
    uint32_t uniform_buffers;
    const char* warning;
  };
  const Case cases[] = {
      {"u_zero", "0", 0, 1, nullptr},
      {"u_one", "1", 1, 1, nullptr},
      {"u_missing", nullptr, 0, 1,
       "[shader] no uniform-buffer metadata for project/u_missing.frag \xE2\x80\x94 assuming 1"},
      {"u_bad", "x", 1, 1, "[shader] invalid uniform-buffer metadata for project/u_bad.frag \xE2\x80\x94 assuming 1"},
      {"u_three", "3", 0, 1, "[shader] uniform-buffer metadata for project/u_three.frag exceeds 1: 3"},
      {"u_two_asked", nullptr, 2, 2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    add_shader(c.name, "1", c.text);
    testkit::LogCapture log;
    const std::string stem = std::string("project/") + c.name + ".frag";
    ASSERT_TRUE(renderer->material_shader(stem, c.requested, 0));
    EXPECT_EQ(renderer->registered_uniform_buffers(stem), c.uniform_buffers);
    if (c.warning != nullptr) {
      EXPECT_EQ(warnings(log, c.warning), 1);
    } else {
      EXPECT_EQ(warnings(log, "uniform-buffer metadata"), 0);
    }
  }
  // A cached stem answers a request with other counts unchanged.
  EXPECT_EQ(renderer->material_shader("project/u_two_asked.frag", 0, 0),
            renderer->material_shader("project/u_two_asked.frag", 2, 0));
  EXPECT_EQ(renderer->registered_uniform_buffers("project/u_two_asked.frag"), 2u);
}

// A failure is not remembered: each request reads again (and says so), and
// the stem loads once its blob is there.
TEST_F(ShaderLoaderTest, AFailedStemIsTriedAgainAndLoadsOnceItsBlobAppears) {
  testkit::LogCapture log;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(renderer->material_shader("project/late.frag", 1, 0));
  EXPECT_EQ(log.count("[shader] failed to read " + dir.path().string() + "/late.frag.spv"), 3);
  add_shader("late", "1", "1");
  EXPECT_TRUE(renderer->material_shader("project/late.frag", 1, 0));
  EXPECT_EQ(log.count("[shader] failed to read"), 3);
}

// The job reads on a worker and registers on the main thread; the project
// stem's uniform block count is raised there too. Two jobs of one stem end
// with the first registered shader.
TEST_F(ShaderLoaderTest, FragmentJobsLoadOffTheMainThreadAndRegisterOnce) {
  add_shader("job", "2", "0");
  const std::shared_ptr<FragmentShaderJob3D> a = renderer->load_fragment_source("project/job.frag", 0, 0);
  const std::shared_ptr<FragmentShaderJob3D> b = renderer->load_fragment_source("project/job.frag", 0, 0);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(a->compile && a->adopt);
  gpu::Shader loaded_a{}, loaded_b{};
  std::thread worker([&] {
    loaded_a = a->compile();
    loaded_b = b->compile();
  });
  worker.join();
  ASSERT_TRUE(loaded_a && loaded_b);
  EXPECT_NE(loaded_a, loaded_b);
  const gpu::Shader first = a->adopt(loaded_a);
  EXPECT_EQ(first, loaded_a);
  EXPECT_EQ(b->adopt(loaded_b), first) << "the duplicate is released, the first kept";
  EXPECT_EQ(renderer->registered_uniform_buffers("project/job.frag"), 1u);
  EXPECT_EQ(renderer->registered_samplers("project/job.frag"), 2u) << "read by the load step";
  // Once registered a job is complete at creation.
  const std::shared_ptr<FragmentShaderJob3D> c = renderer->load_fragment_source("project/job.frag", 0, 0);
  EXPECT_EQ(c->shader, first);
  EXPECT_FALSE(c->compile);
  // A missing stem's job fails in its load step and is not cached.
  testkit::LogCapture log;
  const std::shared_ptr<FragmentShaderJob3D> missing = renderer->load_fragment_source("project/none.frag", 1, 0);
  EXPECT_FALSE(missing->adopt(missing->compile()));
  EXPECT_EQ(log.count("[shader] failed to read"), 1);
  EXPECT_TRUE(renderer->load_fragment_source("project/none.frag", 1, 0)->compile) << "tried again";
}

// A shader asked for into an sRGB-encoded target whose build made no such
// variant: one error line a name, naming the variant it looked for, and
// nothing is cached (each request tries again).
TEST_F(ShaderLoaderTest, AMissingEncodedVariantIsReportedOnceAName) {
  add_shader("glow", "1", "1");
  const std::string stem = renderer->srgb_variant_stem("project/glow.frag", RenderStage::Composite);
  ASSERT_EQ(stem, "project/glow.srgb_encoded.frag");
  testkit::LogCapture log;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(renderer->material_shader(stem, 1, 0));
  const std::string line =
      "[shader] project/glow.frag has no sRGB-encoded target variant (project/glow.srgb_encoded.frag): it cannot be "
      "drawn into the overlay (above_ui / UI material). #include \"tavric_target.hlsli\" (or tavric_material.hlsli / "
      "tavric_ui_material.hlsli) and sample colour textures with TAVRIC_SAMPLE_COLOR so the build emits it "
      "(docs/rendering.md)";
  EXPECT_EQ(log.count(line), 1);
  int errors = 0;
  for (const platform::LogRecord& r : log.records()) {
    errors += r.priority == platform::LogPriority::Error && r.message == line;
  }
  EXPECT_EQ(errors, 1) << "at error priority";
  EXPECT_TRUE(renderer->material_shader("project/glow.frag", 1, 0)) << "the base shader is sound";
  // A base shader that is itself missing is no missing variant.
  log.clear();
  EXPECT_FALSE(renderer->material_shader("project/none.frag", 1, 0));
  EXPECT_EQ(log.count("has no sRGB-encoded target variant"), 0);
}

TEST(ShaderStems, AnEncodedVariantIsRecognisedOnlyWithABaseName) {
  struct Case {
    const char* stem;
    const char* base;
    bool variant;
  };
  for (const Case& c : {Case{"ui_plain.srgb_encoded.frag", "ui_plain.frag", true},
                        Case{"project/glow.batch.srgb_encoded.frag", "project/glow.batch.frag", true},
                        Case{".srgb_encoded.frag", ".srgb_encoded.frag", false},
                        Case{"x.srgb_encoded.frag", "x.frag", true}, Case{"quad.frag", "quad.frag", false},
                        Case{"quad.srgb_encoded.vert", "quad.srgb_encoded.vert", false}}) {
    const auto [base, variant] = SDLGpuRenderer::resolve_fragment_stem(c.stem);
    EXPECT_EQ(base, c.base) << c.stem;
    EXPECT_EQ(variant, c.variant) << c.stem;
  }
}

// Only an encoded stage (here the composite stage of an SDR run; the scene
// stage is linear) asks for the variant, and only of a ".frag" stem.
TEST_F(ShaderLoaderTest, AnEncodedStageAsksForTheVariantOfAFragmentStem) {
  ASSERT_EQ(renderer->stages().stages[1].encoding, StageEncoding::SrgbEncoded);
  ASSERT_EQ(renderer->stages().stages[0].encoding, StageEncoding::Linear);
  EXPECT_EQ(renderer->srgb_variant_stem("quad.frag", RenderStage::Composite), "quad.srgb_encoded.frag");
  EXPECT_EQ(renderer->srgb_variant_stem("project/glow.frag", RenderStage::Composite),
            "project/glow.srgb_encoded.frag");
  EXPECT_EQ(renderer->srgb_variant_stem("quad.vert", RenderStage::Composite), "quad.vert");
  EXPECT_EQ(renderer->srgb_variant_stem("quad.frag", RenderStage::Scene), "quad.frag");
}

}  // namespace
}  // namespace game
