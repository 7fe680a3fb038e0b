// Drives the picture converter's own code on temporary files.
#define CONVERT_PICTURE_NO_MAIN
#include "tools/convert_picture.cpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/image/image_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using fixtures::Bytes;

struct Result {
  int code;
  std::string out;
  std::string err;
};

Result RunTool(std::vector<std::string> args) {
  args.insert(args.begin(), "convert_picture");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::ostringstream out, err;
  int code = convert_picture::Run(static_cast<int>(args.size()), argv.data(), out, err);
  return {code, out.str(), err.str()};
}

Bytes Read(const TempDir& dir, const std::string& name) {
  const std::string s = dir.Read(name);
  return Bytes(s.begin(), s.end());
}

// An opaque RGB picture with distinct channels everywhere.
Bytes Rows(uint32_t width, uint32_t height) {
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
  for (int row = 0; row < 3; ++row) expected[54 + row * 16 + 15] = 0;
  fixtures::PutLe(expected, 38, 2834, 4);  // pixels per metre
  fixtures::PutLe(expected, 42, 2834, 4);
  EXPECT_EQ(Read(dir, "out.bmp"), expected);
}

TEST(ConvertPictureTest, BadInputAndUsage) {
  TempDir dir;
  dir.Write("junk.png", "\x89PNG\r\n\x1a\nnot really");
  dir.Write("junk.xim", "XIMG and not much else");
  dir.Write("pic.bmp", "");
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
  r = RunTool({dir.File("ok.png"), dir.File("out.gif")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(".xim"), std::string::npos);
}

}  // namespace
