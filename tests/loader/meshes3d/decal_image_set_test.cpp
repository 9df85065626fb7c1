// A decal's images as the loader builds them: one decode per file, kind and
// version, shared while some decal holds it; the refusals name the slot.
#include "loader/meshes3d/decal_image_set.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <chrono>
#include <map>

#include "assets/image_fixtures.h"
#include "loader/scene_loader_state.h"
#include "../loader_test_support.h"
#include "scene3d/lighting/decal.h"

namespace {

using game::DecalSettings;
using game::Scene3DDiag;

// Works in a "project" folder below the temporary root. The write() helper still starts from the
// root, so the tests choose with a prefix whether a file lands inside the project or beside it.
class DecalImages : public loader_test::LoaderTest {
 protected:
  // The project is a folder inside the temporary one, so a path can climb
  // out of it and still name a file the test owns.
  void SetUp() override {
    LoaderTest::SetUp();
    std::filesystem::create_directories(root_ / "project");
    project_ = root_ / "project";
    use_project(project_.string() + "/");
    // The cache is reached without going through the loader, so it can outlast one test's loader.
    // Clearing it here keeps the size checks independent of the order in which tests run.
    game::decal_image_cache().clear();
  }
  // A different seed gives different pixels at the same size, so a replaced file can differ in
  // content as well as in dimensions.
  void png(const std::string& path, int w, int h, uint32_t seed = 1) {
    write("project/" + path, testkit::encode_image(testkit::pattern_rgba(w, h, seed), w, h));
  }
  // A settings record naming these paths (albedo, normal, orm, emission).
  static DecalSettings named(std::string albedo, std::string normal = {}, std::string orm = {},
                             std::string emission = {}) {
    DecalSettings s;
    s.texture_albedo = std::move(albedo);
    s.texture_normal = std::move(normal);
    s.texture_orm = std::move(orm);
    s.texture_emission = std::move(emission);
    return s;
  }
  bool watched(const std::string& relative) const {
    return loader_state_stamps().count(project_.string() + "/" + relative) > 0;
  }
  // Returns the loader's live map, not a copy, so a test that wants to compare sizes has to save
  // the number before it builds.
  const std::map<std::string, uint64_t>& loader_state_stamps() const {
    return const_cast<game::SceneLoader&>(loader_).state().file_stamps;
  }
  std::filesystem::path project_;
};

// The second record spells the path with a ".." part that stays inside the project. Normalising it
// yields the first path, so both records receive the same image object and the cache holds one
// entry.
TEST_F(DecalImages, OneFileIsDecodedOnceAndShared) {
  png("assets/decals/a.png", 8, 4);
  DecalSettings first = named("assets/decals/a.png");
  // The same file through a ".." part is the same key.
  DecalSettings second = named("assets/decals/../decals/a.png");
  Scene3DDiag d;
  ASSERT_TRUE(game::build_decal_image(loader_, first, d)) << d.detail;
  ASSERT_TRUE(game::build_decal_image(loader_, second, d)) << d.detail;
  ASSERT_NE(first.images[game::kDecalAlbedo], nullptr);
  EXPECT_EQ(first.images[game::kDecalAlbedo], second.images[game::kDecalAlbedo]);
  const game::DecalImage3D& image = *first.images[game::kDecalAlbedo];
  EXPECT_EQ(image.path, "assets/decals/a.png");
  EXPECT_FALSE(image.data);
  EXPECT_EQ(image.width, 8);
  EXPECT_EQ(image.height, 4);
  // png() wrote the file with its default seed, so the plain pattern of the same size must come
  // back byte for byte.
  EXPECT_EQ(image.pixels, testkit::pattern_rgba(8, 4));
  EXPECT_TRUE(watched("assets/decals/a.png"));
  EXPECT_EQ(game::decal_image_cache().size(), 1u);
}

// Albedo is read as colour and normal as data, and that flag is part of what identifies an image.
// One file used both ways therefore gives two objects, and sharing them would treat one of the two
// wrongly. The slots without a path stay null.
TEST_F(DecalImages, AColourAndADataUseOfOneFileAreTwoImages) {
  png("assets/decals/a.png", 4, 4);
  DecalSettings s = named("assets/decals/a.png", "assets/decals/a.png");
  Scene3DDiag d;
  ASSERT_TRUE(game::build_decal_image(loader_, s, d)) << d.detail;
  ASSERT_NE(s.images[game::kDecalAlbedo], nullptr);
  ASSERT_NE(s.images[game::kDecalNormal], nullptr);
  EXPECT_NE(s.images[game::kDecalAlbedo], s.images[game::kDecalNormal]);
  EXPECT_FALSE(s.images[game::kDecalAlbedo]->data);
  EXPECT_TRUE(s.images[game::kDecalNormal]->data);
  EXPECT_EQ(s.images[game::kDecalOrm], nullptr);
  EXPECT_EQ(s.images[game::kDecalEmission], nullptr);
}

TEST_F(DecalImages, AnEditedFileGivesLaterDecalsANewImage) {
  png("assets/decals/a.png", 4, 4, 1);
  DecalSettings before = named("assets/decals/a.png");
  Scene3DDiag d;
  ASSERT_TRUE(game::build_decal_image(loader_, before, d)) << d.detail;
  // A second owner of the first image, kept so that the later checks can tell the old object from
  // the new one.
  const auto old_image = before.images[game::kDecalAlbedo];
  // A later write time: the stamp, and with it the key, changes.
  png("assets/decals/a.png", 2, 2, 2);
  const auto path = project_ / "assets/decals/a.png";
  // The time is moved forward explicitly because two writes in quick succession can carry the same
  // time on a coarse file clock, and the stamp would then not change.
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
  DecalSettings after = named("assets/decals/a.png");
  ASSERT_TRUE(game::build_decal_image(loader_, after, d)) << d.detail;
  ASSERT_NE(after.images[game::kDecalAlbedo], nullptr);
  EXPECT_NE(after.images[game::kDecalAlbedo], old_image);
  EXPECT_EQ(after.images[game::kDecalAlbedo]->width, 2);
  // The decal built before keeps its image.
  EXPECT_EQ(before.images[game::kDecalAlbedo], old_image);
  EXPECT_EQ(old_image->width, 4);
}

TEST_F(DecalImages, AnImageNobodyHoldsIsDecodedAgain) {
  png("assets/decals/a.png", 4, 4);
  Scene3DDiag d;
  // A weak pointer observes the image without keeping it alive, so it shows whether anything else
  // still does once the record is gone.
  std::weak_ptr<const game::DecalImage3D> first;
  {
    DecalSettings s = named("assets/decals/a.png");
    ASSERT_TRUE(game::build_decal_image(loader_, s, d));
    first = s.images[game::kDecalAlbedo];
  }
  EXPECT_TRUE(first.expired());  // the cache holds no pixels by itself
  DecalSettings again = named("assets/decals/a.png");
  ASSERT_TRUE(game::build_decal_image(loader_, again, d));
  ASSERT_NE(again.images[game::kDecalAlbedo], nullptr);
  EXPECT_EQ(again.images[game::kDecalAlbedo]->width, 4);
  // The path and stamp are unchanged, so the new image goes under the same key and the count stays
  // at one.
  EXPECT_EQ(game::decal_image_cache().size(), 1u);  // the dead entry was overwritten
}

TEST_F(DecalImages, RefusalsNameTheSlot) {
  png("assets/decals/a.png", 4, 4);
  // One pixel over the limit of 4096 a side. The next file is exactly at the limit in both
  // directions and must be accepted.
  png("assets/decals/wide.png", 4097, 16);
  png("assets/decals/big.png", 4096, 4096);
  write("project/assets/decals/broken.png", "not an image at all");
  // An absolute path to a file that lies in the temporary root but outside the project folder.
  const std::string outside = (root_ / "outside.png").string();
  struct Case {
    const char* name;
    DecalSettings settings;
    const char* code;  // empty: accepted
    const char* key;
    // Empty means not compared in the loop. For the undecodable file the text ends in the
    // decoder's reason, so its beginning is checked separately further down.
    std::string detail;
    bool watched;  // the file named in the detail is registered for hot reload
  };
  const Case cases[] = {
      {"a missing normal map", named("assets/decals/a.png", "assets/decals/none.png"),
       "scene3d.decal.texture_missing", "texture_normal", "'assets/decals/none.png' could not be read", false},
      {"an undecodable file", named("assets/decals/broken.png"), "scene3d.decal.texture_missing", "texture_albedo",
       "", true},
      {"too wide", named({}, {}, {}, "assets/decals/wide.png"), "scene3d.decal.texture_too_large",
       "texture_emission",
       "'assets/decals/wide.png' is 4097 x 16 (a decal texture takes at most 4096 a side: every decal texture "
       "shares one atlas)",
       true},
      {"the largest accepted", named("assets/decals/big.png"), "", "", "", true},
      {"climbing out of the project", named("../outside.png"), "scene3d.decal.texture_missing", "texture_albedo",
       "'../outside.png' is not a path inside the project", false},
      {"an absolute path", named(outside), "scene3d.decal.texture_missing", "texture_albedo",
       "'" + outside + "' is not a path inside the project", false},
  };
  // The files outside exist: only the refusal keeps them from being read.
  write("outside.png", testkit::encode_image(testkit::pattern_rgba(2, 2), 2, 2));
  for (const Case& c : cases) {
    DecalSettings s = c.settings;
    Scene3DDiag d;
    // Taken before the build, since the map grows as files are registered.
    const size_t stamps_before = loader_state_stamps().size();
    const bool ok = game::build_decal_image(loader_, s, d);
    EXPECT_EQ(ok, *c.code == '\0') << c.name;
    // Each row starts with a fresh record, so the accepted row also proves that a success leaves
    // the code and key empty.
    EXPECT_EQ(d.code, c.code) << c.name;
    EXPECT_EQ(d.key, c.key) << c.name;
    if (!c.detail.empty()) {
      EXPECT_EQ(d.detail, c.detail) << c.name;
    }
    if (!c.watched) {
      // Slots are filled in order, so in the missing normal map row a.png is registered before the
      // normal map fails, and the count rises by one. This holds because that row is the first to
      // load a.png: after an earlier row had done so, the stamp would already exist and the count
      // would not change.
      const bool albedo_first = c.settings.texture_albedo == "assets/decals/a.png";
      EXPECT_EQ(loader_state_stamps().size(), stamps_before + (albedo_first ? 1u : 0u)) << c.name;
    }
  }
  // The undecodable file is watched first, then refused with the loader's reason.
  EXPECT_TRUE(watched("assets/decals/broken.png"));
  EXPECT_TRUE(watched("assets/decals/wide.png"));
  EXPECT_FALSE(watched("assets/decals/none.png"));
  DecalSettings s = named("assets/decals/broken.png");
  Scene3DDiag d;
  EXPECT_FALSE(game::build_decal_image(loader_, s, d));
  // The text begins with the quoted path and goes on with the reason from decoding, which is not
  // pinned down here.
  EXPECT_EQ(d.detail.rfind("'assets/decals/broken.png': ", 0), 0u) << d.detail;
  EXPECT_EQ(d.fix, "save the texture as a PNG (or JPEG)");
  // A slot filled before the failure keeps its image.
  DecalSettings partly = named("assets/decals/a.png", "assets/decals/none.png");
  EXPECT_FALSE(game::build_decal_image(loader_, partly, d));
  EXPECT_NE(partly.images[game::kDecalAlbedo], nullptr);
  EXPECT_EQ(d.fix, "check the path (a project-root-relative PNG / JPEG)");
}

TEST_F(DecalImages, AnEmissiveDecalHoldsOneImage) {
  png("assets/decals/glow.png", 4, 4);
  DecalSettings s = named({}, {}, {}, "assets/decals/glow.png");
  // A leftover image in a slot that has no path. The build must clear it, otherwise a record that
  // is built again could go on showing a texture it no longer names.
  s.images[game::kDecalAlbedo] = std::make_shared<game::DecalImage3D>();  // dropped by the build
  Scene3DDiag d;
  ASSERT_TRUE(game::build_decal_image(loader_, s, d)) << d.detail;
  EXPECT_EQ(s.images[game::kDecalAlbedo], nullptr);
  EXPECT_EQ(s.images[game::kDecalNormal], nullptr);
  EXPECT_EQ(s.images[game::kDecalOrm], nullptr);
  ASSERT_NE(s.images[game::kDecalEmission], nullptr);
  // Emission is read as colour, like albedo, so it does not carry the data flag.
  EXPECT_FALSE(s.images[game::kDecalEmission]->data);
}

}  // namespace
