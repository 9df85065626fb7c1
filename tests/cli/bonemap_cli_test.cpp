// Bone maps as an author meets them in a headless run: a clip library of
// another skeleton without its sidecars, and a sidecar that does not read,
// each with its one line whose fix says which file to write by hand and
// where its format is described.
#include <gtest/gtest.h>

#include "cli_helpers.h"

namespace {

using nlohmann::json;

// The literal is split before BONEMAP because a hex escape takes every hex digit that follows:
// joined, \x8c would swallow the B. The bytes are the UTF-8 corner brackets that
// cli::unfollowable_references looks for around a section name.
const char* const kDocs = "docs/3d-general.md\xe3\x80\x8c"
                          "BONEMAP\xe3\x80\x8d";

// Drops each JSON line whose code does not start with "anim.", lines without a code included, so
// that diagnostics of other subsystems cannot upset the exact comparison in the test.
std::vector<json> anim_lines(const testkit::ProcessResult& r) {
  std::vector<json> lines = cli::json_lines(r.err_lines());
  std::erase_if(lines, [](const json& l) { return l.value("code", "").rfind("anim.", 0) != 0; });
  return lines;
}

TEST(BoneMapCli, MissingAndBrokenSidecarsSayWhatToWriteByHand) {
  // Both cases expect this same text: it names the two sidecars even when one of them exists but
  // does not read.
  const std::string retarget_fix = std::string("write the sidecars by hand (assets/hero.bonemap.json and "
                                               "assets/stroll.bonemap.json: \"bones\" maps each profile bone to a "
                                               "node name, ") +
                                   kDocs + ") and fix what it reports";
  const std::string retarget_detail =
      "'assets/stroll.gltf' has another skeleton than the target 'assets/hero.gltf' (bone 'Pelvis' is not in the "
      "target), so its clips are retargeted, which needs a bone map on both sides: ";
  // The two cases differ in the end of the detail alone, so that part is the parameter.
  auto retarget = [&](const std::string& problems) {
    return json{{"code", "anim.libraries.bonemap_missing"},
                {"detail", retarget_detail + problems},
                {"fix", retarget_fix},
                {"key", "libraries"},
                {"node", "/Hero/Anim"}};
  };
  struct Case {
    const char* name;
    const char* hero_map;  // written beside the model, or none
    std::vector<json> expected;
  };
  // The expected lines are compared in order and as whole objects. A broken sidecar is reported
  // first by itself, then again as a reason why the retarget has no bone map.
  const Case cases[] = {
      {"no sidecars",
       nullptr,
       {retarget("'assets/hero.bonemap.json' does not exist and 'assets/stroll.bonemap.json' does not exist")}},
      {"a sidecar that does not read",
       R"({"profile": "humanoid", "bones": 3})",
       {{{"code", "anim.bonemap.invalid"},
         {"detail", "\"bones\" must be an object"},
         {"fix", std::string("{\"profile\": \"humanoid\", \"bones\": {\"Hips\": \"<node name>\", \"LeftShoulder\": "
                             "null, ...}, \"fix_silhouette\": {\"enable\": bool, \"threshold\": degrees, \"filter\": "
                             "[profile bones]}} (schemas/bonemap.json; write it by hand as <model>.bonemap.json "
                             "beside the model, ") +
                     kDocs + ")"},
         {"key", "bones"},
         {"path", "assets/hero.bonemap.json"}},
        retarget("'assets/hero.bonemap.json' has errors (its anim.bonemap.* diagnostics) and "
                 "'assets/stroll.bonemap.json' does not exist")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new copy for each case keeps the sidecar written for one case out of the next.
    cli::ProjectCopy project(cli::fixture("bonemap_scene"));
    if (c.hero_map) project.write("assets/hero.bonemap.json", c.hero_map);
    const auto r = cli::run({"--project", project.root(), "--headless"});
    // A missing or broken bone map is reported without failing the run.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::vector<json> lines = anim_lines(r);
    EXPECT_EQ(lines, c.expected) << r.err;
    for (const json& line : lines) {
      const std::string fix = line.value("fix", "");
      // Each document section and schema path that the fix names must exist in the checkout.
      EXPECT_EQ(cli::unfollowable_references(fix), std::vector<std::string>{}) << fix;
      EXPECT_EQ(fix.find("tavric bonemap"), std::string::npos) << fix;
    }
  }
}

}  // namespace
