// The atomic write with backup: a failure at any step leaves the previous
// save loadable, and the reader falls back to a sound backup.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/atomic_file.h"
#include "save/atomic_write_strategy.h"
#include "save/envelope.h"
#include "save/save_files.h"
#include "save/section_container.h"
#include "save_test_support.h"
#include "testkit/log_capture.h"
#include "testkit/temp_dir.h"

using namespace game::save;
using game::platform::AtomicStep;
using savetest::bytes;
using savetest::text;

namespace {

// Makes one step fail with EIO; everything else is the real call.
class FaultyOps : public game::platform::FileOps {
 public:
  // The two rename steps have no effect when set here, since no override looks for them; they are
  // picked by path through the two strings below. None lets each step run for real.
  AtomicStep fail_at = AtomicStep::None;
  // Paths are compared as exact strings, so these must be spelled just as the writer passes them.
  // Empty switches the check off.
  std::string rename_source_to_fail;  // for the rename steps
  std::string rename_target_to_fail;

  // Both ways of opening a file answer to OpenTemp, so the step fails whichever one the writer
  // uses.
  int open_for_write(const std::string& path) override {
    if (fail_at == AtomicStep::OpenTemp) return fail_int();
    return FileOps::open_for_write(path);
  }
  int create_exclusive(const std::string& path) override {
    if (fail_at == AtomicStep::OpenTemp) return fail_int();
    return FileOps::create_exclusive(path);
  }
  bool write_all(int fd, const uint8_t* data, size_t size) override {
    // The partial write comes first and its result is dropped: fail() must run last so that errno
    // is EIO whatever the real call left there. An 11-byte image leaves 5 bytes in the file.
    if (fail_at == AtomicStep::WriteTemp) {
      // Half the bytes reach the disk before the failure.
      FileOps::write_all(fd, data, size / 2);
      return fail();
    }
    return FileOps::write_all(fd, data, size);
  }
  bool sync(int fd) override {
    return fail_at == AtomicStep::SyncTemp ? fail() : FileOps::sync(fd);
  }
  bool close(int fd) override {
    // The descriptor is really closed before the failure is reported, so the test leaks no handle
    // and the temporary file can still be deleted on platforms that refuse to delete open files.
    if (fail_at == AtomicStep::CloseTemp) {
      FileOps::close(fd);
      return fail();
    }
    return FileOps::close(fd);
  }
  // With a backup, the save path is the source of the first rename and the target of the second,
  // so matching on the source tells the two apart. Matching on the target suits a writer whose
  // temporary name is not known beforehand.
  bool rename_replace(const std::string& from, const std::string& to) override {
    if (!rename_source_to_fail.empty() && from == rename_source_to_fail) return fail();
    if (!rename_target_to_fail.empty() && to == rename_target_to_fail) return fail();
    return FileOps::rename_replace(from, to);
  }
  bool sync_dir(const std::string& dir) override {
    return fail_at == AtomicStep::SyncDir ? fail() : FileOps::sync_dir(dir);
  }

 private:
  // Failure is reported the way the system calls do it, by a return value plus errno, because
  // callers build their error from errno.
  bool fail() {
    errno = EIO;
    return false;
  }
  int fail_int() {
    errno = EIO;
    return -1;
  }
};

// A loadable image around one section payload.
Bytes image_with(const std::string& payload) {
  // The payload is wrapped as it is, without a check, so a test can pass cut-off JSON and get an
  // image whose framing is good and whose section body is not.
  SectionEntry e;
  Bytes container;
  pack(1, {e}, {bytes(payload)}, container);
  Bytes image;
  envelope::pack({}, container.data(), container.size(), image);
  return image;
}

// Paths for one save slot in its own temporary folder. The order of the members matters: save is
// built from dir, and backup and temp from save, so moving one up would read a member before it is
// initialised. No file exists until a test writes one.
struct Slot {
  testkit::TempDir dir;
  std::string save = (dir.path() / "player.save").string();
  std::string backup = save + ".bak";
  std::string temp = save + ".tmp";
  ReadWithBackupResult read() const {
    return read_with_backup(save, backup, temp, is_loadable_save_image);
  }
};

}  // namespace

TEST(SaveAtomicWrite, FirstWriteMakesNoBackupSecondKeepsThePrevious) {
  Slot s;
  AtomicWithBackupWriteStrategy w(s.save, s.backup, s.temp);
  const Bytes one = image_with("{\"n\":1}");
  const Bytes two = image_with("{\"n\":2}");
  // The name argument has no say in where the bytes go; the strategy writes to the paths it was
  // built with, as the checks on the slot's files show.
  EXPECT_EQ(w.Write("ignored", one.data(), one.size()), 0);
  // There was no earlier save to move aside, so the first write must not invent a backup.
  EXPECT_FALSE(std::filesystem::exists(s.backup));
  EXPECT_FALSE(std::filesystem::exists(s.temp));
  w.Write("ignored", two.data(), two.size());
  EXPECT_EQ(bytes(testkit::read_file(s.save)), two);
  EXPECT_EQ(bytes(testkit::read_file(s.backup)), one);
}

// An image giving the listed sections (index, version), each with a small payload.
Bytes image_of(const std::vector<std::pair<uint32_t, uint32_t>>& sections) {
  // The two lists run in parallel: payloads[i] belongs to entries[i], so both must grow together.
  // An empty argument gives an image that lists no section.
  std::vector<SectionEntry> entries;
  std::vector<Bytes> payloads;
  for (const auto& [index, version] : sections) {
    SectionEntry e;
    e.section_index = index;
    e.version = version;
    entries.push_back(e);
    payloads.push_back(bytes("{}"));
  }
  Bytes container;
  pack(1, entries, payloads, container);
  Bytes image;
  envelope::pack({}, container.data(), container.size(), image);
  return image;
}

// Whatever the two files give, a write makes the save file the backup.
TEST(SaveAtomicWrite, EveryWriteRotatesTheSaveFileIntoTheBackup) {
  struct Case {
    const char* name;
    Bytes save, backup;
  };
  const std::vector<Case> cases = {
      {"the save lists no section", image_of({}), image_of({{0, 1}, {1, 1}})},
      {"the save dropped one", image_of({{0, 1}}), image_of({{0, 1}, {1, 1}})},
      {"the save holds one at a lower version", image_of({{0, 1}, {1, 1}}), image_of({{0, 1}, {1, 2}})},
      {"the save gives as much", image_of({{0, 1}, {1, 1}}), image_of({{0, 1}, {1, 1}})},
      {"the backup is not a save image", image_of({{0, 1}}), bytes("garbage")},
  };
  // Version 3 appears in none of the cases, so the new image differs from both files already on
  // disk and the checks below can't pass by mistake.
  const Bytes next = image_of({{0, 3}, {1, 3}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Slot s;
    // The files are written directly, not through the strategy, so that save and backup can hold
    // pairs that ordinary writes would not produce, such as a backup richer than the save.
    s.dir.write("player.save", text(c.save));
    s.dir.write("player.save.bak", text(c.backup));
    AtomicWithBackupWriteStrategy w(s.save, s.backup, s.temp);
    EXPECT_EQ(w.Write("", next.data(), next.size()), 0);
    EXPECT_EQ(bytes(testkit::read_file(s.save)), next);
    // The old backup is replaced even when it listed more sections or higher versions than the
    // save: rotation does not compare the two.
    EXPECT_EQ(bytes(testkit::read_file(s.backup)), c.save);
    EXPECT_FALSE(std::filesystem::exists(s.temp));
  }
}

TEST(SaveAtomicWrite, FailureAtAnyStepLeavesThePreviousSaveLoadable) {
  struct Case {
    const char* name;
    AtomicStep step;
    // Renames get flags of their own, with step None, because FaultyOps chooses them by path.
    bool fail_rename_of_save;  // save→bak
    bool fail_rename_of_temp;  // tmp→save
    const char* label;
    bool new_image_in_place;  // the folder flush fails after both renames
  };
  const std::vector<Case> cases = {
      {"open", AtomicStep::OpenTemp, false, false, "AtomicWithBackup: open tmp", false},
      {"write", AtomicStep::WriteTemp, false, false, "save::write", false},
      {"fsync", AtomicStep::SyncTemp, false, false, "AtomicWithBackup: fsync tmp", false},
      {"close", AtomicStep::CloseTemp, false, false, "AtomicWithBackup: close tmp", false},
      {"rename save", AtomicStep::None, true, false, "AtomicWithBackup: rename save→bak", false},
      {"rename temp", AtomicStep::None, false, true, "AtomicWithBackup: rename tmp→save", false},
      {"fsync folder", AtomicStep::SyncDir, false, false, "AtomicWithBackup: fsync dir", true},
  };
  const Bytes previous = image_with("{\"n\":1}");
  const Bytes next = image_with("{\"n\":2}");
  for (const Case& c : cases) {
    Slot s;
    AtomicWithBackupWriteStrategy plain(s.save, s.backup, s.temp);
    // This write goes through the real file calls and leaves the slot with a save and no backup,
    // so the old image exists in one place when the faulty write begins.
    plain.Write("", previous.data(), previous.size());

    FaultyOps ops;
    ops.fail_at = c.step;
    if (c.fail_rename_of_save) ops.rename_source_to_fail = s.save;
    // Here the save has already been moved to the backup path. Matching on the source leaves a
    // rename from backup to save free to work; matching on the save path as target would block
    // that one too.
    if (c.fail_rename_of_temp) ops.rename_source_to_fail = s.temp;
    AtomicWithBackupWriteStrategy faulty(s.save, s.backup, s.temp, &ops);
    try {
      faulty.Write("", next.data(), next.size());
      // ADD_FAILURE records the missing exception and lets the loop go on, where FAIL would end
      // the test at the first bad case.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const std::runtime_error& e) {
      // The message is the label, a colon and the system's text for EIO. A changed label in the
      // strategy must be changed in the table as well.
      EXPECT_EQ(std::string(e.what()), std::string(c.label) + ": " + std::strerror(EIO)) << c.name;
    }
    // In the "rename temp" case this holds only if the strategy brings the old save back from the
    // backup path before it throws.
    EXPECT_TRUE(std::filesystem::exists(s.save)) << c.name << ": the slot lost its file";
    // The rename cases have step None and are left out here; for them the temporary file is
    // checked after the read. This check has to come before the read, which deletes that file
    // itself and would hide a leftover.
    if (c.step != AtomicStep::None && c.step != AtomicStep::SyncDir) {
      EXPECT_FALSE(std::filesystem::exists(s.temp)) << c.name << ": temporary file left";
    }
    const ReadWithBackupResult r = s.read();
    EXPECT_EQ(r.outcome, ReadOutcome::FromSave) << c.name;
    // After a failed folder flush the write has thrown, yet both renames are done, so the reader
    // gets the new image. In the other cases it gets the old one.
    EXPECT_EQ(r.bytes, c.new_image_in_place ? next : previous) << c.name;
    EXPECT_FALSE(std::filesystem::exists(s.temp)) << c.name << ": the read removes a stale temp";
  }
}

TEST(SaveReadWithBackup, Outcomes) {
  const Bytes good = image_with("{\"n\":1}");
  const Bytes good_backup = image_with("{\"n\":0}");
  Bytes broken_body = good;
  // One byte is changed, number 152 counted from 0, in a copy of the good image. Length and all
  // bytes before it stay the same, so the reader has to look past the header to refuse it.
  broken_body[128 + 8 + 16] = 0x7F;  // the entry's offset points far outside the file
  Bytes broken_payload = image_with("{\"n\":");
  // A null save or backup means the file is not created at all. A null read means that there are
  // no bytes to compare, as for Corrupted and NoFile.
  struct Case {
    const char* name;
    const Bytes* save;
    const Bytes* backup;
    ReadOutcome outcome;
    const Bytes* read;
  };
  // This makes a file of zero length, which is not the same case as a missing file, though with a
  // good backup both end in a restore.
  const Bytes empty;
  const Bytes not_envelope = bytes("hello");
  const std::vector<Case> cases = {
      {"good save", &good, &broken_body, ReadOutcome::FromSave, &good},
      {"good save, good backup", &good, &good_backup, ReadOutcome::FromSave, &good},
      {"empty save, good backup", &empty, &good_backup, ReadOutcome::RestoredBackup, &good_backup},
      {"no envelope, good backup", &not_envelope, &good_backup, ReadOutcome::RestoredBackup,
       &good_backup},
      {"good header broken body", &broken_body, &good_backup, ReadOutcome::RestoredBackup,
       &good_backup},
      {"broken payload JSON", &broken_payload, &good_backup, ReadOutcome::RestoredBackup,
       &good_backup},
      {"only a backup", nullptr, &good_backup, ReadOutcome::RestoredBackup, &good_backup},
      {"both broken", &broken_body, &not_envelope, ReadOutcome::Corrupted, nullptr},
      {"only a broken backup", nullptr, &not_envelope, ReadOutcome::Corrupted, nullptr},
      {"nothing", nullptr, nullptr, ReadOutcome::NoFile, nullptr},
  };
  for (const Case& c : cases) {
    Slot s;
    if (c.save) s.dir.write("player.save", text(*c.save));
    if (c.backup) s.dir.write("player.save.bak", text(*c.backup));
    // A leftover temporary file is planted in every case, even where there is nothing to load, so
    // its removal is tested for each outcome.
    s.dir.write("player.save.tmp", "stale");
    std::vector<Bytes> tested;  // every image the validity test was shown
    // The wrapper copies each image before judging it, so the test can tell which files were
    // examined and not just which one won.
    const ReadWithBackupResult r = read_with_backup(s.save, s.backup, s.temp, [&](const uint8_t* d, size_t n) {
      tested.emplace_back(d, d + n);
      return is_loadable_save_image(d, n);
    });
    EXPECT_EQ(r.outcome, c.outcome) << c.name;
    if (c.read) {
      EXPECT_EQ(r.bytes, *c.read) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(s.temp)) << c.name;
    if (c.outcome == ReadOutcome::FromSave) {
      // Exactly one image was judged, the save. The next line dereferences the backup, so a new
      // FromSave case must name one.
      EXPECT_EQ(tested, std::vector<Bytes>{*c.save}) << c.name << ": the backup is never read";
      EXPECT_EQ(bytes(testkit::read_file(s.backup)), *c.backup) << c.name;
    }
    if (c.outcome == ReadOutcome::RestoredBackup) {
      // A restore moves the backup into the save's place: the save path now holds its bytes and
      // the backup path is empty.
      EXPECT_EQ(bytes(testkit::read_file(s.save)), *c.read) << c.name;
      EXPECT_FALSE(std::filesystem::exists(s.backup)) << c.name;
    }
    // The save may be absent in a Corrupted case, hence the test for null. The backup is
    // dereferenced without one, so each such case must give a backup.
    if (c.outcome == ReadOutcome::Corrupted) {
      if (c.save) {
        EXPECT_EQ(bytes(testkit::read_file(s.save)), *c.save) << c.name << ": files stay as they are";
      }
      EXPECT_EQ(bytes(testkit::read_file(s.backup)), *c.backup) << c.name << ": files stay as they are";
    }
  }
}

TEST(SaveAtomicWrite, ReplaceWithoutBackupKeepsTheTargetOnFailure) {
  Slot s;
  const Bytes one = bytes("first");
  const Bytes two = bytes("second");
  ASSERT_TRUE(game::platform::write_file_atomically(s.save, one.data(), one.size()).ok());
  FaultyOps ops;
  // The temporary name is chosen inside the call and comes back in r.temp, so the rename can be
  // caught only by its target.
  ops.rename_target_to_fail = s.save;
  const auto r = game::platform::write_file_atomically(s.save, two.data(), two.size(), ops);
  EXPECT_EQ(r.failed_step, AtomicStep::RenameTempToTarget);
  EXPECT_EQ(r.error, EIO);
  EXPECT_EQ(testkit::read_file(s.save), "first");
  EXPECT_FALSE(r.temp.empty());
  EXPECT_FALSE(std::filesystem::exists(r.temp));
  EXPECT_FALSE(std::filesystem::exists(s.backup));
  // The same write without the faulty calls succeeds, so the failed attempt left nothing behind
  // that blocks a retry.
  ASSERT_TRUE(game::platform::write_file_atomically(s.save, two.data(), two.size()).ok());
  EXPECT_EQ(testkit::read_file(s.save), "second");
  std::vector<uint8_t> back;
  EXPECT_TRUE(game::platform::read_whole_file(s.save, back));
  EXPECT_EQ(back, two);
  EXPECT_FALSE(game::platform::read_whole_file(s.dir.path().string(), back));  // a folder
  EXPECT_EQ(game::platform::parent_folder("/a/b.save"), "/a");
  // A name without a slash lies in the current folder, so the result is a dot and not an empty
  // string.
  EXPECT_EQ(game::platform::parent_folder("b.save"), ".");
}

TEST(SaveAtomicWrite, SaveSystemOverAFailingDiskKeepsThePreviousSave) {
  // SyncDir is left out: when that step fails the new image is already in place, and the check
  // below for the old state would not hold.
  const std::vector<AtomicStep> steps = {AtomicStep::OpenTemp,
                                         AtomicStep::WriteTemp,
                                         AtomicStep::SyncTemp,
                                         AtomicStep::CloseTemp,
                                         AtomicStep::RenameTargetToBackup,
                                         AtomicStep::RenameTempToTarget};
  for (AtomicStep step : steps) {
    savetest::SlotFixture f;
    // The strategy keeps a pointer to ops. Declared before sys, it is destroyed after it, and
    // changing it later arms or clears the fault in a system that is already built.
    FaultyOps ops;
    auto sys = f.build([&](SaveSystemBuilder& b) {
      b.WithWriteStrategy(std::make_unique<AtomicWithBackupWriteStrategy>(
          f.paths.save, f.paths.backup, f.paths.temp, &ops));
    });
    sys->load();
    f.a.state = {{"saved", 1}};
    ASSERT_TRUE(sys->save());
    const uint64_t count = sys->header().save_count;

    f.a.state = {{"saved", 2}};
    // Changing the state does not tell the save system; the section has to be marked as well.
    sys->mark_dirty(0);
    if (step == AtomicStep::RenameTargetToBackup)
      ops.rename_source_to_fail = f.paths.save;
    else if (step == AtomicStep::RenameTempToTarget)
      ops.rename_source_to_fail = f.paths.temp;
    else
      ops.fail_at = step;
    testkit::LogCapture quiet;
    const std::string name = game::platform::atomic_step_name(step);
    EXPECT_FALSE(sys->save()) << name;
    // A failed save must leave the section dirty and the counter unmoved, or the change would be
    // taken as stored and never written again.
    EXPECT_TRUE(sys->dirty_tracker()->IsDirty(0)) << name;
    EXPECT_EQ(sys->header().save_count, count) << name;

    // A second fixture on the same paths plays the next start of the game, with nothing shared but
    // the files. Both results are accepted, since what counts is that the old state comes back.
    savetest::SlotFixture next_run;
    next_run.paths = f.paths;
    const SaveLoadResult r = next_run.build()->load();
    EXPECT_TRUE(r == SaveLoadResult::success || r == SaveLoadResult::restored_from_backup) << name;
    EXPECT_EQ(next_run.a.state, nlohmann::json({{"saved", 1}})) << name;

    ops = FaultyOps();  // the disk recovers: the change goes out on the next save
    // Nothing is marked dirty again here, so this save carries state 2 only because the failed one
    // kept its mark.
    EXPECT_TRUE(sys->save()) << name;
    savetest::SlotFixture third;
    third.paths = f.paths;
    third.build()->load();
    EXPECT_EQ(third.a.state, nlohmann::json({{"saved", 2}})) << name;
  }
}
