// SaveSystem: new saves, round trips, refusals, rejections, migrations,
// delete, export, transactions and all-or-nothing loads.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "save/envelope.h"
#include "save/section_container.h"
#include "save_test_support.h"
#include "testkit/log_capture.h"

using namespace game::save;
using savetest::bytes;
using savetest::SlotFixture;
using savetest::text;
using json = nlohmann::json;

namespace {

// A single step from version from_ to from_ + 1 that leaves a visible trace: with from_ 1,
// {"gold":5} becomes {"gold":5,"v2":true}. Tests look for that key to see that the step ran, and
// register too few steps to get a gap in the chain.
class AddKeyMigrator : public ISectionMigrator {
 public:
  AddKeyMigrator(int section, int from) : section_(section), from_(from) {}
  int SectionIndex() const override { return section_; }
  int FromVersion() const override { return from_; }
  // The same text whatever from_ is; Migrate does its work in C++ and opens no script.
  std::string ScriptPath() const override { return "scripts/save_migrators/a_v1_to_v2.luau"; }
  void Migrate(const Bytes& in, Bytes& out) override {
    json v = json::parse(in.begin(), in.end());
    v["v" + std::to_string(from_ + 1)] = true;
    const std::string s = v.dump();
    out.assign(s.begin(), s.end());
  }

 private:
  int section_;
  int from_;
};

// Rewrites a file image: the envelope header through `edit`, the container as it is.
std::string edit_header(const std::string& file,
                        const std::function<void(envelope::Header&)>& edit) {
  const Bytes b = bytes(file);
  envelope::Header h;
  envelope::unpack_header(b.data(), b.size(), h);
  edit(h);
  Bytes out;
  // The container starts 128 bytes into the file, right behind the envelope header, and goes
  // through byte for byte.
  envelope::pack(h, b.data() + 128, b.size() - 128, out);
  return text(out);
}

// A file with the given container entries (flags, version) and payloads.
std::string craft(const std::vector<SectionEntry>& entries,
                  const std::vector<std::string>& payloads) {
  std::vector<Bytes> p;
  // Payload i belongs to entry i, so callers pass both lists in the same order and with the same
  // length.
  for (const auto& s : payloads) p.push_back(bytes(s));
  Bytes container;
  pack(1, entries, p, container);
  Bytes out;
  envelope::pack({}, container.data(), container.size(), out);
  return text(out);
}

// Offset and size are not set here, because craft hands the payloads to pack as a separate list.
SectionEntry entry(uint32_t index, uint32_t version, uint32_t flags = 0) {
  SectionEntry e;
  e.section_index = index;
  e.version = version;
  e.flags = flags;
  return e;
}

}  // namespace

TEST(SaveSystem, NewUserGetsDefaultsAndTheNextRunReadsTheSaveBack) {
  SlotFixture f;
  auto sys =
      f.build([](SaveSystemBuilder& b) { b.WithSectionDefaults(0, bytes("{\"coins\":10}")); });
  EXPECT_EQ(sys->load(), SaveLoadResult::new_user);
  EXPECT_EQ(f.a.state, json({{"coins", 10}}));
  // Starting as a new user counts as loaded, which is what allows the save further down.
  EXPECT_TRUE(sys->loaded());
  EXPECT_GT(sys->save_created_at_ms(), 0u);
  // Section 2 has no defaults but is dirty all the same, so the first save serializes both
  // sections.
  EXPECT_TRUE(sys->dirty_tracker()->IsDirty(0) && sys->dirty_tracker()->IsDirty(2));
  f.a.state["coins"] = 11;
  f.b.state = {{"name", "Ada"}};
  ASSERT_TRUE(sys->save());
  EXPECT_EQ(f.a.serialize_calls, 1);
  EXPECT_EQ(f.b.serialize_calls, 1);
  EXPECT_FALSE(sys->dirty_tracker()->AnyDirty());
  const uint64_t created = sys->save_created_at_ms();

  SlotFixture second;
  // Sharing only the paths plays the next run: this fixture has its own empty sections, so what
  // they hold after the load can only come from the file.
  second.paths = f.paths;
  auto again = second.build();
  EXPECT_EQ(again->load(), SaveLoadResult::success);
  second.a.serialize_calls = second.b.serialize_calls = 0;  // the load's rollback capture
  EXPECT_EQ(second.a.state, json({{"coins", 11}}));
  EXPECT_EQ(second.b.state, json({{"name", "Ada"}}));
  EXPECT_EQ(again->header().load_count, 1u);
  EXPECT_EQ(again->header().save_count, 1u);
  // The creation time is read back from the file, not taken anew on each load.
  EXPECT_EQ(again->save_created_at_ms(), created);
  EXPECT_FALSE(again->dirty_tracker()->AnyDirty());

  // A clean section is not serialized again; its cached bytes are written.
  second.a.state["coins"] = 12;
  again->mark_dirty(0);
  ASSERT_TRUE(again->save());
  EXPECT_EQ(second.a.serialize_calls, 1);
  EXPECT_EQ(second.b.serialize_calls, 0);
  EXPECT_EQ(again->header().save_count, 2u);
}

TEST(SaveSystem, RefusesToSaveBeforeALoadSoTheFileStaysByteForByte) {
  SlotFixture f;
  {
    // The file comes from a system that is gone before the refusing one is built, so nothing in
    // memory links the two.
    auto first = f.build();
    first->load();
    f.a.state = {{"progress", 99}};
    ASSERT_TRUE(first->save());
  }
  const std::string before = f.save_bytes();
  std::vector<std::string> errors;
  testkit::LogCapture log;
  SlotFixture quitter;
  quitter.paths = f.paths;
  auto sys = quitter.build();
  sys->set_on_save_error([&](const std::string& m) { errors.push_back(m); });
  sys->mark_all_dirty();
  EXPECT_FALSE(sys->save());  // the exit save
  EXPECT_FALSE(sys->save_if_dirty());
  // Every section is marked dirty by now, so tick has something to write; the unchanged file below
  // shows that it holds back too.
  sys->tick(1000.0f);
  EXPECT_FALSE(sys->export_to_path((f.dir.path() / "out.save").string()));
  // Four calls were refused or held back but two messages are expected, so not every one of them
  // goes through the error callback.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "save refused: no save was loaded or started in this run");
  // The refusal comes before any section is asked for its bytes.
  EXPECT_EQ(quitter.a.serialize_calls, 0);
  EXPECT_EQ(f.save_bytes(), before);
  // A save moves the previous file to the backup, so the absence of one shows that no write got as
  // far as that move.
  EXPECT_FALSE(f.exists(f.paths.backup));
  // A refused save keeps the marks; clearing them would make the changes look saved.
  EXPECT_TRUE(sys->dirty_tracker()->AnyDirty());

  // A rejected load starts nothing either.
  f.dir.write("player.save", edit_header(before, [](envelope::Header& h) { h.version = 2; }));
  const std::string rejected = f.save_bytes();
  EXPECT_EQ(sys->load(), SaveLoadResult::unsupported_feature);
  EXPECT_FALSE(sys->save());
  EXPECT_EQ(f.save_bytes(), rejected);
}

TEST(SaveSystem, RejectedFilesStayUntouched) {
  SlotFixture f;
  testkit::LogCapture quiet;
  {
    auto sys = f.build();
    sys->load();
    f.a.state = {{"k", 1}};
    sys->save();
    f.a.state = {{"k", 2}};
    // A clean section is written from its cached bytes, so without this mark the second image
    // would still hold k = 1.
    sys->mark_dirty(0);
    sys->save();  // the first image is now the backup
  }
  const std::string good = f.save_bytes();
  const std::string backup = testkit::read_file(f.paths.backup);
  struct Case {
    const char* name;
    std::string file;
    SaveLoadResult result;
  };
  std::string feature_byte = good;
  // Patched in the raw image, without a trip through pack.
  feature_byte[12] = 1;
  std::string container_v2 = good;
  // The container begins behind the 128 header bytes, so its byte 4 is byte 132 of the file.
  container_v2[128 + 4] = 2;
  // Section 0 is registered at version 1 and section 7 not at all, so the last two files ask for
  // more than this system knows. Each case must be refused as unsupported rather than treated as
  // damage, because damage leads to the backup and would replace the save file.
  const std::vector<Case> cases = {
      {"other project", edit_header(good, [](envelope::Header& h) { h.project_id[3] = 9; }),
       SaveLoadResult::unsupported_feature},
      {"envelope version 2", edit_header(good, [](envelope::Header& h) { h.version = 2; }),
       SaveLoadResult::unsupported_feature},
      {"feature byte 12", feature_byte, SaveLoadResult::unsupported_feature},
      {"feature flags", edit_header(good, [](envelope::Header& h) { h.feature_flags = 4; }),
       SaveLoadResult::unsupported_feature},
      {"container version 2", container_v2, SaveLoadResult::unsupported_feature},
      {"unregistered section", craft({entry(0, 1), entry(7, 1)}, {"{}", "{}"}),
       SaveLoadResult::unsupported_feature},
      {"future version", craft({entry(0, 2)}, {"{}"}), SaveLoadResult::unsupported_feature},
  };
  for (const Case& c : cases) {
    f.dir.write("player.save", c.file);
    // Both files are written again for each case, so that none starts from what the load before it
    // left behind.
    f.dir.write("player.save.bak", backup);
    // A marker that is in none of the files, so it would be gone if a refused load left file data
    // in the section.
    f.a.state = {{"live", true}};
    auto sys = f.build();
    EXPECT_EQ(sys->load(), c.result) << c.name;
    EXPECT_EQ(f.save_bytes(), c.file) << c.name;
    EXPECT_EQ(testkit::read_file(f.paths.backup), backup) << c.name;
    EXPECT_EQ(f.a.state, json({{"live", true}})) << c.name;
    EXPECT_FALSE(sys->loaded()) << c.name;
  }
}

TEST(SaveSystem, FutureVersionAndMissingChainAreRecordedAndLogged) {
  SlotFixture f;
  testkit::LogCapture log;
  f.dir.write("player.save", craft({entry(0, 2)}, {"{}"}));
  auto sys = f.build();
  EXPECT_EQ(sys->load(), SaveLoadResult::unsupported_feature);
  ASSERT_TRUE(sys->last_load_error().has_value());
  EXPECT_EQ(sys->last_load_error()->code, "future_version");
  // from_version is what the file holds and to_version what the system registers, so a file that
  // is too new shows the larger number first.
  EXPECT_EQ(sys->last_load_error()->from_version, 2);
  EXPECT_EQ(sys->last_load_error()->to_version, 1);
  EXPECT_TRUE(log.contains("save load rejected: code=future_version section=0 from_v=2 to_v=1"));

  // build() reads version_a when it is called, so this affects the next system and leaves sys
  // registered at version 1.
  f.version_a = 3;
  f.dir.write("player.save", craft({entry(0, 1)}, {"{}"}));
  auto chained =
      f.build([](SaveSystemBuilder& b) { b.WithMigrator(std::make_unique<AddKeyMigrator>(0, 1)); });
  EXPECT_EQ(chained->load(), SaveLoadResult::migration_error);
  const SaveLoadError& e = *chained->last_load_error();
  EXPECT_EQ(e.code, "chain_missing");
  // The record names the step that has no migrator, not the whole way from 1 to 3: the registered
  // migrator covers 1 to 2, which leaves 2 to 3 open.
  EXPECT_EQ(e.from_version, 2);
  EXPECT_EQ(e.to_version, 3);
  EXPECT_EQ(e.message, "migration step v2 -> v3 is not registered");
  EXPECT_EQ(e.hint,
            "ship scripts/save_migrators/<section>_v2_to_v3.luau and re-run gen_save_data.py");
  // A later successful load clears the record.
  f.dir.write("player.save", craft({entry(0, 3)}, {"{}"}));
  // The entry is already at the registered version 3, so no step is needed and the gap in the
  // chain no longer matters.
  EXPECT_EQ(chained->load(), SaveLoadResult::success);
  EXPECT_FALSE(chained->last_load_error().has_value());
}

TEST(SaveSystem, SkipFlagIgnoresUnknownSections) {
  SlotFixture f;
  testkit::LogCapture quiet;
  // Section 40 is not registered and its payload is not JSON. With the skip flag the load passes
  // over it unread and still reaches section 0 behind it.
  f.dir.write("player.save",
              craft({entry(40, 1, kSectionFlagSkip), entry(0, 1)}, {"garbage", "{\"x\":1}"}));
  auto sys = f.build();
  EXPECT_EQ(sys->load(), SaveLoadResult::success);
  EXPECT_EQ(f.a.state, json({{"x", 1}}));
  // An index with only its top bit set turns negative when converted to a 32-bit int. It must
  // still count as an unknown section, and without the skip flag that refuses the file.
  f.dir.write("player.save", craft({entry(0x80000000u, 1), entry(0, 1)}, {"{}", "{}"}));
  EXPECT_EQ(f.build()->load(), SaveLoadResult::unsupported_feature);
}

TEST(SaveSystem, MigratedLoadWritesAtOnceAndKeepsTheLastSaveTime) {
  SlotFixture f;
  f.dir.write("player.save", edit_header(craft({entry(0, 1), entry(2, 1)}, {"{\"gold\":5}", "{}"}),
                                         [](envelope::Header& h) {
                                           h.last_saved_at_ms = 1234;
                                           h.save_created_at_ms = 1000;
                                           h.save_count = 7;
                                         }));
  // Set before build(), so that section 0 is registered at 2 while the file holds version 1, and
  // the load has to migrate.
  f.version_a = 2;
  auto sys = f.build([](SaveSystemBuilder& b) {
    b.WithMigrator(std::make_unique<AddKeyMigrator>(0, 1));
    b.WithSectionDefaults(0, bytes("{\"gems\":0}"));
  });
  EXPECT_EQ(sys->load(), SaveLoadResult::success);
  // One key from each source: gold from the file, v2 from the migrator, gems from the defaults.
  EXPECT_EQ(f.a.state, json({{"gold", 5}, {"v2", true}, {"gems", 0}}));
  // Section 2 is already at its registered version, so it leaves no record.
  ASSERT_EQ(sys->last_load_migrations().size(), 1u);
  EXPECT_EQ(sys->last_load_migrations()[0].section_index, 0);
  EXPECT_EQ(sys->last_load_migrations()[0].from_version, 1);
  EXPECT_EQ(sys->last_load_migrations()[0].to_version, 2);
  // The write made by the load counts as a save, 7 + 1 = 8, but the last save time stays at the
  // 1234 read from the file.
  EXPECT_EQ(sys->last_saved_at_ms(), 1234u);
  EXPECT_EQ(sys->header().save_count, 8u);

  const Bytes file = bytes(f.save_bytes());
  ContainerHeader c;
  unpack_header(file.data() + 128, file.size() - 128, c);
  // The file now holds the migrated version, so another load with this registration has no step to
  // run.
  EXPECT_EQ(c.entries[0].version, 2u);
  envelope::Header h;
  envelope::unpack_header(file.data(), file.size(), h);
  EXPECT_EQ(h.last_saved_at_ms, 1234u);
  EXPECT_EQ(h.save_created_at_ms, 1000u) << "a save keeps the time its history began";
  EXPECT_EQ(sys->save_created_at_ms(), 1000u);
}

TEST(SaveSystem, OtherSchemaHashFillsMissingDefaultKeysWithoutWriting) {
  SlotFixture f;
  f.dir.write("player.save", craft({entry(0, 1), entry(2, 1)}, {"{\"a\":1}", "{\"b\":1}"}));
  const std::string before = f.save_bytes();
  std::array<uint8_t, 32> hash{};
  // The crafted file is packed with a default header, so it is never given this hash.
  hash[0] = 1;
  auto sys = f.build([&](SaveSystemBuilder& b) {
    b.WithSchemaHash(hash);
    b.WithSectionDefaults(0, bytes("{\"a\":9,\"new\":2}"));
    b.WithSectionDefaults(2, bytes("{\"b\":9}"));
  });
  EXPECT_EQ(sys->load(), SaveLoadResult::success);
  // Defaults fill in only keys that are absent: a keeps the file's 1 instead of becoming 9, and
  // new arrives with 2.
  EXPECT_EQ(f.a.state, json({{"a", 1}, {"new", 2}}));
  EXPECT_EQ(f.b.state, json({{"b", 1}}));
  // Section 0 gained a key the file does not have and needs saving; section 2 already had b, so
  // its data did not change and it stays clean.
  EXPECT_TRUE(sys->dirty_tracker()->IsDirty(0));
  EXPECT_FALSE(sys->dirty_tracker()->IsDirty(2));
  // Unlike a migration, filling in defaults does not write during the load. The new hash is in the
  // header in memory, and the file keeps its old bytes until a save.
  EXPECT_EQ(f.save_bytes(), before);
  EXPECT_EQ(sys->header().schema_hash, hash);
}

TEST(SaveSystem, FailingSerializerLeavesEverySectionOfTheAttemptDirty) {
  SlotFixture f;
  testkit::LogCapture log;
  auto sys = f.build();
  sys->load();
  sys->dirty_tracker()->TakeDirty();  // nothing marked; both are forced by their empty cache
  f.b.fail_serialize = true;
  std::vector<std::string> errors;
  sys->set_on_save_error([&](const std::string& m) { errors.push_back(m); });
  EXPECT_FALSE(sys->save());
  EXPECT_FALSE(sys->save());
  // The callback hears of both failures, while the log expectation below allows the line once, so
  // a save that keeps failing does not fill the log.
  EXPECT_EQ(errors, (std::vector<std::string>{"serialize: section serializer threw",
                                              "serialize: section serializer threw"}));
  // Section 0 serialized without trouble before section 2 threw, but no file holds its bytes, so
  // it has to be dirty again along with the one that failed.
  EXPECT_TRUE(sys->dirty_tracker()->IsDirty(0));
  EXPECT_TRUE(sys->dirty_tracker()->IsDirty(2));
  EXPECT_EQ(log.count("save: serialize: section serializer threw (serializer broke)"), 1);
  // All sections are serialized before the writer runs, so a failure here leaves no file.
  EXPECT_FALSE(f.exists(f.paths.save));
}

TEST(SaveSystem, SaveIfDirtyHoldsOffWhilePausedOrSuppressed) {
  SlotFixture f;
  // Declared before the system because the writer inside it keeps a reference to this state, and
  // locals are destroyed in reverse order.
  savetest::MemoryWriter::State w;
  auto sys = f.build([&](SaveSystemBuilder& b) {
    b.WithWriteStrategy(std::make_unique<savetest::MemoryWriter>(w));
  });
  sys->load();
  sys->pause_auto_save();
  // Holding off is not a failure: the call returns true, and the attempt count shows that nothing
  // was written.
  EXPECT_TRUE(sys->save_if_dirty());
  EXPECT_EQ(w.attempts, 0);
  sys->resume_auto_save();
  // Auto-save has been resumed by now, so the suppression alone holds this write back.
  sys->with_suppressed([&] { EXPECT_TRUE(sys->save_if_dirty()); });
  EXPECT_EQ(w.attempts, 0);
  // The exception has to come through and the suppression has to end with it; otherwise the next
  // save_if_dirty would not write and the count would stay at 0.
  EXPECT_THROW(sys->with_suppressed([] { throw std::runtime_error("x"); }), std::runtime_error);
  EXPECT_TRUE(sys->save_if_dirty());
  EXPECT_EQ(w.attempts, 1);
  EXPECT_TRUE(sys->save_if_dirty());  // clean now
  EXPECT_EQ(w.attempts, 1);
}

TEST(SaveSystem, DeleteAndUndo) {
  SlotFixture f;
  auto sys = f.build();
  sys->load();
  f.a.state = {{"lives", 3}};
  sys->save();
  // The second save moves the first image to the backup, so the delete has two files to deal with.
  sys->mark_dirty(0);
  sys->save();
  // The argument acts as a confirmation: with false nothing is touched.
  EXPECT_FALSE(sys->delete_save(false));
  EXPECT_TRUE(f.exists(f.paths.save));
  EXPECT_TRUE(sys->delete_save(true));
  EXPECT_FALSE(f.exists(f.paths.save));
  EXPECT_FALSE(f.exists(f.paths.backup));
  EXPECT_TRUE(f.exists(f.paths.deleted));
  EXPECT_FALSE(sys->loaded());
  EXPECT_EQ(sys->header().save_count, 0u);
  EXPECT_EQ(f.a.state, json({{"lives", 3}}));  // live state is the game's
  // Emptied so that the lives value after the undo can only come from the file brought back.
  f.a.state = json::object();
  EXPECT_TRUE(sys->undo_delete());
  EXPECT_EQ(f.a.state, json({{"lives", 3}}));
  // Undo also loads the file, so saving is allowed again without another load().
  EXPECT_TRUE(sys->loaded());
}

TEST(SaveSystem, FailedDeleteKeepsTheBackup) {
  SlotFixture f;
  auto sys = f.build();
  sys->load();
  sys->save();
  sys->mark_dirty(0);
  sys->save();
  // A non-empty folder in the way makes the move fail.
  f.dir.write("player.save.deleted/keep", "x");
  const std::string backup = testkit::read_file(f.paths.backup);
  // Renaming a file onto a non-empty folder fails. The backup may go only once the save file has
  // been moved; in the other order a failed delete would cost the player the backup.
  EXPECT_FALSE(sys->delete_save(true));
  EXPECT_TRUE(f.exists(f.paths.save));
  EXPECT_EQ(testkit::read_file(f.paths.backup), backup);
}

TEST(SaveSystem, DeleteOfASlotWithOnlyItsBackupMovesTheBackup) {
  SlotFixture f;
  auto sys = f.build();
  sys->load();
  sys->save();
  std::filesystem::rename(f.paths.save,
                          f.paths.backup);  // as a crash between the renames leaves it
  // With no save file the backup is the only copy of the slot, so it is moved aside for undo and
  // not simply removed.
  EXPECT_TRUE(sys->delete_save(true));
  EXPECT_FALSE(f.exists(f.paths.backup));
  EXPECT_TRUE(sys->undo_delete());
}

TEST(SaveSystem, ExportCopiesTheSavedFile) {
  SlotFixture f;
  auto sys = f.build();
  const std::string out = (f.dir.path() / "export.bin").string();
  // Before a load the export is refused and leaves no output file behind.
  EXPECT_FALSE(sys->export_to_path(out));
  EXPECT_FALSE(f.exists(out));
  sys->load();
  f.a.state = {{"e", 1}};
  // save() has not been called in this test, so the export has to write the slot file first and
  // then copy it.
  EXPECT_TRUE(sys->export_to_path(out));
  EXPECT_EQ(testkit::read_file(out), f.save_bytes());
  // Parent folders of the target are not created; the call reports false.
  EXPECT_FALSE(sys->export_to_path((f.dir.path() / "no/such/folder/x").string()));
}

TEST(SaveSystem, TransactionRollsBackCacheAndDirtySetExactly) {
  SlotFixture f;
  auto sys = f.build();
  sys->load();
  f.a.state = {{"v", 1}};
  sys->save();
  sys->mark_dirty(2);
  const Bytes cached0 = sys->cache().get(0);
  // TakeDirty empties the set as it returns it, so reading the set means putting it back at once.
  // Without the MarkMask below, the transaction would start from a clean set.
  const uint64_t dirty_before = sys->dirty_tracker()->TakeDirty();
  sys->dirty_tracker()->MarkMask(dirty_before);
  EXPECT_THROW(sys->transaction([&] {
    f.a.state = {{"v", 2}};
    sys->mark_dirty(0);
    // This save puts new bytes for section 0 in the cache and clears the dirty set, including the
    // mark on section 2 made outside. The rollback has to undo both, not just the mark set inside.
    sys->save();
    throw std::runtime_error("abort");
  }),
               std::runtime_error);
  EXPECT_EQ(sys->cache().get(0), cached0);
  EXPECT_EQ(sys->dirty_tracker()->TakeDirty(), dirty_before);
  sys->transaction({});  // an empty function does nothing
}

TEST(SaveSystem, ALoadFailingPartWayLeavesEverythingAsItWas) {
  SlotFixture f;
  {
    auto writer = f.build();
    writer->load();
    f.a.state = {{"file", "a"}};
    f.b.state = {{"file", "b"}};
    writer->save();
  }
  f.a.state = {{"live", "a"}};
  f.b.state = {{"live", "b"}};
  auto sys = f.build([](SaveSystemBuilder& b) { b.WithSectionDefaults(0, bytes("{\"d\":1}")); });
  EXPECT_EQ(sys->load(), SaveLoadResult::success);
  // This value is neither in the file nor in the cache, which still has the loaded bytes. A
  // rollback from the cache would bring back {"file":"a"}, so the load has to capture the live
  // state before it starts.
  f.a.state = {{"live", "a2"}};
  sys->mark_dirty(0);
  const envelope::Header header_before = sys->header();
  const Bytes cache0 = sys->cache().get(0);
  const uint64_t dirty_before = sys->dirty_tracker()->TakeDirty();
  sys->dirty_tracker()->MarkMask(dirty_before);

  f.b.fail_deserialize = true;  // section 2 comes after section 0 in the file
  testkit::LogCapture log;
  // The slot was saved once, so there is no backup to fall back on and the failure reaches the
  // caller.
  EXPECT_EQ(sys->load(), SaveLoadResult::corrupted_error);
  // Section 0 had already been given the file's data when section 2 threw, so it has to be put
  // back.
  EXPECT_EQ(f.a.state, json({{"live", "a2"}}));
  EXPECT_EQ(f.b.state, json({{"file", "b"}}));
  EXPECT_EQ(sys->cache().get(0), cache0);
  EXPECT_EQ(sys->header().load_count, header_before.load_count);
  EXPECT_EQ(sys->dirty_tracker()->TakeDirty(), dirty_before);
  // The earlier successful load still counts, so the game can go on saving.
  EXPECT_TRUE(sys->loaded());
  EXPECT_TRUE(log.contains("section 2 did not load"));
}

TEST(SaveSystem, CallbacksReportSizesAndResults) {
  SlotFixture f;
  auto sys = f.build();
  std::vector<std::string> seen;
  sys->set_on_load_completed([&](SaveLoadResult r, float ms) {
    EXPECT_GE(ms, 0.0f);
    seen.push_back(std::string("load:") + save_load_result_name(r));
  });
  sys->set_on_section_serialized([&](int i, int n, float) {
    seen.push_back("section:" + std::to_string(i) + ":" + std::to_string(n));
  });
  sys->set_on_save_completed([&](int n, float) { seen.push_back("save:" + std::to_string(n)); });
  sys->set_on_backup_restored([&] { seen.push_back("restored"); });
  sys->load();
  sys->save();
  const size_t file_size = f.save_bytes().size();
  // Both sections are still empty objects, which dump as "{}", hence 2 bytes each. The save
  // callback gets the size of the whole file, headers included.
  EXPECT_EQ(seen, (std::vector<std::string>{"load:new_user", "section:0:2", "section:2:2",
                                            "save:" + std::to_string(file_size)}));
  seen.clear();
  // The valid image becomes the backup and junk takes its place, so the load has to restore. The
  // restore is announced before the load's own result.
  std::filesystem::rename(f.paths.save, f.paths.backup);
  f.dir.write("player.save", "junk");
  EXPECT_EQ(sys->load(), SaveLoadResult::restored_from_backup);
  EXPECT_EQ(seen, (std::vector<std::string>{"restored", "load:restored_from_backup"}));
  EXPECT_STREQ(save_load_result_name(99), "unknown");
}

TEST(SaveSystem, TruncatedOrCorruptedFilesLoadFromTheBackupOrFailCleanly) {
  SlotFixture f;
  std::string backup;
  std::string good;
  {
    auto sys = f.build();
    sys->load();
    f.a.state = {{"round", 1}, {"list", {1, 2, 3}}};
    f.b.state = {{"name", "back"}};
    sys->save();
    backup = f.save_bytes();
    f.a.state = {{"round", 2}, {"list", {4, 5}}};
    f.b.state = {{"name", "front"}};
    // Both sections changed, so both need the mark; otherwise the unmarked one would be written
    // from the cache with its first values.
    sys->mark_all_dirty();
    sys->save();
    good = f.save_bytes();
  }
  testkit::LogCapture quiet;
  int restored = 0;
  // Runs up to and including the size: for truncation that last step is the whole file, while the
  // byte changes have no byte there and skip it.
  for (size_t at = 0; at <= good.size(); ++at) {
    for (int mode = 0; mode < 3; ++mode) {
      std::string broken = good;
      if (mode == 0) {
        broken.resize(at);  // truncated
      } else if (at < good.size()) {
        // Mode 1 inverts the whole byte and mode 2 flips its lowest bit. The small change can stay
        // valid: the digit '2' (0x32) becomes '3' (0x33), which still parses as a number.
        broken[at] = static_cast<char>(broken[at] ^ (mode == 1 ? 0xFF : 0x01));
      } else {
        continue;
      }
      std::filesystem::remove(f.paths.save);
      f.dir.write("player.save", broken);
      // Written again each round, so that every broken file meets the same backup whatever the
      // last load did to it.
      f.dir.write("player.save.bak", backup);
      f.a.state = {{"untouched", true}};
      f.b.state = {{"untouched", true}};
      auto sys = f.build();
      const SaveLoadResult r = sys->load();
      const std::string where = "mode " + std::to_string(mode) + " at " + std::to_string(at);
      switch (r) {
        case SaveLoadResult::restored_from_backup:
          ++restored;
          EXPECT_EQ(f.b.state, json({{"name", "back"}})) << where;
          // The restore also puts the backup's image in place of the broken save file, byte for
          // byte.
          EXPECT_EQ(f.save_bytes(), backup) << where;
          break;
        case SaveLoadResult::success:
          break;  // a byte the format cannot tell from a real value (a digit, a timestamp)
        case SaveLoadResult::corrupted_error:
        case SaveLoadResult::unsupported_feature:
        case SaveLoadResult::migration_error:
          // Whatever the reason for the failure, neither section may keep data from either file.
          EXPECT_EQ(f.a.state, json({{"untouched", true}})) << where;
          EXPECT_EQ(f.b.state, json({{"untouched", true}})) << where;
          break;
        // Catches new_user above all: a slot with a damaged or zero-length file must not start
        // over with a new save.
        default:
          ADD_FAILURE() << where << ": " << save_load_result_name(r);
      }
    }
  }
  // Truncations shorter than the file number exactly good.size(), from 0 to size - 1, so going
  // above that takes at least one restored byte change as well.
  EXPECT_GT(restored, static_cast<int>(good.size()));  // every truncation at least
}

namespace {

// The good image with its section table rewritten by `edit` (payloads kept).
std::string with_sections(const std::string& good,
                          const std::function<void(std::vector<SectionEntry>&, std::vector<std::vector<uint8_t>>&)>& edit) {
  const auto* data = reinterpret_cast<const uint8_t*>(good.data());
  envelope::Header header;
  envelope::unpack_header(data, good.size(), header);
  const uint8_t* body = data + envelope::kHeaderSize;
  ContainerHeader container;
  unpack_header(body, good.size() - envelope::kHeaderSize, container);
  std::vector<std::vector<uint8_t>> payloads;
  // Entry offsets count from the start of the container, not of the file. The payloads are copied
  // out before the edit, because pack takes them as a list of their own.
  for (const SectionEntry& e : container.entries) payloads.emplace_back(body + e.offset, body + e.offset + e.size);
  // An edit that drops an entry has to drop its payload too, since the two lists are matched by
  // position.
  edit(container.entries, payloads);
  std::vector<uint8_t> packed;
  pack(container.version, container.entries, payloads, packed);
  std::vector<uint8_t> out;
  envelope::pack(header, packed.data(), packed.size(), out);
  return std::string(out.begin(), out.end());
}

}  // namespace

// The save file is the newest image: a usable one loads whatever its backup
// gives (more sections, higher versions), both files stay as they are, and
// the next save rotates that save file into the backup.
TEST(SaveSystem, AUsableSaveFileLoadsWhateverItsBackupGives) {
  SlotFixture f;
  std::string older;
  std::string newer;
  {
    auto sys = f.build();
    sys->load();
    f.a.state = {{"round", 7}};
    f.b.state = {{"name", "kept"}};
    sys->save();
    older = f.save_bytes();
    f.a.state = {{"round", 8}};
    // Only section 0 is marked, so the newer image carries round 8 next to the cached name "kept".
    sys->mark_dirty(0);
    sys->save();
    newer = f.save_bytes();
  }
  using Entries = std::vector<SectionEntry>;
  using Payloads = std::vector<std::vector<uint8_t>>;
  // Sections are written in the order 0, 2, so the last entry changed in both cases is section 2,
  // which the older backup still holds in full.
  const struct {
    const char* name;
    std::string save;
  } cases[] = {
      {"the save lacks a section the backup gives",
       with_sections(newer, [](Entries& e, Payloads& p) { e.pop_back(); p.pop_back(); })},
      {"the save skips a section the backup gives",
       with_sections(newer, [](Entries& e, Payloads&) { e.back().flags |= kSectionFlagSkip; })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(f.paths.save);
    f.dir.write("player.save", c.save);
    f.dir.write("player.save.bak", older);
    f.a.state = {{"untouched", true}};
    f.b.state = {{"untouched", true}};
    auto sys = f.build();
    // Plain success, not restored_from_backup: the backup's fuller content does not make the save
    // file unusable.
    EXPECT_EQ(sys->load(), SaveLoadResult::success);
    EXPECT_EQ(f.a.state, json({{"round", 8}}));
    // Section 2 keeps its marker instead of "kept", so nothing was merged in from the backup.
    EXPECT_EQ(f.b.state, json({{"untouched", true}}));  // no entry, no defaults
    EXPECT_EQ(f.save_bytes(), c.save);
    EXPECT_EQ(testkit::read_file(f.paths.backup), older);
    ASSERT_TRUE(sys->save());
    EXPECT_EQ(testkit::read_file(f.paths.backup), c.save);
  }
}
