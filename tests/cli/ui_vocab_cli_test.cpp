// --dump-ui-vocab as a game author runs it: the vocabulary document on
// standard output, the drift line on standard error and the exit status,
// with and without the project's ui/tailwind.config.json.
#include <gtest/gtest.h>

#include <chrono>

#include "cli_helpers.h"

namespace {

using nlohmann::json;

// Compared whole with the last standard error line, so the wording has to match byte for byte,
// dash included. The plural line is spelled out in its own test because both noun and verb change:
// "entry is" becomes "entries are".
const std::string kDriftOne =
    "--dump-ui-vocab: 1 vocab entry is not recognized by the resolver (drift — fix the table or the resolver)";

// The raw run is kept beside the parsed document because parsing drops what some checks need:
// indentation, key order in the text, and whether 640 was written as 640.0.
struct Vocab {
  testkit::ProcessResult run;
  json doc;
};

// Parses with exceptions off: output that is not JSON gives a discarded value, so the caller's
// is_object() check fails with a message instead of the test ending in a throw.
Vocab dump(const std::string& root) {
  Vocab v{cli::run({"--project", root, "--dump-ui-vocab"}), json()};
  v.doc = json::parse(v.run.out, nullptr, false);
  return v;
}

TEST(UiVocabCli, DefaultThemeDocument) {
  // The time covers starting the process, its whole run and parsing the output, not just building
  // the document.
  const auto start = std::chrono::steady_clock::now();
  const Vocab v = dump(cli::fixture("ui_vocab"));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(v.run.exit_code, 0) << v.run.err;
  ASSERT_TRUE(v.doc.is_object()) << v.run.out.substr(0, 200);
  // Keys in byte order, two-space indentation, one trailing newline.
  EXPECT_EQ(v.run.out.rfind("{\n  \"css\": {", 0), 0u);
  EXPECT_EQ(v.run.out.back(), '\n');
  std::vector<std::string> keys;
  // nlohmann::json holds object keys sorted, so this list proves which keys exist, not the order
  // they were written in. The text checks before and after it cover the order.
  for (const auto& [k, value] : v.doc.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"css", "tailwind", "version"}));
  EXPECT_LT(v.run.out.find("\"tailwind\""), v.run.out.find("\"version\": 1"));
  EXPECT_EQ(v.doc["version"], 1);

  const json& css = v.doc["css"];
  // The sizes are exact, so adding or removing a table entry means changing them here, and perhaps
  // the fixed indexes below: 200 static classes end at index 199, 81 prefixes at index 80.
  EXPECT_EQ(css["properties"].size(), 144u);
  EXPECT_EQ(css["drift"], json::array());
  EXPECT_EQ(css["custom_properties"], true);
  EXPECT_EQ(css["properties"][0], json::parse(R"({"name":"width","value":"dimension","sample":"12px"})"));

  const json& tw = v.doc["tailwind"];
  EXPECT_EQ(tw["static"].size(), 200u);
  EXPECT_EQ(tw["prefixes"].size(), 81u);
  EXPECT_EQ(tw["drift"], json::array());
  EXPECT_EQ(tw["variants"]["state"],
            json::parse(R"(["hover","focus","focus-visible","active","disabled","checked","placeholder"])"));
  // JSON numbers compare by value, so 640 here equals 640.0 in the document. Only the text search
  // that follows can tell the two spellings apart.
  EXPECT_EQ(tw["variants"]["breakpoints"], json::parse(R"({"sm":640,"md":768,"lg":1024,"xl":1280,"2xl":1536})"));
  // Whole floats keep their fraction; the notes are UTF-8 as written.
  EXPECT_NE(v.run.out.find("\"sm\": 640.0"), std::string::npos);
  EXPECT_NE(v.run.out.find("\"note\": \"config: borderRadius.DEFAULT 依存\""), std::string::npos);
  // The index pins the table's order too: an entry inserted earlier in the table moves "rounded"
  // away from 129.
  EXPECT_EQ(tw["static"][129], json::parse(R"({"class":"rounded","sets":"border-radius","note":"config: borderRadius.DEFAULT 依存"})"));
  EXPECT_EQ(tw["static"][0], json::parse(R"({"class":"flex","sets":"display"})"));
  EXPECT_EQ(tw["static"][199], json::parse(R"({"class":"tracking-widest","sets":"letter-spacing"})"));
  EXPECT_EQ(tw["prefixes"][45], json::parse(R"({"prefix":"max-w-","value":"dimension","sets":"max-width",
      "scales":["maxWidth","spacing"],"arbitrary":true,"sample":"max-w-[10px]"})"));
  EXPECT_EQ(tw["prefixes"][52]["keywords"], json::parse(R"(["r","l","t","b","tr","tl","br","bl"])"));
  // Object equality is exact, so a field that does not apply must be left out, not written as
  // null: "font-" has no sample, and "cursor-" below has no scales.
  EXPECT_EQ(tw["prefixes"][59], json::parse(R"({"prefix":"font-","value":"weight","sets":"font-weight,font-family",
      "scales":["fontWeights","fontFamily"],"arbitrary":false})"));
  EXPECT_EQ(tw["prefixes"][80], json::parse(R"({"prefix":"cursor-","value":"enum","sets":"-","arbitrary":false,"sample":"cursor-pointer"})"));
  EXPECT_EQ(tw["scales"]["colors"]["sky"], json::parse(R"({"palette":true})"));
  EXPECT_EQ(tw["scales"]["fontFamily"]["sans"], "sans-serif");
  EXPECT_EQ(tw["scales"]["fontWeights"]["bold"], 700);
  EXPECT_EQ(tw["scales"]["borderRadius"]["DEFAULT"], 4.0);
  // A tool command: well within a tool's time budget even on a loaded machine.
  EXPECT_LT(seconds, 2.0);
}

TEST(UiVocabCli, ProjectThemeDriftAndBadConfigurations) {
  {
    cli::ProjectCopy p(cli::fixture("ui_vocab"));
    // The config must be written before the dump runs. Of its two screens, 2000000 lies above the
    // probe width and 900 below it, so exactly one entry drifts.
    p.write("ui/tailwind.config.json",
            R"({"screens": {"huge": 2000000, "tablet": 900}, "colors": {"brand": "#ff8800"}})");
    const Vocab v = dump(p.root());
    // Drift changes the exit status but does not hold back the document, which must still arrive
    // whole.
    EXPECT_EQ(v.run.exit_code, 1);
    ASSERT_TRUE(v.doc.is_object());
    const json& tw = v.doc["tailwind"];
    EXPECT_EQ(tw["variants"]["breakpoints"]["huge"], 2000000.0);
    EXPECT_EQ(tw["variants"]["breakpoints"]["tablet"], 900.0);
    // A default breakpoint is still there: the project's screens are added to the defaults and do
    // not replace them.
    EXPECT_EQ(tw["variants"]["breakpoints"]["sm"], 640.0);
    // The probe viewport is 1000000 wide: only the huge screen's probe fails.
    EXPECT_EQ(tw["drift"], json::parse(R"(["huge:flex"])"));
    EXPECT_EQ(v.doc["css"]["drift"], json::array());
    EXPECT_EQ(tw["scales"]["colors"]["brand"], json::parse(R"({"palette":false})"));
    // Stops the test here if nothing was logged, since back() on an empty vector is undefined.
    ASSERT_FALSE(v.run.err_lines().empty());
    EXPECT_EQ(v.run.err_lines().back(), kDriftOne);
  }
  {
    // Two failing probes: the plural line.
    cli::ProjectCopy p(cli::fixture("ui_vocab"));
    p.write("ui/tailwind.config.json", R"({"screens": {"huge": 2000000, "vast": 3000000}})");
    const Vocab v = dump(p.root());
    EXPECT_EQ(v.run.exit_code, 1);
    EXPECT_EQ(v.doc["tailwind"]["drift"].size(), 2u);
    EXPECT_EQ(v.run.err_lines().back(),
              "--dump-ui-vocab: 2 vocab entries are not recognized by the resolver (drift — fix the table or the "
              "resolver)");
  }
  {
    // A trailing comma: one parse-error line, then the defaults.
    cli::ProjectCopy p(cli::fixture("ui_vocab"));
    // The comma after the inner closing brace makes the whole file invalid, so "huge" must not
    // take effect: no extra breakpoint, no drift and exit status 0.
    p.write("ui/tailwind.config.json", R"({"screens": {"huge": 2000000},})");
    const Vocab v = dump(p.root());
    EXPECT_EQ(v.run.exit_code, 0) << v.run.err;
    // Counts over every line because other messages may be logged around it. Exactly one means the
    // error is neither lost nor repeated.
    size_t parse_errors = 0;
    for (const std::string& line : v.run.err_lines()) {
      if (line.find("Tailwind: parse error in '") != std::string::npos) ++parse_errors;
    }
    EXPECT_EQ(parse_errors, 1u) << v.run.err;
    EXPECT_EQ(v.doc["tailwind"]["variants"]["breakpoints"],
              json::parse(R"({"sm":640,"md":768,"lg":1024,"xl":1280,"2xl":1536})"));
    EXPECT_EQ(v.doc["tailwind"]["drift"], json::array());
  }
}

TEST(UiVocabCli, NeedsAProjectRoot) {
  const auto r = cli::run({"--dump-ui-vocab"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  ASSERT_FALSE(r.err_lines().empty());
  // rfind with position 0 can match only at the very start, which makes this a "starts with" test
  // that leaves the rest of the message free.
  EXPECT_EQ(r.err_lines().back().rfind("[boot] project_root_missing: ", 0), 0u);
}

TEST(UiVocabCli, TheExampleProjectPasses) {
  const Vocab v = dump(cli::example("hello"));
  EXPECT_EQ(v.run.exit_code, 0) << v.run.err;
  ASSERT_TRUE(v.doc.is_object());
  EXPECT_TRUE(v.doc["tailwind"]["scales"]["colors"].contains("brand"));
  // One more than the five default breakpoints, so the example's own theme is seen to be read, as
  // its "brand" colour also shows.
  EXPECT_EQ(v.doc["tailwind"]["variants"]["breakpoints"].size(), 6u);
}

}  // namespace
