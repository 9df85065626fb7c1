// The docs a newcomer reads first: the getting-started guide's projects
// validate and run as the guide says, the guide shows those very files, and
// the node reference names every node type the loader builds with every
// member scripts see.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "cli_helpers.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kSource(TAVRIC_SOURCE_DIR);

std::string text_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Docs, GuideProjectsValidateAndRun) {
  struct Step {
    const char* folder;
    std::vector<std::string> lines;  // what its scripts print, in order
  };
  const Step steps[] = {
      {"2d", {"[luau] first: ready\tPlayer", "[luau] first: running\ttrue"}},
      {"3d", {"[luau] first3d: spinning"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.folder);
    cli::ProjectCopy project((kSource / "docs/getting-started" / step.folder).string());
    const auto v = cli::run({"--project", project.root(), "--validate", "--all-scenes"});
    ASSERT_EQ(v.out_lines().size(), 1u) << v.err;
    const json report = json::parse(v.out_lines()[0]);
    EXPECT_EQ(report["ok"], true) << v.out;
    EXPECT_EQ(report["typechecked"], true) << v.out;
    EXPECT_EQ(report["diagnostics"], json::array()) << v.out;

    testkit::ProcessOptions options;
    options.signal_after = step.lines.back();
    options.timeout_seconds = 120;
    const auto r = cli::run({"--project", project.root(), "--headless"}, options);
    EXPECT_EQ(cli::luau_lines(r.err_lines()).size(), step.lines.size()) << r.err;
    size_t at = 0;
    for (const std::string& line : r.err_lines()) {
      if (at < step.lines.size() && line == step.lines[at]) ++at;
    }
    EXPECT_EQ(at, step.lines.size()) << r.err;
    for (const json& line : cli::json_lines(r.err_lines())) {
      if (line.value("code", "") == "render3d.pipeline.created") continue;
      ADD_FAILURE() << line;
    }
  }
}

// Each "`path`:" followed by a fenced block in the guide is that file as it
// is; every file of the guide's projects is shown.
TEST(Docs, GuideShowsItsProjectsFiles) {
  const std::string guide = text_of(kSource / "docs/getting-started.md");
  std::set<std::string> shown;
  for (size_t at = guide.find("\n`docs/"); at != std::string::npos; at = guide.find("\n`docs/", at + 1)) {
    const size_t end = guide.find("`:\n\n```", at + 2);
    if (end == std::string::npos || guide.find('\n', at + 1) < end) continue;
    const std::string path = guide.substr(at + 2, end - at - 2);
    const size_t body = guide.find('\n', end + 6) + 1;
    const size_t close = guide.find("\n```\n", body - 1);
    ASSERT_NE(close, std::string::npos) << path;
    EXPECT_EQ(guide.substr(body, close + 1 - body), text_of(kSource / path)) << path;
    shown.insert(path);
  }
  std::set<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(kSource / "docs/getting-started")) {
    if (e.is_regular_file()) files.insert(fs::relative(e.path(), kSource).generic_string());
  }
  EXPECT_GT(files.size(), 5u);
  EXPECT_EQ(shown, files);
}

// The reference is what its generator writes from the committed tables, and
// it holds, under each node type of the scene schema, every member the
// typed declarations give that class.
TEST(Docs, NodeReferenceCoversEveryTypeAndMember) {
  testkit::TempDir out;
  const auto r = testkit::run_process("/usr/bin/python3", {(kSource / "tools/gen_node_reference.py").string(), "--out",
                                                           (out.path() / "ref.md").string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string reference = text_of(kSource / "docs/node-reference.md");
  EXPECT_EQ(text_of(out.path() / "ref.md"), reference) << "run python3 tools/gen_node_reference.py";

  std::map<std::string, std::string> sections;  // "### Type" -> its text
  for (size_t at = reference.find("\n### "); at != std::string::npos;) {
    const size_t name_end = reference.find('\n', at + 5);
    const size_t next = reference.find("\n### ", name_end);
    sections[reference.substr(at + 5, name_end - at - 5)] =
        reference.substr(name_end, next == std::string::npos ? std::string::npos : next - name_end);
    at = next;
  }
  const json scene = json::parse(text_of(kSource / "schemas/scene.json"));
  std::map<std::string, std::vector<std::string>> members;
  std::istringstream defs(text_of(kSource / "schemas/luau/engine_defs.d.luau"));
  std::string current;
  for (std::string line; std::getline(defs, line);) {
    if (line.rfind("declare class ", 0) == 0) {
      current = line.substr(14, line.find(' ', 14) - 14);
      members[current];
    } else if (line == "end") {
      current.clear();
    } else if (!current.empty() && line.size() > 1 && line[0] == '\t') {
      std::string m = line.substr(1);
      if (m.rfind("read ", 0) == 0) m = m.substr(5);
      if (m.rfind("function ", 0) == 0) m = m.substr(9);
      members[current].push_back(m.substr(0, m.find_first_of(":(")));
    }
  }
  size_t checked = 0;
  for (const json& t : scene["definitions"]["node"]["properties"]["type"]["enum"]) {
    const std::string type = t.get<std::string>();
    ASSERT_TRUE(sections.count(type)) << type << " has no section";
    for (const std::string& m : members[type]) {
      EXPECT_NE(sections[type].find("| `" + m + "` |"), std::string::npos) << type << "." << m;
      ++checked;
    }
  }
  EXPECT_GT(checked, 200u);
  for (const char* global : {"Engine", "UI", "Audio", "Ease", "Environment"}) {
    EXPECT_TRUE(sections.count(global)) << global;
  }
  for (const char* per_project : {"`Input`", "`Save`", "`Tween`", "`L10n`"}) {
    EXPECT_NE(reference.find(per_project), std::string::npos) << per_project;
  }
}

}  // namespace
