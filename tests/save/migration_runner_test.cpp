// Section migrations: duplicates, chains, defaults filling after each step.
#include "save/migration_runner.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "save_test_support.h"

using namespace game::save;
using savetest::bytes;
using savetest::text;

namespace {

// A migrator made from a lambda. The call log is optional and not owned, so the vector must
// outlive the migrator; several migrators may share one to record their order.
class FnMigrator : public ISectionMigrator {
 public:
  using Fn = std::function<void(const Bytes&, Bytes&)>;
  FnMigrator(int section, int from, Fn fn, std::vector<int>* calls = nullptr)
      : section_(section), from_(from), fn_(std::move(fn)), calls_(calls) {}
  int SectionIndex() const override { return section_; }
  int FromVersion() const override { return from_; }
  std::string ScriptPath() const override {
    // The path follows from the version: 1 gives s_v1_to_v2.luau, the text the error records are
    // compared with.
    return "scripts/save_migrators/s_v" + std::to_string(from_) + "_to_v" +
           std::to_string(from_ + 1) + ".luau";
  }
  void Migrate(const Bytes& in, Bytes& out) override {
    // Logged before the function runs, so a migrator that throws still counts as called.
    if (calls_) calls_->push_back(from_);
    fn_(in, out);
  }

 private:
  int section_;
  int from_;
  Fn fn_;
  std::vector<int>* calls_;
};

std::unique_ptr<ISectionMigrator> set_key(int section, int from, std::string json,
                                          std::vector<int>* calls = nullptr) {
  // The input is ignored and the whole payload replaced by the given text; no key is merged into
  // what was there.
  return std::make_unique<FnMigrator>(
      section, from, [json](const Bytes&, Bytes& out) { out = bytes(json); }, calls);
}

}  // namespace

TEST(SaveMigrationRunner, DuplicateNamesSectionAndVersion) {
  MigrationRunner r;
  // A null migrator is skipped without an error, which is why the size at the end is 1.
  r.add(nullptr);
  r.add(set_key(2, 1, "{}"));
  try {
    r.add(set_key(2, 1, "{}"));
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "MigrationRunner: duplicate migrator for section 2 from_version 1");
  }
  EXPECT_EQ(r.size(), 1u);
}

TEST(SaveMigrationRunner, RunsTheChainInOrderWithDefaultsAfterEachStep) {
  std::vector<int> calls;
  MigrationRunner r;
  // Step 2 is registered before step 1, so the order of the calls must come from the versions and
  // not from registration.
  r.add(set_key(0, 2, "{\"step\":2}", &calls));
  r.add(std::make_unique<FnMigrator>(
      0, 1,
      [](const Bytes& in, Bytes& out) {
        // Sees the input, not yet any defaults.
        EXPECT_EQ(text(in), "{\"a\":1}");
        out = bytes("{\"step\":1}");
      },
      &calls));
  Bytes out;
  SaveLoadError err;
  const Bytes defaults = bytes("{\"d\":true}");
  ASSERT_TRUE(r.run(0, 1, 3, bytes("{\"a\":1}"), out, err, &defaults));
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
  // Step 2 throws away its input, so "d" can be here only because the defaults were merged again
  // after it. The key "a" is gone because step 1 did not keep it.
  EXPECT_EQ(text(out), "{\"d\":true,\"step\":2}");
}

TEST(SaveMigrationRunner, MissingStepFailsBeforeAnyMigratorRuns) {
  std::vector<int> calls;
  MigrationRunner r;
  r.add(set_key(4, 1, "{}", &calls));
  int missing = 0;
  EXPECT_FALSE(r.has_chain(4, 1, 3, &missing));
  // Step 1 is there and step 2 is not, so 2 is reported: the first version without a migrator, not
  // the start of the chain.
  EXPECT_EQ(missing, 2);
  EXPECT_TRUE(r.has_chain(4, 3, 3));
  // A version equal to the target or above it needs no step, so the chain counts as complete.
  EXPECT_TRUE(r.has_chain(4, 5, 3));
  Bytes out;
  SaveLoadError err;
  EXPECT_FALSE(r.run(4, 1, 3, bytes("{}"), out, err));
  // The migrator for version 1 exists but was not called: the whole chain is checked before the
  // first step runs.
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(err.code, "chain_missing");
  EXPECT_EQ(err.section_index, 4);
  EXPECT_EQ(err.from_version, 2);
  EXPECT_EQ(err.to_version, 3);
  EXPECT_EQ(err.message, "migration step v2 -> v3 is not registered");
  EXPECT_EQ(err.hint,
            "add scripts/save_migrators/<section>_v2_to_v3.luau and re-run codegen "
            "(gen_save_data.py)");
}

TEST(SaveMigrationRunner, FailingMigratorsBecomeRecords) {
  struct Case {
    const char* name;
    FnMigrator::Fn fn;
    // Null means that no defaults are merged, and then the output's shape is not checked either.
    const Bytes* defaults;
    const char* code;
    const char* message;
  };
  const Bytes defaults = bytes("{\"x\":0}");
  const std::vector<Case> cases = {
      {"standard exception", [](const Bytes&, Bytes&) { throw std::runtime_error("boom"); },
       nullptr, "migrator_failed", "boom"},
      {"other exception", [](const Bytes&, Bytes&) { throw 42; }, nullptr, "migrator_failed",
       "migrator threw a non-standard exception"},
      {"array output with defaults", [](const Bytes&, Bytes& o) { o = bytes("[1,2]"); }, &defaults,
       "invalid_payload", "migrator output is not a JSON object"},
  };
  for (const Case& c : cases) {
    MigrationRunner r;
    r.add(std::make_unique<FnMigrator>(1, 1, c.fn));
    Bytes out;
    SaveLoadError err;
    // The exception, even a thrown int, must not leave run(); it becomes a false result and a
    // filled-in record.
    EXPECT_FALSE(r.run(1, 1, 2, bytes("{}"), out, err, c.defaults)) << c.name;
    EXPECT_EQ(err.code, c.code) << c.name;
    EXPECT_EQ(err.message, c.message) << c.name;
    EXPECT_EQ(err.from_version, 1) << c.name;
    EXPECT_EQ(err.script, "scripts/save_migrators/s_v1_to_v2.luau") << c.name;
  }
  // Without defaults a non-object output passes through unchanged.
  MigrationRunner r;
  r.add(std::make_unique<FnMigrator>(1, 1, [](const Bytes&, Bytes& o) { o = bytes("[1,2]"); }));
  Bytes out;
  SaveLoadError err;
  EXPECT_TRUE(r.run(1, 1, 2, bytes("{}"), out, err));
  EXPECT_EQ(text(out), "[1,2]");
}

TEST(SaveMigrationRunner, SameVersionPassesAnyBytesThrough) {
  MigrationRunner r;
  Bytes out;
  SaveLoadError err;
  const Bytes defaults = bytes("{\"x\":0}");
  // With no step to run, the bytes are neither parsed nor merged with the defaults, although
  // defaults are given.
  EXPECT_TRUE(r.run(0, 3, 3, bytes("not json"), out, err, &defaults));
  EXPECT_EQ(text(out), "not json");
}

TEST(SaveMergeMissingKeys, TopLevelOnly) {
  Bytes payload = bytes("{\"a\":1}");
  EXPECT_TRUE(merge_missing_keys(bytes("{\"a\":5,\"b\":2}"), payload));
  // The payload's own value for "a" wins over the default 5, and the missing "b" is added.
  EXPECT_EQ(text(payload), "{\"a\":1,\"b\":2}");

  Bytes untouched = bytes("{ \"a\" : 1 }");
  EXPECT_TRUE(merge_missing_keys(bytes("{\"a\":5}"), untouched));
  // No key was missing, so the original bytes stay, spaces included, instead of being written
  // anew.
  EXPECT_EQ(text(untouched), "{ \"a\" : 1 }");

  Bytes nested = bytes("{\"n\":{\"p\":1}}");
  EXPECT_TRUE(merge_missing_keys(bytes("{\"n\":{\"q\":2}}"), nested));
  // "n" is present, so it is left alone; "q" is not filled in inside it.
  EXPECT_EQ(text(nested), "{\"n\":{\"p\":1}}");

  Bytes arr = bytes("[1]");
  // The payload has to be an object even when the defaults have no keys to add.
  EXPECT_FALSE(merge_missing_keys(bytes("{}"), arr));
  Bytes ok = bytes("{}");
  // Defaults that parse but are no object add nothing and still count as success, while defaults
  // that don't parse are a failure.
  EXPECT_TRUE(merge_missing_keys(bytes("[1]"), ok));
  EXPECT_FALSE(merge_missing_keys(bytes("{"), ok));
}
