// Tile map and tile set documents read key by key with every problem
// listed, the tile set checked against its texture, the grid meshed into
// 32 x 32-cell chunks, and the node uploading, culling and releasing them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/texture.h"
#include "scene/nodes2d/tile_map.h"
#include "testkit/log_capture.h"
#include "testkit/recording_renderer.h"

namespace {

using game::TileDiagnostic;
using game::TileDiagnostics;
using nlohmann::json;

// The handle matters as much as the size: a texture with a width and height but a default handle
// builds no chunks, as the last test of TileMapNode shows.
std::unique_ptr<game::Texture> fake_texture(int w, int h) {
  auto t = std::make_unique<game::Texture>();
  t->texture = {1, 1};  // a stand-in handle; no device releases it
  t->width = w;
  t->height = h;
  return t;
}

// Four cells match the 2 x 2 size, so an edit to one key brings up that key's problems and no
// others. Each call parses a new document, which the caller may change freely.
json good_map() {
  return json::parse(R"({
    "tile_size": [16, 16], "size": [2, 2], "cells": [0, 1, -1, 3],
    "tileset": {"texture": "assets/tiles.png", "tile_size": [16, 16], "columns": 4}
  })");
}

// Order and duplicates are kept, so comparing the result with a list checks how many problems were
// found and in which order, not just which kinds.
std::vector<std::string> codes(const TileDiagnostics& list) {
  std::vector<std::string> out;
  for (const TileDiagnostic& d : list) out.push_back(d.code);
  return out;
}
std::vector<std::string> messages(const TileDiagnostics& list) {
  std::vector<std::string> out;
  for (const TileDiagnostic& d : list) out.push_back(d.message);
  return out;
}

TEST(TileMapDocuments, AGoodMapWithAnInlineTileSetReadsWhole) {
  game::TileMapData data;
  TileDiagnostics list;
  json doc = good_map();
  // A map document may carry $schema at its top level; inside an inline tile set the same key is
  // reported as unknown.
  doc["$schema"] = "../schemas/tilemap.json";
  doc["tileset"]["margin"] = {0, 0};  // zero margins are allowed
  doc["tileset"]["separation"] = {1, 2};
  // The streamed text is evaluated only when the assertion fails. That matters because at(0)
  // throws on an empty list, which is what a good parse leaves.
  ASSERT_TRUE(game::parse_tilemap_document(doc, data, list)) << messages(list).at(0);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(data.size.x, 2);
  EXPECT_EQ(data.size.y, 2);
  EXPECT_EQ(data.cells, (std::vector<int32_t>{0, 1, -1, 3}));
  EXPECT_EQ(data.tileset.texture, "assets/tiles.png");
  EXPECT_EQ(data.tileset.columns, 4);
  EXPECT_FLOAT_EQ(data.tileset.separation.y, 2.0f);
  EXPECT_TRUE(data.tileset_path.empty());

  // The same data object is parsed into again, so the inline tile set read above is still in it.
  // The string form must set the path and drop the old texture.
  doc["tileset"] = "tilesets/ground.json";
  ASSERT_TRUE(game::parse_tilemap_document(doc, data, list));
  EXPECT_EQ(data.tileset_path, "tilesets/ground.json");
  EXPECT_TRUE(data.tileset.texture.empty());  // reset to the defaults first
}

// Each case changes one thing of a good map and names every line it gives.
TEST(TileMapDocuments, EveryProblemOfAMapIsListedInKeyOrder) {
  struct Case {
    const char* what;
    std::function<void(json&)> edit;
    std::vector<std::string> codes;
    std::vector<std::string> messages;
  };
  // A value of the wrong JSON type gives tilemap.parse.error, while a right type with a bad value
  // gives the key's own code. So 1.0 fails as a cell although it is whole, and 1e39 fails as a
  // size because a 32-bit float ends near 3.4e38. Unknown keys come out sorted, alpha before zeta,
  // because nlohmann::json keeps object keys in order whatever the order of insertion.
  const std::vector<Case> cases = {
      {"five cells on a 2x2 grid", [](json& d) { d["cells"] = {0, 1, 2, 3, 0}; },
       {"tilemap.cells.length_mismatch"},
       {"cells length 5 != size[0]*size[1] (4)"}},
      {"a cell written as a float", [](json& d) { d["cells"] = json::parse("[0, 1.0, 2, 3]"); },
       {"tilemap.parse.error"},
       {"cells[1] must be an integer"}},
      {"a cell below -1", [](json& d) { d["cells"] = {0, 1, -2, 3}; },
       {"tilemap.cells.value_invalid"},
       {"cells[2] is out of range"}},
      {"a cell past 2^31-1", [](json& d) { d["cells"] = json::parse("[0, 1, 2, 2147483648]"); },
       {"tilemap.cells.value_invalid"},
       {"cells[3] is out of range"}},
      {"a zero width", [](json& d) { d["size"] = {0, 3}; },
       {"tilemap.size.invalid"},
       {"size[0] is out of range"}},
      {"both sizes bad", [](json& d) { d["size"] = json::parse("[-1, true]"); },
       {"tilemap.size.invalid", "tilemap.parse.error"},
       {"size[0] is out of range", "size[1] must be an integer"}},
      {"a one-element size", [](json& d) { d["size"] = {4}; },
       {"tilemap.parse.error"},
       {"field 'size' must be a 2-integer array"}},
      {"a zero tile height", [](json& d) { d["tile_size"] = {16, 0}; },
       {"tilemap.tile_size.invalid"},
       {"field 'tile_size' must have both elements > 0"}},
      {"a tile width beyond the float range", [](json& d) { d["tile_size"] = {1e39, 16}; },
       {"tilemap.tile_size.invalid"},
       {"field 'tile_size' must have both elements within the 32-bit float range"}},
      {"an inline tile set's tile size beyond it", [](json& d) { d["tileset"]["tile_size"] = {16, -1e39}; },
       {"tilemap.tileset.tile_size.invalid"},
       {"field 'tile_size' must have both elements within the 32-bit float range"}},
      {"a tile size of three numbers", [](json& d) { d["tile_size"] = {16, 16, 16}; },
       {"tilemap.parse.error"},
       {"field 'tile_size' must be a 2-number array"}},
      {"two unknown keys", [](json& d) { d["zeta"] = 1; d["alpha"] = 2; },
       {"tilemap.unknown_key", "tilemap.unknown_key"},
       {"unknown key 'alpha' in tilemap document", "unknown key 'zeta' in tilemap document"}},
      {"an empty tile set path", [](json& d) { d["tileset"] = ""; },
       {"tilemap.parse.error"},
       {"field 'tileset' path must be a non-empty string"}},
      {"a tile set number", [](json& d) { d["tileset"] = 3; },
       {"tilemap.parse.error"},
       {"field 'tileset' must be a string (path to a tileset file) or an inline tileset object"}},
      {"cells as an object", [](json& d) { d["cells"] = json::object(); },
       {"tilemap.parse.error"},
       {"field 'cells' must be an array"}},
      {"an inline tile set with $schema and no columns",
       [](json& d) { d["tileset"].erase("columns"); d["tileset"]["$schema"] = "x"; },
       {"tilemap.unknown_key", "tilemap.parse.error"},
       {"unknown key '$schema' in tileset", "missing required field 'columns' in tileset"}},
  };
  for (const Case& c : cases) {
    // A new document for each case keeps one edit from leaking into the next.
    json doc = good_map();
    c.edit(doc);
    game::TileMapData data;
    TileDiagnostics list;
    EXPECT_FALSE(game::parse_tilemap_document(doc, data, list)) << c.what;
    EXPECT_EQ(codes(list), c.codes) << c.what;
    EXPECT_EQ(messages(list), c.messages) << c.what;
  }
}

TEST(TileMapDocuments, CellReadingStopsAtTheFirstBadCellAndAMismatchStillReadsThemAll) {
  game::TileMapData data;
  TileDiagnostics list;
  json doc = good_map();
  doc["cells"] = {0, 1, 2, 3, 0};
  game::parse_tilemap_document(doc, data, list);
  // The wrong length is reported but does not end the reading, so the caller gets the cells as
  // written.
  EXPECT_EQ(data.cells.size(), 5u);  // all five read despite the mismatch

  doc = good_map();
  doc["cells"] = json::parse("[7, 1.0, 2, 3]");
  list.clear();
  game::parse_tilemap_document(doc, data, list);
  // Five cells were left in data by the parse above. Finding just 7 shows that the old cells are
  // dropped first and that reading ends at index 1, before the valid 2 and 3.
  EXPECT_EQ(data.cells, std::vector<int32_t>{7});

  // Not an object at all, and an object missing every required key.
  list.clear();
  // A document of the wrong type gives one message and no list of missing keys, unlike the empty
  // object below.
  EXPECT_FALSE(game::parse_tilemap_document(json::array(), data, list));
  EXPECT_EQ(messages(list), std::vector<std::string>{"tilemap document must be a JSON object"});
  list.clear();
  EXPECT_FALSE(game::parse_tilemap_document(json::object(), data, list));
  EXPECT_EQ(messages(list), (std::vector<std::string>{"missing required field 'tile_size'",
                                                      "missing required field 'size'",
                                                      "missing required field 'tileset'",
                                                      "missing required field 'cells'"}));
}

TEST(TileMapDocuments, AHugeGridIsComparedInSixtyFourBitsAndBuildsNothing) {
  json doc = good_map();
  // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits. That would equal the length of the empty
  // cell array, and the mismatch would go unnoticed.
  doc["size"] = {65536, 65536};
  doc["cells"] = json::array();
  game::TileMapData data;
  TileDiagnostics list;
  EXPECT_FALSE(game::parse_tilemap_document(doc, data, list));
  EXPECT_EQ(messages(list), std::vector<std::string>{"cells length 0 != size[0]*size[1] (4294967296)"});
  std::vector<game::TileChunk> chunks;
  // The builder is handed the data of a failed parse on purpose: it has to check the cell count
  // itself and not rely on the caller having stopped.
  game::build_tile_chunks(data, 64.0f, 64.0f, chunks);
  EXPECT_TRUE(chunks.empty());

  // The largest width with one row and one cell: the chunk count must not
  // overflow either, and the mismatch still builds nothing.
  data.size = {2147483647, 1};
  // One cell stands against 2147483647 expected. Rounding the chunk count up as (cols + 31) / 32
  // in int would overflow at this width.
  data.cells = {0};
  game::build_tile_chunks(data, 64.0f, 64.0f, chunks);
  EXPECT_TRUE(chunks.empty());
}

TEST(TileSetDocuments, EveryKeyOfATileSetFileIsChecked) {
  struct Case {
    const char* text;
    std::vector<std::string> codes;
    std::vector<std::string> messages;
  };
  // Empty lists mark a document that must be accepted. In the case with several faults the unknown
  // key comes first, then tile_size, margin and separation; margin [-1, 0] has the right shape and
  // a bad value, separation [1] the wrong shape, hence their different codes. A missing texture
  // gives the same message as an empty one.
  const std::vector<Case> cases = {
      {R"({"$schema": "s", "texture": "a.png", "tile_size": [8, 8], "columns": 2, "margin": [0, 0]})", {}, {}},
      {R"([1])", {"tilemap.parse.error"}, {"tileset document must be a JSON object"}},
      {R"({"texture": "", "tile_size": [8, 8], "columns": 2})",
       {"tilemap.parse.error"},
       {"the tileset 'texture' field must be a non-empty string"}},
      {R"({"texture": "a.png", "tile_size": [8, 8], "columns": 0})",
       {"tilemap.tileset.columns.invalid"},
       {"field 'tileset.columns' is out of range"}},
      {R"({"texture": "a.png", "tile_size": [8, 8], "columns": 1.5})",
       {"tilemap.parse.error"},
       {"field 'tileset.columns' must be an integer"}},
      {R"({"texture": "a.png", "tile_size": [8, -8], "columns": 2, "margin": [-1, 0], "separation": [1], "extra": 1})",
       {"tilemap.unknown_key", "tilemap.tileset.tile_size.invalid", "tilemap.tileset.margin.invalid",
        "tilemap.parse.error"},
       {"unknown key 'extra' in tileset", "field 'tile_size' must have both elements > 0",
        "field 'margin' must have both elements >= 0", "field 'separation' must be a 2-number array"}},
      {R"({})",
       {"tilemap.parse.error", "tilemap.parse.error", "tilemap.parse.error"},
       {"the tileset 'texture' field must be a non-empty string", "missing required field 'tile_size'",
        "missing required field 'columns' in tileset"}},
  };
  for (const Case& c : cases) {
    game::TilesetData set;
    TileDiagnostics list;
    // The parser must return true exactly when the case expects no problems.
    EXPECT_EQ(game::parse_tileset_document(json::parse(c.text), set, list), c.codes.empty()) << c.text;
    EXPECT_EQ(codes(list), c.codes) << c.text;
    EXPECT_EQ(messages(list), c.messages) << c.text;
  }
}

TEST(TileSetFit, TheCheckNamesTheFirstProblemAgainstTheTexture) {
  testkit::LogCapture log;
  game::TileMapData map;
  map.tileset.texture = "assets/tiles.png";
  map.tileset.columns = 8;
  map.tileset.tile_size = {32, 32};
  map.tileset.margin = {1, 1};
  map.tileset.separation = {2, 2};
  // The width needed is the left margin, the tiles and the gaps between them: 1 + 8 * 32 + 7 * 2 =
  // 271. The two textures below sit on either side of that limit, at 270 and 271.
  map.cells = {0};

  // A null texture is a legal argument and is reported as missing, with the texture path taken
  // from the tile set and the document path from the last argument.
  game::check_tileset_fit(map, nullptr, "tilesets/t.json");
  auto narrow = fake_texture(270, 64);
  game::check_tileset_fit(map, narrow.get(), "tilesets/t.json");
  auto wide = fake_texture(271, 64);
  game::check_tileset_fit(map, wide.get(), "tilesets/t.json");  // fits exactly: silent
  const std::vector<std::string> lines = log.messages();
  ASSERT_EQ(lines.size(), 2u);
  // Both sides are parsed before they are compared, so the order of the keys in the logged line
  // does not matter here.
  EXPECT_EQ(json::parse(lines[0]),
            json::parse(R"({"code":"tilemap.tileset.texture.missing","fix":"add the tileset atlas image at this path",)"
                        R"("path":"tilesets/t.json","texture":"assets/tiles.png"})"));
  EXPECT_EQ(json::parse(lines[1]).dump(),
            json::parse(R"({"code":"tilemap.tileset.columns.out_of_texture",)"
                        R"("detail":"8 columns need 271.000000px but the texture is 270.000000px wide",)"
                        R"("fix":"lower tileset.columns or widen the atlas texture","path":"tilesets/t.json"})")
                .dump());
  EXPECT_EQ(lines[1].find(' '), lines[1].find("8 columns") + 1);  // compact: the first space is in the detail

  // A 64-pixel-high texture of 32-pixel tiles holds two rows: 2 x 2 tiles.
  log.clear();
  // The reset also clears the margin and separation set above; with them, two 32-pixel columns
  // would no longer fit in 64 pixels.
  map.tileset = {};
  map.tileset.texture = "assets/tiles.png";
  map.tileset.columns = 2;
  map.tileset.tile_size = {32, 32};
  // With four tiles the ids run from 0 to 3, so 4 is the first one past the end and is found at
  // index 3. The -1 cells are holes and are passed over; 9 is also too large but gives no second
  // line.
  map.cells = {-1, 3, -1, 4, 9};
  auto square = fake_texture(64, 64);
  game::check_tileset_fit(map, square.get(), "maps/level.json");
  ASSERT_EQ(log.messages().size(), 1u);  // later cells are not examined
  const json line = json::parse(log.messages()[0]);
  EXPECT_EQ(line["code"], "tilemap.tile_id.out_of_range");
  EXPECT_EQ(line["detail"], "cells[3]=4 >= tileset tile count 4");
  EXPECT_EQ(line["path"], "maps/level.json");

  log.clear();
  // The highest legal id must stay silent, which pins the comparison to id >= count.
  map.cells = {-1, -1, 3};
  game::check_tileset_fit(map, square.get(), "maps/level.json");
  EXPECT_TRUE(log.messages().empty());

  // Vanishingly small tiles: billions of columns fit and the row count is
  // beyond any integer. The tile count must neither wrap nor come from an
  // out-of-range conversion, so no cell is reported.
  map.tileset.columns = 2147483647;
  // 2147483647 columns of 1e-9 pixels take about 2.1 pixels, so the width check passes. The height
  // holds about 6.4e10 rows, and rows times columns is about 1.4e20, more than 64 bits can hold.
  map.tileset.tile_size = {1e-9f, 1e-9f};
  map.cells = {5, 2147483647};
  game::check_tileset_fit(map, square.get(), "maps/level.json");
  EXPECT_TRUE(log.messages().empty()) << log.messages().at(0);
}

// Both factors are widened before the multiplication so the cell count is not computed in int. The
// map's tile size stays at its default, which the chunk rectangles below take to be 16 x 16.
game::TileMapData grid(int cols, int rows, int32_t fill) {
  game::TileMapData d;
  d.size = {cols, rows};
  d.cells.assign(static_cast<size_t>(cols) * static_cast<size_t>(rows), fill);
  d.tileset.columns = 4;
  return d;
}

TEST(TileChunks, ChunksCoverTheGridInBlocksOfThirtyTwoCells) {
  game::TileMapData d = grid(33, 1, 0);
  // Positions and rectangles follow the map's tile size, not the tile set's. The 33 columns split
  // into 32 and 1, so the first chunk is 32 * 8 = 256 wide and the second starts at 256 and is 8
  // wide.
  d.tile_size = {8, 10};
  std::vector<game::TileChunk> chunks;
  game::build_tile_chunks(d, 64, 16, chunks);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].rect, (game::Rect2{0, 0, 256, 10}));
  EXPECT_EQ(chunks[1].rect, (game::Rect2{256, 0, 8, 10}));
  // Each tile has its own four vertices and six indices: 32 tiles give 128 and 192.
  EXPECT_EQ(chunks[0].vertices.size(), 128u);
  EXPECT_EQ(chunks[1].vertices.size(), 4u);
  // Indices start from 0 again in each chunk. Vertex 0 is the tile's top-left corner and vertex 3
  // its bottom-right; the two triangles share the edge between 1 and 2.
  EXPECT_EQ(chunks[1].indices, (std::vector<uint16_t>{0, 1, 2, 1, 3, 2}));
  EXPECT_EQ(chunks[0].indices.size(), 192u);
  // The second tile repeats the pattern of the first with 4 added. A full chunk has 32 * 32 * 4 =
  // 4096 vertices, well inside uint16_t.
  EXPECT_EQ(std::vector<uint16_t>(chunks[0].indices.begin() + 6, chunks[0].indices.begin() + 12),
            (std::vector<uint16_t>{4, 5, 6, 5, 7, 6}));
  const game::TileChunkVertex& v = chunks[1].vertices[3];
  EXPECT_FLOAT_EQ(v.x, 264.0f);
  EXPECT_FLOAT_EQ(v.y, 10.0f);

  // Rows of chunks come row by row: a 40 x 70 map has 2 x 3 chunks.
  d = grid(40, 70, -1);
  // A chunk's index is its row times 2 plus its column, so 3 is row 1, column 1 and 5 is row 2,
  // column 1. The last column keeps 40 - 32 = 8 cells and the last row 70 - 64 = 6.
  game::build_tile_chunks(d, 64, 16, chunks);
  ASSERT_EQ(chunks.size(), 6u);
  EXPECT_EQ(chunks[3].rect, (game::Rect2{32 * 16, 32 * 16, 8 * 16, 32 * 16}));
  EXPECT_EQ(chunks[5].rect, (game::Rect2{32 * 16, 64 * 16, 8 * 16, 6 * 16}));
  // A chunk made of holes keeps its place and its rectangle in the list, so the row by row
  // numbering still holds.
  for (const game::TileChunk& c : chunks) EXPECT_TRUE(c.vertices.empty());

  // Nothing at all without a size, a texture or matching cells.
  for (game::TileMapData bad : {grid(0, 0, 0), grid(2, 2, 0)}) {
    // The 2 x 2 grid loses a cell, leaving 3 against 4 expected; the other grid fails through its
    // zero size.
    if (bad.size.x == 2) bad.cells.pop_back();
    game::build_tile_chunks(bad, 64, 16, chunks);
    EXPECT_TRUE(chunks.empty());
  }
  // Texture coordinates are pixels divided by the texture's size, so a width of 0 has to be
  // refused before any tile is meshed.
  game::build_tile_chunks(grid(2, 2, 0), 0, 16, chunks);
  EXPECT_TRUE(chunks.empty());
}

TEST(TileChunks, TileIdsPickTheirCellOfTheTileSet) {
  // The first cell keeps id 4, the second is overwritten, so vertices 0 to 3 belong to tile 4 and
  // vertices 4 to 7 to tile 100.
  game::TileMapData d = grid(2, 1, 4);
  d.cells[1] = 100;  // beyond a 3 x 3 set: still meshed, outside the texture
  d.tileset.columns = 3;
  d.tileset.tile_size = {16, 16};
  d.tileset.margin = {2, 3};
  d.tileset.separation = {1, 1};
  std::vector<game::TileChunk> chunks;
  game::build_tile_chunks(d, 128, 64, chunks);
  ASSERT_EQ(chunks.size(), 1u);
  ASSERT_EQ(chunks[0].vertices.size(), 8u);
  // Tile 4 sits at column 1, row 1: (17 + 2, 17 + 3).
  const game::TileChunkVertex& a = chunks[0].vertices[0];
  const game::TileChunkVertex& b = chunks[0].vertices[3];
  EXPECT_FLOAT_EQ(a.u, 19.0f / 128);
  EXPECT_FLOAT_EQ(a.v, 20.0f / 64);
  // The far corner adds the tile size without the separation: 19 + 16 = 35 and 20 + 16 = 36.
  // Adding the gap as well would let a strip of it show.
  EXPECT_FLOAT_EQ(b.u, 35.0f / 128);
  EXPECT_FLOAT_EQ(b.v, 36.0f / 64);
  EXPECT_FLOAT_EQ(b.x, 16.0f);
  // Tile 100: column 1, row 33.
  EXPECT_FLOAT_EQ(chunks[0].vertices[4].v, (17.0f * 33 + 3) / 64);
  // The id is neither clamped nor dropped: 100 = 33 * 3 + 1 and (17 * 33 + 3) / 64 is about 8.8,
  // far below the texture's lower edge.
  EXPECT_GT(chunks[0].vertices[4].v, 1.0f);
  EXPECT_FLOAT_EQ(chunks[0].vertices[4].x, 16.0f);

  // Columns of 0 count as one.
  d.tileset.columns = 0;
  // With a single column, id 1 is column 0, row 1, which gives u = 2 and v = 17 + 3 = 20 in
  // pixels. The hole adds no vertices, so four remain.
  d.cells = {1, -1};
  game::build_tile_chunks(d, 128, 64, chunks);
  ASSERT_EQ(chunks[0].vertices.size(), 4u);
  EXPECT_FLOAT_EQ(chunks[0].vertices[0].u, 2.0f / 128);
  EXPECT_FLOAT_EQ(chunks[0].vertices[0].v, 20.0f / 64);
}

// The map is driven by hand, without a scene tree: tests call ready, draw_2d and exit_tree in the
// order they need and read the effects from the recorded calls.
class TileMapNode : public ::testing::Test {
 protected:
  // A 64 x 64 map of 16-pixel cells: four chunks of 512 x 512 pixels.
  void SetUp() override {
    map.data = grid(64, 64, 1);
    map.texture = texture.get();
  }
  // Other renderer calls are left out so that a test can compare whole lists. Creating, drawing
  // and destroying share the text searched for, and their order is kept.
  std::vector<std::string> chunk_calls() const {
    std::vector<std::string> out;
    for (const std::string& n : renderer.names()) {
      if (n.find("tile_chunk") != std::string::npos) out.push_back(n);
    }
    return out;
  }
  // Members are destroyed in reverse order, so the texture outlives the map that holds a plain
  // pointer to it.
  std::unique_ptr<game::Texture> texture = fake_texture(64, 16);
  game::TileMap map{"Ground"};
  testkit::RecordingRenderer renderer;
};

TEST_F(TileMapNode, ReadyBuildsAndLogsFirstDrawUploadsAndEmptyChunksStayOff) {
  testkit::LogCapture log;
  // The bottom-right chunk holds no tile.
  for (int y = 32; y < 64; ++y) {
    // Rows and columns from 32 on are chunk 3. It has no tiles but still counts in the log line,
    // as its holes do: 4 chunks and 64 * 64 = 4096 cells.
    for (int x = 32; x < 64; ++x) map.data.cells[static_cast<size_t>(y * 64 + x)] = -1;
  }
  map.ready();
  ASSERT_EQ(map.chunks.size(), 4u);
  // The text ends at build_ms= because the measured time differs from run to run.
  EXPECT_EQ(log.count("[tilemap] node='Ground' chunks=4 cells=4096 build_ms="), 1);
  map.draw_2d(renderer);
  map.draw_2d(renderer);
  // The first draw uploads all filled chunks before it draws any; the second finds them uploaded
  // and just draws.
  EXPECT_EQ(chunk_calls(), (std::vector<std::string>{
                               "create_tile_chunk_mesh 1", "create_tile_chunk_mesh 2", "create_tile_chunk_mesh 3",
                               "draw_tile_chunk 1", "draw_tile_chunk 2", "draw_tile_chunk 3",
                               "draw_tile_chunk 1", "draw_tile_chunk 2", "draw_tile_chunk 3"}));
  // An id of 0 means the chunk has no mesh. The uploaded flag speaks for the map as a whole and is
  // set even though this chunk was skipped.
  EXPECT_EQ(map.chunks[3].mesh_id, 0u);
  EXPECT_TRUE(map.uploaded);
}

TEST_F(TileMapNode, OnlyChunksTouchingTheViewAreDrawn) {
  struct Case {
    const char* what;
    bool view_known;
    game::Rect2 view;
    game::Vec2 position;
    int32_t canvas_layer;
    std::vector<std::string> drawn;
  };
  // Chunks meet at 512 on both axes. A view from 500 to 600 crosses that line, and one starting
  // exactly at (512, 512) still takes in all four, since touching edges count. Moving the map by
  // -600 puts chunk 1 at -600..-88, out of view, and chunk 2 at -88..424. With an unknown view, or
  // on canvas layer 2, a tiny view culls nothing.
  const std::vector<Case> cases = {
      {"top-left view", true, {0, 0, 320, 180}, {0, 0}, 0, {"draw_tile_chunk 1"}},
      {"across the first seam", true, {500, 0, 100, 100}, {0, 0}, 0, {"draw_tile_chunk 1", "draw_tile_chunk 2"}},
      {"touching the seam", true, {512, 512, 10, 10}, {0, 0}, 0,
       {"draw_tile_chunk 1", "draw_tile_chunk 2", "draw_tile_chunk 3", "draw_tile_chunk 4"}},
      {"map moved left", true, {0, 0, 320, 180}, {-600, 0}, 0, {"draw_tile_chunk 2"}},
      {"off the map", true, {2000, 0, 100, 100}, {0, 0}, 0, {}},
      {"culling off", false, {0, 0, 1, 1}, {0, 0}, 0,
       {"draw_tile_chunk 1", "draw_tile_chunk 2", "draw_tile_chunk 3", "draw_tile_chunk 4"}},
      {"another canvas layer", true, {0, 0, 1, 1}, {0, 0}, 2,
       {"draw_tile_chunk 1", "draw_tile_chunk 2", "draw_tile_chunk 3", "draw_tile_chunk 4"}},
  };
  map.ready();
  map.draw_2d(renderer);  // uploads the four chunks
  for (const Case& c : cases) {
    // Dropping the earlier calls also removes the uploads, so the list holds this case's draws
    // alone. The mesh ids 1 to 4 stay valid throughout because nothing frees them.
    renderer.calls.clear();
    renderer.view_known = c.view_known;
    renderer.view = c.view;
    map.set_position(c.position);
    map.set_canvas_layer(c.canvas_layer);
    map.draw_2d(renderer);
    EXPECT_EQ(chunk_calls(), c.drawn) << c.what;
  }
}

TEST_F(TileMapNode, LeavingTheTreeFreesTheMeshesAndTheNextDrawUploadsAgain) {
  // The reduced green is looked for in the last draw call, to show that the tint still reaches the
  // renderer after a new upload.
  map.modulate = {1, 0.5f, 0.5f, 1};
  map.ready();
  map.draw_2d(renderer);
  renderer.calls.clear();
  map.exit_tree();
  EXPECT_EQ(chunk_calls(), (std::vector<std::string>{"destroy_tile_chunk_mesh 1", "destroy_tile_chunk_mesh 2",
                                                     "destroy_tile_chunk_mesh 3", "destroy_tile_chunk_mesh 4"}));
  EXPECT_FALSE(map.uploaded);
  // The map must forget the renderer along with the meshes; it takes one up again at the next
  // draw.
  EXPECT_EQ(map.renderer, nullptr);
  ASSERT_EQ(map.chunks.size(), 4u);  // the CPU chunks stay
  map.exit_tree();                   // a second exit has nothing to free
  renderer.calls.clear();
  map.draw_2d(renderer);
  const std::vector<std::string> calls = chunk_calls();
  // Four uploads come first, then four draws, so the first draw is at index 4. The recorder goes
  // on counting, which is why the new meshes start at 5 and can't be mistaken for the freed ones.
  ASSERT_EQ(calls.size(), 8u);
  EXPECT_EQ(calls[0], "create_tile_chunk_mesh 5");
  EXPECT_EQ(calls[4], "draw_tile_chunk 5");
  EXPECT_FLOAT_EQ(renderer.calls.back().color.g, 0.5f);
  EXPECT_EQ(renderer.calls.back().source, texture.get());
}

TEST_F(TileMapNode, WithoutAUsableTextureNothingIsBuiltOrLogged) {
  testkit::LogCapture log;
  map.texture = nullptr;
  map.ready();
  map.draw_2d(renderer);
  EXPECT_TRUE(map.chunks.empty());
  // Nothing at all may reach the renderer, so the whole record is checked and not just the chunk
  // calls.
  EXPECT_TRUE(renderer.calls.empty());
  EXPECT_FALSE(log.contains("[tilemap]"));

  // Its size is valid but its handle is the default one, so a size check by itself would let it
  // through.
  game::Texture no_gpu;
  no_gpu.width = 64;
  no_gpu.height = 64;
  map.texture = &no_gpu;
  map.ready();
  EXPECT_FALSE(log.contains("[tilemap]"));

  // An empty grid with a usable texture still logs its line.
  map.texture = texture.get();
  // Default data has no size and no cells, which gives zero chunks but is no reason to skip the
  // log line.
  map.data = game::TileMapData{};
  map.ready();
  // The log spans all three ready calls, and a count of 1 belongs to the last.
  EXPECT_EQ(log.count("[tilemap] node='Ground' chunks=0 cells=0 build_ms="), 1);
}

}  // namespace
