#pragma once
// The list a UI node keeps of its UI children. Nearly every node of a
// document has at most a few, so they are held in the list itself and only a
// longer list goes to the heap: a document's first layout builds one list
// per node, and one allocation each was a measurable part of it.
#include <cstddef>
#include <cstdint>

namespace game {

class UINode;

class UiChildList {
 public:
  static constexpr uint32_t kInline = 4;

  UiChildList() = default;
  ~UiChildList() {
    if (data_ != inline_) delete[] data_;
  }
  // `data_` may point into the list itself.
  UiChildList(const UiChildList&) = delete;
  UiChildList& operator=(const UiChildList&) = delete;

  UINode* const* begin() const { return data_; }
  UINode* const* end() const { return data_ + size_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Empties the list and makes room for `count` children.
  void reset(size_t count) {
    size_ = 0;
    if (count <= capacity_) return;
    UINode** grown = new UINode*[count];
    if (data_ != inline_) delete[] data_;
    data_ = grown;
    capacity_ = static_cast<uint32_t>(count);
  }
  // Within the room `reset` made.
  void push_back(UINode* node) { data_[size_++] = node; }
  // One more at the end, with more room when it is full.
  void append(UINode* node) {
    if (size_ == capacity_) grow(size_t{capacity_} * 2);
    data_[size_++] = node;
  }

 private:
  void grow(size_t count) {
    UINode** grown = new UINode*[count];
    for (uint32_t i = 0; i < size_; ++i) grown[i] = data_[i];
    if (data_ != inline_) delete[] data_;
    data_ = grown;
    capacity_ = static_cast<uint32_t>(count);
  }

  UINode** data_ = inline_;
  uint32_t size_ = 0;
  uint32_t capacity_ = kInline;
  // 48 bytes: the list sits in the node's first line with the flex node.
  UINode* inline_[kInline] = {};  // `data_` is owned when it points elsewhere
};

}  // namespace game
