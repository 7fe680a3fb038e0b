// The program's screens' factory: an object for each screen built so far,
// on the long-lived objects, none for the other numbers.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "platform/files.h"
#include "program/screen_factory.h"
#include "runtime/game_app.h"
#include "screens/game_screen.h"
#include "script/script_objects.h"
#include "tests/support/temp_dir.h"

namespace {

// Asks MakeScreen for each number below kScreenCount and compares the answers with a list of the
// built screens. Then it writes a small define file, loads it into ScriptObjects and reads it back
// through DefineFileScreenTables, checking entries that are set, entries left unset and indexes
// out of range.
TEST(ProgramScreens, TheBuiltScreensHaveObjects) {
  const std::set<int> built = {kScreenLogo,      kScreenTitle, kScreenFlowChart,  4,
                              5,                kScreenGame,  kScreenCgGallery,  8,
                              kScreenMusicRoom, kScreenConfig, kScreenSoundMixer, kScreenSaveLoad,
                              kScreenMap};
  for (int id = 0; id < kScreenCount; ++id) {
    std::unique_ptr<Screen> s = MakeScreen(id);
    // This fails both ways, so a newly built screen needs its number added to the list above.
    EXPECT_EQ(s != nullptr, built.count(id) == 1) << id;
    if (s) {
      EXPECT_EQ(s->GetHover(), -1) << id;
    }
  }
  EXPECT_EQ(MakeScreen(kScreenGame)->GetMode(), kModeNormal);
}

TEST(ProgramScreens, TheGalleryAndTheFlowChartReadTheDefineFile) {
  TempDir dir;
  const std::string old_folder = plat::ProgramFolder();
  // Load gets a bare name and looks in the program folder, which the whole process shares, so the
  // old one is kept and put back.
  plat::SetProgramFolder(dir.Path());
  GameApp app;
  app.Init(nullptr, nullptr, "", 1);
  auto objects = std::make_unique<ScriptObjects>(app);
  dir.Write("nx_define.txt",
            "FCGNS ev01 2\r\nFCGNS ev02 3\r\nFlowXYSet 1 500 30 40\r\nFlowXYSet 2 512 50 60\r\n"
            "FlowTextSet 512 first second\r\n");
  ASSERT_EQ(objects->define.Load("nx_define", 2), 1);
  plat::SetProgramFolder(old_folder);

  const DefineFileScreenTables tables(objects->define);
  EXPECT_EQ(tables.CgCount(), 2);
  EXPECT_STREQ(tables.CgName(1), "ev02");
  // One past the last name gives an empty string, not null.
  EXPECT_STREQ(tables.CgName(2), "");
  const FlowNodeEntry* first = tables.FlowNode(0);
  const FlowNodeEntry* second = tables.FlowNode(1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->id, 500);  // still itself after the next one was asked for
  EXPECT_EQ(second->kind, 2);
  EXPECT_EQ(second->id, 512);
  EXPECT_EQ(second->x, 50);
  EXPECT_EQ(second->y, 60);
  EXPECT_EQ(second->used, 1);
  EXPECT_EQ(tables.FlowNode(2)->used, 0);
  // Nodes go by position, so the id 500 is out of range here.
  EXPECT_EQ(tables.FlowNode(500), nullptr);
  // Texts go by id less 500: the text for 512 sits at 12.
  const FlowTextEntry* text = tables.FlowText(12);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->used, 1);
  EXPECT_STREQ(text->text_a, "first");
  EXPECT_STREQ(text->text_b, "second");
  EXPECT_EQ(tables.FlowText(0)->used, 0);
  EXPECT_EQ(tables.FlowText(-1), nullptr);
}

}  // namespace
