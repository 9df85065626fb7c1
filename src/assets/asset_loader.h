#pragma once
// game::AssetLoader: loads described by an AssetSpec decode on JobPool
// workers (file bytes to CPU data) and finalize on the main thread (CPU data
// to GPU objects) within per-frame time and upload budgets. Requests of one
// key and version share one load; finalized values of resident specs stay
// cached until the memory budget evicts them, least recently used first.
// Every operation runs on the main thread; decode jobs touch only their own
// Slot and the Mailbox.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "assets/asset_error.h"
#include "assets/loader_settings.h"

namespace game {

class JobPool;

struct AssetSpec {
  std::string key;     // kind prefix + project path (+ variant); byte-exact
  std::string kind;    // "texture", "pixels", ...
  std::string source;  // what is loaded, for people
  uint64_t version = 0;
  bool resident = true;
  // Worker thread: the decoded data, or null after filling the error.
  std::function<std::shared_ptr<void>(AssetError&)> decode;
  // Main thread: the final value; empty means the decoded data is the result.
  std::function<std::shared_ptr<void>(std::shared_ptr<void>, AssetError&)> finalize;
  // Bytes the finalize uploads (upload budget); empty counts 0.
  std::function<uint64_t(const void*)> decoded_size;
  // Bytes the value holds while resident (memory budget); empty counts 0.
  std::function<uint64_t(const void*)> resident_size;
};

// Load statuses as AssetLoader::status reports them.
enum AssetStatus : uint8_t {
  kAssetUnknown = 0,
  kAssetQueued = 1,
  kAssetDecoding = 2,  // derived: queued and the job has started
  kAssetDecoded = 3,
  kAssetReady = 4,
  kAssetFailed = 5,
};

class AssetLoader {
 public:
  struct Slot {
    std::atomic<bool> started{false};
    std::shared_ptr<void> value;
    AssetError error;
  };
  struct Mailbox {
    std::mutex lock;
    std::condition_variable ready;
    std::deque<uint64_t> ids;
  };
  struct Entry {
    uint64_t id = 0;
    AssetSpec spec;
    uint8_t state = kAssetQueued;
    int32_t priority = 0;
    uint64_t job_id = 0;
    int32_t refcount = 0;
    bool abandoned = false;
    std::shared_ptr<Slot> slot;
    std::shared_ptr<void> decoded;
    uint64_t decoded_bytes = 0;
    std::shared_ptr<void> result;
    AssetError error;
  };
  struct ResidentEntry {
    std::string kind;
    std::string source;
    uint64_t version = 0;
    std::shared_ptr<void> value;
    std::function<uint64_t(const void*)> resident_size;
    uint64_t last_used_frame = 0;
  };
  // One line of the resident listing: the key and what its value occupies.
  struct ResidentInfo {
    std::string key;
    uint64_t bytes = 0;
  };

  // Starts `workers` decode threads (default_worker_count() when negative) at
  // lowered priority. Throws std::system_error when the platform refuses a
  // thread; use create() to get that as an error text instead.
  explicit AssetLoader(const LoaderSettings& settings);
  // Null with `error` set when the decode threads cannot be started.
  static std::unique_ptr<AssetLoader> create(const LoaderSettings& settings, std::string* error = nullptr);
  // Stops the pool first (queued jobs dropped, running ones finish).
  ~AssetLoader();
  AssetLoader(const AssetLoader&) = delete;
  AssetLoader& operator=(const AssetLoader&) = delete;

  // Serves a resident value, shares the in-flight load of the key and
  // version, or starts a load. A new handle each call, never 0.
  uint64_t request(AssetSpec spec, int32_t priority);
  void release(uint64_t handle);
  uint8_t status(uint64_t handle) const;
  bool is_done(uint64_t handle) const;
  std::shared_ptr<void> get(uint64_t handle) const;
  template <typename T>
  std::shared_ptr<T> get_result(uint64_t handle) const {
    return std::static_pointer_cast<T>(get(handle));
  }
  AssetError error(uint64_t handle) const;
  // Returns when every handle is finished, decoding and finalizing here
  // where that is quicker than waiting.
  void wait(const std::vector<uint64_t>& handles);
  // The per-frame step: finished decodes are finalized within the budgets.
  void pump();
  // Works until nothing is outstanding (true) or `limit_ms` has passed.
  bool drain(double limit_ms);
  bool is_idle() const;
  void enforce_memory_budget();
  // The priority rule of AssetHandleList::set_priority for one handle: the
  // load takes `priority` when it is not lower, or when the handle is the
  // load's only holder.
  void offer_priority(uint64_t handle, int32_t priority);

  std::shared_ptr<void> find_resident(const std::string& key, uint64_t version);
  std::shared_ptr<void> find_resident_any(const std::string& key, uint64_t* version = nullptr) const;
  bool is_known(const std::string& key, uint64_t version) const;
  std::shared_ptr<void> store_resident(const std::string& key, std::string kind, std::string source, uint64_t version,
                                       std::shared_ptr<void> value, std::function<uint64_t(const void*)> resident_size);

  const LoaderSettings& settings() const { return settings_; }
  int32_t worker_count() const;
  uint64_t frame_counter() const { return frame_; }
  // Resident values in key order, and their summed size.
  std::vector<ResidentInfo> resident_list() const;
  uint64_t resident_bytes() const;
  size_t entry_count() const { return entries_.size(); }

 private:
  Entry* find_entry(uint64_t handle) const;
  void post_job(Entry& entry);
  static void run_decode(const std::shared_ptr<Slot>& slot, const std::shared_ptr<Mailbox>& mailbox, uint64_t id,
                         const std::function<std::shared_ptr<void>(AssetError&)>& decode);
  void drain_mailbox();
  std::vector<uint64_t> collect_decoded() const;
  void finalize_entry(Entry& entry);
  void remove_entry(uint64_t id);
  void erase_in_flight(const Entry& entry);
  void wait_for_mail(double max_ms);

  LoaderSettings settings_;
  std::unique_ptr<JobPool> pool_;
  std::shared_ptr<Mailbox> mailbox_;
  std::unordered_map<uint64_t, std::unique_ptr<Entry>> entries_;
  std::unordered_map<std::string, uint64_t> in_flight_;
  std::unordered_map<uint64_t, uint64_t> handles_;
  std::unordered_map<std::string, std::unique_ptr<ResidentEntry>> resident_;
  uint64_t next_entry_id_ = 1;
  uint64_t next_handle_ = 1;
  uint64_t frame_ = 0;
  bool budget_warning_raised_ = false;
};

// The handles of one scene load, prefab instance or world cell, released
// together (also by the destructor).
struct AssetHandleList {
  AssetLoader* loader = nullptr;
  std::vector<uint64_t> handles;

  AssetHandleList() = default;
  AssetHandleList(AssetLoader* l, std::vector<uint64_t> h) : loader(l), handles(std::move(h)) {}
  ~AssetHandleList() { release_all(); }
  AssetHandleList(const AssetHandleList&) = delete;
  AssetHandleList& operator=(const AssetHandleList&) = delete;
  AssetHandleList(AssetHandleList&& o) noexcept : loader(o.loader), handles(std::move(o.handles)) { o.loader = nullptr; }

  void release_all();
  bool all_done() const;
  // Raises the loads of the list; lowers only loads this list holds alone.
  void set_priority(int32_t priority);
};

}  // namespace game
