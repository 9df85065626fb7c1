/*
 * Loads assets in two steps: a decode that pool workers can run, and an optional finalize on the
 * thread that calls the loader. A request returns a handle that leads to an entry, and requests
 * for the same key and version can share one. Jobs write to a slot and post the entry's id in a
 * mailbox; pump, wait and drain collect the ids and finalize. Finished resident values stay in a
 * cache after their handles are released, until the memory budget evicts them. The tables have no
 * lock, so calls on a loader must not overlap.
 */
#include "assets/asset_loader.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "assets/image_decode.h"
#include "assets/job_pool.h"
#include "core/json_line.h"
#include "platform/log.h"

namespace game {
namespace {

using Clock = std::chrono::steady_clock;

double elapsed_ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

constexpr double kMiB = 1048576.0;

// A value without a size function counts as 0 bytes, so it adds nothing to the budget totals.
uint64_t size_of(const std::function<uint64_t(const void*)>& fn, const std::shared_ptr<void>& value) {
  return fn && value ? fn(value.get()) : 0;
}

// The image byte limit follows the newest loader still alive: loaders do not
// go in the order they came (the scene loader's default one goes after the
// project's replaces it), so each one's budget is kept until it goes, and the
// limit from before the first one comes back once none is left.
struct LiveBudgets {
  // Held while the list changes and while the limit is applied, so two loaders created or
  // destroyed at once cannot leave a limit that disagrees with the list.
  std::mutex mutex;
  std::vector<std::pair<const AssetLoader*, uint64_t>> loaders;  // oldest first
  uint64_t before_any = 0;
};

LiveBudgets& live_budgets() {
  static LiveBudgets budgets;
  return budgets;
}

void apply_image_byte_limit(uint64_t bytes) {
  ImageDecodeLimits limits = image_decode_limits();
  limits.max_bytes = bytes;
  set_image_decode_limits(limits);
}

}  // namespace

AssetLoader::AssetLoader(const LoaderSettings& settings)
    : settings_(settings),
      pool_(std::make_unique<JobPool>(loader_worker_count(settings), false)),
      mailbox_(std::make_shared<Mailbox>()) {
  // An image that alone would overflow the budget is refused from its header.
  const uint64_t bytes =
      settings.memory_budget_mb > 0 ? static_cast<uint64_t>(settings.memory_budget_mb * kMiB) : 0;
  // Registration follows the pool's construction. If starting threads throws, no destructor runs,
  // and an entry made earlier would keep pointing at a loader that never existed.
  LiveBudgets& live = live_budgets();
  std::lock_guard lock(live.mutex);
  if (live.loaders.empty()) live.before_any = image_decode_limits().max_bytes;
  live.loaders.emplace_back(this, bytes);
  apply_image_byte_limit(bytes);
}

// Turns exceptions from the constructor into a null result, with the reason in error when the
// caller passed one.
std::unique_ptr<AssetLoader> AssetLoader::create(const LoaderSettings& settings, std::string* error) {
  try {
    return std::make_unique<AssetLoader>(settings);
  } catch (const std::system_error& e) {
    if (error) *error = std::string("cannot start the loader's decode threads: ") + e.what();
  } catch (const std::exception& e) {
    if (error) *error = std::string("cannot create the asset loader: ") + e.what();
  }
  return nullptr;
}

AssetLoader::~AssetLoader() {
  // The pool goes first so no job runs while the tables are torn down.
  pool_.reset();
  {
    LiveBudgets& live = live_budgets();
    std::lock_guard lock(live.mutex);
    std::erase_if(live.loaders, [this](const auto& loader) { return loader.first == this; });
    // With loaders A and then B, destroying A keeps B's limit. Destroying B afterwards brings back
    // the limit saved before A.
    apply_image_byte_limit(live.loaders.empty() ? live.before_any : live.loaders.back().second);
  }
  resident_.clear();
  handles_.clear();
  in_flight_.clear();
  entries_.clear();
}

int32_t AssetLoader::worker_count() const { return pool_->thread_count(); }

AssetLoader::Entry* AssetLoader::find_entry(uint64_t handle) const {
  auto h = handles_.find(handle);
  if (h == handles_.end()) return nullptr;
  auto e = entries_.find(h->second);
  return e == entries_.end() ? nullptr : e->second.get();
}

// Tries three ways in order: a resident value of the same version, an entry under the same key and
// version, then a new job. Each call returns its own handle even when the entry is shared, and
// each handle needs its own release.
uint64_t AssetLoader::request(AssetSpec spec, int32_t priority) {
  const uint64_t handle = next_handle_++;
  if (spec.resident) {
    auto r = resident_.find(spec.key);
    if (r != resident_.end() && r->second->version == spec.version) {
      r->second->last_used_frame = frame_;
      auto entry = std::make_unique<Entry>();
      entry->id = next_entry_id_++;
      entry->state = kAssetReady;
      entry->priority = priority;
      entry->refcount = 1;
      // This second reference raises the value's use count, which keeps it from being evicted
      // while the handle lives.
      entry->result = r->second->value;
      entry->spec = std::move(spec);
      handles_[handle] = entry->id;
      entries_[entry->id] = std::move(entry);
      return handle;
    }
  }
  // Despite the name, in_flight_ also keeps finished entries that did not become resident, so
  // later requests can share their result until the last handle is released.
  auto f = in_flight_.find(spec.key);
  if (f != in_flight_.end()) {
    auto e = entries_.find(f->second);
    if (e != entries_.end() && e->second->spec.version == spec.version) {
      Entry& shared = *e->second;
      ++shared.refcount;
      // The last handle may have been released while the job was running. Joining revives the
      // entry, so its result is kept when it arrives.
      shared.abandoned = false;
      // Joining can raise the shared priority but not lower it, as the earlier requesters still
      // count on it.
      if (priority > shared.priority) {
        shared.priority = priority;
        if (shared.state == kAssetQueued) pool_->reprioritize(shared.job_id, priority);
      }
      handles_[handle] = shared.id;
      return handle;
    }
  }
  auto entry = std::make_unique<Entry>();
  entry->id = next_entry_id_++;
  entry->state = kAssetQueued;
  entry->priority = priority;
  entry->refcount = 1;
  entry->spec = std::move(spec);
  post_job(*entry);
  // If another version of this key is still loading, the new entry takes over the key. The older
  // one goes on and is reached through its own handles.
  in_flight_[entry->spec.key] = entry->id;
  handles_[handle] = entry->id;
  entries_[entry->id] = std::move(entry);
  return handle;
}

// The job holds the slot, the mailbox and a copy of the decode function, but neither the entry nor
// the loader. The tables can therefore change while it runs.
void AssetLoader::post_job(Entry& entry) {
  entry.slot = std::make_shared<Slot>();
  std::shared_ptr<Slot> slot = entry.slot;
  std::shared_ptr<Mailbox> mailbox = mailbox_;
  const uint64_t id = entry.id;
  auto decode = entry.spec.decode;
  entry.job_id = pool_->submit(entry.priority, [slot, mailbox, id, decode] { run_decode(slot, mailbox, id, decode); });
}

void AssetLoader::run_decode(const std::shared_ptr<Slot>& slot, const std::shared_ptr<Mailbox>& mailbox, uint64_t id,
                             const std::function<std::shared_ptr<void>(AssetError&)>& decode) {
  slot->started.store(true);
  if (!decode) {
    slot->error = {"loader.spec.no_decode", "the spec has no decode function"};
  } else {
    slot->value = decode(slot->error);
  }
  // A null value must come with an error code, since drain_mailbox treats a missing value as a
  // failure and hands this error to the caller.
  if (!slot->value && slot->error.code.empty())
    slot->error = {"loader.decode.failed", "the decode returned nothing"};
  {
    // The id is posted after the slot is filled. The collecting thread takes the same lock, so it
    // sees the finished value or error once it has the id.
    std::lock_guard<std::mutex> lock(mailbox->lock);
    mailbox->ids.push_back(id);
  }
  mailbox->ready.notify_all();
}

void AssetLoader::erase_in_flight(const Entry& entry) {
  auto f = in_flight_.find(entry.spec.key);
  // The id check matters when a newer version has taken over the key: the older entry finishing or
  // leaving must not remove the newer one's record.
  if (f != in_flight_.end() && f->second == entry.id) in_flight_.erase(f);
}

void AssetLoader::drain_mailbox() {
  std::deque<uint64_t> ids;
  {
    std::lock_guard<std::mutex> lock(mailbox_->lock);
    // Swapping the queue out keeps the lock short and lets workers post while the results are
    // handled.
    ids.swap(mailbox_->ids);
  }
  for (uint64_t id : ids) {
    auto e = entries_.find(id);
    if (e == entries_.end()) continue;
    Entry& entry = *e->second;
    // No handle is left for this entry, so its result is dropped without being finalized.
    if (entry.abandoned) {
      remove_entry(id);
      continue;
    }
    if (!entry.slot) continue;
    if (entry.slot->value) {
      entry.decoded = std::move(entry.slot->value);
      entry.slot.reset();
      // Entries with a finalize step wait as decoded for pump, wait or drain. The others are ready
      // at once.
      if (entry.spec.finalize) {
        entry.decoded_bytes = size_of(entry.spec.decoded_size, entry.decoded);
        entry.state = kAssetDecoded;
      } else {
        entry.result = std::move(entry.decoded);
        entry.state = kAssetReady;
      }
    } else {
      entry.state = kAssetFailed;
      entry.error = std::move(entry.slot->error);
      entry.slot.reset();
      // Handles already given out can still read the error, but the next request for the key
      // starts a new job.
      erase_in_flight(entry);
    }
  }
}

// Highest priority first, then oldest. Entry 7 at priority 9 comes before entries 2 and 3 at
// priority 5. It returns ids rather than pointers, and callers look each one up again in case a
// finalize changed the table.
std::vector<uint64_t> AssetLoader::collect_decoded() const {
  std::vector<const Entry*> decoded;
  for (const auto& [id, entry] : entries_)
    if (entry->state == kAssetDecoded) decoded.push_back(entry.get());
  std::sort(decoded.begin(), decoded.end(), [](const Entry* a, const Entry* b) {
    return a->priority != b->priority ? a->priority > b->priority : a->id < b->id;
  });
  std::vector<uint64_t> ids;
  ids.reserve(decoded.size());
  for (const Entry* e : decoded) ids.push_back(e->id);
  return ids;
}

void AssetLoader::finalize_entry(Entry& entry) {
  if (entry.spec.resident) {
    auto r = resident_.find(entry.spec.key);
    if (r != resident_.end() && r->second->version == entry.spec.version) {
      // Another load (or store_resident) got there first: adopt its value.
      r->second->last_used_frame = frame_;
      entry.decoded.reset();
      entry.result = r->second->value;
      entry.state = kAssetReady;
      erase_in_flight(entry);
      return;
    }
  }
  AssetError error;
  std::shared_ptr<void> value = entry.spec.finalize(std::move(entry.decoded), error);
  entry.decoded.reset();
  if (value) {
    entry.result = value;
    entry.state = kAssetReady;
    if (entry.spec.resident) {
      auto resident = std::make_unique<ResidentEntry>();
      resident->kind = entry.spec.kind;
      resident->source = entry.spec.source;
      resident->version = entry.spec.version;
      resident->value = std::move(value);
      resident->resident_size = entry.spec.resident_size;
      resident->last_used_frame = frame_;
      // Replaces an older version under the same key. Whoever holds the old value keeps it alive
      // through the shared pointer.
      resident_[entry.spec.key] = std::move(resident);
      erase_in_flight(entry);
    }
  } else {
    if (error.code.empty()) error = {"loader.finalize.failed", "the finalize returned nothing"};
    entry.error = std::move(error);
    entry.state = kAssetFailed;
    erase_in_flight(entry);
  }
}

void AssetLoader::remove_entry(uint64_t id) {
  auto e = entries_.find(id);
  if (e == entries_.end()) return;
  // Must come before the erase, because it reads the key from the entry.
  erase_in_flight(*e->second);
  entries_.erase(e);
}

uint8_t AssetLoader::status(uint64_t handle) const {
  const Entry* entry = find_entry(handle);
  if (!entry) return kAssetUnknown;
  // The stored state stays queued until the mailbox is drained, so decoding is derived from the
  // flag the job sets when it starts.
  if (entry->state == kAssetQueued && entry->slot && entry->slot->started.load()) return kAssetDecoding;
  return entry->state;
}

// An unknown handle counts as done, so a caller polling a released one does not wait forever.
bool AssetLoader::is_done(uint64_t handle) const {
  const uint8_t s = status(handle);
  return s == kAssetUnknown || s == kAssetReady || s == kAssetFailed;
}

std::shared_ptr<void> AssetLoader::get(uint64_t handle) const {
  const Entry* entry = find_entry(handle);
  return entry && entry->state == kAssetReady ? entry->result : nullptr;
}

AssetError AssetLoader::error(uint64_t handle) const {
  const Entry* entry = find_entry(handle);
  return entry && entry->state == kAssetFailed ? entry->error : AssetError{};
}

// A negative time waits without limit. The predicate is checked before sleeping, so mail posted
// before the call is not missed.
void AssetLoader::wait_for_mail(double max_ms) {
  std::unique_lock<std::mutex> lock(mailbox_->lock);
  auto has_mail = [this] { return !mailbox_->ids.empty(); };
  if (max_ms < 0) {
    mailbox_->ready.wait(lock, has_mail);
  } else {
    mailbox_->ready.wait_for(lock, std::chrono::duration<double, std::milli>(max_ms), has_mail);
  }
}

// Blocks until each handle is ready, failed or unknown, ignoring the upload budgets. Each pass
// moves the entry one step on: a decoded one is finalized here, and a queued one is decoded on
// this thread if no worker has taken it.
void AssetLoader::wait(const std::vector<uint64_t>& handles) {
  for (uint64_t handle : handles) {
    for (;;) {
      drain_mailbox();
      Entry* entry = find_entry(handle);
      if (!entry || entry->state == kAssetReady || entry->state == kAssetFailed) break;
      if (entry->state == kAssetDecoded) {
        finalize_entry(*entry);
        continue;
      }
      // Queued: run it here, or a worker has it and its id will be posted.
      if (!pool_->try_run_now(entry->job_id)) wait_for_mail(-1);
    }
  }
}

void AssetLoader::pump() {
  ++frame_;
  const Clock::time_point start = Clock::now();
  const double time_budget = settings_.upload_budget_ms;
  const double byte_budget = settings_.upload_budget_mb * kMiB;
  drain_mailbox();
  // Without workers nothing else would decode, so jobs run here: at least one per pump, then more
  // while the time budget lasts.
  if (pool_->thread_count() == 0) {
    bool first = true;
    while (first || elapsed_ms(start) < time_budget) {
      if (!pool_->run_next_now()) break;
      drain_mailbox();
      first = false;
    }
  }
  uint64_t finalized_bytes = 0;
  bool finalized_any = false;
  for (uint64_t id : collect_decoded()) {
    auto e = entries_.find(id);
    if (e == entries_.end() || e->second->state != kAssetDecoded) continue;
    Entry& entry = *e->second;
    const uint64_t prospective = finalized_bytes + entry.decoded_bytes;
    // The first entry ignores both budgets, so one larger than the byte budget still gets through.
    // With a budget of 8 MB and sizes 6, 4 and 2, the 6 goes, the 4 would make 10 and waits, and
    // the 2 makes 8 and goes if time remains.
    if (!finalized_any ||
        (elapsed_ms(start) < time_budget && static_cast<double>(prospective) <= byte_budget)) {
      finalize_entry(entry);
      finalized_bytes = prospective;
      finalized_any = true;
    }
  }
  enforce_memory_budget();
}

// Works without the upload budgets until a round finds nothing queued and nothing to finalize. The
// limit is checked between rounds, so a long decode or finalize can overrun it.
bool AssetLoader::drain(double limit_ms) {
  const Clock::time_point start = Clock::now();
  for (;;) {
    drain_mailbox();
    bool pending = false;
    for (const auto& [id, entry] : entries_)
      if (entry->state == kAssetQueued) pending = true;
    bool finalized = false;
    for (uint64_t id : collect_decoded()) {
      auto e = entries_.find(id);
      if (e == entries_.end() || e->second->state != kAssetDecoded) continue;
      finalize_entry(*e->second);
      finalized = true;
    }
    if (!pending && !finalized) {
      enforce_memory_budget();
      return true;
    }
    if (elapsed_ms(start) >= limit_ms) return false;
    // A round that finalized something loops at once, since that work may have queued more.
    // Otherwise this thread runs a job, or waits at most 5 ms so the limit is checked again.
    if (!finalized && !pool_->run_next_now()) wait_for_mail(5.0);
  }
}

bool AssetLoader::is_idle() const {
  for (const auto& [id, entry] : entries_)
    if (entry->state == kAssetQueued || entry->state == kAssetDecoded) return false;
  std::lock_guard<std::mutex> lock(mailbox_->lock);
  return mailbox_->ids.empty();
}

void AssetLoader::release(uint64_t handle) {
  auto h = handles_.find(handle);
  if (h == handles_.end()) return;
  const uint64_t id = h->second;
  handles_.erase(h);
  auto e = entries_.find(id);
  if (e == entries_.end()) return;
  Entry& entry = *e->second;
  if (--entry.refcount > 0) return;
  if (entry.state == kAssetQueued) {
    // Cancelling fails once the job has been taken. The entry then has to stay so that its posted
    // id can still be matched and dropped.
    if (pool_->cancel(entry.job_id)) {
      remove_entry(id);
    } else {
      entry.abandoned = true;  // running: dropped when its result arrives
    }
    return;
  }
  remove_entry(id);
}

// Evicts the least recently used values that nothing outside the cache holds, with ties going by
// key. Values in use count toward the total but stay. With a budget of 100, a total of 130 and
// three free values of 20, the two oldest go (110, then 90) and the third stays.
void AssetLoader::enforce_memory_budget() {
  const double budget = settings_.memory_budget_mb > 0 ? settings_.memory_budget_mb * kMiB : 0.0;
  for (;;) {
    double total = 0;
    std::vector<std::pair<uint64_t, const std::string*>> candidates;
    for (auto& [key, entry] : resident_) {
      total += static_cast<double>(size_of(entry->resident_size, entry->value));
      if (entry->value.use_count() > 1) {
        entry->last_used_frame = frame_;  // held by a node: in use
      } else {
        candidates.emplace_back(entry->last_used_frame, &key);
      }
    }
    if (total > budget && !candidates.empty()) {
      std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : *a.second < *b.second;
      });
      // The candidates point at keys inside the map, which erasing destroys, so the keys to evict
      // are copied first.
      std::vector<std::string> evict;
      for (const auto& [frame, key] : candidates) {
        if (total <= budget) break;
        const ResidentEntry& entry = *resident_.at(*key);
        total = std::max(0.0, total - static_cast<double>(size_of(entry.resident_size, entry.value)));
        evict.push_back(*key);
      }
      for (const std::string& key : evict) resident_.erase(key);
      // Measures again, because a freed value may have held the last outside reference to another
      // one.
      continue;
    }
    if (total > budget) {
      // Warns once, then stays quiet until the total falls to 90% of the budget. At 100 MB, a drop
      // from 105 to 95 does not re-arm the warning, but a drop to 85 does.
      if (!budget_warning_raised_) {
        budget_warning_raised_ = true;
        const std::string line =
            JsonLine()
                .num("budget_mb", settings_.memory_budget_mb)
                .str("code", "loader.memory_budget_mb.exceeded")
                .str("detail", "every resident asset is in use (held by a node), so nothing can be evicted")
                .str("fix",
                     "raise project.json loader.memory_budget_mb, or keep fewer assets loaded at once "
                     "(inspect-loader --resources lists them)")
                .str("key", "loader.memory_budget_mb")
                .num("resident_mb", total / kMiB)
                .build();
        platform::log(platform::LogCategory::Application, platform::LogPriority::Warning, "%s", line.c_str());
      }
    } else if (total <= 0.9 * budget) {
      budget_warning_raised_ = false;
    }
    return;
  }
}

std::shared_ptr<void> AssetLoader::find_resident(const std::string& key, uint64_t version) {
  auto r = resident_.find(key);
  if (r == resident_.end() || r->second->version != version) return nullptr;
  r->second->last_used_frame = frame_;
  return r->second->value;
}

// Accepts whichever version is stored and reports it. Unlike find_resident, it does not mark the
// value as used.
std::shared_ptr<void> AssetLoader::find_resident_any(const std::string& key, uint64_t* version) const {
  auto r = resident_.find(key);
  if (r == resident_.end()) return nullptr;
  if (version) *version = r->second->version;
  return r->second->value;
}

bool AssetLoader::is_known(const std::string& key, uint64_t version) const {
  auto r = resident_.find(key);
  if (r != resident_.end() && r->second->version == version) return true;
  auto f = in_flight_.find(key);
  if (f == in_flight_.end()) return false;
  auto e = entries_.find(f->second);
  return e != entries_.end() && e->second->spec.version == version;
}

// If this version is already stored, the existing value wins and the one passed in is dropped.
// Callers should go on with the returned pointer.
std::shared_ptr<void> AssetLoader::store_resident(const std::string& key, std::string kind, std::string source,
                                                  uint64_t version, std::shared_ptr<void> value,
                                                  std::function<uint64_t(const void*)> resident_size) {
  auto r = resident_.find(key);
  if (r != resident_.end() && r->second->version == version) {
    r->second->last_used_frame = frame_;
    return r->second->value;
  }
  auto entry = std::make_unique<ResidentEntry>();
  entry->kind = std::move(kind);
  entry->source = std::move(source);
  entry->version = version;
  entry->value = value;
  entry->resident_size = std::move(resident_size);
  entry->last_used_frame = frame_;
  resident_[key] = std::move(entry);
  return value;
}

std::vector<AssetLoader::ResidentInfo> AssetLoader::resident_list() const {
  std::vector<ResidentInfo> out;
  for (const auto& [key, entry] : resident_)
    out.push_back({key, size_of(entry->resident_size, entry->value)});
  std::sort(out.begin(), out.end(), [](const ResidentInfo& a, const ResidentInfo& b) { return a.key < b.key; });
  return out;
}

uint64_t AssetLoader::resident_bytes() const {
  uint64_t total = 0;
  for (const auto& [key, entry] : resident_) total += size_of(entry->resident_size, entry->value);
  return total;
}

void AssetLoader::offer_priority(uint64_t handle, int32_t priority) {
  Entry* entry = find_entry(handle);
  if (!entry) return;
  // A lower priority is accepted only from a sole holder. With two handles at priority 5, an offer
  // of 2 is ignored and an offer of 8 is taken.
  if (priority >= entry->priority || entry->refcount <= 1) {
    entry->priority = priority;
    if (entry->state == kAssetQueued) pool_->reprioritize(entry->job_id, priority);
  }
}

// Clearing the loader makes a second call harmless, and all_done() then returns true.
void AssetHandleList::release_all() {
  if (loader)
    for (uint64_t h : handles) loader->release(h);
  handles.clear();
  loader = nullptr;
}

// Failed loads count as done too, so true does not mean that each value is available.
bool AssetHandleList::all_done() const {
  if (!loader) return true;
  for (uint64_t h : handles)
    if (!loader->is_done(h)) return false;
  return true;
}

}  // namespace game

namespace game {

void AssetHandleList::set_priority(int32_t priority) {
  if (!loader) return;
  for (uint64_t h : handles) loader->offer_priority(h, priority);
}

}  // namespace game
