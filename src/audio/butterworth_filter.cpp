/*
 * Turns a cutoff and an order into a cascade of small filter sections and runs interleaved audio
 * through them in place. design_butterworth does the trigonometry once, and process() then needs
 * only multiplications and additions. Each section and channel keeps two state values between
 * blocks, so consecutive calls continue one signal. apply() and process() share that state without
 * a lock, so they must not overlap.
 */
#include "audio/butterworth_filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace game {

double held_cutoff(double cutoff_hz, uint32_t sample_rate) {
  const double nyquist = sample_rate * 0.5;
  // At 48000 Hz this holds the cutoff to 24..23976 Hz, which keeps w0 strictly between 0 and pi
  // and tan(w0 / 2) finite.
  return std::clamp(cutoff_hz, 1.0e-3 * nyquist, 0.999 * nyquist);
}

std::optional<FilterDesign> design_butterworth(FilterKind kind, double cutoff_hz, int32_t order, uint32_t sample_rate) {
  if (!std::isfinite(cutoff_hz) || sample_rate == 0) return std::nullopt;
  const int n = std::clamp(order, 1, 8);
  const double fc = held_cutoff(cutoff_hz, sample_rate);
  const double w0 = 2.0 * std::numbers::pi * fc / sample_rate;
  const double cosw = std::cos(w0), sinw = std::sin(w0);
  FilterDesign d;
  d.order = n;
  // Order 4 gives two pairs with Q of about 1.31 and 0.54; order 3 gives one with Q 1 and leaves
  // the rest to the odd branch.
  for (int k = 0; k < n / 2; ++k) {
    // The k-th pole pair of an order-n Butterworth prototype.
    const double q = 1.0 / (2.0 * std::sin((2.0 * k + 1.0) * std::numbers::pi / (2.0 * n)));
    const double alpha = sinw / (2.0 * q);
    const double a0 = 1.0 + alpha;
    const double b_mid = kind == FilterKind::LowPass ? 1.0 - cosw : -(1.0 + cosw);
    const double b_edge = kind == FilterKind::LowPass ? (1.0 - cosw) * 0.5 : (1.0 + cosw) * 0.5;
    FilterDesign::Section& s = d.sections[d.section_count++];
    s.b0 = static_cast<float>(b_edge / a0);
    s.b1 = static_cast<float>(b_mid / a0);
    s.b2 = static_cast<float>(b_edge / a0);
    s.a1 = static_cast<float>(-2.0 * cosw / a0);
    s.a2 = static_cast<float>((1.0 - alpha) / a0);
  }
  if (n % 2 == 1) {
    // At a quarter of the sample rate k is 1, so the low-pass gets b0 = b1 = 0.5 and a1 = 0.
    const double k = std::tan(w0 * 0.5);
    FilterDesign::Section& s = d.sections[d.section_count++];
    if (kind == FilterKind::LowPass) {
      s.b0 = s.b1 = static_cast<float>(k / (k + 1.0));
    } else {
      s.b0 = static_cast<float>(1.0 / (k + 1.0));
      s.b1 = -s.b0;
    }
    s.b2 = 0;
    s.a1 = static_cast<float>((k - 1.0) / (k + 1.0));
    s.a2 = 0;
  }
  return d;
}

ButterworthFilter::ButterworthFilter(uint32_t channels, const FilterDesign& design)
    : channels_(std::min(channels, kMixMaxChannels)), design_(design) {}

void ButterworthFilter::apply(const FilterDesign& design) {
  // The section count alone is not enough: orders 3 and 4 both have two sections, but of different
  // kinds.
  if (design.section_count != design_.section_count || design.order != design_.order) state_ = {};
  design_ = design;
}

void ButterworthFilter::process(float* samples, uint32_t frames) {
  const uint32_t ch = channels_;
  for (int si = 0; si < design_.section_count; ++si) {
    const FilterDesign::Section s = design_.sections[si];
    for (uint32_t c = 0; c < ch; ++c) {
      float z1 = state_[si][c][0], z2 = state_[si][c][1];
      float* p = samples + c;
      for (uint32_t i = 0; i < frames; ++i, p += ch) {
        const float x = *p;
        const float y = s.b0 * x + z1;
        z1 = s.b1 * x - s.a1 * y + z2;
        z2 = s.b2 * x - s.a2 * y;
        *p = y;
      }
      // Denormals in a decaying state cost far more than the sound they hold.
      if (std::fabs(z1) < 1e-25f) z1 = 0;
      if (std::fabs(z2) < 1e-25f) z2 = 0;
      state_[si][c][0] = z1;
      state_[si][c][1] = z2;
    }
  }
}

}  // namespace game
