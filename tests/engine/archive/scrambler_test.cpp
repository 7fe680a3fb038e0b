/*
 * Checks the scrambled blob format and the classes that write and read it. A blob is the marker 00
 * 00 00 01, a 16-byte key and the payload, which is XORed with the key in blocks of 16. After a
 * full block, MixKey changes the key, steered by the block's plain byte 14, so decoding has to run
 * from the start and recover each block before the next. Keys come from the shared plat::Rand
 * stream, so tests that depend on exact key bytes seed it first. FileScrambler does the same work
 * between MemoryFile objects.
 */
#include "engine/archive/scrambler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/memory_file.h"
#include "platform/random.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Values wrap at 256. The multipliers used here are odd, so no byte value repeats within 256 bytes
// and a shifted output can't match by chance.
Bytes Pattern(size_t n, uint8_t mul = 7, uint8_t add = 3) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * mul + add);
  return b;
}

// Encode refuses null pointers even for length 0, and data() of an empty vector may be null, so an
// empty input is passed as the address of a dummy byte. The blob is 20 bytes longer than the
// input: 4 of marker and 16 of key.
Bytes EncodeBytes(const Bytes& in) {
  Scrambler s;
  Bytes out(in.size() + 20, 0xEE);
  uint32_t size = 0;
  uint8_t dummy = 0;
  EXPECT_EQ(s.Encode(in.empty() ? &dummy : in.data(), static_cast<uint32_t>(in.size()),
                     out.data(), static_cast<uint32_t>(out.size()), &size),
            kOk);
  EXPECT_EQ(size, in.size() + 20);
  return out;
}

Bytes DecodeBytes(const Bytes& blob, EngineStatus expect = kOk) {
  Scrambler s;
  // A blob under 20 bytes gets an empty output; the plain subtraction would wrap to a huge size.
  Bytes out(blob.size() >= 20 ? blob.size() - 20 : 0);
  uint8_t dummy = 0;
  uint32_t size = 0;
  EXPECT_EQ(s.Decode(blob.data(), static_cast<uint32_t>(blob.size()),
                     out.empty() ? &dummy : out.data(), static_cast<uint32_t>(out.size()), &size),
            expect);
  return out;
}

// The key that encoded payload byte j: cipher XOR plain.
uint8_t KeyUsed(const Bytes& blob, const Bytes& plain, size_t j) { return blob[20 + j] ^ plain[j]; }

TEST(ScramblerTest, RoundTripsEveryLength) {
  plat::Srand(1);
  // The lengths lie on both sides of the 16-byte block edges, where the key changes, and include
  // an empty payload and a long one.
  for (size_t n : {0u, 1u, 14u, 15u, 16u, 17u, 31u, 32u, 33u, 100u, 1000u}) {
    SCOPED_TRACE(n);
    Bytes in = Pattern(n);
    Bytes blob = EncodeBytes(in);
    ASSERT_EQ(blob.size(), n + 20);
    EXPECT_EQ(blob[0], 0x00);
    EXPECT_EQ(blob[1], 0x00);
    EXPECT_EQ(blob[2], 0x00);
    EXPECT_EQ(blob[3], 0x01);
    EXPECT_EQ(DecodeBytes(blob), in);
  }
}

// Each call makes a new Scrambler but goes on in the same random stream, so the second blob gets
// another key. Both decode because the key travels inside the blob.
TEST(ScramblerTest, FreshKeysGiveDifferentBlobsOfTheSameData) {
  plat::Srand(99);
  Bytes in = Pattern(64);
  Bytes a = EncodeBytes(in);
  Bytes b = EncodeBytes(in);
  EXPECT_NE(a, b);
  EXPECT_EQ(DecodeBytes(a), in);
  EXPECT_EQ(DecodeBytes(b), in);
}

TEST(ScramblerTest, FirstBlockIsInputXorStoredKey) {
  plat::Srand(7);
  Bytes in = Pattern(40, 13, 5);
  Bytes blob = EncodeBytes(in);
  // Stops at 16 because the key is remixed from there on.
  for (size_t j = 0; j < 16; ++j) EXPECT_EQ(KeyUsed(blob, in, j), blob[4 + j]) << j;
}

// Fixes the order and number of random calls: 16 draws, low byte of each, first draw first. One
// extra draw before the key would change each blob made from a given seed.
TEST(ScramblerTest, KeyBytesAreLowBytesOfTheRandomStream) {
  plat::Srand(4242);
  uint8_t expect[16];
  for (uint8_t& k : expect) k = static_cast<uint8_t>(plat::Rand() & 0xFF);
  plat::Srand(4242);
  Bytes blob = EncodeBytes(Pattern(3));
  EXPECT_EQ(0, std::memcmp(blob.data() + 4, expect, 16));
}

// Pins the key-mixing table: every stored data file depends on it.
// Eight blocks whose selecting bytes pick cases 0..7 in turn.
TEST(ScramblerTest, GoldenVector) {
  plat::Srand(20240611);
  // 132 is 8 * 16 + 4. The four extra bytes are needed because the key mixed after the eighth
  // block shows only in what follows it.
  Bytes in = Pattern(132);
  // The low three bits choose the case: 0x30 picks case 0 and 0x37 case 7. The byte sits at
  // position 14 of each block.
  for (uint8_t c = 0; c < 8; ++c) in[16 * c + 14] = static_cast<uint8_t>(0x30 + c);
  const Bytes expect = {
      0x00, 0x00, 0x00, 0x01, 0xCD, 0x93, 0x02, 0x21, 0x6E, 0xB8, 0xBA, 0xC6,
      0x59, 0xAB, 0xFF, 0xDA, 0xB5, 0x0B, 0xC8, 0x06, 0xCE, 0x99, 0x13, 0x39,
      0x71, 0x9E, 0x97, 0xF2, 0x62, 0xE9, 0xB6, 0x8A, 0xE2, 0x55, 0xF8, 0x6A,
      0x58, 0xE9, 0x83, 0xA9, 0xE1, 0x7B, 0x27, 0x62, 0xF2, 0x19, 0x5C, 0x1A,
      0x72, 0xC5, 0xF9, 0xFE, 0x19, 0x79, 0x11, 0xD9, 0x91, 0xEB, 0x75, 0xD2,
      0x42, 0xE9, 0xCC, 0xEA, 0x82, 0xA4, 0xFA, 0x6E, 0x78, 0xC9, 0x81, 0x49,
      0x23, 0x9B, 0x05, 0x1B, 0xD2, 0x59, 0x7C, 0x26, 0x12, 0x34, 0xFB, 0x9E,
      0xC6, 0x7A, 0x31, 0xA7, 0x93, 0x0B, 0x95, 0x6B, 0x01, 0xC9, 0xEC, 0x96,
      0xA2, 0x84, 0xF8, 0x0E, 0x25, 0x8A, 0xA1, 0x5B, 0x03, 0xBB, 0xB9, 0xFB,
      0x91, 0xB9, 0x9C, 0x06, 0x22, 0x14, 0xF9, 0xBE, 0x00, 0x68, 0x51, 0xAB,
      0xF3, 0x2B, 0x29, 0x4B, 0x73, 0x29, 0xCC, 0x76, 0x52, 0x4A, 0xFA, 0x2E,
      0xEF, 0xD8, 0x21, 0x3B, 0x63, 0xDB, 0xD9, 0xDB, 0xE3, 0xAC, 0x7C, 0xE6,
      0xC2, 0xDA, 0xDC, 0x5E, 0xBD, 0x48, 0x91, 0x8B,
  };
  EXPECT_EQ(EncodeBytes(in), expect);
  // Decoding the stored bytes needs no seed, since the key is read from the blob.
  EXPECT_EQ(DecodeBytes(expect), in);
}

// Each case on the key k[i] = i * 17 + 1 with select 0xA8 + case. Case 0
// by hand: k0 = 0x34 + 0xBC + 0xA8 = 0x98, k5 = 0x98 + 0x9A + 0x17 = 0x49,
// k10 = 0x49 + 0xEF + 0xA8 = 0xE0, k15 = 0xE0 + 0x23 + 0x3B = 0x3E.
TEST(ScramblerTest, MixKeyCases) {
  // Row c is the whole key after case c. Byte 0 changes in all eight rows. Byte 15 starts at 15 *
  // 17 + 1 = 256, which wraps to 0x00, so a last column of 0x00 equals the starting value.
  const uint8_t expect[8][16] = {
      {0x98, 0x12, 0x23, 0x34, 0x45, 0x49, 0x67, 0x78, 0x89, 0x9A, 0xE0, 0xBC, 0xCD, 0xDE, 0xEF, 0x3E},
      {0x7F, 0x12, 0xF5, 0x34, 0x45, 0x56, 0x0C, 0x78, 0x89, 0xB5, 0xAB, 0xBC, 0xCD, 0x5B, 0xEF, 0x00},
      {0x52, 0x12, 0x23, 0x34, 0x55, 0x56, 0x67, 0x33, 0x89, 0x9A, 0xAB, 0x41, 0xCD, 0xDE, 0xEF, 0x00},
      {0xAC, 0x46, 0x23, 0xD1, 0x45, 0x56, 0x67, 0x78, 0x2A, 0x9A, 0xAB, 0xBC, 0xCD, 0xDE, 0x4D, 0x00},
      {0x28, 0x12, 0x23, 0x24, 0x45, 0x56, 0xB2, 0x78, 0x89, 0x9A, 0xAB, 0xBC, 0xD5, 0xDE, 0xEF, 0x00},
      {0xF2, 0x92, 0x23, 0x34, 0x45, 0x56, 0x67, 0x78, 0x3A, 0x9A, 0x78, 0xBC, 0xCD, 0x3D, 0xEF, 0x00},
      {0x1F, 0x12, 0x27, 0x34, 0x45, 0x56, 0x67, 0x78, 0x89, 0x8A, 0xAB, 0xBC, 0xCD, 0xDE, 0xF3, 0x00},
      {0xDE, 0x12, 0x23, 0x34, 0xD1, 0x56, 0x67, 0xEE, 0x89, 0x9A, 0xAB, 0xC1, 0xCD, 0xDE, 0xEF, 0x43},
  };
  for (int c = 0; c < 8; ++c) {
    SCOPED_TRACE(c);
    uint8_t k[16];
    // MixKey works in place, so the starting key is built anew for each case.
    for (int i = 0; i < 16; ++i) k[i] = static_cast<uint8_t>(i * 17 + 1);
    Scrambler::MixKey(k, static_cast<uint8_t>(0xA8 + c));
    EXPECT_EQ(0, std::memcmp(k, expect[c], 16));
  }
}

// One byte short of a full block, so no remix takes place and the stored key covers the whole
// payload.
TEST(ScramblerTest, FifteenBytesUseTheFirstKeyAlone) {
  plat::Srand(3);
  Bytes in = Pattern(15);
  Bytes blob = EncodeBytes(in);
  for (size_t j = 0; j < 15; ++j) EXPECT_EQ(KeyUsed(blob, in, j), blob[4 + j]) << j;
}

TEST(ScramblerTest, SeventeenBytesRemixOnceWithByteFourteen) {
  // Same seed, so the same stored key each time.
  auto encode = [](const Bytes& in) {
    plat::Srand(5);
    return EncodeBytes(in);
  };
  Bytes in = Pattern(17);
  in[14] = 0x10;  // case 0
  Bytes blob = encode(in);
  // The first block still uses the stored key; the remix comes after byte 15 and first shows at
  // byte 16.
  for (size_t j = 0; j < 16; ++j) EXPECT_EQ(KeyUsed(blob, in, j), blob[4 + j]) << j;
  // Byte 16 starts the second block, so this is byte 0 of the remixed key.
  const uint8_t remixed = KeyUsed(blob, in, 16);
  EXPECT_NE(remixed, blob[4]);

  // The last byte of the block selects nothing.
  Bytes other_last = in;
  // The byte is flipped in the plain input and the key is the same, so a changed key at byte 16
  // could come only from the choice of case.
  other_last[15] ^= 0xFF;
  EXPECT_EQ(KeyUsed(encode(other_last), other_last, 16), remixed);

  // The second-to-last does.
  Bytes other_select = in;
  other_select[14] = 0x13;  // case 3
  EXPECT_NE(KeyUsed(encode(other_select), other_select, 16), remixed);
}

TEST(ScramblerTest, DamagedPlainByteSpoilsOnlyItself) {
  plat::Srand(11);
  Bytes in = Pattern(48);
  Bytes blob = EncodeBytes(in);
  // Blob byte 30 is payload byte 30 - 20 = 10. It is not the selecting byte of its block, so the
  // key for later blocks stays right.
  blob[30] ^= 0x5A;
  Bytes out = DecodeBytes(blob);
  for (size_t i = 0; i < in.size(); ++i) {
    if (i == 10)
      EXPECT_NE(out[i], in[i]);
    else
      EXPECT_EQ(out[i], in[i]) << i;
  }
}

TEST(ScramblerTest, DamagedSelectingByteSpoilsLaterBlocks) {
  plat::Srand(11);
  Bytes in = Pattern(64);
  in[14] = 0x21;
  Bytes blob = EncodeBytes(in);
  // XOR reaches straight through to the plain byte: 0x21 ^ 0x03 = 0x22. The decoder selects by the
  // byte it has just recovered and so mixes a different key than the encoder did.
  blob[20 + 14] ^= 0x03;  // selects case 2 instead of case 1
  Bytes out = DecodeBytes(blob);
  for (size_t i = 0; i < 14; ++i) EXPECT_EQ(out[i], in[i]) << i;
  // Byte 15 follows the damaged byte but still belongs to the first block, whose key was already
  // fixed.
  EXPECT_EQ(out[15], in[15]);
  EXPECT_NE(out[14], in[14]);
  // Compared as a whole, because single bytes may still agree where the two mixed keys happen to
  // match.
  EXPECT_NE(Bytes(out.begin() + 16, out.end()), Bytes(in.begin() + 16, in.end()));
}

TEST(ScramblerTest, DecodeRefusesWrongMarker) {
  Bytes blob(30, 0);
  blob[0] = 0x01;  // 01 00 00 00
  Bytes out(10, 0xAA);
  uint32_t size = 0;
  Scrambler s;
  // The length and capacity fit exactly, so only the marker can cause the refusal. It is checked
  // before any output is written.
  EXPECT_EQ(s.Decode(blob.data(), 30, out.data(), 10, &size), kErrNotBlob);
  EXPECT_EQ(out, Bytes(10, 0xAA));
}

TEST(ScramblerTest, DecodeRefusesShortInputWithoutTouchingOutput) {
  struct Case {
    uint32_t length;
    bool marker;
  };
  // The length is checked before the marker: 10 bytes without a marker give the same status as 19
  // bytes with one. At least 20 bytes are needed to hold marker and key.
  for (Case c : {Case{10, false}, Case{19, true}, Case{0, false}, Case{4, true}}) {
    SCOPED_TRACE(c.length);
    Bytes blob(c.length, 0);
    if (c.marker) blob[3] = 0x01;
    uint8_t in_byte = 0;
    Bytes out(64, 0xAA);
    uint32_t size = 1234;
    Scrambler s;
    EXPECT_EQ(s.Decode(blob.empty() ? &in_byte : blob.data(), c.length, out.data(), 64, &size),
              kErrOutputSmall);
    // The size is set to 0 even on refusal, so the caller is not left with the old 1234.
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(out, Bytes(64, 0xAA));
  }
}

TEST(ScramblerTest, CapacityOneShortIsRefused) {
  Scrambler s;
  Bytes in = Pattern(30);
  Bytes out(49, 0xAA);
  uint32_t size = 0;
  EXPECT_EQ(s.Encode(in.data(), 30, out.data(), 49, &size), kErrOutputSmall);
  // On a short buffer the size reports what is needed, 30 + 20 = 50, so the caller can allocate
  // that much and try again.
  EXPECT_EQ(size, 50u);
  EXPECT_EQ(out, Bytes(49, 0xAA));

  Bytes blob = EncodeBytes(in);
  Bytes plain(29, 0xAA);
  EXPECT_EQ(s.Decode(blob.data(), 50, plain.data(), 29, &size), kErrOutputSmall);
  EXPECT_EQ(size, 30u);
  EXPECT_EQ(plain, Bytes(29, 0xAA));
}

TEST(ScramblerTest, NullArgumentsAreRefused) {
  Scrambler s;
  uint8_t buf[64] = {};
  uint32_t size = 0;
  EXPECT_EQ(s.Encode(nullptr, 4, buf, 64, &size), kErrNull);
  EXPECT_EQ(s.Encode(buf, 4, nullptr, 64, &size), kErrNull);
  EXPECT_EQ(s.Encode(buf, 4, buf + 32, 32, nullptr), kErrNull);
  EXPECT_EQ(s.Decode(nullptr, 24, buf, 64, &size), kErrNull);
  EXPECT_EQ(s.Decode(buf, 24, nullptr, 64, &size), kErrNull);
  // The zeroed buffer carries no valid marker, so kErrNull also shows that null pointers are
  // checked first.
  EXPECT_EQ(s.Decode(buf, 24, buf + 32, 32, nullptr), kErrNull);
}

TEST(ScramblerTest, Sizes) {
  Scrambler s;
  EXPECT_EQ(s.EncodedSize(0), 20u);
  EXPECT_EQ(s.EncodedSize(100), 120u);
  // The result stays at the largest 32-bit value; plain addition would wrap to 19 and look like a
  // tiny buffer.
  EXPECT_EQ(s.EncodedSize(0xFFFFFFFFu), 0xFFFFFFFFu);
  EXPECT_EQ(s.DecodedSize(120), 100u);
  EXPECT_EQ(s.DecodedSize(20), 0u);
  // Below 20 bytes the answer is 0 rather than a wrapped difference.
  EXPECT_EQ(s.DecodedSize(10), 0u);
}

// Expects at least one byte and a file not filled before, which holds for the calls below.
void Fill(MemoryFile& m, const Bytes& b) {
  m.Allocate(static_cast<uint32_t>(b.size()));
  std::memcpy(m.Data(), b.data(), b.size());
}

Bytes Contents(const MemoryFile& m) { return Bytes(m.Data(), m.Data() + m.Size()); }

TEST(FileScramblerTest, RoundTripThroughMemoryFilesAndDisk) {
  TempDir dir;
  plat::Srand(77);
  Bytes in = Pattern(300, 31, 1);
  MemoryFile plain, blob, back;
  Fill(plain, in);
  FileScrambler fs;
  ASSERT_EQ(fs.EncodeFile(&plain, &blob), kOk);
  EXPECT_EQ(blob.Size(), 320u);
  // DecodeFile gets the file as loaded from disk, while saving relies on the position: SaveToFile
  // is called with 0 as its size argument, so EncodeFile must leave the position at the end.
  EXPECT_EQ(blob.Tell(), 320u);  // ready for a save of everything written
  const std::string path = dir.File("blob.dat");
  ASSERT_EQ(blob.SaveToFile(path.c_str(), 0), kOk);
  EXPECT_EQ(dir.Read("blob.dat").size(), 320u);

  MemoryFile loaded;
  ASSERT_EQ(loaded.LoadFromFile(path.c_str(), 0), kOk);
  ASSERT_EQ(fs.DecodeFile(&loaded, &back), kOk);
  EXPECT_EQ(Contents(back), in);
}

// A valid blob of marker and key alone decodes to 0 bytes. The destination then has no buffer, and
// DecodeFile reports kErrNull, so callers must expect this status for an empty payload as well as
// for null arguments.
TEST(FileScramblerTest, EmptyPayloadLeavesNoBuffer) {
  plat::Srand(1);
  uint8_t one = 0;
  Bytes blob(20);
  uint32_t size = 0;
  Scrambler s;
  ASSERT_EQ(s.Encode(&one, 0, blob.data(), 20, &size), kOk);
  MemoryFile src, dst;
  Fill(src, blob);
  FileScrambler fs;
  EXPECT_EQ(fs.DecodeFile(&src, &dst), kErrNull);
  EXPECT_EQ(dst.Data(), nullptr);
}

// The source length is checked before the destination is resized, so a refused decode keeps the 8
// bytes already there.
TEST(FileScramblerTest, ShortSourceIsRefusedBeforeTheDestinationChanges) {
  Bytes short_blob(19, 0);
  short_blob[3] = 0x01;
  MemoryFile src, dst;
  Fill(src, short_blob);
  Fill(dst, Bytes(8, 0x42));
  FileScrambler fs;
  EXPECT_EQ(fs.DecodeFile(&src, &dst), kErrOutputSmall);
  EXPECT_EQ(Contents(dst), Bytes(8, 0x42));

  MemoryFile empty;
  EXPECT_EQ(fs.DecodeFile(&empty, &dst), kErrOutputSmall);
  EXPECT_EQ(fs.DecodeFile(nullptr, &dst), kErrNull);
  EXPECT_EQ(fs.EncodeFile(&src, nullptr), kErrNull);
}

// The pattern starts with 03 0A, which is not the marker, and its 40 bytes pass the length check,
// so the marker test decides.
TEST(FileScramblerTest, WrongMarkerIsRefused) {
  Bytes not_blob = Pattern(40);
  MemoryFile src, dst;
  Fill(src, not_blob);
  FileScrambler fs;
  EXPECT_EQ(fs.DecodeFile(&src, &dst), kErrNotBlob);
}

}  // namespace
