/*
 * Converts typed values to and from little-endian bytes at the memory file's position. The
 * fixed-width writers build a small byte array with StoreLe and hand it to Put; the readers fetch
 * through Get and rebuild the value with LoadLe. Put and Get both ask Fits before touching the
 * buffer, while ReadString does its own bounds work because its length is unknown until the NUL is
 * found. A misfit parks the position at the end, so later non-empty transfers fail too until the
 * position is moved back.
 */
#include "engine/core/binary_stream.h"

#include <cstring>

namespace {

// Little-endian regardless of the host.
void StoreLe(uint8_t* out, uint64_t value, int bytes) {
  // Lowest byte first: 0x01020304 in 4 bytes is stored as 04 03 02 01.
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t LoadLe(const uint8_t* in, int bytes) {
  uint64_t v = 0;
  // The byte is widened before the shift; as a plain int it could not be shifted by up to 56 bits.
  for (int i = 0; i < bytes; ++i) v |= uint64_t{in[i]} << (8 * i);
  return v;
}

}  // namespace

bool BinaryStream::Fits(uint32_t n) {
  // Compares with the space left rather than adding to the position, so a huge n cannot wrap. With
  // size 10 and position 8, n = 2 fits and n = 3 does not. Without a buffer even n = 0 is flagged.
  if (buffer_ && n <= size_ - mem_position_) return true;
  overflowed_ = true;
  mem_position_ = size_;
  return false;
}

void BinaryStream::Put(const void* source, uint32_t n) {
  if (!Fits(n)) return;
  if (n > 0) std::memcpy(buffer_ + mem_position_, source, n);
  mem_position_ += n;
}

void BinaryStream::Get(void* target, uint32_t n) {
  if (!Fits(n)) {
    std::memset(target, 0, n);
    return;
  }
  if (n > 0) std::memcpy(target, buffer_ + mem_position_, n);
  mem_position_ += n;
}

void BinaryStream::WriteBytes(const void* source, uint32_t n) {
  if (!source) {
    // Unlike a misfit, a null source sets the flag but leaves the position where it is.
    if (n > 0) overflowed_ = true;
    return;
  }
  Put(source, n);
}

uint32_t BinaryStream::WriteString(const char* text) {
  if (!text) return 0;
  size_t n = std::strlen(text) + 1;
  // The length is tested as size_t before it is narrowed; a cast first could turn a giant string
  // into a small one that seems to fit. Nothing is written unless text and NUL both fit.
  if (n > UINT32_MAX || !Fits(static_cast<uint32_t>(n))) {
    overflowed_ = true;
    mem_position_ = size_;
    return 0;
  }
  Put(text, static_cast<uint32_t>(n));
  return static_cast<uint32_t>(n);
}

uint32_t BinaryStream::WriteDouble(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  uint8_t bytes[8];
  StoreLe(bytes, bits, 8);
  Put(bytes, 8);
  return mem_position_;
}

uint32_t BinaryStream::WriteFloat(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  uint8_t bytes[4];
  StoreLe(bytes, bits, 4);
  Put(bytes, 4);
  return mem_position_;
}

void BinaryStream::WriteInt32(int32_t value) { WriteUInt32(static_cast<uint32_t>(value)); }

void BinaryStream::WriteUInt32(uint32_t value) {
  uint8_t bytes[4];
  StoreLe(bytes, value, 4);
  Put(bytes, 4);
}

void BinaryStream::WriteInt16(int16_t value) { WriteUInt16(static_cast<uint16_t>(value)); }

void BinaryStream::WriteUInt16(uint16_t value) {
  uint8_t bytes[2];
  StoreLe(bytes, value, 2);
  Put(bytes, 2);
}

void BinaryStream::WriteInt8(int8_t value) { WriteUInt8(static_cast<uint8_t>(value)); }

void BinaryStream::WriteUInt8(uint8_t value) { Put(&value, 1); }

int8_t BinaryStream::ReadInt8() { return static_cast<int8_t>(ReadUInt8()); }

uint8_t BinaryStream::ReadUInt8() {
  uint8_t v = 0;
  Get(&v, 1);
  return v;
}

int16_t BinaryStream::ReadInt16() { return static_cast<int16_t>(ReadUInt16()); }

uint16_t BinaryStream::ReadUInt16() {
  uint8_t bytes[2];
  Get(bytes, 2);
  return static_cast<uint16_t>(LoadLe(bytes, 2));
}

int32_t BinaryStream::ReadInt32() { return static_cast<int32_t>(ReadUInt32()); }

uint32_t BinaryStream::ReadUInt32() {
  uint8_t bytes[4];
  Get(bytes, 4);
  return static_cast<uint32_t>(LoadLe(bytes, 4));
}

float BinaryStream::ReadFloat() {
  uint32_t bits = ReadUInt32();
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

double BinaryStream::ReadDouble() {
  uint8_t bytes[8];
  Get(bytes, 8);
  uint64_t bits = LoadLe(bytes, 8);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

char* BinaryStream::ReadString(char* target, uint32_t max) {
  if (!target) return nullptr;
  const uint32_t left = buffer_ ? size_ - mem_position_ : 0;
  const uint8_t* start = buffer_ ? buffer_ + mem_position_ : nullptr;
  const void* nul = left > 0 ? std::memchr(start, 0, left) : nullptr;
  const uint32_t length =
      nul ? static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - start) : left;
  // Only the copy is cut to max; the position below still moves by the full stored length. Stored
  // "hello" with max 3 gives "hel" and a NUL in target, and the position advances by 6.
  const uint32_t copied = length < max ? length : max;
  if (copied > 0) std::memcpy(target, start, copied);
  target[copied] = 0;
  if (nul) {
    mem_position_ += length + 1;
  } else {
    // Damaged data: the string runs off the end of the buffer.
    mem_position_ = size_;
    overflowed_ = true;
  }
  return target;
}

void BinaryStream::ReadBytes(void* target, uint32_t n) {
  if (!target) {
    if (n > 0) overflowed_ = true;
    return;
  }
  Get(target, n);
}
