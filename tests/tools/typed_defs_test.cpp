// The declaration-file writers: the write-only-when-changed replace (every
// failing step leaves the old file whole), the names per-project files
// declare, the require scan, and the globals file.
#include "tools/typed_defs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "testkit/temp_dir.h"

namespace game {
namespace {

namespace fs = std::filesystem;

// Fails one step of a write; every other call goes to the real file system.
class FailingOps : public platform::FileOps {
 public:
  explicit FailingOps(int step) : step_(step) {}
  int open_for_write(const std::string& path) override {
    if (step_ == 0) {
      errno = EACCES;
      return -1;
    }
    return FileOps::open_for_write(path);
  }
  int create_exclusive(const std::string& path) override {
    if (step_ == 0) {
      errno = EACCES;
      return -1;
    }
    return FileOps::create_exclusive(path);
  }
  bool write_all(int fd, const uint8_t* data, size_t size) override {
    if (step_ == 1) {
      errno = ENOSPC;
      return false;
    }
    return FileOps::write_all(fd, data, size);
  }
  bool sync(int fd) override {
    if (step_ == 2) {
      errno = EIO;
      return false;
    }
    return FileOps::sync(fd);
  }
  bool close(int fd) override {
    if (step_ == 3) {
      FileOps::close(fd);
      errno = EIO;
      return false;
    }
    return FileOps::close(fd);
  }
  bool rename_replace(const std::string& from, const std::string& to) override {
    if (step_ == 4) {
      errno = EXDEV;
      return false;
    }
    return FileOps::rename_replace(from, to);
  }

 private:
  int step_;
};

std::vector<std::string> temp_files_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".tmp") out.push_back(e.path().string());
  }
  return out;
}

TEST(WriteFileIfChanged, WritesOnlyWhenTheBytesDiffer) {
  testkit::TempDir dir;
  const std::string path = (dir.path() / "a/b/engine_defs.d.luau").string();
  bool changed = false;
  std::string error;
  ASSERT_TRUE(write_file_if_changed(path, "one\n", changed, error)) << error;
  EXPECT_TRUE(changed);
  EXPECT_EQ(testkit::read_file(path), "one\n");
  // Back-date the file so a rewrite would show in its modification time.
  const auto old_time = fs::last_write_time(path) - std::chrono::hours(1);
  fs::last_write_time(path, old_time);
  ASSERT_TRUE(write_file_if_changed(path, "one\n", changed, error)) << error;
  EXPECT_FALSE(changed);
  EXPECT_EQ(fs::last_write_time(path), old_time);
  ASSERT_TRUE(write_file_if_changed(path, "two\n", changed, error)) << error;
  EXPECT_TRUE(changed);
  EXPECT_EQ(testkit::read_file(path), "two\n");
  EXPECT_TRUE(temp_files_in(dir.path() / "a/b").empty());
}

TEST(WriteFileIfChanged, EveryFailingStepLeavesTheOldFileWhole) {
  struct Case {
    int step;
    std::string error_start;
  };
  const std::vector<Case> cases = {
      {0, "cannot open temporary file "},
      {1, "failed to write temporary file "},
      {2, "failed to write temporary file "},
      {3, "failed to write temporary file "},
      {4, "cannot atomically replace "},
  };
  for (const Case& c : cases) {
    testkit::TempDir dir;
    const std::string path = dir.write("defs.d.luau", "old\n").string();
    FailingOps ops(c.step);
    bool changed = true;
    std::string error;
    EXPECT_FALSE(write_file_if_changed(path, "new\n", changed, error, ops)) << c.step;
    EXPECT_FALSE(changed) << c.step;
    EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << c.step << ": " << error;
    EXPECT_EQ(testkit::read_file(path), "old\n") << c.step;
    EXPECT_TRUE(temp_files_in(dir.path()).empty()) << c.step;
  }
}

TEST(WriteFileIfChanged, AFolderThatCannotBeMadeIsReported) {
  testkit::TempDir dir;
  dir.write("blocker", "a file where a folder should be");
  const std::string path = (dir.path() / "blocker/sub/defs.d.luau").string();
  bool changed = false;
  std::string error;
  EXPECT_FALSE(write_file_if_changed(path, "x", changed, error));
  EXPECT_EQ(error.rfind("cannot create directory for " + path + ": ", 0), 0u) << error;
}

TEST(DeclaredTypes, DeclareLinesOfTablesAndValuesCount) {
  testkit::TempDir dir;
  const std::string file = dir.write("x.d.luau",
                                     "declare Master: { a: number }\n"
                                     "\tdeclare  Indented : any\n"
                                     "declare class NotCounted\n"
                                     "declare\tTabbed: any\n"
                                     "-- declare Comment: any\n"
                                     "declare NoColon any\n"
                                     "declare : any\n"
                                     "declare L10n:{}\n")
                               .string();
  std::set<std::string> names;
  read_declared_classes(file, names);
  EXPECT_EQ(names, (std::set<std::string>{"Master", "Indented", "L10n"}));
  read_declared_classes((dir.path() / "missing.d.luau").string(), names);
  EXPECT_EQ(names.size(), 3u);
}

TEST(DeclaredTypes, RequireIsDeclaredOnlyWhenEveryRequireIsAnAlias) {
  struct Case {
    const char* script;
    bool plain;
  };
  const std::vector<Case> cases = {
      {"local m = require(\"@project/scripts/m\")", false},
      {"local m = require ( '@x' )", false},
      {"local m = require(\"scripts/m\")", true},
      {"local m = require(path)", true},
      {"local m = require(", true},
      {"local t = x.require(\"y\") local u = y:require(z)", false},
      {"local required = 1 myrequire(x) require_all(x)", false},
      {"-- require without a call\nlocal r = require", false},
      {"", false},
  };
  for (const Case& c : cases) {
    testkit::TempDir dir;
    dir.write("scripts/sub/a.luau", c.script);
    dir.write("scripts/b.lua", "require(x)");  // not a .luau file
    EXPECT_EQ(script_require_graph(dir.path().string()), c.plain) << c.script;
    EXPECT_EQ(collect_declared_types(dir.path().string()).count("require"), c.plain ? 0u : 1u) << c.script;
  }
  testkit::TempDir none;
  EXPECT_FALSE(script_require_graph(none.path().string()));
}

TEST(DeclaredTypes, FileListInLoadOrder) {
  testkit::TempDir dir;
  dir.write("generated/save_types.d.luau", "declare Save: any\n");
  dir.write("generated/luau/engine_defs.d.luau", "declare Engine: {}\n");
  dir.write("generated/luau/input_types.d.luau", "declare Input: any\n");
  dir.write("generated/luau/master_types.d.luau", "declare Master: any\n");
  std::vector<std::string> files;
  std::string error;
  ASSERT_TRUE(typed_defs_file_list(dir.path().string(), files, error)) << error;
  std::vector<std::string> rel;
  for (const std::string& f : files) rel.push_back(fs::path(f).lexically_relative(dir.path()).generic_string());
  EXPECT_EQ(rel, (std::vector<std::string>{"generated/luau/engine_defs.d.luau", "generated/luau/master_types.d.luau",
                                           "generated/luau/input_types.d.luau", "generated/save_types.d.luau"}));
  EXPECT_EQ(collect_declared_types(dir.path().string()),
            (std::set<std::string>{"Engine", "Input", "Master", "Save", "require"}));
}

TEST(DeclaredTypes, WithoutItsOwnEngineDefsTheEngineFallbackIsListed) {
  testkit::TempDir dir;
  std::vector<std::string> files;
  std::string error;
  ASSERT_TRUE(typed_defs_file_list(dir.path().string(), files, error)) << error;
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(fs::path(files[0]), fs::path(TAVRIC_SOURCE_DIR) / "schemas/luau/engine_defs.d.luau");
}

TEST(ScriptGlobalsDefs, OneAnyDeclarationPerUndeclaredEngineGlobal) {
  testkit::TempDir dir;
  const std::string path = (dir.path() / "out/engine_globals.d.luau").string();
  std::string error;
  ASSERT_TRUE(write_script_globals_defs(path, {"Engine", "Master", "Vec2", "print", "require", "vector"},
                                        {"Master", "require"}, error))
      << error;
  EXPECT_EQ(testkit::read_file(path),
            "-- AUTO-GENERATED by game_engine (--validate / --dump-script-globals) - DO NOT EDIT.\n"
            "-- declare <name>: any for every engine global so the Luau type\n"
            "-- checker does not flag them as unknown. Globals with a real typed\n"
            "-- def (Master / Tween / ...) are omitted here and declared there.\n"
            "\n"
            "declare Engine: any\n"
            "declare Vec2: any\n");
}

TEST(ScriptGlobalsDefs, TheLuauBuiltins) {
  for (const char* name : {"_G", "loadstring", "newproxy", "vector", "integer", "buffer", "collectgarbage"}) {
    EXPECT_TRUE(luau_builtin_globals(name)) << name;
  }
  for (const char* name : {"require", "Engine", "io", "load", "Print"}) EXPECT_FALSE(luau_builtin_globals(name)) << name;
}

}  // namespace
}  // namespace game
