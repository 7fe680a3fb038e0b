// Pictures by name, the graphics pack and data disc lookup, the screen
// snapshot, size fitting and the box-filter reduction.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/archive/pack_archive.h"
#include "engine/core/memory_file.h"
#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "engine/image/image_codec.h"
#include "platform/disc.h"
#include "platform/encoding.h"
#include "platform/fake/fake_display.h"
#include "platform/fake/fake_message_box.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "runtime/game_app.h"
#include "tests/runtime/spine_fixture.h"
#include "tests/support/scoped_install.h"
#include "tests/support/temp_dir.h"

namespace {

using plat::ToCp932;

// The name goes in unconverted between two converted halves, so a non-ASCII name must already be
// CP932 when it is passed in.
std::string MissingText(const std::string& name) {
  return ToCp932("画像ファイル「") + name +
         ToCp932("」は存在しません。\r\n\r\n"
                 "正常にインストールされていない可能性などがあるので、連絡おねがいします。");
}

// Gives each test a GameApp whose program folder is a temporary directory, with the display and
// message boxes replaced by fakes. Tests put picture files and packs into that directory, call the
// lookup, then read the result from the surface and from boxes_.
class PicturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_folder_ = plat::ProgramFolder();
    // The folder has to change before OpenGraphicsPack below, because the cg folder is derived
    // from it.
    plat::SetProgramFolder(dir_.Path());
    // No real volume may answer: the disc is a folder or nothing.
    setenv(plat::kDataDiscVariable, (dir_.Path() + "no-disc").c_str(), 1);
    std::filesystem::create_directory(dir_.File("cg"));
    app_ = std::make_unique<GameApp>();
    ASSERT_EQ(app_->Init(nullptr, nullptr, "", 1), 1);
    // No pack exists yet, so this sets the cg folder and leaves an empty pack. A test that writes
    // a pack must call it again to see that pack.
    app_->OpenGraphicsPack();
  }
  void TearDown() override {
    // The app goes first, while the folder and the disc variable it was started with still hold.
    app_.reset();
    unsetenv(plat::kDataDiscVariable);
    plat::SetProgramFolder(old_folder_);
  }

  // A 32-bit picture of w x h in one colour, as a container or a BMP.
  void WritePicture(const std::string& file, int w, int h, uint32_t colour) {
    // The file extension alone picks the format: ".xim" writes the container, anything else a BMP.
    // The cg folder must exist before a name below it is used; SetUp makes it.
    Canvas* c = device_.CreateCanvas(kSurfaceMemory);
    ASSERT_EQ(c->Create(w, h), kOk);
    ASSERT_EQ(c->FillRect(colour, nullptr), kOk);
    ImageCodec codec;
    const std::string path = dir_.File(file);
    if (file.ends_with(".xim")) {
      ASSERT_EQ(codec.SaveXimgFile(path.c_str(), c), kOk);
    } else {
      // The qualified name calls the BMP base's SaveFile directly, so the output is a BMP whatever
      // ImageCodec itself declares under that name.
      ASSERT_EQ(codec.BmpCodec::SaveFile(path.c_str(), c), kOk);
    }
    device_.DestroySurface(c);
  }
  // Makes encoded bytes for a pack entry by writing a real file and reading it back. The file is
  // removed afterwards, so that the picture exists only inside the pack.
  std::string PictureBytes(int w, int h, bool xim) {
    WritePicture(xim ? "tmp.xim" : "tmp.bmp", w, h, 0x00FF00);
    std::string bytes = dir_.Read(xim ? "tmp.xim" : "tmp.bmp");
    std::filesystem::remove(dir_.File(xim ? "tmp.xim" : "tmp.bmp"));
    return bytes;
  }
  // Builds a pack in three steps: announce the entry count, add each entry from memory, then write
  // everything out. Entry bytes are stored as given, so a test can add entries that no decoder
  // accepts.
  void WritePack(const std::string& file,
                 const std::vector<std::pair<std::string, std::string>>& entries) {
    PackArchive pack;
    ASSERT_EQ(pack.BeginBuild(uint32_t(entries.size())), kOk);
    for (const auto& [name, bytes] : entries) {
      MemoryFile m;
      m.Allocate(uint32_t(bytes.size()));
      m.Write(bytes.data(), uint32_t(bytes.size()));
      ASSERT_EQ(pack.AddMemory(name.c_str(), &m), kOk);
    }
    ASSERT_EQ(pack.WriteAll(dir_.File(file).c_str()), kOk);
  }
  // A surface that holds pixels, so a test sees them go.
  Canvas* FilledSurface() {
    Canvas* c = device_.CreateCanvas(kSurfaceMemory);
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_EQ(c->Create(8, 8), kOk);
    return c;
  }
  // A released surface reports zero for flags, both sizes and pixel type. Checking all four tells
  // it apart from one that merely kept old pixels or was resized.
  static bool Released(Surface* s) {
    return s->Flags() == 0 && s->Width() == 0 && s->Height() == 0 && s->GetPixelType() == 0;
  }

  // Declaration order matters here: members are destroyed in reverse, so app_ and device_ go while
  // the fakes are still installed, and the two scopes end before the fakes they point to.
  plat::fake::FakeDisplay display_;
  plat::fake::FakeMessageBoxes boxes_;
  ScopedInstall<plat::DisplayBackend*> display_scope_{&plat::SetDisplay, &display_};
  ScopedInstall<plat::MessageBoxService*> boxes_scope_{&plat::SetMessageBoxes, &boxes_};
  TempDir dir_;
  std::string old_folder_;
  DisplayDevice32 device_;
  std::unique_ptr<GameApp> app_;
};

}  // namespace

TEST_F(PicturesTest, OpenGraphicsPackSetsTheCgFolderAndLoosePictures) {
  EXPECT_EQ(std::string(app_->CgFolder().Data()), dir_.Path() + "\\cg\\");
  EXPECT_EQ(app_->LoosePictures(), 1);
  EXPECT_EQ(app_->GraphicsPack().Count(), 0u);  // no pack anywhere
}

TEST_F(PicturesTest, LookupTable) {
  // The sizes identify the file that was read: for "both", a width of 4 means the container and 3
  // would mean the BMP.
  WritePicture("cg/both.xim", 4, 2, 0x0000FF);
  WritePicture("cg/both.bmp", 3, 5, 0xFF0000);
  WritePicture("cg/bmponly.bmp", 3, 5, 0xFF0000);
  WritePicture("cg/ximonly.xim", 4, 2, 0x0000FF);
  // The file name mixes cases while the two lookups below are all lower and all upper, so neither
  // can match byte for byte.
  WritePicture("cg/P_Menu.bmp", 6, 1, 0xFF0000);
  struct Case {
    const char* name;
    int loaded;
    int width;  // 0: nothing loaded
    size_t boxes;
    int exists;
  } cases[] = {
      {"both", 1, 4, 0, 1},  // the container wins
      {"bmponly", 1, 3, 0, 1},
      {"ximonly", 1, 4, 0, 1},
      {"p_menu", 1, 6, 0, 1},  // other letter case
      {"P_MENU", 1, 6, 0, 1},
      {"neither", 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.boxes.clear();
    // The surface starts 8 wide, a width no case expects, so a load that left it untouched would
    // fail the width check.
    Canvas* s = FilledSurface();
    EXPECT_EQ(app_->LoadImage(s, c.name), c.loaded);
    EXPECT_EQ(s->Width(), c.width);
    if (!c.loaded) {
      EXPECT_TRUE(Released(s));
    }
    EXPECT_EQ(boxes_.boxes.size(), c.boxes);
    EXPECT_EQ(app_->ImageExists(c.name), c.exists);
    device_.DestroySurface(s);
  }
}

TEST_F(PicturesTest, MissingPictureShowsOneWarningPerAttempt) {
  Canvas* s = FilledSurface();
  // The same name is tried twice on purpose: a miss is not remembered, and the second attempt
  // warns again.
  EXPECT_EQ(app_->LoadImage(s, "p_gone"), 0);
  EXPECT_EQ(app_->LoadImage(s, "p_gone"), 0);
  ASSERT_EQ(boxes_.boxes.size(), 2u);
  EXPECT_EQ(boxes_.boxes[0].text, MissingText("p_gone"));
  EXPECT_EQ(boxes_.boxes[0].caption, std::string(app_->Caption().Data()));
  // The line above only shows that the box and the app agree; this one pins the actual bytes of
  // the caption.
  EXPECT_EQ(boxes_.boxes[0].caption, ToCp932("青嵐譚～セイランタン"));
  EXPECT_EQ(boxes_.boxes[0].flags, plat::kMbIconWarning);
  EXPECT_TRUE(Released(s));
  // A null surface or a null name returns 0 silently. The count stays at the two boxes from the
  // real misses above.
  EXPECT_EQ(app_->LoadImage(nullptr, "p_gone"), 0);
  EXPECT_EQ(app_->LoadImage(s, nullptr), 0);
  EXPECT_EQ(app_->ImageExists(nullptr), 0);
  EXPECT_EQ(boxes_.boxes.size(), 2u);
  device_.DestroySurface(s);
}

TEST_F(PicturesTest, TwoByteNamesWithBackslashTrailBytesLoad) {
  // 表 is 0x95 0x5C: its trail byte is no separator.
  const std::string name = ToCp932("表示");
  // Guards the premise of the test: if the conversion gave another second byte, the checks below
  // would pass without touching the backslash case.
  ASSERT_EQ(name[1], '\\');
  // The codec takes Shift_JIS paths; the host name is UTF-8.
  WritePicture("cg/plain.bmp", 2, 2, 0xFF0000);
  std::filesystem::rename(dir_.File("cg/plain.bmp"), dir_.File("cg/表示.bmp"));
  Canvas* s = FilledSurface();
  EXPECT_EQ(app_->LoadImage(s, name.c_str()), 1);
  EXPECT_EQ(app_->ImageExists(name.c_str()), 1);
  // The missing name starts with the same character, so the warning text must also carry the
  // backslash byte through unchanged.
  const std::string missing = ToCp932("表なし");
  EXPECT_EQ(app_->LoadImage(s, missing.c_str()), 0);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, MissingText(missing));
  device_.DestroySurface(s);
}

// The name check works on the text alone. It refuses separators, a double dot even in the middle
// as in "a..b", a colon as second character, and 260 or more bytes.
TEST_F(PicturesTest, NamesThatLeaveTheCgFolderAreRefused) {
  // Each of these would reach a real picture outside the cg folder.
  WritePicture("outside.bmp", 2, 2, 0xFF0000);
  std::filesystem::create_directory(dir_.File("cg/sub"));
  WritePicture("cg/sub/inner.bmp", 2, 2, 0xFF0000);
  const std::string absolute = dir_.Path() + "outside";
  const std::string cases[] = {
      "../outside", "..\\outside", "sub/inner", "sub\\inner", absolute, "..", "a..b",
      "c:outside",  "C:\\outside", std::string(260, 'x'),
  };
  for (const std::string& name : cases) {
    // Cut to 40 characters so the 260-byte name does not flood the failure output.
    SCOPED_TRACE(name.substr(0, 40));
    EXPECT_FALSE(GameApp::IsPictureName(name.c_str()));
    Canvas* s = FilledSurface();
    EXPECT_EQ(app_->LoadImage(s, name.c_str()), 0);
    EXPECT_TRUE(Released(s));
    EXPECT_EQ(app_->ImageExists(name.c_str()), 0);
    device_.DestroySurface(s);
  }
  // A refused name fails without a warning, unlike a valid name that has no file.
  EXPECT_TRUE(boxes_.boxes.empty());
  // The longest name that fits is looked up as usual.
  const std::string longest(259, 'x');
  EXPECT_TRUE(GameApp::IsPictureName(longest.c_str()));
  EXPECT_TRUE(GameApp::IsPictureName("a.b"));
  EXPECT_TRUE(GameApp::IsPictureName("bg:night"));  // a colon past the start
  Canvas* s = FilledSurface();
  // The single box below shows that the 259-byte name passed the check and got as far as the
  // lookup, where it counts as missing.
  EXPECT_EQ(app_->LoadImage(s, longest.c_str()), 0);
  EXPECT_EQ(boxes_.boxes.size(), 1u);
  device_.DestroySurface(s);
}

TEST_F(PicturesTest, DamagedPictureFailsAndLeavesTheSurfaceReleased) {
  dir_.Write("cg/bad.xim", "XIMG and nothing a decoder wants");
  dir_.Write("cg/bad.bmp", "BM too short");
  Canvas* s = FilledSurface();
  // Both files exist but neither decodes. That is reported like a missing picture: one box for the
  // whole attempt, not one for each format.
  EXPECT_EQ(app_->LoadImage(s, "bad"), 0);
  EXPECT_TRUE(Released(s));
  EXPECT_EQ(boxes_.boxes.size(), 1u);
  // A damaged container falls back to a good BMP.
  WritePicture("cg/bad.bmp", 5, 1, 0xFF0000);
  EXPECT_EQ(app_->LoadImage(s, "bad"), 1);
  EXPECT_EQ(s->Width(), 5);
  device_.DestroySurface(s);
}

TEST_F(PicturesTest, PackBranchReturnsTheDecodeResult) {
  // The pack holds one decodable picture, 7 x 3, and one entry that starts like a container but
  // has no valid content.
  WritePack("cg/nx_gra.pck", {{"good.xim", PictureBytes(7, 3, true)},
                              {"broken.xim", "XIMG broken entry"}});
  app_->OpenGraphicsPack();
  ASSERT_EQ(app_->GraphicsPack().Count(), 2u);
  // This must follow OpenGraphicsPack, which turns loose pictures on even when it finds a pack.
  // With 0, LoadImage asks the pack first.
  app_->SetLoosePictures(0);
  WritePicture("cg/loose.bmp", 2, 9, 0xFF0000);
  // A good loose BMP with the same name as the broken entry. The load of "broken" below still
  // fails, so a name found in the pack ends the search even if its decoding fails.
  WritePicture("cg/broken.bmp", 2, 9, 0xFF0000);

  Canvas* s = FilledSurface();
  EXPECT_EQ(app_->LoadImage(s, "good"), 1);
  EXPECT_EQ(s->Width(), 7);
  EXPECT_EQ(app_->LoadImage(s, "GOOD"), 1);  // pack names ignore case
  EXPECT_EQ(app_->LoadImage(s, "broken"), 0);  // found, but no picture
  EXPECT_TRUE(Released(s));
  EXPECT_EQ(app_->LoadImage(s, "loose"), 1);  // loose files stand in
  EXPECT_EQ(s->Height(), 9);
  EXPECT_EQ(app_->LoadImage(s, "nowhere"), 0);
  EXPECT_TRUE(Released(s));
  EXPECT_TRUE(boxes_.boxes.empty());  // the pack branch shows no box
  EXPECT_EQ(app_->ImageExists("good"), 1);
  // LoadImage and ImageExists differ here: "loose" loads from the cg folder, yet is reported as
  // not existing while the pack branch is active.
  EXPECT_EQ(app_->ImageExists("loose"), 0);  // only the pack counts
  EXPECT_EQ(app_->LoadImage(s, "../cg/good"), 0);
  device_.DestroySurface(s);
}

TEST_F(PicturesTest, GraphicsPackComesFromTheDataDiscWhenMissingBeside) {
  const std::string disc = dir_.Path() + "disc";
  std::filesystem::create_directories(disc + "/setup/cg");
  // The entries are not pictures and are never decoded. Only their number matters: 3 identifies
  // the disc's pack, 1 the pack beside the program.
  WritePack("disc/setup/cg/nx_gra.pck", {{"a.xim", "x"}, {"b.xim", "y"}, {"c.xim", "z"}});
  // Replaces the path to nowhere that SetUp stored; the variable is read again on the next disc
  // lookup.
  setenv(plat::kDataDiscVariable, disc.c_str(), 1);
  String root;
  EXPECT_EQ(app_->FindDiscDrive(&root), 1);
  // The root comes back with a trailing slash, although the variable was set without one.
  EXPECT_EQ(std::string(root.Data()), disc + "/");
  app_->OpenGraphicsPack();
  EXPECT_EQ(app_->GraphicsPack().Count(), 3u);
  EXPECT_EQ(app_->LoosePictures(), 1);
  // The cg folder stays the one beside the program.
  EXPECT_EQ(std::string(app_->CgFolder().Data()), dir_.Path() + "\\cg\\");

  // A pack beside the program wins over the disc.
  WritePack("cg/nx_gra.pck", {{"only.xim", "x"}});
  // Opening again replaces the earlier pack instead of adding to it: the count drops from 3 to 1.
  app_->OpenGraphicsPack();
  EXPECT_EQ(app_->GraphicsPack().Count(), 1u);

  // No disc: 0 and an empty root.
  setenv(plat::kDataDiscVariable, (disc + "-gone").c_str(), 1);
  // root still holds the disc path from the earlier success, so the check below shows that a
  // failed search clears it.
  EXPECT_EQ(app_->FindDiscDrive(&root), 0);
  // An empty String may give a null pointer from Data(), which EXPECT_STREQ would not treat as
  // equal to "".
  EXPECT_STREQ(root.Data() ? root.Data() : "", "");
  EXPECT_EQ(app_->FindDiscDrive(nullptr), 0);
}

// The width is limited first and the height follows in proportion, then the same the other way
// round. For 300 x 1152 the width already fits, so only the height is cut: 1152 to 576, and 300 *
// 576 / 1152 = 150.
TEST(FitSize, KeepsTheProportionInsideTheBox) {
  struct Case {
    int w, h, out_w, out_h;
  } cases[] = {
      {640, 480, 640, 480},     // fits: unchanged
      {1024, 768, 768, 576},    // the screen: exactly the box
      {300, 1152, 150, 576},    // taller than wide
      {1536, 1536, 576, 576},   // 768 x 768 first, then the height clamp
      {768, 576, 768, 576},
      {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Starting at -1 shows that both outputs are written, even for the 0 x 0 input.
    int w = -1, h = -1;
    GameApp::FitSize(c.w, c.h, &w, &h, 768, 576);
    EXPECT_EQ(w, c.out_w) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.out_h) << c.w << "x" << c.h;
  }
  // Degenerate boxes give some size, never a fault.
  int w, h;
  // These inputs bring zero into the divisions, as size or as limit. Only the 100 x 100 case has a
  // checked result; the others just have to return.
  GameApp::FitSize(100, 0, &w, &h, 0, 0);
  GameApp::FitSize(0, 100, &w, &h, -5, 0);
  GameApp::FitSize(100, 100, &w, &h, 0, 0);
  EXPECT_EQ(w, 0);
  GameApp::FitSize(10, 10, nullptr, &h, 5, 5);
}

// ---- The reduction, on the surfaces of both devices -----------------------

namespace {

// Reads and writes single raw pixels in either format. Pitch() is used as a count of pixels, not
// bytes, since it indexes a typed pointer. Every GetBits is paired with a ReleaseBits before
// returning.
struct PixelIo {
  static uint32_t Get(Surface* s, int x, int y) {
    void* bits = s->GetBits();
    const int64_t i = int64_t(y) * s->Pitch() + x;
    const uint32_t v = s->GetPixelType() == kPixelRgb555 ? static_cast<uint16_t*>(bits)[i]
                                                         : static_cast<uint32_t*>(bits)[i];
    s->ReleaseBits();
    return v;
  }
  static void Set(Surface* s, int x, int y, uint32_t v) {
    void* bits = s->GetBits();
    const int64_t i = int64_t(y) * s->Pitch() + x;
    if (s->GetPixelType() == kPixelRgb555) {
      static_cast<uint16_t*>(bits)[i] = uint16_t(v);
    } else {
      static_cast<uint32_t*>(bits)[i] = v;
    }
    s->ReleaseBits();
  }
};

// A pixel value that tells its position apart (within the format's bits).
uint32_t Code(int type, int x, int y) {
  // Fifteen bits cannot number every pixel of a large picture, so codes repeat: (31, 0) and (0, 7)
  // both give 217. Direct neighbours still differ, by 7 across and 31 down, so a sample that is
  // off by one shows.
  if (type == kPixelRgb555) return uint32_t(x * 7 + y * 31) & 0x7FFF;
  // Unique for x below 4096. The largest code used, for (1023, 767), stays within 24 bits, which
  // matters because the reduction writes 0 to the top byte.
  return uint32_t(y) << 12 | uint32_t(x);
}

// kDevice takes the canvas format the device prefers; k32 forces a 32-bit canvas, even on the
// RGB555 device.
enum class Kind { kDevice, k32 };

struct DeviceCase {
  bool rgb555_device;
  Kind kind;
  const char* label;
};

class ShrinkTest : public ::testing::TestWithParam<DeviceCase> {
 protected:
  void SetUp() override {
    if (GetParam().rgb555_device) {
      device_ = std::make_unique<DisplayDevice16>();
    } else {
      device_ = std::make_unique<DisplayDevice32>();
    }
  }
  void TearDown() override { device_.reset(); }
  // A width of 0 leaves the canvas without pixels. The tests use such a canvas as output, since
  // the reduction creates it at the right size, and as an invalid source.
  Canvas* Make(int w, int h) {
    Canvas* c = GetParam().kind == Kind::k32 ? device_->CreateCanvas32(kSurfaceMemory)
                                             : device_->CreateCanvas(kSurfaceMemory);
    if (w > 0) {
      EXPECT_EQ(c->Create(w, h), kOk);
    }
    return c;
  }
  Canvas* MakeCoded(int w, int h) {
    Canvas* c = Make(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) PixelIo::Set(c, x, y, Code(c->GetPixelType(), x, y));
    return c;
  }

  plat::fake::FakeDisplay display_;
  ScopedInstall<plat::DisplayBackend*> display_scope_{&plat::SetDisplay, &display_};
  std::unique_ptr<DisplayDevice> device_;
};

}  // namespace

TEST_P(ShrinkTest, ScreenToThumbnailTakesOnePixelPerBox) {
  Canvas* source = MakeCoded(1024, 768);
  Canvas* thumb = Make(0, 0);
  // The box side is the scale 1.33 cut to 1, so nothing is averaged and each output pixel must
  // equal one source code exactly.
  ASSERT_EQ(GameApp::MakeThumbnail(source, thumb, 768, 576), kOk);
  ASSERT_EQ(thumb->Width(), 768);
  ASSERT_EQ(thumb->Height(), 576);
  const int type = thumb->GetPixelType();
  // Both scales are 1.3333334: pixel (x, y) is source (4x/3, 4y/3), rounded down.
  struct Probe {
    int x, y, sx, sy;
  } probes[] = {{0, 0, 0, 0},     {1, 0, 1, 0},       {2, 0, 2, 0},
                {3, 0, 4, 0},     {0, 3, 0, 4},       {5, 7, 6, 9},
                {767, 0, 1022, 0}, {0, 575, 0, 766}, {767, 575, 1022, 766}};
  // x = 3 is the delicate probe: 3 * 1.3333334 lies just above 4, while a scale rounded down would
  // land on 3.
  for (const Probe& p : probes)
    EXPECT_EQ(PixelIo::Get(thumb, p.x, p.y), Code(type, p.sx, p.sy)) << p.x << "," << p.y;
  // Integer arithmetic gives the same positions as the float scale over the whole picture, for
  // example 767 * 4 / 3 = 1022.
  for (int y = 0; y < 576; ++y)
    for (int x = 0; x < 768; ++x)
      ASSERT_EQ(PixelIo::Get(thumb, x, y), Code(type, x * 4 / 3, y * 4 / 3)) << x << "," << y;
  device_->DestroySurface(source);
  device_->DestroySurface(thumb);
}

TEST_P(ShrinkTest, WidthIsRaisedToAMultipleOfEight) {
  Canvas* source = MakeCoded(1024, 768);
  Canvas* out = Make(0, 0);
  // 765 and 761 both become 768, 768 stays, and 1 becomes 8. The height is not rounded. The same
  // output canvas is reused, so each call must also resize it.
  for (const int w : {765, 768, 761, 1}) {
    ASSERT_EQ(GameApp::ShrinkBoxFilter(w, 100, source, out), kOk);
    EXPECT_EQ(out->Width(), (w + 7) / 8 * 8) << w;
    EXPECT_EQ(out->Height(), 100);
  }
  device_->DestroySurface(source);
  device_->DestroySurface(out);
}

TEST_P(ShrinkTest, BoxAveragesWithTruncatingDivisions) {
  // 16 x 2 into 8 x 1: boxes of 2 x 2.
  Canvas* source = Make(16, 2);
  const bool rgb555 = source->GetPixelType() == kPixelRgb555;
  // Channel values chosen in steps of 8, so RGB555 keeps them exactly
  // (5-bit v widens to v << 3 | v >> 2).
  const int reds[4] = {8, 16, 24, 40};   // sum 88, / 4 = 22
  const int greens[4] = {0, 0, 0, 8};    // 8 / 4 = 2
  const int blues[4] = {248, 248, 248, 240};  // 984 / 4 = 246
  const int at[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int k = 0; k < 4; ++k) {
    // The shifts run left to right, so 24 >> 3 << 10 is 3 << 10: reduce to five bits, then move
    // into place.
    const uint32_t v = rgb555 ? uint32_t(reds[k] >> 3 << 10 | greens[k] >> 3 << 5 | blues[k] >> 3)
                              : uint32_t(0xFF000000u | reds[k] << 16 | greens[k] << 8 | blues[k]);
    PixelIo::Set(source, at[k][0], at[k][1], v);
  }
  Canvas* out = Make(0, 0);
  ASSERT_EQ(GameApp::ShrinkBoxFilter(8, 1, source, out), kOk);
  const uint32_t got = PixelIo::Get(out, 0, 0);
  if (rgb555) {
    // 8-bit averages of widened values: red (8+16+24+41)/4 = 22, green
    // (0+0+0+8)/4 = 2, blue (255+255+255+247)/4 = 253; stored as 5 bits.
    EXPECT_EQ(got, uint32_t(22 >> 3 << 10 | 2 >> 3 << 5 | 253 >> 3));
  } else {
    // 0x16 is 22, 0x02 is 2 and 0xF6 is 246, the averages worked out above. The sources have 0xFF
    // in the top byte, which does not carry over.
    EXPECT_EQ(got, 0x001602F6u);  // top byte 0
  }
  device_->DestroySurface(source);
  device_->DestroySurface(out);
}

TEST_P(ShrinkTest, EnlargementUsesABoxOfOnePixel) {
  Canvas* source = MakeCoded(8, 4);
  Canvas* out = Make(0, 0);
  // The scale is 0.5, which would cut to a box of no pixels and a division by zero; the side is
  // held at 1 instead. Each source pixel then appears as a 2 x 2 block: output (5, 3) reads source
  // (2, 1).
  ASSERT_EQ(GameApp::ShrinkBoxFilter(16, 8, source, out), kOk);
  const int type = out->GetPixelType();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(PixelIo::Get(out, x, y), Code(type, x / 2, y / 2)) << x << "," << y;
  device_->DestroySurface(source);
  device_->DestroySurface(out);
}

TEST_P(ShrinkTest, BadArgumentsAreRefused) {
  Canvas* source = MakeCoded(16, 16);
  Canvas* out = Make(0, 0);
  Canvas* empty = Make(0, 0);
  EXPECT_EQ(GameApp::ShrinkBoxFilter(8, 8, nullptr, out), kErrNull);
  EXPECT_EQ(GameApp::ShrinkBoxFilter(8, 8, source, nullptr), kErrNull);
  EXPECT_EQ(GameApp::ShrinkBoxFilter(0, 8, source, out), kErrArgument);
  EXPECT_EQ(GameApp::ShrinkBoxFilter(8, -1, source, out), kErrArgument);
  // Rounding this width up to a multiple of eight would overflow an int, so it has to be refused
  // before that sum.
  EXPECT_EQ(GameApp::ShrinkBoxFilter(0x7FFFFFFF, 8, source, out), kErrArgument);
  // The output is set up at its new size, so it cannot also be the source that is still to be
  // read.
  EXPECT_EQ(GameApp::ShrinkBoxFilter(8, 8, source, source), kErrArgument);
  EXPECT_EQ(GameApp::ShrinkBoxFilter(8, 8, empty, out), kErrPixelType);
  EXPECT_EQ(GameApp::MakeThumbnail(nullptr, out, 8, 8), kErrNull);
  // The source keeps its pixels after all the refusals, including the call that named it as its
  // own output.
  EXPECT_EQ(PixelIo::Get(source, 3, 3), Code(source->GetPixelType(), 3, 3));
  device_->DestroySurface(source);
  device_->DestroySurface(out);
  device_->DestroySurface(empty);
}

// The label becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(BothDevices, ShrinkTest,
                         ::testing::Values(DeviceCase{true, Kind::kDevice, "Rgb555"},
                                           DeviceCase{true, Kind::k32, "Rgb555Device32Bit"},
                                           DeviceCase{false, Kind::kDevice, "Device32"},
                                           DeviceCase{false, Kind::k32, "Device32Canvas32"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ShrinkFormats, ConvertsBetweenRgb555And32Bit) {
  plat::fake::FakeDisplay display;
  ScopedInstall display_scope(&plat::SetDisplay, &display);
  {
    DisplayDevice16 device;
    Canvas* s16 = device.CreateCanvas(kSurfaceMemory);
    Canvas* s32 = device.CreateCanvas32(kSurfaceMemory);
    ASSERT_EQ(s16->Create(8, 1), kOk);
    PixelIo::Set(s16, 0, 0, 31 << 10 | 16 << 5 | 1);
    // Source and result have the same size, so the scale is 1 and only the format conversion can
    // change a value.
    ASSERT_EQ(GameApp::ShrinkBoxFilter(8, 1, s16, s32), kOk);
    // Worked through: 31 gives 248 | 7 = 255, 16 gives 128 | 4 = 132 (0x84), and 1 gives 8 | 0 =
    // 8.
    EXPECT_EQ(PixelIo::Get(s32, 0, 0), 0x00FF8408u);  // 5 bits widened: v << 3 | v >> 2
    // The way back uses pixel 1, which was not set in s16 before, so a leftover value cannot pass
    // for a converted one. Cutting 255, 132 and 8 to five bits restores 31, 16 and 1.
    PixelIo::Set(s32, 1, 0, 0x00FF8408u);
    ASSERT_EQ(GameApp::ShrinkBoxFilter(8, 1, s32, s16), kOk);
    EXPECT_EQ(PixelIo::Get(s16, 1, 0), uint32_t(31 << 10 | 16 << 5 | 1));
  }
}

// ---- The snapshot ----------------------------------------------------------

namespace {

// An RGB555 device whose memory canvases (the snapshot) are 32-bit.
class Device16With32BitSnapshot : public DisplayDevice16 {
 public:
  // Only memory canvases change format; other kinds keep the device's own, so the screen and the
  // snapshot end up with different pixel types.
  Canvas* CreateCanvas(int kind) override {
    return kind == kSurfaceMemory ? CreateCanvas32(kind) : DisplayDevice16::CreateCanvas(kind);
  }
};

class SnapshotTest : public SpineTest {
 protected:
  void FillScreen() {
    Canvas* screen = g_app.ScreenSurface();
    ASSERT_NE(screen, nullptr);
    // FillRect takes red in the low byte, while a stored 32-bit pixel has blue there. This colour
    // therefore reads back as 0x000000FF.
    ASSERT_EQ(screen->FillRect(0x00FF0000, nullptr), kOk);  // blue
    // The right and bottom edges are exclusive: the red area covers x 10 to 29 and y 20 to 39.
    const Rect red{10, 20, 30, 40};
    ASSERT_EQ(screen->FillRect(0x000000FF, &red), kOk);
  }
};

}  // namespace

TEST_F(SnapshotTest, CopiesTheWholeScreenOnBothDevices) {
  for (int bits : {32, 16}) {
    SCOPED_TRACE(bits);
    // The colour depth must be set before the window opens, because the display device is chosen
    // then.
    display_.desktop_bits = bits;
    OpenGameWindow();
    FillScreen();
    Canvas* snap = g_app.SnapshotSurface();
    ASSERT_NE(snap, nullptr);
    // Counted after opening and filling, so that only presents made by the snapshot itself would
    // show.
    const size_t presents = display_.presents.size();
    g_app.SnapshotScreen(1);
    EXPECT_EQ(display_.presents.size(), presents);  // no present
    Canvas* screen = g_app.ScreenSurface();
    const int bpp = BytesPerPixel(screen->GetPixelType());
    ASSERT_EQ(snap->GetPixelType(), screen->GetPixelType());
    const void* a = screen->GetBits();
    const void* b = snap->GetBits();
    // Compares both surfaces as one block, which relies on rows of exactly 1024 pixels without
    // padding.
    EXPECT_EQ(std::memcmp(a, b, size_t(1024) * 768 * bpp), 0);
    screen->ReleaseBits();
    snap->ReleaseBits();
    // The game's resources and window must go before the next pass, so that it opens again at the
    // other depth.
    g_app.ReleaseResources();
    if (plat::Window* w = plat::LiveWindow()) plat::DestroyMainWindow(w);
  }
}

TEST_F(SnapshotTest, A32BitSnapshotOfAnRgb555ScreenIsConverted) {
  display_.desktop_bits = 16;
  // The factory has to be in place before OpenGameWindow, which creates the device. The 16-bit
  // desktop set above makes low_colour true and selects the mixed-format device.
  GameApp::SetDisplayDeviceFactory(
      [](bool low_colour) -> DisplayDevice* {
        if (low_colour) return new Device16With32BitSnapshot();
        return new DisplayDevice32();
      });
  OpenGameWindow();
  FillScreen();
  Canvas* snap = g_app.SnapshotSurface();
  // These two checks make sure the formats really differ; otherwise a plain copy would pass the
  // test.
  ASSERT_EQ(snap->GetPixelType(), kPixel32);
  ASSERT_EQ(g_app.ScreenSurface()->GetPixelType(), kPixelRgb555);
  g_app.SnapshotScreen(0);
  EXPECT_EQ(snap->Width(), 1024);
  EXPECT_EQ(snap->Height(), 768);
  // The probes take the two opposite corners of the screen and both sides of the red rectangle's
  // edge. The colours survive RGB555 exactly, because a full channel of 31 widens back to 255.
  EXPECT_EQ(PixelIo::Get(snap, 0, 0), 0x000000FFu);
  EXPECT_EQ(PixelIo::Get(snap, 10, 20), 0x00FF0000u);
  EXPECT_EQ(PixelIo::Get(snap, 29, 39), 0x00FF0000u);
  EXPECT_EQ(PixelIo::Get(snap, 30, 40), 0x000000FFu);
  EXPECT_EQ(PixelIo::Get(snap, 1023, 767), 0x000000FFu);
}
