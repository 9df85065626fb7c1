#pragma once
// Slots that keep a style record small: a value that is rarely set lives on
// the heap behind one pointer, so an unset slot costs 8 bytes instead of the
// value's size. Both copy deeply and move by stealing the pointer.
//
// HeapOptional<T> reads and writes like std::optional<T> (the subset the
// style code uses); a moved-from one is empty.
// HeapList<T> reads and writes like a std::vector<T> (the subset the length
// expressions use); an empty one owns nothing.
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace game {

template <typename T>
class HeapOptional {
  template <typename U>
  static constexpr bool kValueArg = !std::is_same_v<std::remove_cvref_t<U>, HeapOptional> &&
                                    !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
                                    !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>> &&
                                    std::is_constructible_v<T, U&&>;

 public:
  using value_type = T;

  HeapOptional() noexcept = default;
  HeapOptional(std::nullopt_t) noexcept {}
  HeapOptional(const HeapOptional& other) : value_(other.value_ ? clone(*other.value_) : nullptr) {}
  HeapOptional(HeapOptional&& other) noexcept : value_(other.value_) { other.value_ = nullptr; }
  HeapOptional(const std::optional<T>& other) : value_(other ? new T(*other) : nullptr) {}
  HeapOptional(std::optional<T>&& other) : value_(other ? new T(std::move(*other)) : nullptr) {}
  template <typename U = T, std::enable_if_t<kValueArg<U>, int> = 0>
  HeapOptional(U&& value) : value_(new T(std::forward<U>(value))) {}
  ~HeapOptional() {
    if (value_) destroy(value_);
  }

  HeapOptional& operator=(std::nullopt_t) noexcept {
    reset();
    return *this;
  }
  HeapOptional& operator=(const HeapOptional& other) {
    if (other.value_ == nullptr) reset();
    else if (value_) *value_ = *other.value_;
    else value_ = clone(*other.value_);
    return *this;
  }
  HeapOptional& operator=(HeapOptional&& other) noexcept {
    if (this != &other) {
      if (value_) destroy(value_);
      value_ = other.value_;
      other.value_ = nullptr;
    }
    return *this;
  }
  HeapOptional& operator=(const std::optional<T>& other) {
    if (!other) reset();
    else assign(*other);
    return *this;
  }
  HeapOptional& operator=(std::optional<T>&& other) {
    if (!other) reset();
    else assign(std::move(*other));
    return *this;
  }
  template <typename U = T, std::enable_if_t<kValueArg<U>, int> = 0>
  HeapOptional& operator=(U&& value) {
    assign(std::forward<U>(value));
    return *this;
  }

  template <typename... Args>
  T& emplace(Args&&... args) {
    reset();
    value_ = new T(std::forward<Args>(args)...);
    return *value_;
  }
  void reset() noexcept {
    if (value_) destroy(value_);
    value_ = nullptr;
  }

  bool has_value() const noexcept { return value_ != nullptr; }
  explicit operator bool() const noexcept { return value_ != nullptr; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_; }
  const T* operator->() const { return value_; }
  T& value() {
    if (value_ == nullptr) throw std::bad_optional_access();
    return *value_;
  }
  const T& value() const {
    if (value_ == nullptr) throw std::bad_optional_access();
    return *value_;
  }
  template <typename U>
  T value_or(U&& fallback) const {
    return value_ ? *value_ : static_cast<T>(std::forward<U>(fallback));
  }

  friend bool operator==(const HeapOptional& a, std::nullopt_t) noexcept { return !a; }

 private:
  // The set case stays out of line, so copying and destroying a record of
  // mostly unset slots is a null test per slot.
  [[gnu::noinline]] static T* clone(const T& value) { return new T(value); }
  [[gnu::noinline]] static void destroy(T* value) noexcept { delete value; }

  template <typename U>
  void assign(U&& value) {
    if (value_) *value_ = std::forward<U>(value);
    else value_ = new T(std::forward<U>(value));
  }

  T* value_ = nullptr;
};

template <typename T>
class HeapList {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  HeapList() noexcept = default;
  HeapList(std::initializer_list<T> items) : items_(items.size() ? new std::vector<T>(items) : nullptr) {}
  HeapList(const HeapList& other) : items_(other.items_ ? clone(*other.items_) : nullptr) {}
  HeapList(HeapList&& other) noexcept : items_(other.items_) { other.items_ = nullptr; }
  ~HeapList() {
    if (items_) destroy(items_);
  }

  HeapList& operator=(const HeapList& other) {
    if (this == &other) return *this;
    if (other.empty()) clear();
    else if (items_) *items_ = *other.items_;
    else items_ = clone(*other.items_);
    return *this;
  }
  HeapList& operator=(HeapList&& other) noexcept {
    if (this != &other) {
      if (items_) destroy(items_);
      items_ = other.items_;
      other.items_ = nullptr;
    }
    return *this;
  }
  HeapList& operator=(std::initializer_list<T> items) {
    clear();
    if (items.size()) items_ = new std::vector<T>(items);
    return *this;
  }

  bool empty() const noexcept { return items_ == nullptr || items_->empty(); }
  size_t size() const noexcept { return items_ ? items_->size() : 0; }
  T& operator[](size_t i) { return (*items_)[i]; }
  const T& operator[](size_t i) const { return (*items_)[i]; }
  T& front() { return items_->front(); }
  const T& front() const { return items_->front(); }
  T& back() { return items_->back(); }
  const T& back() const { return items_->back(); }
  T* begin() noexcept { return items_ ? items_->data() : nullptr; }
  T* end() noexcept { return items_ ? items_->data() + items_->size() : nullptr; }
  const T* begin() const noexcept { return items_ ? items_->data() : nullptr; }
  const T* end() const noexcept { return items_ ? items_->data() + items_->size() : nullptr; }

  void reserve(size_t n) { list().reserve(n); }
  void push_back(const T& item) { list().push_back(item); }
  void push_back(T&& item) { list().push_back(std::move(item)); }
  template <typename... Args>
  T& emplace_back(Args&&... args) {
    return list().emplace_back(std::forward<Args>(args)...);
  }
  // Frees the storage: an empty list owns nothing.
  void clear() noexcept {
    if (items_) destroy(items_);
    items_ = nullptr;
  }

 private:
  // Out of line for the same reason as HeapOptional's (and a length's
  // operands are lengths: inlining would recurse).
  [[gnu::noinline]] static std::vector<T>* clone(const std::vector<T>& items) { return new std::vector<T>(items); }
  [[gnu::noinline]] static void destroy(std::vector<T>* items) noexcept { delete items; }

  std::vector<T>& list() {
    if (items_ == nullptr) items_ = new std::vector<T>();
    return *items_;
  }

  std::vector<T>* items_ = nullptr;
};

}  // namespace game
