/*
 * Decodes compiled scenario code one instruction at a time, with the opcode table giving the
 * operand kinds, and prints a whole content as text. One template walk over a bounds-checked
 * cursor serves both public decoders, so they agree on where an instruction ends. The listing
 * first loads the label and text tables through the two header offsets, then steps through the
 * code from offset 12, taking each next position from the decoder. A read that doesn't fit comes
 * back as false and ends the listing early.
 */
#include "script/code_listing.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace {

class Reader {
 public:
  Reader(const uint8_t* code, uint32_t end, uint32_t pos) : code_(code), end_(end), pos_(pos) {}
  // Reads n bytes, low byte first, and moves on only when all of them fit; on failure neither the
  // position nor *value changes. n must be at most 4, since a larger count would shift past the 32
  // bits of v. The bytes 34 12 read with n = 2 give 0x1234.
  bool Get(uint32_t n, int32_t* value) {
    // Testing end_ < pos_ first keeps the subtraction from wrapping.
    if (end_ < pos_ || end_ - pos_ < n) return false;
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(code_[pos_ + i]) << (8 * i);
    pos_ += n;
    // 1- and 2-byte operands are unsigned; 4-byte ones signed.
    *value = static_cast<int32_t>(v);
    return true;
  }
  uint32_t Position() const { return pos_; }

 private:
  const uint8_t* code_;
  uint32_t end_;
  uint32_t pos_;
};

bool ReadOperand(Reader& r, OperandKind kind, DecodedOperand& out) {
  out.kind = kind;
  int32_t tag = 0;
  switch (kind) {
    case OperandKind::kNone: return true;
    case OperandKind::kByte: return r.Get(1, &out.value);
    case OperandKind::kShort: return r.Get(2, &out.value);
    case OperandKind::kInt:
    case OperandKind::kText:
    case OperandKind::kJump: return r.Get(4, &out.value);
    case OperandKind::kVariable: return r.Get(2, &out.value);
    case OperandKind::kFlag:
      if (!r.Get(1, &tag)) return false;
      out.tag = static_cast<uint8_t>(tag);
      return r.Get(2, &out.value);
    // The tag sets the width: a local or global flag is followed by a 2-byte number, any other tag
    // by a 4-byte one, so the operand takes 3 or 5 bytes.
    case OperandKind::kValue:
      if (!r.Get(1, &tag)) return false;
      out.tag = static_cast<uint8_t>(tag);
      return r.Get(tag == kTagLocalFlag || tag == kTagGlobalFlag ? 2 : 4, &out.value);
    case OperandKind::kVarOrText:
      if (!r.Get(1, &tag)) return false;
      out.tag = static_cast<uint8_t>(tag);
      return r.Get(tag == kTagVariable ? 2 : 4, &out.value);
    // A count byte, then that many 4-byte text indices: a count of 3 takes 13 bytes. Zero is valid
    // and leaves the list empty.
    case OperandKind::kTextList: {
      int32_t count = 0;
      if (!r.Get(1, &count)) return false;
      out.value = count;
      for (int32_t i = 0; i < count; ++i) {
        int32_t t = 0;
        if (!r.Get(4, &t)) return false;
        out.texts.push_back(t);
      }
      return true;
    }
  }
  return false;
}

// Appends the parts in order (string operator+ draws a false -Wrestrict
// warning from GCC 12 in release builds).
std::string Joined(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view p : parts) s.append(p);
  return s;
}

// An index outside the table, negative ones included, prints as a marker such as #7? so that the
// listing can go on.
std::string Quote(const std::vector<std::string>& texts, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= texts.size()) {
    return Joined({"#", std::to_string(index), "?"});
  }
  return Joined({"\"", texts[static_cast<size_t>(index)], "\""});
}

std::string FlagName(uint8_t tag, int32_t n) {
  const char* letter = "?";
  switch (tag) {
    case kTagLocalFlag: letter = "f"; break;
    case kTagGlobalFlag: letter = "g"; break;
    case kTagCgSeen: letter = "c"; break;
    case kTagRecollectionSeen: letter = "v"; break;
    case kTagVariable: letter = "s"; break;
    default: break;
  }
  return Joined({letter, std::to_string(n)});
}

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%06X", v);
  return buf;
}

std::string Describe(const DecodedOperand& o, const std::vector<std::string>& texts) {
  switch (o.kind) {
    case OperandKind::kNone: return {};
    case OperandKind::kByte:
    case OperandKind::kShort:
    case OperandKind::kInt: return std::to_string(o.value);
    case OperandKind::kText: return Quote(texts, o.value);
    // Same hex form as the line offsets, so a target can be searched for in the listing: 12 shows
    // as ->00000C.
    case OperandKind::kJump: return Joined({"->", Hex(static_cast<uint32_t>(o.value))});
    case OperandKind::kVariable: return FlagName(kTagVariable, o.value);
    case OperandKind::kFlag: return FlagName(o.tag, o.value);
    case OperandKind::kValue:
      return o.tag == kTagLocalFlag || o.tag == kTagGlobalFlag ? FlagName(o.tag, o.value)
                                                              : std::to_string(o.value);
    case OperandKind::kVarOrText:
      return o.tag == kTagVariable ? FlagName(o.tag, o.value) : Quote(texts, o.value);
    case OperandKind::kTextList: {
      std::string s = "[";
      for (size_t i = 0; i < o.texts.size(); ++i) {
        if (i) s += ' ';
        s += Quote(texts, o.texts[i]);
      }
      s += ']';
      return s;
    }
  }
  return {};
}

}  // namespace

namespace {

// Walks the operands of the instruction at pos by the opcode table, handing
// each to take; false when they would run past end.
template <class Take>
bool WalkInstruction(const uint8_t* code, uint32_t end, uint32_t pos, uint8_t* opcode,
                     uint32_t* next, Take take) {
  Reader r(code, end, pos);
  int32_t op = 0;
  if (!r.Get(1, &op)) return false;
  *opcode = static_cast<uint8_t>(op);
  for (OperandKind kind : Opcode(*opcode).operands) {
    if (kind == OperandKind::kNone) break;
    // A fresh operand each round matters because ReadOperand appends to texts and take may move
    // the contents away.
    DecodedOperand o;
    if (!ReadOperand(r, kind, o)) return false;
    take(o);
  }
  *next = r.Position();
  return true;
}

}  // namespace

// On failure out still holds the offset and the operands read before the break, with next left at
// 0.
bool DecodeInstruction(const uint8_t* code, uint32_t end, uint32_t pos, DecodedInstruction& out) {
  out = DecodedInstruction{};
  out.offset = pos;
  return WalkInstruction(code, end, pos, &out.opcode, &out.next,
                         [&](DecodedOperand& o) { out.operands.push_back(std::move(o)); });
}

bool InstructionEnd(const uint8_t* code, uint32_t end, uint32_t pos, uint32_t* next) {
  uint8_t opcode = 0;
  return WalkInstruction(code, end, pos, &opcode, next, [](DecodedOperand&) {});
}

void ReadCompiledTables(const uint8_t* content, uint32_t size, size_t max_labels, size_t max_texts,
                        CompiledTables& out) {
  out = CompiledTables{};
  if (!content || size < 8) return;
  auto offset_at = [&](uint32_t at) {
    int32_t v;
    std::memcpy(&v, content + at, 4);
    return v;
  };
  // The length of the string at pos when its terminator lies inside.
  auto string_at = [&](uint32_t pos, size_t* length) {
    // Needs pos to be at most size, or the length given to memchr would wrap; both loops test pos
    // < size before calling.
    const void* nul = std::memchr(content + pos, 0, size - pos);
    if (!nul) return false;
    *length = static_cast<size_t>(static_cast<const uint8_t*>(nul) - (content + pos));
    return true;
  };
  size_t length = 0;
  int32_t at = offset_at(0);
  for (uint32_t pos = static_cast<uint32_t>(at);
       at >= 0 && pos < size && out.label_names.size() < max_labels && string_at(pos, &length) &&
       length > 0;) {
    const uint32_t after = pos + static_cast<uint32_t>(length) + 1;
    // The terminator lies inside, so after is at most size and the subtraction can't wrap. A name
    // without a whole offset behind it is dropped here, before either push, which keeps the two
    // vectors the same length.
    if (size - after < 4) break;
    out.label_names.emplace_back(reinterpret_cast<const char*>(content + pos), length);
    out.label_offsets.push_back(offset_at(after));
    pos = after + 4;
  }
  at = offset_at(4);
  // The last byte can't start a text: with size 100, an empty text can start at 98 but not at 99.
  for (uint32_t pos = static_cast<uint32_t>(at);
       at >= 0 && pos + 1 < size && out.texts.size() < max_texts && string_at(pos, &length);) {
    out.texts.emplace_back(reinterpret_cast<const char*>(content + pos), length);
    pos += static_cast<uint32_t>(length) + 1;
  }
}

std::string ListScenario(const uint8_t* content, uint32_t size) {
  if (!content || size < 12) return "not a compiled scenario: shorter than its header\n";
  int32_t labels_at;
  std::memcpy(&labels_at, content, 4);
  CompiledTables tables;
  ReadCompiledTables(content, size, SIZE_MAX, SIZE_MAX, tables);
  const std::vector<std::string>& labels = tables.label_names;
  const std::vector<int32_t>& label_offsets = tables.label_offsets;
  const std::vector<std::string>& texts = tables.texts;

  std::string out;
  // Code ends where the label table starts. An offset below 12 or past the content is ignored, and
  // everything up to size is walked as code.
  const uint32_t end =
      labels_at >= 12 && static_cast<uint32_t>(labels_at) <= size ? static_cast<uint32_t>(labels_at)
                                                                  : size;
  uint32_t pos = 12;
  while (pos < end) {
    // Labels sharing an offset are printed in table order. One that points inside an instruction
    // matches no pos and shows only in the final count.
    for (size_t i = 0; i < labels.size(); ++i) {
      if (label_offsets[i] == static_cast<int32_t>(pos)) out += Joined({labels[i], ":\n"});
    }
    DecodedInstruction ins;
    if (!DecodeInstruction(content, end, pos, ins)) {
      out += Joined({Hex(pos), "  (operands run past the code)\n"});
      break;
    }
    const OpcodeInfo& info = Opcode(ins.opcode);
    out += Joined({Hex(pos), "  ", info.name ? info.name : Joined({"op", std::to_string(ins.opcode)})});
    for (const DecodedOperand& o : ins.operands) {
      out += ' ';
      out += Describe(o, texts);
    }
    out += "\n";
    pos = ins.next;
  }
  out += std::to_string(labels.size()) + " labels, " + std::to_string(texts.size()) + " texts\n";
  return out;
}
