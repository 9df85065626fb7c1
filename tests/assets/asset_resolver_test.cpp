#include "assets/asset_resolver.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "assets/asset_read.h"
#include "platform/exe_path.h"
#include "resolver_fixture.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

namespace fs = std::filesystem;
using testkit::PakItem;

class AssetResolverTest : public testkit::ResolverTest {
 protected:
  std::string text(const std::string& path) {
    std::string out;
    return read_asset_text(path, out) ? out : "<missing>";
  }
};

TEST_F(AssetResolverTest, OverrideThenPackThenLoose) {
  write("project/scenes/a.json", "loose");
  write("project/scenes/b.json", "loose b");
  write("project/scenes/c.json", "loose c");
  write("over/scenes/a.json", "override");
  write_pak(pak(), {{"scenes/a.json", "pak"}, {"scenes/b.json", "pak b"}});
  use_roots({pak()});

  EXPECT_EQ(text("scenes/a.json"), "override");
  EXPECT_EQ(text("scenes/b.json"), "pak b");
  EXPECT_EQ(text("scenes/c.json"), "loose c");
  // An absolute path under the project root is searched like its relative
  // name: the pack answers although the loose file exists.
  EXPECT_EQ(text(project() + "scenes/b.json"), "pak b");
  EXPECT_EQ(text(project() + "scenes/a.json"), "override");

  fs::remove(root_ / "over/scenes/a.json");
  EXPECT_EQ(text("scenes/a.json"), "pak");
}

TEST_F(AssetResolverTest, OverrideFolderFromTheEnvironment) {
  write("project/ui/logo.png", "project");
  write("over/ui/logo.png", "override");
  setenv(kAssetOverrideEnv, over().c_str(), 1);
  AssetResolver::instance().configure_default_roots();
  EXPECT_EQ(text("ui/logo.png"), "override");
  unsetenv(kAssetOverrideEnv);
  AssetResolver::instance().configure_default_roots();
  EXPECT_EQ(text("ui/logo.png"), "project");
}

TEST_F(AssetResolverTest, PathSpellingsOfOneAsset) {
  write("project/ui/logo.png", "logo");
  write("logo.png", "beside the project");
  use_roots({});
  for (const char* p : {"ui/logo.png", "ui\\logo.png", "./ui/logo.png", "ui/x/../logo.png"}) {
    EXPECT_TRUE(asset_exists(p)) << p;
    EXPECT_EQ(text(p), "logo") << p;
  }
  for (const char* p : {"../logo.png", "", "ui/..", "UI/logo.png"}) {
    EXPECT_FALSE(asset_exists(p)) << p;
    EXPECT_EQ(text(p), "<missing>") << p;
  }
  EXPECT_FALSE(asset_exists(project()));  // the root folder itself
}

TEST_F(AssetResolverTest, AbsolutePathsOutsideTheRoots) {
  write("project/scenes/a.json", "loose");
  write("PROJECT/scenes/a.json", "other folder");
  write("over/scenes/a.json", "override");
  write("outside/a.json", "outside");
  use_roots({});
  // Byte-exact prefixes: another spelling of the root lies under no root and
  // is read directly, bypassing the override folder.
  const std::string upper = (root_ / "PROJECT/scenes/a.json").string();
  EXPECT_EQ(text(upper), "other folder");
  EXPECT_EQ(asset_file_path(upper), upper);
  EXPECT_EQ(text((root_ / "outside/a.json").string()), "outside");
  EXPECT_TRUE(asset_exists((root_ / "outside").string()));  // a folder exists too
  EXPECT_FALSE(asset_exists((root_ / "nowhere").string()));
}

TEST_F(AssetResolverTest, FirstPackWinsAndBrokenPacksAreSkippedWithAWarningAtEachQuery) {
  const std::string broken = pak("broken.pak");
  const std::string first = pak("first.pak");
  const std::string second = pak("second.pak");
  testkit::write_bytes(broken, "not a pack at all, but long enough for a header");
  write_pak(first, {{"a.txt", "first"}});
  write_pak(second, {{"a.txt", "second"}, {"b.txt", "second b"}});

  testkit::LogCapture log;
  use_roots({broken, pak("missing.pak"), first, second});
  const std::string warning = "Asset resolver: failed to mount " + broken + " (pack magic mismatch)";
  EXPECT_EQ(log.count(warning), 1);
  EXPECT_EQ(AssetResolver::instance().mounts().size(), 2u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(text("a.txt"), "first");
    EXPECT_EQ(text("b.txt"), "second b");
  }
  // Not remembered: each of the six queries opened it again and warned.
  EXPECT_EQ(log.count(warning), 7);
  use_roots({broken, first, second});
  EXPECT_EQ(log.count(warning), 8);

  // Changed but still broken: a new warning with the new reason.
  write_pak(broken, {{"a.txt", "fixed"}}, testkit::PakOptions().with_version(9));
  testkit::shift_write_time(broken, 7);
  EXPECT_EQ(text("a.txt"), "first");
  EXPECT_EQ(log.count("Asset resolver: failed to mount " + broken + " (unsupported pack version)"), 1);

  // Mended: mounted at the next query, first in line.
  write_pak(broken, {{"a.txt", "fixed"}});
  testkit::shift_write_time(broken, 14);
  EXPECT_EQ(text("a.txt"), "fixed");
  EXPECT_EQ(AssetResolver::instance().mounts().size(), 3u);
}

TEST_F(AssetResolverTest, PacksAreMountedAndDroppedAsTheyComeAndGo) {
  use_roots({pak()});
  EXPECT_TRUE(AssetResolver::instance().mounts().empty());
  EXPECT_FALSE(asset_exists("a.txt"));

  write_pak(pak(), {{"a.txt", "v1"}});
  EXPECT_EQ(text("a.txt"), "v1");
  auto first = AssetResolver::instance().mounts().at(0).pak;
  auto snapshot = current_asset_snapshot();
  // Nothing changed: the same pack object and the same snapshot.
  EXPECT_EQ(text("a.txt"), "v1");
  EXPECT_EQ(AssetResolver::instance().mounts().at(0).pak, first);
  EXPECT_EQ(current_asset_snapshot(), snapshot);

  write_pak(pak(), {{"a.txt", "v2"}});
  testkit::shift_write_time(pak(), 3);
  EXPECT_EQ(text("a.txt"), "v2");
  EXPECT_NE(AssetResolver::instance().mounts().at(0).pak, first);
  EXPECT_NE(current_asset_snapshot(), snapshot);

  fs::remove(pak());
  EXPECT_FALSE(asset_exists("a.txt"));
  EXPECT_TRUE(AssetResolver::instance().mounts().empty());
}

// Copies that keep the modification time (cp -p, rsync -t, unpacked
// archives) can replace a pack without changing its write stamp; a new
// length alone must still bring the new pack in, or every entry read is
// refused as "changed on disk" until the engine restarts.
TEST_F(AssetResolverTest, PackRewrittenWithTheSameWriteTimeIsMountedAgain) {
  write_pak(pak(), {{"a.txt", "v1"}});
  use_roots({pak()});
  ASSERT_EQ(text("a.txt"), "v1");
  const fs::file_time_type kept = fs::last_write_time(pak());

  write_pak(pak(), {{"a.txt", "version two"}, {"b.txt", "b"}});
  fs::last_write_time(pak(), kept);
  ASSERT_EQ(AssetResolver::instance().mounts().size(), 1u);
  EXPECT_EQ(text("a.txt"), "version two");
  EXPECT_EQ(text("b.txt"), "b");
  EXPECT_EQ(AssetResolver::instance().mounts().at(0).pak->pack_size(), fs::file_size(pak()));
}

TEST_F(AssetResolverTest, Stamps) {
  write("project/loose.txt", "x");
  write_pak(pak(), {{"a.txt", "a"}, {"b.txt", "b"}});
  use_roots({pak()});
  const uint64_t a = asset_stamp("a.txt");
  EXPECT_NE(a, 0u);
  EXPECT_LT(a, 1ull << 63);
  EXPECT_EQ(asset_stamp("b.txt"), a);  // one stamp for a whole pack
  EXPECT_EQ(asset_stamp("missing.txt"), 0u);

  testkit::shift_write_time(pak(), 5);
  const uint64_t a2 = asset_stamp("a.txt");
  EXPECT_NE(a2, a);
  EXPECT_EQ(asset_stamp("b.txt"), a2);

  const uint64_t loose = asset_stamp("loose.txt");
  EXPECT_NE(loose, 0u);
  testkit::shift_write_time(root_ / "project/loose.txt", 5);
  EXPECT_NE(asset_stamp("loose.txt"), loose);
  EXPECT_EQ(asset_stamp("loose.txt"), mix_asset_stamp("loose", project() + "loose.txt",
                                                       file_write_stamp(project() + "loose.txt")));
}

TEST(AssetStampMix, FnvOverKindAndText) {
  // FNV-1a 64 of "a" is 0xaf63dc4c8601ec8c; the top bit is cleared.
  EXPECT_EQ(mix_asset_stamp("a", "", 1), 0x2f63dc4c8601ec8dull);
  EXPECT_EQ(mix_asset_stamp("", "a", 1), 0x2f63dc4c8601ec8dull);  // no separator between the two
  EXPECT_EQ(mix_asset_stamp("loose", "x", 0), 0u);
  EXPECT_NE(mix_asset_stamp("pak", "x", 0), 0u);
  EXPECT_EQ(mix_asset_stamp("a", "", 0xaf63dc4c8601ec8cull), 1u);  // never 0 for a hit
}

TEST_F(AssetResolverTest, ListAssetFiles) {
  write("over/locale/en.json", "");
  write("project/locale/en.json", "");
  write("project/locale/fr.json", "");
  write("project/locale/sub/deep.json", "");
  write("project/locale/sub2/x.json", "");
  write_pak(pak(), {{"locale/de.json", ""}, {"locale/fr.json", ""}, {"locale/sub/inner.json", ""}, {"ui/a.png", ""}});
  use_roots({pak()});
  const std::vector<std::string> expected = {"locale/de.json", "locale/en.json", "locale/fr.json"};
  EXPECT_EQ(list_asset_files("locale"), expected);
  EXPECT_EQ(list_asset_files("locale/"), expected);
  EXPECT_EQ(list_asset_files("./locale\\"), expected);
  EXPECT_TRUE(list_asset_files("..").empty());
  EXPECT_TRUE(list_asset_files("").empty());
  EXPECT_TRUE(list_asset_files("missing").empty());
}

TEST_F(AssetResolverTest, ListingErrorsAreReportedOnceAndNeverThrown) {
  write("project/good/a.json", "");
  // A folder name that cannot be opened (a link to itself) in the override folder.
  fs::create_directory_symlink(root_ / "over/good", root_ / "over/good");
  use_roots({});
  testkit::LogCapture log;
  std::vector<std::string> listed;
  EXPECT_NO_THROW(listed = list_asset_files("good"));
  EXPECT_EQ(listed, std::vector<std::string>{"good/a.json"});
  EXPECT_NO_THROW(listed = list_asset_files("good"));
  EXPECT_EQ(log.count("Asset resolver: cannot list " + over() + "good"), 1);
}

TEST_F(AssetResolverTest, CurrentPakInfo) {
  write_pak(pak("plain.pak"), {{"a", "x"}});
  write_pak(pak("info.pak"), {{"b", "y"}}, testkit::PakOptions().with_app({{"version", "2.0"}, {"profile", 3}}));
  use_roots({pak("plain.pak")});
  EXPECT_FALSE(current_pak_info().has_value());
  use_roots({pak("plain.pak"), pak("info.pak")});
  auto info = current_pak_info();
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->version, "2.0");
  EXPECT_EQ(info->profile, "");  // not a string
}

TEST_F(AssetResolverTest, ResolveProjectPath) {
  write("over/fonts.json", "override");
  write("fonts.json", "beside the override folder");
  EXPECT_EQ(resolve_project_path("fonts.json"), project() + "fonts.json");
  setenv(kAssetOverrideEnv, over().c_str(), 1);
  EXPECT_EQ(resolve_project_path("fonts.json"), over() + "fonts.json");
  EXPECT_EQ(resolve_project_path("project.json"), project() + "project.json");  // not in the override folder
  EXPECT_EQ(resolve_project_path("../fonts.json"), project() + "../fonts.json");
  EXPECT_EQ(resolve_project_path(static_cast<const char*>(nullptr)), project());
}

TEST_F(AssetResolverTest, DefaultRoots) {
  setenv(kAssetOverrideEnv, (root_ / "over").string().c_str(), 1);
  AssetResolver& r = AssetResolver::instance();
  r.configure_default_roots();
  EXPECT_EQ(r.override_roots(), std::vector<std::string>{over()});
  EXPECT_EQ(r.pak_candidates(), std::vector<std::string>{project() + "game.pak"});
  // The base root is the executable's folder, which is then not added twice.
  const std::vector<std::string> loose = {project() + "generated/shaders/spirv/", project(), base_root()};
  EXPECT_EQ(r.loose_roots(), loose);
  EXPECT_EQ(base_root(), platform::executable_dir());
}

}  // namespace
}  // namespace game
