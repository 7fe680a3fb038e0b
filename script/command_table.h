// The scenario language's command table: every keyword spelling with what it
// writes, and the byte layout of every opcode. The compiler, the listing tool
// and the virtual machine's operand reader all read these two tables, so a
// command's bytes are written and read from one description.
#pragma once
#include <array>
#include <cstdint>
#include <span>

// Operand tags: the byte before a tagged operand.
enum : uint8_t {
  kTagLocalFlag = 0x3E,
  kTagGlobalFlag = 0x3F,
  kTagNumber = 0x41,
  kTagCgSeen = 0x42,
  kTagRecollectionSeen = 0x43,
  kTagVariable = 0x44,
  kTagText = 0x45,
};

// ---- Byte layouts -----------------------------------------------------------

// One operand as it lies in the code (little-endian, unaligned).
enum class OperandKind : uint8_t {
  kNone = 0,  // ends a layout
  kByte,
  kShort,
  kInt,
  kValue,      // tag 0x3E/0x3F + u16 flag number, any other tag + i32 number
  kFlag,       // tag + u16 number (local, global, CG-seen or recollection flag)
  kText,       // i32 text index
  kVariable,   // u16 string-variable number
  kVarOrText,  // tag 0x44 + u16 variable, any other tag + i32 text index
  kJump,       // i32 code offset
  kTextList,   // count byte, then that many i32 text indices
};

constexpr int kMaxOperands = 10;

struct OpcodeInfo {
  const char* name = nullptr;  // null: no instruction has this opcode
  std::array<OperandKind, kMaxOperands> operands{};
};

// The layout of opcode op; name is null for an opcode without a command
// (its instruction is the opcode byte alone).
const OpcodeInfo& Opcode(uint8_t op);

// ---- Keywords ---------------------------------------------------------------

// What one step of a keyword's row writes; the source kinds read the next
// token of the source.
enum class Src : uint8_t {
  kEnd = 0,
  kOpcode,      // the opcode byte `value`
  kByte,        // number token, 1 byte
  kShort,       // number token, 2 bytes
  kInt,         // number token, 4 bytes
  kValue,       // value operand: a flag or a number
  kFlagValue,   // value operand that must name a flag (the target of a command)
  kFlag,        // flag operand: f/g letters or a bare number (a local flag)
  kText,        // text operand
  kPicture,     // text operand naming a picture
  kVariable,    // string variable
  kVarOrText,   // string variable or a text
  kJump,        // label name
  kDropped,     // a token read and not written
  kLitByte,     // the byte `value`, no token
  kLitShort,    // the 16-bit `value`, no token
  kLitInt,      // the 32-bit `value`, no token
  kLitPicture,  // the picture named `text`, no token
};

struct Step {
  Src kind = Src::kEnd;
  int32_t value = 0;
  const char* text = nullptr;
};

// Keywords whose handling is more than a list of steps.
enum class Special : uint8_t {
  kNone = 0,      // the steps say everything
  kLabel,         // $, Label, Macro
  kCompileLevel,
  kAlias,
  kIf,
  kElse,
  kEndif,
  kSelect,
  kCase,
  kBreak,
  kContinue,
  kEndselect,
  kSelectPrint,
  kFlagCheck,     // steps[0]: the opcode of "=="
  kF2FCheck,      // steps[0]: the opcode of "=="
  kEffect,        // EF n with its expansions
  // New syntax only.
  kNewCgMidAuto,
  kNewCgMid,
  kNewEffect,     // V n
  kNewCgMidDelete,
  kNewWait,
  kNewFlagPick,   // steps[0]: opcode with a flag, steps[1]: with a number
  kNewIf,
  kNewSelect,
  kNewJump,       // steps[0]: opcode with a flag, steps[1]: with a number
  kNewFlag,       // ends the program
  kNewDeclined,   // steps[0].value: which message
};

constexpr int kMaxSpellings = 4;
constexpr int kMaxSteps = 24;

struct KeywordRow {
  std::array<const char*, kMaxSpellings> spellings{};
  Special special = Special::kNone;
  std::array<Step, kMaxSteps> steps{};
};

// The instructions some effect numbers write in place of 77 n.
struct Expansion {
  int32_t n = 0;
  std::array<Step, kMaxSteps> steps{};
};
// EF n of the base syntax and V n of the new syntax.
std::span<const Expansion> EffectExpansions();
std::span<const Expansion> NewEffectExpansions();

// Declined new-syntax names, by message.
enum DeclinedName : int32_t {
  kDeclinedMul,
  kDeclinedDiv,
  kDeclinedExc,
  kDeclinedRnd,
  kDeclinedJumpSub,
};

// The base table (always active) and the new-syntax table (after the header
// keyword), each in matching order.
std::span<const KeywordRow> BaseKeywords();
std::span<const KeywordRow> NewSyntaxKeywords();

// The first row with a spelling equal to token, compared as lstrcmpiA does;
// null when none.
const KeywordRow* FindBaseKeyword(const char* token);
const KeywordRow* FindNewSyntaxKeyword(const char* token);
