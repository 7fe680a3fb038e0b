/*
 * Drives SaveSlots against a temporary program folder and checks return codes, records in memory
 * and the bytes on disk. Data goes from the live record into a numbered slot, then with the whole
 * table through FileScrambler into nx_save.sav, and comes back through ReadFile or CopySlotToLive.
 * The fixture redirects the program folder before it creates SaveSlots, so the file lands in the
 * test's own folder. Helpers decode that file or forge one, and the later tests use them to check
 * damaged input, range limits and failed writes.
 */
#include "runtime/save_slots.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/memory_file.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "tests/runtime/file_limit.h"
#include "tests/support/temp_dir.h"

namespace {

class SaveSlotsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_folder_ = plat::ProgramFolder();
    plat::SetProgramFolder(dir_.Path());
    slots_ = std::make_unique<SaveSlots>();  // 10 MB: never on the stack
  }
  void TearDown() override { plat::SetProgramFolder(old_folder_); }

  // Reads the save file back without going through SaveSlots. The checks are EXPECT because ASSERT
  // needs a void function, so a failed load is reported but the rest still runs.
  std::string Payload() {
    MemoryFile file, plain;
    EXPECT_EQ(file.LoadFromFile(dir_.File("nx_save.sav").c_str(), 0), kOk);
    FileScrambler scrambler;
    EXPECT_EQ(scrambler.DecodeFile(&file, &plain), kOk);
    return std::string(reinterpret_cast<char*>(plain.Data()), plain.Size());
  }

  // Encodes plain bytes of the test's choosing as the save file. EncodeFile takes a non-const
  // file, hence the copy. A failed ASSERT leaves this helper, not the calling test.
  void WriteBlob(const MemoryFile& plain_source) {
    MemoryFile plain, blob;
    plain.Allocate(plain_source.Size());
    plain.Write(plain_source.Data(), plain_source.Size());
    FileScrambler scrambler;
    ASSERT_EQ(scrambler.EncodeFile(&plain, &blob), kOk);
    dir_.Write("nx_save.sav", std::string(reinterpret_cast<char*>(blob.Data()), blob.Size()));
  }

  TempDir dir_;
  std::string old_folder_;
  std::unique_ptr<SaveSlots> slots_;
};

bool AllZero(const char* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

}  // namespace

TEST_F(SaveSlotsTest, SavingIntoTheLastSlotWritesItsRecordAtItsOffset) {
  std::strcpy(slots_->live.saveTitle, "chapter one");
  slots_->live.localFlags[45] = 3;
  ASSERT_EQ(slots_->SaveToSlot(299), 1);
  EXPECT_EQ(slots_->live.used, 1);
  EXPECT_EQ(slots_->slots[299].used, 1);
  // 300 records of 34160 bytes make 10248000 plain bytes, and the encoded file is 20 longer. The
  // whole table is written for one used slot.
  EXPECT_EQ(dir_.Read("nx_save.sav").size(), 10248020u);
  std::string p = Payload();
  ASSERT_EQ(p.size(), 10248000u);
  const size_t off = 299u * 34160u;
  ASSERT_EQ(off, 10213840u);
  EXPECT_EQ(p[off], 1);
  EXPECT_STREQ(p.data() + off + 8, "chapter one");
  int32_t flag;
  // The flags start 15520 bytes into the record at 4 bytes each, so flag 45 sits at 15520 + 180 =
  // 15700.
  std::memcpy(&flag, p.data() + off + 15520 + 45 * 4, 4);
  EXPECT_EQ(flag, 3);
  EXPECT_TRUE(AllZero(p.data(), off));  // 299 empty records before it
}

TEST_F(SaveSlotsTest, SlotNumbersOutsideTheTableAreRefused) {
  for (int n : {-1, 300, 100000}) {
    EXPECT_EQ(slots_->SaveToSlot(n), 0);
    EXPECT_EQ(slots_->ClearSlot(n), 0);
    EXPECT_EQ(slots_->CopySlotToLive(n), 0);
  }
  EXPECT_FALSE(plat::FileExists(dir_.File("nx_save.sav").c_str()));
}

TEST_F(SaveSlotsTest, ClearedSlotHasOnlyFullAnimationsOn) {
  // Makes each byte non-zero, so the memcmp over the whole record exposes any byte that ClearSlot
  // leaves untouched.
  std::memset(&slots_->slots[5], 0xAB, sizeof(GameState));
  EXPECT_EQ(slots_->ClearSlot(5), 1);
  EXPECT_FALSE(plat::FileExists(dir_.File("nx_save.sav").c_str()));  // callers write it
  GameState expected{};
  expected.fullAnimeEnabled = 1;
  EXPECT_EQ(std::memcmp(&slots_->slots[5], &expected, sizeof expected), 0);
  for (int n : {0, 299}) {
    slots_->slots[n].used = 1;
    EXPECT_EQ(slots_->ClearSlot(n), 1);
    EXPECT_EQ(std::memcmp(&slots_->slots[n], &expected, sizeof expected), 0) << n;
  }
  slots_->live.used = 1;
  slots_->ClearLive();
  EXPECT_EQ(std::memcmp(&slots_->live, &expected, sizeof expected), 0);
}

TEST_F(SaveSlotsTest, SaveThenCopyBackGivesTheSameState) {
  slots_->live.vmInstruction = 1234;
  slots_->live.vmTextOffset = 1200;
  std::strcpy(slots_->live.stringVariables[120], "name");
  slots_->live.gosubDepth = 2;
  slots_->live.layerCount = 3;
  ASSERT_EQ(slots_->SaveToSlot(7), 1);
  GameState saved = slots_->live;
  slots_->ClearLive();
  // This object took no part in the save and ReadFile isn't called on it, so CopySlotToLive has to
  // bring slot 7 in from the file.
  auto other = std::make_unique<SaveSlots>();
  ASSERT_EQ(other->CopySlotToLive(7), 1);
  EXPECT_EQ(std::memcmp(&other->live, &saved, sizeof saved), 0);
}

TEST_F(SaveSlotsTest, PlayTimeAddsWholeSecondsSinceTheStamp) {
  uint32_t stamp = plat::TimeMs();
  slots_->BindPlayTimeStamp(&stamp);
  // 61999 ms count as 61 seconds, and the stamp moves to the present, dropping the other 999 ms.
  // The next 1500 ms add 1 and give 62; a carried remainder would give 63.
  plat::SleepMs(61999);  // the virtual clock
  ASSERT_EQ(slots_->SaveToSlot(0), 1);
  EXPECT_EQ(slots_->live.playSeconds, 61u);
  EXPECT_EQ(stamp, plat::TimeMs());
  plat::SleepMs(1500);
  ASSERT_EQ(slots_->SaveToSlot(0), 1);
  EXPECT_EQ(slots_->live.playSeconds, 62u);
}

TEST_F(SaveSlotsTest, MissingOrDamagedFileLeavesTheSlotsEmpty) {
  EXPECT_EQ(slots_->ReadFile(), 0);
  dir_.Write("nx_save.sav", "not a save file at all");
  EXPECT_EQ(slots_->ReadFile(), 0);
  // The explicit length keeps the leading zero bytes, at which a plain literal would end. Four
  // bytes are fewer than the 20 that encoding adds.
  dir_.Write("nx_save.sav", std::string("\x00\x00\x00\x01", 4));
  EXPECT_EQ(slots_->ReadFile(), 0);
  for (const auto& s : slots_->slots) ASSERT_EQ(s.used, 0);
  EXPECT_EQ(slots_->CopySlotToLive(0), 0);
}

TEST_F(SaveSlotsTest, HostileRecordsAreBroughtIntoRange) {
  MemoryFile plain;
  plain.Allocate(SaveSlots::kRecordSize * 2);  // only the first two slots
  // As signed 32-bit fields these bytes read -1, and the strings have no terminator, so reading
  // has to supply both the limits and the string ends.
  plain.Fill(0xFF);
  WriteBlob(plain);
  ASSERT_EQ(slots_->ReadFile(), 1);
  const GameState& s = slots_->slots[1];
  EXPECT_LT(std::strlen(s.saveTitle), sizeof s.saveTitle);
  EXPECT_LT(std::strlen(s.saveComment), sizeof s.saveComment);
  EXPECT_LT(std::strlen(s.backgroundName), sizeof s.backgroundName);
  EXPECT_LT(std::strlen(s.layerPictureNames[19]), 20u);
  EXPECT_LT(std::strlen(s.channelNames[30]), 260u);
  EXPECT_LT(std::strlen(s.cgLoadNames[19]), 260u);
  EXPECT_LT(std::strlen(s.movieName), 260u);
  EXPECT_LT(std::strlen(s.stringVariables[120]), 101u);
  EXPECT_EQ(s.gosubDepth, 10);
  EXPECT_EQ(s.layerCount, 0);  // -1 clamps up to 0
  for (int32_t layer : s.layerOrder) EXPECT_EQ(layer, -1);
  EXPECT_EQ(s.colourModeIndex, 0);
  EXPECT_EQ(s.flowFlagLogCount, 0);
  EXPECT_EQ(s.envEffectType, 0);
  EXPECT_EQ(slots_->slots[2].used, 0);  // past the payload: unchanged

  // Counts above their limit are cut to it, but layer number 20 becomes -1: clamped to 19 it would
  // name a different layer.
  GameState big{};
  big.layerCount = 999;
  big.flowFlagLogCount = 5000;
  big.colourModeIndex = 77;
  big.layerOrder[0] = 20;
  big.layerOrder[1] = 19;
  big.envEffectType = 21;
  SaveSlots::Sanitize(big);
  EXPECT_EQ(big.layerCount, 20);
  EXPECT_EQ(big.flowFlagLogCount, 800);
  EXPECT_EQ(big.colourModeIndex, 20);
  EXPECT_EQ(big.layerOrder[0], -1);
  EXPECT_EQ(big.layerOrder[1], 19);
  EXPECT_EQ(big.envEffectType, 21);
}

TEST_F(SaveSlotsTest, FailedWriteIsReportedAndLeavesTheOldFile) {
  ASSERT_EQ(slots_->SaveToSlot(1), 1);
  std::string before = dir_.Read("nx_save.sav");
  {
    // 1 << 20 is 1048576 bytes, about a tenth of the file. The inner braces end the limit before
    // the file is read back.
    FileSizeLimit limit(1 << 20);  // the 10 MB file can't be written
    EXPECT_EQ(slots_->SaveToSlot(2), 0);
  }
  EXPECT_EQ(dir_.Read("nx_save.sav"), before);
}

TEST_F(SaveSlotsTest, WriteIntoReadOnlyFolderFailsAndLeavesTheOldFile) {
  ASSERT_EQ(slots_->SaveToSlot(1), 1);
  std::string before = dir_.Read("nx_save.sav");
  {
    ReadOnlyFolder read_only(dir_.Path());
    if (!read_only.Effective()) GTEST_SKIP() << "this user writes into read-only folders";
    EXPECT_EQ(slots_->SaveToSlot(2), 0);
    // ClearSlot changes memory alone, so it succeeds here; the failure shows in the separate
    // WriteFile call.
    EXPECT_EQ(slots_->ClearSlot(1), 1);
    EXPECT_FALSE(slots_->WriteFile());
  }
  EXPECT_EQ(dir_.Read("nx_save.sav"), before);
  // The file still holds slot 1 and no trace of slot 2.
  auto other = std::make_unique<SaveSlots>();
  ASSERT_EQ(other->ReadFile(), 1);
  EXPECT_EQ(other->slots[1].used, 1);
  EXPECT_EQ(other->slots[2].used, 0);
  // No temporary file is left behind.
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.Path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1u);
}
