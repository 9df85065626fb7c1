// tools/atlas_pack.py, which the atlas fixes name: it packs a project's
// sprite folders into pages whose regions hold each source's pixels, the
// engine finds every id of it, a second run changes nothing, and a bad
// source is named and writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "assets/image_decode.h"
#include "cli_helpers.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the Python packer as a separate process on copies of one small fixture project, then judges
// the result from outside. The files it wrote are parsed and decoded here, and the engine is run
// on the same copy to see whether it agrees. The options file has to be written before the packer
// starts, and the packer has to finish before the atlas is read or the engine is launched. The
// helpers share the output folder and the table of expected sprites, so a sprite added to the
// fixture needs an entry in that table too.
struct Image {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  // Rows are stored top to bottom with four bytes a pixel: in an image 5 wide, (2, 1) starts at
  // byte (1 * 5 + 2) * 4 = 28. Nothing is range-checked, so callers must keep x and y inside the
  // image.
  const uint8_t* at(int x, int y) const { return rgba.data() + (static_cast<size_t>(y) * width + x) * 4; }
};

// Binary mode keeps the bytes as they are on disk, which the PNG decoder and the snapshot
// comparison both need. A file that cannot be opened gives an empty string, which then fails in
// the JSON parser or the decoder.
std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A failed decode is recorded with EXPECT, since gtest's ASSERT macros return without a value and
// cannot be used in a function that returns an Image. The caller therefore goes on after a
// failure.
Image read(const fs::path& path) {
  const std::string bytes = bytes_of(path);
  Image image;
  std::string reason;
  EXPECT_TRUE(game::decode_image_rgba8(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image.width,
                                       image.height, image.rgba, reason))
      << path << ": " << reason;
  return image;
}

// The subcommand has to come right after the script path, so the caller's arguments go in first
// and the project option is appended last.
testkit::ProcessResult pack(const std::string& project, std::vector<std::string> args) {
  std::vector<std::string> argv = {(fs::path(TAVRIC_SOURCE_DIR) / "tools/atlas_pack.py").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.insert(argv.end(), {"--project", project});
  return testkit::run_process("/usr/bin/python3", argv);
}

const fs::path kOut = "generated/sprite_atlases";
// An id is the path below the source folder without its extension, so a subfolder becomes part of
// the id.
const std::map<std::string, std::string> kSources = {
    {"coin", "coin.png"}, {"gem", "gem.png"}, {"hero/idle", "hero/idle.png"}};

// Every sprite's region lies on its page, holds the source's pixels from its
// trim offset on, misses no opaque pixel of the source, and keeps `padding`
// pixels from every other (so filtering never bleeds a neighbour in).
void expect_pages_hold_the_sources(const fs::path& root, const json& atlas, int padding) {
  // A failing ASSERT in this helper returns from the helper only; the calling test carries on with
  // its own checks.
  ASSERT_EQ(atlas.value("atlas", ""), "props");
  std::vector<Image> pages;
  // Pages are kept in the order of the atlas's list, because each sprite names its page by its
  // index there.
  for (const json& page : atlas.at("pages")) pages.push_back(read(root / kOut / "props" / page.at("file").get<std::string>()));
  ASSERT_EQ(atlas.at("sprites").size(), kSources.size()) << atlas;
  std::vector<std::array<int, 5>> taken;  // page, x, y, w, h
  for (const auto& [id, file] : kSources) {
    SCOPED_TRACE(id);
    const json& s = atlas.at("sprites").at(id);
    const int page = s.at("page"), x = s.at("region")[0], y = s.at("region")[1], w = s.at("region")[2],
              h = s.at("region")[3];
    // The first two numbers of "source" are the trim offset, the last two the untrimmed size of
    // the image.
    const int tx = s.at("source")[0], ty = s.at("source")[1];
    ASSERT_LT(page, static_cast<int>(pages.size()));
    const Image& p = pages[static_cast<size_t>(page)];
    // The region must lie on the page before any pixel is compared, or the lookups below would
    // read outside the page's buffer.
    ASSERT_TRUE(x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= p.width && y + h <= p.height) << s;
    const Image src = read(root / "assets/sprite_atlases/props" / file);
    EXPECT_EQ(s.at("source")[2], src.width);
    EXPECT_EQ(s.at("source")[3], src.height);
    for (int sy = 0; sy < src.height; ++sy)
      for (int sx = 0; sx < src.width; ++sx) {
        // The kept window is half open: with tx = 1 and w = 5, columns 1 to 5 are inside while 0
        // and 6 were trimmed.
        const bool inside = sx >= tx && sx < tx + w && sy >= ty && sy < ty + h;
        if (!inside) {
          // Only alpha counts for a trimmed pixel; its colour may be anything.
          EXPECT_EQ(src.at(sx, sy)[3], 0) << "an opaque pixel was trimmed away at " << sx << "," << sy;
          continue;
        }
        const uint8_t* a = src.at(sx, sy);
        // A source pixel moves by the region's corner less the trim offset: with x = 10 and tx =
        // 3, source column 4 is page column 11.
        const uint8_t* b = p.at(x + sx - tx, y + sy - ty);
        EXPECT_EQ(std::vector<uint8_t>(a, a + 4), std::vector<uint8_t>(b, b + 4)) << sx << "," << sy;
      }
    // Two sprites are too close when they share a page and their padded spans overlap on both
    // axes. With padding 2, a sprite at x = 0 and 5 wide needs its right neighbour at x = 7 or
    // later; at 6 the test 6 < 0 + 5 + 2 holds. The list has only the sprites already visited, so
    // each pair is compared once.
    for (const auto& t : taken)
      EXPECT_FALSE(t[0] == page && x < t[1] + t[3] + padding && t[1] < x + w + padding &&
                   y < t[2] + t[4] + padding && t[2] < y + h + padding)
          << "closer than " << padding << " px to another sprite";
    taken.push_back({page, x, y, w, h});
  }
  EXPECT_EQ(atlas.at("sprites").at("hero/idle").at("source_origin"), json::array({3, 9}));
  // The key has to be absent here, so writing a default origin for every sprite would fail.
  EXPECT_FALSE(atlas.at("sprites").at("coin").contains("source_origin"));
}

// Keeps the diagnostics whose code begins with "sprite"; rfind with position 0 is a prefix test. A
// JSON line without a code counts as an empty one and is dropped.
std::vector<json> sprite_problems(const testkit::ProcessResult& r) {
  std::vector<json> out;
  for (const json& j : cli::json_lines(r.err_lines()))
    if (j.value("code", "").rfind("sprite", 0) == 0) out.push_back(j);
  return out;
}

TEST(AtlasPackTool, PackedSpritesHoldTheirSourcesAndTheEngineFindsEveryId) {
  {
    // Unpacked, the scene's ids are unknown: the run below shows the packer's work.
    cli::ProjectCopy bare(cli::fixture("atlas_pack"));
    const auto r = cli::run({"--project", bare.root(), "--headless"});
    EXPECT_FALSE(sprite_problems(r).empty()) << r.err;
  }
  struct Case {
    const char* source;  // assets/sprite_atlases/props.json
    int padding;
    bool trimmed;
    bool several_pages;
  };
  // The last case forces a second page: two sprites 5 px wide with 8 px between them need 5 + 8 +
  // 5 = 18 px, more than the 16 a page may have.
  const Case cases[] = {
      {"{}", 2, true, false},
      {"{\"trim\": false}", 2, false, false},
      {"{\"padding\": 8, \"max_page_size\": 16}", 8, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    cli::ProjectCopy project(cli::fixture("atlas_pack"));
    const fs::path root = project.root();
    project.write("assets/sprite_atlases/props.json", c.source);
    const auto r = pack(project.root(), {"pack-all"});
    // Stops here on failure, because the next lines parse files that only a successful run is sure
    // to have written.
    ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
    EXPECT_EQ(json::parse(bytes_of(root / kOut / "index.json")), json::parse(R"({"atlases": ["props"]})"));
    const json atlas = json::parse(bytes_of(root / kOut / "props/atlas.json"));
    expect_pages_hold_the_sources(root, atlas, c.padding);
    EXPECT_EQ(atlas.at("pages").size() > 1, c.several_pages) << atlas;
    // A nonzero left offset of "coin" is the sign of trimming; with "trim" off the offset must be
    // 0.
    EXPECT_EQ(atlas.at("sprites").at("coin").at("source")[0] != 0, c.trimmed) << atlas;

    const auto run = cli::run({"--project", project.root(), "--headless"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(sprite_problems(run), std::vector<json>{}) << run.err;
    // The fixture's script prints the region the engine found for each node. The expected line is
    // built from the atlas just written, not from fixed numbers, so a different packing order does
    // not break the test: region [2, 2, 5, 5] of "coin" must give "Coin coin 2 2 5 5".
    for (const auto& [node, id] : std::vector<std::pair<std::string, std::string>>{
             {"Coin", "coin"}, {"Hero", "hero/idle"}, {"Gem", "gem"}}) {
      const json& g = atlas.at("sprites").at(id).at("region");
      const std::string line = "[luau] atlas: " + node + " " + id + " " + std::to_string(g[0].get<int>()) + " " +
                               std::to_string(g[1].get<int>()) + " " + std::to_string(g[2].get<int>()) + " " +
                               std::to_string(g[3].get<int>());
      EXPECT_TRUE(cli::has_line(run.err_lines(), line)) << line << "\n" << run.err;
    }
    const auto v = cli::run({"--project", project.root(), "--validate"});
    const std::vector<json> report = cli::json_lines(v.out_lines());
    ASSERT_FALSE(report.empty()) << v.out << v.err;
    // The report is the last JSON line on standard output; one without "ok" counts as failed.
    EXPECT_TRUE(report.back().value("ok", false)) << report.back();
    EXPECT_EQ(sprite_problems(v), std::vector<json>{}) << v.err;

    const auto info = pack(project.root(), {"info", "--json"});
    ASSERT_EQ(info.exit_code, 0) << info.err;
    std::vector<std::string> ids;
    // The parsed document needs a name: looping directly over a member of a temporary would leave
    // the loop with a dangling reference before C++23.
    const json listed = json::parse(info.out);
    for (const json& s : listed.at("sprites")) ids.push_back(s.at("id"));
    // The order is compared too, so the listing must come sorted by id.
    EXPECT_EQ(ids, (std::vector<std::string>{"coin", "gem", "hero/idle"}));
  }
}

TEST(AtlasPackTool, ASecondRunChangesNothingAndCheckTellsAStaleAtlas) {
  cli::ProjectCopy project(cli::fixture("atlas_pack"));
  const fs::path root = project.root();
  project.write("assets/sprite_atlases/props.json", "{\"padding\": 8, \"max_page_size\": 16}");
  ASSERT_EQ(pack(project.root(), {"pack-all"}).exit_code, 0);
  // Without this check, the later one that the page is gone could pass for a page that never
  // existed.
  ASSERT_TRUE(fs::exists(root / kOut / "props/page1.png"));
  project.write("assets/sprite_atlases/props.json", "{}");
  ASSERT_EQ(pack(project.root(), {"pack-all"}).exit_code, 0);
  EXPECT_FALSE(fs::exists(root / kOut / "props/page1.png")) << "a page of the earlier run is left behind";

  auto snapshot = [&] {
    // The modification time is kept beside the content, so rewriting a file with identical bytes
    // still shows up as a change.
    std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
    for (const auto& e : fs::recursive_directory_iterator(root / kOut))
      if (e.is_regular_file()) files[e.path().string()] = {bytes_of(e.path()), e.last_write_time()};
    return files;
  };
  const auto first = snapshot();
  // The index, the atlas description and its single page.
  EXPECT_EQ(first.size(), 3u);
  for (const char* command : {"pack-all", "pack"}) {
    std::vector<std::string> args = {command};
    if (std::string(command) == "pack") args.push_back("props");
    const auto again = pack(project.root(), args);
    EXPECT_EQ(again.exit_code, 0) << again.err;
    // The same arguments are used again with the check added, and the snapshot after both shows
    // that neither command touched a file.
    args.push_back("--check");
    EXPECT_EQ(pack(project.root(), args).exit_code, 0);
    EXPECT_EQ(snapshot(), first) << command;
  }
  // A changed source: --check says so and writes nothing, a run takes it.
  fs::copy_file(root / "assets/sprite_atlases/props/gem.png", root / "assets/sprite_atlases/props/coin.png",
                fs::copy_options::overwrite_existing);
  const auto stale = pack(project.root(), {"pack-all", "--check"});
  EXPECT_EQ(stale.exit_code, 1);
  EXPECT_NE(stale.out.find("props/atlas.json"), std::string::npos) << stale.out;
  EXPECT_EQ(snapshot(), first);
  ASSERT_EQ(pack(project.root(), {"pack-all"}).exit_code, 0);
  // The copied image is gem's, whose trimmed width is 5, so this shows that the new pixels were
  // taken.
  EXPECT_EQ(json::parse(bytes_of(root / kOut / "props/atlas.json")).at("sprites").at("coin").at("region")[2], 5);
}

TEST(AtlasPackTool, ABadSourceIsNamedAndNothingIsWritten) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // written into the project
    std::string said;                                         // in the message
  };
  // Each case puts its files into a fresh copy of the working fixture, so the named fault is the
  // only change. The second atlas reads the same folder as "props", which makes its ids appear
  // twice.
  const Case cases[] = {
      {"an image that is no PNG", {{"assets/sprite_atlases/props/hero/bad.png", "not a png"}}, "hero/bad.png"},
      {"a truncated PNG",
       {{"assets/sprite_atlases/props/cut.png", bytes_of(fs::path(TAVRIC_SOURCE_DIR) /
                                                         "tests/fixtures/atlas_pack/assets/sprite_atlases/props/coin.png")
                                                    .substr(0, 60)}},
       "cut.png"},
      {"one id in two atlases", {{"assets/sprite_atlases/more.json", "{\"sources_root\": \"props\"}"}},
       "\"coin\" is in atlas \"more\" and \"props\""},
      {"a source root outside the project", {{"assets/sprite_atlases/props.json", "{\"sources_root\": \"../../..\"}"}},
       "leaves the project"},
      {"a missing source folder", {{"assets/sprite_atlases/props.json", "{\"sources_root\": \"/nowhere\"}"}},
       "nowhere/ does not exist"},
      {"metadata of no image", {{"assets/sprite_atlases/props/metadata.json", "{\"ghost\": {\"origin\": [1, 1]}}"}},
       "\"ghost\""},
      {"metadata without an origin", {{"assets/sprite_atlases/props/metadata.json", "{\"coin\": {\"origin\": 4}}"}},
       "\"coin\" needs \"origin\""},
      {"a padding that is no number", {{"assets/sprite_atlases/props.json", "{\"padding\": \"2\"}"}}, "\"padding\""},
      {"a page size that is no power of two", {{"assets/sprite_atlases/props.json", "{\"max_page_size\": 100}"}},
       "power of two"},
      {"a sprite bigger than a page", {{"assets/sprite_atlases/props.json", "{\"max_page_size\": 8, \"trim\": false}"}},
       "does not fit"},
      {"a source that is no JSON", {{"assets/sprite_atlases/props.json", "{"}}, "props.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cli::ProjectCopy project(cli::fixture("atlas_pack"));
    for (const auto& [path, text] : c.files) project.write(path, text);
    const auto r = pack(project.root(), {"pack-all"});
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    // An uncaught Python exception also ends with status 1, so the status alone does not tell a
    // reported fault from a crash.
    EXPECT_EQ(r.err.find("Traceback"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(fs::path(project.root()) / kOut)) << r.out;
  }
}

}  // namespace
