// The project's fonts as the executable loads them at window start-up: the
// manifest's messages, prebaked atlases loaded or refused, and the fall-back
// line for a broken manifest; the run goes on in every case.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "cli_helpers.h"
#include "core/fnv1a64.h"

namespace {

namespace fs = std::filesystem;

// Runs the executable on temporary font projects and judges its start-up by what it prints to
// stderr. FontProject builds the project folder, file_hash and write_atlas add baked atlases where
// a test wants them, and cli::run's output is then searched for exact lines or for text that must
// be absent. Three tests share one expected line for the legacy face. The copied faces come from a
// system font folder, so that folder must hold them wherever FontProject is used.
const fs::path kDejaVu = "/usr/share/fonts/truetype/dejavu";

// The fixture copied into a fresh folder, with the DejaVu faces its manifest
// names (no font file is committed).
struct FontProject {
  testkit::TempDir dir;
  explicit FontProject(const std::string& fixture) {
    // The target folder already exists, so the fixture's contents land directly in it rather than
    // in a subfolder. This must come first: copy_file below creates no folders and throws if
    // assets/fonts is absent, or if the fixture already holds a face of that name.
    fs::copy(cli::fixture(fixture), dir.path(), fs::copy_options::recursive);
    for (const char* f : {"DejaVuSans.ttf", "DejaVuSansMono.ttf"}) {
      fs::copy_file(kDejaVu / f, dir.path() / "assets/fonts" / f);
    }
  }
  std::string path() const { return dir.path().string(); }
};

// Gives 16 lowercase hex digits, padded with leading zeros, as the atlas's ttf_fnv1a64 field holds
// them. A file that cannot be opened reads as empty and yields the hash of zero bytes, not an
// error.
std::string file_hash(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  char hex[32];
  std::snprintf(hex, sizeof hex, "%016" PRIx64, game::fnv1a64(bytes.data(), bytes.size()));
  return hex;
}

void write_atlas(const FontProject& p, const std::string& dir, const nlohmann::json& atlas) {
  p.dir.write("generated/fonts/" + dir + "/atlas.json", atlas.dump());
}

TEST(FontsCli, ManifestMessagesAndPrebakedAtlases) {
  FontProject p("fonts_game");
  // Mono: a good one-page atlas with a visible glyph and a space. Sans: the
  // same shape, but of schema 1, so stale.
  nlohmann::json atlas = {{"schema_version", 2},
                          {"ttf_fnv1a64", file_hash(p.dir.path() / "assets/fonts/DejaVuSansMono.ttf")},
                          {"source_size_px", 32},
                          {"pixel_range", 8},
                          {"pages", {{{"w", 4}, {"h", 4}, {"file", "page0.r8"}}}},
                          {"glyphs", {{65, 0, 0, 0, 3, 3, 0, -3, 19.3}, {32, -1, 0, 0, 0, 0, 0, 0, 19.3}}}};
  write_atlas(p, "mono-400", atlas);
  // The page is declared 4 by 4, and at one byte per pixel that makes 16 bytes.
  p.dir.write("generated/fonts/mono-400/page0.r8", std::string(16, '\x80'));
  atlas["schema_version"] = 1;
  write_atlas(p, "sans-400", atlas);

  const auto r = cli::run(cli::with_no_scene({p.path()}));
  EXPECT_TRUE(cli::reached_application(r)) << r.err;
  const auto lines = r.err_lines();
  // Lines are looked for in any order, but the face numbers still pin Mono as registered before
  // Sans. The prebaked count of 2 includes the space, whose page is -1.
  for (const std::string& line : {
           std::string("[font] fonts.json: bad face key '400 italic' in family 'Mono' (want \"400\" / \"700\" / "
                       "\"400italic\")"),
           std::string("[font] fonts.json: cannot read 'assets/fonts/missing/DejaVuSans-Bold.ttf' (family 'Sans' 700)"),
           std::string("[font] fonts.json: default_family 'Serif' is not a declared family"),
           std::string("[font] face #0 registered: 'Mono' weight 400 (source 32px, range 8)"),
           std::string("[font] face #1 registered: 'Sans' weight 400 (source 48px, range 16)"),
           std::string("[font] prebaked atlas loaded: 'Mono' weight 400 — 2 glyphs, 1 page(s)"),
           std::string("[font] prebaked atlas for 'Sans' 400 is stale (schema/hash/params mismatch) — re-run "
                       "font_baker; falling back to dynamic bake"),
       }) {
    EXPECT_TRUE(cli::has_line(lines, line)) << line << "\n" << r.err;
  }
  // Single bad entries must not send the whole manifest to the legacy path.
  EXPECT_EQ(r.err.find("Renderer: no UI font found"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("failed to load — falling back"), std::string::npos) << r.err;
}

constexpr const char* kLegacyFace = "[font] face #0 registered: 'default' weight 400 (source 48px, range 16)";

TEST(FontsCli, BrokenManifestFallsBackToTheLegacyFace) {
  FontProject p("fonts_broken");
  const auto r = cli::run(cli::with_no_scene({p.path()}));
  EXPECT_TRUE(cli::reached_application(r)) << r.err;
  const auto lines = r.err_lines();
  // A missing line gives lines.size(), so checking legacy against the size and then malformed <
  // fallback < legacy proves all three present as well as ordered. With 10 lines and no malformed
  // message, 10 < fallback fails.
  auto at = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) - lines.begin();
  };
  const auto malformed = at("[font] fonts.json: malformed JSON");
  const auto fallback = at("[font] assets/fonts/fonts.json failed to load — falling back to the legacy font path");
  const auto legacy = at(kLegacyFace);
  ASSERT_LT(legacy, static_cast<long>(lines.size())) << r.err;
  EXPECT_LT(malformed, fallback) << r.err;
  EXPECT_LT(fallback, legacy) << r.err;
  EXPECT_EQ(r.err.find("Renderer: no UI font found"), std::string::npos) << r.err;
}

TEST(FontsCli, ProjectWithoutFontsRegistersTheLegacyFace) {
  const auto r = cli::run(cli::with_no_scene({cli::example("hello")}));
  EXPECT_TRUE(cli::reached_application(r)) << r.err;
  EXPECT_TRUE(cli::has_line(r.err_lines(), kLegacyFace)) << r.err;
  EXPECT_EQ(r.err.find("Renderer: no UI font found"), std::string::npos) << r.err;
  // A project with no manifest is an ordinary case and must not be reported.
  EXPECT_EQ(r.err.find("fonts.json"), std::string::npos) << r.err;
}

TEST(FontsCli, ProjectLegacyFontThatIsNotAFontIsPassedOver) {
  // Not a font: refused with its message, and the system font serves.
  {
    FontProject p("fonts_broken");
    // With the manifest gone, the run depends on the project's own font.ttf and then the system
    // font.
    fs::remove(p.dir.path() / "assets/fonts/fonts.json");
    p.dir.write("ui/fonts/font.ttf", "this is not a font");
    const auto r = cli::run(cli::with_no_scene({p.path()}));
    EXPECT_TRUE(cli::reached_application(r)) << r.err;
    const auto lines = r.err_lines();
    const auto refused = std::find(lines.begin(), lines.end(),
                                   "[font] failed to parse font for family 'default' (weight 400)");
    const auto legacy = std::find(lines.begin(), lines.end(), kLegacyFace);
    // Both must be found before comparing: a missing legacy line would be end(), and refused <
    // end() would pass. The legacy face still being #0 shows that the refused font took no number.
    ASSERT_NE(refused, lines.end()) << r.err;
    ASSERT_NE(legacy, lines.end()) << r.err;
    EXPECT_LT(refused, legacy);
  }
}

}  // namespace
