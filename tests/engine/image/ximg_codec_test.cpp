/*
 * Checks ImageCodec by saving surfaces as PNG or XIMG, loading them again and comparing pixels,
 * bytes and status codes. A test draws a surface with the fixture's device, saves it into a
 * MemoryFile whose position then marks the PNG's length, and loads a container that PngToXimg
 * builds from those bytes or that the codec wrote. Hand-made containers and a codec with altered
 * PNG output reach the error paths.
 */
#include "engine/image/image_codec.h"

#include <gtest/gtest.h>

#include <cstring>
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

// gtest makes a new fixture for each test, so state in codec_ lasts for one test only. The helpers
// return values and therefore use EXPECT, since ASSERT needs a void function.
class XimgCodecTest : public ::testing::Test {
 protected:
  Surface* Surface32() { return device32_.CreateSurface(kSurfaceMemory); }
  Surface* Surface16() { return device16_.CreateSurface(kSurfaceMemory); }

  // A created 32-bit surface filled from pixel(x, y).
  template <class F>
  Surface* Picture(int width, int height, F pixel) {
    Surface* s = Surface32();
    EXPECT_EQ(s->Create(width, height), kOk);
    auto* p = static_cast<uint32_t*>(s->GetBits());
    // Pitch() indexes a uint32_t pointer, so it counts pixels. The row-by-row order also fixes
    // which value of a generator with state, as in Noise, each pixel gets.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) p[y * s->Pitch() + x] = pixel(x, y);
    return s;
  }

  // The shift leaves the top byte zero. Loading clears that byte, so a noise picture with it set
  // could not come back equal.
  Surface* Noise(int width, int height, uint32_t seed) {
    fixtures::Lcg lcg{seed};
    return Picture(width, height, [&](int, int) { return lcg.Next() >> 8; });
  }

  static std::vector<uint32_t> Pixels(Surface* s) {
    std::vector<uint32_t> out;
    auto* p = static_cast<uint32_t*>(s->GetBits());
    for (int y = 0; y < s->Height(); ++y)
      for (int x = 0; x < s->Width(); ++x) out.push_back(p[y * s->Pitch() + x]);
    return out;
  }

  // The length is the file position SavePng leaves; Size() may be larger, as the buffer can
  // outgrow the PNG.
  Bytes Png(Surface* s) {
    MemoryFile file;
    EXPECT_EQ(codec_.SavePng(&file, s), kOk);
    return fixtures::Contents(file, file.Tell());
  }

  DisplayDevice32 device32_;
  DisplayDevice16 device16_;
  ImageCodec codec_;
};

TEST_F(XimgCodecTest, SaveAndLoadRoundTripPixelForPixel) {
  TempDir dir;
  Surface* s = Noise(37, 23, 1);
  const Bytes png = Png(s);
  ASSERT_EQ(codec_.SaveXimgFile(dir.File("pic").c_str(), s), kOk);
  const std::string written = dir.Read("pic.xim");
  // The 27 bytes are the signature and IHDR length (12), the first IDAT type (4) and IEND except
  // its first byte (11). That byte, a zero, ends the container.
  ASSERT_EQ(written.size(), png.size() - 27);
  EXPECT_EQ(written.substr(0, 4), "XIMG");
  // The container is the PNG without its fixed bytes.
  EXPECT_EQ(Bytes(written.begin(), written.end()), fixtures::PngToXimg(png));
  EXPECT_EQ(written.back(), '\0');

  Surface* t = Surface32();
  ASSERT_EQ(codec_.LoadSurfaceFile(t, dir.File("pic.xim").c_str()), kOk);
  EXPECT_EQ(t->Width(), 37);
  EXPECT_EQ(t->Height(), 23);
  EXPECT_EQ(Pixels(t), Pixels(s));
  EXPECT_EQ(codec_.SaveXimgFile(dir.File("pic.dat").c_str(), s), kOk);
  EXPECT_EQ(dir.Read("pic.dat"), written);
}

TEST_F(XimgCodecTest, ChannelsLieAsInMemory) {
  Surface* s = Picture(2, 1, [](int, int) { return 0x00112233u; });
  const Bytes png = Png(s);
  uint32_t w = 0, h = 0;
  Bytes rgba;
  ASSERT_TRUE(fixtures::ReadPngRgba(png, &w, &h, &rgba));
  ASSERT_EQ(w, 2u);
  ASSERT_EQ(h, 1u);
  // The low byte of 0x00112233 comes out as the PNG's red: SavePng writes the bytes in memory
  // order, without swapping red and blue.
  EXPECT_EQ(rgba, (Bytes{0x33, 0x22, 0x11, 0x00, 0x33, 0x22, 0x11, 0x00}));
}

TEST_F(XimgCodecTest, TopByteIsClearedOnLoad) {
  // The sum peaks at 0x030689 for pixel (3, 2) and so never carries into the top byte; that pixel
  // must load as 0x00030689.
  Surface* s = Picture(4, 3, [](int x, int y) { return 0xFF000000u | (x * 0x010203u + y * 0x40u); });
  MemoryFile container;
  fixtures::Fill(container, fixtures::PngToXimg(Png(s)));
  Surface* t = Surface32();
  ASSERT_EQ(codec_.LoadSurface(t, &container), kOk);
  std::vector<uint32_t> expected = Pixels(s);
  for (uint32_t& p : expected) p &= 0x00FFFFFF;
  EXPECT_EQ(Pixels(t), expected);
}

TEST_F(XimgCodecTest, ManyIdatChunksReadBack) {
  Surface* s = Noise(64, 64, 7);
  const Bytes png = Png(s);
  // The container reshapes the first IDAT header only. Later chunks keep length, type and CRC in
  // between the data, and the loader must step over them.
  ASSERT_GE(fixtures::CountIdat(png), 2);
  MemoryFile container;
  fixtures::Fill(container, fixtures::PngToXimg(png));
  Surface* t = Surface32();
  ASSERT_EQ(codec_.LoadSurface(t, &container), kOk);
  EXPECT_EQ(Pixels(t), Pixels(s));

  // Small chunks from another writer, too.
  Bytes rows;
  for (uint32_t p : Pixels(s))
    for (int i = 0; i < 4; ++i) rows.push_back(static_cast<uint8_t>(p >> (8 * i)));
  const Bytes tiny = fixtures::WritePng({64, 64, 8, PNG_COLOR_TYPE_RGB_ALPHA, 0, 100}, rows);
  ASSERT_GE(fixtures::CountIdat(tiny), 100);
  fixtures::Fill(container, fixtures::PngToXimg(tiny));
  ASSERT_EQ(codec_.LoadSurface(t, &container), kOk);
  EXPECT_EQ(Pixels(t), Pixels(s));
}

TEST_F(XimgCodecTest, SavePngGrowsPastTheRawSize) {
  // Noise in all four bytes does not compress: the PNG is longer than
  // width x height x 4 + 54.
  fixtures::Lcg lcg{3};
  // Unshifted values make the top byte noise too. Each 32-byte row also gets a filter byte, so
  // zlib is fed 2048 x 33 = 67584 bytes, more than the 65590 checked below.
  Surface* s = Picture(8, 2048, [&](int, int) { return lcg.Next(); });
  MemoryFile file;
  ASSERT_EQ(codec_.SavePng(&file, s), kOk);
  ASSERT_GT(file.Tell(), 8u * 2048 * 4 + 54);
  EXPECT_GE(file.Size(), file.Tell());
  uint32_t w = 0, h = 0;
  Bytes rgba;
  ASSERT_TRUE(fixtures::ReadPngRgba(fixtures::Contents(file, file.Tell()), &w, &h, &rgba));
  ASSERT_EQ(w, 8u);
  ASSERT_EQ(h, 2048u);
  std::vector<uint32_t> p = Pixels(s);
  ASSERT_EQ(rgba.size(), p.size() * 4);
  EXPECT_EQ(std::memcmp(rgba.data(), p.data(), rgba.size()), 0);

  TempDir dir;
  ASSERT_EQ(codec_.SaveXimgFile(dir.File("noise").c_str(), s), kOk);
  EXPECT_EQ(dir.Read("noise.xim").size(), file.Tell() - 27);
  Surface* t = Surface32();
  ASSERT_EQ(codec_.LoadSurfaceFile(t, dir.File("noise.xim").c_str()), kOk);
  for (uint32_t& v : p) v &= 0x00FFFFFF;
  EXPECT_EQ(Pixels(t), p);
}

TEST_F(XimgCodecTest, Rgb555SurfacesGetTheDither) {
  Surface* s = Picture(8, 4, [](int, int) { return 0x00FEFEFEu; });
  MemoryFile container;
  fixtures::Fill(container, fixtures::PngToXimg(Png(s)));
  Surface* t = Surface16();
  ASSERT_EQ(codec_.LoadSurface(t, &container), kOk);
  ASSERT_EQ(t->GetPixelType(), kPixelRgb555);
  // 254: level 30, up to 31 everywhere but pattern position (1, 2).
  const char* map[4] = {"11101110", "11111111", "10111011", "11111111"};
  auto* p = static_cast<uint16_t*>(t->GetBits());
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      // The 30s repeat every four columns: at x 3 and 7 in row 0, at x 1 and 5 in row 2. Level 30
      // in all channels is 0x7BDE, level 31 is 0x7FFF.
      const uint16_t level = map[y][x] == '1' ? 31 : 30;
      EXPECT_EQ(p[y * t->Pitch() + x], level << 10 | level << 5 | level) << x << "," << y;
    }
  }
}

TEST_F(XimgCodecTest, Rows32ToSixteenBits) {
  // Blue, green, red, ignored: red 255, green 2, blue 33.
  const uint8_t source[2 * 2 * 4] = {33, 2, 255, 0xAB, 33, 2, 255, 0xAB,
                                     33, 2, 255, 0xAB, 33, 2, 255, 0xAB};
  uint16_t t555[4], t565[4];
  // Red 255 and blue 33 give levels 31 and 4 at each checked pixel, so only green shows the
  // dither: in 5-5-5 the first pixel is 0x7C24 and the rest are 0x7C04.
  ASSERT_EQ(codec_.Rows32To555(t555, 2, 2, source, 2, 2), kOk);
  ASSERT_EQ(codec_.Rows32To565(t565, 2, 2, source, 2, 2), kOk);
  // Green 2 is 5-bit level 0 remainder 2 and 6-bit level 0 remainder 1.
  EXPECT_EQ(t555[0], 31 << 10 | 1 << 5 | 4);
  EXPECT_EQ(t555[1], 31 << 10 | 0 << 5 | 4);
  EXPECT_EQ(t555[2], 31 << 10 | 0 << 5 | 4);
  EXPECT_EQ(t555[3], 31 << 10 | 0 << 5 | 4);
  EXPECT_EQ(t565[0], 31 << 11 | 1 << 5 | 4);
  EXPECT_EQ(t565[1], 31 << 11 | 0 << 5 | 4);
  EXPECT_EQ(t565[3], 31 << 11 | 0 << 5 | 4);
}

TEST_F(XimgCodecTest, OtherFilesAreReadAsBmp) {
  MemoryFile file;
  fixtures::Fill(file, fixtures::MakeBmp(2, 1, 24, [](int x, int) { return x ? 0xFFFFFFu : 0x123456u; }));
  Surface* t = Surface32();
  ASSERT_EQ(codec_.LoadSurface(t, &file), kOk);
  EXPECT_EQ(Pixels(t), (std::vector<uint32_t>{0x00123456, 0x00FFFFFF}));

  // Without the four magic bytes the data goes to the BMP reader. Its failure also drops the
  // picture loaded just before.
  fixtures::Fill(file, Bytes{'P', 'I', 'C', 'T', 0, 0, 0, 0});
  EXPECT_EQ(codec_.LoadSurface(t, &file), kErrNotBmp);
  EXPECT_EQ(t->GetBits(), nullptr);
  fixtures::Fill(file, Bytes{'X', 'I', 'M'});
  EXPECT_EQ(codec_.LoadSurface(t, &file), kErrNotBmp);
}

TEST_F(XimgCodecTest, HostileContainersAreRefused) {
  Surface* good_picture = Noise(16, 16, 9);
  const Bytes good = fixtures::PngToXimg(Png(good_picture));
  Bytes grey16_rows(8 * 8 * 2 * 4, 0x5A);
  Bytes rgb_rows(8 * 8 * 3, 0x5A);
  Bytes rgba_rows(8 * 8 * 4, 0x5A);
  // Eight rows of a filter byte and 32 pixel bytes, 264 in all: complete for 8 x 8, so the bad CRC
  // alone fails that case, but too short for 8 x 4096.
  const Bytes idat_8x8 = fixtures::Deflate(Bytes(8 * (1 + 8 * 4), 0));
  auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + n); };
  Bytes flipped = good;
  flipped[good.size() / 2] ^= 0x55;

  struct Case {
    const char* name;
    Bytes bytes;
    EngineStatus expected;
  };
  // The data starts at byte 25, after magic (4), IHDR fields (13), CRC (4) and IDAT length (4).
  // The cuts at 4 and 25 give kErrMemory, those at 26 or more kErrPng. A width of 16384 passes the
  // limit that 20000 breaks, but 16384 x 16384 x 4 bytes is 1 GiB, hence kErrArgument.
  const Case cases[] = {
      {"cut in the middle", cut(good.size() / 2), kErrPng},
      {"cut before the data", cut(30), kErrPng},
      {"only the header", cut(26), kErrPng},
      {"shorter than 26 bytes", cut(25), kErrMemory},
      {"magic alone", cut(4), kErrMemory},
      {"damaged data", flipped, kErrPng},
      {"16-bit", fixtures::PngToXimg(fixtures::WritePng({8, 8, 16}, grey16_rows)), kErrPng},
      {"interlaced",
       fixtures::PngToXimg(fixtures::WritePng({8, 8, 8, PNG_COLOR_TYPE_RGB_ALPHA,
                                               PNG_INTERLACE_ADAM7},
                                              rgba_rows)),
       kErrPng},
      {"RGB without alpha",
       fixtures::PngToXimg(fixtures::WritePng({8, 8, 8, PNG_COLOR_TYPE_RGB}, rgb_rows)), kErrPng},
      {"bad header CRC", fixtures::MakeXimg(8, 8, 8, 6, 0, idat_8x8, true), kErrPng},
      {"width past the limit", fixtures::MakeXimg(20000, 1, 8, 6, 0, idat_8x8), kErrPng},
      {"height past the limit", fixtures::MakeXimg(1, 0x7FFFFFFF, 8, 6, 0, idat_8x8), kErrPng},
      {"zero width", fixtures::MakeXimg(0, 8, 8, 6, 0, idat_8x8), kErrPng},
      {"more bytes than a surface", fixtures::MakeXimg(16384, 16384, 8, 6, 0, idat_8x8),
       kErrArgument},
      {"too little data", fixtures::MakeXimg(8, 4096, 8, 6, 0, idat_8x8), kErrPng},
      {"no data", fixtures::MakeXimg(8, 8, 8, 6, 0, Bytes{}), kErrPng},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    MemoryFile file;
    fixtures::Fill(file, c.bytes);
    for (Surface* s : {Surface32(), Surface16()}) {
      MemoryFile ok;
      fixtures::Fill(ok, good);
      // A good load first gives the surface pixels; otherwise the null bits and zero width below
      // would prove nothing about release.
      ASSERT_EQ(codec_.LoadSurface(s, &ok), kOk);
      EXPECT_EQ(codec_.LoadSurface(s, &file), c.expected);
      // Released, never half decoded.
      EXPECT_EQ(s->GetBits(), nullptr);
      EXPECT_EQ(s->Width(), 0);
    }
  }
  // The codec goes on working after all of that.
  MemoryFile file;
  fixtures::Fill(file, good);
  Surface* t = Surface32();
  ASSERT_EQ(codec_.LoadSurface(t, &file), kOk);
  EXPECT_EQ(Pixels(t), Pixels(good_picture));
}

TEST_F(XimgCodecTest, SaveRefusals) {
  MemoryFile file;
  TempDir dir;
  Surface* s16 = Surface16();
  ASSERT_EQ(s16->Create(2, 2), kOk);
  // The surface is 16-bit as well, so kErrNull shows that null is checked before the pixel type.
  EXPECT_EQ(codec_.SavePng(nullptr, s16), kErrNull);
  EXPECT_EQ(codec_.SavePng(&file, nullptr), kErrNull);
  EXPECT_EQ(codec_.SavePng(&file, Surface32()), kErrNoStorage);
  EXPECT_EQ(codec_.SavePng(&file, s16), kErrPixelType);
  EXPECT_EQ(codec_.SaveXimgFile(dir.File("x").c_str(), s16), kErrPixelType);
  EXPECT_EQ(codec_.SaveXimgFile(nullptr, s16), kErrNull);
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.xim")));
  // Through the base's slots the codec saves PNG and containers.
  BmpCodec* base = &codec_;
  Surface* s = Noise(3, 3, 5);
  ASSERT_EQ(base->SaveSurface(&file, s), kOk);
  EXPECT_EQ(std::memcmp(file.Data(), "\x89PNG", 4), 0);
  ASSERT_EQ(base->SaveFile(dir.File("y").c_str(), s), kOk);
  EXPECT_EQ(dir.Read("y.xim").substr(0, 4), "XIMG");
  // Exactly 256 characters with the directory. A directory path longer than 256 would make the
  // subtraction wrap.
  const std::string longest = dir.Path() + std::string(256 - dir.Path().size(), 'n');
  EXPECT_EQ(codec_.SaveXimgFile(longest.c_str(), s), kErrArgument);
}

// A PNG writer that puts another chunk first or drops the end chunk.
class OddPngCodec : public ImageCodec {
 public:
  enum Kind { kChunkBeforeData, kNoEnd } kind = kChunkBeforeData;
  // SaveXimgFile takes its PNG from this virtual call, so the override decides what the container
  // writer sees. Errors of the real saver pass through.
  EngineStatus SavePng(MemoryFile* file, Surface* surface) override {
    MemoryFile plain;
    EngineStatus status = ImageCodec::SavePng(&plain, surface);
    if (status != kOk) return status;
    Bytes png = fixtures::Contents(plain, plain.Tell());
    if (kind == kChunkBeforeData) {
      const uint8_t chunk[12] = {0, 0, 0, 0, 'z', 'z', 'Z', 'z', 0x11, 0x22, 0x33, 0x44};
      // Offset 33 ends IHDR: 8 signature bytes and a 25-byte chunk. The 12-byte chunk has length
      // zero and moves IDAT to 45.
      png.insert(png.begin() + 33, chunk, chunk + 12);
    } else {
      png.resize(png.size() - 12);
    }
    fixtures::Fill(*file, png);
    file->Seek(static_cast<uint32_t>(png.size()));  // the PNG's length is the position
    return kOk;
  }
};

TEST_F(XimgCodecTest, ContainerNeedsDataRightAfterTheHeader) {
  TempDir dir;
  Surface* s = Noise(4, 4, 11);
  for (auto kind : {OddPngCodec::kChunkBeforeData, OddPngCodec::kNoEnd}) {
    OddPngCodec odd;
    odd.kind = kind;
    // The container drops bytes at fixed places, which works only if IDAT follows IHDR and IEND
    // comes last. Both are checked, and no file is left.
    EXPECT_EQ(odd.SaveXimgFile(dir.File("odd").c_str(), s), kErrPng);
    EXPECT_FALSE(std::filesystem::exists(dir.File("odd.xim")));
  }
}

}  // namespace
