// The docs a newcomer reads first: the getting-started guide's projects
// validate and run as the guide says, the guide shows those very files, the
// node reference names every node type the loader builds with every member
// scripts see, and the glTF page is the importer's own support table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli_helpers.h"
#include "studio_client.h"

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
      // The first coin lies where the player starts.
      {"2d", {"[luau] first: ready\tPlayer", "[luau] first: picked\tCoinA\t1", "[luau] first: running"}},
      {"3d", {"[luau] first3d: walker on the floor", "[luau] first3d: box landed\t0.5"}},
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
    size_t at = 0;
    for (const std::string& line : r.err_lines()) {
      if (at < step.lines.size() && line == step.lines[at]) ++at;
    }
    EXPECT_EQ(at, step.lines.size()) << r.err;
    EXPECT_EQ(r.err.find(" error in "), std::string::npos) << r.err;
    for (const json& line : cli::json_lines(r.err_lines())) {
      if (line.value("code", "") == "render3d.pipeline.created") continue;
      ADD_FAILURE() << line;
    }
  }
}

// The guide's quit node, added to the main scene as the guide says, ends a
// headless run by itself, with status 0, after its frames.
TEST(Docs, GuideTestRunEndsByItself) {
  const std::string guide = text_of(kSource / "docs/getting-started.md");
  const std::string node = "{\"type\": \"Node\", \"name\": \"Quit\", \"script\": \"scripts/quit_after.luau\"";
  const size_t at = guide.find("    " + node);
  ASSERT_NE(at, std::string::npos);
  json quit = json::parse(guide.substr(at, guide.find('\n', at) - at));
  quit["props"]["frames"] = 30;
  cli::ProjectCopy project((kSource / "docs/getting-started/2d").string());
  json scene = json::parse(text_of(fs::path(project.root()) / "scenes/main.json"));
  scene["nodes"].push_back(quit);
  project.write("scenes/main.json", scene.dump());
  testkit::ProcessOptions options;
  options.timeout_seconds = 120;
  const auto r = cli::run({"--project", project.root(), "--headless"}, options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const auto lines = cli::luau_lines(r.err_lines());
  ASSERT_FALSE(lines.empty()) << r.err;
  EXPECT_EQ(lines.back(), "quit after\t30\tframes") << r.err;
}

// The studio link page's client, run as the page shows it, holds Right over
// the guide's 2D game: the player takes the three coins, the second scene
// reads the score the module kept, and the client saves that frame.
TEST(Docs, StudioLinkClientPlaysTheGuideGame) {
  const std::string page = text_of(kSource / "docs/studio-link.md");
  const size_t from = page.find("```python\n");
  ASSERT_NE(from, std::string::npos);
  const size_t to = page.find("\n```\n", from);
  testkit::TempDir work;
  const std::string client = work.write("studio_shot.py", page.substr(from + 10, to + 1 - from - 10)).string();
  cli::ProjectCopy project((kSource / "docs/getting-started/2d").string());
  constexpr int kPort = 7351;
  studio_test::LiveEngine engine({"--project", project.root(), "--headless", "--studio-link", std::to_string(kPort)});
  testkit::ProcessOptions options;
  options.cwd = work.path().string();
  options.env["XDG_RUNTIME_DIR"] = engine.runtime_dir();
  options.timeout_seconds = 120;
  const auto shot = testkit::run_process("/usr/bin/python3", {client, std::to_string(kPort), "Right", "6"}, options);
  EXPECT_EQ(shot.exit_code, 0) << shot.out << shot.err;
  EXPECT_TRUE(engine.wait_for("[luau] first: won\t3", 60)) << engine.output();
  EXPECT_NE(engine.output().find("[luau] first: picked\tCoinC\t3"), std::string::npos) << engine.output();
  EXPECT_EQ(engine.output().find("studio-link: error"), std::string::npos) << engine.output();
  const std::string png = text_of(work.path() / "shot.png");
  ASSERT_GT(png.size(), 24u) << shot.out;
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // The IHDR's width and height: the canvas of the guide's project.json.
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x01\x40\0\0\0\xb4", 8));
}

// Every fenced Luau block of the docs that is a whole script (it starts
// with a `--!` mode line or a `--@layer` line) validates as written, put
// into a small project beside its scripts: the 3D guide project for a
// script of that project (its actions), else the 2D one.
TEST(Docs, EveryWholeScriptOfTheDocsValidates) {
  std::set<std::string> scripts_3d;
  for (const auto& e : fs::recursive_directory_iterator(kSource / "docs/getting-started/3d")) {
    if (e.path().extension() == ".luau") scripts_3d.insert(text_of(e.path()));
  }
  int scripts = 0;
  for (const auto& entry : fs::directory_iterator(kSource / "docs")) {
    if (entry.path().extension() != ".md") continue;
    const std::string doc = text_of(entry.path());
    int index = 0;
    for (size_t at = doc.find("```lua\n"); at != std::string::npos; at = doc.find("```lua\n", at + 1)) {
      const size_t body = at + 7;
      const size_t close = doc.find("\n```", body - 1);
      ASSERT_NE(close, std::string::npos) << entry.path();
      const std::string script = doc.substr(body, close + 1 - body);
      if (script.rfind("--!", 0) != 0 && script.rfind("--@layer", 0) != 0) continue;
      const std::string name = entry.path().stem().string() + "_" + std::to_string(++index);
      SCOPED_TRACE(name + ":\n" + script);
      ++scripts;
      cli::ProjectCopy project(
          (kSource / "docs/getting-started" / (scripts_3d.count(script) ? "3d" : "2d")).string());
      project.write("scripts/doc/" + name + ".luau", script);
      const auto v = cli::run({"--project", project.root(), "--validate"});
      ASSERT_EQ(v.out_lines().size(), 1u) << v.err;
      const json report = json::parse(v.out_lines()[0]);
      EXPECT_EQ(report["ok"], true) << v.out;
      EXPECT_EQ(report["diagnostics"], json::array()) << v.out;
    }
  }
  EXPECT_GE(scripts, 4);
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
    const std::string ext = e.path().extension().string();
    if (e.is_regular_file() && ext != ".png" && ext != ".wav") {
      files.insert(fs::relative(e.path(), kSource).generic_string());
    }
  }
  EXPECT_GT(files.size(), 5u);
  EXPECT_EQ(shown, files);
}

// A dump takes at most its file: one argument more is refused before any
// write, so a mistyped line never overwrites the file it names; without a
// file whatever follows leaves the text on standard output.
TEST(Docs, NodeDumpsRefuseExtraArgumentsAndKeepTheFile) {
  testkit::TempDir out;
  const std::string keep = out.write("keep.json", "{\"kept\": true}\n").string();
  for (const char* option : {"--dump-node-keys", "--dump-node-members"}) {
    SCOPED_TRACE(option);
    for (const std::vector<std::string>& args : {std::vector<std::string>{option, keep, "extra"},
                                                 std::vector<std::string>{option, keep, "--json"}}) {
      const auto r = cli::run(args);
      EXPECT_EQ(r.exit_code, 1) << r.out;
      const auto lines = cli::lines_with(r.err_lines(), "command.arguments");
      ASSERT_EQ(lines.size(), 1u) << r.err;
      EXPECT_NE(lines[0]["message"].get<std::string>().find("'" + args[2] + "' is one argument too many"),
                std::string::npos)
          << lines[0];
      EXPECT_EQ(text_of(keep), "{\"kept\": true}\n");
    }
    // An option after the dump names no file: the text goes to standard
    // output and nothing is written under that name, nor under the word
    // after it (there is no file for it to be one too many after).
    testkit::TempDir cwd;
    testkit::ProcessOptions in_cwd;
    in_cwd.cwd = cwd.path().string();
    const auto printed = cli::run({option});
    EXPECT_FALSE(printed.out.empty());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{option, "-x"}, std::vector<std::string>{option, "-x", "y"}}) {
      const auto with_option = cli::run(args, in_cwd);
      EXPECT_EQ(with_option.exit_code, 0) << with_option.err;
      EXPECT_EQ(with_option.out, printed.out);
      EXPECT_FALSE(fs::exists(cwd.path() / "-x"));
      EXPECT_FALSE(fs::exists(cwd.path() / "y"));
    }
  }
}

// The reference and the scene schema are what their generator writes from
// the loader's key tables and the committed declarations; the reference
// holds, under each node type the factory builds, every scene key of its
// table and every member the typed declarations give that class, and the
// schema gives each type its keys.
TEST(Docs, NodeReferenceCoversEveryTypeAndMember) {
  testkit::TempDir out;
  const std::string dump_path = (out.path() / "keys.json").string();
  const auto dumped = cli::run({"--dump-node-keys", dump_path});
  ASSERT_EQ(dumped.exit_code, 0) << dumped.err;
  const auto r = testkit::run_process("/usr/bin/python3", {(kSource / "tools/gen_node_reference.py").string(), "--keys",
                                                           dump_path, "--out", (out.path() / "ref.md").string(),
                                                           "--schema-out", (out.path() / "scene.json").string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string reference = text_of(kSource / "docs/node-reference.md");
  EXPECT_EQ(text_of(out.path() / "ref.md"), reference) << "run python3 tools/gen_node_reference.py";
  EXPECT_EQ(text_of(out.path() / "scene.json"), text_of(kSource / "schemas/scene.json"))
      << "run python3 tools/gen_node_reference.py";

  std::map<std::string, std::string> sections;  // "### Type" -> its text
  for (size_t at = reference.find("\n### "); at != std::string::npos;) {
    const size_t name_end = reference.find('\n', at + 5);
    const size_t next = reference.find("\n### ", name_end);
    sections[reference.substr(at + 5, name_end - at - 5)] =
        reference.substr(name_end, next == std::string::npos ? std::string::npos : next - name_end);
    at = next;
  }
  const json dump = json::parse(text_of(dump_path));
  // Without a file the same document goes to stdout.
  const auto printed = cli::run({"--dump-node-keys"});
  EXPECT_EQ(printed.exit_code, 0) << printed.err;
  EXPECT_EQ(json::parse(printed.out, nullptr, false), dump);
  const json scene = json::parse(text_of(kSource / "schemas/scene.json"));
  std::map<std::string, json> schema_keys;  // type -> the properties its `then` gives
  for (const json& rule : scene["definitions"]["node"]["allOf"]) {
    schema_keys[rule["if"]["properties"]["type"]["const"].get<std::string>()] = rule["then"]["properties"];
  }
  size_t keys = 0;
  for (const json& table : dump["tables"]) {
    const std::string type = table["type"].get<std::string>();
    ASSERT_TRUE(sections.count(type)) << type << " has no section";
    const std::string& text = sections[type];
    const size_t members_at = text.find("| member |");
    for (const json& k : table["keys"]) {
      const std::string key = k["key"].get<std::string>();
      EXPECT_LT(text.find("| `" + key + "` |"), members_at) << type << "." << key;
      const std::string top = key.substr(0, key.find_first_of(".["));
      if (type == "Node") {
        EXPECT_TRUE(scene["definitions"]["node"]["properties"].contains(top)) << key;
      } else {
        EXPECT_TRUE(schema_keys[type].contains(top)) << type << "." << key;
      }
      ++keys;
    }
    if (!table["base"].get<std::string>().empty()) {
      EXPECT_NE(text.find("the scene keys of [" + table["base"].get<std::string>() + "]"), std::string::npos) << type;
    }
  }
  EXPECT_GT(keys, 150u);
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
  for (const json& t : dump["factory_types"]) {
    const std::string type = t.get<std::string>();
    ASSERT_TRUE(sections.count(type)) << type << " has no section";
    const std::string& text = sections[type];
    const size_t members_at = text.find("| member |");
    for (const std::string& m : members[type]) {
      EXPECT_NE(members_at, std::string::npos) << type;
      if (members_at == std::string::npos) break;
      EXPECT_NE(text.find("| `" + m + "` |", members_at), std::string::npos) << type << "." << m;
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

// docs/gltf-support.md, which the importer's notices send authors to, holds
// one row per entry of the support table with the same status and loss.
TEST(Docs, GltfSupportPageIsTheImportersTable) {
  const auto r = cli::run({"--dump-gltf-support"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const json table = json::parse(r.out);
  const std::string page = text_of(kSource / "docs/gltf-support.md");
  size_t rows = 0;
  for (const json& e : table["gltf"]) {
    std::string lost = e.value("lost", "");
    for (size_t at = lost.find('|'); at != std::string::npos; at = lost.find('|', at + 2)) lost.insert(at, "\\");
    const std::string row = "| `" + e.value("name", "") + "` | " + e.value("status", "") + " | " +
                            (lost.empty() ? std::string("-") : lost) + " |\n";
    EXPECT_NE(page.find(row), std::string::npos) << row;
    ++rows;
  }
  EXPECT_GT(rows, 20u);
  // No row of the page is left over from an entry the table dropped.
  size_t page_rows = 0;
  for (size_t at = page.find("\n| `"); at != std::string::npos; at = page.find("\n| `", at + 1)) ++page_rows;
  EXPECT_EQ(page_rows, rows);
}

// The scene schema's "environment" block names the keys its readers take:
// an unknown key in each block is answered with the block's list, which is
// the schema's (a sky's lists, one per type, together make the schema's).
TEST(Docs, SceneSchemaEnvironmentIsTheReadersKeys) {
  const json scene = json::parse(text_of(kSource / "schemas/scene.json"));
  const json& environment = scene["properties"]["environment"];
  std::map<std::string, std::set<std::string>> schema_blocks;  // "environment.fog" -> its keys
  std::vector<std::pair<std::string, const json*>> todo{{"environment", &environment}};
  while (!todo.empty()) {
    const auto [path, block] = todo.back();
    todo.pop_back();
    std::set<std::string>& keys = schema_blocks[path];
    for (const auto& [key, value] : (*block)["properties"].items()) {
      keys.insert(key);
      if (value.contains("properties")) todo.emplace_back(path + "." + key, &value);
    }
  }
  cli::ProjectCopy project((kSource / "docs/getting-started/3d").string());
  const json zz = {{"zz", 1}};
  project.write("scenes/main.json",
                json({{"environment",
                       {{"zz", 1}, {"fog", zz}, {"wind", {{"zz", 1}, {"gust", zz}}}, {"sky", {{"type", "procedural"}, {"zz", 1}}},
                        {"ssao", zz}, {"contact_shadow", zz}, {"volumetric_fog", zz}, {"ssr", zz}}},
                      {"nodes", json::array()}})
                    .dump());
  for (const char* sky : {"panorama", "atmosphere"}) {
    project.write(std::string("scenes/") + sky + ".json",
                  json({{"environment", {{"sky", {{"type", sky}, {"zz", 1}}}}}, {"nodes", json::array()}}).dump());
  }
  project.write("scenes/clouds.json",
                json({{"environment", {{"sky", {{"type", "atmosphere"}, {"cloud_layer", zz}}}}}, {"nodes", json::array()}})
                    .dump());
  const auto v = cli::run({"--project", project.root(), "--validate", "--all-scenes"});
  ASSERT_EQ(v.out_lines().size(), 1u) << v.err;
  std::map<std::string, std::set<std::string>> found;
  int skies = 0;
  const json report = json::parse(v.out_lines()[0]);
  for (const json& d : report["diagnostics"]) {
    if (d.value("code", "") != "scene3d.environment.unknown_key") continue;
    const std::string key = d.value("key", "");
    ASSERT_EQ(key.substr(key.size() - 3), ".zz") << d;
    const std::string path = key.substr(0, key.size() - 3);
    const std::string fix = d.value("fix", "");
    std::set<std::string> keys;
    std::istringstream list(fix.substr(fix.find(": ") + 2));
    for (std::string k; std::getline(list, k, ',');) keys.insert(k.substr(k.find_first_not_of(' ')));
    if (path == "environment.sky") {
      ++skies;
      for (const std::string& k : keys) EXPECT_TRUE(schema_blocks[path].count(k)) << "sky." << k << ": " << fix;
    } else {
      EXPECT_EQ(keys, schema_blocks[path]) << path;
    }
    found[path].insert(keys.begin(), keys.end());
  }
  EXPECT_EQ(skies, 3) << v.out;
  EXPECT_EQ(found, schema_blocks);
}

// The indented block that follows `marker` in the README, its lines joined.
std::string readme_block_after(const std::string& readme, const std::string& marker) {
  const size_t at = readme.find(marker);
  if (at == std::string::npos) return {};
  size_t line = readme.find("\n    ", at);
  std::string out;
  while (line != std::string::npos && readme.compare(line, 5, "\n    ") == 0) {
    const size_t end = readme.find('\n', line + 1);
    out += readme.substr(line + 5, end - line - 5) + "\n";
    line = end;
  }
  return out;
}

// The README's example documents of tavric-css --document and tavric-flex
// are read by those tools as shown, and its list of the definitions that
// tavric-luau-analyze needs checks the example's scripts as --validate does.
TEST(Docs, ReadmeToolExamplesRun) {
  const std::string readme = text_of(kSource / "README.md");
  const fs::path bin = fs::path(testkit::tavric_executable()).parent_path();
  testkit::TempDir dir;

  const std::string css_doc = readme_block_after(readme, "`tavric-css --document` reads");
  ASSERT_FALSE(css_doc.empty());
  dir.write("doc.json", css_doc);
  const auto css = testkit::run_process((bin / "tavric-css").string(),
                                        {"--document", (dir.path() / "doc.json").string(), "--viewport", "320x180"});
  ASSERT_EQ(css.exit_code, 0) << css.err;
  EXPECT_EQ(css.err, "");
  bool padded = false;
  for (const std::string& line : css.out_lines()) {
    const json j = json::parse(line, nullptr, false);
    ASSERT_TRUE(j.is_object()) << line;
    // The <p> sits inside the div's 4 px padding.
    if (j.value("id", "") == "score") padded = j["box"][0] == 4.0 && j["box"][1] == 4.0;
  }
  EXPECT_TRUE(padded) << css.out;

  const std::string flex_doc = readme_block_after(readme, "`tavric-flex` reads");
  ASSERT_FALSE(flex_doc.empty());
  dir.write("tree.json", flex_doc);
  const auto flex = testkit::run_process((bin / "tavric-flex").string(), {(dir.path() / "tree.json").string()});
  ASSERT_EQ(flex.exit_code, 0) << flex.err;
  ASSERT_EQ(flex.out_lines().size(), 3u) << flex.out;
  const json grown = json::parse(flex.out_lines()[2]);
  EXPECT_EQ(grown["id"], "b");
  EXPECT_EQ(grown["left"], 100);
  EXPECT_EQ(grown["width"], 220);

  // Every definition file the paragraph names, as a project run writes it.
  const size_t from = readme.find("`tavric-luau-analyze` checks a");
  const size_t to = readme.find("the `scripts` folder", from);
  ASSERT_NE(to, std::string::npos);
  const std::string paragraph = readme.substr(from, to - from);
  std::vector<std::string> named;
  for (size_t at = paragraph.find('`'); at != std::string::npos;) {
    const size_t end = paragraph.find('`', at + 1);
    if (end == std::string::npos) break;
    const std::string word = paragraph.substr(at + 1, end - at - 1);
    if (word.size() > 7 && word.compare(word.size() - 7, 7, ".d.luau") == 0) named.push_back(word);
    at = paragraph.find('`', end + 1);
  }
  EXPECT_EQ(named.size(), 10u) << paragraph;
  cli::ProjectCopy project(cli::example("hello"));
  const auto v = cli::run({"--project", project.root(), "--validate"});
  ASSERT_EQ(v.exit_code, 0) << v.out << v.err;
  const fs::path generated = fs::path(project.root()) / "generated";
  std::set<std::string> written;
  for (const auto& e : fs::recursive_directory_iterator(generated)) {
    const std::string name = e.path().filename().string();
    if (name.size() > 7 && name.compare(name.size() - 7, 7, ".d.luau") == 0)
      written.insert(fs::relative(e.path(), generated).generic_string());
  }
  std::vector<std::string> args;
  for (const std::string& n : named) {
    if (fs::exists(generated / n)) args.push_back("--defs=" + (generated / n).string());
    written.erase(n);
  }
  EXPECT_EQ(written, std::set<std::string>{}) << "written by the run but not named in the README";
  EXPECT_GE(args.size(), 7u);
  args.push_back((fs::path(project.root()) / "scripts").string());
  const auto analyze = testkit::run_process((bin / "tavric-luau-analyze").string(), args);
  EXPECT_EQ(analyze.exit_code, 0) << analyze.out << analyze.err;
  EXPECT_EQ(analyze.out, "");
  // Without the project's own definitions the same check fails.
  const auto bare = testkit::run_process((bin / "tavric-luau-analyze").string(),
                                         {"--defs=" + (generated / "luau/engine_defs.d.luau").string(),
                                          (fs::path(project.root()) / "scripts").string()});
  EXPECT_NE(bare.out, "");
}

}  // namespace

