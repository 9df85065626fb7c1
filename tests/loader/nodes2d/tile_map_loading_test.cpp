// TileMap nodes as a scene builds them: the tile map document and its tile
// set read, each problem printed against the file it is in, the files
// stamped even when they fail, and the node always built. Then world-cell
// prefetches: both document forms, prefab references and the cache.
#include <gtest/gtest.h>

#include <algorithm>

#include "assets/asset_loader.h"
#include "assets/asset_resolver.h"
#include "loader/scene_loader_state.h"
#include "../loader_test_support.h"
#include "scene/nodes2d/tile_map.h"

namespace {

using nlohmann::json;

// The fake textures are 64 x 32, so four 16-pixel columns fill the width exactly and two rows fit,
// which gives eight tiles. The "$schema" member is accepted without a message, unlike other
// unknown keys.
const char* kTileSet = R"({"$schema": "../schemas/tileset.json", "texture": "assets/tiles.png",
                          "tile_size": [16, 16], "columns": 4})";
// Three columns by two rows need exactly six cells. The -1 is accepted as a cell value, and the
// build line in the log counts it among its cells=6.
const char* kMapOfFile = R"({"tile_size": [16, 16], "size": [3, 2], "tileset": "tilesets/ground.json",
                            "cells": [0, 1, 2, -1, 3, 4]})";

// Puts a valid map, its tile set and the atlas image in the project before each test; tests add
// their own broken documents beside them and compare the printed findings in order.
class TileMapLoading : public loader_test::LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    write("assets/tiles.png", "png");
    write("tilesets/ground.json", kTileSet);
    write("maps/level.json", kMapOfFile);
  }
  // The argument is the text of a JSON array, brackets included, since it is pasted in as the
  // value of "nodes".
  bool load(const std::string& nodes) {
    write("scenes/main.json", R"({"nodes":)" + nodes + "}");
    return loader_.load_scene("scenes/main.json", tree_);
  }
  bool load_map(const std::string& map_path) {
    return load(R"([{"type": "TileMap", "name": "Ground", "tilemap": ")" + map_path + R"("}])");
  }
  // Null when the child is not a TileMap. Most tests dereference the result directly, so they also
  // depend on the node having been built in spite of its errors.
  game::TileMap* node(size_t i = 0) { return dynamic_cast<game::TileMap*>(tree_.root()->child(i)); }
  // Keeps the findings that were printed as JSON objects and drops plain text lines, such as the
  // chunk build line. An empty result therefore means no finding, not an empty log.
  static std::vector<json> objects(const testkit::LogCapture& log) {
    std::vector<json> out;
    for (const json& j : loader_test::captured_lines(log)) {
      if (j.is_object()) out.push_back(j);
    }
    return out;
  }
  // Looks through the requests the fake texture loader has recorded, so it tells whether a load
  // was asked for, whatever came of it.
  bool texture_requested(const std::string& key) const {
    return std::any_of(textures_.specs.begin(), textures_.specs.end(),
                       [&key](const loader_test::FakeTextures::Request& r) { return r.key == key; });
  }
  // Stamps are kept under resolved paths, so the project path has to go through the same resolver;
  // looking it up as written would find nothing.
  bool stamped(const std::string& relative) {
    return loader_.state().file_stamps.count(game::resolve_project_path(relative)) == 1;
  }
};

TEST_F(TileMapLoading, AMapWithATileSetFileLoadsQuietlyAndDraws) {
  testkit::LogCapture log;
  ASSERT_TRUE(load(R"([{"type": "TileMap", "name": "Ground", "tilemap": "maps/level.json",
                        "modulate": [1, 0.5, 0.5, 1], "position": [10, 20]}])"));
  // The streamed text is evaluated only when the check fails, and then the log holds at least one
  // message, so at(0) has something to return.
  EXPECT_TRUE(objects(log).empty()) << log.messages().at(0);
  game::TileMap* map = node();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->data.size.x, 3);
  // The path stays as the map wrote it, while the stamps further down are looked up in resolved
  // form.
  EXPECT_EQ(map->data.tileset_path, "tilesets/ground.json");
  EXPECT_EQ(map->data.tileset.columns, 4);
  ASSERT_NE(map->texture, nullptr);
  EXPECT_EQ(map->texture->source, "assets/tiles.png");
  EXPECT_FLOAT_EQ(map->modulate.g, 0.5f);
  EXPECT_FLOAT_EQ(map->position().y, 20.0f);
  EXPECT_TRUE(stamped("maps/level.json"));
  EXPECT_TRUE(stamped("tilesets/ground.json"));
  ASSERT_EQ(map->chunks.size(), 1u);  // ready ran when the scene entered the tree
  EXPECT_TRUE(log.contains("[tilemap] node='Ground' chunks=1 cells=6 build_ms="));
  // The texture is pinned with the scene.
  EXPECT_EQ(loader_.scene_pins().count(map->texture), 1u);
}

TEST_F(TileMapLoading, MissingDocumentsNameTheNodeOrThePathAsWritten) {
  testkit::LogCapture log;
  // The two maps sit one level down so that the reported node path has more than one step. Bare
  // has no "tilemap" key at all; Lost has one whose file does not exist.
  ASSERT_TRUE(load(R"([{"type": "Node2D", "name": "World", "children": [
      {"type": "TileMap", "name": "Bare", "position": [5, 6], "children": [{"type": "Node2D", "name": "Kid"}]},
      {"type": "TileMap", "name": "Lost", "tilemap": "maps/none.json"}]}])"));
  const std::vector<json> lines = objects(log);
  ASSERT_EQ(lines.size(), 2u);
  // Both findings share a code, and "path" changes its meaning with the case: with no key written
  // there is no file to name, so it holds the node's path in the tree, /World/Bare; otherwise it
  // holds the file path from the scene.
  EXPECT_EQ(lines[0], json::parse(R"({"code":"tilemap.file.missing",
      "fix":"add a 'tilemap' path (assets/tilemaps/<name>.json) to the TileMap node","node":"Bare",
      "path":"/World/Bare"})"));
  EXPECT_EQ(lines[1], json::parse(R"({"code":"tilemap.file.missing","fix":"create the tilemap resource at this path",
      "node":"Lost","path":"maps/none.json"})"));
  // The map without a document still takes its other keys and children.
  auto* bare = dynamic_cast<game::TileMap*>(tree_.root()->child(0)->child(0));
  ASSERT_NE(bare, nullptr);
  EXPECT_FLOAT_EQ(bare->position().x, 5.0f);
  ASSERT_EQ(bare->child_count(), 1u);
  EXPECT_EQ(bare->texture, nullptr);
  EXPECT_TRUE(bare->chunks.empty());
  // Both maps are still children of World, so neither finding removed its node.
  EXPECT_EQ(tree_.root()->child(0)->child_count(), 2u);
}

TEST_F(TileMapLoading, SyntaxErrorsAreReportedPerFileAndTheFilesAreStampedAnyway) {
  write("maps/broken.json", R"({"tile_size": [16, 16], // comments are not allowed
                               "size": [1, 1]})");
  // This map is itself valid JSON; only the tile set it refers to is broken, which lets the test
  // tell whose path gets reported.
  write("maps/bad_set.json", R"({"tile_size": [16, 16], "size": [1, 1], "tileset": "tilesets/broken.json",
                                "cells": [0]})");
  // The document ends after a comma, so it cannot be parsed, although the texture path in it is
  // readable and the image exists.
  write("tilesets/broken.json", R"({"texture": "assets/other.png",)");
  write("assets/other.png", "png");
  testkit::LogCapture log;
  ASSERT_TRUE(load(R"([{"type": "TileMap", "name": "A", "tilemap": "maps/broken.json"},
                       {"type": "TileMap", "name": "B", "tilemap": "maps/bad_set.json"}])"));
  const std::vector<json> lines = objects(log);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["code"], "tilemap.parse.error");
  EXPECT_EQ(lines[0]["path"], "maps/broken.json");
  EXPECT_EQ(lines[0]["fix"], "fix the JSON syntax in the tilemap resource");
  EXPECT_NE(lines[0]["detail"].get<std::string>().find("parse error"), std::string::npos);
  // A syntax error belongs to the file and not to the node using it, so unlike a missing file it
  // carries no node name.
  EXPECT_FALSE(lines[0].contains("node"));
  EXPECT_EQ(lines[1]["code"], "tilemap.parse.error");
  // The tile set's own path is given, not maps/bad_set.json, and the fix text changes from tilemap
  // to tileset with it.
  EXPECT_EQ(lines[1]["path"], "tilesets/broken.json");
  EXPECT_EQ(lines[1]["fix"], "fix the JSON syntax in the tileset resource");
  EXPECT_TRUE(stamped("maps/broken.json"));
  EXPECT_TRUE(stamped("tilesets/broken.json"));
  EXPECT_FALSE(texture_requested("assets/other.png"));  // nothing loaded after a tile set syntax error
  EXPECT_EQ(node(0)->texture, nullptr);
  EXPECT_EQ(node(1)->texture, nullptr);
  EXPECT_EQ(tree_.root()->child_count(), 2u);
}

TEST_F(TileMapLoading, ParserErrorsArePrintedOneLineEachInTheParsersOrder) {
  // Three problems in one document: a tile height of 0, five cells where 2 x 2 needs four, and an
  // unknown key.
  write("maps/two.json", R"({"tile_size": [16, 0], "size": [2, 2], "tileset": "tilesets/ground.json",
                            "cells": [0, 0, 0, 0, 0], "zlayer": 1})");
  write("maps/set_errors.json", R"({"tile_size": [16, 16], "size": [1, 1], "tileset": "tilesets/bad.json",
                                   "cells": [0]})");
  // Two problems in the tile set, columns of 0 and a negative margin. The map that uses it is
  // valid, so both must be reported against this file.
  write("tilesets/bad.json", R"({"texture": "assets/tiles.png", "tile_size": [16, 16], "columns": 0,
                               "margin": [-1, 0]})");
  write("maps/lost_set.json", R"({"tile_size": [16, 16], "size": [1, 1], "tileset": "tilesets/gone.json",
                                 "cells": [0]})");
  testkit::LogCapture log;
  ASSERT_TRUE(load(R"([{"type": "TileMap", "name": "A", "tilemap": "maps/two.json"},
                       {"type": "TileMap", "name": "B", "tilemap": "maps/set_errors.json"},
                       {"type": "TileMap", "name": "C", "tilemap": "maps/lost_set.json"}])"));
  const std::vector<json> lines = objects(log);
  // Three findings for two.json, two for bad.json and one for the tile set that does not exist, in
  // the order of the nodes.
  ASSERT_EQ(lines.size(), 6u);
  const char* map_fix = "correct the tilemap resource to satisfy schemas/tilemap.json";
  // The unknown key comes first although it is written last in the document, so the order is the
  // parser's and not the text's. Comparing the whole object also proves that no "node" member is
  // added.
  EXPECT_EQ(lines[0], (json{{"code", "tilemap.unknown_key"}, {"detail", "unknown key 'zlayer' in tilemap document"},
                            {"fix", map_fix}, {"path", "maps/two.json"}}));
  EXPECT_EQ(lines[1]["detail"], "field 'tile_size' must have both elements > 0");
  EXPECT_EQ(lines[2]["code"], "tilemap.cells.length_mismatch");
  EXPECT_EQ(lines[2]["path"], "maps/two.json");
  const char* set_fix = "correct the tileset resource to satisfy schemas/tileset.json";
  EXPECT_EQ(lines[3], (json{{"code", "tilemap.tileset.columns.invalid"},
                            {"detail", "field 'tileset.columns' is out of range"},
                            {"fix", set_fix},
                            {"path", "tilesets/bad.json"}}));
  EXPECT_EQ(lines[4]["code"], "tilemap.tileset.margin.invalid");
  // A missing tile set file names the node as well, but the path is the tile set's, since that is
  // the file to create.
  EXPECT_EQ(lines[5], json::parse(R"({"code":"tilemap.tileset.file.missing",
      "fix":"create the tileset resource at this path, or inline the tileset object in the tilemap json",
      "node":"C","path":"tilesets/gone.json"})"));
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(node(i)->texture, nullptr) << i;
}

TEST_F(TileMapLoading, AnInlineTileSetIsCheckedAgainstItsTextureWithTheMapsPath) {
  // The fake textures are 64 x 32: five 16-pixel columns do not fit.
  write("maps/inline.json", R"({"tile_size": [16, 16], "size": [2, 1], "cells": [0, 1],
      "tileset": {"texture": "assets/tiles.png", "tile_size": [16, 16], "columns": 5}})");
  // With four columns and two rows the atlas has tiles 0 to 7. Cell 0 holds 7, the last valid id,
  // and cell 1 holds 8, the first one out of range, so exactly one finding is expected.
  write("maps/ids.json", R"({"tile_size": [16, 16], "size": [2, 1], "cells": [7, 8],
      "tileset": {"texture": "assets/tiles.png", "tile_size": [16, 16], "columns": 4}})");
  // The image is never written, so this map gives two findings, one from the texture load and one
  // from the map.
  write("maps/no_image.json", R"({"tile_size": [16, 16], "size": [1, 1], "cells": [0],
      "tileset": {"texture": "assets/nothing.png", "tile_size": [16, 16], "columns": 1}})");
  testkit::LogCapture log;
  ASSERT_TRUE(load(R"([{"type": "TileMap", "name": "A", "tilemap": "maps/inline.json"},
                       {"type": "TileMap", "name": "B", "tilemap": "maps/ids.json"},
                       {"type": "TileMap", "name": "C", "tilemap": "maps/no_image.json"}])"));
  const std::vector<json> lines = objects(log);
  ASSERT_EQ(lines.size(), 4u) << log.messages().at(0);
  // Five columns of 16 pixels need 80 of the 64 available. An inline tile set has no file of its
  // own, so the map's path is reported.
  EXPECT_EQ(lines[0], json::parse(R"({"code":"tilemap.tileset.columns.out_of_texture",
      "detail":"5 columns need 80.000000px but the texture is 64.000000px wide",
      "fix":"lower tileset.columns or widen the atlas texture","path":"maps/inline.json"})"));
  EXPECT_EQ(lines[1]["code"], "tilemap.tile_id.out_of_range");
  EXPECT_EQ(lines[1]["detail"], "cells[1]=8 >= tileset tile count 8");
  // The texture load's own finding comes first, then the map's.
  EXPECT_EQ(lines[2]["code"], "texture.file.missing");
  EXPECT_EQ(lines[2]["file"], "assets/nothing.png");
  EXPECT_EQ(lines[3], json::parse(R"({"code":"tilemap.tileset.texture.missing",
      "fix":"add the tileset atlas image at this path","path":"maps/no_image.json","texture":"assets/nothing.png"})"));
  EXPECT_TRUE(log.contains("SceneLoader: failed to load texture 'assets/nothing.png'"));
  // The maps stay and draw what they can.
  EXPECT_NE(node(0)->texture, nullptr);
  // The bad id does not stop the build: the map still gets its chunk.
  EXPECT_EQ(node(1)->chunks.size(), 1u);
  EXPECT_EQ(node(2)->texture, nullptr);
  EXPECT_EQ(loader_.state().file_stamps.count(game::resolve_project_path("maps/inline.json")), 1u);
}

TEST_F(TileMapLoading, DocumentPathsOutOfTheProjectAreNeverRead) {
  // The map itself is inside the project; only the tile set path written in it leads out, so the
  // rule has to be applied again when a document refers to another one.
  write("maps/escape.json", R"({"tile_size": [16, 16], "size": [1, 1], "tileset": "../outside/set.json",
                               "cells": [0]})");
  testkit::LogCapture log;
  ASSERT_TRUE(load(R"([{"type": "TileMap", "name": "A", "tilemap": "../level.json"},
                       {"type": "TileMap", "name": "B", "tilemap": "/etc/passwd"},
                       {"type": "TileMap", "name": "C", "tilemap": "maps/escape.json"}])"));
  const std::vector<json> lines = objects(log);
  ASSERT_EQ(lines.size(), 3u);
  // A path with a parent step, an absolute path and a path found inside a map all end in the same
  // code, with the path as written in "file".
  for (const json& l : lines) EXPECT_EQ(l["code"], "scene.asset_path.unsafe") << l.dump();
  EXPECT_EQ(lines[0]["file"], "../level.json");
  EXPECT_EQ(lines[1]["file"], "/etc/passwd");
  // This line could only be printed after escape.json was read, since the tile set path comes from
  // there.
  EXPECT_EQ(lines[2]["file"], "../outside/set.json");
  EXPECT_EQ(tree_.root()->child_count(), 3u);
  EXPECT_EQ(node(2)->texture, nullptr);
}

// Prefetches read a cell document and request its assets without building nodes, so these tests
// look at the returned handles and at the requests recorded by the fake textures.
class CellPrefetch : public loader_test::LoaderTest {
 protected:
  // The crate prefab is the only document here that uses b.png, so a request for that image proves
  // a reference to the prefab was followed.
  void SetUp() override {
    LoaderTest::SetUp();
    write("assets/a.png", "png");
    write("assets/b.png", "png");
    write("assets/c.png", "png");
    write("scenes/prefabs/crate.json", R"({"type": "Sprite2D", "name": "Crate", "texture": "assets/b.png"})");
  }
  // The requested texture keys in the order of the requests. The record grows through a test, so
  // it is cleared before a later prefetch is checked on its own.
  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    for (const auto& r : textures_.specs) out.push_back(r.key);
    return out;
  }
};

TEST_F(CellPrefetch, BothFormsQueueTheirAssetsAndPrefabReferencesTheirsToo) {
  write("cells/empty.json", R"({"nodes": []})");
  game::AssetHandleList empty = loader_.prefetch_cell("cells/empty.json", 3);
  EXPECT_TRUE(empty.handles.empty());
  // The list names its loader even with no handles in it.
  EXPECT_EQ(empty.loader, &loader_.asset_loader());

  write("cells/field.json", R"({"nodes": [
      {"type": "Sprite2D", "name": "Rock", "texture": "assets/a.png"},
      {"$instance": "scenes/prefabs/crate.json", "position": [4, 4]}]})");
  game::AssetHandleList field = loader_.prefetch_cell("cells/field.json", 3);
  EXPECT_EQ(field.handles.size(), 2u);
  // The prefab's texture takes its place in document order, after the sprite written before the
  // reference.
  EXPECT_EQ(keys(), (std::vector<std::string>{"assets/a.png", "assets/b.png"}));

  textures_.specs.clear();
  // With no "nodes" member the whole document is one node descriptor, and the textures of its
  // children are collected as well.
  write("cells/one.json", R"({"type": "Node2D", "name": "Cell", "children": [
      {"type": "Sprite2D", "texture": "assets/c.png"}]})");
  game::AssetHandleList one = loader_.prefetch_cell("cells/one.json", 1);
  EXPECT_EQ(one.handles.size(), 1u);
  EXPECT_EQ(keys(), std::vector<std::string>{"assets/c.png"});

  // A "nodes" member that is not an array makes the document one descriptor.
  textures_.specs.clear();
  write("cells/odd.json", R"({"type": "Sprite2D", "texture": "assets/a.png", "nodes": 5})");
  EXPECT_EQ(loader_.prefetch_cell("cells/odd.json", 1).handles.size(), 1u);
}

// A cell's assets are queued at the cell's priority: the nearer cell's,
// started second, decode first.
TEST_F(CellPrefetch, AssetsAreQueuedAtTheCellsPriority) {
  write("cells/far.json", R"({"nodes": [{"type": "Sprite2D", "texture": "assets/a.png"}]})");
  write("cells/near.json", R"({"nodes": [{"type": "Sprite2D", "texture": "assets/c.png"}]})");
  game::AssetHandleList far = loader_.prefetch_cell("cells/far.json", 1);
  game::AssetHandleList near = loader_.prefetch_cell("cells/near.json", 5);
  // One handle is expected from each cell; without both, the order checked below would mean
  // nothing.
  ASSERT_EQ(far.handles.size() + near.handles.size(), 2u);
  EXPECT_TRUE(loader_.asset_loader().drain(10000));
  // Priority 5 goes before priority 1: the larger number wins over the order of the calls.
  EXPECT_EQ(*textures_.decoded, (std::vector<std::string>{"assets/c.png", "assets/a.png"}));
}

TEST_F(CellPrefetch, ASecondStartReadsTheCellFromTheCache) {
  write("cells/field.json", R"({"nodes": [{"type": "Sprite2D", "texture": "assets/a.png"}]})");
  game::AssetHandleList first = loader_.prefetch_cell("cells/field.json", 0);
  // Cells share the cache of prefab documents, again under the resolved path.
  EXPECT_TRUE(loader_.state().prefab_documents.count(game::resolve_project_path("cells/field.json")));
  // Rewritten on disk: the second start still sees the cached document.
  write("cells/field.json", R"({"nodes": [{"type": "Sprite2D", "texture": "assets/c.png"}]})");
  textures_.specs.clear();
  game::AssetHandleList second = loader_.prefetch_cell("cells/field.json", 0);
  // Only the document comes from the cache. The texture in it is requested again, so the second
  // caller gets a handle of its own.
  EXPECT_EQ(keys(), std::vector<std::string>{"assets/a.png"});
  EXPECT_EQ(second.handles.size(), 1u);
}

TEST_F(CellPrefetch, AnUnreadableCellQueuesNothing) {
  testkit::LogCapture log;
  game::AssetHandleList none = loader_.prefetch_cell("cells/missing.json", 0);
  EXPECT_TRUE(none.handles.empty());
  // The message speaks of a prefab for a cell too, as the cell is read in the same way.
  EXPECT_TRUE(log.contains("SceneLoader: cannot open prefab '"));
  // An empty object can be parsed, but it has neither a node list nor a texture, so there is
  // nothing to queue.
  write("cells/blank.json", "{}");
  EXPECT_TRUE(loader_.prefetch_cell("cells/blank.json", 0).handles.empty());
}

}  // namespace
