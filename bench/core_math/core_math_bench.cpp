// Throughput of the math that runs per node and per frame (transform
// composition and inversion, slerp) and of BigInteger arithmetic and
// formatting, which idle games run for every number they show.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/math/basis.h"
#include "core/math/big_integer.h"
#include "core/math/quat.h"
#include "core/math/transform3d.h"

namespace game {
namespace {

// Times single math operations on small tables of inputs prepared before the loop. make_transforms
// and make_big build 64 entries, and the loops step through them with a masked index, so operands
// change without a division or a bounds test. DoNotOptimize keeps the compiler from dropping a
// result nobody reads. The notation used for formatting is shared state, which the format
// benchmark sets and then puts back.
std::vector<Transform3D> make_transforms(int n) {
  std::vector<Transform3D> out;
  out.reserve(n);
  for (int i = 0; i < n; ++i) {
    const double f = i * 0.37;
    // The scale differs per axis, so the inverse cannot be had by transposing the basis.
    out.push_back({Basis::from_euler_yxz_scaled({f, f * 0.5, -f}, {1.0 + 0.01 * i, 1.0, 2.0}),
                   {f, -f, 0.5 * f}});
  }
  return out;
}

void BM_TransformCompose(benchmark::State& state) {
  const std::vector<Transform3D> t = make_transforms(64);
  size_t i = 0;
  for (auto _ : state) {
    // The mask works because the table size is a power of two: at i = 63 the second operand wraps
    // to entry 0.
    Transform3D r = t[i & 63] * t[(i + 1) & 63];
    benchmark::DoNotOptimize(r);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TransformCompose);

void BM_TransformAffineInverse(benchmark::State& state) {
  const std::vector<Transform3D> t = make_transforms(64);
  size_t i = 0;
  for (auto _ : state) {
    Transform3D r = t[i & 63].affine_inverse();
    benchmark::DoNotOptimize(r);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TransformAffineInverse);

void BM_QuatSlerp(benchmark::State& state) {
  const Quat a = Quat::from_euler_yxz({0.3, 1.2, -0.4});
  const Quat b = Quat::from_euler_yxz({-1.1, 0.2, 2.4});
  double t = 0.0;
  for (auto _ : state) {
    Quat r = Quat::slerp(a, b, t);
    benchmark::DoNotOptimize(r);
    // The weight creeps from 0 to 1 over about a million iterations and then starts again, so
    // slerp is not timed at one fixed point.
    t += 1e-6;
    if (t > 1.0) t = 0.0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QuatSlerp);

std::vector<BigInteger> make_big(int n) {
  std::vector<BigInteger> out;
  for (int i = 0; i < n; ++i) {
    // Entry 41, for example, is parsed from "1559246e1". Exponents run from 0 to 39 and then start
    // over.
    out.push_back(BigInteger::from_string(std::to_string(1234567 + i * 7919) + "e" + std::to_string(i % 40)));
  }
  return out;
}

void BM_BigIntegerAdd(benchmark::State& state) {
  const std::vector<BigInteger> v = make_big(64);
  size_t i = 0;
  for (auto _ : state) {
    // Operands five entries apart mostly differ by 5 in the written exponent. The gap is 35 for i
    // = 35 to 39 and 19 for i = 59 to 63, so the additions meet both near and distant magnitudes.
    BigInteger r = v[i & 63] + v[(i + 5) & 63];
    benchmark::DoNotOptimize(r);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BigIntegerAdd);

void BM_BigIntegerMultiply(benchmark::State& state) {
  const std::vector<BigInteger> v = make_big(64);
  size_t i = 0;
  for (auto _ : state) {
    BigInteger r = v[i & 63] * v[(i + 5) & 63];
    benchmark::DoNotOptimize(r);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BigIntegerMultiply);

void BM_BigIntegerFormat(benchmark::State& state) {
  const std::vector<BigInteger> v = make_big(64);
  const int notation = static_cast<int>(state.range(0));
  BigInteger::set_notation(notation);
  size_t i = 0;
  for (auto _ : state) {
    std::string s = v[i & 63].to_display_string();
    benchmark::DoNotOptimize(s);
    ++i;
  }
  // set_notation is static and outlasts this run, so it is set back to Scientific for whatever
  // formats next.
  BigInteger::set_notation(BigInteger::Scientific);
  state.SetItemsProcessed(state.iterations());
  // The label compares raw numbers, so it depends on the enum values: 0 and 1 are tested and
  // anything else is labelled ja_short.
  state.SetLabel(notation == 0 ? "scientific" : (notation == 1 ? "en_short" : "ja_short"));
}
BENCHMARK(BM_BigIntegerFormat)->Arg(BigInteger::Scientific)->Arg(BigInteger::EnShort)->Arg(BigInteger::JaShort);

void BM_BigIntegerParse(benchmark::State& state) {
  for (auto _ : state) {
    BigInteger r = BigInteger::from_string("123456.789e42");
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BigIntegerParse);

}  // namespace
}  // namespace game
