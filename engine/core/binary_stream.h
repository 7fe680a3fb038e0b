// Typed values at a memory file's position: little-endian, unaligned, IEEE
// floats, strings as their bytes plus one NUL.
//
// Nothing here reads or writes outside the buffer. A value that does not fit
// between the position and the end is not written (a reader yields 0), the
// position moves to the end and the overflow flag is set; the flag stays set
// until ClearError(), so a writer checks it once after building its output.
#pragma once
#include <cstdint>

#include "engine/core/memory_file.h"

class BinaryStream : public MemoryFile {
 public:
  BinaryStream() = default;
  ~BinaryStream() override = default;

  virtual void WriteBytes(const void* source, uint32_t n);
  // Returns the bytes written (length + 1), 0 when it did not fit.
  virtual uint32_t WriteString(const char* text);
  // Return the new position.
  virtual uint32_t WriteDouble(double value);
  virtual uint32_t WriteFloat(float value);
  virtual void WriteInt32(int32_t value);
  virtual void WriteUInt32(uint32_t value);
  virtual void WriteInt16(int16_t value);
  virtual void WriteUInt16(uint16_t value);
  virtual void WriteInt8(int8_t value);
  virtual void WriteUInt8(uint8_t value);

  virtual int8_t ReadInt8();
  virtual uint8_t ReadUInt8();
  virtual int16_t ReadInt16();
  virtual uint16_t ReadUInt16();
  virtual int32_t ReadInt32();
  virtual uint32_t ReadUInt32();
  virtual float ReadFloat();
  virtual double ReadDouble();
  // Copies at most max bytes and a NUL into target (max + 1 bytes) and moves
  // past the stored string's terminator, however long the string. Without a
  // terminator it stops at the end of the buffer and sets the flag.
  virtual char* ReadString(char* target, uint32_t max);
  // Too few bytes left: target is zeroed and the flag set.
  virtual void ReadBytes(void* target, uint32_t n);

  bool HasOverflowed() const { return overflowed_; }
  void ClearError() { overflowed_ = false; }

 private:
  // True when n bytes fit at the position; otherwise flags the overflow and
  // moves to the end.
  bool Fits(uint32_t n);
  void Put(const void* source, uint32_t n);
  void Get(void* target, uint32_t n);

  bool overflowed_ = false;
};
