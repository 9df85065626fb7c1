#pragma once
// Type tests the layout walks make for every node, without a dynamic_cast
// or a type-name compare per call: the answer for each concrete class is
// remembered (per thread) by its std::type_info, and an unknown class is
// asked once the slow way. A document holds a handful of classes.
#include <cstdint>
#include <type_traits>
#include <typeinfo>

namespace game {

class Node;
class UINode;

// dynamic_cast<UINode*>, for a node that is a UI node or not.
UINode* as_ui_node(Node* node);
const UINode* as_ui_node(const Node* node);

namespace detail {
// The remembered answers of one question about a class (e.g. whether it is T).
struct ExactTypeAnswers {
  static constexpr int kSize = 16;
  const std::type_info* types[kSize];
  bool answers[kSize];
  uint8_t count;
  uint8_t next;
};
// Stores the answer for `type` (the oldest goes once all slots are used) and returns it.
bool remember_type_answer(ExactTypeAnswers& answers, const std::type_info& type, bool answer);
bool exact_type_slow(ExactTypeAnswers& answers, const std::type_info& type, const std::type_info& wanted);
}  // namespace detail

// Whether the node's class is T itself (T final, so no class derives from it).
template <class T, class N>
bool is_exactly(const N& node) {
  static_assert(std::is_final_v<T>, "only a final class is matched by its type alone");
  const std::type_info& type = typeid(node);
  if (&type == &typeid(T)) return true;
  thread_local detail::ExactTypeAnswers answers{};
  for (int i = 0; i < answers.count; ++i)
    if (answers.types[i] == &type) return answers.answers[i];
  return detail::exact_type_slow(answers, type, typeid(T));
}

}  // namespace game
