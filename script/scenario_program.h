// The scenario object: the compiled code and its tables, the scene's
// surfaces and character slots, the alias table, the free-text layout and,
// in the debug run modes, the line map and the source lines. It hosts the
// scenario compiler (source reader, code and line-map streams, label, jump
// and text tables, the block statements' labels, the compile log) and loads
// the scenario by the run mode.
#pragma once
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
class Surface;
struct MacroDefinition;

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

  ScenarioProgram(GameApp& app, DefineFile& define);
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

  // Folders, Shift_JIS with their separator: the program folder (sources and
  // installed files) and where compiles write (the output folder, else the
  // program folder).
  std::string SourceFolder() const;
  std::string CompiledFolder() const;
  // A line of the compile log (opened first when this run has not yet).
  void LogCompileMessage(const std::string& message) { Log(message); }

  // ---- What the runtime asks (the scenario link) -----------------------------
  int ReplayMode() override { return replay_mode_; }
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
  void RunSteps(const Step* steps);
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
  int32_t wanted_case_ = 0;
  int32_t unread_message_ = 0;
  uint8_t last_opcode_ = 0;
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
  int32_t memory_list_[15] = {};
  int32_t memory_index_ = 0;
  std::vector<LineMapEntry> line_map_table_;
  BinaryStream line_map_reader_;
  Tokenizer source_line_reader_;
  std::vector<std::string> source_lines_;  // entry n - 1 holds line n
  int32_t view_ids_[kViewControls] = {};
};
