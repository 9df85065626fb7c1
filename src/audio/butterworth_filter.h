#pragma once
// Low-pass and high-pass Butterworth filters of order 1 to 8: floor(n/2)
// second-order sections, each with its pole pair's Q, plus one first-order
// section when n is odd. Coefficients come from the bilinear transform with
// the cutoff pre-warped, so the response at the cutoff is -3 dB for every
// order. Everything is fixed-size: processing and re-tuning never allocate.
#include <array>
#include <cstdint>
#include <optional>

#include "audio/mix_types.h"

namespace game {

enum class FilterKind { LowPass, HighPass };

// The designed coefficients of every section (a1, a2 normalised by a0).
struct FilterDesign {
  struct Section {
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  };
  static constexpr int kMaxSections = 5;  // order 8: four pairs; order 7: three and one first-order
  std::array<Section, kMaxSections> sections{};
  int section_count = 0;
  int order = 0;
};

// The cutoff the coefficients use: inside (0, Nyquist).
double held_cutoff(double cutoff_hz, uint32_t sample_rate);
// Order clamped to [1, 8]. A non-finite cutoff has no design (nullopt).
std::optional<FilterDesign> design_butterworth(FilterKind kind, double cutoff_hz, int32_t order, uint32_t sample_rate);

class ButterworthFilter final : public MixEffect {
 public:
  ButterworthFilter(uint32_t channels, const FilterDesign& design);
  void process(float* samples, uint32_t frames) override;
  // New coefficients; the state is kept when the section layout is the same
  // (a cutoff sweep stays smooth) and cleared when the order changed it.
  void apply(const FilterDesign& design);

 private:
  uint32_t channels_;
  FilterDesign design_;
  // Transposed direct form II: two state values per section and channel.
  std::array<std::array<std::array<float, 2>, kMixMaxChannels>, FilterDesign::kMaxSections> state_{};
};

}  // namespace game
