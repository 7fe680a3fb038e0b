/*
 * Cuts a loaded text into tokens by moving one position, mem_position_, forward through the
 * buffer, adding 1 to line_ for each LF passed. ReadToken and ReadTokenLimited check their
 * arguments, skip delimiters, then leave the copying to a virtual reader. ScriptTokenizer
 * overrides both the skipping and the copying, so comments and quoted strings work through the
 * same entry points. Its number readers fetch a token that way and parse the caller's buffer.
 */
#include "engine/core/tokenizer.h"

#include <cstdlib>
#include <cstring>

namespace {

const char kDefaultDelimiters[] = "\r\n\t ,";

// Writes a token into the caller's buffer without ever passing its capacity
// (terminator included); remembers whether anything had to be left out.
class TokenOut {
 public:
  TokenOut(char* target, size_t capacity) : target_(target), capacity_(capacity) {}
  void Put(uint8_t byte) {
    // One byte is kept back for the terminator, so capacity must be at least 1: with capacity 4,
    // "abcdef" is stored as "abc" and cut_ is set.
    if (n_ + 1 < capacity_) {
      target_[n_++] = static_cast<char>(byte);
    } else {
      cut_ = true;
    }
  }
  EngineStatus Finish() {
    target_[n_] = 0;
    return cut_ ? kErrOutputSmall : kOk;
  }

 private:
  char* target_;
  size_t capacity_;
  size_t n_ = 0;
  bool cut_ = false;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Stops at the first byte that is no hex digit, the terminator included, so INT32_MAX means no
// limit. Past eight digits the oldest fall off the top: "123456789" gives 0x23456789.
uint32_t ParseHex(const char* p, int max_digits) {
  uint32_t v = 0;
  for (int i = 0; i < max_digits; ++i) {
    int d = HexDigit(p[i]);
    if (d < 0) break;
    v = v * 16u + static_cast<uint32_t>(d);
  }
  return v;
}

// Builds the number from the highest bit down: "0b101" arrives as "101" and gives 5.
uint32_t ParseBits(const char* p, const char* ones, const char* zeros) {
  uint32_t v = 0;
  for (; *p; ++p) {
    if (std::strchr(ones, *p)) {
      v = (v << 1) | 1u;
    } else if (std::strchr(zeros, *p)) {
      v <<= 1;
    } else {
      break;
    }
  }
  return v;
}

uint32_t ParseDecimal(const char* p) {
  uint32_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) v = v * 10u + static_cast<uint32_t>(*p - '0');
  return v;
}

bool HasPrefix(const char* p, char lower) {
  return p[0] == '0' && (p[1] == lower || p[1] == lower - 'a' + 'A');
}

// The integer forms shared by the signed and unsigned readers.
uint32_t ParseInteger(const char* p, bool is_unsigned) {
  if (HasPrefix(p, 'x')) return ParseHex(p + 2, INT32_MAX);
  if (HasPrefix(p, 'b')) return ParseBits(p + 2, "1*Oo", "0-Xx");
  // strchr would match the terminator of its set; an empty token is no pattern.
  const char* pattern_starts = is_unsigned ? "OoXx*-" : "OoXx";
  if (*p && std::strchr(pattern_starts, *p)) return ParseBits(p, "*Oo", "-Xx");
  // A leading '-' is a sign here but a 0 bit for the unsigned reader: "-**" gives 0 for ReadInt
  // and 3 for ReadUInt.
  if (!is_unsigned && *p == '-') return 0u - ParseDecimal(p + 1);
  return ParseDecimal(p);
}

}  // namespace

Tokenizer::Tokenizer() { SetDefaultDelimiters(); }

Tokenizer::~Tokenizer() { std::free(delimiters_); }

bool Tokenizer::AtEnd() const {
  return !buffer_ || mem_position_ >= size_ || buffer_[mem_position_] == 0;
}

bool Tokenizer::IsDelimiter(const char* set, int32_t count, uint8_t byte) const {
  if (byte == 0) return true;
  return set && count > 0 && std::memchr(set, byte, static_cast<size_t>(count)) != nullptr;
}

void Tokenizer::SkipDelimiters(const char* set, int32_t count) {
  // AtEnd stops at a NUL before IsDelimiter, which accepts NUL, could let the loop step over it.
  while (!AtEnd()) {
    uint8_t b = buffer_[mem_position_];
    if (!IsDelimiter(set, count, b)) break;
    if (b == '\n') ++line_;
    ++mem_position_;
  }
}

EngineStatus Tokenizer::ReadTokenN(const char* set, int32_t count, char* target, size_t capacity,
                                   int32_t max) {
  return ReadTokenRaw(set, count, target, capacity);
}

EngineStatus Tokenizer::ReadTokenRaw(const char* set, int32_t count, char* target,
                                     size_t capacity) {
  TokenOut out(target, capacity);
  while (!AtEnd()) {
    uint8_t b = buffer_[mem_position_];
    if (IsDelimiter(set, count, b)) break;
    if (b == '\n') ++line_;
    out.Put(b);
    // Moves on even when the byte did not fit. The delimiter itself stays, so the next skip counts
    // it if it is an LF.
    ++mem_position_;
  }
  return out.Finish();
}

EngineStatus Tokenizer::Open(const char* path) {
  line_ = 0;
  mem_position_ = 0;
  return LoadFromFile(path, 0);
}

EngineStatus Tokenizer::SetDelimiters(const char* text) {
  if (!text) return kErrNull;
  // From here a failure leaves no delimiters, and CheckRead then returns kErrNothing; a null text
  // keeps the old set.
  std::free(delimiters_);
  delimiters_ = nullptr;
  delimiter_count_ = 0;
  // The terminator is counted as part of the set, so "," gives a count of 2.
  size_t n = std::strlen(text) + 1;
  if (n > INT32_MAX) return kErrArgument;
  delimiters_ = static_cast<char*>(std::malloc(n));
  if (!delimiters_) return kErrMemory;
  std::memcpy(delimiters_, text, n);
  delimiter_count_ = static_cast<int32_t>(n);
  return kOk;
}

EngineStatus Tokenizer::SetDefaultDelimiters() { return SetDelimiters(kDefaultDelimiters); }

EngineStatus Tokenizer::CheckRead(char* target, size_t capacity) {
  if (!target) return kErrNull;
  if (capacity == 0) return kErrArgument;
  if (!buffer_ || !delimiters_) return kErrNothing;
  if (AtEnd()) return kErrClamped;
  return kOk;
}

EngineStatus Tokenizer::ReadTokenLimited(char* target, size_t capacity, int32_t max) {
  EngineStatus status = CheckRead(target, capacity);
  if (status != kOk) return status;
  SkipDelimiters(delimiters_, delimiter_count_);
  // Trailing delimiters may have used up the text; the target is untouched, but position and line
  // have moved.
  if (AtEnd()) return kErrClamped;
  return ReadTokenN(delimiters_, delimiter_count_, target, capacity, max);
}

EngineStatus Tokenizer::ReadToken(char* target, size_t capacity) {
  EngineStatus status = CheckRead(target, capacity);
  if (status != kOk) return status;
  SkipDelimiters(delimiters_, delimiter_count_);
  if (AtEnd()) return kErrClamped;
  return ReadTokenRaw(delimiters_, delimiter_count_, target, capacity);
}

int32_t Tokenizer::GetLine() const { return line_; }

void Tokenizer::SetLine(int32_t n) { line_ = n; }

void ScriptTokenizer::SkipComments() {
  // Both bytes of "//" and "/*" must lie inside the buffer.
  while (mem_position_ < size_ && size_ - mem_position_ >= 2 &&
         buffer_[mem_position_] == '/') {
    const uint8_t second = buffer_[mem_position_ + 1];
    if (second == '/') {
      mem_position_ += 2;
      while (!AtEnd()) {
        uint8_t b = buffer_[mem_position_++];
        if (b == '\n') {
          // The LF goes with the comment, so a token cut by one continues on the next line:
          // "ab//x", LF, "cd" reads as "abcd".
          ++line_;
          break;
        }
      }
    } else if (second == '*') {
      mem_position_ += 2;
      while (!AtEnd()) {
        uint8_t b = buffer_[mem_position_];
        if (b == '*' && size_ - mem_position_ >= 2 && buffer_[mem_position_ + 1] == '/') {
          mem_position_ += 2;
          break;
        }
        if (b == '\n') ++line_;
        ++mem_position_;
      }
    } else {
      break;
    }
  }
}

void ScriptTokenizer::SkipDelimiters(const char* set, int32_t count) {
  // SkipComments reads buffer_ without a null check of its own.
  if (!buffer_) return;
  for (;;) {
    SkipComments();
    if (AtEnd()) break;
    uint8_t b = buffer_[mem_position_];
    if (!IsDelimiter(set, count, b)) break;
    if (b == '\n') ++line_;
    ++mem_position_;
  }
}

// max limits quoted strings only, and a negative max means no limit.
EngineStatus ScriptTokenizer::ReadScriptToken(const char* set, int32_t count, char* target,
                                              size_t capacity, int64_t max) {
  TokenOut out(target, capacity);
  if (!buffer_) return out.Finish();
  int64_t length = 0;  // bytes of the token, whether or not they fitted
  for (;;) {
    SkipComments();
    if (AtEnd()) break;
    uint8_t b = buffer_[mem_position_];
    if (b == '"') {
      if (length > 0) break;  // the quote starts the next token
      ++mem_position_;
      int64_t quoted = 0;
      // Comments and delimiters are plain text inside quotes, since this loop tests for neither.
      while (!AtEnd()) {
        uint8_t c = buffer_[mem_position_];
        // Testing the quote before the limit lets a string of exactly max bytes have its closing
        // quote consumed. With max 3, a quoted "abcdef" gives "abc" and the next read starts at d.
        if (c == '"') {
          ++mem_position_;
          break;
        }
        // Over the limit: the rest of the string is left for later reads.
        if (max >= 0 && quoted >= max) break;
        if (c == '\n') ++line_;
        out.Put(c);
        ++quoted;
        ++mem_position_;
      }
      break;
    }
    if (IsDelimiter(set, count, b)) break;
    if (b == '\n') ++line_;
    out.Put(b);
    ++length;
    ++mem_position_;
  }
  return out.Finish();
}

EngineStatus ScriptTokenizer::ReadTokenN(const char* set, int32_t count, char* target,
                                         size_t capacity, int32_t max) {
  // A negative max becomes 0, because ReadScriptToken would take it as no limit.
  return ReadScriptToken(set, count, target, capacity, max < 0 ? 0 : max);
}

EngineStatus ScriptTokenizer::ReadTokenRaw(const char* set, int32_t count, char* target,
                                           size_t capacity) {
  return ReadScriptToken(set, count, target, capacity, -1);
}

int32_t ScriptTokenizer::ReadInt(char* buffer, size_t capacity) {
  // The status tells a real 0 from a failed read. A token cut to the buffer counts as failed, so
  // no shortened number is parsed.
  number_status_ = ReadToken(buffer, capacity);
  if (number_status_ != kOk) return 0;
  return static_cast<int32_t>(ParseInteger(buffer, false));
}

uint32_t ScriptTokenizer::ReadUInt(char* buffer, size_t capacity) {
  number_status_ = ReadToken(buffer, capacity);
  if (number_status_ != kOk) return 0;
  return ParseInteger(buffer, true);
}

uint32_t ScriptTokenizer::ReadHex(char* buffer, size_t capacity) {
  number_status_ = ReadToken(buffer, capacity);
  if (number_status_ != kOk) return 0;
  const char* p = HasPrefix(buffer, 'x') ? buffer + 2 : buffer;
  return ParseHex(p, INT32_MAX);
}

double ScriptTokenizer::ReadFloat(char* buffer, size_t capacity) {
  number_status_ = ReadToken(buffer, capacity);
  if (number_status_ != kOk) return 0.0;
  const char* p = buffer;
  const bool negative = *p == '-';
  if (negative) ++p;
  double value = 0.0;
  int fraction_digits = 0;
  bool point = false;
  for (; *p; ++p) {
    if (*p == '.') {
      if (point) break;
      point = true;
    } else if (*p >= '0' && *p <= '9') {
      // Digits on both sides of the point form one whole number, scaled afterwards: "-1.25"
      // collects 125 with two fraction digits and ends as about -1.25. Exponents are not read, so
      // "1e3" gives 1.
      value = value * 10.0 + (*p - '0');
      if (point) ++fraction_digits;
    } else {
      break;
    }
  }
  for (int i = 0; i < fraction_digits; ++i) value *= 0.1;
  return negative ? -value : value;
}

uint32_t ScriptTokenizer::ReadHex8(char* buffer, size_t capacity) {
  number_status_ = ReadToken(buffer, capacity);
  if (number_status_ != kOk) return 0;
  // A ninth digit is ignored: "123456789" gives 0x12345678, where ReadHex keeps the last eight.
  return ParseHex(buffer, 8);
}
