// The virtual machine's core: the frame of a step, the operand readers, the
// dispatch over all 256 opcodes and the flag, string, jump, call, compare,
// choice and message instructions.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/graphics/canvas.h"
#include "platform/message_box.h"
#include "platform/random.h"
#include "platform/window.h"
#include "runtime/game_app.h"
#include "runtime/input_state.h"
#include "runtime/save_slots.h"
#include "runtime/screen.h"
#include "runtime/system_data.h"
#include "script/code_listing.h"
#include "script/debug_windows.h"
#include "script/fixed_text.h"
#include "script/scenario_program.h"
#include "script/vm_host.h"

namespace {

// Executes scenario byte code one instruction at a time. Step works out where the instruction
// ends, reads the opcode and calls the handler that Dispatch gives for it; the handler reads
// operands through the shared code_ cursor and reports in its VmStep whether it jumped, ended the
// scenario or has an early answer. Run and SeekCase are loops over Step, one for play and
// skipping, the other for scanning to a case. Local flags, string variables and the gosub stack
// live in saves_.live, global flags and read marks in system_.block.
constexpr int kFlagCount = 800;
constexpr int kCgCount = 600;
constexpr int kRecollectionCount = 100;
constexpr int kReadMarkCount = 50000;
constexpr uint32_t kStringVariables = 121;
constexpr size_t kStringBytes = 100;  // and the terminator
constexpr int kChoiceLinesShown = 6;
constexpr int kMaxFlowFlags = 800;
constexpr int kModeSkipping = 6;
constexpr int kModeNormal = 1;
// Without the terminator, for which ResolveStringRef's buffer has one byte more.
constexpr size_t kAliasNameBytes = 39;

// a op b in the compare commands' order: ==, !=, <, >, <=, >=.
bool Holds(int which, int32_t a, int32_t b) {
  switch (which) {
    case 0: return a == b;
    case 1: return a != b;
    case 2: return a < b;
    case 3: return a > b;
    case 4: return a <= b;
    default: return a >= b;
  }
}

// The arithmetic of 25..29 and 49..53 (0 add .. 4 remainder); false when the
// flag must stay (division by 0, INT_MIN / -1). Sums and products wrap.
bool Arithmetic(int which, int32_t a, int32_t b, int32_t* out) {
  // Unsigned arithmetic is what makes the wrap defined; signed overflow would be undefined
  // behaviour.
  const uint32_t ua = static_cast<uint32_t>(a);
  const uint32_t ub = static_cast<uint32_t>(b);
  switch (which) {
    case 0: *out = static_cast<int32_t>(ua + ub); return true;
    case 1: *out = static_cast<int32_t>(ua - ub); return true;
    case 2: *out = static_cast<int32_t>(ua * ub); return true;
    default:
      // Both cases are undefined in C++ and can stop the process. Otherwise division truncates
      // toward zero: -7 by 2 gives -3, remainder -1.
      if (b == 0 || (a == INT_MIN && b == -1)) return false;
      *out = which == 3 ? a / b : a % b;
      return true;
  }
}

// lo + rand() % range, the range counted in 64 bits and at least 1.
int32_t RandomFrom(int32_t lo, int64_t range) {
  // A reversed span still gives a number: opcode 35 with 5 and 3 asks for a range of -1, which
  // becomes 1, and the result is 5. With lo 1, range 6 and a draw of 14 the result is 1 + 14 % 6 =
  // 3.
  if (range < 1) range = 1;
  const int64_t r = static_cast<int64_t>(plat::Rand()) % range;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(lo) + r));
}

}  // namespace

// ---- The dispatch ---------------------------------------------------------------------

const std::array<ScenarioProgram::Handler, 256>& ScenarioProgram::Dispatch() {
  // Both ends of a row are inclusive. A handler that serves several opcodes tells them apart by
  // s.op, often by its distance from the first one, so moving a row's range means changing that
  // arithmetic as well.
  struct Row {
    int first, last;
    Handler handler;
  };
  // An opcode without a row consumes its layout and does nothing.
  static constexpr Row kRows[] = {
      {2, 4, &ScenarioProgram::OpVideo},
      {11, 11, &ScenarioProgram::OpGoto},
      {12, 12, &ScenarioProgram::OpGosub},
      {13, 13, &ScenarioProgram::OpReturn},
      {25, 30, &ScenarioProgram::OpFlagArithmetic},
      {31, 31, &ScenarioProgram::OpStringSet},
      {32, 33, &ScenarioProgram::OpStringCopy},
      {34, 34, &ScenarioProgram::OpStringSet},
      {35, 35, &ScenarioProgram::OpFlagArithmetic},
      {36, 36, &ScenarioProgram::OpFlagCg},
      {37, 48, &ScenarioProgram::OpFlagCheck},
      {49, 55, &ScenarioProgram::OpFlagToFlag},
      {56, 61, &ScenarioProgram::OpFlagToFlagCheck},
      {64, 64, &ScenarioProgram::OpRuntimeAlias},
      {70, 70, &ScenarioProgram::OpCgFull},
      {71, 71, &ScenarioProgram::OpCgFullClear},
      {72, 73, &ScenarioProgram::OpCgMid},
      {74, 75, &ScenarioProgram::OpCgMidMove},
      {76, 76, &ScenarioProgram::OpCgMidClear},
      {77, 77, &ScenarioProgram::OpEffect},
      {78, 80, &ScenarioProgram::OpFlash},
      {81, 81, &ScenarioProgram::OpEffectPattern},
      {83, 85, &ScenarioProgram::OpEnvEffect},
      {86, 86, &ScenarioProgram::OpColorFill},
      {87, 87, &ScenarioProgram::OpColorMode},
      {88, 88, &ScenarioProgram::OpEnvEffect},
      {90, 92, &ScenarioProgram::OpMusic},
      {93, 95, &ScenarioProgram::OpSoundEffect},
      {96, 98, &ScenarioProgram::OpAmbient},
      {99, 100, &ScenarioProgram::OpPitch},
      {105, 105, &ScenarioProgram::OpSleep},
      {106, 111, &ScenarioProgram::OpAnimeSwitch},
      {112, 115, &ScenarioProgram::OpFont},
      {116, 117, &ScenarioProgram::OpMovie},
      {118, 120, &ScenarioProgram::OpMovieControl},
      {123, 125, &ScenarioProgram::OpWindowSetting},
      {126, 127, &ScenarioProgram::OpEventArea},
      {128, 129, &ScenarioProgram::OpFlagQuery},
      {140, 145, &ScenarioProgram::OpFreeText},
      {146, 146, &ScenarioProgram::OpTextDrawFlag},
      {147, 147, &ScenarioProgram::OpCgLoad},
      {148, 148, &ScenarioProgram::OpCgDrawInit},
      {149, 149, &ScenarioProgram::OpCgRect},
      {150, 150, &ScenarioProgram::OpCgDraw},
      {151, 151, &ScenarioProgram::OpCgRect},
      {152, 154, &ScenarioProgram::OpCgDrawFrom},
      {156, 158, &ScenarioProgram::OpSaveQuery},
      {159, 161, &ScenarioProgram::OpFlagQuery},
      {162, 162, &ScenarioProgram::OpMemoryLoad},
      {14, 14, &ScenarioProgram::OpScreenCommand},
      {20, 21, &ScenarioProgram::OpSave},
      {180, 180, &ScenarioProgram::OpChoice},
      {181, 185, &ScenarioProgram::OpScreenCommand},
      {200, 200, &ScenarioProgram::OpChoice},
      {201, 201, &ScenarioProgram::OpCaseMarker},
      {230, 233, &ScenarioProgram::OpMessage},
      {240, 240, &ScenarioProgram::OpProgram},
  };
  // Built once, on the first call. Every slot starts as OpNothing, so Step can index with any byte
  // and never meets a null handler. Were two rows to overlap, the later one would win.
  static const std::array<Handler, 256> table = [] {
    std::array<Handler, 256> t;
    t.fill(&ScenarioProgram::OpNothing);
    for (const Row& row : kRows)
      for (int op = row.first; op <= row.last; ++op) t[static_cast<size_t>(op)] = row.handler;
    return t;
  }();
  return table;
}

// ---- The frame ------------------------------------------------------------------------

uint32_t ScenarioProgram::CodeEnd() const {
  // The first four bytes hold the offset where the labels begin, and the code stops there or at
  // the end of the data, whichever comes first. Missing or too short data, or an offset inside the
  // header, gives 0, which makes Step end at once and JumpTo refuse every target.
  const uint32_t size = code_.Size();
  if (!code_.Data() || size < static_cast<uint32_t>(kHeaderBytes)) return 0;
  int32_t labels_at = 0;
  std::memcpy(&labels_at, code_.Data(), 4);
  if (labels_at < kHeaderBytes) return 0;
  return static_cast<uint32_t>(labels_at) < size ? static_cast<uint32_t>(labels_at) : size;
}

// Runs the instruction at the cursor and returns its opcode, kStepEnd, or the early code a handler
// set. On kStepEnd the cursor is left at the instruction's start, so a further call ends again in
// the same place.
int ScenarioProgram::Step(int mode) {
  GameState& game = saves_.live;
  game.awaitingScreen = 0;
  const uint32_t at = code_.Tell();
  // Recorded before the handler runs, because a handler may replace it: OpChoice sets it to 0.
  game.vmInstruction = static_cast<int32_t>(at);
  host_.StopCursor();
  const uint32_t end = CodeEnd();
  uint32_t next = 0;
  // Nothing runs outside the code, nor an instruction the code's end cuts.
  if (at < static_cast<uint32_t>(kHeaderBytes) || at >= end ||
      !InstructionEnd(code_.Data(), end, at, &next)) {
    return kStepEnd;
  }
  const uint8_t op = ReadByte();
  if (op == kStepEnd) {
    Seek(static_cast<int>(at));
    return kStepEnd;
  }
  // The line map holds the offset just past the opcode byte, hence at + 1.
  if (debug_mode_) UpdateScenarioView(at + 1);
  VmStep s{mode, at, op, next, false, false, 0};
  (this->*Dispatch()[op])(s);
  if (s.ended) {
    Seek(static_cast<int>(at));
    return kStepEnd;
  }
  // Whatever a handler read, the next step starts at the next instruction.
  if (!s.moved) Seek(static_cast<int>(s.next));
  // An early answer skips last_opcode_ and the tail, but comes after the seek, so the cursor
  // already stands past the instruction.
  if (s.early) return s.early;
  last_opcode_ = op;
  StepTail();
  return op;
}

// Runs after each completed step, so that window messages and input are still served while Run
// goes through a long stretch of script without returning.
void ScenarioProgram::StepTail() {
  (void)plat::DispatchOnePending();
  input_.Poll();
  if (!input_.IsAnyKey()) return;
  // Any key ends skipping.
  Screen* current = app_.GetScreen(app_.CurrentScreen());
  if (current && current->GetMode() == kModeSkipping) current->SetMode(kModeNormal);
}

// Looks up the instruction in the line map and fills the view's controls with the source around
// it. An instruction that is not in the map leaves the view as it was.
void ScenarioProgram::UpdateScenarioView(uint32_t after_opcode) {
  if (!view_) return;
  const size_t entries = line_map_table_.size();
  for (size_t i = 0; i < entries; ++i) {
    const int32_t offset = line_map_table_[i].code_offset;
    // An offset of 0 marks the end of the used part of the table.
    if (offset == 0) return;
    if (static_cast<uint32_t>(offset) != after_opcode) continue;
    const int64_t line = line_map_table_[i].line;
    for (int j = 0; j < kViewControls; ++j) {
      const int64_t e = line - 11 + j;
      if (e < 0 || e >= kMaxSourceLines) continue;
      // Entry e holds source line e + 1: one above the map's line.
      const bool stored = static_cast<size_t>(e) < source_lines_.size() &&
                          !source_lines_[static_cast<size_t>(e)].empty();
      view_->SetLine(j, stored ? source_lines_[static_cast<size_t>(e)].c_str() : " ");
    }
    return;
  }
}

// Plays until an instruction that hands control back. Normally that is any opcode from 180 up or
// the sleep, 105; when skipping to a choice only 200 and 240 stop it, so messages and screen
// commands are run through. The stopping instruction has already been executed and the cursor is
// past it.
int ScenarioProgram::Run(int mode) {
  for (;;) {
    const int op = Step(mode);
    if (op == kStepEnd) break;
    if (mode == kVmSkipToChoice) {
      if (op == 240 || op == 200) break;
    } else if (op >= 180 || op == 105) {
      break;
    }
  }
  return 1;
}

// Scans forward from the cursor, never back, for a case marker with the number n. On 1 the cursor
// is just after the marker, ready for Run; on 0 it rests where the scan ended, so a caller that
// wants the old position must keep it.
int ScenarioProgram::SeekCase(int n) {
  wanted_case_ = n;
  for (;;) {
    const int op = Step(kVmScan);
    if (op == kStepCaseFound) return 1;
    if (op == kStepEnd) return 0;
  }
}

// ---- Readers --------------------------------------------------------------------------

uint8_t ScenarioProgram::ReadByte() { return code_.ReadUInt8(); }
uint16_t ScenarioProgram::ReadUInt16() { return code_.ReadUInt16(); }
int32_t ScenarioProgram::ReadInt32() { return code_.ReadInt32(); }

// Any tag other than the global one selects the local flags, so callers that accept further tags
// must sort them out first. Null for a number outside 0..799.
int32_t* ScenarioProgram::FlagCell(uint8_t tag, int32_t n) {
  if (n < 0 || n >= kFlagCount) return nullptr;
  return tag == kTagGlobalFlag ? &system_.block.globalFlags[n] : &saves_.live.localFlags[n];
}

int32_t* ScenarioProgram::FlagSlot(uint8_t tag) {
  // A tag that is no flag returns before the number is read, leaving the cursor where it was.
  if (tag != kTagLocalFlag && tag != kTagGlobalFlag) return nullptr;
  return FlagCell(tag, ReadUInt16());
}

// The tag decides the operand's width: a flag has a 16-bit number after it, anything else a 32-bit
// value. A flag number past the table reads as 0.
int32_t ScenarioProgram::ReadValue() {
  const uint8_t tag = ReadByte();
  if (tag == kTagLocalFlag || tag == kTagGlobalFlag) {
    const int32_t* flag = FlagSlot(tag);
    return flag ? *flag : 0;
  }
  return ReadInt32();
}

// True when the operand names a flag, with its number in n, not yet checked for range. False when
// it is a plain number, and then n is that number itself.
bool ScenarioProgram::ReadFlagTarget(uint8_t* tag, int32_t* n) {
  *tag = ReadByte();
  if (*tag == kTagLocalFlag || *tag == kTagGlobalFlag) {
    *n = ReadUInt16();
    return true;
  }
  *n = ReadInt32();
  return false;
}

// The operand is an index into texts_, and a bad index gives an empty text. The pointer refers to
// the table's own string, so it holds only while texts_ is unchanged.
const char* ScenarioProgram::ReadText() {
  const int32_t i = ReadInt32();
  if (i < 0 || static_cast<size_t>(i) >= texts_.size()) return "";
  return texts_[static_cast<size_t>(i)].c_str();
}

char* ScenarioProgram::StringVariable(uint32_t n) {
  // The unsigned parameter covers negative numbers too: -1 from atoi becomes 4294967295 and yields
  // null like 121 does.
  return n < kStringVariables ? saves_.live.stringVariables[n] : nullptr;
}

// Bit 0 of the mark means the message was seen. On the first visit unread_message_ becomes 1,
// unless skipUnread is set, and the bit is added; later visits give 0. A number outside the table
// leaves unread_message_ as the previous message set it.
void ScenarioProgram::MarkMessageRead(int32_t n) {
  if (n < 0 || n >= kReadMarkCount) return;
  uint8_t& mark = system_.block.readMarks[n];
  if (mark & 1) {
    unread_message_ = 0;
  } else {
    unread_message_ = system_.block.skipUnread ? 0 : 1;
    mark |= 1;
  }
}

// Turns "@s12" into the contents of string variable 12, and "@{name}" into the variable its alias
// leads to. Other text comes back unchanged, including text that merely starts with '@', such as
// "@n". The result may point straight into a live variable, so it changes when that variable is
// written.
const char* ScenarioProgram::ResolveStringRef(const char* text) {
  if (!text || text[0] != '@') return text ? text : "";
  if (text[1] == 's') {
    const char* v = StringVariable(static_cast<uint32_t>(std::atoi(text + 2)));
    return v ? v : "";
  }
  if (text[1] != '{') return text;
  char name[kAliasNameBytes + 1] = {};
  size_t i = 0;
  // Stops at the closing brace, the text's end or 39 bytes; the zeroed buffer supplies the
  // terminator.
  for (const char* p = text + 2; *p && *p != '}' && i < kAliasNameBytes; ++p) name[i++] = *p;
  const char* target = ResolveAlias(name);
  if (!target || !target[0]) return "";
  // The target's first character is skipped and the rest read as a number: "s7" leads to variable
  // 7.
  const char* v = StringVariable(static_cast<uint32_t>(std::atoi(target + 1)));
  return v ? v : "";
}

Canvas* ScenarioProgram::Primary() const { return app_.ScreenSurface(); }

// ---- Jumps and calls ------------------------------------------------------------------

void ScenarioProgram::JumpTo(VmStep& s, int32_t target) {
  if (target < kHeaderBytes || static_cast<uint32_t>(target) >= CodeEnd()) {
    s.ended = true;
    return;
  }
  Seek(target);
  s.moved = true;
}

void ScenarioProgram::Call(VmStep& s, int32_t target) {
  GameState& game = saves_.live;
  if (game.gosubDepth >= SaveSlots::kMaxGosubDepth) {
    // The stack is full: the call is not made.
    const char* caption = app_.Caption().Data();
    plat::ShowMessageBox(Text(CompilerText::kGosubLimit).c_str(), caption ? caption : "",
                         plat::kMbOk);
    // Nothing has moved, so play goes on with the instruction after the call.
    return;
  }
  JumpTo(s, target);
  // The return address is pushed only once the jump has been accepted, so a bad target leaves no
  // stray entry on the stack.
  if (!s.moved) return;
  game.gosubReturns[game.gosubDepth] = static_cast<int32_t>(s.next);
  ++game.gosubDepth;
}

void ScenarioProgram::OpGoto(VmStep& s) {
  const int32_t target = ReadInt32();
  if (s.mode != kVmScan) JumpTo(s, target);
}

void ScenarioProgram::OpGosub(VmStep& s) {
  const int32_t target = ReadInt32();
  if (s.mode != kVmScan) Call(s, target);
}

void ScenarioProgram::OpReturn(VmStep& s) {
  if (s.mode == kVmScan) return;
  GameState& game = saves_.live;
  // A return without a call shows the same message as a full stack, and play goes on with the next
  // instruction.
  if (game.gosubDepth < 1 || game.gosubDepth > SaveSlots::kMaxGosubDepth) {
    const char* caption = app_.Caption().Data();
    plat::ShowMessageBox(Text(CompilerText::kGosubLimit).c_str(), caption ? caption : "",
                         plat::kMbOk);
    return;
  }
  --game.gosubDepth;
  JumpTo(s, game.gosubReturns[game.gosubDepth]);
}

// ---- Flags ----------------------------------------------------------------------------

void ScenarioProgram::FlagWritten(uint8_t tag, int32_t n) {
  if (debug_mode_) host_.OnFlagChanged(tag, n);
  if (tag == kTagGlobalFlag) (void)system_.Save();
}

void ScenarioProgram::OpFlagArithmetic(VmStep& s) {
  if (s.mode == kVmScan) return;
  uint8_t tag = 0;
  int32_t n = 0;
  // Leaving before the other operands are read does no harm, since Step seeks to s.next whatever
  // was consumed.
  if (!ReadFlagTarget(&tag, &n)) return;  // a number is no flag
  if (!CheckFlagNumber(n)) return;
  // Relies on CheckFlagNumber having turned away the numbers for which FlagCell returns null.
  int32_t& flag = *FlagCell(tag, n);
  const int32_t a = ReadInt32();
  if (s.op == 35) {
    const int32_t hi = ReadInt32();
    // Both bounds can come up: 1 and 6 give a range of 6, so 1..6. The span is widened to 64 bits
    // first because hi - a + 1 may not fit in 32.
    flag = RandomFrom(a, static_cast<int64_t>(hi) - a + 1);
  } else if (s.op == 30) {
    flag = a;
    // Setting a flag from 500 up also copies the value to the global flag of that number,
    // whichever tag was written, and logs the number.
    if (n >= 500) {
      // A scene reached, for the flow chart.
      system_.block.globalFlags[n] = a;
      GameState& game = saves_.live;
      // A full log drops its oldest entry: 799 entries move down by one and the new number takes
      // the last place.
      if (game.flowFlagLogCount >= kMaxFlowFlags) {
        std::memmove(game.flowFlagLog, game.flowFlagLog + 1,
                     sizeof(int32_t) * (kMaxFlowFlags - 1));
        game.flowFlagLogCount = kMaxFlowFlags - 1;
      }
      if (game.flowFlagLogCount < 0) game.flowFlagLogCount = 0;
      game.flowFlagLog[game.flowFlagLogCount++] = n;
    }
  } else if (!Arithmetic(s.op - 25, flag, a, &flag)) {
    return;
  }
  FlagWritten(tag, n);
}

// Like OpFlagArithmetic, but the right-hand side is a flag's value. Nothing happens if either
// operand is a plain number or the target is out of range. A source out of range counts as 0, so
// dividing by it leaves the target alone.
void ScenarioProgram::OpFlagToFlag(VmStep& s) {
  if (s.mode == kVmScan) return;
  uint8_t tag = 0;
  int32_t n = 0;
  const bool is_flag = ReadFlagTarget(&tag, &n);
  int32_t* target = is_flag ? FlagCell(tag, n) : nullptr;
  const int32_t lo = s.op == 55 ? ReadInt32() : 0;
  uint8_t source_tag = 0;
  int32_t m = 0;
  const bool source_is_flag = ReadFlagTarget(&source_tag, &m);
  if (!target || !source_is_flag) return;
  const int32_t* source = FlagCell(source_tag, m);
  const int32_t value = source ? *source : 0;
  // Here the upper bound is left out, unlike opcode 35: lo 1 and a source value of 6 give a range
  // of 5, so 1..5.
  if (s.op == 55) {
    *target = RandomFrom(lo, static_cast<int64_t>(value) - lo);
  } else if (s.op == 54) {
    *target = value;
  } else if (!Arithmetic(s.op - 49, *target, value, target)) {
    return;
  }
  FlagWritten(tag, n);
}

void ScenarioProgram::OpFlagCg(VmStep& s) {
  const int32_t n = ReadInt32();
  // A replay does not count as seeing the picture.
  if (s.mode == kVmScan || replay_mode_ != 0 || n < 0 || n >= kCgCount) return;
  int32_t& seen = system_.block.cgSeen[n];
  // Only the first sighting is written, which spares a save each time the picture is shown again.
  if (seen != 0) return;
  seen = 1;
  (void)system_.Save();
}

void ScenarioProgram::OpFlagCheck(VmStep& s) {
  if (s.mode == kVmScan) return;
  const uint8_t tag = ReadByte();
  const int32_t n = ReadUInt16();
  const int32_t value = ReadInt32();
  const int32_t target = ReadInt32();
  if (!CheckFlagNumber(n)) return;
  // 37..42 jump and 43..48 call, with the same six comparisons in the same order. For 45, (45 -
  // 37) % 6 = 2, which is "less than".
  const bool call = s.op >= 43;
  int32_t cell = 0;
  // The calling forms know only flags and take every tag but the global one as local. The jumping
  // forms also test seen pictures and recollections, whose tables are shorter than the flag table,
  // so a number past them counts as 0.
  if (call || tag == kTagGlobalFlag || tag == kTagLocalFlag) {
    cell = *FlagCell(tag == kTagGlobalFlag ? kTagGlobalFlag : kTagLocalFlag, n);
  } else if (tag == kTagCgSeen) {
    cell = n < kCgCount ? system_.block.cgSeen[n] : 0;
  } else {
    cell = n < kRecollectionCount ? system_.block.recollectionSeen[n] : 0;
  }
  if (!Holds((s.op - 37) % 6, cell, value)) return;
  if (call) {
    Call(s, target);
  } else {
    JumpTo(s, target);
  }
}

void ScenarioProgram::OpFlagToFlagCheck(VmStep& s) {
  if (s.mode == kVmScan) return;
  // The tag is read in a statement of its own because C++ does not fix the order in which a call's
  // arguments are evaluated; two reads in one call could come out swapped.
  const uint8_t a_tag = ReadByte();
  const int32_t* a = FlagCell(a_tag, ReadUInt16());
  const uint8_t b_tag = ReadByte();
  const int32_t* b = FlagCell(b_tag, ReadUInt16());
  const int32_t target = ReadInt32();
  if (Holds(s.op - 56, a ? *a : 0, b ? *b : 0)) JumpTo(s, target);
}

// ---- Strings --------------------------------------------------------------------------

void ScenarioProgram::OpStringSet(VmStep& s) {
  if (s.mode == kVmScan) return;
  char* v = StringVariable(ReadUInt16());
  const char* text = ReadText();
  if (!v) return;
  // 34 appends to what is there; 31 replaces it.
  std::string joined = s.op == 34 ? std::string(v) + text : std::string(text);
  // FittingLength is given 100 bytes, which leaves room in the variable for the terminator written
  // below.
  const size_t length = FittingLength(joined.c_str(), kStringBytes);
  std::memcpy(v, joined.data(), length);
  v[length] = 0;
}

void ScenarioProgram::OpStringCopy(VmStep& s) {
  if (s.mode == kVmScan) return;
  char* v = StringVariable(ReadUInt16());
  const char* t = StringVariable(ReadUInt16());
  if (!v) return;
  // Copied before v is written, because both operands may name the same variable: 33 on a variable
  // holding "ab" with itself gives "abab".
  const std::string source = t ? t : "";
  std::string joined = s.op == 33 ? std::string(v) + source : source;
  const size_t length = FittingLength(joined.c_str(), kStringBytes);
  std::memcpy(v, joined.data(), length);
  v[length] = 0;
}

// ---- Choices, cases and messages ------------------------------------------------------

void ScenarioProgram::OpChoice(VmStep& s) {
  if (s.mode == kVmScan) return;
  GameState& game = saves_.live;
  // The choice is recorded as the place to resume and vmInstruction is cleared, since 0 there
  // means "none" to AcceptsSavedGame.
  game.vmTextOffset = static_cast<int32_t>(s.at);
  game.vmInstruction = 0;
  const int count = ReadByte();
  // Lines past the sixth are neither read nor shown; Step passes over them by seeking to s.next.
  const int shown = count < kChoiceLinesShown ? count : kChoiceLinesShown;
  Canvas* primary = Primary();
  static const Rect kWhole{0, 0, kSceneWidth, kSceneHeight};
  if (primary && screen_) (void)primary->Blt(0, 0, screen_, &kWhole);
  host_.DrawFrame(primary);
  // The body is empty on purpose: DrawText is called again as long as it returns 1.
  while (host_.DrawText(primary, 0, 0) == 1) {
  }
  host_.DrawSubmenu(primary);
  host_.OpenChoice(primary, &kWhole, shown);
  std::string backlog = Text(CompilerText::kChoiceBacklogHead) + "@n";
  for (int i = 0; i < shown; ++i) {
    const char* line = ResolveStringRef(ReadText());
    host_.SetChoiceLine(i, line);
    backlog += std::to_string(i + 1) + ". " + line + "@n";
  }
  host_.AddMessage(nullptr, nullptr, backlog.c_str(), nullptr);
}

void ScenarioProgram::OpCaseMarker(VmStep& s) {
  const int k = ReadByte();
  // Outside a scan the marker does nothing, so play runs straight through it.
  if (s.mode == kVmScan && k == wanted_case_) s.early = kStepCaseFound;
}

void ScenarioProgram::OpMessage(VmStep& s) {
  // 230 has voice and speaker, 231 a speaker, 232 a voice and 233 the text alone. The operands
  // must be read in the order voice, speaker, text, number.
  const bool has_voice = s.op == 230 || s.op == 232;
  const bool has_speaker = s.op == 230 || s.op == 231;
  const char* voice = has_voice ? ReadText() : nullptr;
  const char* speaker = has_speaker ? ReadText() : nullptr;
  const char* text = ReadText();
  const int32_t number = ReadInt32();
  // Set before the mode tests, so a scan that passes a message also moves the resume place and
  // marks the message read.
  saves_.live.vmTextOffset = static_cast<int32_t>(s.at);
  MarkMessageRead(number);
  if (s.mode == kVmScan) return;
  host_.StopKuti();
  String name;
  host_.AddMessage(voice, speaker, text, has_speaker ? &name : nullptr);
  // A skip adds the message to the backlog and stops here, before anything is drawn or voiced.
  if (s.mode != kVmRun) return;
  host_.ShowBacklogEntry(0);
  host_.DrawFrame(Primary());
  if (has_voice) {
    Screen* current = app_.GetScreen(app_.CurrentScreen());
    if (!current || current->GetMode() != kModeSkipping) host_.PlayVoice(voice);
  } else {
    host_.StopVoice();
  }
  // The name as the window took it: empty for a thought, whose speaker's
  // mouth stays still.
  if (has_speaker) host_.StartSpeakerAnime(name.Data() ? name.Data() : "");
}

// ---- The link -------------------------------------------------------------------------

void ScenarioProgram::RefreshFlagWindow() { host_.RefreshFlagWindow(debug_mode_); }

// Tells whether a saved state can be resumed in this program: the offsets it holds must lie in the
// current code. Without usable code CodeEnd is 0 and every state is refused.
bool ScenarioProgram::AcceptsSavedGame(const GameState& state) {
  const uint32_t end = CodeEnd();
  auto inside = [end](int32_t at) {
    return at >= kHeaderBytes && static_cast<uint32_t>(at) < end;
  };
  // 0 means "not set" and passes here; the test further down makes sure that at least one place is
  // set.
  if (state.vmInstruction != 0 && !inside(state.vmInstruction)) return false;
  if (state.vmTextOffset != 0 && !inside(state.vmTextOffset)) return false;
  // Somewhere to resume: a screen command's or the saved instruction, or
  // the message or choice.
  if (state.awaitingScreen == 1 ? state.vmInstruction == 0
                                : state.vmInstruction == 0 && state.vmTextOffset == 0)
    return false;
  // Must come before the loop, which would otherwise read past gosubReturns.
  if (state.gosubDepth > SaveSlots::kMaxGosubDepth) return false;
  // Only entries below the depth are in use, so what lies above them is not checked.
  for (int i = 0; i < state.gosubDepth; ++i) {
    // A return may lead to the code's end, where the scenario ends.
    const int32_t r = state.gosubReturns[i];
    if (r < kHeaderBytes || static_cast<uint32_t>(r) > end) return false;
  }
  return true;
}
