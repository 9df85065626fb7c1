// Changing the active locale at run time, the frame handshake and the
// locale-changed callbacks. A callback may add, remove or switch while the
// pass runs: the pass walks a snapshot of handles and releases references
// only after it has ended.
#include <string>
#include <vector>

#include "platform/log.h"
#include "text/l10n/locale_registry.h"

namespace game {

LocaleRegistry::~LocaleRegistry() {
  // The hook is registered with this object's address, so it must go before the object does.
  if (release_hook_registered_ && script_port_ != nullptr && script_port_->remove_release_hook != nullptr) {
    script_port_->remove_release_hook(this);
  }
  release_hook_registered_ = false;
  // The references went (or go) with the VM, which outlives no registry call.
  callbacks_.clear();
  deferred_releases_.clear();
}

bool LocaleRegistry::set_locale(const std::string& tag) {
  if (!enabled_) {
    platform::log_warning("[l10n] Engine.set_locale(\"%s\") ignored \u2014 project.json has no locale block", tag.c_str());
    return false;
  }
  if (tag.empty()) {
    platform::log_warning("[l10n] Engine.set_locale(\"\") ignored \u2014 pass a BCP47 tag from locale.supported");
    return false;
  }
  // Compared byte for byte, so going from "en-US" to "en_us" counts as a change although both
  // parse to the same locale.
  if (tag == active_) return false;
  // Only a warning: the switch below still happens.
  if (!is_supported(tag) && tag != kPseudoLocale) {
    platform::log_warning("[l10n] Engine.set_locale(\"%s\") is not in project.json locale.supported", tag.c_str());
  }
  platform::log_info("[l10n] locale change %s -> %s", active_.c_str(), tag.c_str());
  active_ = tag;
  // Lets a key that was already reported be reported again for the new locale.
  reported_.clear();
  changed_ = true;
  return true;
}

bool LocaleRegistry::take_locale_changed() {
  const bool was = changed_;
  changed_ = false;
  return was;
}

void LocaleRegistry::attach_script(const LocaleScriptPort* port, lua_State* L) {
  script_port_ = port;
  script_state_ = L;
}

// Handles only count up, so a stale handle cannot remove a newer callback. A record added while a
// pass runs is not in that pass's snapshot and is first called by a later dispatch.
int32_t LocaleRegistry::add_locale_callback(int32_t function_ref, std::vector<ScriptSelfData*> owners) {
  const int32_t handle = next_handle_++;
  callbacks_.push_back(LocaleCallback{handle, function_ref, std::move(owners)});
  return handle;
}

void LocaleRegistry::release_ref(int32_t ref) {
  if (ref == -1 || script_port_ == nullptr || script_state_ == nullptr) return;
  script_port_->release_ref(script_state_, ref);
}

void LocaleRegistry::erase_callback(size_t index) {
  // Read before the erase, which destroys the record.
  const int32_t ref = callbacks_[index].function_ref;
  callbacks_.erase(callbacks_.begin() + static_cast<std::ptrdiff_t>(index));
  // The function being erased may be the one now running, as when a callback removes itself, so
  // its reference is kept until the pass is over.
  if (dispatching_) {
    deferred_releases_.push_back(ref);
  } else {
    release_ref(ref);
  }
}

bool LocaleRegistry::remove_locale_callback(int32_t handle) {
  for (size_t i = 0; i < callbacks_.size(); ++i) {
    if (callbacks_[i].handle == handle) {
      erase_callback(i);
      return true;
    }
  }
  return false;
}

void LocaleRegistry::drop_callbacks_of_owner(const ScriptSelfData* owner) {
  size_t i = 0;
  while (i < callbacks_.size()) {
    bool owned = false;
    for (const ScriptSelfData* o : callbacks_[i].owners) owned = owned || o == owner;
    if (owned) {
      erase_callback(i);  // the next record moved into place i
    } else {
      ++i;
    }
  }
}

void LocaleRegistry::dispatch_locale_changed(lua_State* L) {
  if (callbacks_.empty() || L == nullptr || script_port_ == nullptr) return;
  // A copy, because a callback may call set_locale. The remaining callbacks of this pass still
  // receive the same tag, and the new change raises `changed_` again.
  const std::string locale = active_;
  std::vector<int32_t> snapshot;
  snapshot.reserve(callbacks_.size());
  // Handles stay valid when a callback adds or removes records. Indices would shift, and pointers
  // or iterators into `callbacks_` could dangle.
  for (const LocaleCallback& c : callbacks_) snapshot.push_back(c.handle);
  dispatching_ = true;
  for (const int32_t handle : snapshot) {
    // The reference is copied out of the record, so nothing points into `callbacks_` while the
    // script runs.
    int32_t ref = -1;
    bool found = false;
    for (const LocaleCallback& c : callbacks_) {
      if (c.handle == handle) {
        ref = c.function_ref;
        found = true;
        break;
      }
    }
    if (!found) continue;  // removed by an earlier callback
    std::string error;
    // An error in one callback is logged and does not keep the later ones from running.
    if (!script_port_->call(L, ref, locale, error)) {
      platform::log_error("[l10n] on_locale_changed callback errored: %s", error.c_str());
    }
  }
  // Cleared before the deferred releases. The list is swapped into a local first, so the loop does
  // not walk a member that could change under it.
  dispatching_ = false;
  std::vector<int32_t> deferred;
  deferred.swap(deferred_releases_);
  for (const int32_t ref : deferred) release_ref(ref);
}

}  // namespace game
