/*
 * Builds the two catalogue tables by including one row list four times: twice to count its rows as
 * a sum of +1 terms, and twice to turn them into initialisers.
 */
#include "ui/css/utilities/utility_catalogue.h"

namespace game {

// A missing or extra row is a compile error.
constexpr size_t kStaticRowsGiven = 0
#define UTILITY_STATIC_ROW(cls, sets, note) +1
#include "ui/css/utilities/utility_catalogue.inc"
#undef UTILITY_STATIC_ROW
    ;
constexpr size_t kPrefixRowsGiven = 0
#define UTILITY_PREFIX_ROW(prefix, value, sets, scales, arbitrary, sample) +1
#include "ui/css/utilities/utility_catalogue.inc"
#undef UTILITY_PREFIX_ROW
    ;
// Without these checks a list that is too short would still compile and leave zeroed rows, with
// null names, at the end of a table.
static_assert(kStaticRowsGiven == kUtilityStaticRowCount);
static_assert(kPrefixRowsGiven == kUtilityPrefixRowCount);

const UtilityStaticRow utility_static_table[kUtilityStaticRowCount] = {
#define UTILITY_STATIC_ROW(cls, sets, note) {cls, sets, note},
#include "ui/css/utilities/utility_catalogue.inc"
#undef UTILITY_STATIC_ROW
};

const UtilityPrefixRow utility_prefix_table[kUtilityPrefixRowCount] = {
#define UTILITY_PREFIX_ROW(prefix, value, sets, scales, arbitrary, sample) \
  {prefix, value, sets, scales, arbitrary, sample},
#include "ui/css/utilities/utility_catalogue.inc"
#undef UTILITY_PREFIX_ROW
};

}  // namespace game
