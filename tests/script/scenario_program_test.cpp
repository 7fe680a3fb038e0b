// The scenario program's loader by run mode on the fake display: what it
// compiles, what it refuses to play, the scene's surfaces, the debug line map
// and source lines, restarting and releasing.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "platform/fake/fake_display.h"
#include "platform/fake/fake_window.h"
#include "platform/window.h"
#include "runtime/screen.h"
#include "script/debug_windows.h"
#include "tests/script/compile_fixture.h"
#include "tests/support/scoped_install.h"

namespace {

// Reads one 32-bit pixel, taking a row to be exactly Width() pixels long. The canvas must already
// have its bits, and x and y must lie inside it. The value is copied out before ReleaseBits ends
// the access that GetBits began.
int32_t Pixel(Canvas* c, int x, int y) {
  const auto* bits = static_cast<const uint32_t*>(c->GetBits());
  const int32_t v = static_cast<int32_t>(bits[y * c->Width() + x]);
  c->ReleaseBits();
  return v;
}

// Tests put nx_sce.txt or nx_sce.dat into the temporary folder and then call Load with a run mode.
// Sources are written here as UTF-8 and stored as Shift-JIS. Compiled contents go through the
// Scrambler, because Load refuses a plain one.
class ScenarioLoad : public WindowedCompileTest {
 protected:
  void WriteSource(const std::string& utf8) { dir_.Write("nx_sce.txt", Sjis(utf8)); }
  // nx_sce.dat from a content, scrambled.
  void WriteCompiled(const std::string& content) {
    Scrambler s;
    // The scrambled form is longer than the content by its header, so the buffer has to hold both.
    std::string blob(content.size() + Scrambler::kHeaderSize, '\0');
    uint32_t n = 0;
    ASSERT_EQ(s.Encode(content.data(), static_cast<uint32_t>(content.size()), blob.data(),
                       static_cast<uint32_t>(blob.size()), &n),
              kOk);
    dir_.Write("nx_sce.dat", blob);
  }
};

// The smallest content that loads: 15 bytes, with one code byte at 12, an empty label table at 13
// and an empty text table at 14.
const std::string kEmpty = Hex("0D000000 0E000000 00000000 01 00 00");

TEST_F(ScenarioLoad, RunModeThreeCompilesIntoTheProgramFolderAndPlaysIt) {
  WriteSource("$ top\r\nSS \"saved\"\r\nGoto top\r\n");
  // One call both compiles and loads: the label and text checked below come from the nx_sce.dat it
  // has just written.
  ASSERT_EQ(program_->Load("nx_sce", 3), 1);
  EXPECT_TRUE(Exists("nx_sce.dat"));
  EXPECT_TRUE(Exists("modebug.bin"));
  ASSERT_EQ(program_->LabelCount(), 1);
  EXPECT_EQ(program_->LabelName(0), "top");
  ASSERT_EQ(program_->TextCount(), 1);
  EXPECT_EQ(program_->TextAt(0), "saved");
  EXPECT_EQ(program_->DebugMode(), 0);
  // Mode 3 writes modebug.bin but does not read it back, so the line map stays empty.
  EXPECT_EQ(program_->LineMapCount(), 0);
}

TEST_F(ScenarioLoad, CompileRunsThatEndTheProgram) {
  struct Case {
    const char* what;
    int mode;
    const char* source;  // null: no nx_sce.txt
    bool writes;
  } cases[] = {
      {"mode 2 compiles and ends", 2, "SkipStop", true},
      {"mode 2 without a source ends", 2, nullptr, false},
      {"mode 2 with a failed compile ends", 2, "if f1 == 1", false},
      {"mode 3 with a missing endif ends", 3, "if f1 == 1\r\nSkipStop", false},
      {"mode 3 with a missing label ends", 3, "Goto nowhere", true},
  };
  // A result of 0 means that the program should end, not that the compile failed: mode 2 returns
  // it after a good compile too. The last column tells these apart. A missing endif leaves no
  // nx_sce.dat, while a missing label still leaves one although Load returns 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeProgram();
    // Files left by the case before would make the Exists check below pass or fail for the wrong
    // reason.
    std::filesystem::remove(dir_.File("nx_sce.dat"));
    std::filesystem::remove(dir_.File("nx_sce.txt"));
    if (c.source) WriteSource(c.source);
    EXPECT_EQ(program_->Load("nx_sce", c.mode), 0);
    EXPECT_EQ(Exists("nx_sce.dat"), c.writes);
    EXPECT_EQ(program_->ScreenSurface(), nullptr);
  }
}

TEST_F(ScenarioLoad, CompiledFilesThatCannotBePlayed) {
  std::string cut_blob;
  {
    WriteCompiled(kEmpty);
    // With a 20-byte header and 15 bytes of content, 30 bytes keep the header and the first 10
    // content bytes.
    cut_blob = Read("nx_sce.dat").substr(0, 30);
  }
  // The table must be filled before the loop starts, since two of its entries are cut from the
  // nx_sce.dat on disk and the loop's first pass deletes that file.
  struct Case {
    const char* what;
    std::string bytes;  // as on disk
  } cases[] = {
      {"missing", ""},
      {"not scrambled", kEmpty},
      {"19 bytes", std::string(19, '\0')},
      {"only the header", Read("nx_sce.dat").substr(0, 20)},
      {"cut", cut_blob},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeProgram();
    std::filesystem::remove(dir_.File("nx_sce.dat"));
    // Empty bytes mean that no file is written, which is the "missing" case.
    if (!c.bytes.empty()) dir_.Write("nx_sce.dat", c.bytes);
    EXPECT_EQ(program_->Load("nx_sce", 0), 0);
    EXPECT_EQ(program_->ScreenSurface(), nullptr);
  }
  // Table offsets outside the content.
  for (const std::string& content :
       {Hex("0D000000 0F000000 00000000 01 00 00"), Hex("0B000000 0E000000 00000000 01 00 00"),
        Hex("0D000000 FFFFFFFF 00000000 01 00 00")}) {
    MakeProgram();
    // These are scrambled properly, so the refusal comes from the offsets alone: 15 is one past
    // the last byte, 11 falls inside the 12-byte header, and FFFFFFFF is -1. Load is stricter here
    // than LoadTables, which accepts bad offsets and reports empty tables.
    WriteCompiled(content);
    EXPECT_EQ(program_->Load("nx_sce", 0), 0);
  }
}

TEST_F(ScenarioLoad, AnyOtherRunModeReadsTheInstalledFile) {
  // The compiled file holds the text "t" and the source beside it "other", so the text read back
  // shows which of the two was used.
  WriteCompiled(Hex("0D000000 0E000000 00000000 01 00") + "t" + Hex("00 00"));
  // A source beside it is not compiled.
  WriteSource("SS other");
  for (int mode : {0, 4, 9, -1}) {
    SCOPED_TRACE(mode);
    MakeProgram();
    ASSERT_EQ(program_->Load("nx_sce", mode), 1);
    ASSERT_EQ(program_->TextCount(), 1);
    EXPECT_EQ(program_->TextAt(0), "t");
  }
  EXPECT_EQ(program_->Load(nullptr, 0), 0);
}

TEST_F(ScenarioLoad, TheSceneSurfacesAreMadeBlackAndReleased) {
  WriteCompiled(kEmpty);
  DisplayDevice* device = app_->Device();
  // Surfaces register with the device, so this count is the baseline that ReleaseData has to
  // return to.
  const int before = device->RegisteredCount();
  ASSERT_EQ(program_->Load("nx_sce", 0), 1);
  for (Canvas* c : {program_->ScreenSurface(), program_->SceneCopy(), program_->BackgroundSurface()}) {
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Width(), 1024);
    EXPECT_EQ(c->Height(), 768);
    // The mask drops the top byte, so only the colour has to be black. The last pixel is read
    // because it also shows that the surface reaches its full size.
    EXPECT_EQ(Pixel(c, 1023, 767) & 0xFFFFFF, 0);
  }
  for (int i = 0; i < ScenarioProgram::kCharacterSlots; ++i) {
    EXPECT_NE(program_->CharacterSurface(i), nullptr);
    EXPECT_NE(program_->PictureSlot(i), nullptr);
  }
  const TextLayoutState& free_text = program_->FreeTextState();
  EXPECT_EQ(free_text.font.font.height, 20);
  EXPECT_EQ(free_text.font.font.width, 10);
  // The face name is held in Shift-JIS and is converted for the comparison.
  EXPECT_EQ(plat::ToUtf8(free_text.font.font.face_name), "ＭＳ ゴシック");
  EXPECT_EQ(free_text.font.text_colour, 0xFFFFFFu);
  EXPECT_EQ(free_text.font.shadow_colour, 0u);
  EXPECT_EQ(free_text.font.shadow, 1);
  EXPECT_EQ(free_text.font.thicken, 1);
  EXPECT_NE(program_->FreeText().GetSurface(), nullptr);
  EXPECT_GT(device->RegisteredCount(), before + 42);

  program_->ReleaseData();
  EXPECT_EQ(device->RegisteredCount(), before);
  EXPECT_EQ(program_->ScreenSurface(), nullptr);
  EXPECT_EQ(program_->TextCount(), 0);
  // Releasing twice is harmless; so is a device that went first.
  program_->ReleaseData();
  ASSERT_EQ(program_->Load("nx_sce", 0), 1);
  app_->ReleaseResources();
  program_->ReleaseData();
  EXPECT_EQ(program_->ScreenSurface(), nullptr);
}

TEST_F(ScenarioLoad, RestartPutsTheSlotsInTheirPlacesAndSeeksToTheStart) {
  WriteCompiled(kEmpty);
  ASSERT_EQ(program_->Load("nx_sce", 0), 1);
  // Slot 3 gets a real surface and slot 12 a picture name and a position, so that Restart has
  // something to clear both among the ten placed slots and beyond them.
  ASSERT_EQ(program_->CharacterSurface(3)->Create(16, 16), kOk);
  program_->Slot(3).unused[0] = 7;
  std::strcpy(program_->Slot(12).picture, "girl");
  program_->Slot(12).x = 5;
  // Any position other than 12 will do, so that the final check shows Restart moving the stream.
  program_->Seek(14);
  program_->Restart();
  // The first ten slots have fixed places, all at y 300. Slots from 10 on go to 0, 0, which is why
  // slot 12 loses its x of 5.
  const int32_t xs[10] = {200, 400, 600, 200, 400, 200, 400, 600, 200, 400};
  for (int i = 0; i < ScenarioProgram::kCharacterSlots; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(program_->Slot(i).x, i < 10 ? xs[i] : 0);
    EXPECT_EQ(program_->Slot(i).y, i < 10 ? 300 : 0);
    EXPECT_EQ(program_->Slot(i).picture[0], 0);
    EXPECT_EQ(program_->Slot(i).unused[0], 0);
  }
  // The canvas object stays in its slot; Restart releases just its bits.
  EXPECT_EQ(program_->CharacterSurface(3)->GetBits(), nullptr);
  EXPECT_EQ(program_->CodeStream().Tell(), 12u);
}

TEST_F(ScenarioLoad, ReplayModeSeekAndTheLink) {
  // The calls go through the interface and the results are mostly read from the program itself,
  // which shows that both work on the same state.
  ScenarioLink& link = *program_;
  EXPECT_EQ(link.ReplayMode(), 0);
  link.SetReplayMode(2);
  EXPECT_EQ(link.ReplayMode(), 2);
  EXPECT_EQ(program_->MemoryListIndex(), 0);
  WriteCompiled(kEmpty);
  ASSERT_EQ(program_->Load("nx_sce", 0), 1);
  link.Seek(13);
  EXPECT_EQ(program_->CodeStream().Tell(), 13u);
  // A negative position is clamped to 0, which is before the code. Restart is what goes back to
  // the first instruction at 12.
  link.Seek(-4);
  EXPECT_EQ(program_->CodeStream().Tell(), 0u);
  link.Restart();
  EXPECT_EQ(program_->CodeStream().Tell(), 12u);
  EXPECT_EQ(program_->Slot(2).x, 600);
  ASSERT_EQ(program_->AddAlias("money", "f12"), kAliasAdded);
  String out;
  // Names are matched without regard to case, and a name that is no alias comes back unchanged, so
  // callers can pass flag names such as f3 straight through.
  link.ResolveAlias("MONEY", &out);
  EXPECT_STREQ(out.Data(), "f12");
  link.ResolveAlias("f3", &out);
  EXPECT_STREQ(out.Data(), "f3");
  // A text that has not been set is an empty string, not null.
  EXPECT_STREQ(link.SystemText(7), "");
  EXPECT_STREQ(link.SystemText(11), "");
  // Control ids are consecutive: 1211 plus the index, so index 25 gives 1236.
  EXPECT_EQ(program_->ViewControlId(0), 1211);
  EXPECT_EQ(program_->ViewControlId(25), 1236);
}

TEST_F(ScenarioLoad, DebugModeKeepsTheSourceLinesByTheirNumbers) {
  // 30 lines, LF only, with blank lines and one CRLF line.
  std::string source;
  for (int i = 1; i <= 30; ++i) {
    if (i % 7 == 0) {
      source += "\n";
    } else if (i == 15) {
      source += "SS \"line 15\"\r\n";
    } else {
      source += "SkipStop\n";
    }
  }
  dir_.Write("nx_sce.txt", source);
  // Compiling in mode 3 puts the compiled file and the line map in the folder, but leaves debug
  // mode off.
  ASSERT_EQ(program_->Load("nx_sce", 3), 1);
  EXPECT_EQ(program_->DebugMode(), 0);
  for (int mode : {1, 5, 6}) {
    SCOPED_TRACE(mode);
    MakeProgram();
    ASSERT_EQ(program_->Load("nx_sce", mode), 1);
    EXPECT_EQ(program_->DebugMode(), 1);
    EXPECT_STREQ(program_->SourceLine(15), "15 SS \"line 15\"");
    EXPECT_STREQ(program_->SourceLine(1), "1 SkipStop");
    EXPECT_STREQ(program_->SourceLine(16), "16 SkipStop");
    EXPECT_EQ(program_->SourceLine(14), nullptr);  // blank
    EXPECT_STREQ(program_->SourceLine(30), "30 SkipStop");
    EXPECT_EQ(program_->SourceLine(31), nullptr);
    // One record per opcode: 25 SkipStop, SS, the end.
    EXPECT_EQ(program_->LineMapCount(), 27);
    // A record holds the position after the opcode byte. The first opcode is at 12, so its record
    // says 13.
    EXPECT_EQ(program_->LineMapAt(0).code_offset, 13);
    EXPECT_EQ(program_->LineMapAt(0).line, -1);
  }
}

TEST_F(ScenarioLoad, DebugTablesStopAtTheirLimits) {
  WriteCompiled(kEmpty);
  std::string map;
  // A record is 8 bytes, the code offset and then the line. One more than the limit is written,
  // and the three stray bytes after it must not count as a record.
  for (int i = 0; i < 50001; ++i) map += Le32(13 + i) + Le32(i);
  map += "xyz";  // a part record
  dir_.Write("modebug.bin", map);
  std::string source;
  for (int i = 0; i < 50001; ++i) source += "l\n";
  dir_.Write("nx_sce.txt", source);
  ASSERT_EQ(program_->Load("nx_sce", 5), 1);
  EXPECT_EQ(program_->LineMapCount(), 50000);
  EXPECT_EQ(program_->LineMapAt(49999).line, 49999);
  EXPECT_STREQ(program_->SourceLine(50000), "50000 l");
  EXPECT_EQ(program_->SourceLine(50001), nullptr);
  // Both tables overflow here, yet a single message box appears.
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(plat::ToUtf8(boxes_.boxes[0].caption), "SYSTEM");
  EXPECT_EQ(plat::ToUtf8(boxes_.boxes[0].text),
            "デバッグ用のシナリオを保持する領域の限界を超えました。\r\nプログラマに連絡ください。");
}

TEST_F(ScenarioLoad, LoadingDeletesTheCompileLogInEveryRunMode) {
  WriteCompiled(kEmpty);
  dir_.Write("compile.log", "old");
  // Mode 0 does not compile, so the old log goes as part of loading and not because a new one is
  // written.
  ASSERT_EQ(program_->Load("nx_sce", 0), 1);
  EXPECT_FALSE(Exists("compile.log"));
}

// What the machine tells the flag window.
struct FlagHost : VmHost {
  // Tag and flag number are packed into one int to make comparing easy, which needs numbers below
  // 65536. Flag 75 with tag 0x3E becomes 0x3E << 16 | 75.
  void OnFlagChanged(uint8_t tag, int n) override { changed.push_back(tag << 16 | n); }
  void RefreshFlagWindow(int local) override { refreshes.push_back(local); }
  std::vector<int> changed;
  std::vector<int> refreshes;
};

TEST_F(ScenarioLoad, TheScenarioViewShowsTheLinesAroundTheRunningInstruction) {
  std::string source;
  for (int i = 1; i <= 30; ++i) source += "FlagSet f1 " + std::to_string(i) + "\n";
  WriteSource(source);
  ASSERT_EQ(program_->Load("nx_sce", 3), 1);
  MakeProgram();
  ASSERT_EQ(program_->Load("nx_sce", 5), 1);
  DialogModel dialog;
  ScenarioView view(dialog);
  program_->SetScenarioView(&view);
  program_->Seek(12);
  for (int i = 0; i < 20; ++i) program_->Step(kVmRun);
  EXPECT_EQ(view.Line(12), "20 FlagSet f1 20");
  EXPECT_EQ(view.Line(0), "8 FlagSet f1 8");
  EXPECT_EQ(view.Line(22), "30 FlagSet f1 30");
  EXPECT_EQ(view.Line(23), " ");  // past the source
  EXPECT_EQ(saves_->live.localFlags[1], 20);
}

TEST_F(ScenarioLoad, FlagWritesReachTheFlagWindowOnlyInDebugModes) {
  // Two writes and one check. The check reads f75 without changing it, so two changes are expected
  // in debug mode: tag 0x3E for the f flag and 0x3F for the g flag.
  WriteSource("FlagSet f75 1\nFlagAdd g3 2\nFlagCheck f75 == 1 x\n$ x");
  ASSERT_EQ(program_->Load("nx_sce", 3), 1);
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    FlagHost host;
    // The program is rebuilt around this pass's host. The host dies at the end of the pass, so the
    // program is released and replaced before then.
    program_.emplace(*app_, define_, system_, *saves_, input_, host);
    ASSERT_EQ(program_->Load("nx_sce", mode), 1);
    program_->Seek(12);
    program_->Run(kVmSkipToChoice);
    program_->RefreshFlagWindow();
    if (mode == 1) {
      EXPECT_EQ(host.changed, (std::vector<int>{0x3E << 16 | 75, 0x3F << 16 | 3}));
    } else {
      EXPECT_TRUE(host.changed.empty());
    }
    // Unlike flag changes, the refresh reaches the host in both modes, with 0 in mode 0 and 1 in
    // mode 1.
    EXPECT_EQ(host.refreshes, std::vector<int>{mode});
    program_->ReleaseData();
    MakeProgram();
  }
}

// A screen that only keeps its mode.
class ModeScreen : public Screen {
 public:
  void Reset() override {}
  int Update() override { return 0; }
  int GetMode() override { return mode; }
  void SetMode(int m) override { mode = m; }
  int mode = 0;
};

// Screen 0 is the one kind made here; any other id gets null.
std::unique_ptr<Screen> MakeModeScreen(int id) {
  if (id != 0) return nullptr;
  return std::make_unique<ModeScreen>();
}

struct VoiceHost : VmHost {
  void PlayVoice(const char* name) override { ++voices; }
  int voices = 0;
};

// The factory is installed by a member, so it is in place before SetUp runs. Current() relies on
// that: its cast holds because screen 0 comes from MakeModeScreen.
class MachineFrame : public ScenarioLoad {
 protected:
  ModeScreen& Current() { return *static_cast<ModeScreen*>(app_->GetScreen(0)); }
  ScopedInstall<ScreenFactory> screens_scope_{&GameApp::SetScreenFactory, &MakeModeScreen};
};

TEST_F(MachineFrame, EachStepDispatchesOneMessageAndAKeyEndsSkipping) {
  WriteSource("FlagSet f9 1\nFlagSet f9 2\nw0010001「a」\nFlagSet f9 3");
  ASSERT_EQ(program_->Load("nx_sce", 3), 1);
  VoiceHost host;
  // The first program has written the compiled file. This one plays it in mode 0 with a host that
  // counts voices.
  program_.emplace(*app_, define_, system_, *saves_, input_, host);
  ASSERT_EQ(program_->Load("nx_sce", 0), 1);
  program_->Seek(12);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(plat::PostMessage(window_, plat::kWmApp + 5, 0, 0));
  // Mode 6 is skipping. The checks below watch it stay at 6 until a key is held and then drop to
  // 1.
  Current().mode = 6;
  program_->Step(kVmRun);
  int left = 0;
  plat::Message m;
  // Three messages were posted and the step took one, so two must remain. The bound of 100 keeps a
  // message that never leaves the queue from hanging the test.
  for (int i = 0; i < 100 && plat::PeekMessage(&m); ++i) {
    left += m.message == plat::kWmApp + 5;
    plat::DispatchMessage(m);  // a paint stays pending until it is handled
  }
  EXPECT_EQ(left, 2);
  EXPECT_EQ(Current().mode, 6);  // no key yet

  // Skipping plays no voice; a key held ends the skip after the step.
  program_->Step(kVmRun);
  program_->Step(kVmRun);
  EXPECT_EQ(host.voices, 0);
  plat::SetFocus(window_);
  input_.SetCurrent('A');
  program_->Step(kVmRun);
  EXPECT_EQ(Current().mode, 1);
  // The host is a local variable, so the program that refers to it is released and replaced before
  // the test returns.
  program_->ReleaseData();
  MakeProgram();
}

}  // namespace
