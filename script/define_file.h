// The define file: what the scenario and the screens look up by name. Its
// source (nx_define.txt) compiles into tagged records, scrambled into
// nx_define.dat; every start reads those records back into the tables here.
// The script compiler uses the macros and the system-parts names; the
// machine, the animation overlay, the CG gallery and the flow chart use the
// rest at run time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>

#include "engine/archive/scrambler.h"
#include "engine/core/binary_stream.h"
#include "engine/core/string.h"
#include "engine/core/tokenizer.h"
#include "runtime/anime_block.h"
#include "script/no_case.h"

class AnimeOverlay;
class Surface;
class ScenarioProgram;

// Parameter types of a macro, as the define source gives them by letter.
enum MacroParamType : int32_t {
  kParamEnd = -1,
  kParamLocalFlag = 62,   // F
  kParamGlobalFlag = 63,  // G
  kParamNumber = 65,      // a bare number
  kParamVariable = 68,    // S
  kParamText = 69,        // T
};

struct MacroParam {
  int32_t type = kParamEnd;
  uint16_t number = 0;  // the flag or string variable that receives the argument
};

constexpr int kMacroParamSlots = 20;
constexpr int kMaxMacroParams = 15;
constexpr int kMacroNameBytes = 200;

struct MacroDefinition {
  char name[kMacroNameBytes] = {};
  MacroParam params[kMacroParamSlots];  // ends at the first kParamEnd
};

struct FlowNode {
  int32_t kind;
  int32_t id;
  int32_t x;
  int32_t y;
  uint8_t unset[16];
  uint8_t used;
  uint8_t pad[3];
};
static_assert(sizeof(FlowNode) == 36);
static_assert(offsetof(FlowNode, used) == 32);

constexpr int kDefineTextBytes = 400;

struct FlowText {
  char text_a[kDefineTextBytes];
  char text_b[kDefineTextBytes];
  uint8_t used;
};
static_assert(sizeof(FlowText) == 801);

struct RecollectionText {
  char text_a[kDefineTextBytes];
  char text_b[kDefineTextBytes];
};

struct SceneTestCell {
  uint8_t used;
  int32_t value_minus_one;
  int32_t d;
  int32_t value;
};

constexpr int kSceneTestCells = 120;

struct SceneTestLine {
  uint8_t used;
  SceneTestCell cells[kSceneTestCells];
};

// Record tags of nx_define.dat.
enum DefineTag : int32_t {
  kTagCgName = 2,
  kTagMepachi = 3,
  kTagMepachiTime = 4,
  kTagDebugCgList = 5,
  kTagKutiAnime = 6,
  kTagKutiGroup = 7,
  kTagFullGroup = 8,
  kTagFullAnime = 9,
  kTagLanguage = 10,
  kTagFlowXY = 11,
  kTagFlowText = 12,
  kTagAlias = 13,
  kTagMemoryText = 14,
  kTagSceneTest = 16,
  kTagSystemMessage = 18,
};

// The large tables, held on the heap (about 9 MB).
struct DefineFileData {
  static constexpr int kBlocks = 300;
  static constexpr int kMouthGroups = 20;
  static constexpr int kFullGroups = 500;
  static constexpr int kMembers = 50;
  static constexpr int kMemberBytes = 260;
  static constexpr int kMouthGroupNameBytes = 120;
  static constexpr int kFullGroupNameBytes = 260;
  static constexpr int kRecollectionTexts = 100;
  static constexpr int kSystemMessages = 10;
  static constexpr int kSystemMessageBytes = 270;
  static constexpr int kSceneTestA = 20;
  static constexpr int kSceneTestB = 30;
  static constexpr int kFlowNodes = 500;
  static constexpr int kFlowTexts = 500;

  AnimeBlock mepachi[kBlocks];
  AnimeBlock kuti[kBlocks];
  int32_t kuti_member_counts[kMouthGroups];
  char kuti_members[kMouthGroups][kMembers][kMemberBytes];
  char kuti_group_names[kMouthGroups][kMouthGroupNameBytes];
  AnimeBlock full[kBlocks];
  char full_members[kFullGroups][kMembers][kMemberBytes];
  char full_group_names[kFullGroups][kFullGroupNameBytes];
  int32_t full_member_counts[kFullGroups];
  RecollectionText recollections[kRecollectionTexts];
  char system_messages[kSystemMessages][kSystemMessageBytes];
  SceneTestLine scene_test[kSceneTestA][kSceneTestB];
  FlowNode flow_nodes[kFlowNodes];
  FlowText flow_texts[kFlowTexts];
};

class DefineFile : public AnimeTable {
 public:
  static constexpr int kMaxCgs = 600;
  static constexpr int kMaxBlocks = DefineFileData::kBlocks;
  static constexpr int kMouthGroups = DefineFileData::kMouthGroups;
  static constexpr int kFullGroups = DefineFileData::kFullGroups;
  static constexpr int kMaxMembers = DefineFileData::kMembers;
  static constexpr int kMemberBytes = DefineFileData::kMemberBytes;
  static constexpr int kMouthGroupNameBytes = DefineFileData::kMouthGroupNameBytes;
  static constexpr int kFullGroupNameBytes = DefineFileData::kFullGroupNameBytes;
  static constexpr int kRecollectionTexts = DefineFileData::kRecollectionTexts;
  static constexpr int kTextBytes = kDefineTextBytes;
  static constexpr int kSystemMessages = DefineFileData::kSystemMessages;
  static constexpr int kSystemMessageBytes = DefineFileData::kSystemMessageBytes;
  static constexpr int kSceneTestA = DefineFileData::kSceneTestA;
  static constexpr int kSceneTestB = DefineFileData::kSceneTestB;
  static constexpr int kSceneTestC = kSceneTestCells;
  static constexpr int kMaxFlowNodes = DefineFileData::kFlowNodes;
  static constexpr int kFlowTextFirstId = 500;
  static constexpr int kFlowTexts = DefineFileData::kFlowTexts;
  static constexpr int kMaxMacros = 200;
  static constexpr int kMaxSystemParts = 300;
  static constexpr int kSystemPartsNameBytes = 260;
  static constexpr uint32_t kStreamBytes = 3000000;
  static constexpr int kTokenBytes = 1000;

  // The scenario program holds the alias table the define aliases join and
  // the compile log the define compiler writes to.
  explicit DefineFile(ScenarioProgram& program);
  virtual ~DefineFile();
  DefineFile(const DefineFile&) = delete;
  DefineFile& operator=(const DefineFile&) = delete;

  // Reads (and by the run mode compiles) program folder + name: 1 go on, 0
  // end the program. Run modes 2 and 3 compile the source when it opens (a
  // failed compile gives 0); 4 compiles it and gives 0; then the compiled
  // file is read. A missing or damaged file leaves the tables empty.
  [[nodiscard]] int Load(const char* name, int run_mode);
  // The source is open in SourceReader(). 1 when nx_define.dat was written
  // (in the scenario program's output folder); 0 writes nothing.
  [[nodiscard]] int Compile();
  // The records of the record stream into the tables. Records whose indices
  // fall outside the tables are skipped; a record cut off by the end of the
  // data ends the reading.
  void Parse();

  ScriptTokenizer& SourceReader() { return source_; }
  BinaryStream& RecordStream() { return records_; }

  // Index 0..599 of the first CG name equal to name (without regard to
  // case), -1 when none.
  int FindCgIndex(const char* name) const;
  // The first eye-blink / mouth block of that picture, or null.
  const AnimeBlock* FindMepachi(const char* picture) const override;
  const AnimeBlock* FindKuti(const char* picture) const override;
  const AnimeBlock* FindKutiInGroup(const char* group, const char* picture) const override;
  // The first full block of that group with that index within it, or null.
  const AnimeBlock* FindFullAnime(int index, const char* group) const override;
  int32_t* MepachiTimeValues() override { return mepachi_time_; }
  // 1 when a system-parts name equals name without regard to case.
  int IsSystemPartsFile(const char* name) const;
  // The first macro of that name (without regard to case), or null.
  const MacroDefinition* FindMacro(const char* name) const;

  // The overlay the animation starts below drive; the program binds it.
  // Unbound, they do nothing.
  void BindOverlay(AnimeOverlay* overlay) { overlay_ = overlay; }
  // At a message line with a speaker: the mouths stop, then the speaker's
  // mouth group starts on the character slots showing its pictures and on
  // the background when it is one of them.
  void StartSpeakerAnime(const char* speaker);
  // When the background is composed: the full animations stop, then those of
  // the group named by the picture start, animation i in overlay entry i.
  void StartLayerAnime(const char* name, Surface* surface);

  // A macro from its name and parameter tokens: F/f, G/g, S/s, T/t with the
  // number after the letter, any other token a number (type 65). At most 15
  // parameters are kept. 1, or 0 when the table is full.
  int AddMacro(const char* name, std::span<const char* const> params);
  // 1, or 0 when the table is full.
  int AddSystemPartsFile(const char* name);

  // The tables.
  int CgCount() const { return cg_count_; }
  const char* CgName(int i) const;
  const int32_t* CgCategories() const { return cg_categories_; }
  int MepachiCount() const { return mepachi_count_; }
  const AnimeBlock& Mepachi(int i) const { return t_->mepachi[i]; }
  const int32_t* MepachiTime() const { return mepachi_time_; }
  int DebugCgList() const { return debug_cg_list_; }
  int KutiCount() const { return kuti_count_; }
  const AnimeBlock& Kuti(int i) const { return t_->kuti[i]; }
  int KutiGroup() const { return kuti_group_; }
  const char* KutiGroupName(int g) const { return t_->kuti_group_names[g]; }
  int KutiMemberCount(int g) const { return t_->kuti_member_counts[g]; }
  const char* KutiMember(int g, int m) const { return t_->kuti_members[g][m]; }
  int FullCount() const { return full_count_; }
  const AnimeBlock& Full(int i) const { return t_->full[i]; }
  int FullGroup() const { return full_group_; }
  const char* FullGroupName(int g) const { return t_->full_group_names[g]; }
  int FullMemberCount(int g) const { return t_->full_member_counts[g]; }
  const char* FullMember(int g, int m) const { return t_->full_members[g][m]; }
  int Language() const { return language_; }
  int RecollectionCount() const { return recollection_count_; }
  const RecollectionText& Recollection(int n) const { return t_->recollections[n]; }
  // System message n (0..9) with "@g" as CR LF; "" outside the table.
  const char* SystemMessage(int n) const;
  int FlowNodeCount() const { return flow_node_count_; }
  const FlowNode& Flow(int i) const { return t_->flow_nodes[i]; }
  // The texts of node id 500..999, or null.
  const FlowText* FlowTextOf(int id) const;
  const SceneTestLine& SceneTest(int a, int b) const { return t_->scene_test[a][b]; }
  int MacroCount() const { return macro_count_; }
  const MacroDefinition& Macro(int i) const { return macros_[i]; }
  int SystemPartsCount() const { return system_parts_count_; }
  const char* SystemParts(int i) const { return system_parts_[i]; }
  // 1 once this start compiled the define source.
  int CompiledThisStart() const { return compiled_; }

 private:
  // Compiling. Each check logs what it refuses, with the define line.
  bool ReadToken(char (&token)[kTokenBytes]);
  uint32_t ReadNumber();
  // The last token fits a field of n bytes (terminator included).
  bool Fits(const char* token, size_t n);
  bool InRange(const char* keyword, uint32_t n, int first, int last);
  bool HasRoom(const char* keyword, int used, int capacity);
  void LogWithLine(std::string message);
  void CompileMacroEntry();
  bool WriteOutput();

  ScenarioProgram& program_;
  AnimeOverlay* overlay_ = nullptr;
  ScriptTokenizer source_;
  BinaryStream records_;
  FileScrambler scrambler_;

  std::unique_ptr<DefineFileData> t_;
  String cg_names_[kMaxCgs];
  int32_t cg_categories_[kMaxCgs] = {};
  int32_t cg_count_ = 0;
  int32_t mepachi_count_ = 0;
  int32_t recollection_count_ = 0;
  int32_t mepachi_time_[3] = {};
  int32_t debug_cg_list_ = 0;
  int32_t kuti_count_ = 0;
  int32_t kuti_group_ = 0;
  int32_t full_group_ = 0;
  int32_t full_count_ = 0;
  int32_t language_ = 0;
  int32_t flow_node_count_ = 0;

  MacroDefinition macros_[kMaxMacros];
  int32_t macro_count_ = 0;
  char system_parts_[kMaxSystemParts][kSystemPartsNameBytes] = {};
  int32_t system_parts_count_ = 0;
  // Name -> first macro of that name, without regard to case.
  std::unordered_map<std::string, int, NoCaseHash, NoCaseEqual> macro_index_;
  NoCaseFilter macro_filter_;
  int32_t compiled_ = 0;
  bool token_cut_ = false;  // the last token read did not fit its buffer
};
