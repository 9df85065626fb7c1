/*
 * Pins down the spelling rules for asset paths with tables of inputs and expected results; no file
 * is opened. Refusal takes different forms: normalize_pak_path and normalize_asset_path return an
 * empty string, normalize_relative_path returns false, and is_safe_relative_path judges a path
 * without rewriting it. The root tests write their roots with a trailing slash, the form
 * normalize_root produces, so that stripping one leaves a relative name.
 */
#include "assets/asset_paths.h"

#include <gtest/gtest.h>

namespace game {
namespace {

// An empty result means refusal, so "a/..", which collapses to nothing, ends up like a path that
// climbs out. Letter case survives.
TEST(AssetPaths, NormalizePakPath) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"ui/logo.png", "ui/logo.png"},
      {"ui\\logo.png", "ui/logo.png"},
      {"./ui/logo.png", "ui/logo.png"},
      {"././ui//./logo.png", "ui/logo.png"},
      {"ui/x/../logo.png", "ui/logo.png"},
      {"./sprites/../ui/./logo.png", "ui/logo.png"},
      {"ui/", "ui"},
      {"UI/Logo.PNG", "UI/Logo.PNG"},
      {"C:/x", "C:/x"},
      {"...", "..."},
      {"../logo.png", ""},
      {"ui/../../logo.png", ""},
      {"/ui/logo.png", ""},
      {"\\ui", ""},
      {".", ""},
      {"a/..", ""},
      {"", ""},
      {"./", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_pak_path(c.in), c.out) << c.in;
}

// A leading slash is dropped here, whereas normalize_pak_path refuses it.
TEST(AssetPaths, RelativePathsNormaliseOrFailLeavingTheOutputAlone) {
  struct Case {
    const char* in;
    const char* out;  // null: refused
  };
  const Case cases[] = {
      {"a/./b//c", "a/b/c"}, {"/a/b", "a/b"},     {"a\\b\\..\\c", "a/c"}, {"a/b/", "a/b"},
      {"a/../../b", nullptr}, {"..", nullptr},   {"", nullptr},           {"./.", nullptr},
      {"a/..", nullptr},     {"...", "..."},
  };
  for (const Case& c : cases) {
    // Set afresh for each case, so a refusal that still wrote to the output would show.
    std::string out = "untouched";
    EXPECT_EQ(normalize_relative_path(c.in, out), c.out != nullptr) << c.in;
    EXPECT_EQ(out, c.out ? c.out : "untouched") << c.in;
  }
  EXPECT_EQ(bone_map_path("props/hero.glb"), "props/hero.bonemap.json");
  // The dot belongs to the folder "props.v2", so nothing is cut before the suffix is added.
  EXPECT_EQ(mesh_import_sidecar_path("props.v2/hero"), "props.v2/hero.import.json");
  EXPECT_EQ(mesh_import_sidecar_path("assets/props/x.glb"), "assets/props/x.import.json");
}

TEST(AssetPaths, PathWithoutExtensionCutsOnlyTheLastPart) {
  const std::pair<const char*, const char*> cases[] = {
      {"assets/props/x.glb", "assets/props/x"}, {"x.glb", "x"},           {"a.b/c", "a.b/c"},
      {"a.b\\c", "a.b\\c"},                     {"a/b.c.d", "a/b.c"},   {"noext", "noext"},
      {"a/.glb", "a/"},                         {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(path_without_extension(in), out) << in;
}

TEST(AssetPaths, SafeRelativeAndAbsolute) {
  EXPECT_FALSE(is_safe_relative_path(static_cast<const char*>(nullptr)));
  // A ".." part is refused even where it would cancel out, as in "a/../b". Whole parts are
  // compared, so "..a/b.." passes below.
  for (const char* bad : {"", "/a", "\\a", "..", "a/../b", "a\\..\\b", "../x", "x/.."}) {
    EXPECT_FALSE(is_safe_relative_path(bad)) << bad;
  }
  for (const char* good : {"a/./b", "a//b", "...", "fonts.json", "a\\b", "..a/b.."}) {
    EXPECT_TRUE(is_safe_relative_path(good)) << good;
  }
  for (const char* abs : {"/x", "\\x", "C:/x", "c:\\x", "/"}) EXPECT_TRUE(is_absolute_path(abs)) << abs;
  // A drive counts as absolute only with a letter, a colon and a separator, so "C:x" stays
  // relative.
  for (const char* rel : {"", "x", "C:", "C:x", "1:/x", "./x"}) EXPECT_FALSE(is_absolute_path(rel)) << rel;
}

TEST(AssetPaths, SeparatorsAndJoins) {
  // Empty stays empty, which is why joining "" and "x" gives "x" and not the absolute "/x".
  EXPECT_EQ(ensure_trailing_slash(""), "");
  EXPECT_EQ(ensure_trailing_slash("a"), "a/");
  EXPECT_EQ(ensure_trailing_slash("a/"), "a/");
  EXPECT_EQ(ensure_trailing_slash("a\\"), "a\\");
  EXPECT_EQ(join_path("", "x"), "x");
  EXPECT_EQ(join_path("a", "x"), "a/x");
  EXPECT_EQ(join_path("a\\", "x"), "a\\x");
  EXPECT_EQ(to_forward_slashes("a\\b\\c"), "a/b/c");
  EXPECT_EQ(normalize_root("C:\\Game"), "C:/Game/");
  EXPECT_EQ(normalize_root("/game/"), "/game/");
}

TEST(AssetPaths, AbsolutePathsAgainstRoots) {
  const std::vector<std::string> overrides = {"/over/"};
  // The narrower root stands first; in the reverse order "/game/shaders/x.spv" would come out as
  // "shaders/x.spv".
  const std::vector<std::string> loose = {"/game/shaders/", "/game/"};
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"/game/scenes/a.json", "scenes/a.json"},
      {"\\game\\scenes\\a.json", "scenes/a.json"},
      {"/game//scenes/./a.json", "scenes/a.json"},
      {"/game/shaders/x.spv", "x.spv"},  // the first root that prefixes wins
      {"/over/ui/logo.png", "ui/logo.png"},
      {"/GAME/scenes/a.json", ""},  // byte-exact prefixes
      {"/game/", ""},
      {"/game/../etc/passwd", ""},
      {"/elsewhere/a.json", ""},
      {"scenes/a.json", "scenes/a.json"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_asset_path(c.in, overrides, loose), c.out) << c.in;
  EXPECT_EQ(strip_root_prefix("/game/a", {}), "");
}

}  // namespace
}  // namespace game
