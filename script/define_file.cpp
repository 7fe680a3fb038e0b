/*
 * Turns the define source text into a stream of tagged records, and such a stream into the tables
 * that the lookups search. In run modes 2 to 4 Load has a source that opens compiled by Compile,
 * then scrambled and saved by WriteOutput; except in mode 4 the saved file is read back and handed
 * to Parse, just as an earlier compiled one is. Compile and Parse must agree on the fields of each
 * tag and on their order. Macros and system parts names get no record: apart from the two names
 * the constructor adds, they exist only in a run that compiled the source.
 */
#include "script/define_file.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/memory_file.h"
#include "engine/graphics/canvas.h"
#include "platform/fatal.h"
#include "platform/sjis.h"
#include "runtime/anime_overlay.h"
#include "script/compile_helpers.h"
#include "script/compiler_texts.h"
#include "script/scenario_program.h"

using compile::Is;


namespace {

// Copies text into a field of n bytes, cut on a character boundary.
void CopyField(char* field, size_t n, const char* text) {
  // The strict comparison leaves at least one byte of the field for the zero fill below. With n =
  // 4 and two two-byte characters, the first fits (0 + 2 < 4) and the second does not (2 + 2 < 4
  // fails), so the field holds one character and two zeros.
  size_t len = 0;
  while (text[len] && len + plat::CharLength(text + len) < n) len += plat::CharLength(text + len);
  std::memcpy(field, text, len);
  std::memset(field + len, 0, n - len);
}

// Decimal digits after an optional '-'; numbers past 16 bits stay past 799.
uint16_t ParamNumber(const char* p) {
  bool negative = *p == '-';
  if (negative) ++p;
  uint32_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10u + static_cast<uint32_t>(*p - '0');
    // Capped inside the loop so that a long run of digits cannot wrap round to a small number: the
    // largest step is 65535 * 10 + 9 = 655359, well within 32 bits. "70000" gives 65535.
    if (v > 0xFFFF) v = 0xFFFF;
  }
  // A negative number ends up the same as one that is too large: "-5" gives 65535, while "-0"
  // gives 0.
  return negative && v ? 0xFFFF : static_cast<uint16_t>(v);
}

bool NoCaseEqualText(const char* a, const char* b) { return plat::CompareNoCase(a, b) == 0; }

// "@g" becomes CR LF, stepping over two-byte characters (whose trail byte
// may be '@').
void ExpandLineBreaks(char* text) {
  for (char* p = text; *p; p = const_cast<char*>(plat::NextChar(p))) {
    if (p[0] == '@' && p[1] == 'g') {
      // Two bytes replace two, so the text keeps its length and can be changed in place; the loop
      // then steps over the CR and the LF as ordinary characters.
      p[0] = '\r';
      p[1] = '\n';
    }
  }
}

std::string Range(int first, int last) {
  return std::to_string(first) + "-" + std::to_string(last);
}

}  // namespace

DefineFile::DefineFile(ScenarioProgram& program)
    : program_(program), t_(std::make_unique<DefineFileData>()) {
  // Cells that no record reaches keep -1 in these three fields. Zero would not tell them apart,
  // because a record can hold it.
  for (auto& row : t_->scene_test) {
    for (SceneTestLine& line : row) {
      for (SceneTestCell& cell : line.cells) {
        cell.value_minus_one = -1;
        cell.d = -1;
        cell.value = -1;
      }
    }
  }
  // "." and ".." come with every folder listing.
  AddSystemPartsFile(".");
  AddSystemPartsFile("..");
}

// Defaulted at a point where DefineFileData is a complete type, which the unique_ptr needs in
// order to delete it.
DefineFile::~DefineFile() = default;

// ---- Lookups ----------------------------------------------------------------------

const char* DefineFile::CgName(int i) const {
  if (i < 0 || i >= kMaxCgs || !cg_names_[i].Data()) return "";
  return cg_names_[i].Data();
}

int DefineFile::FindCgIndex(const char* name) const {
  if (!name) return -1;
  // Walks the whole table instead of stopping at the first empty entry, since a refused source
  // line leaves a gap in the indices. Of equal names the lowest index is returned.
  for (int i = 0; i < kMaxCgs; ++i) {
    if (cg_names_[i].Data() && NoCaseEqualText(cg_names_[i].Data(), name)) return i;
  }
  return -1;
}

namespace {

// Goes through all n rows, filled or not, so the test for an empty picture has to come first: an
// empty key would match a row whose name is still empty. When a name is repeated, the first row
// wins.
const AnimeBlock* FindBlock(const AnimeBlock* blocks, int n, const char* picture) {
  if (!picture || !*picture) return nullptr;
  for (int i = 0; i < n; ++i) {
    if (NoCaseEqualText(blocks[i].name, picture)) return &blocks[i];
  }
  return nullptr;
}

}  // namespace

const AnimeBlock* DefineFile::FindMepachi(const char* picture) const {
  return FindBlock(t_->mepachi, kMaxBlocks, picture);
}

const AnimeBlock* DefineFile::FindKuti(const char* picture) const {
  return FindBlock(t_->kuti, kMaxBlocks, picture);
}

const AnimeBlock* DefineFile::FindKutiInGroup(const char* group, const char* picture) const {
  if (!group || !picture || !*picture) return nullptr;
  for (const AnimeBlock& b : t_->kuti) {
    if (NoCaseEqualText(b.name, picture) && NoCaseEqualText(b.group_name, group)) return &b;
  }
  return nullptr;
}

// The index is the animation's place within its group, counted from 0 by Parse as the records
// arrive, and the block's name is the group's name because Compile puts it there. The third
// SetFullAnime under one group is therefore found with index 2.
const AnimeBlock* DefineFile::FindFullAnime(int index, const char* group) const {
  if (!group || !*group) return nullptr;
  for (const AnimeBlock& b : t_->full) {
    if (b.group_index == index && NoCaseEqualText(b.name, group)) return &b;
  }
  return nullptr;
}

void DefineFile::StartSpeakerAnime(const char* speaker) {
  if (!overlay_) return;
  // Comes before the speaker is examined, so a null or empty speaker just stops the mouths that
  // are running.
  overlay_->StopKuti();
  if (!speaker || !*speaker) return;
  const char* background = program_.BackgroundName();
  int running = 0;
  for (int g = 0; g < kMouthGroups; ++g) {
    if (!NoCaseEqualText(t_->kuti_group_names[g], speaker)) continue;
    const int members = std::clamp(t_->kuti_member_counts[g], 0, int(kMaxMembers));
    auto is_member = [&](const char* picture) {
      for (int m = 0; m < members; ++m) {
        if (NoCaseEqualText(t_->kuti_members[g][m], picture)) return true;
      }
      return false;
    };
    for (int slot = 0; slot < ScenarioProgram::kCharacterSlots; ++slot) {
      const CharacterSlot& s = program_.Slot(slot);
      // A slot takes part when its picture is listed in this speaker's group and has a mouth
      // block. A character on screen who belongs to another group fails the member test and is
      // left alone.
      if (!*s.picture || !is_member(s.picture) || !FindKuti(s.picture)) continue;
      overlay_->StartKuti(slot, s.picture, program_.CharacterSurface(slot), s.x);
    }
    for (int m = 0; m < members; ++m) {
      const char* member = t_->kuti_members[g][m];
      if (!*member || !NoCaseEqualText(member, background) || !FindKuti(member)) continue;
      // The counter lives outside the group loop, so if several groups carry the speaker's name
      // the background's mouths go on counting instead of taking number 0 again.
      overlay_->StartSpeakerKuti(running++, member, program_.BackgroundSurface(), 0, speaker);
    }
  }
}

void DefineFile::StartLayerAnime(const char* name, Surface* surface) {
  if (!overlay_) return;
  overlay_->ClearFullAnime();
  if (!name || !*name) return;
  const int blocks = std::clamp(full_count_, 0, int(kMaxBlocks));
  // Entry i takes the group's animation i; later numbers would find none.
  int running = 0;
  for (int g = 0; g < kFullGroups; ++g) {
    if (!NoCaseEqualText(t_->full_group_names[g], name)) continue;
    const int members = std::clamp(t_->full_member_counts[g], 0, int(kMaxMembers));
    for (int m = 0; m < members; ++m) {
      if (!NoCaseEqualText(t_->full_members[g][m], name)) continue;
      // This loop runs once for each matching member, so a group of 3 animations enters it 3 times
      // and makes 9 starts, numbered 0 to 8, unless kFullEntries ends the count earlier.
      for (int b = 0; b < blocks && running < AnimeOverlay::kFullEntries; ++b) {
        if (NoCaseEqualText(t_->full[b].name, name)) {
          overlay_->StartFullAnime(running++, t_->full[b].name, surface, 0);
        }
      }
    }
  }
}

int DefineFile::IsSystemPartsFile(const char* name) const {
  if (!name) return 0;
  for (int i = 0; i < system_parts_count_; ++i) {
    if (NoCaseEqualText(system_parts_[i], name)) return 1;
  }
  return 0;
}

const MacroDefinition* DefineFile::FindMacro(const char* name) const {
  if (!name) return nullptr;
  const std::string_view key(name);
  // A no from the filter is final and spares the index search; a yes still has to be confirmed
  // there. AddMacro must therefore enter each name in both.
  if (!macro_filter_.MayHold(key)) return nullptr;
  auto it = macro_index_.find(key);
  return it == macro_index_.end() ? nullptr : &macros_[it->second];
}

const char* DefineFile::SystemMessage(int n) const {
  return n >= 0 && n < kSystemMessages ? t_->system_messages[n] : "";
}

const FlowText* DefineFile::FlowTextOf(int id) const {
  const int i = id - kFlowTextFirstId;
  return i >= 0 && i < kFlowTexts ? &t_->flow_texts[i] : nullptr;
}

int DefineFile::AddMacro(const char* name, std::span<const char* const> params) {
  // A full table is refused without a message here; CompileMacroEntry asks HasRoom beforehand so
  // that the writer gets one.
  if (macro_count_ >= kMaxMacros) return 0;
  MacroDefinition& m = macros_[macro_count_];
  m = MacroDefinition{};
  CopyField(m.name, sizeof m.name, name ? name : "");
  int n = 0;
  for (const char* token : params) {
    if (n == kMaxMacroParams) break;
    if (!token) continue;
    MacroParam& p = m.params[n++];
    switch (token[0]) {
      case 'F': case 'f': p.type = kParamLocalFlag; break;
      case 'G': case 'g': p.type = kParamGlobalFlag; break;
      case 'S': case 's': p.type = kParamVariable; break;
      case 'T': case 't': p.type = kParamText; break;
      default: p.type = kParamNumber; break;
    }
    // The letter is skipped for the typed forms: "F12" is local flag 12, and "12" is the plain
    // number 12. A token with an unknown letter, such as "X5", counts as a number and gives 0,
    // because the digits are read from the X on.
    p.number = ParamNumber(p.type == kParamNumber ? token : token + 1);
  }
  // With kMaxMacroParams parameters the end mark goes to index kMaxMacroParams, so the array must
  // have one element more than that limit.
  m.params[n].type = kParamEnd;
  // An existing key is left as it is, so a macro defined twice is still found under its first
  // definition, though the second one takes up a row too.
  macro_index_.emplace(m.name, macro_count_);
  macro_filter_.Add(m.name);
  ++macro_count_;
  return 1;
}

int DefineFile::AddSystemPartsFile(const char* name) {
  if (!name || system_parts_count_ >= kMaxSystemParts) return 0;
  CopyField(system_parts_[system_parts_count_], kSystemPartsNameBytes, name);
  ++system_parts_count_;
  return 1;
}

// ---- Loading -----------------------------------------------------------------------

int DefineFile::Load(const char* name, int run_mode) {
  // The result is 0 for a null name, for a failed compile and after a compile in mode 4. A missing
  // or unreadable .dat gives 1, and the tables then keep what they held.
  if (!name) return 0;
  std::string data_folder = program_.SourceFolder();
  if (run_mode >= 2 && run_mode <= 4 &&
      source_.Open((program_.SourceFolder() + name + ".txt").c_str()) == kOk) {
    // Mode 4 only compiles: it returns before the .dat is read, so the record tables are not
    // filled. If the source does not open, modes 2 to 4 fall through to the .dat in the source
    // folder.
    const int compiled = Compile();
    if (run_mode == 4) {
      if (compiled == 1) records_.Free();
      return 0;
    }
    if (compiled != 1) return 0;
    records_.Free();
    // What was just compiled is what this start reads.
    data_folder = program_.CompiledFolder();
  }
  MemoryFile file;
  if (file.LoadFromFile((data_folder + name + ".dat").c_str(), 0) != kOk) return 1;
  // A file that does not unscramble counts as missing.
  if (scrambler_.DecodeFile(&file, &records_) != kOk) {
    records_.Free();
    return 1;
  }
  Parse();
  return 1;
}

void DefineFile::Parse() {
  cg_count_ = 0;
  mepachi_count_ = 0;
  kuti_count_ = 0;
  full_count_ = 0;
  recollection_count_ = 0;
  flow_node_count_ = 0;
  BinaryStream& s = records_;
  if (!s.Data()) return;
  // An overflow left over from earlier use would make cut() true at the first tag and end the
  // reading with nothing loaded.
  s.ClearError();
  s.Seek(0);
  // A record cut off by the end of the data is dropped and ends the reading.
  auto cut = [&s] { return s.HasOverflowed(); };
  std::vector<char> name(32768);
  char text_a[kTextBytes];
  char text_b[kTextBytes];
  while (s.Tell() < s.Size()) {
    // Records carry no length, so each case has to read all the fields that Compile wrote before
    // it may reject the record. Leaving early would make the rest of the fields be taken for tags.
    const int32_t tag = s.ReadInt32();
    if (cut()) break;
    switch (tag) {
      case kTagCgName: {
        const uint32_t index = s.ReadUInt32();
        s.ReadString(name.data(), 32767);
        const int32_t category = s.ReadInt32();
        if (cut()) break;
        if (index >= kMaxCgs) break;
        cg_names_[index].Assign(name.data());
        cg_categories_[index] = category;
        ++cg_count_;
        break;
      }
      case kTagMepachi:
      case kTagKutiAnime:
      case kTagFullAnime: {
        AnimeBlock block;
        // The block is stored as raw memory, so the layout of AnimeBlock is part of the file
        // format: changing its fields makes .dat files compiled before unreadable. The same holds
        // for AliasEntry.
        s.ReadBytes(&block, sizeof block);
        if (cut()) break;
        // The bytes come straight from the file, so both names are ended by force before any
        // string function sees them.
        block.name[sizeof block.name - 1] = 0;
        block.group_name[sizeof block.group_name - 1] = 0;
        if (tag == kTagMepachi) {
          if (mepachi_count_ >= kMaxBlocks) break;
          t_->mepachi[mepachi_count_++] = block;
        } else if (tag == kTagKutiAnime) {
          // The block joins the group named by the last accepted group record, which is why a
          // group record must precede its blocks. Both limits are tested before either count
          // moves, so the member list and the block table stay in step.
          int32_t& members = t_->kuti_member_counts[kuti_group_];
          if (kuti_count_ >= kMaxBlocks || members >= kMaxMembers) break;
          CopyField(t_->kuti_members[kuti_group_][members], kMemberBytes, block.name);
          ++members;
          t_->kuti[kuti_count_++] = block;
        } else {
          int32_t& members = t_->full_member_counts[full_group_];
          if (full_count_ >= kMaxBlocks || members >= kMaxMembers) break;
          CopyField(t_->full_members[full_group_][members], kMemberBytes, block.name);
          // Takes the count before it grows, so the first block of a group gets 0. This replaces
          // whatever group_index the record held and is the number FindFullAnime compares.
          block.group_index = members++;
          t_->full[full_count_++] = block;
        }
        break;
      }
      case kTagMepachiTime: {
        int32_t v[3];
        for (int32_t& x : v) x = s.ReadInt32();
        if (cut()) break;
        std::memcpy(mepachi_time_, v, sizeof v);
        break;
      }
      case kTagDebugCgList:
        debug_cg_list_ = 1;
        break;
      case kTagKutiGroup:
      case kTagFullGroup: {
        const uint32_t n = s.ReadUInt32();
        s.ReadString(name.data(), 32767);
        if (cut()) break;
        if (tag == kTagKutiGroup) {
          if (n >= kMouthGroups) break;
          kuti_group_ = static_cast<int32_t>(n);
          CopyField(t_->kuti_group_names[n], kMouthGroupNameBytes, name.data());
        } else {
          if (n >= kFullGroups) break;
          full_group_ = static_cast<int32_t>(n);
          CopyField(t_->full_group_names[n], kFullGroupNameBytes, name.data());
        }
        break;
      }
      case kTagLanguage: {
        const int32_t n = s.ReadInt32();
        if (!cut()) language_ = n;
        break;
      }
      case kTagFlowXY: {
        int32_t v[4];
        for (int32_t& x : v) x = s.ReadInt32();
        if (cut() || flow_node_count_ >= kMaxFlowNodes) break;
        FlowNode& node = t_->flow_nodes[flow_node_count_++];
        node.kind = v[0];
        node.id = v[1];
        node.x = v[2];
        node.y = v[3];
        node.used = 1;
        break;
      }
      case kTagFlowText:
      case kTagMemoryText: {
        const uint32_t n = s.ReadUInt32();
        s.ReadString(text_a, kTextBytes - 1);
        s.ReadString(text_b, kTextBytes - 1);
        if (cut()) break;
        if (tag == kTagFlowText) {
          if (n < kFlowTextFirstId || n >= kFlowTextFirstId + kFlowTexts) break;
          FlowText& entry = t_->flow_texts[n - kFlowTextFirstId];
          std::memcpy(entry.text_a, text_a, sizeof text_a);
          std::memcpy(entry.text_b, text_b, sizeof text_b);
          entry.used = 1;
        } else {
          if (n >= kRecollectionTexts) break;
          std::memcpy(t_->recollections[n].text_a, text_a, sizeof text_a);
          std::memcpy(t_->recollections[n].text_b, text_b, sizeof text_b);
          ++recollection_count_;
        }
        break;
      }
      case kTagAlias: {
        AliasEntry alias;
        s.ReadBytes(&alias, sizeof alias);
        if (cut()) break;
        alias.name[sizeof alias.name - 1] = 0;
        alias.target[sizeof alias.target - 1] = 0;
        // A start that compiled the define file already holds its aliases.
        if (!compiled_) (void)program_.AddAlias(alias.name, alias.target);
        break;
      }
      case kTagSceneTest: {
        int32_t v[6];
        for (int32_t& x : v) x = s.ReadInt32();
        if (cut()) break;
        // As unsigned numbers, negative indices become huge and fail the same upper limit test.
        // "SceneTest 5 1 2 3 label 7" arrives as 5, 1, 2, 3, a running number and 7: line [1][2],
        // cell 3 gets value 5, value_minus_one 4 and d 7. The running number v[4] is not used.
        const uint32_t a = static_cast<uint32_t>(v[1]), b = static_cast<uint32_t>(v[2]),
                       c = static_cast<uint32_t>(v[3]);
        if (a >= kSceneTestA || b >= kSceneTestB || c >= kSceneTestC) break;
        SceneTestLine& line = t_->scene_test[a][b];
        line.used = 1;
        line.cells[c].used = 1;
        line.cells[c].value_minus_one = v[0] - 1;
        line.cells[c].d = v[5];
        line.cells[c].value = v[0];
        break;
      }
      case kTagSystemMessage: {
        const uint32_t n = s.ReadUInt32();
        char text[kSystemMessageBytes];
        s.ReadString(text, kSystemMessageBytes - 1);
        // Tested before the text is touched, because after a cut read the buffer cannot be relied
        // on.
        if (cut() || n >= kSystemMessages) break;
        ExpandLineBreaks(text);
        std::memcpy(t_->system_messages[n], text, sizeof text);
        break;
      }
      default:
        break;  // nothing further belongs to an unknown tag
    }
    // The breaks inside the switch leave only the switch, so the cut has to be tested once more
    // here to end the loop.
    if (cut()) break;
  }
  s.ClearError();
}

// ---- Compiling ---------------------------------------------------------------------

namespace {

// The parts of a compile that only the compile keeps: the running indices and
// the groups as the source has set them so far.
struct CompileState {
  // These counts follow the limits that Parse applies, so a line that would be dropped silently at
  // loading is refused with a message while compiling.
  uint32_t cg_index = 0;
  int mepachi = 0;
  int kuti = 0;
  int full = 0;
  uint32_t kuti_group = 0;
  uint32_t full_group = 0;
  std::string kuti_group_names[DefineFile::kMouthGroups];
  std::vector<std::string> full_group_names = std::vector<std::string>(DefineFile::kFullGroups);
  int kuti_members[DefineFile::kMouthGroups] = {};
  std::vector<int> full_members = std::vector<int>(DefineFile::kFullGroups);
  int flow_nodes = 0;
  int32_t scene_test_index = 0;
};

}  // namespace

bool DefineFile::ReadToken(char (&token)[kTokenBytes]) {
  // Most handlers ignore the result of ReadToken; clearing the buffer first means that a read
  // which delivers nothing leaves an empty string, not the previous token.
  token[0] = 0;
  const EngineStatus status = source_.ReadTokenLimited(token, kTokenBytes, kTokenBytes);
  // A token too long for the buffer still counts as read, so that compiling goes on. The mark
  // describes the last ReadToken alone, so Fits must be called before the next one.
  token_cut_ = status == kErrOutputSmall;
  return status == kOk || token_cut_;
}

uint32_t DefineFile::ReadNumber() {
  char token[kTokenBytes];
  return source_.ReadUInt(token, sizeof token);
}

void DefineFile::LogWithLine(std::string message) {
  // Uses the reader's present position, so a statement spread over several lines is reported at
  // the line reading has reached, not at its keyword.
  message += "(Line:" + std::to_string(source_.GetLine() + 1) + ")";
  program_.LogCompileMessage(message);
}

bool DefineFile::Fits(const char* token, size_t n) {
  // n includes the terminator: for a field of 200 bytes, 199 pass, and 199 is also the limit the
  // message gives. A token cut by ReadToken fails even if the part that was kept would fit.
  if (!token_cut_ && std::strlen(token) < n) return true;
  LogWithLine(Text(CompilerText::kOpenBracket) + token + Text(CompilerText::kDefineTooLong) +
              std::to_string(n - 1) + Text(CompilerText::kDefineBytesTail));
  return false;
}

bool DefineFile::InRange(const char* keyword, uint32_t n, int first, int last) {
  // Compared unsigned, so first and last must not be negative. The message prints n as signed, so
  // 0xFFFFFFFF is shown to the writer as -1.
  if (n <= static_cast<uint32_t>(last) && n >= static_cast<uint32_t>(first)) return true;
  LogWithLine(Text(CompilerText::kOpenBracket) + keyword + " " +
              std::to_string(static_cast<int32_t>(n)) + Text(CompilerText::kDefineOutOfRange) +
              Range(first, last) + Text(CompilerText::kDefineRangeTail));
  return false;
}

bool DefineFile::HasRoom(const char* keyword, int used, int capacity) {
  if (used < capacity) return true;
  LogWithLine(Text(CompilerText::kOpenBracket) + keyword + Text(CompilerText::kDefineTableFull) +
              std::to_string(capacity) + Text(CompilerText::kDefineCountTail));
  return false;
}

int DefineFile::Compile() {
  compiled_ = 1;
  // The buffer has a fixed size and the writes below are not checked one by one; a single overflow
  // test after the loop covers them all.
  records_.Allocate(kStreamBytes);
  if (!records_.Data()) plat::FatalOutOfMemory();
  records_.ClearError();
  records_.Seek(0);
  BinaryStream& out = records_;
  CompileState st;
  char token[kTokenBytes];
  char name[kTokenBytes];
  char text_a[kTokenBytes];
  char text_b[kTokenBytes];
  auto block_values = [this](AnimeBlock& b, int count) {
    int32_t* order[] = {&b.value1, &b.value2, &b.value3, &b.value4,  &b.value5,
                        &b.value6, &b.value7, &b.value8, &b.value9, &b.value10};
    // Source order is value1 upwards. Mouth and eye blocks fill six and full animations ten;
    // callers start from a zeroed block, so the others stay 0.
    for (int i = 0; i < count; ++i) *order[i] = static_cast<int32_t>(ReadNumber());
  };

  while (ReadToken(token)) {
    if (Is(token, "FCGNS") || Is(token, "FlagCGNameSet")) {
      ReadToken(name);
      const bool name_fits = Fits(name, kTokenBytes);
      const uint32_t category = ReadNumber();
      // The index counts the lines, refused ones too.
      const uint32_t index = st.cg_index++;
      // If the second of three such lines has a name that is cut, indices 0 and 2 are written and
      // 1 stays empty, so the later pictures keep their numbers.
      if (!name_fits || !InRange(token, index, 0, kMaxCgs - 1)) continue;
      out.WriteInt32(kTagCgName);
      out.WriteUInt32(index);
      out.WriteString(name);
      out.WriteUInt32(category);
    } else if (Is(token, "SMPC") || Is(token, "SetMepachi") || Is(token, "SKA") ||
               Is(token, "SetKutiAnime")) {
      const bool mouth = Is(token, "SKA") || Is(token, "SetKutiAnime");
      AnimeBlock block{};
      ReadToken(name);
      const bool name_fits = Fits(name, sizeof block.name);
      block_values(block, 6);
      // Refusal waits until the six numbers are consumed; otherwise the main loop would read them
      // as keywords. The other statements hold back their checks for the same reason.
      if (!name_fits) continue;
      CopyField(block.name, sizeof block.name, name);
      if (mouth) {
        CopyField(block.group_name, sizeof block.group_name,
                  st.kuti_group_names[st.kuti_group].c_str());
        if (!HasRoom(token, st.kuti, kMaxBlocks) ||
            !HasRoom(token, st.kuti_members[st.kuti_group], kMaxMembers)) {
          continue;
        }
        ++st.kuti;
        ++st.kuti_members[st.kuti_group];
      } else {
        if (!HasRoom(token, st.mepachi, kMaxBlocks)) continue;
        ++st.mepachi;
      }
      out.WriteInt32(mouth ? kTagKutiAnime : kTagMepachi);
      out.WriteBytes(&block, sizeof block);
    } else if (Is(token, "SMTIME") || Is(token, "SetMepachiTime")) {
      out.WriteInt32(kTagMepachiTime);
      for (int i = 0; i < 3; ++i) out.WriteUInt32(ReadNumber());
    } else if (Is(token, "DCL") || Is(token, "DebugCgList")) {
      out.WriteInt32(kTagDebugCgList);
    } else if (Is(token, "SetLanguage")) {
      out.WriteInt32(kTagLanguage);
      out.WriteUInt32(ReadNumber());
    } else if (Is(token, "SKG") || Is(token, "SetKutiGroup") || Is(token, "SFG") ||
               Is(token, "SetFullGroup")) {
      const bool mouth = Is(token, "SKG") || Is(token, "SetKutiGroup");
      const uint32_t n = ReadNumber();
      ReadToken(name);
      // A mouth group's name also goes into each of its blocks (200 bytes).
      if (!Fits(name, mouth ? kMouthGroupNameBytes : kFullGroupNameBytes)) continue;
      // A refused group line leaves the previous group current, and since no record is written
      // either, Parse puts the blocks that follow into that same group.
      if (!InRange(token, n, 0, (mouth ? kMouthGroups : kFullGroups) - 1)) continue;
      if (mouth) {
        st.kuti_group = n;
        st.kuti_group_names[n] = name;
      } else {
        st.full_group = n;
        st.full_group_names[n] = name;
      }
      out.WriteInt32(mouth ? kTagKutiGroup : kTagFullGroup);
      out.WriteUInt32(n);
      out.WriteString(name);
    } else if (Is(token, "SFA") || Is(token, "SetFullAnime") || Is(token, "SFAA") ||
               Is(token, "SetFullAnimeAlpha")) {
      const bool alpha = Is(token, "SFAA") || Is(token, "SetFullAnimeAlpha");
      AnimeBlock block{};
      block_values(block, 10);
      if (alpha) {
        block.alpha1 = static_cast<int32_t>(ReadNumber());
        block.alpha2 = static_cast<int32_t>(ReadNumber());
      }
      // Full animations have no name in the source; they take the current group's, so the group
      // line has to come first.
      CopyField(block.name, sizeof block.name, st.full_group_names[st.full_group].c_str());
      if (!HasRoom(token, st.full, kMaxBlocks) ||
          !HasRoom(token, st.full_members[st.full_group], kMaxMembers)) {
        continue;
      }
      ++st.full;
      ++st.full_members[st.full_group];
      out.WriteInt32(kTagFullAnime);
      out.WriteBytes(&block, sizeof block);
    } else if (Is(token, "Alias")) {
      ReadToken(name);
      ReadToken(text_a);
      // The table refuses (and logs) what does not fit its fields.
      if (program_.AddAlias(name, text_a) == kAliasTooLong) continue;
      // Results other than kAliasTooLong still produce a record, because a later start that does
      // not compile gets its aliases from the records alone.
      AliasEntry entry{};
      CopyField(entry.name, sizeof entry.name, name);
      CopyField(entry.target, sizeof entry.target, text_a);
      out.WriteInt32(kTagAlias);
      out.WriteBytes(&entry, sizeof entry);
      program_.WarnAliasDuplicates(name, text_a);
    } else if (Is(token, "SceneTest")) {
      uint32_t v[4];
      for (uint32_t& x : v) x = ReadNumber();
      ReadToken(name);  // a label, read and not kept
      const uint32_t d = ReadNumber();
      if (!InRange(token, v[1], 0, kSceneTestA - 1) || !InRange(token, v[2], 0, kSceneTestB - 1) ||
          !InRange(token, v[3], 0, kSceneTestC - 1)) {
        continue;
      }
      out.WriteInt32(kTagSceneTest);
      for (uint32_t x : v) out.WriteUInt32(x);
      // Counts only the lines that are written, unlike the picture index above, which also counts
      // refused ones.
      out.WriteInt32(st.scene_test_index++);
      out.WriteUInt32(d);
    } else if (Is(token, "MemoryText") || Is(token, "FlowTextSet")) {
      const bool flow = Is(token, "FlowTextSet");
      const uint32_t n = ReadNumber();
      ReadToken(text_a);
      // Has to be decided before text_b is read, since that read overwrites the mark for a cut
      // token.
      const bool a_fits = Fits(text_a, kTextBytes);
      ReadToken(text_b);
      const bool b_fits = Fits(text_b, kTextBytes);
      if (!a_fits || !b_fits) continue;
      if (flow ? !InRange(token, n, kFlowTextFirstId, kFlowTextFirstId + kFlowTexts - 1)
               : !InRange(token, n, 0, kRecollectionTexts - 1)) {
        continue;
      }
      out.WriteInt32(flow ? kTagFlowText : kTagMemoryText);
      out.WriteUInt32(n);
      out.WriteString(text_a);
      out.WriteString(text_b);
    } else if (Is(token, "SystemPartsFile")) {
      ReadToken(name);
      if (!Fits(name, kSystemPartsNameBytes)) continue;
      // AddSystemPartsFile refuses without a word when the table is full, so the limit is tested
      // here, where it can be logged.
      if (!HasRoom(token, system_parts_count_, kMaxSystemParts)) continue;
      AddSystemPartsFile(name);
    } else if (Is(token, "SystemMessage")) {
      const uint32_t n = ReadNumber();
      ReadToken(text_a);
      if (!Fits(text_a, kSystemMessageBytes) || !InRange(token, n, 0, kSystemMessages - 1)) {
        continue;
      }
      out.WriteInt32(kTagSystemMessage);
      out.WriteUInt32(n);
      out.WriteString(text_a);
    } else if (Is(token, "FlowXYSet")) {
      uint32_t v[4];
      for (uint32_t& x : v) x = ReadNumber();
      if (!HasRoom(token, st.flow_nodes, kMaxFlowNodes)) continue;
      ++st.flow_nodes;
      out.WriteInt32(kTagFlowXY);
      for (uint32_t x : v) out.WriteUInt32(x);
    } else if (Is(token, "MacroEntry") || Is(token, "MEnt")) {
      CompileMacroEntry();
    }
    // Any other token is skipped.
  }

  // A stream that ran over is incomplete, so nothing is saved and an existing .dat stays as it
  // was.
  if (out.HasOverflowed()) {
    LogWithLine(Text(CompilerText::kDefineTooLarge));
    records_.Free();
    return 0;
  }
  return WriteOutput() ? 1 : 0;
}

void DefineFile::CompileMacroEntry() {
  char name[kTokenBytes];
  char token[kTokenBytes];
  ReadToken(name);
  const bool name_fits = Fits(name, kMacroNameBytes);
  std::vector<std::string> params;
  ReadToken(token);
  // Without "(" the token after the name is consumed and the macro has no
  // parameters.
  if (Is(token, "(")) {
    bool dropped = false;
    // Surplus parameters are read up to the ")" and dropped with a single message, so they do not
    // reach the main loop as keywords. Without a ")" this runs to the end of the source.
    while (ReadToken(token) && !Is(token, ")")) {
      if (params.size() < static_cast<size_t>(kMaxMacroParams)) {
        params.emplace_back(token);
      } else if (!dropped) {
        dropped = true;
        LogWithLine(Text(CompilerText::kOpenBracket) + name + Text(CompilerText::kDefineParams));
      }
    }
  }
  if (!name_fits) return;
  if (!HasRoom("MacroEntry", macro_count_, kMaxMacros)) return;
  std::vector<const char*> tokens;
  // The pointers are taken only when params is complete: a vector that grows moves its strings,
  // and pointers to short ones would be left dangling.
  for (const std::string& p : params) tokens.push_back(p.c_str());
  AddMacro(name, tokens);
}

bool DefineFile::WriteOutput() {
  // The write position is the length of the records; the buffer's own size is the full
  // kStreamBytes.
  const uint32_t size = records_.Tell();
  MemoryFile content;
  if (size) {
    content.Allocate(size);
    if (!content.Data()) plat::FatalOutOfMemory();
    std::memcpy(content.Data(), records_.Data(), size);
  }
  // The records have been copied to content, so the stream can be emptied and reused to receive
  // the scrambled output.
  records_.Free();
  if (size) {
    if (scrambler_.EncodeFile(&content, &records_) != kOk) return false;
  } else {
    // No records: the header alone.
    const uint8_t none = 0;
    uint32_t written = 0;
    records_.Allocate(Scrambler::kHeaderSize);
    if (!records_.Data() ||
        scrambler_.Encode(&none, 0, records_.Data(), records_.Size(), &written) != kOk) {
      return false;
    }
    (void)records_.Seek(records_.Size());
  }
  // The file name is fixed, so Load reads back what was just compiled only when it is called with
  // the name "nx_define".
  return records_.SaveToFile((program_.CompiledFolder() + "nx_define.dat").c_str(), 0) == kOk;
}
