// Tokenizers over a whole text file loaded into memory.
//
// Tokenizer splits the text at a set of delimiter bytes (plus NUL) and counts
// the LF bytes it passes. ScriptTokenizer adds // and /* */ comments, quoted
// strings and number readers.
//
// The end of the text is the end of the buffer or a NUL byte.
//
// Every read takes the capacity of the caller's buffer, terminator included.
// A token that does not fit is cut to capacity - 1 bytes and reported with
// kErrOutputSmall; the position still moves past the whole token, as if the
// buffer had been large enough. A capacity of 0 gives kErrArgument with
// nothing read.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/core/memory_file.h"
#include "engine/core/status.h"

class Tokenizer : public MemoryFile {
 public:
  Tokenizer();
  ~Tokenizer() override;

  // Moves over delimiter bytes up to the first other byte or the end.
  virtual void SkipDelimiters(const char* set, int32_t count);
  // The base ignores max.
  virtual EngineStatus ReadTokenN(const char* set, int32_t count, char* target,
                                  size_t capacity, int32_t max);
  // Copies up to the first delimiter (not consumed) and terminates target.
  virtual EngineStatus ReadTokenRaw(const char* set, int32_t count, char* target,
                                    size_t capacity);

  // Loads the whole file; line and position start at 0.
  virtual EngineStatus Open(const char* path);
  // kErrNull for a null text, kErrMemory out of memory.
  virtual EngineStatus SetDelimiters(const char* text);
  // CR, LF, TAB, space and comma.
  virtual EngineStatus SetDefaultDelimiters();
  // kErrNull null target, kErrArgument capacity 0, kErrNothing no text or no
  // delimiters, kErrClamped at the end of the text (target untouched),
  // kErrOutputSmall cut to capacity, else kOk.
  virtual EngineStatus ReadTokenLimited(char* target, size_t capacity, int32_t max);
  virtual EngineStatus ReadToken(char* target, size_t capacity);
  virtual int32_t GetLine() const;
  virtual void SetLine(int32_t n);

 protected:
  bool AtEnd() const;
  bool IsDelimiter(const char* set, int32_t count, uint8_t byte) const;
  EngineStatus CheckRead(char* target, size_t capacity);

  int32_t line_ = 0;
  int32_t delimiter_count_ = 0;
  char* delimiters_ = nullptr;
};

class ScriptTokenizer : public Tokenizer {
 public:
  ScriptTokenizer() = default;

  // As the base, skipping comments before every byte.
  void SkipDelimiters(const char* set, int32_t count) override;
  // A quoted string stops after max bytes, the position staying inside it.
  EngineStatus ReadTokenN(const char* set, int32_t count, char* target,
                          size_t capacity, int32_t max) override;
  // Comments are skipped before every byte, so a comment right after token
  // bytes joins them with the bytes after it. A leading '"' reads a quoted
  // string without its quotes; a '"' after token bytes ends the token.
  EngineStatus ReadTokenRaw(const char* set, int32_t count, char* target,
                            size_t capacity) override;

  // Each reads the next token into the caller's buffer, keeps that read's
  // code as the number status (non-zero: the value is 0) and parses the
  // leading part that has the form. Values wrap at 32 bits.
  virtual int32_t ReadInt(char* buffer, size_t capacity);
  virtual uint32_t ReadUInt(char* buffer, size_t capacity);
  virtual uint32_t ReadHex(char* buffer, size_t capacity);
  virtual double ReadFloat(char* buffer, size_t capacity);
  // At most 8 digits, no prefix.
  virtual uint32_t ReadHex8(char* buffer, size_t capacity);

  EngineStatus NumberStatus() const { return number_status_; }

 private:
  // Skips every comment that starts at the position.
  void SkipComments();
  EngineStatus ReadScriptToken(const char* set, int32_t count, char* target,
                               size_t capacity, int64_t max);

  EngineStatus number_status_ = 0;
};
