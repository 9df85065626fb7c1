// Texture requests: keys by variant, the ".ktx2" preference, refused SVG
// variants, resident lookups by path, and the atlas source inventory.
#include <gtest/gtest.h>

#include "assets/asset_loader.h"
#include "assets/image_decode.h"
#include "loader/asset_prefetch.h"
#include "loader/scene_loader_state.h"
#include "loader_test_support.h"

namespace {

using game::TextureContent;

// Adds nothing to the shared fixture and only names the suite. Where a test writes the text "png"
// as a file, the file just has to exist; the one test that decodes an image copies a real PNG.
class TextureRequests : public loader_test::LoaderTest {};

TEST_F(TextureRequests, KeysByVariant) {
  write("assets/a.png", "png");
  struct Case {
    TextureContent kind;
    bool mips;
    const char* key;
    bool mips_out;
  };
  // The suffixes stack in a fixed order, content kind first and then "#mip". Premultiplied colour
  // is the exception: mips are asked for, but the request comes back with mips off and no "#mip"
  // in its key.
  const Case cases[] = {
      {TextureContent::Color, false, "assets/a.png", false},
      {TextureContent::Color, true, "assets/a.png#mip", true},
      {TextureContent::Data, false, "assets/a.png#data", false},
      {TextureContent::Data, true, "assets/a.png#data#mip", true},
      {TextureContent::PremultipliedColor, true, "assets/a.png#pma", false},
  };
  for (const Case& c : cases) {
    // The "./" is dropped from the key, so both spellings share one entry, while the request's
    // path keeps the text as the caller wrote it.
    const game::TextureRequest r = loader_.build_texture_request("./assets/a.png", c.kind, c.mips);
    EXPECT_EQ(r.key, c.key);
    EXPECT_EQ(r.mips, c.mips_out);
    EXPECT_EQ(r.path, "./assets/a.png");
    EXPECT_EQ(r.content, c.kind);
    EXPECT_NE(r.version, 0u);
  }
}

TEST_F(TextureRequests, TheProjectsMemoryBudgetIsTheImageByteLimit) {
  // The default loader the scene loader starts with goes after the project's
  // loader replaces it: the project's budget must stay the one in force.
  game::LoaderSettings settings;
  settings.workers = 0;
  settings.memory_budget_mb = 2048;
  ASSERT_TRUE(loader_.create_asset_loader(settings));
  // Megabytes become bytes by a shift of 20: 2048 << 20 is 2147483648. The ull suffix matters,
  // since that value does not fit a signed 32-bit int.
  EXPECT_EQ(game::image_decode_limits().max_bytes, 2048ull << 20);
}

TEST_F(TextureRequests, Ktx2SiblingIsPreferredWithoutMips) {
  // The upper-case extension shows that the sibling lookup replaces ".PNG" just as it would
  // ".png".
  write("assets/b.PNG", "png");
  write("assets/b.ktx2", "ktx");
  const game::TextureRequest plain = loader_.build_texture_request("assets/b.PNG", TextureContent::Color, false);
  // The ".ktx2" file becomes the one to load and the file that was named is kept as the fallback.
  EXPECT_EQ(plain.resolved_path, game::resolve_project_path("assets/b.ktx2"));
  EXPECT_EQ(plain.fallback_path, game::resolve_project_path("assets/b.PNG"));
  // Asking for mips turns the preference off: the named file is loaded itself, and no fallback is
  // set.
  const game::TextureRequest mip = loader_.build_texture_request("assets/b.PNG", TextureContent::Color, true);
  EXPECT_EQ(mip.resolved_path, game::resolve_project_path("assets/b.PNG"));
  EXPECT_TRUE(mip.fallback_path.empty());
  // The version follows the file that will really be read, so the two requests for one path carry
  // different versions.
  EXPECT_NE(plain.version, mip.version);
  // Three characters or fewer are never taken for an extension.
  EXPECT_TRUE(loader_.build_texture_request("png", TextureContent::Color, false).fallback_path.empty());
}

TEST_F(TextureRequests, SvgAsDataIsRefusedBeforeAnyRequest) {
  write("ui/icon.svg", "<svg/>");
  testkit::LogCapture log;
  EXPECT_EQ(loader_.load_texture("ui/icon.svg", TextureContent::Data, false), nullptr);
  EXPECT_EQ(loader_.load_texture("ui/icon.svg", TextureContent::PremultipliedColor, false), nullptr);
  // No texture spec was recorded, so both refusals happened before the texture side was asked for
  // anything.
  EXPECT_TRUE(textures_.specs.empty());
  EXPECT_TRUE(log.contains("as a data texture (\"encoding\": \"data\") but an SVG is always straight-alpha colour"));
  EXPECT_TRUE(log.contains("as a premultiplied-alpha atlas but"));
  // The same file loads as plain colour, which ties the two refusals above to the content kind and
  // not to the path.
  EXPECT_NE(loader_.load_texture("ui/icon.svg", TextureContent::Color, false), nullptr);
}

TEST_F(TextureRequests, ByPathReturnsTheResidentCopyAndPinsOnce) {
  write("assets/a.png", "png");
  const game::Texture* first = loader_.load_texture_pinned("assets/a.png", TextureContent::Color, false);
  ASSERT_NE(first, nullptr);
  // Counted after the first load, so that the lookup by path can be shown to add no spec.
  const size_t specs = textures_.specs.size();
  EXPECT_EQ(loader_.load_texture_by_path("assets/a.png"), first);
  EXPECT_EQ(textures_.specs.size(), specs);  // resident: not even a new request
  // The texture was already pinned by the first load, and finding it again by path must not add a
  // second pin.
  EXPECT_EQ(loader_.scene_pins().size(), 1u);
  // Pinning null is ignored, so a failed load can be passed on without leaving an empty entry
  // among the pins.
  loader_.pin(nullptr);
  EXPECT_EQ(loader_.scene_pins().size(), 1u);

  testkit::LogCapture log;
  EXPECT_EQ(loader_.load_texture_by_path("assets/none.png"), nullptr);
  EXPECT_TRUE(log.contains("SceneLoader: failed to load texture 'assets/none.png' (texture.file.missing:"));
}

TEST_F(TextureRequests, UiResolverTakesRootedPathsAsProjectPaths) {
  write("ui/icon.png", "png");
  // A leading slash means the project root here, not the root of the file system, so both
  // spellings give the same texture pointer.
  const game::Texture* rooted = loader_.ui_texture("/ui/icon.png");
  ASSERT_NE(rooted, nullptr);
  EXPECT_EQ(loader_.ui_texture("ui/icon.png"), rooted);
  EXPECT_EQ(loader_.ui_texture(root_.string() + "/ui/icon.png"), rooted);  // an absolute path under the project root
}

TEST_F(TextureRequests, FindSpriteTellsUnknownIdsFromMissingPages) {
  write("assets/page.png", "png");
  game::SpriteAtlasRegistry atlas;
  // Every number in this entry is different, so a swapped field would show. The source rectangle
  // {5, 6, 7, 8} splits into trim offset {5, 6} and source size {7, 8}.
  game::SpriteAtlasEntry ok;
  ok.texture_path = "assets/page.png";
  ok.region = {1, 2, 3, 4};
  ok.source = {5, 6, 7, 8};
  ok.source_origin = {9, 10};
  ok.has_source_origin = true;
  atlas.sprites["ok"] = ok;
  game::SpriteAtlasEntry gone = ok;
  gone.texture_path = "assets/gone.png";
  atlas.sprites["gone"] = gone;
  loader_.set_sprite_table(atlas);
  testkit::LogCapture log;
  game::SceneLoader::FoundSprite f;
  // False means that the table has no such id. A known id whose page is missing returns true with
  // a null texture, so callers must check both.
  EXPECT_FALSE(loader_.find_sprite("nobody", f));
  ASSERT_TRUE(loader_.find_sprite("ok", f));
  EXPECT_NE(f.texture, nullptr);
  EXPECT_EQ(f.region, (game::Rect2{1, 2, 3, 4}));
  EXPECT_EQ(f.trim_offset, (game::Vec2{5, 6}));
  EXPECT_EQ(f.source_size, (game::Vec2{7, 8}));
  EXPECT_TRUE(f.has_atlas_pivot);
  game::SceneLoader::FoundSprite g;
  ASSERT_TRUE(loader_.find_sprite("gone", g));
  EXPECT_EQ(g.texture, nullptr);
}

TEST_F(TextureRequests, HeldSceneTextIsParsedInsteadOfTheFile) {
  write("scenes/s.json", R"({"nodes":[{"type":"Node","name":"FromFile"}]})");
  // The held text applies only to a scene loaded under this same path, so the path is set together
  // with the text.
  loader_.state().scene_text_path = "scenes/s.json";
  loader_.state().scene_text = R"({"nodes":[{"type":"Node","name":"FromText"}]})";
  ASSERT_TRUE(loader_.load_scene("scenes/s.json", tree_));
  EXPECT_EQ(tree_.root()->child(0)->name(), "FromText");
  // No stamp is kept for the scene, because its file was not what got parsed.
  EXPECT_EQ(loader_.state().file_stamps.count("scenes/s.json"), 0u);
  write("scenes/t.json", R"({"nodes":[]})");
  ASSERT_TRUE(loader_.load_scene("scenes/t.json", tree_));
  EXPECT_TRUE(loader_.state().scene_text_path.empty());  // another path discards the text
}

TEST_F(TextureRequests, AtlasSourceInventory) {
  // The leading slash makes this root project-relative: "/art/hero" is art/hero. The "items" root
  // in the next file has no slash and is taken from the folder of the JSON, giving
  // assets/sprite_atlases/items.
  write("assets/sprite_atlases/hero.json", R"({"sources_root":"/art/hero"})");
  write("assets/sprite_atlases/items.json", R"({"sources_root":"items"})");
  // A folder that exists, outside the project: climbing to it reads nothing.
  testkit::TempDir outside;
  outside.write("loot/a.png", "png");
  // The first two ".." go from assets/sprite_atlases up to the project root, and the relative path
  // leads on from there to the outside folder. The image there does exist, so an empty list means
  // the climb was refused.
  const std::string climb = (std::filesystem::path("../..") /
                             std::filesystem::relative(std::filesystem::canonical(outside.path()) / "loot", root_)).generic_string();
  write("assets/sprite_atlases/escape.json", nlohmann::json{{"sources_root", climb}}.dump());
  // Nested deeper than any project file may be: it does not parse, so its own folder is the root.
  write("assets/sprite_atlases/deep.json",
        R"({"sources_root":"/art/hero","x":)" + std::string(300, '[') + std::string(300, ']') + "}");
  // Lies one folder below the scanned one and must not become a record: five JSON files are
  // written and four records are expected.
  write("assets/sprite_atlases/nested/skip.json", "{}");
  write("art/hero/run/a.png", "png");
  write("art/hero/run/metadata.json", "{}");
  // Only a file named exactly metadata.json counts as metadata. This one ends in ".png" and is
  // listed as an image.
  write("art/hero/metadata.json.png", "png");
  write("assets/sprite_atlases/items/gem.png", "png");
  loader_.scan_atlas_sources();
  const auto& records = loader_.state().atlas_sources;
  // The records come back in name order, deep, escape, hero, items, which the fixed indexes below
  // depend on.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].name, "deep");
  // The file that does not parse still gets a record. Its list is empty because no images were
  // written to the folder it falls back to.
  EXPECT_TRUE(records[0].image_paths.empty());
  EXPECT_EQ(records[1].name, "escape");
  EXPECT_TRUE(records[1].image_paths.empty());
  EXPECT_EQ(records[2].name, "hero");
  EXPECT_EQ(records[2].source_path, "assets/sprite_atlases/hero.json");
  EXPECT_EQ(records[2].atlas_path, "generated/sprite_atlases/hero/atlas.json");
  std::vector<std::string> images = records[2].image_paths;
  // The order of images within a record is not part of the check, so a copy is sorted before it is
  // compared.
  std::sort(images.begin(), images.end());
  EXPECT_EQ(images, (std::vector<std::string>{"art/hero/metadata.json.png", "art/hero/run/a.png"}));
  EXPECT_EQ(records[2].metadata_paths, std::vector<std::string>{"art/hero/run/metadata.json"});
  EXPECT_EQ(records[2].image_stamps.size(), 2u);
  EXPECT_EQ(records[3].image_paths, std::vector<std::string>{"assets/sprite_atlases/items/gem.png"});
}

}  // namespace

namespace {

// Height maps and pixels named with a redundant "./" in the pre-pass and
// without it in the blocking load are one request: the blocking load
// finishes the pre-pass's load instead of decoding the file a second time.
TEST_F(TextureRequests, ImagePrePassAndBlockingLoadShareTheRequest) {
  // This test decodes the file for real, so it needs a valid PNG; the fixture image is 32 samples
  // wide.
  const std::string png = testkit::read_file(std::string(TAVRIC_SOURCE_DIR) + "/tests/fixtures/scene_demo/assets/ground.png");
  write("maps/h.png", png);
  const game::AssetSpec a = loader_.image_spec(game::SceneLoader::ImageKind::Heightmap, "./maps/h.png");
  const game::AssetSpec b = loader_.image_spec(game::SceneLoader::ImageKind::Heightmap, "maps/h.png");
  EXPECT_EQ(a.key, "heightmap:maps/h.png");
  EXPECT_EQ(a.key, b.key);
  EXPECT_EQ(a.version, b.version);

  std::vector<uint64_t> handles;
  game::prefetch_assets(loader_, nlohmann::json::parse(R"({"type":"Terrain","heightmap":"./maps/h.png",
    "children":[{"texture_albedo":"maps/./h.png"}]})"), 0, handles);
  // Members in name order: "children" (the pixels) before "heightmap".
  ASSERT_EQ(handles.size(), 2u);
  // Still queued at this point, so the change to ready further down has to come from the blocking
  // load.
  EXPECT_EQ(loader_.asset_loader().status(handles[1]), game::kAssetQueued);
  game::AssetError error;
  std::shared_ptr<game::HeightmapImage> map = loader_.load_heightmap("maps/h.png", error);
  ASSERT_NE(map, nullptr) << error.code << ": " << error.message;
  EXPECT_EQ(map->width, 32);
  EXPECT_EQ(loader_.asset_loader().status(handles[1]), game::kAssetReady);  // the same load
  // The same file read as pixels is a separate request from the height map. This call completes
  // the first handle, which came from the child's texture_albedo.
  ASSERT_NE(loader_.load_pixels("maps/h.png", error), nullptr);
  EXPECT_EQ(loader_.asset_loader().status(handles[0]), game::kAssetReady);
  // Handles collected by the pre-pass belong to the caller, which gives them back once the
  // blocking loads are done.
  loader_.release_handles(handles);

  // A path that climbs out of the project returns null and reports through the error code.
  EXPECT_EQ(loader_.load_density_map("../maps/h.png", error), nullptr);
  EXPECT_EQ(error.code, "scene.asset_path.unsafe");
}

}  // namespace
