// The typed recorders: the Luau text of every native type a typed binding
// takes or returns, the declarations record_typed_function and the node-class
// recorders build, and the "bind.arg_names" line that stops a binder passing
// the wrong number of argument names (compared as parsed JSON, members in order).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "script/bind/bind_table.h"
#include "script/bind/typed_enum_records.h"

namespace game {
namespace {

using nlohmann::json;

// The texts must be valid Luau types, since they go into the recorded declarations. Vec3 maps to
// the built-in `vector`, while Vec2 and Color are written as records. `void` has a text only as a
// result, so its row uses script_result_text.
TEST(TypedRecorders, EveryNativeTypeHasItsLuauText) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // A raw `Node*` reads `Node?` because the pointer may be null, whereas TypedNode is not optional
  // by itself. The two rows for an optional DofMode together show that dof_mode_luau_type()
  // already contains the parentheses, which script_type_text<DofMode>() leaves out.
  const std::vector<Case> cases = {
      {script_type_text<int32_t>(), "number"},
      {script_type_text<uint32_t>(), "number"},
      {script_type_text<float>(), "number"},
      {script_type_text<double>(), "number"},
      {script_type_text<bool>(), "boolean"},
      {script_type_text<std::string>(), "string"},
      {script_type_text<std::string_view>(), "string"},
      {script_type_text<Vec3>(), "vector"},
      {script_type_text<Vec2>(), "{ x: number, y: number }"},
      {script_type_text<Color>(), "{ r: number, g: number, b: number, a: number }"},
      {script_result_text<void>(), "()"},
      {script_result_text<float>(), "number"},
      {script_type_text<std::optional<float>>(), "number?"},
      {script_type_text<std::optional<Vec3>>(), "vector?"},
      {script_type_text<std::optional<std::string>>(), "string?"},
      {script_type_text<std::optional<Vec2>>(), "{ x: number, y: number }?"},
      {script_type_text<std::vector<float>>(), "{ number }"},
      {script_type_text<std::vector<Vec3>>(), "{ vector }"},
      {script_type_text<TypedNode<"Node">>(), "Node"},
      {script_type_text<std::optional<TypedNode<"UINode">>>(), "UINode?"},
      {script_type_text<std::optional<TypedNode<"UIRoot">>>(), "UIRoot?"},
      {script_type_text<Node*>(), "Node?"},
      {script_type_text<WindowMode>(),
       "\"windowed\" | \"fullscreen\" | \"exclusive_fullscreen\" | \"maximized\" | \"minimized\""},
      {script_type_text<DofMode>(), "\"depth\" | \"tilt_shift\""},
      // The one union that occurs as an optional is parenthesised; records are not.
      {script_type_text<std::optional<DofMode>>(), "(\"depth\" | \"tilt_shift\")?"},
      {script_type_text<std::optional<DofMode>>(), dof_mode_luau_type() + "?"},
      {script_type_text<PakAppInfo>(),
       "{ version: string?, build_number: string?, display_name: string?, profile: string?, platform: string?, "
       "workflow: string? }"},
      {script_type_text<std::optional<PakAppInfo>>(),
       "{ version: string?, build_number: string?, display_name: string?, profile: string?, platform: string?, "
       "workflow: string? }?"},
  };
  // Reports the index because several rows share one text, `number` for instance, and the strings
  // alone would not tell which type failed.
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].text, cases[i].expected) << "case " << i;
}

// Searches the registry shared by the whole process and returns the first match, or null when the
// pair was never recorded.
const BindDecl* find_decl(const std::string& owner, const std::string& name) {
  for (const BindDecl& d : TypedBindRegistry::instance().decls()) {
    if (d.owner == owner && d.name == name) return &d;
  }
  return nullptr;
}

// These recorders write to TypedBindRegistry::instance(), which outlives the test. Owner names
// such as `RecorderEngine` keep the entries apart from other bindings, where a second signature
// for the same name would abort.
TEST(TypedRecorders, AFunctionIsRecordedWithItsNamesAndTypesInOrder) {
  using Recorder = const char* (*)(const char*, const char*, std::initializer_list<const char*>);
  // The first template argument is the result and the rest are the parameters. The pointer lets
  // the calls below use one and the same instantiation.
  Recorder vec2 = &record_typed_function<Vec2, std::optional<float>, std::optional<float>>;
  // A null and an empty owner are both a global: the bare name, never ".Vec2".
  const char* first = vec2(nullptr, "Vec2", {"x", "y"});
  EXPECT_STREQ(first, "Vec2");
  EXPECT_EQ(vec2("", "Vec2", {"x", "y"}), first);
  EXPECT_EQ(vec2(nullptr, "Vec2", {"x", "y"}), first);

  const BindDecl* d = find_decl("", "Vec2");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->result_text(), "(x: number?, y: number?) -> { x: number, y: number }");
  // The text comes from the recorded parameters and result, not from a ready-made signature.
  EXPECT_FALSE(d->has_signature_text);
  EXPECT_TRUE(d->signature_text.empty());
  // Counts this one name instead of checking the size of the list, because the shared registry may
  // hold declarations from elsewhere.
  size_t count = 0;
  for (const BindDecl& each : TypedBindRegistry::instance().decls()) count += each.owner.empty() && each.name == "Vec2";
  EXPECT_EQ(count, 1u);

  // The extra parentheses are needed: the preprocessor would otherwise split the macro argument at
  // the comma inside the template brackets.
  EXPECT_STREQ((record_typed_function<void, int32_t>("RecorderEngine", "set_max_fps", {"fps"})),
               "RecorderEngine.set_max_fps");
  EXPECT_EQ(find_decl("RecorderEngine", "set_max_fps")->result_text(), "(fps: number) -> ()");
  record_typed_function<std::optional<Vec2>>("RecorderEngine", "maybe_point", {});
  EXPECT_EQ(find_decl("RecorderEngine", "maybe_point")->result_text(), "() -> { x: number, y: number }?");
  record_typed_function<std::optional<DofMode>>("RecorderPost", "dof_mode", {});
  EXPECT_EQ(find_decl("RecorderPost", "dof_mode")->result_text(), "() -> (\"depth\" | \"tilt_shift\")?");
}

// Stands in for a native node type, with one field for each property kind bound below.
struct Probe {
  float angle = 0.0f;
  bool flag = false;
  int32_t count = 0;
};

// Only fills the constructor's argument. The tests inspect what was recorded and never call a
// bound member, so no real node is needed.
void* probe_downcast(const NodeView&) { return nullptr; }

// Each call on the binder has two outputs, both checked here: a signature in the shared registry,
// and an entry in the binder's own record with the function pointers behind it.
TEST(TypedRecorders, NodeClassMembersBuildTheirSignatureAndEntry) {
  NodeClassBind b("RecorderProbe3D", "Node", probe_downcast);
  // The unary plus turns the lambda into a plain function pointer. Only Probe and the result are
  // spelled out, so the remaining parameter types have to be deduced from that pointer.
  b.typed_method<Probe, void>("rotate_x", {"angle"}, +[](Probe* p, float a) { p->angle += a; });
  b.typed_method<Probe, bool>("look_at", {"target", "up"},
                              +[](Probe*, Vec3, std::optional<Vec3>) { return true; });
  b.typed_prop<Probe, int32_t>(
      "count", +[](Probe* p) { return p->count; }, +[](Probe* p, int32_t v) { p->count = v; });
  b.typed_prop<Probe, float>(
      "angle", +[](Probe* p) { return p->angle; }, +[](Probe* p, float v) { p->angle = v; });
  b.typed_prop_read_only<Probe, bool>("flag", +[](Probe* p) { return p->flag; }, "flag is read-only (use poke)");
  b.typed_prop_read_only<Probe, float>("plain", +[](Probe* p) { return p->angle; });

  const TypedClassDecl* cls = TypedBindRegistry::instance().find_class("RecorderProbe3D");
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->parent, "Node");
  const ClassMemberSignature* rotate = cls->find_member("rotate_x");
  ASSERT_NE(rotate, nullptr);
  EXPECT_EQ(rotate->kind, 1);
  // The native `void` is stored as `()`, not as an empty string.
  EXPECT_EQ(rotate->result, "()");
  EXPECT_EQ(BindDecl::method_text(*rotate), "function rotate_x(self, angle: number): ()");
  // The node itself is self only in the text; params hold the explicit ones.
  const ClassMemberSignature* look = cls->find_member("look_at");
  ASSERT_NE(look, nullptr);
  ASSERT_EQ(look->params.size(), 2u);
  EXPECT_EQ(look->params[0].name, "target");
  EXPECT_EQ(look->params[1].name, "up");
  EXPECT_EQ(BindDecl::method_text(*look), "function look_at(self, target: vector, up: vector?): boolean");
  EXPECT_EQ(BindDecl::method_text(*cls->find_member("count")), "count: number");
  EXPECT_EQ(BindDecl::method_text(*cls->find_member("flag")), "read flag: boolean");

  const NodeClassRecord& rec = b.record();
  const NodeClassMember& rot = rec.members.at("rotate_x");
  EXPECT_STREQ(rot.qualified_name, "RecorderProbe3D.rotate_x");
  // The push function is the common one for typed methods; what differs between methods sits in
  // `trampoline` and `impl`. The property slots `read` and `getter` stay null.
  EXPECT_EQ(rot.push, &push_typed_method_closure);
  EXPECT_NE(rot.trampoline, nullptr);
  EXPECT_NE(rot.impl, nullptr);
  EXPECT_EQ(rot.read, nullptr);
  EXPECT_EQ(rot.getter, nullptr);
  // An integer and a float property share "number" and differ in their thunks.
  const NodeClassMember& count = rec.members.at("count");
  const NodeClassMember& angle = rec.members.at("angle");
  // Equal Luau types must not lead to shared functions: one side converts to int32_t and the other
  // to float, so swapping them would handle the field as the wrong type.
  EXPECT_NE(count.push, angle.push);
  EXPECT_NE(count.read, angle.read);
  EXPECT_NE(count.setter, nullptr);
  const NodeClassMember& flag = rec.members.at("flag");
  // A null `read` does not mark an entry as a method, since this bool property has one too.
  EXPECT_EQ(flag.read, nullptr);
  EXPECT_EQ(flag.setter, nullptr);
  EXPECT_STREQ(flag.read_only_message, "flag is read-only (use poke)");
  // The message argument is optional; leaving it out gives a null pointer and not an empty string,
  // so code that prints it has to test for null.
  EXPECT_EQ(rec.members.at("plain").read_only_message, nullptr);
}

// Runs `fn` in a child process and returns what it wrote to standard error;
// `aborted` tells whether it ended by SIGABRT.
std::string stderr_of_child(const std::function<void()>& fn, bool& aborted) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    // From here on anything written to descriptor 2 goes into the pipe, whether it comes through
    // stdio or a direct write.
    dup2(pipe_fds[1], STDERR_FILENO);
    close(pipe_fds[0]);
    fn();
    _exit(0);
  }
  // End of file arrives only after all write ends are closed: this one here, and the child's two
  // when it ends.
  close(pipe_fds[1]);
  std::string out;
  char buf[512];
  for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // True for SIGABRT alone. A normal exit or a crash by another signal leaves it false, so a
  // segmentation fault cannot pass for the intended stop.
  aborted = WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
  return out;
}

// The list of pairs becomes a JSON object whose members keep this order, and comparing ordered
// objects takes the order into account. `declared` is the number of names passed, `actual` the
// number of parameters.
nlohmann::ordered_json arg_names_line(const std::string& fn, int declared, int actual) {
  return {{"code", "bind.arg_names"},
          {"fn", fn},
          {"declared", declared},
          {"actual", actual},
          {"fix", "pass one name per parameter"}};
}

// Both directions count as errors, too few names and too many, for free functions as well as for
// methods.
TEST(TypedRecorders, TheWrongNumberOfArgumentNamesEndsTheProcess) {
  struct Case {
    const char* name;
    std::function<void()> act;
    nlohmann::ordered_json line;
  };
  // In the third row three names meet the two parameters string and float, giving declared 3 and
  // actual 2. Its null owner must also leave the bare name `pair`, without a dot in front.
  const std::vector<Case> cases = {
      {"a function without parameters given one name",
       [] { record_typed_function<void>("Engine", "quit", {"now"}); }, arg_names_line("Engine.quit", 1, 0)},
      {"two parameters, one name",
       [] { record_typed_function<bool, float, float>("Engine", "request_window_size", {"w"}); },
       arg_names_line("Engine.request_window_size", 1, 2)},
      {"two parameters, three names",
       [] { record_typed_function<void, std::string, float>(nullptr, "pair", {"a", "b", "c"}); },
       arg_names_line("pair", 3, 2)},
      {"a global with an empty owner is named bare",
       [] { record_typed_function<Vec2, std::optional<float>, std::optional<float>>("", "Vec2", {"x"}); },
       arg_names_line("Vec2", 1, 2)},
      {"a method without parameters given one name",
       [] {
         NodeClassBind b("CharacterBody3D", "PhysicsBody3D", probe_downcast);
         // The leading `Probe*` is the node itself and is not counted: this method has 0
         // parameters, so a single name is already one too many.
         b.typed_method<Probe, bool>("move_and_slide", {"velocity"}, +[](Probe*) { return true; });
       },
       arg_names_line("CharacterBody3D.move_and_slide", 1, 0)},
      {"a method with two parameters, one name",
       [] {
         NodeClassBind b("RigidBody2D", "PhysicsBody2D", probe_downcast);
         // Two floats follow the node pointer, so `actual` is 2 against the one name given.
         b.typed_method<Probe, void>("apply_torque", {"torque"}, +[](Probe*, float, float) {});
       },
       arg_names_line("RigidBody2D.apply_torque", 1, 2)},
      {"a method with two parameters, three names",
       [] {
         NodeClassBind b("Node3D", "Node", probe_downcast);
         b.typed_method<Probe, bool>("look_at", {"target", "up", "extra"},
                                     +[](Probe*, Vec3, std::optional<Vec3>) { return true; });
       },
       arg_names_line("Node3D.look_at", 3, 2)},
  };
  for (const Case& c : cases) {
    bool aborted = false;
    // The recording runs in the child, so the class and function names used in these rows never
    // reach the registry of the test process.
    const std::string err = stderr_of_child(c.act, aborted);
    EXPECT_TRUE(aborted) << c.name;
    ASSERT_FALSE(err.empty()) << c.name;
    // The first line break must also be the last character. Output without one fails as well,
    // because find() then returns npos.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << c.name << ": one line only\n" << err;
    EXPECT_EQ(nlohmann::ordered_json::parse(err, nullptr, false), c.line) << c.name << "\n" << err;
  }
}

}  // namespace
}  // namespace game
