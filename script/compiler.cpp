// The compiler's token loop, its operand writers, labels and jumps, macro
// calls, message lines and the compile log.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "engine/text/gdi_font.h"
#include "platform/encoding.h"
#include "platform/fatal.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/sjis.h"
#include "runtime/game_app.h"
#include "script/compile_helpers.h"
#include "script/define_file.h"
#include "script/scenario_program.h"

using compile::AfterFirst;
using compile::Decimal;
using compile::Is;

namespace {

// The source's progress on the game window: "処理済みの行：" and the line.
const std::string& ProgressHead() {
  // The conversion runs once, on the first call: the literal is UTF-8, while the line is drawn as
  // CP932 bytes.
  static const std::string head = [] {
    std::string s;
    plat::Utf8ToCp932("処理済みの行：", s);
    return s;
  }();
  return head;
}

}  // namespace

ScenarioProgram::ScenarioProgram(GameApp& app, DefineFile& define) : app_(app), define_(define) {}

ScenarioProgram::~ScenarioProgram() = default;

// File names are joined straight onto this folder, so it has to end with its own separator; null
// or an empty text leaves the bare file name.
void ScenarioProgram::SetOutputFolder(const char* folder) {
  output_folder_ = folder ? folder : "";
}

// ---- Reading tokens ------------------------------------------------------------

bool ScenarioProgram::ReadRaw(char (&buffer)[kTokenBytes]) {
  // Unlike ReadOperand, this accepts a token cut off at the buffer size, so a look-ahead scan can
  // pass over it without ending the compile. False means that no further token could be read.
  buffer[0] = 0;
  EngineStatus status = source_.ReadTokenLimited(buffer, kTokenBytes, kTokenBytes);
  return status == kOk || status == kErrOutputSmall;
}

// False means the compile has stopped, and the caller must write nothing more. A missing operand
// at the end of the source still gives true with an empty token, which Decimal turns into 0, so
// callers can't use the result to detect the end.
bool ScenarioProgram::ReadOperand(char (&buffer)[kTokenBytes]) {
  buffer[0] = 0;
  EngineStatus status = source_.ReadTokenLimited(buffer, kTokenBytes, kTokenBytes);
  if (status == kErrOutputSmall) {
    TooLong(buffer);
    return false;
  }
  // At the end of the source a missing operand reads as an empty token.
  return !Stopped();
}

// An overlong token ends the program rather than just failing the compile: Compile then returns
// kCompileEndsProgram.
void ScenarioProgram::TooLong(const char* token) {
  Log(Text(CompilerText::kTooLongHead) + token + Text(CompilerText::kTooLongTail));
  EndProgram();
}

// ---- The compile log -----------------------------------------------------------

void ScenarioProgram::OpenCompileLog() {
  // Opened by the first message, not by Compile, which deletes the old log at its start. A compile
  // that logs nothing therefore leaves no compile.log behind.
  if (log_opened_) return;
  log_.SetPath((output_folder_ + "compile.log").c_str());
  log_.WriteNewlines(1);
  log_.WriteLine(Text(CompilerText::kLogStart).c_str(), 1);
  log_.WriteNewlines(2);
  log_opened_ = 1;
}

void ScenarioProgram::AppendLineInfo(std::string& message) const {
  // The reader's line number is one less than the line shown: a stored 0 prints as (Line:1).
  message += "(Line:" + std::to_string(source_.GetLine() + 1) + ")";
}

void ScenarioProgram::Log(const std::string& message) {
  OpenCompileLog();
  log_.WriteLine(message.c_str(), 1);
}

void ScenarioProgram::LogWithLine(std::string message) {
  AppendLineInfo(message);
  Log(message);
}

void ScenarioProgram::LogToken(const char* token, CompilerText tail) {
  LogWithLine(Text(CompilerText::kOpenBracket) + token + Text(CompilerText::kCloseBracketSearch) +
              Text(tail));
}

void ScenarioProgram::ShowLimitBox(CompilerText text) {
  plat::ShowMessageBox(Text(text).c_str(), Text(CompilerText::kScriptCaption).c_str(),
                       plat::kMbOk);
}

// ---- The token loop ------------------------------------------------------------

int ScenarioProgram::Compile() {
  stop_ = Stop::kNone;
  code_.Allocate(kStreamBytes);
  line_map_.Allocate(kStreamBytes);
  if (!code_.Data() || !line_map_.Data()) plat::FatalOutOfMemory();
  code_.ClearError();
  line_map_.ClearError();
  code_.Seek(0);
  // Reserves a 12-byte header of three zero integers, so the first instruction lies at offset 12.
  for (int i = 0; i < 3; ++i) code_.WriteInt32(0);
  line_map_.Seek(0);
  label_names_.clear();
  label_offsets_.clear();
  jump_names_.clear();
  jump_offsets_.clear();
  text_index_.clear();
  texts_.clear();
  // Text index keys view the stored texts: the table must never reallocate.
  texts_.reserve(kMaxTexts);
  text_index_.reserve(1 << 15);
  used_pictures_.clear();
  message_counter_ = 0;
  missing_label_ = 0;
  in_select_ = false;
  progress_line_ = -1;
  plat::DeleteFile((output_folder_ + "compile.log").c_str());
  log_opened_ = 0;

  char token[kTokenBytes];
  for (;;) {
    token[0] = 0;
    EngineStatus status = source_.ReadTokenLimited(token, kTokenBytes, kTokenBytes);
    if (status == kErrOutputSmall) {
      TooLong(token);
      break;
    }
    if (status != kOk) break;  // only delimiters and comments were left
    // New syntax gets the token first; when it declines, the same token falls through to the base
    // keywords below.
    if (new_syntax_ && CompileNewSyntax(token)) {
      if (Stopped()) break;
      continue;
    }
    if (Stopped()) break;
    DrawProgress();
    // The order decides who owns a name: a macro spelled like a base keyword is never reached, and
    // a token that matches nothing becomes a message line.
    if (Is(token, "BriselScript")) {
      new_syntax_ = 1;
    } else if (const KeywordRow* row = FindBaseKeyword(token)) {
      CompileKeyword(*row);
    } else if (const MacroDefinition* macro = define_.FindMacro(token)) {
      CompileMacroCall(*macro);
    } else {
      CompileMessage(token);
    }
    if (Stopped()) break;
  }
  if (stop_ == Stop::kEndProgram) return kCompileEndsProgram;
  if (stop_ == Stop::kFailed) return kCompileFailed;

  EmitOpcode(1);
  WriteTables();
  // Single writes aren't tested for space; the streams remember an overflow, and this one test
  // after the last write catches it.
  if (code_.HasOverflowed() || line_map_.HasOverflowed()) {
    LogWithLine(Text(CompilerText::kOutputTooLarge));
    return kCompileFailed;
  }
  // Has to run before the label lists are cleared, and before saving, since until then each jump
  // holds a zero placeholder.
  PatchJumps();
  label_names_.clear();
  label_offsets_.clear();
  if (!SaveOutputs()) return kCompileFailed;
  if (compile_level_ >= 3) ReportUnusedPictures();
  if (log_opened_) {
    log_.WriteNewlines(2);
    log_.WriteLine(Text(CompilerText::kLogEnd).c_str(), 1);
  }
  // A missing label doesn't cut the run short: saving and the log's closing line come first, and
  // only the result turns to failure.
  return missing_label_ ? kCompileFailed : kCompileDone;
}

void ScenarioProgram::DrawProgress() {
  // Only a game window shows it; the tool and the tests have none.
  Canvas* screen = app_.ScreenSurface();
  if (!app_.GetWindow() || !screen || !app_.Device()) return;
  const int32_t line = source_.GetLine() + 1;
  // Several tokens on one source line cause a single redraw.
  if (line == progress_line_) return;
  progress_line_ = line;
  const std::string text = ProgressHead() + std::to_string(line);
  GdiFont font;
  font.SetThicken(0);
  font.SetTextColour(0x000000);
  // The default font's cell is 16 pixels high and 8 per byte.
  Rect r{0, 0, static_cast<int32_t>(text.size()) * 8, 16};
  screen->FillRect(0xFFFFFF, &r);
  font.DrawOnSurface(screen, 0, 0, text.c_str());
  app_.Device()->Present(&r);
}

// ---- Operand writers -----------------------------------------------------------

void ScenarioProgram::EmitOpcode(uint8_t op) {
  code_.WriteUInt8(op);
  line_map_.WriteInt32(static_cast<int32_t>(code_.Tell()));
  line_map_.WriteInt32(source_.GetLine() - 1);
}

// Writes a 4-byte index into the text table, storing the text first if needed; a null text means
// the next token is read. The result is 1 even when reading fails or the table is full, so callers
// must ask Stopped() to learn of a failure.
int ScenarioProgram::EmitText(const char* text, int is_picture, int share) {
  char buffer[kTokenBytes];
  if (!text) {
    if (!ReadOperand(buffer)) return 1;
    text = buffer;
  }
  if (share) {
    // A text seen before reuses its index and returns here, so the picture check and the
    // used-picture entry below happen only when a text is newly stored.
    auto it = text_index_.find(std::string_view(text));
    if (it != text_index_.end()) {
      code_.WriteInt32(it->second);
      return 1;
    }
  }
  // Past the limit the program is ending; nothing more is stored.
  if (texts_.size() >= static_cast<size_t>(kMaxTexts)) return 1;
  const int32_t index = static_cast<int32_t>(texts_.size());
  // The map's key has to view the stored string, not the argument, which may be this function's
  // local buffer.
  text_index_.emplace(texts_.emplace_back(text), index);
  code_.WriteInt32(index);
  if (is_picture) {
    if (compile_level_ >= 2 && !app_.ImageExists(text)) {
      LogWithLine(Text(CompilerText::kPictureMissingHead) + text +
                  Text(CompilerText::kPictureMissingTail));
    }
    used_pictures_.push_back(index);
  }
  // The text that fills the last place is still stored and written, and then the program ends; a
  // usable script therefore has at most kMaxTexts - 1 stored texts.
  if (static_cast<int>(texts_.size()) >= kMaxTexts) {
    ShowLimitBox(CompilerText::kTextLimit);
    EndProgram();
  }
  return 1;
}

void ScenarioProgram::WriteFlagNumber(const char* token, int32_t n) {
  if (CheckFlagNumber(n)) {
    code_.WriteUInt16(static_cast<uint16_t>(n));
  } else {
    // The instruction would lack its number: the compile fails.
    LogToken(token, CompilerText::kFlagSpec);
    Fail();
  }
}

int ScenarioProgram::EmitValue(const char* token) { return WriteValue(token, false); }

// After alias lookup the first letter, in either case, picks the form, and the digits follow it
// directly. g12 becomes 3F 0C 00 and -5 becomes 41 FB FF FF FF. must_be_flag is for operands that
// a command writes to, where a number would be taken for a flag.
int ScenarioProgram::WriteValue(const char* token, bool must_be_flag) {
  const char* r = ResolveAlias(token);
  uint8_t tag = 0;
  if (r[0] == 'g' || r[0] == 'G') tag = kTagGlobalFlag;
  if (r[0] == 'f' || r[0] == 'F') tag = kTagLocalFlag;
  if (tag) {
    EmitOpcode(tag);
    WriteFlagNumber(token, Decimal(r + 1));
    return 1;
  }
  if (must_be_flag) {
    // The machine reads a flag here whatever the tag says.
    LogToken(token, CompilerText::kFlagSpec);
    Fail();
    return 0;
  }
  EmitOpcode(kTagNumber);
  code_.WriteInt32(Decimal(r));
  return 1;
}

int ScenarioProgram::EmitFlagOperand(const char* token, int bare_is_flag) {
  return WriteFlagOperand(token, bare_is_flag != 0, true);
}

// Only lower-case letters name a flag here, unlike in WriteValue. A bare number has two forms:
// with bare_is_flag it becomes a tagged local flag, otherwise a plain 4-byte number without a tag,
// so the caller must have chosen an opcode whose layout expects that form.
int ScenarioProgram::WriteFlagOperand(const char* token, bool bare_is_flag,
                                      bool seen_flags_allowed) {
  const char* r = ResolveAlias(token);
  uint8_t tag = 0;
  switch (r[0]) {
    case 'g': tag = kTagGlobalFlag; break;
    case 'f': tag = kTagLocalFlag; break;
    case 'c': tag = kTagCgSeen; break;
    case 'v': tag = kTagRecollectionSeen; break;
    default: break;
  }
  if (!tag) {
    if (!bare_is_flag) {
      code_.WriteInt32(Decimal(r));
      return 1;
    }
    EmitOpcode(kTagLocalFlag);
    WriteFlagNumber(token, Decimal(r));
    return 1;
  }
  if (!seen_flags_allowed && (tag == kTagCgSeen || tag == kTagRecollectionSeen)) {
    // Only a flag compared with a number may be a seen flag; elsewhere the
    // machine reads a local flag or a number.
    LogToken(token, CompilerText::kFlagSpec);
    Fail();
    return 0;
  }
  // f[n], flag[n], g[n], global[n], c[n], v[n]: the number starts after the
  // bracket; never past the token.
  const size_t length = std::strlen(r);
  // flag[12] starts its digits at 5 and global[7] at 7, told apart by the l in second place; f[12]
  // starts at 2 and g12 at 1. Decimal stops at the closing bracket.
  size_t start = 1;
  if (r[1] == '[') start = 2;
  if (r[1] == 'l') start = r[0] == 'g' ? 7 : 5;
  EmitOpcode(tag);
  // A name shorter than its prefix, such as global without a bracket, has length 6 against start 7
  // and gives flag 0 instead of reading beyond the text.
  WriteFlagNumber(token, start <= length ? Decimal(r + start) : 0);
  return 1;
}

int ScenarioProgram::EmitStringOperand(int variable_only) {
  char token[kTokenBytes];
  if (!ReadOperand(token)) return 0;
  const char* r = ResolveAlias(token);
  if (r[0] == 's' || r[0] == 'S') {
    const int32_t n = Decimal(r + 1);
    if (!CheckFlagNumber(n)) {
      Fail();
      return 0;
    }
    // The tag is left out where the layout allows nothing but a variable: s5 becomes 44 05 00 in a
    // mixed operand, but just 05 00 in a variable one.
    if (!variable_only) EmitOpcode(kTagVariable);
    code_.WriteUInt16(static_cast<uint16_t>(n));
    return 1;
  }
  if (variable_only) {
    LogToken(token, CompilerText::kNotVariable);
    Fail();
    return 0;
  }
  EmitOpcode(kTagText);
  // r may point into the alias table, which EmitText does not change.
  const std::string text = r;
  return EmitText(text.c_str(), 0, 1);
}

// False only for an overlong token. With check set, a token that isn't a number is logged, but its
// value is still returned and the compile goes on.
bool ScenarioProgram::ReadNumber(int32_t* value, bool check) {
  char token[kTokenBytes];
  token[0] = 0;
  *value = source_.ReadInt(token, kTokenBytes);
  if (source_.NumberStatus() == kErrOutputSmall) {
    TooLong(token);
    return false;
  }
  if (check) CheckNumber(token);
  return true;
}

// Keeps the low 8 bits without a message: 300 is stored as 44 and -1 as 255.
int ScenarioProgram::EmitByteArg() {
  int32_t v = 0;
  if (!ReadNumber(&v, true)) return 0;
  code_.WriteUInt8(static_cast<uint8_t>(v));
  return 1;
}

// Keeps the low 16 bits without a message: 65537 is stored as 1.
int ScenarioProgram::EmitShortArg() {
  int32_t v = 0;
  if (!ReadNumber(&v, true)) return 0;
  code_.WriteUInt16(static_cast<uint16_t>(v));
  return 1;
}

int ScenarioProgram::EmitIntArg() {
  int32_t v = 0;
  if (!ReadNumber(&v, true)) return 0;
  code_.WriteInt32(v);
  return 1;
}

// Logs at most one message per token and never stops the compile. An empty token passes, so an
// operand missing at the end of the source isn't reported here.
void ScenarioProgram::CheckNumber(const char* token) {
  const char* p = token[0] == '-' ? token + 1 : token;
  for (; *p; ++p) {
    if (*p < '0' || *p > '9') {
      LogToken(token, CompilerText::kNotNumber);
      return;
    }
  }
}

int ScenarioProgram::CheckFlagNumber(int32_t n) {
  // A negative number would be stored as a 16-bit number past 799.
  if (n >= 0 && n < 800) return 1;
  LogWithLine(Text(CompilerText::kFlagNumberHead) + std::to_string(n) +
              Text(CompilerText::kFlagNumberTail));
  return 0;
}

// Must accept the same f and g letters as WriteFlagOperand, because CompileCondition picks the
// opcode from this answer and WriteFlagOperand then writes the matching operand. Seen flags (c, v)
// don't count as flags here.
int ScenarioProgram::IsFlagOperand(const char* token, int default_value) {
  const char* r = ResolveAlias(token);
  if (r[0] == 'g' || r[0] == 'f') return 1;
  return default_value == 1 ? 1 : 0;
}

// ---- Labels and jumps ----------------------------------------------------------

int ScenarioProgram::AddLabel(const char* name) {
  char token[kTokenBytes];
  if (!name) {
    if (!ReadOperand(token)) return 0;
    name = token;
  }
  label_names_.emplace_back(name);
  label_offsets_.push_back(static_cast<int32_t>(code_.Tell()));
  if (static_cast<int>(label_names_.size()) >= kMaxLabels) {
    ShowLimitBox(CompilerText::kLabelLimit);
    Fail();
    return 0;
  }
  return 1;
}

int ScenarioProgram::AddJumpRef(const char* name) {
  char token[kTokenBytes];
  if (!name) {
    if (!ReadOperand(token)) return 0;
    name = token;
  }
  jump_names_.emplace_back(name);
  // The recorded offset is that of the placeholder itself, so the opcode and the operands ahead of
  // the jump must already be written.
  jump_offsets_.push_back(static_cast<int32_t>(code_.Tell()));
  code_.WriteInt32(0);  // the placeholder, patched at the end
  if (static_cast<int>(jump_names_.size()) >= kMaxJumps) {
    ShowLimitBox(CompilerText::kJumpLimit);
    Fail();
    return 0;
  }
  return 1;
}

// Returns a buffer that the next call overwrites, so callers copy the name before asking for
// another. Counter 7 gives _SYSLABEL_00007.
const char* ScenarioProgram::NewSystemLabel() {
  std::snprintf(system_label_, sizeof system_label_, "_SYSLABEL_%05d", system_label_counter_);
  ++system_label_counter_;
  return system_label_;
}

// ---- Macro calls and message lines ---------------------------------------------

void ScenarioProgram::CompileMacroCall(const MacroDefinition& macro) {
  for (const MacroParam& p : macro.params) {
    if (p.type == kParamEnd) break;
    char token[kTokenBytes];
    if (!ReadOperand(token)) return;
    const bool flag_param = p.type == kParamLocalFlag || p.type == kParamGlobalFlag;
    if (!flag_param && p.type != kParamVariable) continue;  // numbers and texts: consumed
    const char* r = ResolveAlias(token);
    uint8_t kind = kTagNumber;
    if (r[0] == 'g' || r[0] == 'G') kind = kTagGlobalFlag;
    if (r[0] == 'f' || r[0] == 'F') kind = kTagLocalFlag;
    if (r[0] == 's' || r[0] == 'S') kind = kTagVariable;
    // A string parameter has no number form, so a token that would count as a number is taken as
    // text.
    if (kind == kTagNumber && p.type == kParamVariable) kind = kTagText;
    const int32_t n = kind == kTagNumber ? Decimal(r) : Decimal(r + 1);
    // Both numbers land in 16-bit fields the machine reads as flags.
    if (!CheckFlagNumber(p.number)) return Fail();
    if (kind != kTagNumber && kind != kTagText && !CheckFlagNumber(n)) return Fail();
    const bool type_mismatch =
        (flag_param && kind == kTagVariable) ||
        (p.type == kParamVariable && (kind == kTagLocalFlag || kind == kTagGlobalFlag));
    if (type_mismatch) {
      LogWithLine(Text(CompilerText::kOpenBracket) + macro.name + Text(CompilerText::kMacroType));
      // A flag parameter given a string variable would read it as a flag.
      if (flag_param) return Fail();
      // A string parameter given a flag is logged and left unassigned, and the call is still
      // written.
      continue;
    }
    if (flag_param) {
      EmitOpcode(kind == kTagNumber ? 30 : 54);
      EmitOpcode(static_cast<uint8_t>(p.type));
      code_.WriteUInt16(p.number);
      if (kind == kTagNumber) {
        code_.WriteInt32(n);
      } else {
        EmitOpcode(kind);
        code_.WriteUInt16(static_cast<uint16_t>(n));
      }
    } else if (kind == kTagVariable) {
      EmitOpcode(32);
      code_.WriteUInt16(p.number);
      code_.WriteUInt16(static_cast<uint16_t>(n));
    } else {
      EmitOpcode(31);
      code_.WriteUInt16(p.number);
      const std::string text = r;
      EmitText(text.c_str(), 0, 1);
    }
    if (Stopped()) return;
  }
  EmitOpcode(12);
  AddJumpRef(macro.name);
}

// Splits the token into voice, speaker and body. w0012345Girl「Hi」 gives voice w0012345, speaker
// Girl and body 「Hi」, written as opcode 230 with three text indices and the message number.
void ScenarioProgram::CompileMessage(const char* token) {
  std::string voice;
  const char* rest = token;
  // A voiced line starts with its 8-byte voice name; a shorter token has none.
  if ((token[0] == 'w' || token[0] == 'W') && std::strlen(token) >= 8) {
    voice.assign(token, 8);
    rest = token + 8;
  }
  std::string speaker;
  const char* body = rest;
  // A leading @! is dropped and turns off the speaker search, so a line can hold a bracket without
  // its start being taken for a name.
  if (rest[0] == '@' && rest[1] == '!') {
    body = rest + 2;
  } else {
    // Steps by whole characters, so the second byte of one character is never paired with the
    // first byte of the next.
    for (const char* p = rest; *p; p = plat::NextChar(p)) {
      const auto b0 = static_cast<uint8_t>(p[0]);
      const auto b1 = static_cast<uint8_t>(p[1]);
      if (b0 == 0x81 && (b1 == 0x75 || b1 == 0x69)) {  // 「 or （
        speaker.assign(rest, static_cast<size_t>(p - rest));
        // The bracket stays in the body. If it is the very first character, the speaker is empty
        // and the line counts as having none.
        body = p;
        break;
      }
    }
  }
  const bool has_voice = !voice.empty();
  const bool has_speaker = !speaker.empty();
  EmitOpcode(has_voice ? (has_speaker ? 230 : 232) : (has_speaker ? 231 : 233));
  if (has_voice) EmitText(voice.c_str(), 0, 1);
  if (has_speaker) EmitText(speaker.c_str(), 0, 1);
  EmitText(body, 0, 1);
  // Messages are numbered from 0 in source order, so inserting a line shifts the number of every
  // later one.
  code_.WriteInt32(message_counter_++);
}
