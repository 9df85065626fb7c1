#pragma once
// The attributes of a UI node: the element's attributes as written plus the
// loader's internal keys. The map keeps one answer in a byte of its node:
// whether the "__inline_anonymous" key is present. The layout's white-space
// test asks that of every node, and a map lookup per node reads lines of the
// map the layout reads for nothing else.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace game {

class UiAttributes {
 public:
  using Map = std::unordered_map<std::string, std::string>;
  using iterator = Map::iterator;
  using const_iterator = Map::const_iterator;
  static constexpr std::string_view kAnonymousKey = "__inline_anonymous";

  // `anonymous` is the owner's byte; it says 1 while the key is present.
  explicit UiAttributes(uint8_t& anonymous) : anonymous_(anonymous) {}
  // The byte belongs to one node.
  UiAttributes(const UiAttributes&) = delete;
  UiAttributes& operator=(const UiAttributes&) = delete;

  UiAttributes& operator=(std::initializer_list<Map::value_type> list) {
    map_ = list;
    anonymous_ = map_.count(std::string(kAnonymousKey)) != 0 ? 1 : 0;
    return *this;
  }

  std::string& operator[](const std::string& key) {
    std::string& value = map_[key];
    note_added(key);
    return value;
  }
  std::string& operator[](std::string&& key) {
    const bool anonymous = key == kAnonymousKey;
    std::string& value = map_[std::move(key)];
    if (anonymous) anonymous_ = 1;
    return value;
  }
  template <typename V>
  std::pair<iterator, bool> insert_or_assign(const std::string& key, V&& value) {
    auto result = map_.insert_or_assign(key, std::forward<V>(value));
    note_added(key);
    return result;
  }

  size_t erase(const std::string& key) {
    if (key == kAnonymousKey) anonymous_ = 0;
    return map_.erase(key);
  }
  iterator erase(const_iterator it) {
    if (it->first == kAnonymousKey) anonymous_ = 0;
    return map_.erase(it);
  }
  void clear() {
    map_.clear();
    anonymous_ = 0;
  }

  // Values may change through an iterator; keys cannot.
  iterator find(const std::string& key) { return map_.find(key); }
  const_iterator find(const std::string& key) const { return map_.find(key); }
  iterator begin() { return map_.begin(); }
  iterator end() { return map_.end(); }
  const_iterator begin() const { return map_.begin(); }
  const_iterator end() const { return map_.end(); }
  bool empty() const { return map_.empty(); }
  size_t size() const { return map_.size(); }
  size_t count(const std::string& key) const { return map_.count(key); }
  const Map& map() const { return map_; }

 private:
  void note_added(std::string_view key) {
    if (key == kAnonymousKey) anonymous_ = 1;
  }

  Map map_;
  uint8_t& anonymous_;
};

}  // namespace game
