/*
 * Streams a JSON object member by member without building it in memory first. key() writes the
 * comma and the name that precede a value, guided by first_, while depth_ counts the open braces
 * that the destructor still has to close. The member calls return the writer, so they can be
 * chained.
 */
#include "renderer/render3d/effects/effect_stats_writer.h"

#include <cmath>
#include <ostream>
#include <string>

#include "core/json_line.h"

namespace game {

// The leading comma means the stream must already hold an earlier member of the enclosing object.
StatsObjectWriter::StatsObjectWriter(std::ostream& out, std::string_view name) : out_(out) {
  out_ << ',' << json_quote(name) << ":{";
}

StatsObjectWriter::~StatsObjectWriter() {
  for (; depth_ > 0; --depth_) out_ << '}';
}

void StatsObjectWriter::key(std::string_view name) {
  if (!first_) out_ << ',';
  first_ = false;
  out_ << json_quote(name) << ':';
}

void StatsObjectWriter::real(double value) {
  // JSON has no spelling for NaN or infinity, and printing one would break the whole document.
  if (std::isfinite(value)) out_ << value;
  else out_ << "null";
}

StatsObjectWriter& StatsObjectWriter::boolean(std::string_view name, bool value) {
  key(name);
  out_ << (value ? "true" : "false");
  return *this;
}

StatsObjectWriter& StatsObjectWriter::integer(std::string_view name, int64_t value) {
  key(name);
  out_ << value;
  return *this;
}

StatsObjectWriter& StatsObjectWriter::number(std::string_view name, double value) {
  key(name);
  real(value);
  return *this;
}

StatsObjectWriter& StatsObjectWriter::text(std::string_view name, std::string_view value) {
  key(name);
  out_ << json_quote(value);
  return *this;
}

StatsObjectWriter& StatsObjectWriter::numbers(std::string_view name, std::span<const float> values) {
  key(name);
  out_ << '[';
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out_ << ',';
    real(values[i]);
  }
  out_ << ']';
  return *this;
}

StatsObjectWriter& StatsObjectWriter::integers(std::string_view name, std::span<const int64_t> values) {
  key(name);
  out_ << '[';
  for (size_t i = 0; i < values.size(); ++i) out_ << (i ? "," : "") << values[i];
  out_ << ']';
  return *this;
}

StatsObjectWriter& StatsObjectWriter::begin_object(std::string_view name) {
  key(name);
  out_ << '{';
  ++depth_;
  first_ = true;
  return *this;
}

// At depth 1 only the section's own brace is open, and that one belongs to the destructor, so a
// surplus call writes no brace.
StatsObjectWriter& StatsObjectWriter::end_object() {
  if (depth_ > 1) {
    out_ << '}';
    --depth_;
  }
  // The parent now has at least the object just closed as a member, so its next member needs a
  // comma.
  first_ = false;
  return *this;
}

EffectStatsWriter::EffectStatsWriter(std::ostream& out, std::string_view section, bool enabled, bool active,
                                     std::string_view reason)
    : StatsObjectWriter(out, section) {
  boolean("enabled", enabled);
  boolean("active", active);
  if (enabled && !active && !reason.empty()) text("reason", reason);
}

}  // namespace game
