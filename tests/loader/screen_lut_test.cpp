// The screen LUT check and the screen Material hand-over of the scene load:
// the three diagnostics with the file and key of whoever declared the LUT,
// the strip sizes, and what reaches the renderer.
#include <filesystem>
#include <fstream>
#include <string>

#include "loader/loader_test_support.h"
#include "loader/scene_loader_state.h"
#include "renderer/post/post_settings.h"

namespace {

// Textures whose size is the "WxH" written in the image file.
void install_sized_textures(game::SceneLoader& loader) {
  // Replaces the loader's texture loading with one that takes the size from text, so a test picks
  // any strip size by writing a few characters. The snapshot and the device go unused.
  loader.texture_spec_factory = [](const game::TextureRequest& r, std::shared_ptr<const game::AssetReadSnapshot>,
                                   game::gpu::Device*) {
    game::AssetSpec spec;
    spec.key = "tex:" + r.key;
    spec.kind = "texture";
    spec.source = r.path;
    spec.version = r.version;
    // The request is captured by copy because the lambda outlives this call. For "256x16" the
    // first read stops at the 'x', giving w = 256, x = 'x', h = 16. Text that doesn't start with a
    // number, such as "garbage", fails just like an absent file.
    spec.decode = [r](game::AssetError& error) -> std::shared_ptr<void> {
      std::ifstream in(r.resolved_path);
      int w = 0, h = 0;
      char x = 0;
      if (!in || !(in >> w >> x >> h)) {
        error = {"texture.file.missing", "'" + r.path + "' not found"};
        return nullptr;
      }
      return std::make_shared<std::pair<int, int>>(w, h);
    };
    // The decoded value arrives with its type erased, so the cast must name the same pair type
    // that decode allocated. Passing the request's content through lets a test see which kind of
    // texture the loader asked for.
    spec.finalize = [r](std::shared_ptr<void> decoded, game::AssetError&) -> std::shared_ptr<void> {
      auto size = std::static_pointer_cast<std::pair<int, int>>(decoded);
      auto t = std::make_shared<game::Texture>();
      t->texture = {1, 1};
      t->width = size->first;
      t->height = size->second;
      t->content = r.content;
      t->source = r.key;
      return t;
    };
    return spec;
  };
}

class ScreenLut : public loader_test::LoaderTest {
 protected:
  // The loader is given a pointer to stack_, so tests change the project settings in place after
  // this and the next load sees them.
  void SetUp() override {
    LoaderTest::SetUp();
    install_sized_textures(loader_);
    loader_.set_post_stack(&stack_);
    write("assets/luts/good.png", "256x16");
    write("assets/luts/square.png", "16x16");
  }
  // The post argument is pasted in front of "nodes", so it must be empty or a whole JSON member
  // with its trailing comma. The scene has exactly one node, which the child counts below rely on.
  bool load(const std::string& post) {
    write("scenes/main.json", "{" + post + R"("nodes":[{"type":"Node2D","name":"A"}]})");
    return loader_.load_scene("scenes/main.json", tree_);
  }
  // Sets just these two fields; everything else in stack_ carries over from earlier loads unless
  // the test resets it.
  void project_lut(const std::string& texture) {
    stack_.base.lut_enabled = true;
    stack_.base.lut_texture = texture;
  }
  // The object check comes first because value() throws on other JSON types. rfind with position 0
  // matches only at the start of the code, making it a prefix test.
  std::vector<nlohmann::json> lut_lines() const {
    std::vector<nlohmann::json> out;
    for (const nlohmann::json& j : loader_test::captured_lines(log_)) {
      if (j.is_object() && j.value("code", "").rfind("post.screen.lut.", 0) == 0) out.push_back(j);
    }
    return out;
  }
  // Returns the first matching message unparsed, so that a comparison also covers key order and
  // escaping, which lut_lines() loses. Gives an empty string when nothing matches.
  std::string raw_lut_line() const {
    for (const std::string& m : log_.messages()) {
      if (m.find("post.screen.lut.") != std::string::npos) return m;
    }
    return "";
  }
  // The stamps are keyed by resolved path, so the relative path has to be resolved before the
  // lookup.
  bool watched(const std::string& relative) {
    const auto& stamps = loader_.state().file_stamps;
    return stamps.count(game::resolve_project_path(relative)) != 0;
  }

  game::PostSettingsStack stack_;
  testkit::LogCapture log_;
};

// Tail shared by the expected hints of all three diagnostics; it must match the loader's wording
// to the letter.
const char* const kHint =
    "python3 tools/make_lut.py identity --size 16 -o assets/luts/identity.png writes a neutral strip to grade in an "
    "image editor";

TEST_F(ScreenLut, TheThreeFindingsPrintExactlyWithTheDeclaringFileAndKey) {
  struct Case {
    const char* what;
    std::string scene_post;  // the scene's "post" member, or empty
    std::string project_texture;
    std::string line;
  };
  // The UTF-8 bytes of an em dash and a space, spelled out so the comparison doesn't depend on the
  // source file's encoding.
  const std::string dash = "\xE2\x80\x94 ";
  // The raw strings use the delimiter j because one message contains )" inside its text, which
  // would end a plain raw string early. The file and key follow whoever set the texture: a scene
  // that changes only the contribution still gets project.json and the "rendering." key.
  const Case cases[] = {
      {"scene, no texture", R"j("post":{"screen":{"lut":{"enabled":true}}},)j", "",
       std::string(R"j({"code":"post.screen.lut.no_texture","file":"scenes/main.json","fix":"\"lut\": { \"texture\": \"assets/luts/<name>.png\" } )j") +
           dash + kHint +
           R"j(","key":"post.screen.lut.texture","message":"a screen LUT is declared but no `texture` names the strip image"})j"},
      {"scene, missing file", R"j("post":{"screen":{"lut":{"texture":"assets/luts/none.png"}}},)j", "",
       std::string(R"j({"code":"post.screen.lut.load_failed","file":"scenes/main.json","fix":"check the path (project-relative); )j") +
           kHint +
           R"j(","key":"post.screen.lut.texture","message":"the screen LUT 'assets/luts/none.png' could not be loaded"})j"},
      {"project, not a strip", "", "assets/luts/square.png",
       std::string(R"j({"code":"post.screen.lut.not_a_strip","file":"project.json","fix":"export the graded strip at the size it was generated )j") +
           dash + kHint +
           R"j(","key":"rendering.post.screen.lut.texture","message":"the screen LUT 'assets/luts/square.png' is 16x16 px; a strip is N*N x N with N in [2, 64] (256x16, 1024x32)"})j"},
      {"scene sets only the contribution of a broken project LUT",
       R"j("post":{"screen":{"lut":{"contribution":0.5}}},)j", "assets/luts/none.png",
       std::string(R"j({"code":"post.screen.lut.load_failed","file":"project.json","fix":"check the path (project-relative); )j") +
           kHint +
           R"j(","key":"rendering.post.screen.lut.texture","message":"the screen LUT 'assets/luts/none.png' could not be loaded"})j"},
      {"unsafe path", R"j("post":{"screen":{"lut":{"texture":"../outside.png"}}},)j", "",
       std::string(R"j({"code":"post.screen.lut.load_failed","file":"scenes/main.json","fix":"check the path (project-relative); )j") +
           kHint +
           R"j(","key":"post.screen.lut.texture","message":"the screen LUT '../outside.png' could not be loaded"})j"},
  };
  write("outside.png", "256x16");
  for (const Case& c : cases) {
    // Clears the previous case's project LUT, which would otherwise supply a texture to the case
    // that expects none.
    stack_ = game::PostSettingsStack{};
    if (!c.project_texture.empty()) project_lut(c.project_texture);
    log_.clear();
    // A non-null marker that is never dereferenced: finding null afterwards proves that the load
    // itself cleared the pointer.
    renderer_.screen_lut = reinterpret_cast<const game::Texture*>(1);
    // Nodes pile up in the same tree from case to case, so the check compares against the count
    // just before this load.
    const size_t before = tree_.root()->child_count();
    EXPECT_FALSE(load(c.scene_post)) << c.what;
    EXPECT_EQ(raw_lut_line(), c.line) << c.what;
    EXPECT_EQ(lut_lines().size(), 1u) << c.what;
    EXPECT_EQ(renderer_.screen_lut, nullptr) << c.what << ": the load clears the LUT";
    EXPECT_EQ(tree_.root()->child_count(), before + 1) << c.what << ": the nodes still load";
  }
}

TEST_F(ScreenLut, StripSizesPassOrFail) {
  struct Case {
    const char* size;
    bool ok;
  };
  // 16*16 = 256, 8*8 = 64 and 64*64 = 4096 pass, the last at the upper limit. 16x16 would need a
  // width of 256, and 90x10 a width of 100. 1x1 and 4225x65 do satisfy N*N x N, but their N lies
  // outside [2, 64].
  const Case cases[] = {{"256x16", true}, {"64x8", true},   {"4096x64", true}, {"16x16", false},
                        {"90x10", false}, {"1x1", false},   {"4225x65", false}};
  for (const Case& c : cases) {
    const std::string file = std::string("assets/luts/") + c.size + ".png";
    write(file, c.size);
    stack_ = game::PostSettingsStack{};
    project_lut(file);
    log_.clear();
    // Without this reset, the LUT of a passing size could still be there when a failing one is
    // checked.
    renderer_.screen_lut = nullptr;
    EXPECT_EQ(load(""), c.ok) << c.size;
    EXPECT_EQ(renderer_.screen_lut != nullptr, c.ok) << c.size;
    EXPECT_EQ(lut_lines().size(), c.ok ? 0u : 1u) << c.size;
    // A failed EXPECT doesn't stop the test, so the list is tested for being empty before its
    // first element is read.
    if (!c.ok && !lut_lines().empty()) {
      EXPECT_EQ(lut_lines()[0]["code"], "post.screen.lut.not_a_strip") << c.size;
    }
  }
}

TEST_F(ScreenLut, AGoodStripAndTheMaterialReachTheRenderer) {
  project_lut("assets/luts/good.png");
  stack_.base.screen_material.enabled = true;
  stack_.base.screen_material.shader = "project/scanlines.frag";
  stack_.base.screen_material.params = {1, 2, 3, 4};
  ASSERT_TRUE(load(""));
  ASSERT_NE(renderer_.screen_lut, nullptr);
  EXPECT_EQ(renderer_.screen_lut->width, 256);
  EXPECT_EQ(renderer_.screen_lut->content, game::TextureContent::Data) << "a data texture, no sRGB decoding";
  const game::Material* m = nullptr;
  // Keeps the last matching call. The recorded pointer is read after the load has returned, so the
  // Material must still be alive then.
  for (const auto& c : renderer_.calls) {
    if (c.what == "set_screen_material") m = static_cast<const game::Material*>(c.source);
  }
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->shader, "project/scanlines.frag");
  EXPECT_EQ(m->params, (std::array<float, 4>{1, 2, 3, 4}));
  EXPECT_TRUE(watched("assets/luts/good.png"));

  // The scene turns the project LUT off: no check, no LUT; "material": null
  // hands no Material.
  renderer_.calls.clear();
  // If the disabled LUT were still read, this text would fail to decode and the load would report
  // it, so a successful load shows the check was skipped.
  write("assets/luts/good.png", "garbage");
  ASSERT_TRUE(load(R"("post":{"screen":{"lut":{"enabled":false},"material":null}},)"));
  EXPECT_EQ(renderer_.screen_lut, nullptr);
  EXPECT_TRUE(lut_lines().empty());
  // Starts non-null so that a load which never calls set_screen_material fails the check too; only
  // an explicit null passes.
  m = reinterpret_cast<const game::Material*>(1);
  for (const auto& c : renderer_.calls) {
    if (c.what == "set_screen_material") m = static_cast<const game::Material*>(c.source);
  }
  EXPECT_EQ(m, nullptr);
}

TEST_F(ScreenLut, ABrokenStripStillRecordsItsPathForHotReload) {
  project_lut("assets/luts/square.png");
  EXPECT_FALSE(load(""));
  EXPECT_TRUE(watched("assets/luts/square.png"));
  // This file doesn't exist at all, yet its path must be recorded like that of a file with the
  // wrong size.
  project_lut("assets/luts/none.png");
  EXPECT_FALSE(load(""));
  EXPECT_TRUE(watched("assets/luts/none.png"));
}

// The strip is checked once the scene's settings are in, before any node is
// built: its finding comes ahead of the nodes' own, and a scene refused by
// its nodes, or one without nodes, still hands the renderer its LUT.
TEST_F(ScreenLut, TheStripIsCheckedBeforeAnyNodeIsBuilt) {
  project_lut("assets/luts/square.png");
  write("scenes/main.json", R"({"nodes":[{"type":"NoSuchType","name":"X"}]})");
  EXPECT_FALSE(loader_.load_scene("scenes/main.json", tree_));
  // Collects every coded line in log order, so the comparison proves both the sequence and that no
  // other coded finding was printed.
  std::vector<std::string> codes;
  for (const nlohmann::json& j : loader_test::captured_lines(log_)) {
    if (j.is_object() && j.contains("code")) codes.push_back(j["code"]);
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"post.screen.lut.not_a_strip", "scene.node_type.unknown"}));

  struct Case {
    const char* what;
    const char* scene;
  };
  // Both scenes fail for reasons of their own while the strip is good, so the false result and the
  // LUT hand-over are independent of each other.
  const Case cases[] = {
      {"refused by a removed draw-order key", R"({"nodes":[{"type":"Node2D","name":"A","z_index":1}]})"},
      {"no nodes array", R"({"post":{"exposure":1}})"},
  };
  for (const Case& c : cases) {
    stack_ = game::PostSettingsStack{};
    project_lut("assets/luts/good.png");
    renderer_.screen_lut = nullptr;
    write("scenes/main.json", c.scene);
    EXPECT_FALSE(loader_.load_scene("scenes/main.json", tree_)) << c.what;
    // ASSERT, because the next line dereferences the pointer; a failure here also skips the
    // remaining cases.
    ASSERT_NE(renderer_.screen_lut, nullptr) << c.what;
    EXPECT_EQ(renderer_.screen_lut->width, 256) << c.what;
    EXPECT_TRUE(watched("assets/luts/good.png")) << c.what;
  }
}

}  // namespace
