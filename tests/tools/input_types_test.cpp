// The Input block that scripts/codegen/gen_input_actions.py writes must be
// the one the engine's binding registry records for "Input": the generator
// cannot ask the engine, so this test keeps the two from drifting.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "scene/scene_tree.h"
#include "script/api/modules/input_module.h"
#include "script/bind/typed_bind_registry.h"
#include "script/host/script_vm.h"
#include "testkit/run_process.h"
#include "testkit/temp_dir.h"

namespace {

// The lines from "declare Input: {" to its closing "}".
std::vector<std::string> input_block(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line == "declare Input: {") inside = true;
    if (inside) out.push_back(line);
    if (inside && line == "}") break;
  }
  return out;
}

TEST(InputTypes, GeneratedInputBlockEqualsTheRegistry) {
  game::ScriptVM vm;
  ASSERT_TRUE(vm.initialize());
  game::SceneTree tree;  // with a tree, as a game runs: Input.signals is bound too
  game::register_input_table(vm.state(), &tree);
  game::forget_input_scene_tree(&tree);

  // The registry's own table writer, with every table but Input left out.
  const game::TypedBindRegistry& registry = game::TypedBindRegistry::instance();
  std::set<std::string> others;
  for (const game::BindDecl& d : registry.decls()) {
    const std::string top = d.owner.substr(0, d.owner.find('.'));
    if (!top.empty() && top != "Input") others.insert(top);
  }
  const std::vector<std::string> recorded = input_block(registry.write_global_decls(others));
  ASSERT_GT(recorded.size(), 10u);

  testkit::TempDir project;
  project.write("project.json", R"({"input": {"actions": {"jump": {"events": [{"key": "space"}]}}}})");
  const testkit::ProcessResult r = testkit::run_process(
      "/usr/bin/env", {"python3", std::string(TAVRIC_SOURCE_DIR) + "/scripts/codegen/gen_input_actions.py",
                       "--project", project.path().string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string generated = testkit::read_file(project.path() / "generated/luau/input_types.d.luau");
  EXPECT_EQ(input_block(generated), recorded);
  // every type name the block uses is declared in the same file
  for (const char* type : {"InputAction", "MouseMode", "GamepadButton", "GamepadAxis"}) {
    EXPECT_NE(generated.find(std::string("type ") + type + " = "), std::string::npos) << type;
  }
}

}  // namespace
