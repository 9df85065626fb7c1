// The apply chain's branch for the grid track lists, grid-column and grid-row.
// A refused value stores nothing and notes nothing.
#include "ui/css/apply/css_apply_branches.h"
#include "ui/css/properties/css_grid.h"
#include "ui/css/properties/css_text.h"

namespace game::css_branch {

// Looks the name up in a table of track lists first, then tries the two span properties.
void grid(UIStyle& s, std::string_view name, std::string_view v) {
  struct Row {
    std::string_view name;
    // A pointer to member, so one loop body can assign to whichever list of the record the row
    // names.
    UiList<GridTrack> UIStyle::*list;
    bool allow_none;
  };
  // Only the template lists accept "none"; for the auto lists that word is passed to the parser as
  // not allowed.
  static const Row kLists[] = {{"grid-template-columns", &UIStyle::grid_template_columns, true},
                               {"grid-template-rows", &UIStyle::grid_template_rows, true},
                               {"grid-auto-columns", &UIStyle::grid_auto_columns, false},
                               {"grid-auto-rows", &UIStyle::grid_auto_rows, false}};
  for (const Row& row : kLists) {
    if (!css_ident_equals(name, row.name)) continue;
    if (auto tracks = parse_grid_track_list(v, row.allow_none)) s.*row.list = std::move(*tracks);
    // The name has matched, so the search ends here even when the value was refused and the old
    // list stays.
    return;
  }
  if (css_ident_equals(name, "grid-column")) {
    if (auto span = parse_grid_span(v)) s.grid_column_span = *span;
  } else if (css_ident_equals(name, "grid-row")) {
    if (auto span = parse_grid_span(v)) s.grid_row_span = *span;
  }
}

}  // namespace game::css_branch
