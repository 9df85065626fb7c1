// --validate-ui as a game author runs it: every HTML and CSS file of the
// project loaded without a window, one JSON report printed with an
// indentation of 2 spaces, exit status 1 as soon as one record is an error.
#include <gtest/gtest.h>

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
                              "nested/project.json", "nested/ui/n.html", "tools.app/a.css"})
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
  const auto r = cli::run({std::string(TAVRIC_SOURCE_DIR) + "/examples/hello", "--validate-ui"});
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
