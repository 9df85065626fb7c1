/*
 * Checks how the sorting_layers array of a project's JSON becomes an ordered table of layers with
 * one default index. The helper read fills a table with marker values, runs the reader on it and
 * returns the outcome, so a test can tell a written table from an untouched one. A failed reading
 * reports its problems as diagnostics in a fixed order and leaves the table alone. The last test
 * hands a table to the shared one behind sorting_layers(), which outlives the test and so has to
 * be put back.
 */
#include "core/sorting_layers.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using game::SortingLayerDiagnostic;
using game::SortingLayerTable;

struct Result {
  bool ok;
  // Holds the reader's output after a success. After a failure it still holds the markers set by
  // read.
  SortingLayerTable table;
  std::vector<SortingLayerDiagnostic> diagnostics;
};

Result read(const std::string& text) {
  Result r{false, SortingLayerTable(), {}};
  // A newly built table already has the default layer, so it must be emptied for an untouched
  // output to be recognisable.
  r.table.layers.clear();  // shows whether the reader wrote the output
  // -7 can be neither a layer position nor the -1 that index_of gives for an unknown name.
  r.table.default_index = -7;
  r.ok = game::read_sorting_layers(nlohmann::json::parse(text), r.table, r.diagnostics);
  return r;
}

// Keeps order and repeats, so a comparison also fixes the sequence in which problems are reported.
std::vector<std::string> codes(const Result& r) {
  std::vector<std::string> out;
  for (const auto& d : r.diagnostics) out.push_back(d.code);
  return out;
}

TEST(SortingLayers, AbsentKeyGivesTheDefaultTable) {
  const Result r = read("{}");
  EXPECT_TRUE(r.ok);
  ASSERT_EQ(r.table.layers.size(), 1u);
  EXPECT_EQ(r.table.layers[0].name, "default");
  EXPECT_FALSE(r.table.layers[0].y_sort);
  EXPECT_EQ(r.table.default_index, 0);
  EXPECT_TRUE(r.diagnostics.empty());
}

// Only a missing key falls back to the default table. A key that is present with null or an empty
// array is an error.
TEST(SortingLayers, NotANonEmptyArray) {
  for (const char* value : {"[]", "{}", "null", "\"x\""}) {
    const Result r = read(std::string(R"({"sorting_layers":)") + value + "}");
    EXPECT_FALSE(r.ok) << value;
    ASSERT_EQ(r.diagnostics.size(), 1u) << value;
    EXPECT_EQ(r.diagnostics[0].code, "project.sorting_layers.parse.error");
    EXPECT_EQ(r.diagnostics[0].message, "sorting_layers must be a non-empty array of layer objects");
    EXPECT_EQ(r.table.default_index, -7);  // output untouched
  }
}

TEST(SortingLayers, ValidTableKeepsDeclarationOrder) {
  const Result r = read(R"({"sorting_layers":[{"name":"bg"},{"name":"Background_2","default":true,"y_sort":true},
      {"name":"End"}]})");
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.table.layers.size(), 3u);
  // The mark decides, not the position: the second layer is the default although bg comes first.
  EXPECT_EQ(r.table.default_index, 1);
  EXPECT_EQ(r.table.layers[1].name, "Background_2");
  EXPECT_TRUE(r.table.layers[1].y_sort);
  // Reserved words are matched by case, so End is a valid name while end is not. Lookup is by case
  // too, and gives -1 for an unknown name.
  EXPECT_EQ(r.table.index_of("End"), 2);
  EXPECT_EQ(r.table.index_of("end"), -1);
  EXPECT_EQ(r.table.index_of("BG"), -1);
}

TEST(SortingLayers, NameRules) {
  struct Case {
    std::string name;
    std::string code;
  };
  const std::vector<Case> cases = {{"2d", "project.sorting_layers.invalid_name"},
                                   {"my-layer", "project.sorting_layers.invalid_name"},
                                   {"", "project.sorting_layers.invalid_name"},
                                   {"caf\xc3\xa9", "project.sorting_layers.invalid_name"},
                                   {"end", "project.sorting_layers.reserved_name"},
                                   {"nil", "project.sorting_layers.reserved_name"}};
  // The first layer is valid and marked as default, so the name under test is the only problem and
  // exactly one diagnostic is expected. dump() adds the quotes and escapes that the name needs
  // inside the JSON text.
  for (const Case& c : cases) {
    const Result r = read(R"({"sorting_layers":[{"name":"ok","default":true},{"name":)" +
                          nlohmann::json(c.name).dump() + "}]}");
    EXPECT_FALSE(r.ok) << c.name;
    ASSERT_EQ(r.diagnostics.size(), 1u) << c.name;
    EXPECT_EQ(r.diagnostics[0].code, c.code);
  }
  const Result r = read(R"({"sorting_layers":[{"name":"ok","default":true},{"name":"my-layer"}]})");
  EXPECT_EQ(r.diagnostics[0].message, "sorting_layers[1] name 'my-layer' is not an identifier ([A-Za-z_][A-Za-z0-9_]*)");
  EXPECT_TRUE(game::is_layer_identifier("_x9"));
  // The default table names its layer default, which therefore must not be a reserved word.
  EXPECT_FALSE(game::is_luau_reserved_word("default"));
}

TEST(SortingLayers, EveryProblemIsCollectedInOnePass) {
  const Result r = read(R"({"sorting_layers":[
      7,
      {"name":"ui","default":true},
      {"name":"ui","y_sort":1},
      {"z":1,"name":"a","order":2},
      {"default":"yes"}]})");
  EXPECT_FALSE(r.ok);
  // Problems come element by element. Within the fourth element the unknown fields follow the
  // sorted keys of the JSON object, so order precedes z although z is written first. The repeated
  // ui does not stop the check of its y_sort, and a missing name is reported before a wrong
  // default. No no_default code appears because the first ui carries a valid mark.
  const std::vector<std::string> expected = {
      "project.sorting_layers.parse.error",     // 7
      "project.sorting_layers.duplicate_name",  // second ui
      "project.sorting_layers.parse.error",     // y_sort 1
      "project.sorting_layers.parse.error",     // order (key order)
      "project.sorting_layers.parse.error",     // z
      "project.sorting_layers.parse.error",     // missing name
      "project.sorting_layers.parse.error",     // default "yes"
  };
  EXPECT_EQ(codes(r), expected);
  EXPECT_EQ(r.diagnostics[0].message, "sorting_layers[0] must be an object");
  EXPECT_EQ(r.diagnostics[1].message, "sorting layer 'ui' is declared more than once");
  EXPECT_EQ(r.diagnostics[2].message, "sorting_layers[2] field 'y_sort' must be a boolean");
  EXPECT_EQ(r.diagnostics[3].message, "sorting_layers[3] has unknown field 'order'");
  EXPECT_EQ(r.diagnostics[4].message, "sorting_layers[3] has unknown field 'z'");
  EXPECT_EQ(r.diagnostics[5].message, "sorting_layers[4] is missing required string field 'name'");
  EXPECT_EQ(r.diagnostics[6].message, "sorting_layers[4] field 'default' must be a boolean");
  EXPECT_EQ(r.table.default_index, -7);
}

// An element that is not an object adds no layer, so the rest of the table may look complete;
// the reading must still fail and leave the output alone.
TEST(SortingLayers, ANonObjectElementFailsTheWholeReading) {
  for (const char* element : {"7", "\"bg\"", "null", "[]", "true"}) {
    const Result r = read(std::string(R"({"sorting_layers":[{"name":"a","default":true},)") + element + "]}");
    EXPECT_FALSE(r.ok) << element;
    ASSERT_EQ(r.diagnostics.size(), 1u) << element;
    EXPECT_EQ(r.diagnostics[0].message, "sorting_layers[1] must be an object") << element;
    EXPECT_EQ(r.diagnostics[0].fix, "Each entry must look like {\"name\":\"<layer>\"}.");
    EXPECT_EQ(r.table.default_index, -7) << element;
    // Still empty from read: the valid layer a must not reach the output either.
    EXPECT_TRUE(r.table.layers.empty()) << element;
  }
}

TEST(SortingLayers, DefaultLayerRules) {
  // The mark on 2bad does not count because its name is refused, so the table also lacks a default
  // and gets a second diagnostic.
  const Result none = read(R"({"sorting_layers":[{"name":"2bad","default":true},{"name":"a"}]})");
  EXPECT_EQ(codes(none), (std::vector<std::string>{"project.sorting_layers.invalid_name",
                                                   "project.sorting_layers.no_default"}));
  const Result two = read(R"({"sorting_layers":[{"name":"a","default":true},{"name":"b","default":true}]})");
  ASSERT_EQ(two.diagnostics.size(), 1u);
  EXPECT_EQ(two.diagnostics[0].code, "project.sorting_layers.multiple_default");
  // One diagnostic covers the whole table and lists the marked layers in the order they are
  // declared.
  EXPECT_EQ(two.diagnostics[0].message, "sorting_layers marks more than one default layer (a, b)");
  EXPECT_FALSE(two.ok);
}

TEST(SortingLayers, InstallMovesTheTable) {
  Result r = read(R"({"sorting_layers":[{"name":"a"},{"name":"b","default":true}]})");
  ASSERT_TRUE(r.ok);
  game::install_sorting_layers(r.table);
  // Installing empties the caller's table, so r must not be used as a source of layers afterwards.
  EXPECT_TRUE(r.table.layers.empty());
  EXPECT_EQ(game::sorting_layers().index_of("b"), 1);
  EXPECT_EQ(game::sorting_layers().default_index, 1);
  SortingLayerTable fresh;
  game::install_sorting_layers(fresh);  // leave the default table for other tests
  EXPECT_EQ(game::sorting_layers().layers.size(), 1u);
}

}  // namespace
