/*
 * Checks how the project and base folders are found, normalised and stored. Relative paths are
 * resolved against the working directory, so those tests move into a temporary folder first. Roots
 * come out absolute with one trailing slash, while normalize_root_path itself adds none.
 */
#include "assets/project_roots.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/exe_path.h"
#include "testkit/temp_dir.h"

namespace game {
namespace {

namespace fs = std::filesystem;

// Runs a body with the working directory moved, and moves it back.
class InDirectory {
 public:
  // saved_ is initialised before the body runs, so it holds the old directory.
  explicit InDirectory(const fs::path& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
  // Being a destructor, this also runs when a failed ASSERT leaves the test early.
  ~InDirectory() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

TEST(ProjectRoots, BasePathIsTheExecutablesFolder) {
  const std::string base = base_path();
  ASSERT_FALSE(base.empty());
  EXPECT_EQ(base.back(), '/');
  EXPECT_TRUE(fs::exists(platform::executable_path()));
  // The trailing slash makes parent_path() of base the folder itself, not the one above it.
  EXPECT_EQ(fs::path(platform::executable_path()).parent_path(), fs::path(base).parent_path());
  std::string out = "old";
  // The function returns its own argument, with the old text replaced.
  EXPECT_EQ(&base_path_into(out), &out);
  EXPECT_EQ(out, base);
  EXPECT_EQ(shader_format_dir(), "spirv");
}

TEST(ProjectRoots, NormalizeRootPath) {
  testkit::TempDir dir;
  // The temporary folder may itself lie behind a link; expected paths must be canonical because
  // the results have links resolved.
  const fs::path real = fs::canonical(dir.path());
  fs::create_directories(real / "game" / "sub");
  fs::create_directory_symlink(real / "game", real / "link");
  // Declared after dir, so it is destroyed first and the working directory has moved back before
  // dir goes.
  InDirectory cwd(real);
  EXPECT_EQ(normalize_root_path(""), "");
  EXPECT_EQ(normalize_root_path("game"), (real / "game").string());
  EXPECT_EQ(normalize_root_path("./game/sub/.."), (real / "game").string());
  EXPECT_EQ(normalize_root_path("link/sub"), (real / "game" / "sub").string());  // links resolved
  // A folder that does not exist keeps its lexically normalised name.
  EXPECT_EQ(normalize_root_path("missing/a/../b/"), (real / "missing" / "b").string());
}

TEST(ProjectRoots, ChooseProjectRoot) {
  testkit::TempDir dir;
  const fs::path real = fs::canonical(dir.path());
  fs::create_directories(real / "cli");
  fs::create_directories(real / "env");
  InDirectory cwd(real);
  const std::string cli = (real / "cli").string() + "/";
  const std::string env = (real / "env").string() + "/";
  // The first non-empty argument wins, from left to right; with none, the result is empty, without
  // a slash.
  EXPECT_EQ(choose_project_root("cli", "env", ""), cli);
  EXPECT_EQ(choose_project_root("cli/", "", ""), cli);  // one separator, never two
  EXPECT_EQ(choose_project_root("", "env", ""), env);
  EXPECT_EQ(choose_project_root("", "", "env"), env);
  EXPECT_EQ(choose_project_root("", "", ""), "");

  EXPECT_EQ(discover_project_root("cli", "env"), std::optional<std::string>(cli));
  EXPECT_EQ(discover_project_root("", "env"), std::optional<std::string>(env));
  // A folder given by option need not exist: a missing project.json is
  // reported later, by the feature check.
  EXPECT_EQ(discover_project_root("nowhere", ""), std::optional<std::string>((real / "nowhere").string() + "/"));
}

TEST(ProjectRoots, SetProjectRoots) {
  testkit::TempDir dir;
  const fs::path real = fs::canonical(dir.path());
  InDirectory cwd(real);
  set_project_roots({.project = "proj", .base = ""});
  EXPECT_EQ(project_root(), (real / "proj").string() + "/");
  EXPECT_EQ(base_root(), base_path());
  // The second call replaces both roots: the empty project falls back to base_path() and does not
  // keep "proj".
  set_project_roots({.project = "", .base = "engine"});
  EXPECT_EQ(project_root(), base_path());  // the executable's folder as reported
  EXPECT_EQ(base_root(), (real / "engine").string() + "/");
}

}  // namespace
}  // namespace game
