// Compiles a scenario source into nx_sce.dat and modebug.bin (after the
// game's define file), prints the compile log's messages, and lists a
// compiled file's instructions.
//
//   compile_scenario SOURCE [--data DIR] [--out DIR] [--list]
//
// --data: the game folder whose cg folder holds the pictures and whose
// define file is read first (its nx_define.txt compiled into --out, as a
// compile run of the game does, else its nx_define.dat read; default: the
// current folder). --out: where the outputs and compile.log go (default:
// the current folder). --list: print the compiled file's instructions; a
// SOURCE that is already a compiled file is listed without compiling.
//
// Exit code 0 only when the compile succeeded; 1 when it failed (also when
// the error is one that ends the game's compile run), 2 for a usage error.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/archive/scrambler.h"
#include "engine/core/memory_file.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "runtime/game_app.h"
#include "script/code_listing.h"
#include "script/compiler_texts.h"
#include "script/script_objects.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: compile_scenario SOURCE [--data DIR] [--out DIR] [--list]\n");
  return 2;
}

std::string AsFolder(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

// The file's bytes, or false.
bool ReadWhole(const std::string& sjis_path, MemoryFile& file) {
  return file.LoadFromFile(sjis_path.c_str(), 0) == kOk;
}

bool IsCompiled(MemoryFile& file) {
  return file.Size() >= Scrambler::kHeaderSize && file.Data()[0] == 0 && file.Data()[1] == 0 &&
         file.Data()[2] == 0 && file.Data()[3] == 1;
}

int List(MemoryFile& blob) {
  MemoryFile content;
  FileScrambler scrambler;
  if (scrambler.DecodeFile(&blob, &content) != kOk) {
    std::fprintf(stderr, "compile_scenario: not a compiled scenario\n");
    return 1;
  }
  std::fputs(plat::ToUtf8(ListScenario(content.Data(), content.Size())).c_str(), stdout);
  return 0;
}

// Every message of compile.log, one per line, without the banners.
void PrintLog(const std::string& sjis_path) {
  MemoryFile log;
  if (!ReadWhole(sjis_path, log)) return;
  const std::string text(reinterpret_cast<const char*>(log.Data()), log.Size());
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 2;
    if (line.empty() || line == Text(CompilerText::kLogStart) ||
        line == Text(CompilerText::kLogEnd)) {
      continue;
    }
    std::fprintf(stderr, "%s\n", plat::ToUtf8(line).c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string source, data = "./", out = "./";
  bool list = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--list") {
      list = true;
    } else if ((arg == "--data" || arg == "--out") && i + 1 < argc) {
      (arg == "--data" ? data : out) = AsFolder(argv[++i]);
    } else if (!arg.empty() && arg[0] != '-' && source.empty()) {
      source = arg;
    } else {
      return Usage();
    }
  }
  if (source.empty()) return Usage();
  const std::string sjis_source = plat::ToCp932(source);
  const std::string sjis_out = plat::ToCp932(out);

  MemoryFile input;
  if (!ReadWhole(sjis_source, input)) {
    std::fprintf(stderr, "compile_scenario: cannot read %s\n", source.c_str());
    return 1;
  }
  if (list && IsCompiled(input)) return List(input);

  plat::SetProgramFolder(plat::ToCp932(data));
  GameApp app;
  app.Init(nullptr, nullptr, "", 1);
  ScriptObjects objects(app);
  ScenarioProgram& program = objects.program;
  program.SetOutputFolder(sjis_out.c_str());
  // The data folder's define file first, as a compile run of the game reads
  // it: compiled when its source is there, else the installed one.
  if (objects.define.Load("nx_define", 2) != 1) {
    PrintLog(sjis_out + "compile.log");
    std::fprintf(stderr, "compile_scenario: the define file did not compile\n");
    return 1;
  }
  PrintLog(sjis_out + "compile.log");
  if (program.SourceReader().Open(sjis_source.c_str()) != kOk) {
    std::fprintf(stderr, "compile_scenario: cannot read %s\n", source.c_str());
    return 1;
  }
  const int result = program.Compile();
  PrintLog(sjis_out + "compile.log");
  if (result != kCompileDone) {
    std::fprintf(stderr, "compile_scenario: the compile failed\n");
    return 1;
  }
  if (list) {
    MemoryFile blob;
    if (!ReadWhole(sjis_out + "nx_sce.dat", blob)) return 1;
    return List(blob);
  }
  return 0;
}
