/*
 * Checks how packed sprite atlases are read from a project into a registry, and which diagnostics
 * are logged on the way. A test writes atlas.json files, and an index.json where it needs one,
 * into a temporary project, calls load(), then compares the returned count, the registry and the
 * log. The count is of atlases, not of sprites, so an atlas that loses a bad sprite still counts.
 * The registry and the log live as long as one test: each load starts the registry afresh, while
 * log lines pile up until the test clears them.
 */
#include "assets/sprite_atlas.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "resolver_fixture.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

class SpriteAtlasTest : public testkit::ResolverTest {
 protected:
  // The base class has to set up first, since use_roots works on the project it prepares. The
  // empty list mounts no pack. Atlases that a test writes after this point are still found by
  // load().
  void SetUp() override {
    ResolverTest::SetUp();
    use_roots({});
  }
  // `folder` is the directory name; the atlas's own name is the "atlas" field inside the JSON.
  void atlas(const std::string& folder, const std::string& json) {
    write("project/generated/sprite_atlases/" + folder + "/atlas.json", json);
  }
  void index(const std::string& json) { write("project/generated/sprite_atlases/index.json", json); }
  int load() { return load_sprite_atlases(registry, project()); }
  // Every logged diagnostic, parsed.
  std::vector<nlohmann::json> diagnostics() const {
    // parse throws on text that is not JSON, so a malformed log line fails the test as well.
    std::vector<nlohmann::json> out;
    for (const std::string& m : log.messages()) out.push_back(nlohmann::json::parse(m));
    return out;
  }

  // The smallest atlas that loads: one page and one sprite. `extra` is pasted in right after the
  // region, so it must begin with a comma, as in `,"rotated":true`.
  static std::string simple(const std::string& name, const std::string& id, const std::string& extra = "") {
    return R"({"atlas":")" + name + R"(","pages":[{"file":"page0.png"}],"sprites":{")" + id +
           R"(":{"page":0,"region":[1,2,3,4])" + extra + "}}}";
  }

  testkit::LogCapture log;
  SpriteAtlasRegistry registry;
};

// A project without an atlas folder is an ordinary case: it gives zero and no diagnostic.
TEST_F(SpriteAtlasTest, NothingToLoad) {
  EXPECT_EQ(load(), 0);
  EXPECT_TRUE(registry.sprites.empty());
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(SpriteAtlasTest, EntryFields) {
  // "full" uses page 1, so its texture path must be built from the second page's file and not from
  // the first.
  atlas("ui", R"({"atlas":"ui","pages":[{"file":"p0.png"},{"file":"p1.png"}],"sprites":{
    "full":{"page":1,"region":[10,20,30,40],"rotated":true,"source":[1,2,50,60],"source_origin":[25,30]},
    "plain":{"page":0,"region":[0,0,8,true]},
    "odd":{"page":0,"region":[0,0,1,1],"source":[1,2,3],"source_origin":[1,2,3]}}, "extra":"ignored"})");
  EXPECT_EQ(load(), 1);
  ASSERT_EQ(registry.sprites.size(), 3u);
  const SpriteAtlasEntry& full = registry.sprites.at("full");
  EXPECT_EQ(full.texture_path, "generated/sprite_atlases/ui/p1.png");
  // The extra parentheses are needed because the preprocessor would otherwise split the macro's
  // arguments at the commas inside the braces.
  EXPECT_EQ(full.region, (std::array<float, 4>{10, 20, 30, 40}));
  EXPECT_TRUE(full.rotated);
  EXPECT_EQ(full.source, (std::array<float, 4>{1, 2, 50, 60}));
  EXPECT_TRUE(full.has_source_origin);
  EXPECT_EQ(full.source_origin, (std::array<float, 2>{25, 30}));
  const SpriteAtlasEntry& plain = registry.sprites.at("plain");
  EXPECT_EQ(plain.region, (std::array<float, 4>{0, 0, 8, 1}));  // a boolean reads as 1
  EXPECT_FALSE(plain.rotated);
  // Wrong-sized source and origin are ignored without a diagnostic.
  const SpriteAtlasEntry& odd = registry.sprites.at("odd");
  EXPECT_EQ(odd.source, (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_FALSE(odd.has_source_origin);
  EXPECT_TRUE(log.messages().empty());
  // The registry also remembers which atlas an id came from, under the atlas's name.
  EXPECT_EQ(registry.atlas_of_id.at("full"), "ui");
}

TEST_F(SpriteAtlasTest, IndexRules) {
  atlas("a", simple("a", "one"));
  atlas("b", simple("b", "two"));
  // An empty list loads nothing even though folders exist.
  index(R"({"atlases":[]})");
  EXPECT_EQ(load(), 0);
  // Repeated names load once; non-strings are skipped.
  index(R"({"atlases":["b",3,"b"]})");
  // The 3 is skipped silently: the log is not cleared before the single diagnostic is counted
  // further down.
  EXPECT_EQ(load(), 1);
  EXPECT_EQ(registry.sprites.count("one"), 0u);
  EXPECT_EQ(registry.sprites.count("two"), 1u);
  // A corrupt index is reported and the folders are scanned instead.
  index("{not json");
  // Two atlases load, one more than the last index named, which shows that the folder scan took
  // over.
  EXPECT_EQ(load(), 2);
  const auto d = diagnostics();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0]["code"], "sprite_atlas.parse.error");
  EXPECT_EQ(d[0]["path"], "generated/sprite_atlases/index.json");
  EXPECT_EQ(d[0]["fix"], "atlas index is corrupt; re-run `tools/atlas_pack.py pack-all`");
  // Tested on the raw line, because the parsed object sorts its keys and no longer shows which one
  // was written first.
  EXPECT_EQ(log.messages()[0].rfind("{\"code\":", 0), 0u);
  // well formed, but nested deeper than any project file may be
  log.clear();
  // This index names only "b", so a count of two again proves that the whole index was dropped and
  // the folders were scanned.
  index(R"({"atlases":["b"],"x":)" + std::string(300, '[') + std::string(300, ']') + "}");
  EXPECT_EQ(load(), 2);
  ASSERT_EQ(diagnostics().size(), 1u);
  EXPECT_EQ(diagnostics()[0]["path"], "generated/sprite_atlases/index.json");
}

TEST_F(SpriteAtlasTest, DuplicateIdsKeepTheFirstAtlasInSortedOrder) {
  // The index lists "b" first, yet "a" is expected to win: atlases load in name order, not in
  // index order.
  index(R"({"atlases":["b","a"]})");
  atlas("a", simple("a", "hero"));
  // Only b's sprite is rotated, so the flag tells which of the two "hero" entries was kept.
  atlas("b", simple("b", "hero", R"(,"rotated":true)"));
  // Losing an id does not make an atlas fail, so both are counted.
  EXPECT_EQ(load(), 2);
  EXPECT_FALSE(registry.sprites.at("hero").rotated);
  const auto d = diagnostics();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0]["code"], "sprite_atlas.id.duplicate_across_atlases");
  EXPECT_EQ(d[0]["path"], "hero");
  EXPECT_EQ(d[0]["fix"], "the same id exists in atlas 'a' and 'b'; ids are global-unique, rename one sprite");
}

// Damage to the atlas as a whole refuses it, while a bad page, region or source costs just that
// sprite.
TEST_F(SpriteAtlasTest, BrokenAtlasesAndSprites) {
  struct Case {
    const char* name;
    std::string json;
    // Whether load() counts the atlas. This is separate from `sprites`: the wrong-typed case is
    // not counted and still leaves one sprite behind.
    bool loads;
    size_t sprites;
    std::string fix;  // of the one diagnostic; empty for none
  };
  // Page numbers start at 0, so page 3 of three is one too far and page 2 is the last good one.
  // The largest float is about 3.4e38, which puts 1e39 out of range. In the last case the ids are
  // read in order: a1 is stored, b2 stops the atlas and c3 is never reached.
  const std::vector<Case> cases = {
      {"invalid JSON", "{", false, 0, "atlas.json is not valid JSON; re-run the packer"},
      {"nested too deep", R"({"atlas":"x","pages":[{"file":"a"}],"sprites":{},"x":)" + std::string(300, '[') +
                              std::string(300, ']') + "}",
       false, 0, "atlas.json is not valid JSON; re-run the packer"},
      {"root not an object", "[1]", false, 0, "atlas.json has a wrong-typed field; re-run the packer"},
      {"no name", R"({"pages":[{"file":"p.png"}],"sprites":{}})", false, 0,
       "atlas.json is missing the \"atlas\" name; re-run the packer"},
      {"no pages", R"({"atlas":"x","pages":[],"sprites":{}})", false, 0,
       "atlas.json needs a non-empty \"pages\" array and a \"sprites\" object; re-run the packer"},
      {"page without file", R"({"atlas":"x","pages":[{}],"sprites":{}})", false, 0,
       "a page entry is missing its \"file\"; re-run the packer"},
      {"page 3 of 3", R"({"atlas":"x","pages":[{"file":"a"},{"file":"b"},{"file":"c"}],"sprites":{
         "bad":{"page":3,"region":[0,0,1,1]},"good":{"page":2,"region":[0,0,1,1]}}})", true, 1,
       "sprite \"bad\" has an invalid page/region; re-run the packer"},
      {"region of 5", R"({"atlas":"x","pages":[{"file":"a"}],"sprites":{"r5":{"page":0,"region":[0,0,1,1,1]}}})", true,
       0, "sprite \"r5\" has an invalid page/region; re-run the packer"},
      // beyond the float range: no float holds it
      {"region of 1e39", R"({"atlas":"x","pages":[{"file":"a"}],"sprites":{"big":{"page":0,"region":[0,0,1e39,1]}}})",
       true, 0, "sprite \"big\" has an invalid page/region; re-run the packer"},
      {"source of -1e39",
       R"({"atlas":"x","pages":[{"file":"a"}],"sprites":{"src":{"page":0,"region":[0,0,1,1],"source":[0,0,-1e39,1]}}})",
       true, 0, "sprite \"src\" has an invalid page/region; re-run the packer"},
      // a "source" or "source_origin" of another length is not read, whatever it holds
      {"source of 3 and origin of 3 beyond the float range",
       R"({"atlas":"x","pages":[{"file":"a"}],"sprites":{"src":{"page":0,"region":[0,0,1,1],"source":[0,1e39,1],
         "source_origin":[1e39,0,0]}}})",
       true, 1, ""},
      {"wrong-typed sprite keeps what came before",
       R"({"atlas":"x","pages":[{"file":"a"}],"sprites":{"a1":{"page":0,"region":[0,0,1,1]},
         "b2":{"page":0,"region":[0,0,1,1],"rotated":"yes"},"c3":{"page":0,"region":[0,0,1,1]}}})", false, 1,
       "atlas.json has a wrong-typed field; re-run the packer"},
  };
  for (const Case& c : cases) {
    // Without this, the diagnostics of earlier cases would be counted again.
    log.clear();
    std::filesystem::remove_all(root_ / "project/generated");
    atlas("x", c.json);
    EXPECT_EQ(load(), c.loads ? 1 : 0) << c.name;
    // The "region of 5" case expects no sprites right after a case that left one, so it also
    // proves that a load drops the previous contents.
    EXPECT_EQ(registry.sprites.size(), c.sprites) << c.name;
    const auto d = diagnostics();
    if (c.fix.empty()) {
      EXPECT_TRUE(d.empty()) << c.name;
      continue;
    }
    // ASSERT, because d[0] below needs an element; a failure here ends the whole test.
    ASSERT_EQ(d.size(), 1u) << c.name;
    EXPECT_EQ(d[0]["code"], "sprite_atlas.parse.error") << c.name;
    EXPECT_EQ(d[0]["path"], "generated/sprite_atlases/x/atlas.json") << c.name;
    EXPECT_EQ(d[0]["fix"], c.fix) << c.name;
  }
}

TEST_F(SpriteAtlasTest, PathsLeavingTheProjectAreRefused) {
  // This is a valid atlas at the very place "../../../secret" leads to from the sprite_atlases
  // folder, so the sprite's absence comes from the refusal and not from a missing file.
  write("secret/atlas.json", simple("s", "stolen"));
  // An index naming a folder outside the project, an absolute one, and a
  // page whose file climbs out of its atlas.
  index(R"({"atlases":["../../../secret","/etc","ok","bad_page"]})");
  atlas("ok", simple("ok", "fine"));
  // From generated/sprite_atlases/bad_page, four steps up lead out of the project folder.
  atlas("bad_page", R"({"atlas":"bad_page","pages":[{"file":"../../../../outside.png"}],"sprites":{
    "s":{"page":0,"region":[0,0,1,1]}}})");
  // Only "ok" counts. The page's bad path refuses the whole bad_page atlas, so its sprite "s" is
  // absent as well.
  EXPECT_EQ(load(), 1);
  EXPECT_EQ(registry.sprites.count("stolen"), 0u);
  EXPECT_EQ(registry.sprites.count("s"), 0u);
  EXPECT_EQ(registry.sprites.count("fine"), 1u);
  int unsafe = 0;
  for (const auto& d : diagnostics())
    if (d["code"] == "sprite_atlas.path.unsafe") ++unsafe;
  // Two folder names from the index and one page file.
  EXPECT_EQ(unsafe, 3);
}

TEST_F(SpriteAtlasTest, AtlasesInsideAPackAreFoundThroughTheIndex) {
  write_pak(pak(), {{"generated/sprite_atlases/index.json", R"({"atlases":["packed"]})"},
                    {"generated/sprite_atlases/packed/atlas.json", simple("packed", "from_pak")}});
  // Mounts the pack just written, in place of the empty list from SetUp.
  use_roots({pak()});
  EXPECT_EQ(load(), 1);
  // The texture path has the same form as for a loose atlas and does not name the pack.
  EXPECT_EQ(registry.sprites.at("from_pak").texture_path, "generated/sprite_atlases/packed/page0.png");
}

}  // namespace
}  // namespace game
