// The interpreter on small programs (loops, function and method calls, property reads
// and writes, string building, array work), each also written in JavaScript in
// programs.js. After the benchmarks the same programs run under `node --jitless`
// and the ratio interpreter / node is printed for each: one run gives both.
#include "Assembler.h"
#include "FakeHost.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

using namespace scripttest;

namespace {

// Registers as a compiler lays out a function's locals; flags suppress this,
// arguments and super as Flash's compiler does when they are unused.
const char* kLoop = R"(
  function2 run(1:n) regs=4 flags=0x2A00 {
    push 0
    storeregister 2
    storeregister 3
    pop
  top:
    push r:2, r:1
    less2
    not
    if done
    push r:3, r:2, 7
    modulo
    add2
    storeregister 3
    pop
    push r:2
    increment
    storeregister 2
    pop
    jump top
  done:
    push r:3
    return
  }
  push 1000000, 1, "run"
  callfunction
  pop
)";

const char* kCalls = R"(
  constants "add", "run"
  function2 add(1:a, 2:b) regs=3 flags=0x2A00 {
    push r:1, r:2
    add2
    return
  }
  function2 run(1:n) regs=4 flags=0x2A00 {
    push 0
    storeregister 2
    storeregister 3
    pop
  top:
    push r:2, r:1
    less2
    not
    if done
    push r:2, r:3, 2, c:0
    callfunction
    storeregister 3
    pop
    push r:2
    increment
    storeregister 2
    pop
    jump top
  done:
    push r:3
    return
  }
  push 200000, 1, c:1
  callfunction
  pop
)";

// The same calls as methods of an object: the path most compiled class code takes.
const char* kMethods = R"(
  constants "add", "run"
  function2 add(1:a, 2:b) regs=3 flags=0x2A00 {
    push r:1, r:2
    add2
    return
  }
  function2 run(1:n) regs=5 flags=0x2A00 {
    push c:0, c:0
    getvariable
    push 1
    initobject
    storeregister 4
    pop
    push 0
    storeregister 2
    storeregister 3
    pop
  top:
    push r:2, r:1
    less2
    not
    if done
    push r:2, r:3, 2, r:4, c:0
    callmethod
    storeregister 3
    pop
    push r:2
    increment
    storeregister 2
    pop
    jump top
  done:
    push r:3
    return
  }
  push 200000, 1, c:1
  callfunction
  pop
)";

const char* kProperties = R"(
  constants "x", "y", "run"
  function2 run(1:n) regs=4 flags=0x2A00 {
    push c:0, 0, c:1, 0, 2
    initobject
    storeregister 3
    pop
    push 0
    storeregister 2
    pop
  top:
    push r:2, r:1
    less2
    not
    if done
    push r:3, c:0, r:3, c:0
    getmember
    push 1
    add2
    setmember
    push r:3, c:1, r:3, c:0
    getmember
    push 2
    multiply
    setmember
    push r:2
    increment
    storeregister 2
    pop
    jump top
  done:
    push r:3, c:1
    getmember
    return
  }
  push 300000, 1, c:2
  callfunction
  pop
)";

const char* kStrings = R"(
  constants "ab", "length", "", "run"
  function2 run(1:n) regs=5 flags=0x2A00 {
    push c:2
    storeregister 3
    pop
    push 0
    storeregister 2
    storeregister 4
    pop
  top:
    push r:2, r:1
    less2
    not
    if done
    push r:3, c:0
    add2
    storeregister 3
    push c:1
    getmember
    push 1000
    greater
    not
    if next
    push r:4, r:3, c:1
    getmember
    add2
    storeregister 4
    pop
    push c:2
    storeregister 3
    pop
  next:
    push r:2
    increment
    storeregister 2
    pop
    jump top
  done:
    push r:4
    return
  }
  push 100000, 1, c:3
  callfunction
  pop
)";

const char* kArrays = R"(
  constants "run"
  function2 run(1:n) regs=5 flags=0x2A00 {
    push 0
    initarray
    storeregister 3
    pop
    push 0
    storeregister 2
    pop
  fill:
    push r:2, r:1
    less2
    not
    if summed
    push r:3, r:2, r:2, 2
    multiply
    setmember
    push r:2
    increment
    storeregister 2
    pop
    jump fill
  summed:
    push 0
    storeregister 2
    storeregister 4
    pop
  sum:
    push r:2, r:1
    less2
    not
    if done
    push r:4, r:3, r:2
    getmember
    add2
    storeregister 4
    pop
    push r:2
    increment
    storeregister 2
    pop
    jump sum
  done:
    push r:4
    return
  }
  push 200000, 1, c:0
  callfunction
  pop
)";

void RunProgram(benchmark::State& state, const char* text) {
  TFakeStage stage;
  TScriptEngine engine(stage);
  engine.SetBudget(UINT64_MAX);
  auto bytes = Assemble(text, 8);
  auto block = engine.Compile(bytes.data(), bytes.size(), 8);
  for (auto _ : state) engine.RunActions(stage.FRoot, *block);
  if (!stage.FDiagnostics.empty()) state.SkipWithError(stage.FDiagnostics[0].c_str());
}

void BM_Loop(benchmark::State& s) { RunProgram(s, kLoop); }
void BM_Calls(benchmark::State& s) { RunProgram(s, kCalls); }
void BM_Methods(benchmark::State& s) { RunProgram(s, kMethods); }
void BM_Properties(benchmark::State& s) { RunProgram(s, kProperties); }
void BM_Strings(benchmark::State& s) { RunProgram(s, kStrings); }
void BM_Arrays(benchmark::State& s) { RunProgram(s, kArrays); }

BENCHMARK(BM_Loop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Calls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Methods)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Properties)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Strings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Arrays)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration in milliseconds for the comparison.
class TRecordingReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> FMs;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      if (!r.error_occurred) FMs[r.benchmark_name().substr(3)] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TRecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::FILE* node = popen("node --jitless " KAVRIN_BENCH_PROGRAMS_JS " 2>/dev/null", "r");
  if (!node) return 0;
  std::map<std::string, double> nodeMs;
  char name[64];
  double ms;
  while (std::fscanf(node, "%63s %lf", name, &ms) == 2) nodeMs[name] = ms;
  pclose(node);
  if (nodeMs.empty()) {
    std::printf("node --jitless did not run; no comparison\n");
    return 0;
  }
  std::printf("\n%-12s %12s %12s %8s\n", "program", "script ms", "node ms", "ratio");
  for (auto& [n, mine] : reporter.FMs) {
    auto it = nodeMs.find(n);
    if (it == nodeMs.end()) continue;
    std::printf("%-12s %12.3f %12.3f %7.2fx\n", n.c_str(), mine, it->second, mine / it->second);
  }
  return 0;
}
