// UI findings as JSON records: duplicates collapse, paths are shortened
// against the project root, the render-limit check counts mask and filter
// groups and keeps the bloom budget, and the tree dump's line form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/log.h"
#include "ui/reports/ui_diagnostic_report.h"
#include "ui/reports/ui_tree_dump.h"
#include "ui/ui_widgets.h"
#include "ui_test_tree.h"

namespace game {
namespace {

using namespace ui_test;

// Goes through at(), so an index past the last record throws and fails the test instead of reading
// out of bounds.
nlohmann::json record(const UiDiagnosticCollector& c, size_t i) { return nlohmann::json::parse(c.diagnostics.at(i).json); }

// Keeps the order in which the records were written, so comparing the result with a list checks
// order and count as well as the codes.
std::vector<std::string> codes(const UiDiagnosticCollector& c) {
  std::vector<std::string> out;
  for (const UiDiagnostic& d : c.diagnostics) out.push_back(nlohmann::json::parse(d.json).at("code").get<std::string>());
  return out;
}

TEST(UiDiagnosticReport, IdenticalRecordsCollapseAndKeysComeSorted) {
  UiDiagnosticCollector c;
  // This root ends in a slash and the one in the path test below does not; both must shorten paths
  // alike.
  c.root = "/game/proj/";
  write_ui_diagnostic_json(c, "warning", "ui.css.unsupported_property", "float", "/game/proj/ui/menu.html",
                           {"/game/proj/ui/a.css", "ui\\b.css"});
  write_ui_diagnostic_json(c, "warning", "ui.css.unsupported_property", "float", "/game/proj/ui/menu.html",
                           {"/game/proj/ui/a.css", "ui\\b.css"});
  ASSERT_EQ(c.diagnostics.size(), 1u);
  // Comparing the whole text, not parsed JSON, pins the alphabetical key order. It also shows two
  // things the calls did not pass as such: the hint, and the forward slash in ui/b.css, which went
  // in with a backslash.
  EXPECT_EQ(c.diagnostics[0].json,
            "{\"code\":\"ui.css.unsupported_property\",\"hint\":\"See docs/ui-css-support.md; native pixel/input QA "
            "is still required.\",\"message\":\"float\",\"path\":\"ui/menu.html\",\"severity\":\"warning\","
            "\"sources\":[\"ui/a.css\",\"ui/b.css\"]}");
  // Another source list is another record; one without sources has no key.
  write_ui_diagnostic_json(c, "warning", "ui.css.unsupported_property", "float", "/game/proj/ui/menu.html", {});
  ASSERT_EQ(c.diagnostics.size(), 2u);
  EXPECT_FALSE(record(c, 1).contains("sources"));
  // Two warnings still count as ok; the single error added next turns the result to false.
  EXPECT_TRUE(ui_diagnostics_ok(c.diagnostics));
  write_ui_diagnostic_json(c, "error", "ui.stylesheet_missing", "gone", "ui/x.css", {});
  EXPECT_FALSE(ui_diagnostics_ok(c.diagnostics));
  EXPECT_EQ(nlohmann::json::parse(ui_diagnostics_json(c.diagnostics)).size(), 3u);
}

TEST(UiDiagnosticReport, PathsAreShortenedAgainstTheRoot) {
  UiDiagnosticCollector c;
  c.root = "/game/proj";
  struct Case {
    // Covers a path under the root, a ".." that folds away, a file outside the root that climbs
    // with "../", and backslashes turned round. The "<style>" marker and the empty string name no
    // file and must come back unchanged.
    const char* in;
    const char* out;
  } cases[] = {
      {"/game/proj/ui/menu.html", "ui/menu.html"},
      {"/game/proj/ui/../ui/menu.html", "ui/menu.html"},
      {"/game/other/x.css", "../other/x.css"},
      {"ui\\styles\\base.css", "ui/styles/base.css"},
      {"<style>", "<style>"},
      {"", ""},
  };
  for (const Case& k : cases) EXPECT_EQ(ui_diagnostic_path(c, k.in), k.out) << k.in;
}

TEST(UiDiagnosticReport, TheAggregateBecomesRecordsInTheTablesOrder) {
  UiDiagnosticCollector c;
  c.root = "/p";
  UiDiagnosticAggregate a;
  // Each kind of finding has its own list, so the order of these pushes cannot show in the output.
  // The order expected below comes from collect_ui_support_diagnostics: unsupported properties,
  // sheet failures, no-op properties, tags, then the ready-made records.
  a.noop_properties.push_back({"noop", {}});
  a.unsupported_properties.push_back({"float", {"/p/ui/a.css"}});
  a.stylesheet_failures.push_back({"stylesheet not readable", {}});
  a.plain_panel_tags.push_back("marquee");
  a.records.push_back({"ui.grid.layout_limit", "too many tracks", "grid1", 42});
  collect_ui_support_diagnostics(a, "/p/ui/menu.html", &c);
  EXPECT_EQ(codes(c), (std::vector<std::string>{"ui.css.unsupported_property", "ui.stylesheet_missing",
                                                 "ui.css.noop_property", "ui.html.unsupported_tag",
                                                 "ui.grid.layout_limit"}));
  EXPECT_EQ(record(c, 1)["severity"], "error");
  EXPECT_EQ(record(c, 2)["severity"], "info");
  EXPECT_EQ(record(c, 3)["message"], "<marquee>");
  EXPECT_EQ(record(c, 4)["element_id"], "grid1");
  EXPECT_EQ(record(c, 4)["node_id"], 42);
  EXPECT_EQ(record(c, 0)["sources"], nlohmann::json::array({"ui/a.css"}));
}

CssEffectLayer effect(CssEffectKind kind) {
  CssEffectLayer e;
  e.kind = kind;
  return e;
}

TEST(UiDiagnosticReport, TheBloomBudgetIsFourLayerEffects) {
  // Blurs and blooms share the four places: 3+1 just fits, while 4+1 and 2+3 make five. Four blurs
  // without a bloom are no breach, since it is the bloom that gets judged.
  struct Case {
    int blurs;
    int blooms;
    bool exceeds;
  } cases[] = {{0, 1, false}, {3, 1, false}, {4, 1, true}, {2, 3, true}, {4, 0, false}};
  for (const Case& k : cases) {
    UIStyle s;
    s.filter_layers = std::vector<CssEffectLayer>(static_cast<size_t>(k.blurs), effect(CssEffectKind::Blur));
    if (k.blooms > 0) s.bloom_layers = std::vector<CssEffectLayer>(static_cast<size_t>(k.blooms), effect(CssEffectKind::Bloom));
    EXPECT_EQ(bloom_exceeds_layer_budget(s, static_cast<size_t>(k.blurs)), k.exceeds) << k.blurs << "+" << k.blooms;
    const size_t kept = collect_layer_effects(s).size();
    // Over budget, all the blooms go, not just the surplus: 2 blurs and 3 blooms keep 2 effects,
    // not 4.
    EXPECT_EQ(kept, static_cast<size_t>(k.exceeds ? k.blurs : k.blurs + k.blooms)) << k.blurs << "+" << k.blooms;
  }
  // Without an ordered filter list: the blur, then the drop shadows.
  UIStyle s;
  // The shadows are set before the blur, so the blur coming out first is the doing of
  // collect_layer_effects and not of assignment order.
  s.filter_drop_shadows = std::vector<CssEffectLayer>{effect(CssEffectKind::DropShadow)};
  s.filter_blur = effect(CssEffectKind::Blur);
  const auto effects = collect_layer_effects(s);
  ASSERT_EQ(effects.size(), 2u);
  EXPECT_EQ(effects[0].kind, CssEffectKind::Blur);
}

// gtest builds a new fixture for each test, so the collector and the tree start empty every time.
class RenderLimits : public ::testing::Test {
 protected:
  UiDiagnosticCollector c;
  std::unique_ptr<UIRoot> root = make_root({});
  // With a project folder that does not exist, a mask image given by a relative path cannot be
  // found.
  void SetUp() override { c.root = "/nonexistent-project"; }
  // A gradient needs no file, so the depth tests get no missing-image record mixed in with theirs.
  static void mask(UINode& n) {
    CssImageSource src;
    src.gradient = CssGradient{};
    n.style.mask_image = src;
  }
  static void blur(UINode& n) { n.style.filter_blur = effect(CssEffectKind::Blur); }
  void check() { check_ui_render_limits(*root, c, "ui/doc.html", 0, false); }
};

TEST_F(RenderLimits, TheFifthNestedMaskIsTooDeep) {
  UINode* n = root.get();
  // Each div goes inside the one before, giving mask levels 1 to 5. Four are allowed, so the fifth
  // alone is reported.
  for (int i = 0; i < 5; ++i) {
    n = add(*n, {"div"});
    mask(*n);
  }
  check();
  EXPECT_EQ(codes(c), std::vector<std::string>{"ui.mask.depth"});
  EXPECT_EQ(record(c, 0)["message"], "mask / filter group nesting exceeds 4; affected group will be transparent");
}

TEST_F(RenderLimits, AMaskAndAFilterOnOneNodeAreTwoLevels) {
  UINode* n = root.get();
  for (int i = 0; i < 3; ++i) {
    n = add(*n, {"div"});
    mask(*n);
  }
  // Three masks are open here. This node's mask takes level 4 and its blur level 5, so the filter
  // is what gets reported; counted as one level, the node would pass without a record.
  n = add(*n, {"div"});
  mask(*n);
  blur(*n);
  check();
  EXPECT_EQ(codes(c), std::vector<std::string>{"ui.filter.depth"});
}

TEST_F(RenderLimits, MissingMaskImagesAndTheBloomBudgetAreReported) {
  UINode* a = add(*root, {"div"});
  UINode* b = add(*root, {"div"});
  CssImageSource src;
  src.url = "ui/masks/none.png";
  a->style.mask_image = src;
  b->style.mask_image = src;  // the same record: one
  UINode* glow = add(*root, {"div"});
  // Four blurs fill the budget, so the single bloom below is the fifth effect and breaks it.
  glow->style.filter_layers = std::vector<CssEffectLayer>(4, effect(CssEffectKind::Blur));
  glow->style.bloom_layers = std::vector<CssEffectLayer>{effect(CssEffectKind::Bloom)};
  check();
  EXPECT_EQ(codes(c), (std::vector<std::string>{"ui.mask.image_missing", "ui.bloom.budget"}));
  EXPECT_EQ(record(c, 0)["message"], "mask image unavailable: ui/masks/none.png");
  EXPECT_EQ(record(c, 0)["severity"], "error");
}

TEST_F(RenderLimits, InlineFragmentsAreWarnedAndOpenNoLevels) {
  UINode* n = root.get();
  // These masks use up all four levels, so one more level opened by the span would show as a depth
  // record.
  for (int i = 0; i < 4; ++i) {
    n = add(*n, {"div"});
    mask(*n);
  }
  UINode* span = add(*n, {"span"});
  blur(*span);
  mask(*span);
  CssClipPath clip;
  clip.shape = CssClipShape::Circle;
  span->style.clip_path = clip;
  // Starts at the span itself, so the four levels above it are handed in as the depth, and the
  // last argument marks it as inline. The findings come as mask, filter, clip path, although the
  // blur was set first.
  check_ui_render_limits(*span, c, "ui/doc.html", 4, true);
  EXPECT_EQ(codes(c), (std::vector<std::string>{"ui.mask.inline", "ui.filter.inline", "ui.clip_path.inline"}));
}

TEST(UiTreeDump, OneLinePerNodeWithIdClassesTextAndBox) {
  auto root = make_root({"body { width: 640px; height: 360px } .hud { height: 40px }"});
  auto made = std::make_unique<UIPanel>();
  fill(*made, {"div", "top", "hud bar"});
  // The tree takes ownership of the panel; the returned pointer is kept because `made` is empty
  // after the move.
  UINode* panel = static_cast<UINode*>(root->add_child(std::move(made)));
  auto text = std::make_unique<UIText>();
  text->text = "Score";
  panel->add_child(std::move(text));
  cascade(*root);
  // The flex layout is run directly after the cascade, with no renderer passed in; the text node
  // ends up 640 wide and 0 high in the dump.
  root->flex_node->calculate_layout(640, 360);
  std::vector<std::string> lines;
  // The sink holds `lines` by reference, so it must be taken out again before this test returns.
  // It still receives the messages while the log is quiet.
  platform::set_log_sink([&](const platform::LogRecord& r) { lines.push_back(r.message); });
  platform::set_log_quiet(true);
  dump_ui_tree(*root, 0);
  platform::set_log_sink({});
  platform::set_log_quiet(false);
  // Each level indents by two spaces, a missing id or class is left out, and the text node puts
  // its text before the box and closes its tag on the same line.
  EXPECT_EQ(lines, (std::vector<std::string>{"<UIRoot> [0,0 640x360]", "  <UIPanel id=\"top\" class=\"hud bar\"> [0,0 640x40]",
                                             "    <UIText>Score [0,0 640x0]</UIText>"}));
}

}  // namespace
}  // namespace game
