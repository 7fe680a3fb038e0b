// A scenario compile in a temporary folder: the source is written as CP932
// with CRLF line ends from UTF-8 text, the outputs are read back and the
// compiled file unscrambled.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/archive/scrambler.h"
#include "engine/core/memory_file.h"
#include "platform/disc.h"
#include "platform/encoding.h"
#include "platform/fake/fake_display.h"
#include "platform/fake/fake_message_box.h"
#include "platform/fake/fake_window.h"
#include "platform/files.h"
#include "platform/window.h"
#include "runtime/game_app.h"
#include "runtime/input_state.h"
#include "runtime/save_slots.h"
#include "runtime/system_data.h"
#include "script/define_file.h"
#include "script/scenario_program.h"
#include "script/vm_host.h"
#include "tests/support/scoped_install.h"
#include "tests/support/temp_dir.h"

// Bytes from hex digits; spaces are ignored: Hex("26 3E 0100").
inline std::string Hex(const std::string& digits) {
  std::string out;
  int nibble = -1;
  for (char c : digits) {
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10
            : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (v < 0) continue;
    if (nibble < 0) {
      nibble = v;
    } else {
      out += static_cast<char>(nibble * 16 + v);
      nibble = -1;
    }
  }
  return out;
}

inline std::string Sjis(const std::string& utf8) { return plat::ToCp932(utf8); }

// Four little-endian bytes.
inline std::string Le32(int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
  return s;
}

class CompileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_boxes_ = &plat::MessageBoxes();
    plat::SetMessageBoxes(&boxes_);
    old_folder_ = plat::ProgramFolder();
    plat::SetProgramFolder(dir_.Path());
    setenv(plat::kDataDiscVariable, (dir_.Path() + "no-disc").c_str(), 1);
    std::filesystem::create_directory(dir_.File("cg"));
    ASSERT_EQ(app_->Init(nullptr, nullptr, "", 1), 1);
    MakeProgram();
    program_->SetOutputFolder(dir_.Path().c_str());
  }
  // A fresh program at the same address.
  void MakeProgram() { program_.emplace(*app_, define_, system_, *saves_, input_, host_); }
  void TearDown() override {
    program_.reset();
    app_.reset();
    unsetenv(plat::kDataDiscVariable);
    plat::SetProgramFolder(old_folder_);
    plat::SetMessageBoxes(old_boxes_);
  }

  // Writes the source (UTF-8, "\n" becoming CRLF) and compiles it.
  int Compile(const std::string& utf8_source) {
    std::string crlf;
    for (char c : utf8_source) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    return CompileBytes(Sjis(crlf));
  }
  int CompileBytes(const std::string& bytes) {
    dir_.Write("nx_sce.txt", bytes);
    EXPECT_EQ(program_->SourceReader().Open(dir_.File("nx_sce.txt").c_str()), kOk);
    return program_->Compile();
  }

  bool Exists(const std::string& name) const { return std::filesystem::exists(dir_.File(name)); }
  std::string Read(const std::string& name) const { return dir_.Read(name); }

  // The unscrambled content of nx_sce.dat.
  std::string Content() const {
    const std::string blob = dir_.Read("nx_sce.dat");
    Scrambler s;
    std::string out(blob.size() >= Scrambler::kHeaderSize ? blob.size() - Scrambler::kHeaderSize : 0,
                    '\0');
    uint32_t n = 0;
    EXPECT_EQ(s.Decode(blob.data(), static_cast<uint32_t>(blob.size()), out.data(),
                       static_cast<uint32_t>(out.size()), &n),
              kOk);
    out.resize(n);
    return out;
  }
  static int32_t At(const std::string& bytes, size_t i) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<uint8_t>(bytes.at(i + k));
    return static_cast<int32_t>(v);
  }
  // The instructions: from offset 12 up to the label table.
  std::string Code() const {
    const std::string c = Content();
    if (c.size() < 12) return {};
    return c.substr(12, static_cast<size_t>(At(c, 0)) - 12);
  }
  // The code without its final end opcode.
  std::string Body() const {
    std::string code = Code();
    if (!code.empty() && code.back() == 1) code.pop_back();
    return code;
  }
  // The log as UTF-8.
  std::string LogText() const { return Exists("compile.log") ? plat::ToUtf8(Read("compile.log")) : ""; }

  // Loads the written file back into the program's tables.
  void LoadWritten() {
    const std::string content = Content();
    BinaryStream& code = program_->CodeStream();
    code.Allocate(static_cast<uint32_t>(content.size()));
    std::memcpy(code.Data(), content.data(), content.size());
    ASSERT_EQ(program_->LoadTables(), 1);
  }

  TempDir dir_;
  plat::fake::FakeMessageBoxes boxes_;
  std::string old_folder_;
  plat::MessageBoxService* old_boxes_ = nullptr;  // the test main's fakes
  std::unique_ptr<GameApp> app_ = std::make_unique<GameApp>();
  // What the machine runs on.
  SystemData system_;
  std::unique_ptr<SaveSlots> saves_ = std::make_unique<SaveSlots>();
  InputState input_{*app_};
  VmHost host_;
  // Re-made in place by tests that want a fresh compiler: the define file
  // keeps finding it at the same address.
  std::optional<ScenarioProgram> program_{std::in_place, *app_, define_, system_, *saves_, input_,
                                          host_};
  DefineFile define_{*program_};
};

// The same with the game's 1024 x 768 window on the fake display, and the
// program writing into the program folder, as the game has it.
class WindowedCompileTest : public CompileTest {
 protected:
  void SetUp() override {
    CompileTest::SetUp();
    ASSERT_TRUE(plat::RegisterWindowClass(app_->Caption().Data(), &DefaultProc));
    window_ = plat::CreateMainWindow(app_->Caption().Data(), app_->Caption().Data(), 1024, 768);
    ASSERT_NE(window_, nullptr);
    ASSERT_EQ(app_->InitDisplay(window_, 1024, 768), 1);
    program_->SetOutputFolder("");
  }
  void TearDown() override {
    program_->ReleaseData();
    app_->ReleaseResources();
    if (window_) plat::DestroyMainWindow(window_);
    CompileTest::TearDown();
  }
  static intptr_t DefaultProc(plat::Window* w, uint32_t m, uintptr_t wp, intptr_t lp) {
    return plat::DefWindowProc(w, m, wp, lp);
  }

  plat::fake::FakeDisplay display_;
  plat::fake::FakeWindowSystem windows_;
  ScopedInstall<plat::DisplayBackend*> display_scope_{&plat::SetDisplay, &display_};
  ScopedInstall<plat::WindowBackend*> windows_scope_{&plat::SetWindowBackend, &windows_};
  plat::Window* window_ = nullptr;
};
