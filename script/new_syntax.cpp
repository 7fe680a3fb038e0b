// The new-syntax layer, active after the header keyword: its own rows come
// before the base table.
#include <cstring>
#include <string>

#include "script/scenario_program.h"

// Returns 1 only when a row was compiled. A declined keyword logs its message and still gives 0,
// the same answer as an unknown word, so the result alone does not tell the two apart.
int ScenarioProgram::CompileNewSyntax(const char* token) {
  const KeywordRow* row = FindNewSyntaxKeyword(token);
  if (!row) return 0;
  if (row->special == Special::kNewDeclined) {
    CompileNewDeclined(row->steps[0].value);
    return 0;
  }
  CompileKeyword(*row);
  return 1;
}

int ScenarioProgram::CompileIfNew() {
  // Taken before the operands are read, because reading them can move the source on to a later
  // line.
  const int32_t if_line = source_.GetLine() + 1;
  char a[kTokenBytes], op[kTokenBytes], b[kTokenBytes];
  if (!ReadOperand(a) || !ReadOperand(op) || !ReadOperand(b)) return 0;
  const size_t b_length = std::strlen(b);
  if (a[0] != '(' || b_length == 0 || b[b_length - 1] != ')') {
    LogWithLine(Text(CompilerText::kNewIfParens));
    return 0;
  }
  // The parentheses belong to the first and third operands: for "(f1", "=", "3)" the condition is
  // compiled from "f1", "=" and "3".
  b[b_length - 1] = 0;
  if (!CompileCondition(a + 1, op, b, false)) return 0;
  return LookAheadIf(if_line);
}

void ScenarioProgram::CompileNewCgMid(bool with_x_and_y) {
  // The picture comes first in the source and last in the instruction.
  char picture[kTokenBytes];
  if (!ReadOperand(picture)) return;
  EmitOpcode(with_x_and_y ? 131 : 130);
  if (!EmitByteArg()) return;
  if (with_x_and_y && (!EmitIntArg() || !EmitIntArg())) return;
  EmitText(picture, 1, 1);
}

void ScenarioProgram::CompileNewFlagPick(const KeywordRow& row) {
  char a[kTokenBytes], b[kTokenBytes];
  if (!ReadOperand(a) || !ReadOperand(b)) return;
  // The opcode precedes both operands in the code but depends on the second, so both are read
  // before anything is emitted. Step 0 holds the opcode for a flag, step 1 the one for anything
  // else.
  const bool b_is_flag = IsFlagOperand(b, 0) == 1;
  EmitOpcode(static_cast<uint8_t>(row.steps[b_is_flag ? 0 : 1].value));
  if (WriteFlagOperand(a, true, false)) WriteFlagOperand(b, false, false);
}

void ScenarioProgram::CompileNewJump(const KeywordRow& row) {
  char a[kTokenBytes], b[kTokenBytes];
  if (!ReadOperand(a) || !ReadOperand(b)) return;
  const bool b_is_flag = IsFlagOperand(b, 0) == 1;
  EmitOpcode(static_cast<uint8_t>(row.steps[b_is_flag ? 0 : 1].value));
  WriteFlagOperand(a, true, !b_is_flag);
  if (!Stopped()) WriteFlagOperand(b, false, false);
  // The jump reference follows both operands and is left out once compiling has stopped.
  if (!Stopped()) AddJumpRef(nullptr);
}

void ScenarioProgram::CompileNewDeclined(int32_t which) {
  static constexpr CompilerText kMessages[] = {
      CompilerText::kDeclinedMul, CompilerText::kDeclinedDiv, CompilerText::kDeclinedExc,
      CompilerText::kDeclinedRnd, CompilerText::kDeclinedJumpSub};
  // The row's value indexes the list, so its order must match the keyword rows; a value outside it
  // logs nothing.
  if (which >= 0 && which < static_cast<int32_t>(std::size(kMessages))) {
    Log(Text(kMessages[which]));
  }
}
