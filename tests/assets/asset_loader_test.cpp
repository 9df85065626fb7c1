/*
 * Runs AssetLoader through specs made by spec(), whose decode and finalize record their counts and
 * order in a Counters the test owns. Most tests use no workers, so a load moves on only when the
 * test calls pump(), wait() or drain(), and the states in between can be checked exactly. Where a
 * decode has to be caught while running, one worker is parked at a Gate. The spec's functions hold
 * references to the Counters and the Gate, so both are declared before the loader and outlive it.
 */
#include "assets/asset_loader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "testkit/log_capture.h"

namespace game {
namespace {

constexpr uint64_t kMiB = 1048576;

// A value whose size the specs report.
struct Blob {
  // Both size functions of a spec report this number, so a test can claim 100 MiB without
  // allocating it.
  uint64_t bytes = 0;
  // Holds the key the decode ran for; finalize copies it into the value it returns.
  std::string tag;
};

// Counts decodes and finalizes of the specs built by `spec()`.
struct Counters {
  // Atomic because a decode can run on a worker while the test thread reads the count.
  std::atomic<int> decodes{0};
  std::atomic<int> finalizes{0};
  // Taken around each append to decode_order, since several workers may decode at once. The tests
  // that read the two order lists run without workers.
  std::mutex lock;
  std::vector<std::string> decode_order;
  std::vector<std::string> finalize_order;
};

// A door decode jobs wait at until the test opens it.
struct Gate {
  std::mutex lock;
  std::condition_variable cv;
  bool open = false;
  // Counts arrivals and never goes down, so wait_for_waiting(n) means that n jobs have reached the
  // gate so far, not that n are parked now.
  int waiting = 0;
  // Announces the arrival first and then sleeps until the gate is open. Once it is open, later
  // callers pass straight through.
  void pass() {
    std::unique_lock<std::mutex> l(lock);
    ++waiting;
    // One condition variable serves both sides: this wakes the test in wait_for_waiting(), while
    // jobs already parked wake too, find the gate closed and sleep again.
    cv.notify_all();
    cv.wait(l, [this] { return open; });
  }
  // On return at least n decodes have started, and while the gate is closed none of them has got
  // past it.
  void wait_for_waiting(int n) {
    std::unique_lock<std::mutex> l(lock);
    cv.wait(l, [&] { return waiting >= n; });
  }
  void release() {
    std::lock_guard<std::mutex> l(lock);
    open = true;
    cv.notify_all();
  }
};

// Tests name only the option they change. Designated initializers must follow declaration order,
// so moving a field can break a caller that names several.
struct SpecOptions {
  uint64_t version = 1;
  uint64_t decoded_bytes = 0;
  // Reaches a value only through finalize; with finalize off, the value keeps decoded_bytes as its
  // size.
  uint64_t resident_bytes = 0;
  bool resident = true;
  bool finalize = true;
  bool decode_fails = false;
  bool finalize_fails = false;
  // Not owned. Null lets the decode run without stopping; otherwise the Gate must live until the
  // decode has passed it.
  Gate* gate = nullptr;
};

// The key and options are copied into the functions, but the Counters are held by reference, so
// they must outlive each load made from the spec.
AssetSpec spec(Counters& c, const std::string& key, SpecOptions o = {}) {
  AssetSpec s;
  s.key = key;
  s.kind = "blob";
  s.source = key;
  s.version = o.version;
  s.resident = o.resident;
  s.decode = [&c, key, o](AssetError& error) -> std::shared_ptr<void> {
    // The wait comes before the count, so a decode parked at the gate does not show in c.decodes
    // yet.
    if (o.gate) o.gate->pass();
    ++c.decodes;
    {
      std::lock_guard<std::mutex> l(c.lock);
      c.decode_order.push_back(key);
    }
    if (o.decode_fails) {
      (void)error;
      // The error is left unfilled on purpose: FailureCodes expects the loader to supply its own
      // code and message in that case.
      return nullptr;
    }
    return std::make_shared<Blob>(Blob{o.decoded_bytes, key});
  };
  if (o.finalize) {
    s.finalize = [&c, key, o](std::shared_ptr<void> decoded, AssetError&) -> std::shared_ptr<void> {
      // Counted and listed before the failure check, so a finalize that returns nothing still
      // shows in both records.
      ++c.finalizes;
      c.finalize_order.push_back(key);
      if (o.finalize_fails) return nullptr;
      auto blob = std::static_pointer_cast<Blob>(decoded);
      // A new Blob rather than the decoded one, so the reported size changes from decoded_bytes to
      // resident_bytes. A load can thus weigh 40 MiB against the upload budget and nothing against
      // the memory budget.
      return std::make_shared<Blob>(Blob{o.resident_bytes, blob->tag});
    };
  }
  s.decoded_size = [](const void* v) { return static_cast<const Blob*>(v)->bytes; };
  s.resident_size = [](const void* v) { return static_cast<const Blob*>(v)->bytes; };
  return s;
}

// "k" followed by the number (built without operator+, which GCC 12 at -O3
// warns about falsely).
std::string numbered_key(size_t i) {
  std::string key = "k";
  key.append(std::to_string(i));
  return key;
}

// The default time budget of 1e6 ms is about 17 minutes, so time does not cut a pump short unless
// a test asks for it. The byte and memory budgets default to 32 and 512 MB.
LoaderSettings settings(int32_t workers, double budget_ms = 1e6, double budget_mb = 32, double memory_mb = 512) {
  LoaderSettings s;
  s.workers = workers;
  s.upload_budget_ms = budget_ms;
  s.upload_budget_mb = budget_mb;
  s.memory_budget_mb = memory_mb;
  return s;
}

// With two workers the second request may find the first load at different stages, and a separate
// decode would have a free worker to run on. The counts must be one whatever the timing.
TEST(AssetLoader, RequestsOfOneKeyShareOneDecode) {
  Counters c;
  AssetLoader loader(settings(2));
  const uint64_t a = loader.request(spec(c, "k"), 0);
  const uint64_t b = loader.request(spec(c, "k"), 0);
  EXPECT_NE(a, b);
  // Zero stays free as a number that names no load; UnknownHandlesAreNoError passes it to wait().
  EXPECT_NE(a, 0u);
  loader.wait({a, b});
  EXPECT_EQ(c.decodes.load(), 1);
  EXPECT_EQ(c.finalizes.load(), 1);
  EXPECT_EQ(loader.get(a), loader.get(b));
  // Releasing one handle keeps the value for the other.
  loader.release(a);
  EXPECT_EQ(loader.status(a), kAssetUnknown);
  EXPECT_EQ(loader.status(b), kAssetReady);
  EXPECT_NE(loader.get_result<Blob>(b), nullptr);
}

// Without workers the load is certain to be still queued at the release. The release must drop
// only one holder; cancelling the load would leave b waiting for nothing.
TEST(AssetLoader, ReleasingOneOfTwoHandlesOfAQueuedLoadKeepsItRunning) {
  Counters c;
  AssetLoader loader(settings(0));
  const uint64_t a = loader.request(spec(c, "k"), 0);
  const uint64_t b = loader.request(spec(c, "k"), 0);
  loader.release(a);
  EXPECT_EQ(loader.status(b), kAssetQueued);
  loader.wait({b});
  EXPECT_EQ(loader.status(b), kAssetReady);
  EXPECT_EQ(c.decodes.load(), 1);
}

// A load is identified by key and version together, so the second request must not join the first
// although both are still queued.
TEST(AssetLoader, AnotherVersionStartsItsOwnLoad) {
  Counters c;
  AssetLoader loader(settings(0));
  const uint64_t a = loader.request(spec(c, "k", {.version = 1}), 0);
  const uint64_t b = loader.request(spec(c, "k", {.version = 2}), 0);
  loader.wait({a, b});
  EXPECT_EQ(c.decodes.load(), 2);
  EXPECT_EQ(loader.status(a), kAssetReady);
  EXPECT_EQ(loader.status(b), kAssetReady);
  EXPECT_NE(loader.get(a), loader.get(b));
}

TEST(AssetLoader, ReleasingTheOnlyHandleOfAQueuedLoadCancelsIt) {
  Counters c;
  AssetLoader loader(settings(0));
  const uint64_t a = loader.request(spec(c, "k"), 0);
  loader.release(a);
  EXPECT_EQ(loader.status(a), kAssetUnknown);
  // Answers true even with a limit of 0 because the release already removed the entry. In
  // DrainAnswers a load that is still queued makes the same call answer false.
  EXPECT_TRUE(loader.drain(0));
  EXPECT_EQ(c.decodes.load(), 0);
  EXPECT_EQ(loader.entry_count(), 0u);
}

// A decode that is already running cannot be taken back when its last handle goes. Either a new
// request for the same key and version picks up its result, or the result is dropped without a
// finalize and the entry goes away.
TEST(AssetLoader, AnAbandonedRunningLoadIsTakenOverOrDiscarded) {
  for (bool take_over : {true, false}) {
    Counters c;
    Gate gate;
    AssetLoader loader(settings(1));
    const uint64_t a = loader.request(spec(c, "k", {.gate = &gate}), 0);
    // Without this wait the worker might not have taken the job yet, and the release would cancel
    // a queued load, which is a different case.
    gate.wait_for_waiting(1);
    EXPECT_EQ(loader.status(a), kAssetDecoding);
    loader.release(a);
    EXPECT_EQ(loader.status(a), kAssetUnknown);
    uint64_t b = 0;
    // Made while the decode is still parked, so it has to join that load. A count of one decode
    // afterwards proves that it did.
    if (take_over) b = loader.request(spec(c, "k", {.gate = &gate}), 0);
    gate.release();
    if (take_over) {
      loader.wait({b});
      EXPECT_EQ(loader.status(b), kAssetReady);
      EXPECT_EQ(c.decodes.load(), 1);
    } else {
      // The worker still has to leave the decode after the gate opens, so this needs a generous
      // limit rather than 0.
      EXPECT_TRUE(loader.drain(10000));
      EXPECT_EQ(loader.entry_count(), 0u);
      EXPECT_EQ(c.finalizes.load(), 0);
    }
  }
}

TEST(AssetLoader, ResidentHitIsReadyAtOnceWithoutAJob) {
  Counters c;
  AssetLoader loader(settings(0));
  const uint64_t a = loader.request(spec(c, "k"), 0);
  loader.wait({a});
  auto first = loader.get(a);
  loader.release(a);
  // With the handle released and this pointer dropped, the test no longer keeps the value alive,
  // so the next request can be served only from what the loader kept.
  first.reset();
  const uint64_t b = loader.request(spec(c, "k"), 0);
  EXPECT_EQ(loader.status(b), kAssetReady);
  EXPECT_TRUE(loader.get(b));
  EXPECT_EQ(c.decodes.load(), 1);
  EXPECT_TRUE(loader.is_idle());
}

// Covers each stage that can fail. The loader's own code and message fill in when the spec's
// function gives none, and an error set by the decode is passed on unchanged.
TEST(AssetLoader, FailureCodes) {
  struct Case {
    const char* name;
    // Called twice for each case, because the check that a failure is not shared needs a fresh
    // spec of the same key.
    std::function<AssetSpec(Counters&)> make;
    const char* code;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"decode returns nothing", [](Counters& c) { return spec(c, "k", {.decode_fails = true}); },
       "loader.decode.failed", "the decode returned nothing"},
      {"no decode",
       [](Counters& c) {
         AssetSpec s = spec(c, "k");
         s.decode = nullptr;
         return s;
       },
       "loader.spec.no_decode", "the spec has no decode function"},
      {"finalize returns nothing", [](Counters& c) { return spec(c, "k", {.finalize_fails = true}); },
       "loader.finalize.failed", "the finalize returned nothing"},
      {"decode's own code",
       [](Counters& c) {
         AssetSpec s = spec(c, "k");
         s.decode = [](AssetError& e) -> std::shared_ptr<void> {
           e = {"texture.decode.failed", "'a.png': broken"};
           return nullptr;
         };
         return s;
       },
       "texture.decode.failed", "'a.png': broken"},
  };
  for (const Case& k : cases) {
    Counters c;
    AssetLoader loader(settings(0));
    const uint64_t h = loader.request(k.make(c), 0);
    loader.wait({h});
    EXPECT_EQ(loader.status(h), kAssetFailed) << k.name;
    EXPECT_EQ(loader.error(h).code, k.code) << k.name;
    EXPECT_EQ(loader.error(h).message, k.message) << k.name;
    EXPECT_EQ(loader.get(h), nullptr) << k.name;
    // A failed load is not shared: the next request starts again.
    const uint64_t again = loader.request(k.make(c), 0);
    // Holds for the spec without a decode function too: its failure shows only once the loader
    // processes the load, not at the request.
    EXPECT_NE(loader.status(again), kAssetFailed) << k.name;
  }
}

TEST(AssetLoader, UnknownHandlesAreNoError) {
  AssetLoader loader(settings(0));
  EXPECT_EQ(loader.status(42), kAssetUnknown);
  // An unknown handle counts as done, so a loop that polls a handle released elsewhere comes to an
  // end.
  EXPECT_TRUE(loader.is_done(42));
  EXPECT_EQ(loader.get(42), nullptr);
  EXPECT_TRUE(loader.error(42).code.empty());
  loader.release(42);
  loader.wait({42, 0});
}

TEST(AssetLoader, SpecWithoutFinalizeIsReadyAfterTheMailboxAndNeverResident) {
  Counters c;
  AssetLoader loader(settings(0));
  const uint64_t h = loader.request(spec(c, "k", {.finalize = false}), 0);
  loader.pump();
  EXPECT_EQ(loader.status(h), kAssetReady);
  // The spec still asks to be resident, as that is the default; without a finalize the value is
  // not kept under its key.
  EXPECT_EQ(loader.find_resident("k", 1), nullptr);
  // While it lives, the ready load still serves the key.
  const uint64_t h2 = loader.request(spec(c, "k", {.finalize = false}), 0);
  EXPECT_EQ(loader.get(h2), loader.get(h));
  EXPECT_EQ(c.decodes.load(), 1);
}

// Decodes everything (no workers), then pumps once with the given budget.
struct BudgetCase {
  const char* name;
  std::vector<std::pair<uint64_t, int32_t>> loads;  // decoded MiB, priority
  // Indexed like loads, in request order, not in the order the priorities give.
  std::vector<bool> finalized_after_one_pump;
};

// The limit is 32 MiB per pump. The first entry goes through whatever its size, or the 100 MiB
// load would never finish. After 30 MiB, the 20 MiB load would make 50 and is skipped, but the 2
// MiB one makes exactly 32 and still fits. With 40 MiB taken first by priority, 8 more would make
// 48, so the smaller load waits.
TEST(AssetLoader, UploadBudgetBoundsOnePump) {
  const std::vector<BudgetCase> cases = {
      {"three of 20 MiB", {{20, 0}, {20, 0}, {20, 0}}, {true, false, false}},
      {"one of 100 MiB", {{100, 0}}, {true}},
      {"40 MiB first, 8 MiB skipped", {{8, 1}, {40, 5}}, {false, true}},
      {"a smaller one further down still fits", {{30, 3}, {20, 2}, {2, 1}}, {true, false, true}},
  };
  for (const BudgetCase& k : cases) {
    Counters c;
    // No workers and a wide time budget: the pump decodes everything, then
    // only the byte budget decides what it finalizes.
    AssetLoader loader(settings(0, 1e6, 32));
    std::vector<uint64_t> handles;
    for (size_t i = 0; i < k.loads.size(); ++i)
      handles.push_back(loader.request(
          spec(c, numbered_key(i), {.decoded_bytes = k.loads[i].first * kMiB}), k.loads[i].second));
    loader.pump();
    for (size_t i = 0; i < handles.size(); ++i) {
      // A load held back by the budget keeps its decoded value and waits for a later pump; it does
      // not go back to the queue.
      EXPECT_EQ(loader.status(handles[i]), k.finalized_after_one_pump[i] ? kAssetReady : kAssetDecoded)
          << k.name << " load " << i;
    }
  }
}

// If a pump checked the clock before its first entry, a budget of zero would stall the loader for
// good.
TEST(AssetLoader, TimeBudgetStillFinalizesOneEntryPerPump) {
  Counters c;
  AssetLoader loader(settings(0, 0.0, 32));
  std::vector<uint64_t> handles;
  for (int i = 0; i < 3; ++i) handles.push_back(loader.request(spec(c, numbered_key(i)), 0));
  // A zero time budget: one decode and one finalize each frame.
  for (int frame = 1; frame <= 3; ++frame) {
    loader.pump();
    EXPECT_EQ(c.decodes.load(), frame);
    EXPECT_EQ(c.finalizes.load(), frame);
  }
}

TEST(AssetLoader, HigherPriorityDecodesAndFinalizesFirst) {
  Counters c;
  AssetLoader loader(settings(0));
  loader.request(spec(c, "low"), 1);
  loader.request(spec(c, "mid"), 5);
  const uint64_t late = loader.request(spec(c, "late"), 0);
  loader.request(spec(c, "high"), 9);
  // Joining a queued load with a higher priority raises it.
  loader.request(spec(c, "late"), 7);
  (void)late;
  loader.pump();
  // The final priorities are high 9, late 7 (raised from 0), mid 5 and low 1, which differs from
  // the request order.
  EXPECT_EQ(c.decode_order, (std::vector<std::string>{"high", "late", "mid", "low"}));
  // The specs report zero bytes, so the upload budget holds nothing back and finalizing follows
  // priority as well.
  EXPECT_EQ(c.finalize_order, (std::vector<std::string>{"high", "late", "mid", "low"}));
}

TEST(AssetLoader, WithoutWorkersNothingDecodesUntilThePump) {
  // Two runs of the same requests decode and finalize in the same order.
  std::vector<std::string> first_run;
  for (int run = 0; run < 2; ++run) {
    Counters c;
    AssetLoader loader(settings(0, 1e6));
    EXPECT_EQ(loader.worker_count(), 0);
    std::vector<uint64_t> handles;
    // Priorities run 0, 1, 2, 0, 1, 2, so each level has two loads. The ties are what could make
    // two runs differ.
    for (int i = 0; i < 6; ++i) handles.push_back(loader.request(spec(c, numbered_key(i)), i % 3));
    EXPECT_EQ(c.decodes.load(), 0);
    for (uint64_t h : handles) EXPECT_EQ(loader.status(h), kAssetQueued);
    loader.pump();
    for (uint64_t h : handles) EXPECT_EQ(loader.status(h), kAssetReady);
    // Only repeatability is checked here; the exact order of the ties is left open.
    if (run == 0) first_run = c.finalize_order;
    else EXPECT_EQ(c.finalize_order, first_run);
  }
}

TEST(AssetLoader, EvictsLeastRecentlyUsedOverTheMemoryBudget) {
  Counters c;
  // The upload budget is set far out of reach so that only the memory budget of 3 MiB has an
  // effect.
  AssetLoader loader(settings(0, 1e6, 1e6, 3));  // 3 MiB
  // Frames 1..4 each finalize one 1 MiB value; "b" and "a" share frame 2
  // when both finish in it.
  auto load = [&](const std::string& key) {
    // The handle is held through the pump, so the new value is in use while the budget is checked
    // and an older one has to go instead.
    const uint64_t h = loader.request(spec(c, key, {.resident_bytes = kMiB}), 0);
    loader.pump();
    loader.release(h);
  };
  load("old");                                     // frame 1
  const uint64_t hb = loader.request(spec(c, "b", {.resident_bytes = kMiB}), 0);
  const uint64_t ha = loader.request(spec(c, "a", {.resident_bytes = kMiB}), 0);
  loader.pump();                                   // frame 2: a and b
  // Both must be released before the next load, because a value in use is not evicted.
  loader.release(ha);
  loader.release(hb);
  // Three values of 1 MiB equal the budget exactly, which is not yet over it.
  EXPECT_EQ(loader.resident_list().size(), 3u);
  load("new");                                     // frame 3: 4 MiB > 3 MiB
  auto keys = [&] {
    std::vector<std::string> out;
    for (const auto& r : loader.resident_list()) out.push_back(r.key);
    return out;
  };
  EXPECT_EQ(keys(), (std::vector<std::string>{"a", "b", "new"}));
  load("newer");  // a and b were last used in the same frame: "a" goes first
  EXPECT_EQ(keys(), (std::vector<std::string>{"b", "new", "newer"}));
}

// A budget of 0 means that nothing unused is kept, not that there is no limit.
TEST(AssetLoader, ZeroMemoryBudgetEvictsEveryUnheldValueAtThePump) {
  Counters c;
  AssetLoader loader(settings(0, 1e6, 1e6, 0));
  const uint64_t h = loader.request(spec(c, "k", {.resident_bytes = 10}), 0);
  loader.pump();
  // The handle's entry holds the value too: in use, kept.
  EXPECT_NE(loader.find_resident_any("k"), nullptr);
  loader.release(h);
  loader.pump();
  EXPECT_EQ(loader.find_resident_any("k"), nullptr);
}

// Traces the total against a budget of 1048576 bytes. a and b make 1730150, which warns once; e
// lifts it to 1992294 and its eviction brings it back to 1730150, still over the 943718.4 that
// re-arms the warning. Releasing b leaves 943718, just under that mark, so adding d warns a second
// time.
TEST(AssetLoader, BudgetWarningOnceUntilTheTotalFallsTo90Percent) {
  testkit::LogCapture log;
  Counters c;
  AssetLoader loader(settings(0, 1e6, 1e6, 1));  // 1 MiB
  auto held = [&](const std::string& key, uint64_t bytes) {
    const uint64_t h = loader.request(spec(c, key, {.resident_bytes = bytes}), 0);
    loader.pump();
    return h;
  };
  // The largest byte count at or under 90 % of the budget (0.9 MiB = 943718.4 bytes).
  constexpr uint64_t kAtNinetyPercent = 943718;
  const uint64_t a = held("a", kAtNinetyPercent);
  const uint64_t b = held("b", kMiB / 4 * 3);  // 1.65 MiB, all in use
  loader.pump();
  // A second pump and a direct check, both still over budget, must not add another warning.
  loader.enforce_memory_budget();
  // Fatal on failure, because the code below parses the captured line and an empty string is not
  // valid JSON.
  ASSERT_EQ(log.count("loader.memory_budget_mb.exceeded"), 1);
  std::string line;
  for (const std::string& m : log.messages())
    if (m.find("loader.memory_budget_mb.exceeded") != std::string::npos) line = m;
  const nlohmann::json j = nlohmann::json::parse(line);
  EXPECT_EQ(j["budget_mb"], 1);
  EXPECT_EQ(j["key"], "loader.memory_budget_mb");
  EXPECT_DOUBLE_EQ(j["resident_mb"].get<double>(), static_cast<double>(kAtNinetyPercent + kMiB / 4 * 3) / kMiB);
  EXPECT_EQ(j["detail"], "every resident asset is in use (held by a node), so nothing can be evicted");
  EXPECT_EQ(j["fix"],
            "raise project.json loader.memory_budget_mb, or keep fewer assets loaded at once (inspect-loader "
            "--resources lists them)");
  // Searching backwards from position 0 can match only at the start of the line. This fixes the
  // order of the first keys and that the budget prints as 1, not 1.0.
  EXPECT_EQ(line.rfind("{\"budget_mb\":1,\"code\":", 0), 0u) << line;
  // Evicting a value but staying over 90 % does not re-arm the warning.
  const uint64_t e = held("e", kMiB / 4);
  loader.release(e);
  loader.pump();
  EXPECT_EQ(loader.find_resident_any("e"), nullptr);
  EXPECT_EQ(log.count("loader.memory_budget_mb.exceeded"), 1);
  // Falling to 90 % of the budget re-arms it; the next overrun warns again.
  loader.release(b);
  loader.pump();
  EXPECT_EQ(loader.resident_bytes(), kAtNinetyPercent);
  const uint64_t d = held("d", kMiB);
  EXPECT_EQ(log.count("loader.memory_budget_mb.exceeded"), 2);
  loader.release(a);
  loader.release(d);
}

TEST(AssetLoader, DrainAnswers) {
  Counters c;
  AssetLoader loader(settings(0));
  EXPECT_TRUE(loader.drain(0));
  const uint64_t h = loader.request(spec(c, "k"), 0);
  // With a limit of 0 it completes one pass and then answers false.
  EXPECT_FALSE(loader.drain(0));
  EXPECT_TRUE(loader.drain(10000));
  // The second drain carries on from where the first one stopped; it does not decode again.
  EXPECT_EQ(c.decodes.load(), 1);
  EXPECT_EQ(loader.status(h), kAssetReady);
}

TEST(AssetLoader, StoreResidentAndTheLookups) {
  Counters c;
  AssetLoader loader(settings(0));
  auto value = std::make_shared<Blob>(Blob{5, "embedded"});
  auto stored = loader.store_resident("tex:a.gltf#image0", "texture", "a.gltf", 3, value, nullptr);
  // Callers should go on with the returned pointer, since it is the earlier value when the key and
  // version are already stored.
  EXPECT_EQ(stored, value);
  // The same version keeps the first value.
  auto other = std::make_shared<Blob>();
  EXPECT_EQ(loader.store_resident("tex:a.gltf#image0", "texture", "a.gltf", 3, other, nullptr), value);
  EXPECT_TRUE(loader.is_known("tex:a.gltf#image0", 3));
  // is_known() and find_resident() match the exact version, while find_resident_any() takes
  // whichever version is stored and reports it.
  EXPECT_FALSE(loader.is_known("tex:a.gltf#image0", 4));
  EXPECT_EQ(loader.find_resident("tex:a.gltf#image0", 4), nullptr);
  uint64_t version = 0;
  EXPECT_EQ(loader.find_resident_any("tex:a.gltf#image0", &version), value);
  EXPECT_EQ(version, 3u);
  // A request of that key and version is served from it.
  const uint64_t h = loader.request(spec(c, "tex:a.gltf#image0", {.version = 3}), 0);
  // Served without a pump, so the stored value is used directly.
  EXPECT_EQ(loader.get(h), value);
  EXPECT_EQ(c.decodes.load(), 0);
  // A load in flight counts as known.
  loader.request(spec(c, "pending", {.version = 9}), 0);
  EXPECT_TRUE(loader.is_known("pending", 9));
}

TEST(AssetLoader, AFinalizeAdoptsAValueStoredMeanwhile) {
  Counters c;
  AssetLoader loader(settings(0, 1e6, 32));
  // At 40 MiB this goes over the 32 MiB budget alone, but as the first entry of the pump it is
  // finalized and uses up the room for "k".
  loader.request(spec(c, "big", {.decoded_bytes = 40 * kMiB}), 5);
  const uint64_t h = loader.request(spec(c, "k", {.decoded_bytes = 8 * kMiB}), 1);
  loader.pump();  // "k" stays decoded: 48 MiB would pass the byte budget
  ASSERT_EQ(loader.status(h), kAssetDecoded);
  auto value = std::make_shared<Blob>();
  // The key and version have to equal those of the waiting load; 1 is the default version in
  // SpecOptions.
  loader.store_resident("k", "blob", "k", 1, value, nullptr);
  loader.pump();
  EXPECT_EQ(loader.get(h), value);
  EXPECT_EQ(c.finalizes.load(), 1);  // only "big" ran its finalize
}

// "shared" has a holder outside the list, so lowering the list to 1 leaves it at 5 and moves only
// "alone". With "other" at 3 the order is 5, 3, 1; had "shared" dropped as well, "other" would
// come first.
TEST(AssetHandleList, ReleaseAllAndPriorityRules) {
  Counters c;
  AssetLoader loader(settings(0));
  const uint64_t shared = loader.request(spec(c, "shared"), 5);
  {
    AssetHandleList list(&loader, {loader.request(spec(c, "shared"), 5), loader.request(spec(c, "alone"), 5)});
    EXPECT_FALSE(list.all_done());
    // Lowering: only the load the list holds alone follows.
    list.set_priority(1);
    loader.request(spec(c, "other"), 3);
    loader.pump();
    EXPECT_EQ(c.decode_order, (std::vector<std::string>{"shared", "other", "alone"}));
    EXPECT_TRUE(list.all_done());
  }
  // The list's handles are gone; the first holder still has its value.
  EXPECT_EQ(loader.status(shared), kAssetReady);
  // A list with no loader and no handles has nothing to wait for, so it counts as done.
  AssetHandleList empty;
  EXPECT_TRUE(empty.all_done());
}

}  // namespace
}  // namespace game
