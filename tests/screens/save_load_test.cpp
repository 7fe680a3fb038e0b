// The save/load screen: saving from the game with its files, the dates in
// glyphs, pages, the modes, loading, deleting and the dialogs, and saves
// that can't be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "screens/save_load_screen.h"
#include "screens/title_menu_screen.h"
#include "tests/runtime/file_limit.h"
#include "tests/screens/screens_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kPageColour = 0x284828;
constexpr uint32_t kInkColour = 0xF0D0F0;
constexpr uint32_t kEmptyColour = 0x106010;
constexpr uint32_t kThumbColourA = 0x305030;
constexpr uint32_t kThumbColourB = 0xA020A0;
constexpr uint32_t kCaptionColour = 0x70A070;

class SaveLoadTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    // Each character's mask lets the ink through one row only: the row
    // of its digit, so the drawn row tells the character.
    std::vector<Region> page = {{{0, 0, 1024, 768}, kPageColour},
                                {{0, 928, 8, 944}, kInkColour},
                                {{104, 864, 232, 880}, kEmptyColour}};
    for (int d = 0; d < 10; ++d) {
      const int y = 16 * ('0' + d) + d;
      page.push_back({{0, y, 8, y + 1}, 0xFFFFFF});
    }
    WritePicture("p_save", 1024, 1028, page);
    WritePicture("p_load", 1024, 1028, page);
    WritePicture("p_thumbnail_001", 768, 576, {{{0, 0, 768, 576}, 0x123412}});
    WritePicture("sc005", 304, 40, {{{0, 0, 304, 40}, kCaptionColour}});
  }

  SaveLoadScreen& Screen12() { return *static_cast<SaveLoadScreen*>(app_->GetScreen(kScreenSaveLoad)); }
  // The game's picture in two halves, kept as the game's snapshot.
  void GameSnapshot() {
    const Rect left{0, 0, 512, 768}, right{512, 0, 1024, 768};
    ASSERT_EQ(ScreenCanvas()->FillRect(kThumbColourA, &left), kOk);
    ASSERT_EQ(ScreenCanvas()->FillRect(kThumbColourB, &right), kOk);
    app_->SnapshotScreen(0);
  }
  // Entered as the callers do.
  void Enter(int return_screen, int load_mode) {
    app_->SetScreen(kScreenSaveLoad);
    Screen12().SetReturnScreen(return_screen);
    Screen12().SetLoadMode(load_mode);
    Frame();
    ASSERT_EQ(Screen12().Phase(), kSaveLoadList);
    // The first step takes the cursor where it stands.
    PointAt(1000, 700);
    Frame();
  }
  void ClickRow(int row) { ClickAt(71 + 100, 155 + 44 * row + 5); }
  // The characters drawn in row r at the given glyph positions: the ink's
  // row inside the 16-pixel cell names the digit.
  std::string Glyphs(int row, const int* xs, int n) {
    std::string s;
    const int y = 156 + 44 * row;
    for (int i = 0; i < n; ++i) {
      char c = '?';
      for (int d = 0; d < 10; ++d)
        if (Near(PixelAt(ScreenCanvas(), xs[i] + 3, y + d), kInkColour)) c = char('0' + d);
      s += c;
    }
    return s;
  }
  std::string Date(int row) { return Glyphs(row, SaveLoadScreen::kDateX, 12); }
  std::string Number(int row) { return Glyphs(row, SaveLoadScreen::kNumberX, 3); }
  uint64_t SaveFileSize() {
    std::error_code e;
    return fs::file_size(dir_.File("nx_save.sav"), e);
  }
  static uint32_t U32At(const std::string& b, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
  }
};

TEST_F(SaveLoadTest, SavingIntoSlotFiveWritesTheSaveSystemFileAndThumbnail) {
  Start();
  GameSnapshot();
  Live().localFlags[7] = 77;
  Enter(kScreenGame, 0);
  ClickRow(5);
  EXPECT_EQ(Screen12().Phase(), kSaveLoadList);
  EXPECT_EQ(Current(), kScreenSaveLoad);
  EXPECT_TRUE(boxes_.boxes.empty());

  EXPECT_EQ(SaveFileSize(), 10248020u);
  auto reread = std::make_unique<SaveSlots>();
  ASSERT_EQ(reread->ReadFile(), 1);
  EXPECT_EQ(reread->slots[5].used, 1);
  EXPECT_EQ(reread->slots[5].localFlags[7], 77);
  EXPECT_EQ(reread->slots[4].used, 0);
  auto system = std::make_unique<SystemData>();
  system->Load();
  EXPECT_EQ(system->block.lastSaveSlot, 5);

  // The thumbnail: a 24-bit BMP of 768 x 576, the shrunk game picture.
  const std::string bmp = dir_.Read("cg/p_SaveThumb005.bmp");
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(U32At(bmp, 18), 768u);
  EXPECT_EQ(U32At(bmp, 22), 576u);
  EXPECT_EQ(bmp[28], 24);
  Canvas* thumb = app_->Device()->CreateCanvas(kSurfaceMemory);
  ASSERT_EQ(app_->LoadImage(thumb, "p_SaveThumb005"), 1);
  // 1024 x 768 in boxes of 4/3: the halves meet between columns 383 and 384.
  EXPECT_EQ(PixelAt(thumb, 10, 10), kThumbColourA);
  EXPECT_EQ(PixelAt(thumb, 383, 300), kThumbColourA);
  EXPECT_EQ(PixelAt(thumb, 384, 300), kThumbColourB);
  EXPECT_EQ(PixelAt(thumb, 767, 575), kThumbColourB);
  app_->Device()->DestroySurface(thumb);

  // The row shows the date, 2008-10-03 14:05 by the test clock, and the
  // hover previews the thumbnail.
  EXPECT_EQ(Date(5), "200810031405");
  EXPECT_EQ(Number(5), "006");
  PointAt(71 + 100, 155 + 44 * 5 + 5);
  Frame();
  EXPECT_EQ(PixelAt(ScreenCanvas(), 221 + 10, 155 + 10), kThumbColourA);
}

TEST_F(SaveLoadTest, DatesAndNumbersAreDrawnAtTheirPlaces) {
  Start();
  GameState& s = parts_->saves->slots[93];
  s.used = 1;
  s.saveYear = 2011;
  s.saveMonth = 2;
  s.saveDay = 28;
  s.saveHour = 9;
  s.saveMinute = 7;
  Enter(kScreenGame, 0);
  EXPECT_EQ(Number(0), "001");
  // Page Up from page 0 goes to page 9: slots 90..99, numbered 091..100.
  Tap(plat::kVkPrior);
  EXPECT_EQ(Screen12().Page(), 9);
  EXPECT_EQ(Number(0), "091");
  EXPECT_EQ(Number(9), "100");
  EXPECT_EQ(Date(3), "201102280907");
  // An empty row shows its label instead.
  EXPECT_EQ(PixelAt(ScreenCanvas(), 71 + 60, 156 + 44 * 4 + 5), kEmptyColour);
  Tap(plat::kVkNext);
  EXPECT_EQ(Screen12().Page(), 0);
  Tap(kInputWheelUp);
  EXPECT_EQ(Screen12().Page(), 9);
}

TEST_F(SaveLoadTest, FromTheTitleOnlyLoadsAndALoadReachesTheGame) {
  Start();
  GameState& s = parts_->saves->slots[2];
  s.used = 1;
  s.localFlags[9] = 99;
  s.musicTrack = 3;
  ASSERT_TRUE(parts_->saves->WriteFile());
  Enter(kScreenTitle, 1);
  Tap('S');
  EXPECT_EQ(Screen12().LoadMode(), 1);
  EXPECT_EQ(Input().Area(SaveLoadScreen::kToSaveId)->enabled, 0);
  ClickAt(814 + 50, 13 + 10);
  EXPECT_EQ(Screen12().LoadMode(), 1);

  // An empty slot does nothing in load mode.
  ClickRow(0);
  EXPECT_EQ(Current(), kScreenSaveLoad);
  ClickRow(2);
  EXPECT_EQ(Current(), kScreenGame);
  EXPECT_EQ(Live().localFlags[9], 99);
  EXPECT_EQ(Live().musicTrack, 3);
  EXPECT_EQ(Screen12().Phase(), kSaveLoadEnter);
  Settle();
  EXPECT_EQ(Game().GetMode(), kModeNormal);
  EXPECT_EQ(Script().layer_restores, 1);
  ASSERT_FALSE(Script().seek_offsets.empty());
}

TEST_F(SaveLoadTest, ASlotThatCannotBeLoadedStaysInTheList) {
  Start();
  // Used in memory, but there is no save file to load it from.
  parts_->saves->slots[1].used = 1;
  Enter(kScreenGame, 1);
  ClickRow(1);
  EXPECT_EQ(Current(), kScreenSaveLoad);
  EXPECT_EQ(Screen12().Phase(), kSaveLoadList);
  EXPECT_EQ(Script().runs.size(), 0u);
}

TEST_F(SaveLoadTest, OverwriteAsksAndDeleteDialogsClearSlotsButKeepThumbnails) {
  Start();
  GameSnapshot();
  Enter(kScreenGame, 0);
  ClickRow(1);
  ASSERT_EQ(parts_->saves->slots[1].used, 1);
  Live().localFlags[8] = 8;
  ClickRow(1);  // used: asks first
  ASSERT_EQ(Screen12().Phase(), kSaveLoadOverwrite);
  EXPECT_TRUE(Near(PixelAt(ScreenCanvas(), 320, 250), kBoxColour));
  Tap(plat::kVkEscape);
  EXPECT_EQ(Screen12().Phase(), kSaveLoadList);
  EXPECT_EQ(parts_->saves->slots[1].localFlags[8], 0);
  ClickRow(1);
  ClickAt(369 + 10, 368 + 10);  // yes
  EXPECT_EQ(Screen12().Phase(), kSaveLoadList);
  EXPECT_EQ(parts_->saves->slots[1].localFlags[8], 8);

  // Delete one: only a used slot asks.
  ClickAt(160 + 10, 174 + 44 * 3 + 5);
  EXPECT_EQ(Screen12().Phase(), kSaveLoadList);
  ClickAt(160 + 10, 174 + 44 * 1 + 5);
  ASSERT_EQ(Screen12().Phase(), kSaveLoadDeleteOne);
  Tap(plat::kVkLeft);
  EXPECT_EQ(Screen12().Hover(), SaveLoadScreen::kYesId);
  Tap(plat::kVkReturn);
  EXPECT_EQ(parts_->saves->slots[1].used, 0);
  auto reread = std::make_unique<SaveSlots>();
  ASSERT_EQ(reread->ReadFile(), 1);
  EXPECT_EQ(reread->slots[1].used, 0);

  // Delete all clears the quick slots too; the thumbnail files stay.
  parts_->saves->slots[295].used = 1;
  ClickRow(2);
  ClickAt(593 + 10, 13 + 10);
  ASSERT_EQ(Screen12().Phase(), kSaveLoadDeleteAll);
  ClickAt(369 + 10, 368 + 10);
  for (const GameState& s : parts_->saves->slots) EXPECT_EQ(s.used, 0);
  EXPECT_TRUE(fs::exists(dir_.File("cg/p_SaveThumb001.bmp")));
  EXPECT_TRUE(fs::exists(dir_.File("cg/p_SaveThumb002.bmp")));
}

TEST_F(SaveLoadTest, SceneCaptionsOnlyForSceneNumbersOneTo999) {
  Start();
  const struct {
    int scene;
    bool caption;
    size_t boxes;
  } cases[] = {{5, true, 0}, {7, false, 1}, {0, false, 0}, {-4, false, 0}, {1000, false, 0},
               {0x7FFFFFFF, false, 0}};
  int row = 0;
  for (const auto& c : cases) {
    parts_->saves->slots[row].used = 1;
    parts_->saves->slots[row].localFlags[45] = c.scene;
    ++row;
  }
  Enter(kScreenGame, 1);
  row = 0;
  for (const auto& c : cases) {
    boxes_.boxes.clear();
    PointAt(71 + 100, 155 + 44 * row + 5);
    Frame();
    EXPECT_EQ(Screen12().Hover(), row);
    EXPECT_EQ(PixelAt(ScreenCanvas(), 41 + 10, 88 + 10) == kCaptionColour, c.caption) << c.scene;
    EXPECT_EQ(boxes_.boxes.size(), c.boxes) << c.scene;
    // No thumbnail file: the stand-in picture.
    EXPECT_EQ(PixelAt(ScreenCanvas(), 221 + 10, 155 + 10), 0x123412u);
    ++row;
  }
}

TEST_F(SaveLoadTest, ASaveThatCannotBeWrittenSaysSoAndKeepsTheOldFile) {
  Start();
  GameSnapshot();
  Enter(kScreenGame, 0);
  ClickRow(0);
  ASSERT_EQ(parts_->saves->slots[0].used, 1);
  const std::string before = dir_.Read("nx_save.sav");
  ASSERT_EQ(before.size(), 10248020u);
  Live().localFlags[2] = 5;
  {
    FileSizeLimit limit(1 << 20);
    ClickRow(3);
  }
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(Screen12().Phase(), kSaveLoadList);
  EXPECT_EQ(dir_.Read("nx_save.sav"), before);
  EXPECT_EQ(parts_->saves->slots[3].used, 0);
  EXPECT_FALSE(fs::exists(dir_.File("cg/p_SaveThumb003.bmp")));
}

TEST_F(SaveLoadTest, BackLeavesForTheReturnScreen) {
  Start();
  Enter(kScreenMap, 0);
  Tap(kInputRightButton);
  EXPECT_EQ(Current(), kScreenMap);
  EXPECT_EQ(Screen12().Phase(), kSaveLoadEnter);
  Enter(kScreenGame, 1);
  ClickAt(29 + 10, 710 + 10);
  EXPECT_EQ(Current(), kScreenGame);
}


TEST_F(SaveLoadTest, LoadGameResumesWhereTheSaveWasTaken) {
  Start();
  SaveSlots& saves = *parts_->saves;
  EXPECT_EQ(saves.LoadGame(300, *app_, Window(), parts_->overlay, parts_->choice), -1);
  EXPECT_EQ(saves.LoadGame(4, *app_, Window(), parts_->overlay, parts_->choice), -1);
  const struct {
    int awaiting, instruction, text;
    int result, seek, runs, restores;
  } cases[] = {
      {1, 100, 50, 1, 100, 0, 0},  // the map command runs again
      {0, 100, 50, 1, 50, 1, 1},   // the message it stood at
      {0, 100, 100, 2, 100, 1, 1}, // a choice: from its own instruction
      {0, 100, 0, 2, 100, 1, 1},   // no text offset: where the save was made
  };
  for (const auto& c : cases) {
    GameState& s = saves.slots[4];
    s.used = 1;
    s.awaitingScreen = static_cast<uint8_t>(c.awaiting);
    s.vmInstruction = c.instruction;
    s.vmTextOffset = c.text;
    s.localFlags[3] = 33;
    ASSERT_TRUE(saves.WriteFile());
    Script().seek_offsets.clear();
    Script().runs.clear();
    Script().layer_restores = 0;
    EXPECT_EQ(saves.LoadGame(4, *app_, Window(), parts_->overlay, parts_->choice), c.result);
    EXPECT_EQ(Script().seek_offsets, std::vector<int>{c.seek});
    EXPECT_EQ(Script().runs.size(), size_t(c.runs));
    EXPECT_EQ(Script().layer_restores, c.restores);
    EXPECT_EQ(Live().localFlags[3], 33);
    EXPECT_EQ(Game().GetMode(), kModeNormal);
    EXPECT_EQ(Game().HistoryIndex(), 0);
  }
  // An ordinary slot doesn't restart its cut movie; a quick slot does.
  plat::fake::TestClip clip;
  clip.colours = plat::fake::ColourRun({0x00FF00}, 10);
  ASSERT_TRUE(plat::fake::WriteTestClip(dir_.File("movie/cut.mpg"), clip));
  for (int slot : {7, 293}) {
    GameState& s = saves.slots[slot];
    s = saves.slots[4];
    std::strcpy(s.movieName, "cut.mpg");
    ASSERT_TRUE(saves.WriteFile());
    const int graphs = movies_.graphs_created;
    EXPECT_EQ(saves.LoadGame(slot, *app_, Window(), parts_->overlay, parts_->choice), 2);
    EXPECT_EQ(movies_.graphs_created > graphs, slot == 293) << slot;
  }
}

TEST_F(SaveLoadTest, ASaveTheGameCannotUseLoadsNothing) {
  Start();
  SaveSlots& saves = *parts_->saves;
  Live().localFlags[3] = 7;
  Live().musicTrack = 2;
  const struct {
    const char* what;
    bool accepted;  // what the scenario says of its offsets
    int layer_slot;
    int32_t movie_right;
  } cases[] = {
      {"an offset outside the code", false, 0, 0},
      {"a layer slot of 20", true, 20, 0},
      {"a movie rectangle off the screen", true, 0, 1025},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameState& s = saves.slots[292];
    s = GameState{};
    s.used = 1;
    s.vmInstruction = 100;
    s.localFlags[3] = 33;
    s.musicTrack = 5;
    s.layerSlot[4] = static_cast<uint8_t>(c.layer_slot);
    std::strcpy(s.movieName, "cut.mpg");
    s.movieRect[2] = c.movie_right;
    ASSERT_TRUE(saves.WriteFile());
    Script().accepts_saves = c.accepted;
    Script().seek_offsets.clear();
    Script().runs.clear();
    EXPECT_EQ(saves.LoadGame(292, *app_, Window(), parts_->overlay, parts_->choice), -1);
    EXPECT_EQ(Live().localFlags[3], 7);
    EXPECT_EQ(Live().musicTrack, 2);
    EXPECT_TRUE(Script().seek_offsets.empty());
    EXPECT_TRUE(Script().runs.empty());
  }
}

}  // namespace
