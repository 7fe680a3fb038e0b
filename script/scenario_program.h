// The scenario object: the compiled code and its tables, the scene's
// surfaces and character slots, the alias table, the free-text layout and,
// in the debug run modes, the line map and the source lines. It hosts the
// scenario compiler (source reader, code and line-map streams, label, jump
// and text tables, the block statements' labels, the compile log) and loads
// the scenario by the run mode.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/binary_stream.h"
#include "engine/core/log_file.h"
#include "engine/core/tokenizer.h"
#include "engine/text/text_layout.h"
#include "runtime/scenario_link.h"
#include "script/command_table.h"
#include "script/compiler_texts.h"
#include "script/no_case.h"

class Canvas;
class DefineFile;
class DisplayDevice;
class GameApp;
class InputState;
class SaveSlots;
class ScenarioView;
class Surface;
class SystemData;
class VmHost;
struct GameState;
struct MacroDefinition;

// The machine's modes.
constexpr int kVmRun = 0;
constexpr int kVmScan = 1;
constexpr int kVmSkipToChoice = 4;
// What Step reports besides an opcode: the end of the scenario (opcode 1,
// a jump outside the code, an instruction cut off by the code's end; the
// position stays), a wanted case found by the scan, a step that handed the
// game to a screen.
constexpr int kStepEnd = 1;
constexpr int kStepCaseFound = 202;
constexpr int kStepToScreen = 180;

// Compile's results.
constexpr int kCompileFailed = 0;  // nothing written, or a jump without its label
constexpr int kCompileDone = 1;
// The program ends (exit code 0): nothing was written after the log.
constexpr int kCompileEndsProgram = 2;

// AddAlias's results.
constexpr int kAliasAdded = 1;
constexpr int kAliasTableFull = 0;  // dropped silently
constexpr int kAliasTooLong = -1;   // refused and logged

// One alias: 50 bytes, also the payload of the define file's alias record.
struct AliasEntry {
  char name[40];    // at most 39 bytes and the terminator
  char target[10];  // at most 9 bytes and the terminator
};
static_assert(sizeof(AliasEntry) == 50);

// One "modebug.bin" record.
struct LineMapEntry {
  int32_t code_offset;  // just after the byte written
  int32_t line;         // tokenizer line - 1
};
static_assert(sizeof(LineMapEntry) == 8);

// One character layer: where it stands and the picture it shows.
struct CharacterSlot {
  int32_t x;
  int32_t y;
  int32_t unused[2];
  char picture[260];
};
static_assert(sizeof(CharacterSlot) == 276);
static_assert(offsetof(CharacterSlot, picture) == 16);

struct IfLabelPair {
  char else_label[20];
  char endif_label[20];
};

class ScenarioProgram : public ScenarioLink {
 public:
  static constexpr uint32_t kStreamBytes = 3000000;
  static constexpr int kTokenBytes = 1000;
  static constexpr int kMaxLabels = 3000;
  static constexpr int kMaxJumps = 5000;
  static constexpr int kMaxTexts = 50000;
  static constexpr int kMaxAliases = 200;
  static constexpr int kIfTableSize = 20;  // entry 0 is never used
  static constexpr int kHeaderBytes = 12;
  static constexpr int kCharacterSlots = 20;
  static constexpr int kPictureSlots = 20;
  static constexpr int kMaxLineMap = 50000;
  static constexpr int kMaxSourceLines = 50000;
  static constexpr int kViewControls = 26;
  static constexpr int kFirstViewControl = 1211;
  static constexpr int kSceneWidth = 1024;
  static constexpr int kSceneHeight = 768;

  ScenarioProgram(GameApp& app, DefineFile& define, SystemData& system, SaveSlots& saves,
                  InputState& input, VmHost& host);
  ~ScenarioProgram() override;

  // ---- Loading and the code position -----------------------------------------
  // Compiles (by the run mode) and reads program folder + name: 1 go on
  // playing, 0 end the program. Run mode 2 compiles nx_sce.txt and gives 0;
  // 3 compiles it (a compile that does not give kCompileDone gives 0) and
  // plays it; any other reads nx_sce.dat. A compiled file that is missing,
  // does not unscramble or whose tables lie outside it gives 0. Run modes
  // 1, 5 and 6 also read the line map and the source lines.
  [[nodiscard]] int Load(const char* name, int run_mode);
  // The code position (clamped to the code's end).
  void Seek(int offset) override;
  void SetReplayMode(int value) override;
  // Empty character slots at their default places, back to the first
  // instruction.
  void Restart() override;
  // Tables, surfaces, the free-text layout and the source lines released.
  void ReleaseData();

  // ---- The scene -----------------------------------------------------------------
  // A new background (null: nothing); once it loads, the CG is marked seen
  // and every character slot is emptied.
  void SetBackground(const char* name);
  // No background, no layers, no colour modes.
  void ClearBackground();
  // Slot h (0..19) shows the picture centred on x; keep_position leaves the
  // slot's place as it is.
  void PlaceCharacter(int h, int x, const char* name, int keep_position);
  // Slot h shows the picture at the slot's preset place: that x (0 on failure).
  int32_t LoadCharacter(int h, const char* name);
  // Slot h's picture (left half, masked by its right half) at x on the
  // screen surface.
  int DrawCharacter(int h, int x);
  // Message strip, submenu bar and background on the screen surface.
  void ComposeBackground();
  // Mode 0 strip, 1 dark, 2 light, 3 sepia, 4 mono over the scene's area.
  void ApplyColorMode(Canvas* surface, int mode, uint8_t red, uint8_t green, uint8_t blue);
  // Picture slot n, or the screen surface for 0 and a slot that is not there.
  Canvas* SurfaceByIndex(int n) const;
  void DrawOverlays(Canvas* surface = nullptr);
  // The screen and background filled with the colour and shown. 1.
  int FillScreen(uint8_t red, uint8_t green, uint8_t blue, int fade_ms, int effect);
  // The scene rebuilt from the live game after a load.
  void RestoreLayers() override;
  // The input's hit areas become the scenario's event areas alone.
  void EnableEventAreas() override;
  int EventAreaCount() const { return event_count_; }

  // Folders, Shift_JIS with their separator: the program folder (sources and
  // installed files) and where compiles write (the output folder, else the
  // program folder).
  std::string SourceFolder() const;
  std::string CompiledFolder() const;
  // A line of the compile log (opened first when this run has not yet).
  void LogCompileMessage(const std::string& message) { Log(message); }

  // ---- What the runtime asks (the scenario link) -----------------------------
  int ReplayMode() override { return replay_mode_; }
  // Slices: mode 0 to the next wait, message, choice or screen command;
  // mode 4 to the next choice or program command. Both stop at the end of
  // the scenario. 1.
  int Run(int mode) override;
  // Scans to the marker of case n: 1, the next slice runs that case; 0 when
  // the scenario ends first (the position stays at its end).
  int SeekCase(int n) override;
  int UnreadMessageFlag() override { return unread_message_; }
  void RefreshFlagWindow() override;
  bool AcceptsSavedGame(const GameState& state) override;
  void ResolveAlias(const char* token, String* out) override;
  const char* SystemText(int n) override;

  // ---- State -------------------------------------------------------------------
  int DebugMode() const { return debug_mode_; }
  Canvas* ScreenSurface() const { return screen_; }
  Canvas* SceneCopy() const { return scene_copy_; }
  Canvas* BackgroundSurface() const { return background_; }
  Surface* CharacterSurface(int i) const { return characters_[i]; }
  Canvas* PictureSlot(int i) const { return pictures_[i]; }
  CharacterSlot& Slot(int i) { return slots_[i]; }
  char* BackgroundName() { return background_name_; }
  TextLayout& FreeText() { return free_text_; }
  const TextLayoutState& FreeTextState() const { return free_text_state_; }
  int LineMapCount() const { return static_cast<int>(line_map_table_.size()); }
  const LineMapEntry& LineMapAt(int i) const { return line_map_table_[i]; }
  // The stored text of source line n (1-based): its number, a space and the
  // line; null when none is stored.
  const char* SourceLine(int n) const;
  int ViewControlId(int i) const { return view_ids_[i]; }
  int MemoryListIndex() const { return memory_index_; }
  ScenarioProgram(const ScenarioProgram&) = delete;
  ScenarioProgram& operator=(const ScenarioProgram&) = delete;

  // ---- The virtual machine ------------------------------------------------------
  // Executes the instruction at the code position in mode kVmRun, kVmScan or
  // kVmSkipToChoice and gives its opcode, kStepEnd, kStepCaseFound or
  // kStepToScreen.
  int Step(int mode);
  uint8_t LastOpcode() const { return last_opcode_; }
  // The code's end (the label table's offset, within the content).
  uint32_t CodeEnd() const;
  // Operand readers at the code position.
  uint8_t ReadByte();
  uint16_t ReadUInt16();
  int32_t ReadInt32();
  // Tag 0x3E: reads a number and gives that local flag; 0x3F the global
  // one; null (nothing read) for another tag, null for a number of 800 up.
  int32_t* FlagSlot(uint8_t tag);
  // A tag, then a flag's number (its value; 0 from 800 up) or 4 bytes.
  int32_t ReadValue();
  // An i32 text index: the text, "" for an index outside the table.
  const char* ReadText();
  void MarkMessageRead(int32_t n);
  // "@s" n: string variable n; "@{name}": the variable its alias names;
  // other texts as they are. "" for a variable above 120.
  const char* ResolveStringRef(const char* text);
  // The scenario view of the debug run modes (not owned; null: none).
  void SetScenarioView(ScenarioView* view) { view_ = view; }

  // ---- Compiling ------------------------------------------------------------
  // The source is opened here before Compile.
  ScriptTokenizer& SourceReader() { return source_; }
  // Folder (Shift_JIS, ending in a separator; empty: the program folder)
  // that receives compile.log, nx_sce.dat, nx_define.dat, modebug.bin and
  // alias_name.log.
  void SetOutputFolder(const char* folder);
  const std::string& OutputFolder() const { return output_folder_; }

  // kCompileDone, kCompileFailed or kCompileEndsProgram.
  [[nodiscard]] int Compile();

  // Writers; each reads its own token unless it is handed one.
  void EmitOpcode(uint8_t op);
  // 1. text null: the next token.
  int EmitText(const char* text, int is_picture, int share);
  int EmitValue(const char* token);
  // bare_is_flag 1: flag operand; 0: compare source.
  int EmitFlagOperand(const char* token, int bare_is_flag);
  // variable_only 1: variable operand; 0: variable or text.
  int EmitStringOperand(int variable_only);
  int EmitByteArg();
  int EmitShortArg();
  int EmitIntArg();
  // Logs a numeric token that is not a plain decimal number.
  void CheckNumber(const char* token);
  // 1 for 0..799; otherwise logs the flag-number message and gives 0.
  int CheckFlagNumber(int32_t n);
  int IsFlagOperand(const char* token, int default_value);

  int AddLabel(const char* name);
  int AddJumpRef(const char* name);
  const char* NewSystemLabel();
  int CompileIf();
  int CompileIfNew();
  // 1 when the new-syntax layer compiled the token, 0 to pass it on.
  int CompileNewSyntax(const char* token);

  void OpenCompileLog();
  void AppendLineInfo(std::string& message) const;

  // ---- Aliases ----------------------------------------------------------------
  // kAliasAdded, kAliasTableFull or kAliasTooLong.
  int AddAlias(const char* name, const char* target);
  // The target of the first alias named token (without regard to case), else
  // the token itself.
  const char* ResolveAlias(const char* token) const;
  void WarnAliasDuplicates(const char* name, const char* target);
  void WriteAliasLog() override;
  int AliasCount() const { return alias_count_; }
  const AliasEntry& Alias(int i) const { return aliases_[i]; }

  // ---- The compiled file ----------------------------------------------------
  // The content (after unscrambling) is in the code stream; reads its label
  // and text tables. 1.
  int LoadTables();
  BinaryStream& CodeStream() { return code_; }
  int LabelCount() const { return static_cast<int>(label_names_.size()); }
  const std::string& LabelName(int i) const { return label_names_[i]; }
  int32_t LabelOffset(int i) const { return label_offsets_[i]; }
  int TextCount() const { return static_cast<int>(texts_.size()); }
  const std::string& TextAt(int i) const { return texts_[i]; }

  int CompileLevel() const { return compile_level_; }
  int NewSyntax() const { return new_syntax_; }

 private:
  enum class Stop { kNone, kFailed, kEndProgram };

  // Reading tokens. The token of a too-long read ends the program.
  bool ReadOperand(char (&buffer)[kTokenBytes]);
  bool ReadRaw(char (&buffer)[kTokenBytes]);
  // A number token as ReadInt reads it; check: log one that is not plain.
  bool ReadNumber(int32_t* value, bool check);
  void TooLong(const char* token);
  void Fail() {
    if (stop_ == Stop::kNone) stop_ = Stop::kFailed;
  }
  void EndProgram() { stop_ = Stop::kEndProgram; }
  bool Stopped() const { return stop_ != Stop::kNone; }

  // The compile log.
  void Log(const std::string& message);
  void LogWithLine(std::string message);
  // 「token」を検索してください。　--- tail, with the line.
  void LogToken(const char* token, CompilerText tail);
  void ShowLimitBox(CompilerText text);

  // Operand writers with the checks the machine's layouts need.
  int WriteValue(const char* token, bool must_be_flag);
  int WriteFlagOperand(const char* token, bool bare_is_flag, bool seen_flags_allowed);
  void WriteFlagNumber(const char* token, int32_t n);

  // The token loop's parts.
  void DrawProgress();
  void CompileKeyword(const KeywordRow& row);
  void RunSteps(const ::Step* steps);
  void CompileLabelDirective();
  void CompileAliasDirective();
  void CompileElse();
  void CompileEndif();
  void CompileSelect(bool new_syntax);
  void CompileCase();
  void CompileSelectPrint();
  void CompileFlagCheck(uint8_t base_opcode);
  void CompileF2FCheck();
  void CompileEffect(std::span<const Expansion> expansions, bool new_syntax);
  void CompileMacroCall(const MacroDefinition& macro);
  void CompileMessage(const char* token);
  // The conditional jump of both `if` forms: A, op, B already read.
  int CompileCondition(const char* a, const char* op, const char* b, bool single_equals);
  // Looks ahead for the else or endif of the if just read; 1, 0 when missing.
  int LookAheadIf(int if_line);
  void CompileNewCgMid(bool with_x_and_y);
  void CompileNewFlagPick(const KeywordRow& row);
  void CompileNewJump(const KeywordRow& row);
  void CompileNewDeclined(int32_t which);

  // One instruction on its way through the machine.
  struct VmStep {
    int mode;
    uint32_t at;    // its opcode byte
    uint8_t op;
    uint32_t next;  // the following instruction
    bool moved;     // a jump placed the position
    bool ended;     // the scenario ends here
    int early;      // non-zero: the step reports this, without its tail
  };
  using Handler = void (ScenarioProgram::*)(VmStep&);
  static const std::array<Handler, 256>& Dispatch();
  void UpdateScenarioView(uint32_t after_opcode);
  void StepTail();
  // Flag operands of the arithmetic: a flag tag and its number (true), or
  // another tag and 4 bytes (false).
  bool ReadFlagTarget(uint8_t* tag, int32_t* n);
  int32_t* FlagCell(uint8_t tag, int32_t n);
  void FlagWritten(uint8_t tag, int32_t n);
  void JumpTo(VmStep& s, int32_t target);
  void Call(VmStep& s, int32_t target);
  char* StringVariable(uint32_t n);
  Canvas* Primary() const;

  // Handlers.
  void OpNothing(VmStep& s) {}
  void OpGoto(VmStep& s);
  void OpGosub(VmStep& s);
  void OpReturn(VmStep& s);
  void OpFlagArithmetic(VmStep& s);
  void OpStringSet(VmStep& s);
  void OpStringCopy(VmStep& s);
  void OpFlagCg(VmStep& s);
  void OpFlagCheck(VmStep& s);
  void OpFlagToFlag(VmStep& s);
  void OpFlagToFlagCheck(VmStep& s);
  void OpChoice(VmStep& s);
  void OpCaseMarker(VmStep& s);
  void OpMessage(VmStep& s);
  void OpCgFull(VmStep& s);
  void OpCgFullClear(VmStep& s);
  void OpCgMid(VmStep& s);
  void OpCgMidMove(VmStep& s);
  void OpCgMidClear(VmStep& s);
  void OpEffect(VmStep& s);
  void OpColorFill(VmStep& s);
  void OpColorMode(VmStep& s);
  void OpCgLoad(VmStep& s);
  void OpCgDrawInit(VmStep& s);
  void OpCgRect(VmStep& s);
  void OpCgDraw(VmStep& s);
  void OpCgDrawFrom(VmStep& s);
  void OpMusic(VmStep& s);
  void OpSoundEffect(VmStep& s);
  void OpAmbient(VmStep& s);
  void OpPitch(VmStep& s);
  void OpMovie(VmStep& s);
  void OpMovieControl(VmStep& s);
  void WaitForMovie();
  void OpFlash(VmStep& s);
  void OpEffectPattern(VmStep& s);
  void OpEnvEffect(VmStep& s);
  void OpSleep(VmStep& s);
  void OpScreenCommand(VmStep& s);
  void OpProgram(VmStep& s);
  void SetScreenMode(int mode);
  void OpVideo(VmStep& s);
  void OpSave(VmStep& s);
  void OpEventArea(VmStep& s);
  void OpFlagQuery(VmStep& s);
  void OpSaveQuery(VmStep& s);
  void OpMemoryLoad(VmStep& s);
  void OpAnimeSwitch(VmStep& s);
  void OpFont(VmStep& s);
  void OpWindowSetting(VmStep& s);
  void OpFreeText(VmStep& s);
  void OpTextDrawFlag(VmStep& s);
  void OpRuntimeAlias(VmStep& s);
  // Free text typeset and put on the window picture at x, y, cut to w x h.
  void DrawFreeText(const char* text, int x, int y, int w, int h);
  // The window shows (x, y)-(x + w, y + h) of its picture.
  void PresentArea(int x, int y, int w, int h);
  // A place of TextDrawFlag: a flag's value or the number written there;
  // valid := false for a flag number past the table.
  int32_t ReadPlaceValue(bool* valid);

  // The scene's parts.
  bool Skipping() const;
  void DrawGameFrame(Canvas* target);
  void ResetSlots();
  int32_t BaseY(const char* name, Surface* picture) const;
  void ComposeScene();
  void DrawAllCharacters();
  void AppendLayer(int h);
  void RemoveLayer(int h);
  void RecordSlot(int h, const char* name);

  // Loading.
  bool CreateSurfaces();
  void DestroySurfaces();
  bool TablesInside() const;
  void LoadDebugData(const std::string& source_path);

  // End of a compile.
  void WriteTables();
  void PatchJumps();
  bool SaveOutputs();
  void ReportUnusedPictures();

  GameApp& app_;
  DefineFile& define_;
  SystemData& system_;
  SaveSlots& saves_;
  InputState& input_;
  VmHost& host_;
  ScenarioView* view_ = nullptr;

  ScriptTokenizer source_;
  BinaryStream code_;
  LogFile log_;
  int32_t log_opened_ = 0;
  std::vector<std::string> label_names_;
  std::vector<int32_t> label_offsets_;
  std::vector<std::string> jump_names_;
  std::vector<int32_t> jump_offsets_;
  std::vector<std::string> texts_;
  // Text -> first index; the keys view the texts, which never move.
  std::unordered_map<std::string_view, int32_t> text_index_;
  AliasEntry aliases_[kMaxAliases] = {};
  int32_t alias_count_ = 0;
  // Name -> first alias of that name, without regard to case.
  std::unordered_map<std::string, int32_t, NoCaseHash, NoCaseEqual> alias_index_;
  NoCaseFilter alias_filter_;
  std::vector<int32_t> used_pictures_;
  int32_t compile_level_ = 3;
  int32_t new_syntax_ = 0;
  int32_t case_counter_ = 0;
  char system_label_[20] = {};
  char select_start_label_[20] = {};
  char select_end_label_[20] = {};
  int32_t system_label_counter_ = 0;
  IfLabelPair if_table_[kIfTableSize] = {};
  int32_t if_depth_ = 0;
  BinaryStream line_map_;

  std::string output_folder_;
  int32_t message_counter_ = 0;
  uint8_t missing_label_ = 0;
  bool in_select_ = false;
  Stop stop_ = Stop::kNone;
  int32_t progress_line_ = -1;

  int32_t debug_mode_ = 0;
  TextLayout free_text_;
  TextLayoutState free_text_state_{};
  // Where TextOutDefault and TextDrawDefault put the free text.
  struct FreeTextArea {
    int32_t x, y, w, h;
  };
  FreeTextArea free_text_area_{};
  int32_t wanted_case_ = 0;
  int32_t unread_message_ = 0;
  uint8_t last_opcode_ = 0;
  bool restarting_ = false;  // Program 1 runs the new start
  // The clickable areas of an event: x, y, w, h, hit-area id, an unused value.
  struct EventArea {
    int32_t x, y, w, h, id, extra;
  };
  static constexpr int kMaxEventAreas = 20;
  EventArea event_areas_[kMaxEventAreas] = {};
  int32_t event_count_ = 0;
  uint8_t replay_mode_ = 0;
  int32_t memory_wrap_ = 0;
  // The scene's surfaces and the device that made them.
  DisplayDevice* surfaces_device_ = nullptr;
  Canvas* screen_ = nullptr;
  Canvas* scene_copy_ = nullptr;
  Canvas* background_ = nullptr;
  Surface* characters_[kCharacterSlots] = {};
  CharacterSlot slots_[kCharacterSlots] = {};
  char background_name_[260] = {};
  Canvas* pictures_[kPictureSlots] = {};
  static constexpr int kMemoryListSize = 15;
  int32_t memory_list_[kMemoryListSize] = {};
  int32_t memory_index_ = 0;
  std::vector<LineMapEntry> line_map_table_;
  BinaryStream line_map_reader_;
  Tokenizer source_line_reader_;
  std::vector<std::string> source_lines_;  // entry n - 1 holds line n
  int32_t view_ids_[kViewControls] = {};
};
