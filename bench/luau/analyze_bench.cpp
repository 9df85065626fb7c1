// The analyser on a generated project: 50 scripts of 200 lines each (10,000
// lines) against engine definitions of the engine's size and shapes, as
// tavric-luau-analyze checks it in one run.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "luau/analyze/checker.h"
#include "luau/analyze/environment.h"
#include "luau/analyze/project.h"

namespace {

// 120 classes in a parent chain of ten, 20 members each, and a table block.
std::string engine_defs() {
  std::string s = "-- AUTO-GENERATED stand-in for the engine definitions\n\n";
  for (int c = 0; c < 120; ++c) {
    std::string name = "Class" + std::to_string(c);
    s += "declare class " + name;
    // Every tenth class starts a new chain, which gives 12 chains of ten. Class15 extends Class14,
    // while Class20 has no parent. A parent is always declared before its child.
    if (c % 10) s += " extends Class" + std::to_string(c - 1);
    s += "\n";
    // Member names are the same in all classes, so a lookup such as prop1 finds a member on the
    // class itself before its parents matter.
    for (int m = 0; m < 10; ++m) s += "\tprop" + std::to_string(m) + ": number\n";
    for (int m = 0; m < 10; ++m)
      s += "\tfunction method" + std::to_string(m) + "(self, a: number, b: string?): " + name + "\n";
    s += "end\n\n";
  }
  // The scripts depend on these return types: they read prop1 from the Class1 that Engine.fnN
  // returns and prop2 from the Class2 that Vec2 returns.
  s += "declare Engine: {\n";
  for (int m = 0; m < 40; ++m) s += "\tfn" + std::to_string(m) + ": (x: number) -> Class1,\n";
  s += "}\n\ndeclare Vec2: (x: number, y: number) -> Class2\n";
  return s;
}

// About 200 lines: the shapes of a node script.
std::string script(int file) {
  std::string f = std::to_string(file);
  std::string s = "--!strict\nlocal M = {}\ntype State" + f + " = { hp: number, name: string, target: Class3? }\n";
  // Ten lines per function and 20 functions, plus three header lines and the final return, make
  // 204 lines per script, or 10,200 for 50 scripts.
  for (int i = 0; i < 20; ++i) {
    std::string n = std::to_string(i);
    s += "function M.step" + n + "(self: Class5, dt: number, state: State" + f + "): number\n";
    s += "\tlocal total: number = 0\n";
    s += "\tfor index, item in ipairs({ 1, 2, 3 }) do\n";
    s += "\t\tif item % 2 == 0 then continue end\n";
    s += "\t\ttotal += math.floor(item * dt) + Engine.fn" + std::to_string(i % 40) + "(item).prop1\n";
    s += "\tend\n";
    s += "\tlocal v = Vec2(total, state.hp)\n";
    // The nil argument checks because method3 declares its second parameter as string?. The line
    // also covers string interpolation and a method call on a class instance.
    s += "\tprint(`step {state.name} {total}`, v.prop2, self:method3(1, nil))\n";
    s += "\treturn if total > 0 then total else -total\n";
    s += "end\n";
  }
  // BM_AnalyzeRequiringProject searches for this text to find its insertion point, so the two must
  // change together.
  s += "return M\n";
  return s;
}

void BM_AnalyzeProject(benchmark::State& state) {
  std::string defs = engine_defs();
  std::vector<std::string> files;
  int lines = 0;
  for (int i = 0; i < 50; ++i) {
    files.push_back(script(i));
    // The comparison adds 1 for each newline.
    for (char c : files.back()) lines += c == '\n';
  }
  size_t findings = 0;
  for (auto _ : state) {
    // The environment is rebuilt in each iteration, so loading the definitions for 120 classes is
    // part of the measured time, as in a separate run of the tool.
    game::luau::Environment env;
    game::luau::Finding error;
    if (!env.load_definitions(defs, &error)) {
      state.SkipWithError(error.message.c_str());
      return;
    }
    findings = 0;
    for (const std::string& f : files) findings += game::luau::check_script(f, env).size();
    benchmark::DoNotOptimize(findings);
  }
  // A finding would mean that the scripts and the definitions no longer fit together, and the
  // figure would then include the making of diagnostics. The count is that of the last iteration.
  if (findings != 0) state.SkipWithError("the generated project must check clean");
  state.counters["lines"] = lines;
  // The library multiplies the value by the iterations and divides by the time: 10,200 lines at 20
  // ms per iteration show as 510,000 lines/s.
  state.counters["lines/s"] = benchmark::Counter(double(lines), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AnalyzeProject)->Unit(benchmark::kMillisecond);

// The same project as tavric-luau-analyze walks it, with every odd script
// requiring the one before it and calling its functions, so half of the
// files take their neighbour's module type.
void BM_AnalyzeRequiringProject(benchmark::State& state) {
  std::string defs = engine_defs();
  std::map<std::string, std::string> files;
  std::vector<std::string> order;
  int lines = 0;
  for (int i = 0; i < 50; ++i) {
    std::string text = script(i);
    // Odd scripts require the even one before them, and even scripts require nothing, so 25 files
    // have one dependency each and no chain is longer than one step.
    if (i % 2) {
      std::string head = "--!strict\nlocal Prev = require(\"@domain/mod" + std::to_string(i - 1) + "\")\n";
      // Cuts the script's own first line, since the new head already starts with --!strict and the
      // directive should stay at the top, once.
      text = head + text.substr(text.find('\n') + 1);
      // The call goes before the final return, which must be the last statement of a chunk. The
      // cast to any lets nil stand for the Class5 self, and target can be left out because it is
      // optional. An odd script ends up with 206 lines.
      text.insert(text.rfind("return M"), "local once: number = Prev.step1(nil :: any, 0.5, { hp = 1, name = \"a\" })\n");
    }
    std::string path = "proj/scripts/domain/mod" + std::to_string(i) + ".luau";
    // Counted before the move below empties the string.
    for (char c : text) lines += c == '\n';
    files[path] = std::move(text);
    // Keeps the numeric order, which the map does not: sorted as text, mod10 comes before mod2.
    order.push_back(path);
  }
  size_t findings = 0;
  for (auto _ : state) {
    game::luau::Environment env;
    game::luau::Finding error;
    if (!env.load_definitions(defs, &error)) {
      state.SkipWithError(error.message.c_str());
      return;
    }
    // The project reads its sources through this callback, from memory and not from disk; false
    // means that there is no such file. It holds a reference to files, which must outlive the
    // project. A new project in each iteration keeps module types from being carried over to the
    // next.
    game::luau::Project project(env, [&files](const std::string& path, std::string& text, std::string&) {
      auto it = files.find(path);
      if (it == files.end()) return false;
      text = it->second;
      return true;
    });
    findings = 0;
    for (const std::string& path : order) {
      std::vector<game::luau::Finding> out;
      std::string reason;
      project.check(path, out, reason);
      findings += out.size();
    }
    benchmark::DoNotOptimize(findings);
  }
  if (findings != 0) state.SkipWithError("the generated project must check clean");
  state.counters["lines"] = lines;
  state.counters["lines/s"] = benchmark::Counter(double(lines), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AnalyzeRequiringProject)->Unit(benchmark::kMillisecond);

}  // namespace
