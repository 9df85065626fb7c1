// A game naming its 3D nodes from a script, run headless: a ref typed with an
// engine 3D class (or a base of it) resolves to the node the scene names, a
// ref of another class is refused naming the node's own class, and reads of
// unknown members of unscripted 3D nodes name their class.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_helpers.h"

namespace {

TEST(ScriptNodeClassesCli, RefsAndReadErrorsKnowTheThreeDClasses) {
  cli::ProjectCopy project(cli::fixture("script_node_classes"));
  testkit::ProcessOptions options;
  options.timeout_seconds = 60;
  const auto r = cli::run({"--project", project.root(), "--headless"}, options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const auto lines = r.err_lines();
  // ref name -> the node it holds ("nil" when refused)
  const std::vector<std::pair<std::string, std::string>> refs = {
      {"area", "Area"},   {"crate", "Crate"}, {"floor", "Floor"},  {"box", "Box"},
      {"lamp", "Lamp"},   {"light", "Lamp"},  {"ray", "Ray"},
      {"shape", "AreaShape"}, {"body", "Floor"}, {"wrong", "nil"},
  };
  for (const auto& [name, node] : refs) {
    EXPECT_TRUE(cli::has_line(lines, "[luau] ref " + name + ": " + node)) << name << "\n" << r.err;
  }
  const auto mismatches = cli::lines_with(lines, "ref.type_mismatch");
  ASSERT_EQ(mismatches.size(), 1u) << r.err;
  EXPECT_EQ(mismatches[0]["ref"], "wrong");
  EXPECT_EQ(mismatches[0]["actual"], "RigidBody3D");
  EXPECT_EQ(mismatches[0]["message"], "ref 'wrong' expects a Area3D but Crate is a RigidBody3D");

  const std::string signal =
      "[luau] read Area.body_entered: false scripts/finder.luau:17: NodeHandle: cannot read 'body_entered': it is a "
      "signal of Area3D (node 'Area') \xE2\x80\x94 a node's signals live under `.signals`: "
      "`<node>.signals.body_entered:connect(self.on.<method>)`";
  EXPECT_TRUE(cli::has_line(lines, signal)) << r.err;
  for (const auto& [node, cls] : std::vector<std::pair<std::string, std::string>>{{"Box", "MeshInstance3D"},
                                                                                  {"Crate", "RigidBody3D"}}) {
    const std::string start = "[luau] read " + node +
                              ".no_such_member: false scripts/finder.luau:17: NodeHandle: cannot read "
                              "'no_such_member': not a property or method of " +
                              cls + " (node '" + node + "')";
    bool found = false;
    for (const std::string& line : lines) found = found || line.rfind(start, 0) == 0;
    EXPECT_TRUE(found) << start << "\n" << r.err;
  }
}

}  // namespace
