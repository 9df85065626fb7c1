// Mutated documents never crash or hang the loader: random byte edits and
// spliced fragments of a document that uses every kind of element, and
// documents nested several times deeper than the loader builds (the parser's
// own cost grows with the square of the depth, so the depth stays moderate).
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "testkit/log_capture.h"
#include "testkit/temp_dir.h"
#include "ui/document/html_loader.h"

namespace game {
namespace {

const char* kSeed =
    "<!doctype html><html><head><title>t</title><style>.a{color:red} @import 'x.css';</style>"
    "<link rel='stylesheet' href='none.css'></head>"
    "<body screen z-index='3' pass-through-scene-input><div class='a overflow-auto' style='width:10px;"
    "background:url(i.png)'><p>Hello <b>world</b><br>next</p><button disabled> OK </button>"
    "<input type='range' min='0' max='10' step='0.5' value='3'><input type='checkbox' checked>"
    "<textarea>t</textarea><img src='a.png' alt='x'><svg viewBox='0 0 8 8' width='4px'><g><path d='M0 0'/>"
    "<text>&lt;</text></g></svg><template><span>t</span></template><my-el a='1'>c</my-el><![CDATA[x]]>"
    "<!-- c --></div></body></html>";

const char* kFragments[] = {"<div>", "</div>", "<svg>", "</svg>", "<p>", "<br>", "<table><tr><td>", "<template>",
                            "<style>", "</style>", "<![CDATA[", "]]>", "<!--", "-->", "<input type=range value=",
                            "<frameset>", "<body kind=toast>", "&amp;", "<x-y>", "\"", "'", "=", "<", ">", "\0"};

TEST(HtmlLoaderFuzz, MutatedDocumentsLoadOrFailWithoutCrashing) {
  testkit::LogCapture log;  // keeps the expected complaints off the output
  // The seed's components, with props and slots, in a project of their own.
  testkit::TempDir dir;
  const std::string project = std::filesystem::canonical(dir.path()).string() + "/";
  set_project_roots({.project = project, .base = ""});
  AssetResolver::instance().set_roots({}, {}, {project});
  dir.write("ui/components/my-el.html", "<div class='{{ a }}'><slot></slot><x-y/></div>");
  dir.write("ui/components/x-y.html", "<span title=\"{{a}}\"><slot/></span> tail");
  std::mt19937 rng(12345);
  const std::string seed = kSeed;
  for (int round = 0; round < 600; ++round) {
    std::string doc = seed;
    const int edits = 1 + static_cast<int>(rng() % 12);
    for (int e = 0; e < edits; ++e) {
      const size_t at = doc.empty() ? 0 : rng() % doc.size();
      switch (rng() % 4) {
        case 0:
          if (!doc.empty()) doc[at] = static_cast<char>(rng() % 256);
          break;
        case 1:
          if (!doc.empty()) doc.erase(at, 1 + rng() % 16);
          break;
        case 2: {
          const char* f = kFragments[rng() % (sizeof kFragments / sizeof *kFragments)];
          doc.insert(at, f);
          break;
        }
        default: {
          const size_t from = rng() % seed.size();
          doc.insert(at, seed.substr(from, rng() % 64));
          break;
        }
      }
    }
    log.clear();
    std::unique_ptr<UIRoot> root = HtmlLoader::load(doc, round % 2 ? "ui/fuzz.html" : "fuzz.html");
    // Only a component the project lacks (or a broken one) fails a load.
    if (!root) {
      EXPECT_TRUE(log.contains("HtmlLoader: component expansion failed for ")) << doc;
    }
  }
}

TEST(HtmlLoaderFuzz, HostileNestingIsBoundedNotRecursed) {
  testkit::LogCapture log;
  testkit::TempDir dir;
  const std::string project = std::filesystem::canonical(dir.path()).string() + "/";
  set_project_roots({.project = project, .base = ""});
  AssetResolver::instance().set_roots({}, {}, {project});
  dir.write("ui/components/x-y.html", "<div><slot></slot></div>");
  for (const char* open : {"<div>", "<p><span>", "<svg><g>", "<b>", "<x-y>"}) {
    std::string doc = "<body>";
    for (int i = 0; i < 3000; ++i) doc += open;
    std::unique_ptr<UIRoot> root = HtmlLoader::load(doc, "ui/deep.html");
    ASSERT_TRUE(root) << open;
    int depth = 0;
    for (Node* n = root.get(); n->child_count() > 0; n = n->child(n->child_count() - 1)) ++depth;
    EXPECT_LE(depth, kMaxDocumentDepth) << open;
  }
}

}  // namespace
}  // namespace game
