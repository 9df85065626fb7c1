// The style sheets of a document load: links after their imports, each file
// once, style blocks last, paths outside the project refused, the theme
// lookup, and the files the root records.
#include <gtest/gtest.h>

#include "testkit/log_capture.h"
#include "ui/document/document_styles.h"
#include "ui_document_test_support.h"

namespace game {
namespace {

using namespace ui_doc_test;

// Lists the sheets in load order. A style block has no file, so it shows up as an empty string.
std::vector<std::string> sheet_sources(const UIRoot& root) {
  std::vector<std::string> out;
  for (const CssStylesheet& s : root.stylesheets) out.push_back(s.source);
  return out;
}

TEST(DocumentStyles, SheetOrderWithImportsCyclesAndBlocks) {
  ProjectDir project;
  project.write("ui/a.css", "@import \"b.css\";\n.a { color: red }");
  project.write("ui/b.css", "@import \"a.css\";\n.b { color: blue }");
  project.write("ui/c.css", ".c { width: 1px }");
  project.write("ui/styles/d.css", "@import \"../c.css\"; .d {}");
  DiagnosticsSink sink;
  testkit::LogCapture log;
  // The rel value must be exactly "stylesheet": the two links to c.css, one capitalised and one
  // with a second word, load nothing. That is why c.css first appears through the import in d.css,
  // under the path built from that sheet's folder.
  std::unique_ptr<UIRoot> root = HtmlLoader::load(
      "<html><head><link rel='stylesheet' href='b.css'><link rel='stylesheet' href='a.css'>"
      "<link rel='Stylesheet' href='c.css'><link rel='stylesheet preload' href='c.css'>"
      "<style>@import 'c.css'; .block { color: red }</style></head>"
      "<body class='a'><link rel='stylesheet' href='styles/d.css'><style>.late {}</style><p>x</p></body></html>",
      "ui/doc.html");
  ASSERT_TRUE(root);
  // b imports a, which imports b again (skipped): a comes first. Linking a
  // afterwards does nothing; d imports c, which comes before it.
  EXPECT_EQ(sheet_sources(*root), (std::vector<std::string>{"ui/a.css", "ui/b.css", "ui/styles/../c.css",
                                                             "ui/styles/d.css", "", ""}));
  // Only files are recorded, so the two style blocks leave no entry here. Paths are joined but not
  // normalised, which keeps the "..".
  EXPECT_EQ(root->source_files, (std::vector<std::string>{"ui/a.css", "ui/b.css", "ui/styles/../c.css",
                                                           "ui/styles/d.css"}));
  EXPECT_EQ(root->child_count(), 1u);  // link and style in the body make no nodes
  EXPECT_TRUE(sink.all_sheet_failures().empty());
  EXPECT_FALSE(log.contains("failed to read CSS"));
  // Index 4 is the head's block, after the four files; the body's block is 5. Its single rule is
  // .block.
  EXPECT_EQ(root->stylesheets[4].rules.size(), 1u);  // the block's @import is not followed
}

TEST(DocumentStyles, AnUnreadableSheetIsReportedOnceAndTheRestLoads) {
  ProjectDir project;
  project.write("ui/a.css", "@import \"missing.css\"; .a {}");
  DiagnosticsSink sink;
  testkit::LogCapture log;
  // missing.css is asked for three times: by the first link, by the import in a.css and by the
  // last link. The failure is remembered, so it yields one log line and one sink entry, and a.css
  // still loads without its import.
  std::unique_ptr<UIRoot> root = HtmlLoader::load(
      "<head><link rel='stylesheet' href='missing.css'><link rel='stylesheet' href='a.css'>"
      "<link rel='stylesheet' href='missing.css'></head><body></body>",
      "ui/doc.html");
  ASSERT_TRUE(root);
  EXPECT_EQ(sheet_sources(*root), (std::vector<std::string>{"ui/a.css"}));
  EXPECT_EQ(log.count("HtmlLoader: failed to read CSS 'ui/missing.css'"), 1);
  EXPECT_EQ(sink.all_sheet_failures(), (std::vector<std::string>{"ui/missing.css"}));
}

TEST(DocumentStyles, PathsOutsideTheProjectAreNotRead) {
  ProjectDir project;
  testkit::TempDir outside;
  outside.write("secret.css", ".s { color: red }");
  // The absolute path is used both as a link and as the import in a.css, yet it is expected in the
  // log once.
  const std::string abs = (std::filesystem::canonical(outside.path()) / "secret.css").string();
  project.write("ui/a.css", "@import \"" + abs + "\"; .a {}");
  DiagnosticsSink sink;
  testkit::LogCapture log;
  std::unique_ptr<UIRoot> root = HtmlLoader::load(
      "<head><link rel='stylesheet' href='" + abs + "'><link rel='stylesheet' href='../../x.css'>"
      "<link rel='stylesheet' href='a.css'></head><body></body>",
      "ui/doc.html");
  ASSERT_TRUE(root);
  EXPECT_EQ(sheet_sources(*root), (std::vector<std::string>{"ui/a.css"}));
  EXPECT_EQ(log.count("HtmlLoader: failed to read CSS '" + abs + "'"), 1);
  // From ui/, the first ".." reaches the project folder and the second leaves it.
  EXPECT_EQ(log.count("HtmlLoader: failed to read CSS 'ui/../../x.css'"), 1);
  EXPECT_EQ(sink.all_sheet_failures().size(), 2u);
  // An absolute path inside the project reads.
  project.write("ui/in.css", ".in {}");
  // root() ends in a slash, so the relative part is appended directly.
  root = HtmlLoader::load("<head><link rel='stylesheet' href='" + project.root() + "ui/in.css'></head>", "ui/d.html");
  EXPECT_EQ(root->stylesheets.size(), 1u);
}

TEST(DocumentStyles, HrefResolutionAndThemeCandidates) {
  // The folder may end in a slash or not. An absolute href ignores the folder, an empty href stays
  // empty, and dot segments are kept as written.
  EXPECT_EQ(resolve_stylesheet_href("ui", "a.css"), "ui/a.css");
  EXPECT_EQ(resolve_stylesheet_href("ui/", "a.css"), "ui/a.css");
  EXPECT_EQ(resolve_stylesheet_href("ui", "/abs.css"), "/abs.css");
  EXPECT_EQ(resolve_stylesheet_href("", "a.css"), "a.css");
  EXPECT_EQ(resolve_stylesheet_href("ui", ""), "");
  EXPECT_EQ(resolve_stylesheet_href("ui", "../x/./a.css"), "ui/../x/./a.css");
  using V = std::vector<std::string>;
  // The folder itself comes first, then its parent if it has one: "/proj/ui" gives two candidates
  // and does not go on to "/". A relative "ui" stops at itself, so the bare file name is not
  // tried.
  EXPECT_EQ(theme_config_candidates(""), V{});
  EXPECT_EQ(theme_config_candidates("ui"), V{"ui/tailwind.config.json"});
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments;
  // lists of one element do without.
  EXPECT_EQ(theme_config_candidates("ui/screens"), (V{"ui/screens/tailwind.config.json", "ui/tailwind.config.json"}));
  EXPECT_EQ(theme_config_candidates("/proj/ui"), (V{"/proj/ui/tailwind.config.json", "/proj/tailwind.config.json"}));
  EXPECT_EQ(theme_config_candidates("/ui"), (V{"/ui/tailwind.config.json", "/tailwind.config.json"}));
}

TEST(DocumentStyles, TheNearestThemeConfigIsRecordedAndTheLookupStopsAtTheProject) {
  ProjectDir project;
  project.write("ui/tailwind.config.json", "{}");
  project.write("ui/screens/menu.html", "<body></body>");
  std::unique_ptr<UIRoot> root = HtmlLoader::load("<body></body>", "ui/screens/menu.html");
  // ui/screens has no config yet, so the one in its parent folder is found.
  EXPECT_EQ(root->source_files, (std::vector<std::string>{"ui/tailwind.config.json"}));
  project.write("ui/screens/tailwind.config.json", "{}");
  root = HtmlLoader::load("<body></body>", "ui/screens/menu.html");
  // The nearer config ends the lookup: the one in ui/ still exists but is no longer recorded.
  EXPECT_EQ(root->source_files, (std::vector<std::string>{"ui/screens/tailwind.config.json"}));
  // A document path without "/" looks for no config.
  project.write("tailwind.config.json", "{}");
  root = HtmlLoader::load("<body></body>", "menu.html");
  EXPECT_TRUE(root->source_files.empty());
  // At the project root, the folder above it is not searched.
  std::filesystem::remove(project.root() + "tailwind.config.json");
  // The root ends in a slash, so the first parent_path only drops that slash and the second moves
  // up: "/tmp/p/" becomes "/tmp/p", then "/tmp".
  const std::string above = std::filesystem::path(project.root()).parent_path().parent_path().string();
  root = HtmlLoader::load("<body></body>", project.root() + "menu.html");
  // rfind with position 0 matches only at the start, which makes this a prefix test. The loop
  // names the offending file; the check after it is the stricter one.
  for (const std::string& f : root->source_files) EXPECT_EQ(f.rfind(above + "/tailwind", 0), std::string::npos) << f;
  EXPECT_TRUE(root->source_files.empty());
}

TEST(DocumentStyles, LoadFileReadsThroughTheAssetSources) {
  ProjectDir project;
  project.write("ui/hud.html", "<head><link rel='stylesheet' href='hud.css'></head><body><p id='s'>1</p></body>");
  project.write("ui/hud.css", "#s { color: #00ff00 }");
  std::unique_ptr<UIRoot> root = HtmlLoader::load_file("ui/hud.html");
  ASSERT_TRUE(root);
  // The cast is unchecked and relies on the paragraph being the first child, since the link in the
  // head makes no node.
  auto* p = static_cast<UINode*>(root->child(0));
  ASSERT_TRUE(p->style.color);
  // Full green shows that hud.css was found beside the document and its id rule applied.
  EXPECT_FLOAT_EQ(p->style.color->g, 1.0f);
  testkit::LogCapture log;
  // A document that cannot be read gives a null root and one log line, so callers must check the
  // result before using it.
  EXPECT_EQ(HtmlLoader::load_file("ui/none.html"), nullptr);
  EXPECT_EQ(log.count("HtmlLoader: failed to read ui/none.html"), 1);
}

}  // namespace
}  // namespace game
