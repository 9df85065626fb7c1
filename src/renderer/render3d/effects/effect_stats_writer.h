#pragma once
// The section an effect module writes into the renderer's stats JSON: a
// comma, the section's name and an object that opens with "enabled",
// "active" and, only for an enabled effect that is not active for a
// reason, "reason"; the module's own members follow in its order.
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string_view>

namespace game {

// Members of one JSON object written straight into the stream; the object
// is closed when the writer goes. Real values go through the stream's own
// float output (a value that is not finite is written as null).
class StatsObjectWriter {
 public:
  // Writes ,"<name>":{ into `out`.
  StatsObjectWriter(std::ostream& out, std::string_view name);
  ~StatsObjectWriter();
  StatsObjectWriter(const StatsObjectWriter&) = delete;
  StatsObjectWriter& operator=(const StatsObjectWriter&) = delete;

  StatsObjectWriter& boolean(std::string_view key, bool value);
  StatsObjectWriter& integer(std::string_view key, int64_t value);
  StatsObjectWriter& number(std::string_view key, double value);
  StatsObjectWriter& text(std::string_view key, std::string_view value);
  StatsObjectWriter& numbers(std::string_view key, std::span<const float> values);
  StatsObjectWriter& integers(std::string_view key, std::span<const int64_t> values);
  // A nested object, closed with end_object().
  StatsObjectWriter& begin_object(std::string_view key);
  StatsObjectWriter& end_object();

 private:
  void key(std::string_view name);
  void real(double value);

  std::ostream& out_;
  int depth_ = 1;
  bool first_ = true;
};

// Opens the module's section with its "enabled", "active" and "reason".
class EffectStatsWriter : public StatsObjectWriter {
 public:
  EffectStatsWriter(std::ostream& out, std::string_view section, bool enabled, bool active,
                    std::string_view reason);
};

}  // namespace game
