#pragma once
// The utility catalogue: the fixed utility classes and the utility prefixes,
// described for people and for the vocabulary report, which also expands
// each row's sample to catch a row and the expansion drifting apart. The
// expansion never reads these tables.
#include <cstddef>

namespace game {

struct UtilityStaticRow {
  const char* cls;
  const char* sets;  // CSS properties, comma-separated; "-" for no property
  const char* note;  // a fixed remark, or null; a row with a note is not probed
};

struct UtilityPrefixRow {
  const char* prefix;
  const char* value;   // the kind of value the prefix takes
  const char* sets;    // CSS properties, comma-separated
  const char* scales;  // theme scales, comma-separated, or null
  bool arbitrary;      // described as taking "[...]"
  const char* sample;  // one class of the prefix, or null
};

inline constexpr size_t kUtilityStaticRowCount = 200;
inline constexpr size_t kUtilityPrefixRowCount = 81;
extern const UtilityStaticRow utility_static_table[kUtilityStaticRowCount];
extern const UtilityPrefixRow utility_prefix_table[kUtilityPrefixRowCount];

}  // namespace game
