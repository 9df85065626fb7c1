// Declaration parsing: one 8-declaration block through parse_css_declarations
// (target: under 10 microseconds a block).
#include <benchmark/benchmark.h>

#include "ui/css/cascade/css_declarations.h"
#include "ui/css/values/css_length.h"

namespace {

// Times the CSS value parsers on fixed text, one run turning a whole block into a UIStyle and the
// other parsing a single length.
constexpr const char* kBlock =
    "width: calc(100% - 32px); padding: 8px 16px; margin: 0 auto; display: flex; "
    "flex: 1 1 0%; color: rgba(255, 255, 255, 0.9); border: 1px solid #334455; font-size: 1.25rem";

void BM_ParseDeclarationBlock(benchmark::State& state) {
  for (auto _ : state) {
    game::UIStyle style = game::parse_css_declarations(kBlock);
    benchmark::DoNotOptimize(style);
  }
}
BENCHMARK(BM_ParseDeclarationBlock);

void BM_ParseLength(benchmark::State& state) {
  for (auto _ : state) {
    // The middle argument is a sum of two units, so the parser must handle an expression nested
    // inside the function.
    auto l = game::parse_css_length_text("clamp(12px, 2vw + 1rem, 48px)");
    benchmark::DoNotOptimize(l);
  }
}
BENCHMARK(BM_ParseLength);

}  // namespace
