// Drives the picture converter's own code on temporary files.
#define CONVERT_PICTURE_NO_MAIN
#include "tools/convert_picture.cpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/image/image_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using fixtures::Bytes;

// What a process would leave behind, its exit code and its two output streams, captured from a
// call made inside the test program.
struct Result {
  int code;
  std::string out;
  std::string err;
};

// Builds a C-style argv around the given arguments, with the program name first and a null pointer
// last that argc does not count. The pointers refer to the strings in args, so args must not
// change once they have been collected. It is taken by value because Run gets writable char
// pointers.
Result RunTool(std::vector<std::string> args) {
  args.insert(args.begin(), "convert_picture");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::ostringstream out, err;
  int code = convert_picture::Run(static_cast<int>(args.size()), argv.data(), out, err);
  return {code, out.str(), err.str()};
}

// Copies by iterator rather than as a C string, so zero bytes inside a binary file are kept.
Bytes Read(const TempDir& dir, const std::string& name) {
  const std::string s = dir.Read(name);
  return Bytes(s.begin(), s.end());
}

// An opaque RGB picture with distinct channels everywhere.
Bytes Rows(uint32_t width, uint32_t height) {
  // Blue stays apart from the other channels at the sizes used here: at 19 x 13, red reaches 126
  // and green 132, while blue runs from 170 to 200. A swap of red and blue therefore shows at each
  // pixel.
  Bytes rows;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      rows.push_back(static_cast<uint8_t>(x * 7));
      rows.push_back(static_cast<uint8_t>(y * 11));
      rows.push_back(static_cast<uint8_t>(200 - x - y));
    }
  return rows;
}

TEST(ConvertPictureTest, PngRoundTripsThroughXimg) {
  TempDir dir;
  const Bytes rows = Rows(13, 9);
  const Bytes png = fixtures::WritePng({13, 9, 8, PNG_COLOR_TYPE_RGB}, rows);
  dir.Write("in.png", std::string(png.begin(), png.end()));

  Result r = RunTool({dir.File("in.png"), dir.File("pic.xim")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(dir.Read("pic.xim").substr(0, 4), "XIMG");
  r = RunTool({dir.File("pic.xim"), dir.File("back.png")});
  ASSERT_EQ(r.code, 0) << r.err;

  uint32_t w = 0, h = 0;
  Bytes rgba;
  ASSERT_TRUE(fixtures::ReadPngRgba(Read(dir, "back.png"), &w, &h, &rgba));
  ASSERT_EQ(w, 13u);
  ASSERT_EQ(h, 9u);
  // The input has three bytes per pixel and the decoded result four, hence the two strides. Alpha
  // has to come back as 255 because the source was opaque.
  for (size_t i = 0; i < size_t{13} * 9; ++i) {
    ASSERT_EQ(rgba[i * 4 + 0], rows[i * 3 + 0]) << i;
    ASSERT_EQ(rgba[i * 4 + 1], rows[i * 3 + 1]) << i;
    ASSERT_EQ(rgba[i * 4 + 2], rows[i * 3 + 2]) << i;
    ASSERT_EQ(rgba[i * 4 + 3], 255) << i;
  }

  // The game reads the container with red where the picture has red.
  MemoryFile file;
  fixtures::Fill(file, Read(dir, "pic.xim"));
  DisplayDevice32 device;
  Surface* s = device.CreateSurface(kSurfaceMemory);
  ImageCodec codec;
  ASSERT_EQ(codec.LoadSurface(s, &file), kOk);
  // Pixel 1 is (7, 0, 199), so its three channels all differ. Pixel 0 is (0, 0, 200) and could not
  // reveal red and green being exchanged.
  const uint32_t first = static_cast<uint32_t*>(s->GetBits())[1];
  EXPECT_EQ(first, uint32_t{rows[3]} << 16 | uint32_t{rows[4]} << 8 | rows[5]);

  r = RunTool({"info", dir.File("pic.xim")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "XIMG 13 x 9\n");
}

TEST(ConvertPictureTest, BmpToXimgAndBack) {
  TempDir dir;
  const Bytes bmp = fixtures::MakeBmp(5, 3, 24, [](int x, int y) { return 0x102030u * (x + 1) + y; });
  dir.Write("in.bmp", std::string(bmp.begin(), bmp.end()));
  ASSERT_EQ(RunTool({dir.File("in.bmp"), dir.File("pic.xim")}).code, 0);
  Result r = RunTool({dir.File("pic.xim"), dir.File("out.bmp")});
  ASSERT_EQ(r.code, 0) << r.err;
  // A 24-bit BMP written by the engine: zero padding where the input had 0xEE.
  Bytes expected = bmp;
  // A row is 5 x 3 = 15 bytes padded to 16, so its only padding byte is at offset 15; for the
  // first row that is 54 + 15 = 69.
  for (int row = 0; row < 3; ++row) expected[54 + row * 16 + 15] = 0;
  // Apart from the padding and these two resolution fields, the engine's file must equal the
  // fixture's byte for byte, headers included.
  fixtures::PutLe(expected, 38, 2834, 4);  // pixels per metre
  fixtures::PutLe(expected, 42, 2834, 4);
  EXPECT_EQ(Read(dir, "out.bmp"), expected);
}

TEST(ConvertPictureTest, BadInputAndUsage) {
  TempDir dir;
  // The signature is intact, so the failure has to come from the data after it. Likewise, junk.xim
  // starts with the right four letters and then breaks off.
  dir.Write("junk.png", "\x89PNG\r\n\x1a\nnot really");
  dir.Write("junk.xim", "XIMG and not much else");
  dir.Write("pic.bmp", "");
  // Exit code 2 stands for a wrong number of arguments, 1 for a conversion that was attempted and
  // failed.
  EXPECT_EQ(RunTool({}).code, 2);
  EXPECT_EQ(RunTool({"a", "b", "c"}).code, 2);
  Result r = RunTool({dir.File("junk.png"), dir.File("out.xim")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("PNG"), std::string::npos);
  EXPECT_EQ(RunTool({dir.File("junk.xim"), dir.File("out.png")}).code, 1);
  EXPECT_EQ(RunTool({dir.File("pic.bmp"), dir.File("out.png")}).code, 1);
  EXPECT_EQ(RunTool({dir.File("missing.png"), dir.File("out.png")}).code, 1);
  const Bytes png = fixtures::WritePng({2, 2, 8, PNG_COLOR_TYPE_RGB}, Bytes(12, 1));
  dir.Write("ok.png", std::string(png.begin(), png.end()));
  // The input is a valid picture, so the only thing left to refuse is the output's extension, and
  // the message must mention .xim.
  r = RunTool({dir.File("ok.png"), dir.File("out.gif")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(".xim"), std::string::npos);
}


// Every PNG format an author may bring, with the chunks that tell a viewer
// to correct colours: the converter keeps the stored values whatever they
// say, reducing 16-bit samples to the nearest 8-bit level.
struct Format {
  // Also used as the test's name in the instantiation below, so it must be unique and consist of
  // letters, digits and underscores.
  const char* name;
  int colour;
  int depth;
  bool trns;  // palette alpha, or a transparent grey or RGB colour
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const Format& f, std::ostream* os) { *os << f.name; }

// The width is also no multiple of 8, so rows of 1-, 2- and 4-bit samples end inside a byte: at
// depth 1, 19 bits fill two bytes and three bits of a third.
constexpr uint32_t kWidth = 19, kHeight = 13;  // every interlace pass has pixels

// Adding max / 2 before dividing rounds to the nearest level. At depth 2, v = 1 gives (255 + 1) /
// 3 = 85; at depth 16, 0x0080 gives 0 and 0x0081 gives 1. The largest product, 65535 x 255, fits
// in 32 bits.
uint32_t Level8(uint32_t v, int depth) {
  const uint32_t max = (1u << depth) - 1;
  return (v * 255 + max / 2) / max;
}

// One source picture in two forms: the samples as WritePng takes them, and the colours that both
// output formats must reproduce from them.
struct Picture {
  fixtures::PngSpec spec;
  Bytes rows;
  std::vector<uint32_t> expected;  // 0x00RRGGBB, top-down
};

// Samples packed as PNG stores them: high bits first, 16-bit big-endian.
struct RowWriter {
  Bytes& out;
  int depth;
  // Bits already taken in the last byte of out. At 0, the next small sample opens a new byte.
  int used = 0;
  void Put(uint32_t v) {
    if (depth == 16) {
      out.push_back(static_cast<uint8_t>(v >> 8));
      out.push_back(static_cast<uint8_t>(v));
    } else if (depth == 8) {
      out.push_back(static_cast<uint8_t>(v));
    } else {
      if (used == 0) out.push_back(0);
      // At depth 2, the samples 1, 2, 3 become 0x40 | 0x20 | 0x0C = 0x6C. A value must be less
      // than 1 << depth, or it would spill into the bits of its neighbour.
      out.back() |= static_cast<uint8_t>(v << (8 - depth - used));
      used = (used + depth) % 8;
    }
  }
  // PNG rows start on a byte boundary. Without the reset, the first samples of a row would land in
  // the unused low bits of the row before.
  void EndRow() { used = 0; }
};

Picture MakePicture(const Format& f) {
  Picture p;
  p.spec = {kWidth, kHeight, f.depth, f.colour};
  const uint32_t max = (1u << f.depth) - 1;
  // The seed depends on colour type and depth alone, so a run is repeatable, and a "_trns" format
  // gets the same samples as its twin without transparency.
  fixtures::Lcg lcg{static_cast<uint32_t>(f.colour * 100 + f.depth)};
  // Pixel 0 is all zero, pixel 1 all at the top, the rest at random.
  auto sample = [&](uint32_t i) { return i == 0 ? 0 : i == 1 ? max : (lcg.Next() >> 8) % (max + 1); };
  const bool palette = f.colour == PNG_COLOR_TYPE_PALETTE;
  const bool grey = (f.colour & PNG_COLOR_MASK_COLOR) == 0;
  const bool alpha = (f.colour & PNG_COLOR_MASK_ALPHA) != 0;
  if (palette) {
    // The palette has an entry for each value that a sample can take, so no index drawn below can
    // be out of range.
    for (uint32_t i = 0; i <= max; ++i) {
      const uint32_t c = lcg.Next();
      p.spec.palette.push_back({static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16),
                                static_cast<uint8_t>(c >> 24)});
      if (f.trns) p.spec.palette_alpha.push_back(static_cast<uint8_t>(i % 3 == 0 ? 0 : c));
    }
  }
  RowWriter row{p.rows, f.depth};
  for (uint32_t y = 0; y < kHeight; ++y, row.EndRow())
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint32_t i = y * kWidth + x;
      uint32_t rgb[3];
      if (palette) {
        // Kept in a variable because sample() advances the generator from pixel 2 on; a second
        // call would return a different index from the one stored.
        const uint32_t index = sample(i);
        row.Put(index);
        const png_color c = p.spec.palette[index];
        rgb[0] = c.red, rgb[1] = c.green, rgb[2] = c.blue;
      } else {
        for (int k = 0; k < (grey ? 1 : 3); ++k) {
          const uint32_t v = sample(i);
          row.Put(v);
          rgb[k] = Level8(v, f.depth);
        }
        if (grey) rgb[1] = rgb[2] = rgb[0];
        // Alpha 0 on some pixels: their colour is still kept.
        if (alpha) row.Put(i % 5 == 0 ? 0 : sample(i));
      }
      // Alpha is left out on purpose: the converter has to keep the stored colour whether or not
      // the pixel is transparent.
      p.expected.push_back(rgb[0] << 16 | rgb[1] << 8 | rgb[2]);
    }
  if (f.trns && !palette) {
    // The colour of pixel 2 is the transparent one.
    png_color_16 t{};
    const uint32_t e = p.expected[2];
    // Searches upwards for the smallest sample that Level8 maps to c8. At depth 8 this is c8
    // itself; at depth 16 many samples share a level and the first is taken, so level 1 gives
    // 0x0081.
    const auto back = [&](uint32_t c8) {
      for (uint32_t v = 0; v <= max; ++v)
        if (Level8(v, f.depth) == c8) return static_cast<png_uint_16>(v);
      return png_uint_16{0};
    };
    t.gray = back(e & 0xFF);
    t.red = back(e >> 16), t.green = back(e >> 8 & 0xFF), t.blue = back(e & 0xFF);
    p.spec.transparent.push_back(t);
  }
  return p;
}

// The pixels of a 24-bit BMP, top-down as 0x00RRGGBB.
std::vector<uint32_t> BmpPixels(const Bytes& b) {
  // An empty result stands for an unreadable file. Difference then reports "0 pixels for 247"
  // instead of the test reading out of bounds.
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || b[28] != 24) return {};
  const uint32_t offset = b[10] | b[11] << 8, width = b[18] | b[19] << 8, height = b[22] | b[23] << 8;
  const size_t padded = (size_t{width} * 3 + 3) & ~size_t{3};
  if (b.size() < offset + padded * height) return {};
  std::vector<uint32_t> pixels;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      // BMP rows run from the bottom up, so the top row, y = 0, is the last one in the file. Each
      // pixel is stored as B, G, R, hence the reversed indices in the next line.
      const uint8_t* p = &b[offset + (height - 1 - y) * padded + x * 3];
      pixels.push_back(uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
    }
  return pixels;
}

// The pixels the game reads from a container on a 32-bit display.
std::vector<uint32_t> XimgPixels(const Bytes& container) {
  MemoryFile file;
  fixtures::Fill(file, container);
  DisplayDevice32 device;
  Surface* s = device.CreateSurface(kSurfaceMemory);
  ImageCodec codec;
  if (codec.LoadSurface(s, &file) != kOk) return {};
  std::vector<uint32_t> pixels;
  const auto* bits = static_cast<const uint32_t*>(s->GetBits());
  // Steps from row to row by Pitch() but copies only Width() pixels, so the result has no gaps.
  // The copy has to be finished before ReleaseBits.
  for (int y = 0; y < s->Height(); ++y)
    for (int x = 0; x < s->Width(); ++x) pixels.push_back(bits[y * s->Pitch() + x]);
  s->ReleaseBits();
  return pixels;
}

// "" when equal, else where they first differ.
std::string Difference(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want) {
  // Sizes are compared first, so the loop below can index both vectors. The coordinates in the
  // message are computed from kWidth and are right only for pictures of that width.
  if (got.size() != want.size())
    return std::to_string(got.size()) + " pixels for " + std::to_string(want.size());
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i]) {
      char text[96];
      std::snprintf(text, sizeof text, "pixel %zu (%zu, %zu) is %06X, stored %06X", i,
                    i % kWidth, i / kWidth, got[i], want[i]);
      return text;
    }
  return "";
}

struct Chunks {
  const char* name;
  // 0 is used in the table below for pictures without a gAMA chunk.
  double gamma;
  bool chrm;
  bool srgb;
};

// 0.45455 is about 1 / 2.2, the usual encoding, for which a colour-correcting reader would change
// little. A gamma of 1.0 would shift the middle tones, so it exposes a converter that applies the
// chunk.
constexpr Chunks kChunks[] = {
    {"no colour chunk", 0, false, false},
    {"gAMA 1.0", 1.0, false, false},
    {"gAMA 0.45", 0.45455, false, false},
    {"cHRM", 0, true, false},
    {"gAMA 1.0 and cHRM", 1.0, true, false},
    {"sRGB", 0, false, true},
    {"sRGB, gAMA and cHRM", 0.45455, true, true},
};

class ConvertPictureFormatTest : public testing::TestWithParam<Format> {};

TEST_P(ConvertPictureFormatTest, KeepsTheStoredValues) {
  const Picture picture = MakePicture(GetParam());
  TempDir dir;
  for (const Chunks& chunks : kChunks) {
    // Lives outside the interlace loop because the plain picture is converted first and its
    // container is the reference for the Adam7 one. The order of the two values in the loop
    // matters for that reason.
    Bytes plain_ximg;
    for (const int interlace : {PNG_INTERLACE_NONE, PNG_INTERLACE_ADAM7}) {
      SCOPED_TRACE(std::string(chunks.name) + (interlace ? ", interlaced" : ", plain"));
      fixtures::PngSpec spec = picture.spec;
      spec.interlace = interlace;
      spec.gamma = chunks.gamma;
      spec.chrm = chunks.chrm;
      spec.srgb = chunks.srgb;
      // The rows are passed in plain order for both settings; only spec.interlace differs, so the
      // expected pixels are the same.
      const Bytes png = fixtures::WritePng(spec, picture.rows);
      ASSERT_FALSE(png.empty());
      dir.Write("in.png", std::string(png.begin(), png.end()));

      Result r = RunTool({dir.File("in.png"), dir.File("out.xim")});
      ASSERT_EQ(r.code, 0) << r.err;
      r = RunTool({dir.File("in.png"), dir.File("out.bmp")});
      ASSERT_EQ(r.code, 0) << r.err;
      const Bytes ximg = Read(dir, "out.xim");
      EXPECT_EQ(Difference(XimgPixels(ximg), picture.expected), "");
      EXPECT_EQ(Difference(BmpPixels(Read(dir, "out.bmp")), picture.expected), "");
      if (interlace == PNG_INTERLACE_NONE) {
        plain_ximg = ximg;
      } else {
        EXPECT_TRUE(ximg == plain_ximg) << "the interlaced picture differs from its plain twin";
      }
    }
  }
}

// Covers the 15 pairs of colour type and depth that PNG allows, and adds six formats with a tRNS
// chunk. The types with an alpha channel have no such variant because PNG forbids tRNS there.
constexpr Format kFormats[] = {
    {"grey1", PNG_COLOR_TYPE_GRAY, 1, false},
    {"grey2", PNG_COLOR_TYPE_GRAY, 2, false},
    {"grey4", PNG_COLOR_TYPE_GRAY, 4, false},
    {"grey8", PNG_COLOR_TYPE_GRAY, 8, false},
    {"grey8_trns", PNG_COLOR_TYPE_GRAY, 8, true},
    {"grey16", PNG_COLOR_TYPE_GRAY, 16, false},
    {"rgb8", PNG_COLOR_TYPE_RGB, 8, false},
    {"rgb16", PNG_COLOR_TYPE_RGB, 16, false},
    {"rgb16_trns", PNG_COLOR_TYPE_RGB, 16, true},
    {"palette1", PNG_COLOR_TYPE_PALETTE, 1, false},
    {"palette1_trns", PNG_COLOR_TYPE_PALETTE, 1, true},
    {"palette2", PNG_COLOR_TYPE_PALETTE, 2, false},
    {"palette2_trns", PNG_COLOR_TYPE_PALETTE, 2, true},
    {"palette4", PNG_COLOR_TYPE_PALETTE, 4, false},
    {"palette4_trns", PNG_COLOR_TYPE_PALETTE, 4, true},
    {"palette8", PNG_COLOR_TYPE_PALETTE, 8, false},
    {"palette8_trns", PNG_COLOR_TYPE_PALETTE, 8, true},
    {"grey_alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false},
    {"grey_alpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false},
    {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false},
    {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false},
};

INSTANTIATE_TEST_SUITE_P(Formats, ConvertPictureFormatTest, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<Format>& info) { return info.param.name; });

// The 16-bit levels that truncation and rounding tell apart, as one grey row.
TEST(ConvertPictureTest, SixteenBitSamplesRoundToTheNearestLevel) {
  // One 8-bit level spans 65535 / 255 = 257 steps. 0x01FF is 511, or 1.99 levels, and rounds to 2
  // where its high byte says 1. 0xFF7E is 254.498 levels and rounds to 254 where its high byte
  // says 255; one step more, 0xFF7F, reaches 255.
  const std::vector<std::pair<uint16_t, uint8_t>> cases = {
      {0x0000, 0},   {0x0080, 0},   {0x0081, 1},   {0x0101, 1},   {0x01FF, 2},
      {0x7F7F, 127}, {0x807F, 128}, {0x80FF, 128}, {0xFE7D, 253}, {0xFE7E, 254},
      {0xFF7E, 254}, {0xFF7F, 255}, {0xFFFF, 255}};
  Bytes row;
  for (const auto& c : cases) {
    row.push_back(static_cast<uint8_t>(c.first >> 8));
    row.push_back(static_cast<uint8_t>(c.first));
  }
  TempDir dir;
  const Bytes png = fixtures::WritePng(
      {static_cast<uint32_t>(cases.size()), 1, 16, PNG_COLOR_TYPE_GRAY}, row);
  dir.Write("in.png", std::string(png.begin(), png.end()));
  ASSERT_EQ(RunTool({dir.File("in.png"), dir.File("out.bmp")}).code, 0);
  const std::vector<uint32_t> got = BmpPixels(Read(dir, "out.bmp"));
  ASSERT_EQ(got.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(got[i], cases[i].second * 0x010101u) << std::hex << cases[i].first;
}

// Where a chunk of the given type starts (its length field); 0 when absent.
size_t ChunkAt(const Bytes& png, const char* type) {
  // The first chunk follows the 8-byte signature, so 0 can never be a real position. A chunk is
  // its length, type, data and CRC, that is 12 bytes plus the data: with its 13 data bytes, IHDR
  // at 8 puts the next chunk at 33. The bound keeps the reads of length and type inside the file.
  for (size_t at = 8; at + 12 <= png.size(); at += 12 + fixtures::Be32(&png[at]))
    if (std::memcmp(&png[at + 4], type, 4) == 0) return at;
  return 0;
}

TEST(ConvertPictureTest, DamagedPngsEndWithAMessage) {
  const Bytes good = fixtures::WritePng({kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB},
                                        Rows(kWidth, kHeight));
  const size_t idat = ChunkAt(good, "IDAT");
  ASSERT_GT(idat, 0u);
  // The functions use offsets found in the good file and are applied to fresh copies of it. A
  // chunk's data begins 8 bytes after its start, so b[17] is the second byte of the width. The
  // erased byte 4 is the carriage return in the signature, and the last 12 bytes are the empty
  // IEND chunk.
  const struct {
    const char* name;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"CRC error in IDAT", [&](Bytes& b) { b[idat + 8 + 3] ^= 0x40; }},
      {"CRC error in IHDR", [](Bytes& b) { b[17] ^= 1; }},
      {"truncated IDAT", [&](Bytes& b) { b.resize(idat + 8 + fixtures::Be32(&b[idat]) / 2); }},
      {"bad signature", [](Bytes& b) { b[7] = 'x'; }},
      {"signature after a line-end conversion", [](Bytes& b) { b.erase(b.begin() + 4); }},
      {"missing IEND", [](Bytes& b) { b.resize(b.size() - 12); }},
      {"wider than any picture", [](Bytes& b) {
         // The width is at offset 16 and the CRC of IHDR at 29. The CRC is recomputed over the
         // type and the 13 data bytes, 17 in all, so the picture is refused for its width and not
         // for a checksum error.
         fixtures::PutBe32(&b[16], 16385);
         fixtures::PutBe32(&b[29], static_cast<uint32_t>(crc32(0, &b[12], 17)));
       }},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes png = good;
    c.damage(png);
    dir.Write("in.png", std::string(png.begin(), png.end()));
    // Both writers are tried, because a failed read must not leave an output of either kind. The
    // directory is shared by all cases, so a file left by an earlier case would be noticed too.
    for (const char* out : {"out.xim", "out.bmp"}) {
      const Result r = RunTool({dir.File("in.png"), dir.File(out)});
      EXPECT_EQ(r.code, 1);
      EXPECT_NE(r.err.find("convert_picture: "), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("PNG"), std::string::npos) << r.err;
      EXPECT_FALSE(std::ifstream(dir.File(out)).good()) << "an output was written";
    }
  }
}

}  // namespace
