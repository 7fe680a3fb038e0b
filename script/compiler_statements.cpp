// The keyword rows: plain steps, directives, block statements and the
// compare commands.
#include <cstring>
#include <string>

#include "script/compile_helpers.h"
#include "script/scenario_program.h"

using compile::AfterFirst;
using compile::CompareIndex;
using compile::Decimal;
using compile::Is;

namespace {

// `if` jumps past its block when the condition is false: the negated compare.
constexpr int kNegated[6] = {1, 0, 5, 4, 3, 2};
// Both families hold six opcodes in CompareIndex order: 56 to 61 compare two flags, 37 to 42 a
// flag with a number.
constexpr uint8_t kFlagCompareBase = 56;
constexpr uint8_t kNumberCompareBase = 37;
// The number of cases is stored in a single byte.
constexpr int kMaxCases = 255;

}  // namespace

// Runs a row whose keyword has already been read, so the next token in the source is its first
// operand. Failures are left in stop_ for Compile to see.
void ScenarioProgram::CompileKeyword(const KeywordRow& row) {
  switch (row.special) {
    case Special::kNone: return RunSteps(row.steps.data());
    case Special::kLabel: AddLabel(nullptr); return;
    case Special::kCompileLevel: {
      int32_t level = 0;
      // A failed read keeps the previous level, and a token that isn't a number isn't logged here.
      if (ReadNumber(&level, false)) compile_level_ = level;
      return;
    }
    case Special::kAlias: return CompileAliasDirective();
    case Special::kIf:
    case Special::kNewIf:
      // Depth is raised before the table is used, so the outermost if has entry 1 and the last
      // usable entry is kIfTableSize - 1; the test must come before the increment.
      if (if_depth_ >= kIfTableSize - 1) {
        LogWithLine(Text(CompilerText::kIfTooDeep));
        return Fail();
      }
      ++if_depth_;
      if (!(row.special == Special::kIf ? CompileIf() : CompileIfNew())) Fail();
      return;
    case Special::kElse: return CompileElse();
    case Special::kEndif: return CompileEndif();
    case Special::kSelect: return CompileSelect(false);
    case Special::kNewSelect: return CompileSelect(true);
    case Special::kCase: return CompileCase();
    case Special::kBreak:
      EmitOpcode(11);
      AddJumpRef(select_end_label_);
      return;
    case Special::kContinue:
      EmitOpcode(11);
      // The start label lies before opcode 200, so this jump runs the choice again, while break
      // goes to the label that endselect places.
      AddJumpRef(select_start_label_);
      return;
    case Special::kEndselect:
      AddLabel(select_end_label_);
      // Lets the next select begin; until this point CompileSelect refuses one.
      in_select_ = false;
      return;
    case Special::kSelectPrint: return CompileSelectPrint();
    case Special::kFlagCheck: return CompileFlagCheck(static_cast<uint8_t>(row.steps[0].value));
    case Special::kF2FCheck: return CompileF2FCheck();
    case Special::kEffect: return CompileEffect(EffectExpansions(), false);
    case Special::kNewEffect: return CompileEffect(NewEffectExpansions(), true);
    case Special::kNewCgMidAuto: return CompileNewCgMid(false);
    case Special::kNewCgMid: return CompileNewCgMid(true);
    case Special::kNewCgMidDelete: {
      int32_t n = 0;
      if (!ReadNumber(&n, true)) return;
      EmitOpcode(76);
      code_.WriteUInt8(static_cast<uint8_t>(n - 1));  // slots count from 1 here
      return;
    }
    case Special::kNewWait: {
      int32_t n = 0;
      if (!ReadNumber(&n, false)) return;
      EmitOpcode(105);
      EmitOpcode(kTagNumber);
      // Multiplied as unsigned so that a huge count wraps instead of overflowing a signed integer;
      // 5 is written as 500.
      code_.WriteInt32(static_cast<int32_t>(static_cast<uint32_t>(n) * 100u));
      return;
    }
    case Special::kNewFlagPick: return CompileNewFlagPick(row);
    case Special::kNewJump: return CompileNewJump(row);
    case Special::kNewFlag:
      Log(Text(CompilerText::kFlagKeyword));
      return EndProgram();
    case Special::kNewDeclined: return CompileNewDeclined(row.steps[0].value);
  }
}

// Carries out the steps in order, each either reading source tokens or writing a fixed value. The
// writers' results are ignored because the loop condition tests Stopped() before the next step, so
// a failed operand ends the row.
void ScenarioProgram::RunSteps(const ::Step* steps) {
  for (int i = 0; i < kMaxSteps && steps[i].kind != Src::kEnd && !Stopped(); ++i) {
    const ::Step& s = steps[i];
    char token[kTokenBytes];
    switch (s.kind) {
      case Src::kEnd: return;
      case Src::kOpcode: EmitOpcode(static_cast<uint8_t>(s.value)); break;
      case Src::kByte: EmitByteArg(); break;
      case Src::kShort: EmitShortArg(); break;
      case Src::kInt: EmitIntArg(); break;
      case Src::kValue:
      case Src::kFlagValue:
        if (ReadOperand(token)) WriteValue(token, s.kind == Src::kFlagValue);
        break;
      case Src::kFlag:
        // A bare number means a local flag here, and seen flags are refused.
        if (ReadOperand(token)) WriteFlagOperand(token, true, false);
        break;
      case Src::kText: EmitText(nullptr, 0, 1); break;
      case Src::kPicture: EmitText(nullptr, 1, 1); break;
      case Src::kVariable: EmitStringOperand(1); break;
      case Src::kVarOrText: EmitStringOperand(0); break;
      case Src::kJump: AddJumpRef(nullptr); break;
      case Src::kDropped: ReadOperand(token); break;
      case Src::kLitByte: code_.WriteUInt8(static_cast<uint8_t>(s.value)); break;
      case Src::kLitShort: code_.WriteUInt16(static_cast<uint16_t>(s.value)); break;
      case Src::kLitInt: code_.WriteInt32(s.value); break;
      // A fixed picture goes through the same existence check and used-picture list as one named
      // in the source.
      case Src::kLitPicture: EmitText(s.text, 1, 1); break;
    }
  }
}

void ScenarioProgram::CompileAliasDirective() {
  char name[kTokenBytes];
  char target[kTokenBytes];
  if (!ReadOperand(name) || !ReadOperand(target)) return;
  if (AddAlias(name, target) == kAliasTooLong) return;
  WarnAliasDuplicates(name, target);
}

// ---- if ------------------------------------------------------------------------

int ScenarioProgram::CompileIf() {
  // Taken before the operands are read, so a missing endif is reported at the if, not at the end
  // of the source where the search gives up.
  const int32_t if_line = source_.GetLine() + 1;
  char a[kTokenBytes], op[kTokenBytes], b[kTokenBytes];
  if (!ReadOperand(a) || !ReadOperand(op) || !ReadOperand(b)) return 0;
  if (!CompileCondition(a, op, b, true)) return 0;
  return LookAheadIf(if_line);
}

// Writes the compare opcode and both operands; the caller must add the jump offset right after
// them. f1 == 3 has index 0, negated to 1, and gives 38, 3E 01 00, 03 00 00 00. f1 < g2 has index
// 2, negated to 5, and gives 61, 3E 01 00, 3F 02 00.
int ScenarioProgram::CompileCondition(const char* a, const char* op, const char* b,
                                      bool single_equals) {
  const bool b_is_flag = IsFlagOperand(b, 0) == 1;
  const int index = CompareIndex(op, single_equals);
  if (index < 0) {
    LogToken(op, CompilerText::kBadOperator);
    Fail();
    return 0;
  }
  const uint8_t base = b_is_flag ? kFlagCompareBase : kNumberCompareBase;
  EmitOpcode(static_cast<uint8_t>(base + kNegated[index]));
  // Seen flags only against a number: 56..61 read both sides as flags.
  WriteFlagOperand(a, true, !b_is_flag);
  if (!Stopped()) WriteFlagOperand(b, false, false);
  return Stopped() ? 0 : 1;
}

// Reads ahead to learn whether this if has an else of its own, since that decides where the false
// jump goes, then returns to the block so the main loop can compile it. An inner if raises the
// nesting, which hides its else and endif from the search.
int ScenarioProgram::LookAheadIf(int if_line) {
  const uint32_t position = source_.Tell();
  const int32_t line = source_.GetLine();
  int nesting = 0;
  bool found_else = false;
  char token[kTokenBytes];
  for (;;) {
    if (!ReadRaw(token)) {
      Log(Text(CompilerText::kNoEndif) + "(Line:" + std::to_string(if_line) + ")");
      return 0;
    }
    if (Is(token, "if")) {
      ++nesting;
    } else if (Is(token, "endif")) {
      if (nesting == 0) break;
      --nesting;
    } else if (nesting == 0 && Is(token, "else")) {
      found_else = true;
      break;
    }
  }
  IfLabelPair& pair = if_table_[if_depth_];
  // Each name is copied at once, because the second NewSystemLabel call overwrites the buffer that
  // the first one returned.
  std::memcpy(pair.else_label, NewSystemLabel(), sizeof pair.else_label);
  std::memcpy(pair.endif_label, NewSystemLabel(), sizeof pair.endif_label);
  // The jump must not name the else label when there is no else, because only CompileElse places
  // that label.
  const int added = AddJumpRef(found_else ? pair.else_label : pair.endif_label);
  // Position and line go back together; otherwise later messages and line-map entries would show
  // the wrong lines.
  source_.Seek(position);
  source_.SetLine(line);
  return added;
}

void ScenarioProgram::CompileElse() {
  if (if_depth_ <= 0) {
    LogWithLine(Text(CompilerText::kElseOutsideIf));
    return Fail();
  }
  const IfLabelPair& pair = if_table_[if_depth_];
  // This jump ends the true block and skips the else block. The else label has to follow it, or a
  // false condition would land on the jump and skip the else block too.
  EmitOpcode(11);
  if (AddJumpRef(pair.endif_label)) AddLabel(pair.else_label);
}

void ScenarioProgram::CompileEndif() {
  if (if_depth_ <= 0) {
    LogWithLine(Text(CompilerText::kEndifOutsideIf));
    return Fail();
  }
  // The label comes before the decrement, since the depth selects this block's entry.
  AddLabel(if_table_[if_depth_].endif_label);
  --if_depth_;
}

// ---- Select --------------------------------------------------------------------

void ScenarioProgram::CompileSelect(bool new_syntax) {
  if (in_select_) {
    LogWithLine(Text(CompilerText::kSelectInSelect));
    return Fail();
  }
  const int32_t select_line = source_.GetLine() + 1;
  case_counter_ = 0;
  std::memcpy(select_start_label_, NewSystemLabel(), sizeof select_start_label_);
  if (!AddLabel(select_start_label_)) return;
  std::memcpy(select_end_label_, NewSystemLabel(), sizeof select_end_label_);
  EmitOpcode(200);
  const uint32_t count_at = code_.Tell();
  code_.WriteUInt8(0);

  int expected = 0;
  if (new_syntax) {
    // Select (n): the count is taken only from a token in parentheses.
    const uint32_t before = source_.Tell();
    const int32_t before_line = source_.GetLine();
    char count[kTokenBytes];
    if (!ReadOperand(count)) return;
    // A single digit in parentheses is read, so (3) expects three cases. Any other token belongs
    // to the body and is given back by rewinding.
    if (count[0] == '(') {
      if (std::strlen(count) == 3 && count[2] == ')' && count[1] >= '0' && count[1] <= '9') {
        expected = count[1] - '0';
      }
    } else {
      source_.Seek(before);
      source_.SetLine(before_line);
    }
  }

  const uint32_t position = source_.Tell();
  const int32_t line = source_.GetLine();
  int cases = 0;
  char token[kTokenBytes];
  for (;;) {
    if (!ReadRaw(token)) {
      Log(Text(CompilerText::kNoEndselect) + "(Line:" + std::to_string(select_line) + ")");
      return Fail();
    }
    if (Is(token, "endselect")) break;
    if (Is(token, "case")) {
      // Reads the token after case as its text, so that text isn't itself tested as a keyword in
      // this scan.
      EmitText(nullptr, 0, 1);
      if (Stopped()) return;
      if (++cases > kMaxCases) {
        LogWithLine(Text(CompilerText::kTooManyCases));
        return Fail();
      }
    }
  }
  // A wrong count is only logged; the number stored in the code comes from the cases found.
  if (new_syntax && cases != expected) Log(Text(CompilerText::kSelectCount));
  const uint32_t end = code_.Tell();
  // Goes back to fill in the count byte reserved before the texts, then returns to the end so that
  // nothing written since is overwritten.
  code_.Seek(count_at);
  EmitOpcode(static_cast<uint8_t>(cases));
  code_.Seek(end);
  source_.Seek(position);
  source_.SetLine(line);
  in_select_ = true;
}

// Cases are numbered from 1 in source order, so the second is written as 201, 2. This matches the
// order in which CompileSelect stored the texts.
void ScenarioProgram::CompileCase() {
  EmitOpcode(201);
  ++case_counter_;
  code_.WriteUInt8(static_cast<uint8_t>(case_counter_));
  char text[kTokenBytes];
  // The token still has to be taken from the source, or the main loop would compile it as a
  // message.
  ReadOperand(text);  // the case's text went into the choice
}

// Writes the same opcode 200 list as CompileSelect, but its texts run up to the word end and no
// case bodies follow, so there is no rewind and in_select_ stays as it was.
void ScenarioProgram::CompileSelectPrint() {
  EmitOpcode(200);
  const uint32_t count_at = code_.Tell();
  code_.WriteUInt8(0);
  int count = 0;
  char token[kTokenBytes];
  for (;;) {
    token[0] = 0;
    const EngineStatus status = source_.ReadTokenLimited(token, kTokenBytes, kTokenBytes);
    if (status == kErrOutputSmall) return TooLong(token);
    if (status != kOk) {
      LogWithLine(Text(CompilerText::kSelectPrintNoEnd));
      return Fail();
    }
    if (Is(token, "end")) break;
    // Seven texts are the most allowed; the test comes after the one for end, so a full list can
    // still be closed.
    if (count == 7) {
      LogWithLine(Text(CompilerText::kOpenBracket) + token + Text(CompilerText::kSelectPrintEnd));
      return Fail();
    }
    EmitText(token, 0, 1);
    if (Stopped()) return;
    ++count;
  }
  const uint32_t end = code_.Tell();
  code_.Seek(count_at);
  EmitOpcode(static_cast<uint8_t>(count));
  code_.Seek(end);
}

// ---- Compare commands ------------------------------------------------------------

void ScenarioProgram::CompileFlagCheck(uint8_t base_opcode) {
  char flag[kTokenBytes], op[kTokenBytes];
  if (!ReadOperand(flag)) return;
  const char* r = ResolveAlias(flag);
  const int32_t n = Decimal(AfterFirst(r));
  // Flag number and operator are both checked before the first byte is written, so a bad one
  // leaves no partial instruction.
  if (!CheckFlagNumber(n)) return Fail();
  uint8_t tag = kTagRecollectionSeen;
  if (r[0] == 'g' || r[0] == 'G') tag = kTagGlobalFlag;
  if (r[0] == 'f' || r[0] == 'F') tag = kTagLocalFlag;
  if (r[0] == 'c' || r[0] == 'C') tag = kTagCgSeen;
  if (!ReadOperand(op)) return;
  const int index = CompareIndex(op, true);
  if (index < 0) {
    LogToken(op, CompilerText::kBadOperator);
    return Fail();
  }
  EmitOpcode(static_cast<uint8_t>(base_opcode + index));
  EmitOpcode(tag);
  code_.WriteUInt16(static_cast<uint16_t>(n));
  if (EmitIntArg()) AddJumpRef(nullptr);
}

// Compares two flags and jumps to a label if the condition holds: f1 != g2 gives 57, 3E 01 00, 3F
// 02 00 and the jump. A token that doesn't start with g is taken as a local flag.
void ScenarioProgram::CompileF2FCheck() {
  char first[kTokenBytes], op[kTokenBytes], second[kTokenBytes];
  if (!ReadOperand(first)) return;
  const char* r1 = ResolveAlias(first);
  const int32_t n1 = Decimal(AfterFirst(r1));
  if (!CheckFlagNumber(n1)) return Fail();
  const uint8_t tag1 = r1[0] == 'g' || r1[0] == 'G' ? kTagGlobalFlag : kTagLocalFlag;
  if (!ReadOperand(op) || !ReadOperand(second)) return;
  const char* r2 = ResolveAlias(second);
  const int32_t n2 = Decimal(AfterFirst(r2));
  if (!CheckFlagNumber(n2)) return Fail();
  const uint8_t tag2 = r2[0] == 'g' || r2[0] == 'G' ? kTagGlobalFlag : kTagLocalFlag;
  const int index = CompareIndex(op, true);
  if (index < 0) {
    LogToken(op, CompilerText::kBadOperator);
    return Fail();
  }
  EmitOpcode(static_cast<uint8_t>(kFlagCompareBase + index));
  EmitOpcode(tag1);
  code_.WriteUInt16(static_cast<uint16_t>(n1));
  EmitOpcode(tag2);
  code_.WriteUInt16(static_cast<uint16_t>(n2));
  AddJumpRef(nullptr);
}

void ScenarioProgram::CompileEffect(std::span<const Expansion> expansions, bool new_syntax) {
  int32_t read = 0;
  if (!ReadNumber(&read, true)) return;
  // V reads its number into a byte before choosing.
  const int32_t n = new_syntax ? static_cast<uint8_t>(read) : read;
  for (const Expansion& e : expansions) {
    // An expansion replaces the plain instruction completely, so 77 isn't written for that number.
    if (e.n == n) return RunSteps(e.steps.data());
  }
  EmitOpcode(77);
  code_.WriteUInt8(static_cast<uint8_t>(n));
}
