// The sample game's data as the generator wrote them beside the program:
// every picture, sound, track and movie the screens and the runtime ask for
// by name is there, in the form and at the size their readers expect.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "demo/generator/asset_table.h"
#include "engine/archive/pack_archive.h"
#include "engine/core/memory_file.h"
#include "engine/graphics/display_device.h"
#include "engine/graphics/surface.h"
#include "engine/image/image_codec.h"
#include "platform/movie.h"
#include "screens/sound_samples.h"

namespace fs = std::filesystem;

namespace {

// Compares the generated files on disk with the asset table and with names, sizes and sample
// points listed here. Picture tests decode through Picture and look at raw 32-bit pixels; sound
// tests take whole files from ReadAll, or pack entries from WavePack, and hand the bytes to
// ExpectWrappedOgg or ExpectPcmWav. The tests share only the game folder below and write nothing
// to it, so they can run in any order once the generator has run. Loops set a trace with the
// asset's name, which tells a failure's cause apart.
const fs::path kGame = DEMO_GAME_DIR;

using Bytes = std::vector<uint8_t>;

// A file that can't be opened gives an empty vector, not an error; the size checks at the top of
// the Expect helpers turn that into a failure.
Bytes ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A picture decoded the way the program decodes it: the .xim first, then the .bmp.
class Picture {
 public:
  // A constructor has no result to return, so callers must assert ok() before they ask for a size
  // or a pixel. A .xim that exists but won't decode isn't final: the .bmp is tried next, into the
  // same surface.
  explicit Picture(const std::string& name) {
    surface_ = device_.CreateSurface(kSurfaceMemory);
    ImageCodec codec;
    for (const char* ext : {".xim", ".bmp"}) {
      const fs::path p = kGame / "cg" / (name + ext);
      if (fs::exists(p) && codec.LoadSurfaceFile(surface_, p.string().c_str()) == kOk) {
        ok_ = true;
        return;
      }
    }
  }
  // The surface goes back to the device that made it; this body runs before device_ itself is
  // destroyed.
  ~Picture() { device_.DestroySurface(surface_); }
  bool ok() const { return ok_; }
  int Width() const { return surface_->Width(); }
  int Height() const { return surface_->Height(); }
  // The pitch counts pixels here, not bytes, because the bits are indexed as uint32_t: with a
  // pitch of 1024, (713, 157) is element 157 * 1024 + 713 = 161481. Blue is the low byte and green
  // the next. Nothing checks the range, so x and y must lie inside the picture.
  uint32_t At(int x, int y) const {
    return static_cast<const uint32_t*>(surface_->GetBits())[size_t(y) * size_t(surface_->Pitch()) + size_t(x)];
  }

 private:
  DisplayDevice32 device_;
  Surface* surface_ = nullptr;
  bool ok_ = false;
};

// The name is only borrowed, so the string behind it must outlive the case. The extents are lower
// bounds: a larger picture passes.
struct PictureCase {
  const char* name;
  int min_width, min_height;  // the furthest corner of a region a reader takes
};

// Every picture the screens and the runtime load by name, with the extent of
// the regions they read from it.
const PictureCase kScreenPictures[] = {
    {"plogo", 1024, 768},          {"pwarn", 1024, 768},          {"p_menu", 1004, 1381},
    {"p_MsgBox20", 800, 560},      {"p_submenu", 1024, 318},      {"p_backlog", 2192, 806},
    {"p_select", 1024, 420},       {"anime_cursor", 204, 20},     {"p_volume", 112, 64},
    {"ef_snow", 32, 32},           {"p_rosel", 336, 48},          {"p_roses", 224, 32},
    {"pef_clo", 1024, 768},        {"pef_cir", 1024, 768},        {"p_music", 1248, 1856},
    {"p_save", 1024, 1028},        {"p_load", 1024, 1028},        {"p_thumbnail_001", 768, 576},
    {"p_Map_a varne", 1024, 4039}, {"p_Map_b varne", 1024, 4039}, {"p_Map_c varne", 1024, 4039},
    {"p_map_area", 1024, 768},     {"p_cg", 1024, 1252},          {"p_sound", 1024, 1378},
    {"p_sound2", 896, 1334},       {"p_PleaseWait", 1024, 768},   {"p_config", 1024, 1216},
    {"p_flow", 1024, 804},
};

TEST(DemoData, EveryScreenPictureIsInTheTableAndDecodesLargeEnough) {
  std::vector<PictureCase> cases(std::begin(kScreenPictures), std::end(kScreenPictures));
  // The gallery loads all 29 thumbnail sheets, each 3 x 4 cells of 240 x 135.
  static std::vector<std::string> sheets;
  // All the names are in place before the next loop takes their c_str(); a later push_back could
  // move the strings and leave those pointers dangling. Numbers have two digits: 9 gives p_cgtn09,
  // 10 gives p_cgtn10.
  for (int i = 1; i <= 29; ++i) sheets.push_back((i < 10 ? "p_cgtn0" : "p_cgtn") + std::to_string(i));
  // 3 * 240 = 720 across and 4 * 135 = 540 down.
  for (const std::string& s : sheets) cases.push_back({s.c_str(), 720, 540});
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(demo::FindAsset(c.name, demo::Place::kCg), nullptr);
    Picture p(c.name);
    ASSERT_TRUE(p.ok());
    EXPECT_GE(p.Width(), c.min_width);
    EXPECT_GE(p.Height(), c.min_height);
  }
}

TEST(DemoData, TheStorysPicturesFitTheSceneBand) {
  for (const demo::Asset& a : demo::Assets()) {
    // rfind with position 0 can match only at the start, so it is a prefix test.
    if (a.recipe != "cg" && a.name.rfind("bg_", 0) != 0 && a.recipe != "character") continue;
    SCOPED_TRACE(a.name);
    Picture p(a.name);
    ASSERT_TRUE(p.ok());
    if (a.recipe == "character") {
      // Figure in the left half, its mask in the right, standing on the band's floor.
      EXPECT_EQ(p.Width() % 2, 0);
      EXPECT_LE(p.Height(), 576);
      // Two pixels in from the seam and the top: a picture 800 wide has its mask from x = 400, so
      // this reads x = 402, and the next check reads x = 600, the middle of the mask half.
      EXPECT_EQ(p.At(p.Width() / 2 + 2, 2), 0u) << "the mask is clear in the corner";
      EXPECT_EQ(p.At(p.Width() * 3 / 4, p.Height() / 2), 0xFFFFFFu) << "and solid in the body";
    } else {
      EXPECT_EQ(p.Width(), 1024);
      EXPECT_EQ(p.Height(), 576);
    }
  }
}

TEST(DemoData, MapAreaMaskNumbersTheTwelveAreasInGreen) {
  Picture p("p_map_area");
  ASSERT_TRUE(p.ok());
  std::set<uint32_t> seen;
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x) {
      const uint32_t v = p.At(x, y);
      // The mask selects red and blue; a stray value there would mean the pixel is more than a
      // plain area number.
      EXPECT_EQ(v & 0xFF00FFu, 0u);
      seen.insert((v >> 8) & 255);
    }
  std::set<uint32_t> want;
  for (uint32_t i = 0; i <= 12; ++i) want.insert(i);
  // Equal sets demand both directions: each number from 0 to 12 occurs somewhere, and no other
  // does. 0 stands for ground outside the areas.
  EXPECT_EQ(seen, want);
  // Area 10 is the small one at (696, 144), 34 x 26.
  EXPECT_EQ((p.At(713, 157) >> 8) & 255, 10u);
  EXPECT_EQ((p.At(1023, 767) >> 8) & 255, 0u);
}

TEST(DemoData, KeyedSpritesUseExactMagentaAroundThem) {
  struct Case {
    const char* picture;
    int key_x, key_y, ink_x, ink_y;
  } cases[] = {
      {"p_flow", 0, 768, 6, 774},             // kind 0 icon, normal
      {"p_flow", 24, 792, 30, 798},           // kind 2 icon, blink
      {"p_Map_b varne", 225, 2660, 202, 2660},  // the place marker, a ring
  };
  // Each case takes one pixel that must be the key and one that must not. The key is compared
  // exactly, so a magenta off by one fails. The icons are probed at their corner and 6 pixels in,
  // the ring at x = 225 and 23 pixels to the left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    Picture p(c.picture);
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p.At(c.key_x, c.key_y), 0xFF00FFu);
    EXPECT_NE(p.At(c.ink_x, c.ink_y), 0xFF00FFu);
  }
}

TEST(DemoData, RulePicturesOrderTheWipeByBlueZeroToThirtyOne) {
  for (const char* name : {"pef_clo", "pef_cir"}) {
    SCOPED_TRACE(name);
    Picture p(name);
    ASSERT_TRUE(p.ok());
    // The limits start crossed over, so the first pixel replaces them with real values.
    int low = 255, high = 0;
    for (int y = 0; y < 768; ++y)
      for (int x = 0; x < 1024; ++x) {
        const int b = int(p.At(x, y) & 255);
        low = std::min(low, b), high = std::max(high, b);
      }
    // Both ends must be met exactly: blue running from 0 to 30 fails, as does 0 to 32.
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 31);
  }
}

TEST(DemoData, MasksCoverTheirSprites) {
  // A mask pixel under a sprite's middle is opaque; beside it, clear.
  struct Case {
    // Sums in the coordinates are a part's origin plus an offset into it: 102 + 8 is 8 pixels into
    // the part that starts at x = 102.
    const char* picture;
    int x, y;
    bool opaque;
  } cases[] = {
      {"anime_cursor", 102 + 8, 7, true},  {"anime_cursor", 102, 19, false},
      {"p_MsgBox20", 600, 100, true},      {"p_select", 512, 350, true},
      {"p_select", 512, 282, false},         {"p_menu", 563 + 220, 1062 + 15, true},
      {"p_menu", 563 + 2, 1062 + 2, false}, {"ef_snow", 8, 8, true},
      {"p_rosel", 12, 36, true},           {"p_cg", 508 + 2, 1085 + 60, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " " + std::to_string(c.x) + "," + std::to_string(c.y));
    Picture p(c.picture);
    ASSERT_TRUE(p.ok());
    // The mask's strength is read from blue alone. Opaque means at least half, 128 of 255, while
    // clear must be exactly 0.
    const uint32_t v = p.At(c.x, c.y) & 255;
    if (c.opaque) {
      EXPECT_GE(v, 128u);
    } else {
      EXPECT_EQ(v, 0u);
    }
  }
}

// The whole decoded length of an Ogg Vorbis stream in 16-bit stereo bytes.
struct OggMemory {
  const Bytes* b;
  size_t pos = 0;
};
// Works like fread on memory: it copies what is left at most, moves the position on and returns
// whole items. With 100 bytes left, a request for 4096 items of size 1 returns 100, and the next
// one 0, which vorbisfile takes as the end.
size_t ReadCb(void* ptr, size_t size, size_t n, void* src) {
  auto* m = static_cast<OggMemory*>(src);
  const size_t k = std::min(size * n, m->b->size() - m->pos);
  std::memcpy(ptr, m->b->data() + m->pos, k);
  m->pos += k;
  return size ? k / size : 0;
}
// Returns -1 for a stream that won't open or isn't stereo, which can't equal a size read from a
// header.
int64_t DecodedBytes(const Bytes& ogg) {
  OggMemory m{&ogg};
  OggVorbis_File vf;
  // Without a seek callback the stream can't tell its length up front, so it is decoded to the
  // end. Without a close callback the bytes stay the caller's.
  ov_callbacks cb{ReadCb, nullptr, nullptr, nullptr};
  if (ov_open_callbacks(&m, &vf, nullptr, 0, cb) != 0) return -1;
  int64_t total = 0;
  char buf[8192];
  int section = 0;
  // Asks for little-endian, 16-bit, signed samples. Both the end (0) and an error (negative) stop
  // the loop, so a damaged stream comes out short and misses its expected size.
  for (long n; (n = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section)) > 0;) total += n;
  // Must be read before ov_clear, which frees the info.
  const int channels = ov_info(&vf, -1)->channels;
  ov_clear(&vf);
  return channels == 2 ? total : -1;
}

// The ZWQ-wrapped form: the size field is what the stream decodes to.
void ExpectWrappedOgg(const Bytes& b) {
  // 8 bytes of header and the 4 of the "OggS" mark. An ASSERT here leaves only this helper; the
  // calling test goes on to its next sound.
  ASSERT_GE(b.size(), 12u);
  ASSERT_EQ(std::memcmp(b.data(), "ZWQ", 3), 0);
  ASSERT_EQ(std::memcmp(b.data() + 8, "OggS", 4), 0);
  // Little-endian: bytes 00 10 00 00 give 4096. The casts come before the shifts so that a high
  // top byte doesn't shift into a sign bit.
  const uint32_t size = uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24;
  EXPECT_GT(size, 0u);
  EXPECT_EQ(DecodedBytes(Bytes(b.begin() + 8, b.end())), int64_t(size));
}

// Expects the plain 44-byte header with "data" at offset 36; a further chunk in front of the
// samples would fail.
void ExpectPcmWav(const Bytes& b) {
  ASSERT_GE(b.size(), 44u);
  EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
  EXPECT_EQ(std::memcmp(b.data() + 8, "WAVEfmt ", 8), 0);
  EXPECT_EQ(b[20] | b[21] << 8, 1) << "PCM";
  EXPECT_EQ(b[22], 2) << "stereo";
  EXPECT_EQ(uint32_t(b[24] | b[25] << 8 | b[26] << 16), 44100u);
  EXPECT_EQ(std::memcmp(b.data() + 36, "data", 4), 0);
  // The data size leaves out the header: a file of 1044 bytes must say 1000.
  EXPECT_EQ(uint32_t(b[40] | b[41] << 8 | b[42] << 16 | b[43] << 24), b.size() - 44);
}

class WavePack : public ::testing::Test {
 protected:
  // The pack is opened anew for each test, and if that fails the test's body doesn't run.
  void SetUp() override { ASSERT_EQ(pack_.Open((kGame / demo::kWavePack).string().c_str()), kOk); }
  // A missing entry comes back empty, which ExpectWrappedOgg reports as too short. The bytes are
  // copied out because m ends with the call.
  Bytes Entry(const std::string& name) {
    MemoryFile m;
    if (pack_.ReadByName(name.c_str(), &m) != kOk || !m.Data()) return {};
    return Bytes(m.Data(), m.Data() + m.Size());
  }
  PackArchive pack_;
};

TEST_F(WavePack, HoldsTheClickAndEveryMixerTestSampleAsWrappedOgg) {
  std::vector<std::string> names = {"title_se_s", "test_allvoice", "test_bgv", "test_bgvplay",
                                    "test_se",    "test_selp",     "test_hselp"};
  // The mixer's word for each character slot.
  for (const char* word : kCharacterTestWords) names.push_back(std::string("test_") + word);
  int table_samples = 0;
  for (const demo::Asset& a : demo::Assets()) table_samples += a.name.rfind("test_", 0) == 0;
  // Six of the fixed names above begin with test_, and twelve more belong to the characters. The
  // count catches a table sample that the list of names doesn't cover.
  EXPECT_EQ(table_samples, 6 + 12);
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    ExpectWrappedOgg(Entry(n + ".eog"));
  }
}

TEST_F(WavePack, EveryTableSoundIsWhereTheLookupFindsIt) {
  for (const demo::Asset& a : demo::Assets()) {
    if (a.kind != demo::Kind::kSound) continue;
    SCOPED_TRACE(a.name);
    // The place decides the form: pack sounds are wrapped Ogg, loose ones PCM wave files.
    if (a.place == demo::Place::kWavePack) {
      ExpectWrappedOgg(Entry(a.name + ".eog"));
    } else {
      ExpectPcmWav(ReadAll(kGame / demo::RelativePath(a)));
    }
  }
}

TEST(DemoData, StoryVoicesNameTheirSpeakerByTheEighthLetter) {
  int voices = 0;
  for (const demo::Asset& a : demo::Assets()) {
    if (a.recipe != "voice" || a.name.rfind("test_", 0) == 0) continue;
    ++voices;
    // Stops the test before the letter is looked up: a name of 7 letters would yield its
    // terminating null at [7], and strchr finds that in any string.
    ASSERT_EQ(a.name.size(), 8u) << a.name;
    EXPECT_NE(std::strchr("abcdefghikmn", a.name[7]), nullptr) << a.name;
  }
  // Without a single voice the loop would pass having checked nothing.
  EXPECT_GT(voices, 0);
}

TEST(DemoData, MusicTracksOneToSixteenAndTheTitleTrack) {
  std::vector<std::string> tracks;
  for (int n = 1; n <= 16; ++n) tracks.push_back(std::string(n < 10 ? "0" : "") + std::to_string(n));
  tracks.push_back("99");
  int wav = 0, ogg = 0;
  for (const std::string& t : tracks) {
    SCOPED_TRACE(t);
    ASSERT_NE(demo::FindAsset(t, demo::Place::kBgm), nullptr);
    const fs::path eog = kGame / "bgm" / (t + ".eog"), wave = kGame / "bgm" / (t + ".wav");
    ASSERT_TRUE(fs::exists(eog) || fs::exists(wave));
    // When both files exist, only the .eog is examined.
    if (fs::exists(eog)) {
      ++ogg;
      const Bytes b = ReadAll(eog);
      // Streams take either form: wrapped or bare.
      if (std::memcmp(b.data(), "ZWQ", 3) == 0) {
        ExpectWrappedOgg(b);
      } else {
        // A bare stream has no size field to compare with, so it must just exceed 44100 * 4 =
        // 176400 bytes, one second of 16-bit stereo at 44100 Hz.
        EXPECT_GT(DecodedBytes(b), 44100 * 4);
      }
    } else {
      ++wav;
      ExpectPcmWav(ReadAll(wave));
    }
  }
  // The set has to contain both forms, so that both ways of playing a track have data.
  EXPECT_GT(wav, 0);
  EXPECT_GT(ogg, 0);
}

TEST(DemoData, FlagWindowSoundBesideTheProgram) { ExpectPcmWav(ReadAll(kGame / "flagwindow.wav")); }

TEST(DemoData, PicturePackHoldsTheContainersOfTheLooseFiles) {
  PackArchive pack;
  ASSERT_EQ(pack.Open((kGame / demo::kPicturePack).string().c_str()), kOk);
  for (const demo::Asset& a : demo::Assets()) {
    if (!a.in_picture_pack) continue;
    SCOPED_TRACE(a.name);
    MemoryFile m;
    ASSERT_EQ(pack.ReadByName(demo::PackEntryName(a).c_str(), &m), kOk);
    // Byte for byte: the pack and the loose file must not drift apart.
    EXPECT_EQ(Bytes(m.Data(), m.Data() + m.Size()), ReadAll(kGame / demo::RelativePath(a)));
  }
}

TEST(DemoData, MoviesOpenWithVideoAndSound) {
  for (const char* name : {"sorve5_op.mpg", "cut01.mpg"}) {
    SCOPED_TRACE(name);
    ASSERT_NE(demo::FindAsset(name, demo::Place::kMovie), nullptr);
    // Declared inside the loop, so each graph is gone before ShutdownMovies runs.
    std::unique_ptr<plat::MovieGraph> graph;
    ASSERT_EQ(plat::CreateFfmpegGraph(&graph, true), plat::kMovieOk);
    EXPECT_EQ(graph->RenderFile((kGame / "movie" / name).string().c_str()), plat::kMovieOk);
    // A stream without video would refuse the window.
    EXPECT_EQ(graph->SetWindowPosition(0, 0, 64, 48), plat::kMovieOk);
  }
  plat::ShutdownMovies();
}

TEST(DemoData, EveryTableEntryIsWrittenOnce) {
  std::set<std::string> files;
  for (const demo::Asset& a : demo::Assets()) {
    SCOPED_TRACE(a.name);
    const std::string rel = demo::RelativePath(a);
    // An asset with no file of its own has an empty path and is known by its pack entry name
    // instead. A second asset with the same key would overwrite the first, and insert then reports
    // false.
    const std::string key = rel.empty() ? demo::PackEntryName(a) : rel;
    EXPECT_TRUE(files.insert(key).second) << "written twice";
    if (!rel.empty()) {
      // file_size throws when the file is missing, which also fails the test.
      EXPECT_GT(fs::file_size(kGame / rel), 0u);
    }
  }
}

}  // namespace
