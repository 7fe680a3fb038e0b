/*
 * Checks the system file from both ends: blocks that Save wrote are compared byte by byte or
 * loaded again, and files built by hand are given to Load. Save and Load take no path, so the
 * fixture points the global program folder at a temporary one, where the tests then read and write
 * nx_system.dat directly. Files made by hand go through the same scrambler that Payload uses for
 * decoding, so a test controls the plain bytes at known offsets. A new SystemData already holds
 * the defaults, and several tests use one as the reference.
 */
#include "runtime/system_data.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "engine/core/memory_file.h"
#include "platform/files.h"
#include "tests/runtime/file_limit.h"
#include "tests/support/temp_dir.h"

namespace {

class SystemDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program folder is global, so the old one is kept and put back in TearDown; otherwise
    // later tests would work in a deleted folder.
    old_folder_ = plat::ProgramFolder();
    plat::SetProgramFolder(dir_.Path());
  }
  void TearDown() override { plat::SetProgramFolder(old_folder_); }

  // The decoded payload of the system file.
  std::string Payload() {
    // Decoding needs two buffers: the scrambled file as read from disk and the plain bytes. The
    // result is a std::string so that tests can index it by file offset; it holds NUL bytes, so
    // use its size and not strlen.
    MemoryFile file, plain;
    EXPECT_EQ(file.LoadFromFile(dir_.File("nx_system.dat").c_str(), 0), kOk);
    FileScrambler scrambler;
    EXPECT_EQ(scrambler.DecodeFile(&file, &plain), kOk);
    return std::string(reinterpret_cast<char*>(plain.Data()), plain.Size());
  }

  TempDir dir_;
  std::string old_folder_;
};

// Copies the bytes instead of casting the pointer, so an unaligned offset is fine. The caller must
// keep off + 4 within the string.
int32_t I32(const std::string& b, size_t off) {
  int32_t v;
  std::memcpy(&v, b.data() + off, 4);
  return v;
}

}  // namespace

// Pins the layout of the file, not only the values: moving or resizing a field shifts later
// offsets and fails here, as it would break files already on players' disks.
TEST_F(SystemDataTest, FreshFileHoldsTheDefaultsAtTheirOffsets) {
  SystemData data;
  ASSERT_TRUE(data.Save());
  // The file is 20 bytes longer than its payload, 61848 against 61828; that is the scrambler's
  // header.
  EXPECT_EQ(dir_.Read("nx_system.dat").size(), 61848u);
  std::string b = Payload();
  ASSERT_EQ(b.size(), 61828u);
  EXPECT_EQ(uint8_t(b[0]), 0);     // window
  EXPECT_EQ(uint8_t(b[5]), 1);     // spare switch
  EXPECT_EQ(uint8_t(b[6]), 100);   // master
  EXPECT_EQ(uint8_t(b[8]), 90);    // music
  EXPECT_EQ(uint8_t(b[10]), 100);  // voice
  EXPECT_EQ(uint8_t(b[12]), 80);   // effects
  for (int k = 0; k < 30; ++k) {
    int expected = (k >= 8 && k <= 19) ? 100 : 80;
    EXPECT_EQ(uint8_t(b[14 + k]), expected) << "category " << k;
    EXPECT_EQ(uint8_t(b[44 + k]), 0);
    // A mix takes 68 bytes: 8 for the main levels and mutes, 30 category volumes, 30 category
    // mutes. The stored mix at 74 therefore ends at 142, where the spare one starts, and that ends
    // at 210.
    EXPECT_EQ(uint8_t(b[74 + 8 + k]), 80);   // stored mix categories
    EXPECT_EQ(uint8_t(b[142 + 8 + k]), 80);  // spare mix categories
  }
  for (int i : {0, 2, 4, 6}) EXPECT_EQ(uint8_t(b[74 + i]), 0);
  EXPECT_EQ(I32(b, 212), 100);
  EXPECT_EQ(I32(b, 216), 30);
  const uint8_t set0[20] = {255, 255, 255, 255, 255, 0, 0, 0, 255, 255,
                            255, 255, 255, 0,   0,   0, 255, 0, 0,   0};
  EXPECT_EQ(std::memcmp(b.data() + 220, set0, 20), 0);
  for (int i = 240; i < 280; ++i) EXPECT_EQ(b[i], 0);
  EXPECT_EQ(I32(b, 280), 0);
  EXPECT_EQ(I32(b, 61184), 1);
  EXPECT_EQ(I32(b, 61188), 1);
  EXPECT_EQ(I32(b, 61192), 1);
  EXPECT_EQ(I32(b, 61196), 1);
  // The name is 13 bytes long, so its terminator is at 61213, where the zero check of this field
  // begins below.
  EXPECT_STREQ(b.data() + 61200, "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e");
  EXPECT_EQ(I32(b, 61708), -1);
  // Everything else of a first start is zero.
  auto zero = [&](size_t from, size_t to) {
    // ASSERT leaves only the lambda, so a range stops at its first wrong byte while the ranges
    // after it are still checked.
    for (size_t i = from; i < to; ++i) ASSERT_EQ(b[i], 0) << "offset " << i;
  };
  zero(1, 5);
  zero(7, 8);
  zero(9, 10);
  zero(11, 12);
  zero(13, 14);
  for (size_t mix : {74u, 142u}) {
    zero(mix, mix + 8);            // master, music, voice, effects and mutes
    zero(mix + 38, mix + 68);      // category mutes
  }
  zero(210, 212);
  zero(284, 61184);                // recollections, flags, CGs, read marks
  zero(61200 + 13, 61708);         // the rest of the face field
  zero(61712, 61828);              // voice switches, spare
}

// Sets the last flag and the last read mark among others, so a copy that stops early or a shifted
// array shows up in the comparison.
TEST_F(SystemDataTest, SaveAndLoadGiveTheSameBlock) {
  // A block is over 60 KB; the heap keeps two of them off the stack.
  auto a = std::make_unique<SystemData>();
  a->block.fullScreen = 1;
  a->block.globalFlags[799] = 12345;
  a->block.cgSeen[3] = 1;
  a->block.readMarks[49999] = 1;
  a->block.recollectionPositions[7] = 4242;
  std::strcpy(a->block.recollectionBackgrounds[7], "bg_sky");
  a->block.lastSaveSlot = 42;
  ASSERT_TRUE(a->Save());
  auto b = std::make_unique<SystemData>();
  b->Load();
  EXPECT_EQ(std::memcmp(&a->block, &b->block, sizeof(SystemBlock)), 0);
}

TEST_F(SystemDataTest, SoundPresetTable) {
  struct Case {
    int preset;
    int music, voice, effects;
    int cat[8];
  } cases[] = {
      {0, 90, 100, 80, {80, 80, 80, 80, 80, 80, 80, 80}},
      {1, 70, 100, 60, {60, 40, 60, 60, 80, 80, 80, 80}},
      {2, 90, 100, 0, {90, 80, 0, 0, 86, 86, 86, 86}},
      {3, 70, 100, 60, {90, 70, 60, 60, 97, 97, 97, 85}},
      {4, 80, 80, 80, {80, 80, 80, 80, 97, 97, 97, 90}},
  };
  // Starts from values that no preset produces, so a field the preset skips can be told from one
  // it sets.
  for (const auto& c : cases) {
    SystemData d;
    d.block.masterVolume = 5;
    d.block.masterMute = d.block.musicMute = d.block.voiceMute = d.block.seMute = 1;
    for (int k = 0; k < 30; ++k) {
      d.block.categoryMute[k] = 1;
      d.block.categoryVolume[k] = 1;
    }
    d.ApplySoundPreset(c.preset);
    SCOPED_TRACE(c.preset);
    EXPECT_EQ(d.block.masterVolume, 100);
    EXPECT_EQ(d.block.musicVolume, c.music);
    EXPECT_EQ(d.block.voiceVolume, c.voice);
    EXPECT_EQ(d.block.seVolume, c.effects);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(d.block.categoryVolume[k], c.cat[k]) << k;
    for (int k = 8; k <= 19; ++k) EXPECT_EQ(d.block.categoryVolume[k], 100);
    // Volumes and mutes end at different categories. 18 and 19 get volume 100 but keep their mute,
    // while from 20 on both stay as they were.
    for (int k = 20; k < 30; ++k) EXPECT_EQ(d.block.categoryVolume[k], 1);  // left alone
    EXPECT_EQ(d.block.masterMute + d.block.musicMute + d.block.voiceMute + d.block.seMute, 0);
    for (int k = 0; k <= 17; ++k) EXPECT_EQ(d.block.categoryMute[k], 0);
    for (int k = 18; k < 30; ++k) EXPECT_EQ(d.block.categoryMute[k], 1);  // left alone
  }
}

// The default stored mix has main levels of 0 and categories of 80, so restoring it before
// anything was stored silences the four main volumes.
TEST_F(SystemDataTest, PresetFiveRestoresTheStoredMixAndOthersDoNothing) {
  SystemData d;
  d.ApplySoundPreset(5);  // the sound screen never stored a mix
  EXPECT_EQ(d.block.masterVolume, 0);
  EXPECT_EQ(d.block.musicVolume, 0);
  EXPECT_EQ(d.block.voiceVolume, 0);
  EXPECT_EQ(d.block.seVolume, 0);
  for (int k = 0; k < 30; ++k) EXPECT_EQ(d.block.categoryVolume[k], 80);

  SystemData e;
  SystemBlock before = e.block;
  e.ApplySoundPreset(7);
  e.ApplySoundPreset(-1);
  EXPECT_EQ(std::memcmp(&before, &e.block, sizeof before), 0);
}

TEST_F(SystemDataTest, DamagedFilesKeepTheDefaults) {
  SystemBlock defaults = SystemData().block;
  // The lengths are given explicitly because the literals contain NUL bytes and would otherwise be
  // cut at the first one.
  const std::string cases[] = {
      std::string(),                                  // empty
      std::string("\x01\x00\x00\x00", 4) + std::string(61828, 'x'),  // wrong marker
      std::string("\x00\x00\x00\x01", 4) + "abc",     // shorter than a header
      std::string(20, '\0'),                          // header with no payload
  };
  for (const auto& bytes : cases) {
    dir_.Write("nx_system.dat", bytes);
    SystemData d;
    d.Load();
    // The size in the message names the failing case: 0, 61832, 7 or 20 bytes.
    EXPECT_EQ(std::memcmp(&defaults, &d.block, sizeof defaults), 0) << bytes.size();
  }
}

// Load has to bring in foreign bytes without failing, then clamp each kind of field by its own
// rule: volumes to 100, the colour set back to 0, the flags not at all.
TEST_F(SystemDataTest, HostileValuesAreBroughtIntoRange) {
  // A valid blob whose payload is all 0xFF: every string unterminated, every
  // volume and index out of range.
  MemoryFile plain, blob;
  plain.Allocate(61828);
  plain.Fill(0xFF);
  FileScrambler scrambler;
  ASSERT_EQ(scrambler.EncodeFile(&plain, &blob), kOk);
  dir_.Write("nx_system.dat", std::string(reinterpret_cast<char*>(blob.Data()), blob.Size()));
  SystemData d;
  d.Load();
  // A length below the array size proves that a terminator was put inside the field, since the
  // payload has none.
  EXPECT_LT(std::strlen(d.block.messageFontFace), sizeof d.block.messageFontFace);
  for (auto& name : d.block.recollectionBackgrounds) EXPECT_LT(std::strlen(name), 20u);
  EXPECT_EQ(d.block.masterVolume, 100);
  EXPECT_EQ(d.block.categoryVolume[29], 100);
  EXPECT_EQ(d.block.storedMix[0], 100);
  EXPECT_EQ(d.block.effectLevel, 2);
  EXPECT_EQ(d.block.colourSetIndex, 0);
  EXPECT_EQ(d.block.lastSaveSlot, -1);
  EXPECT_EQ(d.block.globalFlags[0], -1);  // flags are the scenario's, kept as stored
}

// Bytes 0 to 9 come from the file and the rest keep their defaults, so a shorter file still loads.
TEST_F(SystemDataTest, ShortPayloadFillsOnlyTheBeginning) {
  MemoryFile plain, blob;
  plain.Allocate(10);
  plain.Fill(1);
  FileScrambler scrambler;
  ASSERT_EQ(scrambler.EncodeFile(&plain, &blob), kOk);
  dir_.Write("nx_system.dat", std::string(reinterpret_cast<char*>(blob.Data()), blob.Size()));
  SystemData d;
  d.Load();
  EXPECT_EQ(d.block.fullScreen, 1);
  EXPECT_EQ(d.block.masterVolume, 1);       // offset 6, in the file
  EXPECT_EQ(d.block.seVolume, 80);          // offset 12, past it: default
  EXPECT_EQ(d.block.categoryVolume[0], 80);
}

TEST_F(SystemDataTest, ColourSetIndexKeepsWhatTheMessageWindowAccepts) {
  // The script may select sets 0..4; other values fall back to set 0.
  for (const auto& [stored, loaded] : {std::pair{3, 3}, {4, 4}, {2, 2}, {5, 0}, {-2, 0}}) {
    auto a = std::make_unique<SystemData>();
    a->block.colourSetIndex = stored;
    // Save accepts an index outside 0..4 as well; the fallback is seen after loading.
    ASSERT_TRUE(a->Save());
    auto b = std::make_unique<SystemData>();
    b->Load();
    EXPECT_EQ(b->block.colourSetIndex, loaded) << stored;
  }
}

TEST_F(SystemDataTest, WriteIntoReadOnlyFolderFailsAndLeavesTheOldFile) {
  SystemData d;
  ASSERT_TRUE(d.Save());
  const std::string before = dir_.Read("nx_system.dat");
  // Changes the block in memory only. If the failed Save reached the file after all, the 7 would
  // come back at the end.
  d.block.globalFlags[1] = 7;
  {
    ReadOnlyFolder read_only(dir_.Path());
    // Some users, such as root, ignore folder permissions; Save would then succeed and prove
    // nothing.
    if (!read_only.Effective()) GTEST_SKIP() << "this user writes into read-only folders";
    EXPECT_FALSE(d.Save());
  }
  EXPECT_EQ(dir_.Read("nx_system.dat"), before);
  SystemData back;
  back.Load();
  EXPECT_EQ(back.block.globalFlags[1], 0);
}

TEST_F(SystemDataTest, FailedWriteLeavesTheOldFile) {
  SystemData d;
  ASSERT_TRUE(d.Save());
  std::string before = dir_.Read("nx_system.dat");
  d.block.fullScreen = 1;
  {
    // 4096 bytes are far less than the 61848 needed, so the write breaks off midway. The inner
    // block ends the limit before the file is read back.
    FileSizeLimit limit(4096);  // the new file can't be written whole
    EXPECT_FALSE(d.Save());
  }
  EXPECT_EQ(dir_.Read("nx_system.dat"), before);
}
