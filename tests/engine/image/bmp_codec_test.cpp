/*
 * Checks the BMP codec in both directions on in-memory files and in a temporary directory,
 * comparing pixels, file bytes and status codes exactly. A typical load test builds BMP bytes with
 * the fixtures, fills a MemoryFile and loads it into a 16- or 32-bit surface or decodes it into a
 * caller's buffer. The save tests paint a surface and read back the bytes written. Reading starts
 * at the file's current position, so a file just written has to be rewound first. The last test
 * calls the 555-to-32-bit row converters directly, through the base class.
 */
#include "engine/image/bmp_codec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/memory_file.h"
#include "engine/graphics/display_device.h"
#include "engine/graphics/surface.h"
#include "tests/engine/image/image_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using fixtures::Bytes;

// The lowest byte is blue, so storing the value in little-endian order yields B, G, R, the order
// of a 24-bit BMP pixel. Bgr(33, 0, 255) is 0x002100FF, which is also what a 32-bit surface holds
// after loading that pixel.
uint32_t Bgr(uint8_t r, uint8_t g, uint8_t b) { return uint32_t{r} << 16 | uint32_t{g} << 8 | b; }

class BmpCodecTest : public ::testing::Test {
 protected:
  Surface* Surface32() { return device32_.CreateSurface(kSurfaceMemory); }
  Surface* Surface16() { return device16_.CreateSurface(kSurfaceMemory); }

  // The index is applied after the cast, so Pitch() is used as a count of pixels, not bytes. T has
  // to match the surface's pixel size: uint32_t for Surface32, uint16_t for Surface16.
  template <class T>
  static T At(Surface* s, int x, int y) {
    return static_cast<T*>(s->GetBits())[static_cast<size_t>(y) * s->Pitch() + x];
  }

  DisplayDevice32 device32_;
  DisplayDevice16 device16_;
  BmpCodec codec_;
};

// Three pixels wide: rows of 9 bytes padded to 12.
Bytes ThreeWide() {
  // (R, G, B) per pixel, top row first.
  static const uint8_t kPixels[2][3][3] = {
      {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
      {{255, 255, 255}, {33, 0, 255}, {0, 33, 0}},
  };
  return fixtures::MakeBmp(3, 2, 24, [](int x, int y) {
    const uint8_t* p = kPixels[y][x];
    return Bgr(p[0], p[1], p[2]);
  });
}

TEST_F(BmpCodecTest, PaddedRowsLoadIntoFullColour) {
  MemoryFile file;
  fixtures::Fill(file, ThreeWide());
  Surface* s = Surface32();
  ASSERT_EQ(codec_.LoadSurface(s, &file), kOk);
  EXPECT_EQ(s->Width(), 3);
  EXPECT_EQ(s->Height(), 2);
  const uint32_t expected[2][3] = {{0x00FF0000, 0x0000FF00, 0x000000FF},
                                   {0x00FFFFFF, 0x002100FF, 0x00002100}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(At<uint32_t>(s, x, y), expected[y][x]) << x << "," << y;
}

TEST_F(BmpCodecTest, PaddedRowsLoadIntoRgb555) {
  MemoryFile file;
  fixtures::Fill(file, ThreeWide());
  Surface* s = Surface16();
  ASSERT_EQ(codec_.LoadSurface(s, &file), kOk);
  // The table below holds for the 555 layout only: (33, 0, 255) becomes 4 << 10 | 31 = 0x101F, and
  // (0, 33, 0) becomes 4 << 5 = 0x0080.
  ASSERT_EQ(s->GetPixelType(), kPixelRgb555);
  // 255 -> 31 and 33 -> 4 with no remainder, so no dither anywhere.
  const uint16_t expected[2][3] = {{0x7C00, 0x03E0, 0x001F}, {0x7FFF, 0x101F, 0x0080}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(At<uint16_t>(s, x, y), expected[y][x]) << x << "," << y;
}

TEST_F(BmpCodecTest, DecodeIntoRgb565AndWiderPitch) {
  MemoryFile file;
  fixtures::Fill(file, ThreeWide());
  // The target rows are five pixels long for a picture three wide. The 0xABCD filler in the last
  // two columns must survive, which shows that decoding steps by the given pitch and writes only
  // the picture's own pixels.
  std::vector<uint16_t> target(5 * 2, 0xABCD);
  ASSERT_EQ(codec_.DecodeInto(target.data(), kPixelRgb565, 5, 2, &file), kOk);
  const std::vector<uint16_t> expected = {0xF800, 0x07E0, 0x001F, 0xABCD, 0xABCD,
                                          0xFFFF, 0x201F, 0x0100, 0xABCD, 0xABCD};
  EXPECT_EQ(target, expected);
}

// Grey 254 (level 30, remainder 7) and 4 (level 0, remainder 3) over an
// 8 x 4 block: the maps of the 5-bit pattern.
TEST_F(BmpCodecTest, DitherMapsFor254And4) {
  struct Case {
    uint8_t value;
    const char* map[4];  // '1': one level up
  };
  // The share of raised pixels follows the remainder in eighths: 254 raises 28 of the 32 pixels
  // (7/8) and 4 raises 12 of them (3/8).
  const Case cases[] = {
      {254, {"11101110", "11111111", "10111011", "11111111"}},
      {4, {"10101010", "01000100", "10101010", "00010001"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.value});
    const uint8_t v = c.value;
    MemoryFile file;
    fixtures::Fill(file, fixtures::MakeBmp(8, 4, 24, [v](int, int) { return Bgr(v, v, v); }));
    Surface* s = Surface16();
    ASSERT_EQ(codec_.LoadSurface(s, &file), kOk);
    const uint16_t base = v == 254 ? 30 : 0;
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 8; ++x) {
        const uint16_t level = base + (c.map[y][x] == '1' ? 1 : 0);
        // Red, green and blue share one map, so a grey input stays grey. For 254, pixel (0, 0)
        // rises to level 31 and gives 0x7FFF, while (3, 0) stays at 30 and gives 0x7BDE.
        EXPECT_EQ(At<uint16_t>(s, x, y), level << 10 | level << 5 | level) << x << "," << y;
      }
    }
    device16_.DestroySurface(s);
  }
}

TEST_F(BmpCodecTest, GreenOf565UsesTheSixBitPattern) {
  // Green 2: level 0, remainder 1: up only at (even x, even y).
  MemoryFile file;
  // Red 255 and blue 0 convert without a remainder, so only green can vary between pixels: one
  // green step is 1 << 5, which turns 0xF800 into 0xF820.
  fixtures::Fill(file, fixtures::MakeBmp(4, 2, 24, [](int, int) { return Bgr(255, 2, 0); }));
  std::vector<uint16_t> t(8);
  ASSERT_EQ(codec_.DecodeInto(t.data(), kPixelRgb565, 4, 2, &file), kOk);
  const std::vector<uint16_t> expected = {0xF820, 0xF800, 0xF820, 0xF800,
                                          0xF800, 0xF800, 0xF800, 0xF800};
  EXPECT_EQ(t, expected);
}

TEST_F(BmpCodecTest, SixteenBitRowsClearBit15) {
  // The last two values have bit 15 set on top of a valid 555 colour: 0x8421 is (1, 1, 1) and
  // 0xFC00 is pure red.
  const uint16_t source[3] = {0x7FFF, 0x8421, 0xFC00};
  MemoryFile file;
  fixtures::Fill(file, fixtures::MakeBmp(3, 1, 16, [&](int x, int) { return source[x]; }));
  Surface* s = Surface16();
  ASSERT_EQ(codec_.LoadSurface(s, &file), kOk);
  EXPECT_EQ(At<uint16_t>(s, 0, 0), 0x7FFF);
  EXPECT_EQ(At<uint16_t>(s, 1, 0), 0x0421);
  EXPECT_EQ(At<uint16_t>(s, 2, 0), 0x7C00);

  Surface* t = Surface32();
  // The file is not rewound between the three reads in this test, so it relies on a load leaving
  // the position where it found it.
  ASSERT_EQ(codec_.LoadSurface(t, &file), kOk);
  EXPECT_EQ(At<uint32_t>(t, 0, 0), 0x00FFFFFFu);
  EXPECT_EQ(At<uint32_t>(t, 1, 0), 0x00080808u);
  EXPECT_EQ(At<uint32_t>(t, 2, 0), 0x00FF0000u);

  std::vector<uint16_t> r(3);
  ASSERT_EQ(codec_.DecodeInto(r.data(), kPixelRgb565, 3, 1, &file), kOk);
  // Green gains a bit on the way from 555 to 565, so level 1 becomes 2: 1 << 11 | 2 << 5 | 1 =
  // 0x0841.
  EXPECT_EQ(r, (std::vector<uint16_t>{0xFFFF, 0x0841, 0xF800}));
}

TEST_F(BmpCodecTest, TwoByTwoSavesAs70Bytes) {
  Surface* s = Surface16();
  ASSERT_EQ(s->Create(2, 2), kOk);
  auto* p = static_cast<uint16_t*>(s->GetBits());
  p[0] = 0x7FFF;  // white
  p[1] = 0x0421;  // 1, 1, 1
  p[2] = 0x7C00;  // red
  p[3] = 0x001F;  // blue
  MemoryFile file;
  ASSERT_EQ(codec_.SaveSurface(&file, s), kOk);
  ASSERT_EQ(file.Size(), 70u);
  EXPECT_EQ(file.Tell(), 70u);
  const Bytes b = fixtures::Contents(file, 70);
  // The bytes are promoted to int, so the result is signed. That is enough here, because the
  // fields read are small and their top byte is 0.
  auto le32 = [&](size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24; };
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  // The headers take 14 + 40 = 54 bytes, and each row of 2 x 3 = 6 bytes is padded to 8: 54 + 2 x
  // 8 = 70.
  EXPECT_EQ(le32(2), 70);
  EXPECT_EQ(le32(10), 54);
  EXPECT_EQ(le32(14), 40);
  EXPECT_EQ(le32(18), 2);
  EXPECT_EQ(le32(22), 2);
  EXPECT_EQ(b[26] | b[27] << 8, 1);
  EXPECT_EQ(b[28] | b[29] << 8, 24);
  EXPECT_EQ(le32(38), 2834);
  EXPECT_EQ(le32(42), 2834);
  // Bottom row first: red, blue, padding; then white (FF F8 FF), 1-1-1.
  const Bytes rows(b.begin() + 54, b.end());
  const Bytes expected = {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0, 0,
                          0xFF, 0xF8, 0xFF, 0x08, 0x08, 0x08, 0, 0};
  EXPECT_EQ(rows, expected);
}

TEST_F(BmpCodecTest, FullColourSavesLowThreeBytes) {
  Surface* s = Surface32();
  ASSERT_EQ(s->Create(1, 1), kOk);
  *static_cast<uint32_t*>(s->GetBits()) = 0xAA112233;
  MemoryFile file;
  ASSERT_EQ(codec_.SaveSurface(&file, s), kOk);
  // 54 bytes of headers, 3 of pixel data and 1 of padding. The surface's top byte, 0xAA, has no
  // place in a 24-bit file and comes back as 0 below.
  ASSERT_EQ(file.Size(), 58u);
  EXPECT_EQ(fixtures::Contents(file, 58)[54], 0x33);
  EXPECT_EQ(fixtures::Contents(file, 58)[55], 0x22);
  EXPECT_EQ(fixtures::Contents(file, 58)[56], 0x11);
  EXPECT_EQ(fixtures::Contents(file, 58)[57], 0x00);
  // And back.
  file.Seek(0);
  // Saving leaves the position at the end of the file, hence the rewind before this load.
  Surface* t = Surface32();
  ASSERT_EQ(codec_.LoadSurface(t, &file), kOk);
  EXPECT_EQ(At<uint32_t>(t, 0, 0), 0x00112233u);
}

TEST_F(BmpCodecTest, SaveRefusals) {
  MemoryFile file;
  EXPECT_EQ(codec_.SaveSurface(nullptr, Surface32()), kErrNull);
  EXPECT_EQ(codec_.SaveSurface(&file, nullptr), kErrNull);
  EXPECT_EQ(codec_.SaveSurface(&file, Surface32()), kErrNoStorage);  // never created
}

TEST_F(BmpCodecTest, HostileFilesAreRefused) {
  Bytes good = fixtures::MakeBmp(4, 4, 24, [](int x, int y) { return Bgr(x, y, 7); });
  // Overwrites n bytes at one offset in a copy of the good file and leaves the rest valid, so that
  // a case fails for its own reason only. The good file is 54 + 4 x 12 = 102 bytes long, without
  // row padding.
  auto with = [&](size_t at, uint32_t v, int n) {
    Bytes b = good;
    fixtures::PutLe(b, at, v, n);
    return b;
  };
  struct Case {
    const char* name;
    Bytes bytes;
    EngineStatus expected;
  };
  // Both sides change together: 16384 x 16384 pixels of 3 bytes need 805,306,368 bytes.
  Bytes big = with(18, 16384, 4);
  fixtures::PutLe(big, 22, 16384, 4);
  // The expected codes fix the order of the checks. A height of 5 is legal but needs 60 bytes
  // where 48 follow the headers, so it gives kErrNotBmp; a huge height also runs past the data yet
  // must give kErrArgument, so the range of the sides is tested first. Offset 55 is one byte too
  // far, since 55 + 48 = 103 exceeds 102. 0xFFFFFFFC is -4 when read as signed.
  const Case cases[] = {
      {"signature BN", with(0, 'B' | 'N' << 8, 2), kErrNotBmp},
      {"8-bit", with(28, 8, 2), kErrBmpDepth},
      {"32-bit", with(28, 32, 2), kErrBmpDepth},
      {"headers cut", Bytes(good.begin(), good.begin() + 40), kErrNotBmp},
      {"one byte", Bytes(1, 'B'), kErrNotBmp},
      {"offset past the end", with(10, 0x7FFFFFF0, 4), kErrNotBmp},
      {"offset just too far", with(10, 55, 4), kErrNotBmp},
      {"rows cut short", Bytes(good.begin(), good.end() - 1), kErrNotBmp},
      {"height past the data", with(22, 5, 4), kErrNotBmp},
      {"huge width", with(18, 100000, 4), kErrArgument},
      {"huge height", with(22, 0x7FFFFFFF, 4), kErrArgument},
      {"negative width", with(18, 0xFFFFFFFC, 4), kErrArgument},
      {"top-down rows", with(22, 0xFFFFFFFC, 4), kErrArgument},
      {"zero width", with(18, 0, 4), kErrArgument},
      {"too many bytes", big, kErrArgument},
      {"empty file", Bytes(), kErrNoBuffer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFile file;
    fixtures::Fill(file, c.bytes);
    for (Surface* s : {Surface32(), Surface16()}) {
      // A picture loaded before is gone after a failed load.
      MemoryFile ok;
      fixtures::Fill(ok, good);
      ASSERT_EQ(codec_.LoadSurface(s, &ok), kOk);
      EXPECT_EQ(codec_.LoadSurface(s, &file), c.expected);
      EXPECT_EQ(s->GetBits(), nullptr);
      EXPECT_EQ(s->LastError(), kErrNoPixels);
      EXPECT_EQ(s->Width(), 0);
    }
    std::vector<uint32_t> target(16);
    // The same unrewound file has already failed twice above, so a failed load must not move the
    // position either, or the code could differ here.
    EXPECT_EQ(codec_.DecodeInto(target.data(), kPixel32, 4, 4, &file), c.expected);
  }
}

TEST_F(BmpCodecTest, ArgumentsAndPixelTypes) {
  MemoryFile file;
  fixtures::Fill(file, fixtures::MakeBmp(2, 2, 16, [](int, int) { return 0x7FFF; }));
  std::vector<uint32_t> target(4);
  // Two kinds of refusal: kPixel24 and kPixel8 are known types that cannot be decoded into and
  // give kErrBmpDepth, while 0 and 7 are not accepted as types at all and give kErrArgument.
  EXPECT_EQ(codec_.DecodeInto(target.data(), kPixel24, 2, 2, &file), kErrBmpDepth);
  EXPECT_EQ(codec_.DecodeInto(target.data(), kPixel8, 2, 2, &file), kErrBmpDepth);
  EXPECT_EQ(codec_.DecodeInto(target.data(), 0, 2, 2, &file), kErrArgument);
  EXPECT_EQ(codec_.DecodeInto(target.data(), 7, 2, 2, &file), kErrArgument);
  EXPECT_EQ(codec_.DecodeInto(nullptr, kPixel32, 2, 2, &file), kErrNull);
  EXPECT_EQ(codec_.DecodeInto(target.data(), kPixel32, 2, 2, nullptr), kErrNull);
  ASSERT_EQ(codec_.DecodeInto(target.data(), kPixel32Alpha, 2, 2, &file), kOk);
  EXPECT_EQ(target[3], 0x00FFFFFFu);  // alpha stays 0

  EXPECT_EQ(codec_.LoadSurface(nullptr, &file), kErrNull);
  EXPECT_EQ(codec_.LoadSurface(Surface32(), nullptr), kErrNull);
  // The surface pointer itself is valid here; it is the null passed to the constructor that must
  // lead to kErrNull.
  MemorySurface32 orphan(nullptr);
  EXPECT_EQ(codec_.LoadSurface(&orphan, &file), kErrNull);
}

TEST_F(BmpCodecTest, GetSizeReadsAtThePosition) {
  // Ten zero bytes stand in front of the picture, so a codec that read from the start of the file
  // instead of its position would find no signature.
  Bytes b(10, 0);
  const Bytes bmp = fixtures::MakeBmp(7, 5, 24, [](int, int) { return 0; });
  b.insert(b.end(), bmp.begin(), bmp.end());
  MemoryFile file;
  fixtures::Fill(file, b);
  int w = 0, h = 0;
  EXPECT_EQ(codec_.GetSize(&w, &h, &file), kErrNotBmp);  // at 0: no signature
  file.Seek(10);
  ASSERT_EQ(codec_.GetSize(&w, &h, &file), kOk);
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 5);
  file.Seek(b.size() - 20);
  EXPECT_EQ(codec_.GetSize(&w, nullptr, &file), kErrNotBmp);  // headers cut
}

TEST_F(BmpCodecTest, FilesAndExtensions) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("dir.x"));
  Surface* s = Surface32();
  ASSERT_EQ(s->Create(3, 2), kOk);
  // The largest value, for i = 5, is 0x0050A0F0: no channel carries into the next and the top byte
  // stays 0, so the pixels survive a 24-bit file unchanged.
  for (int i = 0; i < 6; ++i) static_cast<uint32_t*>(s->GetBits())[i] = 0x00102030u * i;

  struct Case {
    std::string path;     // as handed in, Shift_JIS
    bool appended;        // ".bmp" added
    std::string written;  // host name of the file written
  };
  // Only a dot in the last path component counts as an extension, which is why the dot of "dir.x"
  // does not stop ".bmp" from being added. If 0x5C were taken for a separator in the last case,
  // the name after it would be empty and would wrongly gain ".bmp".
  const Case cases[] = {
      {dir.File("thumb"), true, "thumb.bmp"},
      {dir.File("thumb.dat"), false, "thumb.dat"},
      {dir.File("dir.x/thumb"), true, "dir.x/thumb.bmp"},
      // 0x5C after a lead byte is part of the character, not a separator.
      {dir.File("a.\x95\x5C"), false, "a.\xE8\xA1\xA8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    ASSERT_EQ(codec_.SaveFile(c.path.c_str(), s), kOk);
    EXPECT_EQ(dir.Read(c.written).size(), 54u + 2 * 12);
    // SaveFile may have added the ending itself, so the reading calls below are given the complete
    // name.
    const std::string saved = c.path + (c.appended ? ".bmp" : "");
    Surface* t = Surface32();
    ASSERT_EQ(codec_.LoadSurfaceFile(t, saved.c_str()), kOk);
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(static_cast<uint32_t*>(t->GetBits())[i], 0x00102030u * i);
    int w = 0, h = 0;
    ASSERT_EQ(codec_.GetSizeFile(&w, &h, saved.c_str()), kOk);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    std::vector<uint32_t> raw(6);
    ASSERT_EQ(codec_.DecodeFileInto(raw.data(), kPixel32, 3, 2, saved.c_str()), kOk);
    EXPECT_EQ(raw[5], 0x00102030u * 5);
  }
  // 256 bytes, ".bmp" and the terminator would not fit 260.
  const std::string longest = dir.Path() + std::string(256 - dir.Path().size(), 'n');
  EXPECT_EQ(codec_.SaveFile(longest.c_str(), s), kErrArgument);
  EXPECT_FALSE(std::filesystem::exists(longest));
  EXPECT_FALSE(std::filesystem::exists(longest + ".bmp"));
  // The longest name that still fits: 255 + 4 + 1 = 260. The subtraction is unsigned, so the
  // temporary directory's path must not be longer than 255 bytes.
  const std::string fits = dir.Path() + std::string(255 - dir.Path().size(), 'n');
  EXPECT_EQ(codec_.SaveFile(fits.c_str(), s), kOk);
  EXPECT_TRUE(std::filesystem::exists(fits + ".bmp"));

  Surface* t = Surface32();
  // The surface gets pixels first, so that the null bits after the failed open show that the load
  // discarded them.
  ASSERT_EQ(t->Create(1, 1), kOk);
  EXPECT_EQ(codec_.LoadSurfaceFile(t, dir.File("missing.bmp").c_str()), kErrOpen);
  EXPECT_EQ(t->GetBits(), nullptr);
  EXPECT_EQ(codec_.SaveFile(nullptr, s), kErrNull);
  EXPECT_EQ(codec_.LoadSurfaceFile(t, nullptr), kErrNull);
}

TEST(CodecBaseTest, Rgb555ToFullColourTables) {
  // The object is deleted through the base pointer, which requires ImageCodecBase to have a
  // virtual destructor.
  ImageCodecBase* codec = new BmpCodec;
  const uint16_t source[4] = {0x7FFF, 0x0421, 0x0000, 0xFC1F};
  uint32_t plain[4], alpha[4];
  ASSERT_EQ(codec->Rows555To32(plain, source, 2, 2), kOk);
  // Alpha is 0xFF even for 0x0421 and 0x0000, whose bit 15 is clear, so it is not derived from
  // that bit. DecodeInto with kPixel32Alpha differs: it leaves alpha at 0.
  ASSERT_EQ(codec->Rows555To32Alpha(alpha, source, 2, 2), kOk);
  EXPECT_EQ(plain[0], 0x00FFFFFFu);
  EXPECT_EQ(plain[1], 0x00080808u);
  EXPECT_EQ(plain[2], 0u);
  EXPECT_EQ(plain[3], 0x00FF00FFu);
  EXPECT_EQ(alpha[0], 0xFFFFFFFFu);
  EXPECT_EQ(alpha[1], 0xFF080808u);
  EXPECT_EQ(alpha[2], 0xFF000000u);
  delete codec;
}

}  // namespace
