// The scrambled-file wrapper shared by the compiled scenario, the define file,
// the system file and the save file:
//
//   offset 0   4 bytes  marker 00 00 00 01
//   offset 4  16 bytes  key k0..k15, drawn afresh at every write
//   offset 20  n bytes  payload XOR a key stream re-mixed after every 16 bytes
//
// The key travels in the file; this keeps casual readers out and tells a blob
// from other data, nothing more.
#pragma once
#include <cstdint>

#include "engine/core/status.h"

class MemoryFile;

class Scrambler {
 public:
  static constexpr uint32_t kHeaderSize = 20;
  static constexpr uint32_t kKeySize = 16;
  static constexpr uint32_t kMarker = 0x01000000u;

  Scrambler() = default;
  virtual ~Scrambler() = default;

  // Writes the blob of input into output. kErrNull for a null pointer;
  // kErrOutputSmall when capacity is below length + 20 (*size_out then holds
  // the size needed).
  virtual EngineStatus Encode(const void* input, uint32_t length, void* output,
                              uint32_t capacity, uint32_t* size_out);
  // Writes the payload of blob into output. kErrNull for a null pointer;
  // kErrOutputSmall when the blob is shorter than its header or capacity is
  // below length - 20; kErrNotBlob when the marker differs. Nothing is
  // written to output on either.
  virtual EngineStatus Decode(const void* blob, uint32_t length, void* output,
                              uint32_t capacity, uint32_t* size_out);
  // n + 20; saturates instead of wrapping.
  virtual uint32_t EncodedSize(uint32_t n);
  // n - 20; 0 for anything shorter than a header.
  virtual uint32_t DecodedSize(uint32_t n);

  // Re-mixes the 16 key bytes with one selecting plain byte. Fixed forever:
  // every data file written depends on it.
  static void MixKey(uint8_t key[kKeySize], uint8_t select);
};

class FileScrambler : public Scrambler {
 public:
  // Encodes the whole source buffer into destination, resized to fit, and
  // leaves destination's position at its end (ready for SaveToFile with 0).
  virtual EngineStatus EncodeFile(MemoryFile* source, MemoryFile* destination);
  // Decodes the whole source blob into destination. A source shorter than a
  // header is refused with kErrOutputSmall before destination is touched.
  virtual EngineStatus DecodeFile(MemoryFile* source, MemoryFile* destination);
};
