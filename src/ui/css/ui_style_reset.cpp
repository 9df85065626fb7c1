// UIStyle::reset_property: the inverse of the apply chain for one name, used
// when a var() substitution fails and the property becomes unset.
#include <array>

#include "ui/css/properties/css_text.h"
#include "ui/css/ui_style.h"

namespace game {
namespace {

// One id per field of the record; 0 ends an entry's field list.
enum class F : uint8_t {
  none_,
#define UI_STYLE_FIELD(type, name, merge) name,
#include "ui/css/ui_style_fields.inc"
#undef UI_STYLE_FIELD
};

enum class ResetMatch : uint8_t { Prefix, Exact, ExactAnyCase };

struct ResetEntry {
  const char* name;
  ResetMatch match;
  std::array<F, 10> fields;
};

constexpr ResetEntry kResetTable[] = {
#include "ui/css/ui_style_reset.inc"
};
static_assert(sizeof kResetTable / sizeof kResetTable[0] == 109);

template <typename T>
void clear(std::optional<T>& field) {
  field.reset();
}
template <typename T>
void clear(HeapOptional<T>& field) {
  field.reset();
}
void clear(UiFilterSlots& slots) {
  for (auto& s : slots) s.reset();
}

void clear_field(UIStyle& s, F field) {
  switch (field) {
    case F::none_: return;
#define UI_STYLE_FIELD(type, name, merge) \
  case F::name: clear(s.name); return;
#include "ui/css/ui_style_fields.inc"
#undef UI_STYLE_FIELD
  }
}

bool matches(const ResetEntry& e, std::string_view property) {
  switch (e.match) {
    case ResetMatch::Prefix: return starts_with_ci(property, e.name);
    case ResetMatch::Exact: return property == e.name;
    case ResetMatch::ExactAnyCase: return css_ident_equals(property, e.name);
  }
  return false;
}

}  // namespace

void UIStyle::reset_property(UIStyle& style, std::string_view property) {
  for (const ResetEntry& e : kResetTable) {
    if (!matches(e, property)) continue;
    for (F f : e.fields) clear_field(style, f);
    return;
  }
}

}  // namespace game
