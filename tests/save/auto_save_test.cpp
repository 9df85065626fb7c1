// Auto-save timing: drawn intervals, pause, suppression, modes, and the
// retry on every tick while writes fail.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/log_once.h"
#include "save_test_support.h"
#include "testkit/log_capture.h"

using namespace game::save;
using savetest::MemoryWriter;
using savetest::SlotFixture;

namespace {

struct AutoFixture {
  SlotFixture slot;
  MemoryWriter::State writes;
  std::unique_ptr<SaveSystem> build(float min, float max,
                                    AutoSaveMode mode = AutoSaveMode::Interval) {
    slot.settings.auto_save_interval_min = min;
    slot.settings.auto_save_interval_max = max;
    slot.settings.auto_save_mode = mode;
    auto sys = slot.build(
        [&](SaveSystemBuilder& b) { b.WithWriteStrategy(std::make_unique<MemoryWriter>(writes)); });
    sys->load();  // new save: every section dirty
    return sys;
  }
};

}  // namespace

TEST(SaveAutoSave, IntervalsStayInTheirRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float min, max;
    float lo, hi;  // every interval in [lo, hi), or exactly lo when lo == hi
  };
  const std::vector<Case> cases = {
      {5, 8, 5, 8},  {10, 10, 10, 10}, {10, 3, 10, 10},
      {-1, 3, 0, 3}, {-1, -1, 0, 0},   {nan, 2, 0, 2}, {2, nan, 2, 2},
  };
  for (const Case& c : cases) {
    AutoFixture f;
    auto sys = f.build(c.min, c.max);
    for (int i = 0; i < 200; ++i) {
      const float v = sys->auto_save_interval();
      if (c.lo == c.hi) {
        EXPECT_EQ(v, c.lo) << c.min << ".." << c.max;
      } else {
        EXPECT_GE(v, c.lo) << c.min << ".." << c.max;
        EXPECT_LT(v, c.hi) << c.min << ".." << c.max;
      }
      sys->mark_dirty(0);
      ASSERT_TRUE(sys->save());  // draws the next interval
    }
  }
}

TEST(SaveAutoSave, SavesWhenTheIntervalIsReachedAndOnlyWhenDirty) {
  AutoFixture f;
  auto sys = f.build(5, 5);
  sys->tick(4.9f);
  EXPECT_EQ(f.writes.attempts, 0);
  sys->tick(0.2f);
  EXPECT_EQ(f.writes.attempts, 1);
  EXPECT_EQ(sys->auto_save_elapsed(), 0.0f);
  sys->tick(6.0f);  // nothing dirty: the time keeps growing
  EXPECT_EQ(f.writes.attempts, 1);
  sys->mark_dirty(2);
  sys->tick(0.01f);  // so the first tick after a change saves at once
  EXPECT_EQ(f.writes.attempts, 2);
}

TEST(SaveAutoSave, ZeroIntervalSavesOnEveryDirtyTick) {
  AutoFixture f;
  auto sys = f.build(-1, -1);
  for (int i = 0; i < 3; ++i) {
    sys->mark_dirty(0);
    sys->tick(0.0f);
  }
  EXPECT_EQ(f.writes.attempts, 3);
}

TEST(SaveAutoSave, PauseAndSuppressionStopTheClock) {
  AutoFixture f;
  auto sys = f.build(5, 5);
  sys->tick(2.0f);
  sys->pause_auto_save();
  sys->pause_auto_save();
  for (int i = 0; i < 60; ++i) sys->tick(1.0f);
  EXPECT_EQ(sys->auto_save_elapsed(), 2.0f);
  sys->resume_auto_save();  // one resume ends every pause
  EXPECT_FALSE(sys->auto_save_paused());
  sys->with_suppressed([&] { sys->tick(10.0f); });
  EXPECT_EQ(sys->auto_save_elapsed(), 2.0f);
  EXPECT_EQ(f.writes.attempts, 0);
  sys->tick(3.0f);
  EXPECT_EQ(f.writes.attempts, 1);
}

TEST(SaveAutoSave, ManualAndOffNeverSaveOnTicksButForcedSavesWork) {
  for (AutoSaveMode mode : {AutoSaveMode::Manual, AutoSaveMode::Off}) {
    AutoFixture f;
    auto sys = f.build(0, 0, mode);
    for (int i = 0; i < 10; ++i) sys->tick(100.0f);
    EXPECT_EQ(f.writes.attempts, 0);
    EXPECT_TRUE(sys->save());
    EXPECT_EQ(f.writes.attempts, 1);
  }
}

// Every frame time is added as given; a successful save starts the clock
// again, so a NaN or an infinity costs one early save, no more.
TEST(SaveAutoSave, FrameTimesAreAddedAsGiven) {
  AutoFixture f;
  auto sys = f.build(5, 5);
  sys->tick(-100.0f);
  sys->tick(104.0f);
  EXPECT_EQ(sys->auto_save_elapsed(), 4.0f);
  EXPECT_EQ(f.writes.attempts, 0);
  sys->tick(1.0f);
  EXPECT_EQ(f.writes.attempts, 1);
  sys->tick(std::numeric_limits<float>::quiet_NaN());  // nothing dirty: no save
  EXPECT_EQ(f.writes.attempts, 1);
  EXPECT_TRUE(std::isnan(sys->auto_save_elapsed()));
  sys->mark_dirty(0);
  sys->tick(0.0f);
  EXPECT_EQ(f.writes.attempts, 2);
  EXPECT_EQ(sys->auto_save_elapsed(), 0.0f);
  sys->mark_dirty(0);
  sys->tick(std::numeric_limits<float>::infinity());
  EXPECT_EQ(f.writes.attempts, 3);
  EXPECT_EQ(sys->auto_save_elapsed(), 0.0f);
  sys->mark_dirty(0);
  sys->tick(1.0f);
  EXPECT_EQ(f.writes.attempts, 3);
}

TEST(SaveAutoSave, FailingWritesAreTriedOnEveryTickAndLoggedOnce) {
  game::reset_log_once();
  testkit::LogCapture log;
  AutoFixture f;
  auto sys = f.build(5, 5);
  f.writes.fail = true;
  int errors = 0;
  sys->set_on_save_error([&](const std::string&) { ++errors; });
  sys->tick(4.0f);
  EXPECT_EQ(f.writes.attempts, 0);
  sys->tick(1.0f);
  EXPECT_EQ(f.writes.attempts, 1);
  // A failed save keeps the clock past the interval: every tick tries again.
  EXPECT_EQ(sys->auto_save_elapsed(), 5.0f);
  for (int i = 0; i < 9; ++i) sys->tick(0.01f);
  EXPECT_EQ(f.writes.attempts, 10);
  for (int i = 0; i < 12; ++i) sys->tick(0.0f);
  EXPECT_EQ(f.writes.attempts, 22);
  EXPECT_EQ(errors, 22);  // the game hears about each one
  EXPECT_EQ(log.count("save: write: writer Write threw"), 1);
  EXPECT_TRUE(sys->dirty_tracker()->AnyDirty());

  f.writes.fail = false;
  sys->tick(0.0f);
  EXPECT_EQ(f.writes.images.size(), 1u);
  EXPECT_FALSE(sys->dirty_tracker()->AnyDirty());
  EXPECT_EQ(sys->auto_save_elapsed(), 0.0f);  // only a success restarts the clock
}
