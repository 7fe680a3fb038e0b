// Compiling a generated 100,000-line scenario (messages, flags, ifs,
// selects, macro calls, pictures) into nx_sce.dat and modebug.bin, beside
// only tokenizing the same source with the same tokenizer.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCH=ON
//   ninja -C build/bench compile_bench && build/bench/bench/compile_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/core/tokenizer.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "runtime/game_app.h"
#include "script/define_file.h"
#include "script/scenario_program.h"

namespace {

// A synthetic script is built once, written to a temporary folder and shared by two benchmarks.
// Scenario makes the text, Rig owns the folder and the file, and TheRig creates that Rig on first
// use, before either timed loop starts. BM_Compile runs a fresh ScenarioProgram per iteration,
// while BM_TokenizeOnly just reads tokens. RatioReporter collects both times as they are reported
// and prints their quotient after the last run.
constexpr int kLines = 100000;
constexpr int kChapters = 600;  // each with an if/else, a choice and a macro call

// A scenario of exactly kLines lines, CP932 with CRLF. Its tables stay
// within the compiler's limits: 2,401 labels, 3,000 jumps, about 30,000 texts.
std::string Scenario() {
  const std::string speakers[] = {"先生", "美咲", "健太", "店主"};
  std::vector<std::string> lines;
  lines.reserve(kLines);
  lines.push_back("// generated");
  lines.push_back("Alias money f12");
  int message = 0;
  // Integer division gives 99,996 / 600 = 166 lines a chapter. With the two opening lines that
  // makes 99,602, so the padding loop after the chapters adds 396 lines before the macro.
  const int body = (kLines - 2 - 2) / kChapters;  // lines per chapter; the macro's 2 at the end
  for (int c = 0; c < kChapters; ++c) {
    const size_t start = lines.size();
    lines.push_back("CF bg" + std::to_string(c % 30));
    lines.push_back("FlagSet f" + std::to_string(c % 700) + " " + std::to_string(c));
    lines.push_back("if f" + std::to_string(c % 700) + " >= 3");
    lines.push_back("@!（独り言" + std::to_string(c % 100) + "）");
    lines.push_back("else");
    lines.push_back("FlagAdd money 10");
    lines.push_back("endif");
    lines.push_back("Select");
    lines.push_back("case はい");
    lines.push_back("break");
    lines.push_back("case いいえ");
    lines.push_back("break");
    lines.push_back("endselect");
    lines.push_back("Walk f3 g4 s5 \"道" + std::to_string(c % 50) + "\"");
    // The chapter's fixed part is 14 lines, so this loop adds 152. If more chapters brought body
    // below 14, the fixed parts alone would overrun the exact line total.
    while (lines.size() - start < static_cast<size_t>(body)) {
      // Counts on across chapters, up to 91,199, so message numbers repeat only after 15,000
      // steps.
      const int m = message++;
      const std::string text = "「今日は" + std::to_string(m % 15000) + "番目の話だよ。」";
      switch (m % 8) {
        case 0: {
          char voice[16];
          std::snprintf(voice, sizeof voice, "w%07d", m);
          lines.push_back(voice + speakers[m % 4] + text);
          break;
        }
        case 3: lines.push_back("FlagAdd f" + std::to_string(m % 700) + " 1"); break;
        case 5: lines.push_back("Sleep " + std::to_string(100 + m % 900)); break;
        default: lines.push_back(speakers[m % 4] + text); break;
      }
    }
  }
  while (lines.size() < static_cast<size_t>(kLines - 2)) lines.push_back("「終わり」");
  lines.push_back("Macro Walk");
  lines.push_back("Return");
  std::string utf8;
  for (const std::string& l : lines) utf8 += l + "\r\n";
  return plat::ToCp932(utf8);
}

struct Rig {
  std::string folder;
  std::string source_path;
  size_t source_bytes = 0;
  Rig() {
    // mkdtemp replaces the Xs in place, so this must be a writable array, not a pointer to a
    // literal.
    char templ[] = "/tmp/compile-bench-XXXXXX";
    folder = std::string(mkdtemp(templ)) + "/";
    std::filesystem::create_directory(folder + "cg");
    source_path = folder + "nx_sce.txt";
    const std::string source = Scenario();
    source_bytes = source.size();
    // The temporary stream closes at the end of this statement, so the whole source is written out
    // before a benchmark opens it.
    std::ofstream(source_path, std::ios::binary) << source;
    plat::SetProgramFolder(folder);
  }
  ~Rig() { std::filesystem::remove_all(folder); }
};

Rig& TheRig() {
  static Rig rig;
  return rig;
}

void BM_Compile(benchmark::State& state) {
  Rig& rig = TheRig();
  GameApp app;
  app.Init(nullptr, nullptr, "", 1);
  DefineFile define;
  // Four parameters, to line up with the four arguments of each chapter's Walk call.
  const char* const params[] = {"f10", "g20", "s3", "T4"};
  define.AddMacro("Walk", params);
  for (auto _ : state) {
    // Construction, opening and destruction are all inside the timed loop, so they count towards
    // the compile time.
    ScenarioProgram program(app, define);
    program.SetOutputFolder(rig.folder.c_str());
    program.SourceReader().Open(rig.source_path.c_str());
    if (program.Compile() != kCompileDone) {
      state.SkipWithError("the scenario did not compile");
      return;
    }
  }
  // The library multiplies this by the iterations and divides by the measured time: 50 ms per
  // iteration would show as 2,000,000 lines/s.
  state.counters["lines/s"] =
      benchmark::Counter(kLines, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Compile)->Unit(benchmark::kMillisecond);

// The reference: the same tokenizer reading every token of the same file.
void BM_TokenizeOnly(benchmark::State& state) {
  Rig& rig = TheRig();
  char token[ScenarioProgram::kTokenBytes];
  for (auto _ : state) {
    ScriptTokenizer source;
    source.Open(rig.source_path.c_str());
    size_t tokens = 0;
    while (source.ReadTokenLimited(token, sizeof token, sizeof token) == kOk) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  state.counters["lines/s"] =
      benchmark::Counter(kLines, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TokenizeOnly)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.iterations > 0) ns_[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // A benchmark left out by a filter reads as 0 here, and the check below then drops the ratio
    // line.
    const double ours = ns_["BM_Compile"], ref = ns_["BM_TokenizeOnly"];
    if (ours > 0 && ref > 0) {
      std::printf("compile of %d lines: %.1f ms; tokenizing alone: %.1f ms; ratio %.2fx\n", kLines,
                  ours, ref, ours / ref);
    }
  }

 private:
  // Times by benchmark name, in each benchmark's own unit, which is milliseconds for both. A
  // repeated run overwrites the earlier one.
  std::map<std::string, double> ns_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
