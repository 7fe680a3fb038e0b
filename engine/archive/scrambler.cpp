/*
 * XORs data with a key that changes after each full key-length block, and undoes it. Encode writes
 * a marker, a random starting key and the payload; Decode checks the marker, takes the key from
 * the blob and repeats the same changes. Both choose each change by a plain byte, so they stay in
 * step only while MixKey and its table are the same for both. FileScrambler applies this to whole
 * MemoryFile objects.
 */
#include "engine/archive/scrambler.h"

#include <cstring>

#include "engine/core/memory_file.h"
#include "platform/random.h"

namespace {

// One update of a mixing case:
//   k[target] = k[left] + k[right] + (add_select ? select : 0) + constant  (mod 256)
// Updates of a case run top to bottom; later ones read what earlier ones wrote.
struct MixStep {
  // Positions in the key; they run up to 15, so kKeySize must be at least 16.
  uint8_t target;
  uint8_t left;
  uint8_t right;
  bool add_select;
  uint8_t constant;
};

struct MixCase {
  const MixStep* steps;
  int count;
};

// The eight cases, chosen by select & 7. Never change this table: files
// written with it can only be read with it.
constexpr MixStep kCase0[] = {
    {0, 3, 11, true, 0x00},
    {5, 0, 9, false, 0x17},
    {10, 5, 14, true, 0x00},
    {15, 10, 2, false, 0x3B},
};
constexpr MixStep kCase1[] = {
    {0, 7, 13, false, 0x29},
    {2, 0, 12, true, 0x00},
    {6, 2, 1, false, 0x05},
    {9, 6, 15, true, 0x00},
    {13, 9, 4, false, 0x61},
};
constexpr MixStep kCase2[] = {
    {0, 1, 8, true, 0x0D},
    {4, 0, 11, false, 0x47},
    {7, 4, 3, true, 0x00},
    {11, 7, 14, false, 0x1F},
};
constexpr MixStep kCase3[] = {
    {0, 5, 10, true, 0x00},
    {1, 0, 6, false, 0x33},
    {3, 1, 13, true, 0x02},
    {8, 3, 15, false, 0x59},
    {14, 8, 7, true, 0x00},
};
constexpr MixStep kCase4[] = {
    {0, 2, 9, false, 0x6B},
    {6, 0, 13, true, 0x00},
    {12, 6, 1, false, 0x11},
    {3, 12, 5, true, 0x4D},
};
constexpr MixStep kCase5[] = {
    {0, 4, 15, true, 0x00},
    {8, 0, 2, false, 0x25},
    {1, 8, 10, true, 0x00},
    {10, 1, 6, false, 0x7F},
    {13, 10, 11, false, 0x09},
};
constexpr MixStep kCase6[] = {
    {0, 6, 12, true, 0x3D},
    {9, 0, 5, false, 0x15},
    {2, 9, 14, true, 0x00},
    {14, 2, 8, false, 0x43},
};
constexpr MixStep kCase7[] = {
    {0, 9, 14, false, 0x55},
    {11, 0, 3, true, 0x00},
    {7, 11, 1, false, 0x1B},
    {4, 7, 12, true, 0x67},
    {15, 4, 6, false, 0x0B},
};

// Taking the array by reference lets its length be deduced, so count cannot drift from the steps.
template <size_t N>
constexpr MixCase Case(const MixStep (&steps)[N]) {
  return {steps, static_cast<int>(N)};
}

// The position here is the value of select & 7, so the order matters as much as the steps.
constexpr MixCase kCases[8] = {Case(kCase0), Case(kCase1), Case(kCase2), Case(kCase3),
                               Case(kCase4), Case(kCase5), Case(kCase6), Case(kCase7)};

constexpr uint8_t kMarkerBytes[4] = {0x00, 0x00, 0x00, 0x01};

}  // namespace

// Each step after the first reads the byte just written, so order within a case counts. Select
// 0x0A runs case 2; with key[1] 0xF0 and key[8] 0x20, key[0] becomes 0xF0 + 0x20 + 0x0D + 0x0A =
// 0x127, cut to 0x27.
void Scrambler::MixKey(uint8_t key[kKeySize], uint8_t select) {
  const MixCase& c = kCases[select & 7];
  for (int i = 0; i < c.count; ++i) {
    const MixStep& s = c.steps[i];
    unsigned sum = key[s.left] + key[s.right] + s.constant + (s.add_select ? select : 0u);
    key[s.target] = static_cast<uint8_t>(sum);
  }
}

// Saturates at UINT32_MAX instead of wrapping to a small size.
uint32_t Scrambler::EncodedSize(uint32_t n) {
  return n > UINT32_MAX - kHeaderSize ? UINT32_MAX : n + kHeaderSize;
}

// Gives 0 both for an empty payload and for a blob shorter than its header, so DecodeFile tests
// the length itself.
uint32_t Scrambler::DecodedSize(uint32_t n) { return n < kHeaderSize ? 0 : n - kHeaderSize; }

// size_out receives the needed size even when capacity is too small. input and output must not
// overlap, because the header is written before the input is read.
EngineStatus Scrambler::Encode(const void* input, uint32_t length, void* output,
                               uint32_t capacity, uint32_t* size_out) {
  if (!input || !output || !size_out) return kErrNull;
  if (length > UINT32_MAX - kHeaderSize) {
    // A blob this long cannot be described by a 32-bit size.
    *size_out = 0;
    return kErrOutputSmall;
  }
  const uint32_t total = length + kHeaderSize;
  *size_out = total;
  if (capacity < total) return kErrOutputSmall;

  const auto* in = static_cast<const uint8_t*>(input);
  auto* out = static_cast<uint8_t*>(output);
  uint8_t key[kKeySize];
  for (uint32_t i = 0; i < kKeySize; ++i) key[i] = static_cast<uint8_t>(plat::Rand() & 0xFF);
  std::memcpy(out, kMarkerBytes, 4);
  std::memcpy(out + 4, key, kKeySize);

  uint8_t* payload = out + kHeaderSize;
  for (uint32_t j = 0; j < length; ++j) {
    payload[j] = in[j] ^ key[j % kKeySize];
    // The second-to-last plain byte of the block selects the next key.
    if (j % kKeySize == kKeySize - 1) MixKey(key, in[j - 1]);
  }
  return kOk;
}

// size_out is set before the marker check, so it can be nonzero on kErrNotBlob. Mixing reads out[i
// - 1], the recovered form of the byte Encode used, so decoding must run in order from the start.
EngineStatus Scrambler::Decode(const void* blob, uint32_t length, void* output,
                               uint32_t capacity, uint32_t* size_out) {
  if (!blob || !output || !size_out) return kErrNull;
  if (length < kHeaderSize) {
    *size_out = 0;
    return kErrOutputSmall;
  }
  const uint32_t n = length - kHeaderSize;
  *size_out = n;
  if (capacity < n) return kErrOutputSmall;
  const auto* in = static_cast<const uint8_t*>(blob);
  if (std::memcmp(in, kMarkerBytes, 4) != 0) return kErrNotBlob;

  auto* out = static_cast<uint8_t*>(output);
  uint8_t key[kKeySize];
  std::memcpy(key, in + 4, kKeySize);
  const uint8_t* payload = in + kHeaderSize;
  for (uint32_t i = 0; i < n; ++i) {
    out[i] = payload[i] ^ key[i % kKeySize];
    if (i % kKeySize == kKeySize - 1) MixKey(key, out[i - 1]);
  }
  return kOk;
}

EngineStatus FileScrambler::EncodeFile(MemoryFile* source, MemoryFile* destination) {
  if (!source || !destination) return kErrNull;
  const uint32_t n = source->Size();
  const uint32_t total = EncodedSize(n);
  destination->Allocate(total);
  uint32_t written = 0;
  EngineStatus st = Encode(source->Data(), n, destination->Data(), destination->Size(), &written);
  // Done whether or not Encode succeeded, so the position says nothing about the result; the
  // status does.
  destination->Seek(total);
  return st;
}

EngineStatus FileScrambler::DecodeFile(MemoryFile* source, MemoryFile* destination) {
  if (!source || !destination) return kErrNull;
  const uint32_t length = source->Size();
  // Tested before Allocate, so a blob that is too short leaves destination as it was; a wrong
  // marker is found after the resize.
  if (length < kHeaderSize) return kErrOutputSmall;
  destination->Allocate(DecodedSize(length));
  uint32_t written = 0;
  return Decode(source->Data(), length, destination->Data(), destination->Size(), &written);
}
