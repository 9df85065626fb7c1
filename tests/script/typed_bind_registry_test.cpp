// The typed binding registry: what it keeps, the texts it writes, the
// declaration blocks in parent order, and the abort line of each
// registration conflict (compared as parsed JSON).
#include "script/bind/typed_bind_registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace game {
namespace {

using nlohmann::json;

// Leaves `has_signature_text` untouched, so result_text() has to compose the text from the
// parameters and the result.
BindDecl decl(const std::string& owner, const std::string& name, std::vector<BindParam> params,
              const std::string& result) {
  BindDecl d;
  d.owner = owner;
  d.name = name;
  d.params = std::move(params);
  d.result = result;
  return d;
}

// The opposite of decl(): the signature text is the whole type, and result_text() returns it as it
// stands, without parentheses or an arrow.
BindDecl constant(const std::string& owner, const std::string& name, const std::string& type) {
  BindDecl d;
  d.owner = owner;
  d.name = name;
  d.has_signature_text = true;
  d.signature_text = type;
  return d;
}

ClassMemberSignature property(const std::string& name, const std::string& type, bool read_only) {
  ClassMemberSignature m;
  m.name = name;
  m.type = type;
  m.read_only = read_only;
  return m;
}

// `kind` 1 is what makes method_text() write a `function` line; property() leaves the field at its
// default.
ClassMemberSignature method(const std::string& name, std::vector<BindParam> params, const std::string& result) {
  ClassMemberSignature m;
  m.name = name;
  m.kind = 1;
  m.params = std::move(params);
  m.result = result;
  return m;
}

TEST(TypedBindRegistry, TextsOfDeclsAndMembers) {
  struct Case {
    std::string got;
    std::string want;
  };
  // The empty parameter list and the `()` result are decoys: once a signature text is set, they
  // must not show in the output.
  BindDecl raw = decl("Engine", "spawn", {}, "()");
  raw.has_signature_text = true;
  raw.signature_text = "(path: string, opts: {}?) -> any";
  // A method's signature text is put directly behind its name, so it has to bring its own `self`
  // and the colon before the result. In the composed form method_text() adds both, and an empty
  // result becomes `()`.
  ClassMemberSignature raw_method = method("to_string", {}, "");
  raw_method.signature_text = "(self): string";
  const std::vector<Case> cases = {
      {decl("Audio", "bus_volume", {{"name", "string"}}, "number").result_text(), "(name: string) -> number"},
      {decl("", "wait", {{"seconds", "number?"}}, "()").result_text(), "(seconds: number?) -> ()"},
      {raw.result_text(), "(path: string, opts: {}?) -> any"},
      {constant("Ease", "linear", "number").result_text(), "number"},
      {decl("UI.state", "get", {}, "any").qualified_name(), "UI.state.get"},
      {decl("", "print_all", {}, "()").qualified_name(), "print_all"},
      {BindDecl::method_text(method("seek", {{"t", "number"}}, "")), "function seek(self, t: number): ()"},
      {BindDecl::method_text(method("seek", {{"t", "number"}}, "()")), "function seek(self, t: number): ()"},
      {BindDecl::method_text(method("find", {{"path", "string"}, {"deep", "boolean"}}, "any")),
       "function find(self, path: string, deep: boolean): any"},
      {BindDecl::method_text(raw_method), "function to_string(self): string"},
      {BindDecl::method_text(property("is_alive", "boolean", true)), "read is_alive: boolean"},
      {BindDecl::method_text(property("opacity", "number", false)), "opacity: number"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(TypedBindRegistry, AnIdenticalRegistrationReturnsTheSameName) {
  TypedBindRegistry r;
  const char* first = r.record_function(decl("Engine", "now_ms", {}, "number"));
  const char* second = r.record_function(decl("Engine", "now_ms", {}, "number"));
  // Compares the two pointers, not the characters: a repeated registration must hand back the very
  // same stored name and add no second entry.
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "Engine.now_ms");
  EXPECT_EQ(r.decls().size(), 1u);
  EXPECT_STREQ(r.record_function(decl("", "wait", {}, "()")), "wait");
  EXPECT_STREQ(r.record_function(decl("UI.state", "get", {}, "any")), "UI.state.get");

  const char* member = r.record_class_member("Node", "", property("name", "string", false));
  EXPECT_EQ(member, r.record_class_member("Node", "", property("name", "string", false)));
  EXPECT_STREQ(member, "Node.name");
}

// The owner is matched as a whole and with case. `UI` therefore takes in neither `UI.state` nor
// `ui`, and its members come back in the order they were recorded.
TEST(TypedBindRegistry, MembersOfAnOwnerAreExactlyItsOwn) {
  TypedBindRegistry r;
  r.record_function(decl("UI", "show", {}, "()"));
  r.record_function(decl("UI.state", "get", {}, "any"));
  r.record_function(decl("UI", "hide", {}, "()"));
  r.record_function(decl("ui", "lower", {}, "()"));
  std::vector<std::string> names;
  for (const BindDecl* d : r.members_of("UI")) names.push_back(d->name);
  EXPECT_EQ(names, (std::vector<std::string>{"show", "hide"}));
  ASSERT_EQ(r.members_of("UI.state").size(), 1u);
  EXPECT_EQ(r.members_of("UI.state")[0]->name, "get");
}

// A later `false` must not undo an earlier `true`, so the order of the two record_class calls does
// not matter for the flag.
TEST(TypedBindRegistry, RefableIsSetOnceAndNeverCleared) {
  TypedBindRegistry r;
  r.record_class_member("Node", "", property("name", "string", false));
  r.record_class("Node", "", true);
  r.record_class("Node", "", false);
  ASSERT_NE(r.find_class("Node"), nullptr);
  EXPECT_TRUE(r.find_class("Node")->refable);
  // A parent that was never recorded is allowed.
  r.record_class("Widget", "ExternalBase", false);
  EXPECT_EQ(r.find_class("Widget")->parent, "ExternalBase");
}

TEST(TypedBindRegistry, ClassBlocksComeParentsFirst) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> classes;  // (class, parent) in registration order
    std::vector<std::string> order;
  };
  // The expected orders can be read as repeated passes over the registration list, each writing
  // the classes whose parent is already out or was never recorded. In the third row the first pass
  // skips A, writes X because `Outside` is unknown, then writes B; the second pass writes A.
  const std::vector<Case> cases = {
      {"three passes", {{"A", "B"}, {"B", "C"}, {"C", ""}}, {"C", "B", "A"}},
      {"already ordered", {{"C", ""}, {"B", "C"}, {"A", "B"}}, {"C", "B", "A"}},
      {"engine-external parent in the first pass", {{"A", "B"}, {"X", "Outside"}, {"B", ""}}, {"X", "B", "A"}},
      {"siblings keep their order", {{"K2", "P"}, {"K1", "P"}, {"P", ""}}, {"P", "K2", "K1"}},
  };
  for (const Case& c : cases) {
    TypedBindRegistry r;
    for (const auto& [cls, parent] : c.classes) r.record_class(cls, parent, false);
    const std::string text = r.write_class_decls();
    std::vector<std::string> order;
    for (size_t at = text.find("declare class "); at != std::string::npos;
         at = text.find("declare class ", at + 1)) {
      // 14 is the length of `declare class ` with its trailing space. The name ends at a space
      // when `extends` follows and at the line break otherwise.
      const size_t start = at + 14;
      order.push_back(text.substr(start, text.find_first_of(" \n", start) - start));
    }
    EXPECT_EQ(order, c.order) << c.name << "\n" << text;
  }
}

TEST(TypedBindRegistry, ClassAndTableBlocksAsWritten) {
  TypedBindRegistry r;
  // Recording a member is enough to create the class. The record_class call after it only adds the
  // refable mark, which becomes the comment line above the block.
  r.record_class_member("Node", "", property("is_alive", "boolean", true));
  r.record_class("Node", "", true);
  r.record_class_member("VideoPlayer2D", "Node", method("seek", {{"t", "number"}}, ""));
  r.record_function(decl("Engine", "now_ms", {}, "number"));
  r.record_function(constant("Engine", "version", "string"));
  r.record_function(decl("Input", "is_pressed", {{"action", "string"}}, "boolean"));
  // Excluding `Input` below must drop this nested table too, so neither `Input` nor `signals`
  // occurs in the expected text.
  r.record_function(decl("Input.signals", "x", {}, "()"));
  // `Only` has no member of its own, yet its block must be written because the nested table needs
  // a parent to stand in.
  r.record_function(decl("Only.nested", "go", {}, "()"));
  r.record_function(decl("", "wait", {{"seconds", "number?"}}, "()"));
  EXPECT_EQ(r.write_class_decls(),
            "-- @engine-refable\n"
            "declare class Node\n"
            "\tread is_alive: boolean\n"
            "end\n"
            "\n"
            "declare class VideoPlayer2D extends Node\n"
            "\tfunction seek(self, t: number): ()\n"
            "end\n"
            "\n");
  EXPECT_EQ(r.write_global_decls({"Input"}),
            "declare Engine: {\n"
            "\tnow_ms: () -> number,\n"
            "\tversion: string,\n"
            "}\n"
            "\n"
            "declare Only: {\n"
            "\tnested: {\n"
            "\t\tgo: () -> (),\n"
            "\t},\n"
            "}\n"
            "\n"
            "declare wait: (seconds: number?) -> ()\n");
}

// Runs `fn` in a child process and returns what it wrote to standard error;
// `aborted` tells whether it ended by SIGABRT.
std::string stderr_of_child(const std::function<void()>& fn, bool& aborted) {
  int pipe_fds[2];
  // On failure `aborted` keeps the caller's value. The caller starts it at false, so a failed pipe
  // shows up as a failed test.
  if (pipe(pipe_fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], STDERR_FILENO);
    close(pipe_fds[0]);
    fn();
    // Reached when `fn` returns without aborting. _exit skips the exit handlers and the stdio
    // flush, so output the parent had buffered before the fork is not printed twice.
    _exit(0);
  }
  // The parent has to close its copy of the write end first; while it stays open, read() never
  // reports end of file and the loop below would hang.
  close(pipe_fds[1]);
  std::string out;
  char buf[512];
  // Reading to the end before waitpid matters: a child that filled the pipe would block in its
  // write and never exit.
  for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // WTERMSIG has a meaning only when WIFSIGNALED holds, hence the order of the two tests.
  aborted = WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
  return out;
}

TEST(TypedBindRegistry, EachConflictAbortsWithItsOneLine) {
  struct Case {
    const char* name;
    std::function<void(TypedBindRegistry&)> act;
    // Members in the line's own order (an ordered object compares in order).
    nlohmann::ordered_json line;
  };
  // In the first row a single call is enough to abort: `A.b.c` has two dots, while one dot, as in
  // `UI.state`, is accepted by the tests above.
  const std::vector<Case> cases = {
      {"nested table depth",
       [](TypedBindRegistry& r) { r.record_function(decl("A.b.c", "f", {}, "()")); },
       {{"code", "bind.nested_table_depth"},
        {"fn", "A.b.c.f"},
        {"table", "A.b.c"},
        {"fix", "nested member tables support one level only; flatten the table name"}}},
      {"two signatures for one table member",
       [](TypedBindRegistry& r) {
         r.record_function(decl("Engine", "now_ms", {}, "number"));
         r.record_function(decl("Engine", "now_ms", {}, "string"));
       },
       {{"code", "bind.duplicate"},
        {"fn", "Engine.now_ms"},
        {"old", "() -> number"},
        {"new", "() -> string"},
        {"fix", "two bindings registered for one Luau name; rename one or unify the signature"}}},
      {"a property read-only and then writable",
       [](TypedBindRegistry& r) {
         // `old` is the text recorded first and `new` the one that clashes with it. Name and type
         // agree here, so the `read` prefix alone makes the conflict.
         r.record_class_member("Node", "", property("name", "string", true));
         r.record_class_member("Node", "", property("name", "string", false));
       },
       {{"code", "bind.duplicate"},
        {"fn", "Node.name"},
        {"old", "read name: string"},
        {"new", "name: string"},
        {"fix", "two bindings registered for one class member; rename one or unify the decl"}}},
      {"an empty parent, then another",
       [](TypedBindRegistry& r) {
         // An empty parent counts as a statement that the class has none, not as unknown, so it
         // cannot be filled in later.
         r.record_class("Node", "", true);
         r.record_class("Node", "Object", true);
       },
       {{"code", "bind.class_extends"},
        {"class", "Node"},
        {"old", ""},
        {"new", "Object"},
        {"fix", "one class was registered with two different parents; unify the extends"}}},
      {"a loop of parents",
       [](TypedBindRegistry& r) {
         // The first call passes because B is not recorded yet. The second closes the loop, which
         // is why the line names B as the class and A as its parent.
         r.record_class("A", "B", false);
         r.record_class("B", "A", false);
       },
       {{"code", "bind.class_cycle"},
        {"class", "B"},
        {"extends", "A"},
        {"fix", "the extends chain loops back to this class; fix the parent declaration"}}},
      {"names that hold quotes stay one line",
       [](TypedBindRegistry& r) {
         // The quotes and the closing brace would break a line pasted together without escaping;
         // the parsed value must give both texts back unchanged.
         r.record_function(decl("Q", "f", {}, "\"a\""));
         r.record_function(decl("Q", "f", {}, "\"b\"}"));
       },
       {{"code", "bind.duplicate"},
        {"fn", "Q.f"},
        {"old", "() -> \"a\""},
        {"new", "() -> \"b\"}"},
        {"fix", "two bindings registered for one Luau name; rename one or unify the signature"}}},
  };
  for (const Case& c : cases) {
    bool aborted = false;
    const std::string err = stderr_of_child(
        [&] {
          // Built inside the child, so each case starts from an empty registry and the abort
          // leaves the test process running.
          TypedBindRegistry r;
          c.act(r);
        },
        aborted);
    EXPECT_TRUE(aborted) << c.name;
    // Has to come before the checks below: back() needs a character, and for an empty string
    // size() - 1 wraps around to npos, which is just what find() returns, so the one-line check
    // would pass.
    ASSERT_FALSE(err.empty()) << c.name;
    EXPECT_EQ(err.back(), '\n') << c.name;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << c.name << ": one line only\n" << err;
    // With exceptions turned off, malformed output parses to a discarded value, which differs from
    // the expected line and fails this case without ending the test.
    EXPECT_EQ(nlohmann::ordered_json::parse(err, nullptr, false), c.line) << c.name << "\n" << err;
  }
}

}  // namespace
}  // namespace game
