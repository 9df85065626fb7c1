// "tavric --dump-humanoid-profile" as a tool that builds bone maps reads it:
// no project needed, one JSON document on standard output.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "cli_helpers.h"

namespace {

using nlohmann::json;

TEST(HumanoidProfileCli, DumpListsTheFiftySixBonesInTableOrder) {
  const auto r = cli::run({"--dump-humanoid-profile"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.substr(0, 4), "{\n  ");
  EXPECT_EQ(r.out.back(), '\n');
  const json doc = json::parse(r.out);
  EXPECT_EQ(doc["version"], 1);
  EXPECT_EQ(doc["profile"], "humanoid");
  EXPECT_EQ(doc["root"], "Root");
  EXPECT_EQ(doc["scale_base"], "Hips");
  const json& bones = doc["bones"];
  ASSERT_TRUE(bones.is_array());
  ASSERT_EQ(bones.size(), 56u);

  std::map<std::string, int> groups;
  std::set<std::string> seen;
  int required = 0;
  for (const json& b : bones) {
    ASSERT_EQ(b.size(), 4u) << b.dump();
    ASSERT_TRUE(b["name"].is_string() && b["parent"].is_string() && b["group"].is_string()) << b.dump();
    ASSERT_TRUE(b["required"].is_boolean()) << b.dump();
    const std::string name = b["name"];
    const std::string parent = b["parent"];
    // A reader composes poses in one pass: every parent is listed before its child.
    if (name != "Root") {
      EXPECT_TRUE(seen.count(parent)) << name << " comes before its parent " << parent;
    }
    EXPECT_TRUE(seen.insert(name).second) << name << " is listed twice";
    ++groups[b["group"].get<std::string>()];
    required += b["required"].get<bool>() ? 1 : 0;
  }
  EXPECT_EQ(required, 17);
  EXPECT_EQ(groups, (std::map<std::string, int>{{"Body", 23}, {"Face", 3}, {"LeftHand", 15}, {"RightHand", 15}}));
  EXPECT_EQ(bones[0], json::parse(R"({"name":"Root","parent":"","group":"Body","required":false})"));
  EXPECT_EQ(bones[1], json::parse(R"({"name":"Hips","parent":"Root","group":"Body","required":true})"));
  EXPECT_EQ(bones[14], json::parse(R"({"name":"LeftThumbMetacarpal","parent":"LeftHand","group":"LeftHand","required":false})"));
  EXPECT_EQ(bones[55]["name"], "RightToes");

  // Every bone's members come in the profile's order: read from the text, as
  // a parsed object would sort them.
  std::vector<std::string> bone_members;
  for (size_t bone = 0; bone < 56; ++bone) {
    bone_members.insert(bone_members.end(), {"name", "parent", "group", "required"});
  }
  EXPECT_EQ(cli::member_names_at(r.out, 6), bone_members);
  const std::string head =
      "{\n  \"version\": 1,\n  \"profile\": \"humanoid\",\n  \"root\": \"Root\",\n  \"scale_base\": \"Hips\",\n"
      "  \"bones\": [\n    {\n      \"name\": \"Root\",\n      \"parent\": \"\",\n      \"group\": \"Body\",\n"
      "      \"required\": false\n    },\n";
  EXPECT_EQ(r.out.substr(0, head.size()), head);
}

TEST(HumanoidProfileCli, DumpRunsBeforeAnyProjectIsNeeded) {
  // A broken project on the command line and in the environment does not stop it.
  testkit::TempDir broken;
  broken.write("project.json", "{ not json");
  testkit::ProcessOptions options;
  options.env["TAVRIC_PROJECT"] = broken.path().string();
  const auto r = cli::run({broken.path().string(), "--dump-humanoid-profile"}, options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(json::parse(r.out)["bones"].size(), 56u);
}

}  // namespace
