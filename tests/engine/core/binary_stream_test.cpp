/*
 * Exercises a byte buffer that has one position shared by reading and writing. The tests allocate
 * a buffer, write typed values, seek back and read them again, comparing the raw bytes as well as
 * the values. Because both directions move the same position, a Seek has to come between a write
 * and the read that checks it. A value that does not fit sets an overflow flag, which stays set
 * through later good reads until ClearError.
 */
#include "engine/core/binary_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Copies from the start of the buffer, wherever the position is. Nothing here checks n, so it must
// not exceed the allocated size.
std::vector<uint8_t> Bytes(const BinaryStream& s, uint32_t n) {
  return std::vector<uint8_t>(s.Data(), s.Data() + n);
}

// Copies the bytes in directly instead of using the writers, so a test can set up text with no
// terminator or with data behind it. The buffer is exactly as long as the input, which makes the
// end of the text the end of the buffer.
void Load(BinaryStream& s, const std::string& bytes) {
  s.Allocate(static_cast<uint32_t>(bytes.size()));
  std::memcpy(s.Data(), bytes.data(), bytes.size());
  s.Seek(0);
}

TEST(BinaryStreamTest, Int32IsLittleEndianAndReadsBackNarrower) {
  BinaryStream s;
  s.Allocate(8);
  // 258 is 0x0102, so the low byte 2 is stored first. A 16-bit read takes 02 01 and still gives
  // 258, while an 8-bit read gives just 2.
  s.WriteInt32(258);
  EXPECT_EQ(s.Tell(), 4u);
  EXPECT_EQ(Bytes(s, 4), (std::vector<uint8_t>{0x02, 0x01, 0x00, 0x00}));
  s.Seek(0);
  EXPECT_EQ(s.ReadInt16(), 258);
  s.Seek(0);
  EXPECT_EQ(s.ReadInt8(), 2);
  s.Seek(0);
  EXPECT_EQ(s.ReadInt32(), 258);
  EXPECT_EQ(s.Tell(), 4u);
  EXPECT_FALSE(s.HasOverflowed());
}

TEST(BinaryStreamTest, SignAndZeroExtension) {
  BinaryStream s;
  s.Allocate(16);
  s.WriteInt8(-1);
  s.WriteUInt16(0xFFFE);
  s.WriteUInt32(0xFFFFFFFDu);
  // The values are packed without padding at offsets 0, 1 and 3, which the seeks below rely on.
  EXPECT_EQ(Bytes(s, 7), (std::vector<uint8_t>{0xFF, 0xFE, 0xFF, 0xFD, 0xFF, 0xFF, 0xFF}));
  s.Seek(0);
  EXPECT_EQ(s.ReadInt8(), -1);
  s.Seek(0);
  EXPECT_EQ(s.ReadUInt8(), 255);
  EXPECT_EQ(s.ReadInt16(), -2);
  s.Seek(1);
  EXPECT_EQ(s.ReadUInt16(), 65534);
  EXPECT_EQ(s.ReadInt32(), -3);
  s.Seek(3);
  EXPECT_EQ(s.ReadUInt32(), 0xFFFFFFFDu);
}

TEST(BinaryStreamTest, FloatsAreIeeeAndReturnThePosition) {
  BinaryStream s;
  s.Allocate(12);
  EXPECT_EQ(s.WriteFloat(1.0f), 4u);
  // The result is the position after the write, 4 + 8 = 12, not the size of this value.
  EXPECT_EQ(s.WriteDouble(-2.5), 12u);
  EXPECT_EQ(Bytes(s, 4), (std::vector<uint8_t>{0x00, 0x00, 0x80, 0x3F}));
  // As a double, -2.5 is 0xC004000000000000 and fills offsets 4 to 11, so its top bytes C0 and 04
  // land at 11 and 10.
  EXPECT_EQ(s.Data()[11], 0xC0);
  EXPECT_EQ(s.Data()[10], 0x04);
  s.Seek(0);
  EXPECT_EQ(s.ReadFloat(), 1.0f);
  EXPECT_EQ(s.ReadDouble(), -2.5);
}

TEST(BinaryStreamTest, StringRoundTrip) {
  BinaryStream s;
  s.Allocate(8);
  EXPECT_EQ(s.WriteString("abc"), 4u);
  EXPECT_EQ(s.Tell(), 4u);
  EXPECT_EQ(Bytes(s, 4), (std::vector<uint8_t>{'a', 'b', 'c', 0}));
  s.Seek(0);
  char out[11];
  EXPECT_EQ(s.ReadString(out, 10), out);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(s.Tell(), 4u);
}

// An over-long string is cut in the target, and the position still moves
// past its terminator so the next value is read from the right place.
TEST(BinaryStreamTest, OverLongStringIsCutAndSkipped) {
  BinaryStream s;
  // The explicit length 6 keeps the zero and the 7 behind it; a plain literal would end at the
  // zero.
  Load(s, std::string("abcd\0\x07", 6));
  char out[4] = {'#', '#', '#', '#'};
  // The limit leaves out the terminator: 'a' and 'b' are stored, the zero goes to out[2], and
  // out[3] must stay as it was.
  s.ReadString(out, 2);
  EXPECT_STREQ(out, "ab");
  EXPECT_EQ(out[3], '#');
  EXPECT_EQ(s.Tell(), 5u);
  EXPECT_EQ(s.ReadUInt8(), 7);
  EXPECT_FALSE(s.HasOverflowed());
}

TEST(BinaryStreamTest, StringWithoutTerminatorStopsAtTheEnd) {
  BinaryStream s;
  Load(s, "xyz");
  char out[11];
  s.ReadString(out, 10);
  EXPECT_STREQ(out, "xyz");
  EXPECT_EQ(s.Tell(), 3u);
  // The text fitted the target, yet running out of buffer before a terminator counts as an
  // overflow.
  EXPECT_TRUE(s.HasOverflowed());

  BinaryStream cut;
  Load(cut, "xyz");
  char small[3];
  cut.ReadString(small, 2);
  EXPECT_STREQ(small, "xy");
  EXPECT_EQ(cut.Tell(), 3u);
}

TEST(BinaryStreamTest, EmptyStringAndReadAtTheEnd) {
  BinaryStream s;
  s.Allocate(1);
  EXPECT_EQ(s.WriteString(""), 1u);
  s.Seek(0);
  char out[4] = "zz";
  s.ReadString(out, 3);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(s.Tell(), 1u);
  s.ReadString(out, 3);
  EXPECT_STREQ(out, "");
  EXPECT_TRUE(s.HasOverflowed());
}

// Every value shape that does not fit: nothing outside the buffer changes,
// readers give 0, the position goes to the end and the flag sticks.
TEST(BinaryStreamTest, OverflowIsFlaggedAndNothingLeavesTheBuffer) {
  struct Case {
    const char* name;
    void (*write)(BinaryStream&);
  };
  const Case writes[] = {
      {"Int32", [](BinaryStream& s) { s.WriteInt32(-1); }},
      {"UInt32", [](BinaryStream& s) { s.WriteUInt32(1); }},
      {"Float", [](BinaryStream& s) { s.WriteFloat(1.0f); }},
      {"Double", [](BinaryStream& s) { s.WriteDouble(1.0); }},
      {"String", [](BinaryStream& s) { EXPECT_EQ(s.WriteString("abc"), 0u); }},
      {"Bytes", [](BinaryStream& s) { s.WriteBytes("abcd", 4); }},
  };
  for (const Case& c : writes) {
    BinaryStream s;
    // Three bytes are one too few for the smallest values in the table, which need four; "abc"
    // does too, with its terminator.
    s.Allocate(3);
    s.Fill(0x11);
    c.write(s);
    EXPECT_TRUE(s.HasOverflowed()) << c.name;
    EXPECT_EQ(s.Tell(), 3u) << c.name;
    EXPECT_EQ(Bytes(s, 3), (std::vector<uint8_t>{0x11, 0x11, 0x11})) << c.name;
  }

  BinaryStream r;
  Load(r, "\x01\x02\x03");
  EXPECT_EQ(r.ReadInt32(), 0);
  EXPECT_TRUE(r.HasOverflowed());
  EXPECT_EQ(r.Tell(), 3u);
  r.ClearError();
  EXPECT_FALSE(r.HasOverflowed());
  // The failed read left the position at the end, so a seek is needed before bytes are available.
  // Reading 02 03 then stops exactly at the end, which is no overflow.
  r.Seek(1);
  EXPECT_EQ(r.ReadUInt16(), 0x0302);
  EXPECT_FALSE(r.HasOverflowed());
  EXPECT_EQ(r.ReadUInt8(), 0);
  EXPECT_EQ(r.ReadDouble(), 0.0);
  EXPECT_EQ(r.ReadFloat(), 0.0f);
  EXPECT_TRUE(r.HasOverflowed());

  // The flag survives later good operations.
  r.Seek(0);
  EXPECT_EQ(r.ReadUInt8(), 1);
  EXPECT_TRUE(r.HasOverflowed());
}

TEST(BinaryStreamTest, ReadBytesThatDoNotFitGiveZeros) {
  BinaryStream s;
  Load(s, "abc");
  // The nines expose both a target left alone and one filled with just the three available bytes.
  uint8_t out[5] = {9, 9, 9, 9, 9};
  s.ReadBytes(out, 5);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>(5, 0)));
  EXPECT_TRUE(s.HasOverflowed());
}

TEST(BinaryStreamTest, BytesRoundTrip) {
  BinaryStream s;
  s.Allocate(6);
  s.WriteBytes("ab", 2);
  s.WriteUInt16(0x0403);
  s.WriteInt16(-1);
  EXPECT_EQ(s.Tell(), 6u);
  s.Seek(0);
  char out[2];
  s.ReadBytes(out, 2);
  EXPECT_EQ(std::string(out, 2), "ab");
  EXPECT_EQ(s.ReadUInt8(), 3);
  EXPECT_FALSE(s.HasOverflowed());
}

TEST(BinaryStreamTest, WithoutBufferEverythingOverflows) {
  BinaryStream s;
  s.WriteUInt8(1);
  EXPECT_TRUE(s.HasOverflowed());
  // Cleared so that the next check proves the read sets the flag by itself.
  s.ClearError();
  EXPECT_EQ(s.ReadInt32(), 0);
  EXPECT_TRUE(s.HasOverflowed());
  char out[2] = "x";
  s.ReadString(out, 1);
  EXPECT_STREQ(out, "");
}

}  // namespace
