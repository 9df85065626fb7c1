#pragma once
// Copies of the checkout's sample projects for tests that run the engine on
// them: a run writes into its project (generated files, saves, caches), and a
// test never writes into the source tree. Each copy is made once per test
// process, in a temporary folder removed at exit.
#include <string>

#include "testkit/temp_dir.h"

namespace testkit {

// tests/fixtures/<name> copied. `name` may go on into the fixture
// ("layering_specs/clean.json"): the fixture's top folder is copied and the
// path inside the copy returned, whether or not that file exists.
std::string fixture_copy(const std::string& name);

// examples/<name> copied as committed: what `--validate` writes into an
// example (generated/luau/, generated/script_spec.json, which git ignores)
// stays behind, so a README run before the tests changes nothing they see.
std::string example_copy(const std::string& name);

// tests/fixtures/<name> copied as committed into a folder of its own, removed
// with the object: for a test that changes the project's files, so the
// shared copy above stays as committed for every other test of the process.
class OwnFixtureCopy {
 public:
  explicit OwnFixtureCopy(const std::string& name);
  std::string root() const { return dir_.path().string(); }

 private:
  TempDir dir_;
};

}  // namespace testkit
