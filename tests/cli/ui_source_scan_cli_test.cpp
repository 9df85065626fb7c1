// --validate-ui as a game author runs it: every HTML and CSS file of the
// project loaded without a window, one JSON report printed with an
// indentation of 2 spaces, exit status 1 as soon as one record is an error.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_helpers.h"
#include "testkit/temp_dir.h"

namespace {

using nlohmann::json;

struct Scan {
  testkit::ProcessResult run;
  json report;
};

Scan scan(const testkit::TempDir& project) {
  Scan s{cli::run({project.path().string(), "--validate-ui"}), {}};
  s.report = json::parse(s.run.out, nullptr, false);
  return s;
}

std::vector<std::string> codes_of(const json& report) {
  std::vector<std::string> out;
  for (const json& d : report["diagnostics"]) out.push_back(d["code"].get<std::string>());
  return out;
}

const char* kProject = R"({ "main_scene": "scenes/main.json" })";

TEST(UiSourceScanCli, AProjectWithoutUiFilesPassesWithNothingChecked) {
  testkit::TempDir project;
  project.write("project.json", kProject);
  project.write("scenes/main.json", "{}");
  project.write("ui/readme.txt", "not a UI file");
  project.write("ui/upper.HTML", "<div>the extension is case-sensitive</div>");
  const Scan s = scan(project);
  EXPECT_EQ(s.run.exit_code, 0) << s.run.err;
  ASSERT_TRUE(s.report.is_object()) << s.run.out;
  EXPECT_EQ(s.report, json::parse(R"({"checked_files": 0, "diagnostics": [], "headless": true, "ok": true,
                                      "version": 1})"));
  EXPECT_EQ(s.run.out, s.report.dump(2) + "\n");
}

TEST(UiSourceScanCli, MissingFilesAreErrorsAndSkippedFoldersAreNotCounted) {
  testkit::TempDir project;
  project.write("project.json", kProject);
  project.write("ui/hud.html",
                "<html><head><link rel=\"stylesheet\" href=\"missing.css\"></head>"
                "<body><div style=\"mask-image: url(no_mask.png)\">x</div></body></html>");
  project.write("ui/base.css", "@import \"gone.css\";\n.a { color: red }\n");
  project.write("ui/ok.css", ".b { width: 10px }\n");
  // None of these is scanned.
  for (const char* skipped : {"tests/t.html", ".git/g.html", "build-out/b.css", "generated/x.css",
                              "nested/project.json", "nested/ui/n.html", "tools.app/a.css", "builds/b.html",
                              "artifacts/a.html", "node_modules/m.css", "logs/l.html", "docs/d.html", "plan/p.css",
                              "handover/h.html", "vendor/v.css", "ui/upper.HTML", "ui/sheet.CSS"})
    project.write(skipped, std::string(skipped).ends_with(".json") ? kProject : "<div></div>");
  const Scan s = scan(project);
  ASSERT_TRUE(s.report.is_object()) << s.run.out << s.run.err;
  EXPECT_EQ(s.run.exit_code, 1) << s.run.out;
  EXPECT_EQ(s.report["checked_files"], 3) << s.run.out;
  EXPECT_EQ(s.report["ok"], false);
  EXPECT_EQ(s.report["headless"], true);
  EXPECT_EQ(s.report["version"], 1);
  const std::vector<std::string> codes = codes_of(s.report);
  // Files in path order: the import of base.css, then the linked sheet and
  // the mask image of hud.html; ok.css has nothing to say.
  EXPECT_EQ(codes, (std::vector<std::string>{"ui.stylesheet_missing", "ui.stylesheet_missing", "ui.mask.image_missing"}))
      << s.run.out;
  EXPECT_EQ(s.report["diagnostics"][2]["message"], "mask image unavailable: ui/no_mask.png");
  bool import_record = false;
  for (const json& d : s.report["diagnostics"]) {
    EXPECT_EQ(d["path"].get<std::string>().rfind("ui/", 0), 0u) << d;  // relative to the project root
    const std::string message = d["message"].get<std::string>();
    // The target as the sheet records it: resolved against the sheet's own path.
    if (message.rfind("CSS import not readable: ", 0) == 0 && message.ends_with("/ui/gone.css")) {
      import_record = true;
      EXPECT_EQ(d["path"], "ui/base.css");
      EXPECT_EQ(d["severity"], "error");
    }
  }
  EXPECT_TRUE(import_record) << s.run.out;
  EXPECT_EQ(s.run.out, s.report.dump(2) + "\n");
}

}  // namespace

namespace {

TEST(UiSourceScanCli, TheExampleProjectPasses) {
  const auto r = cli::run({cli::example("hello"), "--validate-ui"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  const json report = json::parse(r.out, nullptr, false);
  ASSERT_TRUE(report.is_object()) << r.out;
  EXPECT_GT(report["checked_files"].get<int>(), 0);
  EXPECT_EQ(report["ok"], true) << r.out;
}

}  // namespace

namespace {

// Components expand in the scan as at run time: a document using a missing
// one gets exactly one load record; the component files themselves load as
// documents of their own.
TEST(UiSourceScanCli, ADocumentWhoseComponentFailsGetsOneLoadRecord) {
  testkit::TempDir project;
  project.write("project.json", kProject);
  project.write("ui/hud.html", "<body><ok-card t='x'/><no-such/></body>");
  project.write("ui/menu.html", "<body><ok-card t='y'/></body>");
  project.write("ui/components/ok-card.html", "<div>{{ t }}</div>");
  const Scan s = scan(project);
  EXPECT_EQ(s.run.exit_code, 1) << s.run.err;
  ASSERT_TRUE(s.report.is_object()) << s.run.out;
  EXPECT_EQ(s.report["checked_files"], 3) << s.run.out;
  EXPECT_EQ(codes_of(s.report), std::vector<std::string>{"ui.html.load"}) << s.run.out;
  EXPECT_EQ(s.report["diagnostics"][0]["path"], "ui/hud.html") << s.run.out;
  EXPECT_NE(s.run.err.find("HtmlLoader: unknown component <no-such>; expected '"), std::string::npos) << s.run.err;
}

}  // namespace

namespace {

std::vector<std::string> paths_of(const json& report) {
  std::vector<std::string> out;
  for (const json& d : report["diagnostics"]) out.push_back(d["path"].get<std::string>());
  return out;
}

// Every way a component can fail to expand makes the document that uses it
// one "ui.html.load" error. Component files are documents of their own in the
// scan, so a component that fails by itself (a cycle) is reported for its own
// file too, while one that only fails through its user (the depth limit) is not.
TEST(UiSourceScanCli, EachKindOfComponentFailureIsOneLoadRecordPerFailingFile) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> components;  // name, markup
    bool directory_component;                                      // ui/components/bad-dir.html is a folder
    std::string used;
    std::vector<std::string> failing;  // paths of the "ui.html.load" records, in path order
    std::string logged;
  };
  std::vector<std::pair<std::string, std::string>> chain;
  for (int i = 0; i <= 16; ++i)
    chain.emplace_back("d-" + std::to_string(i),
                       i < 16 ? "<div><d-" + std::to_string(i + 1) + "/></div>" : std::string("<div>end</div>"));
  const std::vector<Case> cases = {
      {"unknown", {}, false, "no-such", {"ui/hud.html"}, "HtmlLoader: unknown component <no-such>; expected '"},
      {"self cycle",
       {{"loop-a", "<div><loop-a/></div>"}},
       false,
       "loop-a",
       {"ui/components/loop-a.html", "ui/hud.html"},
       "HtmlLoader: cyclic component reference detected: "},
      {"two-file cycle",
       {{"ping-a", "<div><ping-b/></div>"}, {"ping-b", "<span><ping-a/></span>"}},
       false,
       "ping-a",
       {"ui/components/ping-a.html", "ui/components/ping-b.html", "ui/hud.html"},
       "ping-a.html -> "},
      {"depth 17", chain, false, "d-0", {"ui/hud.html"},
       "HtmlLoader: component expansion exceeded depth limit 16 at <d-16>"},
      {"unreadable markup", {}, true, "bad-dir", {"ui/hud.html"}, "HtmlLoader: failed to read component <bad-dir> from '"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir project;
    project.write("project.json", kProject);
    project.write("ui/hud.html", "<body><p>score</p><" + c.used + "/></body>");
    for (const auto& [name, markup] : c.components) project.write("ui/components/" + name + ".html", markup);
    if (c.directory_component) std::filesystem::create_directories(project.path() / "ui/components/bad-dir.html");
    const Scan s = scan(project);
    ASSERT_TRUE(s.report.is_object()) << s.run.out << s.run.err;
    EXPECT_EQ(s.run.exit_code, 1) << s.run.out;
    EXPECT_EQ(s.report["ok"], false);
    // The hud and every component markup file; a folder is not a file.
    EXPECT_EQ(s.report["checked_files"], 1 + c.components.size()) << s.run.out;
    EXPECT_EQ(codes_of(s.report), std::vector<std::string>(c.failing.size(), "ui.html.load")) << s.run.out;
    EXPECT_EQ(paths_of(s.report), c.failing) << s.run.out;
    for (const json& d : s.report["diagnostics"]) {
      EXPECT_EQ(d["message"], "HTML/component expansion failed");
      EXPECT_EQ(d["severity"], "error");
      EXPECT_FALSE(d.contains("sources")) << d;
    }
    EXPECT_NE(s.run.err.find(c.logged), std::string::npos) << s.run.err;
    EXPECT_NE(s.run.err.find("HtmlLoader: component expansion failed for "), std::string::npos) << s.run.err;
  }
}

// What a component's markup holds is found in every document that uses it,
// labelled with that document: its url resolves against the document, as it
// does at run time. The same finding twice in one document is one record;
// in two documents it is two. The component file is scanned by itself too.
TEST(UiSourceScanCli, FindingsInsideAComponentAreReportedForEachDocumentUsingIt) {
  testkit::TempDir project;
  project.write("project.json", kProject);
  project.write("ui/components/warn-card.html",
                "<div style=\"mask-image: url(gone.png)\"><my_widget>{{ title }}</my_widget></div>");
  project.write("ui/hud.html", "<body><warn-card title='a'/><warn-card title='b'/></body>");
  project.write("ui/menu.html", "<body><warn-card title='c'/></body>");
  const Scan s = scan(project);
  ASSERT_TRUE(s.report.is_object()) << s.run.out << s.run.err;
  EXPECT_EQ(s.run.exit_code, 1) << s.run.out;
  EXPECT_EQ(s.report["checked_files"], 3);
  std::vector<std::string> found;
  for (const json& d : s.report["diagnostics"])
    found.push_back(d["path"].get<std::string>() + " " + d["code"].get<std::string>() + " " +
                    d["message"].get<std::string>());
  EXPECT_EQ(found, (std::vector<std::string>{
                       "ui/components/warn-card.html ui.html.unsupported_tag <my_widget>",
                       "ui/components/warn-card.html ui.mask.image_missing mask image unavailable: "
                       "ui/components/gone.png",
                       "ui/hud.html ui.html.unsupported_tag <my_widget>",
                       "ui/hud.html ui.mask.image_missing mask image unavailable: ui/gone.png",
                       "ui/menu.html ui.html.unsupported_tag <my_widget>",
                       "ui/menu.html ui.mask.image_missing mask image unavailable: ui/gone.png",
                   }))
      << s.run.out;
}

// Components that expand cleanly leave the scan passing: manifest and script
// files are not UI files, a manifest's unknown-prop warning goes to the log
// only, and the documents of a nested project or a tests folder are not
// scanned.
TEST(UiSourceScanCli, CleanComponentsPassWithTheirMarkupCounted) {
  testkit::TempDir project;
  project.write("project.json", kProject);
  project.write("ui/hud.html",
                "<html><head><link rel=\"stylesheet\" href=\"hud.css\"></head>"
                "<body><hp-bar max='10' colour='red'/><hp-bar max='5'><b>slot</b></hp-bar></body></html>");
  project.write("ui/hud.css", ".bar { width: 20px }\n");
  project.write("ui/components/hp-bar.html", "<div class=\"bar\"><span>{{ max }}</span><slot></slot></div>");
  project.write("ui/components/hp-bar.component.json", R"({ "props": { "max": { "default": 3 } } })");
  project.write("ui/components/hp-bar.luau", "return {}\n");
  project.write("nested/project.json", kProject);
  project.write("nested/ui/n.html", "<body><no-such/></body>");
  project.write("tests/ui/t.html", "<body><no-such/></body>");
  const Scan s = scan(project);
  ASSERT_TRUE(s.report.is_object()) << s.run.out << s.run.err;
  EXPECT_EQ(s.run.exit_code, 0) << s.run.out << s.run.err;
  EXPECT_EQ(s.report["ok"], true);
  EXPECT_EQ(s.report["checked_files"], 3) << s.run.out;
  // The markup file loaded as a document of its own: outside an expansion
  // its <slot> is an unknown tag, a warning that leaves the scan passing.
  EXPECT_EQ(codes_of(s.report), std::vector<std::string>{"ui.html.unsupported_tag"}) << s.run.out;
  EXPECT_EQ(s.report["diagnostics"][0]["path"], "ui/components/hp-bar.html");
  EXPECT_EQ(s.report["diagnostics"][0]["message"], "<slot>");
  EXPECT_NE(s.run.err.find("HtmlLoader: component 'hp-bar' received unknown prop 'colour'"), std::string::npos)
      << s.run.err;
}

}  // namespace

namespace {

// A style sheet the asset sources cannot reach (a backslash in its name reads
// as a folder separator there) is one "ui.css.read" error for that file.
TEST(UiSourceScanCli, AStyleSheetTheAssetSourcesCannotReadIsAnError) {
  testkit::TempDir project;
  project.write("project.json", kProject);
  project.write("ui\\lost.css", ".a { color: red }\n");
  project.write("ui/ok.css", ".b { width: 10px }\n");
  const Scan s = scan(project);
  ASSERT_TRUE(s.report.is_object()) << s.run.out << s.run.err;
  EXPECT_EQ(s.run.exit_code, 1) << s.run.out;
  EXPECT_EQ(s.report["checked_files"], 2);
  EXPECT_EQ(s.report["ok"], false);
  ASSERT_EQ(codes_of(s.report), std::vector<std::string>{"ui.css.read"}) << s.run.out;
  EXPECT_EQ(s.report["diagnostics"][0]["message"], "CSS file not readable");
  EXPECT_EQ(s.report["diagnostics"][0]["severity"], "error");
  EXPECT_EQ(s.report["diagnostics"][0]["path"], "ui/lost.css");  // as the asset sources name it
}

// A walk that stops on a file-system error is one "ui.source_scan" error
// labelled with the project root; the report is still printed. The walk
// holds one open folder per level: a chain of folders deeper than the open
// file limit the scan inherits stops it.
TEST(UiSourceScanCli, AWalkThatStopsOnAnErrorIsReported) {
  testkit::TempDir project;
  project.write("project.json", kProject);
  std::string chain = "deep";
  for (int i = 0; i < 120; ++i) chain += "/d";
  std::filesystem::create_directories(project.path() / chain);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  const Scan s = scan(project);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  ASSERT_TRUE(s.report.is_object()) << s.run.out << s.run.err;
  EXPECT_EQ(s.run.exit_code, 1) << s.run.out;
  EXPECT_EQ(s.report["ok"], false);
  ASSERT_EQ(codes_of(s.report), std::vector<std::string>{"ui.source_scan"}) << s.run.out;
  const json& d = s.report["diagnostics"][0];
  EXPECT_EQ(d["severity"], "error");
  EXPECT_EQ(d["message"], std::error_code(EMFILE, std::generic_category()).message());
  EXPECT_FALSE(d.contains("sources")) << d;
}

}  // namespace
