// The font manifest: sorted families and face keys, the default family, the
// SDF clamps, the face-key rule, every message, and paths that must never be
// opened.
#include "text/font_manifest.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "font_fixtures.h"
#include "memory_files.h"
#include "testkit/log_capture.h"
#include "text/font_library.h"

namespace {

using game::FontLibrary;
using texttest::MemoryFiles;

// Every DejaVu face a manifest below names.
MemoryFiles fonts() {
  // The keys are the full paths that the reader is asked for, while manifests name files relative
  // to assets/fonts/. broken.ttf can be read but not parsed, which is a different failure from a
  // name that is not listed here at all.
  MemoryFiles m;
  m.put("assets/fonts/sans.ttf", texttest::sans());
  m.put("assets/fonts/bold.ttf", texttest::sans_bold());
  m.put("assets/fonts/sub/mono.ttf", texttest::sans_mono());
  m.put_text("assets/fonts/broken.ttf", "not a font");
  return m;
}

TEST(ParseFaceKey, Cases) {
  struct Case {
    const char* key;
    bool ok;
    int weight;
    bool italic;
  };
  // The number is judged by value and not by its count of digits: "0400" is 400, while 99 and 901
  // fall outside 100 to 900. After it may come nothing, "i" or "italic", in lower case and without
  // a space. A number too long for an int must be refused and not wrap into the range.
  const Case cases[] = {
      {"400", true, 400, false},   {"700", true, 700, false},     {"400italic", true, 400, true},
      {"300i", true, 300, true},   {"100", true, 100, false},     {"900", true, 900, false},
      {"0400", true, 400, false},  {"99", false, 0, false},       {"901", false, 0, false},
      {"1000", false, 0, false},   {"bold", false, 0, false},     {"", false, 0, false},
      {"400 italic", false, 0, false}, {"400Italic", false, 0, false}, {"400ii", false, 0, false},
      {"italic", false, 0, false}, {"99999999999999999999", false, 0, false},
  };
  for (const Case& c : cases) {
    int weight = -1;
    bool italic = false;
    EXPECT_EQ(game::parse_face_key(c.key, weight, italic), c.ok) << c.key;
    // The outputs are compared only on success, so the test makes no promise about what they hold
    // after a refused key.
    if (c.ok) {
      EXPECT_EQ(weight, c.weight) << c.key;
      EXPECT_EQ(italic, c.italic) << c.key;
    }
  }
}

TEST(FontManifest, SortedOrderAndTheFirstFamilyAsDefault) {
  MemoryFiles files = fonts();
  FontLibrary lib;
  // B stands before A and "700" before "400" in the text, so the order of the faces below can only
  // come from sorting. The default follows that order too: with no default_family it is the first
  // face of A. The 3 in prebake is dropped and its neighbours stay.
  const std::string manifest = R"({"families": {
      "B": {"faces": {"700": "bold.ttf", "400": "sans.ttf"}},
      "A": {"faces": {"400": "sub/mono.ttf"}, "prebake": ["latin", 3, "digits"]}}})";
  ASSERT_TRUE(game::read_fonts_manifest(lib, manifest, files.reader()));
  ASSERT_EQ(lib.faces.size(), 3u);
  EXPECT_EQ(lib.faces[0].family, "A");
  EXPECT_EQ(lib.faces[1].family, "B");
  EXPECT_EQ(lib.faces[1].weight, 400);  // "400" before "700"
  EXPECT_EQ(lib.faces[2].weight, 700);
  EXPECT_EQ(lib.default_face, 0);
  EXPECT_EQ(lib.faces[0].file, "assets/fonts/sub/mono.ttf");
  EXPECT_EQ(lib.faces[0].prebake, (std::vector<std::string>{"latin", "digits"}));
  EXPECT_TRUE(lib.faces[1].prebake.empty());
  EXPECT_EQ(lib.faces[0].source_size_px, 48);  // no sdf: the defaults
  EXPECT_EQ(lib.faces[0].pixel_range, 16);
}

TEST(FontManifest, DefaultFamilyPrefersItsUpright400) {
  struct Case {
    const char* faces;
    int expected_weight;
    bool expected_italic;
  };
  // Family A has an upright 400 of its own and is loaded first, so a default left at index 0 would
  // fail. In the second case there is no upright 400, and the upright 300 is taken over the italic
  // of the right weight.
  const Case cases[] = {
      {R"({"300": "sans.ttf", "400italic": "sans.ttf", "400": "sans.ttf"})", 400, false},
      {R"({"300": "sans.ttf", "400italic": "sans.ttf"})", 300, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faces);
    MemoryFiles files = fonts();
    FontLibrary lib;
    const std::string manifest = std::string(R"({"default_family": "Z", "families": {"A": {"faces": {"400": "sans.ttf"}}, "Z": {"faces": )") +
                                 c.faces + "}}}";
    ASSERT_TRUE(game::read_fonts_manifest(lib, manifest, files.reader()));
    ASSERT_GE(lib.default_face, 0);
    EXPECT_EQ(lib.faces[lib.default_face].family, "Z");
    EXPECT_EQ(lib.faces[lib.default_face].weight, c.expected_weight);
    EXPECT_EQ(lib.faces[lib.default_face].italic, c.expected_italic);
  }
}

TEST(FontManifest, FallbackKeepsOnlyStrings) {
  MemoryFiles files = fonts();
  FontLibrary lib;
  // The entry set beforehand shows that the manifest appends to the list and does not replace it.
  // "B" is kept although no such family is declared.
  lib.fallback = {"earlier"};
  ASSERT_TRUE(game::read_fonts_manifest(
      lib, R"({"fallback": ["A", 1, null, "B"], "families": {"A": {"faces": {"400": "sans.ttf"}}}})", files.reader()));
  EXPECT_EQ(lib.fallback, (std::vector<std::string>{"earlier", "A", "B"}));
}

TEST(FontManifest, SdfValuesAreClamped) {
  struct Case {
    const char* sdf;
    int source;
    int range;
  };
  // The source size is held to 8 to 256 and the range to 2 to 64, and a fraction is cut off, so
  // 40.7 gives 40. Values such as 1e300 have to be limited while still floating point, because
  // converting a double that does not fit an int is undefined. A key that is absent leaves its
  // default of 48 or 16, independently of the other one.
  const Case cases[] = {
      {R"({"source_size_px": 4, "pixel_range": 1})", 8, 2},
      {R"({"source_size_px": 300, "pixel_range": 100})", 256, 64},
      {R"({"source_size_px": 32})", 32, 16},
      {R"({"pixel_range": 8})", 48, 8},
      {R"({"source_size_px": true, "pixel_range": false})", 8, 2},  // 1 and 0, clamped
      {R"({"source_size_px": 40.7, "pixel_range": -3})", 40, 2},
      {R"({"source_size_px": 1e300, "pixel_range": -1e300})", 256, 2},
      // Neither a number nor a boolean: ignored, the default stays.
      {R"({"source_size_px": "64", "pixel_range": null})", 48, 16},
      {R"({"source_size_px": [64], "pixel_range": {"v": 8}})", 48, 16},
      {R"("not an object")", 48, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sdf);
    MemoryFiles files = fonts();
    FontLibrary lib;
    const std::string manifest =
        std::string(R"({"families": {"A": {"sdf": )") + c.sdf + R"(, "faces": {"400": "sans.ttf"}}}})";
    ASSERT_TRUE(game::read_fonts_manifest(lib, manifest, files.reader()));
    ASSERT_EQ(lib.faces.size(), 1u);
    EXPECT_EQ(lib.faces[0].source_size_px, c.source);
    EXPECT_EQ(lib.faces[0].pixel_range, c.range);
  }
}

TEST(FontManifest, ProblemsDropOnlyWhatTheyConcern) {
  testkit::LogCapture log;
  MemoryFiles files = fonts();
  FontLibrary lib;
  const std::string manifest = R"({"default_family": "Nope", "families": {
      "A": {"faces": {"400": "sans.ttf", "bold": "bold.ttf", "700": true, "300": "missing.ttf", "500": "broken.ttf"}},
      "B": {"sdf": {"source_size_px": 32}},
      "C": "not an object",
      "D": {"faces": ["sans.ttf"]}}})";
  // One face that loads is enough for success. The other entries fail one by one and do not stop
  // the reading.
  ASSERT_TRUE(game::read_fonts_manifest(lib, manifest, files.reader()));
  ASSERT_EQ(lib.faces.size(), 1u);
  EXPECT_EQ(lib.faces[0].weight, 400);
  // An undeclared default_family is reported, and the first loaded face stays the default.
  EXPECT_EQ(lib.default_face, 0);
  const std::vector<std::string> expected = {
      "[font] fonts.json: bad face key 'bold' in family 'A' (want \"400\" / \"700\" / \"400italic\")",
      "[font] fonts.json: cannot read 'assets/fonts/missing.ttf' (family 'A' 300)",
      "[font] failed to parse font for family 'A' (weight 500)",
      "[font] fonts.json: family 'B' has no \"faces\"",
      "[font] fonts.json: family 'D' has no \"faces\"",
      "[font] fonts.json: default_family 'Nope' is not a declared family",
  };
  for (const std::string& m : expected) EXPECT_EQ(log.count(m), 1) << m;
  // The boolean face and the non-object family pass without a word.
  EXPECT_EQ(log.count("'C'"), 0);
  EXPECT_EQ(log.count("'A' 700"), 0);
  EXPECT_EQ(log.count("weight 700"), 0);
  // Each face that did not load is also a diagnostic of its file.
  std::vector<nlohmann::json> diagnostics;
  for (const std::string& m : log.messages()) {
    // Diagnostics are JSON objects on a line of their own, while the readable messages start with
    // "[font]", so the first character separates them.
    if (!m.empty() && m[0] == '{') diagnostics.push_back(nlohmann::json::parse(m));
  }
  ASSERT_EQ(diagnostics.size(), 2u);
  for (size_t i = 0; i < diagnostics.size(); ++i) {
    EXPECT_EQ(diagnostics[i]["code"], "font.face.load_failed");
    EXPECT_EQ(diagnostics[i]["family"], "A");
    EXPECT_TRUE(diagnostics[i].contains("fix"));
  }
  // The face keys are read in sorted order, so the missing 300 is reported before the broken 500,
  // although "500" and "300" follow "400" in the text.
  EXPECT_EQ(diagnostics[0]["file"], "assets/fonts/missing.ttf");
  EXPECT_EQ(diagnostics[0]["face"], "300");
  EXPECT_EQ(diagnostics[1]["file"], "assets/fonts/broken.ttf");
  EXPECT_EQ(diagnostics[1]["face"], "500");
  // and the one "registered" line
  EXPECT_EQ(log.messages().size(), expected.size() + diagnostics.size() + 1);
  // The exact total, 6 + 2 + 1 = 9 lines, has already ruled out unexpected messages. The prefix
  // leaves out the parse failure, which comes from the font library and not from the manifest
  // reader.
  for (const auto& r : log.records()) {
    if (r.message.rfind("[font] fonts.json", 0) == 0) {
      EXPECT_EQ(r.priority, game::platform::LogPriority::Error) << r.message;
    }
  }
}

TEST(FontManifest, ManifestFailures) {
  struct Case {
    std::string text;
    const char* message;
  };
  // deeper than any project file may nest
  const std::string deep = R"({"families": {}, "x": )" + std::string(300, '[') + std::string(300, ']') + "}";
  // The deep text is well-formed JSON, but its 300 nested arrays get the same refusal as broken
  // text. An empty object, an empty families object and an array in its place share one message.
  // The last case has valid families and fails only after its single face proves unreadable; it
  // sets default_family and fallback to show that neither is applied then.
  const Case cases[] = {
      {"{not json", "[font] fonts.json: malformed JSON"},
      {deep, "[font] fonts.json: malformed JSON"},
      {"[1, 2]", "[font] fonts.json: malformed JSON"},
      {"", "[font] fonts.json: malformed JSON"},
      {"{}", "[font] fonts.json: missing/empty \"families\" object"},
      {R"({"families": {}})", "[font] fonts.json: missing/empty \"families\" object"},
      {R"({"families": ["A"]})", "[font] fonts.json: missing/empty \"families\" object"},
      {R"({"families": {"A": {"faces": {"400": "missing.ttf"}}}, "default_family": "A", "fallback": ["A"]})",
       "[font] fonts.json: no loadable face"},
  };
  for (const Case& c : cases) {
    // The nested text is over 600 characters long, so the trace shows just its beginning.
    SCOPED_TRACE(c.text.substr(0, 40));
    testkit::LogCapture log;
    MemoryFiles files = fonts();
    FontLibrary lib;
    EXPECT_FALSE(game::read_fonts_manifest(lib, c.text, files.reader()));
    EXPECT_EQ(log.count(c.message), 1);
    EXPECT_TRUE(lib.faces.empty());
    EXPECT_TRUE(lib.fallback.empty());  // nothing after the failure is applied
    EXPECT_EQ(lib.default_face, -1);
  }
}

TEST(FontManifest, PathsOutsideTheProjectAreNeverOpened) {
  testkit::LogCapture log;
  MemoryFiles files = fonts();
  // These files are stored under the very paths that plain joining would produce. If the reader
  // were asked for them it would succeed, so a refusal must come from the path itself and not from
  // a missing file.
  files.put("assets/fonts/../secret.ttf", texttest::sans());
  files.put("assets/fonts//etc/font.ttf", texttest::sans());
  FontLibrary lib;
  // The rejected forms are a climb at the start, an absolute path, a climb hidden behind a folder
  // (one level down, two up), a drive letter and a backslash. The doubled backslash is JSON's
  // escape for a single one. Weight 400 is an ordinary name between them, so the manifest as a
  // whole still loads.
  const std::string manifest = R"({"families": {"A": {"faces": {
      "100": "../secret.ttf", "200": "/etc/font.ttf", "300": "sub/../../x.ttf", "400": "sans.ttf",
      "500": "C:/Windows/Fonts/arial.ttf", "600": "..\\secret.ttf"}}}})";
  ASSERT_TRUE(game::read_fonts_manifest(lib, manifest, files.reader()));
  EXPECT_EQ(lib.faces.size(), 1u);
  // The list of requested paths is the real proof: a rejected path never reaches the reader, not
  // even to be tried and dropped.
  EXPECT_EQ(files.asked, (std::vector<std::string>{"assets/fonts/sans.ttf"}));
  for (const char* m : {"'assets/fonts/../secret.ttf' (family 'A' 100)", "'assets/fonts//etc/font.ttf' (family 'A' 200)",
                        "'assets/fonts/sub/../../x.ttf' (family 'A' 300)",
                        "'assets/fonts/C:/Windows/Fonts/arial.ttf' (family 'A' 500)",
                        "'assets/fonts/..\\secret.ttf' (family 'A' 600)"}) {
    // A rejected path is logged like an unreadable file, with the joined path, the family and the
    // weight.
    EXPECT_EQ(log.count(std::string("[font] fonts.json: cannot read ") + m), 1) << m;
  }
}

}  // namespace
