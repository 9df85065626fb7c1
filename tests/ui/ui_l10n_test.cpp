// Localised UI texts: data-l10n-id and data-l10n-args through a registry of
// two locales, across UI and other nodes, the argument cases and their error
// line, a locale change reaching every open document before the scripts'
// callbacks, and the layout-override invalidation below inline and grid
// containers.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "scene/node.h"
#include "testkit/log_capture.h"
#include "testkit/temp_dir.h"
#include "text/l10n/locale_registry.h"
#include "ui/document/ui_l10n.h"
#include "ui/ui_widgets.h"
#include "ui_test_tree.h"

namespace game {
namespace {

using namespace ui_test;

// The keys carry no prefix here: the tests ask for "hud.title" or "hud.greet" because SetUp writes
// this text to locale/hud.json, so renaming that file would break the ids below.
constexpr const char* kCatalogue = R"({
  "greet": { "en": "Hello {name}", "fr": "Bonjour {name}" },
  "title": { "en": "Menu", "fr": "Carte" },
  "coins": { "en": "{n, plural, one {# coin} other {# coins}}", "fr": "{n, plural, one {# pièce} other {# pièces}}" },
  "price": { "en": "costs {p}", "fr": "coûte {p}" }
})";

// The port's lambdas capture nothing, so they reach the running test's vectors through these two
// pointers. SetUp points them at the fixture's members and TearDown sets them back to null; a
// callback outside that span would dereference null.
std::vector<std::string>* g_calls = nullptr;
std::vector<UINode*>* g_watched = nullptr;

// A script side that records, at each locale-changed call, what the watched
// nodes show.
const LocaleScriptPort kRecordingPort{
    [](lua_State*, int32_t) {},
    [](lua_State*, int32_t, const std::string& locale, std::string&) {
      std::string seen = "callback " + locale + ":";
      for (UINode* n : *g_watched) seen += " " + n->get_text();
      g_calls->push_back(seen);
      return true;
    },
    [](LocaleRegistry*) {},
};
// A non-null handle, not a real Lua state: the port's functions ignore it, and passing it to a Lua
// function would be undefined.
lua_State* const kState = reinterpret_cast<lua_State*>(&g_calls);

class UiL10n : public ::testing::Test {
 protected:
  // The order matters: the roots are set and both files written before initialize() reads them. A
  // failed ASSERT here makes gtest skip the test body but still run TearDown.
  void SetUp() override {
    unsetenv(kAssetOverrideEnv);
    root_ = std::filesystem::canonical(dir_.path()).string() + "/";
    set_project_roots({.project = root_, .base = ""});
    AssetResolver::instance().set_roots({}, {}, {root_});
    dir_.write("project.json", R"({"locale": {"source": "en", "supported": ["en", "fr"], "initial": "en"}})");
    dir_.write("locale/hud.json", kCatalogue);
    registry_.initialize(read_locale_block(root_ + "project.json"), "");
    ASSERT_TRUE(registry_.enabled());
    set_ui_locale_registry(&registry_);
    g_calls = &calls_;
    g_watched = &watched_;
  }
  // registry_, calls_ and watched_ die with the fixture, so the global pointers to them are
  // dropped here, before the next test can follow them.
  void TearDown() override {
    set_ui_locale_registry(nullptr);
    g_calls = nullptr;
    g_watched = nullptr;
  }

  // Adds a span whose text differs from the catalogue's, so a test can tell a node that was passed
  // over from one that was translated. A null args leaves the attribute out, while "" sets it to
  // an empty string. Nothing is translated until apply_l10n runs.
  static UINode* localised(UINode& parent, const char* key, const char* args = nullptr) {
    UINode* n = add(parent, {"span"});
    n->attributes["data-l10n-id"] = key;
    if (args) n->attributes["data-l10n-args"] = args;
    n->text = "as written";
    return n;
  }

  testkit::TempDir dir_;
  std::string root_;
  LocaleRegistry registry_;
  std::vector<std::string> calls_;
  std::vector<UINode*> watched_;
};

TEST_F(UiL10n, TheWalkReachesUiNodesThroughOtherNodes) {
  Node scene("scene");
  // A plain Node between the scene and the document: a walk that stopped at nodes of other kinds
  // would miss the title.
  auto* holder = scene.add_child(std::make_unique<Node>("holder"));
  auto doc = make_root({});
  UINode* title = localised(*doc, "hud.title");
  UINode* plain = add(*doc, {"span"});
  plain->text = "untouched";
  UINode* empty_key = localised(*doc, "");
  auto* root = static_cast<UIRoot*>(holder->add_child(std::move(doc)));
  // Cleared by hand so that the 1 expected below has to come from the walk having changed a text.
  root->needs_update = 0;
  UINode::apply_l10n(scene);
  EXPECT_EQ(title->text, "Menu");
  EXPECT_EQ(plain->text, "untouched");
  EXPECT_EQ(empty_key->text, "as written");
  EXPECT_EQ(root->needs_update, 1);  // the new text lays out again
  registry_.set_locale("fr");
  UINode::apply_l10n(scene);
  EXPECT_EQ(title->text, "Carte");
  // Without a registry, or with one that is not enabled, nothing changes.
  set_ui_locale_registry(nullptr);
  title->text = "mine";
  UINode::apply_l10n(scene);
  EXPECT_EQ(title->text, "mine");
  LocaleRegistry disabled;
  set_ui_locale_registry(&disabled);
  UINode::apply_l10n(scene);
  EXPECT_EQ(title->text, "mine");
}

TEST_F(UiL10n, ArgumentsComeFromAJsonObject) {
  auto doc = make_root({});
  // Nested deeper than any project file may be: not JSON either.
  const std::string deep = R"({"name": "Ada", "x": )" + std::string(300, '[') + std::string(300, ']') + "}";
  // The table below keeps bare pointers from c_str(), so both long strings are named locals that
  // outlive it. The 300 brackets are balanced, which leaves the depth as the reason to refuse
  // them.
  const std::string deep_error = "[l10n] data-l10n-id=hud.greet: data-l10n-args is not a JSON object: " + deep;
  // The error belongs to arguments that do not parse to an object. An object whose name is true or
  // null, or an empty attribute, gives the marker ⟦name⟧ in the text with no error line.
  struct Case {
    const char* key;
    const char* args;
    const char* text;
    const char* error;  // the one error line, or empty
  } cases[] = {
      {"hud.greet", R"({"name": "Ada", "count": 3})", "Hello Ada", ""},
      {"hud.coins", R"({"n": 3})", "3 coins", ""},
      {"hud.coins", R"({"n": 1})", "1 coin", ""},
      {"hud.price", R"({"p": 2.5})", "costs 2.5", ""},
      {"hud.greet", "", "Hello ⟦name⟧", ""},
      {"hud.greet", R"({"name": true})", "Hello ⟦name⟧", ""},
      {"hud.greet", R"({"name": null})", "Hello ⟦name⟧", ""},
      {"hud.greet", "[1]", "Hello ⟦name⟧", "[l10n] data-l10n-id=hud.greet: data-l10n-args is not a JSON object: [1]"},
      {"hud.greet", "\"Ada\"", "Hello ⟦name⟧", "[l10n] data-l10n-id=hud.greet: data-l10n-args is not a JSON object: \"Ada\""},
      {"hud.greet", "{name: 'Ada'}", "Hello ⟦name⟧",
       "[l10n] data-l10n-id=hud.greet: data-l10n-args is not a JSON object: {name: 'Ada'}"},
      {"hud.greet", R"({"name": "Ada" /* who */})", "Hello ⟦name⟧",
       "[l10n] data-l10n-id=hud.greet: data-l10n-args is not a JSON object: {\"name\": \"Ada\" /* who */}"},
      {"hud.greet", deep.c_str(), "Hello ⟦name⟧", deep_error.c_str()},
  };
  for (const Case& c : cases) {
    // Each case gets a new node and the walk starts at that node, so the bad arguments of earlier
    // nodes in the same document are not reported again into this case's log.
    UINode* n = localised(*doc, c.key, c.args);
    testkit::LogCapture log;
    UINode::apply_l10n(*n);
    EXPECT_EQ(n->text, c.text) << c.key << " " << c.args;
    const int errors = log.count("data-l10n-args is not a JSON object");
    if (*c.error) {
      EXPECT_EQ(errors, 1) << c.args;
      EXPECT_TRUE(log.contains(c.error)) << c.args;
    } else {
      EXPECT_EQ(errors, 0) << c.args;
    }
  }
}

// 18446744073709551615 is the largest unsigned 64-bit integer: it fits neither a signed one nor,
// exactly, a double, so its text comes out right only if the unsigned value is formatted as such.
TEST_F(UiL10n, TheArgumentLookupTakesStringsAndNumbersOnly) {
  const nlohmann::json args = nlohmann::json::parse(R"({"n": 3, "x": 2.5, "u": 18446744073709551615,
                                                        "s": "text", "b": false, "o": {}, "a": []})");
  l10n::ArgValue v;
  ASSERT_TRUE(l10n_arg_lookup(args, "n", v));
  EXPECT_TRUE(v.is_number);
  EXPECT_EQ(v.number, 3);
  EXPECT_EQ(v.text, "3");
  ASSERT_TRUE(l10n_arg_lookup(args, "x", v));
  EXPECT_EQ(v.text, "2.5");
  ASSERT_TRUE(l10n_arg_lookup(args, "u", v));
  EXPECT_EQ(v.text, "18446744073709551615");
  ASSERT_TRUE(l10n_arg_lookup(args, "s", v));
  EXPECT_FALSE(v.is_number);
  EXPECT_EQ(v.text, "text");
  for (const char* missing : {"b", "o", "a", "nope", "N"}) EXPECT_FALSE(l10n_arg_lookup(args, missing, v)) << missing;
}

TEST_F(UiL10n, ALocaleChangeReachesEveryOpenDocumentBeforeTheCallbacks) {
  Node scene("scene");
  for (int i = 0; i < 3; ++i) {
    auto doc = make_root({});
    // The raw pointers stay valid after the document is moved into the scene: moving the
    // unique_ptr changes the owner, not the nodes' addresses.
    watched_.push_back(localised(*doc, "hud.title"));
    auto* panel = add(*doc, {"div"});
    watched_.push_back(localised(*panel, "hud.greet", R"({"name": "Ada"})"));
    scene.add_child(std::move(doc));
  }
  registry_.attach_script(&kRecordingPort, kState);
  registry_.add_locale_callback(7, {});
  UINode::apply_l10n(scene);
  ASSERT_TRUE(registry_.set_locale("fr"));
  // The frame's order: the UI first, then the scripts, both seeing the new locale.
  if (registry_.take_locale_changed()) {
    // Swapped, these two calls would have the callback record "Menu Hello Ada", since the nodes
    // keep the English text from the first walk until this one.
    UINode::apply_l10n(scene);
    registry_.dispatch_locale_changed(kState);
  }
  EXPECT_EQ(calls_, std::vector<std::string>{"callback fr: Carte Bonjour Ada Carte Bonjour Ada Carte Bonjour Ada"});
}

TEST(UiLayoutOverrides, ContainersOfInlineRunsAndGridsZeroTheirDescendants) {
  auto root = make_root({});
  UINode* para = add(*root, {"p"});
  UINode* span = add(*para, {"span"});
  UINode* inner = add(*span, {"b"});
  UINode* grid = add(*root, {"div"});
  UINode* cell = add(*grid, {"div"});
  UINode* other = add(*root, {"div"});
  UINode* other_child = add(*other, {"div"});
  for (UINode* n : {para, span, inner, grid, cell, other, other_child}) {
    n->layout_override = {1, 2, 3, 4};
    n->has_layout_override = 1;
  }
  para->inline_layout_active = 1;
  grid->grid_layout_active = 1;
  // With false a node leaves its own box and clears below it only if one of the two flags is set.
  // The call is made on the three outer nodes alone, so inner, two levels down, shows that the
  // clearing goes to the bottom.
  for (UINode* n : {para, grid, other}) n->invalidate_layout_overrides(false);
  const std::array<float, 4> kept{1, 2, 3, 4}, zero{0, 0, 0, 0};
  EXPECT_EQ(para->layout_override, kept);  // the container keeps its own box
  EXPECT_EQ(grid->layout_override, kept);
  EXPECT_EQ(span->layout_override, zero);
  EXPECT_EQ(inner->layout_override, zero);
  EXPECT_EQ(cell->layout_override, zero);
  EXPECT_EQ(other_child->layout_override, kept);
  other->invalidate_layout_overrides(true);
  EXPECT_EQ(other->layout_override, zero);
  EXPECT_EQ(other_child->layout_override, zero);
}

}  // namespace
}  // namespace game
