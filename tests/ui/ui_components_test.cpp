// UI components: the components directory, the text passes (self-closing
// tags, the quick tag test, prop placeholders), expansion over a small
// project (markers, props, slots, manifests, the cycle chain, the depth
// limit, SVG letter case) and taking the one root of a spawned component.
#include "ui/ui_components.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "testkit/log_capture.h"
#include "testkit/temp_dir.h"
#include "ui/document/html_loader.h"
#include "ui/ui_widgets.h"

namespace game {
namespace {

// Checks the component passes first as functions from string to string, in tables of input and
// expected output, then over a project written to a temporary directory. There the fixture points
// asset lookup at the directory, and a test either expands a document to text, where the markers
// and filled slots can be read, or loads it and walks the nodes made from that text. Failures show
// in the return value and in the captured log, so a test that counts messages over several runs
// clears the log between them.
TEST(UiComponents, ComponentsDirectoryFollowsThePathUnchanged) {
  struct Case {
    const char* path;
    const char* dir;
  };
  // A path with "/ui/" is cut after the last one and gets "components". Without it the file's own
  // directory is used, and a path that has no directory falls back to "ui/components".
  const Case cases[] = {
      {"/home/me/game/ui/screens/menu.html", "/home/me/game/ui/components"},
      {"/a/ui/b/ui/c/menu.html", "/a/ui/b/ui/components"},  // the last "/ui/"
      {"ui/screens/menu.html", "ui/screens/components"},    // no "/ui/" in a project-relative path
      {"ui/menu.html", "ui/components"},
      {"menu.html", "ui/components"},
      {"/menu.html", "ui/components"},
      {"", "ui/components"},
  };
  for (const Case& c : cases) EXPECT_EQ(components_dir_for(c.path), c.dir) << c.path;
}

TEST(UiComponents, CustomElementNames) {
  // A name needs at least one hyphen, at any place, and otherwise only lowercase letters and
  // digits.
  for (const char* yes : {"my-card", "a-", "-a", "x-1-y", "health-bar2"})
    EXPECT_TRUE(is_custom_element_name(yes)) << yes;
  // "My-Card" fails although a capitalised tag does find its component, so a tag name has to be
  // lowercased before it can pass here.
  for (const char* no : {"", "card", "my_card", "my:card", "My-Card", "x y-z", "x.y-z"})
    EXPECT_FALSE(is_custom_element_name(no)) << no;
}

TEST(UiComponents, SelfClosingTagsBecomeOpenAndClose) {
  struct Case {
    const char* in;
    // Whether slot tags are expanded as well. Component markup needs this; in a document "<slot/>"
    // stays as written.
    bool slots;
    const char* out;
  };
  // Only the slash is removed: a blank before it stays, and the opening tag keeps its letter case
  // while the added closing tag is lowercase. A "/>" inside quotes does not end the tag, and a tag
  // that never closes is copied unchanged.
  const Case cases[] = {
      {"<my-card/>", false, "<my-card></my-card>"},
      {"<my-card title='a' />", false, "<my-card title='a' ></my-card>"},
      {"<My-Card/>", false, "<My-Card></my-card>"},
      {"<my-card a=\"/>\" b='>'/><p>", false, "<my-card a=\"/>\" b='>'></my-card><p>"},
      {"<div/><br/>", false, "<div/><br/>"},
      {"<my_card/>", false, "<my_card/>"},
      {"< my-card/>", false, "< my-card/>"},
      {"<!-- <my-card/> -->", false, "<!-- <my-card></my-card> -->"},  // a text pass: comments too
      {"<slot/>", false, "<slot/>"},
      {"<slot/><SLOT />", true, "<slot></slot><SLOT ></slot>"},
      {"<my-card", false, "<my-card"},
      {"a < b <my-card x='1", false, "a < b <my-card x='1"},
      {"<", false, "<"},
      {"<my-card></my-card>", false, "<my-card></my-card>"},
  };
  for (const Case& c : cases) EXPECT_EQ(expand_self_closing_tags(c.in, c.slots), c.out) << c.in;
}

TEST(UiComponents, QuickTagTest) {
  EXPECT_TRUE(has_custom_element_tag("<body><health-bar></health-bar></body>"));
  EXPECT_TRUE(has_custom_element_tag("<Health-Bar>"));
  // The hyphen has to be in the name directly after "<". Here it occurs only in an attribute value
  // and in loose text.
  EXPECT_FALSE(has_custom_element_tag("<body><div class='a-b'>a-b</div></body>"));
  // "</", "<!" and "<?" do not open an element, whatever name follows.
  EXPECT_FALSE(has_custom_element_tag("</health-bar><!health-bar><?x-y>"));
  EXPECT_FALSE(has_custom_element_tag("<my_card><slot></slot>"));
}

TEST(UiComponents, PropPlaceholders) {
  // The title holds the four characters that have to be escaped, so a value can neither close an
  // attribute nor open a tag where it is inserted.
  const std::map<std::string, std::string> props{{"title", "a\"<b>&"}, {"n", "3"}};
  struct Case {
    const char* in;
    const char* out;
  };
  // Blanks, tabs and line breaks around a key are trimmed, an unknown key gives an empty string,
  // and a placeholder without its closing braces is copied as text. In "{{{n}}}" the first "}}"
  // ends the placeholder, which leaves one brace over.
  const Case cases[] = {
      {"<h1>{{title}}</h1>", "<h1>a&quot;&lt;b&gt;&amp;</h1>"},
      {"{{ n }}{{\tn\n}}", "33"},
      {"[{{missing}}]", "[]"},
      {"{{n}} and {{ title", "3 and {{ title"},
      {"}} {{n}", "}} {{n}"},
      {"{{{n}}}", "}"},  // the key is "{n": no nesting, no escape
      {"plain", "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(substitute_props(c.in, props), c.out) << c.in;
}

// Gives each test its own directory of small components and its own log. The components are chosen
// so that each one shows a single rule: markers, slots, cycles, nesting, head elements, letter
// case or depth.
class UiComponentProject : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keeps the result independent of the environment the tests are started in.
    unsetenv(kAssetOverrideEnv);
    // Resolves symbolic links in the temporary path. The slash is added because the canonical path
    // of a directory ends without one.
    root_ = std::filesystem::canonical(dir_.path()).string() + "/";
    set_project_roots({.project = root_, .base = ""});
    // The resolver is one instance for the whole process, so its roots are set again for every
    // test's new directory.
    AssetResolver::instance().set_roots({}, {}, {root_});
    // The body has two elements on purpose: the first becomes the component's root and gets the
    // markers, the second follows it into the document without them.
    component("my-card",
              "<div class=\"card {{ class }}\" data-ref=\"card\"><h1 id=\"title\">{{ title }}</h1>"
              "<slot>fallback</slot></div>\n<p id=\"after-root\">x</p>");
    dir_.write("ui/components/my-card.luau", "return {}");
    component("two-slots", "<div id=\"twin\"><section><slot/></section><aside><slot/></aside></div>");
    // This component uses itself, and the two below use each other, for cycles of one and two
    // files.
    component("self-loop", "<div><self-loop/></div>");
    component("ping-a", "<div><ping-b/></div>");
    component("ping-b", "<span><ping-a/></span>");
    // Hands its own slot on as a child of another component, the case in which the slot is not
    // filled.
    component("outer-box", "<div id=\"outer\"><inner-box><slot></slot></inner-box></div>");
    component("inner-box", "<section id=\"inner\"><slot></slot></section>");
    // The root element is itself a component, and the title has to pass through two sets of
    // placeholders.
    component("wrap-card", "<my-card title=\"{{ title }}\"></my-card>");
    component("styled-x", "<style>.s{color:red}</style><div id=\"styled\" class=\"s\"></div>");
    component("icon-x",
              "<div><svg viewBox=\"0 0 4 4\"><defs><linearGradient id=\"g\"><stop offset=\"0\"/>"
              "</linearGradient><clipPath id=\"c\"></clipPath></defs><rect fill=\"url(#g)\"/></svg></div>");
    // Makes 17 components, each holding the next, with lvl-16 ending the chain in plain text.
    // Starting at lvl-0 goes one level past the limit of 16; starting at lvl-1 just fits.
    for (int i = 0; i <= 16; ++i) {
      const std::string inner = i < 16 ? "<lvl-" + std::to_string(i + 1) + "/>" : std::string("<b>deep</b>");
      component("lvl-" + std::to_string(i), "<div>" + inner + "</div>");
    }
  }
  void component(const std::string& name, const std::string& markup) {
    dir_.write("ui/components/" + name + ".html", markup);
  }
  static std::string doc(const std::string& inner) { return "<html><head></head><body>" + inner + "</body></html>"; }
  // The expanded text, or "<failed>".
  std::string expand(const std::string& inner, std::vector<std::string>* files = nullptr) {
    std::string out;
    // The document path decides where components are looked up: "ui/hud.html" leads to
    // "ui/components", the directory that component() writes to.
    if (!HtmlLoader::expand_components_in(doc(inner), "ui/hud.html", out, files)) return "<failed>";
    return out;
  }
  // Gives null if child i is a plain scene node. The index counts all children, not just UI nodes.
  static UINode* ui_child(Node* n, size_t i) { return dynamic_cast<UINode*>(n->child(i)); }

  testkit::TempDir dir_;
  std::string root_;
  testkit::LogCapture log_;
};

TEST_F(UiComponentProject, ADocumentWithoutComponentsIsLeftAlone) {
  const std::string text = "<!doctype html><body><!-- kept --><div a-b='x'>a-b</div><br/></body>";
  std::string out;
  // Starts with an entry to show that the list is left untouched, not cleared, when there is
  // nothing to expand.
  std::vector<std::string> files{"unchanged"};
  ASSERT_TRUE(HtmlLoader::expand_components_in(text, "ui/hud.html", out, &files));
  EXPECT_EQ(out, text);
  EXPECT_EQ(files, std::vector<std::string>{"unchanged"});
}

TEST_F(UiComponentProject, TheRootCarriesMarkersAndTheRestOfTheBodyFollows) {
  std::vector<std::string> files;
  const std::string out = expand("<my-card title='He said \"hi\"' class=\"big\"/><p id=\"sibling\">s</p>", &files);
  // The class prop lands where {{ class }} stands, and the markers come after the root's own
  // attributes.
  EXPECT_NE(out.find("<div class=\"card big\" data-ref=\"card\" __component=\"my-card\" __component_root=\"1\""),
            std::string::npos)
      << out;
  // The title was written in single quotes with bare double quotes inside. The marker uses double
  // quotes, so they must become &quot; or the value would end early; after loading, the attribute
  // reads as plain text again.
  EXPECT_NE(out.find("__prop_title=\"He said &quot;hi&quot;\""), std::string::npos) << out;
  EXPECT_NE(out.find("__prop_class=\"big\""), std::string::npos) << out;
  EXPECT_EQ(out.find("fallback"), std::string::npos) << "a slot's own content is never shown";
  // The script beside the markup is reported too, after the markup file.
  EXPECT_EQ(files, (std::vector<std::string>{"ui/components/my-card.html", "ui/components/my-card.luau"}));

  std::unique_ptr<UIRoot> root =
      HtmlLoader::load(doc("<my-card title='He said \"hi\"' class=\"big\"/><p id=\"sibling\">s</p>"), "ui/hud.html");
  ASSERT_TRUE(root);
  ASSERT_EQ(root->child_count(), 3u) << "the card, the markup's second element, the document's sibling";
  UINode* card = ui_child(root.get(), 0);
  EXPECT_EQ(*card->find_attribute("__component"), "my-card");
  EXPECT_EQ(*card->find_attribute("__prop_title"), "He said \"hi\"");
  EXPECT_EQ(card->classes, (std::vector<std::string>{"card", "big"})) << "class reaches the root by its placeholder";
  EXPECT_EQ(ui_child(card, 0)->text, "He said \"hi\"");
  EXPECT_EQ(*ui_child(root.get(), 1)->find_attribute("id"), "after-root");
  // Only the first element carries markers, although this one comes from the same component file.
  EXPECT_EQ(ui_child(root.get(), 1)->find_attribute("__component"), nullptr);
  EXPECT_EQ(*ui_child(root.get(), 2)->find_attribute("id"), "sibling");
  EXPECT_EQ(root->source_files, (std::vector<std::string>{"ui/components/my-card.html", "ui/components/my-card.luau"}));
}

TEST_F(UiComponentProject, SlotsTakeTheChildren) {
  // Two slots each get a copy; without children every slot disappears.
  std::string out = expand("<two-slots><em>A</em> &amp; b</two-slots>");
  // The entity is still "&amp;" in both copies, neither decoded nor escaped a second time.
  EXPECT_NE(out.find("<section><em>A</em> &amp; b</section><aside><em>A</em> &amp; b</aside>"), std::string::npos)
      << out;
  out = expand("<two-slots></two-slots>");
  EXPECT_NE(out.find("<section></section><aside></aside>"), std::string::npos) << out;
  // A slot among a nested component's children is not filled: it reaches the
  // document as an element of its own.
  out = expand("<outer-box><b>given</b></outer-box>");
  EXPECT_NE(out.find("<section id=\"inner\" __component=\"inner-box\" __component_root=\"1\"><slot></slot></section>"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("given"), std::string::npos) << out;
  // Slots outside component markup are ordinary (unsupported) elements.
  EXPECT_EQ(expand("<slot/><my-card/>").find("<slot></slot>"), std::string::npos);
}

TEST_F(UiComponentProject, ComponentsInsideComponentsAndTheirRoots) {
  // A root that is itself a component carries the inner component's markers.
  const std::string out = expand("<wrap-card title=\"T\"></wrap-card>");
  EXPECT_NE(out.find("__component=\"my-card\""), std::string::npos) << out;
  // One element can name only one component, and the inner name is the one that stays.
  EXPECT_EQ(out.find("__component=\"wrap-card\""), std::string::npos) << out;
  EXPECT_NE(out.find("<h1 id=\"title\">T</h1>"), std::string::npos) << out;
  // A capitalised tag names the lowercased file; "_" is no component.
  std::unique_ptr<UIRoot> root =
      HtmlLoader::load(doc("<My-Card title='x'></My-Card><my_card></my_card>"), "ui/hud.html");
  ASSERT_TRUE(root);
  // The card brings two elements, so <my_card> is the third child, at index 2.
  ASSERT_EQ(root->child_count(), 3u);
  EXPECT_EQ(*ui_child(root.get(), 0)->find_attribute("__component"), "my-card");
  EXPECT_EQ(ui_child(root.get(), 2)->find_attribute("__component"), nullptr);
  // Head elements of a component's markup are not part of it.
  root = HtmlLoader::load(doc("<styled-x></styled-x>"), "ui/hud.html");
  ASSERT_TRUE(root);
  // The style element of the component must not turn up as a second child.
  ASSERT_EQ(root->child_count(), 1u);
  EXPECT_EQ(*ui_child(root.get(), 0)->find_attribute("id"), "styled");
}

TEST_F(UiComponentProject, FailuresFailTheWholeLoad) {
  struct Case {
    const char* inner;
    const char* message;
  };
  // A cycle is reported as the chain of files from the first one entered to the one that repeats.
  // In the last case lvl-0 is at depth 0, so lvl-16 would be at depth 16, which the limit no
  // longer admits.
  const Case cases[] = {
      {"<self-loop/>",
       "HtmlLoader: cyclic component reference detected: ui/components/self-loop.html -> "
       "ui/components/self-loop.html"},
      {"<ping-a/>",
       "HtmlLoader: cyclic component reference detected: ui/components/ping-a.html -> ui/components/ping-b.html -> "
       "ui/components/ping-a.html"},
      {"<div><no-such-thing a='1'/></div>",
       "HtmlLoader: unknown component <no-such-thing>; expected 'ui/components/no-such-thing.html'"},
      {"<lvl-0/>", "HtmlLoader: component expansion exceeded depth limit 16 at <lvl-16>"},
  };
  for (const Case& c : cases) {
    // Each message has to come from its own case, not from the one before.
    log_.clear();
    EXPECT_EQ(HtmlLoader::load(doc(c.inner), "ui/hud.html"), nullptr) << c.inner;
    EXPECT_TRUE(log_.contains(c.message)) << c.inner;
    EXPECT_TRUE(log_.contains("HtmlLoader: component expansion failed for ui/hud.html")) << c.inner;
  }
  // Two slots double the children at every level of the document: the
  // expansion stops at its size limit instead of running out of memory.
  std::string doubling;
  // Every level doubles what it encloses, so 40 levels would give 2^40 copies of the "x". The
  // limit of 16777216 is 2^24, reached after at most 24 doublings. The nesting is in the document,
  // not in component files, so the depth limit does not step in.
  for (int i = 0; i < 40; ++i) doubling += "<two-slots>";
  doubling += "x";
  for (int i = 0; i < 40; ++i) doubling += "</two-slots>";
  log_.clear();
  EXPECT_EQ(HtmlLoader::load(doc(doubling), "ui/hud.html"), nullptr);
  // The message appears once, not once for each level that is abandoned.
  EXPECT_EQ(log_.count("HtmlLoader: component expansion of ui/hud.html grew past 16777216 bytes"), 1);
  // Sixteen levels (depths 0 to 15) expand.
  std::unique_ptr<UIRoot> root = HtmlLoader::load(doc("<lvl-1/>"), "ui/hud.html");
  ASSERT_TRUE(root);
  Node* n = root.get();
  int levels = 0;
  // Each component root is the first child of the one above, so the walk goes down until it meets
  // the <b>, which has no marker. n then stands on the innermost root.
  while (n->child_count() > 0 && ui_child(n, 0)->find_attribute("__component")) {
    n = n->child(0);
    ++levels;
  }
  EXPECT_EQ(levels, 16);
  EXPECT_EQ(ui_child(n, 0)->text, "deep");
}

TEST_F(UiComponentProject, ManifestPropsDefaultsAndWarnings) {
  component("stat-box",
            "<div id=\"box\" data-a=\"{{label}}\" data-n=\"{{count}}\" data-on=\"{{on}}\" "
            "data-r=\"{{ratio}}\" data-s=\"{{scale}}\"></div>");
  // Strings, integers and booleans are accepted as defaults, and 3 and true become text. The
  // number 1.5 is refused and leaves its placeholder empty, while the string "1.5" goes through.
  // "bare" has no default at all.
  dir_.write("ui/components/stat-box.component.json",
             R"({"props": {"label": {"default": "L"}, "count": {"default": 3}, "on": {"default": true},
                 "ratio": {"default": 1.5}, "scale": {"default": "1.5"}, "none": {"default": null}, "bare": 1},
                 "events": {"picked": {}}})");
  std::vector<std::string> files;
  // The first use overrides one default and passes two names that are not props; the second passes
  // nothing.
  const std::string out = expand("<stat-box label=\"mine\" bogus=\"1\" picked=\"x\"></stat-box><stat-box/>", &files);
  EXPECT_NE(out.find("data-a=\"mine\" data-n=\"3\" data-on=\"true\" data-r=\"\" data-s=\"1.5\""), std::string::npos)
      << out;
  EXPECT_NE(out.find("data-a=\"L\""), std::string::npos) << "the second use takes the default";
  EXPECT_EQ(out.find("__prop_count"), std::string::npos) << "defaults get no marker";
  EXPECT_EQ(log_.count("HtmlLoader: component 'stat-box' received unknown prop 'bogus'"), 1);
  // "label" is known as a prop and "picked" as an event, so neither counts as unknown.
  EXPECT_EQ(log_.count("received unknown prop 'label'") + log_.count("received unknown prop 'picked'"), 0);
  // Read once per run, however often the component is used.
  EXPECT_EQ(log_.count("HtmlLoader: component manifest '" + std::string("ui/components/stat-box.component.json") +
                       "': prop 'ratio' default must be string/integer/bool (got number; write decimals as a "
                       "string) — ignored"),
            1);
  EXPECT_EQ(log_.count("prop 'none' default must be string/integer/bool (got null;"), 1);
  // The manifest is listed as a source file although it contributes no markup. No script is
  // listed, since this component has none.
  EXPECT_EQ(files, (std::vector<std::string>{"ui/components/stat-box.html", "ui/components/stat-box.component.json"}));

  // A broken manifest warns; the expansion goes on without it (no prop is unknown).
  log_.clear();
  // The JSON breaks off in the middle, so parsing itself fails, unlike the well-formed values of
  // the wrong type further down.
  dir_.write("ui/components/stat-box.component.json", "{\"props\": ");
  EXPECT_NE(expand("<stat-box bogus=\"1\"></stat-box>"), "<failed>");
  EXPECT_TRUE(
      log_.contains("HtmlLoader: component manifest parse failed in 'ui/components/stat-box.component.json': "));
  EXPECT_FALSE(log_.contains("unknown prop"));
  // Valid JSON that is not an object warns the same way and declares nothing.
  for (const auto& [text, type] : {std::pair{"[]", "array"}, std::pair{"42", "number"}, std::pair{"null", "null"}}) {
    log_.clear();
    // The next expansion reads the rewritten file, so a manifest is not carried over from one run
    // to another.
    dir_.write("ui/components/stat-box.component.json", text);
    EXPECT_NE(expand("<stat-box bogus=\"1\"></stat-box>"), "<failed>");
    EXPECT_EQ(log_.count(std::string("HtmlLoader: component manifest 'ui/components/stat-box.component.json': must be "
                                     "a JSON object (got ") +
                         type + ") — ignored"),
              1)
        << text;
    EXPECT_FALSE(log_.contains("unknown prop"));
  }
  // A manifest without a "props" or "events" object declares nothing.
  log_.clear();
  // Both keys exist but hold the wrong type. They are passed over, and with nothing declared no
  // prop can be reported as unknown.
  dir_.write("ui/components/stat-box.component.json", R"({"props": [1], "events": "x"})");
  EXPECT_NE(expand("<stat-box bogus=\"1\"></stat-box>"), "<failed>");
  EXPECT_FALSE(log_.contains("unknown prop"));
}

TEST_F(UiComponentProject, InlineSvgInsideAComponentKeepsItsLetterCase) {
  const std::string out = expand("<icon-x></icon-x>");
  // SVG names are case-sensitive while HTML tag names are not, so the expansion must write
  // linearGradient and clipPath as they were given. The self-closed stop comes out as a pair of
  // tags.
  EXPECT_NE(out.find("<linearGradient id=\"g\"><stop offset=\"0\"></stop></linearGradient><clipPath id=\"c\">"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("<svg viewBox=\"0 0 4 4\">"), std::string::npos) << out;
  std::unique_ptr<UIRoot> root = HtmlLoader::load(doc("<icon-x></icon-x>"), "ui/hud.html");
  ASSERT_TRUE(root);
  // The inline svg becomes a single image node that keeps its markup as text, which is where the
  // letter case has to survive loading.
  auto* image = dynamic_cast<UIImage*>(ui_child(root.get(), 0)->child(0));
  ASSERT_TRUE(image);
  EXPECT_NE(image->svg_source.find("<linearGradient"), std::string::npos) << image->svg_source;
  EXPECT_NE(image->svg_source.find("<clipPath"), std::string::npos) << image->svg_source;
}

TEST_F(UiComponentProject, TakingTheOneRoot) {
  std::string error;
  // A null document is a valid argument and is reported through the error text, like the other
  // refusals below.
  EXPECT_EQ(take_component_root(nullptr, "x-y", error), nullptr);
  EXPECT_EQ(error, "parse returned null");
  EXPECT_EQ(take_component_root(std::make_unique<UIRoot>(), "x-y", error), nullptr);
  EXPECT_EQ(error, "component has no root UI node");
  EXPECT_EQ(take_component_root(HtmlLoader::load(doc("<div></div><p>x</p>"), "ui/x.html"), "x-y", error), nullptr);
  EXPECT_EQ(error, "component 'x-y' must expand to exactly one root UI node");
  // Loose text is no element.
  EXPECT_EQ(take_component_root(HtmlLoader::load(doc("just text"), "ui/x.html"), "x-y", error), nullptr);
  EXPECT_EQ(error, "component root is not a UI node");
  auto holder = std::make_unique<UIRoot>();
  // A plain scene node is the only child, so there is something below the root but nothing that
  // can serve as a component.
  holder->add_child(std::make_unique<Node>("plain"));
  EXPECT_EQ(take_component_root(std::move(holder), "x-y", error), nullptr);
  EXPECT_EQ(error, "component root is not a UI node");
  // Success writes no message, so the text of the previous refusal has to be removed by hand
  // before the last check.
  error.clear();
  // The blanks around the div do not count as further roots.
  std::unique_ptr<UINode> root =
      take_component_root(HtmlLoader::load(doc(" <div id='one'></div> "), "ui/x.html"), "x-y", error);
  ASSERT_TRUE(root);
  // The document was a temporary and is already destroyed, so the node must have been detached
  // from it and now belongs to the caller alone.
  EXPECT_EQ(root->parent(), nullptr);
  EXPECT_EQ(*root->find_attribute("id"), "one");
  EXPECT_EQ(error, "");
}

}  // namespace
}  // namespace game
