// Reading compiled code by the opcode table: one instruction at a time, and
// a text listing of a whole compiled content for the tool.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "script/command_table.h"

struct DecodedOperand {
  OperandKind kind = OperandKind::kNone;
  uint8_t tag = 0;             // tagged kinds only
  int32_t value = 0;           // number, flag or variable number, text index, offset
  std::vector<int32_t> texts;  // kTextList
};

struct DecodedInstruction {
  uint32_t offset = 0;
  uint8_t opcode = 0;
  std::vector<DecodedOperand> operands;
  uint32_t next = 0;  // offset of the following instruction
};

// Decodes the instruction at pos of code[0..end). False when its operands
// would run past end.
bool DecodeInstruction(const uint8_t* code, uint32_t end, uint32_t pos, DecodedInstruction& out);
// The same walk keeping only where the following instruction starts: what
// the machine needs before every step, without building the operand list.
bool InstructionEnd(const uint8_t* code, uint32_t end, uint32_t pos, uint32_t* next);

// The label and text tables of a compiled content. Labels end at an empty
// name, texts at the content's last byte (so an empty text is kept); at most
// max_labels and max_texts; nothing is read outside the content.
struct CompiledTables {
  std::vector<std::string> label_names;
  std::vector<int32_t> label_offsets;
  std::vector<std::string> texts;
};
void ReadCompiledTables(const uint8_t* content, uint32_t size, size_t max_labels, size_t max_texts,
                        CompiledTables& out);

// One line per instruction of a compiled content (header, code, tables),
// texts quoted from its text table; Shift_JIS. A damaged content lists what
// can be read and says where it stopped.
std::string ListScenario(const uint8_t* content, uint32_t size);
