// UI roots as a scene builds them: the UIRoot settings and their parsing,
// documents that load or fail, the records of the scene's UI roots, WorldUI
// keys, spawned roots, image textures (one texture per inline SVG markup)
// and component scripts.
#include <gtest/gtest.h>

#include "gpu/device.h"
#include "loader/scene_loader_state.h"
#include "loader/ui_roots.h"
#include "loader_test_support.h"
#include "ui/document/html_loader.h"
#include "ui/ui_widgets.h"
#include "ui/world_ui.h"

namespace {

using nlohmann::json;

// Each test starts with one HUD document that has a linked stylesheet, an import inside it, an
// inline style and an image. The helpers wrap a list of nodes into a scene file, load it and fetch
// the top-level nodes by index.
class UiRoots : public loader_test::LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    write("ui/hud.html",
          "<html><head><link rel='stylesheet' href='hud.css'><style>#score { width: 4px }</style></head>"
          "<body toast><p id='score'>0</p><img src='ui/icons/coin.png'></body></html>");
    // Both sheets set the colour of the score text, blue through "p" and red through "#score", so
    // the final colour tells whether the import and the override worked.
    write("ui/hud.css", "@import \"base.css\"; #score { color: #ff0000 }");
    write("ui/base.css", "p { color: #0000ff }");
    write("ui/icons/coin.png", "png");
  }
  bool load(const std::string& nodes) {
    write("scenes/main.json", R"({"nodes":)" + nodes + "}");
    return loader_.load_scene("scenes/main.json", tree_);
  }
  game::Node* top(size_t i) { return tree_.root()->child(i); }
  // Gives null when the node is of another type, so tests check the result before they use it.
  game::UIRoot* root_at(size_t i) { return dynamic_cast<game::UIRoot*>(top(i)); }
};

TEST_F(UiRoots, KindParsingAndTheRootsOwnKeys) {
  using K = game::UILayerKind;
  EXPECT_EQ(game::parse_ui_root_kind("hud"), K::Hud);
  EXPECT_EQ(game::parse_ui_root_kind("TOAST"), K::Toast);
  EXPECT_EQ(game::parse_ui_root_kind("Modal"), K::Modal);
  EXPECT_EQ(game::parse_ui_root_kind("screen"), K::Screen);
  // Letter case is ignored but spaces are not trimmed: "hud " matches no kind.
  EXPECT_EQ(game::parse_ui_root_kind("hud "), std::nullopt);
  EXPECT_EQ(game::parse_ui_root_kind(""), std::nullopt);

  struct Case {
    // The "given" flags tell a key that was read from one that was absent or refused, which the
    // value alone cannot show. A refused z_index and an absent one both leave 0.
    const char* descriptor;
    uint8_t kind, kind_given;
    int32_t z;
    uint8_t z_given;
    bool pass;
    uint8_t pass_given;
    bool warns;
  };
  // A value of the wrong type is skipped without a word and its flag stays 0; 2.5 is refused this
  // way because z_index takes whole numbers. Only a kind that is a string but not a known one logs
  // a warning.
  const Case cases[] = {
      {R"({"kind":"TOAST"})", 3, 1, 0, 0, false, 0, false},
      {R"({"kind":3})", 0, 0, 0, 0, false, 0, false},  // not a string: ignored silently
      {R"({"kind":"popup"})", 0, 0, 0, 0, false, 0, true},
      {R"({"z_index":2.5})", 0, 0, 0, 0, false, 0, false},
      {R"({"z_index":-4})", 0, 0, -4, 1, false, 0, false},
      {R"({"z_index":7,"pass_through_scene_input":true})", 0, 0, 7, 1, true, 1, false},
      {R"({"pass_through_scene_input":"yes"})", 0, 0, 0, 0, false, 0, false},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so the warning from "popup" cannot be seen by the cases after
    // it.
    testkit::LogCapture log;
    game::UIRoot root;
    uint8_t kg = 0, zg = 0, pg = 0;
    game::read_ui_root_keys(root, json::parse(c.descriptor), "/Hud", &kg, &zg, &pg);
    EXPECT_EQ(root.kind, c.kind) << c.descriptor;
    EXPECT_EQ(kg, c.kind_given) << c.descriptor;
    EXPECT_EQ(root.z_index, c.z) << c.descriptor;
    EXPECT_EQ(zg, c.z_given) << c.descriptor;
    EXPECT_EQ(root.pass_through_scene_input, c.pass) << c.descriptor;
    EXPECT_EQ(pg, c.pass_given) << c.descriptor;
    EXPECT_EQ(log.contains("SceneLoader: UIRoot kind must be hud/screen/modal/toast (got 'popup') at '/Hud'"),
              c.warns)
        << c.descriptor;
  }
}

TEST_F(UiRoots, SceneRootsLoadTheirDocumentsOrStandEmpty) {
  testkit::LogCapture log;
  ASSERT_TRUE(load(R"([
    {"type":"UIRoot","name":"Hud","html":"ui/hud.html","kind":"screen","z_index":3,"canvas_layer":2,
     "children":[{"type":"Node","name":"Extra"}]},
    {"type":"UIRoot","name":"Empty","canvas_layer":5,"z_index":9,"children":[{"type":"Node","name":"Kid"}]},
    {"type":"UIRoot","name":"Gone","html":"ui/none.html","kind":"popup"}
  ])"));
  game::UIRoot* hud = root_at(0);
  ASSERT_NE(hud, nullptr);
  EXPECT_EQ(hud->name(), "Hud");
  EXPECT_EQ(hud->kind, 1);  // the descriptor's kind wins over the body's "toast"
  EXPECT_EQ(hud->z_index, 3);
  EXPECT_EQ(hud->canvas_layer, 2);
  ASSERT_EQ(hud->child_count(), 3u);  // p, img, then the descriptor's child
  EXPECT_EQ(hud->child(2)->name(), "Extra");
  auto* score = dynamic_cast<game::UINode*>(hud->child(0));
  ASSERT_TRUE(score && score->style.color);
  EXPECT_FLOAT_EQ(score->style.color->r, 1.0f);  // hud.css after the base.css it imports
  auto* img = dynamic_cast<game::UIImage*>(hud->child(1));
  ASSERT_NE(img, nullptr);
  EXPECT_NE(img->texture, nullptr);
  // The resolver stays on the image after its first texture is bound.
  EXPECT_TRUE(static_cast<bool>(img->texture_resolver));
  EXPECT_EQ(hud->loader_context.renderer, &renderer_);
  const std::string resolved = root_.string() + "/ui/";
  // Lists the linked and imported sheets with resolved paths, the imported one first. The inline
  // style and the document itself are not in it.
  EXPECT_EQ(hud->source_files, (std::vector<std::string>{resolved + "base.css", resolved + "hud.css"}));

  game::UIRoot* empty = root_at(1);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->canvas_layer, 5);
  EXPECT_EQ(empty->z_index, 9);  // its own key, not refused as on 2D nodes
  EXPECT_EQ(empty->child_count(), 1u);

  game::UIRoot* gone = root_at(2);
  ASSERT_NE(gone, nullptr);
  // A missing document does not remove the node: the root is built without children and the
  // failure is logged once.
  EXPECT_EQ(gone->child_count(), 0u);
  EXPECT_EQ(log.count("SceneLoader: failed to load UI 'ui/none.html' for node '/Gone'"), 1);
  EXPECT_EQ(log.count("SceneLoader: UIRoot kind must be hud/screen/modal/toast (got 'popup') at '/Gone'"), 1);

  // One record per root that named a document, the missing one included.
  const auto& records = loader_.state().ui_root_records;
  // Three roots were built, but "Empty" names no document and so gets no record.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].name, "Hud");
  EXPECT_EQ(records[0].node_id, hud->node_id());
  EXPECT_EQ(records[0].document_path, root_.string() + "/ui/hud.html");
  EXPECT_NE(records[0].document_stamp, 0u);
  EXPECT_EQ(records[0].source_paths.size(), 2u);
  EXPECT_EQ(records[0].source_stamps.size(), 2u);
  // The flags keep what the scene itself said: kind and z_index were written in the descriptor,
  // pass_through_scene_input was not.
  EXPECT_EQ(records[0].kind_given, 1);
  EXPECT_EQ(records[0].kind, 1);
  EXPECT_EQ(records[0].z_index_given, 1);
  EXPECT_EQ(records[0].pass_through_given, 0);
  EXPECT_EQ(records[1].name, "Gone");
  EXPECT_EQ(records[1].document_path, root_.string() + "/ui/none.html");
  // The path of the missing document is recorded all the same, with stamp 0 in place of a file
  // stamp.
  EXPECT_EQ(records[1].document_stamp, 0u);
  // "popup" was refused, so it counts as no kind given.
  EXPECT_EQ(records[1].kind_given, 0);

  // A reload starts the list again.
  ASSERT_TRUE(loader_.reload_scene());
  // Two again and not four, since the old records are cleared before the scene is built anew.
  EXPECT_EQ(loader_.state().ui_root_records.size(), 2u);
}

TEST_F(UiRoots, AnHtmlPathOutsideTheProjectIsNeverRead) {
  testkit::LogCapture log;
  ASSERT_TRUE(load(R"([{"type":"UIRoot","name":"Out","html":"../secret.html"}])"));
  ASSERT_NE(root_at(0), nullptr);
  EXPECT_EQ(root_at(0)->child_count(), 0u);
  EXPECT_EQ(loader_test::lines_with_code(log, "scene.asset_path.unsafe").size(), 1u);
  // An unsafe path is reported by its own code alone. Unlike a missing file, it causes no load
  // failure message and leaves no record, though the node is still built.
  EXPECT_FALSE(log.contains("failed to load UI"));
  EXPECT_TRUE(loader_.state().ui_root_records.empty());
}

TEST_F(UiRoots, WorldUiPanels) {
  testkit::LogCapture log;
  write("ui/plate.html", "<body><span>Bob</span></body>");
  ASSERT_TRUE(load(R"([
    {"type":"WorldUI","name":"Plate","html":"ui/plate.html","size":[200,50],"pivot":{"x":0},"position":[3,4]},
    {"type":"WorldUI","name":"Bare"},
    {"type":"WorldUI","name":"Broken","html":"ui/nope.html","position":[7,8]}
  ])"));
  auto* plate = dynamic_cast<game::WorldUI*>(top(0));
  ASSERT_NE(plate, nullptr);
  EXPECT_EQ(plate->size(), (game::Vec2{200, 50}));
  // The descriptor gave only x, so y keeps its default of 1. The panel without keys below shows
  // the full default, {0.5, 1}.
  EXPECT_EQ(plate->pivot(), (game::Vec2{0, 1}));
  EXPECT_EQ(plate->position(), (game::Vec2{3, 4}));
  ASSERT_NE(plate->root(), nullptr);
  EXPECT_EQ(plate->html_path(), root_.string() + "/ui/plate.html");
  // Its UI nodes got scene ids when the panel entered the tree.
  EXPECT_NE(plate->root()->node_id(), 0u);
  ASSERT_EQ(plate->root()->child_count(), 1u);
  EXPECT_NE(plate->root()->child(0)->node_id(), 0u);
  // The stamp is filed under the resolved path, not under the text written in the scene.
  EXPECT_EQ(loader_.state().file_stamps.count(root_.string() + "/ui/plate.html"), 1u);
  auto* bare = dynamic_cast<game::WorldUI*>(top(1));
  EXPECT_EQ(bare->size(), (game::Vec2{0, 0}));
  EXPECT_EQ(bare->pivot(), (game::Vec2{0.5f, 1.0f}));
  EXPECT_EQ(bare->root(), nullptr);
  auto* broken = dynamic_cast<game::WorldUI*>(top(2));
  // With its document missing the panel has no UI root, but the node stays and its other keys are
  // still applied.
  EXPECT_EQ(broken->root(), nullptr);
  EXPECT_EQ(broken->position(), (game::Vec2{7, 8}));
  EXPECT_EQ(log.count("SceneLoader: failed to load WorldUI 'ui/nope.html' for node '/Broken'"), 1);
}

TEST_F(UiRoots, SpawnedRoots) {
  testkit::LogCapture log;
  ASSERT_TRUE(load(R"([{"type":"Node","name":"World"}])"));
  game::UiRootSpawnOptions both;
  // Both sources are set on purpose: the inline markup wins and the file is not used, as the
  // single child with the text "inline" shows.
  both.inline_html = "<body><p>inline</p></body>";
  both.html_path = "ui/hud.html";
  both.kind = game::UILayerKind::Modal;
  both.z_index = 4;
  game::UIRoot* a = loader_.spawn_ui_root(tree_, both);
  ASSERT_NE(a, nullptr);
  // The default name when the options give none.
  EXPECT_EQ(a->name(), "ui_root");
  EXPECT_EQ(a->kind, 2);
  EXPECT_EQ(a->z_index, 4);
  ASSERT_EQ(a->child_count(), 1u);
  EXPECT_EQ(static_cast<game::UINode*>(a->child(0))->text, "inline");
  // An inline document gets this fixed path, even though html_path was filled in.
  EXPECT_EQ(a->document_path, "ui/__inline_ui_root.html");
  EXPECT_TRUE(loader_.state().ui_root_records.empty());  // inline documents are not recorded

  game::UiRootSpawnOptions file;
  file.html_path = "ui/hud.html";
  file.name = "Menu";
  game::UIRoot* b = loader_.spawn_ui_root(tree_, file);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->tree(), nullptr);  // it enters at the end of the update
  // Attaches the queued roots. The inline root enters as well but adds no record, so the count is
  // one.
  tree_.update(0.0f);
  ASSERT_EQ(loader_.state().ui_root_records.size(), 1u);
  EXPECT_EQ(loader_.state().ui_root_records[0].name, "Menu");
  // The options never set a kind here, yet a spawned root is always recorded with its kind as
  // given.
  EXPECT_EQ(loader_.state().ui_root_records[0].kind_given, 1);

  // A parent queued but not attached yet fails; so does a missing document.
  game::UiRootSpawnOptions under;
  // The spawned root is a valid pointer but has no tree until the next update, and that is what
  // makes the next call fail.
  under.parent = loader_.spawn_ui_root(tree_, file);  // queued, not attached
  EXPECT_EQ(loader_.spawn_ui_root(tree_, under), nullptr);
  EXPECT_EQ(log.count("SceneLoader::spawn_ui_root: parent is not inside the SceneTree"), 1);
  game::UiRootSpawnOptions missing;
  missing.html_path = "ui/none.html";
  EXPECT_EQ(loader_.spawn_ui_root(tree_, missing), nullptr);
  EXPECT_EQ(log.count("SceneLoader::spawn_ui_root: failed to load UI 'ui/none.html'"), 1);
  tree_.update(0.0f);
  // The two records are "Menu" and the root that served as the queued parent. The two failed
  // spawns added nothing.
  EXPECT_EQ(loader_.state().ui_root_records.size(), 2u);

  // Records of layers that closed are dropped before the next one is added.
  tree_.queue_free(b);
  tree_.update(0.0f);
  ASSERT_NE(loader_.spawn_ui_root(tree_, file), nullptr);
  tree_.update(0.0f);
  // Two records, less the closed one, plus the new one. Had the closed root's record been kept,
  // the count would be three.
  EXPECT_EQ(loader_.state().ui_root_records.size(), 2u);
}

TEST_F(UiRoots, ComponentScriptsNeedTheirFileAndAScriptHost) {
  testkit::LogCapture log;
  int asked = 0;
  // Counts the requests and always returns null, so each script that is asked for also takes the
  // failure path. The counter is captured by reference and has to outlive the calls.
  loader_.hooks().get_script = [&asked](const std::string&) -> const game::ScriptClass* {
    ++asked;
    return nullptr;
  };
  write("ui/components/card.luau", "return {}");
  game::UIRoot root;
  // The root takes ownership of the panel; the raw pointer is only borrowed and stays valid while
  // the root lives.
  auto* card = static_cast<game::UINode*>(root.add_child(std::make_unique<game::UIPanel>()));
  card->attributes = {{"__component_root", "1"}, {"__component", "card"}, {"__prop_title", "Hi"}};
  auto* other = static_cast<game::UINode*>(card->add_child(std::make_unique<game::UIPanel>()));
  other->attributes = {{"__component_root", "1"}, {"__component", "missing"}};
  loader_.attach_component_scripts(root);
  EXPECT_EQ(asked, 1);  // the missing component's file is not asked for
  EXPECT_EQ(log.count("SceneLoader: failed to register component script 'ui/components/card.luau'"), 1);
  loader_.scripts_disabled = true;
  // With scripts disabled the hook is not called even for the component whose file exists, so the
  // count stays at 1.
  loader_.attach_component_scripts(root);
  EXPECT_EQ(asked, 1);
}

// A renderer with a real GPU device, so inline SVG rasterises.
class GpuRenderer : public testkit::RecordingRenderer {
 public:
  std::unique_ptr<game::gpu::Device> device;
  // Hands out a borrowed pointer that is null until the test has created the device. The renderer
  // keeps ownership.
  game::gpu::Device* gpu_device() override { return device.get(); }
};

TEST_F(UiRoots, EqualInlineSvgMarkupSharesOneTexture) {
  GpuRenderer gpu;
  game::gpu::DeviceDesc desc;
  desc.headless_width = 16;
  desc.headless_height = 16;
  std::string error;
  gpu.device = game::gpu::Device::create(desc, &error);
  // A machine without a usable Vulkan device skips the test instead of failing it.
  if (!gpu.device) GTEST_SKIP() << "no Vulkan device: " << error;
  {
    // The inner scope destroys the document and then the loader while the renderer and its device
    // are still alive, since both hold or use textures of that device.
    game::SceneLoader loader(&gpu);
    game::LoaderSettings settings;
    settings.workers = 0;
    ASSERT_TRUE(loader.create_asset_loader(settings));
    std::unique_ptr<game::UIRoot> doc = game::HtmlLoader::load(
        "<body><svg viewBox='0 0 8 8'><rect width='8' height='8' fill='currentColor'/></svg>"
        "<svg viewBox='0 0 8 8'><rect width='8' height='8' fill='currentColor'/></svg>"
        "<svg viewBox='0 0 8 8'><rect width='8' height='8' fill='#00ff00'/></svg></body>",
        "ui/icons.html");
    ASSERT_TRUE(doc);
    loader.bind_ui_textures(*doc);
    auto* a = dynamic_cast<game::UIImage*>(doc->child(0));
    auto* b = dynamic_cast<game::UIImage*>(doc->child(1));
    auto* c = dynamic_cast<game::UIImage*>(doc->child(2));
    ASSERT_TRUE(a && b && c);
    ASSERT_NE(a->texture, nullptr);
    // The markup of the first two is identical, so they get the same texture pointer. The third
    // differs only in its fill and gets its own.
    EXPECT_EQ(a->texture, b->texture);
    EXPECT_NE(c->texture, nullptr);
    EXPECT_NE(c->texture, a->texture);
    EXPECT_EQ(a->texture->width, 24);  // 8 x 8 at scale 3
    // Markup drawn with currentColor is marked to take the text colour when it is tinted. A fixed
    // fill such as #00ff00 is not.
    EXPECT_EQ(a->tint_with_text_color, 1);
    EXPECT_EQ(c->tint_with_text_color, 0);
    // Lets go of the pinned textures before the loader is destroyed.
    loader.drop_scene_pins();
  }
  EXPECT_TRUE(gpu.device->wait_for_idle());
}

}  // namespace
